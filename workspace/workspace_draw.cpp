// Workspace drawing: the one-pass order while every panel rests, the three-pass
// order while panels zoom, fade or close, and the vertical shift of a slide.
#include "workspace/workspace_draw.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Draws one workspace for a frame, choosing between two paths. While the laid-out panels are
// settled, all panes and then all chrome go out in a single pass. Otherwise panels are drawn one
// by one in a back-to-front order, and those that zoom or fade are recorded in a bucket and merged
// under their transform. A slide offset is applied by moving the stored rectangles before drawing
// and moving them back afterwards, so drawers need not know about it.
static b32 near_one(f32 v) { return fabsf(v - 1) <= 0.005f; }
// Velocity is tested as well as distance: a spring that is just crossing its target is close to it
// but still moving.
static b32 spring2_at_rest(const Spring2 *s) {
  return fabsf(s->position_x - s->target_x) < 0.5f && fabsf(s->position_y - s->target_y) < 0.5f && fabsf(s->velocity_x) < 0.5f &&
         fabsf(s->velocity_y) < 0.5f;
}

// A closing panel is never settled, whatever its springs say, so one in the layout forces the
// three-pass order.
b32 workspace_panel_settled(const Panel *p) {
  return !p->closing && spring2_at_rest(&p->position) && spring2_at_rest(&p->size) && near_one(p->zoom.position) &&
         near_one(p->visibility.value);
}

static void shift_rect(RectF32 *r, f32 dy) {
  r->y0 += dy;
  r->y1 += dy;
}

// Moves everything the drawers read by dy (and back with -dy).
static void workspace_shift(Workspace *ws, f32 dy) {
  // Panels and layout entries hold separate copies of the rectangles, and drawers may read either.
  // They must all move by the same amount, or chrome and panes would come apart.
  shift_rect(&ws->layout.content, dy);
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    shift_rect(&ws->panels[i].current_rect, dy);
    shift_rect(&ws->panels[i].tab_strip_rect, dy);
    shift_rect(&ws->panels[i].content_rect, dy);
  }
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) shift_rect(&ws->layout.panes[i].rect, dy);
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    LayoutPanelEntry *e = &ws->layout.panels[i];
    shift_rect(&e->rect, dy);
    shift_rect(&e->tab_strip, dy);
    shift_rect(&e->content, dy);
  }
}

static Vec4F32 rect_v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static Vec4F32 intersect(Vec4F32 a, Vec4F32 b) {
  return Vec4F32{max_of(a.x, b.x), max_of(a.y, b.y), min_of(a.z, b.z), min_of(a.w, b.w)};
}
static b32 empty(Vec4F32 r) { return r.x >= r.z || r.y >= r.w; }

static void draw_one_panel(Workspace *ws, Panel *panel, Vec4F32 clip, const WorkspaceDrawArgs *args) {
  Xform2D x = panel_zoom_transform(panel);
  RectF32 c = panel->current_rect;
  // Only scale and translation are used for this bounds test. With a = 0.5 and tx = 50, an x span
  // of 0..100 becomes 50..100. A panel wholly outside the clip is dropped before a bucket is made.
  Vec4F32 zoomed = {x.a * c.x0 + x.tx, x.d * c.y0 + x.ty, x.a * c.x1 + x.tx, x.d * c.y1 + x.ty};
  if (empty(intersect(zoomed, clip))) return;
  // A closing panel may be drawn beyond its own rectangle; a live one stays cut to it, so zooming
  // doesn't spill over its neighbours.
  Vec4F32 panel_clip = panel->closing ? clip : intersect(rect_v4(c), clip);
  if (empty(panel_clip)) return;
  ChromeStyle style = *args->style;
  // Tabs are laid out in unzoomed coordinates, so the pointer is mapped back to match. A closing
  // panel gets a far-off point, so nothing in it reacts to hovering. The style is a copy because
  // the caller's is shared by all panels.
  style.pointer = panel->closing ? Vec2F32{-1e9f, -1e9f} : panel_unzoom_point(panel, style.pointer);
  f32 scale = style.scale;
  // Moving or resizing alone needs no bucket: at full zoom and opacity, drawing straight into
  // current_rect is enough.
  if (!panel->closing && near_one(panel->zoom.position) && near_one(panel->visibility.value)) {
    draw_push_clip(panel_clip);
    if (args->draw_panes) args->draw_panes(args->context, ws, rect_v4(c), scale, args->dt, panel->id);
    chrome_draw_panel_tabs(ws, &style, rect_v4(c), panel->id);
    draw_pop_clip();
    return;
  }
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_push_clip(rect_v4(c));
  // Transparency is the inverse of visibility: 0.25 visible gives 0.75. The clamp covers values
  // outside 0..1.
  draw_push_transparency(1 - clamp_of(0.f, panel->visibility.value, 1.f));
  if (panel->closing) {
    draw_rect(rect_v4(c), Vec4F32{style.theme.bg.x, style.theme.bg.y, style.theme.bg.z, style.background_opacity}, 0, 0, 0);
  }
  if (args->draw_panes) args->draw_panes(args->context, ws, rect_v4(c), scale, args->dt, panel->id);
  chrome_draw_panel_tabs(ws, &style, rect_v4(c), panel->id);
  draw_pop_transparency();
  draw_pop_clip();
  draw_bucket_pop();
  // The bucket was recorded in unzoomed coordinates under the panel's own clip. The outer clip and
  // the transform apply only to the merge, and are popped in reverse order.
  draw_push_clip(panel_clip);
  Mat3x3F32 m = {{x.a, x.b, 0, x.c, x.d, 0, x.tx, x.ty, 1}};
  draw_push_xform(m);
  draw_merge_bucket(bucket);
  draw_pop_xform();
  draw_pop_clip();
}

u32 workspace_draw_at(Workspace *ws, Vec4F32 clip, const WorkspaceDrawArgs *args, f32 offset_y) {
  if (!ws) return 0;
  if (offset_y != 0) workspace_shift(ws, offset_y);
  b32 settled = 1;
  // Panels are looked up by id; an entry whose panel is gone doesn't count as unsettled.
  for (u32 i = 0; i < ws->layout.panel_count && settled; i += 1) {
    Panel *panel = workspace_find_panel(ws, ws->layout.panels[i].panel_id);
    if (panel && !workspace_panel_settled(panel)) settled = 0;
  }
  u32 passes = 1;
  if (settled) {
    if (args->draw_panes) args->draw_panes(args->context, ws, clip, args->style->scale, args->dt, 0);
    chrome_draw_panel_tabs(ws, args->style, clip, 0);
  } else {
    passes = 3;
    chrome_draw_panel_tabs(ws, args->style, clip, (u32)-1);
    Pane *zoomed = workspace_find_pane(ws, ws->zoomed_pane_id);
    u32 zoomed_panel = zoomed ? zoomed->panel_id : 0;
    // Pass 1: the others, in layout order (panel-array order while a pane is zoomed).
    if (zoomed) {
      // The whole panel array is walked here, so panels that have no layout entry while a pane is
      // zoomed can still be drawn as they fade.
      for (u32 i = 0; i < ws->panel_count; i += 1) {
        Panel *p = &ws->panels[i];
        if (!p->closing && p->id != zoomed_panel && p->visibility.value > 0.001f) draw_one_panel(ws, p, clip, args);
      }
    } else {
      for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
        Panel *p = workspace_find_panel(ws, ws->layout.panels[i].panel_id);
        if (p && !p->closing && p->visibility.value > 0.001f) draw_one_panel(ws, p, clip, args);
      }
    }
    // Pass 2: the zoomed pane's panel above them.
    Panel *zp = workspace_find_panel(ws, zoomed_panel);
    if (zp && !zp->closing && zp->visibility.value > 0.001f) draw_one_panel(ws, zp, clip, args);
    // Pass 3: closing panels above everything.
    for (u32 i = 0; i < ws->panel_count; i += 1) {
      Panel *p = &ws->panels[i];
      if (p->closing && p->visibility.value > 0.001f) draw_one_panel(ws, p, clip, args);
    }
  }
  // Undoes the shift so that later readers, such as hit tests, find the rectangles where the
  // layout put them. A return added above this line would leave the workspace displaced.
  if (offset_y != 0) workspace_shift(ws, -offset_y);
  return passes;
}
