// Key presses that no overlay took become commands through the binding table.
#include "velto_main/app_pane.h"
#include "app/app_keybindings.h"
#include <math.h>

// Tab_Close on auto-repeat: nothing for the first 120 ms after the press, then
// one close every 100 ms, shrinking to every 50 ms by 0.72 s. The three values
// live in the workspace: armed flag, press time and last run time.

static b32 keybind_tab_close_allowed(Workspace *ws, b32 repeat, u64 now) {
  u64 *press = &ws->close_key_repeat[0];
  u64 *last = &ws->close_key_repeat[1];
  if (!repeat) {
    *press = now ? now : 1;
    *last = now;
    return 1;
  }
  if (!*press || now < *last) return 0;
  u64 since_press = now - *press;
  if (since_press < 120000) return 0;
  f32 t = (f32)(since_press - 120000) / 600000.0f;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  f32 interval = 100000.0f - 50000.0f * t;
  if ((f32)(now - *last) < interval) return 0;
  *last = now;
  return 1;
}

b32 keybind_dispatch(WindowEvent *e) {
  if (e->kind != WindowEventKind_Press) return 0;
  AppState *app = app_state;
  if (keybind_table.count == 0) {
    keybind_set_defaults(&keybind_table);
    keybind_load();
  }
  u32 m = e->modifiers & (KeyMod_Ctrl | KeyMod_Shift | KeyMod_Alt);
  u32 k = e->key;
  SessionManager *mgr = app->sessions;
  Workspace *ws = app->workspace;
  // Alt+1..9 jumps to a session.
  if (m == KeyMod_Alt && k >= Key_1 && k <= Key_9) {
    u32 index = k - Key_1;
    if (mgr && index < mgr->count) {
      f32 dir = fabsf(mgr->slide_dir) >= 0.01f ? mgr->slide_dir : (index < mgr->active ? -1.0f : 1.0f);
      session_switch(mgr, index, dir);
    }
    return 1;
  }
  // Ctrl+Tab and Ctrl+Shift+Tab cycle the tabs of the active panel.
  if ((m == KeyMod_Ctrl || m == (KeyMod_Ctrl | KeyMod_Shift)) && k == Key_Tab) {
    Panel *panel = ws ? workspace_active_panel(ws) : 0;
    if (panel && panel->pane_count > 1) {
      u32 n = panel->pane_count;
      u32 next = (m & KeyMod_Shift) ? (panel->active_tab + n - 1) % n : (panel->active_tab + 1) % n;
      workspace_focus_pane(ws, panel->id, panel->pane_ids[next]);
    }
    return 1;
  }
  KeyBinding *row = keybind_find(&keybind_table, m, k);
  if (!row) return 0;
  if (row->command == Cmd_Tab_Close) {
    if (ws && keybind_tab_close_allowed(ws, e->is_repeat, e->timestamp_us ? e->timestamp_us : app_now_us())) cmd_execute(Cmd_Tab_Close);
    return 1;
  }
  if (ws) ws->close_key_repeat[0] = 0;
  if (mgr && row->command == Cmd_Session_Next) mgr->slide_dir = 1;
  if (mgr && row->command == Cmd_Session_Prev) mgr->slide_dir = -1;
  cmd_execute(row->command);
  return 1;
}
