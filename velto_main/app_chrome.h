// The frame's chrome: title-bar client areas, the workspaces with their tab
// strips (two during a session slide), the window buttons and the session label.
#pragma once
#include "velto_main/app_state.h"
#include "app/app_frame_idle.h"
#include "workspace/chrome.h"

ChromeStyle app_chrome_style(AppState *app, f32 scale);
// Profile icons: the loader discovery runs and the renderer's textures.
void app_profile_icons_install(void);
// The cell size, theme and glyph drawers that pane thumbnails draw with.
void app_cell_painter_refresh(AppState *app);
// Pushes this frame's client areas of the title bar to the window: the buttons,
// the tab strips' controls, the band by the left edge, and whatever is drawn over
// the band (sidebar, toast, diff view, finder, About, popups).
void app_chrome_hit_regions(AppState *app, Rng2F32 client, f32 scale, f32 title_h);
// During a session slide the previous session's workspace is laid out as well.
void app_layout_slide_previous(AppState *app, Rng2F32 client, f32 dt, f32 title_h);
void app_draw_workspaces(AppState *app, f32 dt, Rng2F32 client, f32 scale);
// The clock the cursor's pulse and the text fields' carets are drawn at: the
// animation clock, or 0 (fully shown) while the pulse rests.
f32 app_cursor_pulse_clock(AppState *app);
void app_draw_title_bar(AppState *app, Rng2F32 client, f32 scale, f32 title_h);
void app_draw_drag_overlay(AppState *app, f32 scale);
void app_draw_session_label(AppState *app, Rng2F32 client, f32 scale);
u64 app_chrome_hover_key(AppState *app, Rng2F32 client, f32 scale, f32 title_h);

