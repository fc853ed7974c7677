// Frame timing helpers: deltas snapped to whole display periods, clamped while
// the workspace animates, and the title-bar button rectangles.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/ui/ui_spring.h"

// A raw delta close to a whole number of display periods is reported as exactly
// that many periods; the difference is carried in `remainder_us` to the next frame.
f32 frame_dt_snap(f32 *remainder_us, u64 raw_us, u64 period_us);
// At most three display periods (a period of 0 counts as 16,667 µs).
f32 frame_dt_clamp(f32 dt, u64 period_us);
// A slow frame (100 ms or more since the last: a software renderer under load) in
// seconds, at most one; 0 for a frame that is not slow. Animations shown for a time
// on the wall clock step their springs exactly over it, or they would fall behind.
f32 frame_slow_dt(u64 raw_us);

struct TitlebarButtons {
  Rng2F32 sidebar, minimize, maximize, close;
};
TitlebarButtons frame_titlebar_buttons(Rng2F32 client, f32 scale, f32 height);

