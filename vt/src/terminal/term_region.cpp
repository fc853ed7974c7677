// term_region.cpp: the scroll margins (top/bottom and left/right) and the operations that move the
// cells of a rectangle inside them: scrolling between left and right margins, inserting and
// deleting characters and columns, DECBI and DECFI.
#include "terminal/term_ops.h"

#include <stdlib.h>

void term_reset_margins(Terminal *t) {
  t->scroll_top = 0;
  t->scroll_bottom = (uint16_t)(t->rows - 1);
  t->left_margin = 0;
  t->right_margin = (uint16_t)(t->cols - 1);
}

void term_set_lr_margins(Terminal *t, int left, int right) {
  if (left < 1) left = 1;
  if (right < 1 || right > t->cols) right = t->cols;
  if (left >= right) return;  // a region needs two columns at least
  t->left_margin = (uint16_t)(left - 1);
  t->right_margin = (uint16_t)(right - 1);
  term_cursor_to(t, 0, 0);
}

// Copy columns left..right of one active row over another's; the source keeps its cells.
static void copy_row_span(Terminal *t, int dst_y, int src_y, int left, int right) {
  Grid *g = term_grid(t);
  uint32_t dl = term_active_logical(t, (uint32_t)dst_y), sl = term_active_logical(t, (uint32_t)src_y);
  Cell *dst = grid_row(g, dl);
  const Cell *src = grid_row(g, sl);
  memcpy(dst + left, src + left, (size_t)(right - left + 1) * sizeof(Cell));
  uint8_t sf = *grid_rflags(g, sl);
  uint8_t *df = grid_rflags(g, dl);
  *df |= (uint8_t)((sf & ROW_GRAPHEME) | ROW_DIRTY);
  grid_touch(g, dl, (uint32_t)right + 1);
}

void term_scroll_rect(Terminal *t, int top, int bottom, int left, int right, int n) {
  if (top > bottom || left > right || n == 0) return;
  uint32_t es = term_erase_style(t);
  Grid *g = term_grid(t);
  if (left == 0 && right == t->cols - 1) {
    grid_rotate(g, (uint32_t)top, (uint32_t)bottom, n, es);
    t->generation++;
    return;
  }
  int span = bottom - top + 1;
  int k = abs(n) > span ? span : abs(n);
  // Wide characters cut by the rectangle's sides lose both halves before anything moves.
  for (int y = top; y <= bottom; y++)
    term_split_wide(g, grid_row(g, term_active_logical(t, (uint32_t)y)), left, right + 1, es);
  if (n > 0) {
    for (int y = top; y + k <= bottom; y++) copy_row_span(t, y, y + k, left, right);
    for (int y = bottom - k + 1; y <= bottom; y++)
      term_fill_cells(t, term_active_logical(t, (uint32_t)y), left, right + 1, es, false);
  } else {
    for (int y = bottom; y - k >= top; y--) copy_row_span(t, y, y - k, left, right);
    for (int y = top; y < top + k; y++)
      term_fill_cells(t, term_active_logical(t, (uint32_t)y), left, right + 1, es, false);
  }
  t->generation++;
}

void term_shift_row(Terminal *t, uint32_t logical, int x, int right, int n) {
  Grid *g = term_grid(t);
  if (right >= g->cols) right = g->cols - 1;
  int span = right - x + 1;
  if (span <= 0 || n == 0) return;
  int k = abs(n) > span ? span : abs(n);
  Cell *row = grid_row(g, logical);
  uint32_t es = term_erase_style(t);
  term_split_wide(g, row, x, right + 1, es);
  if (n > 0) {
    // A wide character pushed across `right` is dropped whole.
    term_split_wide(g, row, right - k + 1, right - k + 1, es);
    memmove(row + x + k, row + x, (size_t)(span - k) * sizeof(Cell));
    for (int i = 0; i < k; i++) row[x + i] = Cell{0, es};
  } else {
    term_split_wide(g, row, x + k, x + k, es);
    memmove(row + x, row + x + k, (size_t)(span - k) * sizeof(Cell));
    for (int i = right - k + 1; i <= right; i++) row[i] = Cell{0, es};
  }
  if (n > 0 || es) grid_touch(g, logical, (uint32_t)right + 1);
  uint8_t *rf = grid_rflags(g, logical);
  *rf = (uint8_t)((*rf | ROW_DIRTY) & ~(ROW_WRAP | ROW_MARGIN_WRAP));
  t->generation++;
}

// DECIC and DECDC: the columns from the cursor to the right margin, on every row of the scroll
// region; nothing happens when the cursor is outside the margins.
static void shift_columns(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (!term_in_lr(t, c->x) || c->y < t->scroll_top || c->y > t->scroll_bottom) return;
  for (int y = t->scroll_top; y <= t->scroll_bottom; y++)
    term_shift_row(t, term_active_logical(t, (uint32_t)y), c->x, t->right_margin, n);
}

void term_insert_columns(Terminal *t, int n) { shift_columns(t, n < 1 ? 1 : n); }
void term_delete_columns(Terminal *t, int n) { shift_columns(t, -(n < 1 ? 1 : n)); }

// DECBI and DECFI move the cursor one column; at the margin they move the region's columns instead
// (a blank column comes in at the margin the cursor sits on).
static void scroll_columns(Terminal *t, int n) {
  for (int y = t->scroll_top; y <= t->scroll_bottom; y++)
    term_shift_row(t, term_active_logical(t, (uint32_t)y), t->left_margin, t->right_margin, n);
}

void term_back_index(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (c->x == t->left_margin) {
    if (c->y >= t->scroll_top && c->y <= t->scroll_bottom) scroll_columns(t, 1);
  } else if (c->x > 0) {
    c->x--;
  }
}

void term_forward_index(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (c->x == t->right_margin) {
    if (c->y >= t->scroll_top && c->y <= t->scroll_bottom) scroll_columns(t, -1);
  } else if (c->x < t->cols - 1) {
    c->x++;
  }
}
