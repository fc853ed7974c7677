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
