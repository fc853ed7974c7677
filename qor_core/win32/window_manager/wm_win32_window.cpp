// Window manager start-up and the window records: opening, showing, maximise
// and the per-frame custom-frame data.
#include "wm_win32_internal.h"
#include <dwmapi.h>
#include <shellapi.h>

// Keeps the window records in one doubly linked list under wm_state and turns calls on a record
// into Win32 calls on its HWND. wm_startup builds the state, settles DPI awareness and registers
// the window class; wm_window_open runs it if the state is still null, then creates a hidden
// window and appends its record. Functions that act on an existing window fetch its handle through
// wm_hwnd_from_window and do nothing, or answer zero, when it is null. Showing is a separate step,
// and a maximise asked for earlier waits in the record until then.
WmState *wm_state;
Arena *wm_event_arena;
WindowEventList wm_event_list;
b32 wm_sizing;
// 1 from just before CreateWindowExW until the icons are set. Messages sent in that span arrive
// before the window has a record, so wm_window_from_handle returns null for it.
b32 wm_creating;
// Null when user32.dll does not export the function; wm_window_open then leaves the record's dpi
// at 96.
WmGetDpiForWindowFunction *wm_get_dpi_for_window;
WmGetSystemMetricsForDpiFunction *wm_get_system_metrics_for_dpi;
WmFrameHook *wm_frame_hook;
WmTrayHooks wm_tray_hooks;
WmSessionEndHooks wm_session_end_hooks;

static const wchar_t wm_class_name[] = L"graphical-window";

typedef BOOL WINAPI WmSetProcessDpiAwarenessContextFunction(DPI_AWARENESS_CONTEXT context);
typedef HRESULT WINAPI WmSetProcessDpiAwarenessFunction(int awareness);

// Tries per-monitor v2 through user32, then the per-monitor mode of shcore, then
// SetProcessDPIAware. The functions are looked up at run time because a static import would keep
// the program from loading on a Windows without them. The modules are not freed, so the stored
// pointers stay valid.
static void wm_dpi_awareness_setup(void) {
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  WmSetProcessDpiAwarenessContextFunction *set_context = 0;
  if (user32) {
    set_context = (WmSetProcessDpiAwarenessContextFunction *)(void *)GetProcAddress(user32, "SetProcessDpiAwarenessContext");
    wm_get_dpi_for_window = (WmGetDpiForWindowFunction *)(void *)GetProcAddress(user32, "GetDpiForWindow");
    wm_get_system_metrics_for_dpi =
      (WmGetSystemMetricsForDpiFunction *)(void *)GetProcAddress(user32, "GetSystemMetricsForDpi");
  }
  if (set_context) {
    // Fails with access denied when the manifest already made the process
    // per-monitor aware; either way the process ends up aware.
    set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return;
  }
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (shcore) {
    WmSetProcessDpiAwarenessFunction *set_awareness =
      (WmSetProcessDpiAwarenessFunction *)(void *)GetProcAddress(shcore, "SetProcessDpiAwareness");
    if (set_awareness) set_awareness(2 /* PROCESS_PER_MONITOR_DPI_AWARE */);
  }
  SetProcessDPIAware();
}

// Later calls return at once. The state lives inside the arena it points to, and the calling
// thread is recorded as the main thread. DPI awareness comes before the icons are loaded because
// GetSystemMetrics answers according to it, and it has to be settled before a window exists.
void wm_startup(void) {
  if (wm_state) return;
  Arena *arena = arena_alloc();
  wm_state = push_struct(arena, WmState);
  wm_state->arena = arena;
  wm_state->main_thread_id = GetCurrentThreadId();
  wm_state->module = GetModuleHandleW(0);
  wm_event_arena = arena_alloc();

  wm_dpi_awareness_setup();

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = wm_window_proc;
  wc.hInstance = wm_state->module;
  wc.hIcon = LoadIconW(wm_state->module, MAKEINTRESOURCEW(1));
  wc.hIconSm = (HICON)LoadImageW(wm_state->module, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                 GetSystemMetrics(SM_CYSMICON), 0);
  wc.hCursor = LoadCursorW(0, IDC_ARROW);
  wc.lpszClassName = wm_class_name;
  RegisterClassExW(&wc);

  wm_set_cursor(CursorShape_Arrow);
}

void wm_set_frame_hook(WmFrameHook *hook) { wm_frame_hook = hook; }

void wm_set_tray_hooks(const WmTrayHooks *hooks) { wm_tray_hooks = hooks ? *hooks : WmTrayHooks{}; }
void wm_set_session_end_hooks(const WmSessionEndHooks *hooks) { wm_session_end_hooks = hooks ? *hooks : WmSessionEndHooks{}; }

// Null both for a null record and for one whose window could not be created, so callers need to
// test only the result.
HWND wm_hwnd_from_window(WmWindow *window) { return window ? (HWND)window->hwnd : 0; }

WmWindow *wm_window_from_handle(HWND hwnd) {
  if (!wm_state || !hwnd) return 0;
  for (WmWindow *w = wm_state->first_window; w; w = w->next) {
    if (w->hwnd == (void *)hwnd) return w;
  }
  return 0;
}

b32 wm_handle_equal(WmWindow *a, WmWindow *b) { return a == b; }

// Margins of -1 extend the frame over the whole client area instead of a strip at each edge.
static void wm_extend_frame(HWND hwnd) {
  MARGINS margins = {-1, -1, -1, -1};
  DwmExtendFrameIntoClientArea(hwnd, &margins);
}

// Moves and resizes nothing. SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, so the
// client area is recomputed now and not at the next size change.
static void wm_apply_frame_change(HWND hwnd) {
  SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Creates the window before its record, and returns a record even when creation failed. The size
// is that of the whole window, not its client area; negative extents become 0 and fractions are
// cut off, so a rectangle from (10, 10) to (810.6, 610) gives 800 by 600.
WmWindow *wm_window_open(Rng2F32 rect, String8 title) {
  if (!wm_state) wm_startup();
  f32 width = max_of(rect.p1.x - rect.p0.x, 0.f);
  f32 height = max_of(rect.p1.y - rect.p0.y, 0.f);

  ArenaScope scratch = scratch_begin(0, 0);
  String16 title16 = utf16_from_str8(scratch.arena, title);
  const wchar_t *title_w = title16.str ? (const wchar_t *)title16.str : L"";
  wm_creating = 1;
  // Without WS_VISIBLE the window starts hidden. WS_EX_NOREDIRECTIONBITMAP leaves it without a
  // redirection surface, so its content has to reach the screen through composition.
  HWND hwnd = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP | WS_EX_APPWINDOW, wm_class_name, title_w,
                              WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, (int)width, (int)height, 0, 0,
                              wm_state->module, 0);
  scratch_end(scratch);
  if (hwnd) {
    DragAcceptFiles(hwnd, TRUE);
    HICON big = (HICON)LoadImageW(wm_state->module, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                  GetSystemMetrics(SM_CYICON), 0);
    HICON small = (HICON)LoadImageW(wm_state->module, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    if (big) SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)big);
    if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, (LPARAM)small);
  }
  wm_creating = 0;

  WmWindow *window = wm_state->free_window;
  if (window) {
    wm_state->free_window = window->next;
    // The arena outlives the record's reuse: its pointer is set aside because the memset would
    // lose it, and the reset drops the former window's title-bar areas.
    Arena *reused = window->title_bar_arena;
    memset(window, 0, sizeof(*window));
    window->title_bar_arena = reused;
    arena_reset(reused);
  } else {
    window = push_struct(wm_state->arena, WmWindow);
    window->title_bar_arena = arena_alloc();
  }
  // A record with a null hwnd is linked too. wm_window_from_handle cannot return it, since it
  // rejects a null handle before searching.
  window->prev = wm_state->last_window;
  if (wm_state->last_window) wm_state->last_window->next = window; else wm_state->first_window = window;
  wm_state->last_window = window;

  window->hwnd = hwnd;
  window->custom_frame = 1;
  window->dpi = 96.f;
  if (!hwnd) {
    log_printf("[Window] CreateWindowExW failed (error %lu)\n", GetLastError());
    return window;
  }
  window->hdc = GetDC(hwnd);
  if (wm_get_dpi_for_window) {
    UINT dpi = wm_get_dpi_for_window(hwnd);
    // 0 means the call failed, so the default of 96 stays. A window on a monitor scaled to 150%
    // gets 144.
    if (dpi) window->dpi = (f32)dpi;
  }
  BOOL composition = FALSE;
  if (SUCCEEDED(DwmIsCompositionEnabled(&composition))) window->composition_enabled = composition ? 1 : 0;

  BOOL dark = TRUE;
  DwmSetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof(dark));
  DwmSetWindowAttribute(hwnd, 19 /* the same before Windows 10 20H1 */, &dark, sizeof(dark));
  if (window->composition_enabled) wm_extend_frame(hwnd);
  // The WM_NCCALCSIZE sent during CreateWindowExW came before the record was linked; the one
  // caused here can find it, with custom_frame set.
  wm_apply_frame_change(hwnd);
  return window;
}

// Only `type` reaches DWM; `backdrop` is just logged. The frame is extended without asking
// composition_enabled, and a failure shows only as an HRESULT in the log.
void wm_window_set_backdrop(WmWindow *window, s32 backdrop, u32 type) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (!hwnd) return;
  BOOL dark = TRUE;
  DwmSetWindowAttribute(hwnd, 20, &dark, sizeof(dark));
  DwmSetWindowAttribute(hwnd, 19, &dark, sizeof(dark));
  DWORD backdrop_type = type;
  HRESULT attr_hr = DwmSetWindowAttribute(hwnd, 38 /* DWMWA_SYSTEMBACKDROP_TYPE */, &backdrop_type, sizeof(backdrop_type));
  MARGINS margins = {-1, -1, -1, -1};
  HRESULT ext_hr = DwmExtendFrameIntoClientArea(hwnd, &margins);
  wm_apply_frame_change(hwnd);
  log_printf("[DWM] wm_window_set_backdrop hwnd=%p backdrop=%d type=%lu attr_hr=0x%08lx ext_hr=0x%08lx\n", (void *)hwnd,
             (int)backdrop, (unsigned long)type, (unsigned long)attr_hr, (unsigned long)ext_hr);
}

void wm_window_first_show(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (!hwnd) return;
  // Set before ShowWindow, which sends messages synchronously: a wm_window_set_maximized call made
  // while handling them then acts at once instead of being stored too late.
  window->first_show_done = 1;
  if (window->custom_frame) wm_apply_frame_change(hwnd);
  ShowWindow(hwnd, SW_SHOW);
  if (window->maximize_on_first_show) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
}

// Both ShowWindow commands would make a hidden window visible, so before the first show the wish
// is only stored, and the last call wins.
void wm_window_set_maximized(WmWindow *window, b32 maximized) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (!hwnd) return;
  if (!window->first_show_done) {
    window->maximize_on_first_show = maximized ? 1 : 0;
    return;
  }
  ShowWindow(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void wm_window_minimize(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (hwnd && !IsIconic(hwnd)) ShowWindow(hwnd, SW_MINIMIZE);
}

b32 wm_window_is_maximized(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  return hwnd ? (IsZoomed(hwnd) ? 1 : 0) : 0;
}

b32 wm_window_is_minimized(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  return hwnd ? (IsIconic(hwnd) ? 1 : 0) : 0;
}

b32 wm_window_is_focused(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  return hwnd && GetForegroundWindow() == hwnd;
}

b32 wm_window_is_fullscreen(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (!hwnd) return 0;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // Fullscreen is read from the style: none of the caption, system menu, sizing border and
  // minimise or maximise box bits may be left. A single remaining bit makes the answer 0.
  return (style & WS_OVERLAPPEDWINDOW) == 0;
}

// The areas live on title_bar_arena, so the reset releases them together. Both list pointers must
// be cleared with it, or the next push would link through a stale tail.
void wm_window_clear_title_bar_client_areas(WmWindow *window) {
  if (!window) return;
  arena_reset(window->title_bar_arena);
  window->first_title_bar_client_area = 0;
  window->last_title_bar_client_area = 0;
  window->title_bar_height = 0;
  window->border_thickness = 0;
}

void wm_window_set_title_bar_height(WmWindow *window, f32 height) {
  if (window) window->title_bar_height = height;
}

void wm_window_set_border_thickness(WmWindow *window, f32 thickness) {
  if (window) window->border_thickness = thickness;
}

void wm_window_push_title_bar_client_area(WmWindow *window, Rng2F32 rect) {
  if (!window) return;
  WmTitleBarClientArea *area = push_struct(window->title_bar_arena, WmTitleBarClientArea);
  area->rect = rect;
  if (window->last_title_bar_client_area) window->last_title_bar_client_area->next = area;
  else window->first_title_bar_client_area = area;
  window->last_title_bar_client_area = area;
}

Rng2F32 wm_window_client_rect(WmWindow *window) {
  Rng2F32 result = {};
  HWND hwnd = wm_hwnd_from_window(window);
  RECT rc;
  if (hwnd && GetClientRect(hwnd, &rc)) {
    result = rng2f32_make(vec2_make((f32)rc.left, (f32)rc.top), vec2_make((f32)rc.right, (f32)rc.bottom));
  }
  return result;
}

f32 wm_window_dpi(WmWindow *window) { return window ? window->dpi : 96.f; }
