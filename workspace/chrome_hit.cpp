// The title-bar rectangles that stay client area: the window buttons, the
// column edge marks and every tab-strip control. What is left of the band drags the window.
#include "workspace/chrome.h"
#include <math.h>

void chrome_button_rects(RectF32 c, f32 scale, f32 title_h, RectF32 out[4]) {
  f32 d = floorf(40 * scale);
  for (u32 i = 0; i < 4; i += 1) out[i] = rect_make(c.x1 - (f32)(4 - i) * d, c.y0, c.x1 - (f32)(3 - i) * d, c.y0 + title_h);
}

static void hit_push(ChromeHitRegions *out, RectF32 r) {
  if (out->count >= CHROME_HIT_REGIONS_MAX) return;
  out->rects[out->count++] = r;
}

// The part of a rectangle inside a bound (x1 = x0 when they do not overlap, so no point lies in it).
static RectF32 hit_clip(RectF32 r, RectF32 bound) {
  RectF32 o = rect_make(max_of(r.x0, bound.x0), max_of(r.y0, bound.y0), min_of(r.x1, bound.x1), min_of(r.y1, bound.y1));
  if (o.x1 < o.x0) o.x1 = o.x0;
  if (o.y1 < o.y0) o.y1 = o.y0;
  return o;
}

// A strip rectangle as drawn: scaled by the panel's appear zoom about its centre, clamped to the client area.
static void hit_push_zoomed(ChromeHitRegions *out, const Panel *panel, RectF32 r, RectF32 c) {
  f32 z = max_of(0.01f, panel->zoom.position);
  f32 cx = (panel->current_rect.x0 + panel->current_rect.x1) * 0.5f;
  f32 cy = (panel->current_rect.y0 + panel->current_rect.y1) * 0.5f;
  RectF32 m = rect_make(z * r.x0 + (1 - z) * cx, z * r.y0 + (1 - z) * cy, z * r.x1 + (1 - z) * cx, z * r.y1 + (1 - z) * cy);
  m = rect_make(clamp_of(c.x0, m.x0, c.x1), clamp_of(c.y0, m.y0, c.y1), clamp_of(c.x0, m.x1, c.x1), clamp_of(c.y0, m.y1, c.y1));
  hit_push(out, m);
}

void chrome_collect_hit_regions(ChromeHitRegions *out, Workspace *ws, RectF32 c, f32 scale, f32 title_h, b32 tabs_shown,
                                b32 controls_shown) {
  out->count = 0;
  if (ws && ws->tab_drag.state == 1) {
    hit_push(out, c);
    return;
  }
  if (controls_shown) {
    RectF32 buttons[4];
    chrome_button_rects(c, scale, title_h, buttons);
    for (u32 i = 0; i < 4; i += 1) hit_push(out, buttons[i]);
  }
  // The marks of columns out of view take their clicks (they scroll the columns).
  RectF32 marks[2];
  chrome_column_edge_marks(ws, scale, marks);
  for (u32 i = 0; i < 2; i += 1) {
    if (marks[i].x1 > marks[i].x0) hit_push(out, hit_clip(marks[i], c));
  }
  if (!ws || !tabs_shown) return;
  TabStripLayout strip;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (panel->pane_count == 0 || panel->closing) continue;
    tabs_layout(&strip, ws, panel, scale);
    // Tabs scrolled out of the strip are not drawn, and must not take clicks
    // meant for the band of a neighbouring panel; on overflow the scroll buttons
    // cover the strip's end.
    RectF32 shown = strip.strip;
    if (strip.overflow) shown.x1 = max_of(shown.x0, strip.scroll_left.x0);
    for (u32 e = 0; e < strip.count; e += 1) hit_push_zoomed(out, panel, hit_clip(strip.tabs[e], shown), c);
    if (strip.overflow) {
      hit_push_zoomed(out, panel, strip.scroll_left, c);
      hit_push_zoomed(out, panel, strip.scroll_right, c);
    }
    hit_push_zoomed(out, panel, hit_clip(strip.new_tab_group, shown), c);
  }
}
