// A pane whose process ended: kept with its last screen and one line naming the
// exit code when the end looks like a fault (a non-zero code, or an end soon
// after the start), closed as before when a long-lived shell was left cleanly.
// A kept pane waits for Enter (start its command again) or Esc (close it).
#include "workspace/workspace.h"

u64 workspace_quick_exit_us(void) {
  static u64 cached = 0;
  if (cached) return cached;
  u64 us = WORKSPACE_QUICK_EXIT_DEFAULT_US;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = os_get_env(scope.arena, "VELTO_QUICK_EXIT_SECONDS");
  u64 seconds = 0;
  b32 digits = text.size > 0 && text.size <= 4;
  for (u64 i = 0; digits && i < text.size; i += 1) {
    if (text.str[i] < '0' || text.str[i] > '9') digits = 0;
    else seconds = seconds * 10 + (u64)(text.str[i] - '0');
  }
  if (digits && seconds >= 1 && seconds <= 3600) us = seconds * 1000000ull;
  arena_scope_end(scope);
  cached = us;
  return us;
}

b32 pane_exit_is_kept(u64 started_us, u64 now_us, b32 code_known, u32 code, u64 quick_us) {
  if (code_known && code != 0) return 1;
  return started_us == 0 || now_us < started_us || now_us - started_us < quick_us;
}

String8 pane_exit_line(Arena *arena, u32 code) {
  if (code >= 0x80000000u) return str8_printf(arena, "[process exited with code %u (0x%08X)]", code, code);
  return str8_printf(arena, "[process exited with code %u]", code);
}

void workspace_pane_show_exit(Workspace *ws, Pane *pane, u32 code) {
  pane->start_state = PaneStart_Exited;
  pane->exit_shown = 1;
  pane->exit_code = code;
  WorkspaceHost *host = workspace_host();
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 line = pane_exit_line(scope.arena, code);
  log_printf("[pane.exit] pane=%u %.*s; kept with its last screen\n", pane->id, str8_varg(line));
  if (pane->surface && host->surface_feed_conpty) {
    String8 text = str8_printf(scope.arena, "\x1b[0m\r\n%.*s\r\n", str8_varg(line));
    host->surface_feed_conpty(pane->surface, text.str, text.size, 0, 0);
  }
  arena_scope_end(scope);
  ws->save_needed = 1;
}

void workspace_pane_restart(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || !pane->exit_shown) return;
  log_printf("[pane.exit] pane=%u started again\n", pane->id);
  pane->exit_shown = 0;
  pane->exit_code = 0;
  pane->start_state = PaneStart_NotStarted;
  workspace_start_pane(ws, pane_id);
}

void workspace_pane_dismiss_exit(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || !pane->exit_shown) return;
  log_printf("[pane.exit] pane=%u closed\n", pane->id);
  pane->exit_shown = 0;
  // The last pane stays as exited: the frame then ends its session as it does for
  // any last pane whose process ended.
  if (workspace_live_pane_count(ws) >= 2) workspace_close_pane_animated(ws, pane_id);
}
