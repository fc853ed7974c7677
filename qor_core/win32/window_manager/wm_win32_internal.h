// State shared by the window manager's Windows files.
#pragma once
#include "wm_win32.h"

struct WmState {
  Arena *arena;
  u32 main_thread_id;           // receives the messages; WM_CLOSE wakes it
  HINSTANCE module;
  HCURSOR cursor;               // applied in WM_SETCURSOR
  WmWindow *first_window;
  WmWindow *last_window;
  WmWindow *free_window;
};

typedef UINT WINAPI WmGetDpiForWindowFunction(HWND hwnd);
typedef int WINAPI WmGetSystemMetricsForDpiFunction(int index, UINT dpi);

extern WmState *wm_state;
extern Arena *wm_event_arena;
extern WindowEventList wm_event_list;
extern b32 wm_sizing;                 // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
extern b32 wm_creating;               // while CreateWindowExW runs
extern WmGetDpiForWindowFunction *wm_get_dpi_for_window;
extern WmGetSystemMetricsForDpiFunction *wm_get_system_metrics_for_dpi;
extern WmFrameHook *wm_frame_hook;
extern WmTrayHooks wm_tray_hooks;
extern WmSessionEndHooks wm_session_end_hooks;

enum : UINT {
  WM_WAKE_MAIN_THREAD = WM_USER + 1,
};

// Classification of a point in client coordinates for a custom-frame window
// whose WM_NCHITTEST the default procedure left to us.
u32 wm_frame_hit_test(WmWindow *window, f32 x, f32 y, f32 width, f32 height, b32 maximized);
