// UTF-8 decoding and encoding, and the UTF-8/16/32 conversions.
#include <gtest/gtest.h>
#include <vector>
#include "qor_core/base/base_inc.h"

namespace {

struct DecodeCase {
  std::vector<u8> bytes;
  u64 available;
  u32 codepoint;
  u32 advance;
};

TEST(Utf8, DecodeTable) {
  const DecodeCase cases[] = {
      {{0x41}, 1, 0x41, 1},
      {{0xC3, 0xA9}, 2, 0xE9, 2},
      {{0xC3}, 1, 0xFFFFFFFF, 1},               // truncated sequence
      {{0xC3, 0xA9}, 1, 0xFFFFFFFF, 1},         // continuation beyond what is available
      {{0x80}, 1, 0xFFFFFFFF, 1},               // continuation as lead
      {{0xF8, 0x80, 0x80, 0x80}, 4, 0xFFFFFFFF, 1},
      {{0xE2, 0x82, 0xAC}, 3, 0x20AC, 3},
      {{0xE2, 0x28, 0xAC}, 3, 0xFFFFFFFF, 1},   // bad continuation
      {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600, 4},
      {{0xF4, 0x90, 0x80, 0x80}, 4, 0x110000, 4},  // beyond Unicode, not rejected
      {{0xED, 0xA0, 0x80}, 3, 0xD800, 3},       // surrogate values pass through
      {{0xC0, 0x80}, 2, 0, 2},                  // overlong forms are not rejected
  };
  for (const DecodeCase &c : cases) {
    UnicodeDecode d = utf8_decode_one(c.bytes.data(), c.available);
    EXPECT_EQ(d.codepoint, c.codepoint) << "first byte " << (int)c.bytes[0];
    EXPECT_EQ(d.advance, c.advance) << "first byte " << (int)c.bytes[0];
  }
}

TEST(Utf8, EncodeTable) {
  struct Case {
    u32 cp;
    std::vector<u8> bytes;
  } cases[] = {
      {0x24, {0x24}},
      {0x7FF, {0xDF, 0xBF}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0xD800, {0xED, 0xA0, 0x80}},
      {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
      {0x110000, {'?'}},
      {0xFFFFFFFF, {'?'}},
  };
  for (const auto &c : cases) {
    u8 out[4] = {};
    u32 n = utf8_encode_one(out, c.cp);
    EXPECT_EQ(std::vector<u8>(out, out + n), c.bytes) << std::hex << c.cp;
  }
}

TEST(Utf16, SurrogatePairsAndUnpairedUnits) {
  Arena *arena = arena_alloc();
  u16 pair[] = {0xD840, 0xDC00, 'x'};
  String8 s = str8_from_utf16(arena, String16{pair, 3});
  EXPECT_EQ(std::string((char *)s.str, s.size), "\xF0\xA0\x80\x80x");
  EXPECT_EQ(s.str[s.size], 0);

  u16 lone[] = {'a', 0xDC00, 0xD800};   // unpaired low, then a high at the very end
  s = str8_from_utf16(arena, String16{lone, 3});
  EXPECT_EQ(std::string((char *)s.str, s.size), "a\xED\xB0\x80\xED\xA0\x80");

  String8 empty = str8_from_utf16(arena, String16{0, 0});
  EXPECT_EQ(empty.size, 0u);
  ASSERT_TRUE(empty.str);   // terminated, so it can go to a system call
  EXPECT_EQ(empty.str[0], 0);
  String16 empty16 = utf16_from_str8(arena, str8_empty());
  ASSERT_TRUE(empty16.str);
  EXPECT_EQ(empty16.str[0], 0);
  arena_destroy(arena);
}

TEST(Utf16, FromUtf8ReplacesInvalidBytes) {
  Arena *arena = arena_alloc();
  struct Case {
    std::string in;
    std::vector<u16> out;
  } cases[] = {
      {"A\xC3\xA9", {'A', 0xE9}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xF0\xA0\x80\x80", {0xD840, 0xDC00}},
      {"a\xFFz", {'a', '?', 'z'}},
      {"\xC3", {'?'}},
      {"\xE2\x82", {'?', '?'}},
      // A value past U+10FFFF has no UTF-16 form: one '?' rather than a broken pair.
      {"\xF4\x90\x80\x80", {'?'}},
  };
  for (const auto &c : cases) {
    String16 w = utf16_from_str8(arena, str8((const u8 *)c.in.data(), c.in.size()));
    EXPECT_EQ(std::vector<u16>(w.str, w.str + w.size), c.out) << c.in;
    EXPECT_EQ(w.str[w.size], 0);
  }
  arena_destroy(arena);
}

TEST(Utf32, RoundTripAndInvalidMarkers) {
  Arena *arena = arena_alloc();
  String8 text = str8_lit("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
  String32 cps = utf32_from_str8(arena, text);
  ASSERT_EQ(cps.size, 4u);
  EXPECT_EQ(cps.str[0], 'a');
  EXPECT_EQ(cps.str[1], 0xE9u);
  EXPECT_EQ(cps.str[2], 0x1F600u);
  EXPECT_EQ(cps.str[3], 0xFFFFFFFFu);
  EXPECT_EQ(cps.str[4], 0u);
  String8 back = str8_from_utf32(arena, cps);
  EXPECT_EQ(std::string((char *)back.str, back.size), "a\xC3\xA9\xF0\x9F\x98\x80?");
  arena_destroy(arena);
}

TEST(Utf, ConversionsGiveBackUnusedSpace) {
  Arena *arena = arena_alloc();
  String8 text = str8_lit("hello");
  u64 before = arena_pos(arena);
  String16 w = utf16_from_str8(arena, text);
  // 5 units + NUL, not the 11-unit worst case (positions are 8-aligned).
  EXPECT_LE(arena_pos(arena) - before, 16u);
  String8 back = str8_from_utf16(arena, w);
  EXPECT_EQ(std::string((char *)back.str), "hello");
  arena_destroy(arena);
}

}  // namespace
