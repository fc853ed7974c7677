#include <gtest/gtest.h>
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
