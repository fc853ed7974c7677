// Drawing the git diff view's card (the preview card while it shows a diff) and
// its part of the painted frame.
#include "velto_main/app_agents.h"
#include "agents/diff_view.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "ui/filetype_tokenize.h"
#include "ui/preview_text.h"
#include <math.h>
#include <stdio.h>

// Draws the diff card from the preview record in one pass. app_preview_paint updates the preview,
// then calls diff_view_draw, which lays out the card and fills a DiffViewPaint that the drawing
// steps share. The order matters: the layout sets the rectangles, dv_draw_card sets the clip that
// the later steps cut from, and dv_measure_code sets the code advance and scroll limit that the
// rows and thumbs use. The header, column band, rows or message, and footer are then painted
// inside the card's clip.
static Vec4F32 dv_v4(Rng2F32 r) { return Vec4F32{r.p0.x, r.p0.y, r.p1.x, r.p1.y}; }
// Scales the colour's own alpha instead of replacing it, so a half transparent colour at opacity
// 0.5 ends at 0.25.
static Vec4F32 dv_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, c.w * a}; }
// The overlap of two rectangles held as x0, y0, x1, y1. If they do not meet, the result is
// inverted, with x above z or y above w.
static Vec4F32 dv_clip_and(Vec4F32 a, Vec4F32 b) {
  return Vec4F32{max_of(a.x, b.x), max_of(a.y, b.y), min_of(a.z, b.z), min_of(a.w, b.w)};
}

// Gives 0 for empty text or a zero font tag; dv_measure_code relies on this to notice that it has
// no usable advance.
static f32 dv_width(FontTag font, f32 size, f32 start_x, f32 tab, String8 text) {
  if (!text.size || font_tag_is_zero(font)) return 0;
  return fc_text_size(font, size, start_x, tab, text).x;
}

// Centres the span from ascent to descent between y0 and y1, then rounds down to a whole pixel.
// With ascent 10, descent 3 and a band from 0 to 20, this is 10 + 3.5, so the baseline is 13.
static f32 dv_baseline(FontTag font, f32 size, f32 y0, f32 y1) {
  FontMetrics m = fc_font_metrics(font, size);
  return floorf((y0 + y1) / 2 + (m.ascent - m.descent) / 2);
}

static void dv_text(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text, f32 start_x = 0, f32 tab = 0) {
  if (text.size) draw_text(font, size, start_x, tab, 0, Vec2F32{x, baseline}, color, text);
}

// Centres the glyph across the rectangle by its measured width. The buffer has no terminator; the
// length returned by the encoder bounds the string.
static void dv_icon(FontTag icon_font, u32 codepoint, f32 size, Rng2F32 r, Vec4F32 color) {
  u8 utf8[4];
  String8 t = str8(utf8, utf8_encode_one(utf8, codepoint));
  f32 w = dv_width(icon_font, size, 0, 0, t);
  draw_text(icon_font, size, 0, 0, FcRaster_Symmetric,
            Vec2F32{(r.p0.x + r.p1.x - w) / 2, dv_baseline(icon_font, size, r.p0.y, r.p1.y)}, color, t);
}

// The right and bottom edges are outside, so two rectangles that share an edge never both hold the
// pointer.
static b32 dv_holds(Rng2F32 r, Vec2F32 p) { return p.x >= r.p0.x && p.x < r.p1.x && p.y >= r.p0.y && p.y < r.p1.y; }

// The colour of a token kind in the diff view.
static Vec4F32 dv_span_color(const Theme *t, u32 kind) {
  // The numbers are the piece kinds that dv_code passes in, so they must stay in step with the
  // tokenizer. A kind without a case, such as 3 or 10, gets the plain foreground.
  switch (kind) {
    case 1: return t->ansi[12];
    case 2: return t->ansi[14];
    case 4: return t->ansi[11];
    case 5: return t->ansi[2];
    case 6: return t->ansi[8];
    case 8: return t->fg_dim;
    case 9: return t->ansi[4];
    case 11: return t->ansi[6];
    case 12: return t->ansi[1];
    case 7: case 13: return t->ansi[5];
    default: return t->fg;
  }
}

// One row's code at x (the horizontal scroll already applied): decoded character
// by character, coloured piece by piece and placed on the grid of the monospace
// advance, each character in a font that has it, as the viewer draws its text.
static void dv_code(PreviewState *preview, const Theme *t, FontTag mono, f32 size, f32 cell, f32 x, f32 baseline, f32 a,
                    const char *text, u64 length) {
  if (!length) return;
  ArenaScope scratch = scratch_begin(0, 0);
  // The memory is not cleared, so diff_view_text_line has to fill the line before its pieces are
  // read.
  DiffTextLine *line = push_array_no_zero(scratch.arena, DiffTextLine, 1);
  diff_view_text_line(text, length, preview->extension, line);
  for (u32 i = 0; i < line->piece_count; i += 1) {
    const DiffTextPiece *p = &line->pieces[i];
    // Skipping a blank piece shifts nothing, because each piece carries its own column: at an
    // advance of 7, a piece in column 4 starts 28 to the right of x.
    if (p->kind == SyntaxKind_Blank) continue;
    preview_draw_text(mono, size, x + (f32)p->column * cell, baseline, dv_alpha(dv_span_color(t, p->kind), a),
                      str8(line->text + p->start, p->length), cell);
  }
  scratch_end(scratch);
}

// What every step of drawing the card reads: the record, the look, and the
// geometry the earlier steps worked out.
struct DiffViewPaint {
  PreviewState *preview;
  DiffViewState *d;
  const Theme *t;
  f32 s, a;                      // UI scale, opacity
  Vec4F32 muted;                 // secondary text
  FontTag mono, ui, icons;
  // The card's rectangle cut by the clip in force when the card is drawn; set by dv_draw_card and
  // narrowed further by the header, note, rows and footer.
  Vec4F32 panel_clip;
  f32 middle;                    // x of the line between the two sides
  f32 char_width, room;          // code advance (the grid's column), width a side's code has
};

// The shadow and the card; the card's clip is pushed and left for the caller to pop.
static void dv_draw_card(DiffViewPaint *g) {
  const Theme *t = g->t;
  f32 s = g->s, a = g->a;
  Rng2F32 p = g->d->panel;
  // Drawn before the card so that only its rim shows. It is 4 units larger on each side and moved
  // 8 down: at scale 1, a card from y 100 to 500 has a shadow from 104 to 512.
  draw_rect(Vec4F32{p.p0.x - 4 * s, p.p0.y - 4 * s + 8 * s, p.p1.x + 4 * s, p.p1.y + 4 * s + 8 * s}, Vec4F32{0, 0, 0, 0.36f * a}, 12 * s,
            0, 16 * s);
  // The colour lies 35% of the way from bg to bg_light, so channels of 0.10 and 0.30 give 0.17.
  // The alpha is the card's opacity alone.
  Vec4F32 card = {t->bg.x + 0.35f * (t->bg_light.x - t->bg.x), t->bg.y + 0.35f * (t->bg_light.y - t->bg.y),
                  t->bg.z + 0.35f * (t->bg_light.z - t->bg.z), a};
  draw_rect(dv_v4(p), card, 12 * s, 0, 0);
  g->panel_clip = dv_clip_and(draw_top_clip(), dv_v4(p));
  draw_push_clip(g->panel_clip);
}

// The file's name and path, and the buttons: previous change, next change, close.
static void dv_draw_header(DiffViewPaint *g) {
  DiffViewState *d = g->d;
  f32 s = g->s, a = g->a, left = d->panel.p0.x, top = d->panel.p0.y;
  // The clip ends 12 units before the previous-change button, so a long name or path is cut off
  // there and does not run under the buttons.
  draw_push_clip(dv_clip_and(g->panel_clip, Vec4F32{left + 18 * s, top, d->prev_button.p0.x - 12 * s, top + 56 * s}));
  dv_text(g->ui, 13 * s, left + 18 * s, top + 24 * s, dv_alpha(g->t->fg, a), str8_cstring(g->preview->name));
  dv_text(g->ui, 10 * s, left + 18 * s, top + 42 * s, g->muted, str8_cstring(g->preview->path));
  draw_pop_clip();
  Rng2F32 buttons[3] = {d->prev_button, d->next_button, d->close_button};
  // Same order as the buttons array; index 2 is the close button, which gets the full foreground
  // while the other two are muted.
  u32 glyphs[3] = {0xE13C, 0xE136, 0xE4F6};
  for (u32 i = 0; i < 3; i += 1) {
    if (dv_holds(buttons[i], d->pointer)) draw_rect(dv_v4(buttons[i]), dv_alpha(g->t->bg_light, 0.85f * a), 6 * s, 0, 0);
    dv_icon(g->icons, glyphs[i], 11 * s, buttons[i], i == 2 ? dv_alpha(g->t->fg, a) : g->muted);
  }
}

// The band over the two columns with their labels and counts, and the line between them.
static void dv_draw_column_band(DiffViewPaint *g) {
  DiffViewState *d = g->d;
  const Theme *t = g->t;
  f32 s = g->s, a = g->a, left = d->panel.p0.x, top = d->panel.p0.y, m = g->middle;
  Rng2F32 rows = d->rows_area;
  draw_rect(Vec4F32{left, top + 56 * s, d->panel.p1.x, rows.p0.y}, dv_alpha(t->bg_dark, a), 0, 0, 0);
  f32 band_base = dv_baseline(g->ui, 11 * s, top + 56 * s, rows.p0.y);
  char count[32];
  dv_text(g->ui, 11 * s, left + 18 * s, band_base, g->muted, str8_lit("Before"));
  snprintf(count, sizeof(count), "\xE2\x88\x92%u", d->deleted_count);
  dv_text(g->ui, 11 * s, left + 76 * s, band_base, dv_alpha(t->ansi[1], a), str8_cstring(count));
  String8 note = diff_view_before_note(g->preview);
  if (note.size) {
    // Keeps a long note on the left side, clear of the "After" label.
    draw_push_clip(dv_clip_and(g->panel_clip, Vec4F32{left, top + 56 * s, m - 8 * s, rows.p0.y}));
    dv_text(g->ui, 11 * s, left + 110 * s, band_base, g->muted, note);
    draw_pop_clip();
  }
  dv_text(g->ui, 11 * s, m + 18 * s, band_base, g->muted, str8_lit("After"));
  snprintf(count, sizeof(count), "+%u", d->added_count);
  dv_text(g->ui, 11 * s, m + 65 * s, band_base, dv_alpha(t->ansi[2], a), str8_cstring(count));
  // One pixel wide at every scale. The right side starts at middle + 1, so the row tints leave
  // this line visible; hunk rows, drawn later, cross it.
  draw_rect(Vec4F32{m, top + 56 * s, m + 1, rows.p1.y}, dv_alpha(t->border_inactive, 0.45f * a), 0, 0, 0);
}

// The code's advance and the room a side has for it; the horizontal scroll is kept within them.
static void dv_measure_code(DiffViewPaint *g) {
  DiffViewState *d = g->d;
  f32 s = g->s;
  g->char_width = dv_width(g->mono, 12 * s, 0, 0, str8_lit("M"));
  // A fallback advance keeps the columns apart when the font gives no width.
  if (g->char_width <= 0) g->char_width = 7 * s;
  // Each side gives up 54 units at its left for the line number and sign, and 12 at its right. At
  // scale 1 a side 400 wide leaves 334 for code.
  g->room = g->middle - d->rows_area.p0.x - 54 * s - 12 * s;
  // With a widest line of 100 characters, an advance of 7 and a room of 334, the limit is 366, so
  // a scroll of 500 is pulled back to 366. When the widest line fits, the limit is 0 and the
  // scroll returns to 0.
  d->scroll_x_max = max_of(0.f, (f32)d->widest_line * g->char_width - g->room);
  d->scroll_x = clamp_of(0.f, d->scroll_x, d->scroll_x_max);
}

// Two centred lines in place of the rows (loading, failed, no changes).
static void dv_draw_message(DiffViewPaint *g, String8 first, String8 second) {
  // At scale 1 with the middle at 300, the first line is centred in 276 to 300 and the second in
  // 304 to 328.
  Rng2F32 rows = g->d->rows_area;
  f32 s = g->s, mid = (rows.p0.y + rows.p1.y) / 2;
  f32 w1 = dv_width(g->ui, 13 * s, 0, 0, first);
  dv_text(g->ui, 13 * s, (rows.p0.x + rows.p1.x - w1) / 2, dv_baseline(g->ui, 13 * s, mid - 24 * s, mid), dv_alpha(g->t->fg, g->a), first);
  f32 w2 = dv_width(g->ui, 11 * s, 0, 0, second);
  dv_text(g->ui, 11 * s, (rows.p0.x + rows.p1.x - w2) / 2, dv_baseline(g->ui, 11 * s, mid - 24 * s + 28 * s, mid + 28 * s), g->muted,
          second);
}

// One side of a row: its change tint, its code, its line number and its sign.
static void dv_draw_row_side(DiffViewPaint *g, DiffRow *r, u32 side, f32 y0, f32 y1, Vec4F32 rows_clip) {
  const Theme *t = g->t;
  f32 s = g->s, a = g->a;
  f32 x0 = side ? g->middle + 1 : g->d->rows_area.p0.x, x1 = side ? g->d->rows_area.p1.x : g->middle;
  const char *text = side ? r->right : r->left;
  u64 length = side ? r->right_length : r->left_length;
  u32 number = side ? r->new_line : r->old_line;
  Vec4F32 side_color = side ? t->ansi[2] : t->ansi[1];
  if (r->kind == DiffRowKind_Change) {
    // A line number of 0 means that this side has no line. For an added line the left side gets
    // only the dark filler, and the function returns before drawing text.
    if (number) draw_rect(Vec4F32{x0, y0, x1, y1}, dv_alpha(side_color, 0.055f * a), 0, 0, 0);
    else draw_rect(Vec4F32{x0, y0, x1, y1}, dv_alpha(t->bg_dark, 0.35f * a), 0, 0, 0);
  }
  if (!number) return;
  // The clip starts where the code column starts, so code scrolled to the left cannot run over the
  // line number and sign.
  draw_push_clip(dv_clip_and(rows_clip, Vec4F32{x0 + 54 * s, y0, x1 - 8 * s, y1}));
  dv_code(g->preview, t, g->mono, 12 * s, g->char_width, x0 + 54 * s - g->d->scroll_x, dv_baseline(g->mono, 12 * s, y0, y1), a, text, length);
  draw_pop_clip();
  char num[16];
  snprintf(num, sizeof(num), "%u", number);
  String8 ns = str8_cstring(num);
  // Numbers end at 38 units whatever their digit count, which leaves the place at 42 free for the
  // sign.
  dv_text(g->mono, 10 * s, x0 + 38 * s - dv_width(g->mono, 10 * s, 0, 0, ns), dv_baseline(g->mono, 10 * s, y0, y1), g->muted, ns);
  if (r->kind == DiffRowKind_Change) {
    dv_text(g->mono, 11 * s, x0 + 42 * s, dv_baseline(g->mono, 11 * s, y0, y1), dv_alpha(side_color, a), side ? str8_lit("+") : str8_lit("-"));
  }
}

// The rows in view: a hunk's line numbers across both sides, else each side.
static void dv_draw_rows(DiffViewPaint *g, Vec4F32 rows_clip) {
  DiffViewState *d = g->d;
  Rng2F32 rows = d->rows_area;
  f32 s = g->s, row_h = 20 * s, scroll = g->preview->scroll_position;
  // The scroll is counted in rows and may be fractional. At 3.5 the first row drawn is 3, starting
  // half a row above the area, where the clip cuts it. A negative value is raised to 0 before the
  // unsigned cast.
  u32 first_row = (u32)max_of(0.f, floorf(scroll));
  // Two extra rows cover those partly in view at both ends: with 10 visible rows and a scroll of
  // 3.5, rows 3 to 14 are drawn if they exist.
  u32 last_row = min_of(d->row_count, first_row + (u32)d->visible_rows + 2);
  for (u32 i = first_row; i < last_row; i += 1) {
    DiffRow *r = &d->rows[i];
    f32 y0 = rows.p0.y + ((f32)i - scroll) * row_h, y1 = y0 + row_h;
    if (r->kind == DiffRowKind_Hunk) {
      draw_rect(Vec4F32{rows.p0.x, y0, rows.p1.x, y1}, dv_alpha(g->t->bg_light, 0.5f * g->a), 0, 0, 0);
      char lines[64];
      snprintf(lines, sizeof(lines), "Lines %u / %u", r->old_line, r->new_line);
      dv_text(g->ui, 10 * s, rows.p0.x + 18 * s, dv_baseline(g->ui, 10 * s, y0, y1), g->muted, str8_cstring(lines));
      continue;
    }
    for (u32 side = 0; side < 2; side += 1) dv_draw_row_side(g, r, side, y0, y1, rows_clip);
  }
}

// The horizontal thumbs under both sides, and the vertical one at the right.
static void dv_draw_scroll_thumbs(DiffViewPaint *g) {
  DiffViewState *d = g->d;
  Rng2F32 rows = d->rows_area;
  f32 s = g->s, a = g->a;
  if (d->scroll_x_max > 0) {
    f32 v = max_of(1.f, g->room), w = max_of(1.f, (f32)d->widest_line * g->char_width);
    // The thumb takes the same share of the room as the room takes of the widest line: 300 of 600
    // gives 150, and never under 24 units. Both sides share one scroll_x, so their thumbs move
    // together.
    f32 thumb = max_of(24 * s, v * v / w);
    for (u32 side = 0; side < 2; side += 1) {
      f32 sx = (side ? g->middle + 1 : rows.p0.x) + 54 * s + (v - thumb) * d->scroll_x / d->scroll_x_max;
      draw_rect(Vec4F32{sx, rows.p1.y - 3 * s, sx + thumb, rows.p1.y - s}, dv_alpha(g->t->fg_dim, 0.5f * a), s, 0, 0);
    }
  }
  if (d->visible_rows < (f32)d->row_count) {
    f32 track = rows.p1.y - rows.p0.y;
    f32 thumb = max_of(24 * s, track * d->visible_rows / (f32)d->row_count);
    // With 10 of 40 rows visible and a track of 400, the thumb is 100 tall; at scroll 15 it has
    // moved 300 * 15 / 30 = 150. The divisor is kept at 1 or more for lists that only just
    // overflow.
    f32 ty = rows.p0.y + (track - thumb) * g->preview->scroll_position / max_of(1.f, (f32)d->row_count - d->visible_rows);
    draw_rect(Vec4F32{rows.p1.x - 5 * s, ty, rows.p1.x - 2 * s, ty + thumb}, dv_alpha(g->t->fg_dim, 0.45f * a), 2 * s, 0, 0);
  }
}

static void dv_draw_footer(DiffViewPaint *g) {
  DiffViewState *d = g->d;
  f32 s = g->s, bottom = d->panel.p1.y, y0 = d->rows_area.p1.y;
  // Cut from the card's clip, since the footer lies below the rows area.
  draw_push_clip(dv_clip_and(g->panel_clip, Vec4F32{d->panel.p0.x + 18 * s, y0, d->panel.p1.x - 12 * s, bottom}));
  dv_text(g->ui, 10 * s, d->panel.p0.x + 18 * s, dv_baseline(g->ui, 10 * s, y0, bottom), g->muted, diff_view_footer_text(g->preview));
  draw_pop_clip();
}

void diff_view_draw(PreviewState *preview, RectF32 area, f32 s, const Theme *t, FontTag mono, FontTag ui, FontTag icons,
                    RectF32 sidebar) {
  // The test is on opacity and not on the open flag, so a closing card is still drawn while it
  // fades.
  if (preview->kind != FileKind_GitDiff || preview->opacity.position <= 0.01f) return;
  DiffViewPaint g = {};
  g.preview = preview;
  g.d = &preview->diff;
  g.t = t;
  g.s = s;
  g.a = clamp_of(0.f, preview->opacity.position, 1.f);
  g.muted = Vec4F32{t->fg_dim.x + 0.32f * (t->fg.x - t->fg_dim.x), t->fg_dim.y + 0.32f * (t->fg.y - t->fg_dim.y),
                    t->fg_dim.z + 0.32f * (t->fg.z - t->fg_dim.z), g.a};
  g.mono = mono;
  g.ui = ui;
  g.icons = icons;
  // Must run before any step reads the panel, button or rows rectangles, which depend on this
  // frame's area and sidebar.
  diff_view_layout(preview, area, s, sidebar);
  g.middle = floorf((g.d->rows_area.p0.x + g.d->rows_area.p1.x) / 2);
  dv_draw_card(&g);
  dv_draw_header(&g);
  dv_draw_column_band(&g);
  dv_measure_code(&g);
  Vec4F32 rows_clip = dv_clip_and(g.panel_clip, dv_v4(g.d->rows_area));
  draw_push_clip(rows_clip);
  String8 first, second;
  // A message takes the place of both the rows and the scroll thumbs.
  if (diff_view_message(preview, &first, &second)) {
    dv_draw_message(&g, first, second);
  } else {
    dv_draw_rows(&g, rows_clip);
    dv_draw_scroll_thumbs(&g);
  }
  // Ends the rows clip so that the footer can be drawn; the last pop below ends the clip that
  // dv_draw_card pushed.
  draw_pop_clip();
  dv_draw_footer(&g);
  draw_pop_clip();
}

//- The frame's share

RectF32 app_sidebar_rect_open(AppState *app, Rng2F32 client, f32 scale) {
  SidebarState *sb = &app->sidebar;
  // Empty as soon as the open flag clears, even if the sidebar is still sliding out.
  if (!sb->open) return RectF32{};
  return sidebar_rect(sb, app_sidebar_area(app, client), scale);
}

void app_preview_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  PreviewState *preview = &app->preview;
  // Runs for every kind of preview, and before the opacity test so that the test sees this frame's
  // value.
  preview_update(preview, dt);
  if (preview->kind == FileKind_GitDiff && preview->opacity.position > 0.01f) {
    RectF32 area = rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y);
    diff_view_draw(preview, area, scale, &app->theme, app->font_tag, app->ui_font_tag, app->icon_font_tag,
                   app_sidebar_rect_open(app, client, scale));
    // Set after drawing while the card still moves or fades, so the frame is marked as having
    // painted an animation.
    if (preview_is_animating(preview)) app->painted_animation = 1;
  }
}
