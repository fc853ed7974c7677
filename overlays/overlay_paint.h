// OverlayPaint: the drawing and text measuring the overlays use, one table of
// functions. The window installs the draw layer and the font cache; tests install
// fakes that record what was drawn and measure text by a fixed advance. Every
// helper below does nothing (or measures 0) while a function is missing.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/ui/ui_text_field.h"
#include "appearance/theme.h"

struct OverlayPaint {
  void (*rect)(Vec4F32 rect, Vec4F32 color, f32 radius, f32 border, f32 softness);
  void (*blur)(Vec4F32 rect, f32 size, f32 radius);
  // Text with its left end and baseline at `position`; `icon` picks the icon raster mode.
  void (*text)(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, String8 text, b32 icon);
  f32 (*measure)(FontTag font, f32 size, String8 text);
  FontMetrics (*metrics)(FontTag font, f32 size);
  void (*push_clip)(Vec4F32 rect);
  void (*pop_clip)(void);
  void (*text_field)(TextField field, FontTag font, f32 size, Vec2F32 position, TextFieldColors colors, f32 alpha, f32 time);
  // A shell picture fitted in `box`; 0 when nothing was drawn.
  b32 (*image)(u64 texture, u32 width, u32 height, Vec4F32 box, f32 alpha);
};

extern OverlayPaint overlay_paint;

// The fonts an overlay draws with: the UI text font and the icon font.
struct OverlayFonts {
  FontTag text;
  FontTag icon;
};

void op_rect(Vec4F32 rect, Vec4F32 color, f32 radius, f32 border);
void op_blur(Vec4F32 rect, f32 size, f32 radius);
void op_text(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, String8 text);
void op_icon(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, u32 codepoint);
f32 op_measure(FontTag font, f32 size, String8 text);
// Baseline that centres text of this size on `cy`: floor(cy + (ascent - descent) / 2).
f32 op_baseline(FontTag font, f32 size, f32 cy);
void op_push_clip(Vec4F32 rect);
void op_pop_clip(void);
void op_text_field(TextField field, FontTag font, f32 size, Vec2F32 position, const Theme *theme, f32 alpha, f32 time);

// Colour helpers of the overlays: mix of red, green and blue; alpha set or scaled.
Vec4F32 col_mix(Vec4F32 p, Vec4F32 q, f32 t);
Vec4F32 col_alpha(Vec4F32 c, f32 alpha);      // keeps rgb, alpha := alpha
Vec4F32 col_fade(Vec4F32 c, f32 factor);      // keeps rgb, alpha *= factor
f32 clamp01(f32 v);
Vec4F32 rect4(f32 x0, f32 y0, f32 x1, f32 y1);
b32 rect_has(Vec4F32 r, Vec2F32 p);
String8 utf8_of_codepoint(u8 buffer[4], u32 codepoint);
