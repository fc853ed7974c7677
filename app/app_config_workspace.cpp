// Copies the settings a workspace keeps for itself out of the configuration.
#include "app/app_config_workspace.h"
#include <math.h>

void config_apply_to_workspace(AppConfig *c, Workspace *w) {
  if (!c || !w) return;
  // NaN never compares equal, so a NaN on either side counts as a change.
  b32 springs_changed = !(w->panel_stiffness == c->panel_spring_stiffness) || !(w->panel_damping == c->panel_spring_damping);
  w->panel_animations = c->animations && c->panel_animations;
  w->quake_animation = c->animations && c->quake_animation;
  w->show_tab_bar = c->show_tabs;
  w->show_window_controls = c->show_window_controls;
  w->pane_spacing = c->pane_spacing;
  f32 width = c->column_width_percent;
  if (!(width >= 10 && width <= 100)) width = 50;
  if (w->column_width_fraction != width / 100.0f) {
    w->column_width_fraction = width / 100.0f;
    b32 column_drag = w->divider_drag.active && w->divider_drag.kind == Divider_Column;
    if (!column_drag) w->layout_state = LayoutState_Relayout;
  }
  if (springs_changed) {
    w->panel_stiffness = c->panel_spring_stiffness;
    w->panel_damping = c->panel_spring_damping;
    for (u32 i = 0; i < w->panel_count; i += 1) {
      Panel *p = &w->panels[i];
      if (p->closing) continue;
      p->position.stiffness = p->size.stiffness = p->zoom.stiffness = c->panel_spring_stiffness;
      p->position.damping = p->size.damping = p->zoom.damping = c->panel_spring_damping;
    }
  }
}
