// The window procedure: custom frame, hit testing, and window messages turned
// into WindowEvents; and the frame's message pump.
#include "wm_win32_internal.h"
#include <windowsx.h>
#include <dwmapi.h>
#include <shellapi.h>

// A high surrogate from WM_CHAR waiting for its low half, so that characters
// beyond the BMP reach the program as one code point.
static u32 wm_pending_high_surrogate;

// Appends an event to the current list and returns it, so the caller can fill in the fields its
// kind needs. Returns null while no arena is set, that is, for messages that arrive before the
// first wm_poll_events; callers must check before writing to it.
WindowEvent *wm_event_push(u32 kind, WmWindow *window) {
  if (!wm_event_arena) return 0;
  WindowEvent *event = push_struct(wm_event_arena, WindowEvent);
  event->timestamp_us = os_now_us();
  event->window = window;
  event->kind = kind;
  u32 modifiers = 0;
  // GetKeyState gives the key state as of the message being handled, not of this instant, so the
  // modifiers fit the event even when the queue lags behind. The high bit means the key is down.
  if (GetKeyState(VK_CONTROL) & 0x8000) modifiers |= WmModifier_Ctrl;
  if (GetKeyState(VK_SHIFT) & 0x8000) modifiers |= WmModifier_Shift;
  if (GetKeyState(VK_MENU) & 0x8000) modifiers |= WmModifier_Alt;
  event->modifiers = modifiers;
  event->prev = wm_event_list.last;
  if (wm_event_list.last) wm_event_list.last->next = event; else wm_event_list.first = event;
  wm_event_list.last = event;
  wm_event_list.count += 1;
  return event;
}

// Drains the thread's message queue without waiting and returns the events it produced. The arena
// and list are globals because Windows calls wm_window_proc, which has no parameter for them. The
// event nodes live in the caller's arena, so they last only as long as its contents.
WindowEventList wm_poll_events(Arena *arena) {
  wm_event_arena = arena;
  wm_event_list = WindowEventList{};
  MSG msg;
  // The null window handle also fetches messages posted to the thread itself, such as
  // WM_WAKE_MAIN_THREAD; having no window, they reach no window procedure.
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT belongs to no window, so the close event carries a null one. The loop goes on, so
      // messages still queued are not left behind.
      wm_event_push(WindowEventKind_WindowClose, 0);
      continue;
    }
    // Posts WM_CHAR for a key press that makes text; a later turn of this loop picks it up.
    // Without this call typing would give Press events but no Text events.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return wm_event_list;
}

// A system metric in pixels at the window's own DPI where the system offers that call, otherwise
// the plain system metric. 96 DPI is 100% scaling and stands in when the window's DPI cannot be
// read.
static int wm_metric_for_dpi(HWND hwnd, int index) {
  if (wm_get_system_metrics_for_dpi) {
    UINT dpi = wm_get_dpi_for_window ? wm_get_dpi_for_window(hwnd) : 96;
    if (!dpi) dpi = 96;
    return wm_get_system_metrics_for_dpi(index, dpi);
  }
  return GetSystemMetrics(index);
}

// The order of the tests decides overlaps: title-bar client areas first, then corners, edges,
// caption, and the client area as the rest. With a 6 pixel border in an 800 by 600 window, (3, 3)
// is the top left corner, (3, 300) the left edge and (795, 300) the right edge, since 800 - 6 <=
// 795. wm_nc_hit_test hands the result to Windows unchanged, so the WmHit values must equal the
// system's HT codes.
u32 wm_frame_hit_test(WmWindow *window, f32 x, f32 y, f32 width, f32 height, b32 maximized) {
  f32 b = 6.f;
  // The thickness is cut to whole pixels and never drops below 6, so the edge stays wide enough to
  // grab: 8.7 gives 8, 4 gives 6.
  if (window->border_thickness > 0.f) b = max_of((f32)(s32)window->border_thickness, 6.f);
  b32 left = 0 <= x && x < b;
  b32 right = width - b <= x && x <= width;
  b32 top = 0 <= y && y < b;
  b32 bottom = height - b <= y && y <= height;
  b32 in_title_bar = 0 <= y && y < window->title_bar_height;
  b32 in_client_area = 0;
  for (WmTitleBarClientArea *a = window->first_title_bar_client_area; a; a = a->next) {
    if (a->rect.p0.x <= x && x < a->rect.p1.x && a->rect.p0.y <= y && y < a->rect.p1.y) {
      in_client_area = 1;
      break;
    }
  }
  // A maximized window has no edges to resize by, so points near its rim count as caption or
  // client.
  if (maximized) {
    if (in_client_area) return WmHit_Client;
    return in_title_bar ? WmHit_Caption : WmHit_Client;
  }
  // Tested before the edges, so a control placed at the very top of the title bar gets the click
  // instead of starting a resize.
  if (in_client_area) return WmHit_Client;
  if (top && left) return WmHit_TopLeft;
  if (top && right) return WmHit_TopRight;
  // Handles its own two corners, so the plain left and right tests below see only points above the
  // bottom band.
  if (bottom) return left ? WmHit_BottomLeft : right ? WmHit_BottomRight : WmHit_Bottom;
  if (left) return WmHit_Left;
  if (right) return WmHit_Right;
  if (top) return WmHit_Top;
  if (in_title_bar) return WmHit_Caption;
  return WmHit_Client;
}

// Asks the default procedure first and keeps its answer for borders and for points outside; the
// rest is classified by wm_frame_hit_test in client coordinates.
static LRESULT wm_nc_hit_test(HWND hwnd, WmWindow *window, WPARAM wparam, LPARAM lparam) {
  LRESULT def = DefWindowProcW(hwnd, WM_NCHITTEST, wparam, lparam);
  switch (def) {
    case HTNOWHERE: case HTLEFT: case HTRIGHT: case HTTOPLEFT: case HTTOPRIGHT:
    case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
      return def;
  }
  // The message carries screen coordinates, which are negative on a monitor left of or above the
  // primary one. These macros keep the sign; LOWORD would turn -100 into 65436.
  POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ScreenToClient(hwnd, &p);
  RECT rc;
  GetClientRect(hwnd, &rc);
  return wm_frame_hit_test(window, (f32)p.x, (f32)p.y, (f32)(rc.right - rc.left), (f32)(rc.bottom - rc.top),
                           IsZoomed(hwnd) ? 1 : 0);
}

static b32 wm_style_is_overlapped(HWND hwnd) {
  // WS_OVERLAPPEDWINDOW is several style bits together, and one of them being set is enough. A
  // window stripped of them all, such as a bare popup, gives 0 and gets no custom hit testing.
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW) != 0;
}

// Returns 1 after setting the program's cursor, or 0 to leave the choice to the default procedure.
static b32 wm_set_cursor_message(HWND hwnd, WmWindow *window) {
  if (wm_sizing) return 0;
  POINT p;
  RECT rc;
  // WM_SETCURSOR carries no position, so the pointer is looked up and converted here.
  if (!GetCursorPos(&p) || !ScreenToClient(hwnd, &p) || !GetClientRect(hwnd, &rc)) return 0;
  if (p.x < rc.left || p.x >= rc.right || p.y < rc.top || p.y >= rc.bottom) return 0;
  if (window && window->custom_frame && wm_style_is_overlapped(hwnd)) {
    f32 t = window->border_thickness;
    f32 x = (f32)p.x, y = (f32)p.y, w = (f32)rc.right, h = (f32)rc.bottom;
    // On the border band the default procedure picks the resize arrows, so the program's shape
    // must not replace them.
    if (x <= t || x >= w - t || y <= t || y >= h - t) return 0;
  }
  SetCursor(wm_state->cursor);
  return 1;
}

// Shift, Ctrl and Alt share one KeyCode per side; the side travels separately.
// The right Ctrl and Alt keys carry the extended-key flag; the right Shift key
// does not, it is told apart by its scan code.
static u32 wm_key_is_right_sided(WPARAM vk, LPARAM lparam) {
  // Bit 24 is the extended-key flag and bits 16 to 23 hold the scan code. Right Ctrl with lParam
  // 0x011D0001 gives extended 1 and scan code 0x1D.
  u32 extended = (u32)((lparam >> 24) & 1);
  u32 scan_code = (u32)((lparam >> 16) & 0xFF);
  switch (vk) {
    case VK_CONTROL: case VK_MENU: case VK_RCONTROL: case VK_RMENU: return extended;
    case VK_SHIFT: case VK_RSHIFT: return vk == VK_RSHIFT || scan_code == 0x36;
  }
  return 0;
}

static void wm_key_message(HWND hwnd, WmWindow *window, WPARAM wparam, LPARAM lparam) {
  // Bit 31 is 0 for a press and 1 for a release.
  b32 release = (lparam >> 31) & 1;
  WindowEvent *event = wm_event_push(release ? WindowEventKind_Release : WindowEventKind_Press, window);
  if (!event) return;
  event->key = wm_key_from_vk((u32)wparam);
  event->repeat_count = (u32)(lparam & 0xFFFF);
  // Bit 30 says the key was down before this message. That is also true of every release, so only
  // a press may count as a repeat.
  event->is_repeat = release ? 0 : (u32)((lparam >> 30) & 1);
  event->right_sided = wm_key_is_right_sided(wparam, lparam);
  // wm_event_push has already counted a modifier key being pressed as held. Taking its own bit out
  // makes Ctrl pressed alone arrive as Key_Ctrl without modifiers.
  if (event->key == Key_Ctrl) event->modifiers &= ~WmModifier_Ctrl;
  if (event->key == Key_Shift) event->modifiers &= ~WmModifier_Shift;
  if (event->key == Key_Alt) event->modifiers &= ~WmModifier_Alt;
}

// Alt alone and the function keys other than F4 stay away from the default
// procedure so that they do not enter the window menu loop; Alt+F4 still closes.
static b32 wm_sys_key_goes_to_default(WPARAM vk) {
  if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) return 0;
  // F10 is the one that matters here: the default procedure treats it like Alt and activates the
  // menu.
  if (vk >= VK_F1 && vk <= VK_F24 && vk != VK_F4) return 0;
  return 1;
}

// Turns UTF-16 units into Text events, one per code point. A high surrogate only waits in
// wm_pending_high_surrogate; the next unit completes it or turns it into U+FFFD.
static void wm_text_unit(WmWindow *window, u32 unit, LPARAM lparam) {
  u32 cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A high surrogate after another: the first becomes one U+FFFD (cleared before
    // it is sent, or sending it would flush it a second time), the new one waits.
    if (wm_pending_high_surrogate) {
      wm_pending_high_surrogate = 0;
      wm_text_unit(window, 0xFFFD, lparam);
    }
    wm_pending_high_surrogate = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low half with nothing
    // waiting becomes U+FFFD.
    cp = wm_pending_high_surrogate ? 0x10000 + ((wm_pending_high_surrogate - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD;
    wm_pending_high_surrogate = 0;
  } else if (wm_pending_high_surrogate) {
    // A high surrogate without its low half: keep its place as U+FFFD.
    wm_pending_high_surrogate = 0;
    // The call goes one level deep, as U+FFFD is no surrogate and nothing waits any more. The
    // current unit then continues below, so D83D followed by 'A' sends U+FFFD and then 'A'.
    wm_text_unit(window, 0xFFFD, lparam);
  }
  // Control characters such as Backspace (8), Tab (9) and Escape (27) are dropped as text; those
  // keys already arrive as Press events. Line feed and carriage return pass.
  if (!((cp >= 32 && cp != 127) || cp == 10 || cp == 13)) return;
  WindowEvent *event = wm_event_push(WindowEventKind_Text, window);
  if (!event) return;
  // Enter arrives as carriage return; readers of Text events see line feed for both.
  event->character = cp == 13 ? 10 : cp;
  // Bit 29 is set when Alt was down as the key was pressed.
  if ((lparam >> 29) & 1) event->modifiers |= WmModifier_Alt;
}

static void wm_mouse_button(HWND hwnd, WmWindow *window, u32 kind, u32 key, LPARAM lparam) {
  WindowEvent *event = wm_event_push(kind, window);
  if (event) {
    event->key = key;
    event->position = vec2_make((f32)GET_X_LPARAM(lparam), (f32)GET_Y_LPARAM(lparam));
  }
  // Capture keeps mouse moves and the release coming to this window while a drag runs outside it.
  // It is set even when no event could be stored.
  if (kind == WindowEventKind_Press) SetCapture(hwnd); else ReleaseCapture();
}

static void wm_wheel(HWND hwnd, WmWindow *window, b32 horizontal, WPARAM wparam, LPARAM lparam) {
  WindowEvent *event = wm_event_push(WindowEventKind_Scroll, window);
  if (!event) return;
  // Wheel messages give screen coordinates, unlike the button messages, so they need converting.
  POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ScreenToClient(hwnd, &p);
  event->position = vec2_make((f32)p.x, (f32)p.y);
  f32 amount = (f32)GET_WHEEL_DELTA_WPARAM(wparam);
  // Windows counts 120 per notch, positive when the wheel turns away from the user. The vertical
  // sign is flipped, so that notch gives y = -120; the amount is not divided into lines here.
  event->delta = horizontal ? vec2_make(amount, 0) : vec2_make(0, -amount);
}

static void wm_drop_files(HWND hwnd, WmWindow *window, HDROP drop) {
  WindowEvent *event = wm_event_push(WindowEventKind_FileDrop, window);
  if (event) {
    POINT p = {};
    DragQueryPoint(drop, &p);
    event->position = vec2_make((f32)p.x, (f32)p.y);
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, 0, 0);
    // The paths are built in the event arena while the scratch arena is in use, so scratch must be
    // a different one, or scratch_end would discard them.
    Arena *conflicts[] = {wm_event_arena};
    for (UINT i = 0; i < count; i += 1) {
      ArenaScope scratch = scratch_begin(conflicts, 1);
      // The length leaves out the terminating zero, hence the extra unit in the buffer and in the
      // size passed below.
      UINT length = DragQueryFileW(drop, i, 0, 0);
      u16 *buffer = push_array(scratch.arena, u16, length + 1);
      UINT got = DragQueryFileW(drop, i, (wchar_t *)buffer, length + 1);
      if (got > 0) {
        String8 name = str8_from_utf16(scratch.arena, String16{buffer, got});
        String8 path = str8_path_normalize(wm_event_arena, name);
        // A network path (\\server\share\...) would come out of the normaliser
        // as a relative path; it keeps its leading double slash.
        b32 network = name.size > 2 && (name.str[0] == '\\' || name.str[0] == '/') &&
                      (name.str[1] == '\\' || name.str[1] == '/');
        if (network) {
          path = str8_printf(wm_event_arena, "//%.*s", str8_varg(path));
        }
        str8_chain_append(wm_event_arena, &event->paths, path);
      }
      scratch_end(scratch);
    }
  }
  // Frees the system's drop data, so it must run after the last query and also when no event was
  // stored.
  DragFinish(drop);
}

LRESULT CALLBACK wm_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  WmWindow *window = wm_window_from_handle(hwnd);
  // CreateWindowExW sends messages before it returns, when the handle may not yet lead to a
  // WmWindow. wm_creating makes those count as custom, so the standard frame is gone from the
  // start.
  b32 custom = wm_creating || (window && window->custom_frame);
  switch (msg) {
    case WM_NCCALCSIZE: {
      if (!custom) break;
      // Returning 0 with the rectangle untouched makes the whole window client area. A maximized
      // window reaches past the monitor by its frame width, so that much is cut off: with a frame
      // of 4 and padding of 4, left -8 and right 1928 become 0 and 1920.
      if (wparam && IsZoomed(hwnd)) {
        NCCALCSIZE_PARAMS *params = (NCCALCSIZE_PARAMS *)lparam;
        int padded = wm_metric_for_dpi(hwnd, SM_CXPADDEDBORDER);
        int fx = wm_metric_for_dpi(hwnd, SM_CXFRAME) + padded;
        int fy = wm_metric_for_dpi(hwnd, SM_CYFRAME) + padded;
        params->rgrc[0].left += fx;
        params->rgrc[0].right -= fx;
        params->rgrc[0].top += fy;
        params->rgrc[0].bottom -= fy;
      }
      return 0;
    }
    case WM_NCPAINT: case 0x00AE: case 0x00AF:
      // The default procedure would draw the standard frame over the program's own.
      if (custom) return 0;
      break;
    case WM_NCACTIVATE:
      // The -1 tells the default procedure not to repaint the frame, while its return value still
      // lets the activation go ahead.
      if (custom) return DefWindowProcW(hwnd, msg, wparam, -1);
      break;
    case WM_SETTEXT: case WM_SETICON: {
      if (!custom) break;
      LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
      // The default procedure redraws the caption when the title or icon changes. With the visible
      // bit cleared it stores the change without drawing; the old style must be put back right
      // after.
      SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~(LONG_PTR)WS_VISIBLE);
      LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
      SetWindowLongPtrW(hwnd, GWL_STYLE, style);
      return result;
    }
    case WM_DWMCOMPOSITIONCHANGED: {
      if (!window) break;
      BOOL enabled = FALSE;
      DwmIsCompositionEnabled(&enabled);
      window->composition_enabled = enabled ? 1 : 0;
      if (enabled) {
        // Margins of -1 extend the frame over the whole window. This has to be applied again each
        // time composition comes back on.
        MARGINS margins = {-1, -1, -1, -1};
        DwmExtendFrameIntoClientArea(hwnd, &margins);
        DWORD policy = 1;
        DwmSetWindowAttribute(hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof(policy));
      }
      return 0;
    }
    case WM_NCHITTEST:
      if (window && window->custom_frame && wm_style_is_overlapped(hwnd)) {
        return wm_nc_hit_test(hwnd, window, wparam, lparam);
      }
      break;
    case WM_SETCURSOR:
      if (wm_set_cursor_message(hwnd, window)) return 0;
      break;

    case WM_KEYDOWN: case WM_KEYUP:
      wm_key_message(hwnd, window, wparam, lparam);
      return 0;
    case WM_SYSKEYDOWN: case WM_SYSKEYUP: {
      LRESULT result = 0;
      // Whichever way this goes, the key is still recorded as an event below.
      if (wm_sys_key_goes_to_default(wparam)) result = DefWindowProcW(hwnd, msg, wparam, lparam);
      wm_key_message(hwnd, window, wparam, lparam);
      return result;
    }
    case WM_CHAR:
      wm_text_unit(window, (u32)wparam, lparam);
      return 0;
    case WM_SYSCHAR:
      // Alt+Space goes on to the default procedure, which opens the window menu. Other Alt
      // characters stop here, as without a matching menu item it would beep.
      if (wparam == ' ') break;
      return 0;
    case WM_MOUSEMOVE: {
      WindowEvent *event = wm_event_push(WindowEventKind_MouseMove, window);
      if (event) event->position = vec2_make((f32)GET_X_LPARAM(lparam), (f32)GET_Y_LPARAM(lparam));
      return 0;
    }
    case WM_LBUTTONDOWN: wm_mouse_button(hwnd, window, WindowEventKind_Press, Key_LeftMouseButton, lparam); return 0;
    case WM_RBUTTONDOWN: wm_mouse_button(hwnd, window, WindowEventKind_Press, Key_RightMouseButton, lparam); return 0;
    case WM_MBUTTONDOWN: wm_mouse_button(hwnd, window, WindowEventKind_Press, Key_MiddleMouseButton, lparam); return 0;
    case WM_LBUTTONUP: wm_mouse_button(hwnd, window, WindowEventKind_Release, Key_LeftMouseButton, lparam); return 0;
    case WM_RBUTTONUP: wm_mouse_button(hwnd, window, WindowEventKind_Release, Key_RightMouseButton, lparam); return 0;
    case WM_MBUTTONUP: wm_mouse_button(hwnd, window, WindowEventKind_Release, Key_MiddleMouseButton, lparam); return 0;
    case WM_MOUSEWHEEL: wm_wheel(hwnd, window, 0, wparam, lparam); return 0;
    case WM_MOUSEHWHEEL: wm_wheel(hwnd, window, 1, wparam, lparam); return 0;
    case WM_KILLFOCUS:
      wm_event_push(WindowEventKind_FocusLost, window);
      // The button release may go to another window once focus is lost, so a drag's capture is
      // given up here.
      ReleaseCapture();
      return 0;
    case WM_CLOSE:
      wm_event_push(WindowEventKind_WindowClose, window);
      // Returning 0 keeps the window alive until the program acts on the event. WM_CLOSE can be
      // sent directly, which does not end a wait for posted messages, so one is posted to the main
      // thread.
      if (wm_state) PostThreadMessageW(wm_state->main_thread_id, WM_WAKE_MAIN_THREAD, 0, 0);
      return 0;
    case WM_QUERYENDSESSION:
      // Without a hook the session may end; only a hook that returns 0 objects.
      return wm_session_end_hooks.query && !wm_session_end_hooks.query(window) ? FALSE : TRUE;
    case WM_ENDSESSION:
      // wParam is 0 when the session end was called off after the query, so the hook is told which
      // case it is.
      if (wm_session_end_hooks.ending) wm_session_end_hooks.ending(window, wparam != 0);
      return 0;
    case WM_DROPFILES:
      wm_drop_files(hwnd, window, (HDROP)wparam);
      return 0;

    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint marks the window as drawn; without it Windows would keep sending WM_PAINT.
      BeginPaint(hwnd, &ps);
      // While the user drags or resizes the window, the system runs its own message loop inside
      // DispatchMessageW and wm_poll_events does not return. Drawing through the hook keeps the
      // content current meanwhile.
      if (wm_frame_hook) wm_frame_hook();
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      if (wm_frame_hook) wm_frame_hook();
      return 0;
    case WM_WINDOWPOSCHANGED:
      return 0;
    // Until WM_EXITSIZEMOVE clears it, wm_set_cursor and wm_set_cursor_message leave the system's
    // resize cursor alone.
    case WM_ENTERSIZEMOVE: wm_sizing = 1; return 0;
    case WM_EXITSIZEMOVE: wm_sizing = 0; return 0;
    case WM_DPICHANGED: {
      // The horizontal and vertical DPI are equal, so the low word is enough: 144 means 150%
      // scaling.
      if (window) window->dpi = (f32)LOWORD(wparam);
      RECT *r = (RECT *)lparam;
      // lParam holds the rectangle the system suggests for the new DPI; taking it keeps the
      // window's apparent size across monitors.
      SetWindowPos(hwnd, 0, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TRAY_CALLBACK: {
      UINT what = LOWORD(lparam);
      if (what == WM_LBUTTONUP || what == WM_LBUTTONDBLCLK || what == NIN_BALLOONUSERCLICK) {
        if (wm_tray_hooks.restore) {
          wm_tray_hooks.restore(window);
        } else {
          // Without a restore hook the window comes back by itself: a minimized one needs
          // SW_RESTORE, a hidden one SW_SHOW.
          ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
          SetForegroundWindow(hwnd);
        }
      } else if (what == WM_RBUTTONUP && wm_tray_hooks.menu) {
        wm_tray_hooks.menu(window);
      }
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}
