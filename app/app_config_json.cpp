// config.json: the fields the field table marks for it, read and written from
// that table. The text is read with the base layer's JSON reader; a text that
// is not one JSON object is refused whole, and each key is then taken on its own.
#include "app_config_internal.h"
#include "app/app_config_fields.h"
#include <math.h>

// Takes one key's value; 0 when it was refused or replaced by a fallback.
static b32 config_take_value(const ConfigField *f, JsonValue *v, AppConfig *c) {
  s64 whole = 0;
  switch (f->kind) {
    case ConfigField_Name: {
      if (v->kind != JsonKind_String || v->string.size >= CONFIG_NAME_CAPACITY) return 0;
      if (memchr(v->string.str, 0, v->string.size)) return 0;
      char *name = (char *)c + f->offset;
      memset(name, 0, CONFIG_NAME_CAPACITY);
      memcpy(name, v->string.str, v->string.size);
      *config_u32_at(c, f->offset + CONFIG_NAME_CAPACITY) = (u32)v->string.size;
      return 1;
    }
    case ConfigField_Float: {
      if (v->kind != JsonKind_Number) return 0;
      f32 value = (f32)v->number;
      if (config_in_range(value, f->lo, f->hi)) {
        *config_f32_at(c, f->offset) = value;
        return 1;
      }
      if (f->flags & ConfigFieldFlag_RefusedTakesFresh) config_field_set_fresh(c, f);
      return 0;
    }
    case ConfigField_OnOff: {
      if (v->kind == JsonKind_Bool) {
        *config_u32_at(c, f->offset) = v->boolean ? 1 : 0;
        return 1;
      }
      if (!json_integer_in(v, 0, INT64_MAX, &whole)) return 0;
      *config_u32_at(c, f->offset) = whole ? 1 : 0;
      return 1;
    }
    case ConfigField_Choice:
      if (!json_integer_in(v, 0, f->max, &whole)) return 0;
      *config_u32_at(c, f->offset) = (u32)whole;
      return 1;
    case ConfigField_Index:
      // Older files wrote these with a signed format: -1 stands for 4294967295.
      if (!json_integer_in(v, INT32_MIN, UINT32_MAX, &whole)) return 0;
      *config_u32_at(c, f->offset) = (u32)(u64)whole;
      return 1;
    case ConfigField_Bytes: return 0;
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
    for (u32 i = 0; i < config_field_count; i += 1) {
      const ConfigField *f = &config_fields[i];
      if (!(f->flags & ConfigFieldFlag_Json)) continue;
      String8 key = str8_cstring(f->name);
      JsonValue *v = json_member(read.root, key);
      if (v && !config_take_value(f, v, c)) {
        config_note_problem(problem, problem_capacity, "key \"%S\": value refused", key);
      }
    }
    for (JsonValue *m = read.root->first; m; m = m->next) {
      b32 known = 0;
      for (u32 i = 0; i < config_field_count && !known; i += 1) {
        known = (config_fields[i].flags & ConfigFieldFlag_Json) && str8_matches(m->key, str8_cstring(config_fields[i].name), 0);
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
static f32 config_writable_float(const ConfigField *f, f32 value) { return isfinite(value) ? value : f->fresh; }

String8 config_write_json(Arena *arena, AppConfig *c) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8Chain lines = {};
  str8_chain_append(scratch.arena, &lines, str8_lit("{" CONFIG_EOL));
  u32 last = 0;
  for (u32 i = 0; i < config_field_count; i += 1) {
    if (config_fields[i].flags & ConfigFieldFlag_Json) last = i;
  }
  for (u32 i = 0; i <= last; i += 1) {
    const ConfigField *f = &config_fields[i];
    if (!(f->flags & ConfigFieldFlag_Json)) continue;
    const char *end = i < last ? "," CONFIG_EOL : CONFIG_EOL;
    String8 line = str8_empty();
    if (f->kind == ConfigField_Name) {
      const char *name = (const char *)c + f->offset;
      String8 body = json_escape(scratch.arena, str8((const u8 *)name, strnlen(name, CONFIG_NAME_CAPACITY)));
      line = str8_printf(scratch.arena, "  \"%s\": \"%.*s\"%s", f->name, str8_varg(body), end);
    } else if (f->kind == ConfigField_Float) {
      f32 value = config_writable_float(f, *config_f32_at(c, f->offset));
      line = str8_printf(scratch.arena, "  \"%s\": %.*f%s", f->name, (int)f->decimals, (double)value, end);
    } else {
      u32 value = *config_u32_at(c, f->offset);
      if (f->kind == ConfigField_OnOff) value = value ? 1 : 0;
      line = str8_printf(scratch.arena, "  \"%s\": %u%s", f->name, value, end);
    }
    str8_chain_append(scratch.arena, &lines, line);
  }
  str8_chain_append(scratch.arena, &lines, str8_lit("}" CONFIG_EOL));
  String8 text = str8_chain_join(arena, &lines, 0);
  scratch_end(scratch);
  return text;
}
