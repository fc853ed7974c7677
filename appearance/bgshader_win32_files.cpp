// The shaders folder: its path, the example files, listing and file times.
#include "appearance/bgshader_win32_internal.h"
#include <stdio.h>

// Finds the shaders folder under APPDATA, or under the current directory when that is not set, and
// works with the files in it. bgshader_write_defaults and bgshader_list both get the path from
// bgshader_folder and create the folder before using it. The existence and write time checks share
// one attribute query. Paths are held as 8-bit text and converted to UTF-16 just before each
// Windows call made here.
void bgshader_folder(char *out, u64 cap) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 base = os_get_env(scratch.arena, "APPDATA");
  if (base.size == 0) base = os_current_directory(scratch.arena);
  fmt_snprintf(out, (int)cap, "%.*s\\Velto\\shaders", (int)base.size, base.str);
  scratch_end(scratch);
}

// On failure `ok` is 0 and the data stays zeroed, so callers test `ok` first.
static WIN32_FILE_ATTRIBUTE_DATA bg_attributes(const char *path, b32 *ok) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ArenaScope scratch = scratch_begin(0, 0);
  String16 wide = utf16_from_str8(scratch.arena, str8_cstring(path));
  *ok = GetFileAttributesExW((wchar_t *)wide.str, GetFileExInfoStandard, &data) != 0;
  scratch_end(scratch);
  return data;
}

// Joins the two 32-bit halves into one number in the same way as bgshader_list, so the times can
// be compared. On failure `out` is left untouched.
b32 bgshader_file_write_time(const char *path, u64 *out) {
  b32 ok = 0;
  WIN32_FILE_ATTRIBUTE_DATA data = bg_attributes(path, &ok);
  if (!ok) return 0;
  *out = ((u64)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
  return 1;
}

b32 bgshader_file_exists(const char *path) {
  b32 ok = 0;
  WIN32_FILE_ATTRIBUTE_DATA data = bg_attributes(path, &ok);
  return ok && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An existing file is left alone, which preserves a user's edits; a deleted example comes back at
// the next call.
void bgshader_write_defaults(void) {
  char folder[BGSHADER_PATH_CAP];
  bgshader_folder(folder, sizeof(folder));
  os_make_directory_tree(folder);
  for (u32 i = 0; i < array_count(bgshader_examples); i += 1) {
    char path[BGSHADER_PATH_CAP];
    fmt_snprintf(path, sizeof(path), "%s\\%s", folder, bgshader_examples[i].file_name);
    if (bgshader_file_exists(path)) continue;
    // A file that cannot be written is skipped.
    os_file_write_all(str8_cstring(path), str8_cstring(bgshader_examples[i].text));
  }
}

// The table needs room for BGSHADER_MAX_ENTRIES entries, and the names in it live in the caller's
// arena. GLSL files come before HLSL files and fill the table first.
u32 bgshader_list(Arena *arena, BgShaderEntry *table) {
  if (table == 0) return 0;
  char folder[BGSHADER_PATH_CAP];
  bgshader_folder(folder, sizeof(folder));
  os_make_directory_tree(folder);
  u32 count = 0;
  const char *patterns[2] = {"*.glsl", "*.hlsl"};
  for (u32 p = 0; p < 2 && count < BGSHADER_MAX_ENTRIES; p += 1) {
    // Names the caller's arena as in use, so the scratch memory comes from another one and ending
    // it does not discard the file names.
    ArenaScope scratch = scratch_begin(&arena, 1);
    String8 pattern = str8_printf(scratch.arena, "%s\\%s", folder, patterns[p]);
    String16 wide = utf16_from_str8(scratch.arena, pattern);
    WIN32_FIND_DATAW fd = {};
    HANDLE find = FindFirstFileW((wchar_t *)wide.str, &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // In a do-while loop, continue jumps to the condition, so the search still moves on to the
        // next file.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        String8 name = str8_from_utf16(arena, String16{(u16 *)fd.cFileName, wcslen(fd.cFileName)});
        // The pattern also matches longer extensions ("*.glsl" finds "x.glslx"); keep exact ones.
        if (name.size < 5 || mem_compare_nocase(name.str + name.size - 5, patterns[p] + 1, 5) != 0) continue;
        BgShaderEntry *e = &table[count];
        memset(e, 0, sizeof(*e));
        e->file_name = name;
        e->display_name = bgshader_display_name(arena, name);
        fmt_snprintf(e->full_path, sizeof(e->full_path), "%s\\%.*s", folder, (int)name.size, name.str);
        e->write_time = ((u64)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
        count += 1;
      } while (count < BGSHADER_MAX_ENTRIES && FindNextFileW(find, &fd));
      FindClose(find);
    }
    scratch_end(scratch);
  }
  return count;
}
