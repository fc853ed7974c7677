// The product's WorkspaceHost: panes reach their ConptySession and
// TerminalSurface through it. The only file of the workspace that sees
// Windows types.
#include "terminal/conpty_session.h"
#include "terminal/proc_probe.h"
#include "workspace/workspace.h"

static u64 host_now_us(void) { return os_now_us(); }

static void host_close_async(ConptySession *session) { conpty_close_async(session, 0); }

static LONG host_load(volatile LONG *v) { return InterlockedCompareExchange(v, 0, 0); }

static void host_status(ConptySession *s, PaneSessionStatus *out) {
  out->running = host_load(&s->running) != 0;
  out->starting = host_load(&s->starting) != 0;
  out->closing = host_load(&s->closing) != 0;
  out->dehydrated = host_load(&s->dehydrated) != 0;
  out->proxied = s->proxied != 0;
  out->error_code = (u32)host_load(&s->error_code);
  out->error_text = s->error_text;
  out->remote_session_id = s->remote_session_id;
  out->remote_instance_id = s->remote_instance_id;
  out->process_id = s->proxied ? 0 : conpty_shell_process_id(s);
  out->input_us = s->last_input_us;
  out->input_writes = s->input_writes;
  out->input_line_open = host_load(&s->input_line_open) != 0;
  out->input_writes_at_output = s->input_writes_at_output;
  // Under Wine the process is the console shim, which ends with the shell's code.
  DWORD code = STILL_ACTIVE;
  if (!s->proxied && s->process && !out->running && !out->starting && GetExitCodeProcess(s->process, &code) &&
      code != STILL_ACTIVE) {
    out->exit_code_known = 1;
    out->exit_code = (u32)code;
  }
}

static b32 host_output_pending(ConptySession *s) {
  if (s->proxied) return 0;
  EnterCriticalSection(&s->output_lock);
  b32 pending = s->output_write != s->output_read_index;
  LeaveCriticalSection(&s->output_lock);
  return pending;
}

static ConptySession *host_remote_open(Arena *arena, u64 server_id, u64 session_id, u64 instance_id, String8 command,
                                       u32 cols, u32 rows, u32 *error_code, char *error_text, u32 error_capacity) {
  if (!remote_pane_hooks.open) {
    *error_code = PANE_ERROR_REMOTE;
    fmt_snprintf(error_text, (int)error_capacity, "%s", "Remote panes are not available in this build");
    return 0;
  }
  return remote_pane_hooks.open(arena, server_id, session_id, instance_id, command.str, command.size, cols, rows,
                                error_code, error_text, error_capacity);
}

static b32 host_probe(Arena *arena, ConptySession *s, PaneProcReading *out) {
  if (s->proxied) return 0;
  ProcTreeReading r = proc_read_tree(arena, s);
  if (!r.shell_pid) return 0;
  out->table_us = r.table_us;
  out->rest = r.rest;
  out->shell_pid = r.shell_pid;
  out->shell = r.shell;
  out->child_pid = r.child_pid;
  out->program = r.program;
  return 1;
}

static WorkspaceHost host_table_make(void) {
  WorkspaceHost t = {};
  t.now_us = host_now_us;
  t.conpty_spawn_async = conpty_spawn_async;
  // The pump writes only the terminal's own replies; under Wine they must not reach the console.
  t.conpty_write = conpty_write_report;
  t.conpty_read = conpty_read;
  t.conpty_resize = conpty_resize;
  t.conpty_close = conpty_close;
  t.conpty_close_wait = conpty_close_wait;
  t.conpty_close_async = host_close_async;
  t.conpty_dehydrate = conpty_dehydrate;
  t.conpty_rehydrate = conpty_rehydrate;
  t.conpty_dehydrate_poll = conpty_dehydrate_poll;
  t.conpty_refresh_snapshot = conpty_refresh_snapshot;
  t.conpty_status = host_status;
  t.conpty_output_pending = host_output_pending;
  t.conpty_wake_signal = conpty_wake_signal;
  t.conpty_probe = host_probe;
  t.process_folder = proc_current_directory;
  t.process_foreground_name = proc_foreground_name_of_pid;
  t.remote_pane_open = host_remote_open;
  workspace_host_bind_surfaces(&t);
  // The workspace's own pane duties; the window replaces this with the agent
  // monitor (app_agents_install), which does them and watches the agents too.
  t.agent_monitor_tick = workspace_monitor_panes;
  return t;
}

static WorkspaceHost host_table;

void workspace_host_install_terminal(void) {
  host_table = host_table_make();
  workspace_host_install(&host_table);
}
