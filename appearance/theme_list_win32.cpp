// Listing the ".json" files of the themes folder (Windows).
#include "theme.h"
#include <windows.h>

// Lets the system match the pattern and converts each UTF-16 name onto the caller's arena; without
// a match the chain stays empty.
String8Chain theme_list_json_files(Arena *arena, String8 folder) {
  String8Chain names = {};
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 pattern = str8_printf(scratch.arena, "%.*s\\*.json", str8_varg(folder));
  String16 pattern16 = utf16_from_str8(scratch.arena, pattern);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((const wchar_t *)pattern16.str, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while, continue jumps to the condition, so FindNextFileW still moves on.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      u64 length = wcslen(data.cFileName);
      str8_chain_append(arena, &names, str8_from_utf16(arena, String16{(u16 *)data.cFileName, length}));
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  scratch_end(scratch);
  return names;
}
