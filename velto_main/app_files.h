// The window's side of the Files features: the preview card over the panes
// (Ctrl hover, wheel, clicks), the viewer that takes every event first, the
// sidebar's Files tab (text, keys, opening the picked file) and the explorer
// entry points. UI thread only.
#pragma once
#include "velto_main/app_state.h"

void app_files_install(AppState *app);
void app_files_shutdown(AppState *app);

// Points the Files list at the focused pane's folder (its OSC 7 folder, else
// its starting folder, else "."; a WSL path mapped to Windows, made absolute).
void explorer_open_at_pane_cwd(Arena *scratch);
// The file the Files list picked, opened in the viewer, or a status message.
void explorer_open_selected_file(void);
// The card's file, opened: folders, media and databases to the shell's "open",
// binaries and programs shown in Explorer, the rest in the viewer; the card closes.
void app_files_open_previewed(AppState *app);

// Event routing. Each returns 1 when it consumed the event.
b32 app_files_viewer_event(AppState *app, WindowEvent *e, f32 scale);        // first of all
void app_files_focus_lost(AppState *app);
b32 app_files_sidebar_event(AppState *app, WindowEvent *e, b32 ctrl, b32 shift, b32 alt);  // text and keys of the Files tab
void app_files_pointer(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, Arena *scratch);  // the Ctrl hover
b32 app_files_wheel(AppState *app, WindowEvent *e);
void app_files_wheel_scrolled(AppState *app, WindowEvent *e, Arena *scratch);  // a pane scrolled under a Ctrl hover
b32 app_files_press(AppState *app, WindowEvent *e, Arena *scratch);          // Ctrl and Esc
b32 app_files_card_press(AppState *app, WindowEvent *e, b32 ctrl);          // a left press while the card is open
b32 app_files_ctrl_click(AppState *app, b32 ctrl);                           // a Ctrl+click in a pane
void app_files_release(AppState *app, WindowEvent *e);                       // Ctrl released

// Frame: animation test, what the paint shows, and the drawing of the card (its
// record updated by the diff view's paint) and the viewer, last of all.
b32 app_files_busy(AppState *app);
u64 app_files_view_key(AppState *app, u64 key);
void app_files_draw(AppState *app, Rng2F32 client, f32 scale, f32 dt);
