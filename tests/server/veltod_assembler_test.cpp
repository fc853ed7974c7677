// Frames gathered from a pipe that delivers them in pieces: any split of header
// and body gives the same frame, also when a piece holds several frames, a bad
// header drops at once, a frame that stays incomplete expires, and a claimed
// 16 MiB body is not allocated up front.
#include <gtest/gtest.h>
#include "server/veltod_assembler.h"
#include <vector>

static std::vector<u8> frame(u16 kind, u64 id, const std::vector<u8> &body) {
  std::vector<u8> out(VELTOD_HEADER_SIZE);
  veltod_header_encode(out.data(), kind, (u32)body.size(), id);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The two ways bytes reach the assembler: read into the space it gives (the
// control pipe), or read in large pieces that may hold several frames and fed
// (the Input lane).
enum FeedWay { FeedWay_Space, FeedWay_Pieces };

// Feeds `bytes` in pieces of `piece` and collects the frames' bodies.
static VeltodAssembleStatus feed(VeltodFrameAssembler *a, const std::vector<u8> &bytes, u32 piece,
                                 std::vector<std::vector<u8>> *bodies, std::vector<u64> *ids,
                                 FeedWay way = FeedWay_Space) {
  size_t at = 0;
  while (at < bytes.size()) {
    u32 n = (u32)min_of((u64)piece, (u64)(bytes.size() - at));
    if (way == FeedWay_Space) {
      u32 room = 0;
      u8 *space = veltod_assembler_space(a, &room);
      if (!space || !room) return VeltodAssemble_Drop;
      n = min_of(n, room);
      memcpy(space, bytes.data() + at, n);
    }
    u32 done = 0;
    while (done < n) {
      VeltodAssembleStatus s = VeltodAssemble_Need;
      if (way == FeedWay_Space) {
        s = veltod_assembler_took(a, n, 1000 + at + n);
        done = n;
      } else {
        u32 used = 0;
        s = veltod_assembler_feed(a, bytes.data() + at + done, n - done, 1000 + at + n, &used);
        EXPECT_LE(used, n - done);
        if (!used) {
          ADD_FAILURE() << "nothing taken from a piece of " << n - done << " bytes";
          return VeltodAssemble_Drop;
        }
        if (s == VeltodAssemble_Need) {
          EXPECT_EQ(used, n - done) << "Need only once the piece is used up";
        }
        done += used;
      }
      if (s == VeltodAssemble_Drop) return s;
      if (s == VeltodAssemble_Ready) {
        String8 body = veltod_assembler_body(a);
        bodies->push_back(std::vector<u8>(body.str, body.str + body.size));
        ids->push_back(a->header.request_id);
        veltod_assembler_next(a);
      }
    }
    at += n;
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
  for (FeedWay way : {FeedWay_Space, FeedWay_Pieces})
  for (u32 piece : {1u, 7u, 19u, 20u, 21u, 4096u, 65536u, 1u << 24}) {
    SCOPED_TRACE(way == FeedWay_Space ? "read into the space given" : "fed in pieces");
    VeltodFrameAssembler a = {};
    std::vector<std::vector<u8>> bodies;
    std::vector<u64> ids;
    EXPECT_EQ(feed(&a, stream, piece, &bodies, &ids, way), VeltodAssemble_Need) << piece;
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
  // The good frame before the bad header arrives in the same piece, or before
  // it; the frame after it is never handed over.
  std::vector<u8> before = frame(VeltodMessageKind_Input, 1, {1, 2, 3});
  std::vector<u8> after = frame(VeltodMessageKind_Input, 2, {4, 5, 6});
  for (const Case &c : cases)
  for (FeedWay way : {FeedWay_Space, FeedWay_Pieces})
  for (u32 piece : {20u, 1u << 24}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(way == FeedWay_Space ? "read into the space given" : "fed in pieces");
    std::vector<u8> h(VELTOD_HEADER_SIZE);
    veltod_header_encode(h.data(), VeltodMessageKind_List, c.length, 5);
    if (c.at != 0xFF) h[c.at] = c.value;
    std::vector<u8> stream = before;
    stream.insert(stream.end(), h.begin(), h.end());
    stream.insert(stream.end(), after.begin(), after.end());
    VeltodFrameAssembler a = {};
    std::vector<std::vector<u8>> bodies;
    std::vector<u64> ids;
    EXPECT_EQ(feed(&a, stream, piece, &bodies, &ids, way), VeltodAssemble_Drop) << piece;
    EXPECT_EQ(ids, (std::vector<u64>{1})) << piece;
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

// A client owes a frame from its connection and from each reply it took: one
// that sends no byte of it expires as a half-sent frame does, and a frame that
// began runs on its own clock. Without an owed frame (the lanes) nothing expires.
TEST(VeltodAssembler, AnOwedFrameThatNeverBeginsExpires) {
  const u64 limit = VELTOD_FRAME_TIMEOUT_US;
  VeltodFrameAssembler a = {};
  EXPECT_FALSE(veltod_assembler_expired(&a, 1u << 30, limit)) << "nothing owed";
  veltod_assembler_wait_from(&a, 1000000);   // connected
  EXPECT_FALSE(veltod_assembler_expired(&a, 1000000 + limit, limit));
  EXPECT_TRUE(veltod_assembler_expired(&a, 1000001 + limit, limit)) << "silent since it connected";

  std::vector<u8> f = frame(VeltodMessageKind_List, 3, {});
  u32 room = 0;
  u8 *space = veltod_assembler_space(&a, &room);
  memcpy(space, f.data(), 4);
  EXPECT_EQ(veltod_assembler_took(&a, 4, 2000000 + limit), VeltodAssemble_Need);
  EXPECT_FALSE(veltod_assembler_expired(&a, 2000000 + 2 * limit, limit)) << "the frame's own clock runs from its first byte";
  space = veltod_assembler_space(&a, &room);
  memcpy(space, f.data() + 4, f.size() - 4);
  EXPECT_EQ(veltod_assembler_took(&a, (u32)f.size() - 4, 2500000 + limit), VeltodAssemble_Ready);
  veltod_assembler_next(&a);
  EXPECT_FALSE(veltod_assembler_expired(&a, 1u << 30, limit)) << "while its reply is written nothing is owed";
  veltod_assembler_wait_from(&a, 9000000);   // the reply was taken
  EXPECT_FALSE(veltod_assembler_expired(&a, 9000000 + limit, limit));
  EXPECT_TRUE(veltod_assembler_expired(&a, 9000001 + limit, limit)) << "silent after its reply";
  veltod_assembler_free(&a);
}

// The Input lane's rule as a table of readings over one client's life: quiet
// between frames (before the first, 8 s, a minute) it keeps its place; only a
// frame begun and left incomplete past the limit drops it. (The lane dropped a
// client 5 s after its last frame, so a user who paused found the next write failing.)
TEST(VeltodAssembler, TheInputLaneKeepsAQuietClientAndDropsAStalledFrame) {
  const u64 limit = VELTOD_FRAME_TIMEOUT_US, s = 1000000;
  std::vector<u8> f = frame(VeltodMessageKind_Input, 0, std::vector<u8>(13, 'k'));
  enum Feed { Nothing, Whole, Half, Rest };
  struct Reading {
    const char *name;
    u64 at_us;
    Feed feed;           // what arrives at that time, before the reading
    b32 dropped;
  } readings[] = {
      {"connected", 1 * s, Nothing, 0},
      {"quiet a minute before its first frame", 61 * s, Nothing, 0},
      {"a whole frame", 61 * s, Whole, 0},
      {"8 s after it", 69 * s, Nothing, 0},
      {"the next whole frame", 69 * s, Whole, 0},
      {"a minute after it", 129 * s, Nothing, 0},
      {"half a frame", 130 * s, Half, 0},
      {"the half frame at the limit", 130 * s + limit, Nothing, 0},
      {"the rest within the limit", 130 * s + limit, Rest, 0},
      {"quiet again for 8 s", 143 * s, Nothing, 0},
      {"half a frame again", 150 * s, Half, 0},
      {"the half frame past the limit", 150 * s + limit + 1, Nothing, 1},
  };
  VeltodFrameAssembler a = {};
  for (const Reading &r : readings) {
    u32 used = 0;
    u32 half = (u32)f.size() / 2;
    VeltodAssembleStatus status = VeltodAssemble_Need;
    if (r.feed == Whole) status = veltod_assembler_feed(&a, f.data(), (u32)f.size(), r.at_us, &used);
    if (r.feed == Half) status = veltod_assembler_feed(&a, f.data(), half, r.at_us, &used);
    if (r.feed == Rest) status = veltod_assembler_feed(&a, f.data() + half, (u32)f.size() - half, r.at_us, &used);
    if (status == VeltodAssemble_Ready) veltod_assembler_next(&a);
    EXPECT_EQ(veltod_assembler_stalled(&a, r.at_us, limit), r.dropped) << r.name;
  }
  // A frame owed as the control pipe owes one counts for nothing on the lane.
  veltod_assembler_next(&a);
  veltod_assembler_wait_from(&a, 200 * s);
  EXPECT_TRUE(veltod_assembler_expired(&a, 300 * s, limit)) << "the control pipe's rule";
  EXPECT_FALSE(veltod_assembler_stalled(&a, 300 * s, limit)) << "the lane's";
  veltod_assembler_free(&a);
}
