// What the frame draws: the background effect and the workspace with its panes.
#pragma once
#include "velto_main/app_state.h"

void app_draw_background_effect(AppState *app, f32 paint_dt, Rng2F32 client);
// The terminal content of every visible pane (grid, selection, glyphs, link
// underline, cursor, cards, scroll-back indicator).
void workspace_draw_panes(AppState *app, Workspace *ws, Vec4F32 clip, f32 scale, f32 dt, u32 only_panel_id);
// The link under the pointer is drawn strong while Ctrl is held (or plain clicks open links).
b32 app_link_strong(AppState *app);
// A pane's cell grid scaled into a rectangle, cells cut where they would be
// drawn less than min_cell_height high (the finder's live cards).
void pane_draw_thumbnail_readable(RectF32 rect, Pane *pane, f32 opacity, f32 min_cell_height);
