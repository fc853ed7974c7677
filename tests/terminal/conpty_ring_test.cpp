#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "terminal/conpty_ring.h"

TEST(ConptyRing, HoldsOneByteLessThanItsSizeAndWraps) {
  std::vector<u8> storage(16);
  u32 w = 0, r = 0;
  ConptyRing ring = {storage.data(), 16, &w, &r};
  u8 src[32];
  for (u32 i = 0; i < 32; i += 1) src[i] = (u8)i;
  EXPECT_EQ(conpty_ring_append(ring, src, 32), 15u);
  EXPECT_EQ(conpty_ring_free(ring), 0u);
  EXPECT_EQ(conpty_ring_append(ring, src, 1), 0u);
  u8 out[32];
  EXPECT_EQ(conpty_ring_take(ring, out, 10), 10u);
  EXPECT_EQ(out[9], 9);
  // Wrapping append and take keep the byte order.
  EXPECT_EQ(conpty_ring_append(ring, src + 15, 10), 10u);
  EXPECT_EQ(conpty_ring_used(ring), 15u);
  EXPECT_EQ(conpty_ring_take(ring, out, 32), 15u);
  for (u32 i = 0; i < 15; i += 1) EXPECT_EQ(out[i], (u8)(10 + i));
  EXPECT_EQ(conpty_ring_used(ring), 0u);
}

// The writer's queue: a test heap that counts live nodes and can be told to
// fail after a number of allocations.
struct TestHeap {
  u32 live = 0;
  i32 allocations_left = -1;   // -1: never fails
  static void *alloc(void *context, u64 size) {
    TestHeap *heap = (TestHeap *)context;
    if (heap->allocations_left == 0) return nullptr;
    if (heap->allocations_left > 0) heap->allocations_left -= 1;
    heap->live += 1;
    return malloc(size);
  }
  static void release(void *context, void *node) {
    ((TestHeap *)context)->live -= 1;
    free(node);
  }
  ConptyInputAllocator allocator() { return {alloc, release, this}; }
};

std::string queue_text(const ConptyInputQueue &q) {
  std::string out;
  for (ConptyInputNode *n = q.first; n; n = n->next) out.append((const char *)n->bytes, n->size);
  return out;
}

TEST(ConptyInputQueue, KeepsOrderAcrossNodesAndRefusesPastItsCapacity) {
  TestHeap heap;
  ConptyInputQueue q = {};
  std::string sent;
  u64 queued = 0;
  struct Push { u32 length; u64 capacity; ConptyInputPush want; };
  const Push pushes[] = {
    {10, 1u << 20, ConptyInputPush_Queued},
    {CONPTY_INPUT_NODE_BYTES * 2 + 5, 1u << 20, ConptyInputPush_Queued},   // fills the first node, then two more
    {100, CONPTY_INPUT_NODE_BYTES * 2 + 114, ConptyInputPush_Full},         // one byte too many
    {100, CONPTY_INPUT_NODE_BYTES * 2 + 115, ConptyInputPush_Queued},       // exactly full
  };
  char fill = 'a';
  for (const Push &p : pushes) {
    std::string bytes(p.length, fill++);
    ConptyInputPush got = conpty_input_push(&q, (const u8 *)bytes.data(), p.length, queued, p.capacity, heap.allocator());
    EXPECT_EQ(got, p.want) << p.length;
    if (got == ConptyInputPush_Queued) {
      sent += bytes;
      queued += p.length;
    }
    EXPECT_EQ(queue_text(q), sent);
  }
  EXPECT_EQ(heap.live, 3u);
  // A child that never reads: every further write is refused, none grows the queue.
  for (u32 i = 0; i < 1000; i += 1) {
    EXPECT_EQ(conpty_input_push(&q, (const u8 *)"k", 1, queued, queued, heap.allocator()), ConptyInputPush_Full);
  }
  EXPECT_EQ(heap.live, 3u);
  conpty_input_release(q.first, heap.allocator());
  EXPECT_EQ(heap.live, 0u);
}

// A node that cannot be allocated part-way through a write leaves the queue as
// it was: the earlier part of the write is not sent without the rest.
TEST(ConptyInputQueue, FailedAllocationRefusesTheWholeWrite) {
  TestHeap heap;
  ConptyInputQueue q = {};
  ASSERT_EQ(conpty_input_push(&q, (const u8 *)"ls", 2, 0, 1u << 20, heap.allocator()), ConptyInputPush_Queued);
  std::string paste(CONPTY_INPUT_NODE_BYTES * 3, 'x');
  heap.allocations_left = 1;
  EXPECT_EQ(conpty_input_push(&q, (const u8 *)paste.data(), (u32)paste.size(), 2, 1u << 20, heap.allocator()),
            ConptyInputPush_NoMemory);
  EXPECT_EQ(queue_text(q), "ls");
  EXPECT_EQ(heap.live, 1u);
  heap.allocations_left = -1;
  EXPECT_EQ(conpty_input_push(&q, (const u8 *)"\r", 1, 2, 1u << 20, heap.allocator()), ConptyInputPush_Queued);
  EXPECT_EQ(queue_text(q), "ls\r");
  conpty_input_release(q.first, heap.allocator());
}

// Input written while the session starts waits in the writer's queue: a paste
// larger than 64 KiB (3,000 lines) and the keys typed after it are kept whole
// and in order, and the writer is woken only once the child runs.
TEST(ConptyInputQueue, InputOfAStartingSessionIsKeptWholeAndInOrder) {
  TestHeap heap;
  ConptyInputQueue q = {};
  std::string paste;
  char line[32];
  for (u32 i = 1; i <= 3000; i += 1) {
    snprintf(line, sizeof(line), "echo L%04u abc>>p.txt\r", i);
    paste += line;
  }
  ASSERT_EQ(paste.size(), 66000u);
  struct Write { ConptyInputState state; std::string bytes; b32 wake; };
  const Write writes[] = {
    {ConptyInputState_Starting, "cd \\\r", 0},
    {ConptyInputState_Starting, paste, 0},
    {ConptyInputState_Starting, "echo typed after\r", 0},
    {ConptyInputState_Running, "echo once it runs\r", 1},
  };
  std::string sent;
  u64 queued = 0;
  for (const Write &w : writes) {
    ConptyInputTake take = conpty_input_take(&q, w.state, (const u8 *)w.bytes.data(), (u32)w.bytes.size(), queued,
                                             heap.allocator());
    EXPECT_EQ(take.refused, ConptyInputRefusal_None) << w.bytes.substr(0, 20);
    EXPECT_EQ(take.wake_writer, w.wake) << w.bytes.substr(0, 20);
    sent += w.bytes;
    queued += w.bytes.size();
  }
  EXPECT_TRUE(queue_text(q) == sent) << "the queue holds " << queue_text(q).size() << " of " << sent.size() << " bytes";
  conpty_input_release(q.first, heap.allocator());
}

// A write that cannot be kept is refused whole, with its own cause: a full
// queue is a child not reading only once it runs; before, the tab is starting.
TEST(ConptyInputQueue, RefusalsNameTheirCauseAndLeaveTheQueueAsItWas) {
  const u64 cap = CONPTY_INPUT_QUEUE_CAPACITY;
  struct Case { ConptyInputState state; u64 queued; u32 length; i32 allocations; ConptyInputRefusal want; b32 wake; };
  const Case cases[] = {
    {ConptyInputState_Starting, cap - 5000, 5000, -1, ConptyInputRefusal_None, 0},       // exactly full
    {ConptyInputState_Starting, cap - 5000, 5001, -1, ConptyInputRefusal_Starting, 0},
    {ConptyInputState_Running, cap - 5000, 5000, -1, ConptyInputRefusal_None, 1},
    {ConptyInputState_Running, cap - 5000, 5001, -1, ConptyInputRefusal_NotReading, 0},
    {ConptyInputState_Starting, 0, 9000, 1, ConptyInputRefusal_NoMemory, 0},             // the second new node fails
    {ConptyInputState_Running, 0, 5000, 0, ConptyInputRefusal_NoMemory, 0},
    {ConptyInputState_Ended, 0, 1, -1, ConptyInputRefusal_Ended, 0},
  };
  for (const Case &c : cases) {
    TestHeap heap;
    ConptyInputQueue q = {};
    ASSERT_EQ(conpty_input_take(&q, c.state, (const u8 *)"ab", 2, 0, heap.allocator()).refused,
              c.state == ConptyInputState_Ended ? ConptyInputRefusal_Ended : ConptyInputRefusal_None);
    std::string bytes(c.length, 'x');
    heap.allocations_left = c.allocations;
    ConptyInputTake take = conpty_input_take(&q, c.state, (const u8 *)bytes.data(), c.length, c.queued, heap.allocator());
    EXPECT_EQ(take.refused, c.want) << c.state << " " << c.length;
    EXPECT_EQ(take.wake_writer, c.wake) << c.state << " " << c.length;
    std::string before = c.state == ConptyInputState_Ended ? "" : "ab";
    std::string want = c.want == ConptyInputRefusal_None ? before + bytes : before;
    EXPECT_TRUE(queue_text(q) == want) << c.state << " " << c.length << ": the queue holds " << queue_text(q).size()
                                       << " bytes, not " << want.size();
    conpty_input_release(q.first, heap.allocator());
    EXPECT_EQ(heap.live, 0u);
  }
  // The run log's cause: a starting tab is never said not to read.
  std::string starting = conpty_input_refusal_text(ConptyInputRefusal_Starting);
  EXPECT_NE(starting.find("still starting"), std::string::npos) << starting;
  EXPECT_EQ(starting.find("not reading"), std::string::npos) << starting;
}
