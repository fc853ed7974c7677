// Refuse and keep: a file the program owns that was refused whole (damaged,
// cut short, too large, of a newer version) is kept aside under a name of its
// own before anything can write over it, so that the user loses nothing and
// can be told where it is. One rule for every such file.
#pragma once
#include "qor_core/base/base_inc.h"
#include "session/file_notices.h"

enum : u32 {
  FILE_KEEP_REFUSED_MAX = 99,   // ".refused" and ".refused.2" to ".refused.99" (".bad" the same)
};

// Both namings number their names, and an earlier refused file is never
// replaced: each refusal takes the first free name.
enum FileKeepNaming : u32 {
  // "<path>.bad", else "<path>.bad.<n>": the configuration files (config.bin,
  // config.json, keybindings.json), whose first kept name users know.
  FileKeepNaming_Bad,
  // "<path>.refused", else "<path>.refused.<n>": the session files.
  FileKeepNaming_Refused,
  FileKeepNaming_COUNT,
};

struct FileKept {
  b32 kept;          // the refused bytes lie under `path`
  String8 path;      // where they are, or were to go
  b32 names_full;    // not kept: every numbered name holds an earlier refused file
};

// What a refusal kept, held past the keep's arena for a notice told later.
struct FileKeptNote {
  b32 kept;
  b32 names_full;
  char name[96];     // the kept file's name (its last component), when kept
};

// The name a refused file at path is kept under: the first free numbered one,
// empty when all FILE_KEEP_REFUSED_MAX hold earlier refused files.
String8 file_kept_name(Arena *arena, String8 path, FileKeepNaming naming);
// Keeps the refused file at `path` aside. With `bytes` (the whole file as it
// was read) a copy is written through a temporary file and the file stays in
// place until its owner writes it again; without, the file itself is moved
// aside. A kept file holding exactly these bytes already is not written again
// (a damaged file met at every start is kept once). A failure is logged as
// "<log_tag> could not keep <path> as <kept>"; with every numbered name taken
// nothing is written and the earlier refused files stay (`names_full`).
FileKept file_keep_refused(Arena *arena, String8 path, FileKeepNaming naming, String8 bytes, const char *log_tag);
// The last component of a path.
String8 file_name_of(String8 path);
// Tells the user about a refused file: "<name> refused\n<reason>; kept as
// <kept name>", or without the last part when it could not be kept.
void file_notice_refused(FileNotices *notices, const char *name, const char *reason, const FileKept *kept);
FileKeptNote file_kept_note(const FileKept *kept);
void file_notice_refused_note(FileNotices *notices, const char *name, const char *reason, const FileKeptNote *note);
