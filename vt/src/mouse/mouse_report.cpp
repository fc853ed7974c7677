// mouse_report.cpp: which events a tracking mode reports and how each format writes them
// (xterm ctlseqs, "Mouse Tracking").
#include <stdio.h>

#include "mouse/mouse_internal.h"

// Largest 1-based coordinate the byte formats can carry; larger ones are sent as 0 (xterm).
enum { MOUSE_X10_LIMIT = 222, MOUSE_UTF8_LIMIT = 2014 };

// Pixel offset into the grid along one axis: at least 0, at most limit (NaN counts as 0).
static uint32_t mouse_axis(float pos, uint32_t padding, uint32_t limit, bool *outside) {
  float rel = pos - (float)padding;
  // Written as a negated test so that NaN, which fails every ordered comparison, takes this branch
  // too and never reaches the cast.
  if (!(rel >= 0.0f)) {
    *outside = true;
    return 0;
  }
  // limit is the last pixel, so a fraction past it is still inside: with limit 799, 799.5 gives
  // 799, while 800.0 also gives 799 but sets outside.
  if (rel >= (float)limit + 1.0f) {
    *outside = true;
    return limit;
  }
  return (uint32_t)rel;
}

// Extent of the grid in pixels along one axis (unbounded when the size was never set).
static uint32_t mouse_extent(uint32_t screen, uint32_t pad_a, uint32_t pad_b) {
  uint64_t pads = (uint64_t)pad_a + pad_b;
  // The result is at least 1 on both paths, so the caller can subtract 1 without wrapping.
  if (screen == 0 || screen <= pads) return 0xFFFFFFu;
  return (uint32_t)(screen - pads);
}

// Two bytes reach 0x7FF, enough for the largest value passed, 32 + 2014 = 2046. Column 200 is sent
// as 232, which becomes 0xC3 0xA8.
static size_t mouse_put_utf8(char *out, uint32_t v) {
  if (v < 0x80) {
    out[0] = (char)v;
    return 1;
  }
  out[0] = (char)(0xC0 | (v >> 6));
  out[1] = (char)(0x80 | (v & 0x3F));
  return 2;
}

// Every return of 0 comes before the last cell is stored, so an unreported event changes nothing
// in enc.
size_t mouse_encode_report(GhosttyMouseEncoderImpl *enc, const GhosttyMouseEventImpl *ev,
                           char *out) {
  GhosttyMouseTrackingMode tracking = enc->tracking;
  GhosttyMouseAction action = ev->action;
  int button = ev->has_button ? (int)ev->button : 0;
  if (button < 0 || button > 11) button = 0;
  bool wheel = button >= 4 && button <= 7;
  bool held = button != 0 || enc->any_button_pressed;

  // Which events the mode reports.
  switch (tracking) {
  case GHOSTTY_MOUSE_TRACKING_X10:
    if (action != GHOSTTY_MOUSE_ACTION_PRESS) return 0;
    break;
  case GHOSTTY_MOUSE_TRACKING_NORMAL:
    if (action == GHOSTTY_MOUSE_ACTION_MOTION) return 0;
    break;
  case GHOSTTY_MOUSE_TRACKING_BUTTON:
    if (action == GHOSTTY_MOUSE_ACTION_MOTION && !held) return 0;
    break;
  case GHOSTTY_MOUSE_TRACKING_ANY:
    break;
  default:
    return 0;
  }
  // A press without a button has no code to send; a release without one still goes out with code
  // 3.
  if (action == GHOSTTY_MOUSE_ACTION_PRESS && button == 0) return 0;
  if (action == GHOSTTY_MOUSE_ACTION_RELEASE && wheel) return 0;
  if (action != GHOSTTY_MOUSE_ACTION_PRESS && action != GHOSTTY_MOUSE_ACTION_RELEASE &&
      action != GHOSTTY_MOUSE_ACTION_MOTION)
    return 0;

  // Position: cell (or pixel) inside the grid, clamped to it.
  const GhosttyMouseEncoderSize &sz = enc->size;
  uint32_t cw = sz.cell_width ? sz.cell_width : 1;
  uint32_t ch = sz.cell_height ? sz.cell_height : 1;
  uint32_t width = mouse_extent(sz.screen_width, sz.padding_left, sz.padding_right);
  uint32_t height = mouse_extent(sz.screen_height, sz.padding_top, sz.padding_bottom);
  uint32_t cols = width / cw ? width / cw : 1;
  uint32_t rows = height / ch ? height / ch : 1;
  bool outside = false;
  uint32_t px = mouse_axis(ev->position.x, sz.padding_left, width - 1, &outside);
  uint32_t py = mouse_axis(ev->position.y, sz.padding_top, height - 1, &outside);
  // Drags that leave the grid keep reporting, clamped to its edge; plain movement outside is
  // dropped.
  if (outside && action == GHOSTTY_MOUSE_ACTION_MOTION && !held) return 0;
  uint32_t col = px / cw, row = py / ch;
  // A partial cell at the edge joins the last full one: width 805 with 10-pixel cells has 80
  // columns, and pixel 803 gives 80, cut to 79.
  if (col >= cols) col = cols - 1;
  if (row >= rows) row = rows - 1;

  bool pixels = enc->format == GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
  uint32_t x = pixels ? px : col, y = pixels ? py : row;
  if (action == GHOSTTY_MOUSE_ACTION_MOTION && enc->track_last_cell && enc->has_last &&
      enc->last_x == x && enc->last_y == y)
    return 0;

  // Button code.
  bool sgr = pixels || enc->format == GHOSTTY_MOUSE_FORMAT_SGR;
  uint32_t code;
  // Outside the SGR formats a release cannot name its button and sends 3; SGR keeps the button and
  // marks the release with a final m. Buttons 2 and 3 trade places, going out as 2 and 1.
  if (action == GHOSTTY_MOUSE_ACTION_RELEASE && !sgr) code = 3;
  else if (button == 1) code = 0;
  else if (button == 3) code = 1;
  else if (button == 2) code = 2;
  else if (wheel) code = 64 + (uint32_t)(button - 4);
  else if (button >= 8) code = 128 + (uint32_t)(button - 8);
  else code = 3;
  if (action == GHOSTTY_MOUSE_ACTION_MOTION) code += 32;
  // Dragging button 1 with Ctrl gives 0 + 32 + 16 = 48. X10 tracking leaves modifiers out.
  if (tracking != GHOSTTY_MOUSE_TRACKING_X10) {
    if (ev->mods & GHOSTTY_MODS_SHIFT) code += 4;
    if (ev->mods & GHOSTTY_MODS_ALT) code += 8;
    if (ev->mods & GHOSTTY_MODS_CTRL) code += 16;
  }

  uint32_t cx = x + 1, cy = y + 1;
  size_t n = 0;
  switch (enc->format) {
  case GHOSTTY_MOUSE_FORMAT_X10:
    out[n++] = '\x1b';
    out[n++] = '[';
    out[n++] = 'M';
    // The largest code is 131 + 32 + 28 = 191, so 32 + code is at most 223 and fits in one byte.
    out[n++] = (char)(32 + code);
    // An oversized coordinate puts a zero byte in the report, so its length must come from n, not
    // from a string terminator.
    out[n++] = (char)(cx <= MOUSE_X10_LIMIT ? 32 + cx : 0);
    out[n++] = (char)(cy <= MOUSE_X10_LIMIT ? 32 + cy : 0);
    break;
  case GHOSTTY_MOUSE_FORMAT_UTF8:
    out[n++] = '\x1b';
    out[n++] = '[';
    out[n++] = 'M';
    n += mouse_put_utf8(out + n, 32 + code);
    if (cx <= MOUSE_UTF8_LIMIT) n += mouse_put_utf8(out + n, 32 + cx);
    else out[n++] = 0;
    if (cy <= MOUSE_UTF8_LIMIT) n += mouse_put_utf8(out + n, 32 + cy);
    else out[n++] = 0;
    break;
  case GHOSTTY_MOUSE_FORMAT_SGR:
  case GHOSTTY_MOUSE_FORMAT_SGR_PIXELS:
    n = (size_t)snprintf(out, MOUSE_REPORT_MAX, "\x1b[<%u;%u;%u%c", code, cx, cy,
                         action == GHOSTTY_MOUSE_ACTION_RELEASE ? 'm' : 'M');
    break;
  case GHOSTTY_MOUSE_FORMAT_URXVT:
    n = (size_t)snprintf(out, MOUSE_REPORT_MAX, "\x1b[%u;%u;%uM", 32 + code, cx, cy);
    break;
  default:
    return 0;
  }
  // Stored for presses and releases too, so with track_last_cell on, a motion within the cell just
  // clicked is not reported.
  enc->has_last = true;
  enc->last_x = x;
  enc->last_y = y;
  return n;
}
