// Refused files kept aside: their names, the copy or the move, and the notice.
#include "session/file_keep.h"

// Sets a refused file aside under a numbered name and words the notice about it. A keep first
// looks for an earlier copy with the same bytes, then takes the first free name and writes or
// moves the file there. Its result goes into a notice at once, or through a note that holds its
// own copy of the name. A name counts as free when its path shows no time, size or flags.
static b32 file_keep_name_free(String8 name) {
  PathProperties props = os_path_properties(name);
  return !props.modified && !props.size && !props.flags;
}

static b32 file_keep_holds(Arena *arena, String8 name, String8 bytes) {
  if (os_path_properties(name).size != bytes.size) return 0;
  // Asks for one byte more than expected, so a file that grew since the size check is not taken
  // for equal.
  String8 old = os_file_read_at_most(arena, name, bytes.size + 1);
  return old.size == bytes.size && memcmp(old.str, bytes.str, bytes.size) == 0;
}

// The tail of the kept names of each naming, by FileKeepNaming.
static const char *const file_keep_tails[] = {".bad", ".refused"};
static_assert(array_count(file_keep_tails) == FileKeepNaming_COUNT, "a tail for every naming");

static String8 file_kept_numbered(Arena *arena, String8 path, FileKeepNaming naming, u32 n) {
  const char *tail = file_keep_tails[naming];
  // The first name has no number: n of 1 gives ".refused", n of 2 ".refused.2".
  return n < 2 ? str8_printf(arena, "%.*s%s", str8_varg(path), tail)
               : str8_printf(arena, "%.*s%s.%u", str8_varg(path), tail, n);
}

String8 file_kept_name(Arena *arena, String8 path, FileKeepNaming naming) {
  for (u32 n = 1; n <= FILE_KEEP_REFUSED_MAX; n += 1) {
    String8 name = file_kept_numbered(arena, path, naming, n);
    if (file_keep_name_free(name)) return name;
  }
  return str8_empty();
}

// A copy already kept with exactly these bytes under any of the numbered names.
static String8 file_kept_already(Arena *arena, String8 path, FileKeepNaming naming, String8 bytes) {
  for (u32 n = 1; n <= FILE_KEEP_REFUSED_MAX; n += 1) {
    String8 name = file_kept_numbered(arena, path, naming, n);
    // Names are given out lowest first, so the search ends at the first free one.
    if (file_keep_name_free(name)) break;
    if (file_keep_holds(arena, name, bytes)) return name;
  }
  return str8_empty();
}

FileKept file_keep_refused(Arena *arena, String8 path, FileKeepNaming naming, String8 bytes, const char *log_tag) {
  FileKept out = {};
  if (bytes.size) out.path = file_kept_already(arena, path, naming, bytes);
  if (out.path.size) {
    out.kept = 1;
    return out;
  }
  out.path = file_kept_name(arena, path, naming);
  if (!out.path.size) {
    out.names_full = 1;
    log_printf("%s could not keep %.*s: the %u earlier refused copies beside it are kept as they are\n", log_tag,
               str8_varg(path), (u32)FILE_KEEP_REFUSED_MAX);
    return out;
  }
  // Without bytes the file is moved and leaves its old path. The target path stays set even when
  // this fails, so only `kept` tells whether the file is there.
  out.kept = bytes.size ? os_file_write_replace(out.path, bytes) : os_file_move(path, out.path);
  if (!out.kept) log_printf("%s could not keep %.*s as %.*s\n", log_tag, str8_varg(path), str8_varg(out.path));
  return out;
}

void file_notice_refused(FileNotices *notices, const char *name, const char *reason, const FileKept *kept) {
  if (kept && kept->names_full) {
    file_notice_addf(notices, "%s refused\n%s; not set aside: %u earlier refused copies are kept", name, reason,
                     (u32)FILE_KEEP_REFUSED_MAX);
    return;
  }
  if (!kept || !kept->kept) {
    file_notice_addf(notices, "%s refused\n%s", name, reason);
    return;
  }
  file_notice_addf(notices, "%s refused\n%s; kept as %.*s", name, reason, str8_varg(file_name_of(kept->path)));
}

FileKeptNote file_kept_note(const FileKept *kept) {
  FileKeptNote note = {};
  if (!kept) return note;
  note.kept = kept->kept;
  note.names_full = kept->names_full;
  String8 name = file_name_of(kept->path);
  // Cuts a longer name to 95 bytes; the zeroed note supplies the ending NUL.
  u64 size = min_of(name.size, (u64)sizeof(note.name) - 1);
  if (note.kept) memcpy(note.name, name.str, size);
  return note;
}

void file_notice_refused_note(FileNotices *notices, const char *name, const char *reason, const FileKeptNote *note) {
  FileKept kept = {};
  kept.kept = note->kept;
  kept.names_full = note->names_full;
  // Points into the note, which is enough because the text is formatted before the call returns.
  kept.path = str8_cstring(note->name);
  file_notice_refused(notices, name, reason, &kept);
}

// Both separators count: "a/b\c.bin" gives "c.bin", and a path ending in one gives an empty name.
// The result points into `path` and lives no longer than it.
String8 file_name_of(String8 path) {
  u64 start = 0;
  for (u64 i = 0; i < path.size; i += 1) {
    if (path.str[i] == '/' || path.str[i] == '\\') start = i + 1;
  }
  return str8(path.str + start, path.size - start);
}
