// TerminalSurface: cells by position, mouse selection, selected text and links.
#include "terminal/surface.h"

static SurfaceCell surface_shared_blank;

SurfaceCell *surface_cell_at(TerminalSurface *surface, u32 col, i32 row) {
  if (!surface || !surface->grid || col >= surface->cols) return 0;
  if (!surface->mirrored && surface->vt && surface->vt->terminal) {
    i64 r = (i64)row + surface->rows_scrolled_back;
    if (r < 0 || r >= (i64)surface->rows) return 0;
    return &surface->grid[(u64)r * surface->stride + col];
  }
  if (row >= 0) {
    if ((u32)row >= surface->rows) return 0;
    return &surface->grid[(u64)row * surface->stride + col];
  }
  i64 h = (i64)row + surface->history_total;
  if (surface->history_window && surface->window_width == surface->cols && h >= surface->window_first_row &&
      h < (i64)surface->window_first_row + surface->window_row_count) {
    return &surface->history_window[(u64)(h - surface->window_first_row) * surface->window_width + col];
  }
  surface_blank_cell(surface, &surface_shared_blank);
  return &surface_shared_blank;
}

static u32 surface_absolute_row(TerminalSurface *surface, u32 viewport_row) {
  i64 r = (i64)surface->scrollback_rows + viewport_row - surface->rows_scrolled_back;
  return (u32)max_of(r, (i64)0);
}

////////////////////////////////
// Selection ends that follow their text
//
// A selection is kept as absolute rows and columns, which a resize (lines
// reflow), new output (a full scrollback drops its oldest rows) or a switch of
// screens would leave pointing at other text. So both ends are also pinned to
// their cells in the library; every sync reads them back, and a selection
// whose cells are gone is cleared.

static b32 surface_selection_tracked(TerminalSurface *surface) {
  return !surface->mirrored && surface->vt && surface->vt->terminal;
}

static b32 surface_pin_cell(GhosttyTerminal terminal, GhosttyTrackedGridRef *ref, u32 col, u32 abs_row) {
  GhosttyPoint point = {};
  point.tag = GHOSTTY_POINT_TAG_SCREEN;
  point.value.coordinate.x = (uint16_t)col;
  point.value.coordinate.y = abs_row;
  if (*ref) return ghostty_tracked_grid_ref_set(*ref, terminal, point) == GHOSTTY_SUCCESS;
  return ghostty_terminal_grid_ref_track(terminal, point, ref) == GHOSTTY_SUCCESS;
}

// Pins both ends where the selection fields say; a selection that cannot be
// pinned could not follow its text, so it is not kept.
static void surface_selection_pin(TerminalSurface *surface) {
  if (!surface->selection_active || !surface_selection_tracked(surface)) return;
  SurfaceVt *vt = surface->vt;
  b32 pinned = surface_pin_cell(vt->terminal, &vt->selection_anchor_ref, surface->selection_anchor_col,
                                surface->selection_anchor_row) &&
               surface_pin_cell(vt->terminal, &vt->selection_end_ref, surface->selection_end_col,
                                surface->selection_end_row);
  if (!pinned) surface->selection_active = 0;
}

void surface_selection_follow(TerminalSurface *surface) {
  if (!surface || !surface->selection_active || !surface_selection_tracked(surface)) return;
  SurfaceVt *vt = surface->vt;
  GhosttyPointCoordinate anchor = {}, end = {};
  b32 found = vt->selection_anchor_ref && vt->selection_end_ref &&
              ghostty_tracked_grid_ref_point(vt->selection_anchor_ref, GHOSTTY_POINT_TAG_SCREEN, &anchor) == GHOSTTY_SUCCESS &&
              ghostty_tracked_grid_ref_point(vt->selection_end_ref, GHOSTTY_POINT_TAG_SCREEN, &end) == GHOSTTY_SUCCESS;
  if (!found) {
    surface->selection_active = 0;
    return;
  }
  surface->selection_anchor_col = anchor.x;
  surface->selection_anchor_row = anchor.y;
  surface->selection_end_col = end.x;
  surface->selection_end_row = end.y;
}

void surface_selection_release(SurfaceVt *vt) {
  if (!vt) return;
  ghostty_tracked_grid_ref_free(vt->selection_anchor_ref);
  ghostty_tracked_grid_ref_free(vt->selection_end_ref);
  vt->selection_anchor_ref = vt->selection_end_ref = 0;
}

void surface_selection_begin(TerminalSurface *surface, u32 col, u32 viewport_row) {
  if (!surface || col >= surface->cols || viewport_row >= surface->rows) return;
  surface->selection_anchor_col = surface->selection_end_col = col;
  surface->selection_anchor_row = surface->selection_end_row = surface_absolute_row(surface, viewport_row);
  surface->selection_active = 1;
  surface_selection_pin(surface);
}

void surface_selection_extend(TerminalSurface *surface, u32 col, u32 viewport_row) {
  if (!surface || !surface->selection_active || !surface->cols || !surface->rows) return;
  surface->selection_end_col = min_of(col, surface->cols - 1);
  surface->selection_end_row = surface_absolute_row(surface, min_of(viewport_row, surface->rows - 1));
  surface_selection_pin(surface);
}

void surface_selection_clear(TerminalSurface *surface) {
  if (surface) surface->selection_active = 0;
}

b32 surface_is_word_char(u32 cp) {
  if (cp > 127) return 1;
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return 1;
  return cp == '-' || cp == '.' || cp == '/' || cp == ':' || cp == '\\' || cp == '_' || cp == '~';
}

static b32 surface_cell_is_word(TerminalSurface *surface, u32 col, i32 row) {
  SurfaceCell *cell = surface_cell_at(surface, col, row);
  if (!cell || (cell->flags & SurfaceCellFlag_SpacerTail)) return 0;
  return surface_is_word_char(cell->codepoint);
}

void surface_select_word(TerminalSurface *surface, u32 col, u32 viewport_row) {
  if (!surface || col >= surface->cols || viewport_row >= surface->rows) return;
  i32 row = (i32)viewport_row - surface->rows_scrolled_back;
  b32 cls = surface_cell_is_word(surface, col, row);
  u32 left = col, right = col;
  while (left > 0 && surface_cell_is_word(surface, left - 1, row) == cls) left -= 1;
  while (right + 1 < surface->cols && surface_cell_is_word(surface, right + 1, row) == cls) right += 1;
  u32 abs_row = surface_absolute_row(surface, viewport_row);
  surface->selection_anchor_col = left;
  surface->selection_end_col = right;
  surface->selection_anchor_row = surface->selection_end_row = abs_row;
  surface->selection_active = 1;
  surface_selection_pin(surface);
}

void surface_select_line(TerminalSurface *surface, u32 viewport_row) {
  if (!surface || viewport_row >= surface->rows || !surface->cols) return;
  u32 abs_row = surface_absolute_row(surface, viewport_row);
  surface->selection_anchor_col = 0;
  surface->selection_end_col = surface->cols - 1;
  surface->selection_anchor_row = surface->selection_end_row = abs_row;
  surface->selection_active = 1;
  surface_selection_pin(surface);
}

static b32 surface_cell_blank(SurfaceCell *cell) {
  return !cell || cell->codepoint == 0 || cell->codepoint == 32 || (cell->flags & SurfaceCellFlag_Invisible);
}

String8 surface_selection_text(Arena *arena, TerminalSurface *surface) {
  if (!surface || !surface->selection_active || surface->cols == 0) return str8_empty();
  u64 cols = surface->cols;
  u64 a = cols * surface->selection_anchor_row + surface->selection_anchor_col;
  u64 b = cols * surface->selection_end_row + surface->selection_end_col;
  u64 first = min_of(a, b), last = max_of(a, b);
  u64 first_row = first / cols, last_row = last / cols;
  String8Chain chain = {};
  for (u64 r = first_row; r <= last_row; r += 1) {
    i32 row = (i32)((i64)r - surface->scrollback_rows);
    u32 start = r == first_row ? (u32)(first % cols) : 0;
    u32 end = r == last_row ? (u32)(last % cols) : (u32)cols - 1;
    while (end > start && surface_cell_blank(surface_cell_at(surface, end, row))) end -= 1;
    b32 single_space = first == last;
    if (!surface_cell_blank(surface_cell_at(surface, end, row)) || single_space) {
      u8 *line = push_array_no_zero(arena, u8, (u64)(end - start + 1) * 16 + 1);
      u64 n = 0;
      for (u32 c = start; c <= end; c += 1) {
        SurfaceCell *cell = surface_cell_at(surface, c, row);
        if (!cell || (cell->flags & SurfaceCellFlag_SpacerTail) || cell->codepoint == 0) continue;
        n += utf8_encode_one(line + n, cell->codepoint);
        for (u32 k = 0; k < cell->extra_count && k < 3; k += 1) n += utf8_encode_one(line + n, cell->extra[k]);
      }
      str8_chain_append(arena, &chain, str8(line, n));
    }
    if (r != last_row) str8_chain_append(arena, &chain, str8_lit("\r\n"));
  }
  return str8_chain_join(arena, &chain, 0);
}

////////////////////////////////
// Links

static u32 surface_lower(u32 c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

static b32 surface_link_char(u32 c) {
  if (c > 127) return 0;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return 1;
  return c && strchr("~!#$%&'()*+,-./:;=?[\\]_@", (int)c) != 0;
}

b32 surface_link_at(TerminalSurface *surface, u32 col, i32 row, Arena *arena, String8 *text_out,
                    u32 *start_col_out, u32 *end_col_out) {
  if (!surface || col >= surface->cols) return 0;
  u32 cps[SURFACE_MAX_COLS];
  u32 n = min_of(surface->cols, (u32)SURFACE_MAX_COLS);
  for (u32 c = 0; c < n; c += 1) {
    SurfaceCell *cell = surface_cell_at(surface, c, row);
    cps[c] = (!cell || (cell->flags & SurfaceCellFlag_SpacerTail)) ? 32 : cell->codepoint;
  }
  static const char *prefixes[] = {"https://", "http://", "file://", "git@", "www.", "ssh://", "ftp://",
                                   "mailto:", "localhost:", "127.0.0.1:"};
  for (u32 j = 0; j < n;) {
    u32 plen = 0;
    for (const char *p : prefixes) {
      u32 k = (u32)strlen(p);
      if (j + k > n) continue;
      b32 match = 1;
      for (u32 i = 0; i < k && match; i += 1) match = surface_lower(cps[j + i]) == (u32)p[i];
      if (match) { plen = k; break; }
    }
    if (!plen) { j += 1; continue; }
    u32 end = j + plen;
    while (end < n && surface_link_char(cps[end])) end += 1;
    for (;;) {
      if (end <= j + plen) break;
      u32 last = cps[end - 1];
      if (last == '.' || last == '\'' || last == ',' || last == ':' || last == ';' || last == '>' || last == ']') {
        end -= 1;
        continue;
      }
      if (last == ')') {
        u32 open = 0, close = 0;
        for (u32 i = j; i < end; i += 1) { open += cps[i] == '('; close += cps[i] == ')'; }
        if (open < close) { end -= 1; continue; }
      }
      break;
    }
    if (end <= j + plen || col < j || col >= end) {
      j = end + 1;
      continue;
    }
    if (start_col_out) *start_col_out = j;
    if (end_col_out) *end_col_out = end;
    if (arena && text_out) {
      u8 *text = push_array_no_zero(arena, u8, (u64)(end - j) * 4 + 1);
      u64 len = 0;
      for (u32 i = j; i < end; i += 1) len += utf8_encode_one(text + len, cps[i]);
      text[len] = 0;
      *text_out = str8(text, len);
    }
    return 1;
  }
  return 0;
}
