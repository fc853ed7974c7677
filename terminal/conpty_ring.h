// The output ring of a ConptySession (the child's output waiting for the UI
// thread) and its input queue (what was written to the child and not yet
// taken by it, from the session's first moment). Pure logic over caller memory;
// the session holds the locks around every call.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 {
  CONPTY_OUTPUT_RING_SIZE = 262144,   // holds at most size - 1 bytes
  CONPTY_INPUT_NODE_BYTES = 4096,
  // Input written to a session and not yet taken by its child, the input
  // written while it starts included. A child that stops reading (or never
  // starts) would otherwise let typing and pastes grow without end.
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

// Where a session's input goes. While the child starts there is no pipe yet:
// input waits in the queue, in order, for the writer the start hands it to.
enum ConptyInputState : u32 {
  ConptyInputState_Starting = 0,
  ConptyInputState_Running = 1,     // a pipe and a writer's wake event
  ConptyInputState_Ended = 2,       // the start failed or the child's output ended
};
// Why a write was not taken; one cause a refusal, told by its text.
enum ConptyInputRefusal : u32 {
  ConptyInputRefusal_None = 0,
  ConptyInputRefusal_NotReading = 1,   // the queue of a running child is full
  ConptyInputRefusal_Starting = 2,     // the queue of a child that has not started is full
  ConptyInputRefusal_NoMemory = 3,
  ConptyInputRefusal_Ended = 4,        // nothing reads it any more (not told)
  ConptyInputRefusal_COUNT
};
// The run log's words for a refusal's cause.
const char *conpty_input_refusal_text(ConptyInputRefusal refusal);

struct ConptyInputTake {
  ConptyInputRefusal refused;
  b32 wake_writer;                  // queued for a running child: its writer is to take it
};
// One write to a session: all of the bytes are queued behind those `queued`
// already waiting (at most CONPTY_INPUT_QUEUE_CAPACITY in all), or none, and
// the refusal names its cause.
ConptyInputTake conpty_input_take(ConptyInputQueue *queue, ConptyInputState state, const u8 *bytes, u32 length,
                                  u64 queued, ConptyInputAllocator allocator);
