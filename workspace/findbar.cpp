// The find bar: query editing, the terminal search it drives, its counter,
// mouse and drawing.
#include "workspace/findbar.h"
#include "terminal/surface.h"
#include "qor_core/draw/draw.h"
#include <math.h>
#include <stdio.h>

// Edits a search query and keeps the pane's terminal search and match counter in step with it. An
// accepted edit is clamped, then findbar_run hands the text to the surface and reads the counts
// back; the surface holds the matches, the bar only two numbers. findbar_draw advances the appear
// spring, and findbar_mouse builds its rectangles from the same position, so clicks are tested
// against the bar as last drawn.
static const Vec4F32 findbar_amber = {0.961f, 0.62f, 0.043f, 1};

void findbar_init(FindBarState *bar) {
  // Clearing leaves the spring's position and target at 0, so the bar starts hidden. It also
  // clears the spring constants, which must therefore be set afterwards.
  memset(bar, 0, sizeof(*bar));
  bar->appear.stiffness = 320;
  bar->appear.damping = 26;
}

// The field points into the bar, so an edit changes query, length, cursor and mark in place.
static TextField findbar_field(FindBarState *bar) {
  return TextField{(u8 *)bar->query, FINDBAR_QUERY_CAPACITY, &bar->query_length, &bar->edit};
}

// Length at most 127 on a whole character, NUL-terminated; cursor and mark inside.
static void findbar_clamp(FindBarState *bar) {
  // One byte stays free for the terminator. The loop runs only when the length was cut: if a
  // three-byte character starts at byte 126, n begins at 127 on a continuation byte and steps back
  // to 126, dropping the whole character.
  u32 n = min_of(bar->query_length, FINDBAR_QUERY_CAPACITY - 1u);
  while (n > 0 && n < bar->query_length && ((u8)bar->query[n] & 0xC0) == 0x80) n -= 1;
  bar->query_length = n;
  bar->query[n] = 0;
  bar->edit.cursor = min_of(bar->edit.cursor, n);
  bar->edit.mark = min_of(bar->edit.mark, n);
}

// Passes no span buffer, since only the two counts are wanted. Without a surface both become 0,
// and negative results are stored as 0.
static void findbar_refresh(FindBarState *bar, Pane *pane) {
  i32 total = 0, selected = 0;
  if (pane && pane->surface) surface_search_spans(pane->surface, 0, 0, &total, &selected);
  bar->total = total > 0 ? (u32)total : 0;
  bar->selected = selected > 0 ? (u32)selected : 0;
}

static void findbar_run(FindBarState *bar, Pane *pane) {
  if (pane && pane->surface) surface_search_set(pane->surface, str8((const u8 *)bar->query, bar->query_length));
  findbar_refresh(bar, pane);
}

// With s = 1, v = 1 and a pane whose right edge is 1000 and top is 0, the bar spans x 676 to 992
// and y 8 to 40, with prev from 915, next from 939 and close from 963 to 987. At v = 0 it sits 12
// higher, so it slides down as it appears.
FindBarGeometry findbar_geometry(RectF32 r, f32 s, f32 v) {
  v = clamp_of(0.f, v, 1.f);
  FindBarGeometry g;
  f32 x1 = r.x1 - 8 * s, x0 = x1 - 316 * s;
  f32 y0 = r.y0 + 8 * s - 12 * s * (1 - v), y1 = y0 + 32 * s;
  g.bar = rect_make(x0, y0, x1, y1);
  g.close = rect_make(x1 - 29 * s, y0, x1 - 5 * s, y1);
  g.next = rect_make(x1 - 53 * s, y0, x1 - 29 * s, y1);
  g.prev = rect_make(x1 - 77 * s, y0, x1 - 53 * s, y1);
  g.cy = (y0 + y1) * 0.5f;
  return g;
}

void findbar_open(FindBarState *bar, Pane *pane, Arena *scratch) {
  if (!pane || !pane->surface) return;
  bar->open = 1;
  bar->pane_id = pane->id;
  bar->appear.target = 1;
  if (scratch && pane->surface->selection_active) {
    String8 text = surface_selection_text(scratch, pane->surface);
    u64 n = 0;
    while (n < text.size && n < FINDBAR_QUERY_CAPACITY - 1 && text.str[n] != '\r' && text.str[n] != '\n') n += 1;
    // A cut inside a character keeps only the whole characters before it.
    if (n < text.size && n == FINDBAR_QUERY_CAPACITY - 1) {
      while (n > 0 && (text.str[n] & 0xC0) == 0x80) n -= 1;
    }
    // An empty first line leaves the previous query in place.
    if (n >= 1) {
      memcpy(bar->query, text.str, n);
      bar->query_length = (u32)n;
    }
  }
  // The copy above brings no terminator; the clamp writes it and settles the length that the
  // cursor below relies on.
  findbar_clamp(bar);
  bar->edit.cursor = bar->query_length;
  bar->edit.mark = 0;
  bar->edit.undo_count = bar->edit.redo_count = 0;
  // Needed even when the query is unchanged, because closing took the search away from the pane.
  findbar_run(bar, pane);
}

// Only the spring's target changes here, so the bar fades out over the following draws.
void findbar_close(FindBarState *bar, Pane *pane) {
  bar->open = 0;
  bar->appear.target = 0;
  if (pane && pane->surface) surface_search_set(pane->surface, str8_empty());
  bar->total = bar->selected = 0;
}

void findbar_step(FindBarState *bar, Pane *pane, b32 backwards) {
  if (!pane || !pane->surface) return;
  if (backwards) surface_search_prev(pane->surface);
  else surface_search_next(pane->surface);
  findbar_refresh(bar, pane);
}

// Enter, F3 and the bar's arrows: the view jumps to the match without animating.
static void findbar_step_snapped(FindBarState *bar, Pane *pane, b32 backwards) {
  if (!pane || !pane->surface) return;
  findbar_step(bar, pane, backwards);
  // The step has already moved the surface's scroll offset. Setting position and target to it and
  // clearing the velocity leaves the spring nothing to animate.
  pane->smooth_scroll.position = pane->smooth_scroll.target = (f32)pane->surface->rows_scrolled_back;
  pane->smooth_scroll.velocity = 0;
}

b32 findbar_key(FindBarState *bar, Pane *pane, u32 key, b32 ctrl, b32 shift, b32 alt) {
  if (!bar->open) return 0;
  if (key == Key_Esc) {
    findbar_close(bar, pane);
    return 1;
  }
  if (key == Key_Enter || key == Key_F3) {
    findbar_step_snapped(bar, pane, shift);
    return 1;
  }
  // Puts cursor and mark inside the text before the editor uses them; the second clamp does the
  // same for what the edit leaves.
  findbar_clamp(bar);
  u32 before = bar->query_length;
  if (!textedit_key(findbar_field(bar), (KeyCode)key, ctrl, shift, alt)) return 0;
  findbar_clamp(bar);
  if (pane && pane->surface && (bar->query_length != before || key == Key_Backspace || key == Key_Delete)) findbar_run(bar, pane);
  return 1;
}

b32 findbar_char(FindBarState *bar, Pane *pane, u32 codepoint) {
  if (!bar->open || codepoint < 32) return 0;
  findbar_clamp(bar);
  if (!textedit_insert_codepoint(findbar_field(bar), codepoint)) return 0;
  findbar_clamp(bar);
  // Replacing one selected character with another keeps the length, so the search runs after an
  // accepted insert without comparing lengths.
  if (pane && pane->surface) findbar_run(bar, pane);
  return 1;
}

// Right and bottom edges are excluded, so a point on the edge shared by two buttons hits only one.
static b32 inside(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

b32 findbar_mouse(FindBarState *bar, Pane *pane, RectF32 r, f32 s, Vec2F32 p, b32 pressed) {
  // A closing bar still takes the pointer until it has almost faded.
  if (!bar->open && bar->appear.position <= 0.01f) return 0;
  FindBarGeometry g = findbar_geometry(r, s, bar->appear.position);
  if (!inside(g.bar, p)) return 0;
  bar->prev_hovered = inside(g.prev, p);
  bar->next_hovered = inside(g.next, p);
  bar->close_hovered = inside(g.close, p);
  if (!pressed) return 1;
  // A press elsewhere on the bar drops the selection and puts the cursor at the end of the query.
  if (bar->close_hovered) findbar_close(bar, pane);
  else if (bar->next_hovered || bar->prev_hovered) findbar_step_snapped(bar, pane, bar->prev_hovered);
  else bar->edit.cursor = bar->edit.mark = bar->query_length;
  return 1;
}

String8 findbar_counter_text(FindBarState *bar, char *buffer) {
  if (bar->query_length == 0) return str8_empty();
  // The selected index counts from 0, so index 0 of 12 reads "1 of 12". Two ten-digit numbers need
  // 24 characters, which fits the 32 bytes. The result points into the caller's buffer.
  int n = bar->total > 0 ? snprintf(buffer, 32, "%u of %u", bar->selected + 1, bar->total) : snprintf(buffer, 32, "No matches");
  return str8((const u8 *)buffer, (u64)max_of(n, 0));
}

// Uses the same 0.005 limit as findbar_draw, so frames continue until the bar stops drawing.
b32 findbar_busy(const FindBarState *bar) { return bar->open || bar->appear.position > 0.005f; }

static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }

static void draw_glyph_centered(FontTag font, f32 size, RectF32 r, f32 cy, Vec4F32 color, u32 cp) {
  char g[8];
  String8 text = chrome_glyph_text(cp, g);
  f32 w = chrome_text_width(font, size, text);
  ChromeFontMetrics m = chrome_text()->metrics(font, size);
  // Centres the line on cy: ascent 10 and descent 2 around cy 20 give a baseline of 24, with the
  // text from 14 to 26.
  chrome_text()->draw(font, size, Vec2F32{floorf((r.x0 + r.x1 - w) * 0.5f), floorf(cy + (m.ascent - m.descent) * 0.5f)}, color, text);
}

void findbar_draw(FindBarState *bar, Pane *pane, RectF32 r, f32 s, f32 dt, Vec2F32 p, const Theme *theme, FontTag text_font,
                  FontTag icon_font) {
  spring_step(&bar->appear, dt);
  // Keeps a spring position outside 0 to 1 from reaching the alphas below.
  f32 v = clamp_of(0.f, bar->appear.position, 1.f);
  if (v <= 0.005f && !bar->open) return;
  // Read again on each visible draw, so a match count that changes without a keystroke still
  // reaches the counter.
  if (pane && pane->surface && bar->query_length) findbar_refresh(bar, pane);
  FindBarGeometry g = findbar_geometry(r, s, v);
  // The bar can slide under a resting pointer, and findbar_mouse leaves the flags alone once the
  // pointer is off the bar, so hover is worked out again here.
  bar->prev_hovered = inside(g.prev, p);
  bar->next_hovered = inside(g.next, p);
  bar->close_hovered = inside(g.close, p);
  RectF32 b = g.bar;
  f32 cy = g.cy, t = floorf(cy);
  b32 has_query = bar->query_length > 0;
  draw_rect(Vec4F32{b.x0 - 4 * s, b.y0, b.x1 + 4 * s, b.y1 + 8 * s}, Vec4F32{0, 0, 0, 0.5f * v}, 8 * s, 0, 10 * s);
  draw_blur(v4(b), 14, 6 * s);
  draw_rect(v4(b), Vec4F32{0.055f, 0.055f, 0.065f, 0.9f * v}, 6 * s, 0, 1);
  Vec4F32 outline = bar->open && has_query ? with_alpha(findbar_amber, 0.75f * v) : Vec4F32{0.2f, 0.2f, 0.23f, 0.75f * v};
  draw_rect(v4(b), outline, 6 * s, s, 1);
  draw_rect(Vec4F32{b.x0 + 6 * s, b.y0 + 1, b.x1 - 6 * s, b.y0 + 2}, Vec4F32{1, 1, 1, 0.08f * v}, 0, 0, 1);
  Vec4F32 mag = has_query ? with_alpha(findbar_amber, 0.95f * v) : with_alpha(theme->fg_dim, 0.65f * v);
  draw_glyph_centered(icon_font, floorf(12 * s), rect_make(b.x0 + 8 * s, b.y0, b.x0 + 24 * s, b.y1), cy, mag, ChromeGlyph_Magnifier);
  if (has_query) {
    char buffer[32];
    String8 text = findbar_counter_text(bar, buffer);
    f32 size = floorf(9.5f * s);
    f32 h = floorf(18 * s), py0 = floorf(t - h / 2), px1 = g.prev.x0 - 9 * s;
    // The right edge is fixed and the pill grows to the left, with 6 * s of padding on each side
    // of the text.
    f32 px0 = px1 - (chrome_text_width(text_font, size, text) + 12 * s);
    Vec4F32 pill = {px0, py0, px1, py0 + h};
    b32 found = bar->total > 0;
    draw_rect(pill, found ? Vec4F32{0.18f, 0.13f, 0.07f, 0.7f * v} : Vec4F32{0.85f, 0.2f, 0.2f, 0.22f * v}, 4 * s, 0, 1);
    draw_rect(pill, found ? with_alpha(findbar_amber, 0.5f * v) : Vec4F32{0.95f, 0.35f, 0.35f, 0.45f * v}, 4 * s, s, 1);
    ChromeFontMetrics m = chrome_text()->metrics(text_font, size);
    Vec4F32 tc = found ? Vec4F32{0.984f, 0.749f, 0.141f, 0.95f * v} : Vec4F32{0.98f, 0.45f, 0.45f, 0.95f * v};
    chrome_text()->draw(text_font, size, Vec2F32{px0 + 6 * s, floorf((pill.y + pill.w) / 2 + (m.ascent - m.descent) / 2)}, tc, text);
  }
  f32 qsize = floorf(11 * s);
  ChromeFontMetrics qm = chrome_text()->metrics(text_font, qsize);
  Vec2F32 qat = {b.x0 + 28 * s, floorf(cy + (qm.ascent - qm.descent) / 2)};
  if (has_query) {
    findbar_clamp(bar);
    TextField field = findbar_field(bar);
    TextFieldColors colors = {theme->selection, theme->fg, theme->cursor};
    // draw_field is optional; without it the query is drawn as plain text, with no cursor or
    // selection.
    if (chrome_text()->draw_field) chrome_text()->draw_field(&field, text_font, qsize, qat, &colors, v, 1);
    else chrome_text()->draw(text_font, qsize, qat, with_alpha(theme->fg, v), str8((const u8 *)bar->query, bar->query_length));
  } else {
    chrome_text()->draw(text_font, qsize, qat, with_alpha(theme->fg_dim, 0.45f * v), str8_lit("Find in buffer..."));
  }
  draw_rect(Vec4F32{g.prev.x0 - 4 * s, t - 7 * s, g.prev.x0 - 3 * s, t + 7 * s}, with_alpha(theme->border_inactive, 0.35f * v), 0, 0, 0);
  RectF32 buttons[3] = {g.prev, g.next, g.close};
  // The three arrays share one order, and index 2 must stay the close button, which gets the red
  // colours and smaller glyph.
  u32 hovered[3] = {bar->prev_hovered, bar->next_hovered, bar->close_hovered};
  u32 glyphs[3] = {ChromeGlyph_CaretUp, ChromeGlyph_CaretDown, ChromeGlyph_Close};
  for (u32 i = 0; i < 3; i += 1) {
    RectF32 k = buttons[i];
    if (hovered[i]) {
      f32 side = floorf(22 * s), bx = floorf((k.x0 + k.x1) * 0.5f);
      Vec4F32 box = {bx - side / 2, t - side / 2, bx + side / 2, t + side / 2};
      b32 close = i == 2;
      draw_rect(box, close ? Vec4F32{0.92f, 0.22f, 0.22f, 0.3f * v} : Vec4F32{0.18f, 0.13f, 0.07f, 0.7f * v}, 4 * s, 0, 1);
      draw_rect(box, close ? Vec4F32{0.95f, 0.35f, 0.35f, 0.55f * v} : with_alpha(findbar_amber, 0.4f * v), 4 * s, s, 1);
    }
    Vec4F32 c = with_alpha(theme->fg_dim, 0.7f * v);
    if (hovered[i]) c = i == 2 ? Vec4F32{1, 0.35f, 0.35f, v} : Vec4F32{0.984f, 0.749f, 0.141f, v};
    draw_glyph_centered(icon_font, i == 2 ? floorf(10 * s) : floorf(11.5f * s), k, cy, c, glyphs[i]);
  }
}
