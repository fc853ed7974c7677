// Finding a program by name the safe way: the system folders, then the absolute
// folders on PATH, then the App Paths registrations. The program's own folder and
// the current folder are never consulted, so a planted pwsh.exe or cmd.exe there
// cannot become a shell.
#include "terminal/conpty_session.h"
#include <wchar.h>

static b32 conpty_file_exists(const WCHAR *path) {
  DWORD attrs = GetFileAttributesW(path);
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

static b32 conpty_path_is_absolute(const WCHAR *p, u64 n) {
  return (n >= 3 && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/')) || (n >= 2 && p[0] == L'\\' && p[1] == L'\\');
}

static b32 conpty_try_folder(const WCHAR *folder, u64 len, const WCHAR *program, WCHAR out[MAX_PATH]) {
  WCHAR full[MAX_PATH * 2];
  b32 slash = len && (folder[len - 1] == L'\\' || folder[len - 1] == L'/');
  _snwprintf(full, array_count(full), L"%.*s%s%s", (int)len, folder, slash ? L"" : L"\\", program);
  full[array_count(full) - 1] = 0;
  if (wcslen(full) >= MAX_PATH || !conpty_file_exists(full)) return 0;
  lstrcpynW(out, full, MAX_PATH);
  return 1;
}

// The folder of this executable and the current folder, without a trailing
// separator; a PATH entry naming either is skipped (velto's own folder is on
// the PATH its children get).
static b32 conpty_same_folder(const WCHAR *entry, u64 len, const WCHAR *folder) {
  while (len > 3 && (entry[len - 1] == L'\\' || entry[len - 1] == L'/')) len -= 1;
  u64 n = wcslen(folder);
  while (n > 3 && (folder[n - 1] == L'\\' || folder[n - 1] == L'/')) n -= 1;
  return n == len && CompareStringOrdinal(entry, (int)len, folder, (int)n, TRUE) == CSTR_EQUAL;
}

static b32 conpty_path_entry_is_own(const WCHAR *entry, u64 len) {
  WCHAR folder[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    while (n > 0 && folder[n - 1] != L'\\' && folder[n - 1] != L'/') n -= 1;
    folder[n] = 0;
    if (n && conpty_same_folder(entry, len, folder)) return 1;
  }
  n = GetCurrentDirectoryW(MAX_PATH, folder);
  return n > 0 && n < MAX_PATH && conpty_same_folder(entry, len, folder);
}

b32 conpty_find_program(const WCHAR *program, WCHAR out[MAX_PATH]) {
  WCHAR dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n > 0 && n < MAX_PATH && conpty_try_folder(dir, n, program, out)) return 1;
  n = GetWindowsDirectoryW(dir, MAX_PATH);
  if (n > 0 && n < MAX_PATH && conpty_try_folder(dir, n, program, out)) return 1;
  DWORD need = GetEnvironmentVariableW(L"PATH", 0, 0);
  if (need > 0) {
    WCHAR *path = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (need + 1) * sizeof(WCHAR));
    DWORD got = path ? GetEnvironmentVariableW(L"PATH", path, need + 1) : 0;
    b32 found = 0;
    for (WCHAR *p = path; got && got <= need && *p && !found;) {
      WCHAR *end = p;
      while (*end && *end != L';') end += 1;
      const WCHAR *entry = p;
      u64 len = (u64)(end - p);
      if (len >= 2 && entry[0] == L'"' && entry[len - 1] == L'"') {
        entry += 1;
        len -= 2;
      }
      if (len && len < MAX_PATH && conpty_path_is_absolute(entry, len) && !conpty_path_entry_is_own(entry, len)) {
        found = conpty_try_folder(entry, len, program, out);
      }
      p = *end ? end + 1 : end;
    }
    if (path) HeapFree(GetProcessHeap(), 0, path);
    if (found) return 1;
  }
  WCHAR key[MAX_PATH];
  _snwprintf(key, array_count(key), L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s", program);
  key[array_count(key) - 1] = 0;
  HKEY roots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  for (u32 i = 0; i < 2; i += 1) {
    WCHAR value[MAX_PATH];
    DWORD bytes = sizeof(value);
    if (RegGetValueW(roots[i], key, 0, RRF_RT_REG_SZ, 0, value, &bytes) != ERROR_SUCCESS) continue;
    u64 units = wcslen(value);
    if (units && units < MAX_PATH && conpty_path_is_absolute(value, units) && conpty_file_exists(value)) {
      lstrcpynW(out, value, MAX_PATH);
      return 1;
    }
  }
  return 0;
}
