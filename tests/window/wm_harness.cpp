// Opens the main window and prints every WindowEvent, for looking at the window
// under Wine and driving it with xdotool:  wm_harness [seconds]
#include "qor_core/win32/window_manager/wm_win32.h"
#include <stdio.h>
#include <stdlib.h>

// Opens the main window and loops until the given time is up or a close event arrives, printing
// the events of each pass except mouse moves and then repainting. The window pointer is global
// because harness_paint, which also serves as the frame hook, takes no arguments.
static WmWindow *harness_window;

// Paints the client area with GDI: the title bar band and a body, so a
// screenshot shows where the window is.
static void harness_paint(void) {
  HDC dc = (HDC)harness_window->hdc;
  Rng2F32 rc = wm_window_client_rect(harness_window);
  RECT body = {0, 0, (LONG)rc.p1.x, (LONG)rc.p1.y};
  HBRUSH bg = CreateSolidBrush(RGB(0x28, 0x28, 0x28));
  FillRect(dc, &body, bg);
  DeleteObject(bg);
  // 32 matches the title bar height set in the main loop, so the painted band is the area that hit
  // testing treats as caption.
  RECT bar = {0, 0, (LONG)rc.p1.x, 32};
  HBRUSH bar_brush = CreateSolidBrush(RGB(0x3C, 0x38, 0x36));
  FillRect(dc, &bar, bar_brush);
  DeleteObject(bar_brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xEB, 0xDB, 0xB2));
  TextOutW(dc, 12, 8, L"Velto window-manager harness", 28);
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  double seconds = argc > 1 ? atof(argv[1]) : 10.0;
  wm_startup();
  harness_window = wm_window_open(rng2f32_make(vec2_make(0, 0), vec2_make(1380, 850)), str8_lit("Velto"));
  // Installed after the window pointer is set, since the hook reads it.
  wm_set_frame_hook(harness_paint);
  wm_window_first_show(harness_window);
  SetForegroundWindow((HWND)harness_window->hwnd);
  SetFocus((HWND)harness_window->hwnd);
  printf("window hwnd=%p\n", harness_window->hwnd);
  fflush(stdout);
  Arena *frame = arena_alloc();
  u64 end = os_now_us() + (u64)(seconds * 1e6);
  b32 running = 1;
  while (running && os_now_us() < end) {
    // Sleeps for at most 16 ms, so the end time and the repaint are reached without input too.
    // MWMO_INPUTAVAILABLE also wakes it for input already waiting in the queue.
    MsgWaitForMultipleObjectsEx(0, 0, 16, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // Releases the previous pass's events, which must be printed by then.
    arena_reset(frame);
    wm_window_clear_title_bar_client_areas(harness_window);
    wm_window_set_title_bar_height(harness_window, 32);
    wm_window_set_border_thickness(harness_window, 4);
    WindowEventList events = wm_poll_events(frame);
    for (WindowEvent *e = events.first; e; e = e->next) {
      if (e->kind == WindowEventKind_MouseMove) continue;
      printf("event kind=%u key=%u(%s) mods=%u repeat=%u right=%u char=U+%04X pos=%.0f,%.0f delta=%.0f,%.0f paths=%llu\n",
             e->kind, e->key, wm_key_name(e->key), e->modifiers, e->is_repeat, e->right_sided, e->character,
             e->position.x, e->position.y, e->delta.x, e->delta.y, (unsigned long long)e->paths.count);
      for (String8ChainNode *n = e->paths.first; n; n = n->next) printf("  path %.*s\n", str8_varg(n->string));
      if (e->kind == WindowEventKind_WindowClose) running = 0;
    }
    fflush(stdout);
    harness_paint();
  }
  return 0;
}
