// TerminalSurface: the mode queries that decide how input is sent, and mouse
// reports for applications that track the mouse.
#include "terminal/surface.h"

// Asks the terminal which modes the application has set and turns a pointer event into the bytes
// to send it. The mode queries all go through surface_mode_on, which reads a missing terminal or a
// failed query as off. surface_mouse_encode gives the event to the library's encoder first; only
// when that returns an error does it work out a button code and 1-based positions itself and have
// surface_mouse_fallback_report write them in the form surface_mouse_format picks. A result of 0
// means there is nothing to send.
static b32 surface_mode_on(TerminalSurface *surface, u16 mode) {
  if (!surface || !surface->vt || !surface->vt->terminal) return 0;
  GhosttyTerminalModeConfig config = {};
  // The config is both question and answer: the mode goes in here and value comes back from the
  // query. The false asks for a DEC private mode, not the ANSI mode of the same number.
  config.mode = ghostty_mode_new(mode, false);
  if (ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_MODE, &config) != GHOSTTY_SUCCESS) return 0;
  return config.value ? 1 : 0;
}

b32 surface_bracketed_paste_on(TerminalSurface *surface) { return surface_mode_on(surface, 2004); }
b32 surface_focus_events_on(TerminalSurface *surface) { return surface_mode_on(surface, 1004); }
// 1000 reports buttons, 1002 adds motion while a button is held, 1003 adds all motion. Any one of
// them is enough for the fallback in surface_mouse_encode to send a report.
b32 surface_mouse_tracking_on(TerminalSurface *surface) {
  return surface_mode_on(surface, 1000) || surface_mode_on(surface, 1002) || surface_mode_on(surface, 1003);
}

// Turns a pixel offset into a 1-based cell: 25 with cells of 10 gives 2 + 1 = 3. Offsets left of
// or above the grid give 1, those past it give max, and a cell size of zero gives 1 instead of a
// division by zero.
static u32 surface_cell_coord(f32 v, f32 cell, u32 max) {
  u32 x = cell > 0 ? (u32)max_of(v / cell, 0.0f) + 1 : 1;
  return clamp_of(1u, x, max);
}

GhosttyMouseFormat surface_mouse_format(TerminalSurface *surface) {
  // As the library decides: the highest of the format modes that is set wins.
  if (surface_mode_on(surface, 1016)) return GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
  if (surface_mode_on(surface, 1015)) return GHOSTTY_MOUSE_FORMAT_URXVT;
  if (surface_mode_on(surface, 1006)) return GHOSTTY_MOUSE_FORMAT_SGR;
  if (surface_mode_on(surface, 1005)) return GHOSTTY_MOUSE_FORMAT_UTF8;
  return GHOSTTY_MOUSE_FORMAT_X10;
}

// Two bytes carry values up to 2047. The caller's limit of 2014 plus the offset of 32 makes 2046,
// so no third byte is needed. For example 132 becomes 0xC2 0x84.
static u32 surface_put_utf8_value(u8 *out, u32 value) {
  if (value < 0x80) { out[0] = (u8)value; return 1; }
  out[0] = (u8)(0xC0 | (value >> 6));
  out[1] = (u8)(0x80 | (value & 0x3F));
  return 2;
}

u32 surface_mouse_fallback_report(GhosttyMouseFormat format, u32 code, u32 col, u32 row, u32 pixel_x, u32 pixel_y,
                                  b32 release, u8 *out, u32 capacity) {
  // Only the SGR forms say which button was released; the others send 3.
  b32 sgr = format == GHOSTTY_MOUSE_FORMAT_SGR || format == GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
  // Only the modifier bits survive a release: left with Ctrl is 16 when pressed and 3 + 16 = 19
  // when released.
  if (release && !sgr) code = 3 + (code & (4 | 8 | 16));
  char text[SURFACE_MOUSE_REPORT_MAX];
  u32 n = 0;
  switch (format) {
    case GHOSTTY_MOUSE_FORMAT_X10:
    case GHOSTTY_MOUSE_FORMAT_UTF8: {
      // A coordinate past what the form can carry is sent as a 0 byte, as xterm does.
      u32 limit = format == GHOSTTY_MOUSE_FORMAT_X10 ? 222 : 2014;
      u8 *p = (u8 *)text;
      p[n++] = 0x1B; p[n++] = '['; p[n++] = 'M';
      u32 values[3] = {code, col, row};
      for (u32 i = 0; i < 3; i += 1) {
        // The limit is for the coordinates only, so index 0, the button code, skips it. In the X10
        // form 222 + 32 = 254 still fits one byte.
        if (i > 0 && values[i] > limit) { p[n++] = 0; continue; }
        if (format == GHOSTTY_MOUSE_FORMAT_X10) p[n++] = (u8)(32 + values[i]);
        else n += surface_put_utf8_value(p + n, 32 + values[i]);
      }
      break;
    }
    case GHOSTTY_MOUSE_FORMAT_URXVT: {
      // This form adds 32 to the button code only; the coordinates are plain decimal numbers and
      // need no limit.
      int k = fmt_snprintf(text, sizeof(text), "\033[%u;%u;%uM", 32 + code, col, row);
      n = k > 0 ? (u32)k : 0;
      break;
    }
    default: {
      b32 pixels = format == GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
      int k = fmt_snprintf(text, sizeof(text), "\033[<%u;%u;%u%c", code, pixels ? pixel_x : col, pixels ? pixel_y : row,
                           release ? 'm' : 'M');
      n = k > 0 ? (u32)k : 0;
      break;
    }
  }
  // A report is sent whole or not at all, since a cut sequence would leave the application's
  // parser waiting for the rest.
  if (n == 0 || n >= SURFACE_MOUSE_REPORT_MAX || n > capacity) return 0;
  memcpy(out, text, n);
  return n;
}

b32 surface_mouse_encode(TerminalSurface *surface, f32 x, f32 y, f32 cell_w, f32 cell_h, u32 button,
                         i32 press, i32 release, i32 motion, u32 modifiers, u8 *buffer, u32 capacity,
                         u32 *length_out) {
  if (length_out) *length_out = 0;
  if (!surface || !surface->vt || !surface->vt->terminal || !surface->vt->mouse_encoder || !surface->vt->mouse_event || !buffer) return 0;
  SurfaceVt *vt = surface->vt;
  u32 cap = min_of(capacity, (u32)SURFACE_MOUSE_REPORT_MAX);
  // Read again for each event, because the application may have changed its tracking mode or
  // report format since the last one.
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
  // Indexed by the caller's button number, where 2 is right and 3 is middle. The codes sent
  // further down have them the other way round: middle 1, right 2.
  static const GhosttyMouseButton buttons[] = {GHOSTTY_MOUSE_BUTTON_UNKNOWN, GHOSTTY_MOUSE_BUTTON_LEFT,
                                               GHOSTTY_MOUSE_BUTTON_RIGHT, GHOSTTY_MOUSE_BUTTON_MIDDLE,
                                               GHOSTTY_MOUSE_BUTTON_FOUR, GHOSTTY_MOUSE_BUTTON_FIVE};
  // The event object is kept in vt and used again, so a call without a button has to clear the one
  // set before.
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
  // Motion is 32 plus the button's code, or 35 when none of the first three buttons is given.
  // Buttons 4 and 5 are sent as the wheel codes 64 and 65.
  if (motion) code = button == 1 ? 32 : button == 3 ? 33 : button == 2 ? 34 : 35;
  else code = button == 1 ? 0 : button == 3 ? 1 : button == 2 ? 2 : button == 4 ? 64 : button == 5 ? 65 : 0;
  // The caller's bits and the sent ones differ in order: Shift 1 becomes 4, Alt 4 becomes 8, Ctrl
  // 2 becomes 16. A right press with Shift and Ctrl is 2 + 4 + 16 = 22.
  if (modifiers & 1) code += 4;
  if (modifiers & 4) code += 8;
  if (modifiers & 2) code += 16;
  // Pixel positions (for the SGR-pixels form) are 1-based and inside the grid.
  f32 grid_w = surface->cols * cell_w, grid_h = surface->rows * cell_h;
  // On a grid 800 pixels wide x is held to 0..799 and sent as 1..800.
  u32 pixel_x = (u32)clamp_of(0.0f, x, max_of(grid_w - 1, 0.0f)) + 1;
  u32 pixel_y = (u32)clamp_of(0.0f, y, max_of(grid_h - 1, 0.0f)) + 1;
  u32 n = surface_mouse_fallback_report(surface_mouse_format(surface), code, col, row, pixel_x, pixel_y, release,
                                        buffer, cap);
  if (n == 0) return 0;
  if (length_out) *length_out = n;
  return 1;
}
