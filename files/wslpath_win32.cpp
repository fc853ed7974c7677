// The window build's file system for the resolver, and WSL's registry key.
// Network drives are never queried: a hover must not wait on a remote host.
#include <windows.h>
#include "files/wslpath.h"
#include "ui/filetype.h"

// Answers the resolver through wide-character Windows calls: UTF-8 paths are converted to UTF-16
// and results converted back, and a path that does not convert counts as missing. The default
// distribution takes two registry reads, first the name of its key, then the name stored under
// that key.
static b32 win32_exists(void *user, const char *path, b32 *is_folder) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) return 0;
  if (wide[0] && wide[1] == L':') {
    wchar_t root[4] = {(wchar_t)wide[0], L':', L'\\', 0};
    // Must come before the attribute query, which is the call that could wait on the network.
    if (GetDriveTypeW(root) == DRIVE_REMOTE) return 0;
  }
  DWORD attributes = GetFileAttributesW((wchar_t *)wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  *is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return 1;
}

static b32 win32_full_path(void *user, const char *path, char *out, u32 capacity) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) return 0;
  wchar_t full[FILETYPE_WIDE_PATH_MAX + 1];
  DWORD n = GetFullPathNameW((wchar_t *)wide, array_count(full), full, 0);
  // When the buffer is too small, n is the size needed, so a large n means failure.
  if (n == 0 || n >= array_count(full)) return 0;
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, full, (int)n, out, (int)capacity - 1, 0, 0);
  if (bytes <= 0) return 0;
  // Converting exactly n characters writes no terminator; capacity - 1 above left room for it.
  out[bytes] = 0;
  return 1;
}

WslpathFileSystem wslpath_native_file_system(void) { return WslpathFileSystem{win32_exists, win32_full_path, 0}; }

b32 wslpath_registry_default(char *out) {
  out[0] = 0;
  const wchar_t *lxss = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";
  wchar_t guid[128];
  DWORD size = sizeof(guid);
  if (RegGetValueW(HKEY_CURRENT_USER, lxss, L"DefaultDistribution", RRF_RT_REG_SZ, 0, guid, &size) != ERROR_SUCCESS) {
    return 0;
  }
  wchar_t key[256];
  _snwprintf(key, array_count(key), L"%ls\\%ls", lxss, guid);
  // _snwprintf leaves out the terminator when the text fills the buffer.
  key[array_count(key) - 1] = 0;
  wchar_t name[WSLPATH_DISTRO_CAPACITY];
  size = sizeof(name);
  if (RegGetValueW(HKEY_CURRENT_USER, key, L"DistributionName", RRF_RT_REG_SZ, 0, name, &size) != ERROR_SUCCESS) {
    return 0;
  }
  int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, WSLPATH_DISTRO_CAPACITY, 0, 0);
  if (bytes <= 0) { out[0] = 0; return 0; }
  // The -1 length counts the terminator, so an empty name still converts to one byte and is caught
  // here.
  return out[0] != 0;
}
