// The profile list: adding, matching a command to its profile, the Windows
// Terminal settings reader and the discovery thread around the sources.
#include "session/shell_profiles.h"
#include "workspace/workspace_text.h"

// Optional hook that profile_add calls for a profile without an icon; while it is null, such
// profiles are added as they are. It runs before the profile is copied into the list, so whatever
// it writes into the profile is kept.
ShellProfileIconLoader *profile_icon_loader;

// Splits 0xRRGGBB into fractions of 255 with full alpha: 0x1793D1 gives 23/255, 147/255 and
// 209/255.
Vec4F32 profile_accent_rgb(u32 rgb) {
  return vec4_make(((rgb >> 16) & 0xFF) / 255.f, ((rgb >> 8) & 0xFF) / 255.f, (rgb & 0xFF) / 255.f, 1);
}

String8 profile_wsl_command(Arena *arena, String8 distro) {
  b32 plain = distro.size > 0;
  for (u64 i = 0; i < distro.size; i += 1) {
    u8 c = distro.str[i];
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
             c == '-';
  }
  if (plain) return str8_printf(arena, "wsl.exe -d %.*s --cd ~", str8_varg(distro));
  // Names come from settings files and the registry: a blank or a quotation
  // mark must not add options of its own to wsl.exe.
  char quoted[1024];
  cmdline_quote_arg(quoted, sizeof(quoted), distro);
  return str8_printf(arena, "wsl.exe -d %s --cd ~", quoted);
}

// Returns a view into `command`, not a copy, and profile_command_rest relies on that. A quoted
// program ends at the next quotation mark, or at the end of the text when there is none; an
// unquoted one ends at the first blank.
String8 profile_command_program(String8 command) {
  while (command.size && text_is_blank(command.str[0])) command = str8_skip(command, 1);
  if (command.size && command.str[0] == '"') {
    String8 rest = str8_skip(command, 1);
    u64 end = 0;
    while (end < rest.size && rest.str[end] != '"') end += 1;
    return str8_prefix(rest, end);
  }
  u64 end = 0;
  while (end < command.size && !text_is_blank(command.str[end])) end += 1;
  return str8_prefix(command, end);
}

// What follows a command's program (after a closing quotation mark), blanks trimmed.
static String8 profile_command_rest(String8 command) {
  while (command.size && text_is_blank(command.str[0])) command = str8_skip(command, 1);
  String8 program = profile_command_program(command);
  // The program's offset already counts an opening quotation mark. For `"a b" -i` it is 1 + 3 = 4,
  // the next line steps over the closing mark to 5, and "-i" is left after trimming.
  u64 skip = (u64)(program.str - command.str) + program.size;
  if (command.size && command.str[0] == '"' && skip < command.size) skip += 1;
  return text_trim_blanks(str8_skip(command, skip));
}

static b32 program_has_folder(String8 program) { return agent_path_leaf(program).size != program.size; }

// Refuses a profile when the list is full or when one with the same name and program file name is
// there, ignoring case. Folders and arguments are not compared, so the first source to add a
// profile wins. The shortcut and icon are written into the caller's profile too.
b32 profile_add(Arena *arena, ShellProfileList *list, ShellProfile *profile) {
  if (list->count >= SHELL_PROFILE_MAX) return 0;
  String8 leaf = agent_path_leaf(profile_command_program(profile->command));
  for (u32 i = 0; i < list->count; i += 1) {
    ShellProfile *other = &list->profiles[i];
    if (text_equal_nocase(other->name, profile->name) &&
        text_equal_nocase(agent_path_leaf(profile_command_program(other->command)), leaf)) {
      return 0;
    }
  }
  // The count is read before the append: the first profile gets Ctrl+Shift+1, the eighth
  // Ctrl+Shift+8, later ones none.
  profile->shortcut = list->count < 8 ? str8_printf(arena, "Ctrl+Shift+%u", list->count + 1) : str8_empty();
  if (!profile->icon && !profile->icon_pixels && profile_icon_loader) profile_icon_loader(arena, list, profile);
  list->profiles[list->count++] = *profile;
  return 1;
}

// Null for an empty list; an index past the end falls back to the first profile. The pointer is
// into the list itself.
ShellProfile *profile_default(ShellProfileList *list) {
  if (!list || list->count == 0) return 0;
  return &list->profiles[list->default_index < list->count ? list->default_index : 0];
}

// An identical command wins outright. Otherwise the same program scores 2, the same file name
// alone 0, and a profile without arguments gains 1. The single best score wins; a tie gives null
// rather than a guess: "wsl.exe" against "wsl.exe -d A" and "wsl.exe -d B" scores 2 twice and
// matches neither.
ShellProfile *profile_match_command(ShellProfileList *list, String8 command) {
  String8 program = profile_command_program(command);
  if (program.size == 0) return 0;
  for (u32 i = 0; i < list->count; i += 1) {
    if (text_equal_nocase(list->profiles[i].command, command)) return &list->profiles[i];
  }
  ShellProfile *best = 0;
  s32 best_score = -1;
  b32 tie = 0;
  for (u32 i = 0; i < list->count; i += 1) {
    ShellProfile *p = &list->profiles[i];
    String8 pp = profile_command_program(p->command);
    s32 score;
    if (text_equal_nocase(pp, program)) {
      score = 2;
    } else if (text_equal_nocase(agent_path_leaf(pp), agent_path_leaf(program)) &&
               !(program_has_folder(pp) && program_has_folder(program))) {
      // Reached only when at least one side names no folder: "pwsh.exe" may stand for a full path,
      // but two different full paths are different programs.
      score = 0;
    } else {
      continue;
    }
    if (profile_command_rest(p->command).size == 0) score += 1;
    if (score > best_score) {
      best = p;
      best_score = score;
      // A better score makes a tie among lower ones irrelevant.
      tie = 0;
    } else if (score == best_score) {
      tie = 1;
    }
  }
  return tie ? 0 : best;
}

// A string member of a settings object, cut to `capacity` - 1 bytes and
// NUL-terminated; 1 when at least one byte was copied.
static b32 wt_read_string(JsonValue *object, const char *key, char *out, u32 capacity) {
  // Terminated before any return, so a missing or non-string member leaves an empty string that
  // callers can use unchecked.
  out[0] = 0;
  JsonValue *v = json_member(object, str8_cstring(key));
  if (!v || v->kind != JsonKind_String) return 0;
  u64 n = min_of(v->string.size, (u64)capacity - 1);
  memcpy(out, v->string.str, n);
  out[n] = 0;
  return n > 0;
}

static b32 str_contains(const char *hay, const char *needle) { return strstr(hay, needle) != 0; }

static ShellProfile profile_make(String8 name, String8 command, String8 dir, const char *badge, u32 kind, u32 accent) {
  ShellProfile p = {};
  p.name = name;
  p.command = command;
  p.start_dir = dir;
  p.badge = str8_cstring(badge);
  p.kind = kind;
  p.accent = profile_accent_rgb(accent);
  return p;
}

// Adds one settings entry, unless it is unnamed, hidden, called "Defaults" or ends up without a
// command. The first matching branch sets the kind, so their order matters.
static void wt_import_object(Arena *arena, ShellProfileList *list, JsonValue *obj, const char *default_guid,
                             ProfileEnvExpander *expand) {
  char name[128], command[512], source[128], dir[256], guid[128], icon[1024];
  if (!wt_read_string(obj, "name", name, sizeof(name))) return;
  JsonValue *hidden = json_member(obj, str8_lit("hidden"));
  if (hidden && hidden->kind == JsonKind_Bool && hidden->boolean) return;
  if (text_equal_nocase(str8_cstring(name), str8_lit("Defaults"))) return;
  if (!wt_read_string(obj, "commandline", command, sizeof(command))) wt_read_string(obj, "commandLine", command, sizeof(command));
  wt_read_string(obj, "source", source, sizeof(source));
  wt_read_string(obj, "startingDirectory", dir, sizeof(dir));
  wt_read_string(obj, "guid", guid, sizeof(guid));
  wt_read_string(obj, "icon", icon, sizeof(icon));
  // The buffers above end with this call, while the profile lives on in the list, so its name must
  // be on the arena.
  String8 name8 = str8_copy(arena, str8_cstring(name));
  String8 cmd8 = expand(arena, str8_cstring(command));
  String8 dir8 = expand(arena, str8_cstring(dir));
  String8 icon8 = expand(arena, str8_cstring(icon));
  ShellProfile p = {};
  if (text_equal_nocase(str8_cstring(source), str8_lit("Windows.Terminal.Wsl")) || text_contains_nocase(cmd8, "wsl.exe")) {
    p = profile_make(name8, cmd8, dir8, "WSL", ShellProfile_Wsl, 0x1793D1);
    p.wsl = 1;
    p.wsl_distro = name8;
    if (cmd8.size == 0) {
      p.command = profile_wsl_command(arena, name8);
      p.start_dir = str8_lit("~");
    }
  } else if (text_equal_nocase(str8_cstring(source), str8_lit("Windows.Terminal.PowershellCore")) ||
             str_contains(name, "PowerShell 7") || text_equal_nocase(name8, str8_lit("PowerShell"))) {
    // "PowerShell" must be the whole name here, so "Windows PowerShell" falls through to the next
    // branch.
    p = profile_make(name8, cmd8.size ? cmd8 : str8_lit("pwsh.exe"), dir8, "PS", ShellProfile_PowerShell7, 0x2D79D0);
  } else if (str_contains(name, "Windows PowerShell")) {
    p = profile_make(name8, cmd8.size ? cmd8 : str8_lit("powershell.exe"), dir8, "PS", ShellProfile_WindowsPowerShell,
                     0x012456);
  } else if (str_contains(name, "Command Prompt") || text_equal_nocase(name8, str8_lit("CMD"))) {
    p = profile_make(name8, cmd8.size ? cmd8 : str8_lit("cmd.exe"), dir8, "CMD", ShellProfile_CommandPrompt, 0xCCCCCC);
  } else if (str_contains(name, "Git Bash")) {
    p = profile_make(name8, cmd8.size ? cmd8 : str8_lit("\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l"), dir8, "GIT",
                     ShellProfile_GitBash, 0xF05032);
  } else if (str_contains(name, "Anaconda") || str_contains(name, "conda")) {
    p = profile_make(name8, cmd8, dir8, "CON", ShellProfile_Anaconda, 0x43B02A);
  } else if (str_contains(name, "Nushell") || text_equal_nocase(name8, str8_lit("nu"))) {
    p = profile_make(name8, cmd8.size ? cmd8 : str8_lit("nu.exe"), dir8, "NU", ShellProfile_Nushell, 0x3DA639);
  } else {
    p = profile_make(name8, cmd8, dir8, "TERM", ShellProfile_Other, 0xD79921);
  }
  p.icon_path = icon8;
  // The Anaconda and last branches have no command of their own to fall back on, so an entry
  // without one is dropped here.
  if (p.command.size == 0) return;
  // Leaving here keeps a refused entry from making the list's last profile the default.
  if (!profile_add(arena, list, &p)) return;
  if (default_guid[0] && text_equal_nocase(str8_cstring(guid), str8_cstring(default_guid))) {
    list->default_index = list->count - 1;
  }
}

void profile_import_windows_terminal_text(Arena *arena, ShellProfileList *list, String8 text,
                                          ProfileEnvExpander *expand) {
  // Windows Terminal's settings allow comments and trailing commas; a file that
  // is not JSON even so imports nothing.
  ArenaScope scratch = scratch_begin(&arena, 1);
  // The parsed tree lives on the scratch arena. Each string is copied out of it before use, so no
  // profile points into it after scratch_end.
  JsonRead read = json_read(scratch.arena, text, PROFILE_SETTINGS_MAX_BYTES, JsonFlag_Comments | JsonFlag_TrailingCommas);
  char default_guid[128] = {};
  if (read.root) wt_read_string(read.root, "defaultProfile", default_guid, sizeof(default_guid));
  JsonValue *profiles = json_member(read.root, str8_lit("profiles"));
  JsonValue *items = json_member(profiles, str8_lit("list"));   // a list given directly as an array imports nothing
  if (items && items->kind == JsonKind_Array) {
    for (JsonValue *item = items->first; item; item = item->next) {
      if (item->kind == JsonKind_Object) wt_import_object(arena, list, item, default_guid, expand);
    }
  }
  scratch_end(scratch);
}

// PowerShell goes first, so in an empty list it becomes the default; where it is left out, Command
// Prompt does.
void profile_add_fallbacks(Arena *arena, ShellProfileList *list) {
  // Where Windows PowerShell is Wine's stub, a PowerShell fallback would end at once.
  const ConptyShellProbes *probes = conpty_shell_probes();
  if (!(probes->powershell_is_stub && probes->powershell_is_stub())) {
    ShellProfile ps = profile_make(str8_lit("PowerShell"), str8_lit("powershell.exe"), str8_empty(), "PS",
                                   ShellProfile_WindowsPowerShell, 0x2D79D0);
    profile_add(arena, list, &ps);
  }
  ShellProfile cmd = profile_make(str8_lit("Command Prompt"), str8_lit("cmd.exe"), str8_empty(), "CMD",
                                  ShellProfile_CommandPrompt, 0xCCCCCC);
  profile_add(arena, list, &cmd);
}

static void profile_discovery_thread(void *param) {
  ShellDiscovery *d = (ShellDiscovery *)param;
  b32 com = profile_platform_thread_begin();
  ArenaConfig config = {};
  config.flags = arena_default_flags;
  config.reserve_size = arena_default_reserve_size;
  config.commit_size = arena_default_commit_size;
  config.alloc_site_file = "session/shell_profiles";
  config.alloc_site_line = __LINE__;
  d->arena = arena_create(&config);
  // Set before any source runs, since profile_add hands this list to the icon loader.
  d->list.defer_icons = 1;
  d->list.count = 0;
  d->list.default_index = 0;
  // The order of the sources decides which duplicate stays and which profiles get the eight
  // shortcuts.
  profile_import_windows_terminal(d->arena, &d->list);
  profile_add_wsl(d->arena, &d->list);
  profile_add_installed(d->arena, &d->list);
  if (d->list.count == 0) profile_add_fallbacks(d->arena, &d->list);
  profile_platform_thread_end(com);
  // Must stay the last write to `d`: the release store pairs with the acquire load in
  // profile_discovery_poll, which then sees the finished list.
  __atomic_store_n(&d->done, 1, __ATOMIC_RELEASE);
}

// Clears the handle and arena of an earlier run, so that run must be joined first. `d` must stay
// in place until the thread is joined.
void profile_discovery_start(ShellDiscovery *d) {
  memset(d, 0, sizeof(*d));
  d->thread = os_thread_launch("shell_discovery", profile_discovery_thread, d);
}

// Never waits for a discovery still at work, and returns 1 once per run, because the handle is
// cleared. The copied list still points at text on d->arena, which must outlive `dst`.
b32 profile_discovery_poll(ShellDiscovery *d, ShellProfileList *dst) {
  if (os_handle_is_zero(d->thread) || !__atomic_load_n(&d->done, __ATOMIC_ACQUIRE)) return 0;
  os_thread_join(d->thread, 0xFFFFFFFFull);
  d->thread = OsHandle{0};
  *dst = d->list;
  return 1;
}

// Waits for the thread without handing over its list; a later poll returns 0. Does nothing when no
// thread was started or it was already joined.
void profile_discovery_join(ShellDiscovery *d) {
  if (os_handle_is_zero(d->thread)) return;
  os_thread_join(d->thread, 0xFFFFFFFFull);
  d->thread = OsHandle{0};
}
