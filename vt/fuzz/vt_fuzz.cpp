// vt_fuzz: libFuzzer target for the VT library: terminal output with resizes, render-state walks,
// viewport scrolls, searches, snapshot round trips and the decoding of hostile snapshots.
//
// Input: byte 0 picks the columns (1 + b up to 200, then steps of 4 up to 424), byte 1 the rows
// (1 + b % 100). The rest is written to the terminal, except that 0xFF starts a command:
//   'r' c r   resize to c x r columns and rows, picked the same way
//   'u'       render-state update, walk every row and cell, clean
//   's'       snapshot encode (also through a kept encoder, which must give the same bytes),
//             decode into a new terminal that replaces the old one
//   'v' n     scroll the viewport by (int8_t)n rows; 'b' scrolls to the bottom
//   'f' ... 0xFF   search for the bytes up to the next 0xFF (empty clears), select next, refresh
//   'd'       the remaining bytes are a snapshot: decode them (most inputs must be rejected)
//   'x' ... 0xFF   write the bytes up to the next 0xFF to two fresh terminals of the current
//             size, at once and one byte per write: their screens must be the same
// After every step each row's cells past its recorded length must be empty ({0, 0}): clearing a
// row and collecting the style table visit only the cells before it. This is the one look
// inside the library's own records.
// Any other command byte is ignored. Build and run with scripts/fuzz.sh vt.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ghostty/vt.h"
#include "terminal/term.h"

namespace {

struct Fuzz {
  GhosttyTerminal term = nullptr;
  GhosttyRenderState state = nullptr;
  GhosttyRenderStateRowIterator rows = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
  GhosttySearch search = nullptr;
  GhosttySnapshotEncoder encoder = nullptr;  // lives across snapshots, resizes and terminals
  size_t replies = 0;
};

void on_write_pty(GhosttyTerminal, void *userdata, const uint8_t *, size_t len) {
  static_cast<Fuzz *>(userdata)->replies += len;
}
void on_title(GhosttyTerminal t, void *) {
  GhosttyString s = {nullptr, 0};
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_TITLE, &s);
  if (s.len) (void)s.ptr[s.len - 1];
}
void on_pwd(GhosttyTerminal t, void *) {
  GhosttyString s = {nullptr, 0};
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_PWD, &s);
  if (s.len) (void)s.ptr[s.len - 1];
}
void on_bell(GhosttyTerminal, void *) {}
void on_clipboard(GhosttyTerminal, void *, const GhosttyClipboardWrite *w) {
  for (size_t i = 0; w && i < w->contents_len; i++) {
    const GhosttyClipboardContent &c = w->contents[i];
    if (c.data.len) (void)c.data.ptr[c.data.len - 1];
  }
  if (w && w->reply) {
    GhosttyClipboardWriteReply r;
    memset(&r, 0, sizeof r);
    r.size = sizeof r;
    r.result = GHOSTTY_CLIPBOARD_WRITE_RESULT_SUCCESS;
    w->reply(w, &r);
  }
}
void on_notify(GhosttyTerminal, void *, const GhosttyTerminalDesktopNotification *n) {
  if (n && n->title.len) (void)n->title.ptr[n->title.len - 1];
  if (n && n->body.len) (void)n->body.ptr[n->body.len - 1];
}
void on_progress(GhosttyTerminal, void *, const GhosttyTerminalProgressReport *) {}
bool on_da(GhosttyTerminal, void *, GhosttyDeviceAttributes *) { return false; }
bool on_scheme(GhosttyTerminal, void *, GhosttyColorScheme *out) {
  *out = (GhosttyColorScheme)1;
  return true;
}

void set_callbacks(Fuzz *f) {
  GhosttyTerminal t = f->term;
  size_t lines = 200;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_USERDATA, f);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_BELL, (const void *)&on_bell);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_TITLE_CHANGED, (const void *)&on_title);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PWD_CHANGED, (const void *)&on_pwd);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE, (const void *)&on_clipboard);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION, (const void *)&on_notify);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT, (const void *)&on_progress);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_WRITE_PTY, (const void *)&on_write_pty);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, (const void *)&on_da);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_SCHEME, (const void *)&on_scheme);
}

// Reads everything the host reads from the render state.
void walk(Fuzz *f) {
  if (ghostty_render_state_update(f->state, f->term) != GHOSTTY_SUCCESS) return;
  GhosttyRenderStateColors colors = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  ghostty_render_state_get(f->state, GHOSTTY_RENDER_STATE_DATA_COLORS, &colors);
  GhosttyRenderStateCursor cursor = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  ghostty_render_state_get(f->state, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cursor);
  GhosttyTerminalScrollbar sb;
  ghostty_terminal_get(f->term, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb);
  uint16_t cols = 0;
  ghostty_render_state_get(f->state, GHOSTTY_RENDER_STATE_DATA_COLS, &cols);
  if (ghostty_render_state_get(f->state, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &f->rows) == GHOSTTY_SUCCESS) {
    while (ghostty_render_state_row_iterator_next(f->rows)) {
      GhosttyRow row = 0;
      bool wrap = false;
      if (ghostty_render_state_row_get(f->rows, GHOSTTY_RENDER_STATE_ROW_DATA_RAW, &row) == GHOSTTY_SUCCESS)
        ghostty_row_get(row, GHOSTTY_ROW_DATA_WRAP, &wrap);
      if (ghostty_render_state_row_get(f->rows, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &f->cells) != GHOSTTY_SUCCESS)
        continue;
      // Past the last column too: select must refuse it.
      for (uint16_t x = 0; x <= cols; x++) {
        if (ghostty_render_state_row_cells_select(f->cells, x) != GHOSTTY_SUCCESS) continue;
        uint8_t small[5], utf8[64];
        GhosttyBuffer b1 = {small, sizeof small, 0}, b2 = {utf8, sizeof utf8, 0};
        ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &b1);
        if (ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &b2) ==
            GHOSTTY_SUCCESS && b2.len > sizeof utf8)
          __builtin_trap(); // claimed more than the buffer holds
        uint32_t n = 0;
        if (ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n) ==
                GHOSTTY_SUCCESS && n <= 64) {
          uint32_t cps[64];
          ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, cps);
        }
        GhosttyCell raw = 0;
        if (ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS) {
          GhosttyCellWide wide;
          uint32_t cp;
          ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &wide);
          ghostty_cell_get(raw, GHOSTTY_CELL_DATA_CODEPOINT, &cp);
        }
        GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
        ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &style);
        GhosttyColorRgb c;
        ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR, &c);
        ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, &c);
      }
    }
  }
  ghostty_render_state_clean(f->state);
}

void replace_terminal(Fuzz *f, GhosttyTerminal t) {
  ghostty_search_free(f->search);
  f->search = nullptr;
  ghostty_terminal_free(f->term);
  f->term = t;
  set_callbacks(f);
  ghostty_search_new(nullptr, &f->search, f->term);
}

// Decodes bytes as a snapshot; a terminal that comes out must be fully usable.
void decode(Fuzz *f, const uint8_t *p, size_t n, bool must_succeed) {
  GhosttySnapshotDecoder dec = nullptr;
  if (ghostty_snapshot_decoder_new_buf(nullptr, &dec, p, n) != GHOSTTY_SUCCESS) {
    if (must_succeed) __builtin_trap();
    return;
  }
  GhosttyTerminal t = nullptr;
  GhosttyResult r = ghostty_snapshot_decoder_decode(dec, &t);
  size_t used = 0;
  ghostty_snapshot_decoder_get(dec, GHOSTTY_SNAPSHOT_DECODER_DATA_SOURCE_OFFSET, &used);
  ghostty_snapshot_decoder_free(dec);
  if (r != GHOSTTY_SUCCESS || !t) {
    if (must_succeed) __builtin_trap(); // our own snapshot must decode
    return;
  }
  replace_terminal(f, t);
  walk(f);
}

// One cell as the comparison sees it: text, width and style.
struct CellView {
  uint8_t text[64];
  size_t len;
  GhosttyCellWide wide;
  GhosttyStyle style;
};

bool read_cell(Fuzz *f, uint16_t x, CellView *out) {
  memset(out, 0, sizeof *out);
  if (ghostty_render_state_row_cells_select(f->cells, x) != GHOSTTY_SUCCESS) return false;
  GhosttyBuffer buf = {out->text, sizeof out->text, 0};
  if (ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &buf) ==
      GHOSTTY_SUCCESS)
    out->len = buf.len;
  GhosttyCell raw = 0;
  if (ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS)
    ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &out->wide);
  out->style.size = sizeof out->style;
  ghostty_render_state_row_cells_get(f->cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &out->style);
  return true;
}

// The viewport of a terminal as cells, row by row, plus the cursor and each row's soft-wrap flags
// (which a later resize reflows by).
struct ScreenView {
  CellView *cells = nullptr;
  size_t count = 0;
  uint8_t row_wraps[512] = {};  // bit 0: wraps onto the next row, bit 1: continues the one before
  uint16_t cx = 0, cy = 0;
  bool wrap = false;
  GhosttyTerminalScreen screen = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
};

void read_screen(Fuzz *f, uint16_t cols, uint16_t rows, ScreenView *v) {
  v->count = (size_t)cols * rows;
  v->cells = new CellView[v->count]();
  ghostty_terminal_get(f->term, GHOSTTY_TERMINAL_DATA_CURSOR_X, &v->cx);
  ghostty_terminal_get(f->term, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &v->cy);
  ghostty_terminal_get(f->term, GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP, &v->wrap);
  ghostty_terminal_get(f->term, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &v->screen);
  if (ghostty_render_state_update(f->state, f->term) != GHOSTTY_SUCCESS) return;
  if (ghostty_render_state_get(f->state, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &f->rows) != GHOSTTY_SUCCESS) return;
  for (uint16_t y = 0; y < rows && ghostty_render_state_row_iterator_next(f->rows); y++) {
    GhosttyRow raw = 0;
    bool wraps = false, continues = false;
    if (y < sizeof v->row_wraps &&
        ghostty_render_state_row_get(f->rows, GHOSTTY_RENDER_STATE_ROW_DATA_RAW, &raw) == GHOSTTY_SUCCESS) {
      ghostty_row_get(raw, GHOSTTY_ROW_DATA_WRAP, &wraps);
      ghostty_row_get(raw, GHOSTTY_ROW_DATA_WRAP_CONTINUATION, &continues);
      v->row_wraps[y] = (uint8_t)(wraps | continues << 1);
    }
    if (ghostty_render_state_row_get(f->rows, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &f->cells) != GHOSTTY_SUCCESS)
      continue;
    for (uint16_t x = 0; x < cols; x++) read_cell(f, x, &v->cells[(size_t)y * cols + x]);
  }
}

void check_row_lengths(GhosttyTerminal term) {
  for (const Screen &sc : term->screens) {
    if (!sc.allocated) continue;
    const Grid &g = sc.grid;
    for (uint32_t slot = 0; slot < g.cap; slot++) {
      const Cell *row = g.cells + (size_t)slot * g.cols;
      for (uint32_t x = g.rlen[slot]; x < g.cols; x++)
        if (row[x].bits | row[x].style) __builtin_trap(); // a cell past its row's length is not empty
    }
  }
}

bool same_cell(const CellView &a, const CellView &b) {
  return a.len == b.len && memcmp(a.text, b.text, a.len < sizeof a.text ? a.len : sizeof a.text) == 0 &&
         a.wide == b.wide && a.style.bold == b.style.bold && a.style.italic == b.style.italic &&
         a.style.faint == b.style.faint && a.style.inverse == b.style.inverse &&
         a.style.underline == b.style.underline && a.style.fg_color.tag == b.style.fg_color.tag &&
         a.style.bg_color.tag == b.style.bg_color.tag;
}

// Split-feed oracle: bytes written at once and one per write give the same screen.
void split_feed_check(uint16_t cols, uint16_t rows, const uint8_t *p, size_t n) {
  Fuzz a, b;
  if (ghostty_terminal_new(nullptr, &a.term, cols, rows) != GHOSTTY_SUCCESS) return;
  if (ghostty_terminal_new(nullptr, &b.term, cols, rows) != GHOSTTY_SUCCESS) {
    ghostty_terminal_free(a.term);
    return;
  }
  Fuzz *both[2] = {&a, &b};
  for (Fuzz *f : both) {
    ghostty_render_state_new(nullptr, &f->state);
    ghostty_render_state_row_iterator_new(nullptr, &f->rows);
    ghostty_render_state_row_cells_new(nullptr, &f->cells);
    set_callbacks(f);
  }
  ghostty_terminal_vt_write(a.term, p, n);
  for (size_t i = 0; i < n; i++) ghostty_terminal_vt_write(b.term, p + i, 1);
  ScreenView va, vb;
  read_screen(&a, cols, rows, &va);
  read_screen(&b, cols, rows, &vb);
  if (va.cx != vb.cx || va.cy != vb.cy || va.wrap != vb.wrap || va.screen != vb.screen) __builtin_trap();
  if (memcmp(va.row_wraps, vb.row_wraps, sizeof va.row_wraps) != 0) __builtin_trap(); // a row's wrap flags differ
  for (size_t i = 0; i < va.count; i++)
    if (!same_cell(va.cells[i], vb.cells[i])) __builtin_trap(); // cell i differs when split
  if (a.replies != b.replies) __builtin_trap(); // replies differ when split
  check_row_lengths(a.term);
  check_row_lengths(b.term);
  delete[] va.cells;
  delete[] vb.cells;
  for (Fuzz *f : both) {
    ghostty_render_state_row_cells_free(f->cells);
    ghostty_render_state_row_iterator_free(f->rows);
    ghostty_render_state_free(f->state);
    ghostty_terminal_free(f->term);
  }
}

void snapshot_round_trip(Fuzz *f) {
  uint8_t *ptr = nullptr;
  size_t len = 0;
  if (ghostty_snapshot_encode_alloc(f->term, nullptr, &ptr, &len) != GHOSTTY_SUCCESS) return;
  if (len < 8 || memcmp(ptr, "GHOSTSNP", 8) != 0) __builtin_trap();
  // The encoder that keeps scrollback rows must give the same bytes.
  if (f->encoder && ghostty_snapshot_encoder_capture(f->encoder, f->term) == GHOSTTY_SUCCESS) {
    uint8_t *kept = nullptr;
    size_t kept_len = 0;
    if (ghostty_snapshot_encoder_finish(f->encoder, nullptr, &kept, &kept_len) != GHOSTTY_SUCCESS) __builtin_trap();
    if (kept_len != len || memcmp(kept, ptr, len) != 0) __builtin_trap(); // kept rows went stale
    ghostty_free(nullptr, kept, kept_len);
  }
  decode(f, ptr, len, true);
  ghostty_free(nullptr, ptr, len);
}

uint16_t pick_cols(uint8_t b) { return (uint16_t)(b < 200 ? 1 + b : 200 + (b - 199) * 4); }
uint16_t pick_rows(uint8_t b) { return (uint16_t)(1 + b % 100); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  Fuzz f;
  uint16_t cols = pick_cols(data[0]), rows = pick_rows(data[1]);
  if (ghostty_terminal_new(nullptr, &f.term, cols, rows) != GHOSTTY_SUCCESS) return 0;
  if (ghostty_render_state_new(nullptr, &f.state) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_iterator_new(nullptr, &f.rows) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_cells_new(nullptr, &f.cells) != GHOSTTY_SUCCESS)
    __builtin_trap();
  set_callbacks(&f);
  ghostty_search_new(nullptr, &f.search, f.term);
  ghostty_snapshot_encoder_new(&f.encoder);

  size_t i = 2;
  while (i < size) {
    // Output up to the next command.
    const uint8_t *ff = (const uint8_t *)memchr(data + i, 0xFF, size - i);
    size_t end = ff ? (size_t)(ff - data) : size;
    if (end > i) {
      // Write in two parts split at a data-chosen point: the parser must carry state over.
      size_t n = end - i, cut = data[i] % (n + 1);
      ghostty_terminal_vt_write(f.term, data + i, cut);
      ghostty_terminal_vt_write(f.term, data + i + cut, n - cut);
    }
    if (!ff || end + 1 >= size) break;
    uint8_t cmd = data[end + 1];
    i = end + 2;
    switch (cmd) {
    case 'r':
      if (i + 2 <= size) {
        ghostty_terminal_resize(f.term, pick_cols(data[i]), pick_rows(data[i + 1]), 0, 0);
        i += 2;
      }
      break;
    case 'u':
      walk(&f);
      break;
    case 's':
      snapshot_round_trip(&f);
      break;
    case 'v':
      if (i < size) {
        GhosttyTerminalScrollViewport sv;
        memset(&sv, 0, sizeof sv);
        sv.tag = GHOSTTY_SCROLL_VIEWPORT_DELTA;
        sv.value.delta = (int8_t)data[i++];
        ghostty_terminal_scroll_viewport(f.term, sv);
      }
      break;
    case 'b': {
      GhosttyTerminalScrollViewport sv;
      memset(&sv, 0, sizeof sv);
      sv.tag = GHOSTTY_SCROLL_VIEWPORT_BOTTOM;
      ghostty_terminal_scroll_viewport(f.term, sv);
      break;
    }
    case 'f':
      if (f.search) {
        const uint8_t *stop = (const uint8_t *)memchr(data + i, 0xFF, size - i);
        size_t nend = stop ? (size_t)(stop - data) : size;
        GhosttyString needle = {data + i, nend - i};
        ghostty_search_set(f.search, GHOSTTY_SEARCH_OPT_NEEDLE, &needle);
        ghostty_search_run(f.search);
        ghostty_search_set(f.search, GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr);
        size_t total = 0, index = 0;
        ghostty_search_get(f.search, GHOSTTY_SEARCH_DATA_TOTAL_MATCHES, &total);
        if (ghostty_search_get(f.search, GHOSTTY_SEARCH_DATA_SELECTED_INDEX, &index) == GHOSTTY_SUCCESS &&
            index >= total)
          __builtin_trap(); // a selected match must be one of the matches
        i = stop ? nend + 1 : size;
      }
      break;
    case 'd':
      decode(&f, data + i, size - i, false);
      i = size;
      break;
    case 'x': {
      const uint8_t *stop = (const uint8_t *)memchr(data + i, 0xFF, size - i);
      size_t nend = stop ? (size_t)(stop - data) : size;
      uint16_t c = 0, r = 0;
      ghostty_terminal_get(f.term, GHOSTTY_TERMINAL_DATA_COLS, &c);
      ghostty_terminal_get(f.term, GHOSTTY_TERMINAL_DATA_ROWS, &r);
      split_feed_check(c, r, data + i, nend - i);
      i = stop ? nend + 1 : size;
      break;
    }
    default:
      break;
    }
    check_row_lengths(f.term);
  }
  check_row_lengths(f.term);
  walk(&f);
  if (f.search) {
    ghostty_search_feed(f.search);
  }

  ghostty_search_free(f.search);
  ghostty_snapshot_encoder_free(f.encoder);
  ghostty_render_state_row_cells_free(f.cells);
  ghostty_render_state_row_iterator_free(f.rows);
  ghostty_render_state_free(f.state);
  ghostty_terminal_free(f.term);
  return 0;
}
