// term_tracked.cpp: grid references, untracked (encoded positions, through which any cell of the
// history or the live screen is read) and tracked (owned handles that follow their cell through
// scrolling, pruning and reflow).
#include "terminal/term_reflow.h"
#include "terminal/term_gridref.h"
#include "ghostty/vt/terminal.h"
#include "ghostty/vt/style.h"

#include <stdlib.h>
#include <string.h>

// An owned handle, also a node of its terminal's doubly linked list t->tracked. abs counts pruned
// rows too, so a row's place in the grid is abs - grid.pruned and the handle needs no update when
// older rows are dropped. A handle that loses its cell gets valid = false but stays allocated
// until its owner frees it; term is null once the terminal has let go of it.
struct GhosttyTrackedGridRefImpl {
  Terminal *term;
  int screen;
  uint64_t abs;
  uint16_t x;
  bool valid;
  GhosttyTrackedGridRefImpl *span;  // the other end of the span this reference is tied into, or null
  GhosttyTrackedGridRefImpl *next;
  GhosttyTrackedGridRefImpl *prev;
};

// A null term means the handle is in no list, so there is nothing to undo. r->term keeps its old
// value here: the caller must link the handle again or free it.
static void unlink_ref(GhosttyTrackedGridRefImpl *r) {
  if (!r->term) return;
  if (r->prev)
    r->prev->next = r->next;
  else
    r->term->tracked = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

// Pushes at the head. The handle must be in no list already, since its old neighbours are not
// repaired here.
static void link_ref(Terminal *t, GhosttyTrackedGridRefImpl *r) {
  r->term = t;
  r->prev = nullptr;
  r->next = t->tracked;
  if (t->tracked) t->tracked->prev = r;
  t->tracked = r;
}

// Clears both ends, so that a partner never keeps a pointer to a handle about to be freed or tied
// elsewhere.
static void untie_span(GhosttyTrackedGridRefImpl *r) {
  if (r->span) r->span->span = nullptr;
  r->span = nullptr;
}

// Handles outlive their terminal: none is freed here, and their owners still free them. The null
// term makes later queries answer "no value" and unlink_ref do nothing. Span ties are left for
// untie_span.
void tracked_detach_all(Terminal *t) {
  GhosttyTrackedGridRefImpl *r = t->tracked;
  while (r) {
    // Read before the links are cleared below, or the walk would end at the first handle.
    GhosttyTrackedGridRefImpl *n = r->next;
    r->term = nullptr;
    r->valid = false;
    r->next = r->prev = nullptr;
    r = n;
  }
  t->tracked = nullptr;
}

void tracked_on_clear(Terminal *t, int screen) {
  if (screen == 0) return;  // history clears prune; live rows keep their references
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r; r = r->next)
    if (r->screen == screen) r->valid = false;
}

// A span is judged in reading order on its screen's grid: positions row x columns + column.
void tracked_on_erase(Terminal *t, int screen, uint64_t abs_from, uint32_t x_from, uint64_t abs_to, uint32_t x_to) {
  if (!t->tracked) return;
  uint64_t cols = t->screens[screen].grid.cols;
  // With 80 columns, row 10 column 5 is position 805. Both ends of the erased range are inclusive.
  uint64_t from = abs_from * cols + x_from, to = abs_to * cols + x_to;
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r; r = r->next) {
    GhosttyTrackedGridRefImpl *o = r->span;
    // Only tied pairs are affected; a lone reference keeps its value when its cell is erased. The
    // second end of a pair already dropped in this walk fails the valid test.
    if (!o || r->screen != screen || o->screen != screen || !r->valid || !o->valid) continue;
    uint64_t a = r->abs * cols + r->x, b = o->abs * cols + o->x;
    // The ends may have been tied in either reading order, so they are sorted before the
    // comparison.
    uint64_t lo = a < b ? a : b, hi = a < b ? b : a;
    // Inclusive overlap: a span over 805 to 815 is dropped by an erase starting at 815, but not by
    // one starting at 816.
    if (from <= hi && to >= lo) r->valid = o->valid = false;
  }
}

void tracked_on_reset(Terminal *t) {
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r; r = r->next)
    if (r->span) r->valid = false;
}

// Counts invalid handles as well, because tracked_collect gives each handle of the screen a slot,
// live or not.
uint32_t tracked_count(Terminal *t, int screen) {
  uint32_t n = 0;
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r; r = r->next)
    if (r->screen == screen) n++;
  return n;
}

// Slot i belongs to the i-th handle of this screen in list order. tracked_apply pairs them up by
// the same walk, so no handle may be linked, unlinked or moved to another screen between the two
// calls.
void tracked_collect(Terminal *t, int screen, ReflowPoint *out, uint32_t n) {
  const Grid *g = &t->screens[screen].grid;
  uint32_t i = 0;
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r && i < n; r = r->next) {
    if (r->screen != screen) continue;
    bool live = r->valid && r->abs >= g->pruned && r->abs < g->pruned + g->count;
    // UINT32_MAX marks a handle with no row in the grid. Otherwise, with 100 rows pruned, abs 130
    // becomes logical row 30.
    out[i].logical = live ? (uint32_t)(r->abs - g->pruned) : UINT32_MAX;
    out[i].x = r->x;
    i++;
  }
}

// new_logical is turned back into an absolute row with the grid's pruned count as it stands now,
// so the grid must already be in its new state when this runs.
void tracked_apply(Terminal *t, int screen, const ReflowPoint *pts, uint32_t n) {
  const Grid *g = &t->screens[screen].grid;
  uint32_t i = 0;
  for (GhosttyTrackedGridRefImpl *r = t->tracked; r && i < n; r = r->next) {
    if (r->screen != screen) continue;
    if (pts[i].mapped && pts[i].logical != UINT32_MAX) {
      r->abs = g->pruned + pts[i].new_logical;
      r->x = pts[i].new_x;
    } else {
      // Reached both by points that were not mapped and by handles that had no row when collected.
      r->valid = false;
    }
    i++;
  }
}

// ---- points and untracked references -----------------------------------------------------------

bool term_point_to_logical(Terminal *t, GhosttyPoint p, uint32_t *logical, uint16_t *x) {
  const Grid *g = term_grid(t);
  uint32_t px = p.value.coordinate.x, py = p.value.coordinate.y;
  if (px >= g->cols) return false;
  // The number of history rows, which is also the logical row of the first live one. With count
  // 124 and rows 24 it is 100, so active y 3 is logical row 103.
  uint32_t active_top = g->count - g->rows;
  uint64_t l;
  switch (p.tag) {
  case GHOSTTY_POINT_TAG_ACTIVE:
    if (py >= g->rows) return false;
    l = (uint64_t)active_top + py;
    break;
  case GHOSTTY_POINT_TAG_VIEWPORT:
    if (py >= g->rows) return false;
    l = (uint64_t)term_viewport_top(t) + py;
    break;
  case GHOSTTY_POINT_TAG_SCREEN:
    if (py >= g->count) return false;
    l = py;
    break;
  case GHOSTTY_POINT_TAG_HISTORY:
    // With no history active_top is 0 and every y is refused.
    if (py >= active_top) return false;
    l = py;
    break;
  default:
    return false;
  }
  *logical = (uint32_t)l;
  *x = (uint16_t)px;
  return true;
}

// The inverse of term_point_to_logical for rows of the active screen. A row that exists but lies
// outside the tag's region gives false, and *y is then left unwritten.
bool term_logical_to_point(Terminal *t, uint32_t logical, GhosttyPointTag tag, uint32_t *y) {
  const Grid *g = term_grid(t);
  uint32_t active_top = g->count - g->rows;
  switch (tag) {
  case GHOSTTY_POINT_TAG_ACTIVE:
    if (logical < active_top || logical >= g->count) return false;
    *y = logical - active_top;
    return true;
  case GHOSTTY_POINT_TAG_VIEWPORT: {
    uint32_t top = term_viewport_top(t);
    if (logical < top || logical >= top + g->rows) return false;
    *y = logical - top;
    return true;
  }
  case GHOSTTY_POINT_TAG_SCREEN:
    if (logical >= g->count) return false;
    *y = logical;
    return true;
  case GHOSTTY_POINT_TAG_HISTORY:
    if (logical >= active_top) return false;
    *y = logical;
    return true;
  default:
    return false;
  }
}

void gridref_encode(GhosttyGridRef *out, int screen, uint64_t abs, uint16_t x) {
  out->size = sizeof(GhosttyGridRef);
  // node is a packed number, not an address to follow: the screen in bit 0, the row plus one above
  // it. Row 5 of screen 1 gives (6 << 1) | 1 = 13. The plus one keeps row 0 of screen 0 from
  // encoding as null, which gridref_decode refuses.
  out->node = (void *)(uintptr_t)(((abs + 1) << 1) | (uint64_t)(screen & 1));
  out->x = x;
  out->y = 0;
}

// Only unpacks. Whether the row and column still exist is for the caller to check against the
// grid.
bool gridref_decode(const GhosttyGridRef *ref, int *screen, uint64_t *abs, uint16_t *x) {
  if (!ref || !ref->node) return false;
  uint64_t v = (uint64_t)(uintptr_t)ref->node;
  *screen = (int)(v & 1);
  *abs = (v >> 1) - 1;
  *x = ref->x;
  return true;
}

extern "C" GhosttyResult ghostty_terminal_grid_ref(GhosttyTerminal t, GhosttyPoint point,
                                                   GhosttyGridRef *out_ref) {
  if (!t) return GHOSTTY_INVALID_VALUE;
  uint32_t l;
  uint16_t x;
  if (!term_point_to_logical(t, point, &l, &x)) return GHOSTTY_INVALID_VALUE;
  // A null out_ref turns the call into a test of whether the point exists.
  if (out_ref) gridref_encode(out_ref, t->active, term_grid(t)->pruned + l, x);
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_terminal_point_from_grid_ref(GhosttyTerminal t,
                                                              const GhosttyGridRef *ref,
                                                              GhosttyPointTag tag,
                                                              GhosttyPointCoordinate *out) {
  if (!t || !ref) return GHOSTTY_INVALID_VALUE;
  int screen;
  uint64_t abs;
  uint16_t x;
  if (!gridref_decode(ref, &screen, &abs, &x)) return GHOSTTY_INVALID_VALUE;
  // term_logical_to_point works on the active grid, so a row of the other screen has no point to
  // give.
  if (screen != t->active) return GHOSTTY_NO_VALUE;
  const Grid *g = term_grid(t);
  // The reference may be older than the grid's present state: its row may have been pruned, or its
  // column may lie past a narrower width.
  if (abs < g->pruned || abs >= g->pruned + g->count || x >= g->cols) return GHOSTTY_NO_VALUE;
  uint32_t y;
  if (!term_logical_to_point(t, (uint32_t)(abs - g->pruned), tag, &y)) return GHOSTTY_NO_VALUE;
  if (out) {
    out->x = x;
    out->y = y;
  }
  return GHOSTTY_SUCCESS;
}

// ---- the cells untracked references name -------------------------------------------------------

void style_to_public(const Style &s, GhosttyStyle *out);

// The cell a current reference names, anywhere in its screen's history or live rows, and the grid
// that holds it (whose pool keeps its cluster); null when that row is gone.
static const Cell *gridref_cell(Terminal *t, const GhosttyGridRef *ref, const Grid **grid) {
  int screen;
  uint64_t abs;
  uint16_t x;
  if (!t || !gridref_decode(ref, &screen, &abs, &x)) return nullptr;
  const Screen *sc = &t->screens[screen];
  const Grid *g = &sc->grid;
  // Unlike the conversion to a point, this reads either screen, active or not, as long as it is
  // allocated.
  if (!sc->allocated || abs < g->pruned || abs >= g->pruned + g->count || x >= g->cols) return nullptr;
  *grid = g;
  return grid_row(g, (uint32_t)(abs - g->pruned)) + x;
}

// The cell as the render state hands it out (see ghostty_cell_get): a cluster's base code point in
// place of its pool offset.
extern "C" GhosttyResult ghostty_terminal_grid_ref_cell(GhosttyTerminal t, const GhosttyGridRef *ref,
                                                        GhosttyCell *out_cell) {
  if (!t || !ref || !out_cell) return GHOSTTY_INVALID_VALUE;
  const Grid *g = nullptr;
  const Cell *c = gridref_cell(t, ref, &g);
  if (!c) return GHOSTTY_NO_VALUE;
  uint32_t bits = c->bits;
  if (bits & CELL_GRAPHEME) bits = (bits & ~CELL_CP_MASK) | (cell_base_cp(g, *c) & CELL_CP_MASK);
  // Bit 25 says that the style id is not 0, the default; the id itself goes in the upper 32 bits.
  if (c->style) bits |= 1u << 25;
  *out_cell = (uint64_t)bits | ((uint64_t)c->style << 32);
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_terminal_grid_ref_graphemes(GhosttyTerminal t, const GhosttyGridRef *ref,
                                                             uint32_t *buf, size_t buf_len,
                                                             size_t *out_len) {
  if (!t || !ref || !out_len) return GHOSTTY_INVALID_VALUE;
  const Grid *g = nullptr;
  const Cell *c = gridref_cell(t, ref, &g);
  if (!c) return GHOSTTY_NO_VALUE;
  const uint32_t *cps = nullptr;
  uint32_t n = 0, base = 0;
  uint32_t wide = cell_wide(*c);
  if (wide == WIDE_SPACER_TAIL || wide == WIDE_SPACER_HEAD) {
    n = 0;  // a wide character's second half or its placeholder at a row's end holds no text
  } else if (!(c->bits & CELL_GRAPHEME) || !pool_cluster(g, *c, &cps, &n)) {
    // A cell without a cluster, or whose cluster cannot be had from the pool, falls back to its
    // base code point. cps then points at the local base, which lives until the copy below; a base
    // of 0 means no text.
    base = cell_base_cp(g, *c);
    cps = &base;
    n = base ? 1 : 0;
  }
  *out_len = n;
  // *out_len is already set, so a caller can pass a zero buf_len to learn the size needed and call
  // again. An empty cell succeeds even with a null buf.
  if (n > buf_len || (n && !buf)) return GHOSTTY_OUT_OF_SPACE;
  if (n) memcpy(buf, cps, (size_t)n * sizeof(uint32_t));
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_terminal_grid_ref_style(GhosttyTerminal t, const GhosttyGridRef *ref,
                                                         GhosttyStyle *out_style) {
  if (!t || !ref || !out_style) return GHOSTTY_INVALID_VALUE;
  // A size of 0 is accepted as unset; any other must cover the whole struct that will be written.
  if (out_style->size && out_style->size < sizeof(GhosttyStyle)) return GHOSTTY_INVALID_VALUE;
  const Grid *g = nullptr;
  const Cell *c = gridref_cell(t, ref, &g);
  if (!c) return GHOSTTY_NO_VALUE;
  // An id beyond the table reads as the default style.
  style_to_public(c->style < t->styles.count ? t->styles.items[c->style] : Style{}, out_style);
  return GHOSTTY_SUCCESS;
}

// ---- tracked references ------------------------------------------------------------------------

extern "C" GhosttyResult ghostty_terminal_grid_ref_track(GhosttyTerminal t, GhosttyPoint point,
                                                         GhosttyTrackedGridRef *out_ref) {
  if (!out_ref) return GHOSTTY_INVALID_VALUE;
  *out_ref = nullptr;
  if (!t) return GHOSTTY_INVALID_VALUE;
  uint32_t l;
  uint16_t x;
  if (!term_point_to_logical(t, point, &l, &x)) return GHOSTTY_INVALID_VALUE;
  // calloc leaves span null, so a new handle starts untied. The caller owns it and releases it
  // with ghostty_tracked_grid_ref_free.
  GhosttyTrackedGridRefImpl *r = (GhosttyTrackedGridRefImpl *)calloc(1, sizeof(*r));
  if (!r) return GHOSTTY_OUT_OF_MEMORY;
  r->screen = t->active;
  r->abs = term_grid(t)->pruned + l;
  r->x = x;
  r->valid = true;
  link_ref(t, r);
  *out_ref = r;
  return GHOSTTY_SUCCESS;
}

// Works after the terminal is gone too: untie_span needs no terminal, and unlink_ref returns at
// once on a null term.
extern "C" void ghostty_tracked_grid_ref_free(GhosttyTrackedGridRef r) {
  if (!r) return;
  untie_span(r);
  unlink_ref(r);
  free(r);
}

// valid alone is not enough, because pruning can pass a row without the handle being marked. With
// pruned 50 and count 30, only abs 50 to 79 are live.
static bool tracked_live(GhosttyTrackedGridRefImpl *r, uint32_t *logical) {
  if (!r || !r->term || !r->valid) return false;
  Screen *sc = &r->term->screens[r->screen];
  if (!sc->allocated) return false;
  const Grid *g = &sc->grid;
  if (r->abs < g->pruned || r->abs >= g->pruned + g->count || r->x >= g->cols) return false;
  *logical = (uint32_t)(r->abs - g->pruned);
  return true;
}

extern "C" bool ghostty_tracked_grid_ref_has_value(GhosttyTrackedGridRef r) {
  uint32_t l;
  return tracked_live(r, &l);
}

extern "C" GhosttyResult ghostty_tracked_grid_ref_point(GhosttyTrackedGridRef r, GhosttyPointTag tag,
                                                        GhosttyPointCoordinate *out) {
  if (!r) return GHOSTTY_INVALID_VALUE;
  uint32_t l;
  if (!tracked_live(r, &l)) return GHOSTTY_NO_VALUE;
  // A handle on the inactive screen still has a value, but no point until its screen is active
  // again.
  if (r->screen != r->term->active) return GHOSTTY_NO_VALUE;
  uint32_t y;
  if (!term_logical_to_point(r->term, l, tag, &y)) return GHOSTTY_NO_VALUE;
  if (out) {
    out->x = r->x;
    out->y = y;
  }
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_tracked_grid_ref_set(GhosttyTrackedGridRef r, GhosttyTerminal t,
                                                      GhosttyPoint point) {
  if (!r || !t) return GHOSTTY_INVALID_VALUE;
  uint32_t l;
  uint16_t x;
  // Resolved before anything is changed, so a bad point leaves the handle where it was.
  if (!term_point_to_logical(t, point, &l, &x)) return GHOSTTY_INVALID_VALUE;
  // Must run while r->term and the links still describe the old list. For a detached handle it
  // does nothing, which lets such a handle be placed in a live terminal.
  unlink_ref(r);
  r->screen = t->active;
  r->abs = term_grid(t)->pruned + l;
  r->x = x;
  r->valid = true;
  link_ref(t, r);
  return GHOSTTY_SUCCESS;
}

// The result is a fixed position that needs no freeing and no longer follows the cell through a
// reflow.
extern "C" GhosttyResult ghostty_tracked_grid_ref_snapshot(GhosttyTrackedGridRef r,
                                                           GhosttyGridRef *out) {
  if (!r || !out) return GHOSTTY_INVALID_VALUE;
  uint32_t l;
  if (!tracked_live(r, &l)) return GHOSTTY_NO_VALUE;
  gridref_encode(out, r->screen, r->abs, r->x);
  return GHOSTTY_SUCCESS;
}

// A null end only dissolves the tie start has.
extern "C" GhosttyResult ghostty_tracked_grid_ref_span(GhosttyTrackedGridRef start, GhosttyTrackedGridRef end) {
  if (!start || start == end) return GHOSTTY_INVALID_VALUE;
  // tracked_on_erase compares both ends as positions on one grid, so they must share a terminal
  // and a screen.
  if (end && (!start->term || start->term != end->term || start->screen != end->screen)) return GHOSTTY_INVALID_VALUE;
  // Former partners are released first, which keeps ties mutual: if A is tied to B and then to C,
  // B ends up with no partner.
  untie_span(start);
  if (end) {
    untie_span(end);
    start->span = end;
    end->span = start;
  }
  return GHOSTTY_SUCCESS;
}
