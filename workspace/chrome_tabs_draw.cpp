// The panels' tab strips (tabs, scroll and new-tab buttons) and the borders of
// the panel bodies, with a border shared by two panels drawn once.
#include "workspace/chrome.h"
#include "workspace/workspace_tab_title.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Drawing starts in chrome_draw_panel_tabs, which fills one TabPaint per panel and hands it to
// draw_tab, draw_strip_buttons and draw_body_borders. Within a panel the order is strip
// background, ordinary tabs, prominent tabs, buttons, then body borders. draw_tab records how far
// the prominent shape reaches, and draw_body_borders reads that to leave the top line open under
// the tab, so the tabs must come first. Tab positions come from tabs_layout, and
// chrome_panel_edge_blocked tells the side borders which stretches to leave out. A zoomed pane
// replaces the strips and borders with the zoom mark.
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static Vec4F32 alpha_of(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 alpha_times(Vec4F32 c, f32 k) { return Vec4F32{c.x, c.y, c.z, c.w * k}; }
static b32 inside(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// Rectangles that do not overlap give an inverted result rather than a zero-sized one, which is
// why chrome_draw_panel_tabs asks rect_empty before drawing or pushing it.
static Vec4F32 clamp_rect(RectF32 r, Vec4F32 clip) {
  return Vec4F32{max_of(r.x0, clip.x), max_of(r.y0, clip.y), min_of(r.x1, clip.z), min_of(r.y1, clip.w)};
}
static b32 rect_empty(Vec4F32 r) { return r.x >= r.z || r.y >= r.w; }

// A panel counts as current by its own flag, by the workspace's active id, or because the focused
// pane lives in it; any one of the three is enough.
static b32 panel_is_current(Workspace *ws, Panel *panel) {
  if (panel->active || panel->id == ws->active_panel_id) return 1;
  Pane *focused = workspace_find_pane(ws, ws->focused_pane_id);
  return focused && focused->panel_id == panel->id;
}

// Panels without panes and panels on their way out do not count, so the accent border goes away as
// soon as the second-to-last panel starts closing.
static u32 panels_shown(Workspace *ws) {
  u32 n = 0;
  for (u32 i = 0; i < ws->panel_count; i += 1) n += ws->panels[i].pane_count > 0 && !ws->panels[i].closing;
  return n;
}

static Vec4F32 panel_border_color(Workspace *ws, const Theme *theme, Panel *panel, f32 v) {
  // Among several columns the one holding the focused pane wears the accent,
  // so where typing goes shows beyond the cursor.
  Pane *focused = workspace_find_pane(ws, ws->focused_pane_id);
  if (focused && focused->panel_id == panel->id && panels_shown(ws) > 1) {
    return chrome_focus_border_color(theme, v);
  }
  // Reached by the focused panel too when it is the sole one shown. At v = 0.5 the alphas are 0.35
  // for the accent, 0.375 here and 0.2 for the rest.
  if (panel_is_current(ws, panel)) return Vec4F32{0.3137f, 0.2863f, 0.2706f, 0.75f * v};
  return Vec4F32{0.1961f, 0.1882f, 0.1843f, 0.4f * v};
}

// A negative pane_spacing selects the default of 6; zero stays zero and is the case in which
// neighbouring panels share a border.
static f32 effective_spacing(Workspace *ws) { return ws->pane_spacing < 0 ? 6.f : ws->pane_spacing; }

//- The prominent tab's shape

void chrome_tab_shape_points(RectF32 rc, f32 radius, f32 lf, f32 rf, f32 flare_h, Vec2F32 out[CHROME_TAB_SHAPE_POINTS]) {
  f32 x0 = rc.x0, y0 = rc.y0, x1 = rc.x1, y1 = rc.y1;
  // The corner radius shrinks to half the shorter side so that the two top arcs cannot cross: a
  // tab 10 wide and 28 high asked for radius 7 gets 5. The inner max_of keeps an inverted
  // rectangle from giving a negative radius.
  f32 r = min_of(radius, max_of(0.f, min_of((x1 - x0) * 0.5f, (y1 - y0) * 0.5f)));
  // The flare may use just the height left under the corner arc: with height 10 and r = 5, a flare
  // of 7 is cut to 5.
  f32 l = min_of(flare_h, max_of(0.f, (y1 - y0) - r));
  const f32 step = 6.2831853f / 48;
  // Four quarter arcs of 13 points (angles in steps of 2 pi / 48, y pointing down).
  const f32 pi = 3.14159265f;
  struct Arc { f32 cx, cy, rx, ry, a0, dir; };
  Arc arcs[4] = {
    {x0 - lf, y1 - l, lf, l, 0.5f * pi, -1},   // left flare: (x0 - lf, y1) up to (x0, y1 - l)
    {x0 + r, y0 + r, r, r, pi, 1},             // top-left: (x0, y0 + r) to (x0 + r, y0)
    {x1 - r, y0 + r, r, r, 1.5f * pi, 1},      // top-right: (x1 - r, y0) to (x1, y0 + r)
    {x1 + rf, y1 - l, rf, l, pi, -1},          // right flare: (x1, y1 - l) out to (x1 + rf, y1)
  };
  u32 n = 0;
  for (u32 a = 0; a < 4; a += 1) {
    // Both ends of each arc are included, so 4 x 13 fills the 52 points exactly. The straight
    // sides are simply the gaps between one arc's last point and the next arc's first; these
    // points coincide when an arc has no straight part before it, and the drawing code skips such
    // segments.
    for (u32 k = 0; k <= 12; k += 1) {
      f32 angle = arcs[a].a0 + arcs[a].dir * step * (f32)k;
      out[n++] = Vec2F32{arcs[a].cx + arcs[a].rx * cosf(angle), arcs[a].cy + arcs[a].ry * sinf(angle)};
    }
  }
}

// Coincident points give a zero vector instead of a division by zero, so they add nothing to a
// normal.
static Vec2F32 unit(Vec2F32 v) {
  f32 len = sqrtf(v.x * v.x + v.y * v.y);
  return len > 1e-6f ? Vec2F32{v.x / len, v.y / len} : Vec2F32{0, 0};
}

void chrome_draw_tab_shape(RectF32 rc, f32 radius, f32 lf, f32 rf, f32 flare_h, Vec4F32 fill, Vec4F32 outline) {
  Vec2F32 p[CHROME_TAB_SHAPE_POINTS], nrm[CHROME_TAB_SHAPE_POINTS];
  chrome_tab_shape_points(rc, radius, lf, rf, flare_h, p);
  const u32 n = CHROME_TAB_SHAPE_POINTS;
  for (u32 i = 0; i < n; i += 1) {
    Vec2F32 a = i > 0 ? unit(Vec2F32{p[i].x - p[i - 1].x, p[i].y - p[i - 1].y}) : Vec2F32{0, 0};
    Vec2F32 b = i + 1 < n ? unit(Vec2F32{p[i + 1].x - p[i].x, p[i + 1].y - p[i].y}) : Vec2F32{0, 0};
    // The normal at a point is the averaged direction of its two segments turned by a quarter. The
    // path runs left to right with y down, so going up (0, -1) gives (-1, 0) and going right (1,
    // 0) gives (0, -1): outward in both cases.
    Vec2F32 sum = {a.x + b.x, a.y + b.y};
    // When the two directions cancel or both are zero there is nothing to turn, so the normal
    // falls back to straight up.
    if (sqrtf(sum.x * sum.x + sum.y * sum.y) < 1e-4f) nrm[i] = Vec2F32{0, -1};
    else nrm[i] = unit(Vec2F32{sum.y, -sum.x});
  }
  f32 y1 = rc.y1;
  for (u32 i = 0; i + 1 < n; i += 1) {
    Vec2F32 a = p[i], b = p[i + 1];
    if (fabsf(b.x - a.x) < 1e-4f && fabsf(b.y - a.y) < 1e-4f) continue;
    // The fill is a row of columns: each path segment is extended straight down to the tab's
    // bottom. Vertical segments give columns without width.
    draw_quad_bounds(a, b, Vec2F32{b.x, y1}, Vec2F32{a.x, y1}, fill);
  }
  for (u32 i = 0; i + 1 < n; i += 1) {
    Vec2F32 a = p[i], b = p[i + 1];
    if (fabsf(b.x - a.x) < 1e-4f && fabsf(b.y - a.y) < 1e-4f) continue;
    // The outline is a ribbon one unit thick lying 0.5 to 1.5 units outside the path. Neighbouring
    // segments share the normal at their common point, so the ribbon has no gaps at the bends.
    Vec2F32 ai = {a.x + nrm[i].x * 0.5f, a.y + nrm[i].y * 0.5f}, ao = {a.x + nrm[i].x * 1.5f, a.y + nrm[i].y * 1.5f};
    Vec2F32 bi = {b.x + nrm[i + 1].x * 0.5f, b.y + nrm[i + 1].y * 0.5f}, bo = {b.x + nrm[i + 1].x * 1.5f, b.y + nrm[i + 1].y * 1.5f};
    // At the flare tips the normal points almost straight up, which would leave the ribbon ending
    // above the bottom line. Pinning both corners to y1 makes the outline run into the body's top
    // border.
    if (i == 0) ai.y = ao.y = y1;
    if (i + 2 == n) bi.y = bo.y = y1;
    draw_quad_bounds(ao, bo, bi, ai, outline);
  }
}

//- Body borders

u32 chrome_panel_edge_blocked(Workspace *ws, Panel *panel, b32 left, f32 spans[CHROME_EDGE_SPANS_MAX][2]) {
  RectF32 body = panel->content_rect;
  f32 edge = left ? body.x0 : body.x1;
  u32 count = 0;
  // With spacing between panels, or for a closing panel, nothing is left out and the whole border
  // is drawn.
  if (effective_spacing(ws) != 0 || panel->closing) return 0;
  for (u32 i = 0; i < ws->panel_count && count < CHROME_EDGE_SPANS_MAX; i += 1) {
    Panel *other = &ws->panels[i];
    // This is the visibility below which chrome_draw_panel_tabs skips a panel when drawing them
    // all; a neighbour that is not drawn must not suppress this border.
    if (other == panel || other->closing || other->visibility.value <= 0.01f) continue;
    f32 opposite = left ? other->current_rect.x1 : other->current_rect.x0;
    if (fabsf(opposite - edge) > 0.5f) continue;
    // The two sides differ so that one of the touching panels draws the line. A right side yields
    // along the neighbour's whole height, a left side just along the neighbour's tab strip. With
    // two equal panels meeting at x = 400, the left panel's right border is dropped and the right
    // panel's left border remains.
    f32 a = left ? other->tab_strip_rect.y0 : other->current_rect.y0;
    f32 b = left ? other->tab_strip_rect.y1 : other->current_rect.y1;
    a = max_of(a, body.y0);
    b = min_of(b, body.y1);
    if (a >= b) continue;
    // Insertion sort by start. Spans may still overlap; chrome_draw_panel_edge copes with that.
    u32 k = count++;
    while (k > 0 && spans[k - 1][0] > a) {
      spans[k][0] = spans[k - 1][0];
      spans[k][1] = spans[k - 1][1];
      k -= 1;
    }
    spans[k][0] = a;
    spans[k][1] = b;
  }
  return count;
}

void chrome_draw_panel_edge(Workspace *ws, Panel *panel, b32 left, Vec4F32 color) {
  RectF32 body = panel->content_rect;
  // Both borders lie inside the body: with x1 = 400 the right one covers 399 to 400.
  f32 x = left ? floorf(body.x0) : floorf(body.x1) - 1;
  f32 spans[CHROME_EDGE_SPANS_MAX][2];
  u32 n = chrome_panel_edge_blocked(ws, panel, left, spans);
  f32 y = body.y0;
  // One round more than there are spans, the last drawing the tail down to the body's end. For a
  // body from 0 to 100 with spans 20-40 and 30-60 it draws 0-20 and 60-100.
  for (u32 i = 0; i <= n; i += 1) {
    f32 end = i < n ? spans[i][0] : body.y1;
    if (end > y) draw_rect(Vec4F32{x, y, x + 1, end}, color, 0, 0, 0);
    // max_of keeps y from moving back when a span ends inside an earlier one.
    if (i < n) y = max_of(y, spans[i][1]);
  }
}

//- Tabs

struct TabPaint {
  const ChromeStyle *st;
  Workspace *ws;
  Panel *panel;
  TabStripLayout *strip;
  f32 v;                     // the panel's visibility
  b32 reorder_source;        // the panel reorders its own dragged tab
  b32 shape_drawn;
  // Horizontal extent of the prominent shape including its flares; it has meaning while
  // shape_drawn is set.
  f32 shape_x0, shape_x1;
};

static b32 tab_is_prominent(TabPaint *tp, u32 e, Pane *pane) {
  // While the panel reorders its own tab, the dragged tab alone is prominent, whatever the active
  // index says. Otherwise source_index is compared, since active_tab counts the panel's panes and
  // not the strip's entries.
  if (tp->reorder_source) return tp->strip->dragged[e];
  return tp->strip->source_index[e] == tp->panel->active_tab || pane->id == tp->ws->focused_pane_id;
}

static Vec4F32 agent_dot_color(Pane *pane) {
  switch (pane->agent_state) {
    case 1: return Vec4F32{0.25f, 0.65f, 1.0f, 1.0f};
    case 2: return Vec4F32{0.95f, 0.26f, 0.21f, 1.0f};
    case 3: return Vec4F32{0.28f, 0.85f, 0.4f, 1.0f};
    case 0:
      // State 0 with agent_attention set shares the green of state 3.
      if (pane->agent_attention) return Vec4F32{0.28f, 0.85f, 0.4f, 1.0f};
      return Vec4F32{0.6f, 0.6f, 0.6f, 0.7f};
    default: return Vec4F32{0.6f, 0.6f, 0.6f, 0.7f};
  }
}

// Parts drop out as the tab narrows: at scale 1 the title needs more than 65 units, the close
// button more than 45 and the icon more than 40. A tab 50 wide thus shows icon and close button
// but no title.
static void draw_tab(TabPaint *tp, u32 e, Pane *pane, b32 prominent) {
  const ChromeStyle *st = tp->st;
  const Theme *t = &st->theme;
  f32 s = st->scale, v = tp->v;
  RectF32 strip = tp->strip->strip, body = tp->panel->content_rect;
  RectF32 tab = tp->strip->tabs[e];
  f32 x = tab.x0, w = rect_w(tab);
  f32 o = clamp_of(0.f, pane->tab_opacity.value, 1.f);
  RectF32 box = rect_make(x, strip.y0 + 4 * s, x + w, strip.y1 - 2 * s);
  b32 hovered = 0;
  if (prominent) {
    f32 lean = 0;
    if (tp->ws->panel_animations) {
      // Movement makes the flares uneven: a dragged tab leans by its offset, another by its spring
      // velocity, up to 4 units at scale 1. A dragged offset of 30 gives lean -2.4, hence flares
      // of 7 on the left and 9.4 on the right.
      if (tp->strip->dragged[e]) lean = clamp_of(-4 * s, -pane->tab_slot.offset.position * 0.08f, 4 * s);
      else lean = clamp_of(-4 * s, -pane->tab_slot.offset.velocity * 0.012f, 4 * s);
    }
    // A flare may not pass the body's edge, so a tab standing at the body's left edge has no left
    // flare.
    f32 lf = min_of(max_of(0.f, lean) + 7 * s, max_of(0.f, x - body.x0));
    f32 rf = min_of(max_of(0.f, -lean) + 7 * s, max_of(0.f, body.x1 - (x + w)));
    Vec4F32 border = panel_border_color(tp->ws, &tp->st->theme, tp->panel, v);
    // The shape reaches one unit into the body to cover the row of the top border, which joins it
    // to the content below.
    chrome_draw_tab_shape(rect_make(x, strip.y0 + 4 * s, x + w, body.y0 + 1), 7 * s, lf, rf, 7 * s,
                          alpha_of(t->bg, v * st->background_opacity * o), alpha_times(border, o));
    tp->shape_drawn = 1;
    tp->shape_x0 = x - lf;
    tp->shape_x1 = x + w + rf;
  } else if (inside(box, st->pointer)) {
    hovered = 1;
    draw_rect(v4(box), alpha_of(t->bg_light, v * 0.5f * o), 4 * s, 0, 1);
  }
  // A negative progress_value means no bar. The width is clamped to the full tab: 25 on a tab 104
  // wide at scale 1 gives a bar of 25.
  if (pane->progress_value >= 0) {
    f32 p = clamp_of(0.f, (f32)pane->progress_value / 100.f, 1.f);
    f32 bottom = prominent ? body.y0 + 1 : box.y1;
    f32 top = prominent ? bottom - 2.5f * s : bottom - 2 * s;
    if (prominent) bottom -= 0.5f * s;
    Vec4F32 c = pane->progress_state == 2 ? Vec4F32{0.95f, 0.25f, 0.25f, v * o} : Vec4F32{0.3f, 0.7f, 1.0f, v * o};
    draw_rect(Vec4F32{x + 2 * s, top, x + 2 * s + (w - 4 * s) * p, bottom}, c, s, 0, 1);
  }
  f32 cy = floorf((box.y0 + box.y1) * 0.5f);
  b32 dot = pane_tab_shows_agent_dot(pane->agent_state, pane->agent_attention);
  if (dot) {
    Vec4F32 c = agent_dot_color(pane);
    draw_rect(Vec4F32{x + 4 * s, cy - 2.5f * s, x + 9 * s, cy + 2.5f * s}, alpha_times(c, v * o), 2.5f * s, 0, 1);
  }
  f32 k = dot ? 18 * s : 8 * s;
  f32 icon_alpha = prominent ? o : o * (hovered ? 1.f : 0.75f);
  if (w > 40 * s) {
    f32 q = floorf(16 * s + 0.5f);
    f32 ix = floorf(x + k - s), iy = floorf((box.y0 + box.y1 - q) * 0.5f);
    RectF32 square = rect_make(ix, iy, ix + q, iy + q);
    ChromeIcon icon = {};
    if (st->icon_lookup) icon = st->icon_lookup(st->icon_context, pane);
    // The badge stands in whenever there is no lookup, no texture or no draw callback. The linear
    // sampler is pushed for the icon alone and must be popped again.
    if (icon.texture && st->icon_draw) {
      draw_push_sampler_linear();
      st->icon_draw(square, icon, Vec4F32{1, 1, 1, icon_alpha});
      draw_pop_sampler();
    } else {
      settings_draw_badge(square, pane_shell_badge(pane), pane_shell_color(pane), st->text_font, s, icon_alpha);
    }
  }
  RectF32 close = tp->strip->close[e];
  f32 ccx = (close.x0 + close.x1) * 0.5f, ccy = (close.y0 + close.y1) * 0.5f;
  // Hover and highlight use a fixed 18-unit square, scaled, around the centre of the layout's
  // close rectangle, not that rectangle itself.
  RectF32 hover_box = rect_make(ccx - 9 * s, ccy - 9 * s, ccx + 9 * s, ccy + 9 * s);
  b32 close_hovered = inside(hover_box, st->pointer);
  if (w > 65 * s) {
    f32 size = floorf(11 * s);
    f32 tx = floorf(x + pane_tab_title_left(s, dot));
    char buffer[CHROME_FIT_BUFFER];
    f32 room = x + w - pane_tab_title_right_reserve(s) - tx;
    String8 title = chrome_fit_text(st->text_font, size, pane->display_title, max_of(0.f, room), buffer);
    ChromeFontMetrics m = chrome_text()->metrics(st->text_font, size);
    Vec4F32 c = (prominent || hovered) ? t->fg : t->fg_dim;
    if (title.size) chrome_text()->draw(st->text_font, size, Vec2F32{tx, floorf((m.ascent - m.descent) * 0.5f + (box.y0 + box.y1) * 0.5f)}, alpha_times(c, o), title);
  }
  if (w > 45 * s) {
    // A hovered ordinary tab already has a bg_light box behind it, so its close highlight uses
    // bg_dark to stand out.
    if (close_hovered) draw_rect(v4(hover_box), prominent ? t->bg_light : t->bg_dark, 4 * s, 0, 1);
    if (prominent || hovered || close_hovered) {
      chrome_draw_close_glyph(st->icon_font, 8.5f * s, hover_box, alpha_times(close_hovered ? t->fg : t->fg_dim, o));
    }
  }
  if (!prominent) {
    u32 next = tp->strip->source_index[e] + 1;
    // No separator after the panel's last pane or next to the active tab, whose shape already
    // divides them: index 1 of 4 gets a line when tab 3 is active, but none when tab 2 is.
    if (next < tp->panel->pane_count && next != tp->panel->active_tab) {
      draw_rect(Vec4F32{x + w + s, strip.y0 + 10 * s, x + w + 2 * s, strip.y1 - 8 * s}, Vec4F32{1, 1, 1, 0.08f}, 0, 0, 0);
    }
  }
}

static void draw_strip_buttons(TabPaint *tp) {
  const ChromeStyle *st = tp->st;
  const Theme *t = &st->theme;
  f32 s = st->scale, g = floorf(12 * s);
  TabStripLayout *l = tp->strip;
  char glyph[8];
  if (l->overflow) {
    // Tabs may run under the scroll buttons, so this background has to be painted after them.
    draw_rect(Vec4F32{l->scroll_left.x0, l->strip.y0, l->scroll_right.x1, l->strip.y1}, t->bg, 0, 0, 1);
    RectF32 buttons[2] = {l->scroll_left, l->scroll_right};
    u32 glyphs[2] = {ChromeGlyph_CaretLeft, ChromeGlyph_CaretRight};
    for (u32 i = 0; i < 2; i += 1) {
      b32 hot = inside(buttons[i], st->pointer);
      if (hot) draw_rect(v4(buttons[i]), t->bg_light, 3 * s, 0, 1);
      chrome_draw_text_centered(st->icon_font, g, buttons[i], hot ? t->fg : t->fg_dim, chrome_glyph_text(glyphs[i], glyph));
    }
  }
  Vec4F32 clip = v4(l->strip);
  // On overflow the new-tab group must stay left of the scroll buttons, as
  // chrome_collect_hit_regions also cuts it; max_of keeps the clip from inverting.
  if (l->overflow) clip.z = max_of(l->strip.x0, l->scroll_left.x0);
  Vec4F32 outer = draw_top_clip();
  // Intersecting with the current clip keeps the buttons within the region the caller pushed. A
  // top clip without width is taken as no clip.
  if (outer.z > outer.x) clip = clamp_rect(rect_make(clip.x, clip.y, clip.z, clip.w), outer);
  draw_push_clip(clip);
  b32 hot_new = inside(l->new_tab, st->pointer), hot_launch = inside(l->launcher, st->pointer);
  if (hot_new) {
    // draw_rect takes a single radius, so it gets 0 and two corners are set on the returned
    // instance; the launcher rounds the other two, leaving the side between the buttons square.
    RectInstance *r = draw_rect(v4(l->new_tab), t->bg_light, 0, 0, 1);
    r->corner_radii_px.x = r->corner_radii_px.y = 4 * s;
  }
  if (hot_launch) {
    RectInstance *r = draw_rect(v4(l->launcher), t->bg_light, 0, 0, 1);
    r->corner_radii_px.z = r->corner_radii_px.w = 4 * s;
  }
  draw_rect(Vec4F32{l->new_tab.x1, l->strip.y0 + 8 * s, l->new_tab.x1 + s, l->strip.y1 - 8 * s}, Vec4F32{1, 1, 1, 0.1f}, 0, 0, 0);
  chrome_draw_text_centered(st->icon_font, g, l->new_tab, hot_new ? t->fg : t->fg_dim, chrome_glyph_text(ChromeGlyph_Plus, glyph));
  chrome_draw_text_centered(st->icon_font, 9 * s, l->launcher, hot_launch ? t->fg : t->fg_dim, chrome_glyph_text(ChromeGlyph_CaretDown, glyph));
  draw_pop_clip();
}

static void draw_body_borders(TabPaint *tp, Vec4F32 border, b32 top_line) {
  RectF32 body = tp->panel->content_rect;
  if (top_line) {
    if (tp->shape_drawn) {
      // The top line is drawn in two pieces around the shape: a body from 0 to 400 with a shape
      // from 93 to 207 gets 0-93 and 207-400. The min_of and max_of hold the pieces inside the
      // body when the shape lies partly outside it.
      if (tp->shape_x0 > body.x0) draw_rect(Vec4F32{body.x0, body.y0, min_of(tp->shape_x0, body.x1), body.y0 + 1}, border, 0, 0, 0);
      if (tp->shape_x1 < body.x1) draw_rect(Vec4F32{max_of(tp->shape_x1, body.x0), body.y0, body.x1, body.y0 + 1}, border, 0, 0, 0);
    } else {
      draw_rect(Vec4F32{body.x0, body.y0, body.x1, body.y0 + 1}, border, 0, 0, 0);
    }
  }
  chrome_draw_panel_edge(tp->ws, tp->panel, 1, border);
  chrome_draw_panel_edge(tp->ws, tp->panel, 0, border);
  draw_rect(Vec4F32{body.x0, body.y1 - 1, body.x1, body.y1}, border, 0, 0, 0);
}

void chrome_draw_panel_tabs(Workspace *ws, const ChromeStyle *st, Vec4F32 clip, u32 only_panel_id) {
  if (!ws) return;
  if (ws->zoomed_pane_id) {
    // Calls for a single panel draw nothing here, so the mark is not painted once more per panel.
    if (only_panel_id == 0 || only_panel_id == (u32)-1) chrome_draw_zoom_mark(ws, st, clip);
    return;
  }
  f32 s = st->scale;
  RectF32 A = ws->layout.content;
  if (st->show_tabs && (only_panel_id == 0 || only_panel_id == (u32)-1)) {
    Vec4F32 band = {max_of(A.x0, clip.x), max_of(A.y0, clip.y), min_of(A.x1, clip.z), min_of(A.y0 + floorf(32 * s), clip.w)};
    if (!rect_empty(band)) draw_rect(band, chrome_color(&st->theme, st->background_opacity * 0.85f), 0, 0, 0);
  }
  TabStripLayout strip;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (only_panel_id && panel->id != only_panel_id) continue;
    if (panel->pane_count == 0) continue;
    f32 v = only_panel_id ? 1.f : panel->visibility.value;
    if (v <= 0.01f) continue;
    if (panel->current_rect.x1 < clip.x - 20 || panel->current_rect.x0 > clip.z + 20) continue;
    TabPaint tp = {};
    tp.st = st;
    tp.ws = ws;
    tp.panel = panel;
    tp.strip = &strip;
    tp.v = v;
    Vec4F32 border = panel_border_color(ws, &st->theme, panel, v);
    RectF32 body = panel->content_rect;
    if (!st->show_tabs) {
      // The layout is reused from panel to panel, so it is cleared here. shape_drawn stays 0,
      // which gives an unbroken top line.
      memset(&strip, 0, sizeof(strip));
      draw_body_borders(&tp, border, 1);
      continue;
    }
    RectF32 sr = panel->tab_strip_rect;
    // A resting strip at the content's top already has the shared band behind it. A strip that is
    // closing, zooming or placed lower cannot rely on that and paints its own.
    b32 own_background = panel->closing || fabsf(panel->zoom.position - 1) > 0.005f || fabsf(sr.y0 - A.y0) > 0.5f;
    if (own_background) {
      Vec4F32 r = clamp_rect(sr, clip);
      if (!rect_empty(r)) draw_rect(r, chrome_color(&st->theme, st->background_opacity * 0.85f * v), 0, 0, 0);
    }
    if (effective_spacing(ws) != 0 && sr.x0 > A.x0 + 0.5f) {
      Vec4F32 r = clamp_rect(rect_make(sr.x0, sr.y0, sr.x0 + 1, sr.y1), clip);
      if (!rect_empty(r)) draw_rect(r, alpha_times(border, 0.6f), 0, 0, 0);
    }
    // One row of the body is included so that the prominent tab can cover the top border's row.
    Vec4F32 strip_clip = clamp_rect(rect_make(sr.x0, sr.y0, sr.x1, body.y0 + 1), clip);
    if (!rect_empty(strip_clip)) {
      draw_push_clip(strip_clip);
      tabs_layout(&strip, ws, panel, s);
      TabDragState *drag = &ws->tab_drag;
      tp.reorder_source = drag->state == 1 && drag->zone == DockZone_Strip && drag->target_panel_id == panel->id &&
                          drag->source_panel_id == panel->id;
      // Prominent tabs wait for the second pass, so that their flares lie over the neighbouring
      // tabs.
      for (u32 pass = 0; pass < 2; pass += 1) {
        for (u32 e = 0; e < strip.count; e += 1) {
          // A dragged tab is drawn in the strip just while its own panel reorders it.
          if (strip.dragged[e] && !tp.reorder_source) continue;
          Pane *pane = workspace_find_pane(ws, strip.pane_ids[e]);
          if (!pane) continue;
          b32 prominent = tab_is_prominent(&tp, e, pane);
          if ((u32)prominent != pass) continue;
          draw_tab(&tp, e, pane, prominent);
        }
      }
      draw_strip_buttons(&tp);
      draw_pop_clip();
    }
    // Runs after the strip's clip is popped, since the borders extend down the whole body.
    draw_body_borders(&tp, border, 1);
  }
}
