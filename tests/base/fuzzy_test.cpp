// The ranking tiers, positions, the name-and-second-text combination, and path leaves.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qor_core/base/base_fuzzy_rank.h"
#include "qor_core/base/base_inc.h"

namespace {

// Checks how a query is ranked against candidate texts, from a single score up to the sorted list.
// fuzzy_score gives a match its tier, score and positions; fuzzy_score_best combines a name with a
// second text; fuzzy_rank_sort orders the results. Apart from the zero for a miss or an empty
// query, scores are compared with one another or reduced to a tier, so the bonuses can be retuned
// as long as the order holds. Plain subsequence matching and path leaves have small tests of their
// own.
std::string text(String8 s) { return std::string((const char *)s.str, s.size); }

// Each query's match against a candidate falls in one tier; a better tier always
// outranks a worse one whatever the bonuses.
TEST(Fuzzy, TierOfEachKindOfMatch) {
  // The tier depends on how the query meets word edges. In "Split Down", "spl" begins a word and
  // is a prefix, while "splitd" runs from one word into the start of the next and counts as word
  // starts.
  struct Case {
    const char *query, *candidate;
    u32 tier;   // 0: no match
  } cases[] = {
      {"find", "Find", FuzzyTier_Whole},
      {"FIND", "find", FuzzyTier_Whole},
      {"find", "Find in Buffer (Search)", FuzzyTier_ExactWord},
      {"theme", "Set Theme: Nord Dark", FuzzyTier_ExactWord},
      {"bar", "fooBar", FuzzyTier_ExactWord},          // a camel-case word
      {"split", "Split Vertical (WSL2 Linux)", FuzzyTier_ExactWord},
      {"vert", "Split Vertical (WSL2 Linux)", FuzzyTier_WordPrefix},
      {"spl", "Split Down", FuzzyTier_WordPrefix},
      {"clip", "Paste Clipboard Text", FuzzyTier_WordPrefix},
      {"nt", "New Tab", FuzzyTier_WordStarts},
      {"splitd", "Split Down", FuzzyTier_WordStarts},
      {"split d", "Split Down", FuzzyTier_WordPrefix},  // a prefix with its space
      {"zoom in", "Font Zoom In", FuzzyTier_ExactWord},
      {"fz", "Font Zoom In", FuzzyTier_WordStarts},
      {"oom", "Zoom", FuzzyTier_Contiguous},
      {"ark", "Nord Dark", FuzzyTier_Contiguous},
      {"find", "Split focused panel horizontally downwards", FuzzyTier_Scattered},
      {"theme", "Column width (%). Minimum width applies; resized columns keep their size.", FuzzyTier_Scattered},
      {"ab", "a", 0},
      {"ba", "ab", 0},
      {"\xC3\x89", "caf\xC3\xA9", 0},                 // only ASCII letters fold
      {"\xC3\xA9", "caf\xC3\xA9", FuzzyTier_Contiguous},
  };
  for (const auto &c : cases) {
    FuzzyMatch m;
    // The junk fill shows that fuzzy_score sets matched, score and matched_count even on a miss,
    // so callers need not clear the struct first.
    memset(&m, 0xAB, sizeof(m));
    b32 r = fuzzy_score(str8_cstring(c.query), str8_cstring(c.candidate), &m);
    EXPECT_EQ(r, c.tier != 0) << c.query << " / " << c.candidate;
    EXPECT_EQ(m.matched, (u32)(c.tier != 0)) << c.query << " / " << c.candidate;
    if (c.tier) {
      EXPECT_EQ(fuzzy_tier(m.score), c.tier) << c.query << " / " << c.candidate;
    } else {
      EXPECT_EQ(m.score, 0);
      EXPECT_EQ(m.matched_count, 0u);
    }
  }
  // An empty query matches with score 0, the same score a miss has, so matched is what tells the
  // two apart.
  FuzzyMatch empty;
  EXPECT_TRUE(fuzzy_score(str8_lit(""), str8_lit("anything"), &empty));
  EXPECT_EQ(empty.score, 0);
  EXPECT_EQ(empty.matched_count, 0u);
  // The result pointer may be null when only the yes or no is wanted.
  EXPECT_TRUE(fuzzy_score(str8_lit("x"), str8_lit("xyz"), nullptr));
}

// Within a tier the match nearer the start wins; equal places tie.
TEST(Fuzzy, EarlierMatchesRankFirstAndEqualPlacesTie) {
  // The lambda returns a value, so it uses EXPECT_TRUE: the fatal ASSERT macros work only in
  // functions that return void.
  auto score = [](const char *q, const char *c) {
    FuzzyMatch m;
    EXPECT_TRUE(fuzzy_score(str8_cstring(q), str8_cstring(c), &m)) << q << " / " << c;
    return m.score;
  };
  // Both candidates hold "find" as a whole word, at 0 in the first and at 6 in the second, so only
  // the place decides.
  EXPECT_GT(score("find", "Find in Buffer"), score("find", "Quick Find"));
  EXPECT_GT(score("ark", "arkade"), score("ark", "Nord Dark"));
  // The rest of the candidate, its length included, adds nothing to the score; such ties are left
  // to the order of the list.
  EXPECT_EQ(score("split", "Split Right"), score("split", "Split Down"));
  EXPECT_GT(score("sd", "Split Down"), score("sd", "Open Split Down"));
  // Scattered letters: tight runs and word starts beat letters spread thin.
  EXPECT_GT(score("fbr", "foo bar"), score("fbr", "xfxxbxxxxrx"));
  // A long scattered match still ranks below any run.
  std::string long_text(300, 'x');
  // With the two letters at 0 and 299, the cost of the 298 letters between them must neither drop
  // the score out of its tier nor turn the match into a miss.
  long_text[0] = 'a';
  long_text[299] = 'b';
  FuzzyMatch scattered;
  ASSERT_TRUE(fuzzy_score(str8_lit("ab"), str8((u8 *)long_text.data(), long_text.size()), &scattered));
  EXPECT_EQ(fuzzy_tier(scattered.score), (u32)FuzzyTier_Scattered);
  EXPECT_LT(scattered.score, score("ab", "xxab"));
}

TEST(Fuzzy, PositionsFollowTheMatchThatRanked) {
  struct Case {
    const char *query, *candidate;
    std::vector<u32> positions;
  } cases[] = {
      {"fb", "foo_bar", {0, 4}},
      {"theme", "Themes and Theme", {11, 12, 13, 14, 15}},   // the whole word beats the earlier prefix
      {"ark", "Dark ark", {5, 6, 7}},             // the exact word, not the earlier run inside Dark
      {"nt", "New Tab", {0, 4}},
      {"n t", "New Tab", {0, 4, 4}},              // a query space borrows the next piece's start
      {"oom", "Zoom", {1, 2, 3}},
  };
  for (const auto &c : cases) {
    // In "foo_bar" the underscore separates words, so "fb" lands on 0 and 4.
    FuzzyMatch m;
    ASSERT_TRUE(fuzzy_score(str8_cstring(c.query), str8_cstring(c.candidate), &m)) << c.query;
    // There is one position for each query byte, spaces included: "n t" reports three although it
    // points at only two letters.
    EXPECT_EQ(m.matched_count, (u32)strlen(c.query));
    std::vector<u32> got(m.positions, m.positions + m.matched_count);
    EXPECT_EQ(got, c.positions) << c.query << " / " << c.candidate;
  }

  std::string q(70, 'a'), cand(80, 'a');
  FuzzyMatch m;
  ASSERT_TRUE(fuzzy_score(str8((u8 *)q.data(), q.size()), str8((u8 *)cand.data(), cand.size()), &m));
  EXPECT_EQ(m.matched_count, 70u);
  // The loop is bounded by FUZZY_MAX_POSITIONS, not by matched_count: the count covers all 70
  // query bytes, whatever room the position array has.
  for (u32 i = 0; i < FUZZY_MAX_POSITIONS; i += 1) EXPECT_EQ(m.positions[i], i);
}

TEST(Fuzzy, NameRanksAboveItsSecondText) {
  String8 q = str8_lit("find");
  FuzzyMatch name = fuzzy_score_best(q, str8_lit("Find Any Tab"), str8_lit("switch tabs"));
  FuzzyMatch both = fuzzy_score_best(q, str8_lit("Find in Buffer"), str8_lit("Search text (Find Bar)"));
  // The name lacks an f, so this match comes from the second text alone, where "find" is a whole
  // word.
  FuzzyMatch second = fuzzy_score_best(q, str8_lit("Quick Search"), str8_lit("find anything"));
  // "Split Down" has no f either. The match is scattered over the second text: f in "focused", i
  // in "horizontally", then n and d in "downwards".
  FuzzyMatch scattered_name = fuzzy_score_best(q, str8_lit("Split Down"), str8_lit("focused panel horizontally downwards"));
  ASSERT_TRUE(name.matched && both.matched && second.matched && scattered_name.matched);
  // Agreement of the second text adds to the name's score, so it breaks the tie between two names
  // that both start with the whole word.
  EXPECT_GT(both.score, name.score);          // both texts agree: a little more
  EXPECT_GT(name.score, second.score);        // the name's word beats the description's
  EXPECT_GT(second.score, scattered_name.score);
  // When both texts match, the positions must index the name: 0 here, whereas "Find" sits at 13 in
  // the second text.
  EXPECT_EQ(text(str8_lit("Find in Buffer")).substr(both.positions[0], 4), "Find");   // the name's positions
  FuzzyMatch only_second = fuzzy_score_best(q, str8_lit("zzz"), str8_lit("to find"));
  EXPECT_TRUE(only_second.matched);
  EXPECT_EQ(only_second.positions[0], 3u);    // positions refer to the second text
  FuzzyMatch none = fuzzy_score_best(q, str8_lit("zzz"), str8_lit("yyy"));
  EXPECT_FALSE(none.matched);
  EXPECT_EQ(none.score, 0);
}

TEST(Fuzzy, RankSortIsStable) {
  // Each item is a score and an index. Higher scores come first and equal ones keep their input
  // order: 1 and 3 with 30, then 5 with 20, then 0 and 2 with 10. The -5 comes last, so scores
  // must be compared as signed values.
  FuzzyRanked items[] = {{10, 0}, {30, 1}, {10, 2}, {30, 3}, {-5, 4}, {20, 5}};
  fuzzy_rank_sort(items, 6);
  std::vector<u32> order;
  for (const FuzzyRanked &r : items) order.push_back(r.index);
  EXPECT_EQ(order, (std::vector<u32>{1, 3, 5, 0, 2, 4}));
}

TEST(Fuzzy, PlainSubsequence) {
  EXPECT_TRUE(fuzzy_subsequence(str8_lit("NT"), str8_lit("new tab")));
  // Letters must appear in query order: after the t of "tab" there is no n left, though one stands
  // earlier.
  EXPECT_FALSE(fuzzy_subsequence(str8_lit("tn"), str8_lit("new tab x")));
  EXPECT_TRUE(fuzzy_subsequence(str8_lit(""), str8_lit("")));
}

TEST(PathLeaf, Table) {
  // Both slash kinds separate, and trailing separators are skipped before the leaf is taken:
  // "C:\\dir\\sub\\" gives "sub". A path of separators alone has an empty leaf.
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
