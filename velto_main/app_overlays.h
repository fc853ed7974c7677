// The overlays and menus of the window process (see app_overlays.cpp).
#pragma once
#include "velto_main/app_state.h"
#include "app/app_commands.h"

void app_overlays_arenas(AppState *app);
// Installs the paint and host tables and builds the choice lists.
void app_overlays_startup(AppState *app);
OverlayFonts app_overlay_fonts(AppState *app);
void app_lists_reload_themes(void);
void app_lists_reload_shaders(void);
void app_lists_rebuild_shells(void);

void menu_open_tab_menu(Vec2F32 point, u32 panel_id, u32 pane_id);
void menu_open_terminal_menu(Vec2F32 point, Pane *pane);
void menu_execute(MenuItem *item);
// The menus' own commands (run by cmd_execute), on the focused pane.
void app_tab_duplicate(AppState *app);
void app_tabs_close_around(AppState *app, CommandId command);
void app_select_all(Pane *pane);
void app_held_link_command(AppState *app, CommandId command);
void app_launcher_open_profile(AppState *app, CommandArg arg);
void app_launcher_open_remote(AppState *app, CommandArg arg);
void menu_launcher_open(u32 panel_id, Vec4F32 anchor);
void menu_launcher_select(MenuItem *item, b32 ctrl);
void app_launcher_toggle(AppState *app);
void app_picker_open(AppState *app);

void app_overlays_close_popups(AppState *app);
b32 app_overlays_visible(AppState *app);
b32 app_overlays_animating(AppState *app);
void app_overlays_draw(AppState *app, Rng2F32 client, f32 scale, f32 dt);
