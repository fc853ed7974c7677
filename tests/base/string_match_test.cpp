// str8_matches / str8_find with their match flags, and chains.
#include <gtest/gtest.h>
#include "qor_core/base/base_inc.h"

namespace {

// Checks string matching and searching against tables of cases, then joins and copies of string
// chains, and formatting onto an arena. The tables hold C strings, which s8 wraps just before the
// call under test. The chain and format tests make their own arena and destroy it at the end, so
// their results must be compared before that.
String8 s8(const char *c) { return str8_cstring(c); }

// With the prefix flag either side may be the shorter: "ab" matches "ABCD" and "abcd" matches
// "ab". Without it the lengths must agree too.
struct MatchCase {
  const char *a;
  const char *b;
  u32 flags;
  b32 expected;
};

TEST(StringMatch, FlagsTable) {
  const MatchCase cases[] = {
      {"abc", "abc", 0, 1},
      {"abc", "abd", 0, 0},
      {"abc", "ABC", 0, 0},
      {"abc", "ABC", StringMatchFlag_CaseInsensitive, 1},
      {"Z", "z", StringMatchFlag_CaseInsensitive, 1},
      {"[", "{", StringMatchFlag_CaseInsensitive, 0},
      {"@", "`", StringMatchFlag_CaseInsensitive, 0},
      {"\xC0", "\xE0", StringMatchFlag_CaseInsensitive, 0},
      {"ab", "ABCD", StringMatchFlag_CaseInsensitive | StringMatchFlag_Prefix, 1},
      {"ab", "ABCD", StringMatchFlag_CaseInsensitive, 0},
      {"abcd", "ab", StringMatchFlag_Prefix, 1},
      {"", "anything", StringMatchFlag_Prefix, 1},
      {"", "", 0, 1},
      {"a\\b", "a/b", StringMatchFlag_SlashInsensitive, 1},
      {"a\\b", "a/b", 0, 0},
      {"A\\B", "a/b", StringMatchFlag_SlashInsensitive | StringMatchFlag_CaseInsensitive, 1},
      {"abc", "abcd", 0, 0},
  };
  for (const MatchCase &c : cases) {
    EXPECT_EQ(str8_matches(s8(c.a), s8(c.b), c.flags), c.expected) << c.a << " vs " << c.b << " flags " << c.flags;
  }
}

// The expected index counts from the beginning of the haystack, not from start: "abc" in "abcabc"
// from 1 is found at 3. A miss gives the haystack's size, 11 for "WORLD" in "hello world". An
// empty needle is found at start itself.
struct FindCase {
  const char *haystack;
  u64 start;
  const char *needle;
  u32 flags;
  u64 expected;
};

TEST(StringMatch, FindTable) {
  const FindCase cases[] = {
      {"hello world", 0, "world", 0, 6},
      {"hello world", 0, "WORLD", 0, 11},
      {"hello world", 0, "WORLD", StringMatchFlag_CaseInsensitive, 6},
      {"abcabc", 1, "abc", 0, 3},
      {"abc", 2, "", 0, 2},
      {"abc", 0, "abcd", 0, 3},
      {"C:\\dir\\file", 0, "dir/file", StringMatchFlag_SlashInsensitive, 3},
      {"aaab", 0, "ab", 0, 2},
      {"abc", 3, "c", 0, 3},
      {"", 0, "", 0, 0},
  };
  for (const FindCase &c : cases) {
    EXPECT_EQ(str8_find(s8(c.haystack), c.start, s8(c.needle), c.flags), c.expected)
        << c.haystack << " / " << c.needle;
  }
}

TEST(StringChain, JoinAndDeepCopy) {
  Arena *arena = arena_alloc();
  String8Chain chain = {};
  // The parts are the opening, the separator and the closing; an empty chain still gets the first
  // and last.
  String8JoinParts parts = {str8_lit("["), str8_lit(", "), str8_lit("]")};
  String8 empty = str8_chain_join(arena, &chain, &parts);
  EXPECT_EQ(std::string((char *)empty.str, empty.size), "[]");

  char buf[] = "one";
  // The chain refers to buf without copying it, which the final join relies on.
  str8_chain_append(arena, &chain, str8((u8 *)buf, 3));
  str8_chain_append(arena, &chain, str8_lit("two"));
  // An empty string still counts as an entry, so the join puts a separator before it.
  str8_chain_append(arena, &chain, str8_lit(""));
  EXPECT_EQ(chain.count, 3u);
  EXPECT_EQ(chain.total_size, 6u);
  String8Chain copy = str8_chain_deep_copy(arena, &chain);
  buf[0] = 'X';   // the copy must not follow the original bytes
  String8 joined = str8_chain_join(arena, &copy, &parts);
  EXPECT_EQ(std::string((char *)joined.str), "[one, two, ]");
  EXPECT_EQ(joined.size, 12u);
  // Null parts join with nothing between; the X shows that the first chain still follows buf.
  String8 plain = str8_chain_join(arena, &chain, 0);
  EXPECT_EQ(std::string((char *)plain.str), "Xnetwo");
  arena_destroy(arena);
}

TEST(StringFormat, PrintfOnArenaIsTerminated) {
  Arena *arena = arena_alloc();
  String8 name = str8_lit("pane");
  // %S takes a pointer to a String8, not the string by value.
  String8 s = str8_printf(arena, "%S #%d", &name, 7);
  EXPECT_EQ(s.size, 7u);
  EXPECT_EQ(s.str[s.size], 0);
  EXPECT_STREQ((char *)s.str, "pane #7");
  arena_destroy(arena);
}

}  // namespace
