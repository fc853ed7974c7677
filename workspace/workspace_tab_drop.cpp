// Dropping a dragged tab: reordering, moving into another panel, or docking
// it as a new row or column beside a panel or at the workspace's outer edge.
#include "workspace/workspace_tabs.h"

// Carries out the end of a tab drag, turning the zone under the pointer into a change of tabs,
// rows or columns. tabs_drop works from a copy of ws->tab_drag and handles the zones in turn:
// reorder, move to another panel, new row, new column. A source panel holding just the dragged tab
// is itself moved to the new place; one with more tabs gives the tab to a new panel. Once a drag
// is active, each way out clears ws->tab_drag, most of them through tabs_drop_finish.
static u32 panel_tab_index(Panel *panel, u32 pane_id) {
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    if (panel->pane_ids[i] == pane_id) return i;
  }
  return 0;
}

// The caller must have checked that the column has room, because the shift writes to the slot at
// panel_count. A weight of 0 means not set; workspace_split turns such weights into 1.
static void column_insert_row(Column *column, u32 at, u32 panel_id) {
  at = min_of(at, column->panel_count);
  for (u32 i = column->panel_count; i > at; i -= 1) {
    column->panel_ids[i] = column->panel_ids[i - 1];
    column->weights[i] = column->weights[i - 1];
  }
  column->panel_ids[at] = panel_id;
  column->weights[at] = 0;
  column->panel_count += 1;
}

// A new column at index (clamped to the count) holding one panel; the caller
// guarantees fewer than 16 columns.
static void workspace_insert_column(Workspace *ws, u32 at, u32 panel_id) {
  at = min_of(at, ws->column_count);
  for (u32 c = ws->column_count; c > at; c -= 1) ws->columns[c] = ws->columns[c - 1];
  ws->column_count += 1;
  Column *column = &ws->columns[at];
  // Clears the copy of the column that was shifted right, which would otherwise keep its panels
  // here as well.
  memset(column, 0, sizeof(*column));
  column->panel_ids[0] = panel_id;
  column->panel_count = 1;
  column->width_spring.stiffness = 280;
  column->width_spring.damping = 24;
}

// The panel's tab list and pane->panel_id must change together: workspace_focus_pane refuses a
// pane whose panel_id names another panel.
static void pane_move_to(Workspace *ws, Pane *pane, Panel *from, Panel *to, u32 index) {
  u32 id = pane->id;
  panel_remove_pane(from, id);
  panel_insert_pane(to, id, index);
  pane->panel_id = to->id;
}

// Returns 1 also when nothing could be moved for lack of room; the drag counts as handled.
static b32 tabs_drop_finish(Workspace *ws) {
  workspace_prune_panels(ws);
  memset(&ws->tab_drag, 0, sizeof(ws->tab_drag));
  return 1;
}

b32 tabs_drop(Workspace *ws) {
  if (!ws || ws->tab_drag.state != 1) return 0;
  TabDragState drag = ws->tab_drag;
  Pane *p = workspace_find_pane(ws, drag.pane_id);
  Panel *s = workspace_find_panel(ws, drag.source_panel_id);
  Panel *t = workspace_find_panel(ws, drag.target_panel_id);
  if (!p || !s || drag.zone == DockZone_None) {
    memset(&ws->tab_drag, 0, sizeof(ws->tab_drag));
    return 0;
  }
  u32 pane_id = p->id, s_id = s->id;
  // A missing target is treated as a drop on the source panel.
  if (!t || t == s) {
    if (drag.zone == DockZone_Centre) {
      memset(&ws->tab_drag, 0, sizeof(ws->tab_drag));
      return 1;
    }
    if (drag.zone == DockZone_Strip) {
      u32 k = panel_tab_index(s, pane_id);
      panel_remove_pane(s, pane_id);
      // insert_index was counted with the tab still in place, so removing it shifts later
      // positions down by one. Tab 1 dropped at 3 goes in at 2, while tab 3 dropped at 1 stays at
      // 1.
      panel_insert_pane(s, pane_id, k < drag.insert_index ? drag.insert_index - 1 : drag.insert_index);
      p->panel_id = s_id;
      workspace_activate_panel(ws, s);
      memset(&ws->tab_drag, 0, sizeof(ws->tab_drag));
      return 1;
    }
    t = s;
  }
  u32 t_id = t->id;
  if (t != s && (drag.zone == DockZone_Strip || drag.zone == DockZone_Centre)) {
    if (t->pane_count >= PANEL_MAX_PANES) return tabs_drop_finish(ws);
    pane_move_to(ws, p, s, t, drag.zone == DockZone_Strip ? drag.insert_index : t->pane_count);
    workspace_activate_panel(ws, t);
    s = workspace_find_panel(ws, s_id);
    if (s && s->pane_count == 0) {
      workspace_column_remove_panel(ws, s_id);
      // The pointer was looked up after the move, so its offset from ws->panels is the current
      // index.
      workspace_remove_panel_record(ws, (u32)(s - ws->panels));
    }
    return tabs_drop_finish(ws);
  }
  if (drag.zone == DockZone_Up || drag.zone == DockZone_Down) {
    s32 k, r;
    workspace_panel_grid_pos(ws, t_id, &k, &r);
    u32 offset = drag.zone == DockZone_Down ? 1 : 0;
    if (s->pane_count == 1) {
      s32 k0, r0;
      b32 placed = workspace_panel_grid_pos(ws, s_id, &k0, &r0);
      // Read before the removal, which can take the column away and make k0 useless for this test.
      b32 column_goes = placed && ws->columns[k0].panel_count == 1;
      workspace_column_remove_panel(ws, s_id);
      // Taking the source out can shift the target, so its place is read again: with the source
      // alone in column 0, a target in column 2 is now in column 1. When source and target are the
      // same panel the lookup fails and the old place is used.
      s32 k2 = k, r2 = r;
      if (!workspace_panel_grid_pos(ws, t_id, &k2, &r2)) {
        k2 = k;
        r2 = r;
      }
      u32 col = k2 < 0 ? 0 : (u32)k2;
      if (s_id == t_id && column_goes) {
        // Its own squares, alone in its column: the column went with it, so it
        // goes back where it was (the old index may now name another column or none).
        workspace_insert_column(ws, (u32)k0, s_id);
      } else if (col >= ws->column_count) {
        workspace_normalize_columns(ws);
      } else if (ws->columns[col].panel_count < COLUMN_MAX_PANELS) {
        column_insert_row(&ws->columns[col], (u32)r2 + offset, s_id);
        workspace_activate_panel(ws, workspace_find_panel(ws, s_id));
      } else {
        workspace_normalize_columns(ws);
      }
      return tabs_drop_finish(ws);
    }
    panel_remove_pane(s, pane_id);
    Panel *n = workspace_new_panel(ws);
    s = workspace_find_panel(ws, s_id);
    u32 col = k < 0 ? 0 : (u32)k;
    if (n && col < ws->column_count && ws->columns[col].panel_count < COLUMN_MAX_PANELS) {
      column_insert_row(&ws->columns[col], (u32)r + offset, n->id);
      panel_insert_pane(n, pane_id, 0);
      p->panel_id = n->id;
      workspace_activate_panel(ws, n);
    } else {
      // With no panel or no free row, the tab returns to its source panel, at the end of the
      // strip.
      panel_insert_pane(s, pane_id, s->pane_count);
    }
    return tabs_drop_finish(ws);
  }
  // Zones left, right and the outer edges: a new column.
  s32 k, r;
  workspace_panel_grid_pos(ws, t_id, &k, &r);
  // For a target in column 2, left gives index 2 and right gives 3.
  u32 i = drag.zone == DockZone_OuterLeft    ? 0
          : drag.zone == DockZone_OuterRight ? ws->column_count
          : drag.zone == DockZone_Left       ? (u32)max_of(k, 0)
                                             : (u32)max_of(k, 0) + 1;
  if (s->pane_count == 1) {
    s32 ks, rs;
    b32 placed = workspace_panel_grid_pos(ws, s_id, &ks, &rs);
    b32 column_goes = placed && ws->columns[ks].panel_count == 1;
    // A new column needs room: with 16 columns only a column that the move empties makes it.
    if (ws->column_count - (column_goes ? 1 : 0) >= WORKSPACE_MAX_COLUMNS) return tabs_drop_finish(ws);
    workspace_column_remove_panel(ws, s_id);
    // The source's column vanishes left of the insertion point, so the index drops by one: source
    // in column 0 and i of 3 gives 2.
    if (s_id != t_id && column_goes && (u32)ks < i) i -= 1;
    workspace_insert_column(ws, i, s_id);
    workspace_activate_panel(ws, workspace_find_panel(ws, s_id));
    return tabs_drop_finish(ws);
  }
  panel_remove_pane(s, pane_id);
  Panel *n = workspace_new_panel(ws);
  s = workspace_find_panel(ws, s_id);
  // The source keeps other tabs here, so its column stays and a full strip cannot take another.
  // The tab then goes back to the end of its source panel.
  if (!n || ws->column_count >= WORKSPACE_MAX_COLUMNS) {
    panel_insert_pane(s, pane_id, s->pane_count);
    return tabs_drop_finish(ws);
  }
  workspace_insert_column(ws, i, n->id);
  panel_insert_pane(n, pane_id, 0);
  p->panel_id = n->id;
  workspace_activate_panel(ws, n);
  return tabs_drop_finish(ws);
}
