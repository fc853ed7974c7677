// remote_fuzz: libFuzzer target for everything a remote server or an
// invitation can hand this client.
//
// Input: byte 0 picks the reader (mod 11), the rest is its input. Checks,
// trapping on a failure:
//   0 stream: frames cut at the split points of byte 1.. give the same frames
//     and the same verdict as the whole input at once;
//   1 screen update onto an empty mirror, 2 onto one holding a screen: a
//     refused update leaves mirror and identity byte for byte as they were; an
//     applied one applied again is a duplicate or stale, never applied;
//   3 history reply: an accepted page fits its buffer and its history;
//   4 shell catalogue, 5 HelloReply, 6 EnrollReply: accepted fields lie inside
//     the payload and within their limits;
//   7 invitation: an accepted one has a valid host, hex token and pin and a
//     non-zero id; a refused one names one of the fixed texts;
//   8 a pane's two mirrors fed two updates (a u16 length splits the input):
//     only an applied update makes a newer screen, and a taken screen is whole;
//   9 a pane's history page from a reply: an accepted page carries the
//     session's ids and generation and its read copy fits the caller's cells;
//  10 a pane's attach against replies cut from the input (u16 type, u16
//     length, bytes each): it ends with a known text, or attached with a lease.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "remote/remote_invite.h"
#include "remote/remote_pane.h"
#include "remote/remote_reply.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Seen {
  std::vector<u8> log;
};

b32 fuzz_collect(void *user, RemoteFrame *f) {
  Seen *s = (Seen *)user;
  const u8 head[] = {(u8)f->type, (u8)(f->type >> 8), (u8)f->flags, (u8)(f->flags >> 8), (u8)f->request_id,
                     (u8)f->length, (u8)(f->length >> 8)};
  s->log.insert(s->log.end(), head, head + sizeof head);
  s->log.insert(s->log.end(), f->payload, f->payload + f->length);
  // A frame type of 0xFFFF stops the stream, as a refusing callback does.
  return f->type != 0xFFFF;
}

void fuzz_stream(const u8 *data, size_t size) {
  if (size < 1) return;
  u8 step_seed = data[0];
  data += 1;
  size -= 1;
  std::vector<u8> buffer(4096);
  RemoteFrameParser whole = {};
  whole.max_payload = 2048;
  whole.payload = buffer.data();
  whole.capacity = buffer.size();
  Seen a;
  b32 ok_whole = rwire_stream_feed(&whole, data, size, fuzz_collect, &a);
  std::vector<u8> buffer2(4096);
  RemoteFrameParser split = {};
  split.max_payload = 2048;
  split.payload = buffer2.data();
  split.capacity = buffer2.size();
  Seen b;
  b32 ok_split = 1;
  u32 state = step_seed | 1;
  for (size_t at = 0; at < size && ok_split;) {
    state = state * 1103515245u + 12345u;
    size_t n = min_of((size_t)(1 + (state >> 16) % 40), size - at);
    ok_split = rwire_stream_feed(&split, data + at, n, fuzz_collect, &b);
    at += n;
  }
  fuzz_check(ok_whole == ok_split);
  fuzz_check(a.log == b.log);
}

void fuzz_screen(const u8 *data, size_t size, b32 with_screen) {
  const u32 capacity = 64 * 16;
  std::vector<RemoteCell> grid(capacity);
  RemoteScreenFrame mirror = {};
  mirror.cells = grid.data();
  mirror.cell_count = capacity;
  RemoteScreenIdentity id = {};
  if (with_screen) {
    // A 4 x 2 screen of 'a' of server 7, session 9, epoch 11, generation 1, sequence 5.
    mirror.epoch = 1;
    mirror.sequence = 5;
    mirror.cols = 4;
    mirror.rows = 2;
    mirror.cursor_bits = 1;
    for (u32 i = 0; i < 8; i += 1) grid[i].codepoint = 'a';
    id = RemoteScreenIdentity{7, 9, 11};
  }
  std::vector<RemoteCell> before_grid = grid;
  RemoteScreenFrame before = mirror;
  RemoteScreenIdentity before_id = id;
  u32 result = rwire_screen_update_apply(&mirror, &id, data, size);
  fuzz_check(result >= 1 && result <= 5);
  if (result != RWIRE_APPLY_APPLIED) {
    fuzz_check(memcmp(&before, &mirror, sizeof mirror) == 0);
    fuzz_check(memcmp(&before_id, &id, sizeof id) == 0);
    fuzz_check(memcmp(before_grid.data(), grid.data(), capacity * sizeof(RemoteCell)) == 0);
    return;
  }
  fuzz_check(mirror.cols >= 1 && mirror.cols <= 512 && mirror.rows >= 1 && mirror.rows <= 256);
  fuzz_check((u64)mirror.cols * mirror.rows <= capacity);
  fuzz_check(mirror.cursor_x < mirror.cols && mirror.cursor_y < mirror.rows);
  for (u64 i = 0; i < (u64)mirror.cols * mirror.rows; i += 1) fuzz_check(grid[i].codepoint != 0);
  u32 again = rwire_screen_update_apply(&mirror, &id, data, size);
  fuzz_check(again == RWIRE_APPLY_DUPLICATE || again == RWIRE_APPLY_STALE);
}

void fuzz_history(const u8 *data, size_t size) {
  std::vector<RemoteCell> cells(2048);
  RemoteHistoryReply page = {};
  page.cells = cells.data();
  page.capacity = cells.size();
  if (!rwire_history_reply_parse(&page, data, size)) return;
  fuzz_check(page.rows <= 256 && page.total_rows >= page.start_row && page.total_rows - page.start_row >= page.rows);
  fuzz_check((u64)page.rows * page.cols <= page.capacity);
  fuzz_check(48 + (u64)page.rows * page.cols * 28 + (page.snapshot_id ? 16 : 0) == size);
  RemoteHistoryRequest r = {page.server_id, page.session_id, page.epoch, page.generation, page.start_row, page.rows, 1};
  u8 out[64];
  fuzz_check(rwire_history_request_write(out, &r) == 44);
}

void fuzz_catalog(const u8 *data, size_t size) {
  if (size > RWIRE_REPLY_MAX) return;
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  reply->type = RemoteMsg_ControlReply;
  memcpy(reply->payload, data, size);
  reply->length = (u32)size;
  RemoteShellEntry entries[REMOTE_SHELLS_MAX];
  u32 count = 0;
  if (remote_catalog_parse(reply, entries, &count)) {
    fuzz_check(count <= REMOTE_SHELLS_MAX);
    u64 used = 8;
    for (u32 i = 0; i < count; i += 1) {
      fuzz_check(entries[i].name_length >= 1 && entries[i].name_length <= 63);
      fuzz_check(entries[i].value_length >= 1 && entries[i].value_length <= 95);
      fuzz_check(entries[i].name[entries[i].name_length] == 0 && entries[i].value[entries[i].value_length] == 0);
      used += 6 + entries[i].name_length + entries[i].value_length;
    }
    fuzz_check(used <= size);
  } else {
    fuzz_check(count == 0);
  }
  free(reply);
}

void fuzz_hello(const u8 *data, size_t size) {
  RemoteHello h;
  b32 ok = remote_hello_parse(data, size, &h);
  fuzz_check(ok == (size >= 24));
  if (ok) fuzz_check(h.has_tokens == (size >= 56));
  b32 listed = 0;
  u32 state = 0;
  if (remote_list_sessions_find(data, size, 1, &listed, &state)) fuzz_check((size - 8) % 32 == 0);
}

void fuzz_enroll(const u8 *data, size_t size) {
  if (size < 40) return;
  // The expected id and pin come from the input itself so that accepted replies are reachable.
  u64 id = 0;
  memcpy(&id, data, 8);
  RemoteEnrollReply out = {};
  if (!remote_enroll_reply_parse(data, size, id, data + 8, &out)) return;
  fuzz_check(out.client_cert == data + 44);
  fuzz_check(out.client_cert_length >= 1 && out.ca_cert_length >= 1);
  fuzz_check(48 + (u64)out.client_cert_length + out.ca_cert_length == size);
  fuzz_check(out.ca_cert + out.ca_cert_length == data + size);
}

void fuzz_invitation(const u8 *data, size_t size) {
  static const char *texts[] = {"Invitation must start with velto://", "Invitation has no valid host",
                                "Invitation has no valid port", "Invitation must target /enroll",
                                "Invitation token is invalid", "Invitation SHA-256 pin is invalid",
                                "Server identity is invalid", "Server identity is missing"};
  RemoteInvitation inv;
  const char *error = 0;
  if (remote_invitation_parse(str8(data, size), &inv, &error)) {
    fuzz_check(remote_host_name_valid(inv.host, strlen(inv.host)));
    fuzz_check(remote_is_hex64(inv.token, strlen(inv.token)) && remote_is_hex64(inv.pin, strlen(inv.pin)));
    fuzz_check(inv.server_id != 0 && inv.port != 0);
    u8 pin[32];
    fuzz_check(remote_pin_from_hex(inv.pin, pin));
    return;
  }
  b32 known = 0;
  for (const char *t : texts) known |= error && strcmp(error, t) == 0;
  fuzz_check(known);
}

void fuzz_pane_mirrors(const u8 *data, size_t size) {
  if (size < 2) return;
  size_t first = min_of((size_t)(data[0] | (data[1] << 8)), size - 2);
  const u32 capacity = 64 * 16;
  std::vector<RemoteCell> a(capacity), b(capacity);
  RemoteMirrors m;
  remote_mirrors_reset(&m, a.data(), b.data(), capacity);
  const u8 *parts[2] = {data + 2, data + 2 + first};
  size_t lengths[2] = {first, size - 2 - first};
  b32 applied = 0;
  for (u32 i = 0; i < 2; i += 1) {
    RemoteScreenFrame back = m.back;
    u32 result = remote_mirrors_apply(&m, parts[i], lengths[i]);
    fuzz_check(result >= 1 && result <= 5);
    if (result == RWIRE_APPLY_APPLIED) applied = 1;
    else fuzz_check(memcmp(&back, &m.back, sizeof back) == 0);
    fuzz_check(m.newer == applied);
  }
  fuzz_check(remote_mirrors_take(&m) == applied);
  fuzz_check(!m.newer);
  if (applied) {
    fuzz_check(m.front.cells != m.back.cells);
    fuzz_check(m.front.cols >= 1 && (u64)m.front.cols * m.front.rows <= capacity);
    for (u64 i = 0; i < (u64)m.front.cols * m.front.rows; i += 1) fuzz_check(m.front.cells[i].codepoint != 0);
  }
}

void fuzz_pane_history(const u8 *data, size_t size) {
  if (size < 1) return;
  RemoteHistoryOwner owner = {7, 9, 11, (data[0] & 1) ? (u32)RemoteCap_HistoryPages256 : 0u};
  RemoteHistoryState h = {};
  fuzz_check(remote_history_request(&h, 1, 5, 0, REMOTE_HISTORY_NEWEST, data[0] >> 1, owner.capabilities));
  u8 request[64];
  fuzz_check(remote_history_begin(&h, &owner, request) != 0);
  b32 ready = remote_history_finish(&h, &owner, data + 1, size - 1);
  fuzz_check(ready == (b32)h.ready && !h.in_flight);
  static std::vector<RemoteCell> cells(256 * 512);
  RemoteHistoryPage page;
  if (remote_history_read(&h, &page, cells.data(), cells.size())) {
    fuzz_check(ready);
    fuzz_check(page.remote_server_id == 7 && page.remote_session_id == 9 && page.remote_instance_id == 11 && page.epoch == 1);
    fuzz_check(page.generation != 0 && page.row_count <= 256);
    fuzz_check((u64)page.row_count * page.cols <= cells.size());
  } else {
    fuzz_check(!ready);
  }
  remote_history_release(&h);
}

struct FuzzReplies {
  const u8 *at;
  const u8 *end;
  u32 requests;
};

b32 fuzz_reply(void *user, u16, u16, u64 id, const void *, u32, RemoteReply *reply) {
  FuzzReplies *f = (FuzzReplies *)user;
  f->requests += 1;
  if (f->end - f->at < 4) return 0;
  u16 type = (u16)(f->at[0] | (f->at[1] << 8));
  u32 length = min_of((u32)(f->at[2] | (f->at[3] << 8)), (u32)(f->end - f->at - 4));
  reply->type = type;
  reply->request_id = id;
  reply->length = length;
  memcpy(reply->payload, f->at + 4, length);
  f->at += 4 + length;
  return 1;
}

void fuzz_sleep(void *, u32) {}

void fuzz_pane_attach(const u8 *data, size_t size) {
  if (size < 2) return;
  static const char *texts[] = {"mTLS Hello failed", "HelloReply was invalid",
                                "Remote attach interrupted; retaining session for retry",
                                "Could not verify remote session; retaining it for retry", "Remote terminal connection failed",
                                "Remote session still exists; retrying attach", "Could not encode SpawnShell",
                                "SpawnShell was rejected by the daemon", "SpawnShell returned an error status",
                                "Could not acquire the remote terminal lease",
                                "Remote terminal lease is held by another connection"};
  RemoteAttach a = {};
  a.server_id = 7;
  a.session_id = data[0] & 1 ? 88 : 0;
  a.epoch = data[0] & 2 ? 50 : 0;
  a.cols = 80;
  a.rows = 24;
  memcpy(a.shell, "bash", 5);
  FuzzReplies f = {data + 1, data + size, 0};
  RemoteAttachIo io = {&f, fuzz_reply, fuzz_sleep, 0};
  RemoteReply *reply = (RemoteReply *)calloc(1, sizeof(RemoteReply));
  if (remote_attach_run(&a, &io, reply)) {
    fuzz_check(!a.error);
    fuzz_check(a.next_request_id >= 4 && a.next_request_id <= 9 && f.requests >= 3);
  } else {
    b32 known = 0;
    for (const char *t : texts) known |= a.error && strcmp(a.error, t) == 0;
    fuzz_check(known);
  }
  free(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const u8 *rest = data + 1;
  size_t n = size - 1;
  switch (data[0] % 11) {
    case 0: fuzz_stream(rest, n); break;
    case 1: fuzz_screen(rest, n, 0); break;
    case 2: fuzz_screen(rest, n, 1); break;
    case 3: fuzz_history(rest, n); break;
    case 4: fuzz_catalog(rest, n); break;
    case 5: fuzz_hello(rest, n); break;
    case 6: fuzz_enroll(rest, n); break;
    case 7: fuzz_invitation(rest, n); break;
    case 8: fuzz_pane_mirrors(rest, n); break;
    case 9: fuzz_pane_history(rest, n); break;
    case 10: fuzz_pane_attach(rest, n); break;
  }
  return 0;
}
