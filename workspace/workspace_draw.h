// Composing one workspace for the frame: the panes of every panel and the
// panels' chrome, with panels that zoom, fade or close drawn through a bucket of
// their own under their zoom transform; a workspace shifted for the session
// slide. The terminal content of panes is drawn by the application's pane
// drawer, reached through a callback.
#pragma once
#include "workspace/chrome.h"

// Draws the panes of one workspace; only_panel_id 0 draws all of them.
typedef void WorkspacePaneDrawer(void *context, Workspace *ws, Vec4F32 clip, f32 scale, f32 dt, u32 only_panel_id);

struct WorkspaceDrawArgs {
  const ChromeStyle *style;
  WorkspacePaneDrawer *draw_panes;
  void *context;
  f32 dt;
};

// A panel at rest: not closing, its rectangle springs still, zoom and opacity at 1.
b32 workspace_panel_settled(const Panel *panel);
// One pass when every laid-out panel is settled; otherwise the title band, then
// the panels in three passes (others, the zoomed pane's panel, closing panels).
// Returns the number of passes used (1 or 3), 0 for no workspace.
u32 workspace_draw_at(Workspace *ws, Vec4F32 clip, const WorkspaceDrawArgs *args, f32 offset_y);

// While a tab is dragged (state 1): the dock rectangle where a drop would land
// (a glow for docking zones, an outline for a strip), the five-zone compass over
// the target panel unless the drop goes into a strip, and the ghost of the tab
// under the pointer with its picture or badge. Nothing while the tab is
// reordered within its own strip.
void workspace_draw_drag_overlay(Workspace *ws, const ChromeStyle *style);
