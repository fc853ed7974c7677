// Seam: the diff view is not built yet. No diff opens and the card has no
// panel of its own; the diff view work replaces this file.
#include "agents/sidebar.h"

RectF32 diff_view_panel(PreviewState *preview) { return RectF32{}; }
void diff_view_open(PreviewState *preview, String8 folder, const char *path) {
  log_printf("[diff] the diff view is not built yet (%.*s: %s)\n", str8_varg(folder), path ? path : "");
}
