// Pane creation and the start, restart and retry of pane processes.
#include "workspace/workspace.h"
#include <math.h>

// Builds pane records and takes their processes through the start states. workspace_add_pane makes
// a local pane, starts it at once and focuses it; workspace_spawn_pane accepts a given id, may
// make a remote pane and may leave it NotStarted. Both work out the grid size first, since the
// surface and the process are created with it. workspace_start_pane starts a pane that is
// NotStarted, and workspace_remote_reconnect_tick sends failed remote panes back through that
// state with growing delays.
static Arena *pane_arena_create(u32 line) {
  ArenaConfig config = {};
  config.flags = arena_default_flags;
  config.reserve_size = MB(16);
  config.commit_size = KB(64);
  config.alloc_site_file = "workspace/workspace";
  config.alloc_site_line = line;
  return arena_create(&config);
}

// The zero after the text is not counted in the size, so the copy also serves as a C string. It
// lives as long as the arena.
static String8 pane_copy_string(Arena *arena, String8 s) {
  u8 *dst = push_array_no_zero(arena, u8, s.size + 1);
  if (s.size) memcpy(dst, s.str, s.size);
  dst[s.size] = 0;
  return str8(dst, s.size);
}

static void pane_remote_view_init(Pane *pane, b32 remote) {
  memset(&pane->remote_view, 0, sizeof(pane->remote_view));
  pane->remote_view.param_a = 80000000ull;
  pane->remote_view.param_b = 1000000000ull;
  pane->remote_view.remote = remote ? 1 : 0;
  pane->remote_view.generation = 1;
}

static void pane_remote_view_reset(Pane *pane) {
  // Moves to a new generation and skips 0 on wrap, so a generation is never 0 after a reset.
  pane->remote_view.generation += 1;
  if (pane->remote_view.generation == 0) pane->remote_view.generation = 1;
  pane->remote_view.remote = 0;
  pane->remote_view.pending = 0;
  memset(pane->remote_view.pending_data, 0, sizeof(pane->remote_view.pending_data));
}

// The folder a new pane starts in when none is given: the focused pane's
// reported directory, its starting folder, or the process's current folder.
static String8 pane_fallback_folder(Workspace *ws, Arena *arena) {
  Pane *focused = workspace_focused_pane(ws);
  if (focused) {
    if (focused->cwd_len) {
      String8 dir = pane_cwd_from_url(arena, str8((u8 *)focused->cwd, focused->cwd_len));
      if (dir.size) return dir;
    }
    if (focused->start_dir.size) return focused->start_dir;
  }
  String8 cwd = os_current_directory(arena);
  if (cwd.size >= 1 && cwd.size <= 259) return cwd;
  return str8_empty();
}

static void pane_animation_init(Workspace *ws, Pane *pane, b32 first_in_panel) {
  f32 k = ws->panel_stiffness > 0 ? ws->panel_stiffness : 576;
  f32 d = ws->panel_damping > 0 ? ws->panel_damping : 48;
  pane->appear_zoom = Spring{0.88f, 1, 0, k, d};
  // Only a pane added beside others fades in from 0; the first of a panel starts opaque.
  pane->opacity = SpringApproach{first_in_panel ? 1.f : 0.f, 1, 0, k};
  pane->smooth_scroll = Spring{0, 0, 0, 380, 28};
  pane->tab_width = SpringApproach{130, 130, 0, 340};
  pane->tab_opacity = SpringApproach{1, 1, 0, 320};
  pane->progress_value = -1;
  pane->alert_flash.stiffness = 300;
  pane->alert_flash.damping = 22;
  pane->agent_byte = 255;
}

void pane_clear_alerts(Pane *pane) {
  if (!pane) return;
  pane->agent_attention = 0;
  // The attention flag is cleared above even without alerts. The flash only gets a new target, so
  // it dies down instead of stopping at once.
  if (!pane->alert_count) return;
  pane->alert_count = 0;
  pane->alert_flash.target = 0;
}

// The automatic title a new pane starts with.
static void pane_initial_title(Pane *pane, String8 title) {
  char leaf[PANE_TITLE_MAX + 1];
  String8 name = command_leaf_name(pane->start_dir, leaf);
  if (name.size == 0 && title.size) name = title;
  if (name.size == 0) {
    if (str8_matches(pane->command, str8_lit("wsl.exe"), StringMatchFlag_CaseInsensitive)) {
      name = str8_lit("WSL2 Linux");
    } else {
      name = command_program_leaf(pane->command);
    }
  }
  String8 copy = pane_title_copy(pane->auto_title, name);
  pane->auto_title_len = (u32)copy.size;
  pane_update_display_title(pane);
}

// Gives the default shell for an empty command, one starting with / such as /bin/sh, and bash,
// fish or zsh in any letter case. pane->command keeps the text as given.
String8 pane_command_fixup(String8 command) {
  b32 linux_only = command.size == 0 || (command.size && command.str[0] == '/') ||
                   str8_matches(command, str8_lit("bash"), StringMatchFlag_CaseInsensitive) ||
                   str8_matches(command, str8_lit("fish"), StringMatchFlag_CaseInsensitive) ||
                   str8_matches(command, str8_lit("zsh"), StringMatchFlag_CaseInsensitive);
  return linux_only ? shell_default_program() : command;
}

// cols, rows and start_dir must be set, as they go into the spawn. A session means only that the
// start is under way, hence Starting; without the hook the pane is Failed.
static void pane_start_local(Workspace *ws, Pane *pane) {
  WorkspaceHost *host = workspace_host();
  String8 command = pane_command_fixup(pane->command);
  u64 t0 = workspace_now_us();
  pane->session = host->conpty_spawn_async
                      ? host->conpty_spawn_async(pane->arena, command, pane->start_dir, (i32)pane->cols, (i32)pane->rows)
                      : 0;
  ws->split_spawn_us = workspace_now_us() - t0;
  pane->start_state = pane->session ? PaneStart_Starting : PaneStart_Failed;
  pane->started_us = t0;
}

static void pane_set_error(Pane *pane, u32 code, const char *text) {
  pane->error_code = code;
  // The text goes in as an argument, so a percent sign in a reported error is not read as a
  // format.
  fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s", text);
}

// Opens a remote pane's session through the remote client's hook.
static void pane_start_remote(Pane *pane) {
  WorkspaceHost *host = workspace_host();
  if (!host->remote_pane_open) {
    pane_set_error(pane, PANE_ERROR_REMOTE, "Remote panes are not available in this build");
    pane->session = 0;
    return;
  }
  pane->session = host->remote_pane_open(pane->arena, pane->remote_server_id, pane->remote_session_id,
                                         pane->remote_instance_id, pane->command, pane->cols, pane->rows,
                                         &pane->error_code, pane->error_text, sizeof(pane->error_text));
}

// Gives the size a pane will have once laid out, so that its process can start with it. The sums
// must match grid_cols_for and grid_rows_for, or the first layout would ask for a resize at once.
// Falls back to 100 by 30.
void workspace_pane_grid_size(Workspace *ws, Panel *panel, u32 *cols_out, u32 *rows_out) {
  u32 cols = 100, rows = 30;
  f32 cw = ws->font.cell_width > 0 ? ws->font.cell_width : 8.5f;
  f32 ch = ws->font.cell_height > 0 ? ws->font.cell_height : 17.f;
  f32 s = ws->frame_ui_scale > 0 ? ws->frame_ui_scale : (ws->font.ui_scale > 0 ? ws->font.ui_scale : 1.f);
  if (panel) {
    f32 strip = ws->show_tab_bar ? floorf(32 * s) : 0;
    f32 w = rect_w(panel->target_rect), h = rect_h(panel->target_rect);
    // A side of 50 or less is taken as no usable rectangle yet. Solving the layout finds one and
    // stores it in the panel; a panel in no column is not found and gets the default size.
    if (w <= 50 || h <= 50) {
      ArenaScope scratch = scratch_begin(&ws->arena, 1);
      WorkspaceLayout *layout = push_struct(scratch.arena, WorkspaceLayout);
      workspace_layout_solve(ws, ws->viewport, layout);
      for (u32 i = 0; i < layout->panel_count; i += 1) {
        if (layout->panels[i].panel_id == panel->id) {
          panel->target_rect = layout->panels[i].rect;
          break;
        }
      }
      scratch_end(scratch);
      w = rect_w(panel->target_rect);
      h = rect_h(panel->target_rect);
    }
    if (w > 50 && h > 50) {
      // A panel of 497 by 400 at scale 1 with the tab bar and cells of 8 by 16 gives floor(485 /
      // 8) = 60 columns and floor(360 / 16) = 22 rows.
      f32 c = floorf(max_of(0.f, w - 12 * s) / cw);
      f32 r = floorf(max_of(0.f, h - strip - 8 * s) / ch);
      cols = (u32)clamp_of(10.f, c, 256.f);
      rows = (u32)clamp_of(1.f, r, 128.f);  // as the layout: the rows it shows
    }
  }
  *cols_out = cols;
  *rows_out = rows;
}

// Appends a zeroed pane record with its own arena, command and folder.
static Pane *pane_record_create(Workspace *ws, u32 id, u32 panel_id, String8 command, String8 folder, u32 line) {
  Arena *arena = pane_arena_create(line);
  Pane *pane = &ws->panes[ws->pane_count++];
  memset(pane, 0, sizeof(*pane));
  pane->arena = arena;
  pane->id = id;
  pane->panel_id = panel_id;
  pane->command = pane_copy_string(arena, command);
  pane->start_dir = pane_copy_string(arena, folder);
  u64 now = workspace_now_us();
  pane->next_inspect_us = now + 1000000;
  pane->created_us = now;
  pane->last_activity_us = now;
  return pane;
}

static b32 workspace_pane_id_held(Workspace *ws, u32 id) {
  for (u32 i = 0; i < ws->held_pane_id_count; i += 1) {
    if (ws->held_pane_ids[i] == id) return 1;
  }
  return 0;
}

// Held ids are checked as well as records, so an id on that list is not given out even when no
// pane carries it.
u32 workspace_take_pane_id(Workspace *ws) {
  for (;;) {
    u32 id = ws->next_pane_id++;
    if (id == 0 || id == WORKSPACE_ID_TOP) continue;
    if (!workspace_find_pane(ws, id) && !workspace_pane_id_held(ws, id)) return id;
  }
}

static void pane_surface_create(Workspace *ws, Pane *pane) {
  WorkspaceHost *host = workspace_host();
  u64 t0 = workspace_now_us();
  pane->surface = host->surface_create ? host->surface_create(pane->arena, pane->cols, pane->rows, &ws->style) : 0;
  ws->split_surface_us = workspace_now_us() - t0;
}

// Returns 0 when ws or panel is null or either is full. The fallback folder must be found before
// the end, because activating the panel moves the focus to the new pane.
u32 workspace_add_pane(Workspace *ws, Panel *panel, String8 command, String8 folder) {
  if (!ws || !panel || ws->pane_count >= WORKSPACE_MAX_PANES || panel->pane_count >= PANEL_MAX_PANES) return 0;
  u64 t0 = workspace_now_us();
  if (command.size == 0) command = shell_default_program();
  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  if (folder.size == 0) folder = pane_fallback_folder(ws, scratch.arena);
  u32 cols, rows;
  workspace_pane_grid_size(ws, panel, &cols, &rows);
  // Read before panel_insert_pane raises the count.
  b32 first = panel->pane_count == 0;
  Pane *pane = pane_record_create(ws, workspace_take_pane_id(ws), panel->id, command, folder, 885);
  scratch_end(scratch);
  pane_initial_title(pane, str8_empty());
  pane->cols = cols;
  pane->rows = rows;
  pane_surface_create(ws, pane);
  pane_start_local(ws, pane);
  pane_animation_init(ws, pane, first);
  pane->target_rect = panel->target_rect;
  pane->target_rect.y0 += ws->tab_strip_height;
  u32 id = pane->id;
  panel_insert_pane(panel, id, panel->pane_count);
  workspace_activate_panel(ws, panel);
  trace_record("workspace.add_pane", t0, id);
  return id;
}

u32 workspace_add_pane_to_panel(Workspace *ws, u32 panel_id, String8 command, String8 folder) {
  Panel *panel = workspace_find_panel(ws, panel_id);
  if (!panel) panel = workspace_active_panel(ws);
  if (!panel) return 0;
  return workspace_add_pane(ws, panel, command, folder);
}

// Unlike workspace_add_pane it leaves the active tab and the focus alone. A panel_id that finds
// nothing falls back to the first panel; null comes back when there is no panel, no room or the id
// is taken.
Pane *workspace_spawn_pane(Workspace *ws, u32 pane_id, u32 panel_id, String8 command, String8 folder, String8 title,
                           b32 start, u64 remote_server_id, u64 remote_session_id, u64 remote_instance_id) {
  if (!ws || ws->pane_count >= WORKSPACE_MAX_PANES) return 0;
  // A restored id that is already taken would make two panes answer to one id;
  // the top of the range is never a pane's (the counter skips it).
  if (pane_id == WORKSPACE_ID_TOP || (pane_id != 0 && workspace_find_pane(ws, pane_id))) return 0;
  Panel *panel = workspace_find_panel(ws, panel_id);
  if (!panel) panel = ws->panel_count ? &ws->panels[0] : 0;
  if (!panel) return 0;
  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  String8 dir = pane_cwd_from_url(scratch.arena, folder);
  if (dir.size == 0) dir = pane_fallback_folder(ws, scratch.arena);
  if (pane_id == 0) {
    pane_id = workspace_take_pane_id(ws);
  } else if (pane_id >= ws->next_pane_id) {
    // Keeps the counter ahead of a restored id: with the counter at 4, pane 9 moves it to 10.
    ws->next_pane_id = pane_id + 1;
  }
  u32 cols, rows;
  workspace_pane_grid_size(ws, panel, &cols, &rows);
  b32 first = panel->pane_count == 0;
  Pane *pane = pane_record_create(ws, pane_id, panel->id, command, dir, 1043);
  scratch_end(scratch);
  pane_initial_title(pane, title);
  pane->cols = cols;
  pane->rows = rows;
  pane_surface_create(ws, pane);
  pane->remote_server_id = remote_server_id;
  pane->remote_session_id = remote_session_id;
  pane->remote_instance_id = remote_instance_id;
  WorkspaceHost *host = workspace_host();
  if (pane->surface && (remote_server_id || remote_session_id) && host->surface_set_mirrored) {
    host->surface_set_mirrored(pane->surface, 1);
  }
  pane_remote_view_init(pane, remote_server_id != 0);
  if (remote_server_id) {
    if (start) {
      pane_start_remote(pane);
      // Makes workspace_remote_reconnect_tick wait a second before its first retry.
      if (!pane->session) pane->next_retry_us = workspace_now_us() + 1000000;
    }
  } else {
    // A local start makes a new process, so the stored remote session no longer applies. With
    // start off the ids stay until workspace_start_pane clears them.
    if (start && remote_session_id) {
      pane->remote_session_id = 0;
      pane->remote_instance_id = 0;
    }
    pane_remote_view_reset(pane);
    if (start) pane_start_local(ws, pane);
  }
  // Needed for the remote branch, which sets no state of its own.
  if (!start) pane->start_state = PaneStart_NotStarted;
  else pane->start_state = pane->session ? PaneStart_Starting : PaneStart_Failed;
  pane_animation_init(ws, pane, first);
  pane->target_rect = panel->target_rect;
  pane->target_rect.y0 += ws->tab_strip_height;
  if (panel->pane_count < PANEL_MAX_PANES) panel->pane_ids[panel->pane_count++] = pane->id;
  return pane;
}

// Acts only on NotStarted, so a caller that wants a retry must put the pane back into that state
// first.
void workspace_start_pane(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || pane->start_state != PaneStart_NotStarted) return;
  WorkspaceHost *host = workspace_host();
  if (pane->session) {
    // A retried pane may still hold its failed session, which is closed before the pointer is
    // replaced.
    if (host->conpty_close_async) host->conpty_close_async(pane->session);
    pane->session = 0;
  }
  if (pane->cols == 0) pane->cols = 100;
  if (pane->rows == 0) pane->rows = 30;
  if (pane->remote_server_id == 0) {
    if (pane->remote_session_id) {
      pane->remote_session_id = 0;
      pane->remote_instance_id = 0;
    }
    pane_remote_view_reset(pane);
    pane_start_local(ws, pane);
    return;
  }
  pane_start_remote(pane);
  if (pane->session) {
    PaneSessionStatus status = {};
    status.error_text = "";
    if (host->conpty_status) host->conpty_status(pane->session, &status);
    // With no session id reported, the stored ids are kept for the next try.
    if (status.remote_session_id) {
      pane->remote_session_id = status.remote_session_id;
      pane->remote_instance_id = status.remote_instance_id;
    }
    pane->start_state = PaneStart_Starting;
  } else {
    pane->start_state = PaneStart_Failed;
    u64 retry = workspace_now_us() + 1000000;
    // Only moves the retry later, so a longer delay already set by the tick stands.
    if (pane->next_retry_us < retry) pane->next_retry_us = retry;
  }
}

void workspace_remote_reconnect_tick(Workspace *ws, u64 now, b32 start_visible) {
  WorkspaceHost *host = workspace_host();
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (pane->remote_server_id == 0 || pane->closing) continue;
    PaneSessionStatus status = {};
    status.error_text = "";
    if (pane->session && host->conpty_status) host->conpty_status(pane->session, &status);
    // These ids are what pane_start_remote passes at the next open, so a change is stored and
    // marked for saving.
    if (pane->session && status.remote_session_id &&
        (status.remote_session_id != pane->remote_session_id || status.remote_instance_id != pane->remote_instance_id)) {
      pane->remote_session_id = status.remote_session_id;
      pane->remote_instance_id = status.remote_instance_id;
      ws->save_needed = 1;
    }
    if (pane->session && pane->start_state == PaneStart_Starting && status.running) {
      pane->start_state = PaneStart_Running;
      pane->retry_count = 0;
      pane->remote_lost = 0;
      pane->remote_lost_attempts = 0;
    }
    if (pane->session && !status.running && !status.starting && pane->start_state != PaneStart_Failed) {
      // Only a session that had been running counts as lost; one that never came up is a plain
      // failure.
      if (pane->start_state == PaneStart_Running) pane->remote_lost = 1;
      pane->start_state = PaneStart_Failed;
      pane->error_code = PANE_ERROR_REMOTE;
      // At least two seconds from now, while a longer wait already set is kept.
      if (pane->next_retry_us < now + 2000000) pane->next_retry_us = now + 2000000;
      pane_set_error(pane, PANE_ERROR_REMOTE,
                     status.error_text[0] ? status.error_text : "Reconnecting to remote session...");
    }
    if (pane->start_state == PaneStart_Failed && now >= pane->next_retry_us) {
      if (pane->retry_count < 5) pane->retry_count += 1;
      if (pane->remote_lost) pane->remote_lost_attempts += 1;
      pane->start_state = PaneStart_NotStarted;
      // Doubles with the count just raised: 1.5, 3 and 6 seconds for counts 1 to 3, then 12. It is
      // set before workspace_start_pane, which on failure would otherwise put in its own one
      // second.
      u64 delay = pane->retry_count <= 3 ? (1500000ull << (pane->retry_count - 1)) : 12000000ull;
      pane->next_retry_us = now + delay;
      workspace_start_pane(ws, pane->id);
      continue;
    }
    // Starts only the pane on its panel's active tab; the others wait until their tab is shown.
    if (pane->start_state == PaneStart_NotStarted && start_visible) {
      Panel *panel = workspace_find_panel(ws, pane->panel_id);
      if (panel && panel->pane_count) {
        u32 tab = min_of(panel->active_tab, panel->pane_count - 1);
        if (panel->pane_ids[tab] == pane->id) workspace_start_pane(ws, pane->id);
      }
    }
  }
}
