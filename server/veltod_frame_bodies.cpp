// The bodies of the daemon's requests and replies. Decoders accept exactly the
// lengths the protocol gives and point their texts into the body.
#include "server/veltod_frame.h"

//- Hello

b32 veltod_hello_reply_encode(VeltodWriter *w, const VeltodHelloReply *reply) {
  veltod_put_u32(w, reply->pid);
  veltod_put_u64(w, reply->start_filetime);
  veltod_put_u32(w, reply->capabilities);
  // One test covers all three puts, because overflow stays set after the first that does not fit.
  // Fields written before it remain in the buffer, so on 0 the output must be discarded.
  return !w->overflow;
}

b32 veltod_hello_reply_decode(String8 body, VeltodHelloReply *out) {
  *out = VeltodHelloReply{};
  // The size is 4 + 8 + 4 bytes. A shorter or longer body is refused with out left zeroed.
  if (body.size != VELTOD_HELLO_REPLY_SIZE) return 0;
  VeltodReader r = veltod_reader(body);
  out->pid = veltod_get_u32(&r);
  out->start_filetime = veltod_get_u64(&r);
  out->capabilities = veltod_get_u32(&r);
  return !r.failed;
}

//- Spawn

u64 veltod_spawn_request_size(String8 command, String8 folder) {
  // Body bytes only: the frame header's 20 bytes are not included. A 3-byte command with a 5-byte
  // folder gives 24.
  return VELTOD_SPAWN_REQUEST_HEAD_SIZE + command.size + folder.size;
}

b32 veltod_spawn_request_encode(VeltodWriter *w, const VeltodSpawnRequest *request) {
  // The wire holds each length in 32 bits, so a larger text would be cut by the casts below. This
  // refusal comes before any write and leaves overflow unset, so the return value has to be
  // checked.
  if (request->command.size > 0xFFFFFFFFull || request->folder.size > 0xFFFFFFFFull) return 0;
  veltod_put_u32(w, request->cols);
  veltod_put_u32(w, request->rows);
  veltod_put_u32(w, (u32)request->command.size);
  veltod_put_u32(w, (u32)request->folder.size);
  veltod_put_bytes(w, request->command);
  veltod_put_bytes(w, request->folder);
  return !w->overflow;
}

const char *veltod_spawn_request_decode(String8 body, VeltodSpawnRequest *out) {
  *out = VeltodSpawnRequest{};
  // With the 16 head bytes known to be present, the four reads below cannot fail.
  if (body.size < VELTOD_SPAWN_REQUEST_HEAD_SIZE) return "malformed spawn request";
  VeltodReader r = veltod_reader(body);
  out->cols = veltod_get_u32(&r);
  out->rows = veltod_get_u32(&r);
  u64 command_length = veltod_get_u32(&r);
  u64 folder_length = veltod_get_u32(&r);
  // In 64 bits the sum cannot wrap; it must account for every byte.
  if (command_length + folder_length != veltod_reader_left(&r)) {
    *out = VeltodSpawnRequest{};
    // cols and rows were already read, so out is cleared again and a refused request leaves no
    // half-filled result. For a 24-byte body the lengths must add up to 8: 3 and 5 pass, 3 and 4
    // do not.
    return "invalid spawn lengths";
  }
  // Command first, then folder, matching the encoder. Both texts are views into body, so body must
  // outlive out.
  out->command = veltod_get_bytes(&r, command_length);
  out->folder = veltod_get_bytes(&r, folder_length);
  return 0;
}

b32 veltod_spawn_reply_encode(VeltodWriter *w, const VeltodSpawnReply *reply) {
  veltod_put_u64(w, reply->session_id);
  veltod_put_u32(w, reply->pid);
  return !w->overflow;
}

b32 veltod_spawn_reply_decode(String8 body, VeltodSpawnReply *out) {
  *out = VeltodSpawnReply{};
  if (body.size < VELTOD_SPAWN_REPLY_SIZE) return 0;
  VeltodReader r = veltod_reader(body);
  out->session_id = veltod_get_u64(&r);
  out->pid = veltod_get_u32(&r);
  return !r.failed;
}

//- Input

b32 veltod_input_request_encode(VeltodWriter *w, const VeltodInputRequest *request) {
  // Checked before the first put, so a refused request adds nothing to the writer.
  if (request->bytes.size > 0xFFFFFFFFull) return 0;
  veltod_put_u64(w, request->session_id);
  veltod_put_u32(w, (u32)request->bytes.size);
  veltod_put_bytes(w, request->bytes);
  return !w->overflow;
}

const char *veltod_input_request_decode(String8 body, VeltodInputRequest *out) {
  *out = VeltodInputRequest{};
  if (body.size < VELTOD_INPUT_REQUEST_HEAD_SIZE) return "malformed input request";
  VeltodReader r = veltod_reader(body);
  u64 id = veltod_get_u64(&r);
  u64 length = veltod_get_u32(&r);
  // Compares for equality, so a length that is too short is refused as well as one that is too
  // long. out is filled only after this, and stays zeroed on either error. Length 0 with a 12-byte
  // body is valid and gives empty bytes.
  if (length != veltod_reader_left(&r)) return "invalid input length";
  out->session_id = id;
  out->bytes = veltod_get_bytes(&r, length);
  return 0;
}

//- Resize

b32 veltod_resize_request_encode(VeltodWriter *w, const VeltodResizeRequest *request) {
  veltod_put_u64(w, request->session_id);
  veltod_put_u32(w, request->cols);
  veltod_put_u32(w, request->rows);
  return !w->overflow;
}

const char *veltod_resize_request_decode(String8 body, VeltodResizeRequest *out) {
  *out = VeltodResizeRequest{};
  // Being exactly 8 + 4 + 4 bytes, the body satisfies all three reads, so r.failed needs no test
  // afterwards. The values of cols and rows are not judged here.
  if (body.size != VELTOD_RESIZE_REQUEST_SIZE) return "malformed resize request";
  VeltodReader r = veltod_reader(body);
  out->session_id = veltod_get_u64(&r);
  out->cols = veltod_get_u32(&r);
  out->rows = veltod_get_u32(&r);
  return 0;
}

//- Snapshot and Terminate requests

b32 veltod_id_request_encode(VeltodWriter *w, u64 session_id) {
  veltod_put_u64(w, session_id);
  return !w->overflow;
}

const char *veltod_id_request_decode(String8 body, u16 kind, u64 *out_session_id) {
  *out_session_id = 0;
  if (body.size != VELTOD_ID_REQUEST_SIZE) {
    // kind only selects the error text: anything other than Snapshot is reported as a terminate
    // request. The layout is the same for both.
    return kind == VeltodMessageKind_Snapshot ? "malformed snapshot request" : "malformed terminate request";
  }
  VeltodReader r = veltod_reader(body);
  *out_session_id = veltod_get_u64(&r);
  return 0;
}

//- List

u64 veltod_list_entry_size(String8 command) { return VELTOD_LIST_ENTRY_HEAD_SIZE + command.size; }

// The count goes out before the entries and is not adjusted later, so the caller must know it
// beforehand and then encode that many entries.
b32 veltod_list_reply_begin(VeltodWriter *w, u32 count) {
  veltod_put_u32(w, count);
  return !w->overflow;
}

b32 veltod_list_entry_encode(VeltodWriter *w, const VeltodListEntry *entry) {
  if (entry->command.size > 0xFFFFFFFFull) return 0;
  // Checks the whole entry first, so one that does not fit leaves no partial bytes behind. With 40
  // bytes left, a 4-byte command fits (36 + 4) and a 5-byte one sets overflow.
  if (veltod_list_entry_size(entry->command) > w->capacity - w->size) {
    w->overflow = 1;
    return 0;
  }
  veltod_put_u64(w, entry->session_id);
  veltod_put_u32(w, entry->pid);
  veltod_put_u32(w, entry->cols);
  veltod_put_u32(w, entry->rows);
  veltod_put_u32(w, entry->state);
  veltod_put_u64(w, entry->sequence);
  veltod_put_u32(w, (u32)entry->command.size);
  veltod_put_bytes(w, entry->command);
  return !w->overflow;
}

b32 veltod_list_reader_begin(String8 body, VeltodListReader *out) {
  *out = VeltodListReader{};
  out->reader = veltod_reader(body);
  // The count is taken as sent and not compared with the body's size; veltod_list_reader_next
  // finds a count that is too high when the bytes run out.
  out->count = veltod_get_u32(&out->reader);
  return !out->reader.failed;
}

b32 veltod_list_reader_next(VeltodListReader *r, VeltodListEntry *out) {
  *out = VeltodListEntry{};
  // Reaching count returns 0 without setting failed, which is how a normal end differs from a
  // broken entry.
  if (r->reader.failed || r->index >= r->count) return 0;
  if (veltod_reader_left(&r->reader) < VELTOD_LIST_ENTRY_HEAD_SIZE) {
    r->reader.failed = 1;
    return 0;
  }
  // Built in a local and copied out only once the command has been read too, so a truncated entry
  // leaves out zeroed and index unmoved.
  VeltodListEntry e = {};
  e.session_id = veltod_get_u64(&r->reader);
  e.pid = veltod_get_u32(&r->reader);
  e.cols = veltod_get_u32(&r->reader);
  e.rows = veltod_get_u32(&r->reader);
  e.state = veltod_get_u32(&r->reader);
  e.sequence = veltod_get_u64(&r->reader);
  u32 length = veltod_get_u32(&r->reader);
  e.command = veltod_get_bytes(&r->reader, length);
  if (r->reader.failed) return 0;
  r->index += 1;
  *out = e;
  return 1;
}

b32 veltod_list_reader_failed(VeltodListReader *r) { return r->reader.failed; }

//- Snapshot reply

b32 veltod_snapshot_reply_encode(VeltodWriter *w, const VeltodSnapshotReply *reply) {
  // VELTOD_SNAPSHOT_MAX is 16777216 - 24 = 16777192, so head and bytes together still fit the
  // largest body a frame header may announce.
  if (reply->bytes.size > VELTOD_SNAPSHOT_MAX) return 0;
  veltod_put_u64(w, reply->session_id);
  veltod_put_u64(w, reply->sequence);
  veltod_put_u64(w, reply->bytes.size);
  veltod_put_bytes(w, reply->bytes);
  return !w->overflow;
}

b32 veltod_snapshot_reply_decode(String8 body, VeltodSnapshotReply *out) {
  *out = VeltodSnapshotReply{};
  if (body.size < VELTOD_SNAPSHOT_HEAD_SIZE) return 0;
  VeltodReader r = veltod_reader(body);
  u64 id = veltod_get_u64(&r);
  u64 sequence = veltod_get_u64(&r);
  u64 length = veltod_get_u64(&r);
  // The length is a full 64-bit value from the wire. Comparing it directly with what is left
  // involves no addition that a huge value could wrap. A 30-byte body must carry length 6.
  if (length != veltod_reader_left(&r)) return 0;
  out->session_id = id;
  out->sequence = sequence;
  // A view into body, not a copy, so it is valid only as long as body is.
  out->bytes = veltod_get_bytes(&r, length);
  return 1;
}
