// The seven remote pane hooks (all called on the UI thread) and the frame's
// history prefetch. The hooks only copy and signal: nothing here waits for the
// network.
#include "remote/remote_session_win32.h"
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "terminal/surface.h"
#include "workspace/workspace.h"

// Connects terminal panes to remote sessions. Input, resizes and history requests are put into the
// session under the lock for their kind, and an event is then set to signal them; screens and
// history pages come back the other way, read under their locks. remote_pane_open creates a
// session only when its server is connected, and remote_pane_close hands the session to a thread
// for closing. The prefetch goes through the hook table, so it does nothing until
// remote_pane_hooks_install has run.
void remote_pane_write_input(void *session, const u8 *bytes, u32 length) {
  RemoteSession *s = (RemoteSession *)session;
  if (!s || !bytes) return;
  // Splits long input: 2 * RWIRE_INPUT_MAX + 5 bytes take three steps, the last with 5 left.
  // Stopping is checked again before each chunk.
  for (u32 at = 0; at < length && !remote_session_stopping(s); at += RWIRE_INPUT_MAX) {
    RemoteInputChunk *chunk = remote_input_chunk_make(bytes + at, length - at);
    if (!chunk) return;
    EnterCriticalSection(&s->input_lock);
    remote_input_queue_push(&s->input_queue, chunk);
    LeaveCriticalSection(&s->input_lock);
    SetEvent(s->input_event);
  }
}

void remote_pane_resize(void *session, i32 cols, i32 rows) {
  RemoteSession *s = (RemoteSession *)session;
  // Zero and negative sizes are refused before the casts, where -1 would become 4294967295.
  if (!s || cols <= 0 || rows <= 0) return;
  EnterCriticalSection(&s->control_lock);
  s->cols = (u32)cols;
  s->rows = (u32)rows;
  // This is one slot, not a queue: a second resize before the first is picked up overwrites it,
  // and the last size wins.
  s->resize_pending = 1;
  s->resize_cols = (u32)cols;
  s->resize_rows = (u32)rows;
  LeaveCriticalSection(&s->control_lock);
  SetEvent(s->control_event);
}

// The first screen after an attach: the surface forgets the mirror state of
// whatever it showed before and learns which remote terminal it shows.
static void remote_surface_prepare(RemoteSession *s, TerminalSurface *surface) {
  surface_free_pending(surface);
  surface_mirror_reset(surface);
  surface->remote_server_id = s->server_id;
  surface->remote_session_id = s->remote_session_id;
  surface->remote_instance_id = s->epoch;
  surface->page_rows = remote_history_page_rows(s->capabilities);
  surface->frame_epoch = 0;
  surface->frame_sequence = 0;
  SurfaceVt *vt = surface->vt;
  // A saved scroll position survives if server, session and epoch all match; a new epoch alone is
  // enough to drop it.
  if (vt && vt->saved_scroll_valid &&
      (vt->saved_scroll.remote_server_id != s->server_id || vt->saved_scroll.remote_session_id != s->remote_session_id ||
       vt->saved_scroll.remote_instance_id != s->epoch)) {
    vt->saved_scroll_valid = 0;
  }
}

b32 remote_pane_take_screen(void *session, TerminalSurface *surface) {
  RemoteSession *s = (RemoteSession *)session;
  if (!s || !surface) return 0;
  EnterCriticalSection(&s->screen_lock);
  // The lock is held through the apply, because front is read there. When nothing is taken, the
  // surface is left alone.
  b32 taken = remote_mirrors_take(&s->mirrors);
  if (taken) {
    // Preparation comes before the first frame is applied; done later, it would throw away what
    // that frame set.
    if (!s->first_screen_taken) {
      s->first_screen_taken = 1;
      remote_surface_prepare(s, surface);
    }
    surface_apply_remote_frame(surface, &s->mirrors.front);
  }
  LeaveCriticalSection(&s->screen_lock);
  return taken;
}

b32 remote_pane_request_history(void *session, u64 generation, u32 start_row, u32 row_count) {
  RemoteSession *s = (RemoteSession *)session;
  if (!s || remote_session_stopping(s) || !s->history_lane) return 0;
  // The two locks are taken one after the other, not nested: the front frame's epoch and sequence
  // are copied out first, and the request is made with that snapshot.
  EnterCriticalSection(&s->screen_lock);
  u64 front_generation = s->mirrors.front.epoch, front_sequence = s->mirrors.front.sequence;
  LeaveCriticalSection(&s->screen_lock);
  EnterCriticalSection(&s->history_lock);
  b32 queued = remote_history_request(&s->history_state, front_generation, front_sequence, generation, start_row,
                                      row_count, s->capabilities);
  LeaveCriticalSection(&s->history_lock);
  if (queued) SetEvent(s->history_event);
  return queued;
}

b32 remote_pane_read_history(void *session, RemoteHistoryPage *page, RemoteCell *cells, u64 capacity) {
  RemoteSession *s = (RemoteSession *)session;
  if (!s || !page) return 0;
  EnterCriticalSection(&s->history_lock);
  b32 read = remote_history_read(&s->history_state, page, cells, capacity);
  LeaveCriticalSection(&s->history_lock);
  return read;
}

static void remote_close_thread(void *parameter) {
  remote_session_close_routine((RemoteSession *)parameter);
}

void remote_pane_close(void *session) {
  RemoteSession *s = (RemoteSession *)session;
  // Whichever call moves stop from 0 to 1 does the closing; a repeat returns here, so the close
  // routine is not started twice.
  if (!s || InterlockedCompareExchange(&s->stop, 1, 0) != 0) return;
  ConptySession *c = s->conpty;
  // Exchanging 0 for 0 is an atomic read. send_detach is set before the thread starts, so the
  // close routine can see it.
  if (InterlockedCompareExchange(&c->running, 0, 0) || InterlockedCompareExchange(&c->starting, 0, 0)) s->send_detach = 1;
  // If the launch fails, the routine runs on the calling thread instead, so the session is closed
  // either way.
  HANDLE thread = (HANDLE)os_thread_launch("remote_close", remote_close_thread, s).v;
  if (thread) CloseHandle(thread);
  else remote_session_close_routine(s);
}

ConptySession *remote_pane_open(Arena *owner, u64 server_id, u64 remote_session_id, u64 epoch, const u8 *shell,
                                u64 shell_size, u32 cols, u32 rows, u32 *error_code, char *error_text, u32 error_capacity) {
  RemoteManager *m = remote_manager;
  RemoteServer *server = m ? remote_server_find(m, server_id) : 0;
  if (server && server->state == RemoteState_Connected) {
    return remote_session_create(m, owner, server_id, remote_session_id, epoch, (const char *)shell,
                                 (u32)min_of(shell_size, (u64)REMOTE_SHELL_CAP), cols, rows);
  }
  // Starts a reconnection for a server in any other state, but this open still fails with
  // REMOTE_ERROR_UNAVAILABLE; the pane is not attached when the connection comes up.
  if (server && server->state != RemoteState_Connecting && server->state != RemoteState_AuthorizationRequired) {
    remote_start_reconnection(m, server_id);
  }
  if (error_code) *error_code = REMOTE_ERROR_UNAVAILABLE;
  // A changed identity is named where the pane shows its error: it is not an outage.
  const char *text = server && server->state == RemoteState_AuthorizationRequired ? remote_text_identity_changed
                                                                                  : "Remote server is not connected";
  if (error_text && error_capacity) lstrcpynA(error_text, text, (int)error_capacity);
  return 0;
}

void remote_pane_hooks_install(void) {
  remote_pane_hooks.write_input = remote_pane_write_input;
  remote_pane_hooks.resize = remote_pane_resize;
  remote_pane_hooks.take_screen = remote_pane_take_screen;
  remote_pane_hooks.close = remote_pane_close;
  remote_pane_hooks.request_history = remote_pane_request_history;
  remote_pane_hooks.read_history = remote_pane_read_history;
  remote_pane_hooks.open = remote_pane_open;
}

void remote_pane_prefetch_history(Pane *pane) {
  if (!pane || !pane->session || !pane->surface) return;
  ConptySession *c = pane->session;
  if (!c->proxied || !c->remote_session || !remote_pane_hooks.request_history) return;
  u64 now = os_now_us();
  u32 start = 0, count = 0;
  if (!surface_next_history_request(pane->surface, now, &start, &count)) return;
  if (remote_pane_hooks.request_history(c->remote_session, pane->surface->frame_epoch, start, count)) {
    // The next request waits 100 ms after an accepted one: a now of 5000000 gives 5100000. A
    // refused request leaves the time alone, so a later call can try again at once.
    pane->surface->next_request_us = now + 100000;
  }
}
