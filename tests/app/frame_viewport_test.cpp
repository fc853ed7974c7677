// The rectangle a frame lays the workspace out against: the window's client
// area while it is a real size, the last real one while the window is
// minimised or its client area is a few pixels (Wine's icon), and a paint owed
// when it comes back.
#include <gtest/gtest.h>
#include "app/app_frame_viewport.h"

static Rng2F32 rect(f32 w, f32 h) { return rng2f32_make(vec2_make(0, 0), vec2_make(w, h)); }
static bool same(Rng2F32 a, Rng2F32 b) {
  return a.p0.x == b.p0.x && a.p0.y == b.p0.y && a.p1.x == b.p1.x && a.p1.y == b.p1.y;
}

TEST(FrameViewport, AMinimisedWindowKeepsTheLastRealSize) {
  struct Frame {
    const char *name;
    Rng2F32 client;
    b32 minimised;
    Rng2F32 layout;
    b32 held, came_back;
  };
  const Rng2F32 normal = rect(1280, 800), wide = rect(1600, 900), fallback = rect(1380, 850);
  const Frame frames[] = {
    {"shown", normal, 0, normal, 0, 0},
    {"minimised on Windows: 0 x 0", rect(0, 0), 1, normal, 1, 0},
    {"still minimised", rect(0, 0), 1, normal, 1, 0},
    {"restored: a paint is owed", normal, 0, normal, 0, 1},
    {"shown again: nothing owed", normal, 0, normal, 0, 0},
    {"minimised under Wine: an icon's size", rect(160, 1), 1, normal, 1, 0},
    {"an icon's size not reported as minimised", rect(160, 18), 0, normal, 1, 0},
    {"a real size that is not the old one", wide, 0, wide, 0, 1},
    {"a minimised window with its real size", wide, 1, wide, 1, 0},
    {"fifty pixels high is no window", rect(1600, 50), 0, wide, 1, 0},
    {"a small window the user made", rect(200, 120), 0, rect(200, 120), 0, 1},
  };
  FrameViewport v = {};
  for (const Frame &k : frames) {
    SCOPED_TRACE(k.name);
    FrameViewportStep step = frame_viewport_step(&v, k.client, k.minimised, fallback);
    EXPECT_TRUE(same(step.layout, k.layout));
    EXPECT_EQ(step.held, k.held);
    EXPECT_EQ(step.came_back, k.came_back);
  }
}

TEST(FrameViewport, AWindowStartedMinimisedUsesTheFallback) {
  FrameViewport v = {};
  const Rng2F32 fallback = rect(1380, 850);
  FrameViewportStep step = frame_viewport_step(&v, rect(0, 0), 1, fallback);
  EXPECT_TRUE(same(step.layout, fallback));
  EXPECT_TRUE(step.held);
  step = frame_viewport_step(&v, rect(1024, 700), 0, fallback);
  EXPECT_TRUE(same(step.layout, rect(1024, 700)));
  EXPECT_TRUE(step.came_back);
}
