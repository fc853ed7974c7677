// The mouse cursor shape: system cursors loaded once, applied in WM_SETCURSOR.
#include "wm_win32_internal.h"

static HCURSOR wm_cursors[CursorShape_COUNT];

static const LPCWSTR wm_cursor_ids[CursorShape_COUNT] = {
  IDC_ARROW, IDC_IBEAM, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEALL, IDC_HAND, IDC_NO,
};

void wm_set_cursor(u32 shape) {
  if (shape >= CursorShape_COUNT || !wm_state) return;
  if (!wm_cursors[shape]) wm_cursors[shape] = LoadCursorW(0, wm_cursor_ids[shape]);
  HCURSOR cursor = wm_cursors[shape];
  if (wm_sizing) return;
  if (cursor != wm_state->cursor) {
    // Moving the pointer to where it is makes the system send WM_SETCURSOR now,
    // so the new shape shows without waiting for the next mouse move.
    PostThreadMessageW(GetCurrentThreadId(), WM_SETCURSOR, 0, 0);
    POINT p;
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
  }
  wm_state->cursor = cursor;
}
