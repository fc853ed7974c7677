// The servers list: start and stop, the worker event queue, the add, remove
// and reconnect rules. Only the UI thread touches the list itself.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "remote/remote_servers.h"

// Hooks to the platform side. The code here tests each one for null before calling it; a null
// enroll_start, reconnect_start or client_key_open counts as a failed start.
RemotePlatform remote_platform;
RemoteManager *remote_manager;

const char remote_text_identity_changed[] =
    "Server identity changed: its certificate no longer matches the pin. Remove the server and add a new invitation";

// The fixed wording of a state. An empty string means the state has none, and
// remote_server_set_status then keeps the text it was given.
const char *remote_state_text(u32 state) {
  switch (state) {
    case RemoteState_Connecting: return "Connecting...";
    case RemoteState_Connected: return "Connected with mTLS";
    case RemoteState_AuthorizationRequired: return remote_text_identity_changed;
    default: return "";
  }
}

// Copies at most capacity - 1 characters and ends them with a NUL, so long text is cut; null
// counts as empty. The capacity must be at least 1, because the NUL is written in any case.
static void remote_copy_text(char *out, u32 capacity, const char *text) {
  u32 n = 0;
  if (text) while (n + 1 < capacity && text[n]) n += 1;
  memcpy(out, text ? text : "", n);
  out[n] = 0;
}

struct RemoteSocketErrorText {
  int code;
  const char *text;
};
static const RemoteSocketErrorText remote_socket_error_texts[] = {
    {10061, "connection refused"},
    {11001, "host name not found"},
    {11002, "host name lookup failed for now"},
    {11004, "host name has no address"},
    {10060, "timed out"},
    {10054, "connection reset by the server"},
    {10053, "connection aborted"},
    {10065, "host unreachable"},
    {10051, "network unreachable"},
    {10050, "network down"},
    {10004, "cancelled"},
};

// Picks one cause, the most specific first: pin mismatch, then TLS status, then socket error, then
// the step reached. A mismatch is thus named even when a TLS status came with it. For example,
// socket error 10061 alone gives "connection refused (WinSock 10061)".
void remote_failure_cause(char *out, u32 capacity, b32 pin_mismatch, u32 security_status, int socket_error, u32 phase) {
  if (!capacity) return;
  if (pin_mismatch) {
    snprintf(out, capacity, "the server's identity changed: its certificate does not match the pin");
  } else if (security_status) {
    snprintf(out, capacity, "TLS failed (SChannel 0x%08lx)", (unsigned long)security_status);
  } else if (socket_error) {
    // Stays in use for codes not in the table; the number printed after it still identifies them.
    const char *text = "network error";
    for (u32 i = 0; i < array_count(remote_socket_error_texts); i += 1) {
      if (remote_socket_error_texts[i].code == socket_error) text = remote_socket_error_texts[i].text;
    }
    snprintf(out, capacity, "%s (WinSock %d)", text, socket_error);
  } else {
    snprintf(out, capacity, "failed at TLS step %u", phase);
  }
}

// Wipes the whole manager, including the stopping flag and the worker count, so it must not run on
// a manager whose workers are still alive. The lock exists before the servers are loaded.
void remote_manager_start(RemoteManager *m) {
  memset(m, 0, sizeof *m);
  if (remote_platform.workers_resume) remote_platform.workers_resume();
  m->event_lock = os_mutex_alloc();
  m->initialised = 1;
  remote_servers_load(m);
}

// The order matters: raise the flag, interrupt, wait for the workers, free the queue, and only
// then release the lock that posting needs. A worker must therefore post its last event before it
// calls remote_worker_done. The wait blocks the calling thread until the count is 0.
void remote_manager_stop(RemoteManager *m) {
  if (!m->initialised) return;
  // Raised before the interrupt, so from here on remote_enroll_begin and remote_start_reconnection
  // start no more workers.
  __atomic_store_n(&m->stopping, 1, __ATOMIC_SEQ_CST);
  // Workers blocked on the network end now rather than at their time-outs.
  if (remote_platform.workers_interrupt) remote_platform.workers_interrupt();
  while (__atomic_load_n(&m->running_workers, __ATOMIC_SEQ_CST) > 0) os_sleep_ms(10);
  // Events still queued are freed without being applied, so a result posted during the stop
  // changes neither the list nor the file.
  os_mutex_take(m->event_lock);
  RemoteEvent *e = m->head;
  m->head = m->tail = 0;
  os_mutex_drop(m->event_lock);
  while (e) {
    RemoteEvent *next = e->next;
    free(e);
    e = next;
  }
  os_mutex_release(m->event_lock);
  // Makes a second stop, or a drain after the stop, return at once instead of using the released
  // lock.
  m->initialised = 0;
}

b32 remote_manager_stopping(RemoteManager *m) { return __atomic_load_n(&m->stopping, __ATOMIC_SEQ_CST) != 0; }

// Gives back the count taken before a start hook was called. A worker that ran calls it once as it
// ends; when the hook refuses, the starter calls it instead.
void remote_worker_done(RemoteManager *m) { __atomic_sub_fetch(&m->running_workers, 1, __ATOMIC_SEQ_CST); }

// The result points into the servers array. Removing a server shifts the later ones down, so a
// pointer must not be kept across a removal.
RemoteServer *remote_server_find(RemoteManager *m, u64 server_id) {
  for (u32 i = 0; i < m->count; i += 1) if (m->servers[i].server_id == server_id) return &m->servers[i];
  return 0;
}

////////////////////////////////
// Events

static void remote_event_post(RemoteManager *m, RemoteEvent *e) {
  if (!e) return;
  os_mutex_take(m->event_lock);
  if (m->tail) m->tail->next = e;
  else m->head = e;
  m->tail = e;
  os_mutex_drop(m->event_lock);
}

// With the empty hash, an Error or AuthorizationRequired posted for a server that is still
// enrolling makes the drain remove it from the list.
void remote_event_post_status(RemoteManager *m, u64 server_id, u32 state, const char *text) {
  remote_event_post_enrolment_failed(m, server_id, state, text, "");
}

// A status event; an enrolment that failed after its certificate was stored also
// carries that certificate's hash, so the drain keeps the server for a retry.
void remote_event_post_enrolment_failed(RemoteManager *m, u64 server_id, u32 state, const char *text,
                                        const char *stored_cert_hash_hex) {
  RemoteEvent *e = (RemoteEvent *)calloc(1, sizeof(RemoteEvent));
  if (!e) return;
  e->kind = RemoteEvent_Status;
  e->server_id = server_id;
  e->state = state;
  remote_copy_text(e->text, sizeof e->text, text);
  remote_copy_text(e->stored_cert_hash, sizeof e->stored_cert_hash, stored_cert_hash_hex);
  remote_event_post(m, e);
}

void remote_event_post_catalog(RemoteManager *m, u64 server_id, const RemoteShellEntry *entries, u32 count) {
  RemoteEvent *e = (RemoteEvent *)calloc(1, sizeof(RemoteEvent));
  if (!e) return;
  e->kind = RemoteEvent_Catalog;
  e->server_id = server_id;
  // Clipped to the size of the event's own array before the copy; entries past REMOTE_SHELLS_MAX
  // are dropped.
  e->catalog_count = min_of(count, (u32)REMOTE_SHELLS_MAX);
  memcpy(e->catalog, entries, e->catalog_count * sizeof(RemoteShellEntry));
  remote_event_post(m, e);
}

void remote_event_post_connected(RemoteManager *m, u64 server_id, u64 epoch, const char *cert_hash_hex) {
  RemoteEvent *e = (RemoteEvent *)calloc(1, sizeof(RemoteEvent));
  if (!e) return;
  e->kind = RemoteEvent_Connected;
  e->server_id = server_id;
  e->epoch = epoch;
  remote_copy_text(e->cert_hash, sizeof e->cert_hash, cert_hash_hex);
  remote_event_post(m, e);
}

// Shared by the lost and attached events. The serial tells the drain which session speaks, so that
// it can be compared with the server's loss_floor.
static void remote_event_post_pane(RemoteManager *m, u32 kind, u64 server_id, u64 pane_serial) {
  RemoteEvent *e = (RemoteEvent *)calloc(1, sizeof(RemoteEvent));
  if (!e) return;
  e->kind = kind;
  e->server_id = server_id;
  e->pane_serial = pane_serial;
  remote_event_post(m, e);
}

void remote_event_post_pane_lost(RemoteManager *m, u64 server_id, u64 pane_serial) {
  remote_event_post_pane(m, RemoteEvent_PaneLost, server_id, pane_serial);
}

void remote_event_post_pane_attached(RemoteManager *m, u64 server_id, u64 pane_serial) {
  remote_event_post_pane(m, RemoteEvent_PaneAttached, server_id, pane_serial);
}

// Raises the counter first, so pane_serial holds the last serial handed out and pane_serial + 1 is
// the next one. The Connected case of the drain depends on that.
u64 remote_pane_serial_take(RemoteManager *m) { return ++m->pane_serial; }

// A state with fixed wording overrides the text passed in, which is why callers pass 0 with
// Connecting and Connected. An Error without text gets a general message, so it never shows blank.
// An unknown id is ignored.
void remote_server_set_status(RemoteManager *m, u64 server_id, u32 state, const char *text) {
  RemoteServer *s = remote_server_find(m, server_id);
  if (!s) return;
  s->state = state;
  const char *fixed = remote_state_text(state);
  if (fixed[0]) text = fixed;
  else if (state == RemoteState_Error && (!text || !text[0])) text = "Remote connection error";
  remote_copy_text(s->status, sizeof s->status, text);
}

static void remote_server_drop_at(RemoteManager *m, u32 index);

// An enrolment ended in failure: the user is told why. A server that never
// stored anything leaves the list and the file. One whose client certificate
// is already in the user's store (the invitation may be spent) stays listed in
// its error state with that certificate, so reconnecting retries it.
static void remote_enrollment_failed(RemoteManager *m, RemoteServer *s, const RemoteEvent *e) {
  // The event's own text comes first; without it the state decides the wording.
  const char *cause = e->text[0]                                      ? e->text
                      : e->state == RemoteState_AuthorizationRequired ? "the server's certificate does not match the invitation's pin"
                                                                      : "Remote connection error";
  if (e->stored_cert_hash[0]) {
    log_printf("[remote] enrolment of server %llu (%s:%u) failed after its certificate was stored: %s; the server stays "
               "listed for a retry\n", (unsigned long long)s->server_id, s->host, s->port, cause);
    // Enrolment is over, so a failure of a later reconnection is shown as an ordinary status
    // instead of coming back here.
    s->enrolling = 0;
    // remote_start_reconnection refuses a server with an empty hash, so this copy is what makes
    // the retry possible.
    remote_copy_text(s->cert_hash, sizeof s->cert_hash, e->stored_cert_hash);
    remote_server_set_status(m, s->server_id, e->state, cause);
    remote_servers_save(m);
    if (m->enrollment_ended) m->enrollment_ended(s, RemoteEnrolment_FailedKept, cause);
    return;
  }
  log_printf("[remote] enrolment of server %llu (%s:%u) failed: %s; the server is not added\n",
             (unsigned long long)s->server_id, s->host, s->port, cause);
  // Called before the drop, because s points into the list: afterwards that slot holds the next
  // server or zeros. The hook must not keep s.
  if (m->enrollment_ended) m->enrollment_ended(s, RemoteEnrolment_Failed, cause);
  remote_server_drop_at(m, (u32)(s - m->servers));
  remote_servers_save(m);
}

// Detaches the whole queue under the lock and applies it outside, so workers can post while
// servers are saved and hooks run. What they post meanwhile waits for the next drain.
void remote_events_drain(RemoteManager *m) {
  if (!m || !m->initialised) return;
  os_mutex_take(m->event_lock);
  RemoteEvent *e = m->head;
  m->head = m->tail = 0;
  os_mutex_drop(m->event_lock);
  while (e) {
    RemoteEvent *next = e->next;
    // Looked up anew for each event, since an earlier one in the same batch may have removed a
    // server or moved it in the array. An event whose server is gone is only freed.
    RemoteServer *s = remote_server_find(m, e->server_id);
    if (s) {
      switch (e->kind) {
        case RemoteEvent_Status:
          // Only these two states end an enrolment in failure; any other status during enrolment
          // is just displayed.
          if (s->enrolling && (e->state == RemoteState_Error || e->state == RemoteState_AuthorizationRequired)) {
            remote_enrollment_failed(m, s, e);
          } else {
            remote_server_set_status(m, e->server_id, e->state, e->text);
          }
          break;
        case RemoteEvent_Catalog:
          if (e->catalog_count <= REMOTE_SHELLS_MAX) {
            s->catalog_count = e->catalog_count;
            memcpy(s->catalog, e->catalog, e->catalog_count * sizeof(RemoteShellEntry));
          }
          break;
        case RemoteEvent_PaneLost:
          // A late lane of a session opened before the server's current
          // connection must not mark that connection lost.
          if (e->pane_serial >= s->loss_floor && s->state == RemoteState_Connected) {
            remote_server_set_status(m, e->server_id, RemoteState_Error, "Connection lost");
          } else {
            log_printf("[remote] server %llu: a lost lane of an earlier pane session leaves the server %s\n",
                       (unsigned long long)e->server_id, remote_state_text(s->state)[0] ? remote_state_text(s->state) : s->status);
          }
          break;
        case RemoteEvent_PaneAttached:
          // The session attached: the server answers on a connection at least
          // as new as any earlier session's.
          if (e->pane_serial > s->loss_floor) s->loss_floor = e->pane_serial;
          // Only Error is lifted. A server that is connecting or needs authorization keeps its
          // state until its own events change it.
          if (s->state == RemoteState_Error) remote_server_set_status(m, e->server_id, RemoteState_Connected, 0);
          break;
        case RemoteEvent_Connected:
          // Sessions opened before this connection speak for an older one.
          s->loss_floor = m->pane_serial + 1;
          s->epoch = e->epoch;
          remote_copy_text(s->cert_hash, sizeof s->cert_hash, e->cert_hash);
          remote_server_set_status(m, e->server_id, RemoteState_Connected, 0);
          // Saved before the hook below is told, so the new certificate hash has been handed to
          // the file by the time the enrolment is announced.
          remote_servers_save(m);
          // A plain reconnection posts the same event, and the flag keeps it from being announced
          // as an enrolment.
          if (s->enrolling) {
            s->enrolling = 0;
            if (m->enrollment_ended) m->enrollment_ended(s, RemoteEnrolment_Enrolled, 0);
          }
          break;
      }
    }
    free(e);
    e = next;
  }
}

////////////////////////////////
// Add, remove, reconnect

static void remote_server_drop_at(RemoteManager *m, u32 index) {
  // Closes the gap and keeps the list's order, then clears the freed slot. With 5 servers and
  // index 1, three entries move down and slot 4 is zeroed. The index must be below count, or the
  // length would wrap. Pointers to this or later servers no longer name the same server.
  memmove(&m->servers[index], &m->servers[index + 1], (m->count - index - 1) * sizeof(RemoteServer));
  m->count -= 1;
  memset(&m->servers[m->count], 0, sizeof(RemoteServer));
}

// Starts the enrolment worker for a server already in the list (state 1).
static b32 remote_enroll_begin(RemoteManager *m, RemoteServer *s, RemoteInvitation *inv) {
  // Set before the checks, so a refused start leaves the server in Connecting. The caller must
  // undo that: remote_add_invitation sets Error on a known server and drops a new one.
  remote_server_set_status(m, s->server_id, RemoteState_Connecting, 0);
  if (remote_manager_stopping(m) || !remote_platform.enroll_start) return 0;
  // Counted before the start, because the worker may finish and call remote_worker_done before the
  // hook returns, and a stop must not see 0 while it runs.
  __atomic_add_fetch(&m->running_workers, 1, __ATOMIC_SEQ_CST);
  s->enrolling = 1;
  if (!remote_platform.enroll_start(m, inv)) {
    s->enrolling = 0;
    remote_worker_done(m);
    return 0;
  }
  return 1;
}

static const char remote_text_not_saved[] = "Could not save remote_servers.bin";

// Returns 1 when a worker was started or the server is already connected or connecting; last_add
// tells which. On 0, last_error holds the reason. A known server id goes to a retry or a
// reconnection, and only an unknown one adds an entry.
b32 remote_add_invitation(RemoteManager *m, String8 text) {
  RemoteInvitation inv;
  const char *error = 0;
  if (!remote_invitation_parse(text, &inv, &error)) {
    remote_copy_text(m->last_error, sizeof m->last_error, error);
    return 0;
  }
  b32 result = 0;
  RemoteServer *known = remote_server_find(m, inv.server_id);
  if (known) {
    if (memcmp(known->pin, inv.pin, REMOTE_HEX64) != 0) {
      // A new pin never replaces an enrolment.
      remote_server_set_status(m, known->server_id, RemoteState_AuthorizationRequired, 0);
      remote_servers_save(m);
      remote_copy_text(m->last_error, sizeof m->last_error, remote_text_identity_changed);
    } else if (known->state != RemoteState_AuthorizationRequired && known->state != RemoteState_Connecting &&
               remote_platform.cert_installed && !remote_platform.cert_installed(known->cert_hash)) {
      // An enrolment that never finished: enrol again with this invitation,
      // once the list it is in is on disk.
      if (!remote_servers_save(m)) {
        remote_copy_text(m->last_error, sizeof m->last_error, remote_text_not_saved);
      } else if (remote_enroll_begin(m, known, &inv)) {
        m->last_add = RemoteAdd_EnrolmentStarted;
        result = 1;
      } else {
        remote_server_set_status(m, known->server_id, RemoteState_Error, "Could not start remote enrollment");
        remote_copy_text(m->last_error, sizeof m->last_error, "Could not start remote enrollment");
      }
    } else {
      // Read before the call, which changes the state: afterwards a reconnection just started
      // would look like one that was already under way.
      u32 before = known->state;
      result = remote_start_reconnection(m, inv.server_id);
      // A reconnection whose worker runs is what happened, even when the save
      // after it failed: the server it connects was on disk already.
      if (!result && before != RemoteState_Connecting && known->state == RemoteState_Connecting) result = 1;
      m->last_add = before == RemoteState_Connected    ? RemoteAdd_AlreadyConnected
                    : before == RemoteState_Connecting ? RemoteAdd_AlreadyConnecting
                                                       : RemoteAdd_ReconnectionStarted;
      if (!result) {
        // Chosen from the state after the attempt, so a start that failed shows the status
        // remote_start_reconnection has just set.
        const char *why = known->state == RemoteState_AuthorizationRequired ? remote_text_identity_changed
                          : known->state == RemoteState_Error && known->status[0] ? known->status
                                                                                  : "Could not start reconnection";
        remote_copy_text(m->last_error, sizeof m->last_error, why);
      }
    }
    // inv lives on this stack frame and is wiped here, so the enroll_start hook must take its own
    // copy of what the worker needs before it returns.
    remote_secure_zero(&inv, sizeof inv);
    return result;
  }
  if (m->count >= REMOTE_SERVERS_MAX) {
    remote_copy_text(m->last_error, sizeof m->last_error, "Remote server limit reached");
    remote_secure_zero(&inv, sizeof inv);
    return 0;
  }
  // Takes the slot at the end of the list. The failure paths below undo this by dropping index
  // count - 1, which holds only while nothing else is added in between.
  RemoteServer *s = &m->servers[m->count++];
  memset(s, 0, sizeof *s);
  s->server_id = inv.server_id;
  s->port = inv.port;
  s->host_length = (u32)strnlen(inv.host, REMOTE_HOST_MAX);
  memcpy(s->host, inv.host, s->host_length);
  // The host doubles as the display name, cut to REMOTE_NAME_CAP - 1 characters; the zeroed slot
  // supplies the NUL.
  s->name_length = min_of(s->host_length, (u32)REMOTE_NAME_CAP - 1);
  memcpy(s->name, inv.host, s->name_length);
  memcpy(s->pin, inv.pin, REMOTE_HEX64);
  if (!remote_platform.client_key_open || !remote_platform.client_key_open(s->server_id, s->cert_hash)) {
    // The file hasn't been written with this server yet, so dropping the entry from memory is
    // enough.
    remote_server_drop_at(m, m->count - 1);
    remote_copy_text(m->last_error, sizeof m->last_error, "Could not create the protected Windows key identity");
    remote_secure_zero(&inv, sizeof inv);
    return 0;
  }
  // On disk before it enrols: an enrolment may store a certificate and connect
  // a server, which must then be on the list the next start loads. A failed
  // save leaves the file as it was, and the server is not added.
  remote_server_set_status(m, s->server_id, RemoteState_Connecting, 0);
  if (!remote_servers_save(m)) {
    remote_server_drop_at(m, m->count - 1);
    remote_copy_text(m->last_error, sizeof m->last_error, remote_text_not_saved);
    remote_secure_zero(&inv, sizeof inv);
    return 0;
  }
  if (!remote_enroll_begin(m, s, &inv)) {
    remote_server_drop_at(m, m->count - 1);
    // The earlier save put the server in the file, so here, unlike in the two failures above, the
    // list must be saved again to take it out.
    remote_servers_save(m);
    remote_copy_text(m->last_error, sizeof m->last_error, "Could not start remote enrollment");
    remote_secure_zero(&inv, sizeof inv);
    return 0;
  }
  remote_secure_zero(&inv, sizeof inv);
  m->last_add = RemoteAdd_EnrolmentStarted;
  return 1;
}

// Returns 0 both for an unknown id and for a failed save. In the second case the server is already
// gone from memory, though the save that should record it failed.
b32 remote_server_remove(RemoteManager *m, u64 server_id) {
  for (u32 i = 0; i < m->count; i += 1) {
    if (m->servers[i].server_id != server_id) continue;
    remote_server_drop_at(m, i);
    return remote_servers_save(m);
  }
  return 0;
}

b32 remote_start_reconnection(RemoteManager *m, u64 server_id) {
  RemoteServer *s = remote_server_find(m, server_id);
  if (!s) return 0;
  if (s->state == RemoteState_AuthorizationRequired) return 0;
  // An attempt under way or a live connection counts as success, and no second worker is started.
  if (s->state == RemoteState_Connecting || s->state == RemoteState_Connected) return 1;
  // An empty hash means there is no client certificate to reconnect with; the state and status are
  // left as they were.
  if (!s->cert_hash[0]) return 0;
  remote_server_set_status(m, server_id, RemoteState_Connecting, 0);
  if (!remote_manager_stopping(m) && remote_platform.reconnect_start) {
    __atomic_add_fetch(&m->running_workers, 1, __ATOMIC_SEQ_CST);
    // The save's result is returned, so 0 can also mean that the worker runs but the save failed.
    // The state tells them apart: it is still Connecting then, and Error when the start failed.
    // remote_add_invitation relies on this.
    if (remote_platform.reconnect_start(m, s)) return remote_servers_save(m);
    remote_worker_done(m);
  }
  // Reached when the manager is stopping, the hook is missing or the hook refused; it replaces the
  // Connecting set above, so that a later call can try again.
  remote_server_set_status(m, server_id, RemoteState_Error, "Could not start reconnection.");
  return 0;
}
