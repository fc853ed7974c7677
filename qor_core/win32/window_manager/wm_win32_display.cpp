// Whether this process can open a window at all and, when it cannot, why: a
// window program that must end at start-up says so rather than exit silently.
#include "qor_core/base/base_inc.h"
#include "wm_win32.h"
#include <stdio.h>

b32 wm_window_can_open(char *why, u64 capacity) {
  if (capacity) why[0] = 0;
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, 0, 0, GetModuleHandleW(0), 0);
  if (probe) {
    DestroyWindow(probe);
    return 1;
  }
  DWORD error = GetLastError();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  b32 wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
  char display[128];
  DWORD n = wine ? GetEnvironmentVariableA("DISPLAY", display, sizeof(display)) : 0;
  if (wine && !n) {
    snprintf(why, capacity, "no window can be opened: Wine has no X display ($DISPLAY is not set)");
  } else if (wine && n < sizeof(display)) {
    snprintf(why, capacity, "no window can be opened: Wine cannot open the X display %s", display);
  } else {
    snprintf(why, capacity, "no window can be opened on this desktop (error %lu)", (unsigned long)error);
  }
  return 0;
}
