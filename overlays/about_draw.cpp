// About card: the card, its close button, the main page and the licences page,
// drawn into the current draw bucket; the hit rectangles are recorded here for
// the next events.
#include "overlays/about.h"
#include "workspace/chrome.h"
#include "session/update_checker.h"
#include "qor_core/draw/draw.h"
#include <math.h>
#include <stdio.h>

static const Vec4F32 about_amber = {0.961f, 0.62f, 0.043f, 1.0f};
enum : u32 {
  AboutGlyph_Close = 0xE4F6,
  AboutGlyph_CaretLeft = 0xE138,
  AboutGlyph_CaretRight = 0xE13A,
};

// What the drawing helpers share for one frame. about_draw fills it after stepping the springs;
// lengths in the helpers are multiplied by `s`, and `alpha` is the card's current opacity.
struct AboutPaint {
  AboutState *about;
  const Theme *theme;
  FontTag font, icon;
  f32 s, alpha;
  Vec2F32 pointer;
  u32 count;
  const AboutComponent *components;
};

static Vec4F32 fade(f32 r, f32 g, f32 b, f32 a) { return Vec4F32{r, g, b, a}; }
// The last two components are the right and bottom edges, not a width and height. push_clip_within
// relies on the same layout.
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
// Uses the same half-open edges as about_inside, so what lights up is what a click would hit.
static b32 hovered(const AboutPaint *p, RectF32 r) {
  return p->pointer.x >= r.x0 && p->pointer.x < r.x1 && p->pointer.y >= r.y0 && p->pointer.y < r.y1;
}
static f32 text_width(FontTag font, f32 size, String8 text) { return chrome_text_width(font, size, text); }
// Centres the span from ascent to descent on cy. With ascent 10, descent 2 and cy 20 the baseline
// is 24 and the text covers 14 to 26. Rounding down puts it on a whole pixel.
static f32 baseline_centred(FontTag font, f32 size, f32 cy) {
  ChromeFontMetrics m = chrome_text()->metrics(font, size);
  return floorf(cy + (m.ascent - m.descent) / 2);
}
static void text(FontTag font, f32 size, f32 x, f32 y, Vec4F32 color, String8 t) { chrome_text()->draw(font, size, Vec2F32{x, y}, color, t); }
static String8 glyph(u32 codepoint, char *buffer) { return chrome_glyph_text(codepoint, buffer); }

// Intersects a clip with the current one (a zero rectangle is no clip).
static void push_clip_within(Vec4F32 r) {
  Vec4F32 top = draw_top_clip();
  if (top.z > top.x && top.w > top.y) r = Vec4F32{fmaxf(r.x, top.x), fmaxf(r.y, top.y), fminf(r.z, top.z), fminf(r.w, top.w)};
  // Rectangles that do not overlap would give a right edge left of the left one; this makes the
  // clip empty instead of negative.
  if (r.z < r.x) r.z = r.x;
  if (r.w < r.y) r.w = r.y;
  draw_push_clip(r);
}

// `primary` marks the Close button, which has the amber frame even without the pointer over it;
// hovering then changes only its fill.
static void about_draw_button(const AboutPaint *p, RectF32 r, String8 label, b32 hover, f32 size, b32 primary) {
  f32 a = p->alpha, s = p->s;
  Vec4F32 fill = primary ? fade(0.24f, 0.14f, 0.04f, a * 0.95f) : fade(0.12f, 0.12f, 0.14f, a * 0.72f);
  if (hover) fill = primary ? fade(0.34f, 0.19f, 0.05f, a * 0.98f) : fade(0.18f, 0.17f, 0.16f, a * 0.9f);
  draw_rect(v4(r), fill, 5 * s, 0, 1);
  draw_rect(v4(r), hover || primary ? about_amber : fade(0.2f, 0.2f, 0.23f, a * 0.72f), 5 * s, 1, 1);
  f32 w = text_width(p->font, size * s, label);
  f32 x = floorf((r.x0 + r.x1 - w) / 2);
  text(p->font, size * s, x, baseline_centred(p->font, size * s, (r.y0 + r.y1) / 2),
       hover || primary ? Vec4F32{1, 0.98f, 0.95f, a} : p->theme->fg, label);
}

// The main page's texts, one line each, with their sizes (before scaling).
struct AboutLine {
  f32 size;
  const char *text;
};
// about_draw_main_page picks these by index, so their order matters. The last one shares its place
// with the update check's outcome.
static const AboutLine about_main_lines[] = {
  {13, "A fast, local-first terminal for Windows."},
  {10, "Direct3D 11 rendering, DirectWrite typography, and Velto's own VT terminal emulation."},
  {8.5f, "Direct3D 11  /  DirectWrite  /  Velto VT  /  Unicode"},
  {9, "Made by the Velto developers, with thanks to the projects listed in the licenses."},
};
static const char *about_licences_line = "Read the complete notices for all %u bundled components.";

// The main page's buttons: label and least width, placed left to right.
struct AboutButton {
  const char *label;
  f32 least;
};
// The order is tied to `button_hits` in about_draw_main_page, and index 1 is the button that can
// be left out.
static const AboutButton about_buttons[] = {{"Website", 76}, {"GitHub", 68}, {"Check updates", 104}};

// Measures the label with 12 units of padding on each side. At scale 1 a 50-wide label needs 74,
// so "Website" gets its least width of 76, while a 60-wide one gets 84.
static f32 about_button_width(const AboutPaint *p, u32 i) {
  return fmaxf(about_buttons[i].least * p->s, ceilf(text_width(p->font, 9.5f * p->s, str8_cstring(about_buttons[i].label)) + 24 * p->s));
}

// The width the main page needs to show its texts whole in the font it draws
// them with (a fallback UI font runs wider than the one the card was made for).
static f32 about_main_width(const AboutPaint *p) {
  f32 s = p->s, widest = 0;
  for (const AboutLine &l : about_main_lines) widest = fmaxf(widest, text_width(p->font, l.size * s, str8_cstring(l.text)));
  char line[160];
  // Formatted just as the page shows it, because the component count changes the width of the
  // line.
  snprintf(line, sizeof(line), about_licences_line, p->count);
  char g[8];
  f32 open = text_width(p->font, 9.5f * s, str8_lit("Open")) + text_width(p->icon, 10 * s, glyph(AboutGlyph_CaretRight, g));
  // Mirrors the licences box: 14 of left padding, the text, a gap of 24, then "Open" and its caret
  // with the 6 between them and the 16 to the right edge. A change to that layout must be repeated
  // here.
  widest = fmaxf(widest, 14 * s + text_width(p->font, 9 * s, str8_cstring(line)) + 24 * s + open + 22 * s);
  f32 buttons = 0;
  // The GitHub button is counted even when it is not shown, so the card's width does not depend on
  // it.
  for (u32 i = 0; i < array_count(about_buttons); i += 1) buttons += about_button_width(p, i) + 8 * s;
  // 24 is the least gap before the Close button, which is 66 wide.
  widest = fmaxf(widest, buttons + 24 * s + 66 * s);
  // Adds the margins of 28 on both sides.
  return ceilf(widest + 56 * s);
}

// Draws back to front: the dimmed window, the shadow, the card, its outline and the close button.
// It returns the scaled rectangle, from which the pages take all their positions.
static RectF32 about_draw_card(AboutPaint *p, RectF32 area) {
  AboutState *about = p->about;
  f32 s = p->s, a = p->alpha;
  f32 cx = (area.x0 + area.x1) / 2, cy = (area.y0 + area.y1) / 2;
  b32 licences = about->page == 1;
  f32 want = licences ? 760 * s : fmaxf(620 * s, about_main_width(p));
  // In a small window the card shrinks to leave 12 units free on each side.
  f32 w = fminf(want, rect_w(area) - 24 * s);
  f32 h = fminf((licences ? 500 : 350) * s, rect_h(area) - 24 * s);
  f32 k = about->scale.position;
  RectF32 c = {floorf(cx - w / 2), floorf(cy - h / 2), floorf(cx + w / 2), floorf(cy + h / 2)};
  // Scales the edges about the centre. A 620-wide card centred at 500 spans 190 to 810, and at
  // 0.92 it spans 214.8 to 785.2. Only the frame scales; the texts keep their size.
  c = RectF32{(c.x0 - cx) * k + cx, (c.y0 - cy) * k + cy, (c.x1 - cx) * k + cx, (c.y1 - cy) * k + cy};
  // The scaled rectangle is recorded, so clicks match the card as drawn even while it grows.
  about->hits.card = c;
  draw_rect(v4(area), fade(0, 0, 0, a * 0.6f), 0, 0, 1);
  // The shadow is 14 units larger than the card and 16 lower, and has to be drawn first to lie
  // beneath it.
  draw_rect(Vec4F32{c.x0 - 14 * s, c.y0 - 14 * s + 16 * s, c.x1 + 14 * s, c.y1 + 14 * s + 16 * s}, fade(0, 0, 0, a * 0.68f), 12 * s, 0,
            26 * s);
  draw_rect(v4(c), fade(0.055f, 0.055f, 0.065f, a * 0.97f), 10 * s, 0, 1);
  draw_rect(v4(c), fade(0.2f, 0.2f, 0.23f, a * 0.82f), 10 * s, 1, 1);
  // The title bar's close button.
  RectF32 x = {c.x1 - 39 * s, c.y0 + 14 * s, c.x1 - 15 * s, c.y0 + 38 * s};
  about->hits.close = x;
  b32 hover = hovered(p, x);
  draw_rect(v4(x), hover ? fade(0.35f, 0.12f, 0.14f, a * 0.9f) : fade(0.12f, 0.12f, 0.14f, a * 0.7f), 4 * s, 0, 1);
  char g[8];
  text(p->icon, 11 * s, x.x0 + 7.5f * s, baseline_centred(p->icon, 11 * s, (x.y0 + x.y1) / 2),
       hover ? Vec4F32{0.98f, 0.45f, 0.5f, a} : p->theme->fg_dim, glyph(AboutGlyph_Close, g));
  return c;
}

// Positions run down from the logo's top left corner, while the credit line and the buttons are
// measured up from the card's bottom edge.
static void about_draw_main_page(AboutPaint *p, RectF32 c) {
  AboutState *about = p->about;
  f32 s = p->s, a = p->alpha;
  const Theme *t = p->theme;
  f32 x = c.x0 + 28 * s, y = c.y0 + 28 * s;
  RectF32 logo = {x, y, x + 42 * s, y + 42 * s};
  draw_rect(v4(logo), fade(0.24f, 0.14f, 0.04f, a * 0.95f), 8 * s, 0, 1);
  draw_rect(v4(logo), about_amber, 8 * s, 1, 1);
  text(p->font, 14 * s, x + 9 * s, baseline_centred(p->font, 14 * s, (logo.y0 + logo.y1) / 2), about_amber, str8_lit(">_"));
  text(p->font, 20 * s, x + 57 * s, y + 25 * s, t->fg, str8_lit("Velto"));
  text(p->font, 9.5f * s, x + 58 * s, y + 42 * s, about_amber, str8_lit(UPDATE_BUILTIN_VERSION));
  text(p->font, about_main_lines[0].size * s, x, y + 80 * s, t->fg, str8_cstring(about_main_lines[0].text));
  text(p->font, about_main_lines[1].size * s, x, y + 104 * s, t->fg_dim, str8_cstring(about_main_lines[1].text));
  text(p->font, about_main_lines[2].size * s, x, y + 131 * s, about_amber, str8_cstring(about_main_lines[2].text));

  RectF32 box = {x, y + 152 * s, c.x1 - 28 * s, y + 208 * s};
  about->hits.licences_box = box;
  b32 on_box = hovered(p, box);
  draw_rect(v4(box), on_box ? fade(0.21f, 0.16f, 0.09f, a * 0.92f) : fade(0.11f, 0.11f, 0.13f, a * 0.82f), 7 * s, 0, 1);
  draw_rect(v4(box), on_box ? about_amber : fade(0.2f, 0.2f, 0.23f, a * 0.72f), 7 * s, 1, 1);
  text(p->font, 10.5f * s, box.x0 + 14 * s, box.y0 + 20 * s, t->fg, str8_lit("Open-source licenses"));
  // Holds the formatted line only until it has been drawn.
  ArenaScope scratch = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 all = str8_printf(scratch.arena, about_licences_line, p->count);
  text(p->font, 9 * s, box.x0 + 14 * s, box.y0 + 38 * s, t->fg_dim, all);
  char g[8];
  String8 caret = glyph(AboutGlyph_CaretRight, g);
  f32 open_w = text_width(p->font, 9.5f * s, str8_lit("Open")), caret_w = text_width(p->icon, 10 * s, caret);
  // Laid out from the right: 16 of padding, the caret, a gap of 6, then the word "Open".
  f32 open_x = box.x1 - 16 * s - caret_w - 6 * s - open_w;
  Vec4F32 open_color = on_box ? about_amber : t->fg;
  f32 box_cy = (box.y0 + box.y1) / 2;
  text(p->font, 9.5f * s, open_x, baseline_centred(p->font, 9.5f * s, box_cy), open_color, str8_lit("Open"));
  text(p->icon, 10 * s, open_x + open_w + 6 * s, baseline_centred(p->icon, 10 * s, box_cy), open_color, caret);
  arena_scope_end(scratch);

  // The update check's outcome, when there is one, stands where the credit line is.
  if (about->update_line_len) {
    // Unlike the fixed texts, this line is not part of about_main_width, so it is fitted to the
    // space between the margins.
    char fitted[CHROME_FIT_BUFFER];
    String8 line = chrome_fit_text(p->font, about_main_lines[3].size * s, str8((const u8 *)about->update_line, about->update_line_len),
                                   c.x1 - 28 * s - x, fitted);
    text(p->font, about_main_lines[3].size * s, x, c.y1 - 60 * s, about->update_failed ? Vec4F32{0.98f, 0.45f, 0.5f, a} : t->fg, line);
  } else {
    text(p->font, about_main_lines[3].size * s, x, c.y1 - 60 * s, t->fg_dim, str8_cstring(about_main_lines[3].text));
  }
  f32 b0 = c.y1 - 47 * s, b1 = c.y1 - 19 * s;
  // Pointers to the AboutHits members, in the order of about_buttons, let both loops below go by
  // index.
  RectF32 AboutHits::*button_hits[] = {&AboutHits::website, &AboutHits::source_page, &AboutHits::check_updates};
  // Without a source address the GitHub button (the second) is left out and the next one moves up.
  f32 bx = x;
  for (u32 i = 0; i < array_count(about_buttons); i += 1) {
    if (i == 1 && !about->has_source_page) {
      // An empty rectangle matches no click, so the missing button cannot be pressed.
      about->hits.source_page = RectF32{};
      continue;
    }
    f32 bw = about_button_width(p, i);
    // Recorded first and drawn in the second loop from the same rectangle, so picture and click
    // area agree.
    about->hits.*button_hits[i] = RectF32{bx, b0, bx + bw, b1};
    bx += bw + 8 * s;
  }
  about->hits.close_button = RectF32{c.x1 - 94 * s, b0, c.x1 - 28 * s, b1};
  for (u32 i = 0; i < array_count(about_buttons); i += 1) {
    if (i == 1 && !about->has_source_page) continue;
    RectF32 r = about->hits.*button_hits[i];
    about_draw_button(p, r, str8_cstring(about_buttons[i].label), hovered(p, r), 9.5f, 0);
  }
  about_draw_button(p, about->hits.close_button, str8_lit("Close"), hovered(p, about->hits.close_button), 9.5f, 1);
}

// The component list is on the left and the selected component with its notice on the right. The
// scroll limits depend on the measured text and the card's size, so they are worked out here each
// frame and used by the next events.
static void about_draw_licences_page(AboutPaint *p, RectF32 c) {
  AboutState *about = p->about;
  f32 s = p->s, a = p->alpha;
  const Theme *t = p->theme;
  u32 n = p->count;
  if (n == 0) return;
  // Has to come before `selection` is used as an index; the empty table has already returned, so n
  // - 1 cannot wrap.
  if (about->selection > n - 1) about->selection = n - 1;
  f32 X0 = c.x0, Y0 = c.y0, X1 = c.x1, Y1 = c.y1;
  char g[8];

  RectF32 back = {X0 + 24 * s, Y0 + 18 * s, X0 + 108 * s, Y0 + 43 * s};
  about->hits.back = back;
  b32 on_back = hovered(p, back);
  if (on_back) draw_rect(v4(back), fade(0.055f, 0.055f, 0.065f, a * 0.78f), 5 * s, 0, 1);
  f32 back_cy = (back.y0 + back.y1) / 2;
  text(p->icon, 10 * s, back.x0 + 9 * s, baseline_centred(p->icon, 10 * s, back_cy), on_back ? about_amber : t->fg_dim,
       glyph(AboutGlyph_CaretLeft, g));
  text(p->font, 9.5f * s, back.x0 + 29 * s, baseline_centred(p->font, 9.5f * s, back_cy), on_back ? t->fg : t->fg_dim, str8_lit("About"));
  text(p->font, 14 * s, back.x1 + 16 * s, baseline_centred(p->font, 14 * s, back_cy), t->fg, str8_lit("Open-source licenses"));
  text(p->font, 9 * s, back.x1 + 16 * s, Y0 + 51 * s, t->fg_dim, str8_lit("Select a component to read its complete bundled notice."));

  f32 T = Y0 + 70 * s, B = Y1 - 42 * s;
  // The list takes 31 percent of the inner width, held between 170 and 226. A 760-wide card gives
  // 0.31 * 712, about 221.
  f32 L = fminf(fmaxf(0.31f * (X1 - X0 - 48 * s), 170 * s), 226 * s);
  RectF32 list = {X0 + 24 * s, T, X0 + 24 * s + L, B - 10 * s};
  about->hits.list = list;
  ArenaScope scratch = arena_scope_begin(tctx_scratch_pick(0, 0));
  text(p->font, 8.5f * s, list.x0, T + 10 * s, t->fg_dim, str8_printf(scratch.arena, "COMPONENTS / %u", n));

  // Rows: the selected one kept in view, then clamped to the list's range.
  f32 row_h = 44 * s, rows_top = T + 22 * s;
  // In a card 500 high at scale 1, the rows run from 92 to 448, so 356 is visible. Twelve rows of
  // 44 make 528, which leaves a list_max of 172.
  f32 visible = list.y1 - rows_top;
  about->list_max = fmaxf(0, (f32)n * row_h - visible);
  f32 sel_top = (f32)about->selection * row_h;
  // Moves the target just far enough. With 356 visible, row 8 spans 352 to 396, so a target of 0
  // becomes 40.
  if (sel_top < about->list_target) about->list_target = sel_top;
  if (sel_top + row_h > about->list_target + visible) about->list_target = sel_top + row_h - visible;
  about->list_target = fminf(fmaxf(about->list_target, 0), about->list_max);
  about->list_shown = fminf(fmaxf(about->list_shown, 0), about->list_max);
  // Rows scrolled partly out of the list would otherwise be drawn over the heading above it or the
  // space below.
  push_clip_within(Vec4F32{list.x0, rows_top, list.x1, list.y1});
  for (u32 i = 0; i < n && i < ABOUT_COMPONENTS_MAX; i += 1) {
    RectF32 r = {list.x0, rows_top + (f32)i * row_h - about->list_shown, list.x1, rows_top + (f32)(i + 1) * row_h - about->list_shown};
    // Skipped rows keep the empty rectangle about_draw gave them, so they cannot be clicked.
    if (r.y1 <= rows_top || r.y0 >= list.y1) continue;
    about->hits.rows[i] = r;
    b32 selected = i == about->selection;
    if (selected) {
      draw_rect(v4(r), fade(0.22f, 0.15f, 0.07f, a * 0.86f), 6 * s, 0, 1);
      draw_rect(Vec4F32{r.x0 + 5 * s, r.y0 + 10 * s, r.x0 + 7 * s, r.y1 - 10 * s}, about_amber, 0, 0, 1);
    } else if (hovered(p, r) && hovered(p, list)) {
      draw_rect(v4(r), fade(0.055f, 0.055f, 0.065f, a * 0.72f), 6 * s, 0, 1);
    }
    const AboutComponent *comp = &p->components[i];
    text(p->font, 9.5f * s, r.x0 + 14 * s, r.y0 + 17 * s, selected ? t->fg : t->fg_dim, comp->name);
    text(p->font, 8 * s, r.x0 + 14 * s, r.y0 + 33 * s, selected ? about_amber : t->fg_dim, comp->licence);
  }
  draw_pop_clip();

  // The selected component: name, licence badge, holders, description.
  const AboutComponent *sel = &p->components[about->selection];
  f32 P = list.x1 + 22 * s, R = X1 - 24 * s;
  text(p->font, 15 * s, P, T + 17 * s, t->fg, sel->name);
  // The badge is as wide as its text plus 7 on each side, and grows leftwards from the right
  // margin.
  f32 badge_w = text_width(p->font, 8.5f * s, sel->licence) + 14 * s;
  RectF32 badge = {R - badge_w, T, R, T + 22 * s};
  draw_rect(v4(badge), fade(0.19f, 0.14f, 0.08f, a * 0.92f), 4 * s, 0, 1);
  text(p->font, 8.5f * s, badge.x0 + 7 * s, baseline_centred(p->font, 8.5f * s, (badge.y0 + badge.y1) / 2), about_amber, sel->licence);
  // One line each: a text longer than the column ends in "…" where it is cut.
  char fitted[CHROME_FIT_BUFFER];
  text(p->font, 8.5f * s, P, T + 36 * s, about_amber, chrome_fit_text(p->font, 8.5f * s, sel->holders, R - P, fitted));
  text(p->font, 8.7f * s, P, T + 54 * s, t->fg_dim, chrome_fit_text(p->font, 8.7f * s, sel->description, R - P, fitted));

  // The notice in its scrolling panel.
  RectF32 panel = {P, T + 69 * s, R, B - 10 * s};
  about->hits.notice = panel;
  draw_rect(v4(panel), fade(0.055f, 0.055f, 0.07f, a * 0.88f), 6 * s, 0, 1);
  RectF32 area = {panel.x0 + 13 * s, panel.y0 + 11 * s, panel.x1 - 18 * s, panel.y1 - 11 * s};
  f32 line_h = 13 * s, size = 8.8f * s;
  // Must use the same font, size and width as the drawing loop below; otherwise the line count,
  // the scroll limit and the lines drawn would disagree.
  u32 lines = about_count_wrapped_lines(sel->shown_notice, p->font, size, rect_w(area));
  // With 40 lines of 13 in an area 287 high, the limit is 520 - 287 + 4 = 237; a notice that fits
  // gets 0.
  about->notice_max = fmaxf(0, (f32)lines * line_h - rect_h(area) + 4 * s);
  about->notice_target = fminf(fmaxf(about->notice_target, 0), about->notice_max);
  // The shown offset is clamped as well, since the limit can shrink under it when the window or
  // the selection changes.
  about->notice_shown = fminf(fmaxf(about->notice_shown, 0), about->notice_max);
  push_clip_within(v4(area));
  u64 cursor = 0;
  for (u32 i = 0; i < lines; i += 1) {
    // Called for lines out of view too, because only this call moves the cursor on to the next
    // line.
    String8 line = about_wrap_next_line(sel->shown_notice, &cursor, p->font, size, rect_w(area));
    f32 y = area.y0 + 9 * s + line_h * (f32)i - about->notice_shown;
    // A margin of one line height keeps the lines that are cut by the upper or lower edge; the
    // clip trims them.
    if (y < area.y0 - line_h || y > area.y1 + line_h) continue;
    text(p->font, size, area.x0, y, i < 3 ? t->fg : t->fg_dim, line);
  }
  draw_pop_clip();
  // The scroll bar appears only when there is something to scroll, which also keeps the division
  // by notice_max below from being one by zero.
  if (about->notice_max > 0) {
    RectF32 track = {R - 8 * s, panel.y0 + 9 * s, R - 5 * s, panel.y1 - 9 * s};
    draw_rect(v4(track), fade(0.15f, 0.15f, 0.18f, a * 0.65f), 0, 0, 1);
    // The thumb takes the visible share of the track: 287 of 520 on a track of 291 is about 161.
    // The least height of 26 keeps it easy to see for long notices.
    f32 th = fmaxf(26 * s, rect_h(area) / ((f32)lines * line_h) * rect_h(track));
    // The thumb travels only the track's height less its own, so at the full offset it ends at the
    // bottom of the track.
    f32 ty = track.y0 + about->notice_shown / about->notice_max * (rect_h(track) - th);
    draw_rect(Vec4F32{track.x0, ty, track.x1, ty + th}, fade(about_amber.x, about_amber.y, about_amber.z, a * 0.78f), 0, 0, 1);
  }
  text(p->font, 8.5f * s, X0 + 24 * s, Y1 - 25 * s, t->fg_dim, str8_lit("Up/Down select  /  Mouse wheel or Page Up/Down scroll  /  Esc back"));
  // The same hit field as on the main page, at this page's position. Only one page is drawn per
  // frame, so the event code needs no page test for it.
  about->hits.close_button = RectF32{X1 - 90 * s, Y1 - 42 * s, X1 - 24 * s, Y1 - 16 * s};
  about_draw_button(p, about->hits.close_button, str8_lit("Close"), hovered(p, about->hits.close_button), 9.5f, 1);
  arena_scope_end(scratch);
}

// Covers a fixed share of the remaining way per unit of time, so the speed does not depend on the
// frame rate. At 60 frames a second a step is 1 - exp(-0.4), about a third, and a long `dt` does
// not overshoot.
static void about_approach(f32 *shown, f32 target, f32 dt) {
  *shown += (target - *shown) * (1 - expf(-24 * dt));
  // The approach alone would only creep towards the target; the last tenth is closed in one step.
  if (fabsf(target - *shown) < 0.1f) *shown = target;
}

void about_draw(AboutState *about, RectF32 area, const Theme *theme, FontTag font, FontTag icon_font, f32 s, f32 dt, Vec2F32 pointer) {
  // Stepped before the early return below, so an opening card can leave zero opacity.
  spring_step(&about->opacity, dt);
  spring_step(&about->scale, dt);
  // The clamp keeps the colours' alpha between 0 and 1 if the spring's position runs outside that
  // range.
  f32 alpha = fminf(fmaxf(about->opacity.position, 0), 1);
  // The same threshold as in about_visible.
  if (alpha <= 0.005f) return;
  about_approach(&about->notice_shown, about->notice_target, dt);
  about_approach(&about->list_shown, about->list_target, dt);
  // Cleared on each drawn frame, so the rectangles of the other page or of rows now out of view
  // cannot take clicks.
  about->hits = AboutHits{};
  AboutPaint p = {about, theme, font, icon_font, s, alpha, pointer, 0, 0};
  p.components = about_components(&p.count);
  RectF32 card = about_draw_card(&p, area);
  // Texts stay inside the card when a font runs wider than the card was made for.
  push_clip_within(Vec4F32{card.x0, card.y0, card.x1, card.y1});
  if (about->page == 1) about_draw_licences_page(&p, card);
  else about_draw_main_page(&p, card);
  // Matches the card's push above; both pages pop their own clips before they return, including
  // the early return for an empty component table.
  draw_pop_clip();
}
