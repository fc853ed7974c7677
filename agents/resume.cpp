// Finding agent conversations to resume, the resume command lines and the
// stale-resume check of a stored command.
#include "agents/resume.h"
#include "ui/folder_list.h"
#include <stdio.h>

#if defined(_WIN32)
// Looks up which stored conversation an agent in a pane belongs to, and builds or repairs the
// command line that resumes it. The finder reads the pane's process tree for a time threshold,
// then searches the agent's own files under the home or application data folder, where the newest
// file that fits wins. The checker looks in the same places for a known id, and the stale check
// uses it to cut a dead id out of a stored command. Folders are compared only after normalization,
// and JSON is searched as plain text rather than parsed. Results are copied from a scratch arena
// to the caller's arena before the scratch scope ends.
static const char resume_sep = '\\';
#else
static const char resume_sep = '/';
#endif

//- Keys, folders and ids

static u64 resume_find(String8 text, String8 needle, u64 from) { return str8_find(text, from, needle, 0); }

// Finds the first "key":" in the text, at any nesting depth, with no blank allowed around the
// colon. The value is a slice of the text with its escapes still in place, so it lives only as
// long as the text; resume_folder_from_value undoes the doubled backslashes of a path.
b32 resume_json_string(String8 text, const char *key, String8 *value) {
  char pattern[64];
  int n = snprintf(pattern, sizeof(pattern), "\"%s\":\"", key);
  if (n <= 0 || n >= (int)sizeof(pattern)) return 0;
  u64 at = resume_find(text, str8((const u8 *)pattern, (u64)n), 0);
  if (at >= text.size) return 0;
  u64 start = at + (u64)n, end = start;
  while (end < text.size && text.str[end] != '"') end += 1;
  *value = str8(text.str + start, end - start);
  return 1;
}

// Unlike the string reader it tolerates blanks after the colon, since it moves on to the first
// digit.
b32 resume_json_number(String8 text, const char *key, u64 *value) {
  char pattern[64];
  int n = snprintf(pattern, sizeof(pattern), "\"%s\":", key);
  if (n <= 0 || n >= (int)sizeof(pattern)) return 0;
  u64 at = resume_find(text, str8((const u8 *)pattern, (u64)n), 0);
  if (at >= text.size) return 0;
  u64 i = at + (u64)n;
  while (i < text.size && !(text.str[i] >= '0' && text.str[i] <= '9')) i += 1;
  u64 v = 0;
  // Nineteen digits are the most that fit in 64 bits whatever they are; a twentieth could
  // overflow.
  for (u32 digits = 0; i < text.size && text.str[i] >= '0' && text.str[i] <= '9' && digits < 19; i += 1, digits += 1) {
    v = v * 10 + (u64)(text.str[i] - '0');
  }
  *value = v;
  return 1;
}

// Gives both sides of a folder comparison one form: "C:\Work\App\" becomes "c:/work/app". Only
// ASCII letters are lowered, longer folders are cut at RESUME_FOLDER_MAX, and a root "/" becomes
// empty. The result is a new NUL-terminated copy; the input is not changed.
String8 resume_folder_normalize(Arena *arena, String8 folder) {
  u64 n = min_of(folder.size, (u64)RESUME_FOLDER_MAX);
  u8 *out = push_array_no_zero(arena, u8, n + 1);
  for (u64 i = 0; i < n; i += 1) {
    u8 c = folder.str[i];
    if (c >= 'A' && c <= 'Z') c = (u8)(c + 32);
    if (c == '\\') c = '/';
    out[i] = c;
  }
  while (n && out[n - 1] == '/') n -= 1;
  out[n] = 0;
  return str8(out, n);
}

String8 resume_folder_from_value(Arena *arena, String8 value) {
  u8 *out = push_array_no_zero(arena, u8, RESUME_FOLDER_MAX + 1);
  u64 n = 0;
  for (u64 i = 0; i < value.size && value.str[i] != '"' && n < RESUME_FOLDER_MAX; i += 1) {
    // Skips the first of two backslashes, so the JSON text C:\\Work is read as C:\Work and then
    // normalized to c:/work. A single backslash is kept.
    if (value.str[i] == '\\' && i + 1 < value.size && value.str[i + 1] == '\\') i += 1;
    out[n++] = value.str[i];
  }
  return resume_folder_normalize(arena, str8(out, n));
}

// Builds the name under which the projects folder keeps a working folder: "C:\Work\app" becomes
// "C--Work-app". Letter case is kept here, so the pane's folder must be passed as it is and not
// normalized.
String8 resume_project_folder_name(Arena *arena, String8 folder) {
  u64 n = min_of(folder.size, (u64)RESUME_FOLDER_MAX);
  u8 *out = push_array_no_zero(arena, u8, n + 1);
  for (u64 i = 0; i < n; i += 1) {
    u8 c = folder.str[i];
    out[i] = (c == ':' || c == '\\' || c == '/') ? (u8)'-' : c;
  }
  out[n] = 0;
  return str8(out, n);
}

// The size test refuses an empty id, which is how the finder's "nothing found" passes through as
// no id. Blanks, quotes and path separators are refused, so an accepted id stays one word of a
// command line.
b32 resume_id_is_clean(String8 id) {
  if (!id.size || id.size > RESUME_ID_MAX) return 0;
  for (u64 i = 0; i < id.size; i += 1) {
    u8 c = id.str[i];
    b32 ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return 0;
  }
  return 1;
}

static b32 resume_ends_with(String8 name, const char *suffix) {
  String8 s = str8_cstring(suffix);
  // The length test comes first because the subtraction is unsigned and would wrap for a name
  // shorter than the suffix.
  return name.size >= s.size && str8_matches(str8_skip(name, name.size - s.size), s, StringMatchFlag_CaseInsensitive);
}

//- Files

static String8 resume_home(Arena *arena) {
  // The first variable that is set wins. Trailing separators are dropped, but a lone "/" stays,
  // and with neither variable set the result is empty and no search takes place.
  String8 home = os_get_env(arena, "USERPROFILE");
  if (!home.size) home = os_get_env(arena, "HOME");
  while (home.size > 1 && (home.str[home.size - 1] == '/' || home.str[home.size - 1] == '\\')) home.size -= 1;
  return home;
}

// "a" + sep + "b"; every '/' in b becomes the platform's separator.
static String8 resume_join(Arena *arena, String8 a, String8 b) {
  String8 p = str8_printf(arena, "%.*s%c%.*s", str8_varg(a), resume_sep, str8_varg(b));
  // Starts at the end of a, so the base folder keeps its own separators.
  for (u64 i = a.size; i < p.size; i += 1) if (p.str[i] == '/' || p.str[i] == '\\') p.str[i] = (u8)resume_sep;
  return p;
}

static b32 resume_is_file(Arena *arena, String8 path) {
  PathProperties props = os_path_properties(path);
  // All-zero properties are taken as no such file; an empty file still counts when it has a write
  // time.
  return (props.modified != 0 || props.size != 0) && !(props.flags & PathFlag_Directory);
}

static PackedTime resume_write_time(String8 path) { return os_path_properties(path).modified; }

// ms since 1970 as the OS layer's packed UTC time (days to civil date, proleptic Gregorian).
static PackedTime resume_packed_from_ms(u64 ms) {
  u64 secs = ms / 1000;
  i64 days = (i64)(secs / 86400);
  u32 rem = (u32)(secs % 86400);
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day is the last day of
  // a year, so it needs no special case. Example: 29 February 2000 is day 11016, which becomes
  // 730484.
  days += 719468;
  // An era is 400 years or 146097 days, after which the calendar repeats. In the example the era
  // is 4 and the day within it 146096, its last.
  i64 era = days / 146097;
  u32 doe = (u32)(days - era * 146097);
  // Takes out the leap days before dividing by 365: (146096 - 100 + 4 - 1) / 365 gives year 399 of
  // the era, so y is 1999 and the day of the year 365.
  u32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  i64 y = (i64)yoe + era * 400;
  u32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0, where every five months hold 153 days. Day 365 gives month 11
  // and, on the next line, day 29.
  u32 mp = (5 * doy + 2) / 153;
  u32 d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 are January and February, which belong to the next civil year; hence the step
  // below that turns 1999 into 2000.
  u32 m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y += 1;
  return packed_time_make((u32)y, m, d, rem / 3600, (rem / 60) % 60, rem % 60, (u32)(ms % 1000));
}

// What the pane's processes tell: their ids, the newest start (ms) and the file threshold.
struct ResumeProcess {
  u32 ids[RESUME_TREE_MAX];
  u32 count;
  // Stays 0 when no start time is known, and then session records are not filtered by age.
  u64 start_ms;
  PackedTime threshold;                 // 0: no time filter
};

// Process id 0 leaves everything zero: no ids to look up and no time filter.
static void resume_process_read(u32 pid, ResumeProcess *p) {
  memset(p, 0, sizeof(*p));
  if (!pid) return;
  p->count = resume_process_tree(pid, p->ids);
  // When the tree cannot be read, the pane's own process still serves as a tree of one.
  if (!p->count) {
    p->ids[0] = pid;
    p->count = 1;
  }
  u64 newest = 0;
  for (u32 i = 0; i < p->count; i += 1) newest = max_of(newest, resume_process_created_ms(p->ids[i]));
  // The test keeps the unsigned subtraction from wrapping when no start time was read. The
  // threshold lies three seconds before the newest start, so a file written slightly earlier still
  // passes: a start at 10000 ms accepts files from 7000 ms on.
  if (newest > 3000) {
    p->start_ms = newest;
    p->threshold = resume_packed_from_ms(newest - 3000);
  }
}

static b32 resume_passes(const ResumeProcess *p, PackedTime written) { return p->threshold == 0 || written >= p->threshold; }

static b32 resume_folder_matches(Arena *arena, String8 text, String8 pane_norm) {
  String8 cwd;
  // Text without a cwd matches no folder.
  if (!resume_json_string(text, "cwd", &cwd)) return 0;
  return str8_matches(resume_folder_from_value(arena, cwd), pane_norm, 0);
}

// Every entry of a folder in turn: name, folder flag. Returns the listing or null.
static FolderListing *resume_list(String8 folder) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // The copy is there because the opener takes a C string, while a String8 may be a slice without
  // a NUL.
  String8 z = str8_copy(scope.arena, folder);
  FolderListing *listing = 0;
  FolderOpenResult r = folder_list_open((const char *)z.str, &listing);
  arena_scope_end(scope);
  // A listing that is not null belongs to the caller, who must close it with folder_list_close.
  return r == FolderOpen_Ok ? listing : 0;
}

//- Finding ids, by kind

static String8 resume_find_claude(Arena *arena, Arena *scratch, String8 home, String8 folder, const ResumeProcess *proc) {
  // Searches in three steps from the surest to the weakest sign: a session file named after one of
  // the pane's processes, the newest session record of the same folder, then the newest transcript
  // in the folder's project directory. The first step that yields an id ends the search.
  String8 pane_norm = resume_folder_normalize(scratch, folder);
  String8 sessions = resume_join(scratch, home, str8_lit(".claude/sessions"));
  for (u32 i = 0; i < proc->count; i += 1) {
    String8 path = resume_join(scratch, sessions, str8_printf(scratch, "%u.json", proc->ids[i]));
    String8 text = os_file_read_at_most(scratch, path, 4095);
    String8 cwd, id;
    // A record that names another folder is passed over even though its process id fits. One
    // without a cwd is accepted, as is any record when the pane's folder is unknown.
    if (folder.size && resume_json_string(text, "cwd", &cwd) && !str8_matches(resume_folder_from_value(scratch, cwd), pane_norm, 0)) continue;
    if (resume_json_string(text, "sessionId", &id) && id.size >= 10 && id.size <= RESUME_ID_MAX) return str8_copy(arena, id);
  }
  String8 best_id = {};
  u64 best = 0;
  if (FolderListing *l = resume_list(sessions)) {
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      if (e.is_folder || !e.name_ok || !resume_ends_with(name, ".json")) continue;
      String8 text = os_file_read_at_most(scratch, resume_join(scratch, sessions, name), 4095);
      if (!resume_folder_matches(scratch, text, pane_norm)) continue;
      u64 t = 0;
      // t stays 0 when the record has neither time; such a record can win only if no process start
      // is known.
      if (!resume_json_number(text, "updatedAt", &t)) resume_json_number(text, "startedAt", &t);
      String8 id;
      if ((proc->start_ms == 0 || t >= proc->start_ms) && t >= best && resume_json_string(text, "sessionId", &id) && id.size < 128) {
        // Storing at least 1 lets an undated record win only once: the next one has t = 0, which
        // is below best.
        best = t ? t : 1;
        best_id = str8_copy(scratch, id);
      }
    }
    folder_list_close(l);
  }
  if (best_id.size) return str8_copy(arena, best_id);
  // The directory name already stands for the pane's folder, so here only name and write time are
  // looked at and no file is opened.
  String8 project = resume_join(scratch, resume_join(scratch, home, str8_lit(".claude/projects")), resume_project_folder_name(scratch, folder));
  PackedTime best_time = 0;
  if (FolderListing *l = resume_list(project)) {
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      if (e.is_folder || !e.name_ok) continue;
      PackedTime written = resume_write_time(resume_join(scratch, project, name));
      if (!resume_passes(proc, written) || written <= best_time) continue;
      // Seven bytes are one id character plus ".jsonl". The upper bound leaves an id of at most
      // 127 bytes: 133 - 6.
      if (name.size >= 7 && resume_ends_with(name, ".jsonl") && name.size < 134) {
        // The id must be copied, since name refers to the entry that the next folder_list_next
        // call fills again.
        best_id = str8_copy(scratch, str8_prefix(name, name.size - 6));
        best_time = written;
      }
    }
    folder_list_close(l);
  }
  return str8_copy(arena, best_id);
}

// The transcript of an Antigravity conversation, when it exists, passes the
// threshold and names the pane's folder; its write time in *written.
static b32 resume_transcript_matches(Arena *scratch, String8 brain, String8 id, String8 folder, const ResumeProcess *proc,
                                     PackedTime *written) {
  String8 path = resume_join(scratch, resume_join(scratch, brain, id), str8_lit(".system_generated/logs/transcript.jsonl"));
  if (!resume_is_file(scratch, path)) return 0;
  *written = resume_write_time(path);
  // An empty folder is refused here, as there would be nothing to search the transcript for.
  if (!resume_passes(proc, *written) || !folder.size) return 0;
  // Only the head of the transcript is read, so the folder has to appear within its first 8191
  // bytes.
  String8 text = os_file_read_at_most(scratch, path, 8191);
  return resume_find(text, folder, 0) < text.size || resume_find(text, resume_folder_normalize(scratch, folder), 0) < text.size;
}

// Conversations whose presence lock is held come first. Only when none of them matches are all
// conversation folders under brain tried. Both passes use resume_transcript_matches and keep the
// one written last.
static String8 resume_find_antigravity(Arena *arena, Arena *scratch, String8 home, String8 folder, const ResumeProcess *proc) {
  String8 root = resume_join(scratch, home, str8_lit(".gemini/antigravity-cli"));
  String8 presence = resume_join(scratch, root, str8_lit("presence"));
  String8 brain = resume_join(scratch, root, str8_lit("brain"));
  String8 best_id = {};
  PackedTime best = 0;
  if (FolderListing *l = resume_list(presence)) {
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      if (e.is_folder || !e.name_ok || name.size < 6 || !resume_ends_with(name, ".lock")) continue;
      // Takes off ".lock"; the size test above leaves at least one character for the id.
      String8 id = str8_prefix(name, name.size - 5);
      if (id.size > RESUME_ID_MAX) continue;
      // A lock another process holds: that agent is running.
      if (!resume_file_held(resume_join(scratch, presence, name))) continue;
      PackedTime written = 0;
      if (resume_transcript_matches(scratch, brain, id, folder, proc, &written) && written >= best) {
        best = written;
        best_id = str8_copy(scratch, id);
      }
    }
    folder_list_close(l);
  }
  if (best_id.size) return str8_copy(arena, best_id);
  if (FolderListing *l = resume_list(brain)) {
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      // Here the folder's name is itself the id, so names that are too long or start with a dot
      // are passed over.
      if (!e.is_folder || !e.name_ok || !name.size || name.str[0] == '.' || name.size > RESUME_ID_MAX) continue;
      PackedTime written = 0;
      if (resume_transcript_matches(scratch, brain, name, folder, proc, &written) && written > best) {
        best = written;
        best_id = str8_copy(scratch, name);
      }
    }
    folder_list_close(l);
  }
  return str8_copy(arena, best_id);
}

// Tries today's folder, then the month's, then the sessions folder itself, each without its
// subfolders. The first one that yields an id wins, even if a later one holds a newer file.
static String8 resume_find_codex(Arena *arena, Arena *scratch, String8 home, String8 folder, const ResumeProcess *proc) {
  String8 sessions = resume_join(scratch, home, str8_lit(".codex/sessions"));
  u32 y, m, d;
  resume_local_date(&y, &m, &d);
  // For 7 March 2025 the first two are sessions/2025/03/07 and sessions/2025/03.
  String8 folders[3] = {resume_join(scratch, sessions, str8_printf(scratch, "%04u/%02u/%02u", y, m, d)),
                        resume_join(scratch, sessions, str8_printf(scratch, "%04u/%02u", y, m)), sessions};
  String8 pane_norm = resume_folder_normalize(scratch, folder);
  for (u32 f = 0; f < 3; f += 1) {
    String8 best_id = {};
    PackedTime best = 0;
    FolderListing *l = resume_list(folders[f]);
    if (!l) continue;
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      // Fourteen is the length of "rollout-" plus ".jsonl", so prefix and suffix cannot overlap in
      // a short name.
      if (e.is_folder || !e.name_ok || name.size < 14 || !str8_matches(str8_prefix(name, 8), str8_lit("rollout-"), 0) ||
          !resume_ends_with(name, ".jsonl")) {
        continue;
      }
      String8 path = resume_join(scratch, folders[f], name);
      PackedTime written = resume_write_time(path);
      // The write time is tested before the file is read, so only files that could become the new
      // best are opened.
      if (!resume_passes(proc, written) || written <= best) continue;
      String8 text = os_file_read_at_most(scratch, path, 4096);
      u64 eol = 0;
      while (eol < text.size && text.str[eol] != '\n') eol += 1;
      // Folder and id are taken from the first line only; later lines could contain the same keys
      // with other values.
      String8 line = str8_prefix(text, eol);
      if (!resume_folder_matches(scratch, line, pane_norm)) continue;
      String8 id;
      // The search pattern includes the quote before the key, so looking for "id" does not hit the
      // end of "session_id".
      if ((resume_json_string(line, "session_id", &id) || resume_json_string(line, "id", &id)) && id.size < 128) {
        best_id = str8_copy(scratch, id);
        best = written;
      }
    }
    folder_list_close(l);
    if (best_id.size) return str8_copy(arena, best_id);
  }
  return str8_empty();
}

// The id is the file name without ".json" and the newest write time decides; the files are not
// opened. The first variable whose folder yields an id wins.
static String8 resume_find_opencode(Arena *arena, Arena *scratch, const ResumeProcess *proc) {
  const char *vars[2] = {"LOCALAPPDATA", "APPDATA"};
  for (u32 v = 0; v < 2; v += 1) {
    String8 base = os_get_env(scratch, vars[v]);
    if (!base.size) continue;
    String8 folder = resume_join(scratch, base, str8_lit("opencode/sessions"));
    String8 best_id = {};
    PackedTime best = 0;
    FolderListing *l = resume_list(folder);
    if (!l) continue;
    FolderEntry e;
    while (folder_list_next(l, &e)) {
      String8 name = str8_cstring(e.name);
      if (e.is_folder || !e.name_ok) continue;
      PackedTime written = resume_write_time(resume_join(scratch, folder, name));
      if (!resume_passes(proc, written) || written <= best) continue;
      // The bounds leave an id of 1 to 127 bytes once the five bytes of ".json" are gone.
      if (name.size >= 6 && resume_ends_with(name, ".json") && name.size < 133) {
        best_id = str8_copy(scratch, str8_prefix(name, name.size - 5));
        best = written;
      }
    }
    folder_list_close(l);
    if (best_id.size) return str8_copy(arena, best_id);
  }
  return str8_empty();
}

String8 resume_find_session_id(Arena *arena, AgentKind kind, String8 folder, u32 process_id) {
  if (kind != AgentKind_Claude && kind != AgentKind_Antigravity && kind != AgentKind_Codex && kind != AgentKind_OpenCode) {
    return str8_empty();
  }
  // The scratch arena must not be the caller's arena, or ending the scope below would release the
  // id just copied there.
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  Arena *scratch = scope.arena;
  String8 result = {};
  String8 home = resume_home(scratch);
  if (home.size) {
    ResumeProcess proc;
    resume_process_read(process_id, &proc);
    switch (kind) {
      case AgentKind_Claude: result = resume_find_claude(arena, scratch, home, folder, &proc); break;
      case AgentKind_Antigravity: result = resume_find_antigravity(arena, scratch, home, folder, &proc); break;
      case AgentKind_Codex: result = resume_find_codex(arena, scratch, home, folder, &proc); break;
      // Only OpenCode reaches the default, because the kinds were narrowed at the top. A kind
      // added to that test needs a case of its own here and in resume_session_exists.
      default: result = resume_find_opencode(arena, scratch, &proc); break;
    }
  }
  arena_scope_end(scope);
  // Ids become command lines: anything but [A-Za-z0-9._-] means no id.
  if (!resume_id_is_clean(result)) return str8_empty();
  return result;
}

//- Commands

String8 resume_command_for_kind(Arena *arena, AgentKind kind, String8 id, b32 keep_skip_permissions) {
  // Indexed by the AgentKind value, so the order must follow that enum. A 0 entry, or a kind past
  // the end, has no resume command and gives an empty string.
  static const char *const formats[] = {
    0, "claude --resume %.*s", "agy --conversation %.*s", "codex resume %.*s", 0, "cursor-agent --resume %.*s", 0,
    "opencode --session %.*s", "copilot --resume=%.*s", "devin --resume %.*s", "droid --resume %.*s", "grok --resume %.*s",
    "kimi --session %.*s", "pi --session %.*s", "omp --resume=%.*s", "qwen --resume %.*s", "kilo --session %.*s",
    "hermes --resume %.*s", "cline --resume %.*s", "amp --resume %.*s", "kiro --resume %.*s", "letta --resume %.*s",
    "maki --resume %.*s", "mastracode --resume %.*s", "muse --resume %.*s", "qodercli --resume %.*s",
  };
  // The range test must stand before the lookup, as || stops at the first true term.
  if (!resume_id_is_clean(id) || kind >= array_count(formats) || !formats[kind]) return str8_empty();
  const char *format = formats[kind];
  if (kind == AgentKind_Claude && keep_skip_permissions) format = "claude --dangerously-skip-permissions --resume %.*s";
  return str8_printf(arena, format, str8_varg(id));
}

// Walks the folder tree depth first and stops at the first hit. depth is the number of levels
// below this folder: 3 reaches sessions/2025/03/07, and at 0 subfolders are skipped.
static b32 resume_any_file(Arena *scratch, String8 folder, u32 depth, String8 id, const char *prefix, const char *suffix) {
  FolderListing *l = resume_list(folder);
  if (!l) return 0;
  b32 found = 0;
  FolderEntry e;
  while (!found && folder_list_next(l, &e)) {
    if (!e.name_ok) continue;
    String8 name = str8_cstring(e.name);
    if (e.is_folder) {
      if (depth) found = resume_any_file(scratch, resume_join(scratch, folder, name), depth - 1, id, prefix, suffix);
      continue;
    }
    String8 p = str8_cstring(prefix);
    // The id may stand anywhere after the prefix, since other text can come between them in the
    // name. The size test guarantees that enough is left to hold the id.
    found = name.size >= p.size + id.size && str8_matches(str8_prefix(name, p.size), p, 0) && resume_ends_with(name, suffix) &&
            resume_find(str8_skip(name, p.size), id, 0) < name.size - p.size;
  }
  folder_list_close(l);
  return found;
}

b32 resume_session_exists(AgentKind kind, String8 folder, String8 id) {
  // For the other kinds no store is searched, so their ids count as existing and their commands
  // are left alone.
  if (kind != AgentKind_Claude && kind != AgentKind_Antigravity && kind != AgentKind_Codex && kind != AgentKind_OpenCode) return 1;
  if (!id.size) return 0;
  id = str8_prefix(id, RESUME_ID_MAX);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  Arena *scratch = scope.arena;
  String8 home = resume_home(scratch);
  b32 found = 0;
  if (home.size) {
    switch (kind) {
      case AgentKind_Claude: {
        String8 projects = resume_join(scratch, home, str8_lit(".claude/projects"));
        String8 file = str8_printf(scratch, "%.*s.jsonl", str8_varg(id));
        // Looks first where the transcript of this folder would lie, then for a session file named
        // after the id.
        found = resume_is_file(scratch, resume_join(scratch, resume_join(scratch, projects, resume_project_folder_name(scratch, folder)), file)) ||
                resume_is_file(scratch, resume_join(scratch, resume_join(scratch, home, str8_lit(".claude/sessions")),
                                                     str8_printf(scratch, "%.*s.json", str8_varg(id))));
        // As a last resort every project directory is tried, so a conversation begun in another
        // folder still counts as existing.
        if (!found) {
          if (FolderListing *l = resume_list(projects)) {
            FolderEntry e;
            while (!found && folder_list_next(l, &e)) {
              if (e.is_folder && e.name_ok) found = resume_is_file(scratch, resume_join(scratch, resume_join(scratch, projects, str8_cstring(e.name)), file));
            }
            folder_list_close(l);
          }
        }
      } break;
      case AgentKind_Antigravity: {
        String8 brain = resume_join(scratch, home, str8_lit(".gemini/antigravity-cli/brain"));
        found = resume_is_file(scratch, resume_join(scratch, resume_join(scratch, brain, id), str8_lit(".system_generated/logs/transcript.jsonl")));
      } break;
      case AgentKind_Codex: {
        // Where the finder reads: the dated folders, the month folders and the sessions folder.
        found = resume_any_file(scratch, resume_join(scratch, home, str8_lit(".codex/sessions")), 3, id, "rollout-", ".jsonl");
      } break;
      default: {
        const char *vars[2] = {"LOCALAPPDATA", "APPDATA"};
        for (u32 v = 0; v < 2 && !found; v += 1) {
          String8 base = os_get_env(scratch, vars[v]);
          if (!base.size) continue;
          String8 sessions = resume_join(scratch, base, str8_lit("opencode/sessions"));
          found = resume_is_file(scratch, resume_join(scratch, sessions, str8_printf(scratch, "%.*s.json", str8_varg(id))));
        }
      } break;
    }
  }
  arena_scope_end(scope);
  return found;
}

static b32 resume_blank(u8 c) { return c == ' ' || c == '\t'; }

// Returns the command as given whenever nothing has to be cut, so the result may refer to the
// caller's text instead of the arena. Only a rebuilt command or the fallback name is allocated.
String8 resume_command_drop_stale(Arena *arena, String8 command, String8 folder) {
  if (!command.size) return str8_empty();
  AgentKind kind = agent_detect_kind(command, str8_empty(), str8_empty());
  if (!kind) return command;
  // The order decides, not the position in the command: the first entry found as a word wins.
  static const char *const options[] = {"--resume", "--conversation", "--session", "resume"};
  u64 at = command.size, option_size = 0;
  for (u32 i = 0; i < array_count(options) && at == command.size; i += 1) {
    String8 option = str8_cstring(options[i]);
    u64 found = str8_find(command, 0, option, StringMatchFlag_CaseInsensitive);
    // The option must start the command or follow a blank, so the plain "resume" does not match
    // inside "--resume".
    if (found < command.size && (found == 0 || resume_blank(command.str[found - 1]))) {
      at = found;
      option_size = option.size;
    }
  }
  if (at == command.size) return command;
  // Accepts both forms of an option, "--resume abc" and "--resume=abc".
  u64 start = at + option_size;
  while (start < command.size && (resume_blank(command.str[start]) || command.str[start] == '=')) start += 1;
  u64 end = start;
  while (end < command.size && !resume_blank(command.str[end]) && command.str[end] != '"') end += 1;
  // No id follows: the option is the last word, or a quote comes next. The command is then kept as
  // it is.
  if (end == start) return command;
  if (resume_session_exists(kind, folder, str8(command.str + start, end - start))) return command;
  String8 before = str8_prefix(command, at);
  while (before.size && resume_blank(before.str[before.size - 1])) before.size -= 1;
  // What follows the id keeps its leading blank, so the parts join without a new one: "claude
  // --resume abc --verbose" becomes "claude --verbose", and "codex resume abc" becomes "codex".
  String8 result = str8_printf(arena, "%.*s%.*s", str8_varg(before), str8_varg(str8_skip(command, end)));
  while (result.size && resume_blank(result.str[result.size - 1])) result.size -= 1;
  // Nothing is left when the command consisted of the option and its id alone; the agent's display
  // name then stands in for it.
  if (!result.size) return str8_copy(arena, agent_kind_display_name(kind));
  return result;
}
