// Chrome text: the measuring and drawing table, fitting a title with "…",
// centred labels and glyphs, and the shell badge.
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Chrome text is measured and drawn through one replaceable table of function pointers, which
// starts as a plain fallback that estimates widths and draws nothing. The helpers read the
// installed table at each call, so a title fitted under one table may not fit under another.
// Strings built here live in the caller's buffer and last only as long as it does.
static f32 chrome_plain_width(FontTag font, f32 size, String8 text) {
  (void)font;
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) n += (text.str[i] & 0xC0) != 0x80;
  return 0.6f * size * (f32)n;
}
static ChromeFontMetrics chrome_plain_metrics(FontTag font, f32 size) {
  (void)font;
  return ChromeFontMetrics{0.8f * size, 0.2f * size};
}
static void chrome_plain_draw(FontTag, f32, Vec2F32, Vec4F32, String8) {}

static ChromeText chrome_plain_text = {chrome_plain_width, chrome_plain_metrics, chrome_plain_draw, 0};
static ChromeText *chrome_text_table = &chrome_plain_text;

ChromeText *chrome_text(void) { return chrome_text_table; }
// Keeps the pointer, not a copy, so the table must outlive its use; null brings back the plain
// one, so callers need no null test.
void chrome_text_install(ChromeText *text) { chrome_text_table = text ? text : &chrome_plain_text; }

f32 chrome_text_width(FontTag font, f32 size, String8 text) { return text.size ? chrome_text_table->width(font, size, text) : 0; }

static const char chrome_ellipsis[] = "\xE2\x80\xA6";

// A stray continuation byte counts as one, so the fitting loop still moves forward on malformed
// text.
static u32 utf8_lead_length(u8 c) {
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Returns the original text if it fits, an empty string if not even the ellipsis does, and
// otherwise a shortened copy in buffer, which needs 127 bytes. With the plain table at size 10 and
// width 31, "abcdefgh" becomes "abcd…": 24 + 6 fits, 30 + 6 does not.
String8 chrome_fit_text(FontTag font, f32 size, String8 text, f32 max_width, char *buffer) {
  if (max_width <= 0 || text.size == 0) return str8_empty();
  if (chrome_text_width(font, size, text) <= max_width) return text;
  String8 dots = str8_cstring(chrome_ellipsis);
  f32 dots_w = chrome_text_width(font, size, dots);
  if (dots_w > max_width) return str8_empty();
  u64 used = 0, i = 0;
  while (i < text.size) {
    u32 n = utf8_lead_length(text.str[i]);
    if (i + n > text.size) break;        // a character cut off at the end of the text
    // Reserves three bytes for the ellipsis and one for the closing zero, even when more text
    // would fit the width.
    if (used + n + 4 > 127) break;
    String8 prefix = str8((const u8 *)text.str, i + n);
    if (chrome_text_width(font, size, prefix) + dots_w > max_width) break;
    i += n;
    used = i;
  }
  memcpy(buffer, text.str, used);
  memcpy(buffer + used, chrome_ellipsis, 3);
  buffer[used + 3] = 0;
  return str8((const u8 *)buffer, used + 3);
}

String8 chrome_glyph_text(u32 codepoint, char *buffer) {
  u32 n = utf8_encode_one((u8 *)buffer, codepoint);
  buffer[n] = 0;
  return str8((const u8 *)buffer, n);
}

void chrome_draw_text_centered(FontTag font, f32 size, RectF32 r, Vec4F32 color, String8 text) {
  if (text.size == 0) return;
  f32 w = chrome_text_width(font, size, text);
  ChromeFontMetrics m = chrome_text_table->metrics(font, size);
  // The y passed to draw is a baseline: in a box from 0 to 20, ascent 8 and descent 2 give 10 + 3
  // = 13.
  f32 x = floorf((r.x0 + r.x1 - w) * 0.5f);
  f32 y = floorf((r.y0 + r.y1) * 0.5f + (m.ascent - m.descent) * 0.5f);
  chrome_text_table->draw(font, size, Vec2F32{x, y}, color, text);
}

void chrome_draw_close_glyph(FontTag icon_font, f32 size, RectF32 rect, Vec4F32 color) {
  char glyph[8];
  chrome_draw_text_centered(icon_font, size, rect, color, chrome_glyph_text(ChromeGlyph_Close, glyph));
}

void settings_draw_badge(RectF32 r, String8 label, Vec4F32 color, FontTag font, f32 s, f32 a) {
  if (label.size == 0 || r.x0 >= r.x1 || r.y0 >= r.y1) return;
  f32 h = r.y1 - r.y0;
  f32 radius = min_of(0.32f * h, 4 * s);
  f32 alpha = color.w * a;
  Vec4F32 box = {r.x0, r.y0, r.x1, r.y1};
  draw_rect(box, Vec4F32{color.x, color.y, color.z, 0.18f * alpha}, radius, 0, 0);
  draw_rect(box, Vec4F32{color.x, color.y, color.z, 0.78f * alpha}, radius, 1, 0);
  f32 z = clamp_of(5.8f * s, 0.48f * h, 8.5f * s);
  f32 w = chrome_text_width(font, z, label);
  f32 avail = max_of(1.f, (r.x1 - r.x0) - 3 * s);
  // Shrinks in proportion, if need be below the 5.8 * s minimum, then measures again because
  // centring needs the new width.
  if (w > avail) {
    z = z * avail / w;
    w = chrome_text_width(font, z, label);
  }
  ChromeFontMetrics m = chrome_text_table->metrics(font, z);
  f32 cy = (r.y0 + r.y1) * 0.5f;
  Vec2F32 at = {floorf((r.x0 + r.x1 - w) * 0.5f), floorf(cy + (m.ascent - m.descent) * 0.5f)};
  chrome_text_table->draw(font, z, at, Vec4F32{0.96f, 0.97f, 1.0f, alpha}, label);
}
