// The preview card: frame, header with icon, name and summary, then the image,
// the rows with their gutter, or the turning wireframe.
#include <math.h>
#include <stdio.h>
#include "ui/preview_draw.h"
#include "ui/preview_text.h"
#include "ui/filetype.h"
#include "ui/preview_load.h"
#include "qor_core/draw/draw.h"
#include "workspace/chrome.h"

// Paints the preview card into an area, back to front. preview_draw is the entry: it sizes the
// card, places it beside the anchor, stores card_rect, then draws shadow, background, header,
// content and border. Content goes by kind: the image, or rows with a wireframe panel over them
// for 3D models. The state is only read here, except for card_rect, which must be stored before
// the rows are drawn because preview_draw_rows reads it back. Lengths are multiplied by the scale
// `s` and alphas by the card's fade `a`, so new drawing code has to carry both.
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static f32 text_width(FontTag font, f32 size, String8 text) { return chrome_text_width(font, size, text); }
// Empty text draws nothing, so a caller may pass a missing icon or label without a test of its
// own.
static void text_at(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text) {
  if (text.size) chrome_text()->draw(font, size, Vec2F32{x, baseline}, color, text);
}
// Centres the box from ascent to descent, not the baseline itself. For 0 to 36 with ascent 10 and
// descent 3 that is 18 + 3.5 = 21.5, floored to 21 so that the baseline falls on a whole pixel.
static f32 baseline_in(FontTag font, f32 size, f32 y0, f32 y1) {
  ChromeFontMetrics m = chrome_text()->metrics(font, size);
  return floorf((y0 + y1) * 0.5f + (m.ascent - m.descent) * 0.5f);
}

// Kinds without a case, 0 and 3 among them, keep the plain foreground. The theme's own alpha is
// dropped and replaced by `a`.
Vec4F32 preview_kind_color(const Theme *t, u32 kind, f32 a, b32 viewer) {
  Vec4F32 c = t->fg;
  switch (kind) {
    case 1: c = t->ansi[12]; break;
    case 2: c = t->ansi[14]; break;
    case 4: c = t->ansi[11]; break;
    case 5: c = t->ansi[2]; break;
    case 6: c = t->ansi[8]; break;
    case 7: c = t->ansi[5]; break;
    case 8: c = t->fg_dim; break;
    case 9: c = t->ansi[4]; break;
    case 10: c = t->fg_dim; break;
    case 11: c = t->ansi[6]; break;
    case 12: c = viewer ? t->fg : t->ansi[1]; break;
    case 13: c = t->ansi[5]; break;
    case 14: c = t->ansi[13]; break;
    case 15: c = t->ansi[11]; break;
    case 16: c = t->ansi[3]; break;
    case 17: c = t->ansi[14]; break;
    default: break;
  }
  return with_alpha(c, a);
}

void preview_draw_icon_label(FontTag font, String8 text, f32 size, RectF32 r, Vec4F32 color) {
  chrome_draw_text_centered(font, size, r, color, text);
}

// The gap counts only when both parts have text, so a lone icon or label is centred by itself. In
// a rectangle from 0 to 100 with widths 12 and 40 at scale 1, the pair is 58 wide: the icon starts
// at 21 and the label at 39.
void preview_draw_label_pair(FontTag icon_font, String8 icon, f32 icon_size, FontTag font, String8 label, f32 label_size,
                             RectF32 r, Vec4F32 color, f32 s) {
  f32 iw = text_width(icon_font, icon_size, icon), lw = text_width(font, label_size, label);
  f32 gap = (icon.size && label.size) ? 6 * s : 0;
  f32 x = floorf((r.x0 + r.x1 - (iw + gap + lw)) * 0.5f);
  text_at(icon_font, icon_size, x, baseline_in(icon_font, icon_size, r.y0, r.y1), color, icon);
  text_at(font, label_size, x + iw + gap, baseline_in(font, label_size, r.y0, r.y1), color, label);
}

// Reads spans[index] without a test, so index must be below count. Three one-byte spans of one
// kind at 3, 4 and 5 give start 3, length 3 and index + 3; a gap or another kind ends the run. The
// result is at least index + 1, which keeps the loop in preview_draw_row moving.
u32 preview_span_run(const SyntaxSpan *spans, u32 count, u32 index, u32 *start, u32 *length) {
  u32 kind = syntax_span_kind(spans[index]);
  *start = syntax_span_start(spans[index]);
  u32 end = *start + syntax_span_length(spans[index]);
  u32 next = index + 1;
  while (next < count && syntax_span_kind(spans[next]) == kind && syntax_span_start(spans[next]) == end) {
    end += syntax_span_length(spans[next]);
    next += 1;
  }
  *length = end - *start;
  return next;
}

void preview_draw_row(const char *text, u32 length, const SyntaxSpan *spans, u32 span_count, FontTag font, f32 size,
                      f32 x, f32 baseline, const Theme *t, f32 a, b32 viewer) {
  // `at` is the first byte not yet handled and `x` the pen position that belongs to it; both must
  // advance together. With 10 bytes and spans over 0-3 and 4-6, the spans are drawn, byte 3 only
  // moves the pen, and bytes 6 to 9 follow in the foreground.
  u32 at = 0;
  for (u32 i = 0; i < span_count;) {
    u32 start = 0, n = 0, kind = syntax_span_kind(spans[i]);
    i = preview_span_run(spans, span_count, i, &start, &n);
    // Spans must be in order and inside the row. The first one that overlaps or runs past the end
    // stops the colouring, and the rest of the row is drawn plain from `at`. Testing start first
    // keeps length - start from wrapping.
    if (start < at || start > length || n > length - start) break;
    if (start > at) x += text_width(font, size, str8((const u8 *)text + at, start - at));
    String8 piece = str8((const u8 *)text + start, n);
    // Kind 0 is measured but not drawn, so it leaves blank space of its own width and later pieces
    // keep their place.
    if (kind != 0) x = preview_draw_text(font, size, x, baseline, preview_kind_color(t, kind, a, viewer), piece, 0);
    else x += text_width(font, size, piece);
    at = start + n;
  }
  // Whole lines: the bytes after the last span in the foreground.
  if (at < length) preview_draw_text(font, size, x, baseline, with_alpha(t->fg, a), str8((const u8 *)text + at, length - at), 0);
}

//- Size and place

static b32 preview_shows_image(PreviewState *p) {
  return p->kind == FileKind_Image && p->image_texture && p->image_width > 0 && p->image_height > 0;
}

// The smaller of the two ratios keeps the proportions: 1600x900 in 720x540 gives min(0.45, 0.6),
// so 720x405. Small images are enlarged by the same rule. Any size of zero or less gives an empty
// result instead of a division by zero.
static Vec2F32 fit_size(f32 w, f32 h, f32 max_w, f32 max_h) {
  if (w <= 0 || h <= 0 || max_w <= 0 || max_h <= 0) return Vec2F32{0, 0};
  f32 k = min_of(max_w / w, max_h / h);
  return Vec2F32{w * k, h * k};
}

// Rows the card shows: the loaded rows, or one message row for an image that has no texture.
static u32 preview_row_count(PreviewState *p) { return p->kind == FileKind_Image ? 1 : p->line_count; }

Vec2F32 preview_card_size(PreviewState *p, RectF32 area, f32 s) {
  f32 aw = area.x1 - area.x0, ah = area.y1 - area.y0;
  if (preview_shows_image(p)) {
    // The card is the fitted image plus 14 of padding on each side and a header of 36, and at
    // least 380 wide to leave the header room. At scale 1 in a 1920x1080 area, a 1600x900 image
    // becomes 720x405 and the card 748x469.
    Vec2F32 img = fit_size((f32)p->image_width, (f32)p->image_height, min_of(aw - 80 * s, 720 * s), min_of(ah - 140 * s, 540 * s));
    return Vec2F32{max_of(img.x + 28 * s, 380 * s), img.y + 36 * s + 28 * s};
  }
  f32 w = min_of(aw - 48 * s, 860 * s);
  // Ten rows at scale 1 need 10 * 18 + 36 + 28 = 244. A row count above PREVIEW_VISIBLE_ROWS adds
  // no height; those rows are reached by scrolling.
  f32 h = (f32)min_of(preview_row_count(p), (u32)PREVIEW_VISIBLE_ROWS) * 18 * s + 36 * s + 28 * s;
  // Leaves 230 for the wireframe between header and padding, even when the model has only a few
  // rows of text.
  if (p->kind == FileKind_Model3d) h = max_of(h, 230 * s + 64 * s);
  h = min_of(h, min_of(ah - 64 * s, 640 * s));
  // An area smaller than the margins makes the sums negative; zero keeps the card's rectangle from
  // turning inside out.
  return Vec2F32{max_of(w, 0.f), max_of(h, 0.f)};
}

static RectF32 preview_place(PreviewState *p, RectF32 area, Vec2F32 size, f32 s) {
  f32 left = p->anchor.x + 20 * s;
  // Flips the card to the other side of the anchor when it would cross the right margin. At scale
  // 1 with an area ending at 1000, an anchor at 700 and a width of 400, 720 + 400 passes 984, so
  // left becomes 280.
  if (left + size.x > area.x1 - 16 * s) left = p->anchor.x - 20 * s - size.x;
  f32 top = p->anchor.y + 16 * s;
  // For a card too large for the area the later clamp wins: sideways the right margin, and
  // vertically the top margin, which keeps the header in view.
  left = max_of(left, area.x0 + 16 * s);
  left = min_of(left, area.x1 - 16 * s - size.x);
  top = min_of(top, area.y1 - 16 * s - size.y);
  top = max_of(top, area.y0 + 16 * s);
  return rect_make(left, top, left + size.x, top + size.y);
}

//- Header

static Vec4F32 preview_icon_color(const Theme *t, FileKind kind, FileIconClass icon_class) {
  // The kind decides first; the icon class counts only for kinds without a case here, such as
  // text.
  switch (kind) {
    case FileKind_Image: return t->ansi[5];
    case FileKind_Table: return t->ansi[2];
    case FileKind_Binary: return t->ansi[1];
    case FileKind_Sqlite: return t->ansi[4];
    case FileKind_Media: return t->ansi[13];
    case FileKind_Model3d: return t->ansi[14];
    case FileKind_Folder: return t->ansi[3];
    default: break;
  }
  if (icon_class == FileIcon_Source) return t->ansi[6];
  if (icon_class == FileIcon_Build) return t->ansi[3];
  if (icon_class == FileIcon_Git) return t->ansi[1];
  return t->ansi[4];
}

static void preview_summary(PreviewState *p, char *out, u64 capacity) {
  // A few bytes read as "26 B", not "0.0 KB": the size follows the Files list's rule.
  char size[32];
  preview_format_size(size, sizeof(size), p->file_size);
  const char *dot = "  \xC2\xB7  ";
  // A loader that stopped early counted only what it read: "384+ lines", never a claim about the whole file.
  const char *more = p->partial ? "+" : "";
  switch (p->kind) {
    case FileKind_Image: snprintf(out, capacity, "%dx%d px%s%s", p->image_width, p->image_height, dot, size); break;
    case FileKind_Folder: snprintf(out, capacity, "%u%s items%sFolder (Click to Open in Explorer)", p->info_a, more, dot); break;
    case FileKind_Table: snprintf(out, capacity, "%u%s rows%s%u cols%s%s", p->info_a, more, dot, p->info_b, dot, size); break;
    case FileKind_Binary: snprintf(out, capacity, "Binary Hex Dump%s%s", dot, size); break;
    case FileKind_Sqlite: snprintf(out, capacity, "%u objects%sSQLite DB%s%s", p->info_a, dot, dot, size); break;
    case FileKind_Model3d:
      // Without a triangle count the text falls back to a general label instead of reporting zero.
      if (p->file_triangles) snprintf(out, capacity, "%u verts%s%u tris%s%s", p->file_vertices, dot, p->file_triangles, dot, size);
      else snprintf(out, capacity, "3D Scene%s%s", dot, size);
      break;
    case FileKind_Media: snprintf(out, capacity, "Media Specs%s%s", dot, size); break;
    default: snprintf(out, capacity, "%u%s lines%s%s", p->total_lines, more, dot, size); break;
  }
}

static void preview_draw_header(PreviewState *p, RectF32 card, f32 s, const Theme *t, PreviewFonts f, f32 a) {
  FileIconClass icon_class = FileIcon_Document;
  const char *icon = filetype_icon_for_name(p->name, p->kind == FileKind_Folder, &icon_class);
  RectF32 box = rect_make(card.x0 + 14 * s, card.y0, card.x0 + 34 * s, card.y0 + 36 * s);
  preview_draw_icon_label(f.symbols, str8_cstring(icon), 11 * s, box, with_alpha(preview_icon_color(t, p->kind, icon_class), a));
  char summary[160];
  preview_summary(p, summary, sizeof(summary));
  String8 sum = str8_cstring(summary);
  f32 sum_size = 11 * 0.9f * s;
  // The summary is measured and set against the right edge first, because the name gets only what
  // is left. At scale 1 on a card from 0 to 400 with a summary 120 wide, the name may take 386 -
  // 120 - 12 - 34 = 220 before chrome_fit_text shortens it.
  f32 sum_w = text_width(f.ui, sum_size, sum);
  f32 right = card.x1 - 14 * s;
  text_at(f.ui, sum_size, right - sum_w, baseline_in(f.ui, sum_size, card.y0, card.y0 + 36 * s), with_alpha(t->fg_dim, 0.9f * a), sum);
  char fitted[CHROME_FIT_BUFFER];
  f32 name_x = card.x0 + 34 * s;
  String8 name = chrome_fit_text(f.ui, 11 * s, str8_cstring(p->name), right - sum_w - 12 * s - name_x, fitted);
  preview_draw_text(f.ui, 11 * s, name_x, baseline_in(f.ui, 11 * s, card.y0, card.y0 + 36 * s), with_alpha(t->fg, a), name, 0);
}

//- Content

static void preview_draw_rows(PreviewState *p, RectF32 content, f32 s, const Theme *t, PreviewFonts f, f32 a) {
  f32 size = 12 * s, row_h = 18 * s;
  // The largest row index that may stand at the top. The comparison comes first because the counts
  // are unsigned and a short file would wrap.
  f32 top_max = p->line_count > PREVIEW_VISIBLE_ROWS ? (f32)(p->line_count - PREVIEW_VISIBLE_ROWS) : 0;
  // scroll_position counts rows and may be fractional; the text moves by whole rows. It is clamped
  // before the cast, since a negative float has no valid u32 value.
  u32 first = (u32)floorf(clamp_of(0.f, p->scroll_position, top_max));
  b32 gutter = p->kind == FileKind_Text || p->kind == FileKind_Markdown;
  f32 text_x = content.x0 + 10 * s;
  if (gutter) {
    // Room for the five characters of "%5u" plus spacing. If an M is 7 wide at scale 1, the text
    // starts at 55, the rule stands at 45, and numbers end at 41.
    text_x = content.x0 + 5 * text_width(f.mono, size, str8_lit("M")) + 20 * s;
    draw_rect(Vec4F32{text_x - 10 * s, content.y0, text_x - 10 * s + 1, content.y1}, with_alpha(t->border_inactive, 0.5f * a), 0, 0, 0);
  }
  for (u32 k = 0; k < 29 && first + k < p->line_count; k += 1) {
    f32 y0 = content.y0 + k * row_h;
    // Lets a row overrun the content by up to 4 units, so rounding does not drop the last one; the
    // clip pushed by preview_draw cuts the excess. With a height of 90 at scale 1, the fifth row
    // ends at 90 and is drawn, the sixth would end at 108 and is not.
    if (y0 + row_h > content.y1 + 4 * s) break;
    PreviewLine *line = &p->lines[first + k];
    f32 base = baseline_in(f.mono, size, y0, y0 + row_h);
    // Zero means no jump target. Without the first test, each row that has source_line 0 would be
    // highlighted.
    b32 jump = p->jump_line && line->source_line == p->jump_line;
    if (jump) draw_rect(Vec4F32{content.x0, y0, content.x1, y0 + row_h}, with_alpha(t->selection, 0.35f * a), 2 * s, 0, 0);
    if (gutter) {
      char number[16];
      String8 num = str8_empty();
      Vec4F32 color = with_alpha(jump ? t->ansi[3] : t->ansi[8], a);
      // Rows with source_line 0 have no number of their own and get a faint middle dot in the
      // gutter.
      if (line->source_line) {
        snprintf(number, sizeof(number), "%5u", line->source_line);
        num = str8_cstring(number);
      } else {
        num = str8_lit("\xC2\xB7");
        color = with_alpha(t->fg_dim, 0.45f * a);
      }
      text_at(f.mono, size, text_x - 14 * s - text_width(f.mono, size, num), base, color, num);
    }
    // Folder rows with fewer than two spans, such as a plain message, fall through to the ordinary
    // row drawing.
    if (p->kind == FileKind_Folder && line->span_count >= 2) {
      // Icon, name and size in three places.
      for (u32 i = 0; i < line->span_count; i += 1) {
        SyntaxSpan span = line->spans[i];
        String8 piece = str8((const u8 *)line->text + syntax_span_start(span), syntax_span_length(span));
        u32 kind = syntax_span_kind(span);
        if (i == 0) {
          text_at(f.symbols, size, content.x0 + 8 * s, base, preview_kind_color(t, kind, a, 0), piece);
        } else if (i == 1) {
          text_at(f.mono, size, content.x0 + 32 * s, base, with_alpha(kind == 2 ? t->ansi[4] : t->fg, a), piece);
        } else {
          while (piece.size && piece.str[0] == ' ') piece = str8_skip(piece, 1);
          text_at(f.mono, size, content.x1 - 16 * s - text_width(f.mono, size, piece), base, with_alpha(t->fg_dim, 0.75f * a), piece);
        }
      }
      continue;
    }
    preview_draw_row(line->text, line->length, line->spans, line->span_count, f.mono, size, text_x, base, t, a, 0);
  }
  if (p->line_count > PREVIEW_VISIBLE_ROWS) {
    f32 ch = content.y1 - content.y0;
    // The thumb's length is the visible share of the rows, but at least 24. Its travel is the
    // height left over: with a height of 400 and a thumb of 100, halfway down the scroll range
    // puts it 150 below the top. The test around this block also guarantees that top_max is above
    // zero.
    f32 thumb = max_of(24 * s, (f32)PREVIEW_VISIBLE_ROWS / (f32)p->line_count * ch);
    f32 y = content.y0 + (ch - thumb) * clamp_of(0.f, p->scroll_position, top_max) / top_max;
    f32 right = p->card_rect.p1.x;
    draw_rect(Vec4F32{right - 6 * s, y, right - 2 * s, y + thumb}, with_alpha(t->border_active, 0.65f * a), 2 * s, 0, 0);
  }
}

// A line of the wireframe as one thin quad.
static void draw_segment(Vec2F32 a, Vec2F32 b, f32 width, Vec4F32 color) {
  // Offsets both ends by half the width along the segment's normal. From (0,0) to (10,0) with
  // width 2 the corners are (0,1), (10,1), (10,-1) and (0,-1). Very short segments are dropped, as
  // they have no usable direction and would divide by nearly zero.
  f32 dx = b.x - a.x, dy = b.y - a.y, n = sqrtf(dx * dx + dy * dy);
  if (n < 0.01f) return;
  f32 ox = -dy / n * width * 0.5f, oy = dx / n * width * 0.5f;
  draw_quad_bounds(Vec2F32{a.x + ox, a.y + oy}, Vec2F32{b.x + ox, b.y + oy}, Vec2F32{b.x - ox, b.y - oy}, Vec2F32{a.x - ox, a.y - oy}, color);
}

Vec2F32 preview_project(const f32 v[3], const f32 centre[3], f32 radius, f32 yaw, f32 pitch, f32 distance, f32 scale, Vec2F32 at) {
  f32 dx = v[0] - centre[0], dy = v[1] - centre[1], dz = v[2] - centre[2];
  f32 u = cosf(yaw) * dz + sinf(yaw) * dx;
  f32 depth = cosf(pitch) * u + sinf(pitch) * dy + distance * radius;
  // Perspective relative to the model's centre, where the factor is 1. With radius 1 and distance
  // 3.2, a point one unit nearer is enlarged by 3.2 / 2.2, about 1.45, and one a unit farther
  // shrinks to about 0.76. At or behind the eye the factor stays 1, so the division cannot blow up
  // or mirror the point.
  f32 k = depth <= 0.1f ? 1.f : distance * radius / depth;
  // The vertical term is subtracted because model y points up and screen y points down.
  return Vec2F32{at.x + (cosf(yaw) * dx - sinf(yaw) * dz) * scale * k, at.y - (cosf(pitch) * dy - sinf(pitch) * u) * scale * k};
}

void preview_draw_wireframe(const f32 (*vertices)[3], u32 vertex_count, const PreviewMeshEdge *edges, u32 edge_count,
                            const f32 centre[3], f32 radius, f32 yaw, f32 pitch, f32 distance, f32 scale, RectF32 view,
                            const Theme *t, f32 a, f32 vertex_size, f32 s) {
  if (radius <= 0) radius = 1;
  Vec2F32 mid = {(view.x0 + view.x1) * 0.5f, (view.y0 + view.y1) * 0.5f};
  draw_push_clip(v4(view));
  for (u32 e = 0; e < edge_count; e += 1) {
    // Edges naming a vertex beyond the array are skipped before either vertex is read.
    if (edges[e].a >= vertex_count || edges[e].b >= vertex_count) continue;
    Vec2F32 p0 = preview_project(vertices[edges[e].a], centre, radius, yaw, pitch, distance, scale, mid);
    Vec2F32 p1 = preview_project(vertices[edges[e].b], centre, radius, yaw, pitch, distance, scale, mid);
    draw_segment(p0, p1, 1.5f * s, with_alpha(t->ansi[6], 0.8f * a));
  }
  f32 h = vertex_size * 0.5f;
  // Vertices come after the edges so that their squares lie on top of the line ends.
  for (u32 i = 0; i < vertex_count; i += 1) {
    Vec2F32 q = preview_project(vertices[i], centre, radius, yaw, pitch, distance, scale, mid);
    if (q.x < view.x0 || q.x > view.x1 || q.y < view.y0 || q.y > view.y1) continue;
    draw_rect(Vec4F32{q.x - h, q.y - h, q.x + h, q.y + h}, with_alpha(t->ansi[3], 0.95f * a), 0, 0, 0);
  }
  draw_pop_clip();
}

static void preview_draw_model(PreviewState *p, RectF32 content, f32 s, const Theme *t, PreviewFonts f, f32 a) {
  // The panel takes the right 46% of the content and covers the rows already drawn there.
  RectF32 view = rect_make(content.x1 - 0.46f * (content.x1 - content.x0), content.y0, content.x1, content.y1);
  draw_rect(v4(view), with_alpha(t->bg_dark, 0.95f * a), 8 * s, 1, 0);
  // Pixels per model unit, so that the radius takes 35% of the panel's shorter side: radius 2 in a
  // panel 230 high gives 40.25. A missing radius counts as 1, as in preview_draw_wireframe; the
  // two must agree.
  f32 scale = 0.35f * min_of(view.x1 - view.x0, view.y1 - view.y0) / (p->radius > 0 ? p->radius : 1);
  preview_draw_wireframe(p->mesh_vertices, p->mesh_vertex_count, p->mesh_edges, p->mesh_edge_count, p->centre, p->radius,
                         p->turntable_angle, 0.38f, 3.2f, scale, view, t, a, 3 * s, s);
  RectF32 pill = rect_make(view.x0 + 8 * s, view.y1 - 24 * s, view.x1 - 8 * s, view.y1 - 6 * s);
  draw_rect(v4(pill), with_alpha(t->bg_light, 0.85f * a), 4 * s, 0, 0);
  preview_draw_icon_label(f.ui, str8_lit("3D Turntable (Click to Open)"), 11 * 0.8f * s, pill, with_alpha(t->fg, 0.9f * a));
}

static void preview_draw_image(PreviewState *p, RectF32 content, f32 s, const Theme *t, PreviewFonts f, f32 a) {
  if (!preview_shows_image(p)) {
    // A running job takes precedence over any message, and the general text appears only when
    // neither has anything to say.
    String8 text = p->image_job ? str8_lit("Loading image...") : str8_cstring(p->image_message);
    if (!text.size) text = str8_lit("Cannot read this file");
    f32 base = baseline_in(f.ui, 12 * s, content.y0, content.y0 + 18 * s);
    text_at(f.ui, 12 * s, content.x0 + 10 * s, base, with_alpha(p->image_job ? t->fg_dim : t->fg, a), text);
    return;
  }
  // Fitted again because the content may be wider than the image. A 300x1080 image becomes 150x540
  // on a card at its minimum width of 380, so it is centred in 352 with 101 free on each side.
  Vec2F32 size = fit_size((f32)p->image_width, (f32)p->image_height, content.x1 - content.x0, content.y1 - content.y0);
  f32 x = floorf((content.x0 + content.x1 - size.x) * 0.5f), y = floorf((content.y0 + content.y1 - size.y) * 0.5f);
  Vec4F32 dst = {x, y, x + size.x, y + size.y};
  draw_rect(dst, Vec4F32{0, 0, 0, 0.4f * a}, 4 * s, 0, 0);
  draw_image(dst, Vec4F32{0, 0, (f32)p->image_width, (f32)p->image_height}, p->image_texture, Vec4F32{1, 1, 1, a}, 4 * s, 0, 0);
}

void preview_draw(PreviewState *p, RectF32 area, f32 s, const Theme *t, PreviewFonts f) {
  // On these early returns card_rect keeps the value of the last card drawn.
  if (!p || p->opacity.position <= 0.01f || p->kind == FileKind_GitDiff) return;
  f32 a = min_of(1.f, p->opacity.position);
  RectF32 card = preview_place(p, area, preview_card_size(p, area, s), s);
  p->card_rect = Rng2F32{{card.x0, card.y0}, {card.x1, card.y1}};
  // The shadow is the card grown by 6 on each side and moved down by 10, so at scale 1 it starts 4
  // below the card's top and ends 16 below its bottom.
  draw_rect(Vec4F32{card.x0 - 6 * s, card.y0 - 6 * s + 10 * s, card.x1 + 6 * s, card.y1 + 6 * s + 10 * s}, Vec4F32{0, 0, 0, 0.65f * a},
            12 * s, 0, 18 * s);
  draw_rect(v4(card), with_alpha(t->bg, 0.98f * a), 10 * s, 0, 0);
  draw_rect(Vec4F32{card.x0 + 8 * s, card.y0 + 1, card.x1 - 8 * s, card.y0 + 2}, Vec4F32{1, 1, 1, 0.12f * a}, 0, 0, 0);
  f32 header_bottom = card.y0 + 36 * s;
  // Rounded only at the top: a rounded rectangle, its lower corners covered square.
  draw_rect(Vec4F32{card.x0, card.y0, card.x1, header_bottom}, with_alpha(t->bg_dark, 0.98f * a), 10 * s, 0, 0);
  draw_rect(Vec4F32{card.x0, header_bottom - 10 * s, card.x1, header_bottom}, with_alpha(t->bg_dark, 0.98f * a), 0, 0, 0);
  draw_rect(Vec4F32{card.x0, header_bottom, card.x1, header_bottom + 1}, with_alpha(t->border_inactive, 0.7f * a), 0, 0, 0);
  preview_draw_header(p, card, s, t, f, a);
  RectF32 content = rect_make(card.x0 + 14 * s, header_bottom + 14 * s, card.x1 - 14 * s, card.y1 - 14 * s);
  // In a very small area the padding exceeds the card and the rectangle inverts; nothing is
  // clipped or drawn then.
  if (content.x1 > content.x0 && content.y1 > content.y0) {
    draw_push_clip(v4(content));
    if (p->kind == FileKind_Image) preview_draw_image(p, content, s, t, f, a);
    else preview_draw_rows(p, content, s, t, f, a);
    draw_pop_clip();
    // Runs after the content clip is popped and after the rows, so the panel lies over them; the
    // wireframe pushes a clip of its own.
    if (p->kind == FileKind_Model3d) preview_draw_model(p, content, s, t, f, a);
  }
  // The border comes last, or the header band and the content would paint over it.
  draw_rect(v4(card), with_alpha(t->border_active, 0.85f * a), 10 * s, 1, 0);
}
