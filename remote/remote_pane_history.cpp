// History pages of a remote pane: one request at a time from the request hook
// to the SnapshotHistory lane, one finished page at a time back to the read
// hook. The caller holds the history lock around every function here.
#include <stdlib.h>
#include <string.h>
#include "remote/remote_pane.h"

u32 remote_history_page_rows(u32 capabilities) {
  return (capabilities & RemoteCap_HistoryPages256) ? REMOTE_HISTORY_PAGE_LARGE : REMOTE_HISTORY_PAGE_SMALL;
}

b32 remote_history_request(RemoteHistoryState *h, u64 front_generation, u64 front_sequence, u64 generation,
                           u32 start_row, u32 row_count, u32 capabilities) {
  if (generation ? generation != front_generation : front_generation == 0) return 0;
  if (h->pending || h->in_flight || h->ready) return 0;
  h->generation = front_generation;
  h->context = front_sequence;
  h->start_row = start_row;
  h->row_count = min_of(row_count, remote_history_page_rows(capabilities));
  h->pending = 1;
  h->failed = 0;
  return 1;
}

u32 remote_history_begin(RemoteHistoryState *h, const RemoteHistoryOwner *owner, u8 out[64]) {
  if (!h->pending) return 0;
  h->pending = 0;
  h->in_flight = 1;
  RemoteHistoryRequest r = {};
  r.server_id = owner->server_id;
  r.session_id = owner->session_id;
  r.epoch = owner->epoch;
  r.generation = h->generation;
  r.start_row = h->start_row;
  r.row_count = h->row_count;
  if (owner->capabilities & RemoteCap_HistoryPages256) r.mode = 1;
  else if (r.row_count == 0) r.start_row = 0;
  u32 n = rwire_history_request_write(out, &r);
  if (!n) remote_history_fail(h);
  return n;
}

void remote_history_fail(RemoteHistoryState *h) {
  h->in_flight = 0;
  h->failed = 1;
}

b32 remote_history_finish(RemoteHistoryState *h, const RemoteHistoryOwner *owner, const u8 *payload, u64 length) {
  h->in_flight = 0;
  h->failed = 0;
  u64 capacity = (u64)max_of(h->row_count, 1u) * RWIRE_MAX_COLS;
  RemoteCell *cells = (RemoteCell *)malloc(capacity * sizeof(RemoteCell));
  if (!cells) return 0;
  RemoteHistoryReply page = {};
  page.cells = cells;
  page.capacity = capacity;
  b32 ok = rwire_history_reply_parse(&page, payload, length) && page.server_id == owner->server_id &&
           page.session_id == owner->session_id && page.epoch == owner->epoch && page.generation == h->generation;
  if (ok && (owner->capabilities & RemoteCap_HistoryPages256)) {
    ok = page.snapshot_id != 0;
  } else if (ok) {
    // No snapshot ids from this server: a page is new when asked for with no
    // rows, as the first, or against another screen.
    if (h->row_count == 0 || h->page_counter == 0 || h->context != h->last_context) h->page_counter += 1;
    page.snapshot_id = h->page_counter;
    page.screen_sequence = h->context;
    h->last_context = h->context;
  }
  if (!ok) {
    free(cells);
    return 0;
  }
  page.request_context = h->context;
  free(h->page.cells);
  h->page = page;
  h->ready = 1;
  return 1;
}

b32 remote_history_read(RemoteHistoryState *h, RemoteHistoryPage *out, RemoteCell *cells, u64 capacity) {
  if (!h->ready) return 0;
  const RemoteHistoryReply *p = &h->page;
  u64 count = (u64)p->rows * p->cols;
  if (capacity < count || (count && !cells)) return 0;
  if (count) memcpy(cells, p->cells, count * sizeof(RemoteCell));
  memset(out, 0, sizeof *out);
  out->remote_server_id = p->server_id;
  out->remote_session_id = p->session_id;
  out->remote_instance_id = p->epoch;
  // The terminal knows a screen's generation as its epoch and a snapshot id as
  // the history's generation.
  out->epoch = p->generation;
  out->history_total = p->total_rows;
  out->start_row = p->start_row;
  out->row_count = p->rows;
  out->cols = p->cols;
  out->cells = cells;
  out->cell_capacity = capacity;
  out->generation = p->snapshot_id;
  out->sequence_generation = p->screen_sequence;
  out->sequence_plain = p->request_context;
  h->ready = 0;
  return 1;
}

void remote_history_release(RemoteHistoryState *h) {
  free(h->page.cells);
  memset(h, 0, sizeof *h);
}
