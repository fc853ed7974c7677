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

void agent_monitor_tick(Workspace *ws, u32 flags);
// The agent duties alone (the pane duties already ran); `now_us` is the tick's time.
void agent_monitor_panes(Workspace *ws, u64 now_us);
// True when the pane's tab is the active tab of the active panel.
b32 agent_pane_in_view(Workspace *ws, Pane *pane);
