// The native build's file system for the resolver: stat and the current folder.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include "files/wslpath.h"

// Answers the resolver with stat and realpath, and reports no default distribution, so the choice
// falls to the command line or the built-in name.
static b32 posix_exists(void *user, const char *path, b32 *is_folder) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  *is_folder = S_ISDIR(st.st_mode);
  return 1;
}

static b32 posix_full_path(void *user, const char *path, char *out, u32 capacity) {
  char resolved[PATH_MAX];
  // realpath also follows links; a result too long for out is refused, not cut.
  if (!realpath(path, resolved) || strlen(resolved) >= capacity) return 0;
  strcpy(out, resolved);
  return 1;
}

WslpathFileSystem wslpath_native_file_system(void) { return WslpathFileSystem{posix_exists, posix_full_path, 0}; }

b32 wslpath_registry_default(char *out) {
  out[0] = 0;
  return 0;
}
