// The layout frame: scroll following, panel springs, edge sealing, tab
// scrolling and the batched terminal resizes.
#include "workspace/workspace.h"
#include "workspace/workspace_tabs.h"
#include <math.h>

// A layout frame solves the rectangles for the viewport, steps the column scroll, and solves again
// if the scroll moved, because solved rectangles include it. Grid requests are taken from the
// solved rectangles before the animation overwrites them with spring positions. The animation
// steps the panel springs, joins neighbouring edges and writes the result to the layout, the
// panels and the dividers. The frame time, viewport_changed and max_scroll live on the workspace
// and have to be set before the scroll and the animation read them.
static f32 clampf(f32 x, f32 lo, f32 hi) { return x < lo ? lo : x > hi ? hi : x; }

static b32 panels_any_closing(Workspace *ws) {
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    if (ws->panels[i].closing) return 1;
  }
  return 0;
}

// Each axis rests on its own once both its distance and its speed are under eps. The speed test
// keeps a spring that is just passing its target from being stopped there.
static void spring2_snap_axes(Spring2 *s, f32 eps) {
  if (fabsf(s->position_x - s->target_x) < eps && fabsf(s->velocity_x) < eps) {
    s->position_x = s->target_x;
    s->velocity_x = 0;
  }
  if (fabsf(s->position_y - s->target_y) < eps && fabsf(s->velocity_y) < eps) {
    s->position_y = s->target_y;
    s->velocity_y = 0;
  }
}

// The velocity is cleared too, or the next step would carry the panel off its target again.
static void spring2_jump(Spring2 *s) {
  s->position_x = s->target_x;
  s->position_y = s->target_y;
  s->velocity_x = 0;
  s->velocity_y = 0;
}

// The position spring holds x without the scroll, so the scroll is taken off here. An underdamped
// size spring can swing below zero, and the clamp keeps the rectangle from turning inside out.
static RectF32 panel_spring_rect(const Panel *p, f32 scroll) {
  f32 x0 = p->position.position_x - scroll;
  f32 y0 = p->position.position_y;
  return rect_make(x0, y0, x0 + max_of(0.f, p->size.position_x), y0 + max_of(0.f, p->size.position_y));
}

static void panel_step_springs(Panel *p, f32 dt) {
  spring2_step_exact(&p->position, dt);
  spring2_step_exact(&p->size, dt);
  spring2_snap_axes(&p->position, 0.1f);
  spring2_snap_axes(&p->size, 0.1f);
}

// The comparison is strict, so ranges that merely touch do not overlap: 0..10 and 10..20 give
// false.
static b32 ranges_overlap(f32 a0, f32 a1, f32 b0, f32 b1) { return a0 < b1 && b0 < a1; }

// Keeps the shared edges of target neighbours together while they move at
// different speeds, and pulls an edge that crossed into a panel lying beyond
// it back to the midpoint of the two edges.
static RectF32 panel_seal_edges(Workspace *ws, WorkspaceLayout *l, u32 index, f32 s) {
  // The caller passes an index whose panel exists and is not closing, so p is used unchecked.
  Panel *p = workspace_find_panel(ws, l->panels[index].panel_id);
  RectF32 c = p->current_rect, t = p->target_rect, r = c;
  b32 first_r = 1, first_l = 1, first_d = 1, first_u = 1;
  // Neighbours are panels whose target gap is at most 40 units at scale 1. They are joined while
  // the moving gap is within 48 units of the target gap.
  f32 near = 40 * s, slack = 48 * s;
  for (u32 j = 0; j < l->panel_count; j += 1) {
    if (j == index) continue;
    Panel *q = workspace_find_panel(ws, l->panels[j].panel_id);
    if (!q || q->closing) continue;
    RectF32 t2 = q->target_rect, c2 = q->current_rect;
    b32 vov = ranges_overlap(t.y0, t.y1, t2.y0, t2.y1);
    f32 g_r = t2.x0 - t.x1;
    if (vov && g_r >= -0.01f && g_r <= near && fabsf((c2.x0 - c.x1) - g_r) <= slack) {
      // Both panels compute matching edges from the same pair of numbers. With this right edge at
      // 100, the neighbour's left edge at 120 and a target gap of 10, this edge goes to (220 - 10)
      // / 2 = 105 and the neighbour's to (220 + 10) / 2 = 115, which leaves exactly 10.
      f32 v = ((c2.x0 + c.x1) - g_r) / 2;
      // With several neighbours on one side the innermost edge wins, so the panel runs into none
      // of them.
      r.x1 = first_r ? v : min_of(r.x1, v);
      first_r = 0;
    } else if (t.x1 <= t2.x0 && (c2.x0 + c.x1) / 2 <= r.x1) {
      // A right edge at 130 that has passed a left edge at 100 comes back to 115. Heights are not
      // compared here, so a panel at another height in a further column counts as well.
      r.x1 = (c2.x0 + c.x1) / 2;
    }
    f32 g_l = t.x0 - t2.x1;
    if (vov && g_l >= -0.01f && g_l <= near && fabsf((c.x0 - c2.x1) - g_l) <= slack) {
      f32 v = (c2.x1 + c.x0 + g_l) / 2;
      r.x0 = first_l ? v : max_of(r.x0, v);
      first_l = 0;
    } else if (t2.x1 <= t.x0 && (c2.x1 + c.x0) / 2 >= r.x0) {
      r.x0 = (c2.x1 + c.x0) / 2;
    }
    // Vertical edges are compared just between panels whose target columns overlap; side by side
    // panels have no business with each other's top and bottom.
    if (ranges_overlap(t.x0, t.x1, t2.x0, t2.x1)) {
      f32 g_d = t2.y0 - t.y1;
      if (g_d >= -0.01f && g_d <= near && fabsf((c2.y0 - c.y1) - g_d) <= slack) {
        f32 v = ((c2.y0 + c.y1) - g_d) / 2;
        r.y1 = first_d ? v : min_of(r.y1, v);
        first_d = 0;
      } else if (t.y1 <= t2.y0 && (c2.y0 + c.y1) / 2 <= r.y1) {
        r.y1 = (c2.y0 + c.y1) / 2;
      }
      f32 g_u = t.y0 - t2.y1;
      if (g_u >= -0.01f && g_u <= near && fabsf((c.y0 - c2.y1) - g_u) <= slack) {
        f32 v = (c2.y1 + c.y0 + g_u) / 2;
        r.y0 = first_u ? v : max_of(r.y0, v);
        first_u = 0;
      } else if (t2.y1 <= t.y0 && (c2.y1 + c.y0) / 2 >= r.y0) {
        r.y0 = (c2.y1 + c.y0) / 2;
      }
    }
  }
  // Pulls from opposite sides can pass each other; the panel then shrinks to zero size instead of
  // getting a negative one.
  r.x1 = max_of(r.x1, r.x0);
  r.y1 = max_of(r.y1, r.y0);
  return r;
}

static LayoutPanelEntry *layout_find_panel_entry(WorkspaceLayout *l, u32 panel_id) {
  for (u32 i = 0; i < l->panel_count; i += 1) {
    if (l->panels[i].panel_id == panel_id) return &l->panels[i];
  }
  return 0;
}

// Expects l solved with this frame's scroll. The entry rectangles are read as targets first and
// replaced by the animated ones at the end, so callers that need the solved values must take them
// beforehand.
void workspace_layout_animate(Workspace *ws, WorkspaceLayout *l) {
  f32 dt = ws->frame_dt;
  b32 drag = ws->divider_drag.active;
  // Springs are skipped when animation is off, when prev_layout holds no panels, while a divider
  // is dragged so the edges follow the pointer, and on a new viewport.
  b32 snap = !ws->panel_animations || ws->prev_layout.panel_count == 0 || drag || ws->viewport_changed;
  b32 zoomed = workspace_find_pane(ws, ws->zoomed_pane_id) != 0;
  b32 closing_any = panels_any_closing(ws);
  f32 k = clampf(ws->panel_stiffness, 160, 1600), d = clampf(ws->panel_damping, 18, 140);
  f32 scroll = l->scroll_used;
  for (u32 i = 0; i < l->panel_count; i += 1) {
    Panel *p = workspace_find_panel(ws, l->panels[i].panel_id);
    if (!p) continue;
    if (!p->closing) {
      RectF32 e = l->panels[i].rect;
      // Targets are stored with the scroll added back, so scrolling alone does not disturb the
      // springs. A panel solved at x 300 with scroll 200 has target 500 and is drawn at 500 - 200
      // = 300.
      f32 tx = e.x0 + scroll, ty = e.y0, tw = rect_w(e), th = rect_h(e);
      b32 differs = fabsf(tx - p->position.target_x) > 0.01f || fabsf(ty - p->position.target_y) > 0.01f ||
                    fabsf(tw - p->size.target_x) > 0.01f || fabsf(th - p->size.target_y) > 0.01f;
      // Stiffness and damping change only together with the target, so a move that began fast
      // keeps its speed on later frames.
      if (differs) {
        // The remaining panels fill a freed space faster. The panel count is ignored while zoomed,
        // since the layout can then leave panels out without one having closed.
        b32 fast = (!zoomed && l->panel_count < ws->prev_layout.panel_count) || closing_any;
        // 2025 is 45 squared and 90 is twice 45, which is critical damping: the quickest approach
        // without oscillation.
        f32 sk = fast ? 2025.f : k, sd = fast ? 90.f : d;
        p->position.stiffness = p->size.stiffness = sk;
        p->position.damping = p->size.damping = sd;
      }
      p->target_rect = e;
      p->position.target_x = tx;
      p->position.target_y = ty;
      p->size.target_x = tw;
      p->size.target_y = th;
      // A new panel starts at its target instead of flying in from whatever its springs held.
      if (!p->placed) {
        spring2_jump(&p->position);
        spring2_jump(&p->size);
        p->placed = 1;
      }
      if (!snap) {
        panel_step_springs(p, dt);
        p->zoom.stiffness = k;
        p->zoom.damping = d;
        spring_step_exact(&p->zoom, dt);
        if (fabsf(p->zoom.position - p->zoom.target) < 0.001f && fabsf(p->zoom.velocity) < 0.001f) {
          p->zoom.position = p->zoom.target;
          p->zoom.velocity = 0;
        }
      } else {
        spring2_jump(&p->position);
        spring2_jump(&p->size);
        p->zoom.position = p->zoom.target;
        p->zoom.velocity = 0;
      }
    }
    // Closing panels get no new target and no step in this loop, but their rectangle still follows
    // the scroll.
    p->current_rect = panel_spring_rect(p, scroll);
  }
  // Panels left out of the zoomed layout keep moving towards their last targets, so their
  // rectangles stay current behind the zoomed one.
  if (zoomed && !snap) {
    for (u32 i = 0; i < ws->panel_count; i += 1) {
      Panel *p = &ws->panels[i];
      if (layout_find_panel_entry(l, p->id)) continue;
      panel_step_springs(p, dt);
      p->current_rect = panel_spring_rect(p, scroll);
    }
  }
  f32 s = l->ui_scale;
  // Sealed rectangles are collected first and written back afterwards. Sealing reads the
  // neighbours' current_rect, and writing in the same pass would make the result depend on panel
  // order.
  RectF32 sealed[LAYOUT_MAX_PANELS];
  for (u32 i = 0; i < l->panel_count; i += 1) {
    Panel *p = workspace_find_panel(ws, l->panels[i].panel_id);
    sealed[i] = p ? p->current_rect : l->panels[i].rect;
    if (p && !p->closing && !snap && !zoomed) sealed[i] = panel_seal_edges(ws, l, i, s);
  }
  Pane *zoom_pane = workspace_find_pane(ws, ws->zoomed_pane_id);
  for (u32 i = 0; i < l->panel_count; i += 1) {
    LayoutPanelEntry *e = &l->panels[i];
    RectF32 r = sealed[i];
    e->rect = r;
    // The panel of the zoomed pane has no tab strip and gives its whole rectangle to the content.
    if (zoom_pane && zoom_pane->panel_id == e->panel_id) {
      e->tab_strip = RectF32{};
      e->content = r;
    } else {
      // A panel lower than the tab strip is all strip: at height 20 with a strip of 32, the strip
      // gets 20 and the content height is 0.
      f32 sh = min_of(rect_h(r), l->tab_strip_height);
      f32 xr = workspace_tab_strip_right(l->content, r.x0, r.y0, r.x1, s);
      e->tab_strip = rect_make(r.x0, r.y0, xr, r.y0 + sh);
      e->content = rect_make(r.x0, r.y0 + sh, r.x1, r.y1);
    }
    // Panes that share the panel as tabs all get the same content rectangle, the hidden ones
    // included.
    for (u32 j = 0; j < l->pane_count; j += 1) {
      if (l->panes[j].panel_id == e->panel_id) l->panes[j].rect = e->content;
    }
    Panel *p = workspace_find_panel(ws, e->panel_id);
    if (p) {
      // The sealed edge goes to the rectangle and not to the springs, so the next step continues
      // from the unsealed motion.
      p->current_rect = e->rect;
      p->tab_strip_rect = e->tab_strip;
      p->content_rect = e->content;
    }
  }
  for (u32 i = 0; i < l->divider_count; i += 1) {
    Divider *dv = &l->dividers[i];
    // A divider whose column, row or panels are not found keeps the rectangles the solver gave it.
    if (dv->column >= ws->column_count) continue;
    Column *column = &ws->columns[dv->column];
    if (dv->kind == Divider_Row) {
      if (dv->row + 1 >= column->panel_count) continue;
      LayoutPanelEntry *a = layout_find_panel_entry(l, column->panel_ids[dv->row]);
      LayoutPanelEntry *b = layout_find_panel_entry(l, column->panel_ids[dv->row + 1]);
      if (!a || !b) continue;
      // Dividers follow the animated edges, midway between the two panels. At scale 1 the line is
      // 3 units thick and the grab area 16.
      f32 y = (a->rect.y1 + b->rect.y0) / 2;
      dv->line = rect_make(a->rect.x0, y - 1.5f * s, a->rect.x1, y + 1.5f * s);
      dv->grab = rect_make(a->rect.x0, y - 8 * s, a->rect.x1, y + 8 * s);
    } else {
      if (dv->column + 1 >= ws->column_count || column->panel_count == 0) continue;
      Column *next = &ws->columns[dv->column + 1];
      if (next->panel_count == 0) continue;
      LayoutPanelEntry *a = layout_find_panel_entry(l, column->panel_ids[0]);
      LayoutPanelEntry *b = layout_find_panel_entry(l, next->panel_ids[0]);
      if (!a || !b) continue;
      f32 x = (a->rect.x1 + b->rect.x0) / 2;
      // A column divider takes x from the first panel of each column; its vertical extent stays as
      // solved, because a column can hold several panels.
      dv->line = rect_make(x - 1.5f * s, dv->line.y0, x + 1.5f * s, dv->line.y1);
      dv->grab = rect_make(x - 8 * s, dv->grab.y0, x + 8 * s, dv->grab.y1);
    }
  }
}

static b32 rect_equal(RectF32 a, RectF32 b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

// Every terminal knows the cell size its pane is drawn with (it changes with a font zoom or a
// DPI change, not only with the grid), so its size reports in pixels stay true.
static void workspace_pass_cell_pixels(Workspace *ws) {
  WorkspaceHost *host = workspace_host();
  if (!host->surface_set_cell_pixels || ws->font.cell_width < 1 || ws->font.cell_height < 1) return;
  // Sizes are rounded to the nearest pixel, so a cell 8.6 wide is passed as 9.
  u32 cell_w = (u32)(ws->font.cell_width + 0.5f), cell_h = (u32)(ws->font.cell_height + 0.5f);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (pane->surface) host->surface_set_cell_pixels(pane->surface, cell_w, cell_h);
  }
}

// The column strip's scroll for this frame's layout: its target kept within
// the overflow and, after a new viewport or a relayout, on the focused pane's
// column (a new viewport — maximise, restore, a resize — keeps the pane being
// worked in on screen whatever scrolled the columns last); then stepped.
static void workspace_layout_scroll(Workspace *ws, WorkspaceLayout *l, RectF32 v, f32 dt, b32 zoomed) {
  Spring *scroll = &ws->column_scroll;
  // Remembered before the clamp, so a target moved by the clamp alone also picks up the configured
  // stiffness.
  f32 old_target = scroll->target;
  scroll->target = clampf(scroll->target, 0, ws->max_scroll);
  b32 keep = ws->layout_state == LayoutState_Relayout ||
             (ws->viewport_changed && ws->layout_state != LayoutState_Dragging);
  if (!zoomed && keep) {
    Pane *focused = workspace_focused_pane(ws);
    LayoutPanelEntry *e = focused ? layout_find_panel_entry(l, focused->panel_id) : 0;
    if (!e) e = layout_find_panel_entry(l, ws->active_panel_id);
    if (e) {
      // These are the scrolls at which the panel touches the left and the right side of the
      // viewport; between them it is in view. For a view of 0..1000 and a panel at 1200..1800 they
      // are 1200 and 800: a target of 0 becomes 800, 1500 becomes 1200 and 900 stays.
      f32 left = (l->scroll_used + e->rect.x0) - v.x0;
      f32 right = (l->scroll_used + e->rect.x1) - v.x1;
      // For a panel wider than the viewport the two swap order, hence the min and max.
      f32 lo = min_of(left, right), hi = max_of(left, right);
      scroll->target = lo <= scroll->target ? min_of(scroll->target, hi) : lo;
      scroll->target = clampf(scroll->target, 0, ws->max_scroll);
    }
  }
  if (scroll->target != old_target) {
    scroll->stiffness = clampf(ws->panel_stiffness, 160, 1600);
    scroll->damping = clampf(ws->panel_damping, 18, 140);
  }
  if (ws->layout_state == LayoutState_Dragging && ws->divider_drag.active) {
    // The scroll is pinned to where the drag began, so the columns do not slide away under the
    // pointer.
    scroll->target = scroll->position = ws->divider_drag.start_scroll;
    scroll->velocity = 0;
  } else if (!ws->panel_animations || ws->viewport_changed) {
    scroll->position = scroll->target;
    scroll->velocity = 0;
  } else {
    spring_step_exact(scroll, dt);
    if (fabsf(scroll->position - scroll->target) < 0.1f && fabsf(scroll->velocity) < 0.1f) {
      scroll->position = scroll->target;
      scroll->velocity = 0;
    }
  }
  // The relayout state lasts until the scroll rests, so the focused column is kept in view on
  // every frame of the move.
  if (ws->layout_state == LayoutState_Relayout && fabsf(scroll->position - scroll->target) < 0.1f &&
      fabsf(scroll->velocity) < 0.1f) {
    ws->layout_state = LayoutState_Idle;
  }
}

// The grids' sizes are asked for from this layout unless a batch was asked for
// less than 80 ms ago while things move (a divider drag counts its own batches).
static void workspace_layout_batch_grids(Workspace *ws, WorkspaceLayout *l) {
  u64 now = workspace_now_us();
  b32 moving = workspace_layout_in_motion(ws);
  b32 too_soon = 0;
  if (!ws->divider_drag.active) {
    // A zero time means no batch yet, and a lone pane is not held back.
    too_soon = ws->pane_count > 1 && moving && ws->last_moving_batch_us && now - ws->last_moving_batch_us < 80000;
  } else if (ws->divider_drag.last_batch_us && now - ws->divider_drag.last_batch_us < 80000) {
    too_soon = 1;
  } else {
    ws->divider_drag.last_batch_us = now;
  }
  if (!too_soon) {
    // The comparison layout is that of the last batch and not of the last frame, so changes made
    // during skipped frames are still seen.
    workspace_grid_requests(ws, &ws->batch_layout, l);
    ws->batch_layout = *l;
    if (ws->grid_request_count && ws->pane_count > 1 && moving) ws->last_moving_batch_us = now;
  } else {
    // Without this the requests of the previous batch would be walked again by the resize step.
    ws->grid_request_count = 0;
  }
}

// The layout becomes the workspace's: panes' target rectangles, the animation
// towards them, the dividers and the sizes the drawing reads.
static void workspace_layout_take(Workspace *ws, WorkspaceLayout *l, RectF32 v) {
  // Must come before the animation, which replaces these rectangles with the moving ones.
  for (u32 i = 0; i < l->pane_count; i += 1) {
    Pane *pane = workspace_find_pane(ws, l->panes[i].pane_id);
    if (pane) pane->target_rect = l->panes[i].rect;
  }
  workspace_layout_animate(ws, l);
  ws->prev_layout = ws->layout;
  ws->layout = *l;
  ws->viewport = v;
  memcpy(ws->dividers, l->dividers, sizeof(ws->dividers));
  ws->divider_count = l->divider_count;
  ws->frame_ui_scale = l->ui_scale;
  ws->tab_strip_height = l->tab_strip_height;
}

// The grid sizes asked for reach the surfaces and the consoles.
static void workspace_layout_resize_grids(Workspace *ws) {
  WorkspaceHost *host = workspace_host();
  for (u32 i = 0; i < ws->grid_request_count; i += 1) {
    GridRequest *r = &ws->grid_requests[i];
    Pane *pane = workspace_find_pane(ws, r->pane_id);
    // A request is dropped if its pane is gone, has no surface or already has that grid size,
    // which spares the console a needless resize.
    if (!pane || !pane->surface || (pane->cols == r->cols && pane->rows == r->rows)) continue;
    if (host->surface_resize) host->surface_resize(pane->surface, r->cols, r->rows);
    if (pane->session && host->conpty_resize) host->conpty_resize(pane->session, r->cols, r->rows);
    pane->cols = r->cols;
    pane->rows = r->rows;
  }
  workspace_pass_cell_pixels(ws);
}

// Runs the whole frame in a fixed order; the times t0 to t5 split it into the stages named in the
// slow frame log.
void workspace_layout_frame(Workspace *ws, RectF32 v, f32 dt) {
  u64 t0 = workspace_now_us();
  if (ws->panel_count && ws->column_count == 0) {
    workspace_normalize_columns(ws);
    if (!workspace_active_panel(ws)) workspace_activate_panel(ws, &ws->panels[0]);
  }
  workspace_layout_drain(ws, dt);
  u64 t1 = workspace_now_us();

  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  WorkspaceLayout *l = push_struct(scratch.arena, WorkspaceLayout);
  workspace_layout_solve(ws, v, l);
  ColumnWidths widths = workspace_column_widths(ws, v);
  ws->viewport_changed = !rect_equal(v, ws->viewport);
  ws->frame_dt = dt;
  ws->default_column_width = widths.default_width;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    Spring *w = &ws->columns[c].width_spring;
    // Column widths jump to their value here; the visible movement comes from the panel springs.
    w->position = w->target = widths.widths[c];
    w->velocity = 0;
  }
  ws->max_scroll = widths.overflow;
  b32 zoomed = workspace_find_pane(ws, ws->zoomed_pane_id) != 0;
  workspace_layout_scroll(ws, l, v, dt, zoomed);
  // The first solve used the scroll from before the step. Without a second one the rectangles
  // would lag behind the position just reached.
  if (!zoomed && ws->column_scroll.position != l->scroll_used) workspace_layout_solve(ws, v, l);
  workspace_layout_batch_grids(ws, l);
  u64 t2 = workspace_now_us();
  workspace_layout_take(ws, l, v);
  // The layout l is gone after this, so the code below reads the copy in ws->layout.
  scratch_end(scratch);
  u64 t3 = workspace_now_us();

  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    Panel *p = workspace_find_panel(ws, ws->layout.panels[i].panel_id);
    if (p) tabs_scroll_step(ws, p, ws->layout.ui_scale, dt);
  }
  u64 t4 = workspace_now_us();
  workspace_layout_resize_grids(ws);
  u64 t5 = workspace_now_us();
  // Times are in microseconds: frames over 10 ms are logged.
  if (t5 - t0 > 10000 && log_is_enabled()) {
    log_printf("[layout.spike] total=%.2f ms | visuals=%.2f ms | solve=%.2f ms | present=%.2f ms | tabs=%.2f ms | "
               "effects=%.2f ms (panes=%u)\n",
               (t5 - t0) / 1000.0, (t1 - t0) / 1000.0, (t2 - t1) / 1000.0, (t3 - t2) / 1000.0, (t4 - t3) / 1000.0,
               (t5 - t4) / 1000.0, ws->pane_count);
  }
}
