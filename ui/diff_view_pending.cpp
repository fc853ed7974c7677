// Stand-ins for the diff view's hooks into the preview card until the diff
// view is built: no diff job ever runs, so there is nothing to adopt or release.
#include "ui/preview.h"

void diff_view_adopt_job(PreviewState *preview) {}
void diff_view_cancel_job(PreviewState *preview) {}
void diff_view_release(PreviewState *preview) {}
b32 diff_view_job_running(PreviewState *preview) { return 0; }
f32 diff_view_scroll_max(PreviewState *preview) { return 0; }
