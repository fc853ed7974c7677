#include <gtest/gtest.h>
#include "qor_core/render/d3d11/render_pace.h"

TEST(PaceRefresh, HzClampsAndPeriods) {
  struct Case { b32 ok; u32 hz; u64 period; };
  Case cases[] = {
    {1, 60, 16666}, {1, 144, 6944}, {1, 500, 2000}, {1, 1000, 2000},
    {1, 20, 33333}, {1, 1, 16666}, {1, 0, 16666}, {0, 144, 16666},
  };
  for (Case c : cases) {
    RPaceState pace = {};
    r_pace_refresh_apply(&pace, 1, r_pace_hz_from_display(c.ok, c.hz), 5);
    EXPECT_EQ(pace.period_us, c.period) << c.hz;
  }
}

TEST(PaceRefresh, CheckedOncePerSecondOrOnMonitorChange) {
  RPaceState pace = {};
  EXPECT_TRUE(r_pace_refresh_due(&pace, 7, 0));
  r_pace_refresh_apply(&pace, 7, 60, 1000);
  EXPECT_FALSE(r_pace_refresh_due(&pace, 7, 1000 + 1000000));
  EXPECT_TRUE(r_pace_refresh_due(&pace, 7, 1000 + 1000001));
  EXPECT_TRUE(r_pace_refresh_due(&pace, 8, 1001));
}

TEST(PaceRefresh, MonitorOrRateChangeAdmitsNextFrameAtOnce) {
  RPaceState pace = {};
  r_pace_refresh_apply(&pace, 1, 60, 0);
  ASSERT_TRUE(r_pace_admit(&pace, 100, 0, 0));
  EXPECT_FALSE(r_pace_admit(&pace, 200, 0, 0));
  r_pace_refresh_apply(&pace, 1, 60, 300);         // same rate: deadline kept
  EXPECT_FALSE(r_pace_admit(&pace, 300, 0, 0));
  r_pace_refresh_apply(&pace, 2, 144, 400);        // other monitor and rate
  EXPECT_TRUE(r_pace_admit(&pace, 400, 0, 0));
  EXPECT_EQ(pace.next_deadline_us, 400u + 6944u);
}

TEST(PaceAdmit, DeadlineAdvancesByPeriodAndLateFramesDoNotCatchUp) {
  RPaceState pace = {};
  r_pace_refresh_apply(&pace, 1, 144, 0);
  EXPECT_TRUE(r_pace_admit(&pace, 1000, 0, 0));
  EXPECT_EQ(pace.next_deadline_us, 1000u + 6944u);
  EXPECT_FALSE(r_pace_admit(&pace, 7000, 0, 0));
  EXPECT_EQ(pace.deferred_frames, 1u);
  EXPECT_TRUE(r_pace_admit(&pace, 7950, 0, 0));          // slightly late: stays on the grid
  EXPECT_EQ(pace.next_deadline_us, 1000u + 2 * 6944u);
  EXPECT_TRUE(r_pace_admit(&pace, 50000, 0, 0));         // far late: now + period
  EXPECT_EQ(pace.next_deadline_us, 50000u + 6944u);
}

TEST(PaceAdmit, UnreadPeriodDefaultsTo16666) {
  RPaceState pace = {};
  EXPECT_TRUE(r_pace_admit(&pace, 10, 0, 0));
  EXPECT_EQ(pace.next_deadline_us, 10u + 16666u);
}

struct FakeLatency {
  b32 signalled;
  int asked;
};
static b32 fake_latency_probe(void *user) {
  FakeLatency *f = (FakeLatency *)user;
  f->asked += 1;
  return f->signalled;
}

TEST(PaceAdmit, LatencyObjectGatesOnlyWhenNotReady) {
  RPaceState pace = {};
  FakeLatency lat = {0, 0};
  EXPECT_FALSE(r_pace_admit(&pace, 10, fake_latency_probe, &lat));
  EXPECT_EQ(pace.waiting, 1);
  EXPECT_EQ(lat.asked, 1);
  r_pace_latency_signalled(&pace);
  EXPECT_TRUE(r_pace_admit(&pace, 20, fake_latency_probe, &lat));
  EXPECT_EQ(lat.asked, 1);                                 // ready: not asked
  EXPECT_EQ(pace.waiting, 0);
  pace.ready = 0;                                          // presented
  lat.signalled = 1;
  EXPECT_TRUE(r_pace_admit(&pace, 20 + 16666, fake_latency_probe, &lat));
  EXPECT_EQ(lat.asked, 2);
}

TEST(PaceWait, Plans) {
  RPaceState pace = {};
  r_pace_refresh_apply(&pace, 1, 60, 0);
  pace.next_deadline_us = 10000;

  RPaceWaitPlan idle = r_pace_wait_plan(&pace, 0, 16, 1, 1);
  EXPECT_FALSE(idle.skip);
  EXPECT_EQ(idle.timeout_ms, 16u);
  EXPECT_FALSE(idle.wait_latency);
  EXPECT_FALSE(idle.arm_timer);
  RPaceWaitPlan forever = r_pace_wait_plan(&pace, 0, R_PACE_WAIT_FOREVER, 1, 1);
  EXPECT_FALSE(forever.skip);
  EXPECT_EQ(forever.timeout_ms, (u32)R_PACE_WAIT_FOREVER);   // no time-out and no timer
  EXPECT_FALSE(forever.arm_timer);

  RPaceWaitPlan busy = r_pace_wait_plan(&pace, 2500, 0, 1, 1);
  EXPECT_EQ(busy.timeout_ms, 8u);                          // ceil(7500 us)
  EXPECT_TRUE(busy.arm_timer);
  EXPECT_EQ(busy.timer_due_100ns, -75000);
  EXPECT_FALSE(busy.wait_latency);

  RPaceWaitPlan due = r_pace_wait_plan(&pace, 20000, 0, 1, 1);
  EXPECT_TRUE(due.skip);

  pace.waiting = 1;
  RPaceWaitPlan waiting = r_pace_wait_plan(&pace, 20000, 0, 1, 1);
  EXPECT_FALSE(waiting.skip);
  EXPECT_EQ(waiting.timeout_ms, 17u);
  EXPECT_TRUE(waiting.wait_latency);
  EXPECT_EQ(waiting.timer_due_100ns, -166660);
  RPaceWaitPlan no_objects = r_pace_wait_plan(&pace, 20000, 0, 0, 0);
  EXPECT_FALSE(no_objects.wait_latency);
  EXPECT_FALSE(no_objects.arm_timer);
}
