// term_redraw.cpp: the write loop's path for what full-screen programs redraw with.
#include "terminal/term_ascii.h"
#include "terminal/term_ops.h"
#include "terminal/term_sgr.h"

#ifdef PARSER_HAVE_CSI_SCAN
// What a full-screen program's redraw is made of: runs of printable ASCII, SGR and CUP, done
// with the cursor, the pen and the cursor's row held in locals and stored back once at the
// end. Starts at data[i] and hands back where it stopped: at the first byte of anything else, a
// run that needs the screen to scroll (or a wrap without autowrap), a sequence the fast readers
// do not take, or 22 bytes from the end (the scan of a sequence reads ahead). Only entered in
// the state term_print_ascii's own fast path needs, outside origin mode and at the full
// conformance level. Few values live across the loop, so that they stay in registers.
size_t term_write_redraw(Terminal *t, const uint8_t *data, size_t i, size_t len) {
  Screen *scr = term_screen(t);
  CursorState *c = &scr->cursor;
  if (!term_prints_plainly(t, c) || c->origin || t->vt_level < TERM_LEVEL_MAX || len < 22) return i;
  if (t->last_print_valid && t->last_cp >= 0x80) return i;  // the next character may join its cluster
  const int cols = t->cols;
  if (c->pending_wrap && c->x != cols - 1) return i;
  Grid *g = &scr->grid;
  const size_t start = i, end = len - 22;
  // The cursor's column is cols while a wrap is pending.
  int x = c->pending_wrap ? cols : c->x, y = c->y;
  // A wrap is taken here only from a row above the scroll region's foot: no scroll is needed.
  const int wrap_below = term_mode(t, M_DECAWM) ? t->scroll_bottom : 0;
  const uint8_t *run_end = nullptr;  // just past the last run printed
  uint64_t w0 = style_word0(c->pen), w1 = style_word1(c->pen);
  // The pen's style id; asked after every change, as interning may collect and renumber.
  const uint32_t kStyleUnknown = UINT32_MAX;
  uint32_t style = kStyleUnknown;
  // The cursor's row: its cells, length and flags, held apart, as stores to cells could be taken
  // to change the grid's fields.
  Cell *row;
  uint16_t *row_len;
  uint8_t *row_flags;
  auto take_row = [&]() {
    uint32_t slot = grid_slot(g, g->count - g->rows + (uint32_t)y);
    row = g->cells + (size_t)slot * g->cols;
    row_len = g->rlen + slot;
    row_flags = g->rflags + slot;
  };
  take_row();
  while (i < end) {
    uint8_t b = data[i];
    if ((uint32_t)(b - 0x20) < 0x5Fu) {
      if (x == cols) {
        if (y >= wrap_below) break;  // a scroll, or no autowrap: term_print_ascii's
        *row_flags |= ROW_WRAP;
        y++;
        take_row();
        *row_flags |= ROW_WRAP_CONT;
        x = 0;
      }
      size_t j = ascii_run_end(data, i + 1, len);
      // The pen's one-entry cache is left out: here the pen has just changed, so it would
      // seldom hold it.
      if (style == kStyleUnknown) style = term_style_id_words(t, w0, w1);
      size_t k = (size_t)(cols - x);
      if (k > j - i) k = j - i;
      term_put_ascii(g, row, row_len, row_flags, x, data + i, k, len - i, style);
      i += k;
      x += (int)k;
      run_end = data + i;
      continue;
    }
    uint16_t csi;  // "ESC [" as one load and compare
    memcpy(&csi, data + i, sizeof csi);
    if (csi != (0x1B | '[' << 8)) break;
    ParserCsiScan sc = parser_csi_scan(data + i + 2);
    uint8_t final = data[i + 2 + sc.end];
    if (final == 'm') {
      if (!sgr_scanned_words(data + i + 2, sc, &w0, &w1)) break;
      style = kStyleUnknown;
    } else if (final == 'H') {
      uint32_t v[2];
      if (!parser_scanned_pair(data + i + 2, sc, v)) break;
      y = v[0] ? (int)v[0] - 1 : 0;
      x = v[1] ? (int)v[1] - 1 : 0;
      if (y > t->rows - 1) y = t->rows - 1;
      if (x > cols - 1) x = cols - 1;
      take_row();
    } else {
      break;
    }
    i += sc.end + 3;
  }
  bool wrap = x == cols;
  c->x = (uint16_t)(wrap ? cols - 1 : x);
  c->y = (uint16_t)y;
  c->pending_wrap = wrap;
  memcpy(&c->pen, &w0, sizeof w0);
  memcpy((uint8_t *)&c->pen + 8, &w1, sizeof w1);
  // What was printed last, where the last thing taken was a run; no sequence taken, as before.
  if (i != start) t->last_print_valid = run_end == data + i;
  if (run_end) {
    t->last_cp = t->last_base_cp = run_end[-1];
    t->gstate_prev_class = 0;
    t->gstate_flags = 0;
    t->generation++;
  }
  return i;
}
#endif
