// The agent duties of the pane monitor: each pane's agent and its state, the
// alerts of waiting and finished agents, bells and terminal notifications
// (tab widths are the workspace monitor's). Runs on the UI thread through the workspace
// host's monitor hook, after the pane duties (title, folder, program).
#pragma once
#include "agents/alert_store.h"
#include "workspace/workspace.h"

enum : u64 {
  AGENT_IDLE_GRACE_US = 600000,      // a working agent's quiet before it counts as stopped
  AGENT_ALERT_SETTLE_US = 3000000,   // no waiting or finished alert this soon after detection
};

// What the user can see: the workspace the window draws (the shown session's)
// and whether the window itself is on screen. A pane of any other workspace, or
// of any workspace while the window sits in the tray or is minimised, is out of view.
enum AgentWindowState : u32 { AgentWindow_Shown = 0, AgentWindow_Tray = 1, AgentWindow_Minimised = 2 };
struct AgentScreen {
  Workspace *drawn;
  u32 window;                        // AgentWindowState
};
typedef AgentScreen AgentScreenQuery(void);
// The window installs its answer; without one every workspace counts as drawn in a shown window.
void agent_monitor_set_screen(AgentScreenQuery *query);

void agent_monitor_tick(Workspace *ws, u32 flags);
// The agent duties alone (the pane duties already ran); `now_us` is the tick's time.
void agent_monitor_panes(Workspace *ws, u64 now_us);
// True when the user can see the pane: its workspace is the one drawn in a
// shown window, it is the active tab of the active panel, and no other pane is zoomed over it.
b32 agent_pane_in_view(const AgentScreen *screen, Workspace *ws, Pane *pane);
