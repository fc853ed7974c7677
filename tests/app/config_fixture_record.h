// The record behind tests/app/data/config.bin and config.json: every field away
// from its fresh value and inside its range, with values the JSON decimals keep.
#pragma once
#include "app/app_config.h"
#include <string.h>

// Starts from the defaults, so what the caller's record held before does not matter, and then
// overwrites single fields. The fractions are sums of powers of two, such as 15.5 and 33.25, so
// they come back from text exactly. After a change here the stored files no longer match, and the
// test that compares them with this record fails until they are written anew.
inline void config_fixture_record(AppConfig *c) {
  config_set_defaults(c, 0);
  c->font_size = 15.5f;
  c->line_spacing = 1.25f;
  c->font_choice_index = 5;
  strcpy(c->font_name, "Cascadia Code");
  // A length counts the characters without the terminator and has to change along with its name:
  // 13 here, 10 for the shader, 4 for the shell.
  c->font_name_len = 13;
  c->animations = 0;
  c->cursor_particles = 0;
  c->cursor_springs = 0;
  c->panel_animations = 0;
  c->quake_animation = 0;
  c->cursor_shape = 2;
  c->panel_spring_stiffness = 700.5f;
  c->panel_spring_damping = 30.5f;
  c->theme_idx = 3;
  c->background_opacity = 0.75f;
  c->see_through_colors[0][0] = 0.25f;
  c->see_through_colors[0][3] = 1;
  c->see_through_count = 1;
  c->pane_spacing = 10.5f;
  c->cursor_animation_length = 0.25f;
  c->bg_effect = 2;
  c->bg_effect_speed = 1.25f;
  c->bg_effect_opacity = 0.5f;
  strcpy(c->bg_shader_name, "waves.glsl");
  c->bg_shader_name_len = 10;
  c->cursor_short_animation_length = 0.125f;
  c->show_window_controls = 0;
  c->cursor_trail_size = 0.5f;
  c->column_width_percent = 33.25f;
  c->paste_confirm_multiline = 0;
  c->link_plain_click = 1;
  c->reverse_wheel = 1;
  c->smooth_scroll = 0;
  c->show_tabs = 0;
  c->copy_on_select = 0;
  c->right_click_paste = 0;
  c->url_detection = 0;
  c->ligatures = 0;
  c->mod_key = 2;
  c->default_shell_idx = 2;
  strcpy(c->default_shell_name, "pwsh");
  c->default_shell_name_len = 4;
  c->split_shell_mode = 1;
  c->background_on_close = 0;
}
