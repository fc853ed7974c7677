// Saving: a job built from the live sessions on the UI thread (records, texts,
// snapshots, preview cells), and the writing of every file from a job.
#include "session/session_store.h"
#include "terminal/surface.h"
#include <stdio.h>
#include <stdlib.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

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
    return;
  }
  uint8_t *bytes = 0;
  size_t length = 0;
  if (ghostty_snapshot_encode_alloc(surface->vt->terminal, 0, &bytes, &length) != GHOSTTY_SUCCESS || !bytes || !length) {
    if (bytes) ghostty_free(0, bytes, length);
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

//- Writing

// Writes a temporary file of this writer's own and moves it over path; the
// temporary file goes on failure. Not flushed: only sessions.bin pays for that.
static b32 save_file_replace(Arena *arena, String8 path, String8 data) {
  String8 tmp = os_file_temp_path(arena, path);
  b32 ok = os_file_write_all(tmp, data) && os_file_move(tmp, path);
  if (!ok) os_file_delete(tmp);
  return ok;
}

// A file this save could not write: counted, the first one named for the
// save's single log line.
static void save_failed(SessionSaveJob *job, const char *file, const char *detail) {
  job->failed_files += 1;
  if (!job->failure[0]) snprintf(job->failure, sizeof(job->failure), "%s: %s", file, detail);
}

// The backup of a file about to be replaced: its bytes written whole to a
// temporary file, flushed and moved over "<path>.bak", so that a full disk
// never leaves a backup cut short. 0 when that failed (the old backup stays).
static b32 save_backup(Arena *arena, String8 path, String8 bytes) {
  return os_file_write_replace(str8_printf(arena, "%.*s.bak", str8_varg(path)), bytes);
}

// The file a save is about to replace: a good one is kept as ".bak"; one
// that would be refused (damaged, or a newer version) is set aside as
// ".refused" so that it never overwrites a good backup. 0 with *detail set
// when neither could be done: the file must then not be replaced.
static b32 save_keep_previous(Arena *arena, String8 path, FileNotices *notices, const char **detail) {
  PathProperties props = os_path_properties(path);
  u64 size = props.size;
  if (size == 0 || (props.flags & PathFlag_Directory)) return 1;   // a folder is never moved; the save then fails and says so
  u64 limit = SESSIONS_FILE_HEADER_SIZE + (u64)SESSIONS_FILE_MAX_SESSIONS * SESSIONS_RECORD_SIZE;
  SessionsFileDecoded decoded;
  const char *reason = 0;
  String8 bytes = str8_empty();
  if (size > limit) reason = "larger than 32 records of version 6";
  else bytes = os_file_read_at_most(arena, path, limit + 1);
  if (bytes.size > limit) reason = "larger than 32 records of version 6";
  if (!reason && bytes.size && sessions_file_decode(arena, bytes, &decoded, &reason)) {
    if (save_backup(arena, path, bytes)) return 1;
    *detail = "its backup could not be written";
    return 0;
  }
  String8 kept = session_refused_name(arena, path);
  log_printf("[session.save] %.*s refused: %s; kept as %.*s\n", str8_varg(path), reason ? reason : "unreadable",
             str8_varg(kept));
  if (!os_file_move(path, kept)) {
    *detail = "the refused file could not be set aside";
    return 0;
  }
  file_notice_addf(notices, "sessions.bin refused\n%s; kept as %.*s", reason ? reason : "unreadable",
                   str8_varg(session_file_name_of(kept)));
  return 1;
}

// sessions.json through its temporary file, the previous one kept as ".bak"
// first. 0 with *detail set when a step failed; the previous files then stay.
static b32 save_json_file(Arena *arena, String8 path, String8 json, const char **detail) {
  String8 tmp = os_file_temp_path(arena, path);
  b32 ok = os_file_write_all(tmp, json);
  if (!ok) *detail = "its temporary file could not be written";
  PathProperties props = os_path_properties(path);
  // A file larger than any this program writes is not a sessions.json of its own: no backup of it is made.
  if (ok && props.size && props.size <= SESSIONS_JSON_MAX && !(props.flags & PathFlag_Directory)) {
    String8 old = os_file_read_at_most(arena, path, SESSIONS_JSON_MAX + 1);
    ok = old.size == props.size && save_backup(arena, path, old);
    if (!ok) *detail = "its backup could not be written";
  }
  if (ok && !os_file_move(tmp, path)) {
    ok = 0;
    *detail = (props.flags & PathFlag_Directory) ? "a folder stands in its place" : "the move over it failed";
  }
  if (!ok) os_file_delete(tmp);
  return ok;
}

// Which per-pane files a save left for the pane: [tab][0] the snapshot, [tab][1]
// the preview. Each is SnapshotFile_Written, or SnapshotFile_KeptPrevious when
// this save could not write it and the last one's file still stands.
typedef u32 SaveWrote[SESSIONS_FILE_MAX_TABS][2];
enum : u32 { SnapshotFile_None = 0, SnapshotFile_Written = 1, SnapshotFile_KeptPrevious = 2 };

static b32 pane_file_name_parse(String8 name, const char *prefix, u32 *sid, u32 *pid) {
  unsigned a = 0, b = 0;
  char tail[8] = {};
  char text[128];
  if (name.size >= sizeof(text)) return 0;
  memcpy(text, name.str, name.size);
  text[name.size] = 0;
  char format[32];
  snprintf(format, sizeof(format), "%s%%u_%%u.bi%%1s", prefix);
  if (sscanf(text, format, &a, &b, tail) != 3 || tail[0] != 'n') return 0;
  *sid = a;
  *pid = b;
  return 1;
}

// Deletes every snap_* and preview_* file (and their temporary files) this save did not write.
static void save_delete_stale(Arena *arena, SessionSaveJob *job, SaveWrote *wrote) {
  String8 folder = session_store_path(arena, str8_cstring(job->data_dir), "snapshots");
  String8Chain names = os_folder_file_names(arena, folder);
  for (String8ChainNode *n = names.first; n; n = n->next) {
    u32 sid = 0, pid = 0, kind = 2;
    if (pane_file_name_parse(n->string, "snap_", &sid, &pid)) kind = 0;
    else if (pane_file_name_parse(n->string, "preview_", &sid, &pid)) kind = 1;
    if (kind == 2) continue;
    // A file refused at start-up is the user's, set aside: never stale.
    if (str8_find(n->string, 0, str8_lit(".refused"), 0) < n->string.size) continue;
    b32 keep = 0;
    String8 expected = str8_printf(arena, "%s%u_%u.bin", kind == 0 ? "snap_" : "preview_", sid, pid);
    for (u32 s = 0; s < job->count && !keep; s += 1) {
      if (job->records[s].id != sid) continue;
      for (u32 t = 0; t < job->records[s].tab_count; t += 1) {
        keep |= job->records[s].tabs[t].pane_id == pid && wrote[s][t][kind] != 0 && str8_matches(n->string, expected, 0);
      }
    }
    if (!keep) os_file_delete(str8_printf(arena, "%.*s%s%.*s", str8_varg(folder), job->data_dir[0] == '/' ? "/" : "\\",
                                          str8_varg(n->string)));
  }
}

// Temporary files of sessions.bin and sessions.json that a process ended in
// the middle of a save left behind (this process is the folder's only writer).
static void save_delete_stale_temporaries(Arena *arena, String8 dir) {
  String8Chain names = os_folder_file_names(arena, dir);
  for (String8ChainNode *n = names.first; n; n = n->next) {
    String8 name = n->string;
    b32 ours = str8_matches(str8_prefix(name, 13), str8_lit("sessions.bin."), 0) ||
               str8_matches(str8_prefix(name, 14), str8_lit("sessions.json."), 0);
    if (!ours || !str8_matches(str8_skip(name, name.size - min_of(name.size, 4ull)), str8_lit(".tmp"), 0)) continue;
    os_file_delete(session_store_path(arena, dir, (const char *)str8_copy(arena, n->string).str));
  }
}

// True when the pane's snapshot file already holds exactly the snapshot this
// save carries (nothing to encode or write).
static b32 snapshot_file_current(String8 path, const SaveSlot *slot) {
  const SessionSnapshotCacheEntry *e = slot->cache_entry;
  return e && e->written && memcmp(&e->written_scroll, &slot->scroll, sizeof(slot->scroll)) == 0 &&
         os_path_properties(path).size == SNAPSHOT_FILE_HEADER_SIZE + e->written_length;
}

// Writes one pane's snapshot file: SnapshotFile_Written when the file holds the
// pane's snapshot (also when it already did). A file that cannot be written (a
// full disk, a scanner holds it) sets *failed; the previous save's file then
// stays for the pane (SnapshotFile_KeptPrevious), so that it never comes back blank.
static u32 save_snapshot_file(Arena *arena, String8 path, SaveSlot *slot, b32 *failed) {
  SessionSnapshotCacheEntry *e = slot->cache_entry;
  if (snapshot_file_current(path, slot)) {
    slot->snapshot_len = e->written_length;
    return SnapshotFile_Written;   // the file already holds exactly this snapshot
  }
  u8 *bytes = slot->snapshot;
  size_t length = slot->snapshot_len;
  if (e && ghostty_snapshot_encoder_finish(e->encoder, 0, &bytes, &length) != GHOSTTY_SUCCESS) bytes = 0;
  if (!bytes || !length) return SnapshotFile_None;
  String8 file = snapshot_file_encode(arena, &slot->scroll, str8(bytes, length));
  b32 ok = save_file_replace(arena, path, file);
  b32 kept = !ok && os_path_properties(path).size > 0;
  *failed = !ok;
  if (e) {
    ghostty_free(0, bytes, length);
    slot->snapshot_len = length;
    e->written = ok;
    e->written_length = length;
    e->written_scroll = slot->scroll;
  }
  return ok ? SnapshotFile_Written : kept ? SnapshotFile_KeptPrevious : SnapshotFile_None;
}

// A pane running an agent whose conversation can be found is saved with the
// command that resumes it. This reads the agents' own files, so it runs where
// the files are written (the save thread), never while a job is built.
static void save_resume_commands(Arena *arena, SessionSaveJob *job) {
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

static b32 session_save_job_write(SessionSaveJob *job) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&job->arena, 1));
  Arena *arena = scope.arena;
  String8 dir = str8_cstring(job->data_dir);
  b32 ok = 0;
  if (session_store_folder_usable(dir) && job->count) {
    // Everything is encoded first: a save that would write the same bytes as
    // the last one (an idle window every few seconds) touches no file.
    save_resume_commands(arena, job);
    String8 path = session_store_path(arena, dir, "sessions.bin");
    String8 bytes = sessions_file_encode(arena, min_of(job->active, job->count - 1), job->records, job->count);
    String8 json = sessions_json_encode(arena, min_of(job->active, job->count - 1), job->json, job->count);
    typedef String8 PanePreviews[SESSIONS_FILE_MAX_TABS];
    PanePreviews *previews = push_array(arena, PanePreviews, SESSION_MAX);
    u64 digest = XXH3_64bits_withSeed(bytes.str, bytes.size, json.size);
    digest = XXH3_64bits_withSeed(json.str, json.size, digest);
    b32 files_current = 1;   // every file this save would write is on disk at its size
    for (u32 s = 0; s < job->count; s += 1) {
      SessionRecord *rec = &job->records[s];
      for (u32 t = 0; t < rec->tab_count; t += 1) {
        SaveSlot *slot = &job->slots[s][t];
        u32 pane_id = rec->tabs[t].pane_id;
        if (slot->preview) {
          previews[s][t] = preview_file_encode(arena, slot->preview, slot->preview_cols, slot->preview_rows, PREVIEW_MAX_COLS);
        }
        digest = XXH3_64bits_withSeed(previews[s][t].str, previews[s][t].size, digest ^ ((u64)rec->id << 32 | pane_id));
        files_current = files_current && snapshot_file_current(session_store_pane_path(arena, dir, "snap", rec->id, pane_id), slot) &&
                        (!previews[s][t].size ||
                         os_path_properties(session_store_pane_path(arena, dir, "preview", rec->id, pane_id)).size == previews[s][t].size);
      }
    }
    // (A save also keeps the backup the loader falls back on: one is written first.)
    files_current = files_current && os_path_properties(path).size == bytes.size &&
                    os_path_properties(session_store_path(arena, dir, "sessions.bin.bak")).size > 0 &&
                    os_path_properties(session_store_path(arena, dir, "sessions.json")).size == json.size;
    if (job->digest == digest && files_current) {
      job->unchanged = 1;
      arena_scope_end(scope);
      return 1;
    }
    job->digest = digest;
    os_make_directory_tree(job->data_dir);
    os_make_directory_tree((const char *)session_store_path(arena, dir, "snapshots").str);

    // Per-pane files first; one that cannot be written fails the save but not
    // the sessions file, which still brings back the layout.
    SaveWrote *wrote = push_array(arena, SaveWrote, SESSION_MAX);
    b32 screens_failed = 0;
    for (u32 s = 0; s < job->count; s += 1) {
      SessionRecord *rec = &job->records[s];
      for (u32 t = 0; t < rec->tab_count; t += 1) {
        SaveSlot *slot = &job->slots[s][t];
        u32 pane_id = rec->tabs[t].pane_id;
        String8 preview_path = session_store_pane_path(arena, dir, "preview", rec->id, pane_id);
        String8 snap_path = session_store_pane_path(arena, dir, "snap", rec->id, pane_id);
        if (previews[s][t].size) {
          b32 written = save_file_replace(arena, preview_path, previews[s][t]);
          // As for a snapshot, the last save's preview stays for the pane.
          wrote[s][t][1] = written ? SnapshotFile_Written : os_path_properties(preview_path).size ? SnapshotFile_KeptPrevious : SnapshotFile_None;
          if (!written) save_failed(job, (const char *)session_file_name_of(preview_path).str, "not written");
          screens_failed = screens_failed || !written;
        }
        b32 failed = 0;
        wrote[s][t][0] = save_snapshot_file(arena, snap_path, slot, &failed);
        if (failed) {
          save_failed(job, (const char *)session_file_name_of(snap_path).str,
                      wrote[s][t][0] == SnapshotFile_KeptPrevious ? "not written; the previous one stays for the pane" : "not written");
        }
        screens_failed = screens_failed || failed;
      }
    }
    if (screens_failed) {
      job->digest = 0;
      file_notice_addf(&job->notices, "Terminal screens not saved\nsome could not be written; Velto keeps trying");
    }

    // sessions.bin: a temporary file flushed to the disk, the old file kept, then moved over.
    save_delete_stale_temporaries(arena, dir);
    String8 tmp = os_file_temp_path(arena, path);
    const char *detail = 0;
    if (!os_file_write_flushed(tmp, bytes)) detail = "its temporary file could not be written";
    else if (!save_keep_previous(arena, path, &job->notices, &detail)) {}
    else if (!os_file_move(tmp, path)) detail = "the move over it failed";
    ok = detail == 0;
    if (!ok) {
      job->digest = 0;
      os_file_delete(tmp);
      if (os_path_properties(path).flags & PathFlag_Directory) detail = file_notice_write_reason(path);
      save_failed(job, "sessions.bin", detail);
      file_notice_addf(&job->notices, "sessions.bin not saved\n%s; Velto keeps trying", detail);
    } else {
      save_delete_stale(arena, job, wrote);
      String8 json_path = session_store_path(arena, dir, "sessions.json");
      const char *json_detail = 0;
      if (!save_json_file(arena, json_path, json, &json_detail)) {
        job->digest = 0;
        save_failed(job, "sessions.json", json_detail);
        file_notice_addf(&job->notices, "sessions.json not saved\n%s; Velto keeps trying", json_detail);
      }
    }
    // One line per save that failed, however many files it could not write.
    if (job->failed_files) {
      char more[48] = "";
      if (job->failed_files > 1) snprintf(more, sizeof(more), "; %u files not written", job->failed_files);
      log_printf("[session.save] not saved: %s%s\n", job->failure, more);
      ok = 0;
    }
  }
  arena_scope_end(scope);
  return ok;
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

b32 session_save(SessionManager *mgr, SessionSaveJob *job) {
  if (job) return session_save_job_write(job);   // requested by a writer
  if (!mgr || !session_store_is_writer(mgr)) return 0;
  SessionSaveJob *now = session_save_job_create(mgr);
  b32 ok = session_save_job_write(now);
  if (ok) mgr->written_digest = now->digest;
  file_notice_merge(&mgr->notices, &now->notices);
  session_save_job_free(now);
  return ok;
}
