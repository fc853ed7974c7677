// The portable steps of applying the settings: the theme chosen by index (with
// Monokai Pro made here), the animation switches, and the background shader a
// bg_effect value names (kept by file name).
#pragma once
#include "app/app_config.h"
#include "appearance/theme.h"
#include "appearance/bgshader.h"

void settings_theme_monokai_pro(Theme *t);
// 0 to 11 built-in (6 Monokai Pro), 12 + n user theme n, anything else Gruvbox Dark.
void settings_theme_for_index(Theme *out, u32 index, const Theme *user_themes, u32 user_theme_count);
// Step 9: bg_shader_name follows bg_effect (emptied below 3, the file name of
// shader bg_effect - 3 when listed, kept otherwise); returns the file name to select.
String8 settings_shader_for_effect(AppConfig *c, const BgShaderEntry *shaders, u32 shader_count);
// Start-up: the saved shader matched by file name first, then by display name
// (files of earlier builds); bg_effect then points at the match. 1 when found.
b32 settings_shader_match_saved(AppConfig *c, const BgShaderEntry *shaders, u32 shader_count);
// After the user themes were read again: the index of the theme named `name`
// (the one `theme_idx` showed before) in the new list, so that a file added or
// removed meanwhile never switches the theme. Built-in indexes stay; a user
// theme that is gone gives the default (0).
u32 settings_theme_index_after_reload(u32 theme_idx, String8 name, const Theme *user_themes, u32 user_theme_count);
