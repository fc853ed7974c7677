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

uint32_t term_pen_id(Terminal *t);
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

void term_erase_display(Terminal *t, int mode, bool selective);
void term_erase_line(Terminal *t, int mode, bool selective);
void term_erase_chars(Terminal *t, int n);
void term_insert_chars(Terminal *t, int n);
void term_delete_chars(Terminal *t, int n);
void term_insert_lines(Terminal *t, int n);
void term_delete_lines(Terminal *t, int n);
void term_repeat_last(Terminal *t, int n);
void term_decaln(Terminal *t);

void term_print(Terminal *t, uint32_t cp);

void term_save_cursor(Terminal *t);
void term_restore_cursor(Terminal *t);
void term_switch_screen(Terminal *t, int screen, bool clear_alt);
void term_soft_reset(Terminal *t);

void term_csi_dispatch(Terminal *t, const ParserSeq *s);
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
void term_device_attributes(Terminal *t, int kind);  // 0 primary, 1 secondary, 2 tertiary
void term_dsr(Terminal *t, const ParserSeq *s);
void term_window_ops(Terminal *t, const ParserSeq *s);
void term_status_display(Terminal *t, const ParserSeq *s);
void term_decrqss(Terminal *t, const uint8_t *request, size_t len);
