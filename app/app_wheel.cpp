// The column strip's share of the wheel.
#include "app/app_wheel.h"

b32 app_wheel_scroll_columns(Workspace *ws, b32 shift, Vec2F32 delta) {
  if (!ws || !(shift || delta.x != 0) || ws->max_scroll <= 0) return 0;
  workspace_scroll_columns(ws, delta.x != 0 ? delta.x : -delta.y);
  return 1;
}
