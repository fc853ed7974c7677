// Frame pacing arithmetic: the display period, the frame deadline and the plan of
// the combined wait. Portable so that it can be driven by a fake clock; the Windows
// side (render_d3d11_pace.cpp) reads the monitor and performs the waits.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u64 {
  R_PACE_DEFAULT_PERIOD_US = 16666,
  R_PACE_REFRESH_CHECK_US = 1000001,
};
// An idle wait without a time-out: only input or an extra handle ends it.
enum : u32 { R_PACE_WAIT_FOREVER = 0xFFFFFFFFu };

// Pacing fields of one window's equipment.
struct RPaceState {
  u64 monitor;                // identity of the monitor last seen (HMONITOR value)
  u64 last_refresh_check_us;
  u64 period_us;              // 0 until the first refresh check
  u64 next_deadline_us;       // 0 = none
  u64 last_wait_us;
  s32 ready;                  // a frame may be produced without asking the latency object
  s32 waiting;                // the last admission failed on the latency object
  u64 deferred_frames;
};

// Refresh rate in Hz from what the display reported: 60 when unread or 1 Hz or less,
// else limited to 30..500.
u32 r_pace_hz_from_display(b32 read_ok, u32 display_hz);
// True when the period should be read again (monitor changed or a second passed).
b32 r_pace_refresh_due(RPaceState *pace, u64 monitor, u64 now_us);
// Stores the period for `hz` read on `monitor`; a change of either resets the deadline.
void r_pace_refresh_apply(RPaceState *pace, u64 monitor, u32 hz, u64 now_us);
u64 r_pace_period_or_default(RPaceState *pace);

// Frame admission. `latency_signalled` is asked (at most once, with a zero timeout)
// only when the latency object must decide; null means the swap chain has none.
typedef b32 RPaceLatencyProbe(void *user);
b32 r_pace_admit(RPaceState *pace, u64 now_us, RPaceLatencyProbe *latency_signalled, void *user);

// What the combined wait waits on.
struct RPaceWaitPlan {
  b32 skip;                   // nothing to wait for: return at once
  u32 timeout_ms;
  b32 wait_latency;           // add the frame-latency object
  b32 arm_timer;              // arm the waitable timer and add it
  s64 timer_due_100ns;        // relative due time (negative) for the timer
};
// `idle_ms` 0 paces by the display (the frame deadline, the latency object); any
// other value is an idle wait of that many milliseconds, R_PACE_WAIT_FOREVER for none.
RPaceWaitPlan r_pace_wait_plan(RPaceState *pace, u64 now_us, u32 idle_ms, b32 has_latency_object, b32 has_timer);
// After the wait: the index it returned was the latency object's.
void r_pace_latency_signalled(RPaceState *pace);
