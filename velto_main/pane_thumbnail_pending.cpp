// Seam: the pane thumbnail comes with the chrome work. Until then a card shows
// its background only, and one line says so.
#include "velto_main/app_draw.h"

void pane_draw_thumbnail(RectF32 rect, Pane *pane, f32 opacity) {
  static b32 logged;
  if (!logged) {
    logged = 1;
    log_printf("[finder] pane thumbnails not available yet\n");
  }
}
