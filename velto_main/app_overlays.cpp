// The overlays in the window: their paint and host tables, the choice lists read
// from disk, the context menus and the launcher (what their rows do), and the
// drawing of the Settings and Commands overlay, the popups and the picker.
#include "velto_main/app_overlays.h"
#include "velto_main/app_chrome.h"
#include "velto_main/app_services.h"
#include "velto_main/app_pane.h"
#include "overlays/overlay_host.h"
#include "app/app_default_shell.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "session/session_store.h"
#include "terminal/surface.h"
#include "workspace/workspace_tabs.h"
#include <math.h>

// Paint table: the draw layer and the font cache.
static void paint_rect(Vec4F32 r, Vec4F32 color, f32 radius, f32 border, f32 softness) {
  if (r.z <= r.x || r.w <= r.y || color.w <= 0) return;
  draw_rect(r, color, radius, border, softness);
}
static void paint_blur(Vec4F32 r, f32 size, f32 radius) {
  if (size > 0.01f && r.z > r.x && r.w > r.y) draw_blur(r, size, radius);
}
static void paint_text(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, String8 text, b32 icon) {
  if (color.w <= 0 || size <= 0) return;
  ArenaScope scratch = scratch_begin(0, 0);
  GlyphRun run = fc_run_for_string(font, size, 0, 4, icon ? 9 : 10, text);
  draw_glyph_run(position, color, &run);
  scratch_end(scratch);
}
static f32 paint_measure(FontTag font, f32 size, String8 text) { return fc_text_size(font, size, 0, 4, text).x; }
static FontMetrics paint_metrics(FontTag font, f32 size) { return fc_font_metrics(font, size); }
static void paint_push_clip(Vec4F32 r) {
  Vec4F32 top = draw_top_clip();
  // The new clip lies inside the current one.
  Vec4F32 c = {fmaxf(r.x, top.x), fmaxf(r.y, top.y), fminf(r.z, top.z), fminf(r.w, top.w)};
  if (top.z <= top.x) c = r;
  draw_push_clip(c);
}
static void paint_pop_clip(void) { draw_pop_clip(); }
static void paint_text_field(TextField field, FontTag font, f32 size, Vec2F32 position, TextFieldColors colors, f32 alpha, f32 time) {
  textedit_draw(field, font, size, position, colors, alpha, time);
}

// Host table: the application's side of the overlays.
static void host_settings_apply_impl(b32 save) {
  if (save) settings_apply();
  else settings_take_effect();
}
static void host_profile_set_default(u32 index) {
  AppState *app = app_state;
  profile_set_default(&app->profiles, &app->default_shell, index);
  config_store_default_shell(&app->config, &app->default_shell);
}
static b32 host_session_create(String8 name) {
  AppState *app = app_state;
  if (!app->sessions) return 0;
  AppShellChoice shell = app_default_shell(app);
  return session_create(app->sessions, name, shell.command, shell.folder) != 0;
}
static void host_session_switch(u32 index, f32 direction) {
  if (!app_state->sessions) return;
  session_switch(app_state->sessions, index, direction);
  app_follow_active_session(app_state);
}
// Closing the last session leaves a fresh one, as a first start does: a window
// without a session takes no keys.
static void host_session_close(u32 index) {
  AppState *app = app_state;
  if (!app->sessions) return;
  AppShellChoice shell = app_default_shell(app);
  session_close_keep_one(app->sessions, index, shell.command, shell.folder);
  app_follow_active_session(app);
}
static u32 host_remote_servers(SettingsServer *out, u32 capacity) {
  RemoteManager *m = &app_state->remote;
  u32 n = 0;
  for (u32 i = 0; m->initialised && i < m->count && n < capacity; i += 1) {
    RemoteServer *s = &m->servers[i];
    out[n++] = SettingsServer{str8((const u8 *)s->name, min_of(s->name_length, (u32)REMOTE_NAME_CAP)),
                              str8((const u8 *)s->host, min_of(s->host_length, (u32)REMOTE_HOST_MAX)), s->port, s->state,
                              s->server_id};
  }
  return n;
}
static void host_session_save_now(void) {
  if (app_state->sessions) session_save_now(app_state->sessions);
}

// The lists are read again when their dropdown opens: files may have been added
// or removed since, so the chosen theme and shader are found again by name
// before anything is applied (an index alone would now name another file).
void app_lists_reload_themes(void) {
  AppState *app = app_state;
  char before[64] = {};
  u32 index = app->config.theme_idx;
  if (index >= 12 && index - 12 < app->user_theme_count) {
    String8 name = app->user_themes[index - 12].name;
    memcpy(before, name.str, min_of(name.size, (u64)sizeof(before) - 1));
  }
  arena_reset(app->themes_arena);
  app->user_theme_count = theme_load_user_themes(app->themes_arena, app->user_themes);
  settings_theme_choices_build(&app->lists, app->user_themes, app->user_theme_count);
  app->config.theme_idx = settings_theme_index_after_reload(index, str8_cstring(before), app->user_themes, app->user_theme_count);
  // The application's copy may have named a theme on the cleared arena.
  if (index >= 12) settings_take_effect();
}

void app_lists_reload_shaders(void) {
  AppState *app = app_state;
  arena_reset(app->shaders_arena);
  app->shader_count = bgshader_list(app->shaders_arena, app->shaders);
  settings_shader_match_saved(&app->config, app->shaders, app->shader_count);
  String8 names[APP_SHADER_MAX], files[APP_SHADER_MAX];
  for (u32 i = 0; i < app->shader_count; i += 1) {
    names[i] = app->shaders[i].display_name;
    files[i] = app->shaders[i].file_name;
  }
  settings_effect_choices_build(&app->lists, names, files, app->shader_count);
}

void app_lists_rebuild_shells(void) {
  AppState *app = app_state;
  SettingsLists *l = &app->lists;
  String8 names[CHOICE_SHELL_MAX];
  u32 n = min_of(app->profiles.count, (u32)CHOICE_SHELL_MAX);
  for (u32 i = 0; i < n; i += 1) {
    ShellProfile *p = &app->profiles.profiles[i];
    names[i] = p->name;
    l->shell_badges[i] = p->badge;
    l->shell_accents[i] = p->accent;
    l->shell_icons[i] = p->icon;
    l->shell_icon_w[i] = p->icon_w;
    l->shell_icon_h[i] = p->icon_h;
  }
  settings_shell_choices_build(l, names, n);
}

static void app_lists_build_fonts(AppState *app) {
  String8 names[CHOICE_FONT_MAX];
  u32 n = min_of(app->font_family_count, (u32)CHOICE_FONT_MAX);
  for (u32 i = 0; i < n; i += 1) names[i] = app->font_families[i].name;
  settings_font_choices_build(&app->lists, names, n);
}

static void app_arena_new(Arena **arena, const char *name) {
  ArenaConfig config = {arena_default_flags, 64ull << 20, arena_default_commit_size, name, 0};
  *arena = arena_create(&config);
}

void app_overlays_startup(AppState *app) {
  overlay_paint = OverlayPaint{paint_rect, paint_blur, paint_text, paint_measure, paint_metrics, paint_push_clip, paint_pop_clip,
                               paint_text_field, 0};
  OverlayHost host = {};
  host.cmd_execute = cmd_execute;
  host.settings_apply = host_settings_apply_impl;
  host.keybind_save = keybind_save;
  host.profile_set_default = host_profile_set_default;
  host.clipboard_text = wm_clipboard_get_text;
  host.reload_themes = app_lists_reload_themes;
  host.reload_shaders = app_lists_reload_shaders;
  host.rebuild_shells = app_lists_rebuild_shells;
  host.session_create = host_session_create;
  host.session_switch = host_session_switch;
  host.session_close = host_session_close;
  host.session_save_now = host_session_save_now;
  host.remote_servers = host_remote_servers;
  overlay_host = host;
  app->settings_source.config = &app->config;
  app->settings_source.lists = &app->lists;
  // The text row edits the buffer that "Add remote server" enrols.
  static_assert(sizeof(app->remote_invitation) == SETTINGS_INVITATION_CAPACITY, "one invitation buffer");
  app->settings_source.invitation = app->remote_invitation;
  app->settings_source.invitation_length = &app->remote_invitation_length;
  settings_ui_init(&app->settings, &app->settings_source, &keybind_table);
  picker_init(&app->picker);
  popup_init(&app->context_menu);
  popup_init(&app->launcher);
  settings_theme_choices_build(&app->lists, app->user_themes, app->user_theme_count);
  String8 names[APP_SHADER_MAX], files[APP_SHADER_MAX];
  for (u32 i = 0; i < app->shader_count; i += 1) {
    names[i] = app->shaders[i].display_name;
    files[i] = app->shaders[i].file_name;
  }
  settings_effect_choices_build(&app->lists, names, files, app->shader_count);
  app_lists_rebuild_shells();
  app_lists_build_fonts(app);
}

void app_overlays_arenas(AppState *app) {
  app_arena_new(&app->themes_arena, "velto_themes");
  app_arena_new(&app->shaders_arena, "velto_shaders");
}

OverlayFonts app_overlay_fonts(AppState *app) { return OverlayFonts{app->font_tag, app->icon_font_tag}; }

// Menus.
void menu_open_tab_menu(Vec2F32 point, u32 panel_id, u32 pane_id) {
  AppState *app = app_state;
  app->menu_panel_id = panel_id;
  app->menu_pane_id = pane_id;
  u32 n = menu_tab_rows_build(&app->menu_rows);
  popup_open(&app->context_menu, point, app->menu_rows.context, n, 0, 240, 320);
}

void menu_open_terminal_menu(Vec2F32 point, Pane *pane) {
  AppState *app = app_state;
  app->menu_panel_id = pane->panel_id;
  app->menu_pane_id = pane->id;
  b32 selection = pane->surface && (pane->surface)->selection_active;
  u32 n = menu_terminal_rows_build(&app->menu_rows, app->pointer.right_click_link_length > 0, selection);
  popup_open(&app->context_menu, point, app->menu_rows.context, n, 0, 240, 340);
}

// "Duplicate Tab": the focused tab's own shell in its folder, as a split in the
// "Current Pane Shell" mode would start it, in its panel.
void app_tab_duplicate(AppState *app) {
  Workspace *ws = app->workspace;
  Pane *pane = ws ? workspace_focused_pane(ws) : 0;
  Panel *panel = pane ? workspace_find_panel(ws, pane->panel_id) : 0;
  if (!panel) return;
  AppShellChoice shell = app_default_shell(app);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 command = shell.command, folder = shell.folder;
  if (!pane->remote_server_id) {
    String8 own = pane_command_strip_wrapper(scope.arena, pane->command);
    if (own.size) command = own;
    String8 cwd = pane->cwd_len ? pane_cwd_from_url(scope.arena, str8((u8 *)pane->cwd, pane->cwd_len)) : str8_empty();
    folder = cwd.size ? cwd : pane->start_dir.size ? pane->start_dir : shell.folder;
  }
  u32 id = workspace_add_pane(ws, panel, command, folder);
  if (id) workspace_focus_pane(ws, panel->id, id);
  arena_scope_end(scope);
}

// "Close Other Tabs" and "Close Tabs to Right" of the focused tab; the tab keeps the focus.
void app_tabs_close_around(AppState *app, CommandId command) {
  Workspace *ws = app->workspace;
  Pane *pane = ws ? workspace_focused_pane(ws) : 0;
  Panel *panel = pane ? workspace_find_panel(ws, pane->panel_id) : 0;
  if (!panel) return;
  u32 pane_id = pane->id, ids[64];
  u32 n = menu_tabs_to_close(panel, pane_id, command, ids, 64);
  for (u32 i = 0; i < n; i += 1) workspace_close_pane_animated(ws, ids[i]);
  workspace_focus_pane(ws, panel->id, pane_id);
}

// The whole visible screen.
void app_select_all(Pane *pane) {
  if (!pane || !pane->surface || !pane->surface->cols || !pane->surface->rows) return;
  surface_selection_begin(pane->surface, 0, 0);
  surface_selection_extend(pane->surface, pane->surface->cols - 1, pane->surface->rows - 1);
}

// The link the terminal menu was opened over: opened or copied, then forgotten.
void app_held_link_command(AppState *app, CommandId command) {
  String8 link = str8((const u8 *)app->pointer.right_click_link_text, app->pointer.right_click_link_length);
  if (link.size && command == Cmd_Link_Open) app_open_link(link);
  if (link.size && command == Cmd_Link_CopyAddress) wm_clipboard_set_text(link);
  app->pointer.right_click_link_length = 0;
}

// A context-menu row: the menu's pane is focused first, so the row's command acts
// on it; nothing when that pane is gone. Closing a tab from its menu leaves the
// focus where it was.
void menu_execute(MenuItem *item) {
  AppState *app = app_state;
  Workspace *ws = app->workspace;
  Pane *pane = ws ? workspace_find_pane(ws, app->menu_pane_id) : 0;
  if (!pane || !item->id) return;
  u32 before = ws->focused_pane_id;
  workspace_focus_pane(ws, pane->panel_id, pane->id);
  cmd_execute_with(item->id, CommandArg{item->arg, item->context, 0});
  ws = app->workspace;
  Pane *kept = ws && item->id == Cmd_Tab_Close && before != pane->id ? workspace_find_pane(ws, before) : 0;
  if (kept && !kept->closing) workspace_focus_pane(ws, kept->panel_id, kept->id);
}

// The launcher's remote rows: each Connected server with its catalogue, and
// each whose identity changed with a row that says so.
static u32 app_launcher_remote_servers(AppState *app, MenuRemoteServer *out) {
  u32 n = 0;
  RemoteManager *m = &app->remote;
  for (u32 i = 0; m->initialised && i < m->count; i += 1) {
    RemoteServer *s = &m->servers[i];
    if (s->state == RemoteState_AuthorizationRequired) {
      MenuRemoteServer *row = &out[n++];
      *row = MenuRemoteServer{};
      row->name = str8((const u8 *)s->name, s->name_length);
      row->notice = str8_lit("Server identity changed");
      row->notice_help = str8_lit("Its certificate no longer matches the pin: remove it in Settings, add a new invitation");
      row->context = s;
      continue;
    }
    if (s->state != RemoteState_Connected || !s->catalog_count) continue;
    MenuRemoteServer *row = &out[n++];
    *row = MenuRemoteServer{};
    row->name = str8((const u8 *)s->name, s->name_length);
    row->shell_count = min_of(s->catalog_count, (u32)MENU_REMOTE_SHELLS);
    for (u32 e = 0; e < row->shell_count; e += 1) {
      row->shells[e] = str8((const u8 *)s->catalog[e].name, s->catalog[e].name_length);
    }
    row->context = s;
  }
  return n;
}

void menu_launcher_open(u32 panel_id, Vec4F32 anchor) {
  AppState *app = app_state;
  static MenuRemoteServer remote[REMOTE_SERVERS_MAX];
  u32 servers = app_launcher_remote_servers(app, remote);
  u32 n = menu_launcher_rows_build(&app->menu_rows, &app->profiles, remote, servers);
  popup_open(&app->launcher, Vec2F32{anchor.x, anchor.w}, app->menu_rows.launcher, n, n > 8, 360, 420);
  app->launcher.anchor_rect = anchor;
  app->launcher.anchor_is_rect = 1;
  app->launcher_panel_id = panel_id;
}

// The launcher's panel, else the active panel.
static Panel *app_launcher_panel(Workspace *ws) {
  if (!ws) return 0;
  Panel *panel = workspace_find_panel(ws, app_state->launcher_panel_id);
  return panel ? panel : workspace_find_panel(ws, ws->active_panel_id);
}

// A remote shell of the launcher: a remote pane in the launcher's panel, when
// its server is still listed and Connected.
void app_launcher_open_remote(AppState *app, CommandArg arg) {
  RemoteServer *server = 0;
  for (u32 i = 0; i < app->remote.count; i += 1) {
    if (&app->remote.servers[i] == arg.context) server = &app->remote.servers[i];
  }
  Workspace *ws = app->workspace;
  if (!server || server->state != RemoteState_Connected || arg.index >= server->catalog_count || !ws) return;
  RemoteShellEntry *entry = &server->catalog[arg.index];
  Panel *panel = app_launcher_panel(ws);
  if (!entry->value_length || !panel) return;
  Pane *pane = workspace_spawn_pane(ws, 0, panel->id, str8((const u8 *)entry->value, entry->value_length), str8_empty(),
                                    str8((const u8 *)entry->name, entry->name_length), 1, server->server_id, 0, 0);
  if (pane && pane->id) workspace_focus_pane(ws, panel->id, pane->id);
}

// A profile of the launcher: a new tab in the launcher's panel, or with Ctrl held
// an elevated copy of the program with that shell (unless already elevated).
void app_launcher_open_profile(AppState *app, CommandArg arg) {
  if (arg.index >= app->profiles.count) return;
  ShellProfile *profile = &app->profiles.profiles[arg.index];
  if (arg.ctrl && !app_is_elevated()) {
    app_relaunch_elevated(profile->command, profile->start_dir);
    return;
  }
  Workspace *ws = app->workspace;
  Panel *panel = app_launcher_panel(ws);
  if (!panel) return;
  u32 id = workspace_add_pane(ws, panel, profile->command, profile->start_dir);
  if (id) workspace_focus_pane(ws, panel->id, id);
}

void menu_launcher_select(MenuItem *item, b32 ctrl) { cmd_execute_with(item->id, CommandArg{item->arg, item->context, ctrl}); }

// Command 25: the launcher for the focused pane's panel.
void app_launcher_toggle(AppState *app) {
  if (app->launcher.open) {
    popup_close(&app->launcher);
    return;
  }
  Workspace *ws = app->workspace;
  Pane *focused = ws ? workspace_focused_pane(ws) : 0;
  u32 panel_id = focused ? focused->panel_id : 1;
  Panel *panel = ws ? workspace_find_panel(ws, panel_id) : 0;
  Vec4F32 anchor;
  if (panel && !panel->closing) {
    f32 left = panel->current_rect.x0 + 12, top = panel->current_rect.y0 + 12;
    anchor = Vec4F32{left, top, left + 360, panel->current_rect.y0 + 40};
  } else {
    Rng2F32 client = wm_window_client_rect(app->window);
    f32 cx = (client.p0.x + client.p1.x) / 2;
    anchor = Vec4F32{cx - 180, client.p0.y + 40, cx + 180, client.p0.y + 72};
  }
  menu_launcher_open(panel_id, anchor);
}

void app_picker_open(AppState *app) {
  if (app->sessions) picker_open(&app->picker, app->sessions);
}

void app_overlays_close_popups(AppState *app) {
  popup_close(&app->launcher);
  popup_close(&app->context_menu);
  popup_close(&app->settings.dropdown);
}

b32 app_overlays_visible(AppState *app) {
  return settings_is_visible(&app->settings) || popup_is_visible(&app->launcher) || popup_is_visible(&app->context_menu) ||
         picker_is_visible(&app->picker);
}

b32 app_overlays_animating(AppState *app) {
  if (app->settings.animating) return 1;
  PopupMenu *popups[3] = {&app->launcher, &app->context_menu, &app->settings.dropdown};
  for (PopupMenu *p : popups) {
    if (popup_is_visible(p) && (!spring_is_settled(&p->fade, 0.002f) || !spring_is_settled(&p->scale, 0.002f) ||
                                !spring_is_settled(&p->scroll, 0.05f))) {
      return 1;
    }
  }
  return picker_is_visible(&app->picker) && picker_is_animating(&app->picker);
}

void app_overlays_draw(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  Vec4F32 window = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  OverlayFonts fonts = app_overlay_fonts(app);
  // Settings steps its open and close exactly over a slow frame's whole interval; the
  // popups and the picker step theirs by at most 100 ms.
  settings_draw(&app->settings, window, scale, dt, &app->theme, fonts, app->pointer.position);
  dt = dt < 0.1f ? dt : 0.1f;
  if (popup_is_visible(&app->launcher)) popup_draw(&app->launcher, window, &app->theme, fonts, dt, scale);
  if (popup_is_visible(&app->context_menu)) popup_draw(&app->context_menu, window, &app->theme, fonts, dt, scale);
  picker_animate(&app->picker, dt);
  if (app->sessions) picker_draw(&app->picker, app->sessions, window, &app->theme, fonts, scale, app_cursor_pulse_clock(app));
}
