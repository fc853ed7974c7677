// One frame at a time from a byte stream, with bounded growth of the body buffer.
#include "server/veltod_assembler.h"
#include <stdlib.h>

// Gathers one frame in two stages, a fixed-size header and then a body of the length it gives. The
// caller asks veltod_assembler_space where to read and reports the count to veltod_assembler_took;
// veltod_assembler_feed runs the same pair over bytes already in memory. After Ready,
// veltod_assembler_next must run before another frame can be gathered. The two timeout tests read
// started_us and waiting_us, where 0 means that clock is not running.
enum : u32 { VELTOD_BODY_STEP_MIN = 65536 };

static b32 veltod_assembler_grow(VeltodFrameAssembler *a) {
  u32 want = a->header.body_length;
  // Grows only when the buffer is full and still shorter than the body: a 200000-byte body gets
  // 65536, then 131072, then 200000 bytes.
  if (a->body_capacity >= want || a->body_have < a->body_capacity) return 1;
  u64 next = max_of((u64)VELTOD_BODY_STEP_MIN, (u64)a->body_capacity * 2);
  next = min_of(next, (u64)want);
  u8 *grown = (u8 *)realloc(a->body, next);
  // A failed realloc leaves the old block valid, so body and body_capacity stay unchanged and
  // veltod_assembler_free can still release it.
  if (!grown) return 0;
  a->body = grown;
  a->body_capacity = (u32)next;
  return 1;
}

u8 *veltod_assembler_space(VeltodFrameAssembler *a, u32 *room) {
  *room = 0;
  if (a->header_have < VELTOD_HEADER_SIZE) {
    *room = VELTOD_HEADER_SIZE - a->header_have;
    return a->header_bytes + a->header_have;
  }
  if (a->body_have >= a->header.body_length) return 0;
  if (!veltod_assembler_grow(a)) return 0;
  *room = min_of(a->body_capacity, a->header.body_length) - a->body_have;
  return a->body + a->body_have;
}

VeltodAssembleStatus veltod_assembler_took(VeltodFrameAssembler *a, u32 count, u64 now_us) {
  if (count && !a->started_us) {
    // A clock reading of 0 is stored as 1, because 0 means that no frame has begun.
    a->started_us = now_us ? now_us : 1;
    a->waiting_us = 0;   // the owed frame has begun: its own limit runs now
  }
  if (a->header_have < VELTOD_HEADER_SIZE) {
    a->header_have += min_of(count, VELTOD_HEADER_SIZE - a->header_have);
    if (a->header_have < VELTOD_HEADER_SIZE) return VeltodAssemble_Need;
    if (veltod_header_decode(a->header_bytes, VELTOD_HEADER_SIZE, &a->header) != VeltodHeader_Ok) return VeltodAssemble_Drop;
    a->body_have = 0;
  } else {
    a->body_have += min_of(count, min_of(a->body_capacity, a->header.body_length) - a->body_have);
  }
  // A header with body length 0 is Ready at once, without any body buffer.
  return a->body_have >= a->header.body_length ? VeltodAssemble_Ready : VeltodAssemble_Need;
}

VeltodAssembleStatus veltod_assembler_feed(VeltodFrameAssembler *a, const u8 *bytes, u32 count, u64 now_us, u32 *used) {
  *used = 0;
  for (;;) {
    u32 room = 0;
    u8 *space = veltod_assembler_space(a, &room);
    if (!space || !room) {
      // Nothing fits: the pending frame is complete already, or its buffer could not grow.
      b32 complete = a->header_have == VELTOD_HEADER_SIZE && a->body_have >= a->header.body_length;
      return complete ? VeltodAssemble_Ready : VeltodAssemble_Drop;
    }
    u32 n = min_of(room, count - *used);
    memcpy(space, bytes + *used, n);
    *used += n;
    VeltodAssembleStatus status = veltod_assembler_took(a, n, now_us);
    // With count 0 this returns Need after one pass. A header that completes mid-piece loops again
    // for its body.
    if (status != VeltodAssemble_Need || *used == count) return status;
  }
}

String8 veltod_assembler_body(VeltodFrameAssembler *a) {
  return a->header.body_length ? str8(a->body, a->body_have) : str8_empty();
}

// Call this only when done with the view from veltod_assembler_body, since the buffer may be freed
// here. It also clears waiting_us, so veltod_assembler_wait_from belongs after it.
void veltod_assembler_next(VeltodFrameAssembler *a) {
  a->header_have = 0;
  a->header = VeltodFrameHeader{};
  a->body_have = 0;
  a->started_us = 0;
  a->waiting_us = 0;
  // A large body's buffer is not kept for the next, likely small, frame.
  if (a->body_capacity > VELTOD_BODY_STEP_MIN) {
    free(a->body);
    a->body = 0;
    a->body_capacity = 0;
  }
}

void veltod_assembler_wait_from(VeltodFrameAssembler *a, u64 now_us) {
  if (!a->started_us) a->waiting_us = now_us ? now_us : 1;
}

b32 veltod_assembler_expired(VeltodFrameAssembler *a, u64 now_us, u64 limit_us) {
  u64 since = a->started_us ? a->started_us : a->waiting_us;
  // Testing now_us > since first keeps the unsigned subtraction from wrapping if the clock reads
  // earlier. Exactly limit_us is still in time.
  return since && now_us > since && now_us - since > limit_us;
}

b32 veltod_assembler_stalled(VeltodFrameAssembler *a, u64 now_us, u64 limit_us) {
  return a->started_us && now_us > a->started_us && now_us - a->started_us > limit_us;
}

void veltod_assembler_free(VeltodFrameAssembler *a) {
  free(a->body);
  *a = VeltodFrameAssembler{};
}
