#include "terminal/conpty_ring.h"

u32 conpty_ring_used(ConptyRing ring) {
  return (*ring.write_index - *ring.read_index) & (ring.size - 1);
}

u32 conpty_ring_free(ConptyRing ring) { return ring.size - 1 - conpty_ring_used(ring); }

u32 conpty_ring_append(ConptyRing ring, const u8 *src, u32 length) {
  u32 mask = ring.size - 1;
  u32 w = *ring.write_index & mask;
  u32 n = min_of(length, conpty_ring_free(ring));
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

u32 conpty_ring_contiguous(ConptyRing ring, const u8 **out) {
  u32 r = *ring.read_index & (ring.size - 1);
  u32 used = conpty_ring_used(ring);
  *out = ring.bytes + r;
  return min_of(used, ring.size - r);
}

void conpty_ring_advance(ConptyRing ring, u32 count) {
  *ring.read_index = (*ring.read_index + count) & (ring.size - 1);
}

b32 conpty_ring_append_whole(ConptyRing ring, const u8 *src, u32 length) {
  if (length > conpty_ring_free(ring)) return 0;
  conpty_ring_append(ring, src, length);
  return 1;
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
  if (queued > capacity || length > capacity - queued) return ConptyInputPush_Full;
  ConptyInputNode *last = queue->last;
  u32 room = last ? CONPTY_INPUT_NODE_BYTES - last->size : 0;
  u32 rest = length > room ? length - room : 0;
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
