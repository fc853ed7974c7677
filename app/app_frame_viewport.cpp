/*
 * Lays a frame out against the client area when it is real, else the last real one, else the
 * fallback; `held` persists so the next real frame reports `came_back`.
 */
#include "app/app_frame_viewport.h"

static b32 frame_viewport_real(Rng2F32 r) {
  // Both sides must exceed the limit: 51 x 51 is real, 50 x 800 is not.
  return r.p1.x - r.p0.x > (f32)FRAME_VIEWPORT_MIN_SIDE && r.p1.y - r.p0.y > (f32)FRAME_VIEWPORT_MIN_SIDE;
}

FrameViewportStep frame_viewport_step(FrameViewport *v, Rng2F32 client, b32 minimised, Rng2F32 fallback) {
  FrameViewportStep step = {};
  if (!minimised && frame_viewport_real(client)) {
    step.layout = client;
    step.came_back = v->held;
    v->last_real = client;
    v->held = 0;
    return step;
  }
  step.held = 1;
  step.layout = frame_viewport_real(v->last_real) ? v->last_real : fallback;
  v->held = 1;
  return step;
}
