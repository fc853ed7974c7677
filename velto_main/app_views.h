// The window's side of the terminal finder, the telemetry panel and the About
// card: their records in the AppState at start-up, their place in the event
// routing and in the paint order, and what they ask of the window (branches,
// thumbnails, links, the update check). UI thread only.
#pragma once
#include "velto_main/app_state.h"

void app_views_startup(AppState *app);

// Events. Each returns 1 when the event was consumed.
b32 app_about_event(AppState *app, WindowEvent *e, f32 scale);
b32 app_finder_press(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 alt, b32 shift);
b32 app_finder_release(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale);
b32 app_finder_wheel(AppState *app, WindowEvent *e, b32 shift);
b32 app_finder_text(AppState *app, WindowEvent *e);
// While the finder is open it owns the pointer's shape; 1 when it set it.
b32 app_finder_cursor(AppState *app);

// Commands.
void app_finder_open(AppState *app);
void app_finder_rename_focused(AppState *app);

// Paint: the finder covers the workspace while it shows.
b32 app_finder_covers_workspace(AppState *app);
void app_finder_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt);
void app_hud_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt);
void app_about_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt);
// The first presented frame: the start-up time goes to the panel.
void app_hud_startup_presented(AppState *app, u64 now_us);

// The idle test and the paint digest: shown (input to them paints), moving by
// themselves (opening, closing, cards finding their places).
b32 app_views_shown(AppState *app);
b32 app_views_moving(AppState *app);
u64 app_views_view_key(AppState *app, u64 key);
