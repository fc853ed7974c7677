// The frame recorder's capture after a present: the back buffer as a BMP
// (under the renderer's device lock) and the animation state of the current
// workspace, with the animated cursor, for its film.jsonl line.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "terminal/surface.h"

static b32 app_film_save_bmp(void *user, const char *path) {
  AppState *app = (AppState *)user;
  r_device_lock();
  b32 ok = r_window_save_bmp(app->equip, path);
  r_device_unlock();
  return ok;
}

void film_capture_frame(WmWindow *window) {
  AppState *app = app_state;
  if (!app || !film_is_active()) return;
  Workspace *ws = app->workspace;
  FilmFrame frame = {};
  FilmPanel panels[WORKSPACE_MAX_PANELS];
  FilmPane panes[WORKSPACE_MAX_PANES];
  if (ws) {
    frame.camera = ws->column_scroll.position;
    for (u32 i = 0; i < ws->panel_count; i += 1) {
      Panel *p = &ws->panels[i];
      FilmPanel *f = &panels[frame.panel_count++];
      *f = FilmPanel{};
      f->id = p->id;
      f->x0 = p->current_rect.x0;
      f->y0 = p->current_rect.y0;
      f->x1 = p->current_rect.x1;
      f->y1 = p->current_rect.y1;
      f->scale = p->zoom.position;
      f->alpha = p->visibility.value;
      f->closing = p->closing;
      f->target[0] = p->target_rect.x0;
      f->target[1] = p->target_rect.y0;
      f->target[2] = p->target_rect.x1;
      f->target[3] = p->target_rect.y1;
      f->position[0] = p->position.position_x;
      f->position[1] = p->position.position_y;
      f->position[2] = p->position.velocity_x;
      f->position[3] = p->position.velocity_y;
      f->size[0] = p->size.position_x;
      f->size[1] = p->size.position_y;
      f->size[2] = p->size.velocity_x;
      f->size[3] = p->size.velocity_y;
      f->stiffness = p->size.stiffness;
      f->damping = p->size.damping;
    }
    for (u32 i = 0; i < ws->pane_count; i += 1) {
      Pane *p = &ws->panes[i];
      panes[frame.pane_count++] = FilmPane{p->id, p->surface ? p->surface->cols : 0, p->surface ? p->surface->rows : 0};
    }
  }
  // The animated cursor as the frame drew it: its corners and the rectangle
  // origin they are heading for.
  const CursorTrail *trail = &app->cursor_trail;
  frame.cursor_visible = trail->drawn ? 1 : 0;
  frame.cursor_owner = trail->pane_id;
  for (u32 k = 0; k < 4; k += 1) frame.corners[k] = Vec2F32{trail->corners[k].position_x, trail->corners[k].position_y};
  frame.dest = Vec2F32{trail->corners[CursorCorner_TopLeft].target_x, trail->corners[CursorCorner_TopLeft].target_y};
  frame.panels = panels;
  frame.panes = panes;
  film_capture(&film_recorder, &frame, trace_now_us(), app_film_save_bmp, app);
}
