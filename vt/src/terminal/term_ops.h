// term_ops.h: screen operations shared by the stream handlers (term_core, term_csi, term_osc).
#pragma once

#include "terminal/term.h"

// Cursor row of the active screen (logical index and cells).
static inline uint32_t term_cursor_logical(Terminal *t) {
  Grid *g = term_grid(t);
  return g->count - g->rows + term_screen(t)->cursor.y;
}
static inline uint32_t term_active_logical(Terminal *t, uint32_t y) {
  Grid *g = term_grid(t);
  return g->count - g->rows + y;
}
static inline void term_row_dirty(Terminal *t, uint32_t y) {
  *grid_rflags(term_grid(t), term_active_logical(t, y)) |= ROW_DIRTY;
}

// Left and right margins: whether they span the whole width, and whether column x is inside them.
static inline bool term_lr_full(const Terminal *t) {
  return t->left_margin == 0 && t->right_margin == t->cols - 1;
}
static inline bool term_in_lr(const Terminal *t, int x) {
  return x >= t->left_margin && x <= t->right_margin;
}

// Before cells [x0, x1) of a row are overwritten, erased or moved: a wide character cut in half
// loses its other half, so no spacer is left without its head or a head without its tail. One
// whose bits have any of `spare` (a selective erase's CELL_PROTECTED) is left whole: both its
// halves carry them, and the erase leaves both.
static inline void term_split_wide(Grid *g, Cell *row, int x0, int x1, uint32_t fill_style, uint32_t spare = 0) {
  if (x0 > 0 && x0 < g->cols && cell_wide(row[x0]) == WIDE_SPACER_TAIL && !(row[x0].bits & spare)) {
    row[x0 - 1] = Cell{0, fill_style};
    row[x0] = Cell{0, fill_style};
  }
  if (x1 > 0 && x1 < g->cols && cell_wide(row[x1 - 1]) == WIDE_WIDE && !(row[x1 - 1].bits & spare))
    row[x1] = Cell{0, fill_style};
}

// The style id of a style given as its two words: 0 for the default one, else from the recent
// styles inline, or interned out of line (which may collect the table and renumber).
static inline uint32_t term_style_id_words(Terminal *t, uint64_t w0, uint64_t w1) {
  uint32_t id = 0;
  if ((w0 | w1) && !styles_intern_quick(&t->styles, w0, w1, &id)) id = styles_intern_words(t, w0, w1);
  return id;
}
// The style id of the pen, whose two words are w0 and w1 (a caller holding them in registers
// passes them): the cached one while the pen has not changed since the last print.
static inline uint32_t term_pen_id_words(Terminal *t, uint64_t w0, uint64_t w1) {
  if (((w0 ^ style_word0(t->pen_cache)) | (w1 ^ style_word1(t->pen_cache))) == 0) return t->pen_cache_id;
  uint32_t id = term_style_id_words(t, w0, w1);
  // Cached after the interning, which may collect the table and forget the cached id.
  memcpy(&t->pen_cache, &w0, sizeof w0);
  memcpy((uint8_t *)&t->pen_cache + 8, &w1, sizeof w1);
  t->pen_cache_id = id;
  return id;
}
static inline uint32_t term_pen_id(Terminal *t) {
  const Style &pen = term_screen(t)->cursor.pen;
  return term_pen_id_words(t, style_word0(pen), style_word1(pen));
}
// Whether printed characters go straight into cells as they are: the default character set with
// no shift, no protection, insert mode off and left/right margins spanning the screen (what the
// print fast paths take for granted). One test for the cursor's four states: no branch each.
static inline bool term_prints_plainly(const Terminal *t, const CursorState *c) {
  return ((c->gl | c->single_shift | (c->charsets[0] ^ CHARSET_ASCII) | (uint8_t)c->protect) == 0) &
         !term_mode(t, M_IRM) & term_lr_full(t);
}
uint32_t term_erase_style(Terminal *t);

// Cursor motion (all clear the pending wrap).
void term_cursor_to(Terminal *t, int x, int y);          // absolute, clamped (origin-relative
                                                         // when DECOM is set)
void term_cursor_set_x(Terminal *t, int x);
void term_cursor_up(Terminal *t, int n, bool stop_at_margin);
void term_cursor_down(Terminal *t, int n, bool stop_at_margin);
void term_cursor_left(Terminal *t, int n);
void term_cursor_right(Terminal *t, int n);
void term_carriage_return(Terminal *t);
void term_backspace(Terminal *t);

void term_index(Terminal *t);          // IND / LF
void term_reverse_index(Terminal *t);  // RI
void term_scroll_up(Terminal *t, int n);    // SU within the scroll region
void term_scroll_down(Terminal *t, int n);  // SD within the scroll region

void term_tab(Terminal *t, int n);
void term_back_tab(Terminal *t, int n);

// Blank cells [x0, x1) of an active-screen row (logical index); protected cells stay when
// `keep_protected` is set.
void term_fill_cells(Terminal *t, uint32_t logical, int x0, int x1, uint32_t style, bool keep_protected);
void term_erase_display(Terminal *t, int mode, bool selective);
void term_erase_line(Terminal *t, int mode, bool selective);
void term_erase_chars(Terminal *t, int n);
void term_insert_chars(Terminal *t, int n);
void term_delete_chars(Terminal *t, int n);
void term_insert_lines(Terminal *t, int n);
void term_delete_lines(Terminal *t, int n);
void term_repeat_last(Terminal *t, int n);
void term_decaln(Terminal *t);

// term_region.cpp: moving the cells of a rectangle, and the operations built on it.
void term_reset_margins(Terminal *t);  // top/bottom and left/right margins to the whole screen
void term_set_lr_margins(Terminal *t, int left, int right);  // DECSLRM (1-based; 0 = default)
// Move rows top..bottom (inclusive, active rows) of columns left..right up (n > 0) or down
// (n < 0), blanking what is vacated with the erase style.
void term_scroll_rect(Terminal *t, int top, int bottom, int left, int right, int n);
// Within cells x..right of a row: insert n blanks at x (n > 0) pushing cells off at `right`, or
// delete n cells at x (n < 0) pulling blanks in at `right`.
void term_shift_row(Terminal *t, uint32_t logical, int x, int right, int n);
void term_insert_columns(Terminal *t, int n);  // DECIC
void term_delete_columns(Terminal *t, int n);  // DECDC
void term_back_index(Terminal *t);             // DECBI
void term_forward_index(Terminal *t);          // DECFI

// term_rect.cpp: rectangular area operations. `p` are the sequence's parameters.
void term_rect_copy(Terminal *t, const ParserSeq *s);        // DECCRA
void term_rect_fill(Terminal *t, const ParserSeq *s);        // DECFRA
void term_rect_erase(Terminal *t, const ParserSeq *s, bool selective);  // DECERA / DECSERA
void term_rect_attrs(Terminal *t, const ParserSeq *s, bool reverse);    // DECCARA / DECRARA
void term_rect_checksum(Terminal *t, const ParserSeq *s);    // DECRQCRA

void term_print(Terminal *t, uint32_t cp);
#ifdef PARSER_HAVE_CSI_SCAN
// Runs of printable ASCII, SGR and CUP from data[i] (term_redraw.cpp); returns where it stopped.
size_t term_write_redraw(Terminal *t, const uint8_t *data, size_t i, size_t len);
#endif

void term_save_cursor(Terminal *t);
void term_restore_cursor(Terminal *t);
void term_switch_screen(Terminal *t, int screen, bool clear_alt);
void term_soft_reset(Terminal *t);

void term_csi_dispatch(Terminal *t, const ParserSeq *s);
void term_sgr(Terminal *t, const ParserSeq *s);  // CSI ... m, called by the write loop directly
void term_esc_dispatch(Terminal *t, const ParserSeq *s);
void term_osc_dispatch(Terminal *t, const uint8_t *data, size_t len, bool bel_terminated);
void term_dcs_dispatch(Terminal *t, const ParserSeq *s, const uint8_t *data, size_t len);

void term_title_changed(Terminal *t);

// term_colors.cpp
bool color_parse_x11(const uint8_t *spec, size_t len, Rgb *out);  // false for anything not a colour
void term_colors_reset(Terminal *t);
void term_osc_palette(Terminal *t, bool special, const uint8_t *s, size_t n, bool bel);
void term_osc_palette_reset(Terminal *t, bool special, const uint8_t *s, size_t n);
void term_osc_dynamic(Terminal *t, int first, const uint8_t *s, size_t n, bool bel);
void term_osc_dynamic_reset(Terminal *t, int which);

// term_reports.cpp
void term_reports_reset(Terminal *t);  // the state a full reset gives
int term_mode_report(const Terminal *t, uint16_t number, bool ansi);  // DECRPM value 0..4
void term_decrqm(Terminal *t, const ParserSeq *s);
void term_xtsave(Terminal *t, const ParserSeq *s);
void term_xtrestore(Terminal *t, const ParserSeq *s);
void term_decscl(Terminal *t, const ParserSeq *s);
void term_select_c1(Terminal *t, bool eight_bit);
// Whether the current conformance level has this control sequence, or lets this mode be set.
bool term_level_permits(const Terminal *t, const ParserSeq *s);
bool term_level_permits_mode(const Terminal *t, uint16_t number, bool ansi);
void term_device_attributes(Terminal *t, int kind);  // 0 primary, 1 secondary, 2 tertiary
void term_dsr(Terminal *t, const ParserSeq *s);
void term_window_ops(Terminal *t, const ParserSeq *s);
void term_status_display(Terminal *t, const ParserSeq *s);
void term_decrqss(Terminal *t, const uint8_t *request, size_t len);
