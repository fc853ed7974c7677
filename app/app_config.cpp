#include "app_config.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#define CONFIG_EOL "\r\n"
#define CONFIG_SEP "\\"
#else
#define CONFIG_EOL "\n"
#define CONFIG_SEP "/"
#endif

static b32 in_range(f32 v, f32 lo, f32 hi) { return v >= lo && v <= hi; }   // NaN is never in range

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
  if (!in_range(c->font_size, 7, 36)) c->font_size = fresh.font_size;
  if (!in_range(c->line_spacing, 0.8f, 2)) c->line_spacing = fresh.line_spacing;
  if (!in_range(c->background_opacity, 0.1f, 1)) c->background_opacity = fresh.background_opacity;
  if (!in_range(c->cursor_trail_size, 0, 1)) c->cursor_trail_size = fresh.cursor_trail_size;
  if (c->cursor_shape > 3) c->cursor_shape = 0;
  if (c->split_shell_mode > 1) c->split_shell_mode = 0;
  if (c->reserved_list_count > 8) c->reserved_list_count = 0;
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
    if (!in_range(c.reserved_120, 0, 32)) c.reserved_120 = 14.0f;
    if (v < 3 || !in_range(c.pane_spacing, 0, 32)) c.pane_spacing = 6.0f;
  }
  if (v < 4 || !in_range(c.panel_spring_stiffness, 160, 1600)) c.panel_spring_stiffness = 576.0f;
  if (v < 4 || !in_range(c.panel_spring_damping, 18, 140)) c.panel_spring_damping = 48.0f;
  if (v >= 5) {
    if (c.bg_effect > CONFIG_BG_EFFECT_MAX) c.bg_effect = 0;
    if (!in_range(c.bg_effect_speed, 0.1f, 3)) c.bg_effect_speed = 0.5f;
    if (!in_range(c.bg_effect_opacity, 0.05f, 1)) c.bg_effect_opacity = 0.25f;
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
  if (v < 9 || !in_range(c.cursor_animation_length, 0.05f, 0.5f)) c.cursor_animation_length = 0.15f;
  if (v < 9 || !in_range(c.cursor_short_animation_length, 0.03f, 0.3f)) c.cursor_short_animation_length = 0.04f;
  if (v < 10) {
    memset(c.bg_shader_name, 0, 4);
    c.bg_shader_name_len = 0;
  }
  if (v < 11) c.background_on_close = 1;
  if (v < 12) c.cursor_trail_size = 1.0f;
  if (v < 13 || !in_range(c.column_width_percent, 10, 100)) c.column_width_percent = 50.0f;
  config_sanitize(&c);
  *config = c;
  return 1;
}

// Finds `"key"` followed directly by a colon; returns the text after the colon.
static const char *json_find_value(const char *text, const char *key) {
  char quoted[80];
  snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char *at = strstr(text, quoted);
  if (!at) return 0;
  at += strlen(quoted);
  if (*at != ':') return 0;
  return at + 1;
}

static b32 json_read_f32(const char *text, const char *key, f32 *out) {
  const char *p = json_find_value(text, key);
  if (!p) return 0;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p += 1;
  char *end = 0;
  double v = strtod(p, &end);
  if (end == p) return 0;
  *out = (f32)v;
  return 1;
}

static b32 json_read_u32(const char *text, const char *key, u32 *out) {
  const char *p = json_find_value(text, key);
  if (!p) return 0;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p += 1;
  if (*p < '0' || *p > '9') return 0;
  char *end = 0;
  unsigned long long v = strtoull(p, &end, 10);
  if (end == p) return 0;
  *out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)v;
  return 1;
}

// A string value: after the quoted key, the first colon, then the first quote.
// `\"` and `\\` are unescaped; an unescaped quote ends the value.
static void json_read_string(const char *text, const char *key, char *dst, u32 *len) {
  char quoted[80];
  snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char *at = strstr(text, quoted);
  if (!at) return;
  const char *colon = strchr(at + strlen(quoted), ':');
  if (!colon) return;
  const char *q = strchr(colon, '"');
  if (!q) return;
  char value[CONFIG_NAME_CAPACITY];
  u32 n = 0;
  for (const char *p = q + 1;; p += 1) {
    if (*p == 0) return;                 // unterminated: keep the old value
    if (*p == '"') break;
    char ch = *p;
    if (ch == '\\' && (p[1] == '"' || p[1] == '\\')) ch = *++p;
    if (n >= CONFIG_NAME_CAPACITY - 1) return;   // too long: keep the old value
    value[n++] = ch;
  }
  memset(dst, 0, CONFIG_NAME_CAPACITY);
  memcpy(dst, value, n);
  *len = n;
}

static void json_read_bool(const char *text, const char *key, u32 *field) {
  u32 v;
  if (json_read_u32(text, key, &v)) *field = v ? 1 : 0;
}

static void json_read_ranged(const char *text, const char *key, f32 *field, f32 lo, f32 hi) {
  f32 v;
  if (json_read_f32(text, key, &v) && in_range(v, lo, hi)) *field = v;
}

b32 config_read_json(const char *text, AppConfig *c) {
  if (!text || !c) return 0;
  u32 u;
  f32 f;
  json_read_string(text, "font_name", c->font_name, &c->font_name_len);
  json_read_ranged(text, "font_size", &c->font_size, 7, 36);
  json_read_ranged(text, "line_spacing", &c->line_spacing, 0.8f, 2);
  json_read_ranged(text, "pane_spacing", &c->pane_spacing, 0, 32);
  json_read_ranged(text, "column_width_percent", &c->column_width_percent, 10, 100);
  json_read_bool(text, "animations", &c->animations);
  json_read_bool(text, "cursor_particles", &c->cursor_particles);
  json_read_bool(text, "cursor_springs", &c->cursor_springs);
  if (json_read_u32(text, "cursor_shape", &u) && u <= 3) c->cursor_shape = u;
  if (json_read_f32(text, "cursor_animation_length", &f)) c->cursor_animation_length = in_range(f, 0.05f, 0.5f) ? f : 0.22f;
  if (json_read_f32(text, "cursor_short_animation_length", &f))
    c->cursor_short_animation_length = in_range(f, 0.03f, 0.3f) ? f : 0.12f;
  json_read_ranged(text, "cursor_trail_size", &c->cursor_trail_size, 0, 1);
  json_read_bool(text, "panel_animations", &c->panel_animations);
  json_read_ranged(text, "panel_spring_stiffness", &c->panel_spring_stiffness, 160, 1600);
  json_read_ranged(text, "panel_spring_damping", &c->panel_spring_damping, 18, 140);
  if (json_read_u32(text, "theme_idx", &u)) c->theme_idx = u;
  json_read_ranged(text, "background_opacity", &c->background_opacity, 0.1f, 1);
  json_read_bool(text, "smooth_scroll", &c->smooth_scroll);
  json_read_bool(text, "copy_on_select", &c->copy_on_select);
  json_read_bool(text, "right_click_paste", &c->right_click_paste);
  json_read_bool(text, "url_detection", &c->url_detection);
  json_read_bool(text, "ligatures", &c->ligatures);
  if (json_read_u32(text, "mod_key", &u)) c->mod_key = u;
  if (json_read_u32(text, "bg_effect", &u) && u <= CONFIG_BG_EFFECT_MAX) c->bg_effect = u;
  json_read_ranged(text, "bg_effect_speed", &c->bg_effect_speed, 0.1f, 3);
  json_read_ranged(text, "bg_effect_opacity", &c->bg_effect_opacity, 0.05f, 1);
  json_read_string(text, "bg_shader_name", c->bg_shader_name, &c->bg_shader_name_len);
  json_read_string(text, "default_shell_name", c->default_shell_name, &c->default_shell_name_len);
  if (json_read_u32(text, "default_shell_idx", &u)) c->default_shell_idx = u;
  if (json_read_u32(text, "split_shell_mode", &u) && u <= 1) c->split_shell_mode = u;
  json_read_bool(text, "show_tabs", &c->show_tabs);
  json_read_bool(text, "show_window_controls", &c->show_window_controls);
  json_read_bool(text, "background_on_close", &c->background_on_close);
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

String8 json_escape(Arena *arena, String8 text) {
  u8 *out = push_array_no_zero(arena, u8, text.size * 2 + 1);
  u64 k = 0;
  for (u64 i = 0; i < text.size; i += 1) {
    if (text.str[i] == '"' || text.str[i] == '\\') out[k++] = '\\';
    out[k++] = text.str[i];
  }
  out[k] = 0;
  return str8(out, k);
}

static String8 json_escape_name(Arena *arena, const char *name) {
  return json_escape(arena, str8((const u8 *)name, strnlen(name, CONFIG_NAME_CAPACITY)));
}

String8 config_write_json(Arena *arena, AppConfig *c) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8 font = json_escape_name(scope.arena, c->font_name);
  String8 shader = json_escape_name(scope.arena, c->bg_shader_name);
  String8 shell = json_escape_name(scope.arena, c->default_shell_name);
  String8 text = str8_printf(arena,
    "{" CONFIG_EOL
    "  \"font_name\": \"%.*s\"," CONFIG_EOL
    "  \"font_size\": %.1f," CONFIG_EOL
    "  \"line_spacing\": %.2f," CONFIG_EOL
    "  \"pane_spacing\": %.1f," CONFIG_EOL
    "  \"column_width_percent\": %.4f," CONFIG_EOL
    "  \"animations\": %u," CONFIG_EOL
    "  \"cursor_particles\": %u," CONFIG_EOL
    "  \"cursor_springs\": %u," CONFIG_EOL
    "  \"cursor_shape\": %u," CONFIG_EOL
    "  \"cursor_animation_length\": %.3f," CONFIG_EOL
    "  \"cursor_short_animation_length\": %.3f," CONFIG_EOL
    "  \"cursor_trail_size\": %.3f," CONFIG_EOL
    "  \"panel_animations\": %d," CONFIG_EOL
    "  \"panel_spring_stiffness\": %.1f," CONFIG_EOL
    "  \"panel_spring_damping\": %.1f," CONFIG_EOL
    "  \"theme_idx\": %d," CONFIG_EOL
    "  \"background_opacity\": %.2f," CONFIG_EOL
    "  \"smooth_scroll\": %d," CONFIG_EOL
    "  \"copy_on_select\": %d," CONFIG_EOL
    "  \"right_click_paste\": %d," CONFIG_EOL
    "  \"url_detection\": %d," CONFIG_EOL
    "  \"ligatures\": %d," CONFIG_EOL
    "  \"mod_key\": %d," CONFIG_EOL
    "  \"bg_effect\": %d," CONFIG_EOL
    "  \"bg_effect_speed\": %.2f," CONFIG_EOL
    "  \"bg_effect_opacity\": %.2f," CONFIG_EOL
    "  \"bg_shader_name\": \"%.*s\"," CONFIG_EOL
    "  \"default_shell_name\": \"%.*s\"," CONFIG_EOL
    "  \"default_shell_idx\": %d," CONFIG_EOL
    "  \"split_shell_mode\": %d," CONFIG_EOL
    "  \"show_tabs\": %d," CONFIG_EOL
    "  \"show_window_controls\": %d," CONFIG_EOL
    "  \"background_on_close\": %d" CONFIG_EOL
    "}" CONFIG_EOL,
    str8_varg(font), c->font_size, c->line_spacing, c->pane_spacing, c->column_width_percent,
    c->animations, c->cursor_particles, c->cursor_springs, c->cursor_shape,
    c->cursor_animation_length, c->cursor_short_animation_length, c->cursor_trail_size,
    c->panel_animations, c->panel_spring_stiffness, c->panel_spring_damping, c->theme_idx,
    c->background_opacity, c->smooth_scroll, c->copy_on_select, c->right_click_paste, c->url_detection,
    c->ligatures, c->mod_key, c->bg_effect, c->bg_effect_speed, c->bg_effect_opacity,
    str8_varg(shader), str8_varg(shell), c->default_shell_idx, c->split_shell_mode, c->show_tabs,
    c->show_window_controls, c->background_on_close);
  arena_scope_end(scope);
  return text;
}

b32 config_load_from(String8 folder, AppConfig *config) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 bin = os_file_read_all(scope.arena, str8_printf(scope.arena, "%.*s" CONFIG_SEP "config.bin", str8_varg(folder)));
  b32 bin_read = config_read_bin(bin, config);
  String8 json_path = str8_printf(scope.arena, "%.*s" CONFIG_SEP "config.json", str8_varg(folder));
  PathProperties props = os_path_properties(json_path);
  b32 json_opened = 0;
  if (props.size >= 1 && props.size <= CONFIG_JSON_MAX_BYTES) {
    String8 json = os_file_read_all(scope.arena, json_path);   // NUL-terminated by the reader
    if (json.size) {
      json_opened = 1;
      config_read_json((const char *)json.str, config);
    }
  }
  if (!in_range(config->cursor_animation_length, 0.05f, 0.5f)) config->cursor_animation_length = 0.22f;
  if (!in_range(config->cursor_short_animation_length, 0.03f, 0.3f)) config->cursor_short_animation_length = 0.12f;
  arena_scope_end(scope);
  return json_opened ? 1 : bin_read ? 1 : 0;
}

b32 config_load(AppConfig *config) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 result = config_load_from(config_folder(scope.arena), config);
  arena_scope_end(scope);
  return result;
}

b32 config_save_to(String8 folder, AppConfig *config) {
  if (!config) return 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 dir = str8_copy(scope.arena, folder);
  os_make_directory_tree((const char *)dir.str);
  os_file_write_replace(str8_printf(scope.arena, "%.*s" CONFIG_SEP "config.bin", str8_varg(folder)), config_write_bin(scope.arena, config));
  os_file_write_replace(str8_printf(scope.arena, "%.*s" CONFIG_SEP "config.json", str8_varg(folder)), config_write_json(scope.arena, config));
  arena_scope_end(scope);
  return 1;
}

b32 config_save(AppConfig *config) {
  if (!config) return 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 result = config_save_to(config_folder(scope.arena), config);
  arena_scope_end(scope);
  return result;
}
