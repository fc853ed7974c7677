// The first stop of a wheel event that reaches the workspace: the column strip.
// Pure routing over the workspace record, so that it is tested natively; the
// frame's event routing calls it before the pane under the pointer.
#pragma once
#include "qor_core/base/base_inc.h"
#include "workspace/workspace.h"

// With Shift held or a horizontal wheel, and only while the columns overflow the
// window, the wheel scrolls the column strip: by delta x, else by -delta y (a
// notch away from the user moves towards the right end). Returns 1 when the
// strip took the event.
b32 app_wheel_scroll_columns(Workspace *ws, b32 shift, Vec2F32 delta);
