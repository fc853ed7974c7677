// term_style.cpp: interning of cell styles and their garbage collection.
#include "terminal/term.h"

#include <stdlib.h>

// The slot table is kept at most a quarter full: a new style (an SGR-heavy stream makes one per
// colour change) then mostly finds its first slot empty, a branch that stays predictable.
enum { STYLE_GC_MIN = 16384, STYLE_SLOTS_PER_STYLE = 4 };

// Two multiplies: the slot is taken from the low bits of the result's upper half, which every
// input bit reaches (an SGR-heavy stream interns a style per colour change).
static inline uint32_t style_hash(const Style &s) {
  uint64_t h = (style_word0(s) ^ (style_word1(s) * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
  return (uint32_t)(h >> 32) ^ (uint32_t)(h >> 17);
}

static void styles_update_room(StyleTable *st) {
  uint32_t room = st->slot_cap / STYLE_SLOTS_PER_STYLE;
  if (st->cap < room) room = st->cap;
  if (st->gc_threshold < room) room = st->gc_threshold;
  st->room = room;
}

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
  st->slot_cap = 128;
  st->slots = (uint64_t *)calloc(st->slot_cap, sizeof(uint64_t));
  st->slot_gen = 1;
  st->gc_threshold = STYLE_GC_MIN;
  styles_update_room(st);
}

void styles_free(StyleTable *st) {
  free(st->items);
  free(st->slots);
  memset(st, 0, sizeof(*st));
}

// A slot of the current generation holding id.
static inline uint64_t slot_of(const StyleTable *st, uint32_t id) { return ((uint64_t)st->slot_gen << 32) | (id + 1); }

static void rehash(StyleTable *st, uint32_t new_slot_cap) {
  uint64_t *slots;
  if (new_slot_cap == st->slot_cap && st->slot_gen != UINT32_MAX) {
    // After a collection the size usually stays: a new generation empties the table in place.
    slots = st->slots;
    st->slot_gen++;
  } else {
    slots = (uint64_t *)calloc(new_slot_cap, sizeof(uint64_t));
    if (!slots) return;
    free(st->slots);
    st->slot_gen = 1;
  }
  st->slots = slots;
  st->slot_cap = new_slot_cap;
  styles_update_room(st);
  uint64_t gen = (uint64_t)st->slot_gen << 32;
  for (uint32_t id = 1; id < st->count; id++) {
    uint32_t i = style_hash(st->items[id]) & (new_slot_cap - 1);
    while (slots[i] >= gen) i = (i + 1) & (new_slot_cap - 1);
    slots[i] = slot_of(st, id);
  }
}

// Keep only styles referenced by a cell of either screen; renumber cells. The marks are a
// bitmap, so the compaction visits the few styles kept, not every id; remap is read only for
// marked ids and needs no clearing.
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
    size_t n = (size_t)g->cap * g->cols;
    for (size_t i = 0; i < n; i++) {
      uint32_t id = g->cells[i].style;
      if (id < st->count) marks[id >> 6] |= 1ull << (id & 63);
    }
  }
  // Compact.
  uint32_t next = 1;
  remap[0] = 0;
  marks[0] &= ~1ull;
  for (uint32_t w = 0; w < nwords; w++) {
    for (uint64_t bits = marks[w]; bits; bits &= bits - 1) {
      uint32_t id = w * 64 + (uint32_t)__builtin_ctzll(bits);
      st->items[next] = st->items[id];
      remap[id] = next++;
    }
  }
  for (int s = 0; s < 2; s++) {
    Screen *sc = &t->screens[s];
    if (!sc->allocated) continue;
    Grid *g = &sc->grid;
    size_t n = (size_t)g->cap * g->cols;
    for (size_t i = 0; i < n; i++) {
      uint32_t id = g->cells[i].style;
      g->cells[i].style = id < st->count ? remap[id] : 0;
    }
  }
  free(marks);
  free(remap);
  st->count = next;
  styles_set_gc_threshold(st, st->count * 4 > STYLE_GC_MIN ? st->count * 4 : (uint32_t)STYLE_GC_MIN);
  // Sized for the next collection's threshold at once, so the table does not double its way
  // back up (rehashing every style each time) between collections.
  uint32_t sc = 128;
  while (sc < st->gc_threshold * STYLE_SLOTS_PER_STYLE) sc <<= 1;
  rehash(st, sc);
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

// Looks for s (not the default style) from its home slot h: true with its id, or false with the
// empty slot where it would go.
static inline bool styles_find(const StyleTable *st, const Style &s, uint32_t h, uint32_t *out) {
  uint32_t mask = st->slot_cap - 1;
  uint32_t i = h & mask;
  uint64_t e, gen = (uint64_t)st->slot_gen << 32;
  while ((e = st->slots[i]) >= gen) {
    if (style_eq(st->items[(uint32_t)e - 1], s)) {
      *out = (uint32_t)e - 1;
      return true;
    }
    i = (i + 1) & mask;
  }
  *out = i;
  return false;
}

static inline uint32_t styles_lookup(Terminal *t, const Style &s) {
  if (style_is_default(s)) return 0;
  StyleTable *st = &t->styles;
  uint32_t h = style_hash(s);
  for (;;) {
    uint32_t i;
    if (styles_find(st, s, h, &i)) return i;
    if (__builtin_expect(st->count >= st->gc_threshold || st->count == st->cap, 0)) {
      uint64_t epoch = st->epoch;
      if (!styles_make_room(t)) return 0;
      if (st->epoch != epoch) continue;  // collected: the slots changed, look again
    }
    uint32_t id = st->count++;
    st->items[id] = s;
    if (st->count * STYLE_SLOTS_PER_STYLE > st->slot_cap)
      rehash(st, st->slot_cap * 2);
    else
      st->slots[i] = slot_of(st, id);
    return id;
  }
}

uint32_t styles_intern(Terminal *t, const Style &s) { return styles_lookup(t, s); }

// The lookup, and the insertion when the table has room and needs no rehash (most calls), with
// no call: false when the full lookup must run.
static inline bool styles_lookup_quick(StyleTable *st, const Style &s, uint32_t *id) {
  if (style_is_default(s)) {
    *id = 0;
    return true;
  }
  uint32_t i;
  if (styles_find(st, s, style_hash(s), &i)) {
    *id = i;
    return true;
  }
  uint32_t n = st->count;
  if (n >= st->room) return false;
  st->items[n] = s;
  st->slots[i] = slot_of(st, n);
  st->count = n + 1;
  *id = n;
  return true;
}

static __attribute__((noinline)) uint32_t styles_intern_pen_slow(Terminal *t) {
  const Style &pen = term_screen(t)->cursor.pen;
  uint32_t id = styles_lookup(t, pen);
  t->pen_cache = pen;
  t->pen_cache_id = id;
  return id;
}

uint32_t styles_intern_pen(Terminal *t) {
  const Style pen = term_screen(t)->cursor.pen;  // a copy: kept in registers, not read again
  uint32_t id;
  if (!styles_lookup_quick(&t->styles, pen, &id)) return styles_intern_pen_slow(t);
  t->pen_cache = pen;
  t->pen_cache_id = id;
  return id;
}
