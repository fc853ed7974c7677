// The row widgets of the Settings and Commands overlay (toggle, stepper, slider,
// dropdown button, key cap, reset button), the text fitting that the popup menu
// and the overlay share (ellipsis and hover marquee), the shortcut chips and the
// motion-curve editor. Stateless drawing functions: the caller passes rectangle,
// value, hover facts, UI scale s, theme and fade a. Sizes are pixels times s.
#pragma once
#include "overlays/overlay_paint.h"

// Phosphor icon glyphs.
enum : u32 {
  Icon_Minus = 0xE32A,
  Icon_Plus = 0xE3D4,
  Icon_CaretRight = 0xE13A,
  Icon_ArrowCounterClockwise = 0xE038,
  Icon_MagnifyingGlass = 0xE30C,
  Icon_Check = 0xE182,
  Icon_Close = 0xE4F6,
  Icon_Folder = 0xE24A,
  Icon_PencilSimple = 0xE3B4,
};

enum : u32 {
  TextFit_Ellipsis = 0,
  TextFit_Marquee = 1,
  TextFit_Clip = 2,
};

void settings_draw_toggle(Vec4F32 r, const u32 *value, b32 hovered, f32 s, const Theme *t, f32 a);
void settings_draw_stepper(Vec4F32 r, const f32 *value, b32 percent, Vec2F32 mouse, f32 s, const Theme *t, OverlayFonts fonts, f32 a);
void settings_draw_slider(Vec4F32 r, const f32 *value, f32 minimum, f32 maximum, b32 hovered, f32 s, const Theme *t, f32 a);
void settings_draw_dropdown(Vec4F32 r, String8 label, b32 open, b32 hovered, f32 s, const Theme *t, OverlayFonts fonts, f32 a);
void settings_draw_keycap(Vec4F32 r, String8 text, f32 s, const Theme *t, FontTag font, f32 a);
void settings_draw_reset_button(Vec4F32 r, b32 shown, Vec2F32 mouse, f32 s, const Theme *t, FontTag icon_font, f32 a);

// The longest prefix (cut on a code point boundary) followed by "..." that fits
// `max_width`; the text itself when it fits; "." or "" when even "..." does not.
String8 settings_text_ellipsize(Arena *arena, FontTag font, f32 size, String8 text, f32 max_width);
// A name cut to fit `max_width` as the title bar cuts it: the longest prefix with
// "…" (U+2026), the text itself when it fits, empty when "…" alone does not fit.
// The result lives in the thread's scratch arena.
String8 settings_text_fit_ellipsis(FontTag font, f32 size, String8 text, f32 max_width);
// How far the hover marquee has moved a text that overflows by `overflow` pixels
// after `time` seconds of hover: still 0.8 s, out 1.6 s, still 0.5 s, back 0.7 s.
f32 settings_marquee_shift(f32 time, f32 overflow);
// Returns 1 while a marquee moves the text (the picture changes by itself).
b32 settings_draw_text_fit(Arena *arena, FontTag font, f32 size, Vec2F32 position, f32 max_width, Vec4F32 color,
                            String8 text, u32 mode, b32 active, f32 time);

// Shortcut chips: the key caps of a binding, "+ Set Key", or "Press keys..." while capturing.
f32 settings_chips_width(FontTag font, String8 shortcut, b32 capturing, f32 s);
void settings_draw_chips(Vec4F32 r, FontTag font, String8 shortcut, b32 capturing, b32 hovered, f32 capture_time, f32 s,
                         const Theme *t, f32 a);

// The motion curve: the step response of the panel spring and its one point.
void settings_draw_curve(Vec4F32 r, f32 stiffness, f32 damping, b32 hovered, f32 s, const Theme *t, f32 a);
// The point's place for a stiffness and damping (inverse of the pick).
Vec2F32 settings_curve_point(Vec4F32 r, f32 stiffness, f32 damping);
// Stiffness and damping for a point in the curve's rectangle.
void settings_curve_pick_values(Vec4F32 r, Vec2F32 point, f32 *stiffness, f32 *damping);
