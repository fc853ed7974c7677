// What the frame draws: the background effect and the workspace with its panes.
#pragma once
#include "velto_main/app_state.h"
#include "workspace/pane_draw.h"

void app_draw_background_effect(AppState *app, f32 paint_dt, Rng2F32 client);
// What every pane of a frame is drawn with; reads the held modifier keys.
PaneDrawStyle app_pane_draw_style(AppState *app, f32 scale, f32 dt);
// The cursor trail's step for a painted frame, before the workspace is drawn in
// the clip, shifted down by offset_y (a session slide).
void app_step_cursor_trail(AppState *app, f32 dt, Vec4F32 clip, f32 scale, f32 offset_y);
// The terminal content of every visible pane of the workspace (pane_draw);
// only_panel_id 0 draws all of them.
void workspace_draw_panes(AppState *app, Workspace *ws, const PaneDrawStyle *style, Vec4F32 clip, u32 only_panel_id);
// The link under the pointer is drawn strong while Ctrl is held (or plain clicks open links).
b32 app_link_strong(AppState *app);
// A pane's cell grid scaled into a rectangle, cells cut where they would be
// drawn less than min_cell_height high (the finder's live cards).
void pane_draw_thumbnail_readable(RectF32 rect, Pane *pane, f32 opacity, f32 min_cell_height);
