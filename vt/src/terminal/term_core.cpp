// term_core.cpp: terminal life cycle, the write loop with its printable-ASCII fast path,
// printing with wide characters and grapheme clusters, and the cursor and editing operations.
#include "terminal/term_ascii.h"
#include "terminal/term_ops.h"
#include "terminal/term_sgr.h"
#include "terminal/term_width.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const ModeDef k_modes[M_COUNT] = {
    {1, false, false},    {3, false, false},    {5, false, false},    {6, false, false},
    {7, false, true},     {8, false, true},     {9, false, false},    {12, false, true},
    {25, false, true},    {45, false, false},   {47, false, false},   {66, false, false},
    {67, false, false},   {1000, false, false}, {1001, false, false}, {1002, false, false},
    {1003, false, false}, {1004, false, false}, {1005, false, false}, {1006, false, false},
    {1007, false, false}, {1015, false, false}, {1016, false, false}, {1034, false, false},
    {1047, false, false}, {1048, false, false}, {1049, false, false}, {2004, false, false},
    {2026, false, false}, {2027, false, true},  {2031, false, false}, {2048, false, false},
    {2, true, false},     {4, true, false},     {12, true, false},    {20, true, false},
    {69, false, false},   {40, false, false},   {95, false, false},
};

int mode_lookup(uint16_t number, bool ansi) {
  for (int i = 0; i < M_COUNT; i++)
    if (k_modes[i].number == number && k_modes[i].ansi == ansi) return i;
  return -1;
}

void bytestr_set(ByteStr *s, const uint8_t *data, size_t len) {
  if (len > s->cap) {
    uint8_t *nd = (uint8_t *)realloc(s->data, len);
    if (!nd) return;
    s->data = nd;
    s->cap = (uint32_t)len;
  }
  if (len) memcpy(s->data, data, len);
  s->len = (uint32_t)len;
}

void bytestr_free(ByteStr *s) {
  free(s->data);
  *s = ByteStr{};
}

void term_default_palette(Rgb out[256]) {
  static const Rgb base[16] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},   {205, 205, 0},
                               {0, 0, 238},     {205, 0, 205},   {0, 205, 205}, {229, 229, 229},
                               {127, 127, 127}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                               {92, 92, 255},   {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; i++) out[i] = base[i];
  static const uint8_t lv[6] = {0, 95, 135, 175, 215, 255};
  for (int i = 0; i < 216; i++) out[16 + i] = Rgb{lv[i / 36], lv[(i / 6) % 6], lv[i % 6]};
  for (int i = 0; i < 24; i++) {
    uint8_t v = (uint8_t)(8 + i * 10);
    out[232 + i] = Rgb{v, v, v};
  }
}

static void tabs_reset(Terminal *t) {
  for (uint32_t x = 0; x < t->cols; x++) t->tabstops[x] = (x % 8 == 0 && x != 0) ? 1 : 0;
}

static void cursor_state_init(CursorState *c) {
  memset(c, 0, sizeof(*c));
  c->charsets[0] = c->charsets[1] = c->charsets[2] = c->charsets[3] = CHARSET_ASCII;
}

static void modes_reset(Terminal *t) {
  t->modes = 0;
  for (int i = 0; i < M_COUNT; i++)
    if (k_modes[i].initial) t->modes |= 1ull << i;
}

Terminal *term_create(uint16_t cols, uint16_t rows) {
  if (!cols || !rows) return nullptr;
  Terminal *t = (Terminal *)calloc(1, sizeof(Terminal));
  if (!t) return nullptr;
  t->cols = cols;
  t->rows = rows;
  t->scrollback_max_lines = 10000;
  if (!grid_init(&t->screens[0].grid, cols, rows, (uint32_t)t->scrollback_max_lines)) {
    free(t);
    return nullptr;
  }
  t->screens[0].allocated = true;
  cursor_state_init(&t->screens[0].cursor);
  cursor_state_init(&t->screens[1].cursor);
  parser_init(&t->parser);
  styles_init(&t->styles);
  t->tabstops = (uint8_t *)calloc(cols, 1);
  t->tab_cap = cols;
  tabs_reset(t);
  modes_reset(t);
  term_reset_margins(t);
  term_default_palette(t->palette_default);
  memcpy(t->palette, t->palette_default, sizeof(t->palette));
  t->cursor_shape = 1;  // block
  term_reports_reset(t);
  t->viewport_pinned = true;
  t->full_dirty = true;
  t->generation = 1;
  return t;
}

void term_destroy(Terminal *t) {
  if (!t) return;
  tracked_detach_all(t);
  search_detach_all(t);
  for (int s = 0; s < 2; s++)
    if (t->screens[s].allocated) grid_free(&t->screens[s].grid);
  parser_free(&t->parser);
  styles_free(&t->styles);
  free(t->tabstops);
  bytestr_free(&t->title);
  bytestr_free(&t->pwd);
  bytestr_free(&t->terminfo);
  for (int i = 0; i < TITLE_STACK_MAX; i++) bytestr_free(&t->title_stack[i]);
  free(t);
}

void term_mark_full(Terminal *t) {
  t->full_dirty = true;
  t->generation++;
}

// With 8-bit controls selected (S8C1T, DECSCL), each ESC Fe of a reply (CSI, DCS, OSC, ST)
// goes out as its single C1 byte. Replies hold ESC only as such introducers.
void term_reply(Terminal *t, const char *data, size_t len) {
  typedef void (*Fn)(Terminal *, void *, const uint8_t *, size_t);
  if (!t->cb.write_pty || !len) return;
  if (t->c1_8bit) {
    uint8_t out[1024];
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
      if (n + 1 > sizeof(out)) {
        ((Fn)t->cb.write_pty)(t, t->cb.userdata, out, n);
        n = 0;
      }
      uint8_t b = (uint8_t)data[i];
      if (b == 0x1B && i + 1 < len && (uint8_t)data[i + 1] >= 0x40 && (uint8_t)data[i + 1] <= 0x5F)
        b = (uint8_t)(data[++i] + 0x40);
      out[n++] = b;
    }
    ((Fn)t->cb.write_pty)(t, t->cb.userdata, out, n);
    return;
  }
  ((Fn)t->cb.write_pty)(t, t->cb.userdata, (const uint8_t *)data, len);
}

Rgb term_effective_fg(const Terminal *t) {
  if (t->has_fg_override) return t->fg_override;
  if (t->has_fg_default) return t->fg_default;
  return Rgb{204, 204, 204};
}
Rgb term_effective_bg(const Terminal *t) {
  if (t->has_bg_override) return t->bg_override;
  if (t->has_bg_default) return t->bg_default;
  return Rgb{0, 0, 0};
}

void term_reset_palette_entry(Terminal *t, int idx) {
  if (idx < 0 || idx > 255) return;
  t->palette[idx] = t->palette_default[idx];
  t->palette_overridden[idx >> 3] &= (uint8_t) ~(1u << (idx & 7));
}

// ---- viewport ----------------------------------------------------------------------------------

uint32_t term_viewport_top(const Terminal *t) {
  const Grid *g = &t->screens[t->active].grid;
  uint32_t active_top = g->count - g->rows;
  if (t->viewport_pinned || t->active == 1) return active_top;
  if (t->viewport_abs < g->pruned) return 0;
  uint64_t l = t->viewport_abs - g->pruned;
  return l > active_top ? active_top : (uint32_t)l;
}

void term_scroll_viewport_to(Terminal *t, int64_t logical_top) {
  Grid *g = term_grid(t);
  int64_t active_top = g->count - g->rows;
  uint32_t before = term_viewport_top(t);
  if (logical_top < 0) logical_top = 0;
  if (logical_top >= active_top || t->active == 1) {
    t->viewport_pinned = true;
  } else {
    t->viewport_pinned = false;
    t->viewport_abs = g->pruned + (uint64_t)logical_top;
  }
  if (term_viewport_top(t) != before) term_mark_full(t);
}

// ---- styles of the pen -------------------------------------------------------------------------

uint32_t term_erase_style(Terminal *t) {
  uint32_t bg = term_screen(t)->cursor.pen.bg;
  if (bg == COLOR_NONE) return 0;
  if (t->erase_cache_valid && t->erase_cache_bg == bg) return t->erase_cache_id;
  Style s = {};
  s.bg = bg;
  uint32_t id = styles_intern(t, s);
  t->erase_cache_bg = bg;
  t->erase_cache_id = id;
  t->erase_cache_valid = true;
  return id;
}

// ---- cursor ------------------------------------------------------------------------------------

void term_cursor_to(Terminal *t, int x, int y) {
  CursorState *c = &term_screen(t)->cursor;
  int top = 0, bottom = t->rows - 1, left = 0, right = t->cols - 1;
  if (c->origin) {
    top = t->scroll_top;
    bottom = t->scroll_bottom;
    left = t->left_margin;
    right = t->right_margin;
    y += top;
    x += left;
  }
  if (y < top) y = top;
  if (y > bottom) y = bottom;
  if (x < left) x = left;
  if (x > right) x = right;
  c->x = (uint16_t)x;
  c->y = (uint16_t)y;
  c->pending_wrap = false;
}

void term_cursor_set_x(Terminal *t, int x) {
  CursorState *c = &term_screen(t)->cursor;
  int left = 0, right = t->cols - 1;
  if (c->origin) {
    left = t->left_margin;
    right = t->right_margin;
    x += left;
  }
  if (x < left) x = left;
  if (x > right) x = right;
  c->x = (uint16_t)x;
  c->pending_wrap = false;
}

void term_cursor_up(Terminal *t, int n, bool stop_at_margin) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  int top = (stop_at_margin && c->y >= t->scroll_top) ? t->scroll_top : 0;
  int y = (int)c->y - n;
  if (y < top) y = top;
  c->y = (uint16_t)y;
  c->pending_wrap = false;
}

void term_cursor_down(Terminal *t, int n, bool stop_at_margin) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  int bottom = (stop_at_margin && c->y <= t->scroll_bottom) ? t->scroll_bottom : t->rows - 1;
  int y = (int)c->y + n;
  if (y > bottom) y = bottom;
  c->y = (uint16_t)y;
  c->pending_wrap = false;
}

void term_cursor_left(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  // The left margin stops a cursor that starts at or right of it.
  int left = c->x >= t->left_margin ? t->left_margin : 0;
  // Reverse wrap (mode 45 with DECAWM), as xterm does it: past the left edge the cursor moves to
  // the right edge of the line above, but only onto a line that wrapped softly into this one, and
  // never above the top margin.
  if (term_mode(t, M_REVERSE_WRAP) && term_mode(t, M_DECAWM)) {
    if (c->pending_wrap) {
      n--;
      c->pending_wrap = false;
    }
    int right = c->x <= t->right_margin ? t->right_margin : t->cols - 1;
    int top = c->y >= t->scroll_top ? t->scroll_top : 0;
    Grid *g = term_grid(t);
    int x = c->x, y = c->y;
    while (n > 0) {
      if (x - left >= n) {
        x -= n;
        n = 0;
      } else if (y > top &&
                 (*grid_rflags(g, term_active_logical(t, (uint32_t)y - 1)) & (ROW_WRAP | ROW_MARGIN_WRAP))) {
        n -= x - left + 1;
        x = right;
        y--;
      } else {
        x = left;
        n = 0;
      }
    }
    c->x = (uint16_t)x;
    c->y = (uint16_t)y;
    return;
  }
  int x = (int)c->x - n;
  c->x = (uint16_t)(x < left ? left : x);
  c->pending_wrap = false;
}

void term_cursor_right(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  // The right margin stops a cursor that starts at or left of it.
  int right = c->x <= t->right_margin ? t->right_margin : t->cols - 1;
  int x = (int)c->x + n;
  if (x > right) x = right;
  c->x = (uint16_t)x;
  c->pending_wrap = false;
}

void term_carriage_return(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  // To the left margin, unless the cursor is left of it outside origin mode (xterm).
  c->x = (c->x >= t->left_margin || c->origin) ? t->left_margin : 0;
  c->pending_wrap = false;
}

void term_backspace(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  if (c->pending_wrap && !term_mode(t, M_REVERSE_WRAP)) {
    c->pending_wrap = false;
    // xterm: BS after a deferred wrap moves from the last column.
    if (c->x > 0) c->x--;
    return;
  }
  term_cursor_left(t, 1);
}

// ---- scrolling ---------------------------------------------------------------------------------

static bool region_is_full(Terminal *t) {
  return t->scroll_top == 0 && t->scroll_bottom == t->rows - 1 && term_lr_full(t);
}

void term_scroll_up(Terminal *t, int n) {
  if (n < 1) n = 1;
  Grid *g = term_grid(t);
  uint32_t es = term_erase_style(t);
  int span = t->scroll_bottom - t->scroll_top + 1;
  if (n > span) n = span;
  if (!term_lr_full(t)) {
    term_scroll_rect(t, t->scroll_top, t->scroll_bottom, t->left_margin, t->right_margin, n);
  } else if (region_is_full(t) && t->active == 0) {
    for (int i = 0; i < n; i++) grid_scroll_up_full(g, es, true);
    term_mark_full(t);
  } else {
    grid_rotate(g, t->scroll_top, t->scroll_bottom, n, es);
    t->generation++;
  }
}

void term_scroll_down(Terminal *t, int n) {
  if (n < 1) n = 1;
  if (!term_lr_full(t)) {
    term_scroll_rect(t, t->scroll_top, t->scroll_bottom, t->left_margin, t->right_margin, -n);
    return;
  }
  grid_rotate(term_grid(t), t->scroll_top, t->scroll_bottom, -n, term_erase_style(t));
  t->generation++;
}

void term_index(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (c->y == t->scroll_bottom) {
    Grid *g = term_grid(t);
    if (!term_lr_full(t)) {
      // Only a cursor inside the left and right margins scrolls them.
      if (term_in_lr(t, c->x)) term_scroll_up(t, 1);
    } else if (region_is_full(t) && t->active == 0) {
      grid_scroll_up_full(g, term_erase_style(t), true);
      term_mark_full(t);
    } else {
      grid_rotate(g, t->scroll_top, t->scroll_bottom, 1, term_erase_style(t));
      t->generation++;
    }
  } else if (c->y < t->rows - 1) {
    c->y++;
  }
}

void term_reverse_index(Terminal *t) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (c->y == t->scroll_top) {
    if (term_in_lr(t, c->x)) term_scroll_down(t, 1);
  } else if (c->y > 0) {
    c->y--;
  }
}

// ---- tabs --------------------------------------------------------------------------------------

void term_tab(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  int x = c->x;
  int last = x <= t->right_margin ? t->right_margin : t->cols - 1;
  while (n-- > 0 && x < last) {
    x++;
    while (x < last && !t->tabstops[x]) x++;
  }
  c->x = (uint16_t)x;
  c->pending_wrap = false;
}

void term_back_tab(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  int x = c->x;
  // Back tabs pass the left margin and end at column 1 when no stop is left.
  while (n-- > 0 && x > 0) {
    x--;
    while (x > 0 && !t->tabstops[x]) x--;
  }
  c->x = (uint16_t)x;
  c->pending_wrap = false;
}

// ---- cells and wide characters -----------------------------------------------------------------

// Blank cells [x0, x1) of a row; protected cells are kept when `keep_protected` is set.
void term_fill_cells(Terminal *t, uint32_t logical, int x0, int x1, uint32_t style, bool keep_protected) {
  Grid *g = term_grid(t);
  if (x0 < 0) x0 = 0;
  if (x1 > g->cols) x1 = g->cols;
  if (x0 >= x1) return;
  Cell *row = grid_row(g, logical);
  if (keep_protected) {
    term_split_wide(g, row, x0, x1, style, CELL_PROTECTED);
    for (int x = x0; x < x1; x++)
      if (!(row[x].bits & CELL_PROTECTED)) row[x] = Cell{0, style};
  } else {
    term_split_wide(g, row, x0, x1, style);
    for (int x = x0; x < x1; x++) row[x] = Cell{0, style};
  }
  if (style) grid_touch(g, logical, (uint32_t)x1);
  tracked_on_erase(t, t->active, g->pruned + logical, (uint32_t)x0, g->pruned + logical, (uint32_t)x1 - 1);
  uint8_t *rf = grid_rflags(g, logical);
  *rf |= ROW_DIRTY;
  if (x1 == g->cols) *rf &= (uint8_t) ~(ROW_WRAP | ROW_MARGIN_WRAP);
  t->generation++;
}

// Whether an erase spares protected cells: the selective erases spare them unless protection is
// ISO's, the plain ones only when it is.
static bool erase_keeps(Terminal *t, bool selective) {
  return selective ? t->protect_mode != PROTECT_ISO : t->protect_mode == PROTECT_ISO;
}

void term_erase_line(Terminal *t, int mode, bool selective) {
  CursorState *c = &term_screen(t)->cursor;
  selective = erase_keeps(t, selective);
  uint32_t l = term_cursor_logical(t);
  uint32_t es = term_erase_style(t);
  c->pending_wrap = false;
  switch (mode) {
  case 0:
    term_fill_cells(t, l, c->x, t->cols, es, selective);
    break;
  case 1:
    term_fill_cells(t, l, 0, c->x + 1, es, selective);
    break;
  case 2:
    term_fill_cells(t, l, 0, t->cols, es, selective);
    break;
  default:
    break;
  }
}

void term_erase_display(Terminal *t, int mode, bool selective) {
  CursorState *c = &term_screen(t)->cursor;
  selective = erase_keeps(t, selective);
  uint32_t es = term_erase_style(t);
  Grid *g = term_grid(t);
  switch (mode) {
  case 0:
    c->pending_wrap = false;
    term_fill_cells(t, term_cursor_logical(t), c->x, t->cols, es, selective);
    for (int y = c->y + 1; y < t->rows; y++) term_fill_cells(t, term_active_logical(t, y), 0, t->cols, es, selective);
    break;
  case 1:
    c->pending_wrap = false;
    for (int y = 0; y < c->y; y++) term_fill_cells(t, term_active_logical(t, y), 0, t->cols, es, selective);
    term_fill_cells(t, term_cursor_logical(t), 0, c->x + 1, es, selective);
    break;
  case 2:
    for (int y = 0; y < t->rows; y++) {
      uint32_t l = term_active_logical(t, y);
      term_fill_cells(t, l, 0, t->cols, es, selective);
      if (!selective) *grid_rflags(g, l) = ROW_DIRTY;
    }
    break;
  case 3:
    if (t->active == 0 && grid_history(g)) {
      grid_clear_history(g);
      tracked_on_clear(t, 0);
      t->viewport_pinned = true;
      term_mark_full(t);
    }
    break;
  default:
    break;
  }
}

void term_erase_chars(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (n < 1) n = 1;
  c->pending_wrap = false;
  term_fill_cells(t, term_cursor_logical(t), c->x, c->x + n, term_erase_style(t), erase_keeps(t, false));
}

void term_insert_chars(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  // Outside the left and right margins nothing moves (xterm).
  if (!term_in_lr(t, c->x)) return;
  term_shift_row(t, term_cursor_logical(t), c->x, t->right_margin, n < 1 ? 1 : n);
}

void term_delete_chars(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  c->pending_wrap = false;
  if (!term_in_lr(t, c->x)) return;
  term_shift_row(t, term_cursor_logical(t), c->x, t->right_margin, -(n < 1 ? 1 : n));
}

void term_insert_lines(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (c->y < t->scroll_top || c->y > t->scroll_bottom || !term_in_lr(t, c->x)) return;
  if (n < 1) n = 1;
  if (term_lr_full(t)) {
    grid_rotate(term_grid(t), c->y, t->scroll_bottom, -n, term_erase_style(t));
    t->generation++;
  } else {
    term_scroll_rect(t, c->y, t->scroll_bottom, t->left_margin, t->right_margin, -n);
  }
  c->x = t->left_margin;
  c->pending_wrap = false;
}

void term_delete_lines(Terminal *t, int n) {
  CursorState *c = &term_screen(t)->cursor;
  if (c->y < t->scroll_top || c->y > t->scroll_bottom || !term_in_lr(t, c->x)) return;
  if (n < 1) n = 1;
  if (term_lr_full(t)) {
    grid_rotate(term_grid(t), c->y, t->scroll_bottom, n, term_erase_style(t));
    t->generation++;
  } else {
    term_scroll_rect(t, c->y, t->scroll_bottom, t->left_margin, t->right_margin, n);
  }
  c->x = t->left_margin;
  c->pending_wrap = false;
}

void term_decaln(Terminal *t) {
  Grid *g = term_grid(t);
  term_reset_margins(t);
  for (int y = 0; y < t->rows; y++) {
    uint32_t l = term_active_logical(t, y);
    Cell *row = grid_row(g, l);
    for (int x = 0; x < t->cols; x++) row[x] = Cell{'E', 0};
    grid_touch(g, l, t->cols);
    *grid_rflags(g, l) = ROW_DIRTY;
  }
  CursorState *c = &term_screen(t)->cursor;
  c->x = 0;
  c->y = 0;
  c->pending_wrap = false;
  t->generation++;
}

// ---- printing ----------------------------------------------------------------------------------

static uint32_t charset_map(uint8_t charset, uint32_t cp) {
  if (charset == CHARSET_DEC_SPECIAL && cp >= 0x5F && cp <= 0x7E) {
    static const uint16_t dec[32] = {
        0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
        0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
        0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
    return dec[cp - 0x5F];
  }
  if (charset == CHARSET_UK && cp == '#') return 0x00A3;
  return cp;
}

static void term_wrap_line(Terminal *t) {
  Grid *g = term_grid(t);
  CursorState *c = &term_screen(t)->cursor;
  if (!term_lr_full(t)) {
    // Inside left and right margins the text wraps to the left margin; the row is not marked as
    // soft-wrapped, since only part of it continues on the next, but reverse wrap may come back.
    *grid_rflags(g, term_cursor_logical(t)) |= ROW_MARGIN_WRAP;
    c->x = term_in_lr(t, c->x) ? t->left_margin : 0;
    c->pending_wrap = false;
    term_index(t);
    return;
  }
  *grid_rflags(g, term_cursor_logical(t)) |= ROW_WRAP;
  c->x = 0;
  c->pending_wrap = false;
  term_index(t);
  *grid_rflags(g, term_cursor_logical(t)) |= ROW_WRAP_CONT;
}

// Append a code point to the grapheme cluster of cell x of a row (row `logical`, in `slot`).
static bool cell_append_at(Terminal *t, uint32_t logical, uint32_t slot, int x, uint32_t cp) {
  Grid *g = term_grid(t);
  Cell *row = g->cells + (size_t)slot * g->cols;  // stays put: the pool's collection only rewrites cells
  Cell c = row[x];
  if (cell_wide(c) == WIDE_SPACER_TAIL && x > 0) {
    x--;
    c = row[x];
  }
  uint32_t base, off;
  if (c.bits & CELL_GRAPHEME) {
    uint32_t old = c.bits & CELL_CP_MASK;
    uint32_t n = old < g->pool.len ? g->pool.data[old] : 0;
    if (n == 0 || n > GRAPHEME_MAX_CPS || old + 1 + n > g->pool.len) return false;
    if (n >= GRAPHEME_MAX_CPS) return true;  // cluster full: swallow
    base = g->pool.data[old + 1];
    if (old + 1 + n == g->pool.len && g->pool.len < g->pool.cap && g->pool.len + 1 <= POOL_LIMIT) {
      // The cluster being built is usually the pool's last entry: extend it in place.
      off = old;
      g->pool.data[g->pool.len++] = cp;
      g->pool.data[off] = n + 1;
    } else {
      uint32_t cps[GRAPHEME_MAX_CPS + 1];
      memcpy(cps, g->pool.data + old + 1, n * sizeof(uint32_t));
      cps[n] = cp;
      off = pool_add(g, cps, n + 1);
    }
  } else {
    base = c.bits & CELL_CP_MASK;
    if (base == 0) return false;
    uint32_t cps[2] = {base, cp};
    off = pool_add(g, cps, 2);
  }
  if (off == UINT32_MAX) return true;
  row[x].bits = (row[x].bits & ~CELL_CP_MASK) | CELL_GRAPHEME | off;
  g->rflags[slot] |= ROW_GRAPHEME | ROW_DIRTY;
  t->generation++;

  // VS16 turns a narrow emoji-capable base into a wide character when there is room.
  if (cp == 0xFE0F && cell_wide(row[x]) == WIDE_NARROW && term_vs16_widens(base) &&
      x + 1 < g->cols) {
    CursorState *cur = &term_screen(t)->cursor;
    term_split_wide(g, row, x + 1, x + 2, 0);
    row[x].bits = (row[x].bits & ~CELL_WIDE_MASK) | (WIDE_WIDE << CELL_WIDE_SHIFT);
    row[x + 1] = Cell{(uint32_t)WIDE_SPACER_TAIL << CELL_WIDE_SHIFT, row[x].style};
    grid_touch(g, logical, (uint32_t)x + 2);
    if (logical == term_cursor_logical(t) && !cur->pending_wrap && cur->x == x + 1) {
      if (x + 2 >= g->cols) {
        cur->x = (uint16_t)(g->cols - 1);
        cur->pending_wrap = true;
      } else {
        cur->x = (uint16_t)(x + 2);
      }
    }
  }
  return true;
}

// What cell_append_at would do with a code point for cell x of a row (a spacer tail stands for
// its wide head), so the text loop can do the commonest cases itself.
enum CellAppendKind {
  APPEND_NONE,     // nothing to join (an empty cell or a broken entry): cell_append_at refuses
  APPEND_EXTEND,   // the cluster is the pool's last entry: the code point goes on its end
  APPEND_SWALLOW,  // the cluster is full: the code point is dropped
  APPEND_NEW,      // a plain character, and the pool has room for a new entry without growing or
                   // collecting: the pair goes on the pool's end
  APPEND_GENERAL,  // anything else: cell_append_at
};

static inline CellAppendKind cell_append_kind(const Grid *g, const Cell *row, int *x) {
  if (cell_wide(row[*x]) == WIDE_SPACER_TAIL && *x > 0) (*x)--;
  uint32_t bits = row[*x].bits;
  const GraphemePool *pool = &g->pool;
  if (!(bits & CELL_GRAPHEME)) {
    if (!(bits & CELL_CP_MASK)) return APPEND_NONE;
    uint32_t end = pool->len + 3;  // as pool_add takes it: count, base, code point
    return end <= pool->gc_threshold && end <= pool->cap && end <= POOL_LIMIT ? APPEND_NEW : APPEND_GENERAL;
  }
  uint32_t old = bits & CELL_CP_MASK;
  uint32_t n = old < pool->len ? pool->data[old] : 0;
  if (n == 0 || n > GRAPHEME_MAX_CPS || old + 1 + n > pool->len) return APPEND_NONE;
  if (n == GRAPHEME_MAX_CPS) return APPEND_SWALLOW;
  if (old + 1 + n == pool->len && pool->len < pool->cap && pool->len + 1 <= POOL_LIMIT) return APPEND_EXTEND;
  return APPEND_GENERAL;
}

static bool cell_append(Terminal *t, uint32_t logical, int x, uint32_t cp) {
  return cell_append_at(t, logical, grid_slot(term_grid(t), logical), x, cp);
}

// Remember the character just printed for grapheme clustering and REP.
static inline void note_print(Terminal *t, uint32_t cp) {
  t->last_print_valid = true;
  t->last_cp = cp;
  t->last_base_cp = cp;
}

// The cell that holds the last printed character (left of the cursor, or under it when the
// cursor waits to wrap; cell_append steps from a spacer tail to its wide head). Returns false
// when there is none on this row.
static inline bool prev_cell(Terminal *t, int *x_out) {
  CursorState *c = &term_screen(t)->cursor;
  int x = c->pending_wrap ? c->x : c->x - 1;
  if (x < 0) return false;
  *x_out = x;
  return true;
}

// Characters that are neither Extend, ZWJ, SpacingMark, Prepend, regional indicators nor
// Hangul jamo: between two of them a cluster boundary always lies (UAX #29 GB999).
static inline bool cluster_simple(uint32_t cp) {
  return cp < 0x300 || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x30A1 && cp <= 0x30FA);
}

static inline void term_print_cell(Terminal *t, uint32_t cp, int w);

void term_print(Terminal *t, uint32_t cp) {
  Screen *sc = term_screen(t);
  CursorState *c = &sc->cursor;
  if (cp < 0x80) {
    uint8_t cs = c->charsets[c->single_shift ? c->single_shift : c->gl];
    c->single_shift = 0;
    if (cs != CHARSET_ASCII) cp = charset_map(cs, cp);
  } else if (cp < 0xA0) {
    return;  // decoded C1 code points are not printed
  }

  if (t->last_print_valid && term_mode(t, M_GRAPHEME_CLUSTER)) {
    // Latin, Greek, Cyrillic letters and CJK ideographs after such a character always start a
    // cluster (none is Extend, ZWJ or SpacingMark, and nothing before is Prepend): skip the rules.
    bool simple_prev = cluster_simple(t->last_cp);
    bool simple_cp = cluster_simple(cp);
    bool brk;
    if (simple_prev && simple_cp) {
      brk = true;
      t->gstate_prev_class = 0;
      t->gstate_flags = 0;
    } else {
      brk = term_grapheme_break(&t->gstate_prev_class, &t->gstate_flags, t->last_cp, cp);
    }
    if (!brk) {
      int px;
      if (prev_cell(t, &px) && cell_append(t, term_cursor_logical(t), px, cp)) {
        t->last_cp = cp;
        return;
      }
    }
  } else {
    t->gstate_prev_class = 0;
    t->gstate_flags = 0;
  }

  int w = term_cp_width(cp);
  if (w <= 0) {
    // A zero-width code point that starts no cluster joins the cell before the cursor.
    int px;
    if (prev_cell(t, &px)) cell_append(t, term_cursor_logical(t), px, cp);
    t->last_print_valid = false;
    return;
  }
  if (w > 2) w = 2;
  term_print_cell(t, cp, w);
}

// Put a code point that starts a new cluster into the cell(s) at the cursor: wrapping first when
// a wrap is pending, moving a wide character that does not fit to the next line, inserting under
// IRM; then advance the cursor.
static inline void term_print_cell(Terminal *t, uint32_t cp, int w) {
  CursorState *c = &term_screen(t)->cursor;
  Grid *g = term_grid(t);
  if (c->pending_wrap && term_mode(t, M_DECAWM)) term_wrap_line(t);
  // Text wraps at the right margin when the cursor is inside it, else at the last column.
  const int edge = c->x <= t->right_margin ? t->right_margin : t->cols - 1;
  if (w == 2 && c->x == edge) {
    if (!term_mode(t, M_DECAWM) || t->cols < 2 || edge == t->left_margin) {
      t->last_print_valid = false;
      return;  // no room and no wrapping: the wide character is dropped
    }
    uint32_t l = term_cursor_logical(t);
    Cell *row = grid_row(g, l);
    term_split_wide(g, row, c->x, c->x + 1, 0);
    // A spacer head marks a wide character carried over the row's end; at a margin it is a blank.
    row[c->x] = Cell{edge == t->cols - 1 ? (uint32_t)WIDE_SPACER_HEAD << CELL_WIDE_SHIFT : 0u, 0};
    grid_touch(g, l, (uint32_t)edge + 1);
    term_wrap_line(t);
  }
  if (term_mode(t, M_IRM)) term_insert_chars(t, w);

  uint32_t style = term_pen_id(t);
  uint32_t slot = grid_slot(g, term_cursor_logical(t));
  Cell *row = g->cells + (size_t)slot * g->cols;
  int x = c->x;
  term_split_wide(g, row, x, x + w, 0);
  uint32_t prot = c->protect ? (uint32_t)CELL_PROTECTED : 0u;
  if (w == 1) {
    row[x] = Cell{cp | prot, style};
  } else {
    row[x] = Cell{cp | prot | ((uint32_t)WIDE_WIDE << CELL_WIDE_SHIFT), style};
    row[x + 1] = Cell{prot | ((uint32_t)WIDE_SPACER_TAIL << CELL_WIDE_SHIFT), style};
  }
  if (g->rlen[slot] < x + w) g->rlen[slot] = (uint16_t)(x + w);
  g->rflags[slot] |= ROW_DIRTY;
  t->generation++;
  note_print(t, cp);
  if (x + w > edge) {
    c->x = (uint16_t)edge;
    c->pending_wrap = true;
  } else {
    c->x = (uint16_t)(x + w);
  }
}


// Printable ASCII run in the ground state (in a write whose bytes end at end): written straight
// into the row.
static void term_print_ascii(Terminal *t, const uint8_t *s, size_t n, const uint8_t *end) {
  Screen *sc = term_screen(t);
  CursorState *c = &sc->cursor;
  if (!term_prints_plainly(t, c)) {
    for (size_t i = 0; i < n; i++) term_print(t, s[i]);
    return;
  }
  // The first character may still join the previous cluster (e.g. after a ZWJ); rare.
  if (t->last_print_valid && t->last_cp >= 0x80) {
    term_print(t, s[0]);
    s++;
    n--;
  }
  if (!n) return;
  Grid *g = term_grid(t);
  uint32_t style = term_pen_id(t);
  bool awm = term_mode(t, M_DECAWM);
  const int cols = t->cols;
  while (n) {
    if (c->pending_wrap) {
      if (awm) {
        term_wrap_line(t);
        style = term_pen_id(t);  // scrolling may have interned the erase style and renumbered ids
      } else {
        // Without autowrap the last column is overwritten by each character.
        uint32_t l = term_cursor_logical(t);
        Cell *row = grid_row(g, l);
        term_split_wide(g, row, cols - 1, cols, 0);
        row[cols - 1] = Cell{s[n - 1], style};
        grid_touch(g, l, cols);
        *grid_rflags(g, l) |= ROW_DIRTY;
        t->last_cp = t->last_base_cp = s[n - 1];
        t->last_print_valid = true;
        break;
      }
    }
    // The row's slot once, for its cells, length and flags (stores to cells could otherwise
    // make each of them read the map again).
    uint32_t slot = grid_slot(g, term_cursor_logical(t));
    Cell *row = g->cells + (size_t)slot * g->cols;
    int x = c->x;
    size_t k = (size_t)(cols - x);
    if (k > n) k = n;
    term_put_ascii(g, row, g->rlen + slot, g->rflags + slot, x, s, k, (size_t)(end - s), style);
    t->last_cp = t->last_base_cp = s[k - 1];
    t->last_print_valid = true;
    s += k;
    n -= k;
    if (x + (int)k >= cols) {
      c->x = (uint16_t)(cols - 1);
      c->pending_wrap = true;
    } else {
      c->x = (uint16_t)(x + k);
    }
  }
  t->gstate_prev_class = 0;
  t->gstate_flags = 0;
  t->generation++;
}

void term_repeat_last(Terminal *t, int n) {
  if (!t->last_print_valid) return;
  if (n < 1) n = 1;
  if (n > 65535) n = 65535;
  uint32_t cp = t->last_base_cp;
  for (int i = 0; i < n; i++) {
    t->last_print_valid = false;  // each repetition is a new character
    term_print(t, cp);
  }
}

// ---- saved cursor, screens, resets -------------------------------------------------------------

void term_save_cursor(Terminal *t) {
  Screen *sc = term_screen(t);
  sc->saved = sc->cursor;
  sc->has_saved = true;
}

void term_restore_cursor(Terminal *t) {
  Screen *sc = term_screen(t);
  if (sc->has_saved) {
    sc->cursor = sc->saved;
  } else {
    // xterm: without a save, home the cursor and reset the rendition and origin mode.
    CursorState fresh;
    cursor_state_init(&fresh);
    sc->cursor = fresh;
  }
  CursorState *c = &sc->cursor;
  if (c->x >= t->cols) c->x = t->cols - 1;
  if (c->y >= t->rows) c->y = t->rows - 1;
  term_set_mode_bit(t, M_DECOM, c->origin);
}

// The alternate screen's rows blanked (entering with 1049, leaving with 1047).
static void term_clear_alt_rows(Terminal *t) {
  Grid *g = &t->screens[1].grid;
  for (uint32_t y = 0; y < g->rows; y++) grid_clear_row(g, y, 0);
  tracked_on_erase(t, 1, g->pruned, 0, g->pruned + g->count - 1, g->cols - 1);
}

void term_switch_screen(Terminal *t, int screen, bool clear_alt) {
  if (screen == t->active) return;
  Screen *alt = &t->screens[1];
  if (screen == 1 && !alt->allocated) {
    if (!grid_init(&alt->grid, t->cols, t->rows, 0)) return;
    alt->allocated = true;
  }
  CursorState cur = t->screens[t->active].cursor;
  t->active = screen;
  // The cursor position and pen carry over to the other screen.
  t->screens[screen].cursor = cur;
  if (screen == 1 && clear_alt) term_clear_alt_rows(t);
  t->last_print_valid = false;
  term_mark_full(t);
}

void term_soft_reset(Terminal *t) {
  Screen *sc = term_screen(t);
  CursorState *c = &sc->cursor;
  term_set_mode_bit(t, M_DECTCEM, true);
  term_set_mode_bit(t, M_IRM, false);
  term_set_mode_bit(t, M_DECOM, false);
  term_set_mode_bit(t, M_DECAWM, true);
  term_set_mode_bit(t, M_DECCKM, false);
  term_set_mode_bit(t, M_DECNKM, false);
  // As xterm's soft reset: reverse wrap off, left/right margin mode off and all margins reset,
  // no protection, DECSACE back to streams.
  term_set_mode_bit(t, M_REVERSE_WRAP, false);
  term_set_mode_bit(t, M_DECLRMM, false);
  term_reset_margins(t);
  t->protect_mode = PROTECT_OFF;
  t->decsace_rect = false;
  t->decsace_param = 0;
  c->origin = false;
  c->protect = false;
  c->pen = Style{};
  c->charsets[0] = c->charsets[1] = c->charsets[2] = c->charsets[3] = CHARSET_ASCII;
  c->gl = 0;
  c->single_shift = 0;
  c->pending_wrap = false;
  sc->saved = *c;
  sc->saved.x = sc->saved.y = 0;
  sc->has_saved = false;
  term_mark_full(t);
}

void term_full_reset(Terminal *t) {
  if (t->active == 1) term_switch_screen(t, 0, false);
  Grid *g = &t->screens[0].grid;
  grid_clear_history(g);
  tracked_on_clear(t, 0);
  tracked_on_reset(t);
  for (uint32_t y = 0; y < g->rows; y++) grid_clear_row(g, g->count - g->rows + y, 0);
  if (t->screens[1].allocated) {
    Grid *a = &t->screens[1].grid;
    for (uint32_t y = 0; y < a->rows; y++) grid_clear_row(a, y, 0);
  }
  for (int s = 0; s < 2; s++) {
    cursor_state_init(&t->screens[s].cursor);
    cursor_state_init(&t->screens[s].saved);
    t->screens[s].has_saved = false;
  }
  modes_reset(t);
  term_reset_margins(t);
  t->protect_mode = PROTECT_OFF;
  t->decsace_rect = false;
  tabs_reset(t);
  term_colors_reset(t);
  t->cursor_shape = 1;
  t->decscusr = 0;
  t->title_stack_len = 0;
  term_reports_reset(t);
  t->viewport_pinned = true;
  t->last_print_valid = false;
  bool had_title = t->title.len != 0;
  t->title.len = 0;
  if (had_title) term_title_changed(t);
  term_mark_full(t);
}

void term_set_mode(Terminal *t, ModeId m, bool on) {
  bool was = term_mode(t, m);
  switch (m) {
  case M_ALT_47:
  case M_ALT_1047:
    term_set_mode_bit(t, m, on);
    if (on) {
      term_switch_screen(t, 1, false);
    } else if (t->active == 1) {
      if (m == M_ALT_1047) term_clear_alt_rows(t);
      term_switch_screen(t, 0, false);
    }
    return;
  case M_SAVE_1048:
    if (on)
      term_save_cursor(t);
    else
      term_restore_cursor(t);
    return;
  case M_ALT_1049:
    term_set_mode_bit(t, m, on);
    if (on) {
      if (t->active == 0) {
        term_save_cursor(t);
        term_switch_screen(t, 1, true);
      }
    } else {
      // The cursor is restored as DECRC does also when the primary screen is already shown
      // (as xterm does): a program leaving twice finds the cursor where it was saved.
      if (t->active == 1) term_switch_screen(t, 0, false);
      term_restore_cursor(t);
    }
    return;
  case M_DECOM:
    term_set_mode_bit(t, m, on);
    term_screen(t)->cursor.origin = on;
    term_cursor_to(t, 0, 0);
    return;
  case M_DECCOLM:
    // Ignored unless 80/132 switching is allowed (mode 40), as in xterm. The host keeps the
    // size with the window, so the column count stays; the rest of the switch is done: the
    // margins reset, the screen clears (unless DECNCSM) and the cursor goes home.
    if (!term_mode(t, M_ALLOW_DECCOLM)) return;
    term_set_mode_bit(t, m, on);
    term_reset_margins(t);
    if (!term_mode(t, M_DECNCSM)) {
      uint32_t es = term_erase_style(t);
      for (int y = 0; y < t->rows; y++) {
        uint32_t l = term_active_logical(t, (uint32_t)y);
        term_fill_cells(t, l, 0, t->cols, es, false);
        *grid_rflags(term_grid(t), l) = ROW_DIRTY;
      }
    }
    term_cursor_to(t, 0, 0);
    return;
  case M_DECLRMM:
    term_set_mode_bit(t, m, on);
    if (!on) {
      t->left_margin = 0;
      t->right_margin = (uint16_t)(t->cols - 1);
    }
    return;
  case M_DECSCNM:
    term_set_mode_bit(t, m, on);
    if (was != on) term_mark_full(t);
    return;
  case M_DECTCEM:
  case M_CURSOR_BLINK:
    term_set_mode_bit(t, m, on);
    return;
  case M_MOUSE_NORMAL:
  case M_MOUSE_BUTTON:
  case M_MOUSE_ANY:
  case M_X10_MOUSE:
  case M_MOUSE_HIGHLIGHT:
    // Tracking modes exclude each other.
    term_set_mode_bit(t, M_X10_MOUSE, false);
    term_set_mode_bit(t, M_MOUSE_NORMAL, false);
    term_set_mode_bit(t, M_MOUSE_HIGHLIGHT, false);
    term_set_mode_bit(t, M_MOUSE_BUTTON, false);
    term_set_mode_bit(t, M_MOUSE_ANY, false);
    term_set_mode_bit(t, m, on);
    return;
  case M_MOUSE_UTF8:
  case M_MOUSE_SGR:
  case M_MOUSE_URXVT:
  case M_MOUSE_SGR_PIXELS:
    term_set_mode_bit(t, M_MOUSE_UTF8, false);
    term_set_mode_bit(t, M_MOUSE_SGR, false);
    term_set_mode_bit(t, M_MOUSE_URXVT, false);
    term_set_mode_bit(t, M_MOUSE_SGR_PIXELS, false);
    term_set_mode_bit(t, m, on);
    return;
  case M_IN_BAND_RESIZE:
    term_set_mode_bit(t, m, on);
    if (on && !was) {
      char buf[80];
      int n = snprintf(buf, sizeof(buf), "\x1b[48;%u;%u;%u;%ut", t->rows, t->cols,
                       t->rows * t->cell_h_px, t->cols * t->cell_w_px);
      term_reply(t, buf, (size_t)n);
    }
    return;
  default:
    term_set_mode_bit(t, m, on);
    return;
  }
}

// ---- the write loop ----------------------------------------------------------------------------

static void term_execute(Terminal *t, uint8_t c) {
  switch (c) {
  case 0x07: {
    typedef void (*Fn)(Terminal *, void *);
    if (t->cb.bell) ((Fn)t->cb.bell)(t, t->cb.userdata);
    break;
  }
  case 0x08:
    term_backspace(t);
    break;
  case 0x09:
    term_tab(t, 1);
    break;
  case 0x0A:
  case 0x0B:
  case 0x0C:
    term_index(t);
    if (term_mode(t, M_LNM)) term_carriage_return(t);
    break;
  case 0x0D:
    term_carriage_return(t);
    break;
  case 0x0E:
    term_screen(t)->cursor.gl = 1;
    break;
  case 0x0F:
    term_screen(t)->cursor.gl = 0;
    break;
  default:
    break;
  }
}

// Length of the complete, valid UTF-8 character of 2 to 4 bytes at data[i] (lead byte C2..F4),
// with its code point in *cp; 0 when it is invalid or continues past len (the parser's decoder
// then deals with it).
static inline size_t utf8_complete(const uint8_t *data, size_t i, size_t len, uint32_t *cp) {
  uint8_t b = data[i];
  if (b < 0xE0) {
    if (i + 1 < len && (data[i + 1] & 0xC0) == 0x80) {
      *cp = ((uint32_t)(b & 0x1F) << 6) | (data[i + 1] & 0x3F);
      return 2;
    }
  } else if (b < 0xF0) {
    if (i + 2 < len && (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80) {
      uint32_t c = ((uint32_t)(b & 0x0F) << 12) | ((uint32_t)(data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
      *cp = c;
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return 3;
    }
  } else if (i + 3 < len && (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80 &&
             (data[i + 3] & 0xC0) == 0x80) {
    uint32_t c = ((uint32_t)(b & 0x07) << 18) | ((uint32_t)(data[i + 1] & 0x3F) << 12) |
                 ((uint32_t)(data[i + 2] & 0x3F) << 6) | (data[i + 3] & 0x3F);
    *cp = c;
    if (c >= 0x10000 && c <= 0x10FFFF) return 4;
  }
  return 0;
}

#ifdef TERM_HAVE_VT_UNICODE
// utf8_complete for a character with four bytes at hand at s (lead byte C2..F4): its bytes from
// one load, checked together. C1 controls (U+0080-009F) count as invalid here: the general path
// drops them.
static inline size_t utf8_decode4(const uint8_t *s, uint32_t *cp) {
  uint32_t v;
  memcpy(&v, s, 4);  // little-endian: the lead byte lowest
  uint32_t b = v & 0xFF;
  if (b < 0xE0) {
    uint32_t c = ((b & 0x1F) << 6) | ((v >> 8) & 0x3F);
    *cp = c;
    return (v & 0xC000) == 0x8000 && c >= 0xA0 ? 2 : 0;
  }
  if (b < 0xF0) {
    uint32_t c = ((b & 0x0F) << 12) | ((v >> 2) & 0xFC0) | ((v >> 16) & 0x3F);
    *cp = c;
    return (v & 0xC0C000) == 0x808000 && c >= 0x800 && (c & 0xF800) != 0xD800 ? 3 : 0;
  }
  uint32_t c = ((b & 0x07) << 18) | ((v << 4) & 0x3F000) | ((v >> 10) & 0xFC0) | ((v >> 24) & 0x3F);
  *cp = c;
  return (v & 0xC0C0C000) == 0x80808000 && c - 0x10000 <= 0x10FFFF - 0x10000 ? 4 : 0;
}

// Bytes of the UTF-8 form of a code point: the text loop takes back a character it stops before
// from its code point rather than keep its length live through the loop (1% more instructions).
// A character that starts its own cluster written at column x of a row: a narrow one in one cell,
// a wide one (w == 2) as its head and spacer tail.
static inline void text_put_cell(Cell *row, int x, uint32_t cp, int w, uint32_t style) {
  if (w == 1) {
    row[x] = Cell{cp, style};
  } else {
    row[x] = Cell{cp | ((uint32_t)WIDE_WIDE << CELL_WIDE_SHIFT), style};
    row[x + 1] = Cell{(uint32_t)WIDE_SPACER_TAIL << CELL_WIDE_SHIFT, style};
  }
}

static inline size_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// A run of text in the ground state starting at data[i] (a UTF-8 lead byte): characters that
// start clusters of their own are decoded and written straight into the row, with the row, style
// and cursor held in locals, and so are the commonest joining code points (combining marks, ZWJ
// sequences, skin tones, flag pairs, VS16); the rest go through term_print. Stops before anything
// else (controls, escapes, a wide character at the last column or a pending wrap without
// autowrap, bad or split UTF-8) and returns where it stopped, for the general path.
static size_t term_print_text(Terminal *t, const uint8_t *data, size_t i, size_t len) {
  CursorState *c = &term_screen(t)->cursor;
  if (!term_prints_plainly(t, c)) return i;
  Grid *g = term_grid(t);
  const int cols = t->cols;
  const bool cluster = term_mode(t, M_GRAPHEME_CLUSTER);
  const bool awm = term_mode(t, M_DECAWM);
  // Which code points may join the character before (vtu_join_mask): the entries after each class,
  // or the ones for "nothing to join" when clustering is off.
  const uint64_t *join_after = vtu_join_mask + (cluster ? 0 : 64);
  // What term_print keeps in the terminal (last printed code point, the base of its cluster, the
  // break rules' state), held in locals and stored back when the loop hands over or ends.
  bool valid = t->last_print_valid;
  uint32_t last = t->last_cp, base = t->last_base_cp;
  uint32_t gs_class = t->gstate_prev_class, gs_flags = t->gstate_flags;
  uint32_t last_p = vtu_props_fast(last);  // the property byte of last
  auto join_mask = [&]() -> uint64_t {
    if (!valid) return vtu_join_mask[64];
    uint32_t prevc = gs_class ? gs_class - 1 : (last_p >> VTU_GB_SHIFT) & VTU_GB_MASK;
    return prevc < 16 ? join_after[prevc] : ~0ull;
  };
  uint64_t may_join = join_mask();
  // The cluster the last code points joined, while it is the pool's last entry and the cell left
  // of the cursor (its pool offset and cell; UINT32_MAX when there is none): what follows joins it
  // without looking at the cell again.
  uint32_t tail_off = UINT32_MAX;
  int tail_x = 0;
  // The pen's id and the cursor's row and place, taken again after anything outside the loop
  // (printing, wrapping) may have moved the cursor or renumbered styles.
  uint32_t style, logical, slot;
  Cell *row;
  int x, row_clean;  // cells at and after row_clean are empty: no wide character to split there
  bool pw;
  auto take_cursor = [&]() {
    style = term_pen_id(t);
    logical = term_cursor_logical(t);
    slot = grid_slot(g, logical);
    row = g->cells + (size_t)slot * g->cols;
    row_clean = g->rlen[slot];
    x = c->x;
    pw = c->pending_wrap;
  };
  take_cursor();
  bool printed = false;
  // The row's length and flags are brought up to date where the loop leaves the row or calls out
  // (a pool collection looks for clusters in rows flagged to have them, up to their length). Cells
  // are written left to right, so once any is (ROW_CELLS_WRITTEN) the cursor tells the length.
  const uint8_t ROW_CELLS_WRITTEN = 0x80;
  static_assert(((ROW_WRAP | ROW_WRAP_CONT | ROW_GRAPHEME | ROW_DIRTY | ROW_MARGIN_WRAP) & 0x80) == 0,
                "a bit no row flag uses");
  uint8_t row_flags = 0;
  auto touch_row = [&]() {
    if (row_flags & ROW_CELLS_WRITTEN) {
      int end = pw ? cols : x;
      if (g->rlen[slot] < end) g->rlen[slot] = (uint16_t)end;
    }
    g->rflags[slot] |= (uint8_t)(row_flags & ~ROW_CELLS_WRITTEN);
    row_flags = 0;
  };
  const size_t len4 = len >= 4 ? len - 3 : 0;  // below it four bytes are at hand
  // First, characters that start clusters of their own (text in any script, spaces, punctuation),
  // written onto cells past the row's old content (no wide character to split there) and short of
  // the last column, in a loop of their own that carries only the cursor, the place in the input
  // and the join mask; the state the terminal keeps is then what the last of them leaves. The
  // loop below takes over at the first character this one does not take.
  if (!pw && x >= row_clean) {
    int fx = x;
    size_t fi = i;
    uint64_t fmask = may_join;
    uint32_t fp = 0, fcp = 0;
    while (fi < len4) {
      const uint32_t fb = data[fi];
      uint32_t fc;
      size_t fn;
      if (fb - 0x20u < 0x5Fu) {
        fc = fb;
        fn = 1;
      } else if (fb - 0xC2u <= 0xF4u - 0xC2u) {
        fn = utf8_decode4(data + fi, &fc);  // C1 controls and bad bytes give 0
        if (!fn) break;
      } else {
        break;
      }
      const uint32_t fprops = vtu_props_scalar(fc);
      const int fw = (int)(fprops & VTU_WIDTH_MASK);
      if (((fmask >> (fprops & 63)) & 1) || fx + fw >= cols) break;  // may join, or the last column
      text_put_cell(row, fx, fc, fw, style);
      fx += fw;
      fi += fn;
      fp = fprops;
      fcp = fc;
      fmask = join_after[fprops >> VTU_GB_SHIFT];
    }
    if (fi != i) {
      x = fx;
      i = fi;
      row_flags |= ROW_DIRTY | ROW_CELLS_WRITTEN;
      printed = valid = true;
      last = base = fcp;
      gs_class = gs_flags = 0;
      last_p = fp;
      tail_off = UINT32_MAX;
      may_join = fmask;
    }
  }
  while (i < len) {
    uint32_t b = data[i];
    uint32_t cp;
    size_t n;
    if (b - 0x20u < 0x5Fu) {
      cp = b;
      n = 1;
    } else if (b - 0xC2u <= 0xF4u - 0xC2u) {
      n = i < len4 ? utf8_decode4(data + i, &cp) : utf8_complete(data, i, len, &cp);
      if (!n || cp < 0xA0) break;
    } else {
      break;
    }
    i += n;  // (taken back where the loop stops before the character)
    uint32_t p = vtu_props_scalar(cp);
    if ((may_join >> (p & 63)) & 1) {
      // May join the cluster before it, or is zero width. The common case, a code point that joins
      // the cell left of the cursor (combining marks, ZWJ sequences, skin tones, flag pairs, VS16),
      // is done here as term_print does it; everything else takes the general path.
      int px = pw ? x : x - 1;
      if (valid && cluster && px >= 0) {
        VtuGraphemeState st = gs_class ? VtuGraphemeState{gs_class, gs_flags} : vtu_state_from(last_p);
        GraphemePool *pool = &g->pool;
        int hx = px;
        CellAppendKind kind;
        if (tail_off != UINT32_MAX && pool->data[tail_off] < GRAPHEME_MAX_CPS && pool->len < pool->cap &&
            pool->len + 1 <= POOL_LIMIT) {
          hx = tail_x;
          kind = APPEND_EXTEND;
        } else {
          kind = cell_append_kind(g, row, &hx);
        }
        bool vs16 = cp == 0xFE0F;
        // cell_append_at moves the terminal's cursor after a VS16 widens the cell: not this loop's.
        if (kind != APPEND_NONE && !(vs16 && kind == APPEND_GENERAL) &&
            !vtu_grapheme_break_kept(&st, last, cp, p)) {
          uint32_t cluster_base = 0;
          if (kind == APPEND_EXTEND) {
            // As cell_append_at extends the pool's last entry.
            uint32_t off = row[hx].bits & CELL_CP_MASK;
            cluster_base = pool->data[off + 1];
            pool->data[pool->len++] = cp;
            pool->data[off]++;
            row_flags |= ROW_GRAPHEME | ROW_DIRTY;
            tail_off = off;
            tail_x = hx;
          } else if (kind == APPEND_NEW) {
            // As cell_append_at starts a cluster through pool_add.
            uint32_t off = pool->len;
            cluster_base = row[hx].bits & CELL_CP_MASK;
            pool->data[off] = 2;
            pool->data[off + 1] = cluster_base;
            pool->data[off + 2] = cp;
            pool->len = off + 3;
            row[hx].bits = (row[hx].bits & ~CELL_CP_MASK) | CELL_GRAPHEME | off;
            row_flags |= ROW_GRAPHEME | ROW_DIRTY;
            tail_off = off;
            tail_x = hx;
          } else if (kind == APPEND_GENERAL) {
            touch_row();  // the pool may be collected
            cell_append_at(t, logical, slot, px, cp);
            tail_off = UINT32_MAX;
          }
          // VS16 turns a narrow emoji-capable base into a wide character when there is room, as
          // cell_append_at does (not in a full cluster, which swallows it).
          if (vs16 && kind != APPEND_SWALLOW && cell_wide(row[hx]) == WIDE_NARROW && hx + 1 < cols &&
              term_vs16_widens(cluster_base)) {
            term_split_wide(g, row, hx + 1, hx + 2, 0);
            row[hx].bits = (row[hx].bits & ~CELL_WIDE_MASK) | ((uint32_t)WIDE_WIDE << CELL_WIDE_SHIFT);
            row[hx + 1] = Cell{(uint32_t)WIDE_SPACER_TAIL << CELL_WIDE_SHIFT, row[hx].style};
            row_flags |= ROW_CELLS_WRITTEN;  // up to hx + 2, where the cursor goes
            if (!pw && x == hx + 1) {
              if (hx + 2 >= cols) {
                x = cols - 1;
                pw = true;
              } else {
                x = hx + 2;
              }
            }
          }
          gs_class = st.prev_class;
          gs_flags = st.flags;
          last = cp;
          last_p = p;
          may_join = join_after[p >> VTU_GB_SHIFT];
          printed = true;
          continue;
        }
      }
      // The general path, with the locals handed over and back.
      tail_off = UINT32_MAX;
      touch_row();
      c->x = (uint16_t)x;
      c->pending_wrap = pw;
      if (printed) {
        t->last_print_valid = true;
        t->last_cp = last;
        t->last_base_cp = base;
        t->gstate_prev_class = gs_class;
        t->gstate_flags = gs_flags;
        t->generation++;
        printed = false;
      }
      term_print(t, cp);
      valid = t->last_print_valid;
      last = t->last_cp;
      base = t->last_base_cp;
      gs_class = t->gstate_prev_class;
      gs_flags = t->gstate_flags;
      last_p = vtu_props_fast(last);
      may_join = join_mask();
      take_cursor();
      continue;
    }
    // A character that starts a cluster: width 1 or 2 (the join masks send the others above).
    int w = (int)(p & VTU_WIDTH_MASK);
    if (pw) {
      if (!awm) {
        i -= utf8_length(cp);
        break;
      }
      touch_row();
      c->x = (uint16_t)x;
      c->pending_wrap = true;
      term_wrap_line(t);
      take_cursor();  // scrolling may have interned the erase style and renumbered ids
    }
    int nx = x + w;
    if (nx > cols) {  // a wide character at the last column
      i -= utf8_length(cp);
      break;
    }
    // Only a wide character's half among the cells written can need splitting (x + 1 is on the
    // row when w is 2).
    if (x < row_clean && ((row[x].bits | (w == 2 ? row[x + 1].bits : 0u)) & CELL_WIDE_MASK))
      term_split_wide(g, row, x, nx, 0);
    text_put_cell(row, x, cp, w, style);
    row_flags |= ROW_DIRTY | ROW_CELLS_WRITTEN;
    printed = true;
    valid = true;
    last = base = cp;
    // The break rules' state after a boundary before a code point that is neither Extend nor
    // ZWJ is what a fresh start from that code point gives.
    gs_class = gs_flags = 0;
    last_p = p;
    tail_off = UINT32_MAX;
    may_join = join_after[p >> VTU_GB_SHIFT];
    if (nx >= cols) {
      x = cols - 1;
      pw = true;
    } else {
      x = nx;
    }
  }
  touch_row();
  c->x = (uint16_t)x;
  c->pending_wrap = pw;
  if (printed) {
    t->last_print_valid = true;
    t->last_cp = last;
    t->last_base_cp = base;
    t->gstate_prev_class = gs_class;
    t->gstate_flags = gs_flags;
    t->generation++;
  }
  return i;
}
#else
static size_t term_print_text(Terminal *, const uint8_t *, size_t i, size_t) { return i; }
#endif

#ifdef PARSER_HAVE_CSI_SCAN
// CUP (CSI row ; column H), the commonest sequence after SGR, from the scan of its parameter
// bytes at p with the result of the dispatcher's; false, with nothing done, for a parameter over
// four digits or a lower conformance level.
static inline bool term_cup_scanned(Terminal *t, const uint8_t *p, const ParserCsiScan &sc) {
  if (t->vt_level < TERM_LEVEL_MAX) return false;
  uint32_t v[2];
  if (!parser_scanned_pair(p, sc, v)) return false;
  term_cursor_to(t, (int)(v[1] ? v[1] : 1) - 1, (int)(v[0] ? v[0] : 1) - 1);
  return true;
}
#endif

void term_write(Terminal *t, const uint8_t *data, size_t len) {
  Parser *p = &t->parser;
  t->in_write = true;
  size_t i = 0;
  while (i < len) {
    uint8_t b = data[i];
    if (p->state == PS_GROUND && !p->utf8_need) {
      if (b >= 0xC2 && b <= 0xF4) {
        // Complete, valid multi-byte characters are decoded here; anything else goes through
        // the parser's decoder (which handles sequences split across writes and errors).
        size_t j = term_print_text(t, data, i, len);
        if (j != i) {
          i = j;
          continue;
        }
        uint32_t cp;
        size_t n = utf8_complete(data, i, len, &cp);
        if (n) {
          term_print(t, cp);
          i += n;
          continue;
        }
      }
      if (b >= 0x20 && b < 0x7F) {
        size_t j = ascii_run_end(data, i + 1, len);
        term_print_ascii(t, data + i, j - i, data + len);
        i = j;
        if (i < len && data[i] == 0x1B) goto escape;  // as between colour changes
        continue;
      }
      if (b == '\n' || b == '\r') {
        t->last_print_valid = false;
        term_execute(t, b);
        i++;
        continue;
      }
      if (b == 0x1B) {
      escape:
        b = 0x1B;  // when come straight from a run or a sequence before
        size_t used;
        const ParserCsiScan *scanned = nullptr;
#ifdef PARSER_HAVE_CSI_SCAN
        ParserCsiScan sc;
        if (len - i >= 22 && data[i + 1] == '[') {
          // The parameter bytes scanned once (bytes 16 to 21 are at hand for the loads past
          // them): SGR and CUP, the commonest sequences, are done from the scan (an SGR read
          // straight into the pen), anything else is parsed from it.
          sc = parser_csi_scan(data + i + 2);
          scanned = &sc;
          uint8_t final = data[i + 2 + sc.end];
          if (final == 'm' && term_sgr_scanned(t, data + i + 2, sc)) {
            t->last_print_valid = false;
            // Styled text and more of the same usually follow.
            i = term_write_redraw(t, data, i + sc.end + 3, len);
            continue;
          }
          if (final == 'H' && term_cup_scanned(t, data + i + 2, sc)) {
            t->last_print_valid = false;
            i = term_write_redraw(t, data, i + sc.end + 3, len);
            continue;
          }
        }
#endif
        if (parser_try_csi(data + i, len - i, &p->seq, &used, scanned)) {
          i += used;
          if (p->seq.final == 'm' && !p->seq.private_marker && !p->seq.nintermediates &&
              t->vt_level >= TERM_LEVEL_MAX) {
            // SGR without the dispatcher's checks.
            t->last_print_valid = false;
            term_sgr(t, &p->seq);
            continue;
          }
          if (p->seq.final != 'b') t->last_print_valid = false;
          term_csi_dispatch(t, &p->seq);
          if (p->seq.final == 'b') t->last_print_valid = false;
          continue;
        }
      }
    }
    if (p->state == PS_OSC_STRING || p->state == PS_DCS_PASSTHROUGH) {
      size_t run = parser_string_run(p, data + i, len - i);
      if (run) {
        i += run;
        continue;
      }
    }
    uint32_t cp = 0;
    bool again = false;
    ParserAction a = parser_advance(p, b, &cp, &again);
    switch (a) {
    case PA_NONE:
      break;
    case PA_PRINT:
      term_print(t, cp);
      break;
    case PA_EXECUTE:
      t->last_print_valid = false;
      term_execute(t, (uint8_t)cp);
      break;
    case PA_ESC_DISPATCH:
      t->last_print_valid = false;
      term_esc_dispatch(t, &p->seq);
      break;
    case PA_CSI_DISPATCH:
      if (p->seq.final != 'b') t->last_print_valid = false;  // REP needs the last character
      term_csi_dispatch(t, &p->seq);
      if (p->seq.final == 'b') t->last_print_valid = false;
      break;
    case PA_OSC_END:
      t->last_print_valid = false;
      if (!p->osc.overflow) term_osc_dispatch(t, p->osc.data, p->osc.len, b == 0x07);
      p->osc.len = 0;
      p->osc.overflow = false;
      break;
    case PA_DCS_END:
      t->last_print_valid = false;
      if (!p->dcs.overflow) term_dcs_dispatch(t, &p->dcs_header, p->dcs.data, p->dcs.len);
      p->dcs.len = 0;
      p->dcs.overflow = false;
      break;
    }
    if (!again) i++;
  }
  t->in_write = false;
}
