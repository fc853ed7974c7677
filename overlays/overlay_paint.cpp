/*
 * Forwards the overlays' drawing calls through one shared table and adds small colour, rectangle
 * and UTF-8 helpers. Empty text is neither drawn nor measured, and a null entry turns its call
 * into nothing or zero, so callers need no checks of their own. Clips are pushed and popped in
 * pairs by the caller.
 */
#include "overlays/overlay_paint.h"
#include <math.h>

OverlayPaint overlay_paint;

void op_rect(Vec4F32 rect, Vec4F32 color, f32 radius, f32 border) {
  if (overlay_paint.rect) overlay_paint.rect(rect, color, radius, border, 1);
}
void op_blur(Vec4F32 rect, f32 size, f32 radius) {
  if (overlay_paint.blur) overlay_paint.blur(rect, size, radius);
}
void op_text(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, String8 text) {
  if (overlay_paint.text && text.size) overlay_paint.text(font, size, position, color, text, 0);
}
// The result points into `buffer`, so it is valid only as long as the caller's four bytes are.
String8 utf8_of_codepoint(u8 buffer[4], u32 codepoint) {
  u32 n = utf8_encode_one(buffer, codepoint);
  return str8(buffer, n);
}
void op_icon(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, u32 codepoint) {
  u8 buffer[4];
  if (overlay_paint.text) overlay_paint.text(font, size, position, color, utf8_of_codepoint(buffer, codepoint), 1);
}
f32 op_measure(FontTag font, f32 size, String8 text) {
  return overlay_paint.measure && text.size ? overlay_paint.measure(font, size, text) : 0;
}
f32 op_baseline(FontTag font, f32 size, f32 cy) {
  // Ascent 12, descent 4 and `cy` 20 give a baseline of 24; without metrics it is `cy` rounded
  // down.
  FontMetrics m = overlay_paint.metrics ? overlay_paint.metrics(font, size) : FontMetrics{};
  return floorf(cy + (m.ascent - m.descent) / 2);
}
void op_push_clip(Vec4F32 rect) {
  if (overlay_paint.push_clip) overlay_paint.push_clip(rect);
}
void op_pop_clip(void) {
  if (overlay_paint.pop_clip) overlay_paint.pop_clip();
}
void op_text_field(TextField field, FontTag font, f32 size, Vec2F32 position, const Theme *theme, f32 alpha, f32 time) {
  if (overlay_paint.text_field) overlay_paint.text_field(field, font, size, position, TextFieldColors{theme->selection, theme->fg, theme->cursor}, alpha, time);
}

// Alpha stays that of `p`, and `t` is not clamped.
Vec4F32 col_mix(Vec4F32 p, Vec4F32 q, f32 t) {
  return Vec4F32{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w};
}
Vec4F32 col_alpha(Vec4F32 c, f32 alpha) { return Vec4F32{c.x, c.y, c.z, alpha}; }
Vec4F32 col_fade(Vec4F32 c, f32 factor) { return Vec4F32{c.x, c.y, c.z, c.w * factor}; }
f32 clamp01(f32 v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
Vec4F32 rect4(f32 x0, f32 y0, f32 x1, f32 y1) { return Vec4F32{x0, y0, x1, y1}; }
// The right and bottom edges are outside, so adjoining rectangles never both claim a point.
b32 rect_has(Vec4F32 r, Vec2F32 p) { return p.x >= r.x && p.x < r.z && p.y >= r.y && p.y < r.w; }
