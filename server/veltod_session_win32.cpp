// The daemon's sessions: spawn, remove, the output and input steps, and
// hibernation that never loses a terminal nor freezes a busy program.
#include "server/veltod_server_win32.h"
#include <stdlib.h>
#include <stdio.h>

// Keeps each session's child process and terminal together from spawn to removal. The output step
// reads every child, passes the bytes to the terminal surface, the shared memory slot and the
// Output clients, then removes ended sessions or weighs hibernation for running ones. Hibernation
// writes the terminal to a file, suspends the process tree and frees the surface and its arena;
// output, input or a resize brings them back through the restore. The session table and its
// sessions are shared state, so callers hold the server's lock.
static Arena *veltod_session_arena(void) {
  ArenaConfig config = {};
  config.reserve_size = MB(32);
  config.commit_size = KB(128);
  config.alloc_site_file = __FILE__;
  config.alloc_site_line = __LINE__;
  return arena_create(&config);
}

u64 veltod_now_us(void) { return os_now_us(); }

// The pointer is good only until the session is removed, which frees it.
VeltodSession *veltod_session_find(VeltodServer *server, u64 id) {
  for (u32 i = 0; i < server->count; i += 1) {
    if (server->sessions[i]->id == id) return server->sessions[i];
  }
  return 0;
}

// A child still starting counts as running; otherwise the output step would remove a session
// before its asynchronous spawn had finished.
b32 veltod_session_running(VeltodSession *session) {
  return session->conpty && (session->conpty->running || session->conpty->starting);
}

u32 veltod_session_pid(VeltodSession *session) { return session->conpty ? session->conpty->process_id : 0; }

static void veltod_session_free(VeltodSession *session) {
  // The surface was created in the session's arena, so it goes first. Both are 0 for a hibernated
  // session. The child is not closed here; the remove does that beforehand.
  if (session->surface) surface_destroy(session->surface);
  if (session->arena) arena_destroy(session->arena);
  free(session);
}

b32 veltod_session_spawn(VeltodServer *server, String8 command, String8 folder, u32 cols, u32 rows, u64 *out_id) {
  if (command.size == 0 || command.size > VELTOD_COMMAND_MAX || folder.size > VELTOD_FOLDER_MAX) return 0;
  if (server->count >= VELTOD_SESSION_MAX) return 0;
  VeltodSession *session = (VeltodSession *)calloc(1, sizeof(VeltodSession));
  if (!session) return 0;
  veltod_size_clamp(cols, rows, &session->cols, &session->rows);
  // No terminator is copied: calloc zeroed the array, and the limit of 1023 bytes leaves the last
  // of its 1024 as the NUL.
  memcpy(session->command, command.str, command.size);
  session->command_length = (u32)command.size;
  session->arena = veltod_session_arena();
  session->surface = surface_create_headless(session->arena, session->cols, session->rows, server->theme);
  if (session->surface) session->conpty = conpty_spawn_async(session->arena, command, folder, (i32)session->cols, (i32)session->rows);
  if (!session->surface || !session->conpty) {
    log_printf("[veltod] could not spawn '%.*s'\n", str8_varg(command));
    veltod_session_free(session);
    return 0;
  }
  // An id is used up only when the surface and the child both exist. The event names and the
  // snapshot path are built from it, so it must not repeat.
  session->id = server->next_id++;
  session->sequence = 1;
  session->last_activity_us = veltod_now_us();
  session->cpu_mark_us = session->last_activity_us;
  // -1 means no slot; the steps and the resize test for it before they touch shared memory.
  session->slot = -1;
  if (server->shm) {
    session->slot = veltod_shm_slot_claim(server->shm, session->id, 0, session->cols, session->rows);
    WCHAR name[64];
    wsprintfW(name, L"Local\\Velto.Event.In.%I64u", session->id);
    // Auto-reset and initially unset: one SetEvent releases one waiter, and the event then clears
    // itself.
    session->in_event = CreateEventW(&server->owner_only, FALSE, FALSE, name);
    wsprintfW(name, L"Local\\Velto.Event.Out.%I64u", session->id);
    session->out_event = CreateEventW(&server->owner_only, FALSE, FALSE, name);
  }
  server->sessions[server->count++] = session;
  *out_id = session->id;
  log_printf("[veltod] session %llu spawned (%ux%u slot %d): %.*s\n", (unsigned long long)session->id, session->cols,
             session->rows, session->slot, str8_varg(command));
  return 1;
}

void veltod_session_remove(VeltodServer *server, u64 id) {
  u32 index = 0;
  while (index < server->count && server->sessions[index]->id != id) index += 1;
  if (index == server->count) return;
  VeltodSession *session = server->sessions[index];
  if (server->shm) veltod_shm_slot_release(server->shm, session->slot);
  if (session->in_event) CloseHandle(session->in_event);
  if (session->out_event) CloseHandle(session->out_event);
  if (session->hibernated && session->snapshot_path[0]) os_file_delete(str8_cstring(session->snapshot_path));
  ConptySession *conpty = session->conpty;
  session->conpty = 0;
  if (conpty) {
    if (conpty->proxied) conpty_close_async(conpty);
    else if (conpty->closing) conpty_close_wait(conpty);
    else conpty_close(conpty);
  }
  veltod_session_free(session);
  server->count -= 1;
  // Closing the gap keeps the table's order and puts the next session at this index, which the
  // output step's loop counts on.
  for (u32 i = index; i < server->count; i += 1) server->sessions[i] = server->sessions[i + 1];
  log_printf("[veltod] session %llu removed\n", (unsigned long long)id);
}

//- Hibernation

// Reads the session's facts from the step's process table and hibernates it
// when the rule allows.
static void veltod_maybe_hibernate(VeltodServer *server, VeltodSession *session, u64 now) {
  if (session->hibernated || !session->surface) return;
  if (session->conpty->starting) return;   // no tree to read yet
  VeltodIdleFacts facts = {};
  facts.now_us = now;
  facts.last_activity_us = session->last_activity_us;
  facts.quiet_us = server->quiet_us;
  facts.child_running = session->conpty->running != 0;
  facts.hibernated = session->hibernated;
  facts.has_surface = session->surface != 0;
  veltod_tree_facts(conpty_shell_process_id(session->conpty), &facts.shell_children, &facts.tree_cpu_100ns);
  facts.cpu_mark_100ns = session->cpu_mark_100ns;
  facts.cpu_mark_us = session->cpu_mark_us;
  facts.first_reading = !session->cpu_read;
  session->cpu_read = 1;
  // The check works on a copy and may move the marks, so they are written back below even when the
  // answer is no. With the default period of 60 s, the tree may use 3,000,000 units of 100 ns, or
  // 0.3 s of CPU time, since the mark and still count as idle.
  b32 sleep = veltod_idle_check(&facts);
  session->cpu_mark_100ns = facts.cpu_mark_100ns;
  session->cpu_mark_us = facts.cpu_mark_us;
  // A session that could not be hibernated stays live and is tried again
  // after another quiet period, not at every reading.
  if (sleep && !veltod_session_hibernate(server, session)) session->cpu_mark_us = now;
}

// Readings come every sixth of the quiet period, and also when a live session
// could first be hibernated and two seconds after a spawn (the start-up's CPU
// time is read as the baseline), so an idle shell sleeps a quiet period after
// its last output rather than up to a reading period later.
static void veltod_facts_due_for(VeltodServer *server, VeltodSession *session, u64 now) {
  if (session->hibernated || !session->surface) return;
  // The quiet period must have passed since both the last activity and the CPU mark, so the later
  // one counts. Activity at 100 s, a mark at 95 s and a period of 60 s make the session due at 160
  // s.
  u64 due = session->cpu_read ? max_of(session->last_activity_us, session->cpu_mark_us) + server->quiet_us
                              : session->cpu_mark_us + VELTOD_FIRST_READING_US;
  // This only brings the next reading forward. A time already past is left to the regular reading;
  // taking it would make every step read the process table.
  if (due > now && due < server->facts_due_us) server->facts_due_us = due;
}

static b32 veltod_take_snapshot(TerminalSurface *surface, u8 **bytes, size_t *length) {
  *bytes = 0;
  *length = 0;
  if (!surface || !surface->vt || !surface->vt->terminal) return 0;
  // Success also needs a non-empty result, since the terminal is freed on the strength of these
  // bytes. The caller releases them with ghostty_free.
  return ghostty_snapshot_encode_alloc(surface->vt->terminal, 0, bytes, length) == GHOSTTY_SUCCESS && *bytes && *length;
}

// Every step that can fail comes before the release, so a return of 0 leaves the session with its
// surface and arena.
b32 veltod_session_hibernate(VeltodServer *server, VeltodSession *session) {
  if (session->hibernated || !session->surface || !session->conpty || !session->conpty->running) return 0;
  char path[VELTOD_PATH_MAX];
  if (!veltod_snapshot_path(path, str8_cstring(server->temp_folder), server->start_filetime, session->id)) {
    log_printf("[veltod] session %llu stays live: its snapshot path is too long\n", (unsigned long long)session->id);
    return 0;
  }
  u8 *bytes = 0;
  size_t length = 0;
  if (!veltod_take_snapshot(session->surface, &bytes, &length)) {
    log_printf("[veltod] session %llu stays live: no snapshot of its terminal\n", (unsigned long long)session->id);
    return 0;
  }
  const char *why = 0;
  b32 stored = veltod_snapshot_store(&server->file_ops, str8_cstring(path), str8(bytes, length), &why);
  // The store is done with the encoded bytes, so they are freed before its result is tested and
  // neither path leaks them.
  ghostty_free(0, bytes, length);
  if (!stored) {
    log_printf("[veltod] session %llu stays live: %s (%s)\n", (unsigned long long)session->id, why, path);
    return 0;
  }
  // The snapshot is whole on disk: only now is the terminal let go.
  if (!conpty_dehydrate(session->conpty)) {
    log_printf("[veltod] session %llu stays live: its process tree cannot be suspended\n", (unsigned long long)session->id);
    // The session stays live and snapshot_path is not set yet, so neither the restore nor the
    // remove would delete this file later.
    os_file_delete(str8_cstring(path));
    return 0;
  }
  surface_destroy(session->surface);
  session->surface = 0;
  arena_destroy(session->arena);
  session->arena = 0;
  memcpy(session->snapshot_path, path, sizeof(path));
  session->hibernated = 1;
  log_printf("[veltod] session %llu hibernated to %s\n", (unsigned long long)session->id, path);
  return 1;
}

b32 veltod_session_restore(VeltodServer *server, VeltodSession *session) {
  // A live session passes straight through, so callers can restore before each use without testing
  // first.
  if (!session->hibernated) return 1;
  String8 path = str8_cstring(session->snapshot_path);
  session->arena = veltod_session_arena();
  session->surface = surface_create_headless(session->arena, session->cols, session->rows, server->theme);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // The daemon wrote at most a snapshot's largest size; a longer file is not its own.
  String8 bytes = os_file_read_at_most(scope.arena, path, (u64)VELTOD_SNAPSHOT_MAX + 1);
  // The read asks for one byte more than the limit, so a longer file arrives as limit + 1 bytes
  // and fails here instead of passing as a cut-off snapshot.
  b32 fits = bytes.size && bytes.size <= VELTOD_SNAPSHOT_MAX;
  b32 restored = session->surface && fits && surface_restore_snapshot(session->surface, bytes.str, bytes.size, 0);
  // The file's bytes live in the scratch arena and end here; the log below uses only bytes.size,
  // which is held in the local String8.
  arena_scope_end(scope);
  os_file_delete(path);
  if (!restored) {
    // The child is never left suspended: it gets a fresh terminal of its size.
    // The file held the screen's text in the temporary folder, where nobody
    // would clear it: it goes once the failure is logged.
    log_printf("[veltod] session %llu: its snapshot could not be restored (%s); a fresh terminal takes its place and "
               "the file was deleted\n",
               (unsigned long long)session->id, !bytes.size ? "empty or unreadable" : !fits ? "too large" : "refused");
    // A second try with a new arena is made only when the surface itself could not be created.
    // After an unusable snapshot, the surface made above is kept.
    if (!session->surface) {
      if (session->arena) arena_destroy(session->arena);
      session->arena = veltod_session_arena();
      session->surface = surface_create_headless(session->arena, session->cols, session->rows, server->theme);
    }
  }
  session->snapshot_path[0] = 0;
  // The tree is woken only after the terminal has been dealt with, so its new output has a surface
  // to go to.
  conpty_rehydrate(session->conpty);
  session->hibernated = 0;
  // Starts a new quiet period; with the old time the session could be hibernated again at the next
  // reading.
  session->last_activity_us = veltod_now_us();
  log_printf("[veltod] session %llu restored\n", (unsigned long long)session->id);
  return 1;
}

//- Input, resize

void veltod_session_input(VeltodServer *server, VeltodSession *session, const u8 *bytes, u32 length) {
  // The restore comes first, so a suspended tree is woken before bytes are queued for it.
  veltod_session_restore(server, session);
  session->last_activity_us = veltod_now_us();
  conpty_write(session->conpty, bytes, length);
  InterlockedIncrement64(&session->sequence);
}

void veltod_session_resize(VeltodServer *server, VeltodSession *session, u32 cols, u32 rows) {
  veltod_session_restore(server, session);
  session->last_activity_us = veltod_now_us();
  // The clamped size goes into the session first, and the child, the surface, the slot and a later
  // restore all take it from there. A request for 0 columns and 300 rows becomes 80 by 128.
  veltod_size_clamp(cols, rows, &session->cols, &session->rows);
  conpty_resize(session->conpty, session->cols, session->rows);
  if (session->surface) surface_resize(session->surface, session->cols, session->rows);
  if (server->shm && session->slot >= 0) veltod_shm_slot_set_size(veltod_shm_slot(server->shm, (u32)session->slot), session->cols, session->rows);
  InterlockedIncrement64(&session->sequence);
}

//- Steps

u64 veltod_pump_output(VeltodServer *server) {
  // One static buffer serves every session, so two threads must not run this step at once; the
  // server's lock keeps them apart.
  static u8 piece[VELTOD_PIECE];
  u64 now = veltod_now_us();
  u64 moved = 0;
  // Every session's facts are read at once, several times per quiet period, so
  // CPU time used at any point of it keeps a session awake.
  b32 read_facts = 0;
  if (server->count && now >= server->facts_due_us) {
    // The default period of 60 s gives a reading every 10 s; a period of 3 s would give 0.5 s and
    // is raised to 1 s.
    server->facts_due_us = now + max_of(server->quiet_us / 6, (u64)1000000);
    read_facts = veltod_process_table_take();
  }
  // The index advances inside the loop, because a removal moves the next session into the current
  // place.
  for (u32 i = 0; i < server->count;) {
    VeltodSession *session = server->sessions[i];
    conpty_dehydrate_poll(session->conpty);
    u8 *slot = server->shm && session->slot >= 0 ? veltod_shm_slot(server->shm, (u32)session->slot) : 0;
    u32 budget = VELTOD_STEP_BUDGET;
    // The budget of 1 MiB keeps one busy child from holding up the other sessions; what is left
    // waits for the next step.
    while (budget) {
      u32 n = conpty_read(session->conpty, piece, min_of(budget, (u32)VELTOD_PIECE));
      if (!n) break;
      budget -= n;
      moved += n;
      // Output can still arrive from a hibernated session. Without the restore there would be no
      // surface, and these bytes would be missing from its terminal.
      veltod_session_restore(server, session);
      u32 pid = veltod_session_pid(session);
      if (slot) {
        veltod_shm_slot_set_pid(slot, pid);
        veltod_shm_output_put(slot, piece, n);
        if (session->out_event) SetEvent(session->out_event);
      }
      if (session->surface) {
        surface_feed_conpty(session->surface, piece, n);
        InterlockedIncrement64(&session->sequence);
      }
      veltod_output_broadcast(session->id, pid, piece, n);
      session->last_activity_us = now;
    }
    b32 running = veltod_session_running(session);
    if (!running && session->start_awaited) {
      i += 1;   // its client is told how the start went first
      continue;
    }
    if (slot && !running && !session->ended_reported) {
      // The slot is marked and its reader woken before the remove below releases the slot and
      // closes the event.
      veltod_shm_slot_set_ended(slot, (u32)session->conpty->error_code);
      if (session->out_event) SetEvent(session->out_event);
      session->ended_reported = 1;
    }
    if (running) {
      if (read_facts) veltod_maybe_hibernate(server, session, now);
      // Runs after the check above, which may have moved the mark or hibernated the session, so
      // the due time comes from the new state.
      veltod_facts_due_for(server, session, now);
      i += 1;
    } else {
      // An empty record with pid 0 follows the pieces sent above, and only then does the session
      // go.
      veltod_output_broadcast(session->id, 0, 0, 0);
      veltod_session_remove(server, session->id);
    }
  }
  veltod_output_flush();
  return moved;
}

u64 veltod_pump_input(VeltodServer *server) {
  if (!server->shm) return 0;
  static u8 bytes[VELTOD_SHM_IN_RING];
  u64 moved = 0;
  for (u32 i = 0; i < server->count; i += 1) {
    VeltodSession *session = server->sessions[i];
    // The backlog is tested before the ring is read: bytes once taken must be delivered, while
    // bytes left in the ring make the client wait.
    if (session->slot < 0 || conpty_input_backlog(session->conpty) >= VELTOD_INPUT_BACKLOG_MAX) continue;
    u32 n = veltod_shm_input_take(veltod_shm_slot(server->shm, (u32)session->slot), bytes, sizeof(bytes));
    if (!n) continue;
    moved += n;
    // Going through the common input path also wakes a hibernated session and renews its activity
    // time.
    veltod_session_input(server, session, bytes, n);
  }
  return moved;
}
