// Seam: the launcher menu of the context-menus work is not here yet.
#include "velto_main/app_chrome.h"

b32 menu_launcher_open(u32 panel_id, RectF32 anchor) {
  log_printf("[menu] launcher not available (panel %u at %.0f,%.0f)\n", panel_id, (f64)anchor.x0, (f64)anchor.y0);
  return 0;
}
