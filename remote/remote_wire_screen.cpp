// Cells and screen updates of the remote wire. An update is checked whole before
// the mirror changes, so a refused update leaves the mirror exactly as it was;
// only then are its runs written (or, for a repeated sequence, compared) in
// place. A 512 x 256 full frame is 3.5 MiB of cells: the runs are read straight
// from the payload, with no working grid to allocate, clear and copy back.
#include <string.h>
#include "remote/remote_wire.h"

static inline u32 rwire_le32(const u8 *p) {
  return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

static inline u16 rwire_le16(const u8 *p) { return (u16)(p[0] | p[1] << 8); }

// One 28-byte cell from bytes the caller has checked are there.
static inline void rwire_cell_load(const u8 *p, RemoteCell *cell) {
  cell->codepoint = rwire_le32(p);
  cell->extra[0] = rwire_le32(p + 4);
  cell->extra[1] = rwire_le32(p + 8);
  cell->extra[2] = rwire_le32(p + 12);
  cell->foreground = rwire_le32(p + 16);
  cell->background = rwire_le32(p + 20);
  cell->flags = rwire_le16(p + 24);
  cell->reserved = rwire_le16(p + 26);
}

b32 rwire_cell_read(RwireCursor *c, RemoteCell *cell) {
  if (rwire_cursor_left(c) < RWIRE_CELL_SIZE) {
    c->failed = 1;
    return 0;
  }
  rwire_cell_load(c->at, cell);
  c->at += RWIRE_CELL_SIZE;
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

// One run as it lies in the payload: its place and its cells' bytes.
struct RwireRun {
  u32 row, col, count;
  const u8 *cells;
};

// The next run of the payload; 0 when its header or cells run past the end.
static b32 rwire_run_next(RwireCursor *c, RwireRun *run) {
  if (!rwire_get_u32(c, &run->row) || !rwire_get_u32(c, &run->col) || !rwire_get_u32(c, &run->count)) return 0;
  run->cells = c->at;
  return rwire_skip(c, (u64)run->count * RWIRE_CELL_SIZE);
}

// Steps 6 and 7 without writing anything: every run's place and every cell,
// and no bytes after the last run. 0 when anything is malformed.
static b32 rwire_runs_check(RwireCursor c, const RwireUpdateHeader *h, b32 full) {
  u32 prev_row = 0, prev_end = 0;
  for (u32 k = 0; k < h->run_count; k += 1) {
    RwireRun run;
    if (!rwire_run_next(&c, &run)) return 0;
    if (run.count < 1 || run.row >= h->rows || run.col >= h->cols || run.count > h->cols - run.col) return 0;
    if (full) {
      if (run.row != k || run.col != 0 || run.count != h->cols) return 0;
    } else if (k > 0) {
      if (run.row < prev_row || (run.row == prev_row && run.col < prev_end)) return 0;
    }
    prev_row = run.row;
    prev_end = run.col + run.count;
    const u8 *p = run.cells;
    for (u32 i = 0; i < run.count; i += 1, p += RWIRE_CELL_SIZE) {
      RemoteCell cell;
      rwire_cell_load(p, &cell);
      if (!rwire_cell_valid(&cell)) return 0;
    }
  }
  return rwire_cursor_left(&c) == 0 && !c.failed;
}

// A cell as the mirror keeps it: an empty cell holds a space.
static inline void rwire_cell_take(const u8 *p, RemoteCell *cell) {
  rwire_cell_load(p, cell);
  if (cell->codepoint == 0) cell->codepoint = 32;
}

// On a little-endian machine a cell in memory is byte for byte its wire form.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <stddef.h>
static_assert(offsetof(RemoteCell, foreground) == 16 && offsetof(RemoteCell, flags) == 24 &&
                  offsetof(RemoteCell, reserved) == 26,
              "RemoteCell is laid out as the wire's cell");
enum { RWIRE_CELLS_AS_WIRE = 1 };
#else
enum { RWIRE_CELLS_AS_WIRE = 0 };
#endif

// Step 9's cells: the checked runs written over the mirror's grid.
static void rwire_runs_write(RwireCursor c, const RwireUpdateHeader *h, RemoteCell *grid) {
  RwireRun run;
  for (u32 k = 0; k < h->run_count && rwire_run_next(&c, &run); k += 1) {
    RemoteCell *dst = grid + (u64)run.row * h->cols + run.col;
    if (RWIRE_CELLS_AS_WIRE) {
      memcpy(dst, run.cells, (u64)run.count * RWIRE_CELL_SIZE);
      for (u32 i = 0; i < run.count; i += 1) dst[i].codepoint = dst[i].codepoint ? dst[i].codepoint : 32;
    } else {
      const u8 *p = run.cells;
      for (u32 i = 0; i < run.count; i += 1, p += RWIRE_CELL_SIZE) rwire_cell_take(p, &dst[i]);
    }
  }
}

// Step 8's cells: whether the checked runs hold what the mirror's grid holds.
// Cells outside the runs are the mirror's own (a full frame covers them all).
static b32 rwire_runs_same(RwireCursor c, const RwireUpdateHeader *h, const RemoteCell *grid) {
  RwireRun run;
  for (u32 k = 0; k < h->run_count && rwire_run_next(&c, &run); k += 1) {
    const RemoteCell *at = grid + (u64)run.row * h->cols + run.col;
    const u8 *p = run.cells;
    for (u32 i = 0; i < run.count; i += 1, p += RWIRE_CELL_SIZE) {
      RemoteCell cell;
      rwire_cell_take(p, &cell);
      if (memcmp(&cell, &at[i], sizeof cell) != 0) return 0;
    }
  }
  return 1;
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
  // Steps 6 and 7, checked before anything is written.
  if (!rwire_runs_check(c, &h, full)) return RWIRE_APPLY_MALFORMED;
  u32 alternate = h.screen_flags & RWIRE_SCREEN_ALTERNATE;
  // Step 8: a repeated sequence must repeat the screen exactly. A full frame
  // writes every cell, so its grid is the runs alone; a delta's dimensions
  // already match the mirror's.
  if (duplicate) {
    b32 same = h.cols == mirror->cols && h.rows == mirror->rows && h.cursor_x == mirror->cursor_x &&
               h.cursor_y == mirror->cursor_y && h.cursor_style == mirror->cursor_bits &&
               alternate == (mirror->flags & RWIRE_SCREEN_ALTERNATE) && rwire_runs_same(c, &h, mirror->cells);
    return same ? RWIRE_APPLY_DUPLICATE : RWIRE_APPLY_MALFORMED;
  }
  // Step 9.
  rwire_runs_write(c, &h, mirror->cells);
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
