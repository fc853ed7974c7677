// Spring steps: sub-stepped Euler, the closed-form solution, and the
// critically damped approach.
#include "ui_spring.h"
#include <math.h>

// Velocity is updated first and the new velocity then moves the position, which keeps Euler
// steadier than using the old one. A dt of 0.016 gives four sub-steps of 0.004, and a dt of 0.2 is
// cut to 0.05, giving 0.0125 each.
static void spring_axis_step(f32 *position, f32 target, f32 *velocity, f32 stiffness, f32 damping, f32 dt) {
  // A slow frame loses the time beyond 0.05 s rather than letting Euler blow up.
  f32 h = (dt < 0.05f ? dt : 0.05f) / 4.f;
  f32 p = *position, v = *velocity;
  for (int i = 0; i < 4; i += 1) {
    v += (-stiffness * (p - target) - damping * v) * h;
    p += v * h;
  }
  *position = p;
  *velocity = v;
}

void spring_step(Spring *s, f32 dt) {
  // Written as a negation so that a NaN dt is refused along with zero and negative ones.
  if (!(dt > 0.f)) return;
  spring_axis_step(&s->position, s->target, &s->velocity, s->stiffness, s->damping, dt);
}

void spring_step_to_rest(Spring *s, f32 dt, f32 epsilon) {
  spring_step(s, dt);
  // The test also runs when dt was refused above, so a spring already within epsilon still snaps
  // to its target.
  if (spring_is_settled(s, epsilon)) {
    s->position = s->target;
    s->velocity = 0;
  }
}

void spring2_step(Spring2 *s, f32 dt) {
  if (!(dt > 0.f)) return;
  spring_axis_step(&s->position_x, s->target_x, &s->velocity_x, s->stiffness, s->damping, dt);
  spring_axis_step(&s->position_y, s->target_y, &s->velocity_y, s->stiffness, s->damping, dt);
}

void spring_step_exact(Spring *s, f32 dt_f32) {
  if (!(dt_f32 > 0.f)) return;
  f64 dt = dt_f32;
  f64 k = s->stiffness > 1.f ? (f64)s->stiffness : 1.0;
  f64 z = (s->damping > 0.f ? (f64)s->damping : 0.0) / 2.0;
  f64 d = (f64)s->position - (f64)s->target;
  f64 u = s->velocity;
  // The sign picks the motion. Stiffness 576 with damping 48 gives z = 24 and disc = 0, critical;
  // damping 20 gives z = 10 and disc = -476, which oscillates; a positive value creeps in without
  // oscillating.
  f64 disc = z * z - k;
  f64 a = d * z + u;
  f64 x, v;
  // Near critical damping both other branches would divide by a root close to zero, so a band
  // relative to k uses the limit formula instead.
  if (fabs(disc) < k * 1e-6) {
    f64 e = exp(-z * dt);
    x = (a * dt + d) * e;
    v = (u - a * z * dt) * e;
  } else if (disc < 0) {
    f64 w = sqrt(-disc);
    f64 e = exp(-z * dt);
    f64 sn = sin(w * dt), cs = cos(w * dt);
    x = (a * sn / w + cs * d) * e;
    v = (cs * u - (k * d + u * z) * sn / w) * e;
  } else {
    f64 sq = sqrt(disc);
    // The product of the two roots is k, which gives r1 from a sum. With k = 25 and z = 13, sq is
    // 12, r1 is -1 and r2 is -25.
    f64 r1 = -k / (sq + z);   // s - z without the cancellation
    f64 r2 = -z - sq;
    // c1 and c2 solve c1 + c2 = d and r1 * c1 + r2 * c2 = u, so at dt = 0 the formulas return the
    // starting offset and velocity.
    f64 c1 = (u - r2 * d) / (r1 - r2);
    f64 c2 = d - c1;
    f64 e1 = exp(r1 * dt), e2 = exp(r2 * dt);
    x = c1 * e1 + c2 * e2;
    v = r1 * c1 * e1 + r2 * c2 * e2;
  }
  // x is the offset from the target, not a position, so the target is added back.
  s->position = s->target + (f32)x;
  s->velocity = (f32)v;
}

void spring2_step_exact(Spring2 *s, f32 dt) {
  if (!(dt > 0.f)) return;
  f32 stiffness = s->stiffness > 0.f ? s->stiffness : 576.f;
  f32 damping = s->damping > 0.f ? s->damping : 48.f;
  Spring x = {s->position_x, s->target_x, s->velocity_x, stiffness, damping};
  Spring y = {s->position_y, s->target_y, s->velocity_y, stiffness, damping};
  spring_step_exact(&x, dt);
  spring_step_exact(&y, dt);
  s->position_x = x.position;
  s->velocity_x = x.velocity;
  s->position_y = y.position;
  s->velocity_y = y.velocity;
}

void spring_approach(SpringApproach *s, f32 dt) {
  if (!(dt > 0.f)) return;
  f32 w = sqrtf(s->stiffness > 1.f ? s->stiffness : 1.f);
  f32 old = s->value;
  f32 d = old - s->target;
  // Limit the start velocity to [min(0, -w d), max(0, -w d)]: moving away
  // becomes rest, and faster than the critical approach is cut to it.
  f32 limit = -w * d;
  f32 lo = limit < 0.f ? limit : 0.f;
  f32 hi = limit > 0.f ? limit : 0.f;
  // With w = 10 and d = -1 the range is [0, 10]: a velocity of 25 becomes 10 and one of -3 becomes
  // 0.
  f32 v = s->velocity < lo ? lo : s->velocity > hi ? hi : s->velocity;
  f32 b = d * w + v;
  f32 e = expf(-w * dt);
  s->velocity = (v - b * w * dt) * e;
  f32 value = (b * dt + d) * e + s->target;
  // Rounding could carry the result slightly outside the span from old value to target, so it is
  // clamped to that span whichever end is lower.
  f32 lo_value = old < s->target ? old : s->target;
  f32 hi_value = old < s->target ? s->target : old;
  value = value < lo_value ? lo_value : value > hi_value ? hi_value : value;
  s->value = value;
  if (s->value == s->target) s->velocity = 0.f;
}

// The comparisons are strict, so an epsilon of 0 reports even a spring resting on its target as
// unsettled.
b32 spring_is_settled(const Spring *s, f32 epsilon) {
  return fabsf(s->position - s->target) < epsilon && fabsf(s->velocity) < epsilon;
}

b32 spring_is_settled(const SpringApproach *s, f32 epsilon) {
  return fabsf(s->value - s->target) < epsilon && fabsf(s->velocity) < epsilon;
}

b32 spring2_is_settled(const Spring2 *s, f32 epsilon) {
  return fabsf(s->position_x - s->target_x) < epsilon && fabsf(s->position_y - s->target_y) < epsilon &&
         fabsf(s->velocity_x) < epsilon && fabsf(s->velocity_y) < epsilon;
}
