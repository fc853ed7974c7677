// The frame recorder's capture after a present: the back buffer as a BMP
// (under the renderer's device lock) and the animation state of the current
// workspace for its film.jsonl line. The cursor fields come from the plain
// cursor of the focused pane until the animated cursor exists.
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
    Pane *focused = workspace_focused_pane(ws);
    Panel *panel = focused ? workspace_find_panel(ws, focused->panel_id) : 0;
    if (focused && focused->surface && panel) {
      TerminalSurface *s = focused->surface;
      f32 cw = app->font.cell_width, ch = app->font.cell_height;
      f32 x = panel->content_rect.x0 + (f32)max_of(s->cursor_x, 0) * cw;
      f32 y = panel->content_rect.y0 + (f32)max_of(s->cursor_y, 0) * ch;
      frame.cursor_visible = s->cursor_visible ? 1 : 0;
      frame.cursor_owner = focused->id;
      frame.corners[0] = Vec2F32{x, y};
      frame.corners[1] = Vec2F32{x + cw, y};
      frame.corners[2] = Vec2F32{x + cw, y + ch};
      frame.corners[3] = Vec2F32{x, y + ch};
      frame.dest = Vec2F32{x, y};
    }
  }
  frame.panels = panels;
  frame.panes = panes;
  film_capture(&film_recorder, &frame, trace_now_us(), app_film_save_bmp, app);
}
