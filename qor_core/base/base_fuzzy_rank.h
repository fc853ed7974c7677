// The ranking of filtered lists: the tiers of a fuzzy_score and the stable sort
// that orders rows by it. One ranking serves every list the user filters (the
// palette, Settings, menus and the launcher, the finder, the session picker and
// the Files tab), so they agree on what the best row is.
#pragma once
#include "base_fuzzy.h"

// A match's score is its tier times FUZZY_TIER_SPAN plus a bonus below one span
// (where it begins, or for scattered letters how tight they sit), so a better
// tier always ranks first. Equal scores keep the caller's table order.
// fuzzy_score_best ranks the second text (a description, a path, a subtitle) one
// tier below the first (the name); both matching adds a little.
enum : u32 {
  FUZZY_TIER_SPAN = 1000,
  FuzzyTier_Scattered = 1,    // the letters in order, anywhere
  FuzzyTier_Contiguous = 2,   // the query as one run inside a word
  FuzzyTier_WordStarts = 3,   // pieces of the query begin successive words ("nt": New Tab)
  FuzzyTier_WordPrefix = 4,   // a word begins with the query (the text's start ranks first)
  FuzzyTier_ExactWord = 5,    // the query is a whole word
  FuzzyTier_Whole = 6,        // the query is the whole text
};

// One row of a list being ranked: its score and the caller's index.
struct FuzzyRanked {
  s32 score;
  u32 index;
};

// The tier of a score from fuzzy_score (0 below the scattered tier).
u32 fuzzy_tier(s32 score);
// Sorts by score, best first; equal scores keep their order.
void fuzzy_rank_sort(FuzzyRanked *items, u32 count);
