// History requests and replies of the remote wire (the SnapshotHistory lane).
#include "remote/remote_wire.h"

// Returns the bytes written, 40 or 44, or 0 when the request is refused, in which case out is
// untouched.
u32 rwire_history_request_write(u8 out[64], const RemoteHistoryRequest *r) {
  if (!r->server_id || !r->session_id || !r->epoch || !r->generation) return 0;
  if (r->mode >= 2 || r->row_count > RWIRE_HISTORY_MAX_ROWS) return 0;
  RwireCursor c = rwire_cursor(out, 64);
  rwire_put_u64(&c, r->server_id);
  rwire_put_u64(&c, r->session_id);
  rwire_put_u64(&c, r->epoch);
  rwire_put_u64(&c, r->generation);
  rwire_put_u32(&c, r->start_row);
  rwire_put_u32(&c, r->row_count);
  // Mode 0 is sent by leaving the field out, so only mode 1 makes the request 44 bytes long.
  if (r->mode) rwire_put_u32(&c, r->mode);
  return r->mode ? 44 : 40;
}

b32 rwire_history_reply_parse(RemoteHistoryReply *page, const u8 *payload, u64 length) {
  if (!page || (!payload && length)) return 0;
  RwireCursor c = rwire_cursor(payload, length);
  u64 server_id = 0, session_id = 0, epoch = 0, generation = 0;
  u32 total = 0, start = 0, rows = 0, cols = 0;
  // These reads go unchecked because a failed cursor stays failed: the one test of c.failed below
  // covers them all.
  rwire_get_u64(&c, &server_id);
  rwire_get_u64(&c, &session_id);
  rwire_get_u64(&c, &epoch);
  rwire_get_u64(&c, &generation);
  rwire_get_u32(&c, &total);
  rwire_get_u32(&c, &start);
  rwire_get_u32(&c, &rows);
  rwire_get_u32(&c, &cols);
  if (c.failed || !server_id || !session_id || !epoch || !generation) return 0;
  // Testing total < start first keeps total - start from wrapping. With total 100 and start 90, 10
  // rows pass and 11 are refused.
  if (total < start || total - start < rows || rows > RWIRE_HISTORY_MAX_ROWS) return 0;
  u64 cells = 0;
  // A page of no rows needs no cell buffer, and its cols may hold any value.
  if (rows) {
    if (cols < 1 || cols > RWIRE_MAX_COLS || !page->cells) return 0;
    cells = (u64)rows * cols;
    if (cells > page->capacity) return 0;
  }
  page->server_id = server_id;
  page->session_id = session_id;
  page->epoch = epoch;
  page->generation = generation;
  page->total_rows = total;
  page->start_row = start;
  page->rows = rows;
  page->cols = cols;
  // Step over the cells first: the trailer decides whether the page is whole.
  RwireCursor cells_at = c;
  if (!rwire_skip(&c, cells * RWIRE_CELL_SIZE)) return 0;
  u64 snapshot_id = 0, screen_sequence = 0;
  u64 left = rwire_cursor_left(&c);
  // After the cells come either exactly 16 bytes, with a nonzero snapshot id, or nothing, which
  // leaves both values 0.
  if (left == 16) {
    rwire_get_u64(&c, &snapshot_id);
    rwire_get_u64(&c, &screen_sequence);
    if (!snapshot_id) return 0;
  } else if (left != 0) {
    return 0;
  }
  // The skip above proved that these bytes are present, so the results need no check.
  for (u64 i = 0; i < cells; i += 1) rwire_cell_read(&cells_at, &page->cells[i]);
  page->snapshot_id = snapshot_id;
  page->screen_sequence = screen_sequence;
  return 1;
}
