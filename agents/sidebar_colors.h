// The colours shared by the sidebar, the toast and the Files panel: the panel
// colour, a text colour that reads at 4.5:1 on it, and the row tint.
#pragma once
#include "appearance/theme.h"

Vec4F32 sidebar_mix(Vec4F32 a, Vec4F32 b, f32 t);       // on RGB; alpha 1
Vec4F32 sidebar_panel_color(const Theme *theme);         // mix(bg, fg, 0.035)
f32 sidebar_relative_luminance(Vec4F32 color);
f32 sidebar_contrast(Vec4F32 a, Vec4F32 b);
// mix(fg_dim, fg, v) from v = 0.42 up in steps of 0.06 until it reads at 4.5:1
// on the panel behind text, at most fg itself.
Vec4F32 sidebar_text_color(const Theme *theme, f32 alpha);
f32 sidebar_text_color_step(const Theme *theme);          // the v chosen
Vec4F32 sidebar_panel_tint(const Theme *theme, b32 selected, f32 alpha);
inline Vec4F32 sidebar_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
