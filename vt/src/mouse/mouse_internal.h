// mouse_internal.h: the records behind GhosttyMouseEvent and GhosttyMouseEncoder.
#pragma once
#include "ghostty/vt/mouse.h"

// One pointer event; owned by the host through its handle.
struct GhosttyMouseEventImpl {
  GhosttyAllocator allocator; // zero for the default allocator
  GhosttyMouseAction action;
  bool has_button;
  GhosttyMouseButton button;
  GhosttyMods mods;
  GhosttyMousePosition position;
};

// Encoder settings and the last reported cell; owned by the host through its handle.
struct GhosttyMouseEncoderImpl {
  GhosttyAllocator allocator; // zero for the default allocator
  GhosttyMouseTrackingMode tracking;
  GhosttyMouseFormat format;
  GhosttyMouseEncoderSize size;
  bool any_button_pressed;
  bool track_last_cell;
  bool has_last;
  uint32_t last_x, last_y; // cell, or pixel in the SGR-pixels format
};

// Longest report: ESC [ < 131+28+32 ; 4294967296 ; 4294967296 m is under 32 bytes.
enum { MOUSE_REPORT_MAX = 32 };

// Writes the report for event into out (MOUSE_REPORT_MAX bytes) and returns its length, 0 when
// the encoder's mode does not report the event. Updates the last reported cell.
size_t mouse_encode_report(GhosttyMouseEncoderImpl *enc, const GhosttyMouseEventImpl *ev,
                           char *out);
