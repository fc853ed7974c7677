// veltod_frame_fuzz: libFuzzer target for the readers of the daemon's "VDL1"
// frames, as the daemon reads requests and the controller reads replies.
//
// Input: a header and a body, read as a pipe delivers them. Checks, trapping on
// a failure:
//   - a header decodes only from 20 bytes with the magic, version 1 and a body
//     of at most 16 MiB, and encodes back to the same 20 bytes;
//   - every body decoder either refuses or yields fields whose texts lie inside
//     the body, and what it accepted encodes back to exactly the body;
//   - a List reply's entries never run past the body.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include "server/veltod_frame.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool fuzz_inside(String8 part, String8 whole) {
  if (part.size == 0) return true;
  return part.str >= whole.str && part.str + part.size <= whole.str + whole.size;
}

bool fuzz_same(const u8 *a, u64 a_size, String8 b) {
  return a_size == b.size && (a_size == 0 || memcmp(a, b.str, a_size) == 0);
}

void fuzz_bodies(String8 body, u16 kind) {
  u64 capacity = body.size + 64;
  u8 *out = (u8 *)malloc(capacity);
  VeltodWriter w = veltod_writer(out, capacity);

  VeltodSpawnRequest spawn;
  if (!veltod_spawn_request_decode(body, &spawn)) {
    fuzz_check(fuzz_inside(spawn.command, body) && fuzz_inside(spawn.folder, body));
    fuzz_check(veltod_spawn_request_encode(&w, &spawn) && fuzz_same(out, w.size, body));
  } else {
    fuzz_check(spawn.command.size == 0 && spawn.folder.size == 0);
  }
  VeltodInputRequest input;
  w = veltod_writer(out, capacity);
  if (!veltod_input_request_decode(body, &input)) {
    fuzz_check(fuzz_inside(input.bytes, body));
    fuzz_check(veltod_input_request_encode(&w, &input) && fuzz_same(out, w.size, body));
  }
  VeltodResizeRequest resize;
  w = veltod_writer(out, capacity);
  if (!veltod_resize_request_decode(body, &resize)) {
    fuzz_check(veltod_resize_request_encode(&w, &resize) && fuzz_same(out, w.size, body));
  }
  u64 id = 0;
  w = veltod_writer(out, capacity);
  if (!veltod_id_request_decode(body, kind, &id)) {
    fuzz_check(veltod_id_request_encode(&w, id) && fuzz_same(out, w.size, body));
  }
  VeltodHelloReply hello;
  w = veltod_writer(out, capacity);
  if (veltod_hello_reply_decode(body, &hello)) {
    fuzz_check(veltod_hello_reply_encode(&w, &hello) && fuzz_same(out, w.size, body));
  }
  VeltodSpawnReply spawned;
  if (veltod_spawn_reply_decode(body, &spawned)) fuzz_check(body.size >= VELTOD_SPAWN_REPLY_SIZE);
  VeltodSnapshotReply snapshot;
  w = veltod_writer(out, capacity);
  if (veltod_snapshot_reply_decode(body, &snapshot)) {
    fuzz_check(fuzz_inside(snapshot.bytes, body));
    fuzz_check(veltod_snapshot_reply_encode(&w, &snapshot) && fuzz_same(out, w.size, body));
  }

  VeltodListReader list;
  w = veltod_writer(out, capacity);
  if (veltod_list_reader_begin(body, &list)) {
    veltod_list_reply_begin(&w, list.count);
    VeltodListEntry e;
    u32 read = 0;
    while (veltod_list_reader_next(&list, &e)) {
      fuzz_check(fuzz_inside(e.command, body));
      fuzz_check(veltod_list_entry_encode(&w, &e));
      read += 1;
    }
    fuzz_check(read <= list.count);
    // What was read encodes back to the body's first bytes.
    fuzz_check(w.size <= body.size && memcmp(out, body.str, w.size) == 0);
    if (!veltod_list_reader_failed(&list)) fuzz_check(read == list.count);
  }
  free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VeltodFrameHeader header;
  VeltodHeaderStatus status = veltod_header_decode(data, size, &header);
  if (size < VELTOD_HEADER_SIZE) {
    fuzz_check(status == VeltodHeader_Short);
    return 0;
  }
  if (status == VeltodHeader_Ok) {
    fuzz_check(header.version == VELTOD_VERSION && header.body_length <= VELTOD_BODY_MAX);
    u8 again[VELTOD_HEADER_SIZE];
    veltod_header_encode(again, header.kind, header.body_length, header.request_id);
    fuzz_check(memcmp(again, data, VELTOD_HEADER_SIZE) == 0);
    VeltodReplyStatus reply = veltod_reply_check(&header, header.kind & 0x7FFF, header.request_id);
    fuzz_check(reply != VeltodReply_WrongId);
  }
  // The body as the pipe delivered it: the bytes after the header, however many.
  String8 body = str8(data + VELTOD_HEADER_SIZE, size - VELTOD_HEADER_SIZE);
  fuzz_bodies(body, header.kind);
  return 0;
}
