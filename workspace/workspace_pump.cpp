// The per-frame pump: each pane's queued output goes into its terminal within
// the frame's budget, idle panes are suspended, the agent monitor runs, and
// start states follow the processes (exited panes close). Then, apart from it,
// the layout's drain: the panel and pane springs advance and closed panes leave.
#include "workspace/workspace.h"
#include "workspace/workspace_tabs.h"
#include <math.h>

// Shared by every workspace: the start of the next walk.
static u32 pump_rotation;

static PaneSessionStatus pane_session_status(Pane *pane) {
  PaneSessionStatus status = {};
  status.error_text = "";
  WorkspaceHost *host = workspace_host();
  if (pane->session && host->conpty_status) host->conpty_status(pane->session, &status);
  if (!status.error_text) status.error_text = "";
  return status;
}

// A restored pane shows its saved screen until its new process writes: then the
// saved lines go into the scrollback, still in view above the new output.
static void pane_meet_first_output(Pane *pane) {
  pane->restored_screen = 0;
  WorkspaceHost *host = workspace_host();
  if (!pane->surface || !host->surface_push_restored) return;
  u32 back = host->surface_push_restored(pane->surface);
  pane->smooth_scroll.position = pane->smooth_scroll.target = (f32)back;
  pane->smooth_scroll.velocity = 0;
  log_printf("[restore] pane %u: its saved screen stays in view above its new output (%u rows)\n", pane->id, back);
}

void pane_write_pty_hook(void *context, const u8 *bytes, u64 length) {
  Pane *pane = (Pane *)context;
  if (!pane || !pane->session || !bytes || !length) return;
  WorkspaceHost *host = workspace_host();
  PaneSessionStatus status = pane_session_status(pane);
  if (status.closing) return;
  if (status.dehydrated && host->conpty_rehydrate) host->conpty_rehydrate(pane->session);
  if (!host->conpty_write) return;
  while (length) {
    u32 chunk = length > 0x40000000u ? 0x40000000u : (u32)length;
    host->conpty_write(pane->session, bytes, chunk);
    bytes += chunk;
    length -= chunk;
  }
}

void *pane_preview_buffer(Pane *pane, u32 rows) {
  if (!pane->arena || rows == 0 || rows > PANE_PREVIEW_MAX_ROWS) return 0;
  if (!pane->preview_cells || pane->preview_capacity_rows < rows) {
    pane->preview_cells = push_array_no_zero(pane->arena, PaneGridCell, (u64)rows * PANE_PREVIEW_STRIDE);
    pane->preview_capacity_rows = rows;
  }
  return pane->preview_cells;
}

// A copy, not a pointer into the grid: the preview is read with its own
// stride, and outlives the terminal (a pane without one, a saved session).
void pane_capture_preview_cells(Pane *pane) {
  WorkspaceHost *host = workspace_host();
  PaneGridView grid = {};
  if (!pane->surface || !host->surface_grid || !host->surface_grid(pane->surface, &grid) || !grid.cells) return;
  if (grid.stride < grid.cols) return;
  u32 cols = clamp_of(1u, grid.cols, (u32)PANE_PREVIEW_STRIDE), rows = clamp_of(1u, grid.rows, (u32)PANE_PREVIEW_MAX_ROWS);
  b32 shows_text = 0;
  for (u32 r = 0; r < rows && !shows_text; r += 1) {
    for (u32 c = 0; c < cols; c += 1) {
      const PaneGridCell *cell = &grid.cells[(u64)r * grid.stride + c];
      b32 shows = cell->codepoint > 32 && !(cell->flags & (GridCell_SpacerTail | GridCell_Invisible));
      if (shows || cell->extra_count) {
        shows_text = 1;
        break;
      }
    }
  }
  if (!shows_text) return;
  PaneGridCell *copy = (PaneGridCell *)pane_preview_buffer(pane, rows);
  if (!copy) return;
  for (u32 r = 0; r < rows; r += 1) {
    memcpy(copy + (u64)r * PANE_PREVIEW_STRIDE, grid.cells + (u64)r * grid.stride, (u64)cols * sizeof(PaneGridCell));
  }
  pane->preview_cols = cols;
  pane->preview_rows = rows;
  pane->preview_captured = 1;
  pane->preview_from_terminal = 1;
  pane->preview_time_us = workspace_now_us();
}

static b32 pane_is_remote(Pane *pane, const PaneSessionStatus *status) { return pane->session && status->proxied; }

// Only a pane known to be at rest may be suspended: a process reading taken
// after its last output showed a shell at its prompt, or an idle agent alone
// in its tree. A quiet build, server or timer keeps running however long.
static b32 pane_at_rest(const Pane *pane, u64 active_us) {
  if (pane->rest_reading_us <= active_us) return 0;
  if (pane->rest == PaneRest_Prompt) return 1;
  b32 agent = pane->agent_kind >= 1 && pane->agent_kind <= 25;
  return pane->rest == PaneRest_LoneProgram && agent && pane->agent_state != 1;
}

// A pane whose process is still starting is not idle, however long the start
// took (shells wait for the window's first frame): suspended before its first
// output, it would show nothing until a key woke it.
// Input written to the program (keys, send-keys, a paste, a drop) is activity
// as its output is, whatever path wrote it: a line sent to a resting pane wakes
// its tree, which then stays awake until the program has read it and rested
// again for the whole limit.
b32 workspace_pane_sleep_due(Workspace *ws, Pane *pane, u64 now_us) {
  if (pane->id == ws->focused_pane_id || !pane->last_activity_us) return 0;
  u64 active_us = max_of(pane->last_activity_us, pane_session_status(pane).input_us);
  if (!pane_at_rest(pane, active_us) || pane->start_state == PaneStart_Starting) return 0;
  u64 idle_limit = pane->visible ? ws->idle_suspend_visible_us : ws->idle_suspend_hidden_us;
  return now_us > active_us && now_us - active_us > idle_limit;   // input may be newer than the frame's now
}

void workspace_tick(Workspace *ws, b32 foreground) {
  WorkspaceHost *host = workspace_host();
  Pane *focused = workspace_focused_pane(ws);
  if (foreground && focused && focused->visible && focused->session) {
    PaneSessionStatus status = pane_session_status(focused);
    if (status.proxied && host->conpty_refresh_snapshot) {
      host->conpty_refresh_snapshot(focused->session, focused->surface, 16666);
    }
  }
  b32 animating = workspace_is_animating(ws);
  u64 budget_start = workspace_now_us();
  u32 n = ws->pane_count;
  u32 start = n ? pump_rotation % n : 0;
  pump_rotation += 1;
  u8 buffer[PANE_READ_BUFFER_SIZE];
  b32 left_over = 0;
  for (u32 k = 0; k < n; k += 1) {
    Pane *pane = &ws->panes[(start + k) % n];
    if (!pane->surface || pane->closing) continue;
    b32 is_focused = pane->id == ws->focused_pane_id;
    if (animating && !is_focused && workspace_now_us() - budget_start > 3000) {
      left_over |= pane->session && host->conpty_output_pending && host->conpty_output_pending(pane->session);
      continue;
    }
    if (!pane->session) {
      if (!pane->preview_captured) pane_capture_preview_cells(pane);
      continue;
    }
    PaneSessionStatus status = pane_session_status(pane);
    if (pane_is_remote(pane, &status)) {
      if (foreground && pane->visible && !is_focused && host->conpty_refresh_snapshot) {
        host->conpty_refresh_snapshot(pane->session, pane->surface, 66666);
      }
      continue;
    }
    u32 fill = 0;
    while (fill < PANE_READ_BUFFER_SIZE && host->conpty_read) {
      u32 got = host->conpty_read(pane->session, buffer + fill, PANE_READ_BUFFER_SIZE - fill);
      if (got == 0) break;
      fill += got;
    }
    u64 now = workspace_now_us();
    if (fill == 0) {
      if (is_focused) {
        pane->last_activity_us = now;
        continue;
      }
      if (host->conpty_dehydrate_poll) host->conpty_dehydrate_poll(pane->session);
      status = pane_session_status(pane);
      if (!status.dehydrated && workspace_pane_sleep_due(ws, pane, now) && host->conpty_dehydrate &&
          host->conpty_dehydrate(pane->session)) {
        log_printf("[idle] pane %u at rest: its process tree sleeps until it is used\n", pane->id);
      }
      continue;
    }
    if (pane->restored_screen) pane_meet_first_output(pane);
    if (host->surface_feed_conpty) host->surface_feed_conpty(pane->surface, buffer, fill, pane_write_pty_hook, pane);
    pane->last_activity_us = now;
    if (fill == PANE_READ_BUFFER_SIZE) left_over |= !host->conpty_output_pending || host->conpty_output_pending(pane->session);
  }
  // Output that waits for the next frame must not wait for the next input event.
  if (left_over && host->conpty_wake_signal) host->conpty_wake_signal();
  u64 now = workspace_now_us();
  // Each workspace keeps its own time: background sessions are pumped first in
  // every frame, and one shared time would leave the visible one unmonitored.
  if (now - ws->last_monitor_us >= PANE_MONITOR_GAP_US && !animating) {
    ws->last_monitor_us = now;
    if (host->agent_monitor_tick) host->agent_monitor_tick(ws, 0);
  }
}

static f32 close_duration(Workspace *ws) {
  f32 d = ws->close_duration;
  return d < 0.08f ? 0.08f : d > 0.6f ? 0.6f : d;
}

static void approach_step_snap(SpringApproach *s, f32 dt, f32 eps) {
  spring_approach(s, dt);
  if (fabsf(s->value - s->target) < eps && fabsf(s->velocity) < eps) {
    s->value = s->target;
    s->velocity = 0;
  }
}

static void panel_step_visibility(Workspace *ws, Panel *panel, f32 dt) {
  Pane *zoomed = workspace_find_pane(ws, ws->zoomed_pane_id);
  f32 t = (!zoomed || zoomed->panel_id == panel->id) ? 1.f : 0.f;
  SpringApproach *v = &panel->visibility;
  if (!ws->panel_animations) {
    v->value = v->target = t;
    v->velocity = 0;
  } else if (!panel->closing) {
    v->target = t;
    approach_step_snap(v, dt, 0.005f);
  } else {
    f32 d = close_duration(ws);
    panel->close_progress = min_of(1.f, panel->close_progress + max_of(dt, 0.f) / d);
    v->velocity = 0;
    f32 left = 1 - panel->close_progress;
    v->value = left * left * panel->close_visibility_start;
    SpringApproach zoom = {panel->zoom.position, panel->zoom.target, panel->zoom.velocity, (6 / d) * (6 / d)};
    spring_approach(&zoom, dt);
    panel->zoom.position = zoom.value;
    panel->zoom.velocity = zoom.velocity;
    panel->zoom.stiffness = (6 / d) * (6 / d);
    panel->zoom.damping = 12 / d;
  }
}

static void pane_step_springs(Workspace *ws, Pane *pane, f32 dt) {
  if (!ws->panel_animations) {
    pane->opacity.value = pane->opacity.target;
    pane->tab_width.value = pane->tab_width.target;
    pane->tab_opacity.value = pane->tab_opacity.target;
    pane->opacity.velocity = pane->tab_width.velocity = pane->tab_opacity.velocity = 0;
  } else if (!pane->closing) {
    approach_step_snap(&pane->opacity, dt, 0.005f);
    approach_step_snap(&pane->tab_width, dt, 0.5f);
    approach_step_snap(&pane->tab_opacity, dt, 0.005f);
  } else {
    f32 old = pane->close_progress;
    pane->close_progress = min_of(1.f, old + max_of(dt, 0.f) / close_duration(ws));
    Panel *panel = workspace_find_panel(ws, pane->panel_id);
    if (!(panel && panel->closing)) {
      pane->tab_width.target = 0;
      pane->tab_width.velocity = 0;
      f32 k = old >= 1 ? 0.f : (1 - pane->close_progress) / (1 - old);
      pane->opacity.value *= k;
      pane->tab_width.value *= k;
      pane->tab_opacity.value *= k;
      pane->opacity.velocity = 0;
      pane->tab_opacity.velocity = 0;
    }
  }
  spring_step(&pane->smooth_scroll, dt);
  Spring *slot = &pane->tab_slot.offset;
  if (ws->panel_animations) {
    SpringApproach a = {slot->position, slot->target, slot->velocity, slot->stiffness};
    spring_approach(&a, dt);
    slot->position = a.value;
    slot->velocity = a.velocity;
  } else {
    slot->position = 0;
    slot->velocity = 0;
  }
}

static void spring_snap_to_target(Spring *s) {
  s->position = s->target;
  s->velocity = 0;
}

// The start state of every pane follows its process: started, failed, exited
// (kept with its exit line, kept as the last pane, or closed once its output is
// drained), or a remote pane whose server dropped it.
static void workspace_follow_processes(Workspace *ws) {
  WorkspaceHost *host = workspace_host();
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    u32 id = pane->id;
    PaneSessionStatus status = pane_session_status(pane);
    b32 remote = pane->remote_server_id != 0 || status.proxied;
    if (pane->start_state == PaneStart_Starting && pane->session) {
      if (status.running) {
        pane->start_state = PaneStart_Running;
        pane->last_activity_us = workspace_now_us();   // idle time counts from the process's start
        pane->retry_count = 0;
        pane->remote_lost = 0;
        pane->remote_lost_attempts = 0;
      } else if (!status.starting) {
        pane->start_state = PaneStart_Failed;
        pane->error_code = status.error_code;
        fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s",
                     status.error_text[0] ? status.error_text : "Terminal process could not be started");
        if (remote) pane->next_retry_us = workspace_now_us() + 2000000;
      }
    } else if (pane->start_state == PaneStart_Running && pane->session && !status.running && !status.starting &&
               !pane->closing) {
      if (!remote) {
        b32 pending = host->conpty_output_pending && host->conpty_output_pending(pane->session);
        if (pending) continue;
        if (pane_exit_is_kept(pane->started_us, workspace_now_us(), status.exit_code_known, status.exit_code,
                              workspace_quick_exit_us())) {
          workspace_pane_show_exit(ws, pane, status.exit_code_known ? status.exit_code : 0);
        } else if (ws->pane_count < 2) {
          pane->start_state = PaneStart_Exited;
        } else {
          workspace_close_pane_animated(ws, id);
          // A pane removed at once leaves the next one at this index.
          if (i >= ws->pane_count || ws->panes[i].id != id) i -= 1;
        }
      } else {
        pane->remote_session_id = status.remote_session_id;
        pane->remote_instance_id = status.remote_instance_id;
        char text[PANE_ERROR_TEXT_SIZE];
        fmt_snprintf(text, sizeof(text), "%s", status.error_text);
        if (host->conpty_close_async) host->conpty_close_async(pane->session);
        pane->session = 0;
        pane->start_state = PaneStart_Failed;
        pane->error_code = PANE_ERROR_REMOTE;
        pane->remote_lost = 1;   // was running: the screen it had stays until the reattach
        pane->remote_lost_attempts = 0;
        pane->next_retry_us = workspace_now_us() + 2000000;
        fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s",
                     text[0] ? text : "Remote server disconnected; retry attach");
      }
    }
  }
}

void workspace_pump(Workspace *ws) {
  u64 t0 = workspace_now_us();
  workspace_tick(ws, 1);
  u64 took = workspace_now_us() - t0;
  if (took > 2000 && log_is_enabled()) {
    log_printf("[layout.drain] duration=%.3f ms panes=%u\n", took / 1000.0, ws->pane_count);
  }
  workspace_follow_processes(ws);
}

// The dock rectangle of a tab drag follows the drop zone on four springs.
static void tab_drag_step_dock(TabDragState *drag, f32 dt) {
  if (drag->state != 1 || drag->zone == DockZone_None) return;
  f32 edges[4] = {drag->dock.x0, drag->dock.y0, drag->dock.x1, drag->dock.y1};
  for (u32 i = 0; i < 4; i += 1) {
    Spring *s = &drag->dock_springs[i];
    s->target = edges[i];
    if (!drag->dock_springs_init) {
      s->position = edges[i];
      s->velocity = 0;
      s->stiffness = 260;
      s->damping = 22;
    }
    if (drag->zone == DockZone_Strip) spring_snap_to_target(s);
    else spring_step(s, dt);
  }
  drag->dock_springs_init = 1;
}

void workspace_layout_drain(Workspace *ws, f32 dt) {
  if (ws->quake_animation) spring_step(&ws->quake, dt);
  else spring_snap_to_target(&ws->quake);
  tab_drag_step_dock(&ws->tab_drag, dt);
  for (u32 i = 0; i < ws->panel_count; i += 1) panel_step_visibility(ws, &ws->panels[i], dt);
  for (u32 i = 0; i < ws->pane_count; i += 1) pane_step_springs(ws, &ws->panes[i], dt);
  // Closing panes whose animation ended leave.
  for (u32 i = 0; i < ws->pane_count;) {
    Pane *pane = &ws->panes[i];
    if (pane->closing && (!ws->panel_animations || pane->close_progress >= 0.9999f)) {
      u32 id = pane->id;
      workspace_close_pane(ws, id);
      if (i < ws->pane_count && ws->panes[i].id != id) continue;
    }
    i += 1;
  }
}

static void approach_snap(SpringApproach *s) {
  s->value = s->target;
  s->velocity = 0;
}

static void spring2_snap(Spring2 *s) {
  s->position_x = s->target_x;
  s->position_y = s->target_y;
  s->velocity_x = s->velocity_y = 0;
}

void workspace_rest(Workspace *ws) {
  // A drag left running here would never see its button's release, which goes
  // to the workspace shown.
  workspace_drag_reset(ws);
  spring_snap_to_target(&ws->quake);
  spring_snap_to_target(&ws->column_scroll);
  Pane *zoomed = workspace_find_pane(ws, ws->zoomed_pane_id);
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (!panel->closing) panel->visibility.target = (!zoomed || zoomed->panel_id == panel->id) ? 1.f : 0.f;
    approach_snap(&panel->visibility);
    spring2_snap(&panel->position);
    spring2_snap(&panel->size);
    spring_snap_to_target(&panel->zoom);
  }
  for (u32 i = 0; i < ws->pane_count;) {
    Pane *pane = &ws->panes[i];
    if (pane->closing) {
      u32 id = pane->id;
      workspace_close_pane(ws, id);
      if (i < ws->pane_count && ws->panes[i].id != id) continue;
      i += 1;
      continue;
    }
    approach_snap(&pane->opacity);
    approach_snap(&pane->tab_width);
    approach_snap(&pane->tab_opacity);
    spring_snap_to_target(&pane->smooth_scroll);
    spring_snap_to_target(&pane->tab_slot.offset);
    for (u32 k = 0; k < PANE_PARTICLES; k += 1) pane->particles[k].life = 0;
    i += 1;
  }
}
