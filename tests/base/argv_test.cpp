// The quoting rule of command lines: every argument written by argv_quote
// comes back whole from argv_split, and lines written by hand or by the C
// runtime's rule split the way the runtime splits them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qor_core/base/base_inc.h"

namespace {

struct Scratch {
  Arena *arena = arena_alloc();
  ~Scratch() { arena_destroy(arena); }
};

std::vector<std::string> split(Arena *arena, const std::string &line) {
  ArgvWords words = argv_split(arena, str8((const u8 *)line.data(), line.size()));
  std::vector<std::string> out;
  for (u64 i = 0; i < words.count; i += 1) out.emplace_back((const char *)words.words[i].text.str, words.words[i].text.size);
  return out;
}

}  // namespace

TEST(Argv, EveryArgumentRoundTrips) {
  const std::vector<std::string> args = {
      "plain", "", " ", "two words", "a\"b", "\"", "\"\"", "a\\b", "C:\\dir\\", "C:\\my dir\\", "\\\\srv\\share",
      "a\\\"b", "a\\\\\"b", "\\", "\\\\", "end\\\\", "'single'", "'", "it's", "--dir", "tab\there", "x\"y z\\",
      "line\nend", "quote at end\"", "\\\"", "\"\\", "%PATH%", "caf\xc3\xa9 \xe2\x9c\x93",
  };
  Scratch s;
  // Alone, and all of them on one line.
  String8Chain line = {};
  for (const std::string &a : args) {
    SCOPED_TRACE("[" + a + "]");
    String8 quoted = argv_quote(s.arena, str8((const u8 *)a.data(), a.size()));
    std::string q((const char *)quoted.str, quoted.size);
    EXPECT_EQ(split(s.arena, q), std::vector<std::string>{a}) << q;
    if (line.count) str8_chain_append(s.arena, &line, str8_lit(" "));
    argv_quote_append(s.arena, &line, str8((const u8 *)a.data(), a.size()));
  }
  String8 joined = str8_chain_join(s.arena, &line, 0);
  EXPECT_EQ(split(s.arena, std::string((const char *)joined.str, joined.size)), args);
}

TEST(Argv, SplitsLikeTheCRuntime) {
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"a\\\"b", {"a\"b"}},                   // 2n+1 backslashes: n and a quote
      {"\"a\\\\\" b", {"a\\", "b"}},          // 2n backslashes: n, and the quote closes
      {"a\\\\b c\\", {"a\\\\b", "c\\"}},      // backslashes elsewhere are themselves
      {"\"\" x", {"", "x"}},
      {"\"unclosed rest", {"unclosed rest"}},
      {"'C:\\my src' ls", {"C:\\my src", "ls"}},  // a word led by a single quote
      {"it's x", {"it's", "x"}},              // elsewhere it is a character
      {"'it\\'s' x", {"it's", "x"}},
      // A single-quoted folder keeps its trailing backslashes: a quote that
      // ends the word closes the stretch, whatever stands before it.
      {"--dir 'C:\\my src\\' cmd", {"--dir", "C:\\my src\\", "cmd"}},
      {"'C:\\x\\\\'", {"C:\\x\\\\"}},
      {"'C:\\x\\'\tls", {"C:\\x\\", "ls"}},
      {"'a\\' b'", {"a\\", "b'"}},
      {"\"'\" x", {"'", "x"}},
      {"", {}},
  };
  Scratch s;
  for (const Case &c : cases) EXPECT_EQ(split(s.arena, c.line), c.words) << c.line;
  // Quoted words are told apart from plain ones.
  ArgvWords w = argv_split(s.arena, str8_lit("left \"left\""));
  ASSERT_EQ(w.count, 2u);
  EXPECT_FALSE(w.words[0].quoted);
  EXPECT_TRUE(w.words[1].quoted);
}

TEST(Argv, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char *arg, *want;
  } cases[] = {
      {"vim", "vim"},
      {"C:\\x\\", "C:\\x\\"},
      {"a b", "\"a b\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\a b\\", "\"C:\\a b\\\\\""},
      {"'x", "\"'x\""},
  };
  Scratch s;
  for (const Case &c : cases) {
    String8 q = argv_quote(s.arena, str8_cstring(c.arg));
    EXPECT_EQ(std::string((const char *)q.str, q.size), c.want) << c.arg;
  }
}
