// The workspace records, their lookups and the operations that keep the grid
// consistent: panels, columns, normalisation and pruning.
#include "workspace/workspace.h"

// Holds the host hooks and the workspace's records, and repairs the links between them. Columns
// name panels by id and panels name panes by id, while the records sit packed in counted arrays,
// so removing one can move others and a pointer from a lookup may then show a different record.
// workspace_normalize_columns brings the columns back in line with the panels, and
// workspace_activate_panel sets the focus and asks for a new layout. workspace_prune_panels runs
// both and starts over when nothing usable is left.
static u64 workspace_host_default_now(void) { return os_now_us(); }
static WorkspaceHost workspace_host_default = {workspace_host_default_now};
static WorkspaceHost *workspace_host_current = &workspace_host_default;

WorkspaceHost *workspace_host(void) { return workspace_host_current; }
// Keeps the pointer, not a copy, so host must outlive its use; null brings back the default. A
// missing clock is filled into the caller's own struct, because workspace_now_us calls it without
// a test.
void workspace_host_install(WorkspaceHost *host) {
  workspace_host_current = host ? host : &workspace_host_default;
  if (!workspace_host_current->now_us) workspace_host_current->now_us = workspace_host_default_now;
}
u64 workspace_now_us(void) { return workspace_host_current->now_us(); }

Workspace *workspace_create(Arena *arena, const Theme *style, const TerminalFont *font, FontTag font_tag) {
  Workspace *ws = push_struct(arena, Workspace);
  ws->arena = arena;
  if (style) ws->style = *style;
  if (font) ws->font = *font;
  if (ws->font.ui_scale <= 0) ws->font.ui_scale = 1;
  ws->font_tag = font_tag;
  // The lookups take 0 as no id, so the counters start at 1.
  ws->next_pane_id = 1;
  ws->next_panel_id = 1;
  ws->top_inset = 28;
  ws->tab_strip_height = 26;
  ws->quake.stiffness = 220;
  ws->quake.damping = 22;
  ws->panel_animations = 1;
  ws->quake_animation = 1;
  ws->panel_stiffness = 576;
  // Twice the square root of 576, which for a unit mass is critical damping: a spring at rest
  // settles without swinging past its target.
  ws->panel_damping = 48;
  ws->close_duration = 0.15f;
  ws->idle_suspend_hidden_us = 20000000;
  ws->idle_suspend_visible_us = 30000000;
  ws->column_scroll.stiffness = 576;
  ws->column_scroll.damping = 48;
  ws->default_column_width = 400;
  ws->column_width_fraction = 0.5f;
  ws->show_tab_bar = 1;
  ws->show_window_controls = 1;
  ws->pane_spacing = 6;
  return ws;
}

// The right and bottom edges are left out, so a point on the edge two neighbouring rectangles
// share belongs to one of them only.
b32 workspace_point_in_rect(RectF32 r, Vec2F32 p) {
  return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

Panel *workspace_find_panel(Workspace *ws, u32 panel_id) {
  if (!ws || panel_id == 0) return 0;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    if (ws->panels[i].id == panel_id) return &ws->panels[i];
  }
  return 0;
}

Panel *workspace_active_panel(Workspace *ws) { return ws ? workspace_find_panel(ws, ws->active_panel_id) : 0; }

Pane *workspace_find_pane(Workspace *ws, u32 pane_id) {
  if (!ws || pane_id == 0) return 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    if (ws->panes[i].id == pane_id) return &ws->panes[i];
  }
  return 0;
}

Pane *workspace_focused_pane(Workspace *ws) { return ws ? workspace_find_pane(ws, ws->focused_pane_id) : 0; }

// The next free id of a counter: skips ids that records already carry, so a
// restored id ahead of the counter can never be handed out twice, and the top
// of the range, past which the counter wraps.
static u32 workspace_take_panel_id(Workspace *ws) {
  for (;;) {
    u32 id = ws->next_panel_id++;
    if (id == 0 || id == WORKSPACE_ID_TOP) continue;
    if (!workspace_find_panel(ws, id)) return id;
  }
}

// The panel is in no column until workspace_normalize_columns places it. Returns null when the
// array is full.
Panel *workspace_new_panel(Workspace *ws) {
  if (!ws || ws->panel_count >= WORKSPACE_MAX_PANELS) return 0;
  Panel *panel = &ws->panels[ws->panel_count++];
  // The slot already counts as a panel when workspace_take_panel_id searches the ids, so a stale
  // id must be cleared first.
  memset(panel, 0, sizeof(*panel));
  panel->id = workspace_take_panel_id(ws);
  f32 k = ws->panel_stiffness > 0 ? ws->panel_stiffness : 576;
  f32 d = ws->panel_damping > 0 ? ws->panel_damping : 48;
  panel->position.stiffness = k;
  panel->position.damping = d;
  panel->size.stiffness = k;
  panel->size.damping = d;
  panel->zoom = Spring{0.88f, 1, 0, k, d};
  panel->visibility = SpringApproach{0, 1, 0, k};
  return panel;
}

// panel must point into ws->panels, since the active flags are set by comparing addresses. A panel
// without panes changes nothing.
void workspace_activate_panel(Workspace *ws, Panel *panel) {
  if (!ws || !panel || panel->pane_count == 0) return;
  ws->active_panel_id = panel->id;
  if (panel->active_tab >= panel->pane_count) panel->active_tab = panel->pane_count - 1;
  ws->focused_pane_id = panel->pane_ids[panel->active_tab];
  Pane *pane = workspace_find_pane(ws, ws->focused_pane_id);
  if (pane) {
    pane->last_activity_us = workspace_now_us();
    WorkspaceHost *host = workspace_host();
    if (pane->session) {
      if (host->conpty_dehydrate_poll) host->conpty_dehydrate_poll(pane->session);
      if (host->conpty_rehydrate) host->conpty_rehydrate(pane->session);
    }
  }
  for (u32 i = 0; i < ws->panel_count; i += 1) ws->panels[i].active = (&ws->panels[i] == panel);
  workspace_update_visible_flags(ws);
  ws->layout_state = LayoutState_Relayout;
}

// Clears every flag, then sets one pane per panel, so panes listed in no panel end up hidden.
void workspace_update_visible_flags(Workspace *ws) {
  for (u32 i = 0; i < ws->pane_count; i += 1) ws->panes[i].visible = 0;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *p = &ws->panels[i];
    if (p->pane_count == 0) continue;
    u32 tab = p->active_tab < p->pane_count ? p->active_tab : p->pane_count - 1;
    Pane *visible = workspace_find_pane(ws, p->pane_ids[tab]);
    if (visible) visible->visible = 1;
  }
}

// slot must be below panel_count. Ids and weights move together, or panels would take over each
// other's heights.
static void column_remove_slot(Column *column, u32 slot) {
  for (u32 i = slot; i + 1 < column->panel_count; i += 1) {
    column->panel_ids[i] = column->panel_ids[i + 1];
    column->weights[i] = column->weights[i + 1];
  }
  column->panel_count -= 1;
  column->panel_ids[column->panel_count] = 0;
  column->weights[column->panel_count] = 0;
}

static void workspace_remove_column(Workspace *ws, u32 index) {
  for (u32 i = index; i + 1 < ws->column_count; i += 1) ws->columns[i] = ws->columns[i + 1];
  ws->column_count -= 1;
  memset(&ws->columns[ws->column_count], 0, sizeof(Column));
}

void workspace_column_remove_panel(Workspace *ws, u32 panel_id) {
  for (u32 c = 0; c < ws->column_count; c += 1) {
    Column *column = &ws->columns[c];
    for (u32 s = 0; s < column->panel_count; s += 1) {
      if (column->panel_ids[s] != panel_id) continue;
      column_remove_slot(column, s);
      if (column->panel_count == 0) workspace_remove_column(ws, c);
      // Leaving at the first match matters: the removals have changed the counts that both loops
      // run on. The panel record itself stays.
      return;
    }
  }
}

// Returns the number of panes left. When the active tab itself goes, the index stays and shows the
// next pane, or the new last one; the workspace's focused_pane_id is not updated here.
u32 panel_remove_pane(Panel *panel, u32 pane_id) {
  if (!panel) return 0;
  u32 before = panel->pane_count;
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    if (panel->pane_ids[i] != pane_id) continue;
    for (u32 j = i; j + 1 < panel->pane_count; j += 1) panel->pane_ids[j] = panel->pane_ids[j + 1];
    panel->pane_count -= 1;
    panel->pane_ids[panel->pane_count] = 0;
    // A tab removed before the active one must not move the active index onto
    // another pane: the shown tab would no longer be the focused one.
    if (i < panel->active_tab) panel->active_tab -= 1;
    break;
  }
  if (before > 1 && panel->active_tab >= panel->pane_count && panel->pane_count > 0) {
    panel->active_tab = panel->pane_count - 1;
  }
  return panel->pane_count;
}

// The new pane becomes the active tab, but the focus follows only through
// workspace_activate_panel. An index past the end appends.
void panel_insert_pane(Panel *panel, u32 pane_id, u32 index) {
  if (!panel || panel->pane_count >= PANEL_MAX_PANES) return;
  if (index > panel->pane_count) index = panel->pane_count;
  for (u32 i = panel->pane_count; i > index; i -= 1) panel->pane_ids[i] = panel->pane_ids[i - 1];
  panel->pane_ids[index] = pane_id;
  panel->pane_count += 1;
  panel->active_tab = index;
}

b32 workspace_panel_grid_pos(Workspace *ws, u32 panel_id, s32 *column, s32 *row) {
  for (u32 c = 0; c < ws->column_count; c += 1) {
    for (u32 s = 0; s < ws->columns[c].panel_count; s += 1) {
      if (ws->columns[c].panel_ids[s] == panel_id) {
        if (column) *column = (s32)c;
        if (row) *row = (s32)s;
        return 1;
      }
    }
  }
  if (column) *column = -1;
  if (row) *row = 0;
  return 0;
}

// Three steps in order: drop slots whose panel is gone or already seen, remove empty columns, then
// place the panels found in no column. Removing first frees columns for placing.
void workspace_normalize_columns(Workspace *ws) {
  if (ws->panel_count == 0) {
    ws->column_count = 0;
    return;
  }
  u32 seen[WORKSPACE_MAX_PANELS];
  u32 seen_count = 0;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    Column *column = &ws->columns[c];
    for (u32 s = 0; s < column->panel_count;) {
      u32 id = column->panel_ids[s];
      b32 drop = !workspace_find_panel(ws, id);
      for (u32 k = 0; !drop && k < seen_count; k += 1) drop = (seen[k] == id);
      if (drop) {
        column_remove_slot(column, s);
        // s stays, because the next slot has moved into this place: 3, 3, 4 becomes 3, 4 and the
        // first 3 is kept.
        continue;
      }
      if (seen_count < WORKSPACE_MAX_PANELS) seen[seen_count++] = id;
      s += 1;
    }
  }
  for (u32 c = 0; c < ws->column_count;) {
    if (ws->columns[c].panel_count == 0) {
      workspace_remove_column(ws, c);
      continue;
    }
    c += 1;
  }
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    u32 id = ws->panels[i].id;
    if (workspace_panel_grid_pos(ws, id, 0, 0)) continue;
    if (ws->column_count >= WORKSPACE_MAX_COLUMNS) {
      // With every column in use, the panel joins the last one while it has room.
      Column *last = &ws->columns[ws->column_count - 1];
      if (last->panel_count < COLUMN_MAX_PANELS) {
        last->panel_ids[last->panel_count] = id;
        last->weights[last->panel_count] = 0;
        last->panel_count += 1;
      }
      continue;
    }
    Column *column = &ws->columns[ws->column_count++];
    // The zeroed width makes the column automatic in workspace_column_widths, and the zeroed
    // weight counts as 1 in layout_column_heights.
    memset(column, 0, sizeof(*column));
    column->panel_ids[0] = id;
    column->panel_count = 1;
    column->width_spring.stiffness = 280;
    column->width_spring.damping = 24;
  }
}

// Leaves the id in its column; workspace_normalize_columns drops it from there.
void workspace_remove_panel_record(Workspace *ws, u32 index) {
  if (index >= ws->panel_count) return;
  for (u32 i = index; i + 1 < ws->panel_count; i += 1) ws->panels[i] = ws->panels[i + 1];
  ws->panel_count -= 1;
  memset(&ws->panels[ws->panel_count], 0, sizeof(Panel));
}

// Releases nothing: the session, surface and arena must be dealt with before the record is
// overwritten, and the pane's id stays in its panel until panel_remove_pane takes it out.
void workspace_remove_pane_record(Workspace *ws, u32 index) {
  if (index >= ws->pane_count) return;
  for (u32 i = index; i + 1 < ws->pane_count; i += 1) ws->panes[i] = ws->panes[i + 1];
  ws->pane_count -= 1;
  memset(&ws->panes[ws->pane_count], 0, sizeof(Pane));
  for (u32 i = 0; i < ws->pane_count; i += 1) pane_update_display_title(&ws->panes[i]);
}

void workspace_prune_panels(Workspace *ws) {
  if (ws->panel_count > 0 && ws->pane_count > 0) {
    for (u32 i = 0; i < ws->panel_count;) {
      Panel *panel = &ws->panels[i];
      if (panel->pane_count > 0) {
        i += 1;
        continue;
      }
      // The last panel is given a default pane instead of being removed, so this loop never
      // empties the panel array.
      if (ws->panel_count == 1) {
        workspace_add_pane(ws, panel, shell_default_program(), str8_empty());
        break;
      }
      workspace_column_remove_panel(ws, panel->id);
      // The last record fills the hole, so i is not advanced and the moved panel is checked next.
      // The order of the records changes, which the columns do not depend on, as they go by id.
      ws->panels[i] = ws->panels[ws->panel_count - 1];
      ws->panel_count -= 1;
      memset(&ws->panels[ws->panel_count], 0, sizeof(Panel));
    }
    workspace_normalize_columns(ws);
    if (workspace_find_panel(ws, ws->active_panel_id)) return;
    if (ws->panel_count > 0) workspace_activate_panel(ws, &ws->panels[0]);
    if (ws->panel_count > 0 && ws->pane_count > 0) return;
  }
  // Nothing usable is left: start over with one panel and one default pane.
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    WorkspaceHost *host = workspace_host();
    if (pane->session && host->conpty_close_async) host->conpty_close_async(pane->session);
    if (pane->surface && host->surface_destroy) host->surface_destroy(pane->surface);
    // Comes last, because the session and the surface were created with this arena.
    if (pane->arena) arena_destroy(pane->arena);
  }
  ws->pane_count = 0;
  ws->panel_count = 0;
  ws->column_count = 0;
  Panel *panel = workspace_new_panel(ws);
  workspace_add_pane(ws, panel, shell_default_program(), str8_empty());
  workspace_normalize_columns(ws);
  workspace_activate_panel(ws, panel);
}
