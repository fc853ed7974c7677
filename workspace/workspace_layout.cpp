// The layout solve: column widths, panel, tab strip, content and divider
// rectangles for a viewport, the zoomed pane, and the terminal grid sizes.
#include "workspace/workspace.h"
#include <math.h>

// Turns the column and panel records and a viewport into rectangles and terminal grid sizes,
// reading those records without changing them. workspace_layout_solve gives one zoomed pane
// everything below the inset, or takes widths from workspace_column_widths and then, column by
// column, heights from layout_column_heights and entries from layout_solve_column. Closing panels
// still get entries but take no share of the space. workspace_grid_requests compares two solved
// layouts and queues resizes in the workspace, a few at a time.
static f32 layout_scale(Workspace *ws) { return ws->font.ui_scale > 0 ? ws->font.ui_scale : 1.f; }
static f32 layout_cell_w(Workspace *ws) { return ws->font.cell_width > 1 ? ws->font.cell_width : 1.f; }
static f32 layout_cell_h(Workspace *ws) { return ws->font.cell_height > 1 ? ws->font.cell_height : 1.f; }

static b32 panel_is_live(Workspace *ws, u32 panel_id) {
  Panel *panel = workspace_find_panel(ws, panel_id);
  return panel && !panel->closing;
}

// A stored width of 50 or less means automatic. Columns without a live panel keep a width of 0 and
// count for no gap, so they drop out of the row while their panels close.
ColumnWidths workspace_column_widths(Workspace *ws, RectF32 v) {
  ColumnWidths out = {};
  f32 s = layout_scale(ws);
  f32 spacing = ws->pane_spacing < 0 ? 6.f : ws->pane_spacing;
  out.gap = spacing * s;
  // Ten cells plus the 12 * s that grid_cols_for takes off, so its floor of 10 columns really
  // fits.
  out.min_width = max_of(120 * s, 10 * layout_cell_w(ws) + 12 * s);
  f32 a = max_of(0.f, v.x1 - v.x0);
  // Adding one gap before taking the fraction makes columns and gaps fill the viewport: 1000 wide
  // with a gap of 6 and a fraction of 0.5 gives 1006 * 0.5 - 6 = 497, and 497 + 6 + 497 = 1000.
  out.default_width = max_of(max_of(200 * s, out.min_width), (a + out.gap) * ws->column_width_fraction - out.gap);
  u32 with_live = 0, automatic = 0;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    Column *column = &ws->columns[c];
    for (u32 k = 0; k < column->panel_count; k += 1) out.live[c] += panel_is_live(ws, column->panel_ids[k]);
    if (out.live[c]) {
      with_live += 1;
      automatic += column->width <= 50;
    }
  }
  f32 total = 0;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    if (!out.live[c]) continue;
    Column *column = &ws->columns[c];
    // A lone live column fills the viewport; a stored width beyond it, say 1400 in 1000, is kept
    // and shows up as an overflow of 400.
    if (with_live == 1) out.widths[c] = max_of(a, column->width);
    else out.widths[c] = column->width <= 50 ? out.default_width : max_of(out.min_width, column->width);
    total += out.widths[c];
  }
  if (with_live > 1) total += (with_live - 1) * out.gap;
  // Only automatic columns take up the slack. In a viewport of 1000 with a gap of 6, a set width
  // of 300 beside an automatic 497 totals 803, so the automatic one grows by 197 to 694.
  if (automatic && total < a) {
    f32 share = (a - total) / (f32)automatic;
    for (u32 c = 0; c < ws->column_count; c += 1) {
      if (out.live[c] && ws->columns[c].width <= 50) out.widths[c] += share;
    }
    total = a;
  }
  out.total = total;
  out.overflow = max_of(0.f, total - a);
  return out;
}

static u32 grid_cols_for(Workspace *ws, f32 width, f32 s) {
  f32 c = floorf(max_of(0.f, width - 12 * s) / layout_cell_w(ws));
  return (u32)clamp_of(10.f, c, 256.f);
}

// The rows the pane shows, at least one: a terminal taller than its pane would keep
// its newest rows (the prompt) below the pane's edge.
static u32 grid_rows_for(Workspace *ws, f32 height, f32 s) {
  f32 r = floorf(max_of(0.f, height - 8 * s) / layout_cell_h(ws));
  return (u32)clamp_of(1.f, r, 128.f);
}

// The tab strip's right end: a panel in the top-right corner leaves room for the
// window buttons, which sit at the viewport's right edge also when the panel
// reaches past it (a wide column scrolled partly out of view).
f32 workspace_tab_strip_right(RectF32 v, f32 x0, f32 y0, f32 x1, f32 s) {
  f32 clear = min_of(x1, v.x1) - 180 * s;
  // With a viewport ending at 1000 and scale 1, a top panel from 503 to 1000 gets a strip ending
  // at 820. One from 900 keeps 1000, because 820 would put the strip's end before its start.
  if (y0 < 40 && x1 >= v.x1 - 10 && clear >= x0) return clear;
  return x1;
}

static Divider divider_make(u32 kind, u32 column, u32 row, RectF32 line, RectF32 grab) {
  Divider d = {};
  d.kind = kind;
  d.column = column;
  d.row = row;
  d.line = line;
  d.grab = grab;
  return d;
}

// The zoomed pane takes the whole viewport below the title bar.
static void layout_solve_zoomed(Workspace *ws, Pane *zoomed, RectF32 v, f32 s, WorkspaceLayout *out) {
  // The inset is already in pixels (floor(32 x scale)).
  RectF32 r = rect_make(v.x0, v.y0 + ws->top_inset, v.x1, v.y1);
  LayoutPanelEntry *pe = &out->panels[out->panel_count++];
  pe->panel_id = zoomed->panel_id;
  pe->rect = r;
  pe->content = r;
  LayoutPaneEntry *e = &out->panes[out->pane_count++];
  e->pane_id = zoomed->id;
  e->panel_id = zoomed->panel_id;
  e->rect = r;
  e->visible = 1;
  e->cols = grid_cols_for(ws, rect_w(r), s);
  e->rows = grid_rows_for(ws, rect_h(r), s);
  out->scroll_used = ws->column_scroll.position;
}

// One column's panel heights: live panels share the usable height by weight,
// none below min(60 s, an even share) (those are fixed at it, pass by pass,
// and the rest share what is left); closing panels get none.
struct ColumnHeights {
  f32 height[COLUMN_MAX_PANELS];
  b32 live[COLUMN_MAX_PANELS];
  u32 last_live;
  f32 gap;        // between two live panels
};

// n must be the count of live panels in this column. With 600 pixels, a gap of 6, scale 1 and
// weights 1, 1, 10, usable is 588 and the minimum 60: the first would get 49 and is fixed at 60,
// the second then 528 / 11 = 48 and is fixed too, and the third takes the remaining 468.
static void layout_column_heights(Workspace *ws, Column *column, u32 n, f32 hv, f32 gap, f32 s, ColumnHeights *out) {
  memset(out, 0, sizeof(*out));
  // Shrinks the gap in a very short column, so that the gaps alone never exceed its height.
  out->gap = n >= 2 ? min_of(gap, hv / (f32)(n - 1)) : 0;
  f32 usable = max_of(0.f, hv - (n ? (f32)(n - 1) : 0.f) * out->gap);
  f32 weight[COLUMN_MAX_PANELS] = {};
  b32 fixed[COLUMN_MAX_PANELS] = {};
  f32 sum = 0;
  for (u32 k = 0; k < column->panel_count; k += 1) {
    out->live[k] = panel_is_live(ws, column->panel_ids[k]);
    if (!out->live[k]) continue;
    // A weight of 0, as workspace_normalize_columns gives a newly placed panel, counts as 1.
    weight[k] = column->weights[k] > 0 ? column->weights[k] : 1.f;
    sum += weight[k];
    out->last_live = k;
  }
  if (n == 0) sum = 1;
  // Capped at the even share so that the minimums can be met: 90 usable pixels for three panels
  // give 30 each.
  f32 m = n ? min_of(60 * s, usable / (f32)n) : 0;
  // Fixing a panel takes more than its weighted share and leaves less for the rest, so one that
  // was tall enough may now fall short and needs another look. A pass that fixes nothing ends the
  // search.
  for (u32 pass = 0; pass < column->panel_count; pass += 1) {
    b32 fixed_any = 0;
    for (u32 k = 0; k < column->panel_count; k += 1) {
      if (!out->live[k] || fixed[k]) continue;
      if (weight[k] * usable / max_of(sum, 0.0001f) < m) {
        fixed[k] = 1;
        out->height[k] = m;
        usable = max_of(0.f, usable - m);
        sum = max_of(0.f, sum - weight[k]);
        fixed_any = 1;
      }
    }
    if (!fixed_any) break;
  }
  for (u32 k = 0; k < column->panel_count; k += 1) {
    if (out->live[k] && !fixed[k]) out->height[k] = weight[k] * usable / max_of(sum, 0.0001f);
  }
}

// Where one column's panels go, from the top down, with their active tab's pane
// and the row dividers between live panels.
struct LayoutColumnPlace {
  u32 column;
  f32 x, w, top, hv, strip_h, s;
  RectF32 viewport;
};

static void layout_solve_column(Workspace *ws, const LayoutColumnPlace *at, u32 n, const ColumnHeights *ch, WorkspaceLayout *out) {
  Column *column = &ws->columns[at->column];
  f32 x = at->x, w = at->w, s = at->s;
  f32 y = at->top;
  for (u32 k = 0; k < column->panel_count; k += 1) {
    if (out->panel_count >= LAYOUT_MAX_PANELS) break;
    Panel *panel = workspace_find_panel(ws, column->panel_ids[k]);
    if (!panel) continue;
    // A closing panel beside live ones collapses to no height at the current y. In a column with
    // no live panel it gets the full height, with the column's width of 0.
    f32 h = ch->live[k] ? ch->height[k] : (n == 0 ? at->hv : 0);
    LayoutPanelEntry *pe = &out->panels[out->panel_count];
    pe->panel_id = panel->id;
    pe->ordinal = out->panel_count;
    out->panel_count += 1;
    pe->rect = rect_make(x, y, x + w, y + h);
    // Never taller than the panel, so a panel of 20 with a strip of 32 gets an empty content
    // rectangle, not an inverted one.
    f32 sh = min_of(h, at->strip_h);
    pe->tab_strip = rect_make(x, y, workspace_tab_strip_right(at->viewport, x, y, x + w, s), y + sh);
    pe->content = rect_make(x, y + sh, x + w, y + h);
    if (panel->pane_count) {
      u32 tab = min_of(panel->active_tab, panel->pane_count - 1);
      LayoutPaneEntry *e = &out->panes[out->pane_count++];
      e->pane_id = panel->pane_ids[tab];
      e->panel_id = panel->id;
      e->rect = pe->content;
      e->panel_ordinal = pe->ordinal;
      e->visible = 1;
      if (ch->live[k]) {
        e->cols = grid_cols_for(ws, w, s);
        e->rows = grid_rows_for(ws, h - at->strip_h, s);
      } else {
        // Keeping the pane's present grid means workspace_grid_requests finds nothing to resize
        // while the panel closes.
        Pane *pane = workspace_find_pane(ws, e->pane_id);
        e->cols = pane ? pane->cols : 0;
        e->rows = pane ? pane->rows : 0;
      }
    }
    if (ch->live[k] && k + 1 < column->panel_count && ch->live[k + 1] && out->divider_count < LAYOUT_MAX_DIVIDERS) {
      f32 yb = y + h + ch->gap / 2;
      out->dividers[out->divider_count++] =
          divider_make(Divider_Row, at->column, k, rect_make(x, yb - 1.5f * s, x + w, yb + 1.5f * s),
                       rect_make(x, yb - 8 * s, x + w, yb + 8 * s));
    }
    if (ch->live[k]) {
      y += h;
      if (k != ch->last_live) y += ch->gap;
    }
  }
}

void workspace_layout_solve(Workspace *ws, RectF32 v, WorkspaceLayout *out) {
  memset(out, 0, sizeof(*out));
  out->content = v;
  f32 s = layout_scale(ws);
  f32 strip_h = ws->show_tab_bar ? floorf(32 * s) : 0;
  f32 inset = ws->show_tab_bar ? 0 : (ws->show_window_controls ? floorf(32 * s) : 0);
  f32 spacing = ws->pane_spacing < 0 ? 6.f : ws->pane_spacing;
  f32 gap = spacing * s;
  out->ui_scale = s;
  out->tab_strip_height = strip_h;
  f32 top = v.y0 + inset;
  f32 hv = max_of(0.f, v.y1 - top);
  // An id of 0, or one whose pane is gone, finds nothing and falls through to the normal layout.
  if (Pane *zoomed = workspace_find_pane(ws, ws->zoomed_pane_id)) {
    layout_solve_zoomed(ws, zoomed, v, s, out);
    return;
  }
  ColumnWidths widths = workspace_column_widths(ws, v);
  out->scroll_used = ws->column_scroll.position;
  f32 x = v.x0 - out->scroll_used;
  ColumnHeights ch;
  for (u32 c = 0; c < ws->column_count; c += 1) {
    u32 n = widths.live[c];
    f32 w = widths.widths[c];
    layout_column_heights(ws, &ws->columns[c], n, hv, gap, s, &ch);
    LayoutColumnPlace at = {c, x, w, top, hv, strip_h, s, v};
    layout_solve_column(ws, &at, n, &ch, out);
    // Checked after the column is solved, so closing panels still get entries while x stays put.
    if (!n) continue;
    // The column divider, between this column and the next live one.
    if (c + 1 < ws->column_count && widths.live[c + 1] && out->divider_count < LAYOUT_MAX_DIVIDERS) {
      f32 xb = x + w + gap / 2;
      out->dividers[out->divider_count++] =
          divider_make(Divider_Column, c, 0, rect_make(xb - 1.5f * s, top, xb + 1.5f * s, top + hv),
                       rect_make(xb - 8 * s, top, xb + 8 * s, top + hv));
    }
    x += w + gap;
  }
}

// Scales about the middle of current_rect: x becomes z * x + cx * (1 - z), so with z 0.5 and a
// centre of 100 the point 120 lands on 110.
Xform2D panel_zoom_transform(const Panel *panel) {
  f32 z = max_of(0.01f, panel->zoom.position);
  f32 cx = (panel->current_rect.x0 + panel->current_rect.x1) * 0.5f;
  f32 cy = (panel->current_rect.y0 + panel->current_rect.y1) * 0.5f;
  return Xform2D{z, 0, 0, z, cx * (1 - z), cy * (1 - z)};
}

// The inverse of panel_zoom_transform, turning 110 back into 120 in its example. Both need the
// same floor of 0.01, which also keeps this division from zero.
Vec2F32 panel_unzoom_point(const Panel *panel, Vec2F32 p) {
  f32 z = max_of(0.01f, panel->zoom.position);
  f32 cx = (panel->current_rect.x0 + panel->current_rect.x1) * 0.5f;
  f32 cy = (panel->current_rect.y0 + panel->current_rect.y1) * 0.5f;
  return vec2_make((p.x - cx) / z + cx, (p.y - cy) / z + cy);
}

static const LayoutPaneEntry *layout_find_pane(const WorkspaceLayout *l, u32 pane_id) {
  for (u32 i = 0; i < l->pane_count; i += 1) {
    if (l->panes[i].pane_id == pane_id) return &l->panes[i];
  }
  return 0;
}

// l is the layout to reach and snapshot the one it is compared against. Starting from a count of 0
// drops requests left from the last call, so they must be taken before the next one. The focused
// pane goes first and outside the limit of two.
void workspace_grid_requests(Workspace *ws, const WorkspaceLayout *snapshot, const WorkspaceLayout *l) {
  ws->grid_request_count = 0;
  Pane *focused = workspace_focused_pane(ws);
  if (focused && focused->surface) {
    const LayoutPaneEntry *e = layout_find_pane(l, focused->id);
    if (e && e->visible) {
      const LayoutPaneEntry *old = layout_find_pane(snapshot, focused->id);
      // A pane deferred by an earlier batch may have taken the focus since;
      // the loop below skips the focused pane, so it is caught up here.
      b32 changed = !old || old->cols != e->cols || old->rows != e->rows || ws->deferred_grid_count > 0;
      if (changed && (focused->cols != e->cols || focused->rows != e->rows)) {
        ws->grid_requests[ws->grid_request_count++] = GridRequest{2, focused->id, e->cols, e->rows};
      }
    }
  }
  u32 made = 0, deferred = 0;
  for (u32 i = 0; i < l->pane_count; i += 1) {
    const LayoutPaneEntry *e = &l->panes[i];
    if (!e->visible || (focused && e->pane_id == focused->id)) continue;
    Pane *pane = workspace_find_pane(ws, e->pane_id);
    if (!pane || !pane->surface || pane->closing) continue;
    if (pane->cols == e->cols && pane->rows == e->rows) continue;
    const LayoutPaneEntry *old = layout_find_pane(snapshot, e->pane_id);
    b32 changed = !old || old->cols != e->cols || old->rows != e->rows || ws->deferred_grid_count > 0;
    if (!changed) continue;
    if (made < 2 && ws->grid_request_count < WORKSPACE_MAX_GRID_REQUESTS) {
      ws->grid_requests[ws->grid_request_count++] = GridRequest{2, pane->id, e->cols, e->rows};
      made += 1;
    } else {
      deferred += 1;
    }
  }
  // A count above 0 makes the next call treat panes as changed even where both layouts agree,
  // because the snapshot may by then hold the new sizes. With five panes to resize, two go now and
  // three wait for later calls.
  ws->deferred_grid_count = deferred;
}
