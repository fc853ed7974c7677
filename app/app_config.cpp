// AppConfig: the fresh defaults, the configuration folder, and config.bin (the
// record itself after an 8-byte header) with its migrations by version.
#include "app_config_internal.h"

b32 config_in_range(f32 v, f32 lo, f32 hi) { return v >= lo && v <= hi; }   // NaN is never in range

static void config_set_name(char *dst, u32 *len, const char *src) {
  u64 n = strlen(src);
  if (n >= CONFIG_NAME_CAPACITY) n = CONFIG_NAME_CAPACITY - 1;
  memset(dst, 0, CONFIG_NAME_CAPACITY);
  memcpy(dst, src, n);
  *len = (u32)n;
}

void config_set_defaults(AppConfig *c, b32 no_animations) {
  memset(c, 0, sizeof(*c));
  c->font_size = 13.0f;
  c->line_spacing = 1.0f;
  config_set_name(c->font_name, &c->font_name_len, "Maple Mono");
  c->animations = 1;
  c->cursor_particles = 1;
  c->cursor_springs = 1;
  c->panel_animations = no_animations ? 0 : 1;
  c->quake_animation = 1;
  c->panel_spring_stiffness = 900.0f;
  c->panel_spring_damping = 60.0f;
  c->background_opacity = 1.0f;
  c->reserved_120 = 14.0f;
  c->pane_spacing = 6.0f;
  c->cursor_animation_length = 0.15f;
  c->bg_effect_speed = 0.5f;
  c->bg_effect_opacity = 0.25f;
  c->cursor_short_animation_length = 0.04f;
  c->show_window_controls = 1;
  c->cursor_trail_size = 1.0f;
  c->column_width_percent = 50.0f;
  c->smooth_scroll = 1;
  c->reserved_396 = 1;
  c->show_tabs = 1;
  c->copy_on_select = 1;
  c->right_click_paste = 1;
  c->url_detection = 1;
  c->ligatures = 1;
  c->background_on_close = 1;
  c->paste_confirm_multiline = 1;
}

String8 config_folder(Arena *arena) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8 appdata = os_get_env(scope.arena, "APPDATA");
  String8 folder = appdata.size ? str8_printf(arena, "%.*s" CONFIG_SEP "Velto", str8_varg(appdata)) : str8_printf(arena, "." CONFIG_SEP "Velto");
  arena_scope_end(scope);
  return folder;
}

// A name field read from a file may lack its NUL or carry a wrong length:
// bound both to what the 64 bytes really hold.
static void config_bound_name(char *name, u32 *len) {
  name[CONFIG_NAME_CAPACITY - 1] = 0;
  *len = (u32)strlen(name);
}

// Values the migration leaves alone but that a damaged or hostile file can still
// hold: floats outside their range (or NaN) take their fresh values.
static void config_sanitize(AppConfig *c) {
  AppConfig fresh;
  config_set_defaults(&fresh, 0);
  if (!config_in_range(c->font_size, 7, 36)) c->font_size = fresh.font_size;
  if (!config_in_range(c->line_spacing, 0.8f, 2)) c->line_spacing = fresh.line_spacing;
  if (!config_in_range(c->background_opacity, 0.1f, 1)) c->background_opacity = fresh.background_opacity;
  if (!config_in_range(c->cursor_trail_size, 0, 1)) c->cursor_trail_size = fresh.cursor_trail_size;
  u32 *on_off[] = {&c->animations, &c->cursor_particles, &c->cursor_springs, &c->panel_animations,
                   &c->quake_animation, &c->show_window_controls, &c->link_plain_click, &c->reverse_wheel,
                   &c->smooth_scroll, &c->show_tabs, &c->copy_on_select, &c->right_click_paste,
                   &c->url_detection, &c->ligatures, &c->background_on_close, &c->paste_confirm_multiline};
  for (u32 i = 0; i < array_count(on_off); i += 1) *on_off[i] = *on_off[i] ? 1 : 0;
  if (c->cursor_shape > 3) c->cursor_shape = 0;
  if (c->split_shell_mode > 1) c->split_shell_mode = 0;
  if (c->see_through_count > 8) c->see_through_count = 0;
  config_bound_name(c->font_name, &c->font_name_len);
  config_bound_name(c->bg_shader_name, &c->bg_shader_name_len);
  config_bound_name(c->default_shell_name, &c->default_shell_name_len);
}

b32 config_read_bin(String8 data, AppConfig *config) {
  if (data.size < 8 + CONFIG_RECORD_SIZE || memcmp(data.str, "GCLV", 4) != 0) return 0;
  u32 v = 0;
  memcpy(&v, data.str + 4, 4);
  if (v < 1 || v > CONFIG_BIN_VERSION) return 0;
  AppConfig c;
  memcpy(&c, data.str + 8, CONFIG_RECORD_SIZE);
  if (v == 1) {
    c.reserved_120 = c.reserved_124 ? 14.0f : 0.0f;
    c.pane_spacing = 6.0f;
  } else {
    if (!config_in_range(c.reserved_120, 0, 32)) c.reserved_120 = 14.0f;
    if (v < 3 || !config_in_range(c.pane_spacing, 0, 32)) c.pane_spacing = 6.0f;
  }
  if (v < 4 || !config_in_range(c.panel_spring_stiffness, 160, 1600)) c.panel_spring_stiffness = 576.0f;
  if (v < 4 || !config_in_range(c.panel_spring_damping, 18, 140)) c.panel_spring_damping = 48.0f;
  if (v >= 5) {
    if (c.bg_effect > CONFIG_BG_EFFECT_MAX) c.bg_effect = 0;
    if (!config_in_range(c.bg_effect_speed, 0.1f, 3)) c.bg_effect_speed = 0.5f;
    if (!config_in_range(c.bg_effect_opacity, 0.05f, 1)) c.bg_effect_opacity = 0.25f;
  } else {
    c.bg_effect = 0;
    c.bg_effect_speed = 0.5f;
    c.bg_effect_opacity = 0.25f;
  }
  if (v < 6) {
    c.default_shell_idx = 0;
    memset(c.default_shell_name, 0, 4);
    c.default_shell_name_len = 0;
  }
  if (v < 7) c.cursor_particles = 0;
  if (v < 8) c.cursor_shape = 0;
  if (v < 9 || !config_in_range(c.cursor_animation_length, 0.05f, 0.5f)) c.cursor_animation_length = 0.15f;
  if (v < 9 || !config_in_range(c.cursor_short_animation_length, 0.03f, 0.3f)) c.cursor_short_animation_length = 0.04f;
  if (v < 10) {
    memset(c.bg_shader_name, 0, 4);
    c.bg_shader_name_len = 0;
  }
  if (v < 11) c.background_on_close = 1;
  if (v < 12) c.cursor_trail_size = 1.0f;
  if (v < 13 || !config_in_range(c.column_width_percent, 10, 100)) c.column_width_percent = 50.0f;
  if (v < 14) c.paste_confirm_multiline = 1;
  config_sanitize(&c);
  *config = c;
  return 1;
}

String8 config_write_bin(Arena *arena, AppConfig *config) {
  u8 *out = push_array_no_zero(arena, u8, CONFIG_BIN_SIZE);
  u32 version = CONFIG_BIN_VERSION;
  memcpy(out, "GCLV", 4);
  memcpy(out + 4, &version, 4);
  memcpy(out + 8, config, CONFIG_RECORD_SIZE);
  return str8(out, CONFIG_BIN_SIZE);
}

