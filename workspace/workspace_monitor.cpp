// The pane monitor: what a pane shows reaches its record. Every run copies each
// pane's terminal title and the folder its shell reported (OSC 7); one pane per
// run, each at most once a second, gets its process tree read: the program in
// front, the folder when no OSC 7 names it, and whether the pane is at rest.
#include "terminal/proc_pick.h"
#include "workspace/workspace.h"

// Sets a pane text field; true when it changed.
static b32 pane_field_set(char *field, u32 *length, u32 capacity, String8 text) {
  u32 n = (u32)min_of(text.size, (u64)capacity);
  if (n == *length && (n == 0 || memcmp(field, text.str, n) == 0)) return 0;
  if (n) memmove(field, text.str, n);
  field[n] = 0;
  *length = n;
  return 1;
}

static b32 pane_title_field_set(char *field, u32 *length, String8 text) {
  char clean[PANE_TITLE_MAX + 1];
  String8 copy = pane_title_copy(clean, text);
  return pane_field_set(field, length, PANE_TITLE_MAX, copy);
}

// Folder order: the shell's OSC 7 report, a running child's folder, then the
// shell's own folder and the prompt line. cmd moves its process's folder on cd,
// so there the shell's folder is exact and ranks above the screen, whose prompt
// rows may be old ones or a batch file's question. PowerShell's cd does not, so
// for other shells the prompt line ranks above the process folder. A child's
// folder is read once (a read costs wineserver round trips under Wine); empty
// keeps the pane's folder.
static String8 pane_probe_folder(Arena *arena, Pane *pane, const PaneProcReading *reading) {
  WorkspaceHost *host = workspace_host();
  if (reading->child_pid && reading->child_pid == pane->folder_child_pid) return str8_empty();
  String8 folder = str8_empty();
  if (reading->child_pid && host->process_folder) folder = host->process_folder(arena, reading->child_pid);
  pane->folder_child_pid = folder.size ? reading->child_pid : 0;
  b32 shell_exact = proc_shell_cd_moves_folder(reading->shell);
  b32 shell_readable = reading->shell_pid && host->process_folder;
  if (folder.size == 0 && shell_exact && shell_readable) folder = host->process_folder(arena, reading->shell_pid);
  if (folder.size == 0) folder = pane_prompt_cwd(arena, pane->surface);
  if (folder.size == 0 && !shell_exact && shell_readable) folder = host->process_folder(arena, reading->shell_pid);
  return folder;
}

// Reads the pane's process tree; true when a field changed.
static b32 pane_probe(Arena *arena, Pane *pane, b32 has_osc7, u64 now) {
  WorkspaceHost *host = workspace_host();
  pane->program_probe_us = now;
  PaneProcReading reading = {};
  reading.program = str8_empty();
  reading.shell = str8_empty();
  if (!host->conpty_probe || !host->conpty_probe(arena, pane->session, &reading)) return 0;
  b32 changed = pane_title_field_set(pane->program, &pane->program_len, reading.program);
  u32 rest = PaneRest_None;
  if (reading.rest == ProcRest_ShellsOnly && pane_cursor_on_prompt(pane->surface)) rest = PaneRest_Prompt;
  if (reading.rest == ProcRest_LoneProgram) rest = PaneRest_LoneProgram;
  pane->rest = rest;
  pane->rest_reading_us = reading.table_us;
  if (!has_osc7) {
    String8 folder = pane_probe_folder(arena, pane, &reading);
    if (folder.size) changed |= pane_field_set(pane->cwd, &pane->cwd_len, PANE_CWD_MAX, folder);
  }
  return changed;
}

static b32 pane_is_local(Pane *pane) {
  WorkspaceHost *host = workspace_host();
  if (!pane->session || pane->closing || pane->remote_server_id) return 0;
  PaneSessionStatus status = {};
  status.error_text = "";
  if (host->conpty_status) host->conpty_status(pane->session, &status);
  return !status.proxied && !status.closing;
}

void workspace_monitor_panes(Workspace *ws, u32 flags) {
  (void)flags;
  if (!ws) return;
  WorkspaceHost *host = workspace_host();
  u64 now = workspace_now_us();
  // The pane whose process tree was read longest ago, once a second at most.
  Pane *due = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (!pane->surface || !pane_is_local(pane) || now - pane->program_probe_us < PANE_PROBE_INTERVAL_US) continue;
    if (!due || pane->program_probe_us < due->program_probe_us) due = pane;
  }
  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (!pane->surface) continue;
    String8 title = host->surface_title ? host->surface_title(pane->surface) : str8_empty();
    String8 osc7 = host->surface_pwd ? host->surface_pwd(pane->surface) : str8_empty();
    b32 changed = pane_title_field_set(pane->terminal_title, &pane->terminal_title_len, title);
    if (osc7.size) changed |= pane_field_set(pane->cwd, &pane->cwd_len, PANE_CWD_MAX, osc7);
    if (pane == due) changed |= pane_probe(scratch.arena, pane, osc7.size != 0, now);
    // The frame sees a new display title in what it compares before painting.
    if (changed) pane_update_auto_title(pane);
    pane_tab_update(ws, pane);
  }
  scratch_end(scratch);
}

u64 workspace_monitor_due_us(Workspace *ws) {
  u64 due = 0;
  for (u32 i = 0; ws && i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (!pane->surface || !pane_is_local(pane)) continue;
    u64 at = pane->program_probe_us + PANE_PROBE_INTERVAL_US;
    if (!due || at < due) due = at;
  }
  return due ? max_of(due, ws->last_monitor_us + PANE_MONITOR_GAP_US) : 0;
}
