// snapshot.cpp: terminal snapshots. Encoding writes a versioned, CRC-checked record of the whole
// terminal; decoding reads it into a new terminal, checking every count against the bytes that
// remain before anything is allocated for it.
#include "ghostty/vt/snapshot.h"
#include "terminal/term_ops.h"

#include <stdlib.h>

enum : uint32_t {
  // 2 adds the left/right margins, the protection kind and DECSACE after DECSCUSR; version 1
  // snapshots still load (full-width margins, no protection kind).
  // 3 adds, after those, what a program that goes on running (a hibernated session resumed) was
  // told and set: the conformance level and 8-bit controls, the XTSAVE'd modes, the special
  // (OSC 5) and dynamic (OSC 13..19) colours and the status display settings. Older snapshots
  // load with a new terminal's values for these.
  SNAP_VERSION = 3,
  SNAP_VERSION_MIN = 1,
  SNAP_MAX_COLS = 1024,
  SNAP_MAX_ROWS = 1024,
  SNAP_MAX_CELLS = 32u << 20,
  SNAP_MAX_STYLES = 1u << 20,
};
static const uint8_t k_magic[8] = {'G', 'H', 'O', 'S', 'T', 'S', 'N', 'P'};

// Built at compile time: encoders may run on several threads at once.
struct CrcTable {
  uint32_t v[256];
};
static constexpr CrcTable crc_table_make() {
  CrcTable t = {};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.v[i] = c;
  }
  return t;
}
static constexpr CrcTable k_crc_table = crc_table_make();

// ---- writer ------------------------------------------------------------------------------------

struct Out {
  uint8_t *data;
  size_t len, cap;
  bool failed;
};

static void out_bytes(Out *o, const void *p, size_t n) {
  if (o->failed || n == 0) return;
  if (o->len + n > o->cap) {
    size_t cap = o->cap ? o->cap : 4096;
    while (cap < o->len + n) cap *= 2;
    uint8_t *nd = (uint8_t *)realloc(o->data, cap);
    if (!nd) {
      o->failed = true;
      return;
    }
    o->data = nd;
    o->cap = cap;
  }
  memcpy(o->data + o->len, p, n);
  o->len += n;
}
static void out_u8(Out *o, uint32_t v) {
  uint8_t b = (uint8_t)v;
  out_bytes(o, &b, 1);
}
static void out_u16(Out *o, uint32_t v) {
  uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  out_bytes(o, b, 2);
}
static void out_u32(Out *o, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  out_bytes(o, b, 4);
}
static void out_u64(Out *o, uint64_t v) {
  out_u32(o, (uint32_t)v);
  out_u32(o, (uint32_t)(v >> 32));
}
static void out_str(Out *o, const ByteStr &s) {
  out_u32(o, s.len);
  out_bytes(o, s.data, s.len);
}
static void out_rgb(Out *o, Rgb c, bool has) {
  out_u8(o, c.r);
  out_u8(o, c.g);
  out_u8(o, c.b);
  out_u8(o, has);
}
static void out_style(Out *o, const Style &s) {
  out_u32(o, s.fg);
  out_u32(o, s.bg);
  out_u32(o, s.ul);
  out_u16(o, s.flags);
  out_u8(o, s.underline);
}
static void out_cursor(Out *o, const CursorState &c) {
  out_u16(o, c.x);
  out_u16(o, c.y);
  out_u8(o, c.pending_wrap);
  out_u8(o, c.origin);
  out_u8(o, c.protect);
  out_style(o, c.pen);
  for (int i = 0; i < 4; i++) out_u8(o, c.charsets[i]);
  out_u8(o, c.gl);
  out_u8(o, c.single_shift);
}

static bool out_reserve(Out *o, size_t n) {
  if (o->failed) return false;
  if (o->len + n <= o->cap) return true;
  size_t cap = o->cap ? o->cap : 4096;
  while (cap < o->len + n) cap *= 2;
  uint8_t *nd = (uint8_t *)realloc(o->data, cap);
  if (!nd) {
    o->failed = true;
    return false;
  }
  o->data = nd;
  o->cap = cap;
  return true;
}

static inline uint8_t *put_var(uint8_t *w, uint64_t v) {
  while (v >= 0x80) {
    *w++ = (uint8_t)(v | 0x80);
    v >>= 7;
  }
  *w++ = (uint8_t)v;
  return w;
}

enum : size_t { CELL_MAX_BYTES = 10 };  // a cell's value (26 bits) and style id (32 bits) as var-ints

// One row: its wrap flags, its length without trailing blank cells, then each cell. Every row
// starts with the default style, so a row's bytes depend on that row alone. The cells are
// written straight into room reserved for the row (this is most of a snapshot's cost).
static void encode_row(Out *o, const Grid *g, uint32_t logical) {
  uint32_t slot = grid_slot(g, logical);
  const Cell *row = g->cells + (size_t)slot * g->cols;
  uint32_t n = g->rlen[slot];
  while (n > 0 && row[n - 1].bits == 0 && row[n - 1].style == 0) n--;
  if (!out_reserve(o, 3 + (size_t)n * CELL_MAX_BYTES)) return;
  uint8_t *w = o->data + o->len;
  *w++ = g->rflags[slot] & (ROW_WRAP | ROW_WRAP_CONT);
  *w++ = (uint8_t)n;
  *w++ = (uint8_t)(n >> 8);
  uint32_t prev_style = 0;
  for (uint32_t x = 0; x < n; x++) {
    Cell c = row[x];
    uint32_t cp = c.bits & CELL_CP_MASK;
    uint32_t extras = 0;
    const uint32_t *ex = nullptr;
    if (c.bits & CELL_GRAPHEME) {
      const uint32_t *cps;
      uint32_t cnt;
      if (pool_cluster(g, c, &cps, &cnt)) {
        cp = cps[0];
        extras = cnt - 1;
        ex = cps + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    bool sc = c.style != prev_style;
    uint64_t v = ((uint64_t)cp << 5) | ((c.bits & CELL_PROTECTED) ? 16u : 0u) |
                 ((uint64_t)cell_wide(c) << 2) | (extras ? 2u : 0u) | (sc ? 1u : 0u);
    w = put_var(w, v);
    if (sc) w = put_var(w, c.style);
    if (extras) {
      // A cluster's extra code points: room for them and for the cells still to come.
      o->len = (size_t)(w - o->data);
      if (!out_reserve(o, 1 + (size_t)extras * 5 + (size_t)(n - x) * CELL_MAX_BYTES)) return;
      w = o->data + o->len;
      *w++ = (uint8_t)extras;
      for (uint32_t k = 0; k < extras; k++) w = put_var(w, ex[k]);
    }
    prev_style = c.style;
  }
  o->len = (size_t)(w - o->data);
}

// The version 3 fields: the level and controls replies use, the saved modes, and the colours
// kept for queries (the colours that are drawn are in the palette and the overrides).
static void encode_reports(Terminal *t, Out *p) {
  out_u8(p, t->vt_level);
  out_u8(p, t->c1_8bit);
  out_u64(p, t->xt_saved_modes & t->xt_saved_mask);
  out_u64(p, t->xt_saved_mask);
  out_u8(p, t->dynamic_set);
  for (int i = 0; i < DYNAMIC_EXTRA; i++) out_rgb(p, t->dynamic[i], true);
  out_u8(p, t->special_set);
  for (int i = 0; i < SPECIAL_COLORS; i++) out_rgb(p, t->special[i], true);
  out_u8(p, t->status_display_type);
  out_u8(p, t->active_status_display);
}

// Everything a snapshot holds before the primary screen's rows: the terminal's state, and the
// primary screen's cursors and row count (only the row count when it has none).
static void encode_head(Terminal *t, Out *p) {
  out_u16(p, t->cols);
  out_u16(p, t->rows);
  out_u32(p, t->cell_w_px);
  out_u32(p, t->cell_h_px);
  out_u8(p, (uint32_t)t->active);
  out_u64(p, t->modes);
  out_u16(p, t->scroll_top);
  out_u16(p, t->scroll_bottom);
  out_u8(p, t->cursor_shape);
  out_u8(p, t->decscusr);
  out_u16(p, t->left_margin);
  out_u16(p, t->right_margin);
  out_u8(p, t->protect_mode);
  out_u8(p, t->decsace_rect);
  encode_reports(t, p);
  out_bytes(p, t->tabstops, t->cols);
  for (int i = 0; i < 256; i++) out_rgb(p, t->palette[i], true);
  for (int i = 0; i < 256; i++) out_rgb(p, t->palette_default[i], true);
  out_bytes(p, t->palette_overridden, sizeof(t->palette_overridden));
  out_rgb(p, t->fg_default, t->has_fg_default);
  out_rgb(p, t->bg_default, t->has_bg_default);
  out_rgb(p, t->cursor_default, t->has_cursor_default);
  out_rgb(p, t->fg_override, t->has_fg_override);
  out_rgb(p, t->bg_override, t->has_bg_override);
  out_rgb(p, t->cursor_override, t->has_cursor_override);
  out_str(p, t->title);
  out_str(p, t->pwd);
  out_str(p, t->terminfo);
  out_u64(p, t->scrollback_max_lines);
  out_u64(p, t->kitty_storage_limit);
  out_u32(p, t->styles.count);
  for (uint32_t i = 0; i < t->styles.count; i++) out_style(p, t->styles.items[i]);
  out_u8(p, t->screens[1].allocated);
  const Screen *pri = &t->screens[0];
  if (!pri->allocated) return;
  out_cursor(p, pri->cursor);
  out_cursor(p, pri->saved);
  out_u8(p, pri->has_saved);
  out_u32(p, pri->grid.count);
}

// Everything after the primary screen's rows from `first_row` on: those rows, then the
// alternate screen whole.
static void encode_tail(Terminal *t, Out *p, uint32_t first_row) {
  const Screen *pri = &t->screens[0];
  if (pri->allocated) {
    for (uint32_t r = first_row; r < pri->grid.count; r++) encode_row(p, &pri->grid, r);
  }
  const Screen *alt = &t->screens[1];
  if (!alt->allocated) return;
  out_cursor(p, alt->cursor);
  out_cursor(p, alt->saved);
  out_u8(p, alt->has_saved);
  out_u32(p, alt->grid.count);
  for (uint32_t r = 0; r < alt->grid.count; r++) encode_row(p, &alt->grid, r);
}

static uint32_t crc32_update(uint32_t crc, const uint8_t *d, size_t n) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) c = k_crc_table.v[(c ^ d[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The whole record around a payload given in up to three pieces.
static void encode_record(Out *o, const Out *pieces, const size_t *begins, int count) {
  size_t len = 0;
  uint32_t crc = 0;
  for (int i = 0; i < count; i++) {
    len += pieces[i].len - begins[i];
    crc = crc32_update(crc, pieces[i].data + begins[i], pieces[i].len - begins[i]);
  }
  out_bytes(o, k_magic, 8);
  out_u16(o, SNAP_VERSION);
  out_u32(o, (uint32_t)len);
  for (int i = 0; i < count; i++) out_bytes(o, pieces[i].data + begins[i], pieces[i].len - begins[i]);
  out_u32(o, crc);
}

static bool encode_all(Terminal *t, Out *o) {
  Out p = {};
  encode_head(t, &p);
  encode_tail(t, &p, 0);
  if (p.failed) {
    free(p.data);
    return false;
  }
  size_t begin = 0;
  encode_record(o, &p, &begin, 1);
  free(p.data);
  return !o->failed;
}

extern "C" GhosttyResult ghostty_snapshot_encode_alloc(GhosttyTerminal t, const GhosttyAllocator *a,
                                                       uint8_t **out_ptr, size_t *out_len) {
  if (!t || !out_ptr || !out_len) return GHOSTTY_INVALID_VALUE;
  *out_ptr = nullptr;
  *out_len = 0;
  Out o = {};
  if (!encode_all(t, &o)) {
    free(o.data);
    return GHOSTTY_OUT_OF_MEMORY;
  }
  uint8_t *buf = ghostty_alloc(a, o.len);
  if (!buf) {
    free(o.data);
    return GHOSTTY_OUT_OF_MEMORY;
  }
  memcpy(buf, o.data, o.len);
  free(o.data);
  *out_ptr = buf;
  *out_len = o.len;
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_snapshot_encode_buf(GhosttyTerminal t, uint8_t *buf, size_t buf_len,
                                                     size_t *out_written) {
  if (!t || !out_written) return GHOSTTY_INVALID_VALUE;
  Out o = {};
  if (!encode_all(t, &o)) {
    free(o.data);
    return GHOSTTY_OUT_OF_MEMORY;
  }
  *out_written = o.len;
  if (!buf || buf_len < o.len) {
    free(o.data);
    return GHOSTTY_OUT_OF_SPACE;
  }
  memcpy(buf, o.data, o.len);
  free(o.data);
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_snapshot_encode(GhosttyTerminal t, GhosttyWriter w) {
  if (!t || !w.write) return GHOSTTY_INVALID_VALUE;
  Out o = {};
  if (!encode_all(t, &o)) {
    free(o.data);
    return GHOSTTY_OUT_OF_MEMORY;
  }
  bool ok = w.write(w.userdata, o.data, o.len);
  free(o.data);
  return ok ? GHOSTTY_SUCCESS : GHOSTTY_IO_ERROR;
}

// ---- encoder that keeps the history's rows -----------------------------------------------------
//
// The primary screen's history rows do not change while its grid's epoch and the style table's
// epoch stay the same: new rows are appended at the bottom and old ones dropped from the top. The
// encoder keeps their encodings by absolute row number and encodes only the rows added since its
// last capture, plus the head and the rows still near the screen, which may still change (a wrap
// flag or a combining mark can reach the row just above the screen). Finishing joins the pieces
// and computes the CRC from the encoder alone.

enum : uint32_t { ENC_UNSTABLE_ROWS = 4 };

struct GhosttySnapshotEncoderImpl {
  Out head, tail;          // the payload before the primary screen's rows, and after the kept ones
  Out rows;                // the kept rows' encodings; live from rows_begin
  size_t rows_begin;
  size_t *row_end;         // end of each kept row within rows
  uint32_t row_count, row_cap;
  uint64_t first_abs;      // absolute row number of the first kept row
  uint64_t grid_epoch, style_epoch;
  bool captured;
};

static void enc_reset_rows(GhosttySnapshotEncoderImpl *e, uint64_t first_abs) {
  e->rows.len = 0;
  e->rows.failed = false;
  e->rows_begin = 0;
  e->row_count = 0;
  e->first_abs = first_abs;
}

static bool enc_push_row_end(GhosttySnapshotEncoderImpl *e, size_t end) {
  if (e->row_count == e->row_cap) {
    uint32_t cap = e->row_cap ? e->row_cap * 2 : 1024;
    size_t *nr = (size_t *)realloc(e->row_end, (size_t)cap * sizeof(size_t));
    if (!nr) return false;
    e->row_end = nr;
    e->row_cap = cap;
  }
  e->row_end[e->row_count++] = end;
  return true;
}

extern "C" GhosttyResult ghostty_snapshot_encoder_new(GhosttySnapshotEncoder *out) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  *out = (GhosttySnapshotEncoderImpl *)calloc(1, sizeof(GhosttySnapshotEncoderImpl));
  return *out ? GHOSTTY_SUCCESS : GHOSTTY_OUT_OF_MEMORY;
}

extern "C" void ghostty_snapshot_encoder_free(GhosttySnapshotEncoder e) {
  if (!e) return;
  free(e->head.data);
  free(e->tail.data);
  free(e->rows.data);
  free(e->row_end);
  free(e);
}

// Brings the kept rows up to the terminal's stable history rows, encoding at most max_rows new
// ones; returns the count encoded, or -1 when memory ran out (nothing is kept then).
static int64_t enc_keep_rows(GhosttySnapshotEncoderImpl *e, Terminal *t, uint64_t max_rows, uint32_t *stable_out) {
  const Grid *g = &t->screens[0].grid;
  uint32_t stable = 0;
  if (t->screens[0].allocated) {
    uint32_t hist = grid_history(g);
    stable = hist > ENC_UNSTABLE_ROWS ? hist - ENC_UNSTABLE_ROWS : 0;
  }
  *stable_out = stable;
  uint64_t lo = g->pruned, hi = g->pruned + stable;
  // Kept rows are good only for the same rows of the same styles; then drop those that left the top.
  if (e->grid_epoch != g->epoch || e->style_epoch != t->styles.epoch || e->first_abs > lo ||
      e->first_abs + e->row_count <= lo || e->rows.failed) {
    enc_reset_rows(e, lo);
    e->grid_epoch = g->epoch;
    e->style_epoch = t->styles.epoch;
  } else if (e->first_abs < lo) {
    uint32_t drop = (uint32_t)(lo - e->first_abs);
    e->rows_begin = e->row_end[drop - 1];
    memmove(e->row_end, e->row_end + drop, (size_t)(e->row_count - drop) * sizeof(size_t));
    e->row_count -= drop;
    e->first_abs = lo;
  }
  if (e->first_abs + e->row_count > hi) {  // never expected: rows kept past the stable ones
    e->row_count = (uint32_t)(hi - e->first_abs);
    e->rows.len = e->row_count ? e->row_end[e->row_count - 1] : e->rows_begin;
  }
  // Move the live bytes down once the dropped ones are most of the buffer.
  if (e->rows_begin >= 65536 && e->rows_begin * 2 >= e->rows.len) {
    size_t shift = e->rows_begin;
    memmove(e->rows.data, e->rows.data + shift, e->rows.len - shift);
    e->rows.len -= shift;
    e->rows_begin = 0;
    for (uint32_t i = 0; i < e->row_count; i++) e->row_end[i] -= shift;
  }
  int64_t added = 0;
  for (uint64_t abs = e->first_abs + e->row_count; abs < hi && (uint64_t)added < max_rows; abs++) {
    encode_row(&e->rows, g, (uint32_t)(abs - g->pruned));
    if (e->rows.failed || !enc_push_row_end(e, e->rows.len)) {
      enc_reset_rows(e, lo);
      e->grid_epoch = 0;
      return -1;
    }
    added++;
  }
  return added;
}

extern "C" GhosttyResult ghostty_snapshot_encoder_prepare(GhosttySnapshotEncoder e, GhosttyTerminal t, size_t max_rows,
                                                          size_t *out_rows) {
  if (!e || !t || !out_rows) return GHOSTTY_INVALID_VALUE;
  *out_rows = 0;
  uint32_t stable = 0;
  int64_t added = enc_keep_rows(e, t, max_rows, &stable);
  if (added != 0) e->captured = false;  // the kept rows no longer match the capture's head and tail
  if (added < 0) return GHOSTTY_OUT_OF_MEMORY;
  *out_rows = (size_t)added;
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_snapshot_encoder_capture(GhosttySnapshotEncoder e, GhosttyTerminal t) {
  if (!e || !t) return GHOSTTY_INVALID_VALUE;
  e->captured = false;
  e->head.len = 0;
  e->head.failed = false;
  e->tail.len = 0;
  e->tail.failed = false;
  encode_head(t, &e->head);
  uint32_t stable = 0;
  if (enc_keep_rows(e, t, UINT64_MAX, &stable) < 0) return GHOSTTY_OUT_OF_MEMORY;
  encode_tail(t, &e->tail, stable);
  if (e->head.failed || e->tail.failed) return GHOSTTY_OUT_OF_MEMORY;
  e->captured = true;
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_snapshot_encoder_finish(GhosttySnapshotEncoder e, const GhosttyAllocator *a,
                                                         uint8_t **out_ptr, size_t *out_len) {
  if (!e || !out_ptr || !out_len) return GHOSTTY_INVALID_VALUE;
  *out_ptr = nullptr;
  *out_len = 0;
  if (!e->captured) return GHOSTTY_INVALID_VALUE;
  Out pieces[3] = {e->head, e->rows, e->tail};
  size_t begins[3] = {0, e->rows_begin, 0};
  size_t payload = e->head.len + (e->rows.len - e->rows_begin) + e->tail.len;
  size_t total = 8 + 2 + 4 + payload + 4;
  uint8_t *buf = ghostty_alloc(a, total);
  if (!buf) return GHOSTTY_OUT_OF_MEMORY;
  // Written straight into the caller's buffer: an Out over it that never needs to grow.
  Out o = {buf, 0, total, false};
  encode_record(&o, pieces, begins, 3);
  if (o.failed || o.len != total || o.data != buf) {
    ghostty_free(a, buf, total);
    return GHOSTTY_OUT_OF_MEMORY;
  }
  *out_ptr = buf;
  *out_len = total;
  return GHOSTTY_SUCCESS;
}

// ---- reader ------------------------------------------------------------------------------------

struct In {
  const uint8_t *p;
  size_t left;
  bool bad;
};

static bool in_bytes(In *in, void *dst, size_t n) {
  if (in->bad || n > in->left) {
    in->bad = true;
    return false;
  }
  if (dst) memcpy(dst, in->p, n);
  in->p += n;
  in->left -= n;
  return true;
}
static uint32_t in_u8(In *in) {
  uint8_t b = 0;
  in_bytes(in, &b, 1);
  return b;
}
static uint32_t in_u16(In *in) {
  uint8_t b[2] = {0, 0};
  in_bytes(in, b, 2);
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8);
}
static uint32_t in_u32(In *in) {
  uint8_t b[4] = {0, 0, 0, 0};
  in_bytes(in, b, 4);
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
static uint64_t in_u64(In *in) {
  uint64_t lo = in_u32(in);
  uint64_t hi = in_u32(in);
  return lo | (hi << 32);
}
static uint64_t in_var(In *in) {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint32_t b = in_u8(in);
    if (in->bad) return 0;
    v |= (uint64_t)(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  in->bad = true;
  return 0;
}
static bool in_str(In *in, ByteStr *s, uint32_t max) {
  uint32_t n = in_u32(in);
  if (in->bad || n > max || n > in->left) {
    in->bad = true;
    return false;
  }
  bytestr_set(s, in->p, n);
  in->p += n;
  in->left -= n;
  return true;
}
static Rgb in_rgb(In *in, bool *has) {
  Rgb c;
  c.r = (uint8_t)in_u8(in);
  c.g = (uint8_t)in_u8(in);
  c.b = (uint8_t)in_u8(in);
  uint32_t h = in_u8(in);
  if (has) *has = h != 0;
  return c;
}
static bool valid_color(uint32_t c) {
  uint32_t tag = color_tag(c);
  if (tag == 0) return c == 0;
  if (tag == 1) return (c & 0xFFFF00) == 0;
  return tag == 2;
}
static Style in_style(In *in) {
  Style s = {};
  s.fg = in_u32(in);
  s.bg = in_u32(in);
  s.ul = in_u32(in);
  s.flags = (uint16_t)(in_u16(in) & 0xFF);
  s.underline = (uint8_t)in_u8(in);
  if (!valid_color(s.fg) || !valid_color(s.bg) || !valid_color(s.ul) || s.underline > 5) in->bad = true;
  return s;
}
static void in_cursor(In *in, CursorState *c, uint16_t cols, uint16_t rows) {
  c->x = (uint16_t)in_u16(in);
  c->y = (uint16_t)in_u16(in);
  c->pending_wrap = in_u8(in) != 0;
  c->origin = in_u8(in) != 0;
  c->protect = in_u8(in) != 0;
  c->pen = in_style(in);
  for (int i = 0; i < 4; i++) {
    c->charsets[i] = (uint8_t)in_u8(in);
    if (c->charsets[i] > CHARSET_UK) in->bad = true;
  }
  c->gl = (uint8_t)in_u8(in);
  c->single_shift = (uint8_t)in_u8(in);
  if (c->x >= cols || c->y >= rows || c->gl > 3 || (c->single_shift && c->single_shift != 2 && c->single_shift != 3))
    in->bad = true;
}

static void decode_reports(In *in, Terminal *t) {
  uint32_t level = in_u8(in);
  uint32_t c1 = in_u8(in);
  uint64_t saved = in_u64(in);
  uint64_t mask = in_u64(in);
  uint64_t known = (1ull << M_COUNT) - 1;
  if (level < 1 || level > TERM_LEVEL_MAX || c1 > 1 || (level == 1 && c1) || (mask & ~known) || (saved & ~mask))
    in->bad = true;
  t->vt_level = (uint8_t)level;
  t->c1_8bit = c1 != 0;
  t->xt_saved_modes = saved & known;
  t->xt_saved_mask = mask & known;
  t->dynamic_set = (uint8_t)in_u8(in);
  for (int i = 0; i < DYNAMIC_EXTRA; i++) t->dynamic[i] = in_rgb(in, nullptr);
  t->special_set = (uint8_t)in_u8(in);
  for (int i = 0; i < SPECIAL_COLORS; i++) t->special[i] = in_rgb(in, nullptr);
  t->status_display_type = (uint8_t)in_u8(in);
  t->active_status_display = (uint8_t)in_u8(in);
  if ((t->dynamic_set >> DYNAMIC_EXTRA) || (t->special_set >> SPECIAL_COLORS) || t->status_display_type > 2 ||
      t->active_status_display > 1)
    in->bad = true;
}

static bool decode_grid(In *in, Terminal *t, Grid *g, const uint32_t *style_map, uint32_t nstyles) {
  uint32_t count = in_u32(in);
  if (in->bad || count < g->rows || count > g->max_count || (uint64_t)count * g->cols > SNAP_MAX_CELLS ||
      (uint64_t)count * 3 > in->left) {
    in->bad = true;
    return false;
  }
  (void)t;
  // Decoding makes no garbage, so the pool is not collected until it is full: a snapshot of a
  // terminal comes back with every cluster it held.
  g->pool.gc_threshold = POOL_LIMIT;
  for (uint32_t r = 0; r < count; r++) {
    uint32_t logical;
    if (r < g->rows) {
      logical = r;
    } else {
      grid_scroll_up_full(g, 0, true);
      logical = g->count - 1;
    }
    uint32_t flags = in_u8(in);
    uint32_t n = in_u16(in);
    if (in->bad || n > g->cols || (flags & ~3u)) {
      in->bad = true;
      return false;
    }
    uint32_t slot = grid_slot(g, logical);
    g->rflags[slot] = (uint8_t)(flags | ROW_DIRTY);
    Cell *row = g->cells + (size_t)slot * g->cols;
    uint32_t style = 0;
    for (uint32_t x = 0; x < n; x++) {
      uint64_t v = in_var(in);
      if (in->bad) return false;
      uint64_t cp = v >> 5;
      uint32_t wide = (uint32_t)(v >> 2) & 3;
      if (cp > 0x10FFFF) {
        in->bad = true;
        return false;
      }
      if (v & 1) {
        uint64_t si = in_var(in);
        if (in->bad || si >= nstyles) {
          in->bad = true;
          return false;
        }
        style = style_map[si];
      }
      uint32_t bits = (uint32_t)cp | (wide << CELL_WIDE_SHIFT) | ((v & 16) ? (uint32_t)CELL_PROTECTED : 0u);
      if (v & 2) {
        uint32_t ne = in_u8(in);
        if (in->bad || ne == 0 || ne >= GRAPHEME_MAX_CPS) {
          in->bad = true;
          return false;
        }
        uint32_t cps[GRAPHEME_MAX_CPS];
        cps[0] = (uint32_t)cp;
        for (uint32_t k = 0; k < ne; k++) {
          uint64_t e = in_var(in);
          if (in->bad || e > 0x10FFFF) {
            in->bad = true;
            return false;
          }
          cps[1 + k] = (uint32_t)e;
        }
        uint32_t off = pool_add(g, cps, ne + 1);
        // The row is marked only now: a collection inside pool_add unmarks rows it finds
        // without clusters, and this cell is not written yet.
        if (off != UINT32_MAX) {
          bits = (bits & ~CELL_CP_MASK) | CELL_GRAPHEME | off;
          g->rflags[slot] |= ROW_GRAPHEME;
        }
      }
      row[x] = Cell{bits, style};
    }
    g->rlen[slot] = (uint16_t)n;
    // A wide head needs its tail: repair inconsistent input rather than trusting it.
    for (uint32_t x = 0; x < n; x++) {
      uint32_t w = cell_wide(row[x]);
      bool ok = true;
      if (w == WIDE_WIDE) ok = x + 1 < g->cols && cell_wide(row[x + 1]) == WIDE_SPACER_TAIL;
      if (w == WIDE_SPACER_TAIL) ok = x > 0 && cell_wide(row[x - 1]) == WIDE_WIDE;
      if (w == WIDE_SPACER_HEAD) ok = x == (uint32_t)g->cols - 1;
      if (!ok) row[x].bits &= ~CELL_WIDE_MASK;
    }
  }
  g->pool.gc_threshold = pool_gc_threshold(g->pool.len);
  return true;
}

static Terminal *decode_all(const uint8_t *data, size_t len, size_t *consumed) {
  if (len < 18 || memcmp(data, k_magic, 8) != 0) return nullptr;
  In hdr = {data + 8, len - 8, false};
  uint32_t version = in_u16(&hdr);
  uint32_t plen = in_u32(&hdr);
  if (version < SNAP_VERSION_MIN || version > SNAP_VERSION || plen > hdr.left || hdr.left - plen < 4)
    return nullptr;
  const uint8_t *payload = hdr.p;
  In crc_in = {payload + plen, 4, false};
  if (in_u32(&crc_in) != crc32_update(0, payload, plen)) return nullptr;
  *consumed = 8 + 2 + 4 + (size_t)plen + 4;

  In in = {payload, plen, false};
  uint32_t cols = in_u16(&in), rows = in_u16(&in);
  if (in.bad || cols < 1 || rows < 1 || cols > SNAP_MAX_COLS || rows > SNAP_MAX_ROWS) return nullptr;
  Terminal *t = term_create((uint16_t)cols, (uint16_t)rows);
  if (!t) return nullptr;
  t->cell_w_px = in_u32(&in);
  t->cell_h_px = in_u32(&in);
  uint32_t active = in_u8(&in);
  t->modes = in_u64(&in) & ((1ull << M_COUNT) - 1);
  t->scroll_top = (uint16_t)in_u16(&in);
  t->scroll_bottom = (uint16_t)in_u16(&in);
  t->cursor_shape = (uint8_t)in_u8(&in);
  t->decscusr = (uint8_t)in_u8(&in);
  if (active > 1 || t->scroll_top > t->scroll_bottom || t->scroll_bottom >= rows || t->cursor_shape > 3 ||
      t->decscusr > 6)
    in.bad = true;
  if (version >= 2) {
    t->left_margin = (uint16_t)in_u16(&in);
    t->right_margin = (uint16_t)in_u16(&in);
    t->protect_mode = (uint8_t)in_u8(&in);
    t->decsace_rect = in_u8(&in) != 0;
    if (t->left_margin > t->right_margin || t->right_margin >= cols || t->protect_mode > PROTECT_ISO ||
        (!term_mode(t, M_DECLRMM) && (t->left_margin != 0 || t->right_margin != cols - 1)))
      in.bad = true;
  }
  if (version >= 3) decode_reports(&in, t);
  in_bytes(&in, t->tabstops, cols);
  for (uint32_t x = 0; x < cols; x++) t->tabstops[x] = t->tabstops[x] ? 1 : 0;
  for (int i = 0; i < 256; i++) t->palette[i] = in_rgb(&in, nullptr);
  for (int i = 0; i < 256; i++) t->palette_default[i] = in_rgb(&in, nullptr);
  in_bytes(&in, t->palette_overridden, sizeof(t->palette_overridden));
  t->fg_default = in_rgb(&in, &t->has_fg_default);
  t->bg_default = in_rgb(&in, &t->has_bg_default);
  t->cursor_default = in_rgb(&in, &t->has_cursor_default);
  t->fg_override = in_rgb(&in, &t->has_fg_override);
  t->bg_override = in_rgb(&in, &t->has_bg_override);
  t->cursor_override = in_rgb(&in, &t->has_cursor_override);
  in_str(&in, &t->title, TITLE_MAX);
  in_str(&in, &t->pwd, PWD_MAX);
  in_str(&in, &t->terminfo, 128);
  uint64_t sb = in_u64(&in);
  t->kitty_storage_limit = in_u64(&in);
  if (sb > 100000) in.bad = true;
  if (in.bad) {
    term_destroy(t);
    return nullptr;
  }
  t->scrollback_max_lines = sb;
  grid_set_max_history(&t->screens[0].grid, (uint32_t)sb);

  uint32_t nstyles = in_u32(&in);
  if (in.bad || nstyles < 1 || nstyles > SNAP_MAX_STYLES || (uint64_t)nstyles * 15 > in.left) {
    term_destroy(t);
    return nullptr;
  }
  uint32_t *style_map = (uint32_t *)malloc(nstyles * sizeof(uint32_t));
  if (!style_map) {
    term_destroy(t);
    return nullptr;
  }
  styles_set_gc_threshold(&t->styles, UINT32_MAX);  // no collection while the map is in use
  for (uint32_t i = 0; i < nstyles && !in.bad; i++) style_map[i] = styles_intern(t, in_style(&in));

  uint32_t has_alt = in_u8(&in);
  if (has_alt > 1) in.bad = true;
  for (int s = 0; s < 2 && !in.bad; s++) {
    Screen *sc = &t->screens[s];
    if (s == 1) {
      if (!has_alt) break;
      if (!grid_init(&sc->grid, (uint16_t)cols, (uint16_t)rows, 0)) {
        in.bad = true;
        break;
      }
      sc->allocated = true;
    }
    in_cursor(&in, &sc->cursor, (uint16_t)cols, (uint16_t)rows);
    in_cursor(&in, &sc->saved, (uint16_t)cols, (uint16_t)rows);
    sc->has_saved = in_u8(&in) != 0;
    if (in.bad) break;
    decode_grid(&in, t, &sc->grid, style_map, nstyles);
  }
  free(style_map);
  styles_set_gc_threshold(&t->styles, t->styles.count * 2 > 4096 ? t->styles.count * 2 : 4096);
  if (in.bad || in.left != 0 || (active == 1 && !has_alt)) {
    term_destroy(t);
    return nullptr;
  }
  t->active = (int)active;
  t->viewport_pinned = true;
  term_mark_full(t);
  return t;
}

struct GhosttySnapshotDecoderImpl {
  const uint8_t *data;
  size_t len;
  size_t consumed;
  bool used;
};

extern "C" GhosttyResult ghostty_snapshot_decoder_new_buf(const GhosttyAllocator *a,
                                                          GhosttySnapshotDecoder *decoder,
                                                          const uint8_t *ptr, size_t len) {
  (void)a;
  if (!decoder) return GHOSTTY_INVALID_VALUE;
  *decoder = nullptr;
  if (!ptr && len) return GHOSTTY_INVALID_VALUE;
  GhosttySnapshotDecoderImpl *d = (GhosttySnapshotDecoderImpl *)calloc(1, sizeof(*d));
  if (!d) return GHOSTTY_OUT_OF_MEMORY;
  d->data = ptr;
  d->len = len;
  *decoder = d;
  return GHOSTTY_SUCCESS;
}

extern "C" void ghostty_snapshot_decoder_free(GhosttySnapshotDecoder d) { free(d); }

extern "C" GhosttyResult ghostty_snapshot_decoder_decode(GhosttySnapshotDecoder d, GhosttyTerminal *out) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  *out = nullptr;
  if (!d || d->used) return GHOSTTY_INVALID_VALUE;
  d->used = true;
  size_t consumed = 0;
  Terminal *t = d->data ? decode_all(d->data, d->len, &consumed) : nullptr;
  if (!t) return GHOSTTY_INVALID_VALUE;
  d->consumed = consumed;
  *out = t;
  return GHOSTTY_SUCCESS;
}

extern "C" GhosttyResult ghostty_snapshot_decoder_get(GhosttySnapshotDecoder d,
                                                      GhosttySnapshotDecoderData data, void *out) {
  if (!d || !out) return GHOSTTY_INVALID_VALUE;
  if (data == GHOSTTY_SNAPSHOT_DECODER_DATA_SOURCE_OFFSET) {
    if (!d->used || !d->consumed) return GHOSTTY_NO_VALUE;
    *(size_t *)out = d->consumed;
    return GHOSTTY_SUCCESS;
  }
  return GHOSTTY_INVALID_VALUE;
}
