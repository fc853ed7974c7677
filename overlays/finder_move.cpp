// Moving a terminal with the finder: into another session (the pane record,
// with its running process, terminal and arena, goes to the other workspace in
// a panel and column of its own) or, within its session, moving its column.
#include "overlays/finder.h"

// Takes the column out and shifts those between the two places by one, so the rest keep their
// order. `to` is the column's final index: in A B C D, moving 0 to 2 gives B C A D. An index
// outside the count changes nothing.
static void finder_move_column(Workspace *ws, u32 from, u32 to) {
  if (from == to || from >= ws->column_count || to >= ws->column_count) return;
  Column moving = ws->columns[from];
  if (from < to) {
    for (u32 i = from; i < to; i += 1) ws->columns[i] = ws->columns[i + 1];
  } else {
    for (u32 i = from; i > to; i -= 1) ws->columns[i] = ws->columns[i - 1];
  }
  ws->columns[to] = moving;
  ws->layout_state = LayoutState_Relayout;
}

// Removes every mention of a pane id that has left the workspace.
static void finder_forget_pane(Workspace *ws, u32 pane_id) {
  if (ws->zoomed_pane_id == pane_id) ws->zoomed_pane_id = 0;
  if (ws->tab_drag.pane_id == pane_id) ws->tab_drag = TabDragState{};
  // Compacts in place: `kept` never runs ahead of `i`, so no request is overwritten before it is
  // read, and the survivors keep their order.
  u32 kept = 0;
  for (u32 i = 0; i < ws->grid_request_count; i += 1) {
    if (ws->grid_requests[i].pane_id == pane_id) continue;
    ws->grid_requests[kept++] = ws->grid_requests[i];
  }
  ws->grid_request_count = kept;
  // The pane is taken out of all three layouts, so none of them still names an id the workspace no
  // longer holds.
  WorkspaceLayout *layouts[3] = {&ws->layout, &ws->prev_layout, &ws->batch_layout};
  for (WorkspaceLayout *l : layouts) {
    u32 n = 0;
    for (u32 i = 0; i < l->pane_count; i += 1) {
      if (l->panes[i].pane_id == pane_id) continue;
      l->panes[n++] = l->panes[i];
    }
    l->pane_count = n;
  }
}

// Returns the id the pane has after the move: unchanged within a session, new in another one, 0
// when the move is refused. Within a session the whole column travels, with every tab and panel in
// it.
u32 finder_move_pane(SessionManager *mgr, u32 source_id, u32 pane_id, u32 target_id, u32 column_index) {
  Session *S = mgr ? session_find(mgr, source_id) : 0;
  Session *T = mgr ? session_find(mgr, target_id) : 0;
  if (!S || !T || !S->workspace || !T->workspace) return 0;
  Workspace *sw = S->workspace, *tw = T->workspace;
  if (S == T) {
    Pane *pane = workspace_find_pane(sw, pane_id);
    Panel *panel = pane ? workspace_find_panel(sw, pane->panel_id) : 0;
    if (!pane || !panel) return 0;
    s32 column = -1, row = 0;
    if (!workspace_panel_grid_pos(sw, panel->id, &column, &row)) return pane_id;
    // An index past the end means the last column: with 4 columns, 9 becomes 3. With no columns
    // the subtraction wraps, but the next test returns before `k` is used.
    u32 k = column_index < sw->column_count ? column_index : sw->column_count - 1;
    if (sw->column_count <= 1 || k == (u32)column) return pane_id;
    finder_move_column(sw, (u32)column, k);
    workspace_prune_panels(sw);
    log_printf("[finder] moved the column of pane %u in session %u to column %u\n", pane_id, source_id, k);
    return pane_id;
  }
  if (tw->pane_count >= WORKSPACE_MAX_PANES) return 0;
  s32 index = -1;
  for (u32 i = 0; i < sw->pane_count; i += 1) {
    if (sw->panes[i].id == pane_id) index = (s32)i;
  }
  if (index < 0) return 0;
  // The last step that can refuse. Everything after it changes both workspaces without a way back,
  // so new checks belong above this point.
  Panel *panel = workspace_new_panel(tw);
  if (!panel) return 0;

  // The record goes over whole: the program keeps running in it.
  u32 new_id = workspace_take_pane_id(tw);
  // The pane limit tested above guarantees this slot. Both workspaces hold the record until the
  // source's copy is removed further down.
  Pane *moved = &tw->panes[tw->pane_count++];
  *moved = sw->panes[index];
  moved->id = new_id;
  moved->panel_id = panel->id;
  pane_update_display_title(moved);
  panel->pane_ids[0] = new_id;
  panel->pane_count = 1;
  panel->active_tab = 0;

  // Read from the source record, since the moved copy already names the new panel.
  u32 old_panel_id = sw->panes[index].panel_id;
  s32 old_column = -1, old_row = 0;
  f32 width = 0;
  // The width has to be read before the old panel is removed, because its column may go with it.
  // It stays 0 when the panel has no place in the grid.
  if (workspace_panel_grid_pos(sw, old_panel_id, &old_column, &old_row)) width = sw->columns[old_column].width;
  if (tw->column_count < WORKSPACE_MAX_COLUMNS) {
    u32 at = column_index < tw->column_count ? column_index : tw->column_count;
    // Runs from the end so that each column is copied before its slot is overwritten. Inserting at
    // 1 among three columns moves 2 to 3, then 1 to 2.
    for (u32 i = tw->column_count; i > at; i -= 1) tw->columns[i] = tw->columns[i - 1];
    Column *col = &tw->columns[at];
    // The slot may still hold the column just shifted out of it.
    memset(col, 0, sizeof(*col));
    col->panel_ids[0] = panel->id;
    col->panel_count = 1;
    col->width = width;
    f32 w = width > 0 ? width : 0;
    col->width_spring = Spring{w, w, 0, 280, 24};
    tw->column_count += 1;
  }

  Panel *old_panel = workspace_find_panel(sw, old_panel_id);
  // When the pane was its panel's last, the panel leaves its column first and its record goes
  // second. The loop stops there, as the array it walks has changed.
  if (old_panel && panel_remove_pane(old_panel, pane_id) == 0) {
    workspace_column_remove_panel(sw, old_panel_id);
    for (u32 i = 0; i < sw->panel_count; i += 1) {
      if (sw->panels[i].id == old_panel_id) {
        workspace_remove_panel_record(sw, i);
        break;
      }
    }
  }
  b32 was_focused = sw->focused_pane_id == pane_id;
  workspace_remove_pane_record(sw, (u32)index);
  finder_forget_pane(sw, pane_id);
  if (was_focused) {
    sw->focused_pane_id = 0;
    sw->active_panel_id = 0;
    // Focus falls to the first remaining pane and its panel; in an emptied workspace both ids stay
    // 0.
    if (sw->pane_count) {
      sw->focused_pane_id = sw->panes[0].id;
      sw->active_panel_id = sw->panes[0].panel_id;
    }
  }
  // Done before the target is normalized and pruned, while the pointer to the new panel is still
  // known to be good.
  workspace_activate_panel(tw, panel);
  workspace_normalize_columns(sw);
  workspace_normalize_columns(tw);
  workspace_prune_panels(sw);
  workspace_prune_panels(tw);
  sw->layout_state = tw->layout_state = LayoutState_Relayout;
  sw->save_needed = tw->save_needed = 1;
  log_printf("[finder] moved pane %u of session %u to session %u as pane %u\n", pane_id, source_id, target_id, new_id);
  return new_id;
}

// Turns a card position in the strip into a column index that finder_move_pane accepts. A position
// past the last card gives the column count, which means append.
u32 finder_drop_column(FinderState *f, SessionManager *mgr, u32 session_id, u32 card_index) {
  Session *session = mgr ? session_find(mgr, session_id) : 0;
  Workspace *ws = session ? session->workspace : 0;
  if (!ws) return 0;
  // The strip's cards: the session's rows in row order, the dragged card left out.
  u32 seen = 0;
  s32 column = -1;
  for (u32 i = 0; i < f->row_count; i += 1) {
    FinderRow *row = &f->rows[i];
    if (row->session_id != session_id) continue;
    if (f->dragging && row->session_id == f->drag_session_id && row->pane_id == f->drag_pane_id) continue;
    // Only rows that passed the filters are counted. With cards a, b, c and a being dragged, index
    // 1 is c.
    if (seen++ != card_index) continue;
    Pane *pane = workspace_find_pane(ws, row->pane_id);
    s32 r = 0;
    if (pane) workspace_panel_grid_pos(ws, pane->panel_id, &column, &r);
    break;
  }
  u32 target = column >= 0 ? (u32)column : ws->column_count;
  // Within one session the dragged column leaves its place first: a drop after
  // it lands one column further left.
  if (session_id == f->drag_session_id) {
    Pane *dragged = workspace_find_pane(ws, f->drag_pane_id);
    s32 from = -1, r = 0;
    // Dragging column 0 onto the card of column 2 gives 1; dropping it after the last of three
    // columns gives 2.
    if (dragged && workspace_panel_grid_pos(ws, dragged->panel_id, &from, &r) && from >= 0 && (u32)from < target) target -= 1;
  }
  return target;
}
