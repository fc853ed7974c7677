// Frames gathered from a pipe that delivers them in pieces: any split of header
// and body gives the same frame, a bad header drops at once, a frame that stays
// incomplete expires, and a claimed 16 MiB body is not allocated up front.
#include <gtest/gtest.h>
#include "server/veltod_assembler.h"
#include <vector>

static std::vector<u8> frame(u16 kind, u64 id, const std::vector<u8> &body) {
  std::vector<u8> out(VELTOD_HEADER_SIZE);
  veltod_header_encode(out.data(), kind, (u32)body.size(), id);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Feeds `bytes` in pieces of `piece` and collects the frames' bodies.
static VeltodAssembleStatus feed(VeltodFrameAssembler *a, const std::vector<u8> &bytes, u32 piece,
                                 std::vector<std::vector<u8>> *bodies, std::vector<u64> *ids) {
  size_t at = 0;
  while (at < bytes.size()) {
    u32 room = 0;
    u8 *space = veltod_assembler_space(a, &room);
    if (!space || !room) return VeltodAssemble_Drop;
    u32 n = (u32)min_of((u64)min_of(room, piece), (u64)(bytes.size() - at));
    memcpy(space, bytes.data() + at, n);
    at += n;
    VeltodAssembleStatus s = veltod_assembler_took(a, n, 1000 + at);
    if (s == VeltodAssemble_Drop) return s;
    if (s == VeltodAssemble_Ready) {
      String8 body = veltod_assembler_body(a);
      bodies->push_back(std::vector<u8>(body.str, body.str + body.size));
      ids->push_back(a->header.request_id);
      veltod_assembler_next(a);
    }
  }
  return VeltodAssemble_Need;
}

TEST(VeltodAssembler, AnySplitGivesTheSameFrames) {
  std::vector<u8> big(200000);
  for (size_t i = 0; i < big.size(); i += 1) big[i] = (u8)(i * 13);
  std::vector<u8> stream = frame(VeltodMessageKind_List, 1, {});
  std::vector<u8> second = frame(VeltodMessageKind_Input, 2, big);
  std::vector<u8> third = frame(VeltodMessageKind_Snapshot, 3, {1, 2, 3, 4, 5, 6, 7, 8});
  // A shorter body after a longer one must not take bytes of the frame after it.
  std::vector<u8> fourth = frame(VeltodMessageKind_Resize, 4, {9, 9, 9});
  std::vector<u8> fifth = frame(VeltodMessageKind_Ping, 5, {7, 7});
  std::vector<u8> sixth = frame(VeltodMessageKind_Ping, 6, {});
  for (auto *f : {&second, &third, &fourth, &fifth, &sixth}) stream.insert(stream.end(), f->begin(), f->end());
  for (u32 piece : {1u, 7u, 19u, 20u, 21u, 4096u, 65536u, 1u << 24}) {
    VeltodFrameAssembler a = {};
    std::vector<std::vector<u8>> bodies;
    std::vector<u64> ids;
    EXPECT_EQ(feed(&a, stream, piece, &bodies, &ids), VeltodAssemble_Need) << piece;
    ASSERT_EQ(bodies.size(), 6u) << piece;
    EXPECT_EQ(ids, (std::vector<u64>{1, 2, 3, 4, 5, 6})) << piece;
    EXPECT_EQ(bodies[4], (std::vector<u8>{7, 7})) << piece;
    EXPECT_TRUE(bodies[0].empty());
    EXPECT_EQ(bodies[1], big) << piece;
    EXPECT_EQ(bodies[2].size(), 8u);
    EXPECT_FALSE(veltod_assembler_expired(&a, 1u << 30, VELTOD_FRAME_TIMEOUT_US)) << "nothing pending";
    veltod_assembler_free(&a);
  }
}

TEST(VeltodAssembler, BadHeadersDropWithoutWaitingForABody) {
  struct Case { const char *name; u32 at; u8 value; u32 length; } cases[] = {
      {"bad magic", 0, 'X', 0}, {"version 2", 4, 2, 0}, {"length 16777217", 0xFF, 0, 16777217},
  };
  for (const Case &c : cases) {
    std::vector<u8> h(VELTOD_HEADER_SIZE);
    veltod_header_encode(h.data(), VeltodMessageKind_List, c.length, 5);
    if (c.at != 0xFF) h[c.at] = c.value;
    VeltodFrameAssembler a = {};
    std::vector<std::vector<u8>> bodies;
    std::vector<u64> ids;
    EXPECT_EQ(feed(&a, h, 20, &bodies, &ids), VeltodAssemble_Drop) << c.name;
    EXPECT_TRUE(bodies.empty()) << c.name;
    veltod_assembler_free(&a);
  }
}

TEST(VeltodAssembler, IncompleteFrameExpiresAndClaimedBodyIsNotPreallocated) {
  std::vector<u8> h(VELTOD_HEADER_SIZE);
  veltod_header_encode(h.data(), VeltodMessageKind_Input, 16777216, 9);
  VeltodFrameAssembler a = {};
  u32 room = 0;
  u8 *space = veltod_assembler_space(&a, &room);
  ASSERT_EQ(room, 20u);
  memcpy(space, h.data(), 10);
  EXPECT_EQ(veltod_assembler_took(&a, 10, 1000000), VeltodAssemble_Need);
  space = veltod_assembler_space(&a, &room);
  memcpy(space, h.data() + 10, 10);
  EXPECT_EQ(veltod_assembler_took(&a, 10, 1200000), VeltodAssemble_Need);
  space = veltod_assembler_space(&a, &room);
  ASSERT_TRUE(space);
  EXPECT_LE(a.body_capacity, 65536u) << "the buffer grows with what arrives";
  EXPECT_FALSE(veltod_assembler_expired(&a, 1000000 + VELTOD_FRAME_TIMEOUT_US, VELTOD_FRAME_TIMEOUT_US));
  EXPECT_TRUE(veltod_assembler_expired(&a, 1000001 + VELTOD_FRAME_TIMEOUT_US, VELTOD_FRAME_TIMEOUT_US))
      << "the clock runs from the frame's first byte";
  veltod_assembler_free(&a);
}
