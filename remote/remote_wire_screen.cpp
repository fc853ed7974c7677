// Cells and screen updates of the remote wire. An update is checked whole on a
// working grid before the mirror changes, so a refused update leaves the mirror
// exactly as it was.
#include <stdlib.h>
#include <string.h>
#include "remote/remote_wire.h"

b32 rwire_cell_read(RwireCursor *c, RemoteCell *cell) {
  RemoteCell v = {};
  rwire_get_u32(c, &v.codepoint);
  for (u32 i = 0; i < 3; i += 1) rwire_get_u32(c, &v.extra[i]);
  rwire_get_u32(c, &v.foreground);
  rwire_get_u32(c, &v.background);
  rwire_get_u16(c, &v.flags);
  rwire_get_u16(c, &v.reserved);
  if (c->failed) return 0;
  *cell = v;
  return 1;
}

void rwire_cell_write(RwireCursor *c, const RemoteCell *cell) {
  rwire_put_u32(c, cell->codepoint);
  for (u32 i = 0; i < 3; i += 1) rwire_put_u32(c, cell->extra[i]);
  rwire_put_u32(c, cell->foreground);
  rwire_put_u32(c, cell->background);
  rwire_put_u16(c, cell->flags);
  rwire_put_u16(c, cell->reserved);
}

static b32 rwire_scalar(u32 cp) { return cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0x10FFFF); }

static b32 rwire_cell_valid(const RemoteCell *cell) {
  if (!rwire_scalar(cell->codepoint)) return 0;
  if (cell->flags > RWIRE_CELL_FLAGS_MAX) return 0;
  if ((cell->flags & RemoteCellFlag_Wide) && (cell->flags & RemoteCellFlag_Spacer)) return 0;
  b32 ended = 0;
  for (u32 i = 0; i < 3; i += 1) {
    u32 cp = cell->extra[i];
    if (cp == 0) { ended = 1; continue; }
    if (ended || !rwire_scalar(cp)) return 0;
  }
  return 1;
}

struct RwireUpdateHeader {
  u64 server_id, session_id, epoch, generation, base_sequence, sequence;
  u32 cols, rows, cursor_x, cursor_y, cursor_style, screen_flags, run_count;
};

// Steps 6 and 7: the runs onto the working grid; 0 when anything is malformed.
static b32 rwire_runs_apply(RwireCursor *c, const RwireUpdateHeader *h, RemoteCell *grid, b32 full) {
  u32 prev_row = 0, prev_end = 0;
  for (u32 k = 0; k < h->run_count; k += 1) {
    u32 row = 0, col = 0, count = 0;
    if (!rwire_get_u32(c, &row) || !rwire_get_u32(c, &col) || !rwire_get_u32(c, &count)) return 0;
    if (count < 1 || row >= h->rows || col >= h->cols || count > h->cols - col) return 0;
    if (full) {
      if (row != k || col != 0 || count != h->cols) return 0;
    } else if (k > 0) {
      if (row < prev_row || (row == prev_row && col < prev_end)) return 0;
    }
    prev_row = row;
    prev_end = col + count;
    if (rwire_cursor_left(c) < (u64)count * RWIRE_CELL_SIZE) return 0;
    RemoteCell *dst = grid + (u64)row * h->cols + col;
    for (u32 i = 0; i < count; i += 1) {
      RemoteCell cell;
      rwire_cell_read(c, &cell);
      if (!rwire_cell_valid(&cell)) return 0;
      if (cell.codepoint == 0) cell.codepoint = 32;
      dst[i] = cell;
    }
  }
  return rwire_cursor_left(c) == 0 && !c->failed;
}

u32 rwire_screen_update_apply(RemoteScreenFrame *mirror, RemoteScreenIdentity *identity, const u8 *payload, u64 length) {
  if (!mirror || !identity || (!payload && length)) return RWIRE_APPLY_MALFORMED;
  RwireCursor c = rwire_cursor(payload, length);
  RwireUpdateHeader h = {};
  rwire_get_u64(&c, &h.server_id);
  rwire_get_u64(&c, &h.session_id);
  rwire_get_u64(&c, &h.epoch);
  rwire_get_u64(&c, &h.generation);
  rwire_get_u64(&c, &h.base_sequence);
  rwire_get_u64(&c, &h.sequence);
  rwire_get_u32(&c, &h.cols);
  rwire_get_u32(&c, &h.rows);
  rwire_get_u32(&c, &h.cursor_x);
  rwire_get_u32(&c, &h.cursor_y);
  rwire_get_u32(&c, &h.cursor_style);
  rwire_get_u32(&c, &h.screen_flags);
  rwire_get_u32(&c, &h.run_count);
  if (c.failed) return RWIRE_APPLY_MALFORMED;
  // Step 1: the header.
  if (!h.server_id || !h.session_id || !h.epoch || !h.generation || !h.sequence) return RWIRE_APPLY_MALFORMED;
  if (h.screen_flags >= 4 || h.cols < 1 || h.cols > RWIRE_MAX_COLS || h.rows < 1 || h.rows > RWIRE_MAX_ROWS)
    return RWIRE_APPLY_MALFORMED;
  u64 cells = (u64)h.cols * h.rows;
  if (cells > mirror->cell_count || !mirror->cells) return RWIRE_APPLY_MALFORMED;
  if (h.cursor_x >= h.cols || h.cursor_y >= h.rows || h.cursor_style >= 32) return RWIRE_APPLY_MALFORMED;
  // Step 2: the identity once one was accepted.
  if (identity->server_id || identity->session_id || identity->epoch) {
    if (h.server_id != identity->server_id || h.session_id != identity->session_id || h.epoch != identity->epoch)
      return RWIRE_APPLY_MALFORMED;
  }
  b32 full = (h.screen_flags & RWIRE_SCREEN_FULL) != 0;
  b32 duplicate = 0;
  if (full) {
    // Step 3.
    if (h.base_sequence != 0 || h.run_count != h.rows) return RWIRE_APPLY_MALFORMED;
    if (mirror->epoch != 0) {
      if (h.generation < mirror->epoch) return RWIRE_APPLY_STALE;
      if (h.generation == mirror->epoch) {
        if (h.sequence < mirror->sequence) return RWIRE_APPLY_STALE;
        if (h.sequence == mirror->sequence) duplicate = 1;
      }
    }
  } else {
    // Step 4.
    if (mirror->epoch == 0 || h.generation != mirror->epoch || h.cols != mirror->cols || h.rows != mirror->rows)
      return RWIRE_APPLY_OUT_OF_SYNC;
    if (h.base_sequence < mirror->sequence) return RWIRE_APPLY_STALE;
    if (h.base_sequence > mirror->sequence) return RWIRE_APPLY_OUT_OF_SYNC;
    if (h.sequence < mirror->sequence) return RWIRE_APPLY_STALE;
    if (h.sequence == mirror->sequence) duplicate = 1;
  }
  // Step 5: the working grid.
  RemoteCell *grid = (RemoteCell *)malloc(cells * sizeof(RemoteCell));
  if (!grid) return RWIRE_APPLY_MALFORMED;
  if (full) memset(grid, 0, cells * sizeof(RemoteCell));
  else memcpy(grid, mirror->cells, cells * sizeof(RemoteCell));
  // Steps 6 and 7.
  if (!rwire_runs_apply(&c, &h, grid, full)) {
    free(grid);
    return RWIRE_APPLY_MALFORMED;
  }
  u32 alternate = h.screen_flags & RWIRE_SCREEN_ALTERNATE;
  // Step 8: a repeated sequence must repeat the screen exactly.
  if (duplicate) {
    b32 same = h.cols == mirror->cols && h.rows == mirror->rows && h.cursor_x == mirror->cursor_x &&
               h.cursor_y == mirror->cursor_y && h.cursor_style == mirror->cursor_bits &&
               alternate == (mirror->flags & RWIRE_SCREEN_ALTERNATE) &&
               memcmp(grid, mirror->cells, cells * sizeof(RemoteCell)) == 0;
    free(grid);
    return same ? RWIRE_APPLY_DUPLICATE : RWIRE_APPLY_MALFORMED;
  }
  // Step 9.
  memcpy(mirror->cells, grid, cells * sizeof(RemoteCell));
  free(grid);
  mirror->epoch = h.generation;
  mirror->sequence = h.sequence;
  mirror->cursor_x = h.cursor_x;
  mirror->cursor_y = h.cursor_y;
  mirror->cursor_bits = h.cursor_style;
  mirror->cols = h.cols;
  mirror->rows = h.rows;
  mirror->flags = alternate;
  identity->server_id = h.server_id;
  identity->session_id = h.session_id;
  identity->epoch = h.epoch;
  return RWIRE_APPLY_APPLIED;
}
