// Window manager: the program's Win32 windows with their custom frame, the
// per-frame list of input events, clipboard text and the mouse cursor.
// This header needs no windows.h, so portable code can read WindowEvents and
// hold window records; wm_win32.h adds what only Windows code needs (HWND).
// Everything here runs on the main thread.
#pragma once
#include "qor_core/base/base_inc.h"
#include "wm_keycodes.h"

enum WindowEventKind : u32 {
  WindowEventKind_None = 0,
  WindowEventKind_Press = 1,
  WindowEventKind_Release = 2,
  WindowEventKind_MouseMove = 3,
  WindowEventKind_Text = 4,
  WindowEventKind_Scroll = 5,
  WindowEventKind_FocusLost = 6,
  WindowEventKind_WindowClose = 8,
  WindowEventKind_FileDrop = 9,
};

enum CursorShape : u32 {
  CursorShape_Arrow = 0,
  CursorShape_IBeam = 1,
  CursorShape_WestEast = 2,
  CursorShape_NorthSouth = 3,
  CursorShape_NorthWestSouthEast = 4,
  CursorShape_NorthEastSouthWest = 5,
  CursorShape_SizeAll = 6,
  CursorShape_Hand = 7,
  CursorShape_NotAllowed = 8,
  CursorShape_COUNT = 9,
};

// WM_NCHITTEST answers of the custom frame (the system's HT* values).
enum : u32 {
  WmHit_Nowhere = 0,
  WmHit_Client = 1,
  WmHit_Caption = 2,
  WmHit_Left = 10,
  WmHit_Right = 11,
  WmHit_Top = 12,
  WmHit_TopLeft = 13,
  WmHit_TopRight = 14,
  WmHit_Bottom = 15,
  WmHit_BottomLeft = 16,
  WmHit_BottomRight = 17,
};

// A rectangle inside the title bar that hit-tests as client area (tabs, buttons).
struct WmTitleBarClientArea {
  WmTitleBarClientArea *next;
  Rng2F32 rect;   // client pixels; x0 <= x < x1, y0 <= y < y1
};

// One window of the program. Owned by the window manager's state; lives until
// the process ends. `hwnd` is null when Windows could not create the window.
struct WmWindow {
  WmWindow *next;
  WmWindow *prev;
  void *hwnd;                 // HWND (wm_hwnd_from_window gives it typed)
  void *hdc;                  // HDC from GetDC
  f32 dpi;                    // 96 when the system cannot tell
  u32 first_show_done;
  u32 maximize_on_first_show;
  u32 custom_frame;           // 1 for every window wm_window_open makes
  f32 title_bar_height;       // client pixels, 0 until set
  f32 border_thickness;       // resize border, 0 until set (at least 6 is used)
  u32 composition_enabled;
  Arena *title_bar_arena;
  WmTitleBarClientArea *first_title_bar_client_area;
  WmTitleBarClientArea *last_title_bar_client_area;
};

// One input event of a frame, allocated zeroed on the arena given to wm_poll_events.
struct WindowEvent {
  WindowEvent *next;
  WindowEvent *prev;
  u64 timestamp_us;           // performance counter in µs, 0 when unavailable
  WmWindow *window;           // null for the quit event and foreign windows
  u32 kind;                   // WindowEventKind
  u32 modifiers;              // WmModifier_* at the time the event was made
  u32 key;                    // KeyCode; mouse buttons are 140 left, 141 middle, 142 right
  u32 is_repeat;
  u32 right_sided;
  u32 character;              // text events: one Unicode code point (surrogate pairs joined)
  u32 repeat_count;
  Vec2F32 position;           // client pixels
  Vec2F32 delta;              // scroll: 120 per notch; a notch away from the user is (0, -120)
  String8Chain paths;         // file drop: normalised paths in drop order
};

struct WindowEventList {
  WindowEvent *first;
  WindowEvent *last;
  u64 count;
};

// Runs one frame of the program from inside the window procedure (WM_PAINT),
// so the window keeps drawing during the system's modal sizing loop. The
// application installs it; it must return at once when a frame is running.
typedef void WmFrameHook(void);

// What the tray icon's clicks ask of the application. The icon's callback
// message can be sent straight into the window procedure (SendNotifyMessage),
// outside any pump of the application, so the procedure hands it over here.
// Without an installed table a restoring click just shows the window.
struct WmTrayHooks {
  void (*restore)(WmWindow *window);   // left click, double click, balloon click
  void (*menu)(WmWindow *window);      // right click
};

// Start-up: DPI awareness, the window class "graphical-window", the arrow cursor.
// Called once on the main thread before any window exists.
void wm_startup(void);
void wm_set_frame_hook(WmFrameHook *hook);
// Installs the tray's callback table (copied); null clears it.
void wm_set_tray_hooks(const WmTrayHooks *hooks);

// Windows ending the user's session: `query` answers WM_QUERYENDSESSION (1 lets
// the session end, 0 blocks it while the program asks its user); `ending` is
// told the outcome (WM_ENDSESSION: 1 when the session ends, and the process
// may be stopped once it returns).
struct WmSessionEndHooks {
  b32 (*query)(WmWindow *window);
  void (*ending)(WmWindow *window, b32 ending);
};
void wm_set_session_end_hooks(const WmSessionEndHooks *hooks);

// Windows. wm_window_open uses only the rectangle's size; the window stays
// hidden until wm_window_first_show. It always returns a record.
WmWindow *wm_window_open(Rng2F32 rect, String8 title);
void wm_window_first_show(WmWindow *window);
// Dark mode (attributes 20 and 19), system backdrop type (attribute 38) and the
// frame extended into the client area; logs the results. `backdrop` is the
// application's backdrop choice, `type` the DWM system backdrop type.
void wm_window_set_backdrop(WmWindow *window, s32 backdrop, u32 type);
void wm_window_set_maximized(WmWindow *window, b32 maximized);
void wm_window_minimize(WmWindow *window);
b32 wm_window_is_maximized(WmWindow *window);
b32 wm_window_is_minimized(WmWindow *window);   // 0 for a null window
b32 wm_window_is_focused(WmWindow *window);
b32 wm_window_is_fullscreen(WmWindow *window);
b32 wm_handle_equal(WmWindow *a, WmWindow *b);

// Custom-frame data, cleared and set again every frame while the title bar is
// laid out; between frames the window procedure hit-tests against the last set.
void wm_window_clear_title_bar_client_areas(WmWindow *window);
void wm_window_set_title_bar_height(WmWindow *window, f32 height);
void wm_window_set_border_thickness(WmWindow *window, f32 thickness);
void wm_window_push_title_bar_client_area(WmWindow *window, Rng2F32 rect);

Rng2F32 wm_window_client_rect(WmWindow *window);   // zero for a null window
f32 wm_window_dpi(WmWindow *window);               // 96 for a null window

// The frame's message pump: every queued message is dispatched and the events
// they made are returned, allocated on `arena` (valid until it is rewound).
WindowEventList wm_poll_events(Arena *arena);
// Appends a zeroed event stamped with time, window and modifiers; null when no
// event arena exists yet.
WindowEvent *wm_event_push(u32 kind, WmWindow *window);

// Clipboard text (CF_UNICODETEXT) in UTF-8. Failures are silent: setting does
// nothing, reading yields the empty string.
void wm_clipboard_set_text(String8 text);
String8 wm_clipboard_get_text(Arena *arena);
String8 wm_clipboard_get_text_copy(Arena *arena);

// Makes the shape the window's cursor (applied over the client area, not on
// resize edges). Shapes outside 0..8 are ignored.
void wm_set_cursor(u32 shape);
