// Replies a remote server sends to this client's requests, and the payloads of
// the client's requests that carry more than plain numbers. Every reader here
// takes bytes from a peer: lengths are checked exactly and nothing is read past
// the payload.
#pragma once
#include "remote/remote_wire.h"

enum : u32 {
  REMOTE_SHELLS_MAX = 16,
  REMOTE_SHELL_NAME_CAP = 64,     // 1 to 63 characters and a NUL
  REMOTE_SHELL_VALUE_CAP = 96,    // 1 to 95 characters and a NUL
  REMOTE_CERT_MAX = 65536,
};

// The reply of one request on a lane.
struct RemoteReply {
  u16 type;
  u16 flags;
  u64 request_id;
  u8 payload[RWIRE_REPLY_MAX];
  u32 length;
};

struct RemoteShellEntry {
  char name[REMOTE_SHELL_NAME_CAP];
  u32 name_length;
  char value[REMOTE_SHELL_VALUE_CAP];
  u32 value_length;
};

struct RemoteHello {
  u64 server_id;
  u64 epoch;
  u32 capabilities;
  b32 has_tokens;      // the reply carried the 56 bytes with both tokens
  u8 token_a[16];
  u8 token_b[16];
};

// Spans inside an EnrollReply payload.
struct RemoteEnrollReply {
  const u8 *client_cert;
  u32 client_cert_length;
  const u8 *ca_cert;
  u32 ca_cert_length;
};

// A HelloReply of at least 24 bytes; the tokens need 56.
b32 remote_hello_parse(const u8 *payload, u64 length, RemoteHello *out);
// A ControlReply for ShellCatalog: op 9, status 0, at most 16 entries, the
// payload ending exactly after the last. Any fault rejects the whole catalogue.
b32 remote_catalog_parse(const RemoteReply *reply, RemoteShellEntry *entries, u32 *count);
// An EnrollReply for this server id and pin, both certificates present and the
// lengths exact.
b32 remote_enroll_reply_parse(const u8 *payload, u64 length, u64 server_id, const u8 pin[32], RemoteEnrollReply *out);
// A ListSessions ControlReply: 0 malformed, else 1 with whether the session is
// listed and its state word.
b32 remote_list_sessions_find(const u8 *payload, u64 length, u64 session_id, b32 *listed, u32 *state);
// The op and status of a ControlReply; 0 when shorter than 4 bytes.
b32 remote_control_status(const u8 *payload, u64 length, u16 *op, u16 *status);

// Enroll request payload: 102 + csr_length bytes into `out` (capacity checked);
// returns the length or 0.
u32 remote_enroll_payload(u8 *out, u64 capacity, const char token_hex[64], const u8 pin[32], const u8 *csr,
                          u32 csr_length);
