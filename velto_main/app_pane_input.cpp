// Pane input: a key press on the focused pane becomes the bytes a terminal
// application expects, or the copy or paste command; pointer positions become
// cells for the mouse selection and the links under the pointer.
#include "velto_main/app_pane.h"
#include "app/app_key_encoding.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include <windows.h>
#include <math.h>

// key_encode only decides; the effects happen here. Copy and paste go through cmd_execute and
// return early, so neither the view reset nor the write below runs for them. The selection and
// clipboard states are read afresh on each press because they are inputs to that decision.
void pane_send_key(Pane *pane, u32 key, b32 ctrl, b32 alt, b32 shift) {
  if (!pane || !pane->session) return;
  KeyEncodeInput in = {};
  in.key = key;
  in.ctrl = ctrl;
  in.alt = alt;
  in.shift = shift;
  in.has_selection = pane->surface && (pane->surface)->selection_active;
  in.clipboard_has_text = IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
  KeyEncoding e = key_encode(in);
  if (e.action == KeyAction_Copy) {
    cmd_execute(Cmd_Clipboard_Copy);
    return;
  }
  if (e.action == KeyAction_Paste) {
    cmd_execute(Cmd_Clipboard_Paste);
    return;
  }
  // Tested apart from the action, so a key can reset the view even when it sends no bytes.
  if (e.resets_view) {
    if (pane->surface) {
      surface_scroll_for_input(pane->surface);
      surface_selection_clear(pane->surface);
    }
    // Read after surface_scroll_for_input, which may change rows_scrolled_back. Position and
    // target are set equal and the velocity is zeroed, so no scroll animation is left running.
    pane->smooth_scroll.position = pane->smooth_scroll.target = pane->surface ? (f32)pane->surface->rows_scrolled_back : 0;
    pane->smooth_scroll.velocity = 0;
    pane_clear_alerts(pane);
  }
  if (e.action == KeyAction_Bytes && e.size) conpty_write(pane->session, e.bytes, e.size);
}

b32 pane_cell_at(Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row) {
  Workspace *ws = app_state ? app_state->workspace : 0;
  return ws && pane && workspace_pane_cell_at(ws, pane, point, cell_w, cell_h, col, row);
}

// Hidden entries are skipped, and 0 means no visible one. The pointer goes into the workspace's
// own layout array, so use it at once and don't keep it.
static LayoutPaneEntry *pane_layout_entry(Workspace *ws, u32 pane_id) {
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    if (ws->layout.panes[i].pane_id == pane_id && ws->layout.panes[i].visible) return &ws->layout.panes[i];
  }
  return 0;
}

// A point outside the text area gives the nearest edge cell instead of a failure. col and row are
// written only when this returns 1.
b32 pane_cell_at_clamped(Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row) {
  Workspace *ws = app_state ? app_state->workspace : 0;
  if (!ws || !pane || !pane->surface || cell_w <= 0 || cell_h <= 0) return 0;
  u32 cols = (pane->surface)->cols, rows = (pane->surface)->rows;
  if (!cols || !rows) return 0;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  if (!panel || panel->closing) return 0;
  LayoutPaneEntry *entry = pane_layout_entry(ws, pane->id);
  if (!entry) return 0;
  Vec2F32 p = panel_unzoom_point(panel, point);
  f32 scale = ws->layout.ui_scale > 0 ? ws->layout.ui_scale : 1.0f;
  f32 ox = entry->rect.x0 + 6 * scale, oy = entry->rect.y0 + 4 * scale;
  // The left test comes first because a negative quotient must not be cast to u32. With ox 10,
  // cell_w 8 and 80 columns, x 50 gives column 5, and x 1000 gives 123, held to 79.
  s32 c = p.x < ox ? 0 : (s32)min_of((u32)((p.x - ox) / cell_w), cols - 1);
  s32 r = p.y < oy ? 0 : (s32)min_of((u32)((p.y - oy) / cell_h), rows - 1);
  *col = c;
  *row = r;
  return 1;
}

void pane_update_link_hover(Vec2F32 point, Arena *arena) {
  AppState *app = app_state;
  AppPointerState *ptr = &app->pointer;
  Workspace *ws = app->workspace;
  Pane *pane = ws ? workspace_pane_at(ws, point) : 0;
  s32 col = 0, row = 0;
  String8 text = {};
  u32 start = 0, end = 0;
  // The tests run in order, since the link lookup needs the cell found before it. The lookup row
  // is relative to the scroll: view row 3 with 10 rows scrolled back is asked for as -7.
  if (app->config.url_detection && pane && pane->surface &&
      workspace_pane_cell_at(ws, pane, point, app->font.cell_width, app->font.cell_height, &col, &row) &&
      surface_link_at(pane->surface, (u32)col, row - (pane->surface)->rows_scrolled_back, arena, &text, &start, &end)) {
    // Copied out of the arena into a fixed buffer, with one byte kept for the terminator. A longer
    // link is cut, while its columns still span all of it.
    u64 n = min_of(text.size, (u64)APP_LINK_TEXT_CAPACITY - 1);
    memcpy(ptr->link_text, text.str, n);
    ptr->link_text[n] = 0;
    ptr->link_length = n;
    ptr->link_start_col = start;
    ptr->link_end_col = end;
    ptr->link_row = (u32)row;
    ptr->link_pane_id = pane->id;
    ptr->link_active = 1;
    return;
  }
  // Only the flag and length are reset; the other link fields keep old values, so check
  // link_active before reading them.
  ptr->link_active = 0;
  ptr->link_length = 0;
}

void pane_drag_selection(Vec2F32 point) {
  AppState *app = app_state;
  AppPointerState *ptr = &app->pointer;
  if (!ptr->pressed_pane_id || !app->workspace) return;
  Pane *pane = workspace_find_pane(app->workspace, ptr->pressed_pane_id);
  if (!pane || !pane->surface) return;
  s32 col = 0, row = 0;
  if (!ptr->dragging) {
    f32 dx = point.x - ptr->press_point.x, dy = point.y - ptr->press_point.y;
    // Squared distance: 2 across and 2 down is 8 and still a click, 3 across is 9 and starts the
    // drag.
    if (dx * dx + dy * dy < 9) return;
    // Anchored where the button went down, not where the threshold was passed, so the first cells
    // are included.
    if (pane_cell_at_clamped(pane, ptr->press_point, app->font.cell_width, app->font.cell_height, &col, &row)) {
      surface_selection_begin(pane->surface, (u32)col, (u32)row);
    }
    ptr->dragging = 1;
    ptr->drag_selecting_pane_id = pane->id;
  }
  if (pane_cell_at_clamped(pane, point, app->font.cell_width, app->font.cell_height, &col, &row)) {
    surface_selection_extend(pane->surface, (u32)col, (u32)row);
    ptr->selection_made = 1;
    ptr->last_selection_pane_id = pane->id;
  }
}
