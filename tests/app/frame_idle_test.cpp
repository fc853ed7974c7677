// The idle decision: which frames paint, how long the loop sleeps after them,
// the blink clock across sleeps, and the view key of a workspace.
#include <gtest/gtest.h>
#include <vector>
#include "app/app_frame_idle.h"
#include "app/app_frame_time.h"
#include "terminal/surface.h"
#include "session/session.h"
#include "../workspace/workspace_fake_host.h"

TEST(FrameIdle, PaintAndWaitByWhatHappened) {
  const u64 now = 10000000;
  struct Case {
    const char *name;
    // Adjusts the quiet baseline that the loop below fills in: focused, both clocks at 3.25 s, and
    // one timed wake 5 s ahead in slot 0. A row therefore states only what differs from a window
    // at rest.
    void (*set)(FrameIdleInput *in);
    b32 paint;
    // Either a length in milliseconds or one of the two markers: FRAME_WAIT_DISPLAY leaves the
    // pacing to the display, FRAME_WAIT_FOREVER sets no time limit.
    u32 wait_ms;
  };
  // The clock rows follow from two grids. Blink phases last half a second: from 3.25 the next
  // change is at 3.5, 250 ms away, and from 3.625 it is at 4.0, 375 ms away. Going from 3.25 to
  // 4.25 crosses two changes, so the phase is the same and nothing paints. Pulse steps last 50 ms:
  // from 3.25 the next is at 3.30, and from 3.375 it is at 3.40, 25 ms away. That wait grows to
  // 100 ms in the background, or to the cost of the last paint, up to 250 ms.
  const Case cases[] = {
    {"nothing: sleeps until the auto-save tick", [](FrameIdleInput *) {}, 0, 5000},
    {"nothing and nothing timed: sleeps until woken", [](FrameIdleInput *in) { in->wake_at_us[0] = 0; }, 0,
     FRAME_WAIT_FOREVER},
    {"input that changed nothing yet: the next frame looks again", [](FrameIdleInput *in) { in->event_count = 1; }, 0,
     FRAME_WAIT_DISPLAY},
    {"input that changed what is shown",
     [](FrameIdleInput *in) { in->event_count = 1, in->view_changed = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"output changed what a pane shows", [](FrameIdleInput *in) { in->view_changed = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"an animation runs", [](FrameIdleInput *in) { in->animating = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"the window was uncovered or resized", [](FrameIdleInput *in) { in->repaint_requested = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"the window gained or lost the focus", [](FrameIdleInput *in) { in->focus_changed = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"the first frame", [](FrameIdleInput *in) { in->first_frame = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"blinking cells in the same phase: sleeps until the phase ends",
     [](FrameIdleInput *in) { in->blink_drawn = 1; }, 0, 250},
    {"blinking cells whose phase changed since the paint: paints, then sleeps until the next change",
     [](FrameIdleInput *in) { in->blink_drawn = 1, in->clock_painted = 3.4f, in->clock = 3.625f; }, 1, 375},
    {"blinking cells whose phase changed while something moves",
     [](FrameIdleInput *in) { in->blink_drawn = 1, in->clock_painted = 3.4f, in->clock = 3.625f, in->animating = 1; }, 1,
     FRAME_WAIT_DISPLAY},
    {"two phases later the cells look the same",
     [](FrameIdleInput *in) { in->blink_drawn = 1, in->clock_painted = 3.25f, in->clock = 4.25f; }, 0, 250},
    {"a phase change without blinking cells is not drawn",
     [](FrameIdleInput *in) { in->clock_painted = 3.4f, in->clock = 3.6f, in->wake_at_us[0] = 0; }, 0,
     FRAME_WAIT_FOREVER},
    {"a pulsing cursor in the same step: sleeps until its next step",
     [](FrameIdleInput *in) { in->pulse_drawn = 1; }, 0, 50},
    {"a pulsing cursor in the same step, window in the background: sleeps the idle wait",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->focused = 0; }, 0, 100},
    {"a pulsing cursor whose step changed since the paint: paints, then sleeps until the next step",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->clock = 3.375f; }, 1, 25},
    {"a step changed, window in the background: paints, then sleeps the idle wait",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->clock = 3.375f, in->focused = 0; }, 1, 100},
    {"a step changed with input in the frame: the display paces the next frame",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->clock = 3.375f, in->event_count = 1; }, 1, FRAME_WAIT_DISPLAY},
    {"a slow last paint: the next step waits as long as it took",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->clock = 3.375f, in->paint_cost_us = 120000; }, 1, 120},
    {"a very slow last paint lengthens the wait by a quarter second at most",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->clock = 3.375f, in->paint_cost_us = 3000000; }, 1, 250},
    {"the idle wait does not delay other timed changes",
     [](FrameIdleInput *in) { in->pulse_drawn = 1, in->focused = 0, in->wake_at_us[1] = in->now_us + 30000; }, 0, 30},
    {"a step change without a drawn cursor is not drawn",
     [](FrameIdleInput *in) { in->clock = 3.31f, in->wake_at_us[0] = 0; }, 0, FRAME_WAIT_FOREVER},
    {"the earliest timed change wins", [](FrameIdleInput *in) { in->wake_at_us[1] = in->now_us + 1200000; }, 0, 1200},
    {"a timed change already due is this frame's: not waited for again",
     [](FrameIdleInput *in) { in->wake_at_us[0] = in->now_us - 5; }, 0, FRAME_WAIT_FOREVER},
    {"a timed change due now is this frame's", [](FrameIdleInput *in) { in->wake_at_us[0] = in->now_us; }, 0, FRAME_WAIT_FOREVER},
    {"a passed time beside a coming one", [](FrameIdleInput *in) { in->wake_at_us[0] = 1, in->wake_at_us[4] = in->now_us + 7000; },
     0, 7},
    {"figures drawn on a timer, painted half a second ago: sleeps until they are due",
     [](FrameIdleInput *in) { in->figures_drawn = 1, in->painted_us = in->now_us - 500000, in->wake_at_us[0] = 0; }, 0, 500},
    {"figures due: paints them, then sleeps a second",
     [](FrameIdleInput *in) { in->figures_drawn = 1, in->painted_us = in->now_us - 1000000, in->wake_at_us[0] = 0; }, 1, 1000},
    {"figures at rest, painted two seconds ago: sleep until their slower refresh",
     [](FrameIdleInput *in) {
       // A period given here replaces the one second used when the field is zero. Painted 2 s ago
       // with 3000 ms still to sleep, the rest period comes to 5 s.
       in->figures_drawn = 1, in->figures_period_us = FRAME_FIGURES_REST_US, in->painted_us = in->now_us - 2000000;
       // A zero slot means no timed wake, so the wait can come only from the figures.
       in->wake_at_us[0] = 0;
     }, 0, 3000},
    {"figures long overdue are painted once, not waited for",
     [](FrameIdleInput *in) { in->figures_drawn = 1, in->painted_us = 1, in->wake_at_us[0] = 0; }, 1, 1000},
    {"part of a millisecond rounds up", [](FrameIdleInput *in) { in->wake_at_us[0] = in->now_us + 1500; }, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FrameIdleInput in = {};
    in.now_us = now;
    // Equal clocks mean no blink phase or pulse step has passed since the last paint, so a row
    // that wants a change has to move one of them.
    in.clock_painted = in.clock = 3.25f;
    in.wake_at_us[0] = now + 5000000;
    in.focused = 1;
    // Runs after the baseline is filled in, because several rows compute their times from
    // in->now_us.
    c.set(&in);
    FrameIdleDecision d = frame_idle_decide(&in);
    EXPECT_EQ(d.paint, c.paint);
    EXPECT_EQ(d.wait_ms, c.wait_ms);
  }
}

// An otherwise idle window with the cursor drawn repaints 20 times a second:
// each wake finds the pulse one step on.
TEST(FrameIdle, PulseRepaintsTwentyTimesASecond) {
  // The clock starts between two steps: from 0.013 s the first wait is about 37 ms, up to 0.050 s,
  // and the later ones are about 50 ms each. Painted equals clock, so the first decision has
  // nothing to paint.
  f32 clock = 0.013f, painted = clock, remainder = 0;
  u64 slept_total = 0;
  u32 paints = 0;
  while (slept_total < 1000000) {
    FrameIdleInput in = {};
    in.pulse_drawn = 1;
    in.focused = 1;
    in.clock_painted = painted;
    in.clock = clock;
    in.now_us = 1000000 + slept_total;
    FrameIdleDecision d = frame_idle_decide(&in);
    if (d.paint) {
      paints += 1;
      painted = clock;
      // A paint takes no simulated time here. The loop decides again at the same instant, now with
      // painted equal to clock, and that second decision supplies the sleep.
      continue;
    }
    // A wait of zero would leave slept_total where it is and the loop would never end, so this has
    // to stop the test. The upper bound also catches a wait that skips a step.
    ASSERT_GE(d.wait_ms, 1u);
    ASSERT_LE(d.wait_ms, 50u);
    u64 slept = (u64)d.wait_ms * 1000;
    slept_total += slept;
    // The remainder is carried from wake to wake, so what snapping the frame time sets aside is
    // not dropped. The unsnapped sleep is passed as well, since it can be far longer than one
    // frame.
    clock += frame_clock_step(frame_dt_snap(&remainder, slept, 16667), slept);
  }
  // One paint either side of 20 allows for the start between two steps and for waits rounded to
  // whole milliseconds.
  EXPECT_GE(paints, 19u);
  EXPECT_LE(paints, 21u);
}

// An otherwise idle window whose paints take time (software rendering): every
// paint of a pulse step is followed by a sleep of at least the idle wait (16 ms
// focused, 100 ms in the background) and of at least as long as the paint took,
// and the loop wakes only to paint, never for a frame that finds nothing new.
TEST(FrameIdle, PulsePaintsSleepBetweenThemEvenWhenPaintsAreSlow) {
  const struct {
    const char *name;
    u64 paint_us;
    b32 focused;
    // The shortest sleep that may follow a paint, whatever the paint cost; slower paints raise it
    // further in the checks below.
    u32 least_ms;
  } cases[] = {
    {"instant paints, focused", 0, 1, 16},
    {"instant paints, background", 0, 0, 100},
    {"paints of 40 ms, focused", 40000, 1, 16},
    {"paints of 60 ms, focused", 60000, 1, 16},
    {"paints of 200 ms, focused", 200000, 1, 16},
    {"paints of 60 ms, background", 60000, 0, 100},
    {"paints of 400 ms, focused", 400000, 1, 16},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    // Simulated time, in microseconds like t: each pass adds the paint and the sleep after it, so
    // no real time is spent.
    const u64 span = 2000000;
    u64 t = 0;
    f32 clock = 0.013f, painted = clock;
    u32 paints = 0, wakes = 0;
    while (t < span) {
      FrameIdleInput in = {};
      in.now_us = 1000000 + t;
      in.pulse_drawn = 1;
      in.focused = c.focused;
      in.clock_painted = painted;
      in.clock = clock;
      // Before the first paint there is no cost to report, which is why the check against the
      // paint's cost below starts with the second paint.
      in.paint_cost_us = paints ? c.paint_us : 0;
      FrameIdleDecision d = frame_idle_decide(&in);
      wakes += 1;
      u64 elapsed = 0;
      if (d.paint) {
        paints += 1;
        painted = clock;
        elapsed += c.paint_us;
      }
      // A frame paced by the display follows a slow paint at once.
      u64 slept = d.wait_ms == FRAME_WAIT_DISPLAY ? 0 : (u64)d.wait_ms * 1000;
      if (d.paint) {
        ASSERT_GE(slept, (u64)c.least_ms * 1000) << "after paint " << paints;
        if (paints > 1) {
          // The sleep has to match the paint only up to the cap, so a paint of 400 ms may be
          // followed by a shorter sleep than itself.
          ASSERT_GE(slept, min_of(c.paint_us, (u64)FRAME_IDLE_WAIT_SLOW_PAINT_MS * 1000)) << "after paint " << paints;
        }
      }
      // The longest sleep allowed is the background wait of 100 ms or the capped cost of a paint,
      // whichever is larger. Anything beyond that would show as a stalled cursor.
      ASSERT_LE(slept, max_of((u64)100000, min_of(c.paint_us, (u64)FRAME_IDLE_WAIT_SLOW_PAINT_MS * 1000)))
          << "the pulse keeps stepping";
      elapsed += slept;
      t += elapsed;
      // Paint time counts too, so a slow paint can carry the clock over several pulse steps at
      // once; they are then covered by a single paint.
      clock += (f32)((f64)elapsed / 1000000.0);
    }
    // The first wake and a rare one that lands a rounding error before its step.
    EXPECT_LE(wakes, paints + 3) << "every wake paints a step";
    // The shortest possible cycle is a paint plus the least sleep after it. For paints of 60 ms in
    // a focused window that is 60 + 60 = 120 ms, so 2 s hold at most 16 + 1 paints. The lower
    // bound grants each cycle 100 ms more to reach its step: 2000 / 220 gives at least 9.
    u64 cycle_us = c.paint_us + max_of((u64)c.least_ms * 1000, min_of(c.paint_us, (u64)FRAME_IDLE_WAIT_SLOW_PAINT_MS * 1000));
    EXPECT_LE(paints, (u32)(span / cycle_us) + 1);
    EXPECT_GE(paints, (u32)(span / (cycle_us + 100000)));
    // With nothing to slow it down, the pulse runs at its own 50 ms step: 40 paints in 2 s, give
    // or take one.
    if (c.paint_us == 0 && c.focused) {
      EXPECT_GE(paints, 39u) << "20 steps a second";
      EXPECT_LE(paints, 41u);
    }
  }
}

// A loop that sleeps from one blink phase change to the next still blinks twice a
// second: the clock follows the time slept, not the frame time capped at 100 ms.
TEST(FrameIdle, PulseRestsWhenQuietOrInTheBackground) {
  const u64 now = 50000000;
  struct Case {
    const char *name;
    b32 focused, animating;
    u64 last_activity_us;
    b32 resting;
  };
  // The rest time is inclusive: quiet for exactly FRAME_PULSE_REST_US rests, one microsecond less
  // does not. Losing the focus rests at once, and an animation keeps a focused pulse going however
  // old the last activity is. In the last row, now minus the stamp would wrap to a huge unsigned
  // value, so a stamp ahead of now has to count as recent.
  const Case cases[] = {
    {"focused, a key just now", 1, 0, now, 0},
    {"focused, quiet a moment less than the rest time", 1, 0, now - FRAME_PULSE_REST_US + 1, 0},
    {"focused, quiet for the rest time", 1, 0, now - FRAME_PULSE_REST_US, 1},
    {"in the background, a key just now", 0, 0, now, 1},
    {"focused and quiet, but something moves", 1, 1, 0, 0},
    {"activity stamped after now (clock read earlier)", 1, 0, now + 5, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(frame_pulse_resting(c.focused, c.animating, now, c.last_activity_us), c.resting) << c.name;
  }
  // A resting pulse schedules no steps: the loop sleeps until something else is due.
  FrameIdleInput in = {};
  in.now_us = now;
  in.focused = 1;
  // This is how a resting pulse reaches the decision: not as a drawn pulse. With every wake slot
  // zero as well, nothing is left to set a time.
  in.pulse_drawn = 0;
  in.clock_painted = 1.0f;
  in.clock = 1.0f;
  FrameIdleDecision d = frame_idle_decide(&in);
  EXPECT_FALSE(d.paint);
  EXPECT_EQ(d.wait_ms, (u32)FRAME_WAIT_FOREVER);
}

TEST(FrameIdle, BlinkKeepsItsRhythmWhileTheLoopSleeps) {
  // Starting in the middle of a phase makes the first wait 250 ms and each later one 500 ms, so
  // wake 8 falls at 250 + 7 * 500 = 3750 ms.
  f32 clock = 0.25f, remainder = 0;
  u64 t = 0;
  b32 phase = frame_blink_phase(clock);
  for (u32 k = 1; k <= 8; k += 1) {
    u64 slept = frame_blink_wait_us(clock);
    t += slept;
    // Were the step held to 100 ms, the first sleep would take the clock only from 0.25 to 0.35,
    // still in the same phase, and the check below would fail.
    clock += frame_clock_step(frame_dt_snap(&remainder, slept, 16667), slept);
    EXPECT_NE(frame_blink_phase(clock), phase) << "wake " << k;
    phase = frame_blink_phase(clock);
    // The tolerance is 2 ms on the total time, not on each wait, so rounding errors must not add
    // up over the eight wakes.
    EXPECT_NEAR((f64)t, 250000.0 + 500000.0 * (k - 1), 2000.0) << "wake " << k;
  }
  // For an ordinary frame the step is simply the frame time.
  EXPECT_NEAR(frame_clock_step(1.0f / 60, 16667), 1.0f / 60, 1e-7);
}

static const RectF32 kClient = {0, 0, 1380, 850};

struct ViewKeyTest : WorkspaceFixture {
  // Kept as a member because the resize case changes it: the frame() that follows must lay out at
  // the new size, or the key would change a second time.
  RectF32 client = kClient;
  // One frame of the loop on the fake clock: the pump takes in session output first, then the
  // layout runs on the result.
  void frame() {
    fake.now += 16667;
    workspace_pump(ws);
    workspace_layout_frame(ws, client, 1.0f / 60);
  }
  u64 key() { return workspace_view_key(ws, 0); }
  Pane *pane(u32 id) { return workspace_find_pane(ws, id); }
};

TEST_F(ViewKeyTest, ChangesWithWhatPanesShowAndOnlyThen) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 hidden = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  // The third pane shares a tab group, so b is focused to bring its tab to the front and leave the
  // other one undrawn. It also leaves the focus away from a, which the focus case below needs in
  // order to see a move.
  workspace_focus_pane_by_id(ws, b);
  settle(kClient);
  ASSERT_TRUE(entry(a)->visible && entry(b)->visible);
  ASSERT_TRUE(!entry(hidden) || !entry(hidden)->visible) << "an inactive tab is not drawn";

  u64 idle = key();
  for (u32 i = 0; i < 5; i += 1) frame();
  EXPECT_EQ(key(), idle) << "frames with nothing new keep the key";

  fake_feed(pane(hidden), "output of a tab nobody sees\r\n");
  EXPECT_EQ(key(), idle) << "a hidden pane's output is not drawn";
  pane_rename(ws, hidden, str8_lit("renamed while hidden"));
  EXPECT_NE(key(), idle) << "a hidden pane's tab title is drawn";
  // The rename counted as a change, so the reference key is taken again.
  idle = key();

  struct Change {
    const char *name;
    // The table's lambdas capture nothing, so the fixture and the pane ids are handed in.
    void (*apply)(ViewKeyTest *t, u32 a, u32 b);
  };
  // The cases run in order on one workspace, each starting from what the previous one left. In the
  // redraw case, ESC 7 saves the cursor and ESC 8 restores it, so the cursor ends where it began
  // and only the text written on row 10 can change the key.
  const Change changes[] = {
    {"output reaches a visible pane", [](ViewKeyTest *t, u32 a, u32) { fake_feed(t->pane(a), "x"); }},
    {"a line redrawn with the cursor put back",
     [](ViewKeyTest *t, u32 a, u32) { fake_feed(t->pane(a), "\x1b" "7\x1b[10;1Hredrawn\x1b" "8"); }},
    {"the pump feeds queued output",
     [](ViewKeyTest *t, u32 a, u32) {
       // Nothing reaches the terminal when the output is queued; the pump inside frame() has to
       // deliver it.
       fake_session(t->pane(a))->output = "dir\r\n";
       t->frame();
     }},
    {"a selection", [](ViewKeyTest *t, u32 a, u32) { surface_selection_begin(t->pane(a)->surface, 1, 0); }},
    {"scrolled back",
     [](ViewKeyTest *t, u32 a, u32) {
       // The lines come first to build up history, which gives the view something to scroll back
       // into.
       for (u32 i = 0; i < 80; i += 1) fake_feed(t->pane(a), "line\r\n");
       surface_scroll_by(t->pane(a)->surface, 3);
     }},
    {"the focus moves", [](ViewKeyTest *t, u32 a, u32) { workspace_focus_pane_by_id(t->ws, a); }},
    {"the pane's process failed to start",
     [](ViewKeyTest *t, u32, u32 b) {
       FakeSession *s = fake_session(t->pane(b));
       // A failed start shows as no longer starting, with an error text set; the frame after it
       // lets the workspace notice.
       s->starting = 0;
       s->error_text = "CreateProcessW failed (error 2)";
       t->frame();
     }},
    {"the window is resized",
     [](ViewKeyTest *t, u32, u32) {
       t->client = RectF32{0, 0, 900, 600};
       t->settle(t->client);
     }},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.name);
    u64 before = key();
    c.apply(this, a, b);
    u64 after = key();
    EXPECT_NE(after, before);
    // A key that kept moving with time alone would pass the check above but make a resting window
    // repaint on every frame.
    frame();
    EXPECT_EQ(key(), after) << "and stays once nothing more happens";
  }
}

// What the window shows of its sessions (the title bar's name, the label, the
// picker): any change to their names, colours, number or the active one changes
// the key, so a rename by the window pipe is drawn on a resting window.
TEST(FrameIdle, SessionsKeyChangesWithWhatTheSessionsShow) {
  // The fake host has to be in place before the first session is made.
  fake_host_reset();
  fake_host_install();
  Arena *arena = arena_alloc();
  Theme theme = {};
  TerminalFont font = {};
  font.ui_scale = 1;
  SessionManager *mgr = session_manager_create(arena, &theme, &font, FontTag{}, str8_lit("/tmp/velto-sessions-key"));
  for (int i = 0; i < 2; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  // The changes build on each other, on one manager. Renaming "logs" to "logz" keeps the length,
  // so a key built from name lengths alone would miss it. The last case closes one of three
  // sessions, the two made above and the one made in the case before.
  const struct {
    const char *name;
    void (*apply)(SessionManager *mgr);
  } changes[] = {
    {"the shown session is renamed", [](SessionManager *m) { session_name_set(&m->sessions[m->active], str8_lit("build")); }},
    {"another session is renamed", [](SessionManager *m) { session_name_set(&m->sessions[1], str8_lit("logs")); }},
    {"a name of the same length", [](SessionManager *m) { session_name_set(&m->sessions[1], str8_lit("logz")); }},
    {"another session is shown", [](SessionManager *m) { session_switch(m, 1, 1); }},
    {"a session is made", [](SessionManager *m) { session_create(m, str8_empty(), str8_empty(), str8_empty()); }},
    {"a session is closed", [](SessionManager *m) { session_close(m, 0); }},
  };
  for (auto &c : changes) {
    SCOPED_TRACE(c.name);
    u64 before = sessions_view_key(mgr, 0);
    // Two reads without a change must agree, or the difference after apply would prove nothing.
    EXPECT_EQ(sessions_view_key(mgr, 0), before) << "nothing changed";
    c.apply(mgr);
    EXPECT_NE(sessions_view_key(mgr, 0), before);
  }
  while (mgr->count) session_close(mgr, 0);
  // The manager was created in this arena, so its sessions are closed before the memory goes.
  arena_destroy(arena);
  fake_host_reset();
}

// The auto-save clock over a run of frames: each step is a frame at a time with the
// workspace's save-needed flag and the idle test's answer; a save starts when due.
TEST(FrameSave, AnimationsHoldASaveBackOnlyForAWhile) {
  struct Step {
    u64 at_ms;
    b32 needed;
    b32 animating;
    b32 saves;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
  };
  // Two times explain the rows: a save falls due every 5 s, and an animation can hold a due one
  // back for 2 s. After the save at 1000, a layout change at 2000 is held until 4000, and a
  // periodic save due at 6000 is held until 8000. In the last row the need is gone at 2500, so the
  // hold counts afresh from 3000 and ends at 5000, not at 4000.
  const Case cases[] = {
    {"the first idle frame saves, then every interval",
     {{1000, 0, 0, 1}, {1016, 0, 0, 0}, {5999, 0, 0, 0}, {6000, 0, 0, 1}, {6016, 0, 0, 0}}},
    {"a layout change saves at the next frame that does not animate",
     {{1000, 0, 0, 1}, {2000, 1, 1, 0}, {2500, 1, 1, 0}, {2600, 1, 0, 1}}},
    {"a layout change is saved while something animates without end",
     {{1000, 0, 0, 1}, {2000, 1, 1, 0}, {3000, 1, 1, 0}, {3999, 1, 1, 0}, {4000, 1, 1, 1}, {4016, 0, 1, 0}}},
    {"the periodic save is not held back for good either",
     {{1000, 0, 0, 1}, {6000, 0, 1, 0}, {7999, 0, 1, 0}, {8000, 0, 1, 1}, {9000, 0, 1, 0}}},
    {"a wait that ended without a save starts the hold again",
     {{1000, 0, 0, 1}, {2000, 1, 1, 0}, {2500, 0, 1, 0}, {3000, 1, 1, 0}, {4999, 1, 1, 0}, {5000, 1, 1, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FrameSaveClock clock = {};
    for (const Step &s : c.steps) {
      // Counting from 100 s puts the first step far more than one interval after the zeroed
      // clock's start, so it is due at once.
      u64 now = 100000000ull + s.at_ms * 1000;
      // Asked on every step, even when no save is needed: the clock learns from such a frame that
      // an earlier hold is over.
      b32 due = frame_save_due(&clock, now, s.needed, s.animating);
      EXPECT_EQ(due, s.saves) << "at " << s.at_ms << " ms";
      // The clock must be told that a save began, or the next step, 16 ms later, would find the
      // same save still due.
      if (due) frame_save_started(&clock, now);
    }
  }
}

TEST(FrameSave, TheNextPeriodicSaveIsATimedWake) {
  FrameSaveClock clock = {};
  frame_save_started(&clock, 7000000);
  // An absolute time, not a delay, so it can go straight into a wake slot of the idle decision.
  EXPECT_EQ(frame_save_next_us(&clock), 7000000u + FRAME_SAVE_INTERVAL_US);
}

// A save that keeps failing waits on its retry clock; the idle loop sleeps until
// that time, however long ago the last save started (a wake before it finds the
// save held back and would only spin). Each case: the last save's start, the
// retry time, and the idle frame's wait with nothing else on screen.
TEST(FrameSave, AFailingSaveSleepsUntilItsRetryTime) {
  const u64 now = 100000000;
  struct Case {
    const char *name;
    u64 last_save_us;
    u64 retry_at_us;   // 0: no retry waits
    u64 wake_us;
    u32 wait_ms;
  };
  // A coming retry time replaces the periodic one even when it is later: in the 60 s row the
  // periodic save would fall due in just under 5 s, yet the loop sleeps the full minute. Once the
  // retry time has passed, the periodic time counts again: now - 20 s + 5 s = now - 15 s, which is
  // also past and so sets no wait.
  const Case cases[] = {
    {"healthy: the next periodic save", now - 1000000, 0, now + 4000000, 4000},
    {"retry in 1 s, before the periodic save", now - 1000000, now + 1000000, now + 1000000, 1000},
    {"retry in 30 s, the periodic save long past", now - 20000000, now + 30000000, now + 30000000, 30000},
    {"retry in 60 s, the last save just started", now - 100, now + 60000000, now + 60000000, 60000},
    {"a retry time that has come: this frame starts the save, nothing to wait for", now - 20000000, now - 5, now - 15000000,
     FRAME_WAIT_FOREVER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FrameSaveClock clock = {};
    frame_save_started(&clock, c.last_save_us);
    EXPECT_EQ(frame_save_wake_us(&clock, now, c.retry_at_us), c.wake_us);
    FrameIdleInput in = {};
    in.now_us = now;
    in.focused = 1;
    // The computed time is passed on, not the row's expected one, so the two functions are tested
    // as the loop joins them.
    in.wake_at_us[0] = frame_save_wake_us(&clock, now, c.retry_at_us);
    FrameIdleDecision d = frame_idle_decide(&in);
    EXPECT_FALSE(d.paint);
    EXPECT_EQ(d.wait_ms, c.wait_ms);
  }
}
