// UTF-8 decoding and encoding, and the UTF-8/16/32 conversions.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qor_core/base/base_inc.h"

namespace {

// Checks the UTF-8 decoder and encoder one character at a time, then the conversions between whole
// strings, the guess at a file's encoding from its first bytes, and the cutting of text at a byte
// limit. Most checks run from tables of exact bytes and expected results. The conversions write to
// an arena and end their output with a zero unit outside the reported size, which several tests
// read on purpose.
struct DecodeCase {
  std::vector<u8> bytes;
  u64 available;
  u32 codepoint;
  u32 advance;
};

// A failed decode gives 0xFFFFFFFF and an advance of 1, so a loop over bad text still moves on and
// tries the next byte. A good one joins the payload bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C =
// 0x20AC.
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
    // The available count is passed apart from the vector's size, so a row can hold a continuation
    // byte that the decoder must not use.
    UnicodeDecode d = utf8_decode_one(c.bytes.data(), c.available);
    EXPECT_EQ(d.codepoint, c.codepoint) << "first byte " << (int)c.bytes[0];
    EXPECT_EQ(d.advance, c.advance) << "first byte " << (int)c.bytes[0];
  }
}

// The encoder is stricter than the decoder at the top of the range: 0x110000 decodes as a value
// but encodes as '?'. The decoder's failure value also becomes '?', while surrogate values are
// written as three bytes.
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
    // Four bytes is the longest form, so out has room for whatever one call writes.
    u8 out[4] = {};
    u32 n = utf8_encode_one(out, c.cp);
    EXPECT_EQ(std::vector<u8>(out, out + n), c.bytes) << std::hex << c.cp;
  }
}

TEST(Utf16, SurrogatePairsAndUnpairedUnits) {
  Arena *arena = arena_alloc();
  // The pair stands for 0x10000 + (0x40 << 10) + 0 = 0x20000, which takes four bytes in UTF-8.
  u16 pair[] = {0xD840, 0xDC00, 'x'};
  String8 s = str8_from_utf16(arena, String16{pair, 3});
  EXPECT_EQ(std::string((char *)s.str, s.size), "\xF0\xA0\x80\x80x");
  EXPECT_EQ(s.str[s.size], 0);

  // Each unpaired unit becomes three bytes of its own instead of '?'. The high one at the end must
  // not make the converter look for a partner past the size.
  u16 lone[] = {'a', 0xDC00, 0xD800};   // unpaired low, then a high at the very end
  s = str8_from_utf16(arena, String16{lone, 3});
  EXPECT_EQ(std::string((char *)s.str, s.size), "a\xED\xB0\x80\xED\xA0\x80");

  // A null pointer with size 0 is valid input, yet the result has a pointer of its own.
  String8 empty = str8_from_utf16(arena, String16{0, 0});
  EXPECT_EQ(empty.size, 0u);
  ASSERT_TRUE(empty.str);   // terminated, so it can go to a system call
  EXPECT_EQ(empty.str[0], 0);
  String16 empty16 = utf16_from_str8(arena, str8_empty());
  ASSERT_TRUE(empty16.str);
  EXPECT_EQ(empty16.str[0], 0);
  arena_destroy(arena);
}

// One '?' stands for each decoding step that fails, not for each broken character: E2 82 gives
// two, as the decoder advances one byte at a time. In the other direction 0x1F600 less 0x10000 is
// 0xF600, whose upper and lower ten bits give D83D and DE00.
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

// In UTF-32 a bad byte stays visible as 0xFFFFFFFF; only the way back to UTF-8 turns it into '?',
// so the round trip does not restore the FF.
TEST(Utf32, RoundTripAndInvalidMarkers) {
  Arena *arena = arena_alloc();
  String8 text = str8_lit("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
  String32 cps = utf32_from_str8(arena, text);
  ASSERT_EQ(cps.size, 4u);
  EXPECT_EQ(cps.str[0], 'a');
  EXPECT_EQ(cps.str[1], 0xE9u);
  EXPECT_EQ(cps.str[2], 0x1F600u);
  EXPECT_EQ(cps.str[3], 0xFFFFFFFFu);
  // Reads the terminator, one place past the four code points.
  EXPECT_EQ(cps.str[4], 0u);
  String8 back = str8_from_utf32(arena, cps);
  EXPECT_EQ(std::string((char *)back.str, back.size), "a\xC3\xA9\xF0\x9F\x98\x80?");
  arena_destroy(arena);
}

TEST(Utf, ConversionsGiveBackUnusedSpace) {
  Arena *arena = arena_alloc();
  String8 text = str8_lit("hello");
  // Measured right before the conversion, so only its own space counts: six units are 12 bytes, 16
  // once aligned, while an untrimmed buffer of 11 units would take 22 and break the limit.
  u64 before = arena_pos(arena);
  String16 w = utf16_from_str8(arena, text);
  // 5 units + NUL, not the 11-unit worst case (positions are 8-aligned).
  EXPECT_LE(arena_pos(arena) - before, 16u);
  String8 back = str8_from_utf16(arena, w);
  EXPECT_EQ(std::string((char *)back.str), "hello");
  arena_destroy(arena);
}

// The encoding a file's head shows: marks, the NUL patterns of UTF-16 and
// UTF-32 text without one, and nothing named for UTF-8, stray bytes or binaries.
TEST(TextEncoding, OfAFileHead) {
  // Writes the low byte of each unit first. The pieces are built from two chars, not from a C
  // string, so that NUL bytes survive.
  auto utf16le = [](const std::u16string &text) {
    std::string out;
    for (char16_t u : text) out += std::string{(char)(u & 0xFF), (char)(u >> 8)};
    return out;
  };
  // Swapping the bytes of each pair turns little-endian text into big-endian.
  auto swap_pairs = [](std::string s) {
    for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
    return s;
  };
  // U+4E00 has a zero low byte, so its NUL falls on the opposite side from those of the ASCII
  // letters; one such unit must not spoil the guess.
  const std::string cjk = utf16le(u"second \u4E00\u4E2D\u6587 line, the first of many\r\n");
  struct Case { const char *name; std::string head; u32 want; b32 big_endian; };
  // Heads with NUL bytes need an explicit length, or the string would end at the first one. The
  // UTF-32 LE mark begins with the two bytes of the UTF-16 LE mark, so the longer mark has to win.
  const Case cases[] = {
    {"UTF-16 LE mark", std::string("\xFF\xFEh\0i\0", 6), TextEncoding_Utf16, 0},
    {"UTF-16 BE mark", std::string("\xFE\xFF\0h\0i", 6), TextEncoding_Utf16, 1},
    {"UTF-32 LE mark", std::string("\xFF\xFE\0\0h\0\0\0", 8), TextEncoding_Utf32, 0},
    {"UTF-32 BE mark", std::string("\0\0\xFE\xFF\0\0\0h", 8), TextEncoding_Utf32, 1},
    {"UTF-16 LE without a mark", std::string("h\0e\0l\0l\0o\0\r\0\n\0", 14), TextEncoding_Utf16, 0},
    {"UTF-16 BE without a mark", std::string("\0h\0e\0l\0l\0o", 10), TextEncoding_Utf16, 1},
    {"UTF-16 LE of CJK, one unit with a NUL low byte", cjk, TextEncoding_Utf16, 0},
    {"UTF-16 BE of CJK, one unit with a NUL low byte", swap_pairs(cjk), TextEncoding_Utf16, 1},
    {"UTF-32 LE without a mark", std::string("h\0\0\0\xE9\0\0\0\x2D\x4E\0\0\n\0\0\0", 16), TextEncoding_Utf32, 0},
    {"UTF-32 BE without a mark", std::string("\0\0\0h\0\0\0\xE9\0\0\x4E\x2D\0\0\0\n", 16), TextEncoding_Utf32, 1},
    {"UTF-8 with its mark", "\xEF\xBB\xBFhello \xE4\xB8\xAD\n", TextEncoding_Utf8, 0},
    {"a Latin-1 byte names no encoding", "caf\xE9\n", TextEncoding_Utf8, 0},
    {"Windows-1252 quotes name no encoding", "say \x93hi\x94\n", TextEncoding_Utf8, 0},
    {"a PNG's NULs fall on both sides", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20), TextEncoding_Utf8, 0},
    {"zeros are no text", std::string(16, '\0'), TextEncoding_Utf8, 0},
    {"small numbers of a binary file", std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12), TextEncoding_Utf8, 0},
    {"plain bytes", "hello", TextEncoding_Utf8, 0},
    {"nothing", "", TextEncoding_Utf8, 0},
    {"one NUL", std::string("\0", 1), TextEncoding_Utf8, 0},
  };
  for (const Case &c : cases) {
    // Starts at 7, which no row expects, so a call that leaves the byte order unset fails.
    b32 big_endian = 7;
    u32 got = text_encoding_of_head((const u8 *)c.head.data(), c.head.size(), &big_endian);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(big_endian, c.big_endian) << c.name;
  }
  EXPECT_EQ(text_encoding_of_head((const u8 *)"\xFF\xFEh\0", 4, 0), TextEncoding_Utf16) << "the byte order is optional";
}

// Text cut at a byte limit keeps whole characters: a character of 2, 3 or 4
// bytes cut at any byte is dropped whole; ill-formed bytes are kept as they are.
TEST(Utf8, WholePrefixAtACut) {
  const char *const characters[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  for (const char *c : characters) {
    std::string text = std::string("ab") + c;
    // Cuts run from just after "ab" to the full length: with a four-byte character, 2 to 5 give 2,
    // and 6 gives 6.
    for (u64 cut = 2; cut <= text.size(); cut += 1) {
      u64 want = cut == text.size() ? cut : 2;
      EXPECT_EQ(utf8_whole_prefix((const u8 *)text.data(), cut), want) << strlen(c) << "-byte character cut at " << cut;
    }
  }
  // Only an unfinished sequence at the end is dropped. E9 announces three bytes, so "caf" plus E9
  // is cut to 3, while FF and stray continuation bytes stay.
  struct Case { const char *name; std::string text; u64 want; };
  const Case cases[] = {
    {"ASCII", "abc", 3},
    {"nothing", "", 0},
    {"a stray continuation byte", "ab\x80", 3},
    {"a lead byte at the end reads as a cut character", "caf\xE9", 3},
    {"a byte that never leads", "ab\xFF", 3},
    {"continuation bytes past any lead", "a\x80\x80\x80\x80", 5},
    {"a lead whose sequence is complete", "\xE4\xB8\xAD", 3},
  };
  for (const Case &c : cases) EXPECT_EQ(utf8_whole_prefix((const u8 *)c.text.data(), c.text.size()), c.want) << c.name;
}

}  // namespace
