// Readers of server replies and writers of the larger request payloads.
#include <string.h>
#include "remote/remote_reply.h"

// The fixed part is 8 + 8 + 4 + 4 = 24 bytes. Fields are gathered in a local, so a reply that is
// too short leaves out untouched.
b32 remote_hello_parse(const u8 *payload, u64 length, RemoteHello *out) {
  RwireCursor c = rwire_cursor(payload, length);
  RemoteHello h = {};
  u32 unused = 0;
  rwire_get_u64(&c, &h.server_id);
  rwire_get_u64(&c, &h.epoch);
  rwire_get_u32(&c, &unused);
  rwire_get_u32(&c, &h.capabilities);
  if (c.failed) return 0;
  // Tokens are taken only as a pair. A reply of 24 to 55 bytes is still accepted, with has_tokens
  // 0, and bytes after the 56th are ignored.
  if (rwire_cursor_left(&c) >= 32) {
    rwire_get_bytes(&c, h.token_a, 16);
    rwire_get_bytes(&c, h.token_b, 16);
    h.has_tokens = 1;
  }
  *out = h;
  return 1;
}

// Both values are written straight through the pointers, so they mean something only when 1 is
// returned.
b32 remote_control_status(const u8 *payload, u64 length, u16 *op, u16 *status) {
  RwireCursor c = rwire_cursor(payload, length);
  rwire_get_u16(&c, op);
  rwire_get_u16(&c, status);
  return !c.failed;
}

b32 remote_catalog_parse(const RemoteReply *reply, RemoteShellEntry *entries, u32 *count) {
  *count = 0;
  if (!reply || reply->type != RemoteMsg_ControlReply || reply->length > RWIRE_REPLY_MAX) return 0;
  RwireCursor c = rwire_cursor(reply->payload, reply->length);
  u16 op = 0, status = 0;
  u32 n = 0;
  rwire_get_u16(&c, &op);
  rwire_get_u16(&c, &status);
  rwire_get_u32(&c, &n);
  if (c.failed || op != RemoteOp_ShellCatalog || status != 0 || n > REMOTE_SHELLS_MAX) return 0;
  // Entries are built in a zeroed local array, which leaves the caller's entries alone when a
  // later one is malformed and puts a NUL behind each name and value.
  RemoteShellEntry parsed[REMOTE_SHELLS_MAX] = {};
  for (u32 i = 0; i < n; i += 1) {
    u16 name_length = 0, value_length = 0, extra_length = 0;
    rwire_get_u16(&c, &name_length);
    rwire_get_u16(&c, &value_length);
    rwire_get_u16(&c, &extra_length);
    // The upper limits are one below the field sizes, keeping the last byte for the NUL. The extra
    // bytes have no limit of their own; skipping them fails if they run past the payload.
    if (c.failed || name_length < 1 || name_length > 63 || value_length < 1 || value_length > 95) return 0;
    RemoteShellEntry *e = &parsed[i];
    if (!rwire_get_bytes(&c, e->name, name_length) || !rwire_get_bytes(&c, e->value, value_length) ||
        !rwire_skip(&c, extra_length)) return 0;
    e->name_length = name_length;
    e->value_length = value_length;
  }
  if (rwire_cursor_left(&c) != 0) return 0;
  memcpy(entries, parsed, n * sizeof(RemoteShellEntry));
  *count = n;
  return 1;
}

// Both certificates are returned as pointers into payload, not copies, so out is usable only as
// long as the payload is. The first starts at 8 + 32 + 4 = 44.
b32 remote_enroll_reply_parse(const u8 *payload, u64 length, u64 server_id, const u8 pin[32], RemoteEnrollReply *out) {
  RwireCursor c = rwire_cursor(payload, length);
  u64 id = 0;
  u8 got_pin[32];
  u32 n = 0, m = 0;
  rwire_get_u64(&c, &id);
  rwire_get_bytes(&c, got_pin, 32);
  rwire_get_u32(&c, &n);
  if (c.failed || id != server_id || memcmp(got_pin, pin, 32) != 0 || n < 1 || n > REMOTE_CERT_MAX) return 0;
  const u8 *client = c.at;
  if (!rwire_skip(&c, n) || !rwire_get_u32(&c, &m)) return 0;
  // The second certificate must fill the rest to the byte: neither a short payload nor trailing
  // bytes pass.
  if (m < 1 || m > REMOTE_CERT_MAX || rwire_cursor_left(&c) != m) return 0;
  out->client_cert = client;
  out->client_cert_length = n;
  out->ca_cert = c.at;
  out->ca_cert_length = m;
  return 1;
}

b32 remote_list_sessions_find(const u8 *payload, u64 length, u64 session_id, b32 *listed, u32 *state) {
  RwireCursor c = rwire_cursor(payload, length);
  u16 op = 0, status = 0;
  u32 n = 0;
  rwire_get_u16(&c, &op);
  rwire_get_u16(&c, &status);
  rwire_get_u32(&c, &n);
  *listed = 0;
  *state = 0;
  // The length must match the count exactly: two sessions need 8 + 64 = 72 bytes. The 32ull keeps
  // the product in 64 bits, so a huge n can't wrap round to a matching length, and the loop can
  // index entries without further checks.
  if (c.failed || op != RemoteOp_ListSessions || status != 0 || length != 8 + 32ull * n) return 0;
  for (u32 i = 0; i < n; i += 1) {
    const u8 *entry = payload + 8 + 32ull * i;
    RwireCursor e = rwire_cursor(entry, 32);
    u64 id = 0;
    u32 word = 0;
    rwire_get_u64(&e, &id);
    // The id fills bytes 0 to 7, and 12 more are skipped, so the state word is read at offset 20
    // of the entry.
    rwire_skip(&e, 12);
    rwire_get_u32(&e, &word);
    // If an id is listed twice, the first entry's state is kept.
    if (id == session_id && !*listed) {
      *listed = 1;
      *state = word;
    }
  }
  return 1;
}

// The fixed part is 2 + 64 + 32 + 4 = 102 bytes. An oversized csr is refused before anything is
// written; a lack of room shows only in c.failed at the end.
u32 remote_enroll_payload(u8 *out, u64 capacity, const char token_hex[64], const u8 pin[32], const u8 *csr,
                          u32 csr_length) {
  if (csr_length > RWIRE_CSR_MAX) return 0;
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u16(&c, 64);
  rwire_put_bytes(&c, token_hex, 64);
  rwire_put_bytes(&c, pin, 32);
  rwire_put_u32(&c, csr_length);
  rwire_put_bytes(&c, csr, csr_length);
  return c.failed ? 0 : 102 + csr_length;
}
