// Saving: a job built from the live sessions on the UI thread (records, texts,
// snapshots, preview cells); the files are written from it by
// session_save_write.cpp.
#include "session/session_save_plan.h"
#include "terminal/surface.h"
#include <stdlib.h>

static void copy_field(char *dst, u64 capacity, String8 text) {
  u64 n = min_of(text.size, capacity - 1);
  memcpy(dst, text.str, n);
  dst[n] = 0;
}

static b32 text_has_nocase(String8 text, const char *needle) {
  return str8_find(text, 0, str8_cstring(needle), StringMatchFlag_CaseInsensitive) < text.size;
}

// Tab order: the columns' panels top to bottom with their panes in tab
// order, then the panes of panels in no column, then panes in no panel.
// Closing panes are left out. Returns the count of pane indexes written.
static u32 save_tab_order(Workspace *ws, u32 *order) {
  u32 count = 0;
  b32 listed[WORKSPACE_MAX_PANES] = {};
  auto take_panel = [&](Panel *panel) {
    for (u32 t = 0; t < panel->pane_count && count < SESSIONS_FILE_MAX_TABS; t += 1) {
      for (u32 i = 0; i < ws->pane_count; i += 1) {
        Pane *pane = &ws->panes[i];
        if (listed[i] || pane->closing || pane->id != panel->pane_ids[t]) continue;
        listed[i] = 1;
        order[count++] = i;
      }
    }
  };
  for (u32 c = 0; c < ws->column_count; c += 1) {
    for (u32 r = 0; r < ws->columns[c].panel_count; r += 1) {
      Panel *panel = workspace_find_panel(ws, ws->columns[c].panel_ids[r]);
      if (panel) take_panel(panel);
    }
  }
  for (u32 p = 0; p < ws->panel_count; p += 1) take_panel(&ws->panels[p]);
  for (u32 i = 0; i < ws->pane_count && count < SESSIONS_FILE_MAX_TABS; i += 1) {
    if (listed[i] || ws->panes[i].closing) continue;
    listed[i] = 1;
    order[count++] = i;
  }
  return count;
}

// The preview source of a live pane: its surface's visible grid, else the
// cells it already holds (stride 256). Copied onto the job's arena.
static void save_preview_copy(Arena *arena, Pane *pane, SaveSlot *slot) {
  WorkspaceHost *host = workspace_host();
  PaneGridView grid = {};
  const u8 *cells = 0;
  u32 cols = 0, rows = 0, stride = 0;
  if (pane->surface && host->surface_grid && host->surface_grid(pane->surface, &grid) && grid.cells) {
    cells = (const u8 *)grid.cells;
    cols = clamp_of(1u, grid.cols, (u32)PREVIEW_MAX_COLS);
    rows = clamp_of(1u, grid.rows, (u32)PREVIEW_MAX_ROWS);
    stride = grid.stride;
  } else if (!pane->surface && pane->preview_cells) {
    cells = (const u8 *)pane->preview_cells;
    cols = min_of(pane->preview_cols, (u32)PREVIEW_MAX_COLS);
    rows = min_of(pane->preview_rows, (u32)PREVIEW_MAX_ROWS);
    stride = PREVIEW_MAX_COLS;
  }
  if (!cells || cols == 0 || rows == 0 || stride < cols) return;
  u8 *copy = push_array(arena, u8, (u64)rows * PREVIEW_MAX_COLS * PREVIEW_CELL_SIZE);
  for (u32 r = 0; r < rows; r += 1) {
    memcpy(copy + (u64)r * PREVIEW_MAX_COLS * PREVIEW_CELL_SIZE, cells + (u64)r * stride * PREVIEW_CELL_SIZE,
           (u64)cols * PREVIEW_CELL_SIZE);
  }
  slot->preview = copy;
  slot->preview_cols = cols;
  slot->preview_rows = rows;
}

static SessionSnapshotCacheEntry *snapshot_cache_entry(SessionManager *mgr, u32 session_id, u32 pane_id) {
  if (!mgr->snapshot_cache) {
    mgr->snapshot_cache = (SessionSnapshotCache *)calloc(1, sizeof(SessionSnapshotCache));
    if (!mgr->snapshot_cache) return 0;
  }
  SessionSnapshotCache *cache = mgr->snapshot_cache;
  SessionSnapshotCacheEntry *free_entry = 0;
  for (u32 i = 0; i < cache->count; i += 1) {
    SessionSnapshotCacheEntry *e = &cache->entries[i];
    if (!e->used) {
      if (!free_entry) free_entry = e;
      continue;
    }
    if (e->session_id == session_id && e->pane_id == pane_id) return e;
  }
  if (!free_entry) {
    if (cache->count >= array_count(cache->entries)) return 0;
    free_entry = &cache->entries[cache->count++];
  }
  memset(free_entry, 0, sizeof(*free_entry));
  free_entry->used = 1;
  free_entry->session_id = session_id;
  free_entry->pane_id = pane_id;
  return free_entry;
}

// Frees the entries of panes the last job did not meet, and marks the rest
// unseen. Entries never move: a job's slots point at them.
static void snapshot_cache_sweep(SessionSnapshotCache *cache) {
  if (!cache) return;
  for (u32 i = 0; i < cache->count; i += 1) {
    SessionSnapshotCacheEntry *e = &cache->entries[i];
    if (e->used && !e->seen) {
      ghostty_snapshot_encoder_free(e->encoder);
      memset(e, 0, sizeof(*e));
    }
    e->seen = 0;
  }
  while (cache->count && !cache->entries[cache->count - 1].used) cache->count -= 1;
}

// The pane's snapshot: its cache entry's encoder, captured again when the
// terminal changed since (cheap: only what changed is encoded), else as it is.
// Remote mirrors, and panes beyond the cache, are encoded whole here.
static void save_snapshot_encode(SessionManager *mgr, u32 session_id, u32 pane_id, TerminalSurface *surface, SaveSlot *slot) {
  if (!surface || !surface->vt || !surface->vt->terminal) return;
  slot->scroll = surface_scroll_state(surface);
  SessionSnapshotCacheEntry *e = surface->mirrored ? 0 : snapshot_cache_entry(mgr, session_id, pane_id);
  if (e && !e->encoder) ghostty_snapshot_encoder_new(&e->encoder);
  if (e && e->encoder) {
    e->seen = 1;
    if (!e->captured || e->surface != surface || e->sequence != surface->content_sequence) {
      e->captured = ghostty_snapshot_encoder_capture(e->encoder, surface->vt->terminal) == GHOSTTY_SUCCESS;
      e->surface = surface;
      e->sequence = surface->content_sequence;
      e->written = 0;
    }
    if (e->captured) slot->cache_entry = e;
    else slot->encode_failed = 1;
    return;
  }
  uint8_t *bytes = 0;
  size_t length = 0;
  if (ghostty_snapshot_encode_alloc(surface->vt->terminal, 0, &bytes, &length) != GHOSTTY_SUCCESS || !bytes || !length) {
    if (bytes) ghostty_free(0, bytes, length);
    slot->encode_failed = 1;
    return;
  }
  slot->snapshot = bytes;
  slot->snapshot_len = length;
}

u32 session_store_prepare(SessionManager *mgr, u32 max_rows) {
  if (!mgr || mgr->save_job || mgr->screens_pending || !session_store_is_writer(mgr)) return 0;
  u32 done = 0;
  for (u32 s = 0; s < mgr->count && done < max_rows; s += 1) {
    Workspace *ws = mgr->sessions[s].workspace;
    for (u32 p = 0; ws && p < ws->pane_count && done < max_rows; p += 1) {
      Pane *pane = &ws->panes[p];
      TerminalSurface *surface = pane->surface;
      if (pane->closing || !surface || surface->mirrored || !surface->vt || !surface->vt->terminal) continue;
      SessionSnapshotCacheEntry *e = snapshot_cache_entry(mgr, mgr->sessions[s].id, pane->id);
      if (!e) return done;
      if (!e->encoder) ghostty_snapshot_encoder_new(&e->encoder);
      size_t added = 0;
      if (!e->encoder || ghostty_snapshot_encoder_prepare(e->encoder, surface->vt->terminal, max_rows - done, &added) != GHOSTTY_SUCCESS) continue;
      if (added) e->captured = 0;   // the next job captures it again
      done += (u32)added;
    }
  }
  return done;
}

// The program command of a pane: its foreground program, else its agent's
// name, else what the process table says is in front of its live session (an
// ask that never waits). The save thread asks again by process id when this
// finds nothing (save_resume_commands), and may replace the program with the
// command that resumes the agent's conversation.
static String8 save_program_command(Arena *arena, Pane *pane) {
  String8 program = str8((const u8 *)pane->program, pane->program_len);
  WorkspaceHost *host = workspace_host();
  if (!program.size && pane->agent_kind && host->agent_kind_display_name) program = host->agent_kind_display_name(pane->agent_kind);
  PaneProcReading reading = {};
  if (!program.size && pane->session && host->conpty_probe && host->conpty_probe(arena, pane->session, &reading)) {
    program = reading.program;
  }
  return program;
}

static void save_fill_tab(Arena *arena, Pane *pane, TabRecord *tab, SessionsJsonTab *json, SaveSlot *slot) {
  WorkspaceHost *host = workspace_host();
  tab->pane_id = pane->id;
  tab->panel_id = pane->panel_id;
  tab->remote_server_id = pane->remote_server_id;
  tab->remote_session_id = pane->remote_session_id;
  tab->remote_instance_id = pane->remote_instance_id;
  if (pane->session && host->conpty_status) {
    PaneSessionStatus status = {};
    host->conpty_status(pane->session, &status);
    slot->pid = status.process_id;
    if (status.proxied && status.remote_session_id) {
      tab->remote_session_id = status.remote_session_id;
      tab->remote_instance_id = status.remote_instance_id;
    }
  }
  tab->manual = pane->manual_title_set ? 1 : 0;
  if (tab->manual) copy_field(tab->manual_title, 65, str8((const u8 *)pane->manual_title, pane->manual_title_len));
  copy_field(tab->title, 65, str8((const u8 *)pane->auto_title, pane->auto_title_len));
  String8 reported = str8((const u8 *)pane->cwd, pane->cwd_len);
  String8 folder = pane_cwd_from_url(arena, reported.size ? reported : pane->start_dir);
  copy_field(tab->cwd, sizeof(tab->cwd), folder);

  String8 command = pane_command_strip_wrapper(arena, pane->command);
  if (!command.size) command = pane->command;
  copy_field(tab->command, sizeof(tab->command), command);
  String8 program = save_program_command(arena, pane);
  if (program.size && !str8_matches(program, command, StringMatchFlag_CaseInsensitive)) {
    copy_field(tab->program, sizeof(tab->program), program);
  }
  // Only the pane's own command or program may carry the skip-permissions
  // option; what a screen shows never does.
  slot->skip_permissions = text_has_nocase(pane->command, "dangerously-skip-permission") ||
                           text_has_nocase(program, "dangerously-skip-permission");
  slot->agent_kind = pane->agent_kind;
  slot->program = str8_copy(arena, program);
  slot->title = str8_copy(arena, pane->display_title);

  json->id = pane->id;
  json->panel = pane->panel_id;
  json->title = str8_copy(arena, pane->display_title);
  json->manual_title = str8_copy(arena, str8_cstring(tab->manual_title));
  json->manual = tab->manual;
  json->cmd = str8_copy(arena, command);
  json->dir = pane_cwd_from_url(arena, pane->start_dir);
}

SessionSaveJob *session_save_job_create(SessionManager *mgr) {
  if (!mgr) return 0;
  session_load_deferred_screens(mgr);   // a screen still on disk must not be written over
  session_save_job_finish(mgr);   // the cache below changes only while no job reads it
  Arena *arena = arena_alloc();
  SessionSaveJob *job = push_struct(arena, SessionSaveJob);
  job->arena = arena;
  job->digest = mgr->written_digest;
  job->keep_unnamed = mgr->unnamed_screens_stay;
  memcpy(job->data_dir, mgr->data_dir, sizeof(job->data_dir));
  job->active = mgr->active;
  job->count = min_of(mgr->count, (u32)SESSION_MAX);
  job->records = push_array(arena, SessionRecord, max_of(job->count, 1u));
  for (u32 s = 0; s < job->count; s += 1) {
    Session *session = &mgr->sessions[s];
    SessionRecord *rec = &job->records[s];
    rec->id = session->id;
    copy_field(rec->name, sizeof(rec->name), str8((const u8 *)session->name, session->name_len));
    SessionsJsonSession *json = &job->json[s];
    json->id = session->id;
    json->name = str8_copy(arena, str8((const u8 *)session->name, session->name_len));
    Workspace *ws = session->workspace;
    if (!ws) continue;
    rec->active_panel_id = ws->active_panel_id;
    rec->focused_pane_id = ws->focused_pane_id;
    json->active_panel = ws->active_panel_id;
    rec->panel_count = min_of(ws->panel_count, (u32)SESSIONS_FILE_MAX_PANELS);
    for (u32 p = 0; p < rec->panel_count; p += 1) rec->panels[p] = {ws->panels[p].id, ws->panels[p].active_tab};
    rec->column_count = min_of(ws->column_count, (u32)SESSIONS_FILE_MAX_COLUMNS);
    for (u32 c = 0; c < rec->column_count; c += 1) {
      Column *col = &ws->columns[c];
      ColumnRecord *dst = &rec->columns[c];
      dst->panel_count = min_of(col->panel_count, (u32)SESSIONS_FILE_COLUMN_PANELS);
      for (u32 r = 0; r < dst->panel_count; r += 1) {
        dst->panel_ids[r] = col->panel_ids[r];
        dst->weights[r] = col->weights[r];
      }
      dst->width = col->width;
    }
    u32 order[SESSIONS_FILE_MAX_TABS];
    rec->tab_count = save_tab_order(ws, order);
    SessionsJsonTab *tabs = push_array(arena, SessionsJsonTab, max_of(rec->tab_count, 1u));
    json->tabs = tabs;
    json->tab_count = rec->tab_count;
    for (u32 t = 0; t < rec->tab_count; t += 1) {
      Pane *pane = &ws->panes[order[t]];
      SaveSlot *slot = &job->slots[s][t];
      save_fill_tab(arena, pane, &rec->tabs[t], &tabs[t], slot);
      save_snapshot_encode(mgr, session->id, pane->id, pane->surface, slot);
      save_preview_copy(arena, pane, slot);
    }
  }
  snapshot_cache_sweep(mgr->snapshot_cache);
  return job;
}

void session_save_job_free(SessionSaveJob *job) {
  if (!job) return;
  for (u32 s = 0; s < job->count; s += 1) {
    for (u32 t = 0; t < SESSIONS_FILE_MAX_TABS; t += 1) {
      SaveSlot *slot = &job->slots[s][t];
      if (slot->snapshot) ghostty_free(0, slot->snapshot, slot->snapshot_len);
      slot->snapshot = 0;
    }
  }
  if (!os_handle_is_zero(job->thread)) os_thread_detach(job->thread);
  arena_destroy(job->arena);
}

// A pane running an agent whose conversation can be found is saved with the
// command that resumes it. This reads the agents' own files, so it runs where
// the files are written (the save thread), never while a job is built.
void save_resume_commands(Arena *arena, SessionSaveJob *job) {
  WorkspaceHost *host = workspace_host();
  for (u32 s = 0; s < job->count; s += 1) {
    SessionRecord *rec = &job->records[s];
    for (u32 t = 0; t < rec->tab_count; t += 1) {
      SaveSlot *slot = &job->slots[s][t];
      TabRecord *tab = &rec->tabs[t];
      if (!slot->program.size && slot->pid && host->process_foreground_name) {
        slot->program = host->process_foreground_name(arena, slot->pid);
        if (text_has_nocase(slot->program, "dangerously-skip-permission")) slot->skip_permissions = 1;
        if (slot->program.size && !str8_matches(slot->program, str8_cstring(tab->command), StringMatchFlag_CaseInsensitive)) {
          copy_field(tab->program, sizeof(tab->program), slot->program);
        }
      }
      u32 kind = slot->agent_kind;
      if (!kind && slot->program.size && host->agent_detect_kind) kind = host->agent_detect_kind(slot->program, slot->title, str8_empty());
      if (kind != 1 && kind != 2 && kind != 3 && kind != 7) continue;   // Claude, Antigravity, Codex, OpenCode
      if (!host->resume_find_session_id || !host->resume_command_for_kind) continue;
      String8 id = host->resume_find_session_id(arena, kind, str8_cstring(tab->cwd), slot->pid);
      String8 resume = id.size ? host->resume_command_for_kind(arena, kind, id, slot->skip_permissions) : str8_empty();
      if (!resume.size) continue;
      memset(tab->program, 0, sizeof(tab->program));
      if (!str8_matches(resume, str8_cstring(tab->command), StringMatchFlag_CaseInsensitive)) {
        copy_field(tab->program, sizeof(tab->program), resume);
      }
    }
  }
}

void session_store_shutdown(SessionManager *mgr) {
  if (!mgr) return;
  session_save_job_finish(mgr);
  if (mgr->snapshot_cache) {
    for (u32 i = 0; i < mgr->snapshot_cache->count; i += 1) mgr->snapshot_cache->entries[i].seen = 0;
    snapshot_cache_sweep(mgr->snapshot_cache);
    free(mgr->snapshot_cache);
    mgr->snapshot_cache = 0;
  }
  os_named_mutex_release(mgr->writer_mutex);
  mgr->writer_mutex = OsHandle{0};
  mgr->writer = 0;
}

b32 session_save(SessionManager *mgr) {
  if (!mgr || !session_store_is_writer(mgr)) return 0;
  SessionSaveJob *now = session_save_job_create(mgr);
  b32 ok = session_save_job_write(now);
  if (ok) mgr->written_digest = now->digest;
  session_save_note_layout(mgr, now);
  file_notice_merge(&mgr->notices, &now->notices);
  session_save_job_free(now);
  return ok;
}
