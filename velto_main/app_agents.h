// The window's side of agent awareness: the monitor hooks and the alert store,
// the sidebar and toast in the frame (update, announcing new alerts, input,
// drawing) and the activation of an alert. UI thread only.
#pragma once
#include "velto_main/app_state.h"

void app_agents_install(AppState *app);
// Frame step: sidebar update and the announcing of a new alert (toast and tray).
void app_agents_frame(AppState *app, f32 dt, u64 now_us);
// While hidden in the tray: a new alert goes to the tray only.
void app_agents_hidden(AppState *app);
b32 app_agents_busy(AppState *app);
u64 app_agents_view_key(AppState *app, u64 key);
// Input offered before the key bindings and the panes; 1 when consumed.
b32 app_agents_press(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 shift, b32 alt);
b32 app_agents_release(AppState *app, WindowEvent *e);
b32 app_agents_wheel(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale);
void app_agents_pointer(AppState *app, Vec2F32 position, Rng2F32 client, f32 scale);
b32 app_agents_text(AppState *app, WindowEvent *e);
// Command 48 and the title bar's sidebar button.
void app_sidebar_toggle_alerts(AppState *app);
void explorer_toggle(Arena *scratch);
void app_notification_activate(const Alert *alert);
// Problems with the user's files, each told once as an alert with its toast
// (app_notices.cpp): the configuration files' load report at start-up, then
// every frame the refused key bindings, a failed settings save and the session
// store's notices.
void app_notices_config_loaded(AppState *app, const ConfigLoadReport *report);
void app_notices_frame(AppState *app, u64 now_us);
// Paint: the toast, then the sidebar.
void app_agents_draw(AppState *app, Rng2F32 client, f32 scale);
// Input offered to the diff view first (every kind of event); 1 when consumed.
b32 app_agents_diff_event(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 shift, b32 alt);

// The diff view's card and the preview card's frame step (app_diff_view.cpp).
void diff_view_draw(PreviewState *preview, RectF32 area, f32 s, const Theme *theme, FontTag mono, FontTag ui, FontTag icons,
                    RectF32 sidebar);
// Where the sidebar and the toast live: the client area below the title bar.
RectF32 app_sidebar_area(AppState *app, Rng2F32 client);
// The sidebar's rectangle while it is open, else an empty one.
RectF32 app_sidebar_rect_open(AppState *app, Rng2F32 client, f32 scale);
// Once per painted frame, after the sidebar: the card's update and, for a diff, its drawing.
void app_preview_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt);
