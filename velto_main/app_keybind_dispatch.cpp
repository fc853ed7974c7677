// Key presses that no overlay took become commands through the binding table.
#include "velto_main/app_pane.h"
#include "app/app_keybindings.h"
#include <math.h>

// Returns 1 when the press is used up, even if there was no session or tab to move to, and 0 when
// it is unbound. The fixed Alt+digit and Ctrl+Tab chords are tested first, so a table row for them
// is never reached.
b32 keybind_dispatch(WindowEvent *e) {
  if (e->kind != WindowEventKind_Press) return 0;
  AppState *app = app_state;
  if (keybind_table.count == 0) {
    keybind_set_defaults(&keybind_table);
    keybind_load();
  }
  // Other modifier bits are dropped so they cannot spoil the exact comparisons below.
  u32 m = e->modifiers & (KeyMod_Ctrl | KeyMod_Shift | KeyMod_Alt);
  u32 k = e->key;
  SessionManager *mgr = app->sessions;
  Workspace *ws = app->workspace;
  // Alt+1..9 jumps to a session.
  if (m == KeyMod_Alt && k >= Key_1 && k <= Key_9) {
    u32 index = k - Key_1;
    if (mgr && index < mgr->count) {
      // A slide direction already set is kept; otherwise position decides, so going from session 2
      // to 0 gives -1.
      f32 dir = fabsf(mgr->slide_dir) >= 0.01f ? mgr->slide_dir : (index < mgr->active ? -1.0f : 1.0f);
      session_switch(mgr, index, dir);
      app_follow_active_session(app);
    }
    return 1;
  }
  // Ctrl+Tab and Ctrl+Shift+Tab cycle the tabs of the active panel.
  if ((m == KeyMod_Ctrl || m == (KeyMod_Ctrl | KeyMod_Shift)) && k == Key_Tab) {
    Panel *panel = ws ? workspace_active_panel(ws) : 0;
    if (panel && panel->pane_count > 1) {
      u32 n = panel->pane_count;
      // Adding n before subtracting keeps the unsigned value from wrapping: tab 0 of 3 steps back
      // to (0 + 3 - 1) % 3 = 2.
      u32 next = (m & KeyMod_Shift) ? (panel->active_tab + n - 1) % n : (panel->active_tab + 1) % n;
      workspace_focus_pane(ws, panel->id, panel->pane_ids[next]);
    }
    return 1;
  }
  KeyBinding *row = keybind_find(&keybind_table, m, k);
  if (!row) return 0;
  if (row->command == Cmd_Tab_Close) {
    u64 now = e->timestamp_us ? e->timestamp_us : app_now_us();
    if (ws && keybind_tab_close_allowed(&ws->close_key_repeat[0], &ws->close_key_repeat[1], e->is_repeat, now)) cmd_execute(Cmd_Tab_Close);
    return 1;
  }
  if (ws) ws->close_key_repeat[0] = 0;
  // Set before the command runs, so the direction is already in place when it executes.
  if (mgr && row->command == Cmd_Session_Next) mgr->slide_dir = 1;
  if (mgr && row->command == Cmd_Session_Prev) mgr->slide_dir = -1;
  cmd_execute(row->command);
  return 1;
}
