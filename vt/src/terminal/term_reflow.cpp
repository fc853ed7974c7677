// term_reflow.cpp: resizing. The primary screen re-wraps soft-wrapped lines to the new width
// (carrying the cursor, the saved cursor, the viewport and tracked references along); the
// alternate screen is cut or padded.
#include "terminal/term_ops.h"
#include "terminal/term_reflow.h"

#include <stdlib.h>

static bool cell_blank(Cell c) { return c.bits == 0 && c.style == 0; }

static bool row_blank(const Grid *g, uint32_t logical) {
  const Cell *row = grid_row(g, logical);
  uint32_t n = g->rlen[grid_slot(g, logical)];
  for (uint32_t x = 0; x < n; x++)
    if (!cell_blank(row[x])) return false;
  return true;
}

struct LineBuf {
  Cell *cells;
  uint32_t len, cap;
};

static bool line_push(LineBuf *b, Cell c) {
  if (b->len == b->cap) {
    uint32_t ncap = b->cap ? b->cap * 2 : 1024;
    Cell *nc = (Cell *)realloc(b->cells, (size_t)ncap * sizeof(Cell));
    if (!nc) return false;
    b->cells = nc;
    b->cap = ncap;
  }
  b->cells[b->len++] = c;
  return true;
}

bool reflow_grid(Grid *g, uint16_t new_cols, uint16_t new_rows, uint32_t max_history,
                 ReflowPoint *points, uint32_t npoints, uint32_t keep_through_logical) {
  const uint32_t old_cols = g->cols;
  // Last logical row to keep: trailing blank rows below `keep_through_logical` are dropped.
  int64_t last = (int64_t)g->count - 1;
  while (last > (int64_t)keep_through_logical && row_blank(g, (uint32_t)last)) last--;

  // First pass: count the rows the re-wrapped content needs (so the new ring is sized once).
  // Second pass fills. Both walk the lines the same way through `emit`.
  Grid ng;
  memset(&ng, 0, sizeof(ng));
  ng.cols = new_cols;
  ng.rows = new_rows;
  ng.max_count = new_rows + max_history;

  LineBuf line = {};
  uint32_t *pt_off = points ? (uint32_t *)malloc(sizeof(uint32_t) * (npoints ? npoints : 1)) : nullptr;

  for (int pass = 0; pass < 2; pass++) {
    uint32_t out_row = 0;
    uint32_t r = 0;
    while ((int64_t)r <= last) {
      // Gather one logical line (rows joined by soft wraps).
      uint32_t first = r;
      uint32_t pad_from = UINT32_MAX;  // cells from here on are blanks kept for a point
      line.len = 0;
      // A line without wide characters is placed in whole runs (see below).
      bool line_simple = true, line_graphemes = false;
      for (uint32_t rr = r; (int64_t)rr <= last; rr++) {
        uint32_t slot = grid_slot(g, rr);
        const Cell *row = g->cells + (size_t)slot * old_cols;
        uint32_t n = g->rlen[slot];
        for (uint32_t x = 0; x < n; x++)
          if (row[x].bits & (CELL_WIDE_MASK | CELL_GRAPHEME)) {
            if (row[x].bits & CELL_WIDE_MASK) line_simple = false;
            else line_graphemes = true;
          }
        if (!(g->rflags[slot] & ROW_WRAP) || !line_simple) break;
      }
      for (uint32_t i = 0; i < npoints; i++) pt_off[i] = UINT32_MAX;
      for (;;) {
        const Cell *row = grid_row(g, r);
        uint8_t rf = *grid_rflags(g, r);
        bool wrapped = (rf & ROW_WRAP) && (int64_t)r < last;
        uint32_t n = wrapped ? old_cols : g->rlen[grid_slot(g, r)];
        if (wrapped && n > 0 && cell_wide(row[n - 1]) == WIDE_SPACER_HEAD) n--;
        if (!wrapped)
          while (n > 0 && cell_blank(row[n - 1])) n--;
        uint32_t base = line.len;
        if (!wrapped) pad_from = base + n;
        for (uint32_t i = 0; i < npoints; i++) {
          if (points[i].logical == r) {
            uint32_t x = points[i].x;
            if (!wrapped && x >= n) {
              // Keep blank cells up to a point past the content (the cursor's column).
              while (n <= x && n < old_cols) n++;
            }
            pt_off[i] = base + (x < n ? x : (n ? n - 1 : 0));
          }
        }
        if (pass == 1 || !line_simple) {
          for (uint32_t x = 0; x < n; x++) line_push(&line, row[x]);
        } else {
          line.len += n;  // counting pass: only the length matters for simple lines
        }
        r++;
        if (!wrapped) break;
      }
      (void)first;
      // Place the line into rows of the new width.
      uint32_t x = 0;
      uint32_t row_idx = out_row;
      Cell *dst = nullptr;
      uint8_t dst_flags = 0;
      auto open_row = [&](uint32_t idx, bool cont) {
        if (pass == 1) {
          dst = ng.cells + (size_t)idx * new_cols;
          ng.rflags[idx] = (uint8_t)(ROW_DIRTY | (cont ? ROW_WRAP_CONT : 0));
          dst_flags = ng.rflags[idx];
        }
      };
      open_row(row_idx, false);
      if (line_simple) {
        // Runs of narrow cells: copy row-sized pieces, place the points arithmetically.
        uint32_t content = pad_from < line.len ? pad_from : line.len;
        uint32_t i = 0;
        while (i < content) {
          if (x == new_cols) {
            if (pass == 1) ng.rflags[row_idx] |= ROW_WRAP;
            row_idx++;
            x = 0;
            open_row(row_idx, true);
          }
          uint32_t k = content - i < new_cols - x ? content - i : new_cols - x;
          if (pass == 1) {
            memcpy(dst + x, line.cells + i, (size_t)k * sizeof(Cell));
            if (line_graphemes) ng.rflags[row_idx] |= ROW_GRAPHEME;
            ng.rlen[row_idx] = (uint16_t)(x + k);
          }
          for (uint32_t q = 0; q < npoints; q++) {
            if (pt_off[q] != UINT32_MAX && pt_off[q] >= i && pt_off[q] < i + k) {
              points[q].new_logical = row_idx;
              points[q].new_x = (uint16_t)(x + pt_off[q] - i);
              points[q].mapped = true;
              points[q].clamped = false;
            }
          }
          i += k;
          x += k;
        }
        for (uint32_t q = 0; q < npoints; q++) {
          if (pt_off[q] != UINT32_MAX && pt_off[q] >= content) {
            uint32_t px = x + (pt_off[q] - content);
            points[q].new_logical = row_idx;
            points[q].mapped = true;
            points[q].clamped = px >= new_cols;
            points[q].new_x = (uint16_t)(px >= new_cols ? new_cols - 1 : px);
          }
        }
        out_row = row_idx + 1;
        continue;
      }
      for (uint32_t i = 0; i < line.len; i++) {
        Cell c = line.cells[i];
        uint32_t w = cell_wide(c) == WIDE_WIDE ? 2 : 1;
        if (cell_wide(c) == WIDE_SPACER_TAIL) continue;  // written with its head
        if (i >= pad_from && x + w > new_cols) {
          // Blank padding never opens a row: a point past the content stays at the edge.
          for (uint32_t k = 0; k < npoints; k++) {
            if (pt_off[k] != UINT32_MAX && pt_off[k] >= i) {
              points[k].new_logical = row_idx;
              points[k].new_x = (uint16_t)(new_cols - 1);
              points[k].mapped = true;
              points[k].clamped = true;
            }
          }
          break;
        }
        if (x + w > new_cols) {
          if (pass == 1) {
            if (w == 2 && x < new_cols) {
              dst[x] = Cell{(uint32_t)WIDE_SPACER_HEAD << CELL_WIDE_SHIFT, 0};
              ng.rlen[row_idx] = new_cols;
            }
            ng.rflags[row_idx] |= ROW_WRAP;
          }
          row_idx++;
          x = 0;
          open_row(row_idx, true);
          if (w > new_cols) w = 1;  // a width-1 terminal cannot hold a wide character
        }
        for (uint32_t k = 0; k < npoints; k++) {
          if (pt_off[k] == i || (w == 2 && pt_off[k] == i + 1)) {
            points[k].clamped = false;
            points[k].new_logical = row_idx;
            points[k].new_x = (uint16_t)(x + (pt_off[k] == i + 1 ? 1 : 0));
            points[k].mapped = true;
          }
        }
        if (pass == 1) {
          if (w == 2 && new_cols >= 2) {
            dst[x] = c;
            dst[x + 1] = Cell{(c.bits & CELL_PROTECTED) | ((uint32_t)WIDE_SPACER_TAIL << CELL_WIDE_SHIFT), c.style};
          } else {
            if (cell_wide(c) == WIDE_WIDE) c.bits &= ~CELL_WIDE_MASK;
            dst[x] = c;
          }
          if (c.bits & CELL_GRAPHEME) ng.rflags[row_idx] |= ROW_GRAPHEME;
          if (ng.rlen[row_idx] < x + w) ng.rlen[row_idx] = (uint16_t)(x + w);
        }
        x += w;
      }
      (void)dst_flags;
      out_row = row_idx + 1;
    }
    uint32_t total = out_row;
    if (pass == 0) {
      // Size the new ring: everything (bounded by the limit) plus the active rows.
      uint32_t need = total < new_rows ? new_rows : total;
      uint32_t cap = need + 64;
      if (cap > ng.max_count) cap = ng.max_count < need ? need : ng.max_count;
      if (!grid_alloc(&ng, cap)) {
        free(line.cells);
        free(pt_off);
        return false;
      }
      for (uint32_t i = 0; i < npoints; i++) points[i].mapped = false;
    } else {
      ng.count = total < new_rows ? new_rows : total;
      for (uint32_t i = total; i < ng.count; i++) ng.rflags[i] = ROW_DIRTY;
    }
  }
  free(line.cells);
  free(pt_off);

  // Drop rows beyond the scrollback limit.
  ng.pruned = g->pruned;
  ng.head = 0;
  ng.pool = g->pool;
  uint64_t old_pruned = g->pruned;
  g->pool = GraphemePool{};
  free(g->map);
  free(g->cells);
  free(g->rflags);
  free(g->rlen);
  *g = ng;
  g->epoch = grid_next_epoch();
  if (g->count > g->max_count) {
    uint32_t drop = g->count - g->max_count;
    g->head = drop % g->cap;
    g->count -= drop;
    g->pruned += drop;
    for (uint32_t i = 0; i < npoints; i++) {
      if (points[i].new_logical >= drop)
        points[i].new_logical -= drop;
      else
        points[i].mapped = false;
    }
  }
  (void)old_pruned;
  return true;
}

// Alternate screen: keep the top rows (or the rows around the cursor) and cut or pad columns.
static bool resize_plain(Grid *g, uint16_t new_cols, uint16_t new_rows, CursorState *cur) {
  Grid ng;
  if (!grid_init(&ng, new_cols, new_rows, 0)) return false;
  uint32_t shift = 0;
  if (cur->y >= new_rows) shift = cur->y - new_rows + 1;
  uint32_t ncopy = g->rows - shift < new_rows ? g->rows - shift : new_rows;
  uint32_t ccopy = g->cols < new_cols ? g->cols : new_cols;
  for (uint32_t y = 0; y < ncopy; y++) {
    const Cell *src = grid_row(g, g->count - g->rows + shift + y);
    Cell *dst = grid_row(&ng, y);
    memcpy(dst, src, ccopy * sizeof(Cell));
    if (ccopy < g->cols && ccopy > 0 && cell_wide(dst[ccopy - 1]) == WIDE_WIDE) dst[ccopy - 1] = Cell{0, 0};
    ng.rlen[grid_slot(&ng, y)] = (uint16_t)ccopy;
    *grid_rflags(&ng, y) = (uint8_t)(ROW_DIRTY | (*grid_rflags(g, g->count - g->rows + shift + y) & ROW_GRAPHEME));
  }
  ng.pool = g->pool;
  g->pool = GraphemePool{};
  grid_free(g);
  *g = ng;
  cur->y = (uint16_t)(cur->y - shift);
  return true;
}

// Blank rows added below the content so that the screen can start at a chosen row. A full
// scrollback drops its oldest rows meanwhile: the points move up with the rows.
static void pad_rows(Grid *g, uint32_t n, ReflowPoint *points, uint32_t npoints) {
  uint64_t pruned = g->pruned;
  for (uint32_t i = 0; i < n; i++) grid_scroll_up_full(g, 0, true);
  uint64_t dropped = g->pruned - pruned;
  if (!dropped) return;
  for (uint32_t i = 0; i < npoints; i++) {
    if (points[i].new_logical >= dropped)
      points[i].new_logical -= (uint32_t)dropped;
    else
      points[i].mapped = false;
  }
}

static void clamp_cursor(CursorState *c, uint16_t cols, uint16_t rows) {
  if (c->x >= cols) {
    c->x = cols - 1;
  }
  if (c->y >= rows) c->y = rows - 1;
  if (c->pending_wrap && c->x != cols - 1) c->pending_wrap = false;
}

bool term_resize(Terminal *t, uint16_t cols, uint16_t rows) {
  if (!cols || !rows) return false;
  if (cols == t->cols && rows == t->rows) return true;

  // Primary screen: reflow with its points.
  Screen *pri = &t->screens[0];
  Grid *g = &pri->grid;
  uint32_t active_top = g->count - g->rows;
  enum { P_CURSOR, P_SAVED, P_VIEWPORT, P_TOP, P_FIXED };
  uint32_t ntracked = tracked_count(t, 0);
  uint32_t npts = P_FIXED + ntracked;
  ReflowPoint *pts = (ReflowPoint *)calloc(npts, sizeof(ReflowPoint));
  if (!pts) return false;
  pts[P_CURSOR].logical = active_top + pri->cursor.y;
  pts[P_CURSOR].x = pri->cursor.x;
  pts[P_SAVED].logical = active_top + (pri->saved.y < g->rows ? pri->saved.y : g->rows - 1);
  pts[P_SAVED].x = pri->saved.x;
  uint32_t vp_top = term_viewport_top(t);
  bool vp_pinned = t->viewport_pinned || t->active == 1;
  pts[P_VIEWPORT].logical = vp_top;
  pts[P_VIEWPORT].x = 0;
  pts[P_TOP].logical = active_top;
  // A screen with blank rows below the cursor (cleared, or never filled) keeps its first row
  // at the top: filling the new rows from the scrollback would bring back what the program
  // cleared. A full screen keeps its bottom, pulling scrollback in as it grows.
  bool keep_top = t->resize_keeps_top || (pri->cursor.y + 1 < g->rows && row_blank(g, active_top + g->rows - 1));
  tracked_collect(t, 0, pts + P_FIXED, ntracked);

  bool cursor_pending = pri->cursor.pending_wrap;
  uint32_t max_hist = (uint32_t)t->scrollback_max_lines;
  if (!reflow_grid(g, cols, rows, max_hist, pts, npts, pts[P_CURSOR].logical)) {
    free(pts);
    return false;
  }
  // Choose the active area: the last `rows` rows, but never below the cursor's row.
  uint32_t new_active_top = g->count - g->rows;
  if (keep_top && pts[P_TOP].mapped) {
    uint32_t top = pts[P_TOP].new_logical;
    // The cursor's line stays on the screen: the top gives way as little as it must.
    if (pts[P_CURSOR].mapped && pts[P_CURSOR].new_logical >= top + rows) top = pts[P_CURSOR].new_logical - rows + 1;
    if (top > new_active_top) {
      pad_rows(g, top - new_active_top, pts, npts);
      new_active_top = g->count - g->rows;
    }
  }
  CursorState *c = &pri->cursor;
  if (pts[P_CURSOR].mapped) {
    uint32_t cl = pts[P_CURSOR].new_logical;
    uint32_t cx = pts[P_CURSOR].new_x;
    if (pts[P_CURSOR].clamped) cursor_pending = true;
    if (cursor_pending && !pts[P_CURSOR].clamped) {
      if (cx + 1 >= cols) {
        cx = cols - 1;
      } else {
        cx++;
        cursor_pending = false;
      }
    }
    if (cl < new_active_top) {
      // Content below the cursor would push it above the screen: drop rows below instead.
      uint32_t cut = new_active_top - cl;
      g->count -= cut;
      new_active_top = cl;
    }
    c->y = (uint16_t)(cl - new_active_top);
    c->x = (uint16_t)cx;
    c->pending_wrap = cursor_pending;
  }
  // If the grid holds fewer rows than the screen (count was padded), nothing to do.
  if (pts[P_SAVED].mapped) {
    uint32_t sl = pts[P_SAVED].new_logical;
    pri->saved.y = (uint16_t)(sl >= new_active_top ? sl - new_active_top : 0);
    pri->saved.x = pts[P_SAVED].new_x;
  }
  clamp_cursor(c, cols, rows);
  clamp_cursor(&pri->saved, cols, rows);
  if (!vp_pinned && pts[P_VIEWPORT].mapped) {
    t->viewport_pinned = false;
    t->viewport_abs = g->pruned + pts[P_VIEWPORT].new_logical;
  } else {
    t->viewport_pinned = true;
  }
  tracked_apply(t, 0, pts + P_FIXED, ntracked);
  free(pts);

  // Alternate screen.
  Screen *alt = &t->screens[1];
  if (alt->allocated) {
    resize_plain(&alt->grid, cols, rows, &alt->cursor);
    clamp_cursor(&alt->cursor, cols, rows);
    clamp_cursor(&alt->saved, cols, rows);
    tracked_on_clear(t, 1);
  } else {
    clamp_cursor(&alt->cursor, cols, rows);
  }

  // Tab stops: keep the old ones, new columns get the default stops.
  if (cols > t->tab_cap) {
    uint8_t *nt = (uint8_t *)realloc(t->tabstops, cols);
    if (nt) {
      t->tabstops = nt;
      t->tab_cap = cols;
    }
  }
  for (uint32_t x = t->cols; x < cols && x < t->tab_cap; x++) t->tabstops[x] = (x % 8 == 0) ? 1 : 0;
  t->cols = cols;
  t->rows = rows;
  term_reset_margins(t);
  t->last_print_valid = false;
  // Synchronized output ends on resize so the new layout shows at once.
  term_set_mode_bit(t, M_SYNC_OUTPUT, false);
  if (term_mode(t, M_IN_BAND_RESIZE)) {
    term_set_mode_bit(t, M_IN_BAND_RESIZE, false);
    term_set_mode(t, M_IN_BAND_RESIZE, true);
  }
  term_mark_full(t);
  return true;
}
