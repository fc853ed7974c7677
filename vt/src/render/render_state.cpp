// render_state.cpp: the render state: a self-contained copy of a terminal's viewport (cells
// with resolved styles and grapheme clusters, cursor, colours) with dirty tracking, and the
// row iterator and row cells that read it.
#include "ghostty/vt/render.h"
#include "terminal/term.h"

#include <stdlib.h>

#include "base/base_utf8.h"

// Copies what a renderer needs out of a terminal, so drawing can read the copy instead of the
// terminal's own grid. An update syncs the style table, recopies changed rows (or all of them when
// the view moved) and refreshes colours and cursor; it also clears the dirty marks in the
// terminal. Readers then walk rows with an iterator and cells with a row-cells handle, both of
// which hold plain pointers to the state. Dirty marks in the state pile up over updates until the
// caller cleans them. A resize replaces the cell array, which a layout counter signals to handles
// holding a cell pointer.
void style_to_public(const Style &s, GhosttyStyle *out);

// 16 bytes, so a walk over the viewport stays in cache; the style is found through the style
// id in raw's high half, in the render state's own copy of the terminal's style table.
struct RsCell {
  uint64_t raw;    // GhosttyCell: base code point and flags, style id in the high half
  uint32_t gfirst; // index of the first extra code point in the row's grapheme list
  uint16_t gcount; // number of extra code points
  uint16_t pad;
};

// One viewport row besides its cells. The extra code points of all its cells share one array, and
// each cell finds its part through gfirst and gcount, so extras must stay in step with the cells
// of the same row.
struct RsRow {
  uint32_t *extras;
  // nextras goes back to 0 on each copy of the row while cap stays, so a row that is redrawn often
  // reuses its allocation.
  uint32_t nextras, cap;
  uint8_t flags;   // row flags (ROW_WRAP, ...)
  // Set by copy_row and cleared by the clean call or by row_set; independent of the dirty level of
  // the whole state.
  bool dirty;
  bool styled;
};

struct GhosttyRenderStateImpl {
  uint16_t cols, rows;
  RsCell *cells;
  RsRow *rowv;
  // An update only raises this level; the caller lowers it through clean or set.
  GhosttyRenderStateDirty dirty;
  GhosttyRenderStateColors colors;
  GhosttyRenderStateCursor cursor;
  // Compared by address to notice a switch to another terminal; it is not dereferenced.
  Terminal *last_term;
  // The terminal's generation at the last update. When it still matches and no full copy is due,
  // the row walk is skipped.
  uint64_t seen_generation;
  // First viewport row counted from the start of all output, pruned rows included, so it changes
  // when the view shows other rows and not when old rows are merely dropped.
  uint64_t seen_abs_top;
  int seen_screen;
  // False until the first update completes, which forces that one to copy every row.
  bool populated;
  uint32_t layout;  // bumped whenever cells is reallocated (row cells keep pointers into it)
  // Copy of the terminal's style table as of styles_epoch (ids only grow within one epoch).
  Style *styles;
  uint32_t nstyles, styles_cap;
  uint64_t styles_epoch;
};

// Looks up a cell's style by the id in raw's upper 32 bits; an id outside the copied table gives
// the default style. The reference may point into rs->styles, so don't hold it across
// rs_sync_styles, whose realloc can move the table.
static inline const Style &rs_style(const GhosttyRenderStateImpl *rs, const RsCell *c) {
  static const Style k_default = {};
  uint32_t id = (uint32_t)(c->raw >> 32);
  return id < rs->nstyles ? rs->styles[id] : k_default;
}

// Bring the copy of the style table up to date: the styles added since the last update, or the
// whole table after a collection or for another terminal. False when out of memory.
static bool rs_sync_styles(GhosttyRenderStateImpl *rs, const Terminal *t) {
  const StyleTable *st = &t->styles;
  // Within one epoch ids keep their meaning, so entries already copied stay good. A new epoch or a
  // shorter table means they don't, and copying restarts from index 0.
  if (st->epoch != rs->styles_epoch || st->count < rs->nstyles) rs->nstyles = 0;
  if (st->count > rs->styles_cap) {
    // Doubles from 64 until the table fits: 200 styles give 64, 128, 256.
    uint32_t ncap = rs->styles_cap ? rs->styles_cap : 64;
    while (ncap < st->count) ncap *= 2;
    Style *ns = (Style *)realloc(rs->styles, (size_t)ncap * sizeof(Style));
    // A failed realloc leaves the old block alive, so styles and styles_cap still describe each
    // other.
    if (!ns) return false;
    rs->styles = ns;
    rs->styles_cap = ncap;
  }
  // Only the tail is copied: with 10 styles held and 14 in the terminal, the four from index 10
  // on.
  if (st->count > rs->nstyles)
    memcpy(rs->styles + rs->nstyles, st->items + rs->nstyles, (size_t)(st->count - rs->nstyles) * sizeof(Style));
  rs->nstyles = st->count;
  rs->styles_epoch = st->epoch;
  return true;
}

// A cursor over the rows of one state. The caller allocates it empty, and the ROW_ITERATOR query
// of ghostty_render_state_get attaches it to a state and rewinds it.
struct GhosttyRenderStateRowIteratorImpl {
  GhosttyRenderStateImpl *rs;
  // -1 before the first row, the row count after the last; neither is a readable row.
  int32_t y;
};

// A cursor over the cells of one row, attached by the CELLS query of row_get. It remembers row and
// column as well as the pointer, so the cell can be found again after a resize.
struct GhosttyRenderStateRowCellsImpl {
  GhosttyRenderStateImpl *rs;
  int32_t y;
  // -1 before the first cell, the column count once next has run off the end.
  int32_t x;
  // The selected cell, valid while rs->layout == layout; null when none is selected.
  const RsCell *cell;
  uint32_t layout;
};

// Point the row cells at column x of its row (or at nothing when x is out of range).
static inline void cells_point(GhosttyRenderStateRowCellsImpl *cells) {
  const GhosttyRenderStateImpl *rs = cells->rs;
  cells->layout = rs->layout;
  // The casts to unsigned turn -1 into a huge number, so a single comparison rejects both a
  // position before the start and one past the end.
  if (rs->cells && (uint32_t)cells->y < rs->rows && (uint32_t)cells->x < rs->cols)
    cells->cell = &rs->cells[(size_t)cells->y * rs->cols + (size_t)cells->x];
  else
    cells->cell = nullptr;
}

// The state starts zeroed: no cells, 0 by 0 and not populated, so all content comes from the first
// update. The size fields are set here because COLORS and CURSOR can be queried before that.
extern "C" GhosttyResult ghostty_render_state_new(const GhosttyAllocator *allocator,
                                                  GhosttyRenderState *state) {
  (void)allocator;
  if (!state) return GHOSTTY_INVALID_VALUE;
  GhosttyRenderStateImpl *rs = (GhosttyRenderStateImpl *)calloc(1, sizeof(*rs));
  if (!rs) return GHOSTTY_OUT_OF_MEMORY;
  rs->colors.size = sizeof(rs->colors);
  rs->cursor.size = sizeof(rs->cursor);
  *state = rs;
  return GHOSTTY_SUCCESS;
}

// Releases the cells and the rows with their extras. It relies on rs->rows still being the count
// rowv was allocated with, so a resize must call it before storing the new size. Bumping layout
// makes row cells drop their pointer into the freed array.
static void rs_free_rows(GhosttyRenderStateImpl *rs) {
  if (rs->rowv)
    for (uint32_t y = 0; y < rs->rows; y++) free(rs->rowv[y].extras);
  free(rs->rowv);
  free(rs->cells);
  rs->rowv = nullptr;
  rs->cells = nullptr;
  rs->layout++;
}

// Iterators and row cells attached to this state are not told, so they must not be read
// afterwards; freeing them is still the caller's job.
extern "C" void ghostty_render_state_free(GhosttyRenderState rs) {
  if (!rs) return;
  rs_free_rows(rs);
  free(rs->styles);
  free(rs);
}

// Rebuilds viewport row y from row `logical` of the grid. Each cell gets its base code point in
// place, while the rest of its cluster is appended to the row's shared list, so the copy no longer
// needs the grid's cluster pool.
static void copy_row(GhosttyRenderStateImpl *rs, const Grid *g, uint32_t y,
                     uint32_t logical) {
  RsCell *dst = rs->cells + (size_t)y * rs->cols;
  RsRow *row = &rs->rowv[y];
  row->nextras = 0;
  row->dirty = true;
  row->styled = false;
  uint32_t slot = grid_slot(g, logical);
  // Only these three flags are carried over; dirtiness is tracked in the row's own field.
  row->flags = g->rflags[slot] & (ROW_WRAP | ROW_WRAP_CONT | ROW_GRAPHEME);
  const Cell *src = g->cells + (size_t)slot * g->cols;
  // Cells past the stored length of the grid row are not read; the end of the function zeroes them
  // here.
  uint32_t n = g->rlen[slot];
  if (n > rs->cols) n = rs->cols;
  for (uint32_t x = 0; x < n; x++) {
    Cell c = src[x];
    RsCell *d = &dst[x];
    d->gcount = 0;
    d->gfirst = 0;
    uint32_t bits = c.bits;
    if (bits & CELL_GRAPHEME) {
      const uint32_t *cps;
      uint32_t cnt;
      // U+FFFD, the replacement character, stands in when the cluster can't be found in the pool.
      uint32_t base = 0xFFFD;
      if (pool_cluster(g, c, &cps, &cnt)) {
        base = cps[0];
        // The first code point goes into raw, so only the others count as extra: a cluster of 3
        // adds 2 to the list.
        uint32_t extra = cnt - 1;
        if (row->nextras + extra > row->cap) {
          // Grows by doubling until the cluster fits: cap 64 with 60 used and 10 more needed
          // becomes 128.
          uint32_t ncap = row->cap ? row->cap * 2 : 64;
          while (ncap < row->nextras + extra) ncap *= 2;
          uint32_t *ne = (uint32_t *)realloc(row->extras, ncap * sizeof(uint32_t));
          if (ne) {
            row->extras = ne;
            row->cap = ncap;
          } else {
            // Without memory for the list the cell keeps its base character and loses only the
            // rest of the cluster.
            extra = 0;
          }
        }
        if (extra) {
          memcpy(row->extras + row->nextras, cps + 1, extra * sizeof(uint32_t));
          // An index and not a pointer, because a later cell in the same row may make realloc move
          // the list.
          d->gfirst = row->nextras;
          d->gcount = (uint16_t)extra;
          row->nextras += extra;
        }
      }
      // For a cluster cell the code point field doesn't hold the character itself, so it is
      // replaced by the base found above; the other bits stay.
      bits = (bits & ~CELL_CP_MASK) | (base & CELL_CP_MASK);
    }
    if (c.style) {
      // Marks the cell as styled in the public value too. An otherwise plain 'A' (0x41) with style
      // id 3 ends up as raw 0x0000000302000041.
      bits |= 1u << 25;
      row->styled = true;
    }
    d->raw = (uint64_t)bits | ((uint64_t)c.style << 32);
  }
  // Zeroed cells have code point 0 and style id 0, which the getters report as no text and no
  // styling. It also wipes what a longer earlier row left behind.
  if (n < rs->cols) memset(dst + n, 0, (size_t)(rs->cols - n) * sizeof(RsCell));
}

// Brings the copy up to date with the terminal's active screen. It first decides whether
// everything must be copied, then syncs styles, copies rows and records what it has seen, and last
// refreshes colours and cursor, which are redone on every call.
extern "C" GhosttyResult ghostty_render_state_update(GhosttyRenderState rs, GhosttyTerminal t) {
  if (!rs || !t) return GHOSTTY_INVALID_VALUE;
  const Grid *g = &t->screens[t->active].grid;
  // Row dirty flags only describe changes since they were last cleared, so they are not enough for
  // a first update, another terminal, or a change the terminal marks as complete.
  bool full = t->full_dirty || rs->last_term != t || !rs->populated;
  if (rs->cols != t->cols || rs->rows != t->rows) {
    rs_free_rows(rs);
    rs->cells = (RsCell *)calloc((size_t)t->cols * t->rows, sizeof(RsCell));
    rs->rowv = (RsRow *)calloc(t->rows, sizeof(RsRow));
    if (!rs->cells || !rs->rowv) {
      rs_free_rows(rs);
      rs->cols = rs->rows = 0;
      return GHOSTTY_OUT_OF_MEMORY;
    }
    rs->cols = t->cols;
    rs->rows = t->rows;
    full = true;
  }
  uint32_t top = term_viewport_top(t);
  // With 100 rows pruned and top at 20 this is 120. If 5 more are pruned and top drops to 15 it is
  // still 120: the same rows are on view and no full copy is needed.
  uint64_t abs_top = g->pruned + top;
  if (abs_top != rs->seen_abs_top || t->active != rs->seen_screen) full = true;
  // Rows copied before a collection of the style table hold ids of the old table.
  if (t->styles.epoch != rs->styles_epoch) full = true;
  // Must come after the epoch comparison above, since it overwrites styles_epoch.
  if (!rs_sync_styles(rs, t)) return GHOSTTY_OUT_OF_MEMORY;

  bool any = false;
  if (full || t->generation != rs->seen_generation) {
    for (uint32_t y = 0; y < rs->rows; y++) {
      uint32_t logical = top + y;
      if (logical >= g->count) continue;
      uint8_t *rf = &g->rflags[grid_slot(g, logical)];
      // The row's flag is cleared once the row is copied, so the next update skips it unless the
      // terminal marks it again.
      if (full || (*rf & ROW_DIRTY)) {
        copy_row(rs, g, y, logical);
        *rf &= (uint8_t)~ROW_DIRTY;
        any = true;
      }
    }
  }
  // FULL replaces any level, while PARTIAL only replaces FALSE. A full change followed by a small
  // one before the next clean therefore still reads as FULL.
  if (full)
    rs->dirty = GHOSTTY_RENDER_STATE_DIRTY_FULL;
  else if (any && rs->dirty == GHOSTTY_RENDER_STATE_DIRTY_FALSE)
    rs->dirty = GHOSTTY_RENDER_STATE_DIRTY_PARTIAL;
  t->full_dirty = false;
  rs->seen_generation = t->generation;
  rs->seen_abs_top = abs_top;
  rs->seen_screen = t->active;
  rs->last_term = t;
  rs->populated = true;

  // Colours.
  GhosttyRenderStateColors *c = &rs->colors;
  Rgb fg = term_effective_fg(t), bg = term_effective_bg(t);
  c->size = sizeof(*c);
  c->foreground = GhosttyColorRgb{fg.r, fg.g, fg.b};
  c->background = GhosttyColorRgb{bg.r, bg.g, bg.b};
  c->cursor_has_value = t->has_cursor_override || t->has_cursor_default;
  // An override wins over the default. When neither is set, cursor_has_value is false and the
  // colour copied here carries no meaning.
  Rgb cc = t->has_cursor_override ? t->cursor_override : t->cursor_default;
  c->cursor = GhosttyColorRgb{cc.r, cc.g, cc.b};
  for (int i = 0; i < 256; i++) c->palette[i] = GhosttyColorRgb{t->palette[i].r, t->palette[i].g, t->palette[i].b};

  // Cursor.
  const Screen *sc = &t->screens[t->active];
  GhosttyRenderStateCursor *cur = &rs->cursor;
  memset(cur, 0, sizeof(*cur));
  cur->size = sizeof(*cur);
  uint32_t cl = g->count - g->rows + sc->cursor.y;
  if (cl >= top && cl < top + g->rows) {
    cur->viewport_has_value = true;
    cur->viewport_x = sc->cursor.x;
    cur->viewport_y = (uint16_t)(cl - top);
    const Cell *row = grid_row(g, cl);
    // The column is checked first, since a cursor at or past the last column must not index the
    // row.
    cur->wide_tail = sc->cursor.x < g->cols && cell_wide(row[sc->cursor.x]) == WIDE_SPACER_TAIL;
  }
  cur->visible = term_mode(t, M_DECTCEM);
  cur->blinking = term_mode(t, M_CURSOR_BLINK);
  cur->password_input = false;
  cur->visual_style = (GhosttyRenderStateCursorVisualStyle)t->cursor_shape;
  return GHOSTTY_SUCCESS;
}

// Called once a frame is drawn. Both levels are reset here: the state's and that of each row.
extern "C" GhosttyResult ghostty_render_state_clean(GhosttyRenderState rs) {
  if (!rs) return GHOSTTY_INVALID_VALUE;
  rs->dirty = GHOSTTY_RENDER_STATE_DIRTY_FALSE;
  if (rs->rowv)
    for (uint32_t y = 0; y < rs->rows; y++) rs->rowv[y].dirty = false;
  return GHOSTTY_SUCCESS;
}

// Copies a struct that begins with a size_t size, up to the size the caller declared, so a caller
// built with a shorter struct gets just the fields it knows. With an 8-byte size_t, a declared 24
// and a full size of 40, bytes 8 to 23 are written. The caller's own size field is left alone.
static GhosttyResult copy_sized(void *out, const void *src, size_t full) {
  size_t want = *(const size_t *)out;
  if (want < sizeof(size_t)) return GHOSTTY_INVALID_VALUE;
  size_t n = want < full ? want : full;
  memcpy((uint8_t *)out + sizeof(size_t), (const uint8_t *)src + sizeof(size_t), n - sizeof(size_t));
  return GHOSTTY_SUCCESS;
}

// The query decides what type out must point to. Values come from the last update; nothing here
// reads the terminal.
extern "C" GhosttyResult ghostty_render_state_get(GhosttyRenderState rs, GhosttyRenderStateData data,
                                                  void *out) {
  if (!rs || !out) return GHOSTTY_INVALID_VALUE;
  switch (data) {
  case GHOSTTY_RENDER_STATE_DATA_COLS:
    *(uint16_t *)out = rs->cols;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_ROWS:
    *(uint16_t *)out = rs->rows;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_DIRTY:
    *(GhosttyRenderStateDirty *)out = rs->dirty;
    return GHOSTTY_SUCCESS;
  // Here out is read and not written: it points to a handle the caller has already created, which
  // is attached and put before the first row.
  case GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR: {
    GhosttyRenderStateRowIteratorImpl *it = *(GhosttyRenderStateRowIterator *)out;
    if (!it) return GHOSTTY_INVALID_VALUE;
    it->rs = rs;
    it->y = -1;
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_RENDER_STATE_DATA_COLOR_BACKGROUND:
    *(GhosttyColorRgb *)out = rs->colors.background;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_COLOR_FOREGROUND:
    *(GhosttyColorRgb *)out = rs->colors.foreground;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_COLOR_CURSOR:
    // An unset cursor colour is reported as INVALID_VALUE, unlike the viewport position queries
    // below, which answer NO_VALUE.
    if (!rs->colors.cursor_has_value) return GHOSTTY_INVALID_VALUE;
    *(GhosttyColorRgb *)out = rs->colors.cursor;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_COLOR_CURSOR_HAS_VALUE:
    *(bool *)out = rs->colors.cursor_has_value;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_COLOR_PALETTE:
    memcpy(out, rs->colors.palette, sizeof(rs->colors.palette));
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VISUAL_STYLE:
    *(GhosttyRenderStateCursorVisualStyle *)out = rs->cursor.visual_style;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VISIBLE:
    *(bool *)out = rs->cursor.visible;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_BLINKING:
    *(bool *)out = rs->cursor.blinking;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_PASSWORD_INPUT:
    *(bool *)out = false;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_HAS_VALUE:
    *(bool *)out = rs->cursor.viewport_has_value;
    return GHOSTTY_SUCCESS;
  // The position has a meaning only while the cursor's row is inside the viewport; scrolled out of
  // view, this and the next two queries give NO_VALUE.
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_X:
    if (!rs->cursor.viewport_has_value) return GHOSTTY_NO_VALUE;
    *(uint16_t *)out = rs->cursor.viewport_x;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_Y:
    if (!rs->cursor.viewport_has_value) return GHOSTTY_NO_VALUE;
    *(uint16_t *)out = rs->cursor.viewport_y;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_WIDE_TAIL:
    if (!rs->cursor.viewport_has_value) return GHOSTTY_NO_VALUE;
    *(bool *)out = rs->cursor.wide_tail;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_DATA_CURSOR:
    return copy_sized(out, &rs->cursor, sizeof(rs->cursor));
  case GHOSTTY_RENDER_STATE_DATA_COLORS:
    return copy_sized(out, &rs->colors, sizeof(rs->colors));
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

extern "C" GhosttyResult ghostty_render_state_set(GhosttyRenderState rs, GhosttyRenderStateOption option,
                                                  const void *value) {
  if (!rs || !value) return GHOSTTY_INVALID_VALUE;
  if (option == GHOSTTY_RENDER_STATE_OPTION_DIRTY) {
    // The value is read as an int and checked before the cast, so the state never holds a level
    // outside 0 to 2. Row flags are not touched.
    int v = *(const int *)value;
    if (v < 0 || v > 2) return GHOSTTY_INVALID_VALUE;
    rs->dirty = (GhosttyRenderStateDirty)v;
    return GHOSTTY_SUCCESS;
  }
  return GHOSTTY_INVALID_VALUE;
}

// ---- row iterator ------------------------------------------------------------------------------

extern "C" GhosttyResult ghostty_render_state_row_iterator_new(const GhosttyAllocator *allocator,
                                                               GhosttyRenderStateRowIterator *out) {
  (void)allocator;
  if (!out) return GHOSTTY_INVALID_VALUE;
  *out = (GhosttyRenderStateRowIteratorImpl *)calloc(1, sizeof(GhosttyRenderStateRowIteratorImpl));
  return *out ? GHOSTTY_SUCCESS : GHOSTTY_OUT_OF_MEMORY;
}

extern "C" void ghostty_render_state_row_iterator_free(GhosttyRenderStateRowIterator it) { free(it); }

// Must be called once before the first row can be read. In a state of 24 rows it stops when y is
// 23, parks y at 24 and returns false from then on.
extern "C" bool ghostty_render_state_row_iterator_next(GhosttyRenderStateRowIterator it) {
  if (!it || !it->rs) return false;
  if (it->y + 1 >= (int32_t)it->rs->rows) {
    it->y = it->rs->rows;
    return false;
  }
  it->y++;
  return true;
}

// Guards row access: false before the first next, after the end, and when a resize has left fewer
// rows than the iterator's position.
static bool it_valid(GhosttyRenderStateRowIteratorImpl *it) {
  return it && it->rs && it->rs->rowv && it->y >= 0 && it->y < (int32_t)it->rs->rows;
}

extern "C" GhosttyResult ghostty_render_state_row_get(GhosttyRenderStateRowIterator it,
                                                      GhosttyRenderStateRowData data, void *out) {
  if (!it_valid(it) || !out) return GHOSTTY_INVALID_VALUE;
  RsRow *row = &it->rs->rowv[it->y];
  switch (data) {
  case GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY:
    *(bool *)out = row->dirty;
    return GHOSTTY_SUCCESS;
  // Row flags fill the low 8 bits and bit 8 tells whether any cell in the row has a style.
  case GHOSTTY_RENDER_STATE_ROW_DATA_RAW:
    *(uint64_t *)out = (uint64_t)row->flags | ((uint64_t)row->styled << 8);
    return GHOSTTY_SUCCESS;
  // As with the row iterator, out holds an existing handle. It is bound to this row and put before
  // its first cell, so next or select must follow before a get.
  case GHOSTTY_RENDER_STATE_ROW_DATA_CELLS: {
    GhosttyRenderStateRowCellsImpl *cells = *(GhosttyRenderStateRowCells *)out;
    if (!cells) return GHOSTTY_INVALID_VALUE;
    cells->rs = it->rs;
    cells->y = it->y;
    cells->x = -1;
    cells->cell = nullptr;
    cells->layout = it->rs->layout;
    return GHOSTTY_SUCCESS;
  }
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

extern "C" GhosttyResult ghostty_render_state_row_set(GhosttyRenderStateRowIterator it,
                                                      GhosttyRenderStateRowOption option,
                                                      const void *value) {
  if (!it_valid(it) || !value) return GHOSTTY_INVALID_VALUE;
  if (option != GHOSTTY_RENDER_STATE_ROW_OPTION_DIRTY) return GHOSTTY_INVALID_VALUE;
  it->rs->rowv[it->y].dirty = *(const bool *)value;
  return GHOSTTY_SUCCESS;
}

// ---- row cells ---------------------------------------------------------------------------------

extern "C" GhosttyResult ghostty_render_state_row_cells_new(const GhosttyAllocator *allocator,
                                                            GhosttyRenderStateRowCells *out) {
  (void)allocator;
  if (!out) return GHOSTTY_INVALID_VALUE;
  *out = (GhosttyRenderStateRowCellsImpl *)calloc(1, sizeof(GhosttyRenderStateRowCellsImpl));
  return *out ? GHOSTTY_SUCCESS : GHOSTTY_OUT_OF_MEMORY;
}

extern "C" void ghostty_render_state_row_cells_free(GhosttyRenderStateRowCells cells) { free(cells); }

// Steps to the next cell. At the end it drops the pointer, so a get after the loop fails instead
// of repeating the last cell.
extern "C" bool ghostty_render_state_row_cells_next(GhosttyRenderStateRowCells cells) {
  if (!cells || !cells->rs || cells->y < 0 || cells->y >= (int32_t)cells->rs->rows) return false;
  if (cells->x + 1 >= (int32_t)cells->rs->cols) {
    cells->x = cells->rs->cols;
    cells->cell = nullptr;
    return false;
  }
  cells->x++;
  cells_point(cells);
  return true;
}

// Jumps straight to a column; a following next continues from there with x + 1.
extern "C" GhosttyResult ghostty_render_state_row_cells_select(GhosttyRenderStateRowCells cells,
                                                               uint16_t x) {
  if (!cells || !cells->rs || cells->y < 0 || cells->y >= (int32_t)cells->rs->rows ||
      x >= cells->rs->cols)
    return GHOSTTY_INVALID_VALUE;
  cells->x = x;
  cells_point(cells);
  return GHOSTTY_SUCCESS;
}

// Turns a style's colour into RGB. Tag 1 is an index into the palette copied at the last update;
// tag 2 holds the channels itself, so low bytes FF 80 00 give 255, 128, 0. Any other tag returns
// false, and the caller has to use its default colour.
static bool resolve(const GhosttyRenderStateImpl *rs, uint32_t c, GhosttyColorRgb *out) {
  if (color_tag(c) == 1) {
    *out = rs->colors.palette[c & 0xFF];
    return true;
  }
  if (color_tag(c) == 2) {
    *out = GhosttyColorRgb{(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
    return true;
  }
  return false;
}

// The UTF-8 text of a cell with extra code points or a non-ASCII base (kept out of the common
// path so that one needs no scratch buffer).
__attribute__((noinline)) static GhosttyResult cell_utf8(const RsRow *row, const RsCell *c, uint32_t base, GhosttyBuffer *b) {
  if (b->ptr && b->cap >= 4 * (1 + (size_t)c->gcount)) {  // room for the longest encoding
    size_t n = utf8_encode(b->ptr, base);
    for (uint32_t i = 0; i < c->gcount; i++) n += utf8_encode(b->ptr + n, row->extras[c->gfirst + i]);
    b->len = n;
    return GHOSTTY_SUCCESS;
  }
  // The buffer is small or absent, so the text is encoded here first to learn its true length. 'e'
  // plus U+0301 takes 3 bytes: it fits a 3-byte buffer though the quick path wants 8, and with 2
  // bytes the call reports 3 and OUT_OF_SPACE. A cell may have at most GRAPHEME_MAX_CPS extras for
  // tmp to hold them.
  uint8_t tmp[4 * (GRAPHEME_MAX_CPS + 1)];
  size_t n = utf8_encode(tmp, base);
  for (uint32_t i = 0; i < c->gcount; i++) n += utf8_encode(tmp + n, row->extras[c->gfirst + i]);
  if (!b->ptr || b->cap < n) {
    b->len = n;
    return GHOSTTY_OUT_OF_SPACE;
  }
  memcpy(b->ptr, tmp, n);
  b->len = n;
  return GHOSTTY_SUCCESS;
}

// Reads the cell that next or select chose. Fails while no cell is chosen, or when a resize has
// put the remembered position outside the state.
extern "C" GhosttyResult ghostty_render_state_row_cells_get(GhosttyRenderStateRowCells cells,
                                                            GhosttyRenderStateRowCellsData data,
                                                            void *out) {
  if (!cells || !out || !cells->rs) return GHOSTTY_INVALID_VALUE;
  const GhosttyRenderStateImpl *rs = cells->rs;
  // The pointer kept by select is the common case; after a new layout it is found again.
  if (cells->layout != rs->layout) cells_point(cells);
  const RsCell *c = cells->cell;
  if (!c) return GHOSTTY_INVALID_VALUE;
  uint32_t base = (uint32_t)c->raw & CELL_CP_MASK;
  switch (data) {
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW:
    *(uint64_t *)out = c->raw;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE: {
    GhosttyStyle *s = (GhosttyStyle *)out;
    // Size 0 is accepted as unset; a size smaller than the struct is refused, because the whole
    // struct gets filled.
    if (s->size && s->size < sizeof(GhosttyStyle)) return GHOSTTY_INVALID_VALUE;
    style_to_public(rs_style(rs, c), s);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN:
    *(uint32_t *)out = base ? 1u + c->gcount : 0u;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF: {
    // There is no capacity to check against, so out needs room for as many code points as
    // GRAPHEMES_LEN reports. An empty cell writes nothing.
    uint32_t *o = (uint32_t *)out;
    if (!base) return GHOSTTY_SUCCESS;
    o[0] = base;
    const RsRow *row = &rs->rowv[cells->y];
    for (uint32_t i = 0; i < c->gcount; i++) o[1 + i] = row->extras[c->gfirst + i];
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR:
    // Fails when the style sets no background of its own; that is the normal case for plain text,
    // and the renderer then draws its default.
    return resolve(rs, rs_style(rs, c).bg, (GhosttyColorRgb *)out) ? GHOSTTY_SUCCESS : GHOSTTY_INVALID_VALUE;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR:
    return resolve(rs, rs_style(rs, c).fg, (GhosttyColorRgb *)out) ? GHOSTTY_SUCCESS : GHOSTTY_INVALID_VALUE;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_SELECTED:
    *(bool *)out = false;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_HAS_STYLING:
    *(bool *)out = (c->raw >> 32) != 0;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8: {
    GhosttyBuffer *b = (GhosttyBuffer *)out;
    if (!base) {
      b->len = 0;
      return GHOSTTY_SUCCESS;
    }
    // Single ASCII characters skip the encoder. The length is stored before the space check, so a
    // call with a null pointer learns the size it needs.
    if (base < 0x80 && !c->gcount) {
      b->len = 1;
      if (!b->ptr || b->cap < 1) return GHOSTTY_OUT_OF_SPACE;
      b->ptr[0] = (uint8_t)base;
      return GHOSTTY_SUCCESS;
    }
    return cell_utf8(&rs->rowv[cells->y], c, base, b);
  }
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}
