// Loading at start-up: sessions.bin (else its ".bak", else the names in
// sessions.json, else one "Main Workspace"), each pane's preview and terminal
// snapshot. Only the visible tab of each panel of the active session starts.
#include "session/session_store.h"
#include "terminal/surface.h"
#include <stdio.h>

static String8 load_default_command(void) {
  String8 command = conpty_default_shell_chosen();
  return command.size ? command : shell_default_program();
}

static b32 text_has_nocase(String8 text, const char *needle) {
  return str8_find(text, 0, str8_cstring(needle), StringMatchFlag_CaseInsensitive) < text.size;
}

void session_preview_file(String8 data_dir, u32 session_id, Pane *pane, b32 write, FileNotices *notices) {
  if (!pane) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&pane->arena, 1));
  String8 path = session_store_pane_path(scope.arena, data_dir, "preview", session_id, pane->id);
  if (write) {
    WorkspaceHost *host = workspace_host();
    PaneGridView grid = {};
    String8 bytes = str8_empty();
    if (pane->surface && host->surface_grid && host->surface_grid(pane->surface, &grid) && grid.cells) {
      bytes = preview_file_encode(scope.arena, grid.cells, clamp_of(1u, grid.cols, (u32)PREVIEW_MAX_COLS),
                                  clamp_of(1u, grid.rows, (u32)PREVIEW_MAX_ROWS), grid.stride);
    } else if (pane->preview_cells) {
      bytes = preview_file_encode(scope.arena, pane->preview_cells, pane->preview_cols, pane->preview_rows, PREVIEW_MAX_COLS);
    }
    if (bytes.size) os_file_write_replace(path, bytes);
  } else {
    PathProperties props = os_path_properties(path);
    String8 file = str8_empty();
    const char *refused = 0;
    if (props.flags & PathFlag_Directory) refused = "a folder, not a file";
    else if (props.size > PREVIEW_FILE_MAX) refused = "larger than a preview can be";
    else if (props.size) file = os_file_read_at_most(scope.arena, path, PREVIEW_FILE_MAX + 1);
    const char *held = !refused && file.size < props.size ? file_notice_hold_reason(os_last_error()) : 0;
    if (held) {
      // Not damaged: left as it is, and the pane shows no saved preview.
      log_printf("[session.load] preview %.*s not read: %s; it is left as it is\n", str8_varg(path), held);
      file_notice_addf(notices, "%.*s not read\n%s; it is left as it is", str8_varg(file_name_of(path)), held);
      arena_scope_end(scope);
      return;
    }
    if (file.size > PREVIEW_FILE_MAX) refused = "larger than a preview can be";   // grew after the size check
    else if (props.size && !file.size && !refused) refused = "unreadable";
    else if (!props.size && props.modified && !refused) refused = "empty";   // every saved preview has a header
    u32 cols = 0, rows = 0;
    const u8 *cells = 0;
    const char *reason = 0;
    if (refused) {
      // nothing read
    } else if (!file.size) {
      // no preview saved
    } else if (!preview_file_decode(file, &cols, &rows, &cells, &reason)) {
      refused = reason ? reason : "not a preview";
    } else {
      // Kept even beside a terminal: a restored terminal is blank until its
      // program draws, and the thumbnails show the saved screen until then.
      u8 *copy = (u8 *)pane_preview_buffer(pane, rows);
      if (!copy) {
        arena_scope_end(scope);
        return;
      }
      for (u32 r = 0; r < rows; r += 1) {
        memcpy(copy + (u64)r * PREVIEW_MAX_COLS * PREVIEW_CELL_SIZE, cells + (u64)r * cols * PREVIEW_CELL_SIZE,
               (u64)cols * PREVIEW_CELL_SIZE);
      }
      pane->preview_from_terminal = 0;
      pane->preview_cols = cols;
      pane->preview_rows = rows;
      pane->preview_captured = 1;
    }
    if (refused) {
      // The next save writes the pane's screen under this name: the refused
      // file is set aside first and named to the user, as a refused snapshot is.
      FileKept kept = file_keep_refused(scope.arena, path, FileKeepNaming_Refused, str8_empty(), "[session.load]");
      log_printf("[session.load] preview %.*s refused: %s%s%.*s\n", str8_varg(path), refused, kept.kept ? "; kept as " : "",
                 str8_varg(kept.kept ? kept.path : str8_empty()));
      file_notice_refused(notices, (const char *)file_name_of(path).str, refused, &kept);
    }
  }
  arena_scope_end(scope);
}

b32 session_load_snapshot(String8 data_dir, u32 session_id, u32 pane_id, TerminalSurface *surface, FileNotices *notices,
                          b32 *older) {
  if (older) *older = 0;
  if (!surface) return 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 path = session_store_pane_path(scope.arena, data_dir, "snap", session_id, pane_id);
  PathProperties props = os_path_properties(path);
  // The last save could not replace this pane's snapshot: the one before it stands in.
  b32 from_older = 0;
  if (!props.size && !props.modified && !props.flags) {
    String8 older_path = session_store_older_path(scope.arena, path);
    PathProperties older_props = os_path_properties(older_path);
    if (older_props.size || older_props.modified || older_props.flags) {
      path = older_path;
      props = older_props;
      from_older = 1;
    }
  }
  u64 size = (props.flags & PathFlag_Directory) ? 0 : props.size;
  b32 restored = 0;
  const char *refused = 0;
  const char *separator = ": ";
  if (props.flags & PathFlag_Directory) {
    refused = "a folder, not a file";
  } else if (!size && props.modified) {
    refused = "empty";   // every saved snapshot has a header: this one was cut short
  } else if (size > SNAPSHOT_FILE_MAX) {
    refused = "larger than 128 MiB";
  } else if (size) {
    String8 file = os_file_read_at_most(scope.arena, path, SNAPSHOT_FILE_MAX + 1);
    String8 payload;
    SurfaceScrollState scroll;
    b32 has_scroll = 0;
    const char *reason = 0;
    const char *held = file.size < size ? file_notice_hold_reason(os_last_error()) : 0;
    if (held) {
      // Not damaged: left as it is; the pane starts with a fresh terminal.
      log_printf("[session.load] snapshot %.*s not read: %s; it is left as it is\n", str8_varg(path), held);
      file_notice_addf(notices, "%.*s not read\n%s; it is left as it is", str8_varg(file_name_of(path)), held);
    } else if (file.size > SNAPSHOT_FILE_MAX) {
      refused = "larger than 128 MiB";
    } else if (!snapshot_file_decode(file, &payload, &scroll, &has_scroll, &reason)) {
      refused = reason;
    } else {
      restored = surface_restore_snapshot(surface, payload.str, payload.size, has_scroll ? &scroll : 0);
      if (!restored) {
        refused = "by the terminal library";
        separator = " ";
      }
    }
  }
  if (refused) {
    // The next save writes the pane's screen again under this name: the refused
    // file is set aside first, as a refused sessions.bin is.
    FileKept kept = file_keep_refused(scope.arena, path, FileKeepNaming_Refused, str8_empty(), "[session.load]");
    String8 kept_path = kept.kept ? kept.path : str8_lit("");
    log_printf("[session.load] snapshot %.*s refused%s%s%s%.*s\n", str8_varg(path), separator, refused,
               kept.kept ? "; kept as " : "", str8_varg(kept_path));
    const char *reason = separator[0] == ':' ? refused : (const char *)str8_printf(scope.arena, "refused %s", refused).str;
    file_notice_refused(notices, (const char *)file_name_of(path).str, reason, &kept);
  }
  if (restored && from_older) log_printf("[session.load] snapshot %.*s restored: older than its save\n", str8_varg(path));
  if (older) *older = restored && from_older;
  arena_scope_end(scope);
  return restored;
}

// The launch command of a stored tab. A command or program carrying the
// skip-permissions option is never started by itself: the pane gets its shell.
// A stored agent resume whose conversation is gone starts the agent afresh.
static String8 load_tab_command(Arena *arena, const TabRecord *tab, String8 folder, b32 *runs_agent) {
  String8 command = str8_cstring(tab->command);
  // A remote pane's command names one of its server's shells, as it stands: an
  // empty one asks the server for its own default, never for a local shell.
  if (tab->remote_server_id) return command;
  String8 program = str8_cstring(tab->program);
  if (text_has_nocase(command, "dangerously-skip-permission") || text_has_nocase(program, "dangerously-skip-permission")) {
    log_printf("[session.load] pane %u: its command skips permissions, so it starts the shell instead\n", tab->pane_id);
    if (text_has_nocase(command, "dangerously-skip-permission")) command = str8_empty();
    program = str8_empty();
  }
  WorkspaceHost *host = workspace_host();
  if (program.size && host->resume_command_drop_stale) {
    String8 kept = host->resume_command_drop_stale(arena, program, folder);
    if (!str8_matches(kept, program, 0)) {
      log_printf("[session.load] pane %u: its agent conversation is gone; starts \"%.*s\"\n", tab->pane_id, str8_varg(kept));
    }
    program = kept;
  }
  if (program.size) log_printf("[session.load] pane %u starts \"%.*s\"\n", tab->pane_id, str8_varg(program));
  *runs_agent = program.size && host->agent_detect_kind &&
                host->agent_detect_kind(program, str8_cstring(tab->title), str8_empty()) != 0;
  if (!command.size) command = load_default_command();
  String8 stripped = pane_command_strip_wrapper(arena, command);
  if (stripped.size) command = stripped;
  return pane_command_wrap(arena, command, program, folder);
}

// Screens restored from a snapshot older than their save (the last saves, the
// one at exit among them, could not replace it): counted and named, and told
// once when every screen of the load is back.
static void load_note_older_screen(SessionManager *mgr, Pane *pane) {
  SessionOlderScreens *older = &mgr->older_screens;
  older->count += 1;
  u64 used = strlen(older->names);
  String8 title = pane->display_title.size ? pane->display_title : str8_lit("a pane");
  if (used + title.size + 5 <= sizeof(older->names)) {   // ", ", two quotes and the NUL
    snprintf(older->names + used, sizeof(older->names) - used, "%s\"%.*s\"", used ? ", " : "", str8_varg(title));
  } else {
    older->cut = 1;
  }
}

static void load_tell_older_screens(SessionManager *mgr) {
  SessionOlderScreens *older = &mgr->older_screens;
  if (!older->count || older->told || mgr->screens_pending) return;
  older->told = 1;
  log_printf("[session.load] %u screen(s) restored from a save older than the last: %s%s\n", older->count, older->names,
             older->cut ? " and more" : "");
  file_notice_addf(&mgr->notices, "Screens from an older save\n%s%s: the last save could not write %s; %s show%s what an "
                   "earlier save kept", older->names, older->cut ? " and more" : "", older->count == 1 ? "it" : "them",
                   older->count == 1 ? "it" : "they", older->count == 1 ? "s" : "");
}

// A restored pane shows its saved screen as it was; when its new process first
// writes, the pump moves the saved lines into the scrollback, keeping them in
// view above the new output.
// 1 when the pane's snapshot is one a save could not replace and marked
// outside the data folder: the file still has the size and time it had then.
static b32 load_marked_older(SessionManager *mgr, String8 data_dir, u32 session_id, u32 pane_id) {
  for (u32 i = 0; i < mgr->older_mark_count; i += 1) {
    const OlderScreenMark *mark = &mgr->older_marks[i];
    if (mark->session_id != session_id || mark->pane_id != pane_id) continue;
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 path = session_store_pane_path(scope.arena, data_dir, "snap", session_id, pane_id);
    PathProperties props = os_path_properties(path);
    b32 marked = props.size == mark->size && props.modified == mark->modified;
    if (marked) log_printf("[session.load] snapshot %.*s restored: older than its save (marked outside the data folder)\n", str8_varg(path));
    arena_scope_end(scope);
    return marked;
  }
  return 0;
}

static void load_pane_terminal(SessionManager *mgr, String8 data_dir, u32 session_id, Pane *pane) {
  session_preview_file(data_dir, session_id, pane, 0, &mgr->notices);
  b32 older = 0;
  if (!session_load_snapshot(data_dir, session_id, pane->id, pane->surface, &mgr->notices, &older)) return;
  if (!older) older = load_marked_older(mgr, data_dir, session_id, pane->id);
  if (older) load_note_older_screen(mgr, pane);
  pane_capture_preview_cells(pane);
  pane->restored_screen = 1;
  pane->smooth_scroll.position = pane->smooth_scroll.target = (f32)pane->surface->rows_scrolled_back;
  pane->smooth_scroll.velocity = 0;
}

// 1 when a pane's snapshot (or its ".older") or preview is on disk.
static b32 load_pane_files_exist(Arena *arena, String8 data_dir, u32 session_id, u32 pane_id) {
  String8 snap = session_store_pane_path(arena, data_dir, "snap", session_id, pane_id);
  String8 paths[3] = {snap, session_store_older_path(arena, snap),
                      session_store_pane_path(arena, data_dir, "preview", session_id, pane_id)};
  for (String8 path : paths) {
    PathProperties props = os_path_properties(path);
    if (props.size || props.modified || props.flags) return 1;
  }
  return 0;
}

static void load_session(SessionManager *mgr, const SessionRecord *rec, u32 version, b32 active_session) {
  Session *s = &mgr->sessions[mgr->count++];
  memset(s, 0, sizeof(*s));
  s->id = rec->id;
  if (rec->id >= mgr->next_id && rec->id != WORKSPACE_ID_TOP) mgr->next_id = rec->id + 1;
  s->colour = session_colour_for_id(rec->id);
  s->live = 1;
  if (rec->name[0]) {
    session_name_set(s, str8_cstring(rec->name));
  } else {
    snprintf(s->name, sizeof(s->name), "Session %u", rec->id);
    s->name_len = (u32)strlen(s->name);
  }
  Workspace *ws = session_build_workspace(mgr, s);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&ws->arena, 1));
  String8 data_dir = str8_cstring(mgr->data_dir);

  for (u32 i = 0; i < rec->panel_count; i += 1) {
    Panel *panel = workspace_new_panel(ws);
    if (!panel) break;
    panel->id = rec->panels[i].id;
    panel->active_tab = rec->panels[i].active_tab;
    if (panel->id >= ws->next_panel_id && panel->id != WORKSPACE_ID_TOP) ws->next_panel_id = panel->id + 1;
  }
  if (ws->panel_count == 0) workspace_new_panel(ws);
  if (rec->column_count) {
    ws->column_count = rec->column_count;
    for (u32 c = 0; c < rec->column_count; c += 1) {
      const ColumnRecord *src = &rec->columns[c];
      Column *col = &ws->columns[c];
      col->panel_count = src->panel_count;
      for (u32 r = 0; r < src->panel_count; r += 1) {
        col->panel_ids[r] = src->panel_ids[r];
        col->weights[r] = src->weights[r];
      }
      col->width = src->width;
    }
  } else if (ws->panel_count) {
    ws->column_count = 1;
    ws->columns[0].panel_count = 1;
    ws->columns[0].panel_ids[0] = ws->panels[0].id;
    ws->columns[0].weights[0] = 1;
  }
  for (u32 c = 0; c < ws->column_count; c += 1) {
    Spring *w = &ws->columns[c].width_spring;
    f32 width = ws->columns[c].width > 50 ? ws->columns[c].width : rect_w(ws->viewport) / (f32)ws->column_count;
    w->position = w->target = width;
    w->velocity = 0;
    w->stiffness = 280;
    w->damping = 24;
  }

  for (u32 t = 0; t < rec->tab_count; t += 1) {
    const TabRecord *tab = &rec->tabs[t];
    String8 folder = pane_cwd_from_url(scope.arena, str8_cstring(tab->cwd));
    b32 runs_agent = 0;
    String8 launch = load_tab_command(scope.arena, tab, folder, &runs_agent);
    b32 start = 0;
    // An agent starts with its session, wherever its tab is: its alerts must come
    // at once, not when the tab is first visited.
    if (runs_agent && tab->remote_server_id == 0) {
      start = 1;
      log_printf("[session.load] pane %u runs an agent: started with its session\n", tab->pane_id);
    } else if (active_session && tab->remote_server_id == 0) {
      const SessionPanelRecord *stored = 0;
      for (u32 i = 0; i < rec->panel_count; i += 1) {
        if (rec->panels[i].id == tab->panel_id) stored = &rec->panels[i];
      }
      if (!stored) {
        start = 1;
      } else {
        u32 position = 0;
        for (u32 k = 0; k < t; k += 1) position += rec->tabs[k].panel_id == tab->panel_id;
        u32 visible = rec->tab_count ? min_of(stored->active_tab, rec->tab_count - 1) : 0;
        start = position == visible;
      }
    }
    Pane *pane = workspace_spawn_pane(ws, tab->pane_id, tab->panel_id, launch, folder, str8_cstring(tab->title), start,
                                      tab->remote_server_id, tab->remote_session_id, tab->remote_instance_id);
    if (!pane) continue;
    // A remote pane's mirror may bring the server's screen at any time: its saved
    // one is put in first, as before; only local panes, whose shells wait, defer.
    if (pane->surface && mgr->defer_screens && !pane->remote_server_id) {
      pane->screen_pending = 1;
      mgr->screens_pending += 1;
    } else if (pane->surface) {
      load_pane_terminal(mgr, data_dir, s->id, pane);
    }
    if (version >= 4 && tab->manual) {
      String8 title = pane_title_copy(pane->manual_title, str8_cstring(tab->manual_title));
      if (title.size) {
        pane->manual_title_len = (u32)title.size;
        pane->manual_title_set = 1;
        pane->display_title = title;
      }
    }
  }
  if (rec->tab_count == 0 || ws->pane_count == 0) {
    // A fresh pane: its id names no saved screen (one whose tab was dropped
    // for a damaged id is kept aside below, never taken as this pane's).
    u32 id = 1;
    while (id < SESSIONS_FILE_MAX_TABS * 2 && load_pane_files_exist(scope.arena, data_dir, s->id, id)) id += 1;
    workspace_spawn_pane(ws, id, ws->panels[0].id, load_default_command(), str8_empty(), str8_lit("Terminal"), 1, 0, 0, 0);
  }

  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    panel->active_tab = panel->pane_count ? min_of(panel->active_tab, panel->pane_count - 1) : 0;
  }
  ws->active_panel_id = rec->active_panel_id ? rec->active_panel_id : ws->panels[0].id;
  ws->focused_pane_id = version >= 3 ? rec->focused_pane_id : 0;
  workspace_prune_panels(ws);
  Panel *active = workspace_find_panel(ws, ws->active_panel_id);
  if (!active && ws->panel_count) active = &ws->panels[0];
  workspace_activate_panel(ws, active);
  arena_scope_end(scope);
}

// Where a file no loaded pane names ended up.
enum : u8 {
  UnnamedFile_None,    // the pane has no such file
  UnnamedFile_Kept,    // moved into the kept folder
  UnnamedFile_Stays,   // could not be moved: it stays in snapshots
};

// The sessions a loaded file held but the load dropped for their ids (0, an
// earlier record's, or the top of the range): named to the user with where
// the file and their screens are. Their screens are found by their panes' ids.
struct LoadDroppedSessions {
  struct {
    u32 id;
    char name[SESSION_NAME_CAPACITY];
    u32 pane_ids[SESSIONS_FILE_MAX_TABS];
    u32 pane_count;
  } sessions[SESSIONS_FILE_MAX_SESSIONS];
  u32 count;
  u32 screens_kept, screens_stay;   // their snapshot files, moved aside or left in snapshots
  char file[24];                    // the sessions file that held them
  FileKeptNote kept;                // where a copy of that file is
};

static void load_note_dropped(LoadDroppedSessions *dropped, const char *name, const SessionsFileDecoded *decoded,
                              const FileKept *kept) {
  dropped->count = 0;
  snprintf(dropped->file, sizeof(dropped->file), "%s", name);
  dropped->kept = file_kept_note(kept);
  for (u32 i = 0; i < decoded->dropped_count && dropped->count < array_count(dropped->sessions); i += 1) {
    const SessionRecord *rec = &decoded->dropped[i];
    auto *d = &dropped->sessions[dropped->count++];
    d->id = rec->id;
    snprintf(d->name, sizeof(d->name), "%s", rec->name);
    d->pane_count = min_of(rec->tab_count, (u32)array_count(d->pane_ids));
    for (u32 t = 0; t < d->pane_count; t += 1) d->pane_ids[t] = rec->tabs[t].pane_id;
  }
}

// 1 when a pane file is one of a dropped session's.
static b32 load_dropped_names(const LoadDroppedSessions *dropped, u32 session_id, u32 pane_id) {
  for (u32 i = 0; i < dropped->count; i += 1) {
    if (dropped->sessions[i].id != session_id) continue;
    for (u32 t = 0; t < dropped->sessions[i].pane_count; t += 1) {
      if (dropped->sessions[i].pane_ids[t] == pane_id) return 1;
    }
  }
  return 0;
}

// "Sessions not restored": each dropped session by its name and stored id,
// where the file holding it is kept, and where its screens are.
static void load_tell_dropped_sessions(SessionManager *mgr, const LoadDroppedSessions *dropped, String8 kept_folder) {
  if (!dropped->count) return;
  // At most 180 bytes of names keep the longest text inside a notice.
  char names[180] = "";
  b32 cut = 0;
  for (u32 i = 0; i < dropped->count; i += 1) {
    char one[96];
    if (dropped->sessions[i].name[0]) snprintf(one, sizeof(one), "\"%s\" (id %u)", dropped->sessions[i].name, dropped->sessions[i].id);
    else snprintf(one, sizeof(one), "a session without a name (id %u)", dropped->sessions[i].id);
    u64 used = strlen(names);
    if (used + strlen(one) + 3 > sizeof(names)) {
      cut = 1;
      break;
    }
    snprintf(names + used, sizeof(names) - used, "%s%s", used ? ", " : "", one);
  }
  b32 one = dropped->count == 1;
  char layout[192];
  if (dropped->kept.kept) {
    snprintf(layout, sizeof(layout), "%s is kept as %s", dropped->file, dropped->kept.name);
  } else if (dropped->kept.names_full) {
    snprintf(layout, sizeof(layout), "%s is not set aside: %u earlier refused copies are kept", dropped->file,
             (u32)FILE_KEEP_REFUSED_MAX);
  } else {
    snprintf(layout, sizeof(layout), "%s could not be set aside", dropped->file);
  }
  char screens[160] = "";
  u32 kept = dropped->screens_kept, stay = dropped->screens_stay;
  String8 kept_name = file_name_of(kept_folder);
  if (kept && !stay) {
    snprintf(screens, sizeof(screens), "; %s %s in %.*s", one ? "its" : "their", kept == 1 ? "screen is" : "screens are",
             str8_varg(kept_name));
  } else if (stay && !kept) {
    snprintf(screens, sizeof(screens), "; %s %s in snapshots: not movable, and no save deletes %s", one ? "its" : "their",
             stay == 1 ? "screen stays" : "screens stay", stay == 1 ? "it" : "them");
  } else if (kept && stay) {
    snprintf(screens, sizeof(screens), "; %u screen%s in %.*s, %u stay%s in snapshots: not movable, and no save deletes %s",
             kept, kept == 1 ? " is" : "s are", str8_varg(kept_name), stay, stay == 1 ? "s" : "", stay == 1 ? "it" : "them");
  }
  log_printf("[session.load] %u session(s) of %s not restored, their ids damaged: %s%s\n", dropped->count, dropped->file,
             names, cut ? " and more" : "");
  file_notice_addf(&mgr->notices, "Sessions not restored\n%s%s: %s saved id%s damaged; %s%s", names, cut ? " and more" : "",
                   one ? "its" : "their", one ? " is" : "s are", layout, screens);
}

// Loads one candidate sessions file. A file that breaks a bound is refused
// whole, logged and set aside as "<name>.refused"; *unread is then set, as it
// is for a folder in the file's place. A file that loads without some of its
// sessions or panes (their ids unusable) is copied aside the same way before a
// save replaces it, and the sessions are noted in *dropped.
static b32 load_sessions_file(SessionManager *mgr, const char *name, b32 *unread, LoadDroppedSessions *dropped) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 path = session_store_path(scope.arena, str8_cstring(mgr->data_dir), name);
  PathProperties props = os_path_properties(path);
  u64 size = props.size;
  b32 loaded = 0;
  // A folder in its place is left alone (the save names it); an empty file is
  // a write cut short and is refused like any other damage.
  b32 empty = !size && props.modified && !(props.flags & PathFlag_Directory);
  if (props.flags & PathFlag_Directory) *unread = 1;
  if (size || empty) {
    const char *reason = 0;
    SessionsFileDecoded decoded;
    b32 ok = 0;
    u64 limit = SESSIONS_FILE_HEADER_SIZE + (u64)SESSIONS_FILE_MAX_SESSIONS * SESSIONS_RECORD_SIZE;
    String8 file = size > limit || empty ? str8_empty() : os_file_read_at_most(scope.arena, path, limit + 1);
    const char *held = size <= limit && file.size < size ? file_notice_hold_reason(os_last_error()) : 0;
    if (held) {
      // Not damaged, only not to be had now: it stays as it is, the next
      // candidate loads, and a save keeps this one as the backup once it reads.
      *unread = 1;
      log_printf("[session.load] %s not read: %s; it is left as it is\n", name, held);
      file_notice_addf(&mgr->notices, "%s not read\n%s; it is left as it is", name, held);
      arena_scope_end(scope);
      return 0;
    }
    if (empty) {
      reason = "empty";
    } else if (size > limit || file.size > limit) {
      reason = "larger than 32 records of version 6";
    } else {
      ok = sessions_file_decode(scope.arena, file, &decoded, &reason);
    }
    if (!ok) {
      *unread = 1;
      log_printf("[session.load] %s refused: %s\n", name, reason);
      FileKept kept = file_keep_refused(scope.arena, path, FileKeepNaming_Refused, str8_empty(), "[session.load]");
      file_notice_refused(&mgr->notices, name, reason, &kept);
    } else {
      if (decoded.repairs) log_printf("[session.load] %s repaired: %s\n", name, decoded.notes);
      if (decoded.dropped_count || decoded.dropped_panes) {
        FileKept kept = file_keep_refused(scope.arena, path, FileKeepNaming_Refused, file, "[session.load]");
        if (kept.kept) log_printf("[session.load] %s kept as %.*s: it holds what the load dropped\n", name, str8_varg(kept.path));
        load_note_dropped(dropped, name, &decoded, &kept);
      }
      mgr->count = 0;
      for (u32 i = 0; i < decoded.count; i += 1) load_session(mgr, &decoded.records[i], decoded.version, i == decoded.active);
      mgr->active = min_of(decoded.active, mgr->count - 1);
      loaded = mgr->count > 0;
    }
  }
  arena_scope_end(scope);
  return loaded;
}

static void load_sessions_json(SessionManager *mgr) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 path = session_store_path(scope.arena, str8_cstring(mgr->data_dir), "sessions.json");
  u64 size = os_path_properties(path).size;
  if (size >= 1 && size <= SESSIONS_JSON_MAX) {
    String8 names[SESSION_MAX];
    String8 text = os_file_read_at_most(scope.arena, path, SESSIONS_JSON_MAX + 1);
    u32 n = text.size <= SESSIONS_JSON_MAX ? sessions_json_names(scope.arena, text, names, SESSION_MAX) : 0;
    if (n) mgr->count = 0;
    for (u32 i = 0; i < n; i += 1) {
      session_create(mgr, names[i].size ? names[i] : str8_lit("Restored Workspace"), load_default_command(), str8_empty());
    }
  }
  arena_scope_end(scope);
}

// The panes whose saved screens no loaded pane names, by session, with where
// each one's screen (its snapshot) and preview are, for the one notice that
// says which did not come back and where they are.
struct UnnamedPanes {
  struct {
    u32 session_id, pane_id;
    u8 screen, preview;   // UnnamedFile_*
  } panes[64];
  u32 count;
  b32 cut;   // more panes than fit
};

static void unnamed_panes_add(UnnamedPanes *unnamed, u32 session_id, u32 pane_id, b32 screen, u8 where) {
  u32 i = 0;
  while (i < unnamed->count && !(unnamed->panes[i].session_id == session_id && unnamed->panes[i].pane_id == pane_id)) i += 1;
  if (i == unnamed->count) {
    if (unnamed->count == array_count(unnamed->panes)) {
      unnamed->cut = 1;
      return;
    }
    unnamed->panes[i].session_id = session_id;
    unnamed->panes[i].pane_id = pane_id;
    unnamed->panes[i].screen = unnamed->panes[i].preview = UnnamedFile_None;
    unnamed->count += 1;
  }
  u8 *slot = screen ? &unnamed->panes[i].screen : &unnamed->panes[i].preview;
  if (*slot != UnnamedFile_Stays) *slot = where;   // a screen and its ".older": the one left in place counts
}

// Where a pane's screen is: its snapshot's place, or its preview's when it has no snapshot.
static u8 unnamed_screen_place(u8 screen, u8 preview) { return screen != UnnamedFile_None ? screen : preview; }

// Tells which panes did not come back: how many of each session, by its name
// when it loaded ("2 panes of "Main"", "1 pane of session 3"), where their
// screens are, and where a preview is when it is not beside its screen.
static void load_tell_unnamed_panes(SessionManager *mgr, const UnnamedPanes *unnamed, String8 kept) {
  char names[100] = "";
  b32 cut = unnamed->cut;
  u32 screens_kept = 0, screens_stay = 0, previews_kept = 0, previews_stay = 0;
  for (u32 i = 0; i < unnamed->count; i += 1) {
    u8 screen = unnamed_screen_place(unnamed->panes[i].screen, unnamed->panes[i].preview);
    u8 preview = unnamed->panes[i].preview;
    screens_kept += screen == UnnamedFile_Kept;
    screens_stay += screen == UnnamedFile_Stays;
    if (preview != UnnamedFile_None && preview != screen) {
      previews_kept += preview == UnnamedFile_Kept;
      previews_stay += preview == UnnamedFile_Stays;
    }
    u32 sid = unnamed->panes[i].session_id, n = 0;
    b32 earlier = 0;
    for (u32 k = 0; k < unnamed->count; k += 1) {
      n += unnamed->panes[k].session_id == sid;
      earlier = earlier || (k < i && unnamed->panes[k].session_id == sid);
    }
    if (earlier || cut) continue;
    Session *session = session_find(mgr, sid);
    char one[96];
    if (session) snprintf(one, sizeof(one), "%u pane%s of \"%s\"", n, n == 1 ? "" : "s", session->name);
    else snprintf(one, sizeof(one), "%u pane%s of session %u", n, n == 1 ? "" : "s", sid);
    u64 used = strlen(names);
    if (used + strlen(one) + 3 > sizeof(names)) {
      cut = 1;
      continue;
    }
    snprintf(names + used, sizeof(names) - used, "%s%s", used ? ", " : "", one);
  }
  b32 one = unnamed->count == 1 && !cut;
  String8 kept_name = file_name_of(kept);
  char where[160];
  if (!screens_stay) {
    snprintf(where, sizeof(where), "%s in %.*s", one ? "its screen is" : "their screens are", str8_varg(kept_name));
  } else if (!screens_kept) {
    snprintf(where, sizeof(where), "%s in snapshots: %s could not be moved, and no save deletes %s",
             one ? "its screen stays" : "their screens stay", one ? "it" : "they", one ? "it" : "them");
  } else {
    snprintf(where, sizeof(where), "%u screen%s in %.*s, %u stay%s in snapshots: not movable, and no save deletes %s",
             screens_kept, screens_kept == 1 ? " is" : "s are", str8_varg(kept_name), screens_stay,
             screens_stay == 1 ? "s" : "", screens_stay == 1 ? "it" : "them");
  }
  char previews[96] = "";
  if (one && (previews_kept || previews_stay)) {
    snprintf(previews, sizeof(previews), "; its preview is in %.*s", str8_varg(previews_kept ? kept_name : str8_lit("snapshots")));
  } else if (previews_kept || previews_stay) {
    u64 used = 0;
    if (previews_kept) used = (u64)snprintf(previews, sizeof(previews), "; %u preview%s in %.*s", previews_kept,
                                            previews_kept == 1 ? "" : "s", str8_varg(kept_name));
    if (previews_stay) snprintf(previews + used, sizeof(previews) - used, "; %u preview%s in snapshots", previews_stay,
                                previews_stay == 1 ? "" : "s");
  }
  file_notice_addf(&mgr->notices, "Panes not restored\n%s%s: no saved layout names %s; %s%s", names, cut ? " and more" : "",
                   one ? "it" : "them", where, previews);
}

// Pane files left in snapshots keep their ids from new sessions and panes, so
// no save writes a new screen over them: the manager holds them for
// session_take_id, and each loaded session's workspace the pane ids of its own
// for workspace_take_pane_id. Ids are skipped, not counted past, so a counter
// near the top of the range, which wraps, cannot land on one either.
static void load_reserve_ids(SessionManager *mgr, const SessionHeldScreen *held, u32 count) {
  if (!count) return;
  mgr->held_screens = push_array(mgr->arena, SessionHeldScreen, count);
  memcpy(mgr->held_screens, held, count * sizeof(*held));
  mgr->held_screen_count = count;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Workspace *ws = mgr->sessions[i].workspace;
    if (!ws) continue;
    u32 n = 0;
    for (u32 k = 0; k < count; k += 1) n += held[k].session_id == mgr->sessions[i].id;
    if (!n) continue;
    u32 *ids = push_array(ws->arena, u32, n);
    n = 0;
    for (u32 k = 0; k < count; k += 1) {
      if (held[k].session_id == mgr->sessions[i].id) ids[n++] = held[k].pane_id;
    }
    ws->held_pane_ids = ids;
    ws->held_pane_id_count = n;
  }
}

// Snapshots and previews that no loaded pane names are never left where a save
// would delete them as stale or a new pane with the same id would write over
// them: they are the screens of panes a save could not name (sessions.bin
// could not be written, or the process ended between the files) or of a
// sessions file that was refused. They are moved into a folder beside the
// snapshots, "snapshots.refused", and the user is told where. What cannot be
// moved stays, no save of this run deletes anything it did not name, and no
// new pane of this run takes its ids.
static void load_keep_unnamed_screens(SessionManager *mgr, b32 layout_loaded, LoadDroppedSessions *dropped) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 data_dir = str8_cstring(mgr->data_dir);
  String8 folder = session_store_path(scope.arena, data_dir, "snapshots");
  String8 kept = str8_empty();
  u32 moved = 0, unkept = 0, moved_dropped = 0;
  UnnamedPanes unnamed = {};
  String8Chain names = os_folder_file_names(scope.arena, folder);
  SessionHeldScreen *held = push_array(scope.arena, SessionHeldScreen, names.count + 1);
  u32 held_count = 0;
  for (String8ChainNode *n = names.first; n; n = n->next) {
    u32 session_id = 0, pane_id = 0;
    String8 pane_file = n->string;
    String8 tail = str8_lit(".older");
    if (pane_file.size > tail.size && str8_matches(str8_skip(pane_file, pane_file.size - tail.size), tail, 0)) {
      pane_file = str8_prefix(pane_file, pane_file.size - tail.size);
    }
    if (!session_pane_file_name_parse(pane_file, &session_id, &pane_id)) continue;
    Session *session = session_find(mgr, session_id);
    if (session && session->workspace && workspace_find_pane(session->workspace, pane_id)) continue;
    b32 screen = str8_matches(str8_prefix(pane_file, 5), str8_lit("snap_"), 0);
    if (!kept.size && !unkept) {
      kept = file_kept_name(scope.arena, folder, FileKeepNaming_Refused);
      if (kept.size && !os_make_directory_tree((const char *)kept.str)) kept = str8_empty();
    }
    const char *name = (const char *)str8_copy(scope.arena, n->string).str;
    // Every kept folder's name is taken (the earlier ones are never merged
    // into), or the move fails: the file stays where it is.
    b32 of_dropped = load_dropped_names(dropped, session_id, pane_id);
    if (!kept.size || !os_file_move(session_store_path(scope.arena, folder, name), session_store_path(scope.arena, kept, name))) {
      unkept += 1;
      held[held_count++] = SessionHeldScreen{session_id, pane_id};
      if (of_dropped) dropped->screens_stay += screen;
      else unnamed_panes_add(&unnamed, session_id, pane_id, screen, UnnamedFile_Stays);
      continue;
    }
    moved += 1;
    if (of_dropped) {
      moved_dropped += 1;
      dropped->screens_kept += screen;
    } else {
      unnamed_panes_add(&unnamed, session_id, pane_id, screen, UnnamedFile_Kept);
    }
  }
  if (unkept) mgr->unnamed_screens_stay = 1;
  load_reserve_ids(mgr, held, held_count);
  load_tell_dropped_sessions(mgr, dropped, kept);
  if (unnamed.count && layout_loaded) {
    for (u32 i = 0; i < unnamed.count; i += 1) {
      b32 stays = unnamed_screen_place(unnamed.panes[i].screen, unnamed.panes[i].preview) == UnnamedFile_Stays;
      log_printf("[session.load] pane %u of session %u is not in the loaded layout: its saved screen %s %.*s\n",
                 unnamed.panes[i].pane_id, unnamed.panes[i].session_id, stays ? "stays in" : "is kept in",
                 str8_varg(stays ? folder : kept));
    }
    load_tell_unnamed_panes(mgr, &unnamed, kept);
  } else if (moved > moved_dropped) {
    log_printf("[session.load] %u snapshot and preview file(s) no loaded pane names kept in %.*s\n", moved, str8_varg(kept));
    file_notice_addf(&mgr->notices, "Saved screens kept aside\n%u file(s) of sessions that did not load are in %.*s",
                     moved - moved_dropped, str8_varg(file_name_of(kept)));
  }
  if (unkept) {
    log_printf("[session.load] %u snapshot and preview file(s) no loaded pane names could not be kept aside (%s): they "
               "stay in %.*s, and no save deletes them or writes over them\n", unkept,
               kept.size ? "the move failed" : "every snapshots.refused name is taken", str8_varg(folder));
    if (!layout_loaded) {
      file_notice_addf(&mgr->notices, "Saved screens not kept aside\n%u file(s) of sessions that did not load could not "
                       "be moved; they stay in snapshots", unkept);
    }
  }
  arena_scope_end(scope);
}

b32 session_load(SessionManager *mgr) {
  if (!mgr) return 0;
  mgr->restored = 0;
  if (session_store_is_writer(mgr) && session_store_folder_usable(str8_cstring(mgr->data_dir))) {
    b32 unread = 0;
    LoadDroppedSessions dropped = {};
    mgr->older_mark_count = session_older_marks_read(mgr->arena, str8_cstring(mgr->data_dir), &mgr->older_marks);
    mgr->restored = load_sessions_file(mgr, "sessions.bin", &unread, &dropped) ||
                    load_sessions_file(mgr, "sessions.bin.bak", &unread, &dropped);
    load_keep_unnamed_screens(mgr, mgr->restored && !unread, &dropped);
    if (!mgr->restored) load_sessions_json(mgr);
  }
  if (mgr->count == 0) session_create(mgr, str8_lit("Main Workspace"), load_default_command(), str8_empty());
  load_tell_older_screens(mgr);
  return 1;
}

b32 session_load_restored_any(SessionManager *mgr) { return mgr && mgr->restored; }

u32 session_load_deferred_screens(SessionManager *mgr) {
  if (!mgr) return 0;
  mgr->defer_screens = 0;
  if (!mgr->screens_pending) return 0;
  String8 data_dir = str8_cstring(mgr->data_dir);
  u32 restored = 0;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Workspace *ws = mgr->sessions[i].workspace;
    for (u32 p = 0; ws && p < ws->pane_count; p += 1) {
      Pane *pane = &ws->panes[p];
      if (!pane->screen_pending) continue;
      pane->screen_pending = 0;
      if (pane->surface) load_pane_terminal(mgr, data_dir, mgr->sessions[i].id, pane);
      restored += 1;
    }
  }
  mgr->screens_pending = 0;
  load_tell_older_screens(mgr);
  return restored;
}
