// The configuration files on disk: loading config.bin and config.json, keeping
// a copy of a file that did not load cleanly, and saving the pair.
#include "app_config_internal.h"
#include "app/app_config_fields.h"
#include "session/file_keep.h"

static String8 config_path(Arena *arena, String8 folder, const char *name) {
  return str8_printf(arena, "%.*s" CONFIG_SEP "%s", str8_varg(folder), name);
}

static b32 config_file_exists(PathProperties props) {
  return (props.size != 0 || props.modified != 0 || props.created != 0) && !(props.flags & PathFlag_Directory);
}

static void config_note(ConfigFileNote *note, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  fmt_vsnprintf(note->problem, sizeof(note->problem), fmt, args);
  va_end(args);
}

// Keeps the file that did not load cleanly as "<name>.bad", or the first free
// "<name>.bad.<n>" beside earlier kept copies. `bytes` is the whole file when it
// was read whole (it is then copied and the file stays as it is until the next
// save); otherwise the file is moved.
static void config_keep_bad(String8 folder, const char *name, ConfigFileNote *note, String8 bytes, b32 whole) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 path = config_path(scratch.arena, folder, name);
  FileKept kept = file_keep_refused(scratch.arena, path, FileKeepNaming_Bad, whole ? bytes : str8_empty(), "[Config]");
  note->keep = file_kept_note(&kept);
  if (kept.kept) log_printf("[Config] %s did not load cleanly (%s); keeping it as %s\n", name, note->problem, note->keep.name);
  else log_printf("[Config] %s did not load cleanly (%s); it could not be kept aside\n", name, note->problem);
  scratch_end(scratch);
}

// A file that is there but could not be read whole because another program
// holds it: not damaged, so it is neither kept aside nor refused, and its
// values are not taken this run.
static b32 config_held(String8 data, u64 size, const char *name, ConfigFileNote *note) {
  const char *held = data.size < size ? file_notice_hold_reason(os_last_error()) : 0;
  if (!held) return 0;
  note->held = 1;
  config_note(note, "%s", held);
  log_printf("[Config] %s not read: %s; it is left as it is\n", name, held);
  return 1;
}

// A folder standing where a configuration file belongs: the file counts as
// found and refused, so the user is told at start-up (not only when a save
// fails); the folder is left as it is.
static b32 config_folder_in_place(PathProperties props, const char *name, ConfigFileNote *note) {
  if (!(props.flags & PathFlag_Directory)) return 0;
  note->found = 1;
  config_note(note, "a folder stands in its place");
  log_printf("[Config] %s refused: a folder stands in its place; it is left as it is\n", name);
  return 1;
}

// config.bin: exactly one record image. Its size is checked before anything is
// read, so a file of any size costs one small read at most.
static b32 config_load_bin(String8 folder, AppConfig *config, ConfigFileNote *note) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 path = config_path(scratch.arena, folder, "config.bin");
  PathProperties props = os_path_properties(path);
  note->found = config_file_exists(props);
  if (config_folder_in_place(props, "config.bin", note) || !note->found) {
    scratch_end(scratch);
    return 0;
  }
  String8 data = str8_empty();
  if (props.size == CONFIG_BIN_SIZE) data = os_file_read_at_most(scratch.arena, path, CONFIG_BIN_SIZE + 1);
  if (props.size == CONFIG_BIN_SIZE && config_held(data, props.size, "config.bin", note)) {
    scratch_end(scratch);
    return 0;
  }
  if (props.size != CONFIG_BIN_SIZE || data.size != CONFIG_BIN_SIZE) {
    config_note(note, "%llu bytes where a configuration has %u", (unsigned long long)max_of(props.size, data.size),
                (u32)CONFIG_BIN_SIZE);
  } else if (memcmp(data.str, "GCLV", 4) != 0) {
    config_note(note, "not a Velto configuration");
  } else if (!config_read_bin(data, config)) {
    u32 version = 0;
    memcpy(&version, data.str + 4, 4);
    config_note(note, "unknown version %u", version);
  } else {
    note->used = note->clean = 1;
  }
  if (!note->used) config_keep_bad(folder, "config.bin", note, str8_empty(), 0);
  scratch_end(scratch);
  return note->used;
}

// config.json: read only up to its limit; a longer or empty file is refused whole.
static b32 config_load_json(String8 folder, AppConfig *config, ConfigFileNote *note) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 path = config_path(scratch.arena, folder, "config.json");
  PathProperties props = os_path_properties(path);
  note->found = config_file_exists(props);
  if (config_folder_in_place(props, "config.json", note) || !note->found) {
    scratch_end(scratch);
    return 0;
  }
  b32 opened = 0;
  String8 text = str8_empty();
  if (props.size >= 1 && props.size <= CONFIG_JSON_MAX_BYTES) {
    text = os_file_read_at_most(scratch.arena, path, CONFIG_JSON_MAX_BYTES + 1);
    if (config_held(text, props.size, "config.json", note)) {
      scratch_end(scratch);
      return 0;
    }
  }
  b32 whole = text.size >= 1 && text.size <= CONFIG_JSON_MAX_BYTES;
  b32 too_large = props.size > CONFIG_JSON_MAX_BYTES || text.size > CONFIG_JSON_MAX_BYTES;
  if (props.size == 0) {
    config_note(note, "empty");
    log_printf("[Config] config.json is empty; its keys keep their other values\n");
  } else if (too_large) {
    config_note(note, "larger than %u bytes", (u32)CONFIG_JSON_MAX_BYTES);
  } else if (!whole) {
    config_note(note, "could not be read");
  } else {
    opened = 1;
    note->used = config_read_json_text(text, config, note->problem, sizeof(note->problem));
    note->clean = note->used && note->problem[0] == 0;
  }
  // A file read whole is copied aside; one too large, empty or unreadable is moved
  // aside as it is, so that what the user finds kept is what was refused.
  if (!note->clean) config_keep_bad(folder, "config.json", note, text, whole);
  scratch_end(scratch);
  return opened;
}

b32 config_load_from(String8 folder, AppConfig *config, ConfigLoadReport *report) {
  ConfigLoadReport local = {};
  if (!report) report = &local;
  memset(report, 0, sizeof(*report));
  b32 bin_read = config_load_bin(folder, config, &report->bin);
  b32 json_opened = config_load_json(folder, config, &report->json);
  // Whatever the files held (or the record held before), every field ends within its range.
  config_sanitize(config);
  return json_opened ? 1 : bin_read ? 1 : 0;
}

b32 config_load(AppConfig *config, ConfigLoadReport *report) {
  ArenaScope scratch = scratch_begin(0, 0);
  b32 result = config_load_from(config_folder(scratch.arena), config, report);
  scratch_end(scratch);
  return result;
}

b32 config_save_to(String8 folder, AppConfig *config, char *problem, u32 problem_capacity) {
  if (problem && problem_capacity) problem[0] = 0;
  if (!config) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 dir = str8_copy(scratch.arena, folder);
  os_make_directory_tree((const char *)dir.str);
  const char *names[2] = {"config.bin", "config.json"};
  String8 bytes[2] = {config_write_bin(scratch.arena, config), config_write_json(scratch.arena, config)};
  b32 ok = 1;
  for (u32 i = 0; i < 2; i += 1) {
    String8 path = config_path(scratch.arena, folder, names[i]);
    if (os_file_write_replace(path, bytes[i])) continue;
    const char *reason = file_notice_write_reason(path, os_last_error());
    log_printf("[Config] %s not saved: %s\n", names[i], reason);
    if (ok && problem && problem_capacity) fmt_snprintf(problem, (int)problem_capacity, "%s: %s", names[i], reason);
    ok = 0;
  }
  scratch_end(scratch);
  return ok;
}

b32 config_save(AppConfig *config, char *problem, u32 problem_capacity) {
  if (!config) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  b32 result = config_save_to(config_folder(scratch.arena), config, problem, problem_capacity);
  scratch_end(scratch);
  return result;
}

void config_stored_after_load(ConfigStored *stored, AppConfig *config, ConfigLoadReport *report) {
  stored->record = *config;
  // A file another program held was not read: an unchanged record is not written over it.
  stored->known = (report->bin.clean && report->json.clean) || report->bin.held || report->json.held;
}

b32 config_save_if_changed(AppConfig *config, ConfigStored *stored) {
  if (!config || !stored) return 0;
  if (stored->known && memcmp(config, &stored->record, sizeof(*config)) == 0) return 0;
  // A save that failed leaves the files unknown, so the next call tries again.
  b32 ok = config_save(config, stored->problem, sizeof(stored->problem));
  stored->record = *config;
  stored->known = ok;
  stored->failed = !ok;
  return 1;
}
