// Payloads of a remote pane's requests, and the input queue between the write
// hook (UI thread) and the Input lane.
#include <stdlib.h>
#include <string.h>
#include "remote/remote_pane.h"

// The header is 12 bytes: op 2, cols 4, rows 4, name length 2. A 5-character name therefore
// returns 17. The puts go unchecked one by one; c.failed at the end covers them all, and then the
// buffer's content must not be sent.
u32 remote_spawn_payload(u8 *out, u64 capacity, u32 cols, u32 rows, const char *name, u32 name_length) {
  if (name_length > RWIRE_SHELL_NAME_MAX) return 0;
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u16(&c, RemoteOp_SpawnShell);
  rwire_put_u32(&c, cols);
  rwire_put_u32(&c, rows);
  rwire_put_u16(&c, (u16)name_length);
  rwire_put_bytes(&c, name, name_length);
  return c.failed ? 0 : 12 + name_length;
}

u32 remote_session_op_payload(u8 *out, u64 capacity, u16 op, u64 session_id) {
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u16(&c, op);
  rwire_put_u64(&c, session_id);
  return c.failed ? 0 : 10;
}

u32 remote_resize_payload(u8 *out, u64 capacity, u64 session_id, u32 cols, u32 rows) {
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u16(&c, RemoteOp_Resize);
  rwire_put_u64(&c, session_id);
  rwire_put_u32(&c, cols);
  rwire_put_u32(&c, rows);
  return c.failed ? 0 : 18;
}

// Unlike the spawn, session and resize payloads, this one starts with no op word: the lane comes
// first, then the two tokens in this order.
u32 remote_lane_bind_payload(u8 *out, u64 capacity, u32 lane, const u8 token_a[16], const u8 token_b[16]) {
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u32(&c, lane);
  rwire_put_bytes(&c, token_a, 16);
  rwire_put_bytes(&c, token_b, 16);
  return c.failed ? 0 : (u32)RWIRE_LANE_BIND_SIZE;
}

u32 remote_subscribe_payload(u8 *out, u64 capacity, u64 session_id, u64 epoch) {
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_u64(&c, session_id);
  rwire_put_u64(&c, epoch);
  return c.failed ? 0 : 16;
}

////////////////////////////////
// Input queue

RemoteInputChunk *remote_input_chunk_make(const u8 *bytes, u32 n) {
  RemoteInputChunk *chunk = (RemoteInputChunk *)malloc(sizeof(RemoteInputChunk));
  if (!chunk) return 0;
  chunk->next = 0;
  // Input beyond RWIRE_INPUT_MAX is cut, so a caller with more must split it first.
  // remote_input_pack relies on the bound: a larger chunk would never pass its loop test and would
  // block the queue.
  chunk->length = min_of(n, (u32)RWIRE_INPUT_MAX);
  memcpy(chunk->bytes, bytes, chunk->length);
  return chunk;
}

void remote_input_queue_push(RemoteInputQueue *q, RemoteInputChunk *chunk) {
  chunk->next = 0;
  if (q->tail) q->tail->next = chunk;
  else q->head = chunk;
  q->tail = chunk;
}

// Hands the whole chain to the caller, who must then pack or free the chunks; q is left empty and
// ready for new pushes.
RemoteInputQueue remote_input_queue_take(RemoteInputQueue *q) {
  RemoteInputQueue taken = *q;
  q->head = q->tail = 0;
  return taken;
}

void remote_input_queue_free(RemoteInputQueue *q) {
  RemoteInputChunk *c = q->head;
  while (c) {
    RemoteInputChunk *next = c->next;
    free(c);
    c = next;
  }
  q->head = q->tail = 0;
}

u32 remote_input_pack(RemoteInputQueue *q, u64 session_id, u8 *out, u64 capacity) {
  // Asking for room for a full request up front lets the loop test only against RWIRE_INPUT_MAX.
  if (!q->head || capacity < 14 + RWIRE_INPUT_MAX) return 0;
  u32 length = 0;
  // The 14 header bytes (op 2, session 8, length 4) are written last, since the length is known
  // only after the chunks are copied.
  u8 *bytes = out + 14;
  // Whole chunks only: one that would overflow starts the next request.
  while (q->head && length + q->head->length <= RWIRE_INPUT_MAX) {
    RemoteInputChunk *c = q->head;
    memcpy(bytes + length, c->bytes, c->length);
    length += c->length;
    q->head = c->next;
    free(c);
  }
  // The tail chunk has been freed by now; left in place, the next push would write through it.
  if (!q->head) q->tail = 0;
  RwireCursor c = rwire_cursor(out, 14);
  rwire_put_u16(&c, RemoteOp_WriteInput);
  rwire_put_u64(&c, session_id);
  rwire_put_u32(&c, length);
  return 14 + length;
}
