// What the default shell's fallback needs to know about a Windows machine, and
// the recognition of Wine's built-in PowerShell, which only prints a notice
// and exits.
#include "terminal/conpty_session.h"
#include "terminal/conpty_default_shell.h"

b32 conpty_file_is_wine_builtin(const WCHAR *path) {
  if (!path || !path[0]) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Wine marks the programs it builds itself in the DOS stub after the header.
  u8 head[0x40 + 16] = {};
  DWORD got = 0;
  b32 ok = ReadFile(file, head, sizeof(head), &got, 0) && got == sizeof(head);
  CloseHandle(file);
  return ok && head[0] == 'M' && head[1] == 'Z' && memcmp(head + 0x40, "Wine builtin DLL", 16) == 0;
}

// Under Wine, Windows PowerShell as a new pane would start it (the copy in the
// system folder, else the one on the search path) is Wine's stub or missing.
static b32 conpty_powershell_is_wine_stub(void) {
  static volatile LONG cached = -1;
  if (cached < 0) {
    LONG stub = 0;
    if (conpty_running_under_wine()) {
      WCHAR path[MAX_PATH];
      b32 found = conpty_app_path(L"powershell.exe", path) != 0 && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
      if (!found) found = conpty_find_program(L"powershell.exe", path);
      stub = !found || conpty_file_is_wine_builtin(path);
    }
    InterlockedExchange(&cached, stub);
  }
  return cached == 1;
}

extern const ConptyShellProbes conpty_shell_probes_platform = {conpty_has_pwsh, conpty_powershell_is_wine_stub};
