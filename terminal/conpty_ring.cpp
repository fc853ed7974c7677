/*
 * Moves bytes through a fixed ring for output and a growing list of nodes for input. The ring
 * functions derive everything from two indices: append advances only the write index, take only
 * the read index, each after its copy. On the input side, `conpty_input_take` turns the session's
 * state and the result of `conpty_input_push` into a refusal or a wake request. The push neither
 * reads nor updates a byte total of its own, so the caller must keep `queued` current.
 */
#include "terminal/conpty_ring.h"

u32 conpty_ring_used(ConptyRing ring) {
  // Unsigned subtraction and the mask handle a wrapped write index: with size 8, write 2 and read
  // 6, the result is 4.
  return (*ring.write_index - *ring.read_index) & (ring.size - 1);
}

u32 conpty_ring_free(ConptyRing ring) { return ring.size - 1 - conpty_ring_used(ring); }

u32 conpty_ring_append(ConptyRing ring, const u8 *src, u32 length) {
  u32 mask = ring.size - 1;
  u32 w = *ring.write_index & mask;
  u32 n = min_of(length, conpty_ring_free(ring));
  // Splits the copy at the end of the buffer. With size 8, write 6 and 3 bytes to add, 2 go to the
  // end, 1 to the start, and the write index becomes 1.
  u32 first = min_of(n, ring.size - w);
  memcpy(ring.bytes + w, src, first);
  memcpy(ring.bytes, src + first, n - first);
  *ring.write_index = (w + n) & mask;
  return n;
}

u32 conpty_ring_take(ConptyRing ring, u8 *dst, u32 capacity) {
  u32 mask = ring.size - 1;
  u32 r = *ring.read_index & mask;
  u32 n = min_of(capacity, conpty_ring_used(ring));
  u32 first = min_of(n, ring.size - r);
  memcpy(dst, ring.bytes + r, first);
  memcpy(dst + first, ring.bytes, n - first);
  *ring.read_index = (r + n) & mask;
  return n;
}

void conpty_input_release(ConptyInputNode *first, ConptyInputAllocator allocator) {
  while (first) {
    ConptyInputNode *next = first->next;
    allocator.release(allocator.context, first);
    first = next;
  }
}

ConptyInputPush conpty_input_push(ConptyInputQueue *queue, const u8 *bytes, u32 length, u64 queued, u64 capacity,
                                  ConptyInputAllocator allocator) {
  if (length == 0) return ConptyInputPush_Queued;
  // Testing `queued > capacity` first keeps the subtraction from wrapping.
  if (queued > capacity || length > capacity - queued) return ConptyInputPush_Full;
  ConptyInputNode *last = queue->last;
  u32 room = last ? CONPTY_INPUT_NODE_BYTES - last->size : 0;
  u32 rest = length > room ? length - room : 0;
  // Rounds up to whole nodes. With 4000 bytes in the last node and 5000 to add, 96 fill it and the
  // other 4904 need 2 nodes, holding 4096 and 808.
  u32 nodes = (rest + CONPTY_INPUT_NODE_BYTES - 1) / CONPTY_INPUT_NODE_BYTES;
  // Every new node first, so that a failed allocation changes nothing.
  ConptyInputNode *fresh = 0, *tail = 0;
  for (u32 i = 0; i < nodes; i += 1) {
    ConptyInputNode *node = (ConptyInputNode *)allocator.alloc(allocator.context, sizeof(ConptyInputNode));
    if (!node) {
      conpty_input_release(fresh, allocator);
      return ConptyInputPush_NoMemory;
    }
    node->next = 0;
    node->size = 0;
    if (tail) tail->next = node; else fresh = node;
    tail = node;
  }
  // An empty queue has no room, so `done` is 0 and the null `last` is not touched.
  u32 done = min_of(length, room);
  if (done) {
    memcpy(last->bytes + last->size, bytes, done);
    last->size += done;
  }
  for (ConptyInputNode *node = fresh; node; node = node->next) {
    u32 n = min_of(length - done, (u32)CONPTY_INPUT_NODE_BYTES);
    memcpy(node->bytes, bytes + done, n);
    node->size = n;
    done += n;
  }
  if (fresh) {
    if (last) last->next = fresh; else queue->first = fresh;
    queue->last = tail;
  }
  return ConptyInputPush_Queued;
}

const char *conpty_input_refusal_text(ConptyInputRefusal refusal) {
  static const char *texts[ConptyInputRefusal_COUNT] = {
    "taken",
    "the program is not reading its input and its queue is full",
    "the tab is still starting and the input kept for its program is full",
    "no memory for the input queue",
    "the program has ended",
  };
  return refusal < ConptyInputRefusal_COUNT ? texts[refusal] : "unknown";
}

ConptyInputTake conpty_input_take(ConptyInputQueue *queue, ConptyInputState state, const u8 *bytes, u32 length,
                                  u64 queued, ConptyInputAllocator allocator) {
  ConptyInputTake take = {ConptyInputRefusal_None, 0};
  if (state == ConptyInputState_Ended) {
    take.refused = ConptyInputRefusal_Ended;
    return take;
  }
  ConptyInputPush pushed = conpty_input_push(queue, bytes, length, queued, CONPTY_INPUT_QUEUE_CAPACITY, allocator);
  if (pushed == ConptyInputPush_NoMemory) take.refused = ConptyInputRefusal_NoMemory;
  if (pushed == ConptyInputPush_Full) {
    take.refused = state == ConptyInputState_Starting ? ConptyInputRefusal_Starting : ConptyInputRefusal_NotReading;
  }
  // A starting session queues without a wake. A zero-length write to a running one still asks for
  // it, because the push reports it as queued.
  take.wake_writer = take.refused == ConptyInputRefusal_None && state == ConptyInputState_Running;
  return take;
}
