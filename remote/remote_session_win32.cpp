// Remote pane sessions: the 128-slot table, creation with the pane's
// ConptySession, and the close routine that ends everything once.
#include "remote/remote_session_win32.h"
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"

// Opens and tears down remote pane sessions and keeps a pointer to each claimed one in a fixed
// table, guarded by the SRW lock below. Creation builds a ConptySession and a RemoteSession that
// point at each other, claims a slot, allocates lanes, events and grids, then hands the session to
// an attach thread. A failed creation also goes through the close routine, which therefore copes
// with fields that are still null. Closing ends the threads before it frees the lanes, locks and
// memory they use. The slot is given up last, so a terminal still closing cannot be claimed again.
static SRWLOCK remote_table_lock = SRWLOCK_INIT;
static RemoteSession *remote_table[REMOTE_SESSION_SLOTS];

// Comparing with 0 and storing 0 leaves the flag unchanged, so this is an atomic read that works
// from any thread.
b32 remote_session_stopping(RemoteSession *s) { return InterlockedCompareExchange(&s->stop, 0, 0) != 0; }

u32 remote_session_live_count(void) {
  u32 n = 0;
  AcquireSRWLockShared(&remote_table_lock);
  for (u32 i = 0; i < REMOTE_SESSION_SLOTS; i += 1) n += remote_table[i] != 0;
  ReleaseSRWLockShared(&remote_table_lock);
  return n;
}

// A slot for a new session; refused while an earlier session of the same
// remote terminal is still closing.
static b32 remote_table_claim(RemoteSession *s) {
  b32 ok = 0;
  AcquireSRWLockExclusive(&remote_table_lock);
  b32 closing = 0;
  // A session without a remote id yet (0) skips this scan, since it names no existing terminal
  // that could still be closing.
  for (u32 i = 0; i < REMOTE_SESSION_SLOTS && s->remote_session_id; i += 1) {
    RemoteSession *o = remote_table[i];
    if (o && o->server_id == s->server_id && o->remote_session_id == s->remote_session_id && remote_session_stopping(o)) {
      closing = 1;
    }
  }
  // The first empty slot wins. The check above and this store share one exclusive hold, so two
  // claims cannot take the same slot.
  for (u32 i = 0; i < REMOTE_SESSION_SLOTS && !closing && !ok; i += 1) {
    if (!remote_table[i]) {
      remote_table[i] = s;
      ok = 1;
    }
  }
  ReleaseSRWLockExclusive(&remote_table_lock);
  return ok;
}

// Matches by pointer, so it does nothing for a session whose claim was refused.
static void remote_table_release(RemoteSession *s) {
  AcquireSRWLockExclusive(&remote_table_lock);
  for (u32 i = 0; i < REMOTE_SESSION_SLOTS; i += 1) {
    if (remote_table[i] == s) remote_table[i] = 0;
  }
  ReleaseSRWLockExclusive(&remote_table_lock);
}

// Cuts the text to fit and always ends it with a NUL: "bash" with length 4 copies 4 bytes and puts
// the NUL at out[4]. The capacity must be at least 1, because capacity - 1 is unsigned and would
// wrap.
static void remote_copy_cut(char *out, u32 capacity, const char *text, u32 length) {
  u32 n = min_of(length, capacity - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

ConptySession *remote_session_create(RemoteManager *manager, Arena *owner, u64 server_id, u64 remote_session_id,
                                     u64 epoch, const char *shell, u32 shell_length, u32 cols, u32 rows) {
  RemoteServer *server = manager ? remote_server_find(manager, server_id) : 0;
  if (!server || server->state != RemoteState_Connected) return 0;
  ConptySession *conpty = (ConptySession *)calloc(1, sizeof(ConptySession));
  RemoteSession *s = (RemoteSession *)calloc(1, sizeof(RemoteSession));
  if (!conpty || !s) {
    free(conpty);
    free(s);
    return 0;
  }
  conpty->owner = owner;
  // A size of 0 falls back to 100 columns by 30 rows.
  conpty->requested_cols = cols ? (LONG)cols : 100;
  conpty->requested_rows = rows ? (LONG)rows : 30;
  conpty->proxied = 1;
  conpty->remote_session_id = remote_session_id;
  // An epoch of 0 means the caller has none, so the server's current one is used.
  conpty->remote_instance_id = epoch ? epoch : server->epoch;
  conpty->starting = 1;
  InitializeCriticalSection(&conpty->output_lock);
  InitializeCriticalSection(&conpty->input_lock);

  s->owner = owner;
  s->manager = manager;
  s->pane_serial = remote_pane_serial_take(manager);
  s->conpty = conpty;
  s->server_id = server_id;
  s->remote_session_id = remote_session_id;
  s->epoch = (u64)conpty->remote_instance_id;
  s->cols = (u32)conpty->requested_cols;
  s->rows = (u32)conpty->requested_rows;
  // The connection details are copied, so the session's threads need not read the server list,
  // which belongs to the UI thread.
  remote_copy_cut(s->host, sizeof s->host, server->host, server->host_length);
  s->port = server->port;
  memcpy(s->pin, server->pin, sizeof s->pin);
  memcpy(s->cert_hash, server->cert_hash, sizeof s->cert_hash);
  // The caller's shell comes first, then the first entry of the server's catalogue, then "bash".
  if (shell && shell_length) remote_copy_cut(s->shell, sizeof s->shell, shell, shell_length);
  else if (server->catalog_count) remote_copy_cut(s->shell, sizeof s->shell, server->catalog[0].name, server->catalog[0].name_length);
  else remote_copy_cut(s->shell, sizeof s->shell, "bash", 4);
  InitializeCriticalSection(&s->control_lock);
  InitializeCriticalSection(&s->input_lock);
  InitializeCriticalSection(&s->screen_lock);
  InitializeCriticalSection(&s->history_lock);
  s->locks_ready = 1;

  b32 ok = remote_table_claim(s);
  if (!ok) log_printf("[remote.pane] server %llu session %llu: an earlier pane of it is still closing\n",
                      (unsigned long long)server_id, (unsigned long long)remote_session_id);
  if (ok) {
    s->control = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
    s->input = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
    s->screen = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
    s->history = (RemoteConnection *)calloc(1, sizeof(RemoteConnection));
    s->input_event = CreateEventW(0, FALSE, FALSE, 0);
    // Manual-reset, so one SetEvent stays visible to every waiter; the other three are auto-reset
    // and release one waiter per signal.
    s->stop_event = CreateEventW(0, TRUE, FALSE, 0);
    s->history_event = CreateEventW(0, FALSE, FALSE, 0);
    s->control_event = CreateEventW(0, FALSE, FALSE, 0);
    s->grid_a = (RemoteCell *)calloc(RWIRE_MIRROR_CELLS, sizeof(RemoteCell));
    s->grid_b = (RemoteCell *)calloc(RWIRE_MIRROR_CELLS, sizeof(RemoteCell));
    ok = s->control && s->input && s->screen && s->history && s->input_event && s->stop_event && s->history_event &&
         s->control_event && s->grid_a && s->grid_b;
    // A closing pane's lanes stop waiting for the server at once.
    RemoteConnection *lanes[] = {s->control, s->input, s->screen, s->history};
    // Runs only when every allocation succeeded, as a null lane would be dereferenced. The lanes
    // now point into the session, so they must be freed before it.
    for (u32 i = 0; ok && i < array_count(lanes); i += 1) lanes[i]->cancel = &s->stop;
    if (ok) {
      conpty->remote_session = s;
      s->attach_thread = (HANDLE)os_thread_launch("remote_attach", remote_attach_thread, s).v;
      ok = s->attach_thread != 0;
    }
  }
  if (!ok) {
    InterlockedExchange(&s->stop, 1);
    // Frees conpty as well as s. The attach thread never started here and send_detach is still 0
    // from calloc, so nothing is waited for or sent.
    remote_session_close_routine(s);
    return 0;
  }
  return conpty;
}

static void remote_thread_join(HANDLE *thread) {
  if (!*thread) return;
  WaitForSingleObject(*thread, INFINITE);
  CloseHandle(*thread);
  *thread = 0;
}

static void remote_handle_close(HANDLE *h) {
  if (*h) CloseHandle(*h);
  *h = 0;
}

static void remote_lane_free(RemoteConnection **c) {
  if (!*c) return;
  remote_tls_close(*c);
  free(*c);
  *c = 0;
}

// Call it once per session and not from one of the session's own threads: it waits for them
// without a time limit, and both s and its ConptySession are gone on return.
void remote_session_close_routine(RemoteSession *s) {
  // 1. The attach owns the lanes until it ends.
  if (s->attach_thread) WaitForSingleObject(s->attach_thread, INFINITE);
  // 2. Let the server know the pane is gone.
  if (s->locks_ready) {
    // The lock keeps this request and its id from interleaving with another Control request.
    EnterCriticalSection(&s->control_lock);
    if (s->send_detach && s->control && s->control->open && s->remote_session_id) {
      u8 payload[10];
      remote_session_op_payload(payload, sizeof payload, RemoteOp_Detach, s->remote_session_id);
      RemoteReply *reply = (RemoteReply *)malloc(sizeof(RemoteReply));
      // Without memory for the reply the detach is skipped and the close carries on.
      if (reply) {
        remote_request(s->control, RemoteMsg_ControlRequest, RemoteLane_Control, s->next_request_id++, payload, 10, reply);
        free(reply);
      }
    }
    LeaveCriticalSection(&s->control_lock);
  }
  // 3. Stop every thread; shutting the sockets down ends blocked reads and writes.
  InterlockedExchange(&s->stop, 1);
  if (s->stop_event) SetEvent(s->stop_event);
  if (s->input_event) SetEvent(s->input_event);
  if (s->history_event) SetEvent(s->history_event);
  if (s->control_event) SetEvent(s->control_event);
  RemoteConnection *lanes[] = {s->screen, s->input, s->history, s->control};
  for (u32 i = 0; i < array_count(lanes); i += 1) {
    // Only shuts the lanes down; their memory must stay until the joins below, because the threads
    // may still be using it.
    if (lanes[i]) remote_tls_shutdown(lanes[i]);
  }
  // 4. Join.
  remote_thread_join(&s->attach_thread);
  // The attach thread ended in step 1, so its join just above merely closes the handle.
  remote_thread_join(&s->screen_thread);
  remote_thread_join(&s->input_thread);
  remote_thread_join(&s->history_thread);
  remote_thread_join(&s->control_thread);
  // 5. Lanes and queued input.
  remote_lane_free(&s->screen);
  remote_lane_free(&s->input);
  remote_lane_free(&s->history);
  remote_lane_free(&s->control);
  if (s->locks_ready) {
    EnterCriticalSection(&s->input_lock);
    remote_input_queue_free(&s->input_queue);
    LeaveCriticalSection(&s->input_lock);
  }
  // 6. Locks, events, grids, the page and the pane's record.
  if (s->locks_ready) {
    DeleteCriticalSection(&s->control_lock);
    DeleteCriticalSection(&s->input_lock);
    DeleteCriticalSection(&s->screen_lock);
    DeleteCriticalSection(&s->history_lock);
  }
  remote_handle_close(&s->input_event);
  remote_handle_close(&s->stop_event);
  remote_handle_close(&s->history_event);
  remote_handle_close(&s->control_event);
  free(s->grid_a);
  free(s->grid_b);
  remote_history_release(&s->history_state);
  SecureZeroMemory(s->token_a, sizeof s->token_a);
  SecureZeroMemory(s->token_b, sizeof s->token_b);
  // The pointer remote_session_create returned dies here, so the pane must not use it afterwards.
  if (s->conpty) {
    DeleteCriticalSection(&s->conpty->output_lock);
    DeleteCriticalSection(&s->conpty->input_lock);
    free(s->conpty);
    s->conpty = 0;
  }
  // 7. Winsock, the table, the session.
  if (s->winsock_started) WSACleanup();
  // Must come before the free, because a claim reads the sessions in the table under its lock.
  remote_table_release(s);
  free(s);
}
