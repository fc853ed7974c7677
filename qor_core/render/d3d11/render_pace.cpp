// Frame pacing arithmetic on a given clock (microseconds).
#include "qor_core/render/d3d11/render_pace.h"

// Decides when a window may draw its next frame and how long to wait until then, using just the
// passed-in time and the fields of RPaceState. The refresh calls turn a display rate into the
// period that spaces the deadlines. Admission checks the deadline first and the latency probe
// second; a failed probe sets waiting, which keeps the wait plan from skipping. A latency signal
// clears it and sets ready, so the next admission needs no probe.
u32 r_pace_hz_from_display(b32 read_ok, u32 display_hz) {
  if (!read_ok || display_hz <= 1) return 60;
  return clamp_of(30u, display_hz, 500u);
}

b32 r_pace_refresh_due(RPaceState *pace, u64 monitor, u64 now_us) {
  if (monitor != pace->monitor) return 1;
  return now_us - pace->last_refresh_check_us >= R_PACE_REFRESH_CHECK_US;
}

void r_pace_refresh_apply(RPaceState *pace, u64 monitor, u32 hz, u64 now_us) {
  u64 period = 1000000ull / (hz ? hz : 60);
  if (monitor != pace->monitor || period != pace->period_us) pace->next_deadline_us = 0;
  pace->period_us = period;
  pace->monitor = monitor;
  pace->last_refresh_check_us = now_us;
}

u64 r_pace_period_or_default(RPaceState *pace) {
  return pace->period_us ? pace->period_us : R_PACE_DEFAULT_PERIOD_US;
}

b32 r_pace_admit(RPaceState *pace, u64 now_us, RPaceLatencyProbe *latency_signalled, void *user) {
  if (now_us < pace->next_deadline_us) {
    pace->deferred_frames += 1;
    return 0;
  }
  if (!pace->ready && latency_signalled && !latency_signalled(user)) {
    pace->waiting = 1;
    pace->deferred_frames += 1;
    return 0;
  }
  pace->waiting = 0;
  u64 period = r_pace_period_or_default(pace);
  // Stepping from the old deadline keeps the cadence: with period 16666 and deadline 100000, a
  // frame at 100500 sets 116666, while one at 120000 sets 136666.
  if (pace->next_deadline_us) {
    pace->next_deadline_us += period;
    // A late frame moves the deadline instead of catching up with a burst.
    if (now_us >= pace->next_deadline_us) pace->next_deadline_us = now_us + period;
  } else {
    pace->next_deadline_us = now_us + period;
  }
  pace->ready = 1;
  return 1;
}

RPaceWaitPlan r_pace_wait_plan(RPaceState *pace, u64 now_us, u32 idle_ms, b32 has_latency_object, b32 has_timer) {
  RPaceWaitPlan plan = {};
  u64 remaining = pace->next_deadline_us > now_us ? pace->next_deadline_us - now_us : 0;
  u64 period = r_pace_period_or_default(pace);
  if (idle_ms) {
    plan.timeout_ms = idle_ms;
    return plan;
  }
  if (remaining == 0 && !pace->waiting) {
    plan.skip = 1;
    return plan;
  }
  // Rounded up so that the time-out does not fall before the deadline: 5200 us gives 6 ms.
  u64 ms = (remaining + 999) / 1000;
  // Nothing remains but the latency object is awaited, so one period bounds the wait.
  if (ms == 0) ms = (period + 999) / 1000;
  plan.timeout_ms = (u32)ms;
  plan.wait_latency = pace->waiting && !pace->ready && has_latency_object;
  if (has_timer) {
    plan.arm_timer = 1;
    plan.timer_due_100ns = -(s64)((remaining ? remaining : period) * 10);
  }
  return plan;
}

void r_pace_latency_signalled(RPaceState *pace) {
  pace->ready = 1;
  pace->waiting = 0;
}
