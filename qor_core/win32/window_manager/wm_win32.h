// Window-manager services that speak Win32 types: for the renderer and other
// Windows-only layers that need the window handle itself.
#pragma once
#include <windows.h>
#include "wm_window.h"

HWND wm_hwnd_from_window(WmWindow *window);        // null for a null window
WmWindow *wm_window_from_handle(HWND hwnd);        // null when not one of ours
LRESULT CALLBACK wm_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// 1 when this process can open a window; else 0 with the reason in `why`
// (a display Wine cannot reach, a desktop without windows).
b32 wm_window_can_open(char *why, u64 capacity);

// The tray icon's callback message (uCallbackMessage); its lParam is the mouse
// or balloon event.
enum : UINT { WM_TRAY_CALLBACK = WM_USER + 101 };
