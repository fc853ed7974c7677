// The folder check of spawn and split: the same resolution the ConPTY spawn
// makes (which falls back to the current folder when it fails), done first.
#include "server/spawn_folder.h"
#include "terminal/conpty_session.h"
#include <windows.h>
#include <stdio.h>

b32 spawn_folder_check(String8 folder, char *why, u32 capacity) {
  if (capacity) why[0] = 0;
  WCHAR wide[1040], resolved[260];
  int n = folder.size < 1024 ? MultiByteToWideChar(CP_UTF8, 0, (const char *)folder.str, (int)folder.size, wide, 1039) : 0;
  wide[n > 0 ? n : 0] = 0;
  if (n > 0 && conpty_cwd_resolve(wide, resolved)) return 1;
  DWORD attributes = n > 0 ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
  b32 file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (capacity) snprintf(why, capacity, "%s: %.*s", file ? "not a folder" : "folder not found", (int)min_of(folder.size, (u64)600),
                         (const char *)folder.str);
  return 0;
}
