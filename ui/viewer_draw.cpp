// Drawing of the viewer: the dimmed window, the panel with its header, badge
// and buttons, then the image, the orbiting wireframe or the text with line
// numbers, selection and caret, and the status bar. Lines are drawn whole:
// a line wider than the panel is reached by scrolling sideways, and only the
// part in view is tokenized and drawn.
#include <math.h>
#include <stdio.h>
#include "ui/viewer_draw.h"
#include "ui/filetype.h"
#include "ui/preview_text.h"
#include "qor_core/draw/draw.h"
#include "workspace/chrome.h"

// Replaces the alpha instead of multiplying it, so a colour that has its own transparency must
// pass it in, as the selection colour does with t->selection.w * f.
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static void text_at(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text) {
  if (text.size) chrome_text()->draw(font, size, Vec2F32{x, baseline}, color, text);
}
// Centres the span from ascent to descent in y0..y1 and rounds down to a whole pixel. With ascent
// 12 and descent 4 in a row from 0 to 20 the baseline is 10 + 4 = 14.
static f32 baseline_in(FontTag font, f32 size, f32 y0, f32 y1) {
  ChromeFontMetrics m = chrome_text()->metrics(font, size);
  return floorf((y0 + y1) * 0.5f + (m.ascent - m.descent) * 0.5f);
}
static String8 glyph(u32 codepoint, char *buffer) { return chrome_glyph_text(codepoint, buffer); }

// Whatever is not an image or a model counts as text, tables included. Where a table must differ
// from plain text, table_view has to be tested first.
static b32 viewer_text_kind(ViewerState *v) { return v->kind != FileKind_Image && v->kind != FileKind_Model3d; }

// Editable text gives an empty string, and viewer_draw takes the empty size as the sign to leave
// out the banner.
String8 viewer_read_only_text(ViewerState *v) {
  switch (v->read_only) {
    case ViewerReadOnly_LoadFailed: return str8_lit("Read-only: the file could not be read");
    case ViewerReadOnly_Cut: return str8_lit("Read-only: only the first 1 MiB of this file is shown");
    case ViewerReadOnly_NotText: return str8_lit("Read-only: this file is not UTF-8 text");
    case ViewerReadOnly_FileReadOnly: return str8_lit("Read-only: the file is marked read-only on disk");
    case ViewerReadOnly_OtherEncoding:
      return v->encoding == TextEncoding_Utf32 ? str8_lit("Read-only: this file is UTF-32 text, shown but not edited")
                                               : str8_lit("Read-only: this file is UTF-16 text, shown but not edited");
    default: return str8_empty();
  }
}

// One line for the status bar, by urgency: a pending question hides a failed save's message, which
// hides the normal facts. The result may point into buffer, into v->message or at a literal, so it
// must be used before any of these changes.
String8 viewer_status_text(ViewerState *v, char *buffer, u64 capacity) {
  const char *dot = "  \xC2\xB7  ";
  if (v->prompt == ViewerPrompt_Unsaved) return str8_lit("Unsaved changes: Ctrl+S save \xC2\xB7 Esc discard");
  if (v->prompt == ViewerPrompt_ChangedOnDisk) return str8_lit("Changed on disk: Ctrl+S again to overwrite");
  if (v->message[0]) return str8_cstring(v->message);
  int n = 0;
  if (v->kind == FileKind_Image) {
    // The zoom shown is the picture's real scale: a small image fitted to the window reads 300%, not 100%.
    f32 scale = v->image_scale > 0 ? v->image_scale : v->image_zoom;
    n = snprintf(buffer, capacity, "%dx%d px%sZoom: %.0f%%%sDrag to Pan%sScroll to Zoom%sEsc to Close", v->image_width, v->image_height,
                 dot, scale * 100.0f, dot, dot, dot);
  } else if (v->kind == FileKind_Model3d) {
    n = snprintf(buffer, capacity, "%u verts%s%u tris%sDrag to Orbit%sScroll to Zoom%sSpace to Pause%sEsc to Close",
                 v->mesh_vertex_count, dot, v->file_triangles, dot, dot, dot, dot);
  } else if (v->table_view && v->table) {
    n = snprintf(buffer, capacity, "Table%s%u rows%s%u columns%sRead-only%sCtrl+E to Edit as Text%sEsc to Close", dot, v->table->info_a, dot,
                 v->table->info_b, dot, dot, dot);
  } else {
    u64 lo = min_of(v->caret, v->anchor), hi = max_of(v->caret, v->anchor);
    char selected[48] = "";
    // The count is in bytes, as caret and anchor are byte offsets: one selected two-byte character
    // reads "2 selected". 48 bytes hold even a 20-digit number with its words.
    if (hi > lo) snprintf(selected, sizeof(selected), " (%llu selected)", (unsigned long long)(hi - lo));
    const char *encoding = v->encoding == TextEncoding_Utf16 ? "UTF-16" : v->encoding == TextEncoding_Utf32 ? "UTF-32" : "UTF-8";
    // The bytes are the file's: its byte-order mark counts, though it is not text.
    u64 bytes = v->encoding ? v->disk_size : v->mark_size + v->length;
    // UTF-16 and UTF-32 text sits decoded in the buffer, so its length is not the file's size and
    // disk_size is shown instead. UTF-8 text adds its mark: 10 bytes of text after a 3-byte mark
    // read as 13 bytes.
    n = snprintf(buffer, capacity, "%s%s%sLine %u, Col %u%s%s%llu bytes%sCtrl+S to Save%sEsc to Close", encoding,
                 v->mark_size ? " with BOM" : "", dot, v->line, v->column, selected, dot, (unsigned long long)bytes, dot, dot);
  }
  // snprintf returns the length the full text would have had, so a cut line must be limited to
  // capacity - 1. A negative result, an encoding error, gives an empty line.
  return str8((const u8 *)buffer, n > 0 ? min_of((u64)n, capacity - 1) : 0);
}

//- Buttons

static void draw_button(RectF32 r, Vec4F32 outline, f32 radius, String8 icon, f32 icon_size, String8 label, f32 label_size, Vec4F32 color,
                        PreviewFonts fonts, f32 s) {
  draw_rect(v4(r), outline, radius, 1, 0);
  preview_draw_label_pair(fonts.icon, icon, icon_size, fonts.ui, label, label_size, r, color, s);
}

// Keeps the height of r, so a row of buttons can be chained from the right. With r.x0 = 500, gap 8
// and width 74 the result spans 418 to 492.
static RectF32 left_of(RectF32 r, f32 gap, f32 width) { return rect_make(r.x0 - gap - width, r.y0, r.x0 - gap, r.y1); }

// Draws the header and records each button's rectangle in the viewer as it goes, so what is drawn
// and what is stored for the pointer come from the same numbers.
static void viewer_draw_header(ViewerState *v, RectF32 panel, f32 s, const Theme *t, PreviewFonts fonts, f32 f) {
  RectF32 header = rect_make(panel.x0, panel.y0, panel.x1, panel.y0 + 44 * s);
  draw_rect(v4(header), with_alpha(t->bg_dark, 0.98f * f), 12 * s, 0, 0);
  // The fill above has all four corners rounded. This square strip over its last 12 units fills
  // the lower two, so the header meets the content in a straight edge.
  draw_rect(Vec4F32{header.x0, header.y1 - 12 * s, header.x1, header.y1}, with_alpha(t->bg_dark, 0.98f * f), 0, 0, 0);
  draw_rect(Vec4F32{header.x0, header.y1, header.x1, header.y1 + 1}, with_alpha(t->border_inactive, 0.7f * f), 0, 0, 0);
  Vec4F32 icon_color = t->ansi[4];
  switch (v->kind) {
    case FileKind_Image: case FileKind_Media: icon_color = t->ansi[5]; break;
    case FileKind_Folder: icon_color = t->ansi[3]; break;
    case FileKind_Table: icon_color = t->ansi[2]; break;
    case FileKind_Binary: icon_color = t->ansi[1]; break;
    case FileKind_Model3d: icon_color = t->ansi[14]; break;
    default: break;
  }
  const char *icon = filetype_icon_for_name(v->name, v->kind == FileKind_Folder, 0);
  preview_draw_icon_label(fonts.symbols, str8_cstring(icon), 14 * s, rect_make(panel.x0 + 16 * s, header.y0, panel.x0 + 36 * s, header.y1),
                          with_alpha(icon_color, f));
  // Buttons from the right edge leftwards.
  RectF32 close = rect_make(panel.x1 - 16 * s - 28 * s, header.y0 + 8 * s, panel.x1 - 16 * s, header.y0 + 36 * s);
  RectF32 open = left_of(close, 8 * s, 74 * s);
  RectF32 none = {};
  v->close_button = close;
  v->open_button = open;
  // Each kind shows its own set of buttons, so all optional ones are emptied first. Otherwise a
  // rectangle from the kind shown before would stay in the record with no button drawn there.
  v->action_button = v->zoom_in_button = v->zoom_out_button = v->spin_button = none;
  // One buffer serves all the icons in turn, so each glyph is drawn before the next one is made.
  char g[8];
  Vec4F32 light = with_alpha(t->bg_light, 0.85f * f), fg = with_alpha(t->fg, f);
  draw_rect(v4(close), with_alpha(t->ansi[1], 0.2f * f), 6 * s, 1, 0);
  preview_draw_icon_label(fonts.icon, glyph(0xE4F6, g), 12 * s, close, with_alpha(t->ansi[1], f));
  draw_button(open, light, 5 * s, glyph(0xE5DE, g), 11.5f * s, str8_lit("Open"), 10.5f * s, fg, fonts, s);
  // Follows the left end of the button row through the branches below; the zoom buttons and the
  // room for the name are measured from it.
  RectF32 leftmost = open;
  // Comes before the text test because a table passes that too and would get Save. The same
  // action_button is Edit, Save, Fit or Reset, so whoever handles a click on it must tell them
  // apart by the same conditions.
  if (v->table_view) {
    v->action_button = left_of(open, 10 * s, 78 * s);
    draw_button(v->action_button, light, 5 * s, glyph(0xE3B4, g), 11.5f * s, str8_lit("Edit"), 10.5f * s, fg, fonts, s);
    leftmost = v->action_button;
  } else if (viewer_text_kind(v)) {
    v->action_button = left_of(open, 10 * s, 78 * s);
    draw_button(v->action_button, with_alpha(t->ansi[2], 0.22f * f), 5 * s, glyph(0xE248, g), 11.5f * s, str8_lit("Save"), 10.5f * s,
                with_alpha(t->ansi[2], f), fonts, s);
    leftmost = v->action_button;
  } else if (v->kind == FileKind_Image) {
    v->action_button = left_of(open, 10 * s, 54 * s);
    draw_button(v->action_button, light, 5 * s, str8_empty(), 0, str8_lit("Fit"), 10.5f * s, fg, fonts, s);
    leftmost = v->action_button;
  } else if (v->kind == FileKind_Model3d) {
    v->action_button = left_of(open, 10 * s, 78 * s);
    draw_button(v->action_button, light, 5 * s, glyph(0xE038, g), 11.5f * s, str8_lit("Reset"), 10.5f * s, fg, fonts, s);
    v->spin_button = left_of(v->action_button, 8 * s, 96 * s);
    b32 spin = v->auto_spin != 0;
    draw_button(v->spin_button, spin ? with_alpha(t->selection, f) : light, 5 * s, glyph(spin ? 0xE39E : 0xE3D0, g), 11.5f * s,
                spin ? str8_lit("Spinning") : str8_lit("Paused"), 10.5f * s, spin ? with_alpha(t->border_active, f) : fg, fonts, s);
    leftmost = v->spin_button;
  }
  if (v->kind == FileKind_Image || v->kind == FileKind_Model3d) {
    v->zoom_in_button = left_of(leftmost, 8 * s, 28 * s);
    v->zoom_out_button = left_of(v->zoom_in_button, 6 * s, 28 * s);
    draw_button(v->zoom_in_button, light, 5 * s, glyph(0xE3D4, g), 11 * s, str8_empty(), 0, fg, fonts, s);
    draw_button(v->zoom_out_button, light, 5 * s, glyph(0xE32A, g), 11 * s, str8_empty(), 0, fg, fonts, s);
    leftmost = v->zoom_out_button;
  }
  // The name, cut before the buttons, and the badge after it.
  f32 name_x = panel.x0 + 42 * s;
  // Leaves 16 before the buttons and 110 for the badge, whose widest form needs 14 + 78 = 92. The
  // badge's room is kept even when none shows, so the name is not cut differently once the text is
  // modified.
  f32 room = leftmost.x0 - 16 * s - name_x - 110 * s;
  char fitted[CHROME_FIT_BUFFER];
  String8 name = chrome_fit_text(fonts.ui, 13 * s, str8_cstring(v->name), room, fitted);
  preview_draw_text(fonts.ui, 13 * s, name_x, baseline_in(fonts.ui, 13 * s, header.y0, header.y1), fg, name, 0);
  String8 badge = str8_empty();
  Vec4F32 badge_color = t->ansi[3];
  f32 badge_w = 78 * s;
  // Only one badge shows: "Saved" covers the others while its time runs, then "Modified", then
  // "Read-only". A table always counts as read-only here, whatever its read_only field says.
  if (v->saved_flash > 0) badge = str8_lit("Saved \xE2\x9C\x93"), badge_color = t->ansi[2], badge_w = 68 * s;
  else if (v->modified) badge = str8_lit("Modified *");
  else if ((v->read_only && viewer_text_kind(v)) || v->table_view) badge = str8_lit("Read-only"), badge_color = t->ansi[1];
  if (badge.size) {
    // Measured from the name as fitted, not the full one, so the badge follows the visible text.
    f32 x = name_x + chrome_text_width(fonts.ui, 13 * s, name) + 14 * s;
    RectF32 b = rect_make(x, header.y0 + 10 * s, x + badge_w, header.y1 - 10 * s);
    draw_rect(v4(b), with_alpha(badge_color, 0.22f * f), 4 * s, 1, 0);
    preview_draw_icon_label(fonts.ui, badge, 10 * s, b, with_alpha(badge_color, f));
  }
}

//- Content

static void viewer_draw_image(ViewerState *v, RectF32 content, f32 s, const Theme *t, PreviewFonts fonts, f32 f) {
  // Also keeps zero sizes away from the divisions below. image_scale stays as it was on this path,
  // and the status line falls back to image_zoom while it is 0.
  if (!v->image_texture || v->image_width <= 0 || v->image_height <= 0) {
    String8 text = v->image_job ? str8_lit("Loading image...") : str8_cstring(v->image_message);
    if (!text.size) text = str8_lit("No image");
    preview_draw_icon_label(fonts.ui, text, 13 * s, content, with_alpha(v->image_job ? t->fg_dim : t->fg, f));
    return;
  }
  // At zoom 1 the image fills 88% of the tighter direction. In a content of 1000 by 600, an image
  // of 200 by 100 gets min(880 / 200, 528 / 100) = 4.4 and is drawn 880 by 440; the status bar
  // then reads 440%.
  f32 cw = (content.x1 - content.x0) * 0.88f, ch = (content.y1 - content.y0) * 0.88f;
  f32 k = min_of(cw / (f32)v->image_width, ch / (f32)v->image_height) * v->image_zoom;
  f32 w = (f32)v->image_width * k, h = (f32)v->image_height * k;
  v->image_scale = k;
  // The pan is added after scaling, so it is in window pixels and a drag moves the picture equally
  // far at every zoom.
  f32 cx = (content.x0 + content.x1) * 0.5f + v->image_pan.x, cy = (content.y0 + content.y1) * 0.5f + v->image_pan.y;
  Vec4F32 dst = {cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f};
  draw_push_clip(v4(content));
  // A backing under the picture, which shows through its transparent pixels.
  draw_rect(dst, with_alpha(t->bg_dark, 0.6f * f), 6 * s, 0, 0);
  draw_image(dst, Vec4F32{0, 0, (f32)v->image_width, (f32)v->image_height}, v->image_texture, Vec4F32{1, 1, 1, f}, 6 * s, 0, 0);
  draw_pop_clip();
}

static void viewer_draw_model(ViewerState *v, RectF32 content, f32 s, const Theme *t, PreviewFonts fonts, f32 f) {
  draw_rect(v4(content), with_alpha(t->bg_dark, 0.98f * f), 0, 0, 0);
  if (!v->mesh_vertex_count) {
    preview_draw_icon_label(fonts.ui, str8_lit("Not a 3D model: no vertices or faces were found in this file"), 13 * s, content,
                            with_alpha(t->fg, f));
    return;
  }
  // A mesh whose points all coincide has radius 0, which would divide by zero in the scale.
  f32 radius = v->radius > 0 ? v->radius : 1;
  // Pixels per model unit: at zoom 1 the radius takes 38% of the shorter side. With 600 pixels and
  // radius 2 that is 0.38 * 600 / 2 = 114, so the radius covers 228 pixels.
  f32 scale = 0.38f * min_of(content.x1 - content.x0, content.y1 - content.y0) / radius * v->zoom3d;
  preview_draw_wireframe(v->mesh_vertices, v->mesh_vertex_count, v->mesh_edges, v->mesh_edge_count, v->centre, radius, v->yaw, v->pitch,
                         3.5f, scale, content, t, f, 3.5f * s, s);
}

// One line from `start` to `end` (the line feed excluded): the part in view,
// tokenized and drawn span by span, each piece placed by its screen column.
static void viewer_draw_line(ViewerState *v, u64 start, u64 end, f32 x0, f32 baseline, f32 width, FontTag font, f32 size, const Theme *t,
                             f32 f) {
  // Must be above 0, as the columns are found by dividing by it; viewer_draw sets a fallback width
  // before any line is drawn.
  f32 cw = v->char_width;
  u64 first_column = v->scroll_x > 0 ? (u64)(v->scroll_x / cw) : 0;
  // The 2 extra columns cover the cells cut at both edges. With 8 pixel cells, scroll_x 100 and
  // width 640 the view runs from column 12 to 12 + 80 + 2 = 94.
  u64 last_column = first_column + (u64)(width / cw) + 2;
  u64 b0 = start, column = 0;
  // Bytes and columns differ with tabs and wide characters, so the walk has to begin at the line's
  // start. It can pass first_column: with first_column 2 a leading tab ends at column 4, which is
  // why the column reached is kept in b0_column for placing the text.
  while (b0 < end && column < first_column) {
    column = viewer_column_after(v, b0, column);
    b0 = viewer_char_right(v, b0);
  }
  u64 b0_column = column;
  u64 b1 = b0;
  // A UTF-8 code point has at most 4 bytes, so stopping 4 short keeps the piece within
  // VIEWER_LINE_WINDOW without splitting a character.
  while (b1 < end && column <= last_column && b1 - b0 < VIEWER_LINE_WINDOW - 4) {
    column = viewer_column_after(v, b1, column);
    b1 = viewer_char_right(v, b1);
  }
  // An empty line, or one that ends left of the view. Its selection and caret are drawn by
  // viewer_draw_text and do not depend on this.
  if (b1 <= b0) return;
  const char *text = (const char *)v->text + b0;
  u64 length = b1 - b0;
  SyntaxSpan spans[VIEWER_SPAN_CAPACITY];
  u32 count = 0;
  // Starts from 0 on every call, so no tokenizer state is carried over from the line above.
  int block = 0;
  filetype_tokenize_line(text, length, v->extension[0] ? v->extension : ".txt", &block, spans, &count, VIEWER_SPAN_CAPACITY);
  // Pieces between tabs, each at its column.
  column = b0_column;
  u64 at = 0;
  u32 span = 0;
  while (at < length) {
    // Kind 3 stands for text outside the spans and takes colour 0, the foreground. It is kept
    // apart from a span's own kind 0, which is not drawn below but still moves the column on.
    u32 kind = 3;
    u64 piece_end = length;
    if (span < count) {
      u32 s0 = 0, n = 0;
      // After a gap, span is not advanced, so the next round takes the same run. With a run at 4
      // of length 3 and at = 0, the first piece is 0 to 4 and the second 4 to 7.
      u32 next = preview_span_run(spans, count, span, &s0, &n);
      if (s0 > at) piece_end = s0;  // a gap: drawn in the foreground
      else kind = syntax_span_kind(spans[span]), piece_end = min_of(length, (u64)s0 + n), span = next;
    }
    Vec4F32 color = preview_kind_color(t, kind == 3 ? 0 : kind, f, 1);
    u64 i = at;
    while (i < piece_end) {
      // Tabs are never sent to the font: text up to the next tab is drawn, then the column jumps.
      u64 j = i;
      while (j < piece_end && text[j] != '\t') j += 1;
      if (j > i && kind != 0) {
        preview_draw_text(font, size, x0 + (f32)column * cw, baseline, color, str8((const u8 *)text + i, j - i), cw);
      }
      // Counted by code point, since wide characters take two columns and a byte count would
      // misplace the next piece.
      for (u64 k = b0 + i; k < b0 + j; k = viewer_char_right(v, k)) column = viewer_column_after(v, k, column);
      // Moves to the next multiple of 4, from 5 to 8 and from 8 to 12. This has to agree with
      // viewer_column_after, or the text would drift away from the caret and the selection.
      if (j < piece_end) column = (column / 4 + 1) * 4, j += 1;
      i = j;
    }
    at = piece_end;
  }
}

// The table as the preview card shows it: the rows the table loader aligned,
// scrolled by whole rows, nothing editable.
static void viewer_draw_table(ViewerState *v, RectF32 content, f32 s, const Theme *t, PreviewFonts fonts, f32 f) {
  f32 line_h = 20 * s, size = 13 * s;
  PreviewState *table = v->table;
  // From 8 rows on, scrolling stops with the last 4 still at the top: 20 rows allow 16. Shorter
  // tables do not scroll. Both scroll values are limited here, at drawing time, where the row
  // count is known.
  f32 top = table->line_count >= 8 ? (f32)(table->line_count - 4) : 0;
  v->scroll_target = clamp_of(0.f, v->scroll_target, top);
  v->scroll_position = clamp_of(0.f, v->scroll_position, top);
  draw_push_clip(v4(content));
  for (u32 index = (u32)floorf(v->scroll_position); index < table->line_count; index += 1) {
    // The fraction of the scroll position shifts the rows: at 2.5 the first row drawn is 2, half a
    // row higher, and the clip cuts what sticks out.
    f32 y0 = content.y0 + 8 * s + line_h * ((f32)index - v->scroll_position);
    if (y0 > content.y1) break;
    const PreviewLine *row = &table->lines[index];
    f32 base = baseline_in(fonts.mono, size, y0, y0 + line_h);
    preview_draw_row(row->text, row->length, row->spans, row->span_count, fonts.mono, size, content.x0 + 16 * s, base, t, f, 1);
  }
  draw_pop_clip();
}

static void viewer_draw_text(ViewerState *v, RectF32 content, f32 s, const Theme *t, PreviewFonts fonts, f32 f) {
  f32 line_h = 20 * s, size = 13 * s;
  u32 lines = viewer_line_count(v);
  f32 digit = chrome_text_width(fonts.mono, size, str8_lit("0"));
  // Found before anything is placed, since the text's left edge depends on it. It is stored in the
  // viewer as the width last drawn.
  v->gutter_width = viewer_gutter_width(lines, digit > 0 ? digit : v->char_width, s);
  RectF32 gutter = rect_make(content.x0, content.y0, content.x0 + v->gutter_width, content.y1);
  draw_rect(v4(gutter), with_alpha(t->bg_dark, 0.96f * f), 0, 0, 0);
  draw_rect(Vec4F32{gutter.x1 - 1, gutter.y0, gutter.x1, gutter.y1}, with_alpha(t->border_inactive, 0.65f * f), 0, 0, 0);
  f32 top = lines >= 8 ? (f32)(lines - 4) : 0;
  v->scroll_target = clamp_of(0.f, v->scroll_target, top);
  v->scroll_position = clamp_of(0.f, v->scroll_position, top);
  // Sideways only the left end is limited; the widths of the lines are not measured here, so there
  // is no right limit.
  v->scroll_x_target = max_of(0.f, v->scroll_x_target);
  v->scroll_x = max_of(0.f, v->scroll_x);
  f32 text_x = gutter.x1 + 12 * s;
  // x0 is where column 0 lies after scrolling and may be left of the gutter. text_x stays fixed
  // and gives the visible width.
  f32 x0 = text_x - v->scroll_x;
  f32 width = content.x1 - text_x;
  u64 lo = min_of(v->caret, v->anchor), hi = max_of(v->caret, v->anchor);
  // A theme selection with almost no alpha would be invisible, so a theme colour at 45% takes its
  // place.
  Vec4F32 selection = t->selection.w < 0.01f ? with_alpha(t->ansi[4], 0.45f * f) : with_alpha(t->selection, t->selection.w * f);
  u32 first = (u32)floorf(v->scroll_position);
  // The only search by line number; from here each line's start comes from the line feed found
  // before it.
  u64 start = viewer_line_offset(v, first);
  draw_push_clip(v4(content));
  for (u32 index = first; index < lines; index += 1) {
    f32 y0 = content.y0 + 8 * s + line_h * ((f32)index - v->scroll_position);
    if (y0 > content.y1) break;
    const u8 *nl = (const u8 *)memchr(v->text + start, '\n', v->length - start);
    // next is past the line feed, while end leaves out the whole break. For "ab\r\n" at offset 0,
    // next is 4 and end is 2.
    u64 next = nl ? (u64)(nl - v->text) + 1 : v->length;
    u64 end = viewer_line_end(v, start);
    f32 base = baseline_in(fonts.mono, size, y0, y0 + line_h);
    char number[16];
    snprintf(number, sizeof(number), "%4u", index + 1);
    String8 num = str8_cstring(number);
    text_at(fonts.mono, size, gutter.x1 - 16 * s - chrome_text_width(fonts.mono, size, num), base, with_alpha(t->fg_dim, 0.85f * f), num);
    // A second clip keeps text scrolled sideways off the line numbers, which are drawn before it.
    // It is popped once per line, ahead of the break for the last line, so the clips stay
    // balanced.
    draw_push_clip(Vec4F32{gutter.x1 + 1, content.y0, content.x1, content.y1});
    // The selection part of this line.
    if (hi > lo && lo <= end && hi >= start && !(hi == start && index > 0 && lo < start)) {
      // The test above passes over a line when the selection ends exactly at its start, as then
      // only the break before it is selected.
      u64 a = max_of(lo, start), b = min_of(hi, end);
      f32 xa = x0 + (f32)viewer_columns(v, start, a) * v->char_width;
      f32 xb = x0 + (f32)viewer_columns(v, start, b) * v->char_width;
      // The selection goes on past this line, so its break is shown as 9 extra units. This also
      // makes a selected empty line visible.
      if (hi > end) xb = max_of(xb + 9 * s, xa + 9 * s);
      draw_rect(Vec4F32{xa, y0 + 1 * s, xb, y0 + line_h - 1 * s}, selection, 3 * s, 0, 0);
    }
    // Drawn after the selection so that the text lies on top of it.
    viewer_draw_line(v, start, end, x0, base, width + v->char_width * 2, fonts.mono, size, t, f);
    // A caret at next belongs to the following line, except on a last line without a line feed,
    // where it may stand at the very end. For "ab" with the caret at 2 the test is 2 < 3; for
    // "ab\n" with the caret at 3 the first line fails and the empty second one takes it.
    if (v->caret >= start && v->caret < next + (next == v->length && !nl)) {
      // A caret inside the line break is drawn at the end of the text.
      f32 x = x0 + (f32)viewer_columns(v, start, min_of(v->caret, end)) * v->char_width;
      draw_rect(Vec4F32{x, y0 + 2 * s, x + 2 * s, y0 + line_h - 2 * s}, with_alpha(t->cursor, f), 0, 0, 0);
    }
    draw_pop_clip();
    if (!nl) break;
    start = next;
  }
  draw_pop_clip();
}

// Draws from back to front and refreshes the stored layout. While the viewer is faded out it
// returns early and the last layout stays. The order matters: char_width comes before any text,
// and the status bar after the content, because drawing an image sets the scale it reports.
void viewer_draw(ViewerState *v, RectF32 window, f32 s, const Theme *t, PreviewFonts fonts) {
  if (v->opacity.position <= 0.01f) return;
  f32 f = min_of(1.f, v->opacity.position);
  v->layout_scale = s;
  v->char_width = chrome_text_width(fonts.mono, 13 * s, str8_lit("M"));
  // Without a measured width the column arithmetic would divide by zero.
  if (v->char_width <= 0) v->char_width = 7.8f * s;
  draw_rect(v4(window), with_alpha(t->bg_dark, 0.72f * f), 0, 0, 0);
  f32 zoom = v->appear_zoom.position;
  // The zoom applies after the size limits, so the panel grows around its centre. At scale 1 a
  // window of 1200 by 900 gives min(1152, 1140) = 1140 by min(836, 780) = 780.
  f32 w = min_of(window.x1 - window.x0 - 48 * s, 1140 * s) * zoom, h = min_of(window.y1 - window.y0 - 64 * s, 780 * s) * zoom;
  // A window smaller than the margins is only dimmed.
  if (w <= 0 || h <= 0) return;
  f32 cx = (window.x0 + window.x1) * 0.5f, cy = (window.y0 + window.y1) * 0.5f;
  RectF32 panel = rect_make(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
  v->panel = panel;
  // The shadow reaches 8 past the panel on each side and sits 12 lower; the panel then covers its
  // middle.
  draw_rect(Vec4F32{panel.x0 - 8 * s, panel.y0 - 8 * s + 12 * s, panel.x1 + 8 * s, panel.y1 + 8 * s + 12 * s}, Vec4F32{0, 0, 0, 0.65f * f},
            14 * s, 0, 24 * s);
  draw_rect(v4(panel), with_alpha(t->bg, 0.99f * f), 12 * s, 0, 0);
  viewer_draw_header(v, panel, s, t, fonts, f);
  // The 44 and 28 must match the header and status bar heights; the extra pixel is the header's
  // lower line.
  RectF32 content = rect_make(panel.x0, panel.y0 + 44 * s + 1, panel.x1, panel.y1 - 28 * s);
  // Read-only text says why above the text.
  String8 banner = viewer_text_kind(v) ? viewer_read_only_text(v) : str8_empty();
  // Skipped when the content is too low to spare 26 units. The strip is taken off before content
  // is stored, so the stored rectangle begins where the text area does.
  if (banner.size && content.y1 - content.y0 > 40 * s) {
    RectF32 strip = rect_make(content.x0, content.y0, content.x1, content.y0 + 26 * s);
    draw_rect(v4(strip), with_alpha(t->ansi[3], 0.14f * f), 0, 0, 0);
    text_at(fonts.ui, 11 * s, strip.x0 + 16 * s, baseline_in(fonts.ui, 11 * s, strip.y0, strip.y1), with_alpha(t->ansi[3], f), banner);
    content.y0 = strip.y1;
  }
  v->content = content;
  if (content.y1 > content.y0) {
    if (v->kind == FileKind_Image) viewer_draw_image(v, content, s, t, fonts, f);
    else if (v->kind == FileKind_Model3d) viewer_draw_model(v, content, s, t, fonts, f);
    else if (v->table_view && v->table) viewer_draw_table(v, content, s, t, fonts, f);
    else viewer_draw_text(v, content, s, t, fonts, f);
  }
  RectF32 status = rect_make(panel.x0, panel.y1 - 28 * s, panel.x1, panel.y1);
  draw_rect(v4(status), with_alpha(t->bg_dark, 0.98f * f), 12 * s, 0, 0);
  draw_rect(Vec4F32{status.x0, status.y0, status.x1, status.y0 + 12 * s}, with_alpha(t->bg_dark, 0.98f * f), 0, 0, 0);
  draw_rect(Vec4F32{status.x0, status.y0, status.x1, status.y0 + 1}, with_alpha(t->border_inactive, 0.7f * f), 0, 0, 0);
  char buffer[256];
  String8 line = viewer_status_text(v, buffer, sizeof(buffer));
  Vec4F32 color = with_alpha(t->fg_dim, 0.85f * f);
  // Follows the order in viewer_status_text, so the colour belongs to the line shown: a question
  // first, then a failure.
  if (v->prompt) color = with_alpha(t->ansi[3], f);
  else if (v->message[0]) color = with_alpha(t->ansi[1], f);
  text_at(fonts.ui, 10.5f * s, panel.x0 + 16 * s, baseline_in(fonts.ui, 10.5f * s, status.y0, status.y1), color, line);
  // The outline comes last because the header and status fills reach the panel's edges and would
  // cover it.
  draw_rect(v4(panel), with_alpha(t->border_active, 0.85f * f), 12 * s, 1, 0);
}
