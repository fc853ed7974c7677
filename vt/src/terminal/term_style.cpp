// term_style.cpp: interning of cell styles and their garbage collection.
#include "terminal/term.h"

#include <stdlib.h>

// The fuzzing build lowers the first collection's threshold (scripts/fuzz.sh) so that short inputs
// collect the table.
#ifndef VT_STYLE_GC_MIN
#define VT_STYLE_GC_MIN 16384
#endif
enum { STYLE_GC_MIN = VT_STYLE_GC_MIN };

// A table that could not be allocated reads every style through these empty entries, and has no
// room to add one: every style is the default.
static uint64_t k_no_recent[STYLE_RECENT];

static inline uint32_t style_hash(const Style &s) { return style_hash(style_word0(s), style_word1(s)); }

static void styles_update_room(StyleTable *st) { st->room = st->cap < st->gc_threshold ? st->cap : st->gc_threshold; }

void styles_set_gc_threshold(StyleTable *st, uint32_t threshold) {
  st->gc_threshold = threshold;
  styles_update_room(st);
}

// Epochs are unique across every terminal of the process.
static uint64_t styles_next_epoch() {
  static uint64_t counter;
  return __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
}

void styles_init(StyleTable *st) {
  memset(st, 0, sizeof(*st));
  st->epoch = styles_next_epoch();
  st->cap = 64;
  st->items = (Style *)calloc(st->cap, sizeof(Style));
  st->count = 1;  // id 0: default style
  st->recent = (uint64_t *)calloc(STYLE_RECENT, sizeof(uint64_t));
  if (!st->items || !st->recent) {
    free(st->items);
    free(st->recent);
    st->items = nullptr;
    st->recent = k_no_recent;
    st->cap = 0;
  }
  st->gc_threshold = STYLE_GC_MIN;
  styles_update_room(st);
}

void styles_free(StyleTable *st) {
  free(st->items);
  if (st->recent != k_no_recent) free(st->recent);
  memset(st, 0, sizeof(*st));
}

// Equal styles kept under one id: ids [1, count) of items are merged in place, ascending, and
// remap[old] is each kept id's new one. Returns the new count.
static uint32_t styles_merge(Style *items, uint32_t count, const uint64_t *marks, uint32_t *remap) {
  uint32_t kept = 0, nwords = (count + 63) / 64;
  for (uint32_t w = 0; w < nwords; w++) kept += (uint32_t)__builtin_popcountll(marks[w]);
  uint32_t cap = 16;
  while (cap < kept * 2) cap <<= 1;
  uint32_t *index = (uint32_t *)calloc(cap, sizeof(uint32_t));  // new id per slot, 0 when empty
  uint32_t next = 1;
  for (uint32_t w = 0; w < nwords; w++) {
    for (uint64_t bits = marks[w]; bits; bits &= bits - 1) {
      uint32_t id = w * 64 + (uint32_t)__builtin_ctzll(bits);
      uint32_t i = style_hash(items[id]) & (cap - 1);
      while (index && index[i] && !style_eq(items[index[i]], items[id])) i = (i + 1) & (cap - 1);
      if (index && index[i]) {
        remap[id] = index[i];
        continue;
      }
      items[next] = items[id];  // next <= id: the ids before it were placed already
      if (index) index[i] = next;
      remap[id] = next++;
    }
  }
  free(index);
  return next;
}

// Keep only styles referenced by a cell of either screen; renumber cells. The marks are a
// bitmap, so the compaction visits the few styles kept, not every id; remap is read only for
// marked ids and needs no clearing. Only each row's cells up to its length are visited: the
// rest are {0, 0}, of the default style (an empty screen or history costs nothing).
static void styles_gc(Terminal *t) {
  StyleTable *st = &t->styles;
  uint32_t nwords = (st->count + 63) / 64;
  uint64_t *marks = (uint64_t *)calloc(nwords, sizeof(uint64_t));
  uint32_t *remap = (uint32_t *)malloc((size_t)st->count * sizeof(uint32_t));
  if (!marks || !remap) {
    free(marks);
    free(remap);
    return;
  }
  // Mark.
  for (int s = 0; s < 2; s++) {
    Screen *sc = &t->screens[s];
    if (!sc->allocated) continue;
    Grid *g = &sc->grid;
    for (uint32_t slot = 0; slot < g->cap; slot++) {
      const Cell *row = g->cells + (size_t)slot * g->cols;
      for (uint32_t x = 0, n = g->rlen[slot]; x < n; x++) {
        uint32_t id = row[x].style;
        if (id < st->count) marks[id >> 6] |= 1ull << (id & 63);
      }
    }
  }
  // Compact, merging equal styles.
  remap[0] = 0;
  marks[0] &= ~1ull;
  uint32_t next = styles_merge(st->items, st->count, marks, remap);
  for (int s = 0; s < 2; s++) {
    Screen *sc = &t->screens[s];
    if (!sc->allocated) continue;
    Grid *g = &sc->grid;
    for (uint32_t slot = 0; slot < g->cap; slot++) {
      Cell *row = g->cells + (size_t)slot * g->cols;
      for (uint32_t x = 0, n = g->rlen[slot]; x < n; x++) {
        uint32_t id = row[x].style;
        row[x].style = id < st->count ? remap[id] : 0;
      }
    }
  }
  free(marks);
  free(remap);
  st->count = next;
  styles_set_gc_threshold(st, st->count * 4 > STYLE_GC_MIN ? st->count * 4 : (uint32_t)STYLE_GC_MIN);
  memset(st->recent, 0, STYLE_RECENT * sizeof(uint64_t));
  for (uint32_t id = 1; id < st->count; id++) {
    uint32_t h = style_hash(st->items[id]);
    st->recent[style_recent_index(h)] = style_recent_entry(h, id);
  }
  term_forget_styles(t);
  st->epoch = styles_next_epoch();
}

// A collection or a bigger table, before a style is added; false when the table cannot grow.
// Kept apart from the lookup and the plain insertion, which are all that most calls run.
static bool __attribute__((noinline)) styles_make_room(Terminal *t) {
  StyleTable *st = &t->styles;
  if (st->count >= st->gc_threshold) styles_gc(t);
  if (st->count == st->cap) {
    uint32_t ncap = st->cap * 2;
    Style *items = (Style *)realloc(st->items, (size_t)ncap * sizeof(Style));
    if (!items) return false;
    st->items = items;
    st->cap = ncap;
    styles_update_room(st);
  }
  return true;
}

// The id of a style given as its two words, collecting or growing the table when it is full; 0
// when it cannot be given one. Out of line: the common case is styles_intern_quick's.
uint32_t __attribute__((noinline)) styles_intern_words(Terminal *t, uint64_t w0, uint64_t w1) {
  if ((w0 | w1) == 0) return 0;  // the default style
  StyleTable *st = &t->styles;
  uint32_t id;
  if (styles_intern_quick(st, w0, w1, &id)) return id;
  if (!styles_make_room(t)) return 0;
  return styles_intern_quick(st, w0, w1, &id) ? id : 0;
}

uint32_t styles_intern(Terminal *t, const Style &s) { return styles_intern_words(t, style_word0(s), style_word1(s)); }
