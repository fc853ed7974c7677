/*
 * Turns a measured frame time into seconds: snapped to whole periods with the rounding error
 * carried along, capped, or given only for slow frames; also places four title-bar buttons.
 */
#include "app_frame_time.h"
#include <math.h>

f32 frame_dt_snap(f32 *remainder_us, u64 raw_us, u64 period_us) {
  if (period_us == 0 || raw_us >= 100000) {
    *remainder_us = 0;
    return (f32)min_of(raw_us, (u64)100000) / 1000000.0f;
  }
  f32 period = (f32)period_us;
  f32 total = (f32)raw_us + *remainder_us;
  // From a zero remainder and period 16667, raw 17000 gives n = 1 and carries 333; raw 22000 is
  // 5333 off, beyond about 5000, and stays unsnapped.
  f32 n = floorf(total / period + 0.5f);
  if (n < 1) return (f32)raw_us / 1000000.0f;
  f32 r = total - n * period;
  if (fabsf(r) > 0.3f * period) {
    *remainder_us = 0;
    return (f32)raw_us / 1000000.0f;
  }
  *remainder_us = r;
  return n * period / 1000000.0f;
}

f32 frame_dt_clamp(f32 dt, u64 period_us) {
  if (period_us == 0) period_us = 16667;
  f32 limit = 3.0f * (f32)period_us / 1000000.0f;
  return dt < limit ? dt : limit;
}

f32 frame_slow_dt(u64 raw_us) {
  return raw_us >= 100000 ? (f32)min_of(raw_us, (u64)1000000) / 1000000.0f : 0.0f;
}

TitlebarButtons frame_titlebar_buttons(Rng2F32 client, f32 scale, f32 height) {
  // At scale 1.5 each button is 60 wide, counted leftwards from the right edge.
  f32 w = floorf(40.0f * scale);
  f32 r = client.p1.x, top = client.p0.y, bottom = client.p0.y + height;
  TitlebarButtons b;
  b.sidebar = Rng2F32{{r - 4 * w, top}, {r - 3 * w, bottom}};
  b.minimize = Rng2F32{{r - 3 * w, top}, {r - 2 * w, bottom}};
  b.maximize = Rng2F32{{r - 2 * w, top}, {r - w, bottom}};
  b.close = Rng2F32{{r - w, top}, {r, bottom}};
  return b;
}

