// Splitting, closing, focus, zoom and the wheel scroll of the column strip.
#include "workspace/workspace.h"
#include <math.h>

// Edits the strip of columns, panels and panes, and moves the focus and scroll over it. A split
// adds a panel as a new column or row; a close takes a pane out and, when that empties its panel,
// removes the panel too. Code that adds or removes records keeps ids and looks the pointers up
// again afterwards. Focus changes mostly go through workspace_focus_pane, which also sets the
// active tab, carries the zoom along and clears alerts. Scrolling writes the target and velocity
// of column_scroll and judges what is visible from the rectangles of the current layout.
static f64 us_to_ms(u64 us) { return us / 1000.0; }

// A pane that is fading out keeps its record in ws->panes, so pane_count alone overstates what is
// left. The close functions use this count to refuse taking the last live pane.
u32 workspace_live_pane_count(Workspace *ws) {
  u32 n = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) n += !ws->panes[i].closing;
  return n;
}

// Returns the new pane's id, or 0 when the split is refused or no pane could be made. A tab split
// adds no panel and goes straight to the active one; the other kinds create a panel, place it in
// the grid, then put a pane in it.
u32 workspace_split(Workspace *ws, u32 kind, String8 command, String8 folder, u64 remote_server_id, String8 title) {
  if (kind == Split_Tab) return workspace_add_pane(ws, workspace_active_panel(ws), command, folder);
  u64 t0 = workspace_now_us();
  workspace_prune_panels(ws);
  if (ws->panel_count == 0) return 0;
  Panel *active = workspace_active_panel(ws);
  if (!active) active = &ws->panels[0];
  s32 col, row;
  workspace_panel_grid_pos(ws, active->id, &col, &row);
  if (col < 0) col = 0;
  // The limits are tested before workspace_new_panel, so a refused split leaves no stray panel
  // record, and the shifting loops below have a free slot to write into.
  if (ws->pane_count >= WORKSPACE_MAX_PANES || active->closing) return 0;
  if (kind == Split_Vertical && ws->column_count >= WORKSPACE_MAX_COLUMNS) return 0;
  if (kind == Split_Horizontal && (u32)col < ws->column_count && ws->columns[col].panel_count >= COLUMN_MAX_PANELS) {
    return 0;
  }
  u32 active_id = active->id;
  Panel *panel = workspace_new_panel(ws);
  if (!panel) return 0;
  active = workspace_find_panel(ws, active_id);
  u32 panel_id = panel->id;
  // With a zoom still set, workspace_focus_pane would carry it over to the new pane and the split
  // would not be seen.
  ws->zoomed_pane_id = 0;
  workspace_drag_reset(ws);
  if (kind == Split_Vertical) {
    // Keeps the scroll target from before the split. workspace_focus_successor goes back to it
    // when a focused pane closes, unless a wheel scroll or another scroll request has cleared
    // restore_scroll by then.
    ws->saved_scroll = ws->column_scroll.target;
    ws->restore_scroll = 1;
    u32 at = min_of(ws->column_count, (u32)col + 1);
    // Copies from the end down, so no column is overwritten before it has moved. With 3 columns
    // and the active panel in column 1, at is 2: column 2 moves to 3 and the new one takes slot 2.
    for (u32 c = ws->column_count; c > at; c -= 1) ws->columns[c] = ws->columns[c - 1];
    ws->column_count += 1;
    Column *column = &ws->columns[at];
    // The slot still holds a copy of the column that moved right; without clearing, its panels,
    // weights and closing flag would show up twice.
    memset(column, 0, sizeof(*column));
    column->panel_ids[0] = panel_id;
    column->panel_count = 1;
    column->width_spring.stiffness = ws->panel_stiffness > 0 ? ws->panel_stiffness : 576;
    column->width_spring.damping = ws->panel_damping > 0 ? ws->panel_damping : 48;
    ws->layout_state = LayoutState_Relayout;
  } else if ((u32)col < ws->column_count) {
    Column *column = &ws->columns[col];
    u32 at = min_of(column->panel_count, (u32)row + 1);
    for (u32 s = column->panel_count; s > at; s -= 1) {
      column->panel_ids[s] = column->panel_ids[s - 1];
      column->weights[s] = column->weights[s - 1];
    }
    column->panel_ids[at] = panel_id;
    column->panel_count += 1;
    // Unset weights become 1 first, so the halving below has a real share to divide. A lone panel
    // with weight 0 ends up as 0.5 and 0.5.
    for (u32 s = 0; s < column->panel_count; s += 1) {
      if (column->weights[s] <= 0) column->weights[s] = 1;
    }
    u32 src = at > 0 ? at - 1 : 0;
    // The new row takes half of the split panel's share, so the other rows keep theirs: weights 2
    // and 1, split at the first row, become 1, 1 and 1. The test fails when the active panel had
    // no place in the grid and column 0 was used instead.
    if (column->panel_ids[src] == active_id) {
      column->weights[src] *= 0.5f;
      column->weights[at] = column->weights[src];
    }
  }
  u32 pane_id = 0;
  if (remote_server_id) {
    Pane *pane = workspace_spawn_pane(ws, 0, panel_id, command, folder, title, 1, remote_server_id, 0, 0);
    pane_id = pane ? pane->id : 0;
  } else {
    pane_id = workspace_add_pane(ws, workspace_find_panel(ws, panel_id), command, folder);
  }
  u64 t1 = workspace_now_us();
  workspace_normalize_columns(ws);
  // Skipped for id 0, which workspace_focus_pane would read as a request to activate the panel
  // without choosing a pane.
  if (pane_id) workspace_focus_pane(ws, panel_id, pane_id);
  u64 t2 = workspace_now_us();
  ws->split_layout_us = t2 - t1;
  ws->split_total_us = t2 - t0;
  trace_record("workspace.split", t0, pane_id);
  if (log_is_enabled()) {
    log_printf("[split.open] pane=%u (%s) | surface_create=%.3f ms | spawn_async=%.3f ms | layout_sync=%.3f ms | "
               "total=%.3f ms\n",
               pane_id, kind == Split_Vertical ? "vertical" : "horizontal", us_to_ms(ws->split_surface_us),
               us_to_ms(ws->split_spawn_us), us_to_ms(ws->split_layout_us), us_to_ms(ws->split_total_us));
  }
  return pane_id;
}

// An unknown id gives pane_count, one past the last record, and not an error value.
static u32 pane_index(Workspace *ws, u32 pane_id) {
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    if (ws->panes[i].id == pane_id) return i;
  }
  return ws->pane_count;
}

static u32 panel_index(Workspace *ws, u32 panel_id) {
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    if (ws->panels[i].id == panel_id) return i;
  }
  return ws->panel_count;
}

// The first tab whose pane exists and is not closing becomes active when the
// active one is gone or closing.
static void panel_fix_active_tab(Workspace *ws, Panel *panel) {
  if (panel->pane_count == 0) return;
  // active_tab can point past the end once a tab has been removed, so it is clamped before use. If
  // every tab is closing, the loop below finds nothing and active_tab stays as it was.
  u32 tab = min_of(panel->active_tab, panel->pane_count - 1);
  Pane *current = workspace_find_pane(ws, panel->pane_ids[tab]);
  if (current && !current->closing) return;
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    Pane *pane = workspace_find_pane(ws, panel->pane_ids[i]);
    if (pane && !pane->closing) {
      panel->active_tab = i;
      return;
    }
  }
}

// Closes at once: the focus moves on, the session, surface and arena are released, and then the
// tab and the pane record go. An emptied panel is taken out of its column before its own record is
// removed.
void workspace_close_pane(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || ws->pane_count <= 1) return;
  // A pane already fading is not counted as live, so it may still be removed when one live pane
  // remains. A live pane needs a second live one beside it.
  if (!pane->closing && workspace_live_pane_count(ws) < 2) return;
  u64 t0 = workspace_now_us();
  if (ws->zoomed_pane_id == pane_id) ws->zoomed_pane_id = 0;
  pane->start_state = PaneStart_Exited;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  if (!panel || (panel->pane_count < 2 && ws->panel_count == 1)) return;
  // Must run while the pane still has its record and its panel a grid position, because the
  // successor is chosen by distance from there.
  workspace_focus_successor(ws, pane);
  workspace_drag_reset(ws);
  WorkspaceHost *host = workspace_host();
  u64 ta = workspace_now_us();
  // The host's functions are optional, so each is tested before the call. The handle is zeroed
  // either way.
  if (pane->session && host->conpty_close_async) host->conpty_close_async(pane->session);
  pane->session = 0;
  u64 tb = workspace_now_us();
  if (pane->surface && host->surface_destroy) host->surface_destroy(pane->surface);
  pane->surface = 0;
  u64 tc = workspace_now_us();
  if (pane->arena) arena_destroy(pane->arena);
  pane->arena = 0;
  // From here on only ids are carried: the pane is not read after its record is removed, and the
  // panel is looked up anew.
  u32 panel_id = panel->id;
  panel_remove_pane(panel, pane_id);
  workspace_remove_pane_record(ws, pane_index(ws, pane_id));
  panel = workspace_find_panel(ws, panel_id);
  const char *format = "[split.close] pane=%u | conpty_close=%.3f ms | surface_destroy=%.3f ms | cleanup=%.3f ms | "
                       "total=%.3f ms\n";
  if (panel && panel->pane_count) {
    panel_fix_active_tab(ws, panel);
    workspace_update_visible_flags(ws);
  } else if (panel) {
    // The neighbour is picked before the panel leaves the grid, since its row and column are
    // unknown afterwards. Row 2 hands over to row 1 and row 0 to row 1; a panel alone in its
    // column hands over to the first panel of the column to the left, or of column 1 when it was
    // in column 0.
    u32 next_id = 0;
    s32 col, row;
    if (workspace_panel_grid_pos(ws, panel_id, &col, &row)) {
      Column *column = &ws->columns[col];
      if (column->panel_count > 1) {
        next_id = column->panel_ids[row > 0 ? row - 1 : 1];
      } else if (ws->column_count > 1) {
        Column *side = &ws->columns[col > 0 ? col - 1 : 1];
        if (side->panel_count) next_id = side->panel_ids[0];
      }
    }
    workspace_column_remove_panel(ws, panel_id);
    workspace_remove_panel_record(ws, panel_index(ws, panel_id));
    workspace_prune_panels(ws);
    // Usually workspace_focus_successor has already moved the focus. This covers the case where no
    // focused pane is left; a next_id that is 0 or was pruned falls back to the first panel.
    if (ws->panel_count && !workspace_focused_pane(ws)) {
      Panel *next = workspace_find_panel(ws, next_id);
      if (!next) next = &ws->panels[0];
      if (next->pane_count == 0) workspace_add_pane(ws, next, shell_default_program(), str8_empty());
      workspace_activate_panel(ws, next);
    }
    format = "[split.close] pane=%u (panel closed) | conpty_close=%.3f ms | surface_destroy=%.3f ms | cleanup=%.3f ms | "
             "total=%.3f ms\n";
  }
  u64 t_end = workspace_now_us();
  // The three parts do not add up to the total: choosing the successor and resetting the drag
  // happen before ta and count only in close_total_us.
  ws->close_conpty_us = tb - ta;
  ws->close_surface_us = tc - tb;
  ws->close_cleanup_us = t_end - tc;
  ws->close_total_us = t_end - t0;
  if (log_is_enabled()) {
    log_printf(format, pane_id, us_to_ms(ws->close_conpty_us), us_to_ms(ws->close_surface_us),
               us_to_ms(ws->close_cleanup_us), us_to_ms(ws->close_total_us));
  }
}

// Only starts the fade: it sets closing flags and spring targets, while the pane keeps its record,
// session and surface. Those are released by workspace_close_pane, which is called from here only
// when animations are off.
void workspace_close_pane_animated(Workspace *ws, u32 pane_id) {
  if (workspace_live_pane_count(ws) < 2) return;
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || pane->closing) return;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  if (!panel || (panel->pane_count <= 1 && ws->panel_count == 1)) return;
  if (ws->zoomed_pane_id == pane_id) ws->zoomed_pane_id = 0;
  if (!ws->panel_animations) {
    workspace_close_pane(ws, pane_id);
    return;
  }
  workspace_focus_successor(ws, pane);
  workspace_drag_reset(ws);
  pane->closing = 1;
  pane->close_progress = 0;
  pane->opacity.target = 0;
  pane->tab_width.target = 0;
  pane->tab_opacity.target = 0;
  if (log_is_enabled()) {
    // The clamp serves the log line alone; close_duration itself is not changed. A setting of 0.02
    // is logged as 80 ms and a setting of 1 as 600 ms.
    f32 d = ws->close_duration < 0.08f ? 0.08f : ws->close_duration > 0.6f ? 0.6f : ws->close_duration;
    log_printf("[split.close_anim_start] pane=%u | anim_duration=%.1f ms | live_panes_remaining=%u\n", pane_id,
               d * 1000.0, workspace_live_pane_count(ws));
  }
  // While another live tab remains, only this tab fades and the panel stays. Otherwise the whole
  // panel fades along with it.
  b32 live_left = 0;
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    Pane *other = workspace_find_pane(ws, panel->pane_ids[i]);
    live_left |= other && !other->closing;
  }
  if (live_left) {
    panel_fix_active_tab(ws, panel);
    workspace_update_visible_flags(ws);
    return;
  }
  panel->close_visibility_start = panel->visibility.value;
  // The panel shrinks towards 0.8 but never grows while closing: from 1.0 the target is 0.8, from
  // 0.6 it stays 0.6.
  panel->zoom.target = min_of(panel->zoom.position, 0.8f);
  panel->closing = 1;
  panel->close_progress = 0;
  // current_rect is measured with the scroll applied, so the scroll is added back to get a place
  // on the strip: x0 of 100 at scroll 300 gives 400. Setting position equal to target, with zero
  // velocity, holds the panel's place and size while it fades.
  f32 scroll = ws->layout.scroll_used;
  panel->position.position_x = panel->position.target_x = panel->current_rect.x0 + scroll;
  panel->position.position_y = panel->position.target_y = panel->current_rect.y0;
  panel->size.position_x = panel->size.target_x = rect_w(panel->current_rect);
  panel->size.position_y = panel->size.target_y = rect_h(panel->current_rect);
  panel->position.velocity_x = panel->position.velocity_y = 0;
  panel->size.velocity_x = panel->size.velocity_y = 0;
  panel->visibility.target = 0;
  s32 col, row;
  // A column goes with its only panel, so its width runs down to 0. The last column is left at its
  // width.
  if (workspace_panel_grid_pos(ws, panel->id, &col, &row) && ws->columns[col].panel_count == 1 && ws->column_count > 1) {
    ws->columns[col].closing = 1;
    ws->columns[col].width_spring.target = 0;
  }
}

void workspace_close_focused_pane(Workspace *ws) {
  if (workspace_live_pane_count(ws) < 2) return;
  workspace_close_pane_animated(ws, ws->focused_pane_id);
}

// Does nothing unless the closing pane has the focus. Another live tab of the same panel wins
// outright; otherwise the nearest column decides, then the side, then the nearest row.
void workspace_focus_successor(Workspace *ws, Pane *closing) {
  if (!closing || closing->id != ws->focused_pane_id) return;
  s32 j, r;
  workspace_panel_grid_pos(ws, closing->panel_id, &j, &r);
  Pane *best = 0;
  s32 best_dc = 0, best_dr = 0, best_col = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *c = &ws->panes[i];
    if (c == closing || c->closing) continue;
    if (c->panel_id == closing->panel_id) {
      best = c;
      break;
    }
    s32 l, m;
    if (!workspace_panel_grid_pos(ws, c->panel_id, &l, &m)) continue;
    s32 dc = l > j ? l - j : j - l, dr = m > r ? m - r : r - m;
    b32 take = !best || dc < best_dc;
    if (!take && dc == best_dc) {
      // At equal distance the left column beats the right one in whichever order they are met:
      // closing in column 2, a pane in column 1 wins over one in column 3. Within the same column
      // the nearer row wins.
      if (l < j && best_col > j) take = 1;
      else if (!(l > j && best_col < j) && dr < best_dr) take = 1;
    }
    if (take) {
      best = c;
      best_dc = dc;
      best_dr = dr;
      best_col = l;
    }
  }
  if (best) workspace_focus_pane(ws, best->panel_id, best->id);
  // Comes after the focus change so that the saved target has the last word. It is clamped because
  // max_scroll may have changed since the split, and the flag is cleared so that it is applied
  // once.
  if (ws->restore_scroll) {
    f32 t = ws->saved_scroll;
    ws->column_scroll.target = t < 0 ? 0 : t > ws->max_scroll ? ws->max_scroll : t;
    ws->restore_scroll = 0;
  }
}

// Returns 0 and changes nothing when the panel is missing or closing, or when the pane is missing,
// closing or belongs to another panel. A pane_id of 0 activates the panel and leaves its tab
// alone.
b32 workspace_focus_pane(Workspace *ws, u32 panel_id, u32 pane_id) {
  Panel *panel = workspace_find_panel(ws, panel_id);
  if (!panel || panel->closing) return 0;
  if (pane_id) {
    Pane *pane = workspace_find_pane(ws, pane_id);
    if (!pane || pane->closing || pane->panel_id != panel_id) return 0;
    for (u32 i = 0; i < panel->pane_count; i += 1) {
      if (panel->pane_ids[i] == pane_id) panel->active_tab = i;
    }
    // A pane that has not been started yet is started by its first focus. The pointer is then
    // looked up again and not reused across that call.
    if (pane->start_state == PaneStart_NotStarted) workspace_start_pane(ws, pane_id);
    pane = workspace_find_pane(ws, pane_id);
    // An active zoom follows the focus, so the focus cannot rest on a pane hidden behind another
    // zoomed one.
    if (ws->zoomed_pane_id) ws->zoomed_pane_id = pane_id;
    if (pane->agent_state == 3) {
      pane->agent_state = 0;
      pane->agent_prev_state = 3;
    }
    pane_clear_alerts(pane);
  }
  workspace_activate_panel(ws, panel);
  return 1;
}

Pane *workspace_focus_pane_by_id(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane) return 0;
  if (!workspace_focus_pane(ws, pane->panel_id, pane_id)) return 0;
  return workspace_find_pane(ws, pane_id);
}

// Works on the laid-out rectangles, not on column and row numbers. The first pass looks for panes
// fully on the wanted side; only if there are none does the second wrap round to the opposite end.
void workspace_focus_neighbor(Workspace *ws, u32 direction) {
  WorkspaceLayout *l = &ws->layout;
  if (l->pane_count < 2) return;
  const LayoutPaneEntry *cur = 0;
  for (u32 i = 0; i < l->pane_count; i += 1) {
    if (l->panes[i].pane_id == ws->focused_pane_id) cur = &l->panes[i];
  }
  if (!cur || !cur->visible) return;
  b32 horizontal = direction == Focus_Left || direction == Focus_Right;
  // A panel fading out refuses the focus; choosing it would swallow the move.
  b32 closing[LAYOUT_MAX_PANES] = {};
  for (u32 i = 0; i < l->pane_count; i += 1) {
    Panel *panel = workspace_find_panel(ws, l->panes[i].panel_id);
    closing[i] = !panel || panel->closing;
  }
  RectF32 c = cur->rect;
  f32 ccx = (c.x0 + c.x1) * 0.5f, ccy = (c.y0 + c.y1) * 0.5f;
  const LayoutPaneEntry *best = 0;
  f32 best_p = 0, best_s = 0;
  for (u32 pass = 0; pass < 2 && !best; pass += 1) {
    f32 extreme = 0;
    b32 have_extreme = 0;
    if (pass == 1) {
      // Wrap around: the entries at the far end of the movement axis.
      for (u32 i = 0; i < l->pane_count; i += 1) {
        const LayoutPaneEntry *e = &l->panes[i];
        if (e == cur || !e->visible || closing[i]) continue;
        f32 m = horizontal ? (e->rect.x0 + e->rect.x1) * 0.5f : (e->rect.y0 + e->rect.y1) * 0.5f;
        // Moving left or up wraps to the right or bottom end, hence the largest centre; right and
        // down want the smallest.
        b32 want_max = direction == Focus_Left || direction == Focus_Up;
        if (!have_extreme || (want_max ? m > extreme : m < extreme)) extreme = m;
        have_extreme = 1;
      }
    }
    for (u32 i = 0; i < l->pane_count; i += 1) {
      const LayoutPaneEntry *e = &l->panes[i];
      if (e == cur || !e->visible || closing[i]) continue;
      RectF32 r = e->rect;
      f32 ecx = (r.x0 + r.x1) * 0.5f, ecy = (r.y0 + r.y1) * 0.5f;
      if (pass == 0) {
        b32 side = direction == Focus_Left    ? r.x1 <= c.x0
                   : direction == Focus_Right ? r.x0 >= c.x1
                   : direction == Focus_Up    ? r.y1 <= c.y0
                                              : r.y0 >= c.y1;
        if (!side) continue;
      } else {
        f32 m = horizontal ? ecx : ecy;
        if (fabsf(m - extreme) > 0.01f) continue;
      }
      // Panes that overlap the current one across the movement axis score 0 and beat those that do
      // not. Moving right from a pane at y 0 to 100, one at 80 to 300 scores 0, while one at 150
      // to 250 scores 150, the distance between centres.
      f32 overlap = horizontal ? min_of(r.y1, c.y1) - max_of(r.y0, c.y0) : min_of(r.x1, c.x1) - max_of(r.x0, c.x0);
      f32 primary = overlap >= 0 ? 0 : (horizontal ? fabsf(ecy - ccy) : fabsf(ecx - ccx));
      f32 secondary = horizontal ? fabsf(ecx - ccx) : fabsf(ecy - ccy);
      // Distance along the movement breaks ties in the first pass only. When wrapping, the
      // candidates share nearly the same centre, so the first in layout order stays.
      b32 take = !best || primary < best_p || (primary == best_p && pass == 0 && secondary < best_s);
      if (take) {
        best = e;
        best_p = primary;
        best_s = secondary;
      }
    }
  }
  if (best) workspace_focus_pane(ws, best->panel_id, best->pane_id);
}

void workspace_toggle_zoom(Workspace *ws) {
  if (ws->zoomed_pane_id) {
    ws->zoomed_pane_id = 0;
    return;
  }
  if (workspace_focused_pane(ws)) ws->zoomed_pane_id = ws->focused_pane_id;
}

// Moves the target by dx within 0 and max_scroll, and adds a push to the velocity: a dx of 100
// adds 350, capped at 2400 either way. Clearing restore_scroll keeps a later close from undoing
// the user's scroll.
void workspace_scroll_columns(Workspace *ws, f32 dx) {
  ws->layout_state = LayoutState_WheelScroll;
  ws->restore_scroll = 0;
  Spring *s = &ws->column_scroll;
  f32 t = s->target + dx;
  s->target = t < 0 ? 0 : t > ws->max_scroll ? ws->max_scroll : t;
  f32 v = s->velocity + 3.5f * dx;
  s->velocity = v < -2400 ? -2400 : v > 2400 ? 2400 : v;
  // Pushing on at either end stops the motion, so the spring is not driven past it. With
  // max_scroll 500 and target 480, a dx of 50 gives target 500 and velocity 0.
  if ((s->target <= 0 && dx < 0) || (s->target >= ws->max_scroll && dx > 0)) s->velocity = 0;
}

// The layout entry nearest the viewport's edge on one side that is cut by it
// or lies beyond it; null when every column on that side shows.
static LayoutPanelEntry *hidden_column_entry(Workspace *ws, s32 direction) {
  WorkspaceLayout *l = &ws->layout;
  RectF32 v = l->content;
  LayoutPanelEntry *best = 0;
  for (u32 i = 0; i < l->panel_count; i += 1) {
    LayoutPanelEntry *e = &l->panels[i];
    // Of the entries cut on the left, the one with the largest x0 is nearest the edge: of -800 and
    // -300, with the viewport starting at 0, it is -300. The half unit absorbs rounding.
    if (direction < 0 && e->rect.x0 < v.x0 - 0.5f && (!best || e->rect.x0 > best->rect.x0)) best = e;
    if (direction > 0 && e->rect.x1 > v.x1 + 0.5f && (!best || e->rect.x1 < best->rect.x1)) best = e;
  }
  return best;
}

b32 workspace_columns_hidden(Workspace *ws, s32 direction) {
  if (!ws || ws->zoomed_pane_id || ws->max_scroll <= 0.5f) return 0;
  return hidden_column_entry(ws, direction) != 0;
}

b32 workspace_scroll_to_hidden_column(Workspace *ws, s32 direction) {
  if (!workspace_columns_hidden(ws, direction)) return 0;
  // Cannot be null here: workspace_columns_hidden has just found an entry with the same search on
  // the same layout.
  LayoutPanelEntry *e = hidden_column_entry(ws, direction);
  RectF32 v = ws->layout.content;
  // Lines the column up with the edge that cut it. With a viewport of 0 to 1000, scroll 200 and an
  // entry ending at 1300, the new target is 500.
  f32 t = ws->layout.scroll_used + (direction < 0 ? e->rect.x0 - v.x0 : e->rect.x1 - v.x1);
  ws->layout_state = LayoutState_WheelScroll;
  ws->restore_scroll = 0;
  Spring *s = &ws->column_scroll;
  s->target = t < 0 ? 0 : t > ws->max_scroll ? ws->max_scroll : t;
  s->velocity = 0;
  // Must follow the new target, since visibility is judged by where the scroll will end.
  workspace_focus_into_view(ws);
  return 1;
}

// How much of a laid-out panel the viewport shows once the column scroll reaches
// its target: 1 when it shows whole (or fills the viewport's width).
static b32 panel_shown_at_target(Workspace *ws, const LayoutPanelEntry *e, f32 *shown_width) {
  RectF32 v = ws->layout.content;
  // Shifts the rectangles from the scroll they were laid out with to the target: scroll 200 and
  // target 500 move an x0 of 900 to 600. The shown width turns negative for a panel wholly
  // outside.
  f32 dx = ws->layout.scroll_used - ws->column_scroll.target;
  f32 x0 = e->rect.x0 + dx, x1 = e->rect.x1 + dx;
  f32 shown = min_of(x1, v.x1) - max_of(x0, v.x0);
  if (shown_width) *shown_width = shown;
  return x1 > x0 && shown >= min_of(x1 - x0, v.x1 - v.x0) - 0.5f;
}

static LayoutPanelEntry *focused_panel_entry(Workspace *ws) {
  Pane *focused = workspace_focused_pane(ws);
  if (!focused || ws->zoomed_pane_id) return 0;
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    if (ws->layout.panels[i].panel_id == focused->panel_id) return &ws->layout.panels[i];
  }
  return 0;
}

// Moves the focus to a visible panel and leaves the scroll alone; workspace_reveal_focus handles
// the same condition by asking for a relayout instead.
void workspace_focus_into_view(Workspace *ws) {
  LayoutPanelEntry *cur = focused_panel_entry(ws);
  if (!cur || panel_shown_at_target(ws, cur, 0)) return;
  f32 cx = (cur->rect.x0 + cur->rect.x1) * 0.5f, cy = (cur->rect.y0 + cur->rect.y1) * 0.5f;
  // A panel shown whole wins over one cut by the edge; then the nearest to the old focus.
  LayoutPanelEntry *best = 0;
  b32 best_whole = 0;
  f32 best_shown = 0, best_dx = 0, best_dy = 0;
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    LayoutPanelEntry *e = &ws->layout.panels[i];
    Panel *panel = workspace_find_panel(ws, e->panel_id);
    if (e == cur || !panel || panel->closing || panel->pane_count == 0) continue;
    f32 shown = 0;
    b32 whole = panel_shown_at_target(ws, e, &shown);
    if (shown <= 0.5f) continue;
    f32 dx = fabsf((e->rect.x0 + e->rect.x1) * 0.5f - cx), dy = fabsf((e->rect.y0 + e->rect.y1) * 0.5f - cy);
    b32 take = !best || (whole && !best_whole);
    if (!take && whole == best_whole) {
      // Between two cut panels the wider visible part wins. Otherwise the horizontal distance
      // decides, and the vertical one only when the horizontal ones are within half a unit.
      if (!whole && shown != best_shown) take = shown > best_shown;
      else take = dx < best_dx - 0.5f || (fabsf(dx - best_dx) <= 0.5f && dy < best_dy);
    }
    if (take) {
      best = e;
      best_whole = whole;
      best_shown = shown;
      best_dx = dx;
      best_dy = dy;
    }
  }
  if (!best) return;
  Panel *panel = workspace_find_panel(ws, best->panel_id);
  u32 tab = min_of(panel->active_tab, panel->pane_count - 1);
  workspace_focus_pane(ws, panel->id, panel->pane_ids[tab]);
  log_printf("[workspace] focus follows the columns into view: pane %u\n", ws->focused_pane_id);
}

b32 workspace_reveal_focus(Workspace *ws) {
  LayoutPanelEntry *cur = focused_panel_entry(ws);
  if (!cur || panel_shown_at_target(ws, cur, 0)) return 0;
  ws->layout_state = LayoutState_Relayout;
  ws->restore_scroll = 0;
  return 1;
}

// A snapshot of ids, tabs, weights and scroll for workspace_withdraw_pane. It holds ids and no
// pointers, so it stays usable after records are added or removed.
WorkspaceFocusMark workspace_focus_mark(Workspace *ws) {
  WorkspaceFocusMark m = {};
  m.focused_pane_id = ws->focused_pane_id;
  m.active_panel_id = ws->active_panel_id;
  m.zoomed_pane_id = ws->zoomed_pane_id;
  m.panel_count = ws->panel_count;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    m.panel_ids[i] = panel->id;
    m.front_pane_ids[i] = panel->pane_count ? panel->pane_ids[min_of(panel->active_tab, panel->pane_count - 1)] : 0;
  }
  m.column_count = ws->column_count;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    m.column_panel_counts[c] = ws->columns[c].panel_count;
    for (u32 s = 0; s < ws->columns[c].panel_count; s += 1) {
      m.column_panel_ids[c][s] = ws->columns[c].panel_ids[s];
      m.column_weights[c][s] = ws->columns[c].weights[s];
    }
  }
  m.scroll_target = ws->column_scroll.target;
  return m;
}

// A column that holds the same panels as when marked gets its heights back.
static void workspace_restore_column_weights(Workspace *ws, const WorkspaceFocusMark *m) {
  // Columns are compared by index, so after a column has come or gone further left, the ones that
  // shifted normally fail the match and keep their present weights.
  for (u32 c = 0; c < ws->column_count && c < m->column_count; c += 1) {
    Column *column = &ws->columns[c];
    b32 same = column->panel_count == m->column_panel_counts[c];
    for (u32 s = 0; same && s < column->panel_count; s += 1) same = column->panel_ids[s] == m->column_panel_ids[c][s];
    if (!same) continue;
    for (u32 s = 0; s < column->panel_count; s += 1) column->weights[s] = m->column_weights[c][s];
  }
}

// Takes a pane away and puts the view back as marked. The order matters: focus ids, close, tabs,
// focus, zoom, weights, then scroll.
void workspace_withdraw_pane(Workspace *ws, u32 pane_id, const WorkspaceFocusMark *mark) {
  if (!workspace_find_pane(ws, pane_id)) return;
  // The focus goes straight back: closing the focused pane would first hand it
  // to a neighbour, which clears that pane's alerts and starts it if it waits.
  Pane *before = workspace_find_pane(ws, mark->focused_pane_id);
  if (ws->focused_pane_id == pane_id && before && before->id != pane_id && !before->closing) {
    // With the ids already switched, workspace_focus_successor returns at once inside the close
    // and picks no neighbour.
    ws->focused_pane_id = before->id;
    ws->active_panel_id = before->panel_id;
  }
  workspace_close_pane(ws, pane_id);
  // Each panel shows the tab it showed; the focus goes back to the pane and panel it left.
  for (u32 i = 0; i < mark->panel_count; i += 1) {
    Panel *panel = workspace_find_panel(ws, mark->panel_ids[i]);
    if (!panel) continue;
    for (u32 t = 0; t < panel->pane_count; t += 1) {
      if (panel->pane_ids[t] == mark->front_pane_ids[i]) panel->active_tab = t;
    }
  }
  Pane *focused = workspace_find_pane(ws, mark->focused_pane_id);
  if (focused && !focused->closing && focused->panel_id == mark->active_panel_id) {
    workspace_focus_pane(ws, focused->panel_id, focused->id);
  }
  Pane *zoomed = workspace_find_pane(ws, mark->zoomed_pane_id);
  // Set after the focus call, which would replace a nonzero zoom with the focused pane. A zoomed
  // pane that has gone or is closing leaves the zoom off.
  ws->zoomed_pane_id = zoomed && !zoomed->closing ? zoomed->id : 0;
  workspace_restore_column_weights(ws, mark);
  ws->column_scroll.target = mark->scroll_target < 0 ? 0 : mark->scroll_target > ws->max_scroll ? ws->max_scroll : mark->scroll_target;
  ws->restore_scroll = 0;
  workspace_update_visible_flags(ws);
}
