// TerminalSurface: the mode queries that decide how input is sent, and mouse
// reports for applications that track the mouse.
#include "terminal/surface.h"

static b32 surface_mode_on(TerminalSurface *surface, u16 mode) {
  if (!surface || !surface->vt || !surface->vt->terminal) return 0;
  GhosttyTerminalModeConfig config = {};
  config.mode = ghostty_mode_new(mode, false);
  if (ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_MODE, &config) != GHOSTTY_SUCCESS) return 0;
  return config.value ? 1 : 0;
}

b32 surface_bracketed_paste_on(TerminalSurface *surface) { return surface_mode_on(surface, 2004); }
b32 surface_focus_events_on(TerminalSurface *surface) { return surface_mode_on(surface, 1004); }
b32 surface_mouse_tracking_on(TerminalSurface *surface) {
  return surface_mode_on(surface, 1000) || surface_mode_on(surface, 1002) || surface_mode_on(surface, 1003);
}

static u32 surface_cell_coord(f32 v, f32 cell, u32 max) {
  u32 x = cell > 0 ? (u32)max_of(v / cell, 0.0f) + 1 : 1;
  return clamp_of(1u, x, max);
}

b32 surface_mouse_encode(TerminalSurface *surface, f32 x, f32 y, f32 cell_w, f32 cell_h, u32 button,
                         i32 press, i32 release, i32 motion, u32 modifiers, u8 *buffer, u32 capacity,
                         u32 *length_out) {
  if (length_out) *length_out = 0;
  if (!surface || !surface->vt || !surface->vt->terminal || !surface->vt->mouse_encoder || !surface->vt->mouse_event || !buffer) return 0;
  SurfaceVt *vt = surface->vt;
  u32 cap = min_of(capacity, (u32)SURFACE_MOUSE_REPORT_MAX);
  ghostty_mouse_encoder_setopt_from_terminal(vt->mouse_encoder, vt->terminal);
  GhosttyMouseEncoderSize size = {};
  size.size = 40;
  size.screen_width = (uint32_t)(surface->cols * cell_w);
  size.screen_height = (uint32_t)(surface->rows * cell_h);
  size.cell_width = (uint32_t)cell_w;
  size.cell_height = (uint32_t)cell_h;
  ghostty_mouse_encoder_setopt(vt->mouse_encoder, GHOSTTY_MOUSE_ENCODER_OPT_SIZE, &size);
  if (press) ghostty_mouse_event_set_action(vt->mouse_event, GHOSTTY_MOUSE_ACTION_PRESS);
  else if (release) ghostty_mouse_event_set_action(vt->mouse_event, GHOSTTY_MOUSE_ACTION_RELEASE);
  else if (motion) ghostty_mouse_event_set_action(vt->mouse_event, GHOSTTY_MOUSE_ACTION_MOTION);
  static const GhosttyMouseButton buttons[] = {GHOSTTY_MOUSE_BUTTON_UNKNOWN, GHOSTTY_MOUSE_BUTTON_LEFT,
                                               GHOSTTY_MOUSE_BUTTON_RIGHT, GHOSTTY_MOUSE_BUTTON_MIDDLE,
                                               GHOSTTY_MOUSE_BUTTON_FOUR, GHOSTTY_MOUSE_BUTTON_FIVE};
  if (button >= 1 && button <= 5) ghostty_mouse_event_set_button(vt->mouse_event, buttons[button]);
  else ghostty_mouse_event_clear_button(vt->mouse_event);
  GhosttyMods mods = 0;
  if (modifiers & 1) mods |= GHOSTTY_MODS_SHIFT;
  if (modifiers & 2) mods |= GHOSTTY_MODS_CTRL;
  if (modifiers & 4) mods |= GHOSTTY_MODS_ALT;
  ghostty_mouse_event_set_mods(vt->mouse_event, mods);
  ghostty_mouse_event_set_position(vt->mouse_event, GhosttyMousePosition{x, y});

  char out[SURFACE_MOUSE_REPORT_MAX];
  size_t len = 0;
  GhosttyResult r = ghostty_mouse_encoder_encode(vt->mouse_encoder, vt->mouse_event, out, sizeof(out), &len);
  if (r == GHOSTTY_SUCCESS) {
    // The application's mode does not report this event: nothing is sent.
    if (len == 0 || len > cap) return 0;
    memcpy(buffer, out, len);
    if (length_out) *length_out = (u32)len;
    return 1;
  }
  // The library could not encode it: the host writes the report itself.
  if (!surface_mouse_tracking_on(surface)) return 0;
  u32 col = surface_cell_coord(x, cell_w, surface->cols);
  u32 row = surface_cell_coord(y, cell_h, surface->rows);
  u32 code;
  if (motion) code = button == 1 ? 32 : button == 3 ? 33 : button == 2 ? 34 : 35;
  else code = button == 1 ? 0 : button == 3 ? 1 : button == 2 ? 2 : button == 4 ? 64 : button == 5 ? 65 : 0;
  if (modifiers & 1) code += 4;
  if (modifiers & 4) code += 8;
  if (modifiers & 2) code += 16;
  // Keep the format the application chose: SGR unless it asked for the X10 forms.
  GhosttyTerminalModeConfig sgr = {ghostty_mode_new(1006, false), false};
  ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_MODE, &sgr);
  GhosttyTerminalModeConfig utf8 = {ghostty_mode_new(1005, false), false};
  ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_MODE, &utf8);
  int n;
  if (!sgr.value && !utf8.value && col <= 223 && row <= 223) {
    u32 b = release ? 3 + (code & ~3u) : code;
    n = fmt_snprintf(out, sizeof(out), "\033[M%c%c%c", (char)(32 + b), (char)(32 + col), (char)(32 + row));
  } else {
    n = fmt_snprintf(out, sizeof(out), "\033[<%u;%u;%u%c", code, col, row, release ? 'm' : 'M');
  }
  if (n <= 0 || n >= (int)SURFACE_MOUSE_REPORT_MAX || (u32)n > cap) return 0;
  memcpy(buffer, out, (u64)n);
  if (length_out) *length_out = (u32)n;
  return 1;
}
