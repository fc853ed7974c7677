// File helpers of the window build: wide-character opens and the shell
// hand-offs. Only the kinds filetype_may_open lists are opened; everything
// else is shown in Explorer and never run.
#include <windows.h>
#include <shellapi.h>
#include "ui/filetype.h"

FILE *filetype_fopen_utf8(const char *path, const char *mode) {
  u16 wide_path[FILETYPE_WIDE_PATH_MAX + 1];
  u16 wide_mode[16];
  if (!filetype_utf16_from_utf8(path, wide_path, array_count(wide_path))) return 0;
  if (!filetype_utf16_from_utf8(mode, wide_mode, array_count(wide_mode))) return 0;
  return _wfopen((wchar_t *)wide_path, (wchar_t *)wide_mode);
}

// The shell takes backslashes: the Files list joins its paths with "/", which
// no Windows file name holds.
static void filetype_backslashes(u16 *wide) {
  for (u32 i = 0; wide[i]; i += 1) {
    if (wide[i] == L'/') wide[i] = L'\\';
  }
}

static b32 filetype_shell_execute_win32(const u16 *verb, const u16 *file, const u16 *parameters) {
  HINSTANCE result = ShellExecuteW(0, (const wchar_t *)verb, (const wchar_t *)file, (const wchar_t *)parameters, 0,
                                   SW_SHOWNORMAL);
  return (INT_PTR)result > 32;
}

FileShellExecute *filetype_shell_execute = filetype_shell_execute_win32;

b32 filetype_shell_open(const char *path) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) {
    log_printf("[files] open refused (path not valid UTF-8 or too long)\n");
    return 0;
  }
  filetype_backslashes(wide);
  log_printf("[files] open %s\n", path);
  return filetype_shell_execute((const u16 *)L"open", wide, 0);
}

b32 filetype_shell_select(const char *path) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) {
    log_printf("[files] select refused (path not valid UTF-8 or too long)\n");
    return 0;
  }
  filetype_backslashes(wide);
  // Explorer's argument: /select,"<path>" (a path holds no double quote on Windows).
  wchar_t args[FILETYPE_WIDE_PATH_MAX + 16];
  _snwprintf(args, array_count(args), L"/select,\"%s\"", (wchar_t *)wide);
  args[array_count(args) - 1] = 0;
  log_printf("[files] select %s\n", path);
  return filetype_shell_execute((const u16 *)L"open", (const u16 *)L"explorer.exe", (const u16 *)args);
}

// The shell's own list of dangerous kinds (shlwapi's AssocIsDangerous, which
// also honours the user's and the administrator's settings), looked up at run
// time: a Windows or Wine without it leaves the allow-list alone to decide.
typedef BOOL WINAPI AssocIsDangerousFunction(PCWSTR assoc);
static b32 filetype_assoc_dangerous(const char *path) {
  static AssocIsDangerousFunction *is_dangerous;
  static LONG looked;
  if (!InterlockedCompareExchange(&looked, 1, 0)) {
    HMODULE shlwapi = LoadLibraryW(L"shlwapi.dll");
    if (shlwapi) is_dangerous = (AssocIsDangerousFunction *)(void *)GetProcAddress(shlwapi, "AssocIsDangerous");
  }
  if (!is_dangerous) return 0;
  String8 ext = filetype_extension(str8_cstring(path));
  u16 wide[64];
  if (!ext.size || ext.size >= 32 || !filetype_utf16_from_utf8((const char *)ext.str, wide, array_count(wide))) return 1;
  return is_dangerous((PCWSTR)wide) != 0;
}

// A path handed over as a folder must be one: the shell would run a file.
static b32 filetype_is_folder_on_disk(const char *path) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, wide, array_count(wide))) return 0;
  DWORD attributes = GetFileAttributesW((wchar_t *)wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileHandOff filetype_shell_hand_off(const char *path, FileKind kind, b32 external) {
  wchar_t pathext_wide[1024];
  DWORD got = GetEnvironmentVariableW(L"PATHEXT", pathext_wide, array_count(pathext_wide));
  char pathext[1024];
  int bytes = 0;
  if (got > 0 && got < array_count(pathext_wide)) {
    bytes = WideCharToMultiByte(CP_UTF8, 0, pathext_wide, (int)got, pathext, sizeof(pathext) - 1, 0, 0);
  }
  if (bytes < 0) bytes = 0;
  pathext[bytes] = 0;
  FileHandOff hand_off = filetype_hand_off(path, kind, str8((u8 *)pathext, (u64)bytes), external);
  if (hand_off == FileHandOff_Open) {
    b32 folder = kind == FileKind_Folder;
    if (folder ? !filetype_is_folder_on_disk(path) : filetype_assoc_dangerous(path)) {
      log_printf("[files] not opened (%s): %s\n", folder ? "not a folder on the disk" : "the shell counts its kind as dangerous",
                 path);
      hand_off = FileHandOff_Select;
    }
  }
  if (hand_off == FileHandOff_Open) filetype_shell_open(path);
  if (hand_off == FileHandOff_Select) filetype_shell_select(path);
  return hand_off;
}
