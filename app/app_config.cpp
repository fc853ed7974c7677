// AppConfig: the fresh defaults, the configuration folder, and config.bin (the
// record itself after an 8-byte header) with its migrations by version, all
// read from the field table.
#include "app_config_internal.h"
#include "app/app_config_fields.h"

b32 config_in_range(f32 v, f32 lo, f32 hi) { return v >= lo && v <= hi; }   // NaN is never in range

void config_set_defaults(AppConfig *c, b32 no_animations) {
  memset(c, 0, sizeof(*c));
  for (u32 i = 0; i < config_field_count; i += 1) config_field_set_fresh(c, &config_fields[i]);
  if (no_animations) c->panel_animations = 0;
}

String8 config_folder(Arena *arena) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8 appdata = os_get_env(scope.arena, "APPDATA");
  String8 folder = appdata.size ? str8_printf(arena, "%.*s" CONFIG_SEP "Velto", str8_varg(appdata)) : str8_printf(arena, "." CONFIG_SEP "Velto");
  arena_scope_end(scope);
  return folder;
}

b32 config_read_bin(String8 data, AppConfig *config) {
  if (data.size < 8 + CONFIG_RECORD_SIZE || memcmp(data.str, "GCLV", 4) != 0) return 0;
  u32 v = 0;
  memcpy(&v, data.str + 4, 4);
  if (v < 1 || v > CONFIG_BIN_VERSION) return 0;
  AppConfig c;
  memcpy(&c, data.str + 8, CONFIG_RECORD_SIZE);
  // Fields a file's version did not store yet take what that version behaved as.
  for (u32 i = 0; i < config_field_count; i += 1) {
    if (v < config_fields[i].since) config_field_set_number(&c, &config_fields[i], config_fields[i].older);
  }
  if (v == 1) c.reserved_120 = c.reserved_124 ? 14.0f : 0.0f;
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

