// Scored case-insensitive subsequence matching (greedy, one pass, no allocation)
// and the last component of a path.
#include "base_fuzzy.h"

static inline u8 fuzzy_fold(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

static b32 fuzzy_is_word_break(u8 c) {
  switch (c) {
    case ' ': case '(': case ')': case '-': case '.': case '/': case ':': case '[': case '\\': case ']': case '_':
      return 1;
    default:
      return 0;
  }
}

b32 fuzzy_score(String8 query, String8 candidate, FuzzyMatch *out) {
  if (out) memset(out, 0, sizeof(*out));
  if (query.size == 0) {
    if (out) out->matched = 1;
    return 1;
  }
  if (candidate.size < query.size) return 0;
  s64 score = 0;
  u64 j = 0;
  u64 run = 0;
  u32 positions[FUZZY_MAX_POSITIONS];
  for (u64 i = 0; i < candidate.size && j < query.size; i += 1) {
    u8 c = candidate.str[i], q = query.str[j];
    if (fuzzy_fold(c) != fuzzy_fold(q)) {
      run = 0;
      continue;
    }
    if (j < FUZZY_MAX_POSITIONS) positions[j] = (u32)i;
    score += 12 + 16 * (s64)run;
    if (i == 0) {
      score += 35;
    } else {
      u8 prev = candidate.str[i - 1];
      if (fuzzy_is_word_break(prev)) score += 28;
      else if (c >= 'A' && c <= 'Z' && prev >= 'a' && prev <= 'z') score += 24;
    }
    if (c == q) score += 4;
    run += 1;
    j += 1;
  }
  if (j < query.size) return 0;
  score += (s64)query.size - (s64)candidate.size;
  if (query.size == candidate.size) score += 80;
  if (out) {
    out->matched = 1;
    out->score = (s32)score;
    out->matched_count = (u32)query.size;
    memcpy(out->positions, positions, sizeof(u32) * min_of(query.size, (u64)FUZZY_MAX_POSITIONS));
  }
  return 1;
}

FuzzyMatch fuzzy_score_best(String8 query, String8 first, String8 second) {
  FuzzyMatch a, b;
  b32 first_ok = fuzzy_score(query, first, &a);
  b32 second_ok = fuzzy_score(query, second, &b);
  if (first_ok && second_ok) {
    a.score = a.score + 40 + b.score / 2;
    return a;
  }
  if (first_ok) {
    a.score += 30;
    return a;
  }
  if (second_ok) return b;
  FuzzyMatch none;
  memset(&none, 0, sizeof(none));
  return none;
}

b32 fuzzy_subsequence(String8 query, String8 candidate) {
  u64 j = 0;
  for (u64 i = 0; i < candidate.size && j < query.size; i += 1) {
    if (fuzzy_fold(candidate.str[i]) == fuzzy_fold(query.str[j])) j += 1;
  }
  return j == query.size;
}

String8 agent_path_leaf(String8 path) {
  u64 end = path.size;
  while (end > 0 && (path.str[end - 1] == '/' || path.str[end - 1] == '\\')) end -= 1;
  if (end == 0) return str8_empty();
  u64 begin = end;
  while (begin > 0 && path.str[begin - 1] != '/' && path.str[begin - 1] != '\\') begin -= 1;
  return str8_substr(path, begin, end);
}
