// Fuzzy scores, their combination, and path leaves.
#include <gtest/gtest.h>
#include <string>
#include "qor_core/base/base_inc.h"

namespace {

TEST(Fuzzy, ScoreTable) {
  struct Case {
    const char *query, *candidate;
    b32 matched;
    s32 score;
  } cases[] = {
      {"fb", "foo_bar", 1, 90},
      {"fb", "fooBar", 1, 83},
      {"abc", "abc", 1, 211},
      {"ab", "a", 0, 0},
      {"ba", "ab", 0, 0},
      {"", "anything", 1, 0},
      {"FB", "foo_bar", 1, 82},     // folded match, no exact bonus
      {"ob", "foo.bar", 1, 12 + 4 + 12 + 28 + 4 + 2 - 7},
      {"oo", "foo", 1, 12 + 4 + 12 + 16 + 4 + 2 - 3},   // a run adds 16 per matched byte before
      {"fa", "f a", 1, 12 + 35 + 4 + 12 + 28 + 4 + 2 - 3},
  };
  for (const auto &c : cases) {
    FuzzyMatch m;
    memset(&m, 0xAB, sizeof(m));
    b32 r = fuzzy_score(str8_cstring(c.query), str8_cstring(c.candidate), &m);
    EXPECT_EQ(r, c.matched) << c.query << " / " << c.candidate;
    EXPECT_EQ(m.matched, c.matched) << c.query << " / " << c.candidate;
    EXPECT_EQ(m.score, c.score) << c.query << " / " << c.candidate;
    if (!c.matched) { EXPECT_EQ(m.matched_count, 0u); }
  }
  EXPECT_TRUE(fuzzy_score(str8_lit("x"), str8_lit("xyz"), nullptr));
}

TEST(Fuzzy, PositionsAreGreedyAndCappedAt64) {
  FuzzyMatch m;
  ASSERT_TRUE(fuzzy_score(str8_lit("fb"), str8_lit("foo_bar"), &m));
  EXPECT_EQ(m.positions[0], 0u);
  EXPECT_EQ(m.positions[1], 4u);
  EXPECT_EQ(m.matched_count, 2u);

  std::string q(70, 'a'), cand(80, 'a');
  ASSERT_TRUE(fuzzy_score(str8((u8 *)q.data(), q.size()), str8((u8 *)cand.data(), cand.size()), &m));
  EXPECT_EQ(m.matched_count, 70u);
  for (u32 i = 0; i < FUZZY_MAX_POSITIONS; i += 1) EXPECT_EQ(m.positions[i], i);
}

TEST(Fuzzy, BestOfTwoCandidates) {
  String8 q = str8_lit("fb");
  FuzzyMatch both = fuzzy_score_best(q, str8_lit("foo_bar"), str8_lit("fooBar"));
  EXPECT_TRUE(both.matched);
  EXPECT_EQ(both.score, 90 + 40 + 83 / 2);
  EXPECT_EQ(both.positions[1], 4u);   // the first candidate's positions

  FuzzyMatch first = fuzzy_score_best(q, str8_lit("foo_bar"), str8_lit("zzz"));
  EXPECT_EQ(first.score, 120);
  FuzzyMatch second = fuzzy_score_best(q, str8_lit("zzz"), str8_lit("fooBar"));
  EXPECT_EQ(second.score, 83);
  EXPECT_EQ(second.positions[1], 3u);
  FuzzyMatch none = fuzzy_score_best(q, str8_lit("zzz"), str8_lit("yyy"));
  EXPECT_FALSE(none.matched);
  EXPECT_EQ(none.score, 0);

  // A negative second score is halved toward zero.
  std::string long_path(200, 'x');
  long_path[0] = 'f';
  long_path[1] = 'b';
  FuzzyMatch m2;
  fuzzy_score(q, str8((u8 *)long_path.data(), long_path.size()), &m2);
  ASSERT_LT(m2.score, 0);
  FuzzyMatch combined = fuzzy_score_best(q, str8_lit("fb"), str8((u8 *)long_path.data(), long_path.size()));
  FuzzyMatch m1;
  fuzzy_score(q, str8_lit("fb"), &m1);
  EXPECT_EQ(combined.score, m1.score + 40 + m2.score / 2);
}

TEST(Fuzzy, PlainSubsequence) {
  EXPECT_TRUE(fuzzy_subsequence(str8_lit("NT"), str8_lit("new tab")));
  EXPECT_FALSE(fuzzy_subsequence(str8_lit("tn"), str8_lit("new tab x")));
  EXPECT_TRUE(fuzzy_subsequence(str8_lit(""), str8_lit("")));
}

TEST(PathLeaf, Table) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"C:\\dir\\file.txt", "file.txt"}, {"C:\\dir\\sub\\", "sub"}, {"name", "name"}, {"///", ""},
      {"", ""}, {"/usr/bin/", "bin"}, {"a/b\\c", "c"},
  };
  for (const auto &c : cases) {
    String8 leaf = agent_path_leaf(str8_cstring(c.in));
    EXPECT_EQ(std::string((char *)leaf.str, leaf.size), c.out) << c.in;
  }
}

}  // namespace
