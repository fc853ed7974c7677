// The records of lower layers that the workspace keeps copies of: springs,
// the colour theme, the terminal font and its font tag.
#pragma once
#include "qor_core/base/base_inc.h"

#if __has_include("qor_core/ui/ui_spring.h")
#include "qor_core/ui/ui_spring.h"
#else
#define WORKSPACE_SPRING_FALLBACK 1
// Stand-in until the UI layer's springs land: the same records and steps.
struct Spring { f32 position, target, velocity, stiffness, damping; };
struct Spring2 { f32 position_x, position_y, target_x, target_y, velocity_x, velocity_y, stiffness, damping; };
struct SpringApproach { f32 value, target, velocity, stiffness; };
void spring_step(Spring *spring, f32 dt);
void spring2_step(Spring2 *spring, f32 dt);
void spring_step_exact(Spring *spring, f32 dt);
void spring2_step_exact(Spring2 *spring, f32 dt);
void spring_approach(SpringApproach *approach, f32 dt);
b32 spring_is_settled(const Spring *spring, f32 epsilon);
b32 spring_is_settled(const SpringApproach *approach, f32 epsilon);
b32 spring2_is_settled(const Spring2 *spring, f32 epsilon);
#endif

#include "appearance/theme.h"
#include "font/font_cell_metrics.h"
