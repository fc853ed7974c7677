// The rectangle the frame lays the workspace out against. A minimised window
// is no size the user chose: Windows gives it a client area of 0 x 0, Wine an
// icon's few pixels. Laid out against that, every terminal would be told it
// shrank and its program would reshape its output for good. While the window
// is minimised (or its client area implausibly small) the last real client
// rectangle stands instead: every pane keeps its grid, and a pane opened
// meanwhile (a split from the controller) gets a sound layout.
#pragma once
#include "qor_core/base/base_inc.h"

// A client area no larger than this on either side is not a window size.
enum : u32 { FRAME_VIEWPORT_MIN_SIDE = 50 };

struct FrameViewport {
  Rng2F32 last_real;   // the last client rectangle that was a real size; zero before the first
  b32 held;            // the last frame laid out against a held rectangle
};

struct FrameViewportStep {
  Rng2F32 layout;      // what this frame lays out against
  b32 held;            // the client rectangle was not a real size
  b32 came_back;       // a real size again after held frames: the frame must paint
};

// `fallback` stands when no real size was seen yet (a window started minimised).
FrameViewportStep frame_viewport_step(FrameViewport *v, Rng2F32 client, b32 minimised, Rng2F32 fallback);
