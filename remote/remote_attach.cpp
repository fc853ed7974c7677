// The attach exchanges on a remote pane's Control lane: Hello, then the remote
// session to use (spawned, or a remembered one checked), then its lease. The
// texts are the ones the pane shows when the attach fails.
#include <string.h>
#include "remote/remote_pane.h"

static b32 remote_attach_request(const RemoteAttachIo *io, u64 id, const void *payload, u32 n, RemoteReply *reply) {
  return io->request(io->user, RemoteMsg_ControlRequest, RemoteLane_Control, id, payload, n, reply);
}

static b32 remote_attach_spawn(RemoteAttach *a, const RemoteAttachIo *io, RemoteReply *reply, u64 id) {
  u8 payload[12 + RWIRE_SHELL_NAME_MAX];
  u32 n = remote_spawn_payload(payload, sizeof payload, a->cols, a->rows, a->shell, (u32)strnlen(a->shell, sizeof a->shell));
  if (!n) {
    a->error = "Could not encode SpawnShell";
    return 0;
  }
  if (!remote_attach_request(io, id, payload, n, reply) || reply->type != RemoteMsg_ControlReply || reply->length < 12) {
    a->error = "SpawnShell was rejected by the daemon";
    return 0;
  }
  u16 op = 0, status = 0;
  remote_control_status(reply->payload, reply->length, &op, &status);
  if (status != 0) {
    a->error = "SpawnShell returned an error status";
    return 0;
  }
  memcpy(&a->session_id, reply->payload + 4, 8);
  a->spawned = 1;
  return 1;
}

// A remembered session: 1 with *usable when it can be attached, 1 with
// *usable clear when a new one must be spawned (the next id in *next), 0 on failure.
static b32 remote_attach_check(RemoteAttach *a, const RemoteAttachIo *io, RemoteReply *reply, b32 *usable, u64 *next) {
  u8 payload[10];
  remote_session_op_payload(payload, sizeof payload, RemoteOp_CheckSession, a->session_id);
  u16 op = 0, status = 0;
  if (!remote_attach_request(io, 2, payload, 10, reply) || reply->type != RemoteMsg_ControlReply ||
      !remote_control_status(reply->payload, reply->length, &op, &status) || op != RemoteOp_CheckSession) {
    a->error = "Remote attach interrupted; retaining session for retry";
    return 0;
  }
  if (status == 0) {
    *usable = 1;
    *next = 3;
    return 1;
  }
  u16 list_op = RemoteOp_ListSessions;
  if (!remote_attach_request(io, 3, &list_op, 2, reply) || reply->type != RemoteMsg_ControlReply) {
    a->error = "Could not verify remote session; retaining it for retry";
    return 0;
  }
  b32 listed = 0;
  u32 state = 0;
  if (!remote_list_sessions_find(reply->payload, reply->length, a->session_id, &listed, &state)) {
    a->error = "Remote terminal connection failed";
    return 0;
  }
  if (listed && state == 0) {
    a->error = "Remote session still exists; retrying attach";
    return 0;
  }
  *usable = 0;
  *next = 4;
  return 1;
}

b32 remote_attach_run(RemoteAttach *a, const RemoteAttachIo *io, RemoteReply *reply) {
  a->spawned = 0;
  a->error = 0;
  // Hello.
  if (!io->request(io->user, RemoteMsg_Hello, RemoteLane_Control, 1, 0, 0, reply) || reply->type != RemoteMsg_HelloReply) {
    a->error = "mTLS Hello failed";
    return 0;
  }
  RemoteHello hello;
  if (reply->length < RWIRE_HELLO_REPLY_MIN || !remote_hello_parse(reply->payload, reply->length, &hello) ||
      !hello.has_tokens || hello.server_id != a->server_id) {
    a->error = "HelloReply was invalid";
    return 0;
  }
  memcpy(a->token_a, hello.token_a, 16);
  memcpy(a->token_b, hello.token_b, 16);
  memset(&hello.token_a, 0, sizeof hello.token_a);
  memset(&hello.token_b, 0, sizeof hello.token_b);

  // The session: a remembered one while the server's epoch is unchanged, else a new one.
  u64 prior_epoch = a->epoch;
  a->epoch = hello.epoch;
  a->capabilities = hello.capabilities;
  u64 next = 2;
  b32 usable = 0;
  if (a->session_id && (prior_epoch == 0 || prior_epoch == hello.epoch)) {
    if (!remote_attach_check(a, io, reply, &usable, &next)) return 0;
  }
  if (!usable) {
    a->session_id = 0;
    if (!remote_attach_spawn(a, io, reply, next)) return 0;
    next += 1;
  }
  if (io->bound) io->bound(io->user, a->session_id, a->epoch);

  // The lease, which another connection may hold for a moment.
  u8 payload[10];
  remote_session_op_payload(payload, sizeof payload, RemoteOp_Lease, a->session_id);
  for (u32 attempt = 0; attempt < REMOTE_LEASE_TRIES; attempt += 1) {
    if (attempt) io->sleep_ms(io->user, REMOTE_LEASE_GAP_MS);
    u64 id = next++;
    u16 op = 0, status = 0;
    if (!remote_attach_request(io, id, payload, 10, reply) ||
        !remote_control_status(reply->payload, reply->length, &op, &status)) {
      a->error = "Could not acquire the remote terminal lease";
      return 0;
    }
    if (op == RemoteOp_Lease && status == 0) {
      a->next_request_id = next;
      return 1;
    }
  }
  a->error = "Remote terminal lease is held by another connection";
  return 0;
}
