// Byte rings of a ConptySession: the child's output waiting for the UI thread
// and the input typed while the child is still starting. Pure logic over caller
// memory; the session holds the locks around every call.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 {
  CONPTY_OUTPUT_RING_SIZE = 262144,   // holds at most size - 1 bytes
  CONPTY_PENDING_RING_SIZE = 65536,
};

// A ring of `size` bytes (a power of two); empty when read == write, full when
// write + 1 == read (modulo size).
struct ConptyRing {
  u8 *bytes;
  u32 size;
  u32 *write_index;
  u32 *read_index;
};

u32 conpty_ring_used(ConptyRing ring);
u32 conpty_ring_free(ConptyRing ring);
// Appends as many bytes as fit; returns how many went in.
u32 conpty_ring_append(ConptyRing ring, const u8 *src, u32 length);
// Copies out at most `capacity` bytes, advancing the read index; returns the count.
u32 conpty_ring_take(ConptyRing ring, u8 *dst, u32 capacity);
// The longest contiguous readable run starting at the read index.
u32 conpty_ring_contiguous(ConptyRing ring, const u8 **out);
void conpty_ring_advance(ConptyRing ring, u32 count);
