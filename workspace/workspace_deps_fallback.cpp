// Stand-in spring steps, compiled only while the UI layer's springs are missing.
#include "workspace/workspace_deps.h"
#if WORKSPACE_SPRING_FALLBACK
#include <math.h>

// Steps springs in two ways: four small integration steps with the frame time capped at 0.05, or
// the exact solution of the damped spring, which does not depend on how time is cut into frames.
// The two axis forms run each axis as a separate spring with shared stiffness and damping. The
// approach spring is critically damped and kept from passing its target.
void spring_step(Spring *s, f32 dt) {
  if (dt <= 0) return;
  f32 h = (dt < 0.05f ? dt : 0.05f) / 4;
  for (int i = 0; i < 4; i += 1) {
    s->velocity += (-s->stiffness * (s->position - s->target) - s->damping * s->velocity) * h;
    s->position += s->velocity * h;
  }
}

void spring2_step(Spring2 *s, f32 dt) {
  Spring x = {s->position_x, s->target_x, s->velocity_x, s->stiffness, s->damping};
  Spring y = {s->position_y, s->target_y, s->velocity_y, s->stiffness, s->damping};
  spring_step(&x, dt);
  spring_step(&y, dt);
  s->position_x = x.position, s->velocity_x = x.velocity;
  s->position_y = y.position, s->velocity_y = y.velocity;
}

// Solves for the offset from the target, with z as half the damping. The sign of z * z - k selects
// the damping case.
void spring_step_exact(Spring *s, f32 dt) {
  if (dt <= 0) return;
  f64 k = s->stiffness > 1 ? s->stiffness : 1, z = (s->damping > 0 ? s->damping : 0) / 2.0;
  f64 d = s->position - s->target, u = s->velocity, t = dt, disc = z * z - k, a = d * z + u, x, v;
  // Near critical damping the other two forms would divide by almost zero.
  if (fabs(disc) < k * 1e-6) {
    f64 e = exp(-z * t);
    x = (a * t + d) * e;
    v = (u - a * z * t) * e;
  } else if (disc < 0) {
    f64 w = sqrt(-disc), e = exp(-z * t);
    x = (a * sin(w * t) / w + cos(w * t) * d) * e;
    v = (cos(w * t) * u - (k * d + u * z) * sin(w * t) / w) * e;
  } else {
    // r1 equals sq - z, written as a quotient to avoid subtracting nearly equal numbers. With k =
    // 16 and z = 5, sq is 3, r1 is -16 / 8 = -2 and r2 is -8.
    f64 sq = sqrt(disc), r1 = -k / (sq + z), r2 = -z - sq, c1 = (u - r2 * d) / (r1 - r2), c2 = d - c1;
    x = c1 * exp(r1 * t) + c2 * exp(r2 * t);
    v = r1 * c1 * exp(r1 * t) + r2 * c2 * exp(r2 * t);
  }
  s->position = s->target + (f32)x;
  s->velocity = (f32)v;
}

void spring2_step_exact(Spring2 *s, f32 dt) {
  // Unset values fall back to 576 and 48, critically damped since 2 * 24 = 48.
  f32 k = s->stiffness > 0 ? s->stiffness : 576, d = s->damping > 0 ? s->damping : 48;
  Spring x = {s->position_x, s->target_x, s->velocity_x, k, d};
  Spring y = {s->position_y, s->target_y, s->velocity_y, k, d};
  spring_step_exact(&x, dt);
  spring_step_exact(&y, dt);
  s->position_x = x.position, s->velocity_x = x.velocity;
  s->position_y = y.position, s->velocity_y = y.velocity;
}

void spring_approach(SpringApproach *s, f32 dt) {
  if (dt <= 0) return;
  f32 w = sqrtf(s->stiffness > 1 ? s->stiffness : 1), d = s->value - s->target;
  f32 lim = -w * d, v = s->velocity;
  f32 lo = lim < 0 ? lim : 0, hi = lim > 0 ? lim : 0;
  // Speed away from the target is dropped and speed towards it limited to w * d, beyond which it
  // would overshoot: for d = 10 and w = 5 the range is -50..0.
  v = v < lo ? lo : v > hi ? hi : v;
  f32 b = d * w + v, e = expf(-w * dt);
  f32 old = s->value;
  s->velocity = (v - b * w * dt) * e;
  f32 nv = (b * dt + d) * e + s->target;
  f32 mn = old < s->target ? old : s->target, mx = old < s->target ? s->target : old;
  s->value = nv < mn ? mn : nv > mx ? mx : nv;
  if (s->value == s->target) s->velocity = 0;
}

b32 spring_is_settled(const Spring *s, f32 e) { return fabsf(s->position - s->target) < e && fabsf(s->velocity) < e; }
b32 spring_is_settled(const SpringApproach *s, f32 e) { return fabsf(s->value - s->target) < e && fabsf(s->velocity) < e; }
b32 spring2_is_settled(const Spring2 *s, f32 e) {
  return fabsf(s->position_x - s->target_x) < e && fabsf(s->position_y - s->target_y) < e && fabsf(s->velocity_x) < e &&
         fabsf(s->velocity_y) < e;
}
#endif
