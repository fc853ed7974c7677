// What lies under the pointer (pane, cell, divider) and the drags that reshape
// the grid: column and row boundaries, a panel's resize handle, panel swaps.
#include "workspace/workspace.h"

// Answers what lies under a point and turns drags into changes of the grid. Hit tests first check
// the viewport and the panel on screen, then map the point back through the panel's zoom, since
// pane rectangles are kept unzoomed. A divider or resize drag records its start in
// ws->divider_drag, and each update computes the new size from that start and the total pointer
// travel. The layout reads the resulting column widths and row weights. workspace_drag_reset
// clears the shared drag state, so a panel drop must be handled before it.
Pane *workspace_pane_at(Workspace *ws, Vec2F32 point) {
  if (!workspace_point_in_rect(ws->viewport, point)) return 0;
  WorkspaceLayout *l = &ws->layout;
  for (u32 i = 0; i < l->pane_count; i += 1) {
    LayoutPaneEntry *e = &l->panes[i];
    Panel *panel = workspace_find_panel(ws, e->panel_id);
    if (!panel || panel->closing || !e->visible) continue;
    // Tested with the unmapped point: a zoomed pane may reach past its panel, but the part outside
    // current_rect must not catch the pointer.
    if (!workspace_point_in_rect(panel->current_rect, point)) continue;
    Vec2F32 q = panel_unzoom_point(panel, point);
    if (workspace_point_in_rect(e->rect, q)) return workspace_find_pane(ws, e->pane_id);
  }
  return 0;
}

// Returns 1 only when the point is on a cell of the pane's grid. The outputs may already be
// written when it returns 0, so callers must check the result before using them.
b32 workspace_pane_cell_at(Workspace *ws, Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row) {
  if (!ws || !pane || !col || !row || !pane->surface || cell_w <= 0 || cell_h <= 0) return 0;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  if (!panel || panel->closing) return 0;
  if (!workspace_point_in_rect(ws->viewport, point) || !workspace_point_in_rect(panel->current_rect, point)) return 0;
  Vec2F32 q = panel_unzoom_point(panel, point);
  WorkspaceLayout *l = &ws->layout;
  LayoutPaneEntry *e = 0;
  for (u32 i = 0; i < l->pane_count; i += 1) {
    if (l->panes[i].pane_id == pane->id) e = &l->panes[i];
  }
  if (!e || !e->visible || !workspace_point_in_rect(e->rect, q)) return 0;
  f32 s = l->ui_scale > 0 ? l->ui_scale : 1;
  // The grid starts inside the pane, 6 px from the left and 4 px from the top, times the UI scale.
  // With scale 1, x0 = 100 and cells 8 wide, q.x = 130 gives column (130 - 106) / 8 = 3.
  f32 ox = e->rect.x0 + 6 * s, oy = e->rect.y0 + 4 * s;
  // Rejects the padding before the cast, which truncates toward zero and would turn a slightly
  // negative offset into cell 0.
  if (q.x < ox || q.y < oy) return 0;
  *col = (s32)((q.x - ox) / cell_w);
  *row = (s32)((q.y - oy) / cell_h);
  return (u32)*col < pane->cols && (u32)*row < pane->rows;
}

Divider *workspace_divider_at(Workspace *ws, Vec2F32 point) {
  // Dividers can't be grabbed while a pane is zoomed. The lookup makes sure that an id left over
  // from a removed pane doesn't block them.
  if (ws->zoomed_pane_id && workspace_find_pane(ws, ws->zoomed_pane_id)) return 0;
  for (u32 i = 0; i < ws->divider_count; i += 1) {
    if (workspace_point_in_rect(ws->dividers[i].grab, point)) return &ws->dividers[i];
  }
  return 0;
}

// The least width is 120 scaled px or ten cells plus 12 scaled px, whichever is larger: at scale
// 1, cells of 12 px give 132. A column that began narrower keeps its starting width as the floor,
// so it doesn't jump wider at the first movement.
static f32 drag_min_width(Workspace *ws) {
  f32 s = ws->font.ui_scale > 0 ? ws->font.ui_scale : 1;
  f32 cw = ws->font.cell_width > 1 ? ws->font.cell_width : 1;
  f32 m = max_of(120 * s, 10 * cw + 12 * s);
  return min_of(m, ws->divider_drag.start_width);
}

// Takes the width from the computed column widths rather than from column->width, so the drag
// starts from the width the layout works out for this viewport. An out-of-range column leaves the
// zeroed record as it is.
static void drag_record_column(Workspace *ws, u32 column) {
  DividerDrag *d = &ws->divider_drag;
  if (column >= ws->column_count) return;
  ColumnWidths widths = workspace_column_widths(ws, ws->viewport);
  d->start_width = widths.widths[column];
  memcpy(d->start_weights, ws->columns[column].weights, sizeof(d->start_weights));
}

void workspace_divider_drag_begin(Workspace *ws, Divider *divider, Vec2F32 point) {
  if (!divider) return;
  DividerDrag *d = &ws->divider_drag;
  // Clears the previous drag first, so no old weights or width survive if drag_record_column finds
  // no such column.
  memset(d, 0, sizeof(*d));
  d->divider = divider;
  d->kind = divider->kind;
  d->start = point;
  d->column = divider->column;
  d->row = divider->row;
  d->start_scroll = ws->column_scroll.position;
  d->active = 1;
  ws->layout_state = LayoutState_Dragging;
  ws->drag_kind = WorkspaceDrag_Divider;
  ws->drag_id = divider->column;
  ws->drag_start = point;
  ws->drag_current = point;
  drag_record_column(ws, divider->column);
}

static void drag_apply_width(Workspace *ws, Column *column, f32 x) {
  DividerDrag *d = &ws->divider_drag;
  // Measured from the start of the drag, not from the last update, so the clamp leaves no drift:
  // the edge meets the pointer again once it returns within range.
  f32 w = max_of(drag_min_width(ws), d->start_width + (x - d->start.x));
  column->width = w;
  // The spring is placed on its target with no velocity, so the column follows the pointer
  // directly instead of animating after it.
  column->width_spring.position = column->width_spring.target = w;
  column->width_spring.velocity = 0;
}

// Shares the span of two rows by the pointer's travel, keeping both at least 60 px.
static void drag_apply_rows(Workspace *ws, Column *column, u32 a, u32 b, f32 total, f32 dy) {
  // Two rows of 60 px need at least 120, so with less room the weights stay as they are.
  if (total <= 120) return;
  DividerDrag *d = &ws->divider_drag;
  f32 wa = d->start_weights[a], wb = d->start_weights[b];
  if (wa <= 0.01f && wb <= 0.01f) wa = wb = 0.5f;
  f32 sum = wa + wb;
  if (sum <= 0.01f) sum = 1;
  // Works from the starting weights and keeps their sum, so other rows hold their share. With
  // weights 1 and 1, total 400 and dy 50, h is 250 and the weights become 1.25 and 0.75.
  f32 h = wa / sum * total + dy;
  h = h < 60 ? 60 : h > total - 60 ? total - 60 : h;
  column->weights[a] = h / total * sum;
  column->weights[b] = (total - h) / total * sum;
}

void workspace_divider_drag_update(Workspace *ws, Divider *divider, Vec2F32 point) {
  if (ws->zoomed_pane_id && workspace_find_pane(ws, ws->zoomed_pane_id)) return;
  DividerDrag *d = &ws->divider_drag;
  // An update without a matching drag, or for another boundary than the recorded one, starts a new
  // drag at this point. Nothing is resized until the next update.
  if (!d->active || ws->drag_kind != WorkspaceDrag_Divider || !divider || d->column != divider->column ||
      d->row != divider->row || d->kind != divider->kind) {
    workspace_divider_drag_begin(ws, divider, point);
    return;
  }
  ws->drag_current = point;
  if (d->column >= ws->column_count) return;
  Column *column = &ws->columns[d->column];
  if (divider->kind == Divider_Column) {
    drag_apply_width(ws, column, point.x);
    return;
  }
  // A row divider lies between its row and the next, so the last row has none to share with.
  if (d->row + 1 >= column->panel_count) return;
  Panel *a = workspace_find_panel(ws, column->panel_ids[d->row]);
  Panel *b = workspace_find_panel(ws, column->panel_ids[d->row + 1]);
  if (!a || !b) return;
  f32 total = rect_h(a->target_rect) + rect_h(b->target_rect);
  drag_apply_rows(ws, column, d->row, d->row + 1, total, point.y - d->start.y);
}

// The id may name a panel or a pane; panels are tried first, then the pane's owner, then the
// active panel.
static Panel *resize_panel_for(Workspace *ws, u32 id) {
  Panel *panel = workspace_find_panel(ws, id);
  if (!panel) {
    Pane *pane = workspace_find_pane(ws, id);
    if (pane) panel = workspace_find_panel(ws, pane->panel_id);
  }
  if (!panel) panel = workspace_active_panel(ws);
  return panel;
}

// Uses the same DividerDrag record as dividers, but leaves its divider pointer null; drag_kind
// tells the two drags apart.
void workspace_panel_resize_begin(Workspace *ws, u32 id, Vec2F32 point) {
  if (ws->zoomed_pane_id && workspace_find_pane(ws, ws->zoomed_pane_id)) return;
  Panel *panel = resize_panel_for(ws, id);
  s32 col, row;
  if (!panel || !workspace_panel_grid_pos(ws, panel->id, &col, &row)) return;
  DividerDrag *d = &ws->divider_drag;
  memset(d, 0, sizeof(*d));
  d->start = point;
  d->column = (u32)col;
  d->row = (u32)row;
  d->start_scroll = ws->column_scroll.position;
  d->active = 1;
  ws->layout_state = LayoutState_Dragging;
  ws->drag_kind = WorkspaceDrag_PanelResize;
  ws->drag_id = panel->id;
  ws->drag_start = point;
  ws->drag_current = point;
  drag_record_column(ws, (u32)col);
}

void workspace_panel_resize_update(Workspace *ws, u32 id, Vec2F32 point) {
  if (ws->zoomed_pane_id && workspace_find_pane(ws, ws->zoomed_pane_id)) return;
  DividerDrag *d = &ws->divider_drag;
  if (!d->active || ws->drag_kind != WorkspaceDrag_PanelResize) {
    workspace_panel_resize_begin(ws, id, point);
    return;
  }
  ws->drag_current = point;
  if (d->column >= ws->column_count) return;
  Column *column = &ws->columns[d->column];
  drag_apply_width(ws, column, point.x);
  if (column->panel_count < 2 || d->row >= column->panel_count) return;
  u32 a = d->row, b = d->row + 1;
  f32 dy = point.y - d->start.y;
  // The last row has no row below, so it shares with the one above, and the travel is negated.
  // Dragging down 30 px takes 30 from the upper row and gives them to the last.
  if (d->row + 1 == column->panel_count) {
    a = d->row - 1;
    b = d->row;
    dy = -dy;
  }
  Panel *pa = workspace_find_panel(ws, column->panel_ids[a]);
  Panel *pb = workspace_find_panel(ws, column->panel_ids[b]);
  if (!pa || !pb) return;
  drag_apply_rows(ws, column, a, b, pb->target_rect.y1 - pa->target_rect.y0, dy);
}

// Safe to call in any drag state: a layout state other than Dragging is left alone.
void workspace_drag_reset(Workspace *ws) {
  ws->drag_kind = WorkspaceDrag_None;
  ws->drag_id = 0;
  ws->drag_start = ws->drag_current = Vec2F32{};
  ws->drag_active = 0;
  memset(&ws->divider_drag, 0, sizeof(ws->divider_drag));
  if (ws->tab_drag.state) memset(&ws->tab_drag, 0, sizeof(ws->tab_drag));
  if (ws->layout_state == LayoutState_Dragging) ws->layout_state = LayoutState_Idle;
}

void workspace_drop_panel_swap(Workspace *ws, Vec2F32 point) {
  if (ws->drag_kind != WorkspaceDrag_PanelMove) return;
  WorkspaceLayout *l = &ws->layout;
  u32 target = 0;
  for (u32 i = 0; i < l->panel_count; i += 1) {
    if (workspace_point_in_rect(l->panels[i].rect, point)) {
      target = l->panels[i].panel_id;
      break;
    }
  }
  // drag_id holds the dragged panel's id. A drop on empty space or on the panel itself changes
  // nothing.
  u32 dragged = ws->drag_id;
  if (!target || target == dragged) return;
  s32 ca, ra, cb, rb;
  if (!workspace_panel_grid_pos(ws, dragged, &ca, &ra) || !workspace_panel_grid_pos(ws, target, &cb, &rb)) return;
  // Only the ids trade places. Widths and weights belong to the slots, so each panel takes on the
  // size of the place it lands in.
  ws->columns[ca].panel_ids[ra] = target;
  ws->columns[cb].panel_ids[rb] = dragged;
  workspace_activate_panel(ws, workspace_find_panel(ws, dragged));
}
