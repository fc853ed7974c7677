// Per pane: detection, the state machine with its 600 ms grace, alerts for the
// agents the user is not looking at, bells and notifications of every pane.
// State changes and alerts are also run-log lines.
#include "agents/agent_monitor.h"
#include "terminal/surface.h"
#include <math.h>

// Runs one monitoring round over the panes of a workspace. For each pane with a surface it reads
// the last rows, updates the agent kind, classifies the raw state, steps the stored state and
// raises alerts, in that order, since each step uses the result of the one before. What must last
// between rounds, such as the kind, the state and the start of an idle spell, lives in the Pane;
// texts made during a round live on a scratch arena released at its end. The query stored here
// tells which workspace the window shows.
static AgentScreenQuery *agent_screen_query;

// Without a query the window test is left out, and a pane counts as in view by the workspace
// layout alone.
void agent_monitor_set_screen(AgentScreenQuery *query) { agent_screen_query = query; }

b32 agent_pane_in_view(const AgentScreen *screen, Workspace *ws, Pane *pane) {
  // A null screen skips this test. Otherwise the window must be shown and be drawing this very
  // workspace.
  if (screen && (screen->window != AgentWindow_Shown || screen->drawn != ws)) return 0;
  // Another zoomed pane hides this one, but only while it still exists; a leftover id of a closed
  // pane is ignored.
  if (ws->zoomed_pane_id && ws->zoomed_pane_id != pane->id && workspace_find_pane(ws, ws->zoomed_pane_id)) return 0;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  // The active tab is checked against the pane count before it is used as an index below.
  if (!panel || !panel->active || panel->active_tab >= panel->pane_count) return 0;
  return panel->pane_ids[panel->active_tab] == pane->id;
}

// Pane ids are per session: every line names the session too.
static void agent_alert_log(const char *what, Workspace *ws, Pane *pane, u32 kind, u32 agent, u32 id) {
  log_printf("[agents] %s pane=%u kind=%u agent=%.*s id=%u session=%u\n", what, pane->id, kind,
             str8_varg(agent_kind_display_name(agent)), id, ws->session_id);
}

static u32 agent_push(Workspace *ws, Pane *pane, AlertKind kind, AgentKind agent, String8 title, String8 body, u64 now) {
  // The store is used without a null test here: agent_monitor_panes calls agent_raise only when
  // the workspace has one.
  u32 id = alert_push(ws->alerts, ws->session_id, pane->panel_id, pane->id, kind, agent, title, body, now);
  agent_alert_log("alert", ws, pane, kind, agent, id);
  return id;
}

static void agent_detect(Workspace *ws, Pane *pane, String8 screen, u64 now, Arena *scratch) {
  String8 program = str8((u8 *)pane->program, pane->program_len);
  String8 title = str8((u8 *)pane->terminal_title, pane->terminal_title_len);
  AgentKind k = agent_detect_kind(program, title, screen);
  u32 before = pane->agent_kind;
  // Only the step from no agent to an agent sets the detection time, which the settle delay in
  // agent_raise measures from. A direct change from one agent to another keeps the old time.
  if (pane->agent_kind == 0) {
    pane->agent_kind = k;
    if (k) pane->agent_detected_us = now;
  } else if (k != 0 || pane->agent_kind == AgentKind_Build) {
    pane->agent_kind = k;
  } else if (pane_program_is_shell(program)) {
    // The agent quit to its shell; its own screen may still show its text.
    pane->agent_kind = 0;
    String8 stripped = pane_command_strip_wrapper(scratch, pane->command);
    // The pane outlives this round and the scratch arena does not, so the command it keeps is
    // copied to the pane's own arena.
    if (stripped.size && pane->arena) pane->command = str8_copy(pane->arena, stripped);
  }
  if (pane->agent_kind != before) {
    log_printf("[agents] pane=%u agent %.*s -> %.*s session=%u\n", pane->id, str8_varg(agent_kind_display_name(before)),
               str8_varg(agent_kind_display_name(pane->agent_kind)), ws->session_id);
    pane_update_auto_title(pane);
  }
}

static AgentState agent_step_state(Workspace *ws, Pane *pane, AgentState raw, b32 in_view, u64 now) {
  AgentState prev = pane->agent_state, next = raw;
  if (prev == AgentState_Working && raw == AgentState_Idle) {
    // Zero means no idle spell is being timed, so only the first idle round sets the start.
    if (!pane->agent_idle_since_us) pane->agent_idle_since_us = now;
    // With the 600 ms grace, idle since 1,000,000 us still reads Working at 1,500,000 and ends at
    // 1,600,000. It then becomes Idle if the user is looking, and Finished if not.
    next = now - pane->agent_idle_since_us < AGENT_IDLE_GRACE_US ? AgentState_Working
           : in_view                                             ? AgentState_Idle
                                                                 : AgentState_Finished;
  } else {
    // Any other combination drops the timer, so an agent that resumes work within the grace gets a
    // full one next time.
    pane->agent_idle_since_us = 0;
    if (prev == AgentState_Finished && raw == AgentState_Idle) {
      // Finished is held although the raw state is idle, until the pane comes into view; only then
      // are its alert count and dot cleared.
      next = in_view ? AgentState_Idle : AgentState_Finished;
      if (in_view) {
        pane->alert_count = 0;
        pane->agent_attention = 0;
      }
    }
  }
  if (next != prev) {
    pane->agent_prev_state = prev;
    pane->agent_state = next;
    pane->agent_changed_us = now;
    log_printf("[agents] pane=%u state %u -> %u%s session=%u\n", pane->id, prev, next, in_view ? " in view" : "",
               ws->session_id);
  }
  return next;
}

static String8 pane_folder(Pane *pane) {
  // The folder last reported by the pane is preferred; the start folder serves until there is one.
  if (pane->cwd_len) return str8((u8 *)pane->cwd, pane->cwd_len);
  return pane->start_dir;
}

// A folder from the pane's OSC 7 report may be a file URL; git wants a path.
static String8 agent_git_folder(Arena *arena, String8 folder) {
  if (folder.size >= 7 && str8_matches(str8_prefix(folder, 7), str8_lit("file://"), StringMatchFlag_CaseInsensitive)) {
    String8 rest = str8_skip(folder, 7);
    u64 slash = str8_find(rest, 0, str8_lit("/"), 0);
    rest = str8_skip(rest, slash);
    // "/C:/x" is a Windows path.
    if (rest.size >= 3 && rest.str[0] == '/' && rest.str[2] == ':') rest = str8_skip(rest, 1);
    folder = str8_copy(arena, rest);
  }
  return folder;
}

static void agent_raise(Workspace *ws, Pane *pane, AgentKind agent, u32 before_state, String8 screen, u64 now, b32 in_view,
                        Arena *scratch) {
  String8 title = pane->display_title;
  // An agent alert needs a state change in this round, a pane out of view and an agent known long
  // enough for its start-up to settle. The comparison with now comes first because the unsigned
  // subtraction would wrap for a later detection time.
  if (agent && pane->agent_detected_us <= now && now - pane->agent_detected_us >= AGENT_ALERT_SETTLE_US && !in_view &&
      pane->agent_state != before_state) {
    u32 id = 0;
    if (pane->agent_state == AgentState_NeedsAttention) {
      pane->alert_count += 1;
      String8 body = agent_question_summary(scratch, screen);
      if (!body.size) body = str8_printf(scratch, "%.*s waiting for input", str8_varg(agent_kind_display_name(agent)));
      id = agent_push(ws, pane, AlertKind_Waiting, agent, title, body, now);
    } else if (before_state == AgentState_Working &&
               (pane->agent_state == AgentState_Finished || pane->agent_state == AgentState_Idle)) {
      pane->alert_count += 1;
      String8 body = agent_question_summary(scratch, screen);
      if (!body.size) body = str8_printf(scratch, "%.*s finished work", str8_varg(agent_kind_display_name(agent)));
      id = agent_push(ws, pane, AlertKind_Finished, agent, title, body, now);
    }
    // The tab keeps its dot until the user looks, even when the agent goes idle.
    if (id) pane->agent_attention = 1;
    String8 folder = agent_git_folder(scratch, pane_folder(pane));
    // An id of 0 means no alert was pushed, for instance on a change to Working, so there is
    // nothing to attach folder changes to.
    if (id && folder.size) alert_store_request_changes(ws->alerts, id, folder);
  }
  TerminalSurface *surface = pane->surface;
  SurfaceVt *vt = surface->vt;
  if (!vt) return;
  if (vt->bell_flag) {
    // The flag is cleared as it is read, so one ring gives one alert. Bells and notifications
    // ignore view, settle time and state, and are raised for panes without an agent too.
    vt->bell_flag = 0;
    pane->alert_count += 1;
    agent_push(ws, pane, AlertKind_Bell, pane->agent_kind, title, str8_lit("Bell triggered"), now);
  }
  if (vt->notify_flag) {
    String8 n_title = str8((u8 *)vt->notify_title, vt->notify_title_length);
    String8 n_body = str8((u8 *)vt->notify_body, vt->notify_body_length);
    vt->notify_flag = 0;
    pane->alert_count += 1;
    // A notification without a title of its own takes the pane's display title.
    agent_push(ws, pane, AlertKind_Notification, pane->agent_kind, n_title.size ? n_title : title, n_body, now);
  }
}

void agent_monitor_panes(Workspace *ws, u64 now) {
  AgentScreen screen = agent_screen_query ? agent_screen_query() : AgentScreen{};
  // One answer of the query serves the whole round, so the panes are judged against the same
  // window state.
  const AgentScreen *seen = agent_screen_query ? &screen : 0;
  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    TerminalSurface *surface = (TerminalSurface *)pane->surface;
    if (surface) {
      SurfaceVt *vt = surface->vt;
      pane->agent_byte = vt ? (u8)vt->progress_value : 255;
      pane->progress_state = vt ? vt->progress_state : 0;
      String8 screen = surface_tail_text(scratch.arena, surface, 8);
      AgentKind before_agent = pane->agent_kind;
      agent_detect(ws, pane, screen, now, scratch.arena);
      // If detection has just cleared the kind, the earlier one still stands for the agent in this
      // round's alert test.
      AgentKind agent = pane->agent_kind ? pane->agent_kind : before_agent;
      b32 in_view = agent_pane_in_view(seen, ws, pane);
      String8 title = str8((u8 *)pane->terminal_title, pane->terminal_title_len);
      AgentState raw = agent_classify_state(pane->agent_kind, title, screen, pane->agent_byte, pane->progress_state);
      // Has to be read before agent_step_state overwrites it; agent_raise compares the two to find
      // a change.
      u32 before_state = pane->agent_state;
      agent_step_state(ws, pane, raw, in_view, now);
      if (ws->alerts) agent_raise(ws, pane, agent, before_state, screen, now, in_view, scratch.arena);
    }
  }
  scratch_end(scratch);
}

void agent_monitor_tick(Workspace *ws, u32 flags) {
  if (!ws) return;
  alert_store_adopt_changes(ws->alerts);
  workspace_monitor_panes(ws, flags);
  // The clock is read once, after the workspace's own pane pass, so timers and alerts of all panes
  // in the round share one time.
  agent_monitor_panes(ws, workspace_now_us());
}
