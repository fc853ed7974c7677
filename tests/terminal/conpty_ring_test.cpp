#include <gtest/gtest.h>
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

TEST(ConptyRing, ContiguousRunsStopAtTheEnd) {
  std::vector<u8> storage(8);
  u32 w = 6, r = 6;
  ConptyRing ring = {storage.data(), 8, &w, &r};
  u8 src[5] = {1, 2, 3, 4, 5};
  conpty_ring_append(ring, src, 5);
  const u8 *p = 0;
  EXPECT_EQ(conpty_ring_contiguous(ring, &p), 2u);
  EXPECT_EQ(p[0], 1);
  conpty_ring_advance(ring, 2);
  EXPECT_EQ(conpty_ring_contiguous(ring, &p), 3u);
  EXPECT_EQ(p[2], 5);
}

TEST(ConptyRing, PendingInputBeyondItsCapacityIsDropped) {
  std::vector<u8> storage(CONPTY_PENDING_RING_SIZE);
  u32 w = 0, r = 0;
  ConptyRing ring = {storage.data(), CONPTY_PENDING_RING_SIZE, &w, &r};
  std::vector<u8> big(70000, 'a');
  EXPECT_EQ(conpty_ring_append(ring, big.data(), (u32)big.size()), 65535u);
}

TEST(ConptyRing, PendingInputIsTakenWholeOrRefused) {
  std::vector<u8> storage(16);
  u32 w = 0, r = 0;
  ConptyRing ring = {storage.data(), 16, &w, &r};
  const u8 key[] = "\x1b[A";
  EXPECT_TRUE(conpty_ring_append_whole(ring, key, 3));
  std::vector<u8> paste(13, 'p');
  EXPECT_FALSE(conpty_ring_append_whole(ring, paste.data(), 13));   // 12 free: nothing of it goes in
  EXPECT_EQ(conpty_ring_used(ring), 3u);
  EXPECT_TRUE(conpty_ring_append_whole(ring, paste.data(), 12));
  EXPECT_EQ(conpty_ring_free(ring), 0u);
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
