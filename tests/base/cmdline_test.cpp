// Command-line parsing: prefixes, separators, values, repeated options, inputs.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qor_core/base/base_inc.h"

namespace {

// Builds argument lists, parses them and compares the resulting command line with what each row of
// a table expects. A row's arguments go through parse, which puts a program name in front. The
// options are then walked through order_next beside the expected list, and the remaining words are
// compared with the inputs. Separate tests cover exact lookup by name and a command line of 300
// options. Parsing allocates from the arena each test creates, so the arena is destroyed only
// after the last check.
struct Expected {
  std::string name;
  std::vector<std::string> values;
  std::string joined;
};

// The options field lists what the parser keeps, not what was typed: {"--a=1", "--a=2"} expects
// one option with the value 1, although argc is still 3.
struct ParseCase {
  const char *label;
  std::vector<const char *> args;   // after the program name
  std::vector<Expected> options;    // in order
  std::vector<std::string> inputs;
};

// The program name must be the first node, because the tests expect it back as program_name and
// expect args[i] at argv[i + 1].
CommandLine parse(Arena *arena, const std::vector<const char *> &args) {
  String8Chain chain = {};
  str8_chain_append(arena, &chain, str8_lit("velto.exe"));
  for (const char *a : args) str8_chain_append(arena, &chain, str8_cstring(a));
  return cmdline_parse(arena, chain);
}

std::vector<std::string> to_vector(String8Chain chain) {
  std::vector<std::string> out;
  for (String8ChainNode *n = chain.first; n; n = n->next) out.emplace_back((char *)n->string.str, n->string.size);
  return out;
}

TEST(CommandLine, ParseTable) {
  // A trailing comma or an empty value leaves the list open for the next word. In "comma chain",
  // "1," takes "2,", which takes "3"; that word has no comma, so "4" becomes an input.
  const ParseCase cases[] = {
      {"equals", {"--log_file=C:\\t.log"}, {{"log_file", {"C:\\t.log"}, "C:\\t.log"}}, {}},
      {"slash colon", {"/log_file:C:\\t.log"}, {{"log_file", {"C:\\t.log"}, "C:\\t.log"}}, {}},
      {"split values", {"--a=1,2"}, {{"a", {"1", "2"}, "1,2"}}, {}},
      {"trailing comma continues", {"--a=1,", "2"}, {{"a", {"1", "2"}, "1,2"}}, {}},
      {"comma chain", {"--a=1,", "2,", "3", "4"}, {{"a", {"1", "2", "3"}, "1,2,3"}}, {"4"}},
      {"empty value takes next", {"--a=", "x"}, {{"a", {"x"}, "x"}}, {}},
      {"empty colon value takes next", {"--a:", "x,y"}, {{"a", {"x", "y"}, "x,y"}}, {}},
      {"flag then input", {"--a", "x"}, {{"a", {}, ""}}, {"x"}},
      {"first separator wins", {"--a=x=y"}, {{"a", {"x=y"}, "x=y"}}, {}},
      {"colon before equals", {"--a:b=c"}, {{"a", {"b=c"}, "b=c"}}, {}},
      {"repeated keeps first", {"--a=1", "--a=2"}, {{"a", {"1"}, "1"}}, {}},
      {"repeated consumes its values", {"--a=1", "--a=", "2", "z"}, {{"a", {"1"}, "1"}}, {"z"}},
      {"double dash dropped first", {"--", "x"}, {}, {"x"}},
      {"double dash ends options", {"x", "--", "--y"}, {}, {"x", "--", "--y"}},
      {"single dash", {"-"}, {{"", {}, ""}}, {}},
      {"windows style", {"/c"}, {{"c", {}, ""}}, {}},
      {"interleaved", {"a", "--x", "b"}, {{"x", {}, ""}}, {"a", "b"}},
      {"empty pieces", {"--v=,,a,,b"}, {{"v", {"a", "b"}, "a,b"}}, {}},
      {"single dash name", {"-quiet", "--large_pages"}, {{"quiet", {}, ""}, {"large_pages", {}, ""}}, {}},
  };
  for (const ParseCase &c : cases) {
    Arena *arena = arena_alloc();
    CommandLine cl = parse(arena, c.args);
    EXPECT_EQ(std::string((char *)cl.program_name.str), "velto.exe") << c.label;
    EXPECT_EQ(cl.option_count, c.options.size()) << c.label;
    CommandLineOption *o = cl.first_option;
    for (const Expected &e : c.options) {
      // The count check above doesn't stop the test, so this one must, or a list shorter than
      // expected would be read through a null pointer.
      ASSERT_TRUE(o) << c.label;
      EXPECT_EQ(std::string((char *)o->name.str, o->name.size), e.name) << c.label;
      // Reads one byte past the counted name: the name of "--a=1" must be followed by a zero
      // although the argument went on.
      EXPECT_EQ(o->name.str[o->name.size], 0) << c.label;
      EXPECT_EQ(to_vector(o->values), e.values) << c.label;
      // The joined value is rebuilt from the pieces rather than copied from the argument, so
      // "--v=,,a,,b" gives "a,b".
      EXPECT_EQ(std::string((char *)o->value.str, o->value.size), e.joined) << c.label;
      // Lookup by name must give the very node found in order, which shows that both routes share
      // one set of nodes.
      EXPECT_EQ(cmdline_find(&cl, o->name), o) << c.label;
      o = o->order_next;
    }
    EXPECT_EQ(o, nullptr) << c.label;
    EXPECT_EQ(to_vector(cl.inputs), c.inputs) << c.label;
    ASSERT_EQ(cl.argc, c.args.size() + 1) << c.label;
    // The raw argv keeps every word, including a dropped "--" and words that were consumed as
    // values.
    for (u64 i = 0; i < c.args.size(); i += 1) EXPECT_STREQ(cl.argv[i + 1], c.args[i]) << c.label;
    arena_destroy(arena);
  }
}

TEST(CommandLine, LookupIsExact) {
  Arena *arena = arena_alloc();
  CommandLine cl = parse(arena, {"--Log", "--trace", "--quiet"});
  EXPECT_EQ(cmdline_find(&cl, str8_lit("log")), nullptr);
  EXPECT_NE(cmdline_find(&cl, str8_lit("Log")), nullptr);
  EXPECT_EQ(cmdline_find(&cl, str8_lit("trac")), nullptr);
  EXPECT_EQ(cmdline_find(&cl, str8_lit("traces")), nullptr);
  EXPECT_TRUE(cmdline_has(&cl, "quiet"));
  // A null command line counts as one without options.
  EXPECT_FALSE(cmdline_has(nullptr, "quiet"));
  arena_destroy(arena);
}

TEST(CommandLine, ManyOptionsShareBuckets) {
  Arena *arena = arena_alloc();
  std::vector<std::string> storage;
  for (int i = 0; i < 300; i += 1) storage.push_back("--opt" + std::to_string(i) + "=" + std::to_string(i));
  std::vector<const char *> args;
  // The pointers are taken only once storage has stopped growing, since growth can move the
  // strings and leave earlier pointers dangling.
  for (auto &s : storage) args.push_back(s.c_str());
  CommandLine cl = parse(arena, args);
  EXPECT_EQ(cl.option_count, 300u);
  for (int i = 0; i < 300; i += 1) {
    std::string name = "opt" + std::to_string(i);
    CommandLineOption *o = cmdline_find(&cl, str8((const u8 *)name.data(), name.size()));
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(std::string((char *)o->value.str), std::to_string(i));
  }
  arena_destroy(arena);
}

}  // namespace
