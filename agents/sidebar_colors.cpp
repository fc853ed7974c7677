/*
 * Derives the sidebar's panel, text and row tint from the theme's bg, fg and fg_dim, moving the
 * text towards fg until its contrast with the panel suffices.
 */
#include "agents/sidebar_colors.h"
#include <math.h>

Vec4F32 sidebar_mix(Vec4F32 a, Vec4F32 b, f32 t) {
  return Vec4F32{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1};
}

Vec4F32 sidebar_panel_color(const Theme *theme) { return sidebar_mix(theme->bg, theme->fg, 0.035f); }

static f32 linear(f32 c) { return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f); }

f32 sidebar_relative_luminance(Vec4F32 c) { return 0.2126f * linear(c.x) + 0.7152f * linear(c.y) + 0.0722f * linear(c.z); }

f32 sidebar_contrast(Vec4F32 a, Vec4F32 b) {
  f32 la = sidebar_relative_luminance(a), lb = sidebar_relative_luminance(b);
  // Adding 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
  return (max_of(la, lb) + 0.05f) / (min_of(la, lb) + 0.05f);
}

f32 sidebar_text_color_step(const Theme *theme) {
  // This backdrop is nearer fg than a selected row's 0.075 tint.
  Vec4F32 panel = sidebar_mix(sidebar_panel_color(theme), theme->fg, 0.105f);
  // Tries 0.42, 0.48 and so on; after 0.96 comes 1, which ends the loop whatever the contrast.
  f32 v = 0.42f;
  while (sidebar_contrast(sidebar_mix(theme->fg_dim, theme->fg, v), panel) < 4.5f && v < 1) v = min_of(1.f, v + 0.06f);
  return v;
}

Vec4F32 sidebar_text_color(const Theme *theme, f32 alpha) {
  return sidebar_alpha(sidebar_mix(theme->fg_dim, theme->fg, sidebar_text_color_step(theme)), alpha);
}

Vec4F32 sidebar_panel_tint(const Theme *theme, b32 selected, f32 alpha) {
  return sidebar_alpha(sidebar_mix(sidebar_panel_color(theme), theme->fg, selected ? 0.075f : 0.045f), alpha);
}
