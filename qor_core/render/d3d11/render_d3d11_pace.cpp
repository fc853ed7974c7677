// Frame pacing on Windows: the monitor's refresh rate and the combined wait on the
// message queue, the extra handles, the frame-latency object and the waitable timer.
#include "qor_core/render/d3d11/render_d3d11_internal.h"

// The frame loop's timing for one window, built on the pace state in its equipment. The wait first
// refreshes the display rate, then sleeps as the wait plan says; the render check admits a frame
// from the same state, the clock and the latency object.
static_assert(R_PACE_WAIT_FOREVER == INFINITE, "an idle wait without time-out is the system's INFINITE");

void r_pace_refresh_update(WmWindow *window, RWindowEquip *equip) {
  RWindowEquip *e = r_equip_or_nil(equip);
  // Without a window the equipment's own handle serves; the nil record has none, so the call ends
  // there.
  HWND hwnd = window ? wm_hwnd_from_window(window) : e->hwnd;
  if (hwnd == 0) return;
  u64 now = r_now_us();
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  if (!r_pace_refresh_due(&e->pace, (u64)(uintptr_t)monitor, now)) return;
  MONITORINFOEXW info = {};
  info.cbSize = sizeof(info);
  DEVMODEW mode = {};
  mode.dmSize = sizeof(mode);
  b32 ok = GetMonitorInfoW(monitor, &info) && EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
  u32 hz = r_pace_hz_from_display(ok, ok ? mode.dmDisplayFrequency : 0);
  r_pace_refresh_apply(&e->pace, (u64)(uintptr_t)monitor, hz, now);
}

u64 r_pace_frame_interval(RWindowEquip *equip) { return r_equip_or_nil(equip)->pace.period_us; }

// A zero timeout makes this a poll, but a successful one still takes the signal from the object.
static b32 r_pace_latency_probe(void *user) {
  return WaitForSingleObject((HANDLE)user, 0) == WAIT_OBJECT_0;
}

b32 r_pace_should_render(RWindowEquip *equip) {
  RWindowEquip *e = r_equip_or_nil(equip);
  return r_pace_admit(&e->pace, r_now_us(), e->frame_latency_object ? r_pace_latency_probe : 0, e->frame_latency_object);
}

void r_pace_wait(WmWindow *window, RWindowEquip *equip, u32 idle_ms, void *extra_handle0, void *extra_handle1) {
  RWindowEquip *e = r_equip_or_nil(equip);
  r_pace_refresh_update(window, equip);
  u64 start = r_now_us();
  RPaceWaitPlan plan = r_pace_wait_plan(&e->pace, start, idle_ms, e->frame_latency_object != 0, e->waitable_timer != 0);
  if (plan.skip) {
    e->pace.last_wait_us = 0;
    return;
  }
  // At most four: two extra handles, the latency object and the timer.
  HANDLE handles[4];
  DWORD count = 0;
  if (extra_handle0) handles[count++] = (HANDLE)extra_handle0;
  if (extra_handle1) handles[count++] = (HANDLE)extra_handle1;
  // Null extras are skipped, so the latency object's index varies from 0 to 2; -1 means it is not
  // waited on.
  DWORD latency_index = (DWORD)-1;
  if (plan.wait_latency) {
    latency_index = count;
    handles[count++] = e->frame_latency_object;
  }
  if (plan.arm_timer) {
    LARGE_INTEGER due;
    due.QuadPart = plan.timer_due_100ns;
    if (SetWaitableTimer(e->waitable_timer, &due, 0, 0, 0, FALSE)) handles[count++] = e->waitable_timer;
  }
  // MWMO_INPUTAVAILABLE also wakes for input already seen but still queued, which would otherwise
  // be slept through.
  DWORD result = MsgWaitForMultipleObjectsEx(count, handles, plan.timeout_ms, QS_ALLINPUT | QS_POINTER | QS_TOUCH,
                                             MWMO_INPUTAVAILABLE);
  // This wait has used up the signal, so the pace state must record it.
  if (latency_index != (DWORD)-1 && result == WAIT_OBJECT_0 + latency_index) r_pace_latency_signalled(&e->pace);
  e->pace.last_wait_us = r_now_us() - start;
}
