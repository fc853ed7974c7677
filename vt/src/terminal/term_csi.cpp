// term_csi.cpp: ESC and CSI sequences: cursor and editing commands, SGR, modes, reports.
#include "terminal/term_ops.h"
#include "ghostty/vt/terminal.h"

#include <stdio.h>

// Counts and coordinates go through here, so a missing parameter and an explicit 0 both give def:
// CSI A and CSI 0 A each move up one row.
static inline int param(const ParserSeq *s, int i, int def) {
  if (i >= s->nparams || s->params[i] == 0) return def;
  return s->params[i];
}
// For selectors in which 0 is a meaningful choice, such as the erase extents; param would replace
// that 0 with its default.
static inline int param0(const ParserSeq *s, int i) { return i < s->nparams ? s->params[i] : 0; }

// ---- modes -------------------------------------------------------------------------------------

static void term_modes(Terminal *t, const ParserSeq *s, bool on) {
  // The same number can name different modes in the ANSI and DEC private spaces, so the marker
  // picks the space before lookup. The plain and '?' rows for h and l can therefore share one
  // handler.
  bool ansi = s->private_marker == 0;
  for (int i = 0; i < s->nparams; i++) {
    int m = mode_lookup(s->params[i], ansi);
    // An unknown or disallowed mode skips only its own parameter; the rest of the list, as in CSI
    // ? 7 ; 9999 ; 25 h, is still applied.
    if (m < 0) continue;
    if (t->vt_level < TERM_LEVEL_MAX && !term_level_permits_mode(t, s->params[i], ansi)) continue;
    term_set_mode(t, (ModeId)m, on);
  }
}


// ---- reports -----------------------------------------------------------------------------------

void term_title_changed(Terminal *t) {
  if (t->cb.title_changed) ((GhosttyTerminalTitleChangedFn)t->cb.title_changed)(t, t->cb.userdata);
}

// DECSCUSR: 0 and 1 blinking block, 2 steady block, 3/4 underline, 5/6 bar.
static void term_decscusr(Terminal *t, int p) {
  static const struct { uint8_t shape; bool blink; } styles[7] = {
    {1, true}, {1, true}, {1, false}, {2, true}, {2, false}, {0, true}, {0, false},
  };
  // A value above 6 is recorded as 0, while the return below leaves the cursor's shape and blink
  // as they were.
  t->decscusr = (uint8_t)(p > 6 ? 0 : p);
  if (p < 0 || p > 6) return;
  t->cursor_shape = styles[p].shape;
  term_set_mode_bit(t, M_CURSOR_BLINK, styles[p].blink);
}

// Turns 1-based inclusive margins into 0-based inclusive ones. With 24 rows, CSI 5 ; 30 r clamps
// the bottom to 24 and stores 4 and 23; CSI r alone selects the full height.
static void term_decstbm(Terminal *t, const ParserSeq *s) {
  int top = param(s, 0, 1);
  int bottom = param(s, 1, t->rows);
  if (bottom > t->rows) bottom = t->rows;
  // A region needs at least two rows. Anything smaller is ignored as a whole: the margins stay and
  // the cursor is not homed.
  if (top >= bottom) return;
  t->scroll_top = (uint16_t)(top - 1);
  t->scroll_bottom = (uint16_t)(bottom - 1);
  term_cursor_to(t, 0, 0);
}

// ---- CSI handlers ------------------------------------------------------------------------------
// One small function per sequence; the table below maps (final byte, private marker,
// intermediate) to them.

static void csi_ich(Terminal *t, const ParserSeq *s) { term_insert_chars(t, param(s, 0, 1)); }
static void csi_cuu(Terminal *t, const ParserSeq *s) { term_cursor_up(t, param(s, 0, 1), true); }
static void csi_cud(Terminal *t, const ParserSeq *s) { term_cursor_down(t, param(s, 0, 1), true); }
static void csi_cuf(Terminal *t, const ParserSeq *s) { term_cursor_right(t, param(s, 0, 1)); }
static void csi_cub(Terminal *t, const ParserSeq *s) { term_cursor_left(t, param(s, 0, 1)); }
static void csi_cnl(Terminal *t, const ParserSeq *s) {
  term_cursor_down(t, param(s, 0, 1), true);
  term_carriage_return(t);
}
static void csi_cpl(Terminal *t, const ParserSeq *s) {
  term_cursor_up(t, param(s, 0, 1), true);
  term_carriage_return(t);
}
static void csi_cha(Terminal *t, const ParserSeq *s) { term_cursor_set_x(t, param(s, 0, 1) - 1); }
// The sequence gives row then column, both from 1, but term_cursor_to takes x then y from 0: CSI 5
// ; 10 H becomes x 9, y 4.
static void csi_cup(Terminal *t, const ParserSeq *s) {
  term_cursor_to(t, param(s, 1, 1) - 1, param(s, 0, 1) - 1);
}
static void csi_cht(Terminal *t, const ParserSeq *s) { term_tab(t, param(s, 0, 1)); }
static void csi_ed(Terminal *t, const ParserSeq *s) { term_erase_display(t, param0(s, 0), false); }
static void csi_el(Terminal *t, const ParserSeq *s) { term_erase_line(t, param0(s, 0), false); }
// The '?' forms of J and K use the same erase calls as the plain ones; the final true asks for the
// selective erase that spares protected cells.
static void csi_decsed(Terminal *t, const ParserSeq *s) { term_erase_display(t, param0(s, 0), true); }
static void csi_decsel(Terminal *t, const ParserSeq *s) { term_erase_line(t, param0(s, 0), true); }
static void csi_il(Terminal *t, const ParserSeq *s) { term_insert_lines(t, param(s, 0, 1)); }
static void csi_dl(Terminal *t, const ParserSeq *s) { term_delete_lines(t, param(s, 0, 1)); }
static void csi_dch(Terminal *t, const ParserSeq *s) { term_delete_chars(t, param(s, 0, 1)); }
static void csi_su(Terminal *t, const ParserSeq *s) { term_scroll_up(t, param(s, 0, 1)); }
static void csi_sd(Terminal *t, const ParserSeq *s) {
  // With more parameters it is xterm's mouse highlight tracking, which is not done.
  if (s->nparams <= 1) term_scroll_down(t, param(s, 0, 1));
}
static void csi_ech(Terminal *t, const ParserSeq *s) { term_erase_chars(t, param(s, 0, 1)); }
static void csi_cbt(Terminal *t, const ParserSeq *s) { term_back_tab(t, param(s, 0, 1)); }
static void csi_rep(Terminal *t, const ParserSeq *s) { term_repeat_last(t, param(s, 0, 1)); }
// Only a request with parameter 0 or none is answered. The last argument picks the reply: 0
// primary, 1 secondary, 2 tertiary. ESC Z asks for the primary one too.
static void csi_da1(Terminal *t, const ParserSeq *s) {
  if (param0(s, 0) == 0) term_device_attributes(t, 0);
}
static void csi_da2(Terminal *t, const ParserSeq *s) {
  if (param0(s, 0) == 0) term_device_attributes(t, 1);
}
static void csi_da3(Terminal *t, const ParserSeq *s) {
  if (param0(s, 0) == 0) term_device_attributes(t, 2);
}
// Moves to an absolute row and keeps the column. In origin mode the row is handed to
// term_cursor_to; otherwise it is clamped here to the screen, so CSI 99 d on 24 rows gives y 23.
static void csi_vpa(Terminal *t, const ParserSeq *s) {
  CursorState *c = &term_screen(t)->cursor;
  int y = param(s, 0, 1) - 1;
  if (c->origin) {
    term_cursor_to(t, c->x, y);
  } else {
    if (y >= t->rows) y = t->rows - 1;
    c->y = (uint16_t)(y < 0 ? 0 : y);
    // This path writes y directly, so it must also drop a wrap left pending at the end of the old
    // row, or the next character could wrap instead of printing at the new position.
    c->pending_wrap = false;
  }
}
static void csi_vpr(Terminal *t, const ParserSeq *s) { term_cursor_down(t, param(s, 0, 1), false); }
// Parameter 0 clears the stop in the cursor's column and 3 clears them all; other values do
// nothing. ESC H is the counterpart that sets a stop.
static void csi_tbc(Terminal *t, const ParserSeq *s) {
  CursorState *c = &term_screen(t)->cursor;
  int p = param0(s, 0);
  if (p == 0) {
    if (c->x < t->cols) t->tabstops[c->x] = 0;
  } else if (p == 3) {
    memset(t->tabstops, 0, t->cols);
  }
}
static void csi_sm(Terminal *t, const ParserSeq *s) { term_modes(t, s, true); }
static void csi_rm(Terminal *t, const ParserSeq *s) { term_modes(t, s, false); }
// CSI s is DECSLRM while left/right margin mode is set, SCOSC otherwise.
static void csi_s(Terminal *t, const ParserSeq *s) {
  if (term_mode(t, M_DECLRMM))
    term_set_lr_margins(t, param0(s, 0), param0(s, 1));
  else
    term_save_cursor(t);
}
static void csi_scorc(Terminal *t, const ParserSeq *) { term_restore_cursor(t); }
static void csi_xtversion(Terminal *t, const ParserSeq *s) {
  if (param0(s, 0) != 0) return;
  const char *name = "velto-vt(0.1.0)";
  size_t len = strlen(name);
  // Starts empty so that without a callback the built-in name is used.
  GhosttyString custom = {nullptr, 0};
  if (t->cb.xtversion) custom = ((GhosttyTerminalXtversionFn)t->cb.xtversion)(t, t->cb.userdata);
  char buf[300];
  int n;
  // The limit keeps the reply inside buf: 4 bytes of prefix, at most 255 of name, 2 of terminator
  // and the NUL make 262. An empty or longer name falls back to the built-in one rather than being
  // cut. The precision in the format bounds the read by len, so the name needs no NUL of its own.
  if (custom.ptr && custom.len && custom.len < 256)
    n = snprintf(buf, sizeof(buf), "\x1bP>|%.*s\x1b\\", (int)custom.len, (const char *)custom.ptr);
  else
    n = snprintf(buf, sizeof(buf), "\x1bP>|%.*s\x1b\\", (int)len, name);
  term_reply(t, buf, (size_t)n);
}
static void csi_decstr(Terminal *t, const ParserSeq *) { term_soft_reset(t); }
static void csi_decscusr(Terminal *t, const ParserSeq *s) { term_decscusr(t, param0(s, 0)); }
// Parameter 1 turns protection on for the cursor and any other value turns it off. ESC V and ESC W
// write the same flag but record PROTECT_ISO, so protect_mode tells which family was used last,
// even after protection is switched off.
static void csi_decsca(Terminal *t, const ParserSeq *s) {
  term_screen(t)->cursor.protect = param0(s, 0) == 1;
  t->protect_mode = PROTECT_DEC;
}
static void csi_decic(Terminal *t, const ParserSeq *s) { term_insert_columns(t, param(s, 0, 1)); }
static void csi_decdc(Terminal *t, const ParserSeq *s) { term_delete_columns(t, param(s, 0, 1)); }
static void csi_deccra(Terminal *t, const ParserSeq *s) { term_rect_copy(t, s); }
static void csi_decfra(Terminal *t, const ParserSeq *s) { term_rect_fill(t, s); }
// DECERA and DECSERA share one routine, with true for the selective form; likewise DECCARA and
// DECRARA below, where true reverses attributes instead of changing them.
static void csi_decera(Terminal *t, const ParserSeq *s) { term_rect_erase(t, s, false); }
static void csi_decsera(Terminal *t, const ParserSeq *s) { term_rect_erase(t, s, true); }
static void csi_deccara(Terminal *t, const ParserSeq *s) { term_rect_attrs(t, s, false); }
static void csi_decrara(Terminal *t, const ParserSeq *s) { term_rect_attrs(t, s, true); }
static void csi_decsace(Terminal *t, const ParserSeq *s) {
  int p = param0(s, 0);
  if (p > 2) return;
  // 0 and 1 both mean a stream of cells and 2 a rectangle. The flag cannot tell 0 from 1, so the
  // parameter is kept beside it; a value above 2 changes neither.
  t->decsace_rect = p == 2;
  t->decsace_param = (uint8_t)p;
}
static void csi_decrqcra(Terminal *t, const ParserSeq *s) { term_rect_checksum(t, s); }

// ---- CSI dispatch ------------------------------------------------------------------------------

typedef void (*CsiHandler)(Terminal *t, const ParserSeq *s);

// A sequence is handled by the row whose final byte, private marker ('?', '>', '=', '<' or 0) and
// intermediate (0 when none) all match; a sequence with no row is ignored. Rows may come in any
// order; for a final byte, the first row listed is tried first.
struct CsiRow {
  uint8_t final;
  uint8_t marker;
  uint8_t intermediate;
  CsiHandler handler;
};

// To add a sequence, add a row: CSI_ROWS and the index follow from the table. It must stay
// constexpr because CsiIndex reads it at compile time, where a final byte outside 0x40 to 0x7E
// would index out of bounds and fail the build.
static constexpr CsiRow k_csi_rows[] = {
    // Cursor motion and editing.
    {'@', 0, 0, csi_ich},
    {'A', 0, 0, csi_cuu},
    {'B', 0, 0, csi_cud},
    {'C', 0, 0, csi_cuf},
    {'D', 0, 0, csi_cub},
    {'E', 0, 0, csi_cnl},
    {'F', 0, 0, csi_cpl},
    {'G', 0, 0, csi_cha},
    {'`', 0, 0, csi_cha},
    {'H', 0, 0, csi_cup},
    {'f', 0, 0, csi_cup},
    {'I', 0, 0, csi_cht},
    {'J', 0, 0, csi_ed},
    {'J', '?', 0, csi_decsed},
    {'K', 0, 0, csi_el},
    {'K', '?', 0, csi_decsel},
    {'L', 0, 0, csi_il},
    {'M', 0, 0, csi_dl},
    {'P', 0, 0, csi_dch},
    {'S', 0, 0, csi_su},
    {'T', 0, 0, csi_sd},
    {'X', 0, 0, csi_ech},
    {'Z', 0, 0, csi_cbt},
    {'a', 0, 0, csi_cuf},
    {'b', 0, 0, csi_rep},
    {'d', 0, 0, csi_vpa},
    {'e', 0, 0, csi_vpr},
    {'g', 0, 0, csi_tbc},
    {'r', 0, 0, term_decstbm},
    {'s', 0, 0, csi_s},
    {'}', 0, '\'', csi_decic},
    {'~', 0, '\'', csi_decdc},
    // Rectangular areas.
    {'v', 0, '$', csi_deccra},
    {'x', 0, '$', csi_decfra},
    {'z', 0, '$', csi_decera},
    {'{', 0, '$', csi_decsera},
    {'r', 0, '$', csi_deccara},
    {'t', 0, '$', csi_decrara},
    {'x', 0, '*', csi_decsace},
    {'y', 0, '*', csi_decrqcra},
    {'u', 0, 0, csi_scorc},
    // Rendition, modes and state.
    {'m', 0, 0, term_sgr},
    {'h', 0, 0, csi_sm},
    {'h', '?', 0, csi_sm},
    {'l', 0, 0, csi_rm},
    {'l', '?', 0, csi_rm},
    {'p', 0, '!', csi_decstr},
    {'q', 0, ' ', csi_decscusr},
    {'q', 0, '"', csi_decsca},
    // Reports.
    {'c', 0, 0, csi_da1},
    {'c', '>', 0, csi_da2},
    {'c', '=', 0, csi_da3},
    {'n', 0, 0, term_dsr},
    {'n', '?', 0, term_dsr},
    {'p', 0, '$', term_decrqm},
    {'p', '?', '$', term_decrqm},
    {'q', '>', 0, csi_xtversion},
    {'t', 0, 0, term_window_ops},
    {'p', 0, '"', term_decscl},
    {'s', '?', 0, term_xtsave},
    {'r', '?', 0, term_xtrestore},
    {'~', 0, '$', term_status_display},
    {'}', 0, '$', term_status_display},
};

enum : int {
  CSI_FINAL_FIRST = 0x40,
  CSI_FINALS = 0x7F - 0x40,  // final bytes are 0x40..0x7E
  CSI_ROWS = (int)(sizeof(k_csi_rows) / sizeof(k_csi_rows[0])),
};

// Per final byte, the first row with it and, per row, the next row with the same final byte
// (-1 ends a chain); built at compile time from the rows.
struct CsiIndex {
  int16_t head[CSI_FINALS];
  int16_t next[CSI_ROWS];
  constexpr CsiIndex() : head(), next() {
    for (int f = 0; f < CSI_FINALS; f++) head[f] = -1;
    // Each row is pushed onto the front of its chain, so walking backwards leaves the chains in
    // table order. For 'J', row 13 (the '?' form) goes in first and row 12 is then put before it:
    // head[10] is 12, next[12] is 13 and next[13] is -1.
    for (int i = CSI_ROWS - 1; i >= 0; i--) {
      int f = k_csi_rows[i].final - CSI_FINAL_FIRST;
      next[i] = head[f];
      head[f] = (int16_t)i;
    }
  }
};
static constexpr CsiIndex k_csi_index{};

// Filters by intermediates and terminal level, then walks the chain for the final byte until
// marker and intermediate both match. The level check comes before the SGR shortcut, so it covers
// that path as well.
void term_csi_dispatch(Terminal *t, const ParserSeq *s) {
  if (s->nintermediates > 1) return;
  if (t->vt_level < TERM_LEVEL_MAX && !term_level_permits(t, s)) return;
  // An 'm' with a marker or an intermediate is a different sequence, so it goes on to the table,
  // where no row matches and it is ignored.
  if (s->final == 'm' && !s->private_marker && !s->nintermediates) {
    term_sgr(t, s);  // the commonest sequence: a direct call the branch predictor keeps apart
    return;
  }
  // Unsigned arithmetic makes a final byte below 0x40 wrap to a huge value, so the single
  // comparison below rejects both ends of the range.
  unsigned f = (unsigned)s->final - CSI_FINAL_FIRST;
  if (f >= (unsigned)CSI_FINALS) return;
  uint8_t inter = s->nintermediates ? s->intermediates[0] : 0;
  for (int i = k_csi_index.head[f]; i >= 0; i = k_csi_index.next[i]) {
    const CsiRow &r = k_csi_rows[i];
    if (r.marker == s->private_marker && r.intermediate == inter) {
      r.handler(t, s);
      return;
    }
  }
}

// ---- ESC dispatch ------------------------------------------------------------------------------

void term_esc_dispatch(Terminal *t, const ParserSeq *s) {
  CursorState *c = &term_screen(t)->cursor;
  if (s->nintermediates == 0) {
    switch (s->final) {
    case '7':
      term_save_cursor(t);
      return;
    case '8':
      term_restore_cursor(t);
      return;
    case 'D':
      term_index(t);
      return;
    case 'E':
      // Next line is an index followed by a carriage return, so it scrolls wherever ESC D would.
      term_index(t);
      term_carriage_return(t);
      return;
    case 'H':
      if (c->x < t->cols) t->tabstops[c->x] = 1;
      return;
    case 'M':
      term_reverse_index(t);
      return;
    case 'N':
      // A single shift borrows G2 or G3 for one character, whereas the locking shifts n and o
      // below change gl, which stays until it is set again.
      c->single_shift = 2;
      return;
    case 'O':
      c->single_shift = 3;
      return;
    case 'n':
      c->gl = 2;
      return;
    case 'o':
      c->gl = 3;
      return;
    case 'c':
      term_full_reset(t);
      return;
    case 'Z':
      term_device_attributes(t, 0);
      return;
    case '6':
      term_back_index(t);
      return;
    case '9':
      term_forward_index(t);
      return;
    case 'V':  // SPA: start of an ISO protected area
      c->protect = true;
      t->protect_mode = PROTECT_ISO;
      return;
    case 'W':  // EPA: its end
      c->protect = false;
      t->protect_mode = PROTECT_ISO;
      return;
    case '=':
      // ESC = selects the application keypad and ESC > the numeric one; both are kept as an
      // ordinary mode bit.
      term_set_mode_bit(t, M_DECNKM, true);
      return;
    case '>':
      term_set_mode_bit(t, M_DECNKM, false);
      return;
    default:
      return;
    }
  }
  if (s->nintermediates == 1) {
    uint8_t i = s->intermediates[0];
    if (i == ' ' && (s->final == 'F' || s->final == 'G')) {
      // ESC SP F asks for 7-bit C1 controls in replies and ESC SP G for 8-bit ones, hence true for
      // G.
      term_select_c1(t, s->final == 'G');
      return;
    }
    if (i == '#' && s->final == '8') {
      term_decaln(t);
      return;
    }
    // The intermediate names the slot, G0 to G3, and the final byte the character set. The second
    // characters, '-', '.' and '/', are the designators for 96-character sets and share the slots
    // of ')', '*' and '+'. Any other intermediate leaves slot at -1 and the sequence is ignored.
    int slot = -1;
    switch (i) {
    case '(':
      slot = 0;
      break;
    case ')':
    case '-':
      slot = 1;
      break;
    case '*':
    case '.':
      slot = 2;
      break;
    case '+':
    case '/':
      slot = 3;
      break;
    default:
      break;
    }
    if (slot >= 0) {
      // An unrecognised set falls back to ASCII rather than keeping the slot's old one. ESC ) 0
      // puts the DEC line-drawing set in slot 1, and a later ESC ) B returns it to ASCII.
      uint8_t cs = CHARSET_ASCII;
      if (s->final == '0')
        cs = CHARSET_DEC_SPECIAL;
      else if (s->final == 'A')
        cs = CHARSET_UK;
      // Only the slot is filled; gl is untouched, so a set placed in a slot that is not in use
      // shows up only after a shift to it.
      c->charsets[slot] = cs;
    }
  }
}
