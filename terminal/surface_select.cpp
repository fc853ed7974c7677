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
// whose cells are gone, or were erased, is cleared.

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

// Pins both ends where the selection fields say, tied into one span so that an
// erase, a clear or a reset of any selected cell ends the selection (the text
// that lands there later is not the text the user selected); a selection that
// cannot be pinned could not follow its text, so it is not kept.
static void surface_selection_pin(TerminalSurface *surface) {
  if (!surface->selection_active || !surface_selection_tracked(surface)) return;
  SurfaceVt *vt = surface->vt;
  b32 pinned = surface_pin_cell(vt->terminal, &vt->selection_anchor_ref, surface->selection_anchor_col,
                                surface->selection_anchor_row) &&
               surface_pin_cell(vt->terminal, &vt->selection_end_ref, surface->selection_end_col,
                                surface->selection_end_row) &&
               ghostty_tracked_grid_ref_span(vt->selection_anchor_ref, vt->selection_end_ref) == GHOSTTY_SUCCESS;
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

////////////////////////////////
// Selected text
//
// The grid holds only the view, but a selection may reach rows above it (a drag
// while the wheel scrolls, or output that pushed the selected rows into the
// scrollback), so a local terminal's cells are read from the library at their
// screen rows, wherever those are now; a mirrored surface reads its own cells.

enum : u32 { SURFACE_TEXT_CELL_MAX = 32 };  // code points kept of one cell's cluster

struct SurfaceTextCell {
  u32 codepoints[SURFACE_TEXT_CELL_MAX];
  u32 count;        // 0 for a wide character's spacer
  b32 blank;        // empty, a space or invisible: trailing blanks are not copied
};

static void surface_text_cell_from_library(TerminalSurface *surface, u32 col, u32 abs_row, SurfaceTextCell *out) {
  GhosttyTerminal terminal = surface->vt->terminal;
  GhosttyPoint point = {};
  point.tag = GHOSTTY_POINT_TAG_SCREEN;
  point.value.coordinate.x = (uint16_t)col;
  point.value.coordinate.y = abs_row;
  GhosttyGridRef ref = GHOSTTY_INIT_SIZED(GhosttyGridRef);
  GhosttyCell cell = 0;
  GhosttyCellWide wide = GHOSTTY_CELL_WIDE_NARROW;
  if (ghostty_terminal_grid_ref(terminal, point, &ref) != GHOSTTY_SUCCESS ||
      ghostty_terminal_grid_ref_cell(terminal, &ref, &cell) != GHOSTTY_SUCCESS) {
    return;
  }
  GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
  b32 invisible = ghostty_terminal_grid_ref_style(terminal, &ref, &style) == GHOSTTY_SUCCESS && style.invisible;
  ghostty_cell_get(cell, GHOSTTY_CELL_DATA_WIDE, &wide);
  // A wide character's spacer gives nothing; an empty cell between text is a space, as drawn.
  if (wide == GHOSTTY_CELL_WIDE_SPACER_TAIL || wide == GHOSTTY_CELL_WIDE_SPACER_HEAD) return;
  size_t count = 0;
  GhosttyResult read = ghostty_terminal_grid_ref_graphemes(terminal, &ref, out->codepoints, SURFACE_TEXT_CELL_MAX, &count);
  out->count = read == GHOSTTY_SUCCESS || read == GHOSTTY_OUT_OF_SPACE ? (u32)min_of(count, (size_t)SURFACE_TEXT_CELL_MAX) : 0;
  if (!out->count) out->codepoints[out->count++] = 32;
  out->blank = (out->count == 1 && out->codepoints[0] == 32) || invisible;
}

static void surface_text_cell_from_grid(TerminalSurface *surface, u32 col, u32 abs_row, SurfaceTextCell *out) {
  SurfaceCell *cell = surface_cell_at(surface, col, (i32)((i64)abs_row - surface->scrollback_rows));
  if (!cell) return;
  out->blank = cell->codepoint == 0 || cell->codepoint == 32 || (cell->flags & SurfaceCellFlag_Invisible);
  if ((cell->flags & SurfaceCellFlag_SpacerTail) || cell->codepoint == 0) return;
  out->codepoints[out->count++] = cell->codepoint;
  for (u32 k = 0; k < cell->extra_count && k < 3; k += 1) out->codepoints[out->count++] = cell->extra[k];
}

// The cell at a column of an absolute row (0 = the oldest scrollback row); a
// missing cell is an empty blank one.
static void surface_text_cell(TerminalSurface *surface, u32 col, u32 abs_row, SurfaceTextCell *out) {
  out->count = 0;
  out->blank = 1;
  if (surface_selection_tracked(surface)) surface_text_cell_from_library(surface, col, abs_row, out);
  else surface_text_cell_from_grid(surface, col, abs_row, out);
}

// Appends the cells start..end of a row, as UTF-8, to the chain.
static void surface_append_row_text(Arena *arena, String8Chain *chain, TerminalSurface *surface, u32 abs_row,
                                    u32 start, u32 end) {
  u8 line[SURFACE_MAX_COLS * 4];
  u64 n = 0;
  SurfaceTextCell cell;
  for (u32 c = start; c <= end; c += 1) {
    surface_text_cell(surface, c, abs_row, &cell);
    if (n + (u64)cell.count * 4 > sizeof(line)) {
      str8_chain_append(arena, chain, str8_copy(arena, str8(line, n)));
      n = 0;
    }
    for (u32 k = 0; k < cell.count; k += 1) n += utf8_encode_one(line + n, cell.codepoints[k]);
  }
  str8_chain_append(arena, chain, str8_copy(arena, str8(line, n)));
}

String8 surface_selection_text(Arena *arena, TerminalSurface *surface) {
  surface_selection_follow(surface);
  if (!surface || !surface->selection_active || surface->cols == 0) return str8_empty();
  u64 cols = surface->cols;
  u64 a = cols * surface->selection_anchor_row + surface->selection_anchor_col;
  u64 b = cols * surface->selection_end_row + surface->selection_end_col;
  u64 first = min_of(a, b), last = max_of(a, b);
  u64 first_row = first / cols, last_row = last / cols;
  String8Chain chain = {};
  SurfaceTextCell cell;
  for (u64 r = first_row; r <= last_row; r += 1) {
    u32 start = r == first_row ? (u32)(first % cols) : 0;
    u32 end = r == last_row ? (u32)(last % cols) : (u32)cols - 1;
    surface_text_cell(surface, end, (u32)r, &cell);
    while (end > start && cell.blank) surface_text_cell(surface, --end, (u32)r, &cell);
    if (!cell.blank || first == last) surface_append_row_text(arena, &chain, surface, (u32)r, start, end);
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
