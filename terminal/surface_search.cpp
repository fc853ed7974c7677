// TerminalSurface: find in terminal. A local surface uses the library's search
// over its whole scrollback; a mirrored surface scans its own grid and loaded
// history into a match list.
#include <stdlib.h>
#include "terminal/surface.h"

// When this is false, vt->search is set, and the callers use it without another test. They check
// surface->vt first, because a surface that is not mirrored has it dereferenced here.
static b32 surface_uses_own_search(TerminalSurface *surface) {
  return surface->mirrored || !surface->vt->search;
}

// Does one tick and at most one feed per call, so a long scrollback is searched over many calls.
// surface_search_spans calls it for each look and surface_search_step after each move.
void surface_search_refresh(TerminalSurface *surface) {
  if (!surface || !surface->vt || !surface->vt->search || surface->mirrored) return;
  GhosttySearchStatus status;
  ghostty_search_tick(surface->vt->search, &status);
  if (status == GHOSTTY_SEARCH_STATUS_FEED_REQUIRED) ghostty_search_feed(surface->vt->search);
}

// A grid reference as a viewport point.
static b32 surface_ref_point(TerminalSurface *surface, const GhosttyGridRef *ref, i64 *row, u32 *col) {
  GhosttyPointCoordinate p = {};
  if (ghostty_terminal_point_from_grid_ref(surface->vt->terminal, ref, GHOSTTY_POINT_TAG_SCREEN, &p) != GHOSTTY_SUCCESS) return 0;
  GhosttyTerminalScrollbar bar = {};
  // Screen rows count from the oldest scrollback row, so taking away the scrollbar offset gives a
  // row of the view: y 120 with offset 100 is row 20. A row above the view comes out negative,
  // hence the signed result.
  if (ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &bar) != GHOSTTY_SUCCESS) return 0;
  *row = (i64)p.y - (i64)bar.offset;
  *col = p.x;
  return 1;
}

// Reading order, row before column: (3, 79) comes before (4, 0).
static b32 surface_point_less(i64 r0, u32 c0, i64 r1, u32 c1) { return r0 < r1 || (r0 == r1 && c0 < c1); }

////////////////////////////////
// Own search (mirrored surfaces)

void surface_search_rescan(TerminalSurface *surface, SurfaceVt *vt) {
  // Cleared before the early return, so an inactive search or an empty needle leaves no old
  // matches behind.
  vt->search_match_count = 0;
  if (!vt->search_active || !vt->search_needle_length || !surface->cols || !surface->rows) return;
  u32 needle[128];
  u32 nn = 0;
  for (u32 i = 0; i < vt->search_needle_length && nn < 128;) {
    UnicodeDecode d = utf8_decode_one((u8 *)vt->search_needle + i, vt->search_needle_length - i);
    u32 cp = d.codepoint == 0xFFFFFFFFu ? '?' : d.codepoint;
    // Only ASCII letters are folded, here and in the cells below; the two must stay alike or
    // matches are lost.
    needle[nn++] = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    i += d.advance;
  }
  i32 first_row = 0;
  if (surface->history_window && surface->window_width == surface->cols && surface->window_row_count) {
    // History rows have negative numbers. With 1000 history rows and a window starting at 300, the
    // scan begins at -700, which surface_cell_at turns back into 300. A window of another width is
    // left out, since surface_cell_at would give only blanks for it.
    first_row = (i32)surface->window_first_row - (i32)surface->history_total;
  }
  // Going from the oldest row down keeps the list in reading order, which stepping and the choice
  // of the first visible match depend on.
  for (i32 row = first_row; row < (i32)surface->rows && vt->search_match_count < SURFACE_SEARCH_MATCH_MAX; row += 1) {
    u32 cps[SURFACE_MAX_COLS], cols[SURFACE_MAX_COLS];
    b32 wide[SURFACE_MAX_COLS];
    u32 n = 0;
    for (u32 c = 0; c < surface->cols; c += 1) {
      SurfaceCell *cell = surface_cell_at(surface, c, row);
      // A wide character's second cell is skipped so that the character takes one entry, like in
      // the needle; cols then maps entries back to real columns.
      if (!cell || (cell->flags & SurfaceCellFlag_SpacerTail)) continue;
      u32 cp = cell->codepoint == 0 ? 32 : cell->codepoint;
      cps[n] = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
      cols[n] = c;
      wide[n] = (cell->flags & SurfaceCellFlag_Wide) != 0;
      n += 1;
    }
    // Moves on by one entry even after a hit, so matches may overlap: "aa" is found three times in
    // "aaaa". A match never runs over the end of a row, as each row is compared alone.
    for (u32 i = 0; i + nn <= n && vt->search_match_count < SURFACE_SEARCH_MATCH_MAX; i += 1) {
      if (memcmp(cps + i, needle, nn * sizeof(u32)) != 0) continue;
      u32 last = i + nn - 1;
      SurfaceSearchMatch *m = &vt->search_matches[vt->search_match_count++];
      m->row = row;
      m->start_col = cols[i];
      // The end column is inclusive, and a wide last character also covers its spacer: one wide
      // character at column 4 gives 4..5.
      m->end_col = cols[last] + (wide[last] ? 1 : 0);
    }
  }
  // surface_search_spans compares these two stamps with the surface to decide whether the list is
  // out of date.
  vt->search_scanned_sequence = surface->frame_sequence;
  vt->search_scanned_generation = surface->history_generation;
  if (vt->search_selected >= vt->search_match_count) vt->search_selected = 0;
}

void surface_search_reveal(TerminalSurface *surface, SurfaceVt *vt) {
  if (!vt->search_match_count || vt->search_selected >= vt->search_match_count) return;
  i32 row = vt->search_matches[vt->search_selected].row;
  i32 view = row + surface->rows_scrolled_back;
  if (view >= 0 && view < (i32)surface->rows) return;
  if (view < 0) {
    // The furthest scroll is the whole history if its size is valid, else the rows loaded in the
    // window, else a fixed 2000.
    i32 limit = surface->history_valid ? (i32)surface->history_total
              : surface->window_row_count ? (i32)surface->window_row_count : 2000;
    // Aims to put the match in the middle of the view: with 24 rows, row -30 asks for 12 + 30 = 42
    // rows back, and -30 + 42 is view row 12.
    surface->pending_scroll = clamp_of(0, (i32)surface->rows / 2 - row, limit);
    surface->pending_flag = 1;
    surface_apply_pending_scroll(surface);
  } else {
    surface->rows_scrolled_back = 0;
    surface->pending_scroll = 0;
    surface->pending_flag = 0;
  }
}

////////////////////////////////
// Interface

b32 surface_search_set(TerminalSurface *surface, String8 needle) {
  if (!surface || !surface->vt) return 0;
  SurfaceVt *vt = surface->vt;
  if (!surface_uses_own_search(surface)) {
    if (needle.size == 0) {
      ghostty_search_set(vt->search, GHOSTTY_SEARCH_OPT_NEEDLE, 0);
      return 0;
    }
    GhosttyString s = {needle.str, needle.size};
    if (ghostty_search_set(vt->search, GHOSTTY_SEARCH_OPT_NEEDLE, &s) != GHOSTTY_SUCCESS) return 0;
    ghostty_search_run(vt->search);
    surface_sync(surface);
    // Here 1 means that the library took the needle, whereas the own search below returns 1 only
    // when something matched.
    return 1;
  }
  if (needle.size == 0) {
    vt->search_active = 0;
    vt->search_needle_length = 0;
    vt->search_match_count = 0;
    vt->search_selected = 0;
    return 0;
  }
  vt->search_active = 1;
  // The needle is cut by bytes, and the terminator goes after it, so search_needle must hold
  // SURFACE_SEARCH_NEEDLE_MAX + 1 bytes.
  vt->search_needle_length = (u32)min_of(needle.size, (u64)SURFACE_SEARCH_NEEDLE_MAX);
  memcpy(vt->search_needle, needle.str, vt->search_needle_length);
  vt->search_needle[vt->search_needle_length] = 0;
  surface_search_rescan(surface, vt);
  if (!vt->search_match_count) return 0;
  // The last match, nearest the bottom, is the fallback; the loop prefers the first one in view.
  // With matches on rows -50, 3 and 5 and no scrollback, index 1 is selected.
  vt->search_selected = vt->search_match_count - 1;
  for (u32 i = 0; i < vt->search_match_count; i += 1) {
    i32 view = vt->search_matches[i].row + surface->rows_scrolled_back;
    if (view >= 0 && view < (i32)surface->rows) { vt->search_selected = i; break; }
  }
  surface_search_reveal(surface, vt);
  return 1;
}

static void surface_search_step(TerminalSurface *surface, b32 forward) {
  if (!surface || !surface->vt) return;
  SurfaceVt *vt = surface->vt;
  if (!surface_uses_own_search(surface)) {
    ghostty_search_set(vt->search, forward ? GHOSTTY_SEARCH_OPT_SELECT_NEXT : GHOSTTY_SEARCH_OPT_SELECT_PREV, 0);
    surface_sync(surface);
    surface_search_refresh(surface);
    return;
  }
  // Moves within the list of the last scan; nothing is searched again here.
  u32 n = vt->search_match_count;
  if (!n) return;
  // Wraps at both ends. Adding n - 1 instead of subtracting 1 keeps the unsigned index from going
  // below zero: of 5 matches, 0 steps back to 4.
  vt->search_selected = forward ? (vt->search_selected + 1) % n : (vt->search_selected + n - 1) % n;
  surface_search_reveal(surface, vt);
}

void surface_search_next(TerminalSurface *surface) { surface_search_step(surface, 1); }
void surface_search_prev(TerminalSurface *surface) { surface_search_step(surface, 0); }

// The totals count all the matches found, while the spans cover only visible rows and stop at
// capacity. A null spans still fills the totals.
u32 surface_search_spans(TerminalSurface *surface, SurfaceSearchSpan *spans, u32 capacity, i32 *total_out,
                         i32 *selected_out) {
  if (total_out) *total_out = 0;
  if (selected_out) *selected_out = 0;
  if (!surface || !surface->vt) return 0;
  SurfaceVt *vt = surface->vt;
  u32 written = 0;
  if (surface_uses_own_search(surface)) {
    // The own list is brought up to date here, when it is asked for, so new frames or history cost
    // nothing until then.
    if (vt->search_active && (vt->search_scanned_sequence != surface->frame_sequence ||
                              vt->search_scanned_generation != surface->history_generation)) {
      surface_search_rescan(surface, vt);
    }
    if (total_out) *total_out = (i32)vt->search_match_count;
    // This index starts at 0 and is also 0 when nothing matched, so it means something only
    // together with the total.
    if (selected_out) *selected_out = (i32)vt->search_selected;
    for (u32 i = 0; i < vt->search_match_count && spans && written < capacity; i += 1) {
      SurfaceSearchMatch *m = &vt->search_matches[i];
      i32 view = m->row + surface->rows_scrolled_back;
      if (view < 0 || view >= (i32)surface->rows) continue;
      spans[written++] = SurfaceSearchSpan{m->start_col, m->end_col, (u32)view, i == vt->search_selected};
    }
    return written;
  }

  surface_search_refresh(surface);
  size_t total = 0, selected = 0;
  if (ghostty_search_get(vt->search, GHOSTTY_SEARCH_DATA_TOTAL_MATCHES, &total) != GHOSTTY_SUCCESS) total = 0;
  if (ghostty_search_get(vt->search, GHOSTTY_SEARCH_DATA_SELECTED_INDEX, &selected) != GHOSTTY_SUCCESS) selected = 0;
  if (total_out) *total_out = (i32)total;
  if (selected_out) *selected_out = (i32)selected;
  GhosttySelection sel = GHOSTTY_INIT_SIZED(GhosttySelection);
  b32 has_selected = 0;
  i64 s0r = 0, s1r = 0;
  u32 s0c = 0, s1c = 0;
  if (ghostty_search_get(vt->search, GHOSTTY_SEARCH_DATA_SELECTED_MATCH, &sel) == GHOSTTY_SUCCESS &&
      surface_ref_point(surface, &sel.start, &s0r, &s0c) && surface_ref_point(surface, &sel.end, &s1r, &s1c)) {
    has_selected = 1;
    // Both ends are put in reading order, as is done for each match below; the selected match is
    // recognised by equal ends, so the two must be ordered alike.
    if (surface_point_less(s1r, s1c, s0r, s0c)) { i64 tr = s0r; s0r = s1r; s1r = tr; u32 tc = s0c; s0c = s1c; s1c = tc; }
  }
  if (!spans) return 0;
  GhosttySelectionBuffer buffer = {0, 0, 0};
  // The first request has no storage and serves only to learn the number of matches; the second
  // one fills the array.
  ghostty_search_get(vt->search, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &buffer);
  if (buffer.len == 0) return 0;
  u64 count = buffer.len;
  GhosttySelection *matches = (GhosttySelection *)malloc(sizeof(GhosttySelection) * count);
  if (!matches) return 0;
  for (u64 i = 0; i < count; i += 1) matches[i] = GHOSTTY_INIT_SIZED(GhosttySelection);
  buffer = GhosttySelectionBuffer{matches, count, 0};
  // A failure empties the list instead of returning, so that the array is still freed below.
  if (ghostty_search_get(vt->search, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &buffer) != GHOSTTY_SUCCESS) buffer.len = 0;
  for (u64 i = 0; i < buffer.len && written < capacity; i += 1) {
    i64 r0, r1;
    u32 c0, c1;
    if (!surface_ref_point(surface, &matches[i].start, &r0, &c0) || !surface_ref_point(surface, &matches[i].end, &r1, &c1)) continue;
    if (r0 >= (i64)surface->rows && r1 >= (i64)surface->rows) continue;
    if (surface_point_less(r1, c1, r0, c0)) { i64 tr = r0; r0 = r1; r1 = tr; u32 tc = c0; c0 = c1; c1 = tc; }
    u32 is_selected = has_selected && r0 == s0r && c0 == s0c && r1 == s1r && c1 == s1c;
    i64 first = clamp_of((i64)0, r0, (i64)surface->rows - 1), last = clamp_of((i64)0, r1, (i64)surface->rows - 1);
    // A match over several rows becomes one span per row. In 80 columns, a match from (3, 78) to
    // (4, 2) gives columns 78..79 on row 3 and 0..2 on row 4.
    for (i64 r = first; r <= last && written < capacity; r += 1) {
      u32 start = r == r0 ? c0 : 0;
      u32 end = min_of(r == r1 ? c1 : surface->cols - 1, surface->cols - 1);
      if (start < surface->cols && start <= end) spans[written++] = SurfaceSearchSpan{start, end, (u32)r, is_selected};
    }
  }
  free(matches);
  return written;
}
