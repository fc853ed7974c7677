// The lane threads of a remote pane. Each owns one connection; a lane that
// fails while the pane is not closing clears the pane's running flag and
// wakes the UI thread, which shows the disconnection and reconnects.
#include "remote/remote_session_win32.h"
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"

void remote_session_lost(RemoteSession *s, b32 connection_lost) {
  if (remote_session_stopping(s)) return;
  // A lane whose connection broke (the server stopped, the network went, the
  // heartbeat went unanswered) means the server may be gone: the servers list
  // says so, and the pane's next open reconnects to it first. The UI thread
  // drops the loss when the server was reached again since this session
  // opened (a lane can end late, after its pane reattached).
  if (connection_lost && InterlockedCompareExchange(&s->lost_posted, 1, 0) == 0) {
    log_printf("[remote.pane] server %llu: connection lost (pane session %llu)\n", (unsigned long long)s->server_id,
               (unsigned long long)s->pane_serial);
    remote_event_post_pane_lost(s->manager, s->server_id, s->pane_serial);
  }
  InterlockedExchange(&s->conpty->running, 0);
  conpty_wake_signal();
}

////////////////////////////////
// Screen: ScreenUpdate frames onto the back mirror

// Reads one whole frame into *buffer (grown as needed, at most 16 MiB).
static b32 remote_screen_read_frame(RemoteSession *s, RemoteFrameHeader *h, u8 **buffer, u32 *capacity) {
  u8 header[RWIRE_HEADER_SIZE];
  if (!remote_tls_recv_exact(s->screen, header, sizeof header)) return 0;
  if (!rwire_header_parse(header, h)) {
    log_printf("[remote.pane] server %llu: Screen lane frame with a bad header\n", (unsigned long long)s->server_id);
    return 0;
  }
  if (h->length > RWIRE_SCREEN_MAX) {
    log_printf("[remote.pane] server %llu: Screen lane frame of %lu bytes refused\n", (unsigned long long)s->server_id,
               (unsigned long)h->length);
    return 0;
  }
  if (h->length > *capacity) {
    u32 grown = *capacity;
    while (grown < h->length) grown *= 2;
    grown = min_of(grown, (u32)RWIRE_SCREEN_MAX);
    u8 *bigger = (u8 *)realloc(*buffer, grown);
    if (!bigger) return 0;
    *buffer = bigger;
    *capacity = grown;
  }
  return h->length == 0 || remote_tls_recv_exact(s->screen, *buffer, h->length);
}

void remote_screen_lane_thread(void *parameter) {
  RemoteSession *s = (RemoteSession *)parameter;
  u32 capacity = REMOTE_SCREEN_BUFFER_FIRST;
  u8 *buffer = (u8 *)malloc(capacity);
  b32 session_ended = 0;
  while (buffer && !remote_session_stopping(s)) {
    if (!remote_tls_has_pending(s->screen)) {
      int ready = remote_tls_wait_readable(s->screen, REMOTE_LANE_WAIT_MS);
      if (ready == 0) continue;
      if (ready < 0) break;
    }
    RemoteFrameHeader h;
    s->screen->last_socket_error = 0;
    if (!remote_screen_read_frame(s, &h, &buffer, &capacity)) {
      // A server that stalls mid-frame ends the lane at the socket time-out; said apart
      // from a closed connection, it explains the reattach that follows.
      if (s->screen->last_socket_error == WSAETIMEDOUT) {
        log_printf("[remote.pane] server %llu: Screen lane got no byte for %u s mid-frame; the lane ends\n",
                   (unsigned long long)s->server_id, (u32)(REMOTE_SOCKET_TIMEOUT_MS / 1000));
      }
      break;
    }
    if (h.type == RemoteMsg_SessionEnded) {
      session_ended = 1;
      break;
    }
    if (h.type != RemoteMsg_ScreenUpdate) continue;
    EnterCriticalSection(&s->screen_lock);
    u32 result = remote_mirrors_apply(&s->mirrors, buffer, h.length);
    LeaveCriticalSection(&s->screen_lock);
    // A duplicate still wakes the UI thread; stale, out-of-sync and malformed
    // frames are dropped and the lane waits for the next full frame.
    if (result == RWIRE_APPLY_APPLIED || result == RWIRE_APPLY_DUPLICATE) conpty_wake_signal();
  }
  free(buffer);
  remote_session_lost(s, buffer != 0 && !session_ended);
}

////////////////////////////////
// Input: WriteInput requests from the queue

void remote_input_lane_thread(void *parameter) {
  RemoteSession *s = (RemoteSession *)parameter;
  u64 next_id = REMOTE_INPUT_FIRST_ID;
  u8 *payload = (u8 *)malloc(14 + RWIRE_INPUT_MAX);
  RemoteReply *reply = (RemoteReply *)malloc(sizeof(RemoteReply));
  HANDLE waits[2] = {s->stop_event, s->input_event};
  b32 failed = !payload || !reply;
  b32 connection_lost = 0;
  while (!failed && !remote_session_stopping(s)) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    EnterCriticalSection(&s->input_lock);
    RemoteInputQueue taken = remote_input_queue_take(&s->input_queue);
    LeaveCriticalSection(&s->input_lock);
    while (taken.head && !remote_session_stopping(s)) {
      u32 n = remote_input_pack(&taken, s->remote_session_id, payload, 14 + RWIRE_INPUT_MAX);
      u16 op = 0, status = 0;
      b32 sent = remote_request(s->input, RemoteMsg_ControlRequest, RemoteLane_Input, next_id++, payload, n, reply);
      if (!sent) connection_lost = 1;
      b32 ok = sent && reply->type == RemoteMsg_ControlReply &&
               remote_control_status(reply->payload, reply->length, &op, &status) && op == RemoteOp_WriteInput && status == 0;
      SecureZeroMemory(payload, n);
      if (!ok) {
        failed = 1;
        break;
      }
    }
    remote_input_queue_free(&taken);
  }
  free(payload);
  free(reply);
  if (failed) remote_session_lost(s, connection_lost);
}

////////////////////////////////
// Control: the pane's size and a heartbeat every 10 s

void remote_control_lane_thread(void *parameter) {
  RemoteSession *s = (RemoteSession *)parameter;
  RemoteReply *reply = (RemoteReply *)malloc(sizeof(RemoteReply));
  HANDLE waits[2] = {s->stop_event, s->control_event};
  b32 failed = !reply;
  b32 connection_lost = 0;
  while (!failed && !remote_session_stopping(s)) {
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, REMOTE_HEARTBEAT_MS);
    if (w != WAIT_OBJECT_0 + 1 && w != WAIT_TIMEOUT) break;
    if (remote_session_stopping(s)) break;
    u8 payload[18];
    u32 n = 0;
    EnterCriticalSection(&s->control_lock);
    if (s->resize_pending) {
      s->resize_pending = 0;
      n = remote_resize_payload(payload, sizeof payload, s->remote_session_id, s->resize_cols, s->resize_rows);
    } else if (w == WAIT_TIMEOUT) {
      n = remote_session_op_payload(payload, sizeof payload, RemoteOp_CheckSession, s->remote_session_id);
    }
    if (n) {
      u16 op = 0, status = 0;
      // An unanswered heartbeat or resize is a lost connection.
      connection_lost = !remote_request(s->control, RemoteMsg_ControlRequest, RemoteLane_Control, s->next_request_id++,
                                        payload, n, reply);
      failed = connection_lost || reply->type != RemoteMsg_ControlReply ||
               !remote_control_status(reply->payload, reply->length, &op, &status) || status != 0;
    }
    LeaveCriticalSection(&s->control_lock);
  }
  free(reply);
  if (failed) remote_session_lost(s, connection_lost);
}

////////////////////////////////
// SnapshotHistory: one page at a time

void remote_history_lane_thread(void *parameter) {
  RemoteSession *s = (RemoteSession *)parameter;
  u8 *buffer = (u8 *)malloc(REMOTE_HISTORY_BUFFER);
  HANDLE waits[2] = {s->stop_event, s->history_event};
  RemoteHistoryOwner owner = {s->server_id, s->remote_session_id, s->epoch, s->capabilities};
  u64 next_id = 2;
  b32 failed = !buffer;
  while (!failed && !remote_session_stopping(s)) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    u8 request[64];
    EnterCriticalSection(&s->history_lock);
    u32 n = remote_history_begin(&s->history_state, &owner, request);
    LeaveCriticalSection(&s->history_lock);
    if (!n) continue;
    u16 type = 0;
    u64 reply_id = 0;
    u32 length = 0;
    b32 exchanged = remote_request_history(s->history, next_id++, request, n, &type, &reply_id, buffer, &length,
                                           REMOTE_HISTORY_BUFFER);
    EnterCriticalSection(&s->history_lock);
    if (exchanged && type == RemoteMsg_SnapshotHistoryReply) {
      remote_history_finish(&s->history_state, &owner, buffer, length);
    } else {
      remote_history_fail(&s->history_state);
      failed = !exchanged;
    }
    LeaveCriticalSection(&s->history_lock);
    conpty_wake_signal();
  }
  free(buffer);
  if (failed) remote_session_lost(s, 1);
}
