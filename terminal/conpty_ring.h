// Byte rings of a ConptySession: the child's output waiting for the UI thread
// and the input typed while the child is still starting; and the queue of input
// waiting for the writer thread. Pure logic over caller memory; the session
// holds the locks around every call.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 {
  CONPTY_OUTPUT_RING_SIZE = 262144,   // holds at most size - 1 bytes
  CONPTY_PENDING_RING_SIZE = 65536,
  CONPTY_INPUT_NODE_BYTES = 4096,
  // Input written to a session and not yet taken by its child. A child that
  // stops reading would otherwise let typing and pastes grow without end.
  CONPTY_INPUT_QUEUE_CAPACITY = 16u << 20,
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
// Appends all of `length` bytes or none (a part of a key's sequence or of a
// paste must not reach the child); 1 when appended.
b32 conpty_ring_append_whole(ConptyRing ring, const u8 *src, u32 length);

// The writer's queue: a list of nodes the writer detaches whole. `queued`
// counts the bytes pushed and not yet written, those the writer holds included.
struct ConptyInputNode {
  ConptyInputNode *next;
  u32 size;
  u8 bytes[CONPTY_INPUT_NODE_BYTES];
};
struct ConptyInputQueue {
  ConptyInputNode *first;
  ConptyInputNode *last;
};
// How nodes are made and freed (the heap in the product; tests inject failures).
struct ConptyInputAllocator {
  void *(*alloc)(void *context, u64 size);
  void (*release)(void *context, void *node);
  void *context;
};
enum ConptyInputPush : u32 {
  ConptyInputPush_Queued = 0,
  ConptyInputPush_Full = 1,          // `queued` + length would pass the capacity
  ConptyInputPush_NoMemory = 2,      // a node could not be allocated
};
// Queues all of the bytes or none: when they do not fit under `capacity` with
// `queued` bytes already waiting, or a node cannot be allocated, the queue is
// left as it was and the reason returned.
ConptyInputPush conpty_input_push(ConptyInputQueue *queue, const u8 *bytes, u32 length, u64 queued, u64 capacity,
                                  ConptyInputAllocator allocator);
// Frees a detached list of nodes.
void conpty_input_release(ConptyInputNode *first, ConptyInputAllocator allocator);
