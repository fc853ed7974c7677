// Scored case-insensitive subsequence matching and the leaf of a path.
#pragma once
#include "base_string.h"

enum : u32 { FUZZY_MAX_POSITIONS = 64 };

struct FuzzyMatch {
  u32 matched;
  s32 score;
  u32 positions[FUZZY_MAX_POSITIONS];
  u32 matched_count;
};

b32 fuzzy_score(String8 query, String8 candidate, FuzzyMatch *out);
FuzzyMatch fuzzy_score_best(String8 query, String8 first, String8 second);
// Plain case-insensitive subsequence test (the Files tab's filter).
b32 fuzzy_subsequence(String8 query, String8 candidate);
String8 agent_path_leaf(String8 path);
