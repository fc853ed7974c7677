// Damped springs that move animated values toward their targets, stepped with
// the frame time on the UI thread. Owners set targets, stiffness and damping;
// every step changes the record in place and does nothing when dt <= 0.
#pragma once
#include "qor_core/base/base_types.h"

// Unit mass: acceleration = -stiffness * (position - target) - damping * velocity.
struct Spring {
  f32 position;
  f32 target;
  f32 velocity;
  f32 stiffness;
  f32 damping;
};

// Two independent axes sharing stiffness and damping.
struct Spring2 {
  f32 position_x;
  f32 position_y;
  f32 target_x;
  f32 target_y;
  f32 velocity_x;
  f32 velocity_y;
  f32 stiffness;
  f32 damping;
};

// Critically damped approach (damping 2 * sqrt(stiffness)) that never passes
// its target. The first three fields mean what Spring's do.
struct SpringApproach {
  f32 value;
  f32 target;
  f32 velocity;
  f32 stiffness;
};


// Four semi-implicit Euler sub-steps over min(dt, 0.05) s.
void spring_step(Spring *spring, f32 dt);
void spring2_step(Spring2 *spring, f32 dt);
// spring_step, then a spring nearer its target than `epsilon` and slower than `epsilon`
// is put at its target at rest: a caller that stops asking for frames once nothing moves
// by that measure never leaves it just short (a fade a little transparent for good).
void spring_step_to_rest(Spring *spring, f32 dt, f32 epsilon);
// Closed-form solution for any dt (stiffness at least 1, damping at least 0).
void spring_step_exact(Spring *spring, f32 dt);
// Per axis as spring_step_exact; a stiffness or damping that is not positive
// counts as 576 or 48 without changing the stored value.
void spring2_step_exact(Spring2 *spring, f32 dt);
// Critically damped step whose value ends between the old value and the target;
// the velocity is exactly 0 once the target is reached.
void spring_approach(SpringApproach *approach, f32 dt);

// Settled when |position - target| < epsilon and |velocity| < epsilon.
b32 spring_is_settled(const Spring *spring, f32 epsilon);
b32 spring_is_settled(const SpringApproach *approach, f32 epsilon);
b32 spring2_is_settled(const Spring2 *spring, f32 epsilon);
