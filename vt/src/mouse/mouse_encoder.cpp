// mouse_encoder.cpp: GhosttyMouseEncoder, which turns pointer events into xterm mouse reports.
#include <string.h>

#include "ghostty/vt/terminal.h"
#include "mouse/mouse_internal.h"

// Holds the mouse encoder's settings and writes pointer events as reports into the caller's
// buffer. Settings arrive one at a time through setopt, or tracking mode and format together from
// a terminal's modes, and they persist between events. Encoding runs mouse_encode_report on a copy
// of the encoder and commits that copy only when the report fits. A new encoder tracks nothing, so
// encoding gives an empty success until a tracking mode is set. The last reported cell links one
// call to the next; reset clears it and leaves the settings alone.
extern "C" GhosttyResult ghostty_mouse_encoder_new(const GhosttyAllocator *allocator,
                                                   GhosttyMouseEncoder *encoder) {
  if (!encoder) return GHOSTTY_INVALID_VALUE;
  *encoder = nullptr;
  auto *enc = (GhosttyMouseEncoderImpl *)ghostty_alloc(allocator, sizeof(GhosttyMouseEncoderImpl));
  if (!enc) return GHOSTTY_OUT_OF_MEMORY;
  memset(enc, 0, sizeof(*enc));
  // With no allocator given the copy stays zero, which free later passes on to mean the default
  // one.
  if (allocator) enc->allocator = *allocator;
  enc->tracking = GHOSTTY_MOUSE_TRACKING_NONE;
  enc->format = GHOSTTY_MOUSE_FORMAT_X10;
  enc->size.size = sizeof(GhosttyMouseEncoderSize);
  *encoder = enc;
  return GHOSTTY_SUCCESS;
}

extern "C" void ghostty_mouse_encoder_free(GhosttyMouseEncoder encoder) {
  if (!encoder) return;
  // The allocator is stored inside the block being released, so it is copied out before the block
  // goes away.
  GhosttyAllocator allocator = encoder->allocator;
  ghostty_free(&allocator, (uint8_t *)encoder, sizeof(*encoder));
}

extern "C" void ghostty_mouse_encoder_setopt(GhosttyMouseEncoder encoder,
                                             GhosttyMouseEncoderOption option, const void *value) {
  if (!encoder || !value) return;
  switch (option) {
  case GHOSTTY_MOUSE_ENCODER_OPT_EVENT: {
    int mode = *(const int *)value;
    if (mode >= GHOSTTY_MOUSE_TRACKING_NONE && mode <= GHOSTTY_MOUSE_TRACKING_ANY)
      encoder->tracking = (GhosttyMouseTrackingMode)mode;
    break;
  }
  case GHOSTTY_MOUSE_ENCODER_OPT_FORMAT: {
    int format = *(const int *)value;
    if (format >= GHOSTTY_MOUSE_FORMAT_X10 && format <= GHOSTTY_MOUSE_FORMAT_SGR_PIXELS)
      encoder->format = (GhosttyMouseFormat)format;
    break;
  }
  case GHOSTTY_MOUSE_ENCODER_OPT_SIZE: {
    // A sized record: fields beyond the caller's size read as 0.
    const auto *in = (const GhosttyMouseEncoderSize *)value;
    size_t n = in->size < sizeof(GhosttyMouseEncoderSize) ? in->size : sizeof(GhosttyMouseEncoderSize);
    GhosttyMouseEncoderSize size;
    memset(&size, 0, sizeof(size));
    // The leading size field is skipped here and set to the full size below. With an 8-byte
    // size_t, a caller's size of 12 copies 4 bytes and leaves the rest 0; a size of 8 or less
    // clears every dimension.
    if (n > sizeof(size_t)) memcpy((char *)&size + sizeof(size_t), (const char *)in + sizeof(size_t),
                                   n - sizeof(size_t));
    size.size = sizeof(size);
    encoder->size = size;
    break;
  }
  case GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED:
    encoder->any_button_pressed = *(const bool *)value;
    break;
  case GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL:
    encoder->track_last_cell = *(const bool *)value;
    // Encoding records the cell even while this option is off, so turning it on again compares
    // motion with the last report made since.
    if (!encoder->track_last_cell) encoder->has_last = false;
    break;
  default:
    break;
  }
}

static bool mouse_terminal_mode(GhosttyTerminal terminal, uint16_t mode) {
  GhosttyTerminalModeConfig config;
  memset(&config, 0, sizeof(config));
  config.mode = ghostty_mode_new(mode, false);
  config.value = false;
  if (ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_MODE, &config) != GHOSTTY_SUCCESS)
    return false;
  return config.value;
}

extern "C" void ghostty_mouse_encoder_setopt_from_terminal(GhosttyMouseEncoder encoder,
                                                           GhosttyTerminal terminal) {
  if (!encoder || !terminal) return;
  // xterm keeps one tracking mode and one format (setting one clears the others); should a
  // terminal report several, the richest wins.
  static const struct {
    uint16_t mode;
    GhosttyMouseTrackingMode tracking;
  } kTracking[] = {
      {1003, GHOSTTY_MOUSE_TRACKING_ANY},
      {1002, GHOSTTY_MOUSE_TRACKING_BUTTON},
      {1000, GHOSTTY_MOUSE_TRACKING_NORMAL},
      {9, GHOSTTY_MOUSE_TRACKING_X10},
  };
  static const struct {
    uint16_t mode;
    GhosttyMouseFormat format;
  } kFormats[] = {
      {1016, GHOSTTY_MOUSE_FORMAT_SGR_PIXELS},
      {1006, GHOSTTY_MOUSE_FORMAT_SGR},
      {1015, GHOSTTY_MOUSE_FORMAT_URXVT},
      {1005, GHOSTTY_MOUSE_FORMAT_UTF8},
  };
  // Both fields are reset before their search, so a terminal with none of these modes set ends up
  // with tracking off and the X10 format. Size, button state and last cell keep their values.
  encoder->tracking = GHOSTTY_MOUSE_TRACKING_NONE;
  for (const auto &t : kTracking) {
    if (mouse_terminal_mode(terminal, t.mode)) {
      encoder->tracking = t.tracking;
      break;
    }
  }
  encoder->format = GHOSTTY_MOUSE_FORMAT_X10;
  for (const auto &f : kFormats) {
    if (mouse_terminal_mode(terminal, f.mode)) {
      encoder->format = f.format;
      break;
    }
  }
}

extern "C" void ghostty_mouse_encoder_reset(GhosttyMouseEncoder encoder) {
  if (encoder) encoder->has_last = false;
}

extern "C" GhosttyResult ghostty_mouse_encoder_encode(GhosttyMouseEncoder encoder,
                                                      GhosttyMouseEvent event, char *out_buf,
                                                      size_t out_buf_size, size_t *out_len) {
  if (out_len) *out_len = 0;
  if (!encoder || !event) return GHOSTTY_INVALID_VALUE;
  // Encode into a scratch copy so a report that does not fit leaves the encoder unchanged.
  GhosttyMouseEncoderImpl scratch = *encoder;
  char report[MOUSE_REPORT_MAX];
  size_t n = mouse_encode_report(&scratch, event, report);
  // A null or short buffer yields the needed length, so a caller can ask for the size first and
  // retry with the same event: the last cell has not moved, and a motion is not dropped as a
  // repeat.
  if (n > 0 && (!out_buf || out_buf_size < n)) {
    if (out_len) *out_len = n;
    return GHOSTTY_OUT_OF_SPACE;
  }
  *encoder = scratch;
  if (n > 0) memcpy(out_buf, report, n);
  if (out_len) *out_len = n;
  return GHOSTTY_SUCCESS;
}
