// config.json: the 34 keys as one table that drives both reading and writing.
// The text is read with the base layer's JSON reader; a text that is not one
// JSON object is refused whole, and each key is then taken on its own.
#include "app_config_internal.h"
#include <math.h>

enum ConfigJsonKind : u32 {
  ConfigJson_Name,       // char[64] with its length field; at most 63 bytes
  ConfigJson_Float,      // f32 within [lo, hi]
  ConfigJson_OnOff,      // u32 0 or 1; true/false or any whole number >= 0 (non-zero is on)
  ConfigJson_Choice,     // u32 0 to `max`
  ConfigJson_Index,      // u32, unchecked; a negative value from older files is its u32 pattern
};

struct ConfigJsonField {
  const char *key;
  u32 offset;            // of the field in AppConfig
  u32 length_offset;     // names: of the length field
  ConfigJsonKind kind;
  f32 lo, hi;            // floats: the range
  f32 fallback;          // floats: taken instead of an out-of-range value; NaN keeps the old value
  u32 max;               // choices: the largest value
  u32 decimals;          // floats: as written
};

#define CF(field) (u32) offsetof(AppConfig, field)
#define NAME(key, field) {key, CF(field), CF(field##_len), ConfigJson_Name, 0, 0, 0, 0, 0}
#define FLOAT(key, field, lo, hi, decimals) {key, CF(field), 0, ConfigJson_Float, lo, hi, NAN, 0, decimals}
#define FLOAT_OR(key, field, lo, hi, fallback, decimals) {key, CF(field), 0, ConfigJson_Float, lo, hi, fallback, 0, decimals}
#define ON_OFF(key, field) {key, CF(field), 0, ConfigJson_OnOff, 0, 0, 0, 1, 0}
#define CHOICE(key, field, max) {key, CF(field), 0, ConfigJson_Choice, 0, 0, 0, max, 0}
#define INDEX(key, field) {key, CF(field), 0, ConfigJson_Index, 0, 0, 0, 0xFFFFFFFFu, 0}

// In the order the file lists them.
static const ConfigJsonField config_json_fields[] = {
  NAME("font_name", font_name),
  FLOAT("font_size", font_size, 7, 36, 1),
  FLOAT("line_spacing", line_spacing, 0.8f, 2, 2),
  FLOAT("pane_spacing", pane_spacing, 0, 32, 1),
  FLOAT("column_width_percent", column_width_percent, 10, 100, 4),
  ON_OFF("animations", animations),
  ON_OFF("cursor_particles", cursor_particles),
  ON_OFF("cursor_springs", cursor_springs),
  CHOICE("cursor_shape", cursor_shape, 3),
  FLOAT_OR("cursor_animation_length", cursor_animation_length, 0.05f, 0.5f, 0.22f, 3),
  FLOAT_OR("cursor_short_animation_length", cursor_short_animation_length, 0.03f, 0.3f, 0.12f, 3),
  FLOAT("cursor_trail_size", cursor_trail_size, 0, 1, 3),
  ON_OFF("panel_animations", panel_animations),
  FLOAT("panel_spring_stiffness", panel_spring_stiffness, 160, 1600, 1),
  FLOAT("panel_spring_damping", panel_spring_damping, 18, 140, 1),
  INDEX("theme_idx", theme_idx),
  FLOAT("background_opacity", background_opacity, 0.1f, 1, 2),
  ON_OFF("smooth_scroll", smooth_scroll),
  ON_OFF("copy_on_select", copy_on_select),
  ON_OFF("right_click_paste", right_click_paste),
  ON_OFF("url_detection", url_detection),
  ON_OFF("ligatures", ligatures),
  INDEX("mod_key", mod_key),
  CHOICE("bg_effect", bg_effect, CONFIG_BG_EFFECT_MAX),
  FLOAT("bg_effect_speed", bg_effect_speed, 0.1f, 3, 2),
  FLOAT("bg_effect_opacity", bg_effect_opacity, 0.05f, 1, 2),
  NAME("bg_shader_name", bg_shader_name),
  NAME("default_shell_name", default_shell_name),
  INDEX("default_shell_idx", default_shell_idx),
  CHOICE("split_shell_mode", split_shell_mode, 1),
  ON_OFF("show_tabs", show_tabs),
  ON_OFF("show_window_controls", show_window_controls),
  ON_OFF("background_on_close", background_on_close),
  ON_OFF("paste_confirm_multiline", paste_confirm_multiline),
};

static u32 *config_u32_at(AppConfig *c, u32 offset) { return (u32 *)((u8 *)c + offset); }
static f32 *config_f32_at(AppConfig *c, u32 offset) { return (f32 *)((u8 *)c + offset); }

// Takes one key's value; 0 when it was refused or replaced by a fallback.
static b32 config_take_value(const ConfigJsonField *f, JsonValue *v, AppConfig *c) {
  s64 whole = 0;
  switch (f->kind) {
    case ConfigJson_Name: {
      if (v->kind != JsonKind_String || v->string.size >= CONFIG_NAME_CAPACITY) return 0;
      if (memchr(v->string.str, 0, v->string.size)) return 0;
      char *name = (char *)c + f->offset;
      memset(name, 0, CONFIG_NAME_CAPACITY);
      memcpy(name, v->string.str, v->string.size);
      *config_u32_at(c, f->length_offset) = (u32)v->string.size;
      return 1;
    }
    case ConfigJson_Float: {
      if (v->kind != JsonKind_Number) return 0;
      f32 value = (f32)v->number;
      if (config_in_range(value, f->lo, f->hi)) {
        *config_f32_at(c, f->offset) = value;
        return 1;
      }
      if (!isnan(f->fallback)) *config_f32_at(c, f->offset) = f->fallback;
      return 0;
    }
    case ConfigJson_OnOff: {
      if (v->kind == JsonKind_Bool) {
        *config_u32_at(c, f->offset) = v->boolean ? 1 : 0;
        return 1;
      }
      if (!json_integer_in(v, 0, INT64_MAX, &whole)) return 0;
      *config_u32_at(c, f->offset) = whole ? 1 : 0;
      return 1;
    }
    case ConfigJson_Choice:
      if (!json_integer_in(v, 0, f->max, &whole)) return 0;
      *config_u32_at(c, f->offset) = (u32)whole;
      return 1;
    case ConfigJson_Index:
      // Older files wrote these with a signed format: -1 stands for 4294967295.
      if (!json_integer_in(v, INT32_MIN, UINT32_MAX, &whole)) return 0;
      *config_u32_at(c, f->offset) = (u32)(u64)whole;
      return 1;
  }
  return 0;
}

static void config_note_problem(char *problem, u32 capacity, const char *fmt, String8 key) {
  if (!problem || capacity == 0 || problem[0]) return;   // the first problem is the one reported
  fmt_snprintf(problem, capacity, fmt, &key);
}

b32 config_read_json_text(String8 text, AppConfig *c, char *problem, u32 problem_capacity) {
  if (problem && problem_capacity) problem[0] = 0;
  if (!text.str || !c) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  JsonRead read = json_read(scratch.arena, text, CONFIG_JSON_MAX_BYTES, 0);
  b32 ok = read.root && read.root->kind == JsonKind_Object;
  if (!read.root) {
    if (problem && problem_capacity) {
      fmt_snprintf(problem, problem_capacity, "not valid JSON: %s at byte %llu", read.error,
                   (unsigned long long)read.error_offset);
    }
  } else if (!ok) {
    if (problem && problem_capacity) fmt_snprintf(problem, problem_capacity, "not a JSON object");
  } else {
    for (u32 i = 0; i < array_count(config_json_fields); i += 1) {
      const ConfigJsonField *f = &config_json_fields[i];
      String8 key = str8_cstring(f->key);
      JsonValue *v = json_member(read.root, key);
      if (v && !config_take_value(f, v, c)) {
        config_note_problem(problem, problem_capacity, "key \"%S\": value refused", key);
      }
    }
    for (JsonValue *m = read.root->first; m; m = m->next) {
      b32 known = 0;
      for (u32 i = 0; i < array_count(config_json_fields) && !known; i += 1) {
        known = str8_matches(m->key, str8_cstring(config_json_fields[i].key), 0);
      }
      if (!known) config_note_problem(problem, problem_capacity, "unknown key \"%S\"", m->key);
    }
  }
  scratch_end(scratch);
  return ok;
}

b32 config_read_json(const char *text, AppConfig *c) {
  if (!text || !c) return 0;
  return config_read_json_text(str8_cstring(text), c, 0, 0);
}

// A float as the file writes it; a value with no decimal form (NaN, infinity)
// is written as the field's fresh value so that the file stays JSON.
static f32 config_writable_float(const ConfigJsonField *f, f32 value) {
  if (isfinite(value)) return value;
  AppConfig fresh;
  config_set_defaults(&fresh, 0);
  return *config_f32_at(&fresh, f->offset);
}

String8 config_write_json(Arena *arena, AppConfig *c) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8Chain lines = {};
  str8_chain_append(scratch.arena, &lines, str8_lit("{" CONFIG_EOL));
  u32 count = (u32)array_count(config_json_fields);
  for (u32 i = 0; i < count; i += 1) {
    const ConfigJsonField *f = &config_json_fields[i];
    const char *end = i + 1 < count ? "," CONFIG_EOL : CONFIG_EOL;
    String8 line = str8_empty();
    if (f->kind == ConfigJson_Name) {
      const char *name = (const char *)c + f->offset;
      String8 body = json_escape(scratch.arena, str8((const u8 *)name, strnlen(name, CONFIG_NAME_CAPACITY)));
      line = str8_printf(scratch.arena, "  \"%s\": \"%.*s\"%s", f->key, str8_varg(body), end);
    } else if (f->kind == ConfigJson_Float) {
      f32 value = config_writable_float(f, *config_f32_at(c, f->offset));
      line = str8_printf(scratch.arena, "  \"%s\": %.*f%s", f->key, (int)f->decimals, (double)value, end);
    } else {
      u32 value = *config_u32_at(c, f->offset);
      if (f->kind == ConfigJson_OnOff) value = value ? 1 : 0;
      line = str8_printf(scratch.arena, "  \"%s\": %u%s", f->key, value, end);
    }
    str8_chain_append(scratch.arena, &lines, line);
  }
  str8_chain_append(scratch.arena, &lines, str8_lit("}" CONFIG_EOL));
  String8 text = str8_chain_join(arena, &lines, 0);
  scratch_end(scratch);
  return text;
}
