// Writing a save job: the plan of every file and its bytes, the compare with
// the disk, and the write of the files that differ.
#include "session/session_save_plan.h"
#include <stdio.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

// Writes a temporary file of this writer's own and moves it over path; the
// temporary file goes on failure. Not flushed: only sessions.bin pays for that.
static b32 save_file_replace(Arena *arena, String8 path, String8 data) {
  String8 tmp = os_file_temp_path(arena, path);
  b32 ok = os_file_write_all(tmp, data) && os_file_move(tmp, path);
  if (!ok) os_file_delete(tmp);
  return ok;
}

// A file this save could not write: counted, the first one named for the
// save's single log line.
static void save_failed(SessionSaveJob *job, const char *file, const char *detail) {
  job->failed_files += 1;
  if (!job->failure[0]) snprintf(job->failure, sizeof(job->failure), "%s: %s", file, detail);
}

// Why a move over path failed, from the error it left: another program
// holding the file is named as such.
static const char *save_move_failure(String8 path) {
  return file_notice_held(path, os_last_error()) ? "another program holds it open" : "the move over it failed";
}

// The backup of a file about to be replaced: its bytes written whole to a
// temporary file, flushed and moved over "<path>.bak", so that a full disk
// never leaves a backup cut short. 0 when that failed (the old backup stays).
static b32 save_backup(Arena *arena, String8 path, String8 bytes) {
  return os_file_write_replace(str8_printf(arena, "%.*s.bak", str8_varg(path)), bytes);
}

// sessions.json through its temporary file, the previous one kept as ".bak"
// first. 0 with *detail set when a step failed; the previous files then stay.
static b32 save_json_file(Arena *arena, String8 path, String8 json, FileNotices *notices, const char **detail) {
  String8 tmp = os_file_temp_path(arena, path);
  b32 ok = os_file_write_all(tmp, json);
  if (!ok) *detail = "its temporary file could not be written";
  PathProperties props = os_path_properties(path);
  // Only a file that reads as a sessions.json becomes the backup: one larger
  // than any this program writes, damaged or cut short would replace a good
  // backup with a worse copy. It is refused whole and kept aside as
  // ".refused" (".refused.<n>"), as the other session files are, and the
  // backup stays.
  if (ok && props.size && !(props.flags & PathFlag_Directory)) {
    b32 too_large = props.size > SESSIONS_JSON_MAX;
    String8 old = too_large ? str8_empty() : os_file_read_at_most(arena, path, SESSIONS_JSON_MAX + 1);
    const char *refused = too_large ? "larger than 1 MiB" : 0;
    if (!too_large && old.size != props.size) {
      const char *held = old.size < props.size ? file_notice_hold_reason(os_last_error()) : 0;
      ok = 0;
      *detail = held ? held : "it could not be read for its backup";
    } else if (too_large || !sessions_json_readable(arena, old)) {
      if (!refused) refused = "not a list of sessions";
      FileKept kept = file_keep_refused(arena, path, FileKeepNaming_Refused, old, "[session.save]");
      if (kept.kept) {
        log_printf("[session.save] sessions.json refused: %s; kept as %.*s\n", refused, str8_varg(kept.path));
        file_notice_refused(notices, "sessions.json", refused, &kept);
      } else {
        ok = 0;
        *detail = "the refused file could not be set aside";
      }
    } else if (!save_backup(arena, path, old)) {
      ok = 0;
      *detail = "its backup could not be written";
    }
  }
  if (ok && !os_file_move(tmp, path)) {
    ok = 0;
    *detail = (props.flags & PathFlag_Directory) ? "a folder stands in its place" : save_move_failure(path);
  }
  if (!ok) os_file_delete(tmp);
  return ok;
}

static b32 pane_file_name_parse(String8 name, const char *prefix, u32 *sid, u32 *pid) {
  unsigned a = 0, b = 0;
  char tail[8] = {};
  char text[128];
  if (name.size >= sizeof(text)) return 0;
  memcpy(text, name.str, name.size);
  text[name.size] = 0;
  char format[32];
  snprintf(format, sizeof(format), "%s%%u_%%u.bi%%1s", prefix);
  if (sscanf(text, format, &a, &b, tail) != 3 || tail[0] != 'n') return 0;
  *sid = a;
  *pid = b;
  return 1;
}

// Temporary files of sessions.bin and sessions.json that a process ended in
// the middle of a save left behind (this process is the folder's only writer).
static void save_delete_stale_temporaries(Arena *arena, String8 dir) {
  String8Chain names = os_folder_file_names(arena, dir);
  for (String8ChainNode *n = names.first; n; n = n->next) {
    String8 name = n->string;
    b32 ours = str8_matches(str8_prefix(name, 13), str8_lit("sessions.bin."), 0) ||
               str8_matches(str8_prefix(name, 14), str8_lit("sessions.json."), 0);
    if (!ours || !str8_matches(str8_skip(name, name.size - min_of(name.size, 4ull)), str8_lit(".tmp"), 0)) continue;
    os_file_delete(session_store_path(arena, dir, (const char *)str8_copy(arena, n->string).str));
  }
}

// True when the pane's snapshot file already holds exactly the snapshot this
// save carries (nothing to encode or write). A captured terminal knows from
// its cache entry; a snapshot encoded whole (a remote pane's mirror, which
// stays as it was while its server cannot be reached) is compared with the
// file. A pane without a terminal has nothing to write.
static b32 snapshot_file_current(Arena *arena, String8 path, const SaveSlot *slot) {
  const SessionSnapshotCacheEntry *e = slot->cache_entry;
  if (e) {
    return e->written && memcmp(&e->written_scroll, &slot->scroll, sizeof(slot->scroll)) == 0 &&
           os_path_properties(path).size == SNAPSHOT_FILE_HEADER_SIZE + e->written_length;
  }
  if (!slot->snapshot || !slot->snapshot_len) return !slot->encode_failed;
  String8 file = snapshot_file_encode(arena, &slot->scroll, str8(slot->snapshot, slot->snapshot_len));
  PathProperties props = os_path_properties(path);
  if ((props.flags & PathFlag_Directory) || props.size != file.size) return 0;
  String8 old = os_file_read_at_most(arena, path, file.size + 1);
  return old.size == file.size && memcmp(old.str, file.str, file.size) == 0;
}

// The file a save is about to replace: a good one is kept as ".bak"; one
// that would be refused (damaged, or a newer version) is set aside as
// ".refused" so that it never overwrites a good backup. A file that cannot be
// opened now (another program holds it) is neither: nothing is known to be
// wrong with it, so it stays as it is and the save is tried again later. 0
// with *detail set when the file must not be replaced now.
static b32 save_keep_previous(Arena *arena, String8 path, FileNotices *notices, const char **detail) {
  PathProperties props = os_path_properties(path);
  u64 size = props.size;
  if (size == 0 || (props.flags & PathFlag_Directory)) return 1;   // a folder is never moved; the save then fails and says so
  u64 limit = SESSIONS_FILE_HEADER_SIZE + (u64)SESSIONS_FILE_MAX_SESSIONS * SESSIONS_RECORD_SIZE;
  SessionsFileDecoded decoded;
  const char *reason = 0;
  String8 bytes = str8_empty();
  if (size > limit) reason = "larger than 32 records of version 6";
  else bytes = os_file_read_at_most(arena, path, limit + 1);
  if (!reason && bytes.size < size) {
    const char *held = file_notice_hold_reason(os_last_error());
    if (held) {
      *detail = held;
      return 0;
    }
  }
  if (bytes.size > limit) reason = "larger than 32 records of version 6";
  if (!reason && bytes.size && sessions_file_decode(arena, bytes, &decoded, &reason)) {
    if (save_backup(arena, path, bytes)) return 1;
    *detail = "its backup could not be written";
    return 0;
  }
  if (!reason) reason = "unreadable";
  FileKept kept = file_keep_refused(arena, path, FileKeepNaming_Refused, str8_empty(), "[session.save]");
  if (!kept.kept) {
    *detail = "the refused file could not be set aside";
    return 0;
  }
  log_printf("[session.save] %.*s refused: %s; kept as %.*s\n", str8_varg(path), reason, str8_varg(kept.path));
  file_notice_refused(notices, "sessions.bin", reason, &kept);
  return 1;
}

// 1 when name is one of the pane files (its snapshot, the snapshot kept as
// ".older", its preview) of a pane this save names: the pane exists, so its
// files are its own, whatever this save could write of them.
static b32 save_plan_names_file(Arena *arena, const SavePlan *plan, const SessionSaveJob *job, u32 kind, u32 session_id,
                                u32 pane_id, String8 name) {
  String8 expected = str8_printf(arena, "%s%u_%u.bin", kind == 0 ? "snap_" : "preview_", session_id, pane_id);
  if (kind == 0 && str8_matches(name, session_store_older_path(arena, expected), 0)) name = expected;
  if (!str8_matches(name, expected, 0)) return 0;
  for (u32 i = 0; i < plan->count; i += 1) {
    const SavePlanFile *f = &plan->files[i];
    if (f->kind != SaveFile_Snapshot) continue;
    if (job->records[f->session].id == session_id && job->records[f->session].tabs[f->tab].pane_id == pane_id) return 1;
  }
  return 0;
}

// Deletes every snap_* and preview_* file (and their temporary files) of a
// pane this save does not name: a save that wrote sessions.bin names every
// pane there is, and the screens no loaded pane named were kept aside at the
// start. When some of those could not be moved, nothing is deleted this run.
static void save_delete_stale(Arena *arena, const SavePlan *plan, const SessionSaveJob *job) {
  if (job->keep_unnamed) return;
  String8 folder = session_store_path(arena, plan->dir, "snapshots");
  String8Chain names = os_folder_file_names(arena, folder);
  for (String8ChainNode *n = names.first; n; n = n->next) {
    u32 sid = 0, pid = 0, kind = 2;
    if (pane_file_name_parse(n->string, "snap_", &sid, &pid)) kind = 0;
    else if (pane_file_name_parse(n->string, "preview_", &sid, &pid)) kind = 1;
    if (kind == 2) continue;
    // A file refused at start-up is the user's, set aside: never stale.
    if (str8_find(n->string, 0, str8_lit(".refused"), 0) < n->string.size) continue;
    if (save_plan_names_file(arena, plan, job, kind, sid, pid, n->string)) continue;
    os_file_delete(session_store_path(arena, folder, (const char *)str8_copy(arena, n->string).str));
  }
}

// The previous snapshot of a pane whose new one could not be saved stays for
// the pane, renamed "<name>.older" so that the next start can say the screen
// is older than its save (where even a rename fails, as in a read-only folder,
// it stays under its own name). KeptPrevious when there is one.
static SaveFileResult save_snapshot_keep_previous(Arena *arena, String8 path) {
  String8 older = session_store_older_path(arena, path);
  if (os_path_properties(path).size) {
    os_file_move(path, older);
    return SaveFileResult_KeptPrevious;
  }
  return os_path_properties(older).size ? SaveFileResult_KeptPrevious : SaveFileResult_None;
}

// Writes one pane's snapshot file from its slot (a captured encoder is
// finished into bytes here). A snapshot that could not be encoded, or a file
// that cannot be written (a full disk, a scanner holds it), sets *failed; the
// previous save's file then stays for the pane (KeptPrevious), so that it
// never comes back blank.
static SaveFileResult save_snapshot_file(Arena *arena, String8 path, SaveSlot *slot, b32 *failed) {
  SessionSnapshotCacheEntry *e = slot->cache_entry;
  u8 *bytes = slot->snapshot;
  size_t length = slot->snapshot_len;
  if (e && ghostty_snapshot_encoder_finish(e->encoder, 0, &bytes, &length) != GHOSTTY_SUCCESS) bytes = 0;
  if (!bytes || !length) {
    if (bytes) ghostty_free(0, bytes, length);
    if (!e && !slot->encode_failed) return SaveFileResult_None;   // the pane has no terminal to save
    if (e) e->written = 0;
    *failed = 1;
    return save_snapshot_keep_previous(arena, path);
  }
  String8 file = snapshot_file_encode(arena, &slot->scroll, str8(bytes, length));
  b32 ok = save_file_replace(arena, path, file);
  SaveFileResult result = SaveFileResult_Written;
  if (ok) {
    String8 older = session_store_older_path(arena, path);
    if (os_path_properties(older).modified) os_file_delete(older);
  } else {
    result = save_snapshot_keep_previous(arena, path);
  }
  *failed = !ok;
  if (e) {
    ghostty_free(0, bytes, length);
    slot->snapshot_len = length;
    e->written = ok;
    e->written_length = length;
    e->written_scroll = slot->scroll;
  }
  return result;
}

//- The plan

static SavePlanFile *save_plan_add(SavePlan *plan, SaveFileKind kind, String8 path, String8 bytes) {
  SavePlanFile *f = &plan->files[plan->count++];
  f->kind = kind;
  f->path = path;
  f->bytes = bytes;
  return f;
}

SavePlan save_plan_build(Arena *arena, SessionSaveJob *job) {
  SavePlan plan = {};
  plan.dir = str8_copy(arena, str8_cstring(job->data_dir));
  if (!job->count) return plan;
  save_resume_commands(arena, job);
  u32 active = min_of(job->active, job->count - 1);
  String8 bytes = sessions_file_encode(arena, active, job->records, job->count);
  String8 json = sessions_json_encode(arena, active, job->json, job->count);
  u32 capacity = 2;
  for (u32 s = 0; s < job->count; s += 1) capacity += 2 * job->records[s].tab_count;
  plan.files = push_array(arena, SavePlanFile, capacity);
  u64 digest = XXH3_64bits_withSeed(bytes.str, bytes.size, json.size);
  digest = XXH3_64bits_withSeed(json.str, json.size, digest);
  for (u32 s = 0; s < job->count; s += 1) {
    SessionRecord *rec = &job->records[s];
    for (u32 t = 0; t < rec->tab_count; t += 1) {
      SaveSlot *slot = &job->slots[s][t];
      u32 pane_id = rec->tabs[t].pane_id;
      String8 preview = slot->preview ? preview_file_encode(arena, slot->preview, slot->preview_cols, slot->preview_rows, PREVIEW_MAX_COLS)
                                      : str8_empty();
      digest = XXH3_64bits_withSeed(preview.str, preview.size, digest ^ ((u64)rec->id << 32 | pane_id));
      SavePlanFile *f = save_plan_add(&plan, SaveFile_Preview, session_store_pane_path(arena, plan.dir, "preview", rec->id, pane_id), preview);
      f->session = s;
      f->tab = t;
      f = save_plan_add(&plan, SaveFile_Snapshot, session_store_pane_path(arena, plan.dir, "snap", rec->id, pane_id), str8_empty());
      f->session = s;
      f->tab = t;
      f->slot = slot;
    }
  }
  save_plan_add(&plan, SaveFile_Sessions, session_store_path(arena, plan.dir, "sessions.bin"), bytes);
  save_plan_add(&plan, SaveFile_Json, session_store_path(arena, plan.dir, "sessions.json"), json);
  plan.digest = digest;
  return plan;
}

//- The compare

// 1 when the disk holds the file's new bytes already. With the last save's
// digest equal to this one, a file at its size holds them (it is not read).
static b32 save_file_current(Arena *arena, const SavePlanFile *f, b32 digest_same) {
  if (f->kind == SaveFile_Snapshot) return snapshot_file_current(arena, f->path, f->slot);
  if (f->kind == SaveFile_Preview && !f->bytes.size) return 1;   // nothing to write for the pane
  PathProperties props = os_path_properties(f->path);
  if ((props.flags & PathFlag_Directory) || props.size != f->bytes.size) return 0;
  // A save also keeps the backup the loader falls back on: without one, sessions.bin is written (and the backup made).
  if (f->kind == SaveFile_Sessions && !os_path_properties(str8_printf(arena, "%.*s.bak", str8_varg(f->path))).size) return 0;
  if (digest_same) return 1;
  String8 old = os_file_read_at_most(arena, f->path, f->bytes.size + 1);
  return old.size == f->bytes.size && memcmp(old.str, f->bytes.str, f->bytes.size) == 0;
}

u32 save_plan_compare(Arena *arena, SavePlan *plan, u64 last_digest) {
  u32 changed = 0;
  for (u32 i = 0; i < plan->count; i += 1) {
    ArenaScope scope = arena_scope_begin(arena);
    SavePlanFile *f = &plan->files[i];
    f->changed = !save_file_current(scope.arena, f, last_digest == plan->digest);
    changed += f->changed;
    arena_scope_end(scope);
  }
  return changed;
}

//- The write

// One pane file of the plan. An unchanged file counts as written.
static void save_write_pane_file(Arena *arena, SavePlanFile *f, SessionSaveJob *job, b32 *failed) {
  const char *name = (const char *)file_name_of(f->path).str;
  if (f->kind == SaveFile_Snapshot) {
    if (!f->changed) {
      // A snapshot encoded whole keeps its own length: the job frees its bytes by it.
      if (f->slot->cache_entry) f->slot->snapshot_len = f->slot->cache_entry->written_length;
      f->result = f->slot->cache_entry || f->slot->snapshot ? SaveFileResult_Written : SaveFileResult_None;
      return;
    }
    b32 snapshot_failed = 0;
    f->result = save_snapshot_file(arena, f->path, f->slot, &snapshot_failed);
    if (snapshot_failed) {
      const char *what = f->slot->snapshot_len ? "not written" : "not encoded";
      const char *stays = f->result == SaveFileResult_KeptPrevious ? "; the previous one stays for the pane" : "";
      save_failed(job, name, (const char *)str8_printf(arena, "%s%s", what, stays).str);
    }
    *failed = *failed || snapshot_failed;
    return;
  }
  if (!f->bytes.size) return;   // no preview for the pane
  if (!f->changed) {
    f->result = SaveFileResult_Written;
    return;
  }
  b32 written = save_file_replace(arena, f->path, f->bytes);
  // As for a snapshot, the last save's preview stays for the pane.
  f->result = written ? SaveFileResult_Written : os_path_properties(f->path).size ? SaveFileResult_KeptPrevious : SaveFileResult_None;
  if (!written) save_failed(job, name, "not written");
  *failed = *failed || !written;
}

// sessions.bin: a temporary file flushed to the disk, the old file kept, then
// moved over. 0 when it failed (told to the user; the previous file stands).
static b32 save_write_sessions_file(Arena *arena, SavePlanFile *f, SessionSaveJob *job) {
  save_delete_stale_temporaries(arena, str8_cstring(job->data_dir));
  if (!f->changed) {
    f->result = SaveFileResult_Written;
    return 1;
  }
  String8 tmp = os_file_temp_path(arena, f->path);
  const char *detail = 0;
  if (!os_file_write_flushed(tmp, f->bytes)) detail = "its temporary file could not be written";
  else if (!save_keep_previous(arena, f->path, &job->notices, &detail)) {}
  else if (!os_file_move(tmp, f->path)) detail = save_move_failure(f->path);
  if (!detail) {
    f->result = SaveFileResult_Written;
    return 1;
  }
  os_file_delete(tmp);
  if (os_path_properties(f->path).flags & PathFlag_Directory) detail = file_notice_write_reason(f->path, 0);
  save_failed(job, "sessions.bin", detail);
  snprintf(job->layout_failure, sizeof(job->layout_failure), "sessions.bin: %s", detail);
  file_notice_addf(&job->notices, "sessions.bin not saved\n%s; Velto keeps trying", detail);
  return 0;
}

static b32 save_write_json_file(Arena *arena, SavePlanFile *f, SessionSaveJob *job) {
  const char *detail = 0;
  if (!f->changed || save_json_file(arena, f->path, f->bytes, &job->notices, &detail)) {
    f->result = SaveFileResult_Written;
    return 1;
  }
  save_failed(job, "sessions.json", detail);
  file_notice_addf(&job->notices, "sessions.json not saved\n%s; Velto keeps trying", detail);
  return 0;
}

// A job the UI thread waits for spends no more patience on held files.
static void save_heed_hurry(SessionSaveJob *job) {
  if (__atomic_load_n(&job->hurry, __ATOMIC_ACQUIRE)) os_file_patience_set(0);
}

b32 save_plan_write(Arena *arena, SavePlan *plan, SessionSaveJob *job) {
  if (!plan->count) return 0;
  os_make_directory_tree(job->data_dir);
  os_make_directory_tree((const char *)session_store_path(arena, plan->dir, "snapshots").str);
  // Per-pane files first; one that cannot be written fails the save but not
  // the sessions file, which still brings back the layout.
  b32 screens_failed = 0;
  SavePlanFile *sessions = 0, *json = 0;
  for (u32 i = 0; i < plan->count; i += 1) {
    SavePlanFile *f = &plan->files[i];
    if (f->kind == SaveFile_Sessions) sessions = f;
    else if (f->kind == SaveFile_Json) json = f;
    else {
      save_heed_hurry(job);
      save_write_pane_file(arena, f, job, &screens_failed);
    }
  }
  save_heed_hurry(job);
  if (screens_failed) file_notice_addf(&job->notices, "Terminal screens not saved\nsome could not be written; Velto keeps trying");
  // The pane files no tab names go only once a sessions file without their tabs stands.
  if (sessions && save_write_sessions_file(arena, sessions, job)) {
    save_delete_stale(arena, plan, job);
    save_heed_hurry(job);
    if (json) save_write_json_file(arena, json, job);
  }
  return job->failed_files == 0 && sessions && sessions->result == SaveFileResult_Written;
}

// The snapshots this save kept for their panes under their own names (the
// ".older" rename was refused, as a read-only folder does) are marked outside
// the data folder; a save that kept none clears the marks.
static void save_mark_older_screens(Arena *arena, const SavePlan *plan, const SessionSaveJob *job) {
  OlderScreenMark *marks = push_array(arena, OlderScreenMark, max_of(plan->count, 1u));
  u32 count = 0;
  for (u32 i = 0; i < plan->count; i += 1) {
    const SavePlanFile *f = &plan->files[i];
    if (f->kind != SaveFile_Snapshot || f->result != SaveFileResult_KeptPrevious) continue;
    PathProperties props = os_path_properties(f->path);
    if (!props.size || (props.flags & PathFlag_Directory)) continue;   // kept as ".older": that name says it
    marks[count++] = {job->records[f->session].id, job->records[f->session].tabs[f->tab].pane_id, props.size, props.modified};
  }
  session_older_marks_write(arena, plan->dir, marks, count);
}

b32 session_save_job_write(SessionSaveJob *job) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&job->arena, 1));
  String8 dir = str8_cstring(job->data_dir);
  b32 ok = 0;
  if (session_store_folder_usable(dir) && job->count) {
    // Everything is encoded first: a save that would write the same bytes as
    // the last one (an idle window every few seconds) touches no file.
    SavePlan plan = save_plan_build(scope.arena, job);
    if (!save_plan_compare(scope.arena, &plan, job->digest)) {
      job->digest = plan.digest;
      job->unchanged = 1;
      arena_scope_end(scope);
      return 1;
    }
    ok = save_plan_write(scope.arena, &plan, job);
    save_heed_hurry(job);
    save_mark_older_screens(scope.arena, &plan, job);
    job->digest = ok ? plan.digest : 0;
    // One line per save that failed, however many files it could not write.
    if (job->failed_files) {
      char more[48] = "";
      if (job->failed_files > 1) snprintf(more, sizeof(more), "; %u files not written", job->failed_files);
      log_printf("[session.save] not saved: %s%s\n", job->failure, more);
    }
  }
  arena_scope_end(scope);
  return ok;
}
