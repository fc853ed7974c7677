// The JSON reader: what it accepts and how it decodes it, what it refuses and
// where, its bounds, the relaxations for hand-edited files, and the escaping
// that makes any bytes valid JSON.
#include <gtest/gtest.h>
#include <string>
#include "qor_core/base/base_inc.h"

namespace {

// Checks the JSON reader, its helpers and the escaper that prepares text for it. The tests pass
// text to read, which calls json_read with the fixture's arena, and then inspect either the
// returned tree or the error message with its byte offset. Trees are walked through first and next
// or searched with json_member, and numbers are narrowed with json_integer_in. The arena lives as
// long as the fixture, so values stay readable until the test ends. Sequence lengths of UTF-8 are
// checked on their own, without the fixture.
struct JsonTest : testing::Test {
  Arena *arena = arena_alloc();
  ~JsonTest() override { arena_destroy(arena); }
  // The default limit is 1 << 20 = 1048576 bytes. The test with a million brackets stays under it,
  // so that text is refused for its depth and not for its size.
  JsonRead read(const std::string &text, u32 flags = 0, u64 max = 1 << 20) {
    return json_read(arena, str8((const u8 *)text.data(), text.size()), max, flags);
  }
  static std::string s(String8 v) { return std::string((const char *)v.str, v.size); }
};

TEST_F(JsonTest, ReadsATreeOfEveryKind) {
  JsonRead r = read(" {\"a\": [1, -2.5e1, true, false, null], \"b\": {\"c\": \"d\"}, \"e\": {}, \"f\": []}\r\n");
  ASSERT_NE(r.root, nullptr) << r.error;
  ASSERT_EQ(r.root->kind, JsonKind_Object);
  EXPECT_EQ(r.root->count, 4u);
  JsonValue *a = json_member(r.root, str8_lit("a"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->kind, JsonKind_Array);
  // Fatal on purpose: the walk below follows next four times and would run off a shorter list.
  ASSERT_EQ(a->count, 5u);
  JsonValue *v = a->first;
  EXPECT_EQ(v->number, 1.0);
  v = v->next;
  EXPECT_EQ(v->number, -25.0);
  // A number keeps its spelling beside the parsed value: "-2.5e1" in string and -25.0 in number.
  EXPECT_EQ(s(v->string), "-2.5e1");
  v = v->next;
  EXPECT_TRUE(v->kind == JsonKind_Bool && v->boolean);
  v = v->next;
  EXPECT_TRUE(v->kind == JsonKind_Bool && !v->boolean);
  EXPECT_EQ(v->next->kind, JsonKind_Null);
  EXPECT_EQ(s(json_member(json_member(r.root, str8_lit("b")), str8_lit("c"))->string), "d");
  // An empty object is a real node with count 0; only a name that is absent gives a null pointer.
  EXPECT_EQ(json_member(r.root, str8_lit("e"))->count, 0u);
  EXPECT_EQ(json_member(r.root, str8_lit("missing")), nullptr);
  EXPECT_EQ(json_member(a, str8_lit("a")), nullptr);   // not an object
}

TEST_F(JsonTest, DecodesStrings) {
  struct Case {
    const char *name, *json;
    std::string decoded;
  };
  // A surrogate pair is joined into one code point: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600, four
  // bytes in UTF-8. A half without its partner becomes U+FFFD and the text after it is kept, so a
  // second high half must not be swallowed with the first: it may still begin a pair of its own.
  const Case cases[] = {
    {"short escapes", "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", "\" \\ / \b \f \n \r \t"},
    {"two-byte escape", "\"caf\\u00e9\"", "caf\xc3\xa9"},
    {"surrogate pair", "\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
    {"lone high half", "\"a\\ud83db\"", "a\xef\xbf\xbd" "b"},
    {"high half then a high half", "\"\\ud83d\\ud83d\\ude00\"", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    {"lone low half", "\"\\ude00\"", "\xef\xbf\xbd"},
    {"escaped NUL", "\"a\\u0000b\"", std::string("a\0b", 3)},
    {"raw UTF-8", "\"\xe6\xbc\xa2\xf0\x9f\x98\x80\"", "\xe6\xbc\xa2\xf0\x9f\x98\x80"},
    {"empty", "\"\"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    JsonRead r = read(c.json);
    ASSERT_NE(r.root, nullptr) << r.error;
    ASSERT_EQ(r.root->kind, JsonKind_String);
    EXPECT_EQ(s(r.root->string), c.decoded);
  }
}

TEST_F(JsonTest, RefusesWhatIsNotJsonAndSaysWhere) {
  struct Case {
    const char *name;
    std::string json;
    u64 offset;
  };
  // The offset names the byte that broke the rule: in {"a": 1,} it is 8, the closing brace. For an
  // unterminated string or a bad escape it is where that string or escape begins, and for text
  // that stops too early in a number it is the end of the text.
  const Case cases[] = {
    {"empty text", "", 0},
    {"only space", "  \n", 3},
    {"trailing comma", "{\"a\": 1,}", 8},
    {"missing colon", "{\"a\" 1}", 5},
    {"missing comma", "{\"a\": 1 \"b\": 2}", 8},
    {"truncated object", "{\"font_size\": 13.0,\r\n  \"line_sp", 23},
    {"unterminated string", "[\"abc", 1},
    {"raw newline in a string", "\"a\nb\"", 2},
    {"overlong UTF-8", "\"\xc0\x80\"", 1},
    {"UTF-8 surrogate", "\"\xed\xa0\x80\"", 1},
    {"past U+10FFFF", "\"\xf4\x90\x80\x80\"", 1},
    {"stray continuation byte", "\"a\x80\"", 2},
    {"cut sequence", "\"\xe6\xbc\"", 1},
    {"bad escape", "\"\\x41\"", 1},
    {"short \\u escape", "\"\\u12\"", 1},
    {"leading zero", "01", 1},
    {"plus sign", "+1", 0},
    {"bare fraction", ".5", 0},
    {"dot without digits", "1.", 2},
    {"exponent without digits", "1e+", 3},
    {"NaN literal", "NaN", 0},
    {"misspelt true", "tru", 0},
    {"single quotes", "{'a': 1}", 1},
    {"text after the value", "{} x", 3},
    {"two values", "1 2", 2},
    {"comment without the flag", "// c\n1", 0},
    {"unquoted key", "{a: 1}", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    JsonRead r = read(c.json);
    EXPECT_EQ(r.root, nullptr);
    // A refusal has to carry a message, since a null root alone doesn't say what went wrong.
    EXPECT_NE(r.error[0], 0);
    EXPECT_EQ(r.error_offset, c.offset) << r.error;
  }
}

TEST_F(JsonTest, BoundsOfSizeAndDepth) {
  // The depth limit is inclusive: exactly JSON_MAX_DEPTH levels are read, and one more is refused.
  std::string ok_depth = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
  EXPECT_NE(read(ok_depth).root, nullptr);
  std::string too_deep = std::string(JSON_MAX_DEPTH + 1, '[') + std::string(JSON_MAX_DEPTH + 1, ']');
  JsonRead r = read(too_deep);
  EXPECT_EQ(r.root, nullptr);
  EXPECT_STREQ(r.error, "nested too deeply");
  // A million open brackets end at the depth limit, not in a stack overflow.
  EXPECT_EQ(read(std::string(1000000, '[')).root, nullptr);
  // The size limit is inclusive too: the text is six bytes long, so 5 refuses it and 6 lets it
  // through.
  EXPECT_EQ(read("[1, 2]", 0, 5).root, nullptr);
  EXPECT_NE(read("[1, 2]", 0, 6).root, nullptr);
  // A refused text gives its memory back.
  u64 before = arena_pos(arena);
  // Three complete values come before the fault, so anything allocated for them must be released
  // as well.
  read("[1, 2, 3, \"unterminated");
  EXPECT_EQ(arena_pos(arena), before);
}

TEST_F(JsonTest, CommentsAndTrailingCommasOnlyWhenAsked) {
  const char *text = "// settings\n{ /* list */ \"a\": [1, 2,], // end\n \"b\": 3, }\n";
  EXPECT_EQ(read(text).root, nullptr);
  // The two flags are independent: comments alone still leave the trailing commas refused.
  EXPECT_EQ(read(text, JsonFlag_Comments).root, nullptr);
  JsonRead r = read(text, JsonFlag_Comments | JsonFlag_TrailingCommas);
  ASSERT_NE(r.root, nullptr) << r.error;
  EXPECT_EQ(json_member(r.root, str8_lit("a"))->count, 2u);
  EXPECT_EQ(json_member(r.root, str8_lit("b"))->number, 3.0);
  // An unclosed block comment remains an error with the flag set, rather than running quietly to
  // the end of the text.
  EXPECT_EQ(read("[1 /* open", JsonFlag_Comments).root, nullptr);
  // The relaxation covers a comma after a value, not a comma standing alone.
  EXPECT_EQ(read("[,]", JsonFlag_TrailingCommas).root, nullptr);
}

TEST_F(JsonTest, FirstOfTwoMembersWithOneName) {
  // Repeating a name is not an error; lookup settles it by returning the earlier member.
  JsonRead r = read("{\"k\": 1, \"k\": 2}");
  ASSERT_NE(r.root, nullptr);
  EXPECT_EQ(json_member(r.root, str8_lit("k"))->number, 1.0);
}

TEST_F(JsonTest, WholeNumbersInARange) {
  struct Case {
    const char *json;
    s64 min, max;
    b32 ok;
    s64 value;
  };
  // What counts is the value, not the spelling: 1.0 is whole and 1.5 is not. 9223372036854775808
  // is one past INT64_MAX, yet INT64_MAX converted to double rounds to that same number, so a
  // plain comparison in doubles would accept it. A string holding digits is refused for its kind.
  const Case cases[] = {
    {"7", 0, 10, 1, 7},
    {"1.0", 0, 10, 1, 1},
    {"1.5", 0, 10, 0, 0},
    {"11", 0, 10, 0, 0},
    {"-1", 0, 10, 0, 0},
    {"-1", INT32_MIN, UINT32_MAX, 1, -1},
    {"4294967295", 0, UINT32_MAX, 1, 4294967295ll},
    {"4294967296", 0, UINT32_MAX, 0, 0},
    {"1e300", 0, INT64_MAX, 0, 0},
    {"9223372036854775808", 0, INT64_MAX, 0, 0},
    {"\"7\"", 0, 10, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    JsonRead r = read(c.json);
    ASSERT_NE(r.root, nullptr);
    s64 v = 0;
    EXPECT_EQ(json_integer_in(r.root, c.min, c.max, &v), c.ok);
    // The output is checked only on success; what it holds after a refusal is left open.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST_F(JsonTest, EscapingMakesAnyBytesValidJson) {
  struct Case {
    const char *name;
    std::string raw, escaped;
  };
  // Each stray byte is replaced by itself, so the two bytes of a cut sequence turn into two
  // U+FFFD, six bytes in all. 0x7f is escaped as well, although JSON allows it raw.
  const Case cases[] = {
    {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
    {"control characters", std::string("\n\t\x01\x1f\x7f", 5), "\\n\\t\\u0001\\u001f\\u007f"},
    {"valid UTF-8 kept", "\xe6\xbc\xa2", "\xe6\xbc\xa2"},
    {"stray bytes become U+FFFD", "a\xff\xc0" "b", "a\xef\xbf\xbd\xef\xbf\xbd" "b"},
    {"cut sequence", "\xe6\xbc", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s(json_escape(arena, str8((const u8 *)c.raw.data(), c.raw.size()))), c.escaped);
  }
  // Every byte value, escaped and quoted, reads back.
  std::string all;
  for (int b = 0; b < 256; b += 1) all.push_back((char)b);
  // json_escape returns only the inside of the string, so the caller adds the quotes.
  std::string quoted = "\"" + s(json_escape(arena, str8((const u8 *)all.data(), all.size()))) + "\"";
  JsonRead r = read(quoted);
  ASSERT_NE(r.root, nullptr) << r.error << " at " << r.error_offset;
  // The 128 ASCII bytes come back as one byte each. In ascending order none of the upper 128 form
  // a valid sequence, so each becomes a three-byte U+FFFD: 128 + 384 = 512.
  EXPECT_EQ(r.root->string.size, 128u + 128u * 3u);
}

TEST(Utf8WellFormed, SequenceLengths) {
  struct Case {
    const char *bytes;
    u64 size;
    u32 length;
  };
  // Zero means not well formed. Overlong forms spell a value that fits in fewer bytes: e0 9f bf
  // would be 0x7ff, which two bytes can hold.
  const Case cases[] = {
    {"A", 1, 1}, {"\xc3\xa9", 2, 2}, {"\xe6\xbc\xa2", 3, 3}, {"\xf0\x9f\x98\x80", 4, 4},
    {"\xc1\xbf", 2, 0},          // overlong
    {"\xe0\x9f\xbf", 3, 0},      // overlong
    {"\xed\xa0\x80", 3, 0},      // surrogate
    {"\xf0\x8f\xbf\xbf", 4, 0},  // overlong
    {"\xf4\x90\x80\x80", 4, 0},  // past U+10FFFF
    {"\xf5\x80\x80\x80", 4, 0},
    {"\x80", 1, 0},
    {"\xe6\xbc", 2, 0},          // cut short
    {"\xe6\x41\xa2", 3, 0},
  };
  for (const Case &c : cases) {
    // PrintToString escapes the raw bytes, which keeps the failure message readable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.size)));
    EXPECT_EQ(utf8_well_formed_length((const u8 *)c.bytes, c.size), c.length);
  }
}

}  // namespace
