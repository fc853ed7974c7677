// term_grid.cpp: the row ring of a screen: allocation, growth, scrolling and the grapheme pool.
#include "terminal/term.h"

#include <stdlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { GRID_INITIAL_HISTORY = 64 };

bool grid_alloc(Grid *g, uint32_t cap) {
  g->map = (uint32_t *)malloc((size_t)cap * sizeof(uint32_t));
  g->cells = (Cell *)calloc((size_t)cap * g->cols + GRID_CELL_PAD, sizeof(Cell));
  g->rflags = (uint8_t *)calloc(cap, 1);
  g->rlen = (uint16_t *)calloc(cap, sizeof(uint16_t));
  if (!g->map || !g->cells || !g->rflags || !g->rlen) {
    free(g->map);
    free(g->cells);
    free(g->rflags);
    free(g->rlen);
    g->map = nullptr;
    g->cells = nullptr;
    g->rflags = nullptr;
    g->rlen = nullptr;
    return false;
  }
  for (uint32_t i = 0; i < cap; i++) g->map[i] = i;
  g->cap = cap;
  return true;
}

uint64_t grid_next_epoch() {
  static uint64_t counter;
  return __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
}

bool grid_init(Grid *g, uint16_t cols, uint16_t rows, uint32_t max_history) {
  memset(g, 0, sizeof(*g));
  g->epoch = grid_next_epoch();
  g->cols = cols;
  g->rows = rows;
  g->max_count = rows + max_history;
  uint32_t cap = rows + (max_history < GRID_INITIAL_HISTORY ? max_history : (uint32_t)GRID_INITIAL_HISTORY);
  if (!grid_alloc(g, cap)) return false;
  g->count = rows;
  g->head = 0;
  for (uint32_t i = 0; i < rows; i++) g->rflags[i] = ROW_DIRTY;
  g->pool.gc_threshold = pool_gc_threshold(0);
  return true;
}

void grid_free(Grid *g) {
  free(g->map);
  free(g->cells);
  free(g->rflags);
  free(g->rlen);
  free(g->pool.data);
  memset(g, 0, sizeof(*g));
}

// Grow the ring so it can hold `want` rows (kept in logical order, physical = logical).
static bool grid_grow(Grid *g, uint32_t want) {
  uint32_t ncap = g->cap * 2;
  if (ncap < want) ncap = want;
  if (ncap > g->max_count) ncap = g->max_count;
  if (ncap <= g->cap) return false;
  Grid ng = *g;
  ng.map = nullptr;
  ng.cells = nullptr;
  ng.rflags = nullptr;
  ng.rlen = nullptr;
  if (!grid_alloc(&ng, ncap)) return false;
  for (uint32_t r = 0; r < g->count; r++) {
    memcpy(ng.cells + (size_t)r * g->cols, grid_row(g, r), (size_t)g->cols * sizeof(Cell));
    ng.rflags[r] = *grid_rflags(g, r);
    ng.rlen[r] = g->rlen[grid_slot(g, r)];
  }
  ng.head = 0;
  free(g->map);
  free(g->cells);
  free(g->rflags);
  free(g->rlen);
  g->map = ng.map;
  g->cells = ng.cells;
  g->rflags = ng.rflags;
  g->rlen = ng.rlen;
  g->cap = ng.cap;
  g->head = 0;
  return true;
}

void grid_set_max_history(Grid *g, uint32_t max_history) {
  g->max_count = g->rows + max_history;
  // Drop the oldest rows beyond the new limit.
  if (g->count > g->max_count) {
    uint32_t drop = g->count - g->max_count;
    g->head = (g->head + drop) % g->cap;
    g->count -= drop;
    g->pruned += drop;
  }
}

void grid_clear_row(Grid *g, uint32_t logical, uint32_t style) {
  uint32_t slot = grid_slot(g, logical);
  Cell *row = g->cells + (size_t)slot * g->cols;
  if (style == 0) {
    memset(row, 0, (size_t)g->rlen[slot] * sizeof(Cell));
    g->rlen[slot] = 0;
  } else {
    for (uint32_t i = 0; i < g->cols; i++) row[i] = Cell{0, style};
    g->rlen[slot] = g->cols;
  }
  g->rflags[slot] = ROW_DIRTY;
}

void grid_scroll_up_full(Grid *g, uint32_t erase_style, bool keep_history) {
  if (!keep_history) {
    grid_rotate(g, 0, g->rows - 1, 1, erase_style);
    return;
  }
  if (g->count < g->max_count) {
    if (g->count == g->cap && !grid_grow(g, g->count + 1)) {
      // Could not grow: behave as a full ring.
      g->head = (g->head + 1) % g->cap;
      g->pruned++;
      grid_clear_row(g, g->count - 1, erase_style);
      return;
    }
    g->count++;
    grid_clear_row(g, g->count - 1, erase_style);
    return;
  }
  // Ring full: the oldest row is recycled as the new bottom row.
  g->head = g->head + 1 == g->cap ? 0 : g->head + 1;
  g->pruned++;
  grid_clear_row(g, g->count - 1, erase_style);
}

void grid_rotate(Grid *g, uint32_t top, uint32_t bottom, int n, uint32_t erase_style) {
  if (top > bottom || bottom >= g->rows || n == 0) return;
  uint32_t span = bottom - top + 1;
  uint32_t k = (uint32_t)(n > 0 ? n : -n);
  if (k > span) k = span;
  uint32_t base = g->count - g->rows;
  uint32_t tmp_small[256];
  uint32_t *tmp = span <= 256 ? tmp_small : (uint32_t *)malloc(span * sizeof(uint32_t));
  if (!tmp) return;
  // Ring indices step with a wrap instead of a division per row.
  uint32_t start = g->head + base + top;  // head < cap and base + top < cap
  if (start >= g->cap) start -= g->cap;
  uint32_t idx = start;
  for (uint32_t i = 0; i < span; i++) {
    tmp[i] = g->map[idx];
    if (++idx == g->cap) idx = 0;
  }
  uint32_t src = n > 0 ? k : span - k;
  if (src >= span) src -= span;
  idx = start;
  for (uint32_t i = 0; i < span; i++) {
    g->map[idx] = tmp[src];
    if (++idx == g->cap) idx = 0;
    if (++src == span) src = 0;
  }
  if (tmp != tmp_small) free(tmp);
  // Vacated rows are cleared; every row of the region changed place.
  for (uint32_t i = 0; i < span; i++) {
    uint32_t y = top + i;
    bool vacated = n > 0 ? i >= span - k : i < k;
    if (vacated)
      grid_clear_row(g, base + y, erase_style);
    else
      *grid_rflags(g, base + y) |= ROW_DIRTY;
  }
}

void grid_clear_history(Grid *g) {
  uint32_t hist = grid_history(g);
  if (!hist) return;
  g->head = (g->head + hist) % g->cap;
  g->count -= hist;
  g->pruned += hist;
}

// ---- grapheme pool -----------------------------------------------------------------------------
//
// Cells point into the pool; an entry that no cell points to any more (its row was cleared,
// recycled out of the scrollback or overwritten) is garbage until the next collection. A
// collection copies the entries still in use into a new pool, newest row first, and runs only
// when the pool has grown to four times what was in use after the previous one, so its cost is
// spread over the entries added in between. When the clusters in use outgrow the pool's limit,
// the collection keeps the newest up to half the limit and the older cells keep just their base
// character: the screen and the recent scrollback stay whole, and every collection frees at least
// half of the pool, so a full pool costs one copy of what is kept per as much added.

uint32_t cell_base_cp(const Grid *g, Cell c) {
  uint32_t v = c.bits & CELL_CP_MASK;
  if (c.bits & CELL_GRAPHEME) return v + 1 < g->pool.len ? g->pool.data[v + 1] : 0xFFFD;
  return v;
}

uint32_t pool_gc_threshold(uint32_t live) {
  uint32_t t = live > POOL_LIMIT / 4 ? (uint32_t)POOL_LIMIT : live * 4;
  if (t < POOL_GC_MIN) t = POOL_GC_MIN;
  return t < POOL_LIMIT ? t : (uint32_t)POOL_LIMIT;
}

// A grapheme cell whose cluster is not kept shows its base character (nothing for a damaged entry).
static void cell_drop_cluster(const GraphemePool *p, Cell *c) {
  uint32_t off = c->bits & CELL_CP_MASK;
  uint32_t n = off < p->len ? p->data[off] : 0;
  uint32_t base = n >= 1 && n <= GRAPHEME_MAX_CPS && off + 1 + n <= p->len ? p->data[off + 1] : 0;
  c->bits = (c->bits & ~(CELL_GRAPHEME | CELL_CP_MASK)) | base;
}

static bool pool_reserve(GraphemePool *p, uint32_t want) {
  if (want <= p->cap) return true;
  uint32_t ncap = p->cap ? p->cap * 2 : 1024;
  while (ncap < want) ncap *= 2;
  if (ncap > POOL_LIMIT) ncap = POOL_LIMIT;
  if (ncap < want) return false;
  uint32_t *nd = (uint32_t *)realloc(p->data, (size_t)ncap * sizeof(uint32_t));
  if (!nd) return false;
  p->data = nd;
  p->cap = ncap;
  return true;
}

// Which of the eight cells at row hold a cluster, one bit each (the collection skips rows' plain
// runs eight cells at a time).
static inline uint32_t cells8_grapheme_mask(const Cell *row) {
#if defined(__SSE2__)
  // CELL_GRAPHEME moved to each 32-bit lane's sign bit; a cell's bits are its even lane.
  static_assert(CELL_GRAPHEME == 1u << 23, "the shift below moves CELL_GRAPHEME to the sign bit");
  uint32_t m = 0;
  for (int k = 0; k < 4; k++) {
    __m128i v = _mm_slli_epi32(_mm_loadu_si128((const __m128i *)(row + 2 * k)), 8);
    uint32_t lanes = (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(v));
    m |= ((lanes & 1u) | ((lanes >> 1) & 2u)) << (2 * k);
  }
  return m;
#else
  uint32_t m = 0;
  for (int k = 0; k < 8; k++) m |= (row[k].bits & CELL_GRAPHEME) ? 1u << k : 0u;
  return m;
#endif
}

void grid_gc_pool(Grid *g) {
  // Sized once for what can survive, so that building it moves nothing.
  GraphemePool np = {};
  np.cap = g->pool.len < POOL_KEEP ? g->pool.len : (uint32_t)POOL_KEEP;
  if (np.cap < 1024) np.cap = 1024;
  np.data = (uint32_t *)malloc((size_t)np.cap * sizeof(uint32_t));
  if (!np.data) return;
  bool full = false;  // an entry did not fit: this and every older cluster keeps its base only
  // The old pool in locals: the cell stores below could otherwise alias it.
  const uint32_t *old_data = g->pool.data;
  const uint32_t old_len = g->pool.len, old_cap = g->pool.cap;
  for (uint32_t i = g->count; i-- > 0;) {
    uint32_t slot = grid_slot(g, i);
    uint8_t *rf = &g->rflags[slot];
    if (!(*rf & ROW_GRAPHEME)) continue;
    Cell *row = g->cells + (size_t)slot * g->cols;
    bool any = false;
    uint32_t end = g->rlen[slot];  // the cells after it are empty
    for (uint32_t x0 = 0; x0 < end; x0 += 8) {
      uint32_t m;
      if (x0 + 8 <= g->cols) {
        m = cells8_grapheme_mask(row + x0);
      } else {
        m = 0;
        for (uint32_t k = 0; x0 + k < g->cols; k++) m |= (row[x0 + k].bits & CELL_GRAPHEME) ? 1u << k : 0u;
      }
      for (; m; m &= m - 1) {
        uint32_t x = x0 + (uint32_t)__builtin_ctz(m);
        uint32_t off = row[x].bits & CELL_CP_MASK;
        uint32_t n = off < old_len ? old_data[off] : 0;
        bool valid = n >= 1 && n <= GRAPHEME_MAX_CPS && off + 1 + n <= old_len;
        if (valid && !full && np.len + 1 + n > POOL_KEEP) full = true;
        if (!valid || full || !pool_reserve(&np, np.len + 1 + n)) {
          cell_drop_cluster(&g->pool, &row[x]);
          *rf |= ROW_DIRTY;
          continue;
        }
        uint32_t noff = np.len;
        const uint32_t *src = old_data + off;
        uint32_t *dst = np.data + noff;
#if defined(__SSE2__)
        if (n < 8 && off + 8 <= old_cap && noff + 8 <= np.cap) {
          // Most clusters are a few code points: eight words moved at once, inside both allocations.
          __m128i lo = _mm_loadu_si128((const __m128i *)src), hi = _mm_loadu_si128((const __m128i *)(src + 4));
          _mm_storeu_si128((__m128i *)dst, lo);
          _mm_storeu_si128((__m128i *)(dst + 4), hi);
        } else
#endif
        for (uint32_t k = 0; k <= n; k++) dst[k] = src[k];  // short: a loop beats memcpy's set-up
        np.len += 1 + n;
        row[x].bits = (row[x].bits & ~CELL_CP_MASK) | noff;
        any = true;
      }
    }
    if (!any) *rf &= (uint8_t)~ROW_GRAPHEME;
  }
  // Ring slots past the last logical row hold rows dropped from the scrollback: they are cleared
  // before reuse, so their clusters are not kept.
  for (uint32_t i = g->count; i < g->cap; i++) {
    uint32_t idx = g->head + i;
    if (idx >= g->cap) idx -= g->cap;
    uint32_t slot = g->map[idx];
    if (!(g->rflags[slot] & ROW_GRAPHEME)) continue;
    memset(g->cells + (size_t)slot * g->cols, 0, (size_t)g->cols * sizeof(Cell));
    g->rlen[slot] = 0;
    g->rflags[slot] = ROW_DIRTY;
  }
  free(g->pool.data);
  np.gc_threshold = pool_gc_threshold(np.len);
  g->pool = np;
  g->epoch = grid_next_epoch();
}

uint32_t pool_add(Grid *g, const uint32_t *cps, uint32_t n) {
  GraphemePool *p = &g->pool;
  if (p->len + 1 + n > p->gc_threshold) grid_gc_pool(g);
  if (p->len + 1 + n > POOL_LIMIT || !pool_reserve(p, p->len + 1 + n)) return UINT32_MAX;
  uint32_t off = p->len;
  p->data[off] = n;
  for (uint32_t k = 0; k < n; k++) p->data[off + 1 + k] = cps[k];  // clusters are short
  p->len += 1 + n;
  return off;
}
