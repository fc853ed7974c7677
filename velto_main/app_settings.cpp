// settings_apply: makes a changed configuration take effect everywhere (default
// shell, theme of every terminal of every session, fonts, animation switches,
// workspaces, background effect), then saves it when it changed.
#include "velto_main/app_services.h"
#include "app/app_config_workspace.h"
#include "app/app_default_shell.h"
#include "qor_core/font_cache/font_cache.h"
#include "font/font_cell_draw.h"
#include "font/font_symbols.h"
#include "terminal/surface.h"
#include "overlays/settings_apply_parts.h"

// Overwrites app->theme in place from the configured index. It has to run before the recolouring
// and before new sessions take their style, since both read app->theme.
static void settings_pick_theme(AppState *app) {
  settings_theme_for_index(&app->theme, app->config.theme_idx, app->user_themes, app->user_theme_count);
}

// The workspace keeps its own copy of the theme in style, and every pane that has a surface is
// given the theme too; panes without one are passed over.
static void settings_recolour_workspace(Workspace *ws, const Theme *theme) {
  if (!ws) return;
  ws->style = *theme;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    if (ws->panes[i].surface) surface_set_theme(ws->panes[i].surface, *theme);
  }
}

// An index outside the family list (also an empty list) or a regular file without a tag returns
// before anything is assigned, so the fonts in force stay. A missing bold falls back to the
// regular tag, while a missing italic stays a zero tag.
static void settings_pick_fonts(AppState *app) {
  if (app->config.font_choice_index >= app->font_family_count) return;
  FontFamily *family = &app->font_families[app->config.font_choice_index];
  FontTag regular = fc_font_tag_for_path(family->regular_path);
  if (font_tag_is_zero(regular)) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  app->font_tag = regular;
  FontTag bold = family->bold_path.size ? fc_font_tag_for_path(family->bold_path) : FontTag{};
  app->font_tag_bold = font_tag_is_zero(bold) ? regular : bold;
  String8 italic = font_italic_path(scope.arena, family->regular_path);
  app->font_tag_italic = italic.size ? fc_font_tag_for_path(italic) : FontTag{};
  String8 bold_italic = font_italic_path(scope.arena, family->bold_path.size ? family->bold_path : family->regular_path);
  app->font_tag_bold_italic = bold_italic.size ? fc_font_tag_for_path(bold_italic) : FontTag{};
  // app->font keeps this name after the scratch scope ends, so the copy goes on the application
  // arena.
  String8 name = str8_copy(app->arena, family->name);
  app->font.family = name;
  if (app->config.font_choice_index != app->font_stand_in_index) {
    // A longer name is cut to CONFIG_NAME_CAPACITY - 1 bytes; the buffer is cleared first, so no
    // tail of the old name remains.
    u64 n = min_of(name.size, (u64)CONFIG_NAME_CAPACITY - 1);
    memset(app->config.font_name, 0, sizeof(app->config.font_name));
    memcpy(app->config.font_name, name.str, n);
    app->config.font_name_len = (u32)n;
    app->font_stand_in_index = UINT32_MAX;
  }
  arena_scope_end(scope);
}

// Before a session manager exists, the single app->workspace is visited instead; sessions without
// a workspace are skipped.
static void settings_for_each_workspace(AppState *app, void (*fn)(AppState *, Workspace *)) {
  if (!app->sessions) {
    if (app->workspace) fn(app, app->workspace);
    return;
  }
  for (u32 i = 0; i < app->sessions->count; i += 1) {
    if (app->sessions->sessions[i].workspace) fn(app, app->sessions->sessions[i].workspace);
  }
}

void settings_take_effect(void) {
  AppState *app = app_state;
  if (!app) return;
  AppConfig *c = &app->config;
  // Default shell, resolved and stored back in the configuration.
  app_default_shell_resolve(c, &app->profiles, &app->default_shell);
  // Theme, and every terminal of every session recoloured.
  settings_pick_theme(app);
  settings_for_each_workspace(app, [](AppState *a, Workspace *ws) { settings_recolour_workspace(ws, &a->theme); });
  // Fonts and the cell size.
  settings_pick_fonts(app);
  GlyphFontSet set = {};
  set.regular = app->font_tag;
  set.bold = app->font_tag_bold;
  set.italic = app->font_tag_italic;
  set.bold_italic = app->font_tag_bold_italic;
  set.symbols = font_symbols_data();
  // A zero or negative configured size becomes 13. Size and metrics are settled before the glyph
  // set and the workspace take app->font.
  app->font.size = c->font_size > 0 ? c->font_size : 13.0f;
  font_cell_metrics(&app->font, app->font_tag, app->window ? wm_window_dpi(app->window) : 96.0f, c->line_spacing);
  set.font = &app->font;
  glyph_fonts_set(&set);
  if (app->workspace) app->workspace->font = app->font;
  // Sessions made later are built in the theme and fonts now in force.
  if (app->sessions) session_manager_take_style(app->sessions, &app->theme, &app->font, app->font_tag);
  // Workspaces.
  settings_for_each_workspace(app, [](AppState *a, Workspace *ws) { config_apply_to_workspace(&a->config, ws); });
  // Background effect; shaders are kept by file name.
  String8 shader = settings_shader_for_effect(c, app->shaders, app->shader_count);
  if (app->equip) bgshader_select(c->bg_effect, shader);
}

// Applying comes first because it can change the record itself: the resolved shell and the chosen
// font's name are written into config, and the comparison with config_stored must see them.
b32 settings_apply(void) {
  AppState *app = app_state;
  if (!app) return 0;
  settings_take_effect();
  return config_save_if_changed(&app->config, &app->config_stored);
}
