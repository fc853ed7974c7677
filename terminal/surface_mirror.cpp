// TerminalSurface of a remote pane: screen frames replace the grid; history
// pages are merged into a window of remote scrollback rows; while the user looks
// at history, pages that would change what is shown wait in a pending copy of the
// surface until they cover the view.
#include <stdlib.h>
#include "terminal/surface.h"

// Keeps the local picture of a remote terminal consistent while frames and history pages arrive
// independently. Epoch, generation and sequence numbers decide whether a frame or page is still
// current and whether the rows already held can stay. Window rows are counted from the oldest
// history row, scroll offsets backwards from the newest, so an offset must grow with the history
// for the view to stay still. A scroll is first a wish in pending_scroll and takes effect once the
// window covers it; surface_next_history_request names the rows still lacking. After a page is
// merged, the pending copy is adopted first and the waiting scroll applied second.
static void surface_cell_from_remote(TerminalSurface *surface, SurfaceCell *cell, const RemoteCell *rc) {
  // Must come first: the code below only adds to flags and extra_count, and a colour the remote
  // cell does not set keeps its blank value.
  surface_blank_cell(surface, cell);
  cell->codepoint = rc->codepoint ? rc->codepoint : 32;
  for (u32 i = 0; i < 3; i += 1) {
    cell->extra[i] = rc->extra[i];
    if (rc->extra[i]) cell->extra_count += 1;
  }
  // from and to are parallel: entry i of one maps to entry i of the other, so a new flag goes in
  // both at the same place. Inverse also sets ExplicitBg.
  static const u16 from[] = {RemoteCellFlag_Wide, RemoteCellFlag_Spacer, RemoteCellFlag_Bold, RemoteCellFlag_Italic,
                             RemoteCellFlag_Faint, RemoteCellFlag_Blink, RemoteCellFlag_Inverse, RemoteCellFlag_Invisible,
                             RemoteCellFlag_Underline, RemoteCellFlag_Strikethrough, RemoteCellFlag_Overline,
                             RemoteCellFlag_BackgroundSet};
  static const u32 to[] = {SurfaceCellFlag_Wide, SurfaceCellFlag_SpacerTail, SurfaceCellFlag_Bold, SurfaceCellFlag_Italic,
                           SurfaceCellFlag_Faint, SurfaceCellFlag_Blink, SurfaceCellFlag_Inverse | SurfaceCellFlag_ExplicitBg,
                           SurfaceCellFlag_Invisible, SurfaceCellFlag_Underline, SurfaceCellFlag_Strikethrough,
                           SurfaceCellFlag_Overline, SurfaceCellFlag_ExplicitBg};
  for (u32 i = 0; i < array_count(from); i += 1) if (rc->flags & from[i]) cell->flags |= to[i];
  // The highest byte goes to out[0] and the lowest to out[3]: 0xFF8000FF gives 1.0, 0.502, 0.0,
  // 1.0.
  auto color = [](u32 c, f32 *out) {
    out[0] = ((c >> 24) & 0xFF) / 255.0f;
    out[1] = ((c >> 16) & 0xFF) / 255.0f;
    out[2] = ((c >> 8) & 0xFF) / 255.0f;
    out[3] = (c & 0xFF) / 255.0f;
  };
  if (rc->flags & RemoteCellFlag_BackgroundSet) color(rc->background, cell->bg);
  if (rc->flags & RemoteCellFlag_ForegroundSet) color(rc->foreground, cell->fg);
}

// The pending state began as a plain copy of the surface, so its other pointers still belong to
// the surface. Only its own history window is freed with it.
void surface_free_pending(TerminalSurface *surface) {
  TerminalSurface *p = surface->pending_state;
  if (!p) return;
  free(p->history_window);
  free(p);
  surface->pending_state = 0;
}

// Forgets all history so that the next page is taken as the first. rows_scrolled_back is kept; the
// next merge limits it to the new total.
void surface_mirror_reset(TerminalSurface *surface) {
  if (!surface) return;
  surface_free_pending(surface);
  free(surface->history_window);
  surface->history_window = 0;
  surface->refresh_needed = 1;
  surface->pending_scroll = 0;
  surface->window_first_row = surface->window_row_count = surface->window_width = 0;
  surface->history_total = 0;
  surface->scrollback_rows = 0;
  surface->history_valid = 0;
  surface->history_epoch = surface->history_generation = surface->history_sequence = 0;
  // With both times at zero the next request is not held back by an earlier one.
  surface->next_request_us = surface->last_request_us = 0;
  surface->pending_flag = 0;
  surface->selection_active = 0;
}

void surface_apply_remote_frame(TerminalSurface *surface, RemoteScreenFrame *frame) {
  if (!surface || !frame || !frame->cells || !surface->grid) return;
  // The copy below reads cols * rows cells, so a frame with fewer is refused. The product is taken
  // in 64 bits so that large sizes cannot wrap.
  if (!frame->cols || !frame->rows || frame->cell_count < (u64)frame->cols * frame->rows) return;
  // Frames are ordered by epoch, then sequence. Holding epoch 3, sequence 10, the surface drops
  // (3, 9) but takes (3, 10) and (4, 1). Before the first frame the epoch is 0 and nothing is
  // compared.
  if (surface->frame_epoch && (frame->epoch < surface->frame_epoch ||
                               (frame->epoch == surface->frame_epoch && frame->sequence < surface->frame_sequence))) {
    return;
  }
  b32 alternate = (frame->flags & RemoteFrameFlag_Alternate) != 0;
  b32 was_alternate = surface->alternate != 0;
  if (frame->cols != surface->cols || frame->rows != surface->rows || frame->epoch != surface->frame_epoch ||
      alternate != was_alternate) {
    surface_mirror_reset(surface);
  } else if (surface->history_sequence < frame->sequence) {
    // The screen moved on after the last history page, so rows may have scrolled into history. The
    // flag lets the next request go out without the idle wait.
    surface->refresh_needed = 1;
  }
  surface->frame_epoch = frame->epoch;
  surface->frame_sequence = frame->sequence;
  surface->alternate = alternate;
  SurfaceVt *vt = surface->vt;
  // A saved position is a row number, which means the same row only at the same width and in the
  // same epoch.
  if (vt && vt->saved_scroll_valid &&
      (alternate || frame->cols != vt->saved_scroll.cols || frame->epoch != vt->saved_scroll.frame_epoch)) {
    vt->saved_scroll_valid = 0;
  }
  // The frame comes from a network peer: the grid takes at most its own size.
  surface->cols = clamp_of(1u, frame->cols, (u32)SURFACE_MAX_COLS);
  surface->rows = clamp_of(1u, frame->rows, (u32)SURFACE_MAX_ROWS);
  // cols and rows are at least 1 by now, so the subtraction cannot wrap.
  surface->cursor_x = (i32)min_of(frame->cursor_x, surface->cols - 1);
  surface->cursor_y = (i32)min_of(frame->cursor_y, surface->rows - 1);
  surface->cursor_visible = (frame->cursor_bits & RemoteCursorBit_Visible) != 0;
  surface->cursor_blinking = (frame->cursor_bits & RemoteCursorBit_Blinking) != 0;
  surface->password_input = (frame->cursor_bits & RemoteCursorBit_Password) != 0;
  surface->cursor_shape = (frame->cursor_bits & RemoteCursorBit_Bar) ? 1 : (frame->cursor_bits & RemoteCursorBit_Underline) ? 2 : 0;
  if (alternate || was_alternate) surface->rows_scrolled_back = 0;
  if (alternate != was_alternate) {
    // The copy below reaches only the rows of the frame; without this, cells of the other screen
    // would stay beneath them.
    for (u32 i = 0; i < SURFACE_MAX_COLS * SURFACE_MAX_ROWS; i += 1) surface_blank_cell(surface, &surface->grid[i]);
  }
  u32 copy_cols = min_of(surface->cols, frame->cols), copy_rows = min_of(surface->rows, frame->rows);
  for (u32 r = 0; r < copy_rows; r += 1) {
    // Grid rows lie stride cells apart, while the frame's rows are packed at its own width.
    SurfaceCell *row = surface->grid + (u64)r * surface->stride;
    const RemoteCell *src = frame->cells + (u64)r * frame->cols;
    for (u32 c = 0; c < copy_cols; c += 1) surface_cell_from_remote(surface, &row[c], &src[c]);
    for (u32 c = copy_cols; c < SURFACE_MAX_COLS; c += 1) surface_blank_cell(surface, &row[c]);
  }
}

////////////////////////////////
// Scrolling

void surface_apply_pending_scroll(TerminalSurface *surface) {
  // The wish stays pending until each history row it would show is in the window, so the view does
  // not jump to rows not yet received.
  if (!surface->pending_flag) return;
  if (surface->history_valid && surface->pending_scroll > (i32)surface->history_total) surface->pending_scroll = (i32)surface->history_total;
  i32 b = surface->pending_scroll;
  if (b != 0) {
    if (!surface->history_valid || b < 0 || (u32)b > surface->history_total) return;
    if (!surface->history_window || surface->window_width != surface->cols) return;
    // With 1000 rows of history, 100 rows back on a 40-row screen needs rows 900 up to 940. Going
    // 10 back needs only 990 up to 1000.
    u32 top = surface->history_total - (u32)b;
    u32 bottom = min_of(surface->history_total, top + surface->rows);
    if (top < surface->window_first_row || bottom > surface->window_first_row + surface->window_row_count) return;
  }
  surface->rows_scrolled_back = b;
  surface->pending_flag = 0;
}

void surface_mirror_scroll_by(TerminalSurface *surface, i32 rows) {
  if (surface->alternate) return;
  // Steps add to the wish, not to what is shown, so quick scrolling adds up while a page is on its
  // way: 30 pending and 5 more makes 35.
  i32 base = surface->pending_flag ? surface->pending_scroll : surface->rows_scrolled_back;
  // Until the first page tells the real total, 2000 is the limit; surface_apply_pending_scroll
  // lowers the wish once the total is known.
  i32 limit = surface->history_valid ? (i32)surface->history_total : 2000;
  surface->pending_scroll = clamp_of(0, base + rows, limit);
  surface->pending_flag = 1;
  surface_apply_pending_scroll(surface);
}

////////////////////////////////
// History pages

static u64 surface_page_sequence(RemoteHistoryPage *page) {
  return page->generation ? page->sequence_generation : page->sequence_plain;
}

// Tells whether the page belongs to the same state of history as the rows held. Without a
// generation only an equal sequence shows that. surface_history_merge makes the same test negated,
// so the two must change together.
static b32 surface_history_matches(TerminalSurface *t, RemoteHistoryPage *page, u64 s) {
  return t->history_epoch == page->epoch && t->history_generation == page->generation &&
         t->history_total == page->history_total && (page->generation != 0 || s == t->history_sequence);
}

// Works on the surface or on its pending copy. Rows from another state of history are dropped
// first, then the totals are taken over, then the page's cells join the window or replace it.
static void surface_history_merge(TerminalSurface *t, RemoteHistoryPage *page, u64 s) {
  if (page->epoch != t->history_epoch || page->generation != t->history_generation || page->history_total != t->history_total ||
      (page->generation == 0 && s != t->history_sequence)) {
    free(t->history_window);
    t->history_window = 0;
    t->window_first_row = t->window_row_count = t->window_width = 0;
  }
  // Has to run before history_total is overwritten. If history grows from 500 to 520 rows while
  // the view is 30 back, the offset becomes 50 and the top row stays 470.
  if (t->history_valid && page->epoch == t->history_epoch && page->history_total > t->history_total) {
    u32 growth = page->history_total - t->history_total;
    if (t->rows_scrolled_back > 0) t->rows_scrolled_back += (i32)growth;
    if (t->pending_flag && t->pending_scroll > 0) t->pending_scroll += (i32)growth;
  }
  t->history_epoch = page->epoch;
  t->history_generation = page->generation;
  t->history_sequence = s;
  t->history_total = t->scrollback_rows = page->history_total;
  t->history_valid = 1;
  t->refresh_needed = 0;
  if (t->rows_scrolled_back > (i32)t->history_total) t->rows_scrolled_back = (i32)t->history_total;
  // A page without rows is valid: it has brought the totals up to date and cleared refresh_needed,
  // and the window stays.
  if (!page->row_count || !page->cols || !page->cells) return;
  u64 count = (u64)page->row_count * page->cols;
  SurfaceCell *cells = (SurfaceCell *)malloc(count * sizeof(SurfaceCell));
  if (!cells) return;
  for (u64 i = 0; i < count; i += 1) surface_cell_from_remote(t, &cells[i], &page->cells[i]);
  u32 p0 = page->start_row, p1 = page->start_row + page->row_count;
  if (t->history_window && t->window_width == page->cols) {
    u32 w0 = t->window_first_row, w1 = t->window_first_row + t->window_row_count;
    u32 u0 = min_of(w0, p0), u1 = max_of(w1, p1);
    // Ranges exclude their end, so pages that merely touch may join: window 100..200 and page
    // 200..260 make 100..260. A page from 201 would leave a hole that looks like real blank rows,
    // so it replaces the window instead, as does one that would make it too large.
    if (p0 <= w1 && w0 <= p1 && u1 - u0 <= SURFACE_HISTORY_WINDOW_MAX) {
      SurfaceCell *merged = (SurfaceCell *)malloc((u64)(u1 - u0) * page->cols * sizeof(SurfaceCell));
      if (!merged) { free(cells); return; }
      for (u64 i = 0; i < (u64)(u1 - u0) * page->cols; i += 1) surface_blank_cell(t, &merged[i]);
      // The old window goes in first and the page second, so that the newer cells win where they
      // overlap.
      memcpy(merged + (u64)(w0 - u0) * page->cols, t->history_window, (u64)t->window_row_count * page->cols * sizeof(SurfaceCell));
      memcpy(merged + (u64)(p0 - u0) * page->cols, cells, count * sizeof(SurfaceCell));
      free(cells);
      free(t->history_window);
      t->history_window = merged;
      t->window_first_row = u0;
      t->window_row_count = u1 - u0;
      return;
    }
  }
  // The window takes over the cells allocated above, so they are not freed here.
  free(t->history_window);
  t->history_window = cells;
  t->window_width = page->cols;
  t->window_first_row = p0;
  t->window_row_count = page->row_count;
}

// bottom is the row after the last one needed. Cells of another width do not count, because rows
// are found by multiplying with the width.
static b32 surface_window_covers(TerminalSurface *t, u32 top, u32 bottom, u32 cols) {
  return t->history_window && t->window_width == cols && top >= t->window_first_row &&
         bottom <= t->window_first_row + t->window_row_count;
}

// Swaps the pending copy's history in once it is as new as the screen frame and holds the rows in
// view. Until then the surface goes on showing its old window.
static void surface_adopt_pending(TerminalSurface *surface) {
  TerminalSurface *p = surface->pending_state;
  if (!p) return;
  i32 wanted = surface->pending_flag ? surface->pending_scroll : surface->rows_scrolled_back;
  // Moves the offset into the copy's longer history so that the same rows stay in view. It starts
  // from the surface's own offset on each call, so repeated tries do not add the growth twice.
  if (wanted > 0 && p->history_total > surface->history_total) wanted += (i32)(p->history_total - surface->history_total);
  wanted = min_of(wanted, (i32)p->history_total);
  p->rows_scrolled_back = wanted;
  p->refresh_needed = p->history_sequence < surface->frame_sequence;
  if (p->refresh_needed) return;
  if (wanted > 0) {
    u32 top = p->history_total - (u32)wanted;
    u32 bottom = min_of(p->history_total, top + surface->rows);
    if (top < bottom && !surface_window_covers(p, top, bottom, surface->cols)) return;
  }
  free(surface->history_window);
  surface->history_window = p->history_window;
  surface->window_first_row = p->window_first_row;
  surface->window_row_count = p->window_row_count;
  surface->window_width = p->window_width;
  surface->history_total = p->history_total;
  surface->scrollback_rows = p->scrollback_rows;
  surface->history_epoch = p->history_epoch;
  surface->history_generation = p->history_generation;
  surface->history_sequence = p->history_sequence;
  surface->history_valid = p->history_valid;
  surface->rows_scrolled_back = wanted;
  surface->pending_scroll = wanted;
  surface->pending_flag = 0;
  surface->refresh_needed = 0;
  // The window now belongs to the surface; without this line surface_free_pending would free it.
  p->history_window = 0;
  surface_free_pending(surface);
}

// Checks a page, then merges it. A page that fails a check changes nothing, so late replies for an
// earlier size, epoch or session do no harm to the rows held.
void surface_apply_remote_history(TerminalSurface *surface, RemoteHistoryPage *page) {
  if (!surface || !page || surface->alternate || page->epoch == 0) return;
  if (page->cols != surface->cols || page->start_row > page->history_total ||
      (u64)page->start_row + page->row_count > page->history_total || page->row_count > 256) return;
  if (page->row_count && (!page->cells || page->cell_capacity < (u64)page->cols * page->row_count)) return;
  if (surface->frame_epoch && page->epoch != surface->frame_epoch) return;
  // Identity is compared only once the surface has at least one id set.
  if ((surface->remote_server_id || surface->remote_session_id || surface->remote_instance_id) &&
      (page->remote_server_id != surface->remote_server_id || page->remote_session_id != surface->remote_session_id ||
       page->remote_instance_id != surface->remote_instance_id)) return;
  if (page->epoch < surface->history_epoch) return;
  u64 s = surface_page_sequence(page);
  // A page older than the frame on screen is dropped; a sequence of 0 carries no age and passes.
  if (s != 0 && s < surface->frame_sequence) return;
  if (page->epoch == surface->history_epoch && page->generation < surface->history_generation) return;
  TerminalSurface *p = surface->pending_state;
  // The pending copy must not go back to an older state either.
  if (p && (p->history_generation > page->generation || p->history_sequence > s)) return;

  SurfaceVt *vt = surface->vt;
  if (vt && vt->saved_scroll_valid) {
    // The saved position gets one chance: it is used up by the first accepted page, whether or not
    // it matches.
    vt->saved_scroll_valid = 0;
    SurfaceScrollState *st = &vt->saved_scroll;
    if (st->remote_server_id == page->remote_server_id && st->remote_session_id == page->remote_session_id &&
        st->remote_instance_id == page->remote_instance_id && st->cols == page->cols && st->frame_epoch == page->epoch &&
        st->history_generation == page->generation) {
      surface->pending_flag = 1;
      // The saved row counts from the oldest: row 400 of 1000 becomes 600 rows back. A row past
      // the end gives 0, the bottom.
      surface->pending_scroll = (i32)(page->history_total - min_of(st->row, page->history_total));
    }
  }
  b32 looking = surface->rows_scrolled_back > 0 || surface->pending_flag;
  if (!p && looking && surface->history_window && page->history_total) {
    // A gap means the page neither overlaps nor touches the window, so merging it would throw away
    // the rows being looked at.
    b32 gap = page->start_row > surface->window_first_row + surface->window_row_count ||
              page->start_row + page->row_count < surface->window_first_row;
    if (!surface_history_matches(surface, page, s) || gap) {
      p = (TerminalSurface *)malloc(sizeof(TerminalSurface));
      if (p) {
        *p = *surface;
        // The copy must not share the surface's window, or merging into it would free rows the
        // surface still shows.
        p->history_window = 0;
        p->window_first_row = p->window_row_count = p->window_width = 0;
        p->pending_state = 0;
        surface->pending_state = p;
      }
    }
  }
  surface_history_merge(surface->pending_state ? surface->pending_state : surface, page, s);
  surface_adopt_pending(surface);
  surface_apply_pending_scroll(surface);
}

// Picks the most urgent need: a first page, then stale or absent rows in view, then rows around
// the view, and last a check for news. It returns 1 with the range filled in, or 0 with the
// outputs untouched.
b32 surface_next_history_request(TerminalSurface *surface, u64 now_us, u32 *start_row_out, u32 *row_count_out) {
  if (!surface || !surface->mirrored || surface->alternate || !surface->frame_epoch || now_us < surface->next_request_us) return 0;
  surface_adopt_pending(surface);
  surface_apply_pending_scroll(surface);
  TerminalSurface *p = surface->pending_state ? surface->pending_state : surface;
  i32 wanted = surface->pending_flag ? surface->pending_scroll : surface->rows_scrolled_back;
  u32 b = (u32)max_of(wanted, 0);
  // 256 is also the most rows surface_apply_remote_history takes in one page.
  u32 n = surface->page_rows ? surface->page_rows : 256;
  auto request = [&](u32 start, u32 count) {
    *start_row_out = start;
    *row_count_out = count;
    surface->last_request_us = now_us;
    return (b32)1;
  };
  if (!p->history_valid) return request(REMOTE_HISTORY_NEWEST, n);
  u32 total = p->history_total;
  u32 top = total - min_of(b, total);
  u32 bottom = min_of(total, top + surface->rows);
  if (b > 0 && top < bottom) {
    if (p->refresh_needed) return request(top, min_of(bottom - top + 16, n));
    if (!surface_window_covers(p, top, bottom, surface->cols)) {
      u32 w0 = p->window_first_row, w1 = p->window_first_row + p->window_row_count;
      // If the window already holds the top of the view, only the rest is asked for. With view
      // 470..510 and window 400..490 that is 36 rows from 490: the 20 lacking and 16 spare.
      u32 start = (p->history_window && p->window_width == surface->cols && top >= w0 && top < w1) ? w1 : top;
      return request(start, min_of(bottom > start ? bottom - start + 16 : 16, n));
    }
  }
  if (!p->refresh_needed && total > 0) {
    if (!p->history_window) return request(REMOTE_HISTORY_NEWEST, n);
    // Two screens, but at least 128 rows, are kept ready on both sides of the view: 128 for a
    // 40-row screen, 160 for one of 80.
    u32 margin = max_of(2 * surface->rows, 128u);
    u32 w0 = p->window_first_row, w1 = p->window_first_row + p->window_row_count;
    u32 want_top = top > margin ? top - margin : 0;
    if (w0 > want_top) {
      // The range ends exactly at w0 so that the page touches the window and can join it: w0 = 300
      // with pages of 256 asks for 44..300.
      u32 count = min_of(w0, n);
      return request(w0 - count, count);
    }
    if (w1 < min_of(total, bottom + margin)) return request(w1, min_of(n, total - w1));
  }
  // Small pages, 64 rows or fewer, also mean rarer checks: every 2 seconds instead of every half
  // second.
  u64 idle = surface->page_rows && surface->page_rows <= 64 ? 2000000 : 500000;
  if (!p->refresh_needed && now_us - surface->last_request_us < idle) return 0;
  // Asks for no rows; a reply without cells is enough for surface_history_merge to update the
  // totals.
  return request(REMOTE_HISTORY_NEWEST, 0);
}
