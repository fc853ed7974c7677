// Tab strips: layout, hit tests, scrolling and tab drag and drop with its dock
// zones, and the two motion tests of the workspace.
#pragma once
#include "workspace/workspace.h"

enum : u32 { TAB_STRIP_MAX = 64 };

enum TabHit : u32 {
  TabHit_None = 0,
  TabHit_Tab = 1,
  TabHit_Close = 2,
  TabHit_NewTab = 3,
  TabHit_Launcher = 4,
  TabHit_ScrollLeft = 5,
  TabHit_ScrollRight = 6,
};

// One panel's strip, recomputed at every use.
struct TabStripLayout {
  RectF32 strip;
  u32 count;
  u32 pane_ids[TAB_STRIP_MAX];
  u32 source_index[TAB_STRIP_MAX];
  RectF32 tabs[TAB_STRIP_MAX];
  RectF32 close[TAB_STRIP_MAX];
  u32 dragged[TAB_STRIP_MAX];
  RectF32 slots[TAB_STRIP_MAX];
  u32 overflow;
  f32 max_scroll;
  RectF32 scroll_left, scroll_right;
  RectF32 scroll_left_place, scroll_right_place;
  RectF32 new_tab, launcher, new_tab_group;
};

TabStripLayout *tabs_layout(TabStripLayout *out, Workspace *ws, Panel *panel, f32 scale);
u32 tabs_hit_test(Workspace *ws, Vec2F32 point, u32 *panel_id, u32 *pane_id, u32 *source_index);
void tabs_scroll(Workspace *ws, u32 panel_id, s32 steps);
// The wheel over a shown strip: its scroll target moves by (-dy, or dx when dy
// is 0) x 0.75. False when the point is over no strip.
b32 tabs_wheel(Workspace *ws, Vec2F32 point, Vec2F32 delta);
// The per-frame scroll of one panel's strip (run by the layout frame).
void tabs_scroll_step(Workspace *ws, Panel *panel, f32 scale, f32 dt);
void tabs_drag_begin(Workspace *ws, u32 pane_id);
void tabs_drag_update(Workspace *ws, Vec2F32 point);
b32 tabs_drop(Workspace *ws);
RectF32 tabs_dock_square(RectF32 *out, RectF32 panel_rect, f32 scale, u32 zone);

b32 workspace_is_animating(Workspace *ws);
b32 workspace_layout_in_motion(Workspace *ws);
