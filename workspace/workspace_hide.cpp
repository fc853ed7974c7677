// What hiding the window to the tray does to a workspace's panes: every screen
// is kept as a preview, and the local panes that the pump's idle rule would
// put to sleep are put to sleep now. Panes with recent output (builds,
// servers), a working agent or the focus keep running; panes of the session
// daemon or of a remote host are not touched.
#include "workspace/workspace.h"

u32 workspace_hide_sleep(Workspace *ws, u64 now_us) {
  WorkspaceHost *host = workspace_host();
  u32 slept = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    pane_capture_preview_cells(pane);
    if (!pane->session || !host->conpty_status) continue;
    PaneSessionStatus status = {};
    host->conpty_status(pane->session, &status);
    if (status.proxied) continue;
    if (host->conpty_dehydrate_poll) host->conpty_dehydrate_poll(pane->session);
    host->conpty_status(pane->session, &status);
    if (status.dehydrated || !workspace_pane_sleep_due(ws, pane, now_us) || !host->conpty_dehydrate) continue;
    slept += host->conpty_dehydrate(pane->session) ? 1 : 0;
  }
  return slept;
}
