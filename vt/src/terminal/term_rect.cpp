// term_rect.cpp: the rectangular area operations of the VT400 family: copy (DECCRA), fill
// (DECFRA), erase (DECERA, DECSERA), change and reverse attributes (DECCARA, DECRARA, with the
// extent DECSACE chooses) and the checksum report (DECRQCRA).
#include "terminal/term_ops.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

struct Rect {
  int top, left, bottom, right;  // 0-based, inclusive, on the active screen
};

int param(const ParserSeq *s, int i, int def) {
  if (i >= s->nparams || s->params[i] == 0) return def;
  return s->params[i];
}

// The rectangle of parameters i..i+3 (top, left, bottom, right; 1-based, 0 or missing for the
// default). In origin mode they count from the margins and are clamped to them, otherwise to the
// screen. False when nothing is left.
bool rect_param(Terminal *t, const ParserSeq *s, int i, Rect *r) {
  int top = 0, left = 0, bottom = t->rows - 1, right = t->cols - 1;
  if (term_screen(t)->cursor.origin) {
    top = t->scroll_top;
    bottom = t->scroll_bottom;
    left = t->left_margin;
    right = t->right_margin;
  }
  r->top = top + param(s, i, 1) - 1;
  r->left = left + param(s, i + 1, 1) - 1;
  r->bottom = i + 2 < s->nparams && s->params[i + 2] ? top + s->params[i + 2] - 1 : bottom;
  r->right = i + 3 < s->nparams && s->params[i + 3] ? left + s->params[i + 3] - 1 : right;
  if (r->bottom > bottom) r->bottom = bottom;
  if (r->right > right) r->right = right;
  return r->top <= r->bottom && r->left <= r->right;
}

Cell *active_row(Terminal *t, int y) { return grid_row(term_grid(t), term_active_logical(t, (uint32_t)y)); }

// After cells left..right of row y were replaced: a half of a wide character at either side
// lost its partner, mark the row changed.
void settle_row(Terminal *t, int y, int left, int right) {
  Grid *g = term_grid(t);
  uint32_t l = term_active_logical(t, (uint32_t)y);
  Cell *row = grid_row(g, l);
  if (cell_wide(row[left]) == WIDE_SPACER_TAIL) row[left] = Cell{0, row[left].style};
  if (cell_wide(row[right]) == WIDE_WIDE && (right + 1 >= g->cols || cell_wide(row[right + 1]) != WIDE_SPACER_TAIL))
    row[right] = Cell{0, row[right].style};
  if (cell_wide(row[right]) == WIDE_SPACER_HEAD && right != g->cols - 1) row[right] = Cell{0, row[right].style};
  grid_touch(g, l, (uint32_t)right + 1);
  *grid_rflags(g, l) |= ROW_DIRTY;
}

}  // namespace

// CSI Pts;Pls;Pbs;Prs;Pps;Ptd;Pld;Ppd $ v. Pages are ignored: there is one.
void term_rect_copy(Terminal *t, const ParserSeq *s) {
  Rect src;
  if (!rect_param(t, s, 0, &src)) return;
  int dtop = param(s, 5, 1) - 1, dleft = param(s, 6, 1) - 1;
  int maxy = t->rows - 1, maxx = t->cols - 1;
  if (term_screen(t)->cursor.origin) {
    dtop += t->scroll_top;
    dleft += t->left_margin;
    maxy = t->scroll_bottom;
    maxx = t->right_margin;
  }
  if (dtop > maxy || dleft > maxx) return;
  int h = src.bottom - src.top + 1, w = src.right - src.left + 1;
  if (dtop + h - 1 > maxy) h = maxy - dtop + 1;
  if (dleft + w - 1 > maxx) w = maxx - dleft + 1;
  Grid *g = term_grid(t);
  // Through a copy, so that overlapping areas copy as the source was.
  Cell *tmp = (Cell *)malloc((size_t)h * (size_t)w * sizeof(Cell));
  if (!tmp) return;
  bool graphemes = false;
  for (int y = 0; y < h; y++) {
    memcpy(tmp + (size_t)y * w, active_row(t, src.top + y) + src.left, (size_t)w * sizeof(Cell));
    graphemes |= (*grid_rflags(g, term_active_logical(t, (uint32_t)(src.top + y))) & ROW_GRAPHEME) != 0;
  }
  for (int y = 0; y < h; y++) {
    Cell *row = active_row(t, dtop + y);
    term_split_wide(g, row, dleft, dleft + w, 0);
    memcpy(row + dleft, tmp + (size_t)y * w, (size_t)w * sizeof(Cell));
    if (graphemes) *grid_rflags(g, term_active_logical(t, (uint32_t)(dtop + y))) |= ROW_GRAPHEME;
    settle_row(t, dtop + y, dleft, dleft + w - 1);
  }
  free(tmp);
  t->generation++;
}

// CSI Pch;Pt;Pl;Pb;Pr $ x: the character (32-126 or 160-255) with the current rendition.
void term_rect_fill(Terminal *t, const ParserSeq *s) {
  int ch = s->nparams ? s->params[0] : 0;
  if (!((ch >= 32 && ch <= 126) || (ch >= 160 && ch <= 255))) return;
  Rect r;
  if (!rect_param(t, s, 1, &r)) return;
  Grid *g = term_grid(t);
  uint32_t style = term_pen_id(t);
  uint32_t bits = (uint32_t)ch | (term_screen(t)->cursor.protect ? (uint32_t)CELL_PROTECTED : 0u);
  for (int y = r.top; y <= r.bottom; y++) {
    Cell *row = active_row(t, y);
    term_split_wide(g, row, r.left, r.right + 1, 0);
    for (int x = r.left; x <= r.right; x++) row[x] = Cell{bits, style};
    settle_row(t, y, r.left, r.right);
  }
  t->generation++;
}

// CSI Pt;Pl;Pb;Pr $ z (DECERA) and $ { (DECSERA); which cells a protection spares is as for the
// plain and the selective erases in a line.
void term_rect_erase(Terminal *t, const ParserSeq *s, bool selective) {
  Rect r;
  if (!rect_param(t, s, 0, &r)) return;
  bool keep = selective ? t->protect_mode != PROTECT_ISO : t->protect_mode == PROTECT_ISO;
  uint32_t es = term_erase_style(t);
  for (int y = r.top; y <= r.bottom; y++)
    term_fill_cells(t, term_active_logical(t, (uint32_t)y), r.left, r.right + 1, es, keep);
}

namespace {

// The flags an attribute parameter of DECCARA/DECRARA stands for (0: all of them).
uint16_t rect_attr_flags(int p) {
  switch (p) {
  case 0: return SF_BOLD | SF_BLINK | SF_INVERSE | SF_INVISIBLE;
  case 1: return SF_BOLD;
  case 5: return SF_BLINK;
  case 7: return SF_INVERSE;
  case 8: return SF_INVISIBLE;
  default: return 0;
  }
}

struct AttrChange {
  uint16_t set, clear, toggle;
  int underline;  // -1 unchanged, 0 off, 1 on, 2 toggle
};

Style apply_change(Style st, const AttrChange &a) {
  st.flags = (uint16_t)(((st.flags | a.set) & ~a.clear) ^ a.toggle);
  if (a.underline == 0) st.underline = 0;
  if (a.underline == 1) st.underline = 1;
  if (a.underline == 2) st.underline = st.underline ? 0 : 1;
  return st;
}

}  // namespace

// CSI Pt;Pl;Pb;Pr;Ps... $ r (DECCARA: set or clear the attributes 0, 1, 4, 5, 7, 8 and 22, 24,
// 25, 27, 28) and $ t (DECRARA: reverse 1, 4, 5, 7, 8; 0 reverses them all). With DECSACE 2 the
// area is the rectangle; otherwise the stream of cells from the top-left to the bottom-right
// corner, whole lines in between.
void term_rect_attrs(Terminal *t, const ParserSeq *s, bool reverse) {
  Rect r;
  if (!rect_param(t, s, 0, &r)) return;
  AttrChange a = {0, 0, 0, -1};
  if (s->nparams <= 4) {
    if (!reverse) return;
    a.toggle = rect_attr_flags(0);
    a.underline = 2;
  }
  for (int i = 4; i < s->nparams; i++) {
    int p = s->params[i];
    if (reverse) {
      if (p == 0 || p == 4) a.underline = a.underline == 2 ? -1 : 2;
      if (p != 4) a.toggle ^= rect_attr_flags(p);
      continue;
    }
    if (p == 0) {
      a.set = 0;
      a.clear = rect_attr_flags(0);
      a.underline = 0;
    } else if (p == 4) {
      a.underline = 1;
    } else if (p == 24) {
      a.underline = 0;
    } else if (p >= 22 && p <= 28) {
      uint16_t f = rect_attr_flags(p - 20);
      a.set &= (uint16_t)~f;
      a.clear |= f;
    } else {
      uint16_t f = rect_attr_flags(p);
      a.set |= f;
      a.clear &= (uint16_t)~f;
    }
  }
  Grid *g = term_grid(t);
  bool stream = !t->decsace_rect && r.top != r.bottom;
  // One style id remembered: the cells of an area mostly share their style. A collection of the
  // style table renumbers ids, so the memo is dropped when the table's epoch moves.
  uint32_t memo_from = UINT32_MAX, memo_to = 0;
  uint64_t memo_epoch = t->styles.epoch;
  for (int y = r.top; y <= r.bottom; y++) {
    int x0 = r.left, x1 = r.right;
    if (stream) {
      x0 = y == r.top ? r.left : 0;
      x1 = y == r.bottom ? r.right : t->cols - 1;
    }
    uint32_t l = term_active_logical(t, (uint32_t)y);
    grid_touch(g, l, (uint32_t)x1 + 1);  // first: a collection only looks at cells before the end
    for (int x = x0; x <= x1; x++) {
      if (t->styles.epoch != memo_epoch) memo_from = UINT32_MAX;
      if (grid_row(g, l)[x].style != memo_from) {
        // Interning may collect the table, which renumbers the cells' ids: then read the cell's
        // id again and intern its changed style in the new numbering.
        uint32_t id, to;
        do {
          memo_epoch = t->styles.epoch;
          id = grid_row(g, l)[x].style;
          to = styles_intern(t, apply_change(styles_get(&t->styles, id), a));
        } while (t->styles.epoch != memo_epoch);
        memo_from = id;
        memo_to = to;
      }
      grid_row(g, l)[x].style = memo_to;
    }
    *grid_rflags(g, l) |= ROW_DIRTY;
  }
  term_forget_styles(t);
  t->generation++;
}

// CSI Pi;Pg;Pt;Pl;Pb;Pr * y, answered with DCS Pi ! ~ XXXX ST. The checksum of DEC's terminals
// and xterm: over the cells of the rectangle, each character's code (its low 8 bits; a cell never
// written or erased holds a space, 0x20) plus 0x80 for bold, 0x40 blink, 0x20 inverse and 0x10
// underline; the report is the negated 16-bit sum.
void term_rect_checksum(Terminal *t, const ParserSeq *s) {
  int id = s->nparams ? s->params[0] : 0;
  Rect r;
  uint32_t sum = 0;
  if (rect_param(t, s, 2, &r)) {
    Grid *g = term_grid(t);
    for (int y = r.top; y <= r.bottom; y++) {
      const Cell *row = active_row(t, y);
      for (int x = r.left; x <= r.right; x++) {
        Cell c = row[x];
        if (cell_wide(c) == WIDE_SPACER_TAIL) continue;  // the wide character counted once
        // The column a wide character wrapped away from shows blank, as an empty cell does.
        uint32_t cp = cell_wide(c) == WIDE_SPACER_HEAD ? 0 : cell_base_cp(g, c);
        if (cp == 0) cp = ' ';
        const Style &st = styles_get(&t->styles, c.style);
        uint32_t v = cp & 0xFF;
        if (st.flags & SF_BOLD) v += 0x80;
        if (st.flags & SF_BLINK) v += 0x40;
        if (st.flags & SF_INVERSE) v += 0x20;
        if (st.underline) v += 0x10;
        sum += v;
      }
    }
  }
  char buf[48];
  int n = snprintf(buf, sizeof(buf), "\x1bP%d!~%04X\x1b\\", id, (unsigned)(-sum & 0xFFFF));
  term_reply(t, buf, (size_t)n);
}
