// term_redraw.cpp: the write loop's path for what full-screen programs redraw with.
#include "terminal/term_ascii.h"
#include "terminal/term_ops.h"
#include "terminal/term_sgr.h"

#ifdef PARSER_HAVE_CSI_SCAN
// What a full-screen program's redraw is made of: runs of printable ASCII, SGR and CUP, done
// with the cursor, the pen and the cursor's row held in locals and stored back once at the
// end. Starts at data[i] and hands back where it stopped: at the first byte of anything else, a
// run that needs the screen to scroll or a wrap without autowrap, a sequence the fast readers do
// not take, or 22 bytes from the end (the scan of a sequence reads ahead). Only entered in the state term_print_ascii's own fast
// path needs, outside origin mode and at the full conformance level.
size_t term_write_redraw(Terminal *t, const uint8_t *data, size_t i, size_t len) {
  Screen *scr = term_screen(t);
  CursorState *c = &scr->cursor;
  if (!term_prints_plainly(t, c) || c->origin || t->vt_level < TERM_LEVEL_MAX) return i;
  if (t->last_print_valid && t->last_cp >= 0x80) return i;  // the next character may join its cluster
  Grid *g = &scr->grid;
  const int cols = t->cols, rows = t->rows;
  // A wrap is taken here only onto a row below that needs no scroll.
  const int wrap_last = term_mode(t, M_DECAWM) ? rows - 2 : -1;
  const int wrap_stop = t->scroll_bottom;
  const size_t end = len >= 22 ? len - 22 : 0;
  int x = c->x, y = c->y;
  bool wrap = c->pending_wrap, valid = t->last_print_valid, printed = false;
  uint32_t last = t->last_cp;
  uint64_t w0 = style_word0(c->pen), w1 = style_word1(c->pen);
  uint32_t style = 0;
  bool style_known = false;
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
      if (wrap) {
        if (y > wrap_last || y == wrap_stop) break;  // a scroll, or no autowrap: term_print_ascii's
        *row_flags |= ROW_WRAP;
        y++;
        take_row();
        *row_flags |= ROW_WRAP_CONT;
        x = 0;
        wrap = false;
      }
      size_t j = ascii_run_end(data, i + 1, len);
      if (!style_known) {
        // Interning may collect and renumber: asked after every change. The pen's one-entry
        // cache is left out: here the pen has just changed, so it would seldom hold it.
        style = term_style_id_words(t, w0, w1);
        style_known = true;
      }
      size_t k = (size_t)(cols - x);
      if (k > j - i) k = j - i;
      term_put_ascii(g, row, row_len, row_flags, x, data + i, k, len - i, style);
      last = data[i + k - 1];
      valid = printed = true;
      i += k;
      if (x + (int)k >= cols) {
        x = cols - 1;
        wrap = true;
      } else {
        x += (int)k;
      }
      continue;
    }
    if (b != 0x1B || data[i + 1] != '[') break;
    ParserCsiScan sc = parser_csi_scan(data + i + 2);
    uint8_t final = data[i + 2 + sc.end];
    if (final == 'm') {
      if (!sgr_scanned_words(data + i + 2, sc, &w0, &w1)) break;
      style_known = false;
    } else if (final == 'H') {
      uint32_t v[2];
      if (!parser_scanned_pair(data + i + 2, sc, v)) break;
      y = v[0] ? (int)v[0] - 1 : 0;
      x = v[1] ? (int)v[1] - 1 : 0;
      if (y > rows - 1) y = rows - 1;
      if (x > cols - 1) x = cols - 1;
      wrap = false;
      take_row();
    } else {
      break;
    }
    valid = false;
    i += sc.end + 3;
  }
  c->x = (uint16_t)x;
  c->y = (uint16_t)y;
  c->pending_wrap = wrap;
  memcpy(&c->pen, &w0, sizeof w0);
  memcpy((uint8_t *)&c->pen + 8, &w1, sizeof w1);
  t->last_print_valid = valid;
  if (printed) {
    t->last_cp = t->last_base_cp = last;
    t->gstate_prev_class = 0;
    t->gstate_flags = 0;
    t->generation++;
  }
  return i;
}
#endif
