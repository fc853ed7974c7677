/*
 * Paints the overlay's row widgets as rectangles, icons and text. Nothing is kept between calls:
 * each picture follows from the rectangle, value, mouse or hover facts and time passed in, so a
 * widget changes only when the caller draws it again. Rectangles hold left, top, right and bottom
 * in x, y, z and w, and shapes are painted back to front. The shortcut chips share one key
 * splitter between measuring and drawing, and both ellipsis forms share one search. The motion
 * curve pairs two mappings, from spring values to a point and back, with a small simulation that
 * draws the spring's response.
 */
#include "overlays/settings_widgets.h"
#include <math.h>
#include <stdio.h>

static Vec4F32 muted_line(const Theme *t, f32 a) { return col_alpha(col_mix(t->border_inactive, t->fg, 0.18f), clamp01(a)); }

void settings_draw_toggle(Vec4F32 r, const u32 *value, b32 hovered, f32 s, const Theme *t, f32 a) {
  if (!value) return;
  b32 on = *value != 0;
  Vec4F32 track = on ? col_fade(t->border_active, a) : col_fade(t->bg_light, a);
  // On hover the on track mixes 15% towards the foreground, while the off track gains 0.08 per
  // colour channel, capped at 1, and keeps its faded alpha.
  if (hovered) {
    if (on) track = col_alpha(col_mix(t->border_active, t->fg, 0.15f), a);
    else track = Vec4F32{fminf(track.x + 0.08f, 1), fminf(track.y + 0.08f, 1), fminf(track.z + 0.08f, 1), track.w};
  }
  op_rect(r, track, 11 * s, 0);
  // The knob centre sits 11 * s in from the end that shows the state and reaches 8 * s each way,
  // which leaves a 3 * s margin of track around that end.
  f32 cy = (r.y + r.w) / 2, cx = on ? r.z - 11 * s : r.x + 11 * s, k = 8 * s;
  op_rect(rect4(cx - k, cy - k, cx + k, cy + k), col_fade(on ? t->bg_dark : t->fg, clamp01(a)), k, 0);
}

void settings_draw_stepper(Vec4F32 r, const f32 *value, b32 percent, Vec2F32 mouse, f32 s, const Theme *t, OverlayFonts fonts, f32 a) {
  if (!value) return;
  f32 ca = clamp01(a), cy = (r.y + r.w) / 2;
  // The outer 26 * s on each side are the buttons and the rest is the value: at s = 1 a 100 px
  // wide stepper splits into 0 to 26, 26 to 74 and 74 to 100.
  Vec4F32 minus = rect4(r.x, r.y, r.x + 26 * s, r.w), plus = rect4(r.z - 26 * s, r.y, r.z, r.w);
  Vec4F32 mid = rect4(minus.z, r.y, plus.x, r.w);
  b32 hm = rect_has(minus, mouse), hp = rect_has(plus, mouse), hv = rect_has(mid, mouse);
  op_rect(r, col_fade(t->bg_dark, ca), 4 * s, 0);
  op_rect(r, muted_line(t, a), 4 * s, 1);
  Vec4F32 zone = col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), ca);
  if (hm) op_rect(minus, zone, 4 * s, 0);
  if (hp) op_rect(plus, zone, 4 * s, 0);
  if (hv) op_rect(mid, col_fade(t->bg_light, ca), 0, 0);
  Vec4F32 idle = col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), ca), hot = col_fade(t->border_active, ca);
  f32 base = op_baseline(fonts.icon, 10 * s, cy);
  op_icon(fonts.icon, 10 * s, Vec2F32{r.x + 9 * s, base}, hm ? hot : idle, Icon_Minus);
  op_icon(fonts.icon, 10 * s, Vec2F32{r.z - 26 * s + 9 * s, base}, hp ? hot : idle, Icon_Plus);
  char buffer[32];
  // The percent flag only appends the sign and scales nothing, so the value must already be in
  // percent units: 85 prints "85%". Both formats round to a whole number.
  snprintf(buffer, sizeof(buffer), percent ? "%.0f%%" : "%.0f", (f64)*value);
  String8 text = str8_cstring(buffer);
  f32 w = op_measure(fonts.text, 11 * s, text);
  op_text(fonts.text, 11 * s, Vec2F32{(mid.x + mid.z - w) / 2, op_baseline(fonts.text, 11 * s, cy)}, col_fade(t->fg, ca), text);
}

void settings_draw_slider(Vec4F32 r, const f32 *value, f32 minimum, f32 maximum, b32 hovered, f32 s, const Theme *t, f32 a) {
  if (!value) return;
  op_rect(r, muted_line(t, a), 3 * s, 0);
  // A range of 0.0001 or less gives 0 instead of dividing by almost nothing. Otherwise the value's
  // share of the range is clamped, so an out-of-range value parks the knob at an end: 0.75 in 0.5
  // to 1 gives 0.5, the middle of the track.
  f32 f = maximum - minimum <= 0.0001f ? 0 : clamp01((*value - minimum) / (maximum - minimum));
  f32 x = r.x + (r.z - r.x) * f, cy = (r.y + r.w) / 2, k = 7 * s;
  op_rect(rect4(r.x, r.y, x, r.w), col_alpha(t->border_active, a), 3 * s, 0);
  Vec4F32 knob = hovered ? col_alpha(col_mix(t->border_active, t->fg, 0.15f), a) : col_alpha(t->border_active, a);
  // The knob is centred on the value, so at either end half of it, 7 * s, reaches past the track
  // rectangle.
  op_rect(rect4(x - k, cy - k, x + k, cy + k), knob, k, 0);
  op_rect(rect4(x - k, cy - k, x + k, cy + k), col_fade(t->fg, clamp01(0.45f * a)), k, 1);
}

void settings_draw_dropdown(Vec4F32 r, String8 label, b32 open, b32 hovered, f32 s, const Theme *t, OverlayFonts fonts, f32 a) {
  f32 ca = clamp01(a), cy = (r.y + r.w) / 2;
  op_rect(r, col_fade(t->bg_dark, ca), 4 * s, 0);
  // Open wins over hovered, and hovered over the muted line. The label below is drawn at full
  // length, so the caller passes one that already fits.
  Vec4F32 line = open ? col_alpha(t->border_active, a) : hovered ? col_fade(t->border_active, ca) : muted_line(t, a);
  op_rect(r, line, 4 * s, 1);
  op_text(fonts.text, 10 * s, Vec2F32{r.x + 8 * s, op_baseline(fonts.text, 10 * s, cy)}, col_fade(t->fg, ca), label);
  op_icon(fonts.icon, 10 * s, Vec2F32{r.z - 14 * s, op_baseline(fonts.icon, 10 * s, cy)},
          col_fade(open ? t->border_active : t->fg_dim, a), Icon_CaretRight);
}

void settings_draw_keycap(Vec4F32 r, String8 text, f32 s, const Theme *t, FontTag font, f32 a) {
  if (!text.size) return;
  op_rect(r, col_fade(t->bg_dark, clamp01(a)), 3.5f * s, 0);
  op_rect(r, muted_line(t, a), 3.5f * s, 1);
  op_text(font, 9.5f * s, Vec2F32{r.x + 7 * s, op_baseline(font, 9.5f * s, (r.y + r.w) / 2)}, col_fade(t->fg_dim, a), text);
}

void settings_draw_reset_button(Vec4F32 r, b32 shown, Vec2F32 mouse, f32 s, const Theme *t, FontTag icon_font, f32 a) {
  if (!shown) return;
  b32 hovered = rect_has(r, mouse);
  Vec4F32 c = hovered ? col_alpha(t->border_active, a) : col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), a);
  op_icon(icon_font, 11 * s, Vec2F32{r.x + 2 * s, op_baseline(icon_font, 11 * s, (r.y + r.w) / 2)}, c, Icon_ArrowCounterClockwise);
}

// The longest prefix followed by `dots` that fits; see settings_text_ellipsize.
static String8 text_ellipsize_with(Arena *arena, FontTag font, f32 size, String8 text, f32 max_width, String8 dots, String8 least) {
  // The result can be the caller's own bytes, a literal or arena memory, so it is valid only as
  // long as the shortest-lived of these.
  if (!text.size || max_width <= 0) return str8_empty();
  if (op_measure(font, size, text) <= max_width) return text;
  f32 dots_w = op_measure(font, size, dots);
  if (dots_w >= max_width) return least.size && op_measure(font, size, least) <= max_width ? least : str8_empty();
  f32 room = max_width - dots_w;
  s64 low = 0, high = (s64)text.size;
  u64 best = 0;
  while (low <= high) {
    s64 mid = (low + high) / 2;
    while (mid > 0 && mid < (s64)text.size && (text.str[mid] & 0xC0) == 0x80) mid -= 1;
    if (op_measure(font, size, str8(text.str, (u64)mid)) <= room) {
      best = (u64)mid;
      low = mid + 1;
      while (low < (s64)text.size && (text.str[low] & 0xC0) == 0x80) low += 1;
    } else {
      if (mid == 0) break;
      high = mid - 1;
    }
  }
  if (best == 0) return dots;
  // Without an arena the string goes to the thread's scratch arena, and no scope is opened here,
  // so the text survives the return.
  Arena *target = arena ? arena : tctx_scratch_pick(0, 0);
  return str8_printf(target, "%.*s%.*s", (int)best, (const char *)text.str, str8_varg(dots));
}

String8 settings_text_ellipsize(Arena *arena, FontTag font, f32 size, String8 text, f32 max_width) {
  return text_ellipsize_with(arena, font, size, text, max_width, str8_lit("..."), str8_lit("."));
}

String8 settings_text_fit_ellipsis(FontTag font, f32 size, String8 text, f32 max_width) {
  return text_ellipsize_with(0, font, size, text, max_width, str8_lit("\xE2\x80\xA6"), str8_empty());
}

f32 settings_marquee_shift(f32 time, f32 overflow) {
  // One cycle is 0.8 + 1.6 + 0.5 + 0.7 = 3.6 s. The half cosines start and end at zero speed, so
  // the moves join the pauses without a jerk: with an overflow of 40 the shift is 20 at 1.6 s, 40
  // from 2.4 s to 2.9 s, and 20 again at 3.25 s.
  f32 t = fmodf(time, 3.6f);
  if (t < 0.8f) return 0;
  if (t < 2.4f) return (0.5f - 0.5f * cosf(3.14159265f * (t - 0.8f) / 1.6f)) * overflow;
  if (t < 2.9f) return overflow;
  return (0.5f + 0.5f * cosf(3.14159265f * (t - 2.9f) / 0.7f)) * overflow;
}

b32 settings_draw_text_fit(Arena *arena, FontTag font, f32 size, Vec2F32 position, f32 max_width, Vec4F32 color,
                            String8 text, u32 mode, b32 active, f32 time) {
  if (!text.size || max_width <= 0) return 0;
  f32 w = op_measure(font, size, text);
  if (w <= max_width) {
    op_text(font, size, position, color, text);
    return 0;
  }
  // A marquee that is not active falls through to the ellipsis below.
  if (mode == TextFit_Clip || (mode == TextFit_Marquee && active)) {
    // The extra 14 px carry the end of the text clear of the clip edge: a 150 px text in 100 px
    // moves 64 px, so it ends at 86.
    f32 shift = mode == TextFit_Marquee ? settings_marquee_shift(time, w - max_width + 14) : 0;
    op_push_clip(rect4(position.x, position.y - 1.5f * size, position.x + max_width, position.y + 1.5f * size));
    op_text(font, size, Vec2F32{position.x - shift, position.y}, color, text);
    op_pop_clip();
    // Also 1 during the marquee's pauses, because the caller has to keep drawing for the movement
    // to resume.
    return mode == TextFit_Marquee;
  }
  // The scope releases the shortened copy after each draw, so repeated drawing does not fill the
  // arena. The text must be drawn before the scope ends.
  ArenaScope scope = arena_scope_begin(arena ? arena : tctx_scratch_pick(0, 0));
  op_text(font, size, position, color, settings_text_ellipsize(scope.arena, font, size, text, max_width));
  arena_scope_end(scope);
  return 0;
}

// The keys of a shortcut text, split at "+" with empty pieces skipped.
static u32 chips_keys(String8 shortcut, String8 *keys, u32 capacity) {
  u32 n = 0;
  u64 start = 0;
  // Runs one step past the last byte so that the final key is closed without a trailing "+". The
  // pieces point into the shortcut's own bytes and live only as long as it does.
  for (u64 i = 0; i <= shortcut.size && n < capacity; i += 1) {
    if (i == shortcut.size || shortcut.str[i] == '+') {
      if (i > start) keys[n++] = str8(shortcut.str + start, i - start);
      start = i + 1;
    }
  }
  return n;
}

// Must use the same font sizes and gaps as settings_draw_chips. The 8 * s is the 4 * s margin on
// both sides of the hover frame: at s = 1, keys 20 and 10 px wide need 8 + 30 + 20 + 12 = 70.
f32 settings_chips_width(FontTag font, String8 shortcut, b32 capturing, f32 s) {
  if (capturing) return op_measure(font, 9.5f * s, str8_lit("Press keys...")) + 18 * s;
  if (!shortcut.size) return op_measure(font, 9 * s, str8_lit("+ Set Key")) + 14 * s;
  String8 keys[16];
  u32 n = chips_keys(shortcut, keys, 16);
  f32 w = 8 * s;
  for (u32 i = 0; i < n; i += 1) w += 10 * s + op_measure(font, 9 * s, keys[i]);
  if (n >= 2) w += 12 * s * (f32)(n - 1);
  return w;
}

void settings_draw_chips(Vec4F32 r, FontTag font, String8 shortcut, b32 capturing, b32 hovered, f32 capture_time, f32 s,
                         const Theme *t, f32 a) {
  f32 ca = clamp01(a), cy = (r.y + r.w) / 2;
  if (capturing) {
    // Maps the sine to a 0 to 0.15 mix towards the foreground, so the border pulses about every
    // 0.79 s while keys are awaited.
    f32 p = (0.5f * sinf(8 * capture_time) + 0.5f) * 0.15f;
    op_rect(r, col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), clamp01(0.95f * a)), 4 * s, 0);
    op_rect(r, col_alpha(col_mix(t->border_active, t->fg, p), ca), 4 * s, 1.5f);
    op_text(font, 9.5f * s, Vec2F32{r.x + 8 * s, op_baseline(font, 9.5f * s, cy)}, col_fade(t->fg, ca), str8_lit("Press keys..."));
    return;
  }
  if (!shortcut.size) {
    Vec4F32 fill = hovered ? col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), clamp01(0.85f * a)) : col_fade(t->bg_dark, clamp01(0.8f * a));
    Vec4F32 line = hovered ? col_fade(t->border_active, ca) : muted_line(t, a);
    Vec4F32 ink = hovered ? col_fade(t->border_active, ca) : col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), ca);
    op_rect(r, fill, 3.5f * s, 0);
    op_rect(r, line, 3.5f * s, 1);
    op_text(font, 9 * s, Vec2F32{r.x + 6 * s, op_baseline(font, 9 * s, cy)}, ink, str8_lit("+ Set Key"));
    return;
  }
  String8 keys[16];
  u32 n = chips_keys(shortcut, keys, 16);
  if (n > 6) n = 6;
  f32 x = r.x;
  if (hovered) {
    op_rect(r, col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), clamp01(0.65f * a)), 5 * s, 0);
    op_rect(r, col_alpha(t->border_active, 0.7f * a), 5 * s, 1);
    x += 4 * s;
  }
  for (u32 i = 0; i < n; i += 1) {
    f32 w = 10 * s + op_measure(font, 9 * s, keys[i]);
    Vec4F32 cap = rect4(x, cy - 10 * s, x + w, cy + 10 * s);
    op_rect(cap, col_fade(hovered ? t->bg_light : t->bg_dark, ca), 3.5f * s, 0);
    // A strip along the bottom gives the cap its lower edge. It is painted after the fill and
    // before the outline, which would otherwise be covered there.
    op_rect(rect4(x, cy + 10 * s - 1.5f * s, x + w, cy + 10 * s), col_fade(t->bg_dark, ca), 0, 0);
    op_rect(cap, hovered ? col_fade(t->border_active, ca) : muted_line(t, a), 3.5f * s, 1);
    op_text(font, 9 * s, Vec2F32{x + 5 * s, op_baseline(font, 9 * s, cy)}, col_fade(t->fg, ca), keys[i]);
    if (i + 1 < n) {
      op_text(font, 8.5f * s, Vec2F32{x + w + 2 * s, op_baseline(font, 8.5f * s, cy)},
              col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), ca), str8_lit("+"));
    }
    x += w + 12 * s;
  }
}

static f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Stiffness runs left to right over 160 to 1600. Height shows the damping ratio c / (2 * sqrt(k)),
// from 1.5 at the top to 0.25 at the bottom. Stiffness 400 with damping 40 has ratio 1 and lands a
// sixth of the way across and 0.4 of the way down.
Vec2F32 settings_curve_point(Vec4F32 r, f32 stiffness, f32 damping) {
  f32 k = clampf(stiffness, 160, 1600), c = clampf(damping, 18, 140);
  f32 z = clampf(c / (2 * sqrtf(k)), 0.25f, 1.5f);
  return Vec2F32{r.x + (k - 160) / 1440 * (r.z - r.x), r.y + (1.5f - z) / 1.25f * (r.w - r.y)};
}

// Points outside the rectangle count as its nearest edge, and the minimum size of 1 prevents a
// division by zero. Stiffness is written first because damping is computed from it: a sixth across
// and 0.4 down gives 400, then 2 * 1 * 20 = 40. Near the bottom left the damping floor of 18 takes
// over, so the point drawn for the result sits higher than the one picked.
void settings_curve_pick_values(Vec4F32 r, Vec2F32 point, f32 *stiffness, f32 *damping) {
  f32 u = clamp01((point.x - r.x) / fmaxf(1, r.z - r.x));
  f32 w = clamp01((point.y - r.y) / fmaxf(1, r.w - r.y));
  *stiffness = 160 + 1440 * u;
  *damping = clampf(2 * (1.5f - 1.25f * w) * sqrtf(*stiffness), 18, 140);
}

void settings_draw_curve(Vec4F32 r, f32 stiffness, f32 damping, b32 hovered, f32 s, const Theme *t, f32 a) {
  f32 k = clampf(stiffness, 160, 1600), c = clampf(damping, 18, 140), z = c / (2 * sqrtf(k)), ca = clamp01(a);
  op_rect(r, col_fade(t->bg_dark, ca), 4 * s, 0);
  op_rect(r, hovered ? col_fade(t->border_active, ca) : muted_line(t, a), 4 * s, 1);
  // 0.4 of the height is where settings_curve_point puts a damping ratio of 1, so this guide marks
  // critical damping: points below it overshoot.
  f32 gy = r.y + 0.4f * (r.w - r.y);
  op_rect(rect4(r.x + 2, gy, r.z - 2, gy + 1), col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), clamp01(0.75f * a)), 0, 0);
  op_rect(rect4(r.x + 2, r.y + 5, r.z - 2, r.y + 6), col_alpha(col_mix(t->border_inactive, t->fg, 0.18f), clamp01(0.45f * a)), 0, 0);
  f32 q = 0, v = 0, px = r.x + 3, py = r.w - 3;
  Vec4F32 ink = col_alpha(t->border_active, 0.9f * a);
  // Simulates a unit mass pulled from 0 to 1: 44 points of three 0.004 s steps cover about 0.53 s.
  // Velocity is updated before position, and the position uses the new velocity, which keeps the
  // integration steady. With stiffness 400 the first step gives v = 1.6 and q = 0.0064.
  for (u32 i = 0; i < 44; i += 1) {
    for (u32 step = 0; step < 3; step += 1) {
      v += ((1 - q) * k - v * c) * 0.004f;
      q += v * 0.004f;
    }
    // Dividing by 1.3 leaves headroom for overshoot: the target value 1 sits at about 77% of the
    // plot height, and anything above 1.3 is held at the top.
    f32 x = r.x + 3 + ((r.z - r.x) - 6) * (f32)i / 43, y = (r.w - 3) - ((r.w - r.y) - 6) * clamp01(q / 1.3f);
    // Each segment is the box around two neighbouring points, widened by 1.5 px so that flat
    // stretches stay visible.
    op_rect(rect4(fminf(px, x), fminf(py, y), fmaxf(px, x) + 1.5f, fmaxf(py, y) + 1.5f), ink, 1, 0);
    px = x;
    py = y;
  }
  Vec2F32 p = settings_curve_point(r, stiffness, damping);
  // The dot takes its other colour from ratio 1 upwards, where the spring settles without
  // overshoot: at stiffness 400 that begins at damping 40.
  Vec4F32 dot = z >= 1 ? t->ansi[2] : t->border_active;
  op_rect(rect4(p.x - 3 * s, p.y - 3 * s, p.x + 3 * s, p.y + 3 * s), col_fade(dot, ca), 3 * s, 0);
}
