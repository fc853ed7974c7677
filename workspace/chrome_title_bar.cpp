// The title bar's four window buttons on their curved backdrop, and the session
// label shown after a switch between sessions.
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Draws the window buttons and the session label in immediate mode, back to front, from the style
// and input passed in, keeping no state between calls. For the title bar, the backdrop goes down
// first, then the hover boxes, then the symbols on top. The label is a pill that fades and slides
// with its visibility, and its text lives in scratch memory until it has been drawn.
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static Vec4F32 alpha_of(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
// The right and bottom edges are outside, so a pointer on the border of two touching buttons
// hovers just one.
static b32 inside(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

// When the theme's two backgrounds nearly match, their channel differences adding up to less than
// 0.02, bg is lightened a little so the chrome still stands out: 0.10 becomes 0.145.
Vec4F32 chrome_color(const Theme *t, f32 alpha) {
  f32 diff = fabsf(t->bg_dark.x - t->bg.x) + fabsf(t->bg_dark.y - t->bg.y) + fabsf(t->bg_dark.z - t->bg.z);
  if (diff < 0.02f) return Vec4F32{t->bg.x + 0.045f, t->bg.y + 0.045f, t->bg.z + 0.05f, alpha};
  return alpha_of(t->bg_dark, alpha);
}

// The backdrop's left edge at height y: a quarter circle at the top, then a
// straight line that leans left by `slope` per pixel.
static f32 bar_edge_x(f32 y, f32 cx, f32 cy, f32 r, f32 slope) {
  f32 k = 1.0f / sqrtf(1 + slope * slope);
  // Below yt the line takes over where it is tangent to the circle, so the edge has no kink. With
  // slope 0.75 and r 5, k is 0.8 and yt is cy + 3; both branches give cx + 4 there.
  f32 yt = cy + slope * r * k;
  if (y <= yt) {
    f32 dy = min_of(y - cy, r);
    return cx + sqrtf(max_of(0.f, r * r - dy * dy));
  }
  return cx + r * k - slope * (y - yt);
}

static void draw_button_backdrop(const ChromeStyle *st, RectF32 c, f32 h, f32 d) {
  f32 s = st->scale;
  f32 r = floorf(4 * s);
  // Leans 12 scaled pixels over the full height; h must be above zero, which the caller checks.
  f32 slope = floorf(12 * s) / h;
  Vec4F32 fill = chrome_color(&st->theme, min_of(1.f, st->background_opacity + 0.08f));
  f32 cx = c.x1 - 4 * d - r, cy = c.y0 + r;
  // One rectangle fills everything from here rightwards, and the rows below add only what lies
  // left of it, so the translucent fill is not laid down twice.
  f32 solid = cx + 1;
  draw_rect(Vec4F32{solid, c.y0, c.x1, c.y0 + h}, fill, 0, 0, 0);
  Vec4F32 line = st->theme.border_inactive;
  f32 line_alpha = min_of(1.f, st->background_opacity + 0.15f) * 0.8f;
  f32 half = max_of(1.f, floorf(s)) * 0.5f;
  u32 rows = (u32)ceilf(h);
  for (u32 row = 0; row < rows; row += 1) {
    f32 y = c.y0 + (f32)row, yc = y + 0.5f;
    f32 x = r > 0 ? bar_edge_x(yc, cx, cy, r, slope) : cx - slope * (yc - c.y0);
    f32 px = floorf(x);
    if (px + 1 < solid) draw_rect(Vec4F32{px + 1, y, solid, y + 1}, fill, 0, 0, 0);
    // The edge pixel is filled by the share of it right of x: at x = 10.3, pixel 10 gets 70% and
    // full fill starts at 11.
    f32 edge_alpha = fill.w * (1 - (x - px));
    if (edge_alpha > 0.01f && px < solid) draw_rect(Vec4F32{px, y, px + 1, y + 1}, alpha_of(fill, edge_alpha), 0, 0, 0);
    // Spreads the border over the pixels it overlaps. With half 0.5 and x = 10.3 it spans 9.8 to
    // 10.8, giving pixel 9 a cover of 0.2 and pixel 10 a cover of 0.8.
    for (f32 bx = floorf(x - half); bx <= floorf(x + half); bx += 1) {
      f32 cover = min_of(bx + 1, x + half) - max_of(bx, x - half);
      if (cover > 0.01f) draw_rect(Vec4F32{bx, y, bx + 1, y + 1}, alpha_of(line, line_alpha * cover), 0, 0, 0);
    }
  }
}

void chrome_draw_title_bar(const ChromeStyle *st, RectF32 c, f32 h, u32 unread_alerts, b32 maximized) {
  if (!st->show_window_controls) return;
  f32 s = st->scale, d = floorf(40 * s);
  // The backdrop is sized from d, not from the rectangles in b, so a change to the button width
  // has to be made in both places.
  RectF32 b[4];
  chrome_button_rects(c, s, h, b);
  if (h > 0) draw_button_backdrop(st, c, h, d);
  const Theme *t = &st->theme;
  b32 hover[4];
  for (u32 i = 0; i < 4; i += 1) {
    hover[i] = inside(b[i], st->pointer);
    if (!hover[i]) continue;
    RectF32 box = rect_make(b[i].x0 + floorf(3 * s), b[i].y0 + floorf(4 * s), b[i].x1 - floorf(3 * s), b[i].y1 - floorf(4 * s));
    Vec4F32 color = i == 3 ? Vec4F32{0.91f, 0.15f, 0.2f, 0.9f} : t->bg_light;
    draw_rect(v4(box), color, floorf(5 * s), 0, 1);
  }
  char glyph[8];
  chrome_draw_text_centered(st->icon_font, 15 * s, b[0], hover[0] ? t->fg : t->fg_dim, chrome_glyph_text(ChromeGlyph_Sidebar, glyph));
  if (unread_alerts) {
    f32 dx = floorf(5 * s + floorf((b[0].x0 + b[0].x1) * 0.5f));
    f32 dy = floorf(floorf((b[0].y0 + b[0].y1) * 0.5f) - 6 * s);
    f32 half = max_of(2.f, floorf(2.5f * s));
    draw_rect(Vec4F32{dx - half, dy - half, dx + half, dy + half}, t->ansi[3], 2 * s, 0, 1);
  }
  f32 mx = floorf((b[1].x0 + b[1].x1) * 0.5f), my = floorf((b[1].y0 + b[1].y1) * 0.5f);
  draw_rect(Vec4F32{mx - 5 * s, my, mx + 5 * s, my + 1.2f * s}, hover[1] ? t->fg : t->fg_dim, 0, 0, 1);
  f32 zx = floorf((b[2].x0 + b[2].x1) * 0.5f), zy = floorf((b[2].y0 + b[2].y1) * 0.5f);
  Vec4F32 zc = hover[2] ? t->fg : t->fg_dim;
  // Maximized shows two overlapping outlines, 8 scaled pixels wide and offset by 3 each way;
  // otherwise there is a single outline of 10.
  if (maximized) {
    draw_rect(Vec4F32{zx - 2.5f * s, zy - 5.5f * s, zx + 5.5f * s, zy + 2.5f * s}, zc, 0, 1, 1);
    draw_rect(Vec4F32{zx - 5.5f * s, zy - 2.5f * s, zx + 2.5f * s, zy + 5.5f * s}, zc, 0, 1, 1);
  } else {
    draw_rect(Vec4F32{zx - 5 * s, zy - 5 * s, zx + 5 * s, zy + 5 * s}, zc, 0, 1, 1);
  }
  chrome_draw_close_glyph(st->icon_font, 10 * s, b[3], hover[3] ? Vec4F32{1, 1, 1, 1} : t->fg_dim);
}

//- Session label

static b32 label_name_is_default(String8 name) {
  // Any name that begins with "Session " counts as default, so "Session 3" is left out of the
  // label. The size test comes first to keep memcmp within the name.
  return name.size == 0 || str8_matches(name, str8_lit("Main Workspace"), 0) || str8_matches(name, str8_lit("New Session"), 0) ||
         (name.size >= 8 && memcmp(name.str, "Session ", 8) == 0);
}

String8 chrome_workspace_label_text(Arena *arena, u32 index, u32 count, String8 name) {
  if (label_name_is_default(name)) return str8_printf(arena, "Workspace %u / %u", index + 1, count);
  return str8_printf(arena, "Workspace %u / %u  \xC2\xB7  %.*s", index + 1, count, str8_varg(name));
}

void chrome_draw_workspace_label(const ChromeLabelInput *label, RectF32 r, const ChromeStyle *st) {
  if (label->session_count < 2 || label->visibility <= 0.005f) return;
  f32 v = clamp_of(0.f, label->visibility, 1.f), s = st->scale;
  // An index out of range falls back to the first session, so the label cannot read "Workspace 4 /
  // 3".
  u32 index = label->active_index < label->session_count ? label->active_index : 0;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 text = chrome_workspace_label_text(scratch.arena, index, label->session_count, label->name);
  f32 size = floorf(11.5f * s);
  f32 t = floorf(6 * s), u = floorf(14 * s), p = floorf(8 * s), H = floorf(28 * s) / 2;
  // The pill rises 8 scaled pixels as it fades in: at scale 1 with r.y1 = 600, cy goes from 574 at
  // v = 0 to 566 at v = 1.
  f32 cx = floorf((r.x0 + r.x1) * 0.5f), cy = floorf(r.y1 - 34 * s + (1 - v) * 8 * s);
  // Padding on both sides, dot, gap and text; the dot and text positions below use the same terms
  // and must change with this sum.
  f32 W = floorf(2 * u + t + p + chrome_text_width(st->text_font, size, text));
  Vec4F32 pill = {cx - W / 2, cy - H, cx + W / 2, cy + H};
  draw_rect(Vec4F32{pill.x - 2 * s, pill.y - 2 * s + 3 * s, pill.z + 2 * s, pill.w + 2 * s + 3 * s}, Vec4F32{0, 0, 0, 0.38f * v}, H, 0, H);
  draw_blur(pill, 14, H);
  draw_rect(pill, Vec4F32{0.08f, 0.09f, 0.11f, 0.88f * v}, H, 0, 1);
  draw_rect(pill, Vec4F32{1, 1, 1, 0.13f * v}, H, 1, 1);
  // A session colour with almost no alpha counts as unset, and the theme's cursor colour stands
  // in.
  Vec4F32 dot = label->session_color.w > 0.01f ? label->session_color : st->theme.cursor;
  f32 dx = pill.x + u, dy = floorf(cy - t / 2);
  draw_rect(Vec4F32{dx, dy, dx + t, dy + t}, alpha_of(dot, 0.95f * v), t / 2, 0, 1);
  ChromeFontMetrics m = chrome_text()->metrics(st->text_font, size);
  Vec2F32 at = {pill.x + u + t + p, floorf((m.ascent - m.descent) * 0.5f + (pill.y + pill.w) * 0.5f)};
  chrome_text()->draw(st->text_font, size, at, alpha_of(st->theme.fg, 0.95f * v), text);
  scratch_end(scratch);
}
