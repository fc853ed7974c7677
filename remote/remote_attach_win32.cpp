// The attach thread of a remote pane: the Control lane, the attach exchanges,
// the Input, Screen and history lanes bound with the session's tokens, and the
// lane threads started. A failure leaves its text in the pane's ConptySession.
#include "remote/remote_session_win32.h"
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"

// Attaches a remote pane on its own thread: Winsock and the certificate, the Control lane with its
// exchanges, then the Input, Screen and optional history lanes, and last the lane threads. The
// steps return null or an error text, and the first text ends the attach. remote_attach_run
// reaches the session through three callbacks; the tokens, session id and epoch it yields are
// needed to bind and subscribe the later lanes. remote_attach_thread publishes the outcome in the
// ConptySession and signals the wake.
b32 remote_lane_open(RemoteSession *s, RemoteConnection *c, PCCERT_CONTEXT cert) {
  b32 ok = remote_tls_open(c, s->host, s->port, cert, s->pin);
  if (!ok) {
    log_printf("[remote.pane] server %llu: lane open failed (phase %u, SChannel 0x%08lx, WinSock %d%s)\n",
               (unsigned long long)s->server_id, c->phase, (unsigned long)c->last_status, c->last_socket_error,
               c->pin_mismatch ? ", pin mismatch" : "");
  }
  return ok;
}

// A stopping session fails the request before it is sent, so remote_attach_run ends with the error
// text of the step it had reached.
static b32 remote_attach_io_request(void *user, u16 type, u16 lane, u64 id, const void *payload, u32 n, RemoteReply *reply) {
  RemoteSession *s = (RemoteSession *)user;
  if (remote_session_stopping(s)) return 0;
  return remote_request(s->control, type, lane, id, payload, n, reply);
}

// Waits on the stop event instead of sleeping, so setting it cuts short the pause between lease
// attempts.
static void remote_attach_io_sleep(void *user, u32 ms) {
  RemoteSession *s = (RemoteSession *)user;
  WaitForSingleObject(s->stop_event, ms);
}

// The pane records the remote session it is bound to as soon as it is known.
static void remote_attach_io_bound(void *user, u64 session_id, u64 epoch) {
  RemoteSession *s = (RemoteSession *)user;
  // This runs before the lease is requested, so a newly spawned session stays recorded even when a
  // later step fails.
  s->remote_session_id = session_id;
  s->epoch = epoch;
  s->conpty->remote_session_id = session_id;
  s->conpty->remote_instance_id = epoch;
  conpty_wake_signal();
}

// LaneBind on a freshly opened lane; the reply must be a LaneBindReply.
static b32 remote_lane_bind(RemoteSession *s, RemoteConnection *c, u16 lane, RemoteReply *reply) {
  u8 payload[RWIRE_LANE_BIND_SIZE];
  remote_lane_bind_payload(payload, sizeof payload, lane, s->token_a, s->token_b);
  b32 ok = remote_request(c, RemoteMsg_LaneBind, lane, 1, payload, sizeof payload, reply) &&
           reply->type == RemoteMsg_LaneBindReply;
  // The payload carries both tokens, so it is wiped whether or not the bind worked. Unlike a
  // memset of a buffer about to go out of scope, SecureZeroMemory is not optimised away.
  SecureZeroMemory(payload, sizeof payload);
  return ok;
}

// Returns null once the lanes are ready. They are opened one after another and share one reply
// buffer, so each reply must be checked before the next request. A stop is looked for before each
// lane is opened.
static const char *remote_attach_lanes(RemoteSession *s, PCCERT_CONTEXT cert, RemoteReply *reply) {
  if (remote_session_stopping(s)) return "Remote terminal connection failed";
  if (!remote_lane_open(s, s->input, cert)) return "Could not open TLS for the Input lane";
  if (!remote_lane_bind(s, s->input, RemoteLane_Input, reply)) return "Input LaneBind failed";
  if (remote_session_stopping(s)) return "Remote terminal connection failed";
  if (!remote_lane_open(s, s->screen, cert)) return "Could not open TLS for the Screen lane";
  if (!remote_lane_bind(s, s->screen, RemoteLane_Screen, reply)) return "Screen LaneBind failed";
  u8 subscribe[16];
  remote_subscribe_payload(subscribe, sizeof subscribe, s->remote_session_id, s->epoch);
  // Request 2 on this lane, after the LaneBind's 1. It names the session and epoch that
  // remote_attach_io_bound stored.
  if (!remote_request(s->screen, RemoteMsg_ScreenSubscribe, RemoteLane_Screen, 2, subscribe, sizeof subscribe, reply) ||
      reply->type != RemoteMsg_ControlReply) {
    return "ScreenUpdate subscription failed";
  }
  // A server without this capability is no error: the lane is skipped, and remote_attach_threads
  // starts the history thread only when history_lane is set.
  if (s->capabilities & RemoteCap_HistoryLane) {
    if (remote_session_stopping(s)) return "Remote terminal connection failed";
    if (!remote_lane_open(s, s->history, cert)) return "Could not open TLS for SnapshotHistory";
    if (!remote_lane_bind(s, s->history, RemoteLane_SnapshotHistory, reply)) return "SnapshotHistory LaneBind failed";
    s->history_lane = 1;
  }
  return 0;
}

static const char *remote_attach_threads(RemoteSession *s) {
  s->input_thread = (HANDLE)os_thread_launch("remote_input_lane", remote_input_lane_thread, s).v;
  s->screen_thread = (HANDLE)os_thread_launch("remote_screen_lane", remote_screen_lane_thread, s).v;
  s->control_thread = (HANDLE)os_thread_launch("remote_control_lane", remote_control_lane_thread, s).v;
  if (s->history_lane) s->history_thread = (HANDLE)os_thread_launch("remote_history_lane", remote_history_lane_thread, s).v;
  if (!s->input_thread || !s->screen_thread || !s->control_thread || (s->history_lane && !s->history_thread)) {
    return "Could not create the remote terminal network threads";
  }
  return 0;
}

static const char *remote_attach_steps(RemoteSession *s, RemoteReply *reply) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "Could not initialize Winsock";
  // Records that WSAStartup succeeded, which calls for a matching WSACleanup.
  s->winsock_started = 1;
  PCCERT_CONTEXT cert = remote_cert_find(s->cert_hash);
  if (!cert) return "Client mTLS certificate was not found";
  // From here a failure is kept in `error` instead of returned, so each path reaches
  // CertFreeCertificateContext.
  const char *error = 0;
  if (!remote_lane_open(s, s->control, cert)) error = "Could not connect the Control lane over TLS";

  RemoteAttach a = {};
  if (!error) {
    a.server_id = s->server_id;
    // Id 0 makes remote_attach_run spawn a session. A remembered id is checked first if its epoch
    // is 0 or equals the server's; with 7 remembered and 8 reported, a new session is spawned.
    a.session_id = s->remote_session_id;
    a.epoch = s->epoch;
    // Taken under the lock so that columns and rows belong to the same size.
    EnterCriticalSection(&s->control_lock);
    a.cols = s->cols;
    a.rows = s->rows;
    LeaveCriticalSection(&s->control_lock);
    memcpy(a.shell, s->shell, sizeof a.shell);
    RemoteAttachIo io = {s, remote_attach_io_request, remote_attach_io_sleep, remote_attach_io_bound};
    if (!remote_attach_run(&a, &io, reply)) error = a.error;
    // remote_attach_lanes binds with the session's copies of the tokens and reads its
    // capabilities, so both are stored before it runs, and the local tokens are wiped.
    memcpy(s->token_a, a.token_a, 16);
    memcpy(s->token_b, a.token_b, 16);
    SecureZeroMemory(a.token_a, sizeof a.token_a);
    SecureZeroMemory(a.token_b, sizeof a.token_b);
    s->capabilities = a.capabilities;
  }
  if (!error) error = remote_attach_lanes(s, cert, reply);
  CertFreeCertificateContext(cert);
  if (error) return error;

  // The mirrors and the request counter must be ready before the lane threads start.
  EnterCriticalSection(&s->screen_lock);
  remote_mirrors_reset(&s->mirrors, s->grid_a, s->grid_b, RWIRE_MIRROR_CELLS);
  LeaveCriticalSection(&s->screen_lock);
  EnterCriticalSection(&s->control_lock);
  // Continues the ids used on the Control lane: with Hello 1, SpawnShell 2 and a lease granted at
  // 3, the next is 4.
  s->next_request_id = a.next_request_id;
  LeaveCriticalSection(&s->control_lock);
  return remote_attach_threads(s);
}

void remote_attach_thread(void *parameter) {
  RemoteSession *s = (RemoteSession *)parameter;
  RemoteReply *reply = (RemoteReply *)malloc(sizeof(RemoteReply));
  const char *error = reply ? remote_attach_steps(s, reply) : "Remote terminal connection failed";
  if (reply) {
    // The buffer has held the HelloReply with its tokens, so it is wiped before it goes back to
    // the heap.
    SecureZeroMemory(reply, sizeof *reply);
    free(reply);
  }
  ConptySession *conpty = s->conpty;
  if (error) {
    log_printf("[remote.pane] server %llu: attach failed: %s\n", (unsigned long long)s->server_id, error);
    InterlockedExchange(&conpty->running, 0);
    InterlockedExchange(&conpty->starting, 0);
    // The text is written before error_code, whose interlocked write is a full barrier, so a
    // reader that sees the new code also finds the text. lstrcpynA cuts a long text and still
    // terminates it.
    lstrcpynA(conpty->error_text, error, CONPTY_ERROR_TEXT_MAX);
    InterlockedExchange(&conpty->error_code, REMOTE_ERROR_UNAVAILABLE);
    conpty_wake_signal();
    return;
  }
  log_printf("[remote.pane] server %llu: attached to session %llu (epoch %llu)\n", (unsigned long long)s->server_id,
             (unsigned long long)s->remote_session_id, (unsigned long long)s->epoch);
  conpty->remote_session_id = s->remote_session_id;
  conpty->remote_instance_id = s->epoch;
  // running is raised before starting is cleared, so the pane does not pass through a state with
  // both at 0.
  InterlockedExchange(&conpty->running, 1);
  InterlockedExchange(&conpty->starting, 0);
  InterlockedExchange(&conpty->first_output, 1);
  if (!remote_session_stopping(s)) remote_event_post_pane_attached(s->manager, s->server_id, s->pane_serial);
  // The Control lane's first request tells the server the pane's size.
  EnterCriticalSection(&s->control_lock);
  // Needed above all for a remembered session, since the attach exchanges send a size only with
  // SpawnShell. It is filled in before SetEvent, so the woken thread finds it.
  s->resize_pending = 1;
  s->resize_cols = s->cols;
  s->resize_rows = s->rows;
  LeaveCriticalSection(&s->control_lock);
  SetEvent(s->control_event);
  conpty_wake_signal();
}
