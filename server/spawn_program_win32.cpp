// Looks for a pane's program the way cmd.exe does before the pane is made.
#include "server/spawn_program.h"
#include <windows.h>
#include <stdio.h>

// `path` (UTF-16, NUL-terminated) names a file that is not a folder.
static b32 spawn_is_file(const WCHAR *path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// `name` in the folders of `search` (separated by ';'), as it is when it has an
// extension, then with each extension of `exts`.
static b32 spawn_search(const WCHAR *search, const WCHAR *name, const WCHAR *exts) {
  WCHAR found[MAX_PATH];
  const WCHAR *leaf = name;
  for (const WCHAR *p = name; *p; p += 1) {
    if (*p == L'\\' || *p == L'/') leaf = p + 1;
  }
  if (wcschr(leaf, L'.') && SearchPathW(search, name, 0, MAX_PATH, found, 0) && spawn_is_file(found)) return 1;
  WCHAR ext[32];
  for (const WCHAR *p = exts; *p;) {
    const WCHAR *end = wcschr(p, L';');
    u64 n = end ? (u64)(end - p) : wcslen(p);
    if (n && n < 32) {
      memcpy(ext, p, n * sizeof(WCHAR));
      ext[n] = 0;
      WCHAR candidate[MAX_PATH];
      if (swprintf(candidate, MAX_PATH, L"%ls%ls", name, ext) > 0 && SearchPathW(search, candidate, 0, MAX_PATH, found, 0) &&
          spawn_is_file(found)) {
        return 1;
      }
    }
    p += n;
    if (*p == L';') p += 1;
  }
  return 0;
}

b32 spawn_program_find(String8 program, String8 folder, char *why, u32 capacity) {
  if (capacity) why[0] = 0;
  if (!program.size) return 1;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 name = utf16_from_str8(scope.arena, program);
  String16 dir = utf16_from_str8(scope.arena, folder);
  DWORD path_size = GetEnvironmentVariableW(L"PATH", 0, 0);
  WCHAR *path = push_array(scope.arena, WCHAR, path_size + 1);
  if (path_size) GetEnvironmentVariableW(L"PATH", path, path_size + 1);
  WCHAR exts[512];
  DWORD n = GetEnvironmentVariableW(L"PATHEXT", exts, 512);
  if (n == 0 || n >= 512) wcscpy(exts, L".COM;.EXE;.BAT;.CMD");
  // The folder first, then PATH; a name with a folder in it only against the pane's folder.
  b32 has_folder = 0;
  for (u64 i = 0; i < program.size; i += 1) has_folder |= program.str[i] == '\\' || program.str[i] == '/' || program.str[i] == ':';
  WCHAR *search = push_array(scope.arena, WCHAR, dir.size + path_size + 4);
  swprintf(search, dir.size + path_size + 4, L"%ls%ls%ls", dir.size ? (const WCHAR *)dir.str : L"", dir.size ? L";" : L"",
           has_folder ? L"" : path);
  // Nothing to search (no folder, no PATH): the system's own order, which starts with the current folder.
  b32 found = spawn_search(search[0] ? search : 0, (const WCHAR *)name.str, exts);
  if (!found && has_folder && spawn_is_file((const WCHAR *)name.str)) found = 1;
  if (!found && capacity) {
    snprintf(why, capacity, "program not found: %.*s (looked in %s and PATH)", (int)min_of(program.size, (u64)300),
             (const char *)program.str, folder.size ? "the pane's folder" : "the current folder");
  }
  arena_scope_end(scope);
  return found;
}
