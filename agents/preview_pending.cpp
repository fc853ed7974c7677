// Seam: the preview record that hosts the diff view is not built yet. Nothing
// is open, nothing opens; the preview work replaces this file.
#include "agents/sidebar.h"

b32 diff_view_is_open(PreviewState *preview) { return 0; }
RectF32 diff_view_panel(PreviewState *preview) { return RectF32{}; }
void diff_view_open(PreviewState *preview, String8 folder, const char *path) {
  log_printf("[diff] the diff view is not built yet (%.*s: %s)\n", str8_varg(folder), path ? path : "");
}
void preview_close(PreviewState *preview) {}
b32 preview_is_open(PreviewState *preview) { return 0; }
