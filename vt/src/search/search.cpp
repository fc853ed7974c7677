// search.cpp: find text in the scrollback and live screen of a terminal's active screen.
// Matches are found per logical line (soft-wrapped rows joined), ASCII letters compared without
// case, and kept as absolute cell positions so they survive scrolling until the next feed.
#include "ghostty/vt/search.h"
#include "terminal/term.h"
#include "terminal/term_gridref.h"

#include <stdlib.h>

#include "base/base_utf8.h"

// Searches a terminal's text and keeps the list of hits with one of them selected. Setting a
// needle only drops old results; the scan runs on the next feed or selection step, and only if the
// terminal's generation or active screen differs from the last scan. The scan turns each line into
// UTF-8 with a map from byte to cell, so byte hits become cell ranges. Reads return the results of
// the last scan without starting a new one. Each search is linked into its terminal's list, so the
// terminal can cut it loose.
struct SearchMatch {
  uint64_t abs0, abs1;  // absolute rows of the first and last cell
  uint16_t x0, x1;      // columns of the first and last cell (inclusive)
};

struct GhosttySearchImpl {
  Terminal *term;
  // Owned copy, not null-terminated; nlen gives its length and 0 means there is nothing to search
  // for.
  uint8_t *needle;  // lower-cased ASCII
  size_t nlen;
  SearchMatch *matches;  // newest first
  size_t count, cap;
  // The screen the matches were found on; it may differ from the active one until the next scan.
  int screen;
  uint64_t scanned_gen;
  bool scanned;
  bool has_selected;
  // A copy of the match and not just its index, since a rescan rebuilds the list and needs the
  // position to find it again.
  SearchMatch selected;
  size_t selected_index;
  GhosttySearchScroll scroll;
  // Links in the list that starts at the terminal's searches field.
  GhosttySearchImpl *next, *prev;
  // Scratch for one line's text.
  uint8_t *text;
  uint32_t *map_row;   // logical row of each text byte
  uint16_t *map_x;     // column of each text byte
  // Capacity of all three arrays above, in elements.
  size_t text_cap;
};

// Cuts all searches off a terminal, which has to happen before it is freed. The search objects
// stay alive and belong to their callers: old matches can still be read, but feeding and selecting
// fail.
void search_detach_all(Terminal *t) {
  GhosttySearchImpl *s = t->searches;
  while (s) {
    GhosttySearchImpl *n = s->next;
    s->term = nullptr;
    s->next = s->prev = nullptr;
    s = n;
  }
  t->searches = nullptr;
}

// Bytes from 0x80 up pass through, so the parts of multi-byte UTF-8 characters are never altered;
// 'É' and 'é' stay different.
static uint8_t lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c; }

// Grows the text and both maps together. Each pointer that realloc returns is stored even if
// another call fails, because the old block is gone by then; text_cap rises only when all three
// have grown, so it holds for each of them.
static bool text_reserve(GhosttySearchImpl *s, size_t need) {
  if (need <= s->text_cap) return true;
  size_t cap = s->text_cap ? s->text_cap : 4096;
  while (cap < need) cap *= 2;
  uint8_t *t = (uint8_t *)realloc(s->text, cap);
  if (t) s->text = t;
  uint32_t *r = (uint32_t *)realloc(s->map_row, cap * sizeof(uint32_t));
  if (r) s->map_row = r;
  uint16_t *x = (uint16_t *)realloc(s->map_x, cap * sizeof(uint16_t));
  if (x) s->map_x = x;
  if (!t || !r || !x) return false;
  s->text_cap = cap;
  return true;
}

static bool push_match(GhosttySearchImpl *s, const SearchMatch &m) {
  if (s->count == s->cap) {
    size_t cap = s->cap ? s->cap * 2 : 64;
    SearchMatch *nm = (SearchMatch *)realloc(s->matches, cap * sizeof(SearchMatch));
    if (!nm) return false;
    s->matches = nm;
    s->cap = cap;
  }
  s->matches[s->count++] = m;
  return true;
}

// Rebuilds the match list from the whole grid, scrollback included. Rows run from oldest to
// newest, so the list is reversed at the end, and the selection is looked up again by position.
static void rescan(GhosttySearchImpl *s) {
  Terminal *t = s->term;
  s->count = 0;
  s->screen = t->active;
  s->scanned = true;
  s->scanned_gen = t->generation;
  // An empty needle counts as scanned: the status becomes complete with no matches.
  if (!s->nlen) return;
  const Grid *g = &t->screens[t->active].grid;
  uint32_t r = 0;
  while (r < g->count) {
    size_t len = 0;
    for (;;) {
      uint32_t slot = grid_slot(g, r);
      const Cell *row = g->cells + (size_t)slot * g->cols;
      // The last row can't be joined to a next one, even if its wrap flag is set.
      bool wrapped = (g->rflags[slot] & ROW_WRAP) && r + 1 < g->count;
      uint32_t n = g->rlen[slot];
      // Reserves the worst case for one row up front, every column with a longest cluster at 4
      // bytes per code point, so the encoding loop below needs no checks.
      if (!text_reserve(s, len + (size_t)g->cols * 4 * (GRAPHEME_MAX_CPS + 1) + 8)) return;
      // A row that ends its line drops its trailing blank cells. A wrapped row is taken at full
      // width, since its text goes on in the next row.
      uint32_t emit_end = n;
      if (!wrapped)
        while (emit_end > 0 && (row[emit_end - 1].bits & (CELL_CP_MASK | CELL_GRAPHEME)) == 0) emit_end--;
      else
        emit_end = g->cols;
      for (uint32_t x = 0; x < emit_end; x++) {
        Cell c = row[x];
        uint32_t w = cell_wide(c);
        // A wide character takes more than one cell; skipping the spacers keeps them from
        // appearing as blanks inside the text.
        if (w == WIDE_SPACER_TAIL || w == WIDE_SPACER_HEAD) continue;
        size_t start = len;
        if (c.bits & CELL_GRAPHEME) {
          const uint32_t *cps;
          uint32_t cnt;
          if (pool_cluster(g, c, &cps, &cnt))
            for (uint32_t k = 0; k < cnt; k++) len += utf8_encode(s->text + len, cps[k]);
        } else {
          // An empty cell within the line is read as a space, so a needle with a space also
          // matches a gap that was never written.
          uint32_t cp = c.bits & CELL_CP_MASK;
          len += utf8_encode(s->text + len, cp ? cp : ' ');
        }
        // Every byte of the cell maps back to the same row and column, so a hit can start or end
        // on any byte of a character.
        for (size_t k = start; k < len; k++) {
          s->map_row[k] = r;
          s->map_x[k] = (uint16_t)x;
        }
      }
      r++;
      if (!wrapped) break;
    }
    // Find the needle in this line (non-overlapping).
    for (size_t i = 0; i + s->nlen <= len;) {
      size_t k = 0;
      while (k < s->nlen && lower(s->text[i + k]) == s->needle[k]) k++;
      if (k == s->nlen) {
        SearchMatch m;
        // With 100 rows pruned and 80 columns, "foo" starting at column 79 of row 10 and wrapping
        // gives abs0 110, x0 79, abs1 111, x1 1. The end is taken from the needle's last byte, so
        // it is inclusive.
        m.abs0 = g->pruned + s->map_row[i];
        m.x0 = s->map_x[i];
        m.abs1 = g->pruned + s->map_row[i + s->nlen - 1];
        m.x1 = s->map_x[i + s->nlen - 1];
        if (!push_match(s, m)) return;
        // Continues after the hit: "aa" is found twice in "aaaa" and once in "aaa".
        i += s->nlen;
      } else {
        i++;
      }
    }
  }
  // Newest first.
  for (size_t i = 0, j = s->count ? s->count - 1 : 0; i < j; i++, j--) {
    SearchMatch tmp = s->matches[i];
    s->matches[i] = s->matches[j];
    s->matches[j] = tmp;
  }
  // Keep the selection on the same match when it still exists.
  if (s->has_selected) {
    bool found = false;
    for (size_t i = 0; i < s->count; i++) {
      // The start cell identifies a match. If two newer matches have appeared, a selection at
      // index 0 moves to index 2 and stays on the same text.
      if (s->matches[i].abs0 == s->selected.abs0 && s->matches[i].x0 == s->selected.x0) {
        s->selected_index = i;
        s->selected = s->matches[i];
        found = true;
        break;
      }
    }
    // Its text is gone or changed; the next step starts from the end of the list again.
    if (!found) s->has_selected = false;
  }
}

// Reads s->term, so callers must rule out a detached search first.
static bool needs_scan(GhosttySearchImpl *s) {
  return !s->scanned || s->scanned_gen != s->term->generation || s->screen != s->term->active;
}

// The new search goes to the head of the terminal's list. The handle is cleared before the
// terminal is checked, so a failed call leaves null behind.
extern "C" GhosttyResult ghostty_search_new(const GhosttyAllocator *allocator, GhosttySearch *out,
                                            GhosttyTerminal t) {
  (void)allocator;
  if (!out) return GHOSTTY_INVALID_VALUE;
  *out = nullptr;
  if (!t) return GHOSTTY_INVALID_VALUE;
  GhosttySearchImpl *s = (GhosttySearchImpl *)calloc(1, sizeof(*s));
  if (!s) return GHOSTTY_OUT_OF_MEMORY;
  s->term = t;
  s->next = t->searches;
  if (t->searches) t->searches->prev = s;
  t->searches = s;
  *out = s;
  return GHOSTTY_SUCCESS;
}

extern "C" void ghostty_search_free(GhosttySearch s) {
  if (!s) return;
  // A detached search is in no list any more. One without a predecessor is the head, so the
  // terminal's own pointer has to move on.
  if (s->term) {
    if (s->prev)
      s->prev->next = s->next;
    else
      s->term->searches = s->next;
    if (s->next) s->next->prev = s->prev;
  }
  free(s->needle);
  free(s->matches);
  free(s->text);
  free(s->map_row);
  free(s->map_x);
  free(s);
}

extern "C" GhosttyResult ghostty_search_feed(GhosttySearch s) {
  if (!s || !s->term) return GHOSTTY_INVALID_VALUE;
  if (needs_scan(s)) rescan(s);
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_search_run(GhosttySearch s) { return ghostty_search_feed(s); }

// Reports whether a feed is needed but does no work itself. A detached search keeps asking for
// one, though feed will then fail.
extern "C" GhosttyResult ghostty_search_tick(GhosttySearch s, GhosttySearchStatus *out_status) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  if (out_status)
    *out_status = (!s->term || needs_scan(s)) ? GHOSTTY_SEARCH_STATUS_FEED_REQUIRED
                                              : GHOSTTY_SEARCH_STATUS_COMPLETE;
  return GHOSTTY_SUCCESS;
}

// Scrolls the viewport only if the match's first row is outside it, and then puts that row near
// the middle: row 500 with 24 rows on screen asks for top 488. Row 5 asks for -7, hence the signed
// arithmetic.
static void reveal(GhosttySearchImpl *s, const SearchMatch &m) {
  Terminal *t = s->term;
  const Grid *g = &t->screens[t->active].grid;
  // The row has been pruned from the scrollback; there is nothing left to show.
  if (m.abs0 < g->pruned) return;
  uint32_t row = (uint32_t)(m.abs0 - g->pruned);
  uint32_t top = term_viewport_top(t);
  if (row >= top && row < top + g->rows) return;
  term_scroll_viewport_to(t, (int64_t)row - g->rows / 2);
}

// Moves the selection one match and wraps at both ends. As the list is newest first, next goes to
// older text and prev to newer. A stale list is rescanned first, which also corrects
// selected_index before it is used.
static GhosttyResult select_step(GhosttySearchImpl *s, bool next) {
  if (!s->term) return GHOSTTY_INVALID_VALUE;
  if (needs_scan(s)) rescan(s);
  if (!s->count) return GHOSTTY_NO_VALUE;
  // Without a selection, next begins at the newest match and prev at the oldest. Adding count
  // before subtracting 1 keeps the unsigned index from going below zero: from 0 of 5 matches prev
  // gives 4.
  size_t i;
  if (!s->has_selected)
    i = next ? 0 : s->count - 1;
  else if (next)
    i = (s->selected_index + 1) % s->count;
  else
    i = (s->selected_index + s->count - 1) % s->count;
  s->selected_index = i;
  s->selected = s->matches[i];
  s->has_selected = true;
  if (s->scroll == GHOSTTY_SEARCH_SCROLL_IF_NEEDED) {
    reveal(s, s->selected);
    // Scrolling changes the terminal's generation; the matches stay valid.
    s->scanned_gen = s->term->generation;
  }
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_search_set(GhosttySearch s, GhosttySearchOption option,
                                            const void *value) {
  if (!s) return GHOSTTY_INVALID_VALUE;
  switch (option) {
  case GHOSTTY_SEARCH_OPT_NEEDLE: {
    if (!s->term) return GHOSTTY_INVALID_VALUE;
    const GhosttyString *n = (const GhosttyString *)value;
    // A null value or null pointer counts as an empty needle and clears the search.
    size_t len = n && n->ptr ? n->len : 0;
    if (len == s->nlen && len) {
      bool same = true;
      // Compared after lower-casing, so changing "foo" to "Foo" keeps both matches and selection.
      for (size_t i = 0; i < len && same; i++) same = lower(n->ptr[i]) == s->needle[i];
      if (same) return GHOSTTY_SUCCESS;  // unchanged needle keeps its results
    }
    // Everything tied to the old needle goes before the new one is allocated, so running out of
    // memory leaves an empty search and not a mix of both.
    free(s->needle);
    s->needle = nullptr;
    s->nlen = 0;
    s->count = 0;
    s->has_selected = false;
    s->scanned = false;
    if (len) {
      s->needle = (uint8_t *)malloc(len);
      if (!s->needle) return GHOSTTY_OUT_OF_MEMORY;
      for (size_t i = 0; i < len; i++) s->needle[i] = lower(n->ptr[i]);
      s->nlen = len;
    }
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_SEARCH_OPT_SELECT_NEXT:
    return select_step(s, true);
  case GHOSTTY_SEARCH_OPT_SELECT_PREV:
    return select_step(s, false);
  case GHOSTTY_SEARCH_OPT_SELECT_SCROLL:
    s->scroll = value ? *(const GhosttySearchScroll *)value : GHOSTTY_SEARCH_SCROLL_IF_NEEDED;
    return GHOSTTY_SUCCESS;
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

// Uses the screen that was scanned, not the one active now, because the rows only have a meaning
// there.
static void to_selection(const GhosttySearchImpl *s, const SearchMatch &m, GhosttySelection *out) {
  memset(out, 0, sizeof(*out));
  out->size = sizeof(*out);
  gridref_encode(&out->start, s->screen, m.abs0, m.x0);
  gridref_encode(&out->end, s->screen, m.abs1, m.x1);
  out->rectangle = false;
}

// Writes as many matches as fit but counts them all, so a caller can ask for the size first. Ten
// matches with room for 4 store four, set len to 10 and return OUT_OF_SPACE; a null pointer stores
// none.
static GhosttyResult fill_buffer(const GhosttySearchImpl *s, GhosttySelectionBuffer *b, bool viewport) {
  size_t n = 0;
  uint64_t lo = 0, hi = UINT64_MAX;
  if (viewport) {
    if (!s->term || s->screen != s->term->active) {
      b->len = 0;
      return GHOSTTY_SUCCESS;
    }
    const Grid *g = &s->term->screens[s->term->active].grid;
    // Taken at call time, so scrolling changes the answer without a new scan.
    lo = g->pruned + term_viewport_top(s->term);
    hi = lo + g->rows;  // exclusive
  }
  for (size_t i = 0; i < s->count; i++) {
    const SearchMatch &m = s->matches[i];
    // Keeps a match that touches the viewport with any row. With rows 988 to 1011 on view, one
    // spanning 987 to 988 is included and one starting at 1012 is not.
    if (viewport && (m.abs1 < lo || m.abs0 >= hi)) continue;
    if (b->ptr && n < b->cap) to_selection(s, m, &b->ptr[n]);
    n++;
  }
  b->len = n;
  if (n > b->cap || (!b->ptr && n)) return GHOSTTY_OUT_OF_SPACE;
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_search_get(GhosttySearch s, GhosttySearchData data, void *out) {
  if (!s || !out) return GHOSTTY_INVALID_VALUE;
  switch (data) {
  case GHOSTTY_SEARCH_DATA_STATUS:
    *(GhosttySearchStatus *)out = (!s->term || needs_scan(s)) ? GHOSTTY_SEARCH_STATUS_FEED_REQUIRED
                                                              : GHOSTTY_SEARCH_STATUS_COMPLETE;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_SEARCH_DATA_NEEDLE: {
    GhosttyString *o = (GhosttyString *)out;
    // The pointer belongs to the search and goes stale when the needle is replaced or the search
    // is freed. The text is the lower-cased form, not what the caller passed in.
    o->ptr = s->needle ? s->needle : (const uint8_t *)"";
    o->len = s->nlen;
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_SEARCH_DATA_TOTAL_MATCHES:
    *(size_t *)out = s->count;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_SEARCH_DATA_SELECTED_INDEX:
    if (!s->has_selected) return GHOSTTY_NO_VALUE;
    *(size_t *)out = s->selected_index;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_SEARCH_DATA_SELECTED_MATCH:
    if (!s->has_selected) return GHOSTTY_NO_VALUE;
    to_selection(s, s->selected, (GhosttySelection *)out);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_SEARCH_DATA_MATCHES:
    return fill_buffer(s, (GhosttySelectionBuffer *)out, false);
  case GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES:
    return fill_buffer(s, (GhosttySelectionBuffer *)out, true);
  case GHOSTTY_SEARCH_DATA_SELECT_SCROLL:
    *(GhosttySearchScroll *)out = s->scroll;
    return GHOSTTY_SUCCESS;
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}
