/*
 * Turns saved settings values into what they stand for: a theme index into a filled Theme, and a
 * background effect number into a shader file name. Theme indexes below 12 and effect numbers
 * below 3 are fixed, and higher ones count into lists that can change between runs, so names are
 * used to find an entry again.
 */
#include "overlays/settings_apply_parts.h"

// Takes 0xRRGGBB: 0xFF6188 becomes 1.0, about 0.38 and about 0.53.
static Vec4F32 settings_hex(u32 rgb, f32 alpha) {
  return Vec4F32{(f32)((rgb >> 16) & 0xFF) / 255.0f, (f32)((rgb >> 8) & 0xFF) / 255.0f, (f32)(rgb & 0xFF) / 255.0f, alpha};
}

void settings_theme_monokai_pro(Theme *t) {
  memset(t, 0, sizeof(*t));
  t->name = str8_lit("Monokai Pro");
  t->bg = settings_hex(0x2D2A2E, 1);
  t->bg_dark = settings_hex(0x221F22, 1);
  t->bg_light = settings_hex(0x403E41, 1);
  t->fg = settings_hex(0xFCFCFA, 1);
  t->fg_dim = settings_hex(0x727072, 1);
  t->cursor = settings_hex(0xFFD866, 1);
  t->selection = settings_hex(0x403E41, 0.7f);
  t->border_active = settings_hex(0xFFD866, 1);
  t->border_inactive = settings_hex(0x403E41, 1);
  const u32 ansi[16] = {0x2D2A2E, 0xFF6188, 0xA9DC76, 0xFFD866, 0x78DCE8, 0xAB9DF2, 0x78DCE8, 0xFCFCFA,
                        0x727072, 0xFF6188, 0xA9DC76, 0xFFD866, 0x78DCE8, 0xAB9DF2, 0x78DCE8, 0xFFFFFF};
  for (u32 i = 0; i < 16; i += 1) t->ansi[i] = settings_hex(ansi[i], 1);
}

void settings_theme_for_index(Theme *out, u32 index, const Theme *user_themes, u32 user_theme_count) {
  // Tested before the built-in range, which also contains 6.
  if (index == 6) settings_theme_monokai_pro(out);
  else if (index < 12) theme_init_builtin(out, index);
  else if (index - 12 < user_theme_count) *out = user_themes[index - 12];
  else theme_init_gruvbox_dark(out);
}

static void settings_set_shader_name(AppConfig *c, String8 name) {
  // A long name is cut so that the zeroed buffer keeps its terminator.
  u64 n = min_of(name.size, (u64)CONFIG_NAME_CAPACITY - 1);
  memset(c->bg_shader_name, 0, sizeof(c->bg_shader_name));
  if (n) memcpy(c->bg_shader_name, name.str, n);
  c->bg_shader_name_len = (u32)n;
}

String8 settings_shader_for_effect(AppConfig *c, const BgShaderEntry *shaders, u32 shader_count) {
  if (c->bg_effect < 3) {
    settings_set_shader_name(c, str8_empty());
    return str8_empty();
  }
  // An effect past the end of the list leaves the saved name alone, so settings_shader_match_saved
  // can still find that shader once it is listed.
  if (c->bg_effect - 3 < shader_count) {
    settings_set_shader_name(c, shaders[c->bg_effect - 3].file_name);
    return shaders[c->bg_effect - 3].file_name;
  }
  return str8_empty();
}

b32 settings_shader_match_saved(AppConfig *c, const BgShaderEntry *shaders, u32 shader_count) {
  if (c->bg_effect < 3 || !c->bg_shader_name_len) return 0;
  String8 wanted = str8((const u8 *)c->bg_shader_name, min_of(c->bg_shader_name_len, (u32)CONFIG_NAME_CAPACITY - 1));
  // The whole list is tried by file name before any display name, so a display name cannot win
  // over a later file name.
  for (u32 pass = 0; pass < 2; pass += 1) {
    for (u32 i = 0; i < shader_count; i += 1) {
      String8 name = pass == 0 ? shaders[i].file_name : shaders[i].display_name;
      if (str8_matches(name, wanted, StringMatchFlag_CaseInsensitive)) {
        c->bg_effect = 3 + i;
        settings_set_shader_name(c, shaders[i].file_name);
        return 1;
      }
    }
  }
  return 0;
}

u32 settings_theme_index_after_reload(u32 theme_idx, String8 name, const Theme *user_themes, u32 user_theme_count) {
  if (theme_idx < 12) return theme_idx;
  // If the theme shown at 13 is now first in the list, the result is 12. With equal names the
  // first one wins.
  for (u32 i = 0; i < user_theme_count; i += 1) {
    if (str8_matches(user_themes[i].name, name, 0)) return 12 + i;
  }
  return 0;
}
