// Ranked case-insensitive matching (no allocation) and the last component of a
// path. Every filtered list of the program ranks its rows with fuzzy_score, so
// the palette, Settings, the menus and launcher, the finder, the session picker
// and the Files tab agree on what "the best row" is.
#include "base_fuzzy_rank.h"

static inline u8 fuzzy_fold(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

static b32 fuzzy_is_word_break(u8 c) {
  switch (c) {
    case ' ': case '(': case ')': case '-': case '.': case '/': case ':': case '[': case '\\': case ']': case '_':
      return 1;
    default:
      return 0;
  }
}

static b32 fuzzy_is_upper(u8 c) { return c >= 'A' && c <= 'Z'; }
static b32 fuzzy_is_lower(u8 c) { return c >= 'a' && c <= 'z'; }

// A word starts at the text's start, after a break byte, and at a camel-case
// boundary; the break bytes themselves start nothing.
static b32 fuzzy_word_starts_at(String8 text, u64 i) {
  if (i >= text.size || fuzzy_is_word_break(text.str[i])) return 0;
  if (i == 0) return 1;
  u8 prev = text.str[i - 1];
  return fuzzy_is_word_break(prev) || (fuzzy_is_upper(text.str[i]) && fuzzy_is_lower(prev));
}

// A word ends at the text's end, before a break byte, and before a camel-case boundary.
static b32 fuzzy_word_ends_at(String8 text, u64 end) {
  if (end >= text.size) return 1;
  u8 next = text.str[end];
  return fuzzy_is_word_break(next) || (fuzzy_is_upper(next) && end > 0 && fuzzy_is_lower(text.str[end - 1]));
}

static b32 fuzzy_equal_at(String8 query, String8 text, u64 at) {
  if (at + query.size > text.size) return 0;
  for (u64 k = 0; k < query.size; k += 1) {
    if (fuzzy_fold(query.str[k]) != fuzzy_fold(text.str[at + k])) return 0;
  }
  return 1;
}

// A bonus below one tier for where the match begins: the text's start first,
// then earlier beats later.
static s32 fuzzy_position_bonus(u64 first) { return first == 0 ? 500 : 300 - (s32)min_of(first, (u64)300); }

static void fuzzy_positions_run(FuzzyMatch *out, u64 at, u64 count) {
  for (u64 k = 0; k < count && k < FUZZY_MAX_POSITIONS; k += 1) out->positions[k] = (u32)(at + k);
}

// The best contiguous occurrence of the query: the whole text, a whole word,
// a word's start, or anywhere. Returns its tier (0 none) and its position.
static u32 fuzzy_best_run(String8 query, String8 text, u64 *at_out) {
  u32 best = 0;
  u64 best_at = 0;
  for (u64 at = 0; at + query.size <= text.size; at += 1) {
    if (!fuzzy_equal_at(query, text, at)) continue;
    u32 tier = FuzzyTier_Contiguous;
    if (at == 0 && query.size == text.size) tier = FuzzyTier_Whole;
    else if (fuzzy_word_starts_at(text, at) && fuzzy_word_ends_at(text, at + query.size)) tier = FuzzyTier_ExactWord;
    else if (fuzzy_word_starts_at(text, at)) tier = FuzzyTier_WordPrefix;
    if (tier > best) {
      best = tier;
      best_at = at;
    }
    if (best == FuzzyTier_Whole) break;
  }
  *at_out = best_at;
  return best;
}

// Word starts: the query split into pieces, each a prefix of a later word
// ("nt" in "New Tab", "splitd" in "Split Down"); spaces in the query only
// separate pieces. Depth-first over (query index, text index) with a visited set
// so every pair is tried once; texts or queries too long for the set are left to
// the scattered tier.
enum : u32 { FUZZY_PIECES_MAX = 64 };

struct FuzzyPieces {
  String8 query, text;
  u64 visited[FUZZY_PIECES_MAX + 1];   // bit t of word q: (q, t) tried
  u32 positions[FUZZY_MAX_POSITIONS];
};

static b32 fuzzy_pieces_from(FuzzyPieces *f, u64 q, u64 t) {
  while (q < f->query.size && f->query.str[q] == ' ') q += 1;
  if (q == f->query.size) return 1;
  for (u64 w = t; w < f->text.size; w += 1) {
    if (!fuzzy_word_starts_at(f->text, w)) continue;
    if (f->visited[q] & (1ull << w)) continue;
    f->visited[q] |= 1ull << w;
    // The longest piece first: it keeps letters together.
    u64 len = 0;
    while (q + len < f->query.size && w + len < f->text.size && f->query.str[q + len] != ' ' &&
           fuzzy_fold(f->query.str[q + len]) == fuzzy_fold(f->text.str[w + len])) {
      len += 1;
    }
    for (u64 k = len; k >= 1; k -= 1) {
      if (fuzzy_pieces_from(f, q + k, w + k)) {
        for (u64 j = 0; j < k; j += 1) {
          if (q + j < FUZZY_MAX_POSITIONS) f->positions[q + j] = (u32)(w + j);
        }
        return 1;
      }
    }
  }
  return 0;
}

static b32 fuzzy_word_pieces(String8 query, String8 text, FuzzyMatch *out) {
  if (query.size > FUZZY_PIECES_MAX || text.size > FUZZY_PIECES_MAX) return 0;
  FuzzyPieces f;
  memset(&f, 0, sizeof(f));
  f.query = query;
  f.text = text;
  if (!fuzzy_pieces_from(&f, 0, 0)) return 0;
  // A query space has no text byte of its own: it borrows the next piece's start.
  for (u64 j = query.size; j > 0; j -= 1) {
    if (query.str[j - 1] == ' ' && j - 1 < FUZZY_MAX_POSITIONS) f.positions[j - 1] = j < query.size ? f.positions[j] : (u32)text.size;
  }
  memcpy(out->positions, f.positions, sizeof(u32) * min_of(query.size, (u64)FUZZY_MAX_POSITIONS));
  return 1;
}

// Scattered letters: the greedy walk; its score prefers runs and word starts
// and stays below one tier.
static b32 fuzzy_scattered(String8 query, String8 text, FuzzyMatch *out) {
  s64 score = 0;
  u64 j = 0, run = 0;
  for (u64 i = 0; i < text.size && j < query.size; i += 1) {
    u8 c = text.str[i], q = query.str[j];
    if (fuzzy_fold(c) != fuzzy_fold(q)) {
      run = 0;
      continue;
    }
    if (j < FUZZY_MAX_POSITIONS) out->positions[j] = (u32)i;
    score += 12 + 16 * (s64)min_of(run, (u64)8);
    if (fuzzy_word_starts_at(text, i)) score += i == 0 ? 35 : 28;
    run += 1;
    j += 1;
  }
  if (j < query.size) return 0;
  score -= (s64)min_of(text.size - query.size, (u64)400);
  out->score = (s32)clamp_of((s64)0, score, (s64)(FUZZY_TIER_SPAN - 100));
  return 1;
}

b32 fuzzy_score(String8 query, String8 candidate, FuzzyMatch *out) {
  FuzzyMatch local;
  if (!out) out = &local;
  memset(out, 0, sizeof(*out));
  if (query.size == 0) {
    out->matched = 1;
    return 1;
  }
  if (candidate.size < query.size) return 0;
  u64 at = 0;
  u32 tier = fuzzy_best_run(query, candidate, &at);
  if (tier >= FuzzyTier_WordPrefix) {
    out->score = (s32)(tier * FUZZY_TIER_SPAN) + fuzzy_position_bonus(at);
    fuzzy_positions_run(out, at, query.size);
  } else if (fuzzy_word_pieces(query, candidate, out)) {
    out->score = (s32)(FuzzyTier_WordStarts * FUZZY_TIER_SPAN) + fuzzy_position_bonus(out->positions[0]);
  } else if (tier == FuzzyTier_Contiguous) {
    out->score = (s32)(tier * FUZZY_TIER_SPAN) + fuzzy_position_bonus(at);
    fuzzy_positions_run(out, at, query.size);
  } else if (fuzzy_scattered(query, candidate, out)) {
    out->score += (s32)(FuzzyTier_Scattered * FUZZY_TIER_SPAN);
  } else {
    memset(out, 0, sizeof(*out));
    return 0;
  }
  out->matched = 1;
  out->matched_count = (u32)query.size;
  return 1;
}

u32 fuzzy_tier(s32 score) { return score <= 0 ? 0 : (u32)(score / (s32)FUZZY_TIER_SPAN); }

FuzzyMatch fuzzy_score_best(String8 query, String8 first, String8 second) {
  FuzzyMatch a, b;
  b32 first_ok = fuzzy_score(query, first, &a);
  b32 second_ok = fuzzy_score(query, second, &b);
  // The second text (a description, a path) counts one tier below the first
  // (the name): a name that contains the word beats a description that does.
  s32 second_score = b.score - (s32)FUZZY_TIER_SPAN;
  if (first_ok && second_ok) {
    a.score = max_of(a.score + 30, second_score) + 40;
    return a;
  }
  if (first_ok) {
    a.score += 30;
    return a;
  }
  if (second_ok) {
    b.score = second_score;
    return b;
  }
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

void fuzzy_rank_sort(FuzzyRanked *items, u32 count) {
  // Insertion sort: stable (ties keep table order) and the lists are short.
  for (u32 i = 1; i < count; i += 1) {
    FuzzyRanked item = items[i];
    u32 j = i;
    while (j > 0 && items[j - 1].score < item.score) {
      items[j] = items[j - 1];
      j -= 1;
    }
    items[j] = item;
  }
}

String8 agent_path_leaf(String8 path) {
  u64 end = path.size;
  while (end > 0 && (path.str[end - 1] == '/' || path.str[end - 1] == '\\')) end -= 1;
  if (end == 0) return str8_empty();
  u64 begin = end;
  while (begin > 0 && path.str[begin - 1] != '/' && path.str[begin - 1] != '\\') begin -= 1;
  return str8_substr(path, begin, end);
}
