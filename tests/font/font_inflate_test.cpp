// Raw inflate against zlib's raw deflate, its refusals of damaged input, and the
// symbols font resource layout.
#include <gtest/gtest.h>
#include "font/font_inflate.h"
#include "font/font_symbols.h"
#include <vector>

struct InflateFixture {
  const char *name;
  const unsigned char *plain;
  u64 plain_size;
  const unsigned char *packed;
  u64 packed_size;
};
#include "inflate_fixtures.inc"

TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
  for (const InflateFixture &f : inflate_fixtures) {
    SCOPED_TRACE(f.name);
    std::vector<u8> out(f.plain_size + 16, 0xCD);
    u64 n = inflate_raw(out.data(), f.plain_size, f.packed, f.packed_size);
    ASSERT_EQ(n, f.plain_size);
    EXPECT_EQ(0, memcmp(out.data(), f.plain, f.plain_size));
    for (u64 i = f.plain_size; i < out.size(); i += 1) ASSERT_EQ(out[i], 0xCD);
  }
}

TEST(Inflate, NeverWritesPastTheCapacity) {
  for (const InflateFixture &f : inflate_fixtures) {
    if (f.plain_size < 100) continue;
    SCOPED_TRACE(f.name);
    u64 cap = f.plain_size / 3;
    std::vector<u8> out(f.plain_size, 0xCD);
    u64 n = inflate_raw(out.data(), cap, f.packed, f.packed_size);
    EXPECT_LE(n, cap);
    EXPECT_EQ(0, memcmp(out.data(), f.plain, n));
    for (u64 i = cap; i < out.size(); i += 1) ASSERT_EQ(out[i], 0xCD);
  }
}

TEST(Inflate, TruncatedStreamsNeverReadPastTheirEnd) {
  for (const InflateFixture &f : inflate_fixtures) {
    if (f.packed_size < 8) continue;
    SCOPED_TRACE(f.name);
    // A heap copy of exactly the truncated length, so a sanitiser sees any overread.
    u64 cut = f.packed_size / 2;
    std::vector<u8> in(f.packed, f.packed + cut);
    std::vector<u8> out(f.plain_size);
    u64 n = inflate_raw(out.data(), out.size(), in.data(), in.size());
    // Missing input reads as zero bits, which may decode to filler up to the
    // capacity; what matters is that the result is never the intact data.
    ASSERT_LE(n, f.plain_size);
    EXPECT_TRUE(n < f.plain_size || memcmp(out.data(), f.plain, n) != 0);
  }
}

TEST(Inflate, RefusesDamagedStreams) {
  struct Case {
    const char *name;
    std::vector<u8> input;
  };
  const Case cases[] = {
    {"reserved block type 3", {0x07, 0xFF, 0xFF}},
    {"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'}},
    {"stored bytes past the end of the input", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e'}},
    // Fixed block whose first symbol is a length/distance pair: nothing to copy from yet.
    {"reference before the start of the output", {0x03, 0x02, 0x00}},
    // Dynamic block whose first code-length symbol repeats a previous length.
    {"repeat with no previous length", {0x05, 0x00, 0x02, 0x00, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    u8 out[64];
    memset(out, 0xCD, sizeof(out));
    EXPECT_EQ(0u, inflate_raw(out, sizeof(out), c.input.data(), c.input.size()));
  }
}

TEST(Inflate, EmptyInputWritesNothing) {
  u8 out[4] = {};
  EXPECT_EQ(0u, inflate_raw(out, sizeof(out), nullptr, 0));
}

static std::vector<u8> velf(u32 declared, const unsigned char *packed, u64 packed_size) {
  std::vector<u8> r = {'V', 'E', 'L', 'F', (u8)declared, (u8)(declared >> 8), (u8)(declared >> 16), (u8)(declared >> 24)};
  r.insert(r.end(), packed, packed + packed_size);
  return r;
}

TEST(SymbolsResource, UnpacksOnlyWhenTheDeclaredSizeMatches) {
  const InflateFixture *found = nullptr;
  for (const InflateFixture &c : inflate_fixtures) {
    if (strcmp(c.name, "text level 6 strategy 0") == 0) found = &c;
  }
  ASSERT_NE(found, nullptr);
  const InflateFixture &f = *found;
  ASSERT_GT(f.plain_size, 1000u);
  std::vector<u8> good = velf((u32)f.plain_size, f.packed, f.packed_size);
  String8 font = font_symbols_unpack(str8(good.data(), good.size()));
  ASSERT_EQ(font.size, f.plain_size);
  EXPECT_EQ(0, memcmp(font.str, f.plain, f.plain_size));

  const u32 bad_sizes[] = {(u32)f.plain_size + 1, (u32)f.plain_size - 1, 0, 0x4000000};
  for (u32 size : bad_sizes) {
    SCOPED_TRACE(size);
    std::vector<u8> bad = velf(size, f.packed, f.packed_size);
    EXPECT_EQ(0u, font_symbols_unpack(str8(bad.data(), bad.size())).size);
  }
}

TEST(SymbolsResource, OtherContentIsTheFontItself) {
  const u8 raw_ttf[] = {0, 1, 0, 0, 0, 12, 0, 128, 0, 3};
  String8 r = font_symbols_unpack(str8(raw_ttf, sizeof(raw_ttf)));
  EXPECT_EQ(r.str, raw_ttf);
  EXPECT_EQ(r.size, sizeof(raw_ttf));
  const u8 short_velf[] = {'V', 'E', 'L', 'F', 1};
  EXPECT_EQ(font_symbols_unpack(str8(short_velf, sizeof(short_velf))).size, sizeof(short_velf));
  EXPECT_EQ(font_symbols_unpack(str8_empty()).size, 0u);
}

#if defined(VELTO_SYMBOLS_TTF) && defined(VELTO_SYMBOLS_VELF)
// The resource as the build makes it inflates to the fetched font, byte for byte.
TEST(SymbolsResource, BuiltResourceInflatesToTheFont) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 ttf = os_file_read_all(scratch.arena, str8_lit(VELTO_SYMBOLS_TTF));
  String8 res = os_file_read_all(scratch.arena, str8_lit(VELTO_SYMBOLS_VELF));
  ASSERT_GT(ttf.size, 0u);
  ASSERT_GT(res.size, 8u);
  u64 t0 = os_now_us();
  String8 font = font_symbols_unpack(res);
  u64 t1 = os_now_us();
  ASSERT_EQ(font.size, ttf.size);
  EXPECT_EQ(0, memcmp(font.str, ttf.str, ttf.size));
  printf("[ figures ] symbols font: %llu bytes from %llu compressed, inflated in %.2f ms\n",
         (unsigned long long)ttf.size, (unsigned long long)res.size - 8, (t1 - t0) / 1000.0);
  scratch_end(scratch);
}
#endif
