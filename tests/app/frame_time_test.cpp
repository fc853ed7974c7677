// Frame time snapping to display periods and clamping while animating.
#include <gtest/gtest.h>
#include <math.h>
#include "app/app_frame_time.h"

// The remainder is in microseconds and is updated through the pointer. Snapping stores what it
// left over: 20000 - 16667 gives 3333, and 33300 - 2 * 16667 gives -34. A stall of 100 ms or a
// missing period clears it, while the 4000 us delta leaves it at 100.
TEST(FrameTime, SnapToDisplayPeriods) {
  struct Case { const char *name; f32 remainder_in; u64 raw, period; f32 dt, remainder_out; };
  const Case cases[] = {
    {"long stall is 0.1 s", 500, 250000, 16667, 0.1f, 0},
    {"exactly 100 ms", 0, 100000, 16667, 0.1f, 0},
    {"no period reports raw", 300, 5000, 0, 0.005f, 0},
    {"1.2 periods snaps to one", 0, 20000, 16667, 0.016667f, 3333},
    {"1.4 periods is measured", 0, 23334, 16667, 0.023334f, 0},
    {"short delta keeps remainder", 100, 4000, 16667, 0.004f, 100},
    {"two periods", 0, 33300, 16667, 0.033334f, -34},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    f32 rem = k.remainder_in;
    f32 dt = frame_dt_snap(&rem, k.raw, k.period);
    EXPECT_NEAR(dt, k.dt, 1e-6);
    EXPECT_NEAR(rem, k.remainder_out, 1.0);
  }
}

// Three periods of 16667 us are 0.050001 s. A period of zero gives the same limit, and a step
// below the limit comes back unchanged.
TEST(FrameTime, ClampToThreePeriods) {
  EXPECT_NEAR(frame_dt_clamp(0.2f, 16667), 0.050001f, 1e-6);
  EXPECT_NEAR(frame_dt_clamp(0.2f, 0), 0.050001f, 1e-6);
  EXPECT_EQ(frame_dt_clamp(0.01f, 16667), 0.01f);
}

TEST(FrameTime, SlowFramesFrom100MillisecondsUpToOneSecond) {
  const struct { u64 raw_us; f32 slow; } cases[] = {
    {16667, 0}, {99999, 0}, {100000, 0.1f}, {250000, 0.25f}, {1000000, 1.0f}, {5000000, 1.0f},
  };
  for (auto &c : cases) EXPECT_FLOAT_EQ(frame_slow_dt(c.raw_us), c.slow) << c.raw_us;
}

TEST(FrameTime, TitlebarButtonsFromTheRightEdge) {
  // At scale 1.5 the close button is 60 wide, and the sidebar button starts four such widths, 240,
  // from the right edge.
  TitlebarButtons b = frame_titlebar_buttons(Rng2F32{{0, 0}, {1380, 850}}, 1.5f, 48);
  EXPECT_EQ(b.close.p0.x, 1320);
  EXPECT_EQ(b.close.p1.x, 1380);
  EXPECT_EQ(b.sidebar.p0.x, 1380 - 240);
  EXPECT_EQ(b.minimize.p1.y, 48);
}

