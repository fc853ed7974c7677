// Marks that tell the user where they are: the active session's name in the
// title bar, the zoom mark over a zoomed pane, and the accent border of the
// column that holds the focused pane.
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <math.h>

static Vec4F32 alpha_of(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }

Vec4F32 chrome_focus_border_color(const Theme *theme, f32 visibility) {
  return alpha_of(theme->cursor, 0.7f * visibility);
}

void chrome_draw_zoom_mark(Workspace *ws, const ChromeStyle *st, Vec4F32 clip) {
  Pane *pane = workspace_find_pane(ws, ws->zoomed_pane_id);
  if (!pane) return;
  f32 s = st->scale;
  RectF32 A = ws->layout.content;
  f32 band_h = ws->top_inset > 0 ? ws->top_inset : floorf(32 * s);
  Vec4F32 band = {max_of(A.x0, clip.x), max_of(A.y0, clip.y), min_of(A.x1, clip.z), min_of(A.y0 + band_h, clip.w)};
  if (band.x >= band.z || band.y >= band.w) return;
  draw_rect(band, chrome_color(&st->theme, st->background_opacity * 0.85f), 0, 0, 0);
  draw_push_clip(band);
  // A pill at the band's left end: the magnifier, "Zoomed" and the pane's title.
  f32 size = floorf(11 * s), g = floorf(12 * s);
  f32 x0 = A.x0 + floorf(8 * s), y0 = A.y0 + floorf(5 * s), y1 = A.y0 + band_h - floorf(5 * s);
  char buffer[CHROME_FIT_BUFFER], glyph[8];
  String8 word = str8_lit("Zoomed");
  f32 word_w = chrome_text_width(st->text_font, size, word);
  f32 room = floorf(A.x1 - A.x0) * 0.5f - 60 * s - word_w;
  String8 title = chrome_fit_text(st->text_font, size, pane->display_title, room, buffer);
  f32 title_w = title.size ? chrome_text_width(st->text_font, size, title) + floorf(8 * s) : 0;
  f32 x1 = x0 + floorf(30 * s + word_w + title_w + 10 * s);
  Vec4F32 pill = {x0, y0, x1, y1};
  draw_rect(pill, alpha_of(st->theme.cursor, 0.18f), floorf(6 * s), 0, 1);
  draw_rect(pill, alpha_of(st->theme.cursor, 0.7f), floorf(6 * s), 1, 1);
  chrome_draw_text_centered(st->icon_font, g, rect_make(x0 + 4 * s, y0, x0 + 26 * s, y1), st->theme.cursor,
                            chrome_glyph_text(ChromeGlyph_Magnifier, glyph));
  ChromeFontMetrics m = chrome_text()->metrics(st->text_font, size);
  f32 baseline = floorf((m.ascent - m.descent) * 0.5f + (y0 + y1) * 0.5f);
  f32 tx = x0 + floorf(28 * s);
  chrome_text()->draw(st->text_font, size, Vec2F32{tx, baseline}, st->theme.fg, word);
  if (title.size) {
    chrome_text()->draw(st->text_font, size, Vec2F32{tx + word_w + floorf(8 * s), baseline}, st->theme.fg_dim, title);
  }
  draw_pop_clip();
}

RectF32 chrome_title_free_span(Workspace *ws, const ChromeStyle *st, RectF32 c, f32 title_h) {
  f32 s = st->scale;
  f32 right = c.x1 - floorf(8 * s);
  if (st->show_window_controls) {
    // Left of the buttons' backdrop with its curved, widening edge.
    f32 d = floorf(40 * s);
    right = c.x1 - 4 * d - floorf(4 * s) - floorf(12 * s) - floorf(10 * s);
  }
  f32 left = c.x0 + floorf(8 * s);
  if (ws && st->show_tabs && !ws->zoomed_pane_id) {
    TabStripLayout strip;
    for (u32 i = 0; i < ws->panel_count; i += 1) {
      Panel *panel = &ws->panels[i];
      if (panel->pane_count == 0 || panel->closing) continue;
      RectF32 sr = panel->tab_strip_rect;
      // Only strips that lie in the title bar take its room.
      if (sr.y0 >= c.y0 + title_h || sr.x0 >= right) continue;
      tabs_layout(&strip, ws, panel, s);
      f32 used = strip.overflow ? sr.x1 : min_of(sr.x1, strip.new_tab_group.x1);
      left = max_of(left, used + floorf(12 * s));
    }
  } else if (ws && ws->zoomed_pane_id) {
    // The zoom mark holds the band's left half.
    left = max_of(left, floorf((c.x0 + c.x1) * 0.5f));
  }
  if (left >= right) return rect_make(right, c.y0, right, c.y0 + title_h);
  return rect_make(left, c.y0, right, c.y0 + title_h);
}

void chrome_draw_session_name(Workspace *ws, const ChromeStyle *st, RectF32 c, f32 title_h, String8 name,
                              Vec4F32 session_color) {
  if (name.size == 0 || title_h <= 0) return;
  f32 s = st->scale;
  RectF32 span = chrome_title_free_span(ws, st, c, title_h);
  RectF32 marks[2];
  chrome_column_edge_marks(ws, s, marks);
  if (marks[1].x1 > marks[1].x0 && marks[1].y0 < span.y1) span.x1 = min_of(span.x1, marks[1].x0 - floorf(8 * s));
  if (marks[0].x1 > marks[0].x0 && marks[0].y0 < span.y1) span.x0 = max_of(span.x0, marks[0].x1 + floorf(8 * s));
  f32 dot = floorf(6 * s), gap = floorf(7 * s), size = floorf(11 * s);
  char buffer[CHROME_FIT_BUFFER];
  String8 text = chrome_fit_text(st->text_font, size, name, span.x1 - span.x0 - dot - gap, buffer);
  if (text.size == 0) return;
  f32 w = chrome_text_width(st->text_font, size, text);
  f32 tx = floorf(span.x1 - w), dx = tx - gap - dot;
  f32 cy = floorf((span.y0 + span.y1) * 0.5f);
  Vec4F32 dot_color = session_color.w > 0.01f ? session_color : st->theme.cursor;
  draw_rect(Vec4F32{dx, cy - dot / 2, dx + dot, cy + dot / 2}, alpha_of(dot_color, 0.95f), dot / 2, 0, 1);
  ChromeFontMetrics m = chrome_text()->metrics(st->text_font, size);
  chrome_text()->draw(st->text_font, size, Vec2F32{tx, floorf((m.ascent - m.descent) * 0.5f + cy)}, st->theme.fg_dim, text);
}

//- Edge marks for columns out of view

// The marks sit in the band at the workspace's top (the tab strips' row, or the
// title bar's inset without tab bars), beside the terminal text rather than over
// the first column's cells: the left one at the band's left end, the right one
// at its right end, left of the window buttons when those are shown. Without
// such a band they stand at the edges, half-way down.
void chrome_column_edge_marks(Workspace *ws, f32 s, RectF32 out[2]) {
  out[0] = out[1] = RectF32{};
  if (!ws) return;
  RectF32 v = ws->layout.content;
  b32 band = ws->show_tab_bar || ws->show_window_controls;
  f32 w = floorf(18 * s), h = band ? floorf(24 * s) : floorf(64 * s);
  f32 y0 = band ? v.y0 + floorf(4 * s) : floorf((v.y0 + floorf(32 * s) + v.y1) * 0.5f) - h / 2;
  f32 right = v.x1 - floorf(2 * s);
  // The window buttons' backdrop: four buttons of floor(40 s) and its curved, widening edge.
  if (band && ws->show_window_controls) right = v.x1 - 4 * floorf(40 * s) - floorf(4 * s) - floorf(12 * s) - floorf(4 * s);
  if (v.y1 - v.y0 < 2 * h || right - v.x0 < 6 * w) return;
  if (workspace_columns_hidden(ws, -1)) out[0] = rect_make(v.x0 + floorf(2 * s), y0, v.x0 + floorf(2 * s) + w, y0 + h);
  if (workspace_columns_hidden(ws, 1)) out[1] = rect_make(right - w, y0, right, y0 + h);
}

void chrome_draw_column_edge_marks(Workspace *ws, const ChromeStyle *st) {
  RectF32 marks[2];
  chrome_column_edge_marks(ws, st->scale, marks);
  f32 s = st->scale;
  const Theme *t = &st->theme;
  char glyph[8];
  for (u32 i = 0; i < 2; i += 1) {
    RectF32 m = marks[i];
    if (m.x1 <= m.x0) continue;
    b32 hover = st->pointer.x >= m.x0 && st->pointer.x < m.x1 && st->pointer.y >= m.y0 && st->pointer.y < m.y1;
    Vec4F32 r = {m.x0, m.y0, m.x1, m.y1};
    draw_rect(r, hover ? alpha_of(t->bg_light, 0.97f) : alpha_of(t->bg_dark, 0.97f), floorf(5 * s), 0, 1);
    draw_rect(r, alpha_of(t->cursor, hover ? 0.9f : 0.55f), floorf(5 * s), 1, 1);
    u32 cp = i == 0 ? ChromeGlyph_CaretLeft : ChromeGlyph_CaretRight;
    chrome_draw_text_centered(st->icon_font, floorf(11 * s), m, hover ? t->fg : alpha_of(t->cursor, 0.95f), chrome_glyph_text(cp, glyph));
  }
}

s32 chrome_column_edge_hit(Workspace *ws, f32 scale, Vec2F32 p) {
  RectF32 marks[2];
  chrome_column_edge_marks(ws, scale, marks);
  for (u32 i = 0; i < 2; i += 1) {
    RectF32 m = marks[i];
    if (m.x1 > m.x0 && p.x >= m.x0 && p.x < m.x1 && p.y >= m.y0 && p.y < m.y1) return i == 0 ? -1 : 1;
  }
  return 0;
}
