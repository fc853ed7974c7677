// The cache of shaped text across frames: exact keys, values that live until the
// next ageing, and eviction of what a whole generation did not use.
#include <gtest/gtest.h>
#include "qor_core/font_cache/font_cache_shaped.h"
#include <string>

struct ShapedCacheFixture : ::testing::Test {
  Arena *arena = arena_alloc();
  FcShapedCache *cache = 0;
  void make(u64 budget) { cache = fc_shaped_create(arena, budget); }
  ~ShapedCacheFixture() override {
    fc_shaped_destroy(cache);
    arena_destroy(arena);
  }
  static String8 s(const std::string &text) { return str8((u8 *)text.data(), text.size()); }
  void put(const std::string &key, u32 value) {
    FcShapedValue v = fc_shaped_insert(cache, s(key), sizeof(value));
    ASSERT_NE(v.data, nullptr);
    memcpy(v.data, &value, sizeof(value));
  }
  // The stored number, or -1 when the key is missing.
  s64 get(const std::string &key) {
    FcShapedValue v = fc_shaped_find(cache, s(key));
    if (!v.data) return -1;
    EXPECT_EQ(v.size, sizeof(u32));
    u32 value = 0;
    memcpy(&value, v.data, sizeof(value));
    return value;
  }
};

TEST_F(ShapedCacheFixture, FindsOnlyTheExactKey) {
  make(1 << 20);
  put("tag|13|ab", 1);
  put("tag|13|abc", 2);
  put(std::string("tag|13|a\0b", 10), 3);    // bytes after a NUL count
  put("", 4);
  struct Case {
    std::string key;
    s64 want;
  } cases[] = {
      {"tag|13|ab", 1}, {"tag|13|abc", 2}, {std::string("tag|13|a\0b", 10), 3}, {"", 4},
      {"tag|13|a", -1}, {"tag|13|abcd", -1}, {"tag|12|ab", -1}, {std::string("tag|13|a\0c", 10), -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(get(c.key), c.want);
  }
  EXPECT_EQ(cache->stats.hits, 4u);
  EXPECT_EQ(cache->stats.misses, 4u);
}

TEST_F(ShapedCacheFixture, KeysBeyondTheLimitAreNotCached) {
  make(1 << 20);
  std::string long_key(FC_SHAPED_KEY_MAX + 1, 'x');
  EXPECT_EQ(fc_shaped_insert(cache, s(long_key), 4).data, nullptr);
  EXPECT_EQ(get(long_key), -1);
  std::string edge(FC_SHAPED_KEY_MAX, 'x');
  put(edge, 7);
  EXPECT_EQ(get(edge), 7);
}

TEST_F(ShapedCacheFixture, ValuesLiveUntilTheNextAgeingEvenPastTheBudget) {
  make(4096);
  put("first", 11);
  FcShapedValue first = fc_shaped_find(cache, s("first"));
  // One frame that adds far more than the budget: nothing is dropped inside it.
  for (u32 i = 0; i < 500; i += 1) put("row " + std::to_string(i), i);
  EXPECT_EQ(*(u32 *)first.data, 11u);
  EXPECT_EQ(get("row 0"), 0);
  EXPECT_EQ(get("row 499"), 499);
}

TEST_F(ShapedCacheFixture, WhatEveryFrameUsesStaysAndTheRestIsEvicted) {
  const u64 budget = 64 * 1024;
  make(budget);
  u64 most = 0;
  // Frames: a steady label found every frame, and twenty fresh rows per frame.
  put("label", 42);
  for (u32 frame = 0; frame < 400; frame += 1) {
    fc_shaped_age(cache);
    ASSERT_EQ(get("label"), 42) << "frame " << frame;
    for (u32 r = 0; r < 20; r += 1) {
      std::string row = "frame " + std::to_string(frame) + " row " + std::to_string(r) + std::string(40, '.');
      if (get(row) < 0) put(row, r);
    }
    most = max_of(most, fc_shaped_bytes(cache));
  }
  EXPECT_GE(cache->stats.generations, 3u);
  EXPECT_GT(cache->stats.evicted, 1000u);
  EXPECT_EQ(get("frame 0 row 0" + std::string(40, '.')), -1);     // long unused: evicted
  EXPECT_EQ(get("frame 399 row 19" + std::string(40, '.')), 19);  // recent: still there
  // Both generations together stay within the budget and two frames' additions.
  EXPECT_LE(most, budget + 2 * 20 * 128);
}

TEST_F(ShapedCacheFixture, AnEntryCopiedForwardSurvivesTheDropOfItsOldGeneration) {
  make(2048);
  put("kept", 5);
  put("dropped", 6);
  for (u32 i = 0; i < 40; i += 1) put("filler " + std::to_string(i), i);
  fc_shaped_age(cache);           // both now old
  EXPECT_EQ(get("kept"), 5);      // copied into the young generation
  for (u32 i = 0; i < 40; i += 1) put("more " + std::to_string(i), i);
  fc_shaped_age(cache);           // the old generation with "dropped" goes
  EXPECT_EQ(get("kept"), 5);
  EXPECT_EQ(get("dropped"), -1);
}
