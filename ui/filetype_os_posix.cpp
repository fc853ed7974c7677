// File helpers of the native build: the same path checks as Windows, then the
// C library's open. Nothing is handed to a shell.
#include <stdlib.h>
#include "ui/filetype.h"

FILE *filetype_fopen_utf8(const char *path, const char *mode) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!mode || strlen(mode) >= 16) return 0;
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) return 0;
  return fopen(path, mode);
}

// No shell here: the hand-offs only log.
FileShellExecute *filetype_shell_execute = 0;

b32 filetype_shell_open(const char *path) {
  log_printf("[files] open %s (no shell in this build)\n", path ? path : "");
  return 0;
}

b32 filetype_shell_select(const char *path) {
  log_printf("[files] select %s (no shell in this build)\n", path ? path : "");
  return 0;
}

FileHandOff filetype_shell_hand_off(const char *path, FileKind kind, b32 external) {
  const char *pathext = getenv("PATHEXT");
  FileHandOff hand_off = filetype_hand_off(path, kind, str8_cstring(pathext), external);
  if (hand_off == FileHandOff_Open) filetype_shell_open(path);
  if (hand_off == FileHandOff_Select) filetype_shell_select(path);
  return hand_off;
}
