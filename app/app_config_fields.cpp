// The configuration's field table and what every user of it shares.
#include "app/app_config_fields.h"
#include "app_config_internal.h"

// Describes the settings record as rows of offset, kind, default and range, and gives the routines
// that walk those rows to fill, migrate and repair a record in place. A row's kind decides how the
// bytes at its offset are written and checked. A new record takes every row's fresh value. A
// config.bin image first gets the older value for each field its version lacks, and
// config_sanitize then bounds the result, so it has to run after the migration.
#define F_SIZE(member) ((u32)sizeof(((AppConfig *)0)->member))
#define F_BASE(member, kind) #member, CONFIG_FIELD(member), F_SIZE(member), kind
// A name and its length field form one row; the length follows the 64 bytes.
#define NAME(member, fresh, since, flags) \
  {#member, CONFIG_FIELD(member), F_SIZE(member) + 4, ConfigField_Name, 0, fresh, 0, 0, 0, since, 0, 0, flags, 0}
// The fresh value is also given as the older one: a version 12 file, which lacks
// column_width_percent (since 13), loads with 50. A float whose two values differ needs its row
// written out, as the panel springs do.
#define FLOAT(member, fresh, lo, hi, since, decimals, flags, title) \
  {F_BASE(member, ConfigField_Float), fresh, 0, lo, hi, 0, since, fresh, decimals, flags, title}
// Here older is separate from fresh: cursor_particles starts as 1 in a new record but becomes 0
// when a version 6 file is migrated.
#define ON_OFF(member, fresh, since, older, flags, title) \
  {F_BASE(member, ConfigField_OnOff), fresh, 0, 0, 0, 1, since, older, 0, flags, title}
#define CHOICE(member, max, since, flags, title) {F_BASE(member, ConfigField_Choice), 0, 0, 0, 0, max, since, 0, 0, flags, title}
// The maximum is only a filler, as config_sanitize skips this kind.
#define INDEX(member, fresh, since, flags, title) {F_BASE(member, ConfigField_Index), fresh, 0, 0, 0, 0xFFFFFFFFu, since, fresh, 0, flags, title}
// Since is 1 and config_read_bin refuses version 0, so migration never clears these bytes.
#define BYTES(member) {F_BASE(member, ConfigField_Bytes), 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}
#define JSON ConfigFieldFlag_Json

// The config.json fields first, in the order the file lists them; then the
// fields only config.bin stores.
const ConfigField config_fields[] = {
  NAME(font_name, "Maple Mono", 1, JSON),
  FLOAT(font_size, 13, 7, 36, 1, 1, JSON, "Font Size"),
  FLOAT(line_spacing, 1, 0.8f, 2, 1, 2, JSON, "Spacing"),
  FLOAT(pane_spacing, 6, 0, 32, 3, 1, JSON, "Pane Spacing"),
  FLOAT(column_width_percent, 50, 10, 100, 13, 4, JSON, "Vertical Split Width"),
  ON_OFF(animations, 1, 1, 1, JSON, "Animations"),
  // Versions before 7 drew no particles; their users keep them off.
  ON_OFF(cursor_particles, 1, 7, 0, JSON, "Cursor Particle Trails"),
  ON_OFF(cursor_springs, 1, 1, 1, JSON, "Smooth Cursor Motion"),
  CHOICE(cursor_shape, 3, 8, JSON, "Cursor Shape"),
  FLOAT(cursor_animation_length, 0.15f, 0.05f, 0.5f, 9, 3, JSON | ConfigFieldFlag_RefusedTakesFresh, "Cursor Jump Length"),
  FLOAT(cursor_short_animation_length, 0.04f, 0.03f, 0.3f, 9, 3, JSON | ConfigFieldFlag_RefusedTakesFresh, "Cursor Typing Length"),
  FLOAT(cursor_trail_size, 1, 0, 1, 12, 3, JSON, "Cursor Trail Size"),
  ON_OFF(panel_animations, 1, 1, 1, JSON, "Spring Animations"),
  // Versions before 4 moved the panels with softer springs; their users keep them.
  {F_BASE(panel_spring_stiffness, ConfigField_Float), 900, 0, 160, 1600, 0, 4, 576, 1, JSON, "Panel Motion Curve"},
  {F_BASE(panel_spring_damping, ConfigField_Float), 60, 0, 18, 140, 0, 4, 48, 1, JSON, "Panel Motion Curve"},
  INDEX(theme_idx, 0, 1, JSON, "Color Scheme"),
  FLOAT(background_opacity, 1, 0.1f, 1, 1, 2, JSON, "Background Opacity"),
  ON_OFF(smooth_scroll, 1, 1, 1, JSON, "Smooth Scrolling"),
  ON_OFF(copy_on_select, 1, 1, 1, JSON, "Copy on Select"),
  ON_OFF(right_click_paste, 1, 1, 1, JSON, "Right Click Paste"),
  ON_OFF(url_detection, 1, 1, 1, JSON, "URL Detection & Click"),
  ON_OFF(ligatures, 1, 1, 1, JSON, "Font Ligatures"),
  INDEX(mod_key, 0, 1, JSON, "ModKey Action"),
  CHOICE(bg_effect, CONFIG_BG_EFFECT_MAX, 5, JSON, "Animated Background"),
  FLOAT(bg_effect_speed, 0.5f, 0.1f, 3, 5, 2, JSON, "Effect Speed"),
  FLOAT(bg_effect_opacity, 0.25f, 0.05f, 1, 5, 2, JSON, "Effect Opacity"),
  NAME(bg_shader_name, "", 10, JSON),
  NAME(default_shell_name, "", 6, JSON),
  INDEX(default_shell_idx, 0, 6, JSON, "Default Shell"),
  CHOICE(split_shell_mode, 1, 1, JSON, "Split Shell Mode"),
  ON_OFF(show_tabs, 1, 1, 1, JSON, "Show Tab Bar"),
  ON_OFF(show_window_controls, 1, 1, 1, JSON, "Show Window Controls"),
  ON_OFF(background_on_close, 1, 11, 1, JSON, "Run in Background on Close"),
  ON_OFF(paste_confirm_multiline, 1, 14, 1, JSON, 0),

  INDEX(font_choice_index, 0, 1, 0, "Font"),   // set from font_name after loading
  ON_OFF(quake_animation, 1, 1, 1, 0, "Quake Console Animation"),
  ON_OFF(link_plain_click, 0, 1, 0, 0, "Open URLs Without Ctrl"),
  ON_OFF(reverse_wheel, 0, 1, 0, 0, "Reverse Scroll Direction"),
  // Stored and kept within its range so the file stays as earlier versions wrote
  // it; nothing reads it (version 1 derived it from reserved_124).
  FLOAT(reserved_120, 14, 0, 32, 1, 0, 0, 0),
  INDEX(reserved_124, 0, 1, 0, 0),
  BYTES(see_through_colors),
  CHOICE(see_through_count, 8, 1, 0, 0),
  BYTES(reserved_360),
  BYTES(reserved_380),
  INDEX(reserved_396, 1, 1, 0, 0),
};
// The count is taken here because array_count needs the complete array; the header declares it
// without a size.
const u32 config_field_count = (u32)array_count(config_fields);

// A length has no row of its own and is reached as the name's offset plus 64 (12 + 64 = 76 for
// font_name). A member placed between the two would be overwritten by the length.
static_assert(CONFIG_FIELD(font_name_len) == CONFIG_FIELD(font_name) + CONFIG_NAME_CAPACITY, "a name's length follows it");
static_assert(CONFIG_FIELD(bg_shader_name_len) == CONFIG_FIELD(bg_shader_name) + CONFIG_NAME_CAPACITY, "a name's length follows it");
static_assert(CONFIG_FIELD(default_shell_name_len) == CONFIG_FIELD(default_shell_name) + CONFIG_NAME_CAPACITY, "a name's length follows it");

// Matches only the start of a row, so a name's length offset, such as 76, gives 0.
const ConfigField *config_field_at(u32 offset) {
  for (u32 i = 0; i < config_field_count; i += 1) {
    if (config_fields[i].offset == offset) return &config_fields[i];
  }
  return 0;
}

// `src` must end in NUL and must not lie inside `dst`, which is cleared before the copy.
static void config_set_name(char *dst, u32 *len, const char *src) {
  u64 n = strlen(src);
  // Leaves room for the NUL: a 70-byte name keeps its first 63 bytes.
  if (n >= CONFIG_NAME_CAPACITY) n = CONFIG_NAME_CAPACITY - 1;
  // Clears all 64 bytes because config_save_if_changed compares whole records bytewise; leftovers
  // of a longer name would make equal settings look changed.
  memset(dst, 0, CONFIG_NAME_CAPACITY);
  memcpy(dst, src, n);
  *len = (u32)n;
}

// Does no range check. For the integer kinds `value` must not be negative, and an f32 holds every
// whole number exactly only up to 16777216.
void config_field_set_number(AppConfig *c, const ConfigField *f, f32 value) {
  switch (f->kind) {
    case ConfigField_Float: *config_f32_at(c, f->offset) = value; break;
    case ConfigField_OnOff:
    case ConfigField_Choice:
    case ConfigField_Index: *config_u32_at(c, f->offset) = (u32)value; break;
    // Names ignore `value` and become empty, as default_shell_name does for a version 5 file.
    case ConfigField_Name: config_set_name((char *)c + f->offset, config_u32_at(c, f->offset + CONFIG_NAME_CAPACITY), ""); break;
    case ConfigField_Bytes: memset((u8 *)c + f->offset, 0, f->size); break;
  }
}

void config_field_set_fresh(AppConfig *c, const ConfigField *f) {
  // Names need their own path, since config_field_set_number would empty them instead of writing
  // fresh_text.
  if (f->kind == ConfigField_Name) {
    config_set_name((char *)c + f->offset, config_u32_at(c, f->offset + CONFIG_NAME_CAPACITY), f->fresh_text);
  } else {
    config_field_set_number(c, f, f->fresh);
  }
}

void config_sanitize(AppConfig *c) {
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    u32 *u = config_u32_at(c, f->offset);
    switch (f->kind) {
      case ConfigField_Float:
        // Refused values are replaced, not clamped: a font_size of 6.9 becomes 13, while exactly 7
        // stays.
        if (!config_in_range(*config_f32_at(c, f->offset), f->lo, f->hi)) config_field_set_fresh(c, f);
        break;
      case ConfigField_OnOff: *u = *u ? 1 : 0; break;
      case ConfigField_Choice:
        // The largest value itself is valid: bg_effect keeps 64, and 65 becomes 0.
        if (*u > f->max) config_field_set_fresh(c, f);
        break;
      case ConfigField_Name: {
        // A name read from a file may lack its NUL or carry a wrong length.
        char *name = (char *)c + f->offset;
        // Must come before strlen, which could otherwise run past the array; 64 bytes without a
        // NUL end up with length 63.
        name[CONFIG_NAME_CAPACITY - 1] = 0;
        *config_u32_at(c, f->offset + CONFIG_NAME_CAPACITY) = (u32)strlen(name);
        break;
      }
      case ConfigField_Index:
      case ConfigField_Bytes: break;
    }
  }
}
