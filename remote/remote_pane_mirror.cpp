// The double-buffered screen mirror of a remote pane. The Screen lane applies
// updates onto the back mirror, starting from a copy of the screen the pane
// last took, so the pane never waits for the network and a refused update
// never touches what it shows.
#include <string.h>
#include "remote/remote_pane.h"

// Whether applying the update reads the cells it starts from: a delta does, and
// so does a full frame of the shown generation and sequence (compared with the
// shown screen as a duplicate). Any other full frame replaces every cell, so the
// copy of the shown screen is skipped.
static b32 remote_update_reads_cells(const u8 *payload, u64 length, const RemoteScreenFrame *shown) {
  RwireCursor c = rwire_cursor(payload, length);
  u64 generation = 0, sequence = 0;
  u32 flags = 0;
  rwire_skip(&c, 24);
  rwire_get_u64(&c, &generation);
  rwire_skip(&c, 8);
  rwire_get_u64(&c, &sequence);
  rwire_skip(&c, 20);
  rwire_get_u32(&c, &flags);
  if (c.failed || !(flags & RWIRE_SCREEN_FULL)) return 1;
  return generation == shown->epoch && sequence == shown->sequence;
}

void remote_mirrors_reset(RemoteMirrors *m, RemoteCell *grid_a, RemoteCell *grid_b, u64 capacity) {
  memset(m, 0, sizeof *m);
  m->front.cells = grid_a;
  m->front.cell_count = capacity;
  m->back.cells = grid_b;
  m->back.cell_count = capacity;
}

u32 remote_mirrors_apply(RemoteMirrors *m, const u8 *payload, u64 length) {
  if (!m->front.cells || !m->back.cells) return RWIRE_APPLY_MALFORMED;
  RemoteScreenFrame work;
  if (m->newer) {
    // A newer screen the pane has not taken yet: the update goes on top of it.
    work = m->back;
  } else {
    work = m->front;
    work.cells = m->back.cells;
    work.cell_count = m->back.cell_count;
    const RemoteScreenFrame *a = &m->front;
    if (a->cols >= 1 && a->cols <= RWIRE_MAX_COLS && a->rows >= 1 && a->rows <= RWIRE_MAX_ROWS &&
        (u64)a->cols * a->rows <= m->back.cell_count && remote_update_reads_cells(payload, length, a)) {
      memcpy(work.cells, a->cells, (u64)a->cols * a->rows * sizeof(RemoteCell));
    }
  }
  u32 result = rwire_screen_update_apply(&work, &m->identity, payload, length);
  if (result == RWIRE_APPLY_APPLIED) {
    m->back = work;
    m->newer = 1;
  }
  return result;
}

b32 remote_mirrors_take(RemoteMirrors *m) {
  if (!m->newer) return 0;
  RemoteScreenFrame old_front = m->front;
  m->front = m->back;
  m->back = old_front;
  m->newer = 0;
  return 1;
}
