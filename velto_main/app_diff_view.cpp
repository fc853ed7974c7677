// Drawing the git diff view's card (the preview card while it shows a diff) and
// its part of the painted frame.
#include "velto_main/app_agents.h"
#include "agents/diff_view.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "ui/filetype_tokenize.h"
#include <math.h>
#include <stdio.h>

static Vec4F32 dv_v4(Rng2F32 r) { return Vec4F32{r.p0.x, r.p0.y, r.p1.x, r.p1.y}; }
static Vec4F32 dv_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, c.w * a}; }
static Vec4F32 dv_clip_and(Vec4F32 a, Vec4F32 b) {
  return Vec4F32{max_of(a.x, b.x), max_of(a.y, b.y), min_of(a.z, b.z), min_of(a.w, b.w)};
}

static f32 dv_width(FontTag font, f32 size, f32 start_x, f32 tab, String8 text) {
  if (!text.size || font_tag_is_zero(font)) return 0;
  return fc_text_size(font, size, start_x, tab, text).x;
}

static f32 dv_baseline(FontTag font, f32 size, f32 y0, f32 y1) {
  FontMetrics m = fc_font_metrics(font, size);
  return floorf((y0 + y1) / 2 + (m.ascent - m.descent) / 2);
}

static void dv_text(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text, f32 start_x = 0, f32 tab = 0) {
  if (text.size) draw_text(font, size, start_x, tab, 0, Vec2F32{x, baseline}, color, text);
}

static void dv_icon(FontTag icon_font, u32 codepoint, f32 size, Rng2F32 r, Vec4F32 color) {
  u8 utf8[4];
  String8 t = str8(utf8, utf8_encode_one(utf8, codepoint));
  f32 w = dv_width(icon_font, size, 0, 0, t);
  draw_text(icon_font, size, 0, 0, FcRaster_Symmetric,
            Vec2F32{(r.p0.x + r.p1.x - w) / 2, dv_baseline(icon_font, size, r.p0.y, r.p1.y)}, color, t);
}

static b32 dv_holds(Rng2F32 r, Vec2F32 p) { return p.x >= r.p0.x && p.x < r.p1.x && p.y >= r.p0.y && p.y < r.p1.y; }

// The colour of a token kind in the diff view.
static Vec4F32 dv_span_color(const Theme *t, u32 kind) {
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

// One line of code at x (the horizontal scroll already applied), coloured span by span.
static void dv_code(PreviewState *preview, const Theme *t, FontTag mono, f32 size, f32 tab, f32 x, f32 baseline, f32 a,
                    const char *text, u64 length) {
  length = min_of(length, (u64)DIFF_VIEW_ROW_TEXT_MAX);
  if (!length) return;
  SyntaxSpan spans[DIFF_VIEW_SPAN_CAPACITY];
  u32 count = 0;
  if (preview->extension[0]) {
    int block = 0;
    filetype_tokenize_line(text, length, preview->extension, &block, spans, &count, DIFF_VIEW_SPAN_CAPACITY);
  }
  f32 pen = 0;
  u64 done = 0;
  for (u32 i = 0; i < count; i += 1) {
    u32 start = syntax_span_start(spans[i]), n = syntax_span_length(spans[i]);
    if (start + n > length) break;
    String8 piece = str8((const u8 *)text + start, n);
    if (syntax_span_kind(spans[i]) != SyntaxKind_Blank) {
      dv_text(mono, size, x + pen, baseline, dv_alpha(dv_span_color(t, syntax_span_kind(spans[i])), a), piece, pen, tab);
    }
    pen += dv_width(mono, size, pen, tab, piece);
    done = start + n;
  }
  if (done < length) dv_text(mono, size, x + pen, baseline, dv_alpha(t->fg, a), str8((const u8 *)text + done, length - done), pen, tab);
}

void diff_view_draw(PreviewState *preview, RectF32 area, f32 s, const Theme *t, FontTag mono, FontTag ui, FontTag icons,
                    RectF32 sidebar) {
  if (preview->kind != FileKind_GitDiff || preview->opacity.position <= 0.01f) return;
  DiffViewState *d = &preview->diff;
  f32 a = clamp_of(0.f, preview->opacity.position, 1.f);
  Vec4F32 muted = {t->fg_dim.x + 0.32f * (t->fg.x - t->fg_dim.x), t->fg_dim.y + 0.32f * (t->fg.y - t->fg_dim.y),
                   t->fg_dim.z + 0.32f * (t->fg.z - t->fg_dim.z), a};
  diff_view_layout(preview, area, s, sidebar);
  Rng2F32 p = d->panel;
  f32 left = p.p0.x, top = p.p0.y, right = p.p1.x, bottom = p.p1.y;
  draw_rect(Vec4F32{left - 4 * s, top - 4 * s + 8 * s, right + 4 * s, bottom + 4 * s + 8 * s}, Vec4F32{0, 0, 0, 0.36f * a}, 12 * s, 0,
            16 * s);
  Vec4F32 card = {t->bg.x + 0.35f * (t->bg_light.x - t->bg.x), t->bg.y + 0.35f * (t->bg_light.y - t->bg.y),
                  t->bg.z + 0.35f * (t->bg_light.z - t->bg.z), a};
  draw_rect(dv_v4(p), card, 12 * s, 0, 0);
  Vec4F32 outer = draw_top_clip();
  Vec4F32 panel_clip = dv_clip_and(outer, dv_v4(p));
  draw_push_clip(panel_clip);

  // Header: the name and the path.
  draw_push_clip(dv_clip_and(panel_clip, Vec4F32{left + 18 * s, top, d->prev_button.p0.x - 12 * s, top + 56 * s}));
  dv_text(ui, 13 * s, left + 18 * s, top + 24 * s, dv_alpha(t->fg, a), str8_cstring(preview->name));
  dv_text(ui, 10 * s, left + 18 * s, top + 42 * s, muted, str8_cstring(preview->path));
  draw_pop_clip();

  // Buttons: previous change, next change, close.
  Rng2F32 buttons[3] = {d->prev_button, d->next_button, d->close_button};
  u32 glyphs[3] = {0xE13C, 0xE136, 0xE4F6};
  for (u32 i = 0; i < 3; i += 1) {
    if (dv_holds(buttons[i], d->pointer)) draw_rect(dv_v4(buttons[i]), dv_alpha(t->bg_light, 0.85f * a), 6 * s, 0, 0);
    dv_icon(icons, glyphs[i], 11 * s, buttons[i], i == 2 ? dv_alpha(t->fg, a) : muted);
  }

  // Column band and labels.
  Rng2F32 rows = d->rows_area;
  draw_rect(Vec4F32{left, top + 56 * s, right, rows.p0.y}, dv_alpha(t->bg_dark, a), 0, 0, 0);
  f32 m = floorf((rows.p0.x + rows.p1.x) / 2);
  f32 band_base = dv_baseline(ui, 11 * s, top + 56 * s, rows.p0.y);
  char count[32];
  dv_text(ui, 11 * s, left + 18 * s, band_base, muted, str8_lit("Before"));
  snprintf(count, sizeof(count), "\xE2\x88\x92%u", d->deleted_count);
  dv_text(ui, 11 * s, left + 76 * s, band_base, dv_alpha(t->ansi[1], a), str8_cstring(count));
  dv_text(ui, 11 * s, m + 18 * s, band_base, muted, str8_lit("After"));
  snprintf(count, sizeof(count), "+%u", d->added_count);
  dv_text(ui, 11 * s, m + 65 * s, band_base, dv_alpha(t->ansi[2], a), str8_cstring(count));
  draw_rect(Vec4F32{m, top + 56 * s, m + 1, rows.p1.y}, dv_alpha(t->border_inactive, 0.45f * a), 0, 0, 0);

  f32 c = dv_width(mono, 12 * s, 0, 0, str8_lit("M"));
  if (c <= 0) c = 7 * s;
  f32 tab = 4 * c;
  f32 room = m - rows.p0.x - 54 * s - 12 * s;
  d->scroll_x_max = max_of(0.f, (f32)d->widest_line * c - room);
  d->scroll_x = clamp_of(0.f, d->scroll_x, d->scroll_x_max);

  Vec4F32 rows_clip = dv_clip_and(panel_clip, dv_v4(rows));
  draw_push_clip(rows_clip);
  String8 first, second;
  if (diff_view_message(preview, &first, &second)) {
    f32 mid = (rows.p0.y + rows.p1.y) / 2;
    f32 w1 = dv_width(ui, 13 * s, 0, 0, first);
    dv_text(ui, 13 * s, (rows.p0.x + rows.p1.x - w1) / 2, dv_baseline(ui, 13 * s, mid - 24 * s, mid), dv_alpha(t->fg, a), first);
    f32 w2 = dv_width(ui, 11 * s, 0, 0, second);
    dv_text(ui, 11 * s, (rows.p0.x + rows.p1.x - w2) / 2, dv_baseline(ui, 11 * s, mid - 24 * s + 28 * s, mid + 28 * s), muted, second);
  } else {
    f32 row_h = 20 * s;
    u32 first_row = (u32)max_of(0.f, floorf(preview->scroll_position));
    u32 last_row = min_of(d->row_count, first_row + (u32)d->visible_rows + 2);
    for (u32 i = first_row; i < last_row; i += 1) {
      DiffRow *r = &d->rows[i];
      f32 y0 = rows.p0.y + ((f32)i - preview->scroll_position) * row_h, y1 = y0 + row_h;
      if (r->kind == DiffRowKind_Hunk) {
        draw_rect(Vec4F32{rows.p0.x, y0, rows.p1.x, y1}, dv_alpha(t->bg_light, 0.5f * a), 0, 0, 0);
        char lines[64];
        snprintf(lines, sizeof(lines), "Lines %u / %u", r->old_line, r->new_line);
        dv_text(ui, 10 * s, rows.p0.x + 18 * s, dv_baseline(ui, 10 * s, y0, y1), muted, str8_cstring(lines));
        continue;
      }
      for (u32 side = 0; side < 2; side += 1) {
        f32 x0 = side ? m + 1 : rows.p0.x, x1 = side ? rows.p1.x : m;
        const char *text = side ? r->right : r->left;
        u64 length = side ? r->right_length : r->left_length;
        u32 number = side ? r->new_line : r->old_line;
        Vec4F32 side_color = side ? t->ansi[2] : t->ansi[1];
        if (r->kind == DiffRowKind_Change) {
          if (number) draw_rect(Vec4F32{x0, y0, x1, y1}, dv_alpha(side_color, 0.055f * a), 0, 0, 0);
          else draw_rect(Vec4F32{x0, y0, x1, y1}, dv_alpha(t->bg_dark, 0.35f * a), 0, 0, 0);
        }
        if (!number) continue;
        draw_push_clip(dv_clip_and(rows_clip, Vec4F32{x0 + 54 * s, y0, x1 - 8 * s, y1}));
        dv_code(preview, t, mono, 12 * s, tab, x0 + 54 * s - d->scroll_x, dv_baseline(mono, 12 * s, y0, y1), a, text, length);
        draw_pop_clip();
        char num[16];
        snprintf(num, sizeof(num), "%u", number);
        String8 ns = str8_cstring(num);
        dv_text(mono, 10 * s, x0 + 38 * s - dv_width(mono, 10 * s, 0, 0, ns), dv_baseline(mono, 10 * s, y0, y1), muted, ns);
        if (r->kind == DiffRowKind_Change) {
          dv_text(mono, 11 * s, x0 + 42 * s, dv_baseline(mono, 11 * s, y0, y1), dv_alpha(side_color, a), side ? str8_lit("+") : str8_lit("-"));
        }
      }
    }
    if (d->scroll_x_max > 0) {
      f32 v = max_of(1.f, room), w = max_of(1.f, (f32)d->widest_line * c);
      f32 thumb = max_of(24 * s, v * v / w);
      for (u32 side = 0; side < 2; side += 1) {
        f32 sx = (side ? m + 1 : rows.p0.x) + 54 * s + (v - thumb) * d->scroll_x / d->scroll_x_max;
        draw_rect(Vec4F32{sx, rows.p1.y - 3 * s, sx + thumb, rows.p1.y - s}, dv_alpha(t->fg_dim, 0.5f * a), s, 0, 0);
      }
    }
    if (d->visible_rows < (f32)d->row_count) {
      f32 track = rows.p1.y - rows.p0.y;
      f32 thumb = max_of(24 * s, track * d->visible_rows / (f32)d->row_count);
      f32 ty = rows.p0.y + (track - thumb) * preview->scroll_position / max_of(1.f, (f32)d->row_count - d->visible_rows);
      draw_rect(Vec4F32{rows.p1.x - 5 * s, ty, rows.p1.x - 2 * s, ty + thumb}, dv_alpha(t->fg_dim, 0.45f * a), 2 * s, 0, 0);
    }
  }
  draw_pop_clip();

  // Footer.
  draw_push_clip(dv_clip_and(panel_clip, Vec4F32{left + 18 * s, rows.p1.y, right - 12 * s, bottom}));
  dv_text(ui, 10 * s, left + 18 * s, dv_baseline(ui, 10 * s, rows.p1.y, bottom), muted, diff_view_footer_text(preview));
  draw_pop_clip();
  draw_pop_clip();
}

//- The frame's share

RectF32 app_sidebar_rect_open(AppState *app, Rng2F32 client, f32 scale) {
  SidebarState *sb = &app->sidebar;
  if (!sb->open) return RectF32{};
  return sidebar_rect(sb, app_sidebar_area(app, client), scale);
}

void app_preview_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  PreviewState *preview = &app->preview;
  preview_update(preview, dt);
  if (preview->kind == FileKind_GitDiff && preview->opacity.position > 0.01f) {
    RectF32 area = rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y);
    diff_view_draw(preview, area, scale, &app->theme, app->font_tag, app->ui_font_tag, app->icon_font_tag,
                   app_sidebar_rect_open(app, client, scale));
    if (preview_is_animating(preview)) app->painted_animation = 1;
  }
}
