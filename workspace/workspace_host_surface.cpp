// The surface half of the WorkspaceHost: the terminal layer's TerminalSurface.
// Portable, so native tests run the engine with real surfaces.
#include "terminal/surface.h"
#include "workspace/workspace.h"

// Adapts the terminal layer's surfaces to the function table that the workspace calls. Functions
// that already fit are bound directly, while the wrappers here convert arguments or read fields of
// the surface and its VT state. Those reading VT fields give an empty answer when there is no VT.
static TerminalSurface *host_surface_create(Arena *arena, u32 cols, u32 rows, const Theme *theme) {
  // A null theme is accepted: the surface then gets the value-initialised Theme.
  Theme copy = {};
  if (theme) copy = *theme;
  return surface_create(arena, cols, rows, copy);
}

static void host_surface_feed(TerminalSurface *surface, const u8 *bytes, u64 length, PanePtyWriter *writer, void *context) {
  // Replies of the VT library run inside the feed; they must reach this pane's session.
  if (surface->vt) {
    surface->vt->write_pty = writer;
    surface->vt->write_pty_context = context;
  }
  surface_feed_conpty(surface, bytes, length);
}

static void host_surface_set_mirrored(TerminalSurface *surface, b32 mirrored) { surface->mirrored = mirrored ? 1 : 0; }

// Returns 0 and leaves out untouched when there is no grid. Otherwise out points into the
// surface's own cells, so it must not be kept beyond a resize or destroy.
static b32 host_surface_grid(TerminalSurface *surface, PaneGridView *out) {
  if (!surface->grid) return 0;
  // The cast depends on PaneGridCell matching the surface's cell layout byte for byte; change both
  // together.
  out->cells = (const PaneGridCell *)surface->grid;
  out->cols = surface->cols;
  out->rows = surface->rows;
  out->stride = surface->stride;
  out->cursor_y = surface->cursor_y;
  out->cursor_x = surface->cursor_x;
  return 1;
}

static String8 host_surface_title(TerminalSurface *surface) {
  if (!surface->vt) return str8_empty();
  // No arena is involved: the string refers to the VT's buffer, so copy it if it must outlast the
  // next feed.
  return str8((u8 *)surface->vt->title, surface->vt->title_length);
}

static String8 host_surface_pwd(TerminalSurface *surface) {
  if (!surface->vt) return str8_empty();
  return str8((u8 *)surface->vt->pwd, surface->vt->pwd_length);
}

static void host_surface_progress(TerminalSurface *surface, s8 *value, u8 *state) {
  *value = surface->vt ? surface->vt->progress_value : (s8)-1;
  *state = surface->vt ? surface->vt->progress_state : (u8)0;
}

// Sets only the surface entries, so session and agent hooks already in the table are kept.
void workspace_host_bind_surfaces(WorkspaceHost *host) {
  host->surface_create = host_surface_create;
  host->surface_destroy = surface_destroy;
  host->surface_resize = surface_resize;
  host->surface_set_cell_pixels = surface_set_cell_pixels;
  host->surface_feed_conpty = host_surface_feed;
  host->surface_push_restored = surface_push_restored_screen;
  host->surface_set_mirrored = host_surface_set_mirrored;
  host->surface_grid = host_surface_grid;
  host->surface_title = host_surface_title;
  host->surface_pwd = host_surface_pwd;
  host->surface_progress = host_surface_progress;
}
