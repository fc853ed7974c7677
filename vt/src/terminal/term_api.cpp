// term_api.cpp: the C API of the terminal: create, free, options, data queries, writing,
// resizing and viewport scrolling; plus the small cell, row, style and palette helpers.
#include "terminal/term_ops.h"
#include "ghostty/vt/screen.h"
#include "ghostty/vt/style.h"
#include "ghostty/vt/terminal.h"

#include <stdlib.h>

// Gives a host the terminal as plain C functions. Each entry point checks its arguments, then
// reads or writes fields of Terminal directly or passes the work on to the term_, grid_ and
// bytestr_ functions. In ghostty_terminal_set and ghostty_terminal_get a tag decides which type
// the untyped pointer has, so a caller must pair the two correctly. Changes to the default
// colours, the palette or the scrollback limit also call term_mark_full. The cell, row and style
// helpers at the end need no terminal: they unpack values that were handed out earlier.
enum { SCROLLBACK_HARD_LIMIT = 100000 };

extern "C" GhosttyResult ghostty_terminal_new(const GhosttyAllocator *allocator,
                                              GhosttyTerminal *terminal, uint16_t cols,
                                              uint16_t rows) {
  (void)allocator;  // objects use the default allocator
  // Past this check the handle is nulled before anything can fail, so a zero size or a failed
  // creation leaves null in the caller's variable, not a stale pointer.
  if (!terminal) return GHOSTTY_INVALID_VALUE;
  *terminal = nullptr;
  if (!cols || !rows) return GHOSTTY_INVALID_VALUE;
  Terminal *t = term_create(cols, rows);
  if (!t) return GHOSTTY_OUT_OF_MEMORY;
  *terminal = t;
  return GHOSTTY_SUCCESS;
}

extern "C" void ghostty_terminal_free(GhosttyTerminal t) { term_destroy(t); }

extern "C" void ghostty_terminal_reset(GhosttyTerminal t) {
  if (t) term_full_reset(t);
}

extern "C" GhosttyResult ghostty_terminal_resize(GhosttyTerminal t, uint16_t cols, uint16_t rows,
                                                 uint32_t cell_width_px, uint32_t cell_height_px) {
  if (!t || !cols || !rows) return GHOSTTY_INVALID_VALUE;
  // Only the size of one cell is stored; the pixel size of the whole screen is multiplied out on
  // each query, so 80 columns of 9 pixels read back as 720. These two values stay set even when
  // term_resize then reports failure.
  t->cell_w_px = cell_width_px;
  t->cell_h_px = cell_height_px;
  return term_resize(t, cols, rows) ? GHOSTTY_SUCCESS : GHOSTTY_OUT_OF_MEMORY;
}

extern "C" void ghostty_terminal_vt_write(GhosttyTerminal t, const uint8_t *data, size_t len) {
  // While in_write is set the bytes are dropped, not queued: a callback that runs inside a write
  // cannot feed the parser a second time, and has to keep its data until the write has returned.
  if (!t || !data || !len || t->in_write) return;
  term_write(t, data, len);
}

// Null clears only the flag and leaves the old colour in dst, so dst means something only while
// *has is true.
static void set_rgb(Rgb *dst, bool *has, const void *value) {
  if (value) {
    const GhosttyColorRgb *c = (const GhosttyColorRgb *)value;
    *dst = Rgb{c->r, c->g, c->b};
    *has = true;
  } else {
    *has = false;
  }
}

extern "C" GhosttyResult ghostty_terminal_set(GhosttyTerminal t, GhosttyTerminalOption option,
                                              const void *value) {
  if (!t) return GHOSTTY_INVALID_VALUE;
  TermCallbacks *cb = &t->cb;
  // For userdata and the callbacks, value is itself the pointer to keep, and null is stored like
  // any other, replacing what was there. The other options take value as the address of their
  // data, so handing them a bare value would be read as an address.
  void *fn = (void *)value;
  switch (option) {
  case GHOSTTY_TERMINAL_OPT_USERDATA:
    cb->userdata = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_WRITE_PTY:
    cb->write_pty = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_BELL:
    cb->bell = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_ENQUIRY:
    cb->enquiry = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_XTVERSION:
    cb->xtversion = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_TITLE_CHANGED:
    cb->title_changed = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_SIZE:
    cb->size = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_COLOR_SCHEME:
    cb->color_scheme = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES:
    cb->device_attributes = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_PWD_CHANGED:
    cb->pwd_changed = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE:
    cb->clipboard_write = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION:
    cb->desktop_notification = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT:
    cb->progress_report = fn;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_TITLE:
  case GHOSTTY_TERMINAL_OPT_PWD: {
    const GhosttyString *s = (const GhosttyString *)value;
    ByteStr *dst = option == GHOSTTY_TERMINAL_OPT_TITLE ? &t->title : &t->pwd;
    // A null value, a null ptr and a zero length all come to the same thing: the string is set to
    // empty.
    size_t n = s && s->ptr ? s->len : 0;
    // One limit serves both strings because TITLE_MAX and PWD_MAX are equal; if either changes,
    // this needs a limit per option. A title of 5000 bytes keeps its first 4096.
    if (n > TITLE_MAX) n = TITLE_MAX;
    bytestr_set(dst, n ? s->ptr : nullptr, n);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_OPT_TERMINFO_NAME: {
    const GhosttyString *s = (const GhosttyString *)value;
    size_t n = s && s->ptr ? s->len : 0;
    // An overlong name is refused, not cut as a title is, and the name set before stays in place.
    if (n > 128) return GHOSTTY_INVALID_VALUE;
    bytestr_set(&t->terminfo, n ? s->ptr : nullptr, n);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND:
    // This replaces the host's default only. A colour that a program set lives in fg_override with
    // a flag of its own and is not touched, and the same holds for the background and the cursor
    // below.
    set_rgb(&t->fg_default, &t->has_fg_default, value);
    term_mark_full(t);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND:
    set_rgb(&t->bg_default, &t->has_bg_default, value);
    term_mark_full(t);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_COLOR_CURSOR:
    set_rgb(&t->cursor_default, &t->has_cursor_default, value);
    term_mark_full(t);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_COLOR_PALETTE: {
    // A non-null value must point at 256 colours, as all of them are read. The loop after this
    // refreshes the effective palette from the defaults, skipping entries whose bit is set in
    // palette_overridden: index 10 is bit 2 of byte 1 (10 >> 3 = 1, 10 & 7 = 2).
    if (value) {
      const GhosttyColorRgb *p = (const GhosttyColorRgb *)value;
      for (int i = 0; i < 256; i++) t->palette_default[i] = Rgb{p[i].r, p[i].g, p[i].b};
    } else {
      term_default_palette(t->palette_default);
    }
    // Entries that a program overrode with OSC 4 keep their override.
    for (int i = 0; i < 256; i++)
      if (!(t->palette_overridden[i >> 3] & (1u << (i & 7)))) t->palette[i] = t->palette_default[i];
    term_mark_full(t);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_STORAGE_LIMIT:
    t->kitty_storage_limit = value ? *(const uint64_t *)value : 0;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP:
    t->resize_keeps_top = value && *(const bool *)value;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES: {
    // Null asks for the largest history, not for none; a host that wants no scrollback must pass a
    // pointer to 0.
    uint64_t v = value ? *(const size_t *)value : (uint64_t)SCROLLBACK_HARD_LIMIT;
    // The limit must come before the cast to 32 bits below: 2^32 + 1 becomes 100000 here, where
    // the bare cast would make it 1. A later query returns the limited value, not the one asked
    // for.
    if (v > SCROLLBACK_HARD_LIMIT) v = SCROLLBACK_HARD_LIMIT;
    t->scrollback_max_lines = v;
    // Only the primary screen gets the new limit; the grid of the alternate screen is left as it
    // is.
    grid_set_max_history(&t->screens[0].grid, (uint32_t)v);
    term_mark_full(t);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_OPT_MODE: {
    const GhosttyTerminalModeConfig *mc = (const GhosttyTerminalModeConfig *)value;
    if (!mc) return GHOSTTY_INVALID_VALUE;
    // The ansi flag is part of the key, because ANSI and DEC private modes are numbered separately
    // and the same number can name one of each.
    int m = mode_lookup(ghostty_mode_value(mc->mode), ghostty_mode_ansi(mc->mode));
    if (m < 0) return GHOSTTY_INVALID_VALUE;
    // This goes through term_set_mode because term_set_mode_bit would change the stored bit and
    // nothing else.
    term_set_mode(t, (ModeId)m, mc->value);
    return GHOSTTY_SUCCESS;
  }
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

// The reverse of set_rgb. Copying field by field keeps the internal Rgb independent of the layout
// of the public struct.
static void put_rgb(void *out, Rgb c) {
  GhosttyColorRgb *o = (GhosttyColorRgb *)out;
  o->r = c.r;
  o->g = c.g;
  o->b = c.b;
}

void style_to_public(const Style &s, GhosttyStyle *out);

// The caller's buffer must have the type that belongs to data, as nothing here can check it. Every
// failing path returns before its first write, so on an error *out still holds what the caller put
// there.
extern "C" GhosttyResult ghostty_terminal_get(GhosttyTerminal t, GhosttyTerminalData data,
                                              void *out) {
  if (!t || !out) return GHOSTTY_INVALID_VALUE;
  // Cursor and row counts come from the screen that is active now, so the same query can answer
  // differently once a program switches between the primary and the alternate screen.
  Screen *sc = term_screen(t);
  Grid *g = &sc->grid;
  switch (data) {
  case GHOSTTY_TERMINAL_DATA_COLS:
    *(uint16_t *)out = t->cols;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_ROWS:
    *(uint16_t *)out = t->rows;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_CURSOR_X:
    *(uint16_t *)out = sc->cursor.x;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_CURSOR_Y:
    *(uint16_t *)out = sc->cursor.y;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP:
    *(bool *)out = sc->cursor.pending_wrap;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN:
    *(GhosttyTerminalScreen *)out =
        t->active ? GHOSTTY_TERMINAL_SCREEN_ALTERNATE : GHOSTTY_TERMINAL_SCREEN_PRIMARY;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_CURSOR_VISIBLE:
    *(bool *)out = term_mode(t, M_DECTCEM);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS:
    *(uint8_t *)out = 0;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_SCROLLBAR: {
    GhosttyTerminalScrollbar *s = (GhosttyTerminalScrollbar *)out;
    // All three are in rows. With 24 active rows and 100 rows of history, total is 124 and len is
    // 24, and a viewport at the bottom has offset 100.
    s->total = g->count;
    s->offset = term_viewport_top(t);
    s->len = g->rows;
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_DATA_CURSOR_STYLE: {
    GhosttyStyle *s = (GhosttyStyle *)out;
    // size is an input here, so the caller must set it before the call. Zero is accepted; a
    // smaller non-zero size is refused because style_to_public writes the whole struct and would
    // run past the end of a shorter one.
    if (s->size && s->size < sizeof(GhosttyStyle)) return GHOSTTY_INVALID_VALUE;
    style_to_public(sc->cursor.pen, s);
    return GHOSTTY_SUCCESS;
  }
  // Only modes that turn reporting on count. Modes such as M_MOUSE_SGR choose the format of the
  // reports and do not make this true by themselves.
  case GHOSTTY_TERMINAL_DATA_MOUSE_TRACKING:
    *(bool *)out = term_mode(t, M_X10_MOUSE) || term_mode(t, M_MOUSE_NORMAL) ||
                   term_mode(t, M_MOUSE_BUTTON) || term_mode(t, M_MOUSE_ANY);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_TITLE:
  case GHOSTTY_TERMINAL_DATA_PWD: {
    const ByteStr *b = data == GHOSTTY_TERMINAL_DATA_TITLE ? &t->title : &t->pwd;
    GhosttyString *s = (GhosttyString *)out;
    // The bytes are lent, not copied: ptr leads into the terminal's own buffer, so the host must
    // copy them before the string is changed or the terminal is freed. With no text, ptr is still
    // non-null.
    s->ptr = b->len ? b->data : (const uint8_t *)"";
    s->len = b->len;
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_DATA_TOTAL_ROWS:
    *(size_t *)out = g->count;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS:
    *(size_t *)out = g->count - g->rows;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_WIDTH_PX:
    *(uint32_t *)out = t->cols * t->cell_w_px;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_HEIGHT_PX:
    *(uint32_t *)out = t->rows * t->cell_h_px;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND:
    // No value means that neither a program nor the host chose a colour, which lets the host fall
    // back to its own.
    if (!t->has_fg_override && !t->has_fg_default) return GHOSTTY_NO_VALUE;
    put_rgb(out, term_effective_fg(t));
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND:
    if (!t->has_bg_override && !t->has_bg_default) return GHOSTTY_NO_VALUE;
    put_rgb(out, term_effective_bg(t));
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_CURSOR:
    // A colour set by a program wins over the host's default.
    if (t->has_cursor_override) {
      put_rgb(out, t->cursor_override);
      return GHOSTTY_SUCCESS;
    }
    if (t->has_cursor_default) {
      put_rgb(out, t->cursor_default);
      return GHOSTTY_SUCCESS;
    }
    return GHOSTTY_NO_VALUE;
  case GHOSTTY_TERMINAL_DATA_COLOR_PALETTE:
    // out must have room for 256 colours. These are the effective ones, with the programs'
    // overrides; the PALETTE_DEFAULT query below gives them without.
    for (int i = 0; i < 256; i++) put_rgb((GhosttyColorRgb *)out + i, t->palette[i]);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT:
    if (!t->has_fg_default) return GHOSTTY_NO_VALUE;
    put_rgb(out, t->fg_default);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT:
    if (!t->has_bg_default) return GHOSTTY_NO_VALUE;
    put_rgb(out, t->bg_default);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_CURSOR_DEFAULT:
    if (!t->has_cursor_default) return GHOSTTY_NO_VALUE;
    put_rgb(out, t->cursor_default);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_COLOR_PALETTE_DEFAULT:
    for (int i = 0; i < 256; i++) put_rgb((GhosttyColorRgb *)out + i, t->palette_default[i]);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_KITTY_IMAGE_STORAGE_LIMIT:
    *(uint64_t *)out = t->kitty_storage_limit;
    return GHOSTTY_SUCCESS;
  // This compares positions and does not read viewport_pinned, so a viewport whose first row is
  // the first active row counts as active however it got there.
  case GHOSTTY_TERMINAL_DATA_VIEWPORT_ACTIVE:
    *(bool *)out = term_viewport_top(t) == g->count - g->rows;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_SCROLLBACK_MAX_LINES:
    *(size_t *)out = (size_t)t->scrollback_max_lines;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_TERMINAL_DATA_MODE: {
    GhosttyTerminalModeConfig *mc = (GhosttyTerminalModeConfig *)out;
    // The struct goes both ways: the caller fills in mode, and only value is written back.
    int m = mode_lookup(ghostty_mode_value(mc->mode), ghostty_mode_ansi(mc->mode));
    if (m < 0) return GHOSTTY_INVALID_VALUE;
    mc->value = term_mode(t, (ModeId)m);
    return GHOSTTY_SUCCESS;
  }
  case GHOSTTY_TERMINAL_DATA_VT_GROUND:
    *(bool *)out = parser_at_ground(&t->parser);
    return GHOSTTY_SUCCESS;
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

extern "C" void ghostty_terminal_scroll_viewport(GhosttyTerminal t,
                                                 GhosttyTerminalScrollViewport behavior) {
  if (!t) return;
  // Targets are passed on unlimited, so term_scroll_viewport_to has to cope with rows outside the
  // grid: from top row 3, a delta of -5 asks for row -2.
  int64_t top = term_viewport_top(t);
  switch (behavior.tag) {
  case GHOSTTY_SCROLL_VIEWPORT_TOP:
    term_scroll_viewport_to(t, 0);
    break;
  case GHOSTTY_SCROLL_VIEWPORT_BOTTOM:
    // A row far beyond any history stands for the bottom, which saves working out the last valid
    // position here. Half the maximum leaves headroom for arithmetic on it.
    term_scroll_viewport_to(t, INT64_MAX / 2);
    break;
  case GHOSTTY_SCROLL_VIEWPORT_DELTA:
    term_scroll_viewport_to(t, top + (int64_t)behavior.value.delta);
    break;
  case GHOSTTY_SCROLL_VIEWPORT_ROW:
    // row is unsigned, so it is capped before the cast; a huge value would otherwise turn negative
    // and scroll towards the top, not the bottom.
    term_scroll_viewport_to(t, behavior.value.row > (size_t)INT64_MAX / 2 ? INT64_MAX / 2
                                                                          : (int64_t)behavior.value.row);
    break;
  default:
    break;
  }
}

// ---- styles, cells, rows, palette --------------------------------------------------------------

static void color_to_public(uint32_t c, GhosttyStyleColor *out) {
  // Clearing first leaves no stale bytes in the parts of value that the chosen tag does not use.
  // The tag is in the top byte: 0x01000009 becomes palette index 9, and 0x02FF8000 becomes r 255,
  // g 128, b 0. Any other tag is reported as no colour.
  memset(out, 0, sizeof(*out));
  if (color_tag(c) == 1) {
    out->tag = GHOSTTY_STYLE_COLOR_PALETTE;
    out->value.palette = (uint8_t)(c & 0xFF);
  } else if (color_tag(c) == 2) {
    out->tag = GHOSTTY_STYLE_COLOR_RGB;
    out->value.rgb.r = (uint8_t)(c >> 16);
    out->value.rgb.g = (uint8_t)(c >> 8);
    out->value.rgb.b = (uint8_t)c;
  } else {
    out->tag = GHOSTTY_STYLE_COLOR_NONE;
  }
}

// The colour tags are not set here, so this relies on zero meaning no colour. memset also clears
// the padding, which style_to_public then copies along with the rest.
static GhosttyStyle make_default_style() {
  GhosttyStyle d;
  memset(&d, 0, sizeof(d));
  d.size = sizeof(d);
  return d;
}

// Overwrites the whole struct, size included, without looking at the size the caller gave, so that
// check belongs to the caller. The default style is copied ready-made, skipping the conversion of
// each field.
void style_to_public(const Style &s, GhosttyStyle *out) {
  static const GhosttyStyle k_default = make_default_style();  // initialised once, thread-safe
  if (style_is_default(s)) {
    memcpy(out, &k_default, sizeof(*out));
    return;
  }
  memset(out, 0, sizeof(*out));
  out->size = sizeof(GhosttyStyle);
  color_to_public(s.fg, &out->fg_color);
  color_to_public(s.bg, &out->bg_color);
  color_to_public(s.ul, &out->underline_color);
  out->bold = s.flags & SF_BOLD;
  out->italic = s.flags & SF_ITALIC;
  out->faint = s.flags & SF_FAINT;
  out->blink = s.flags & SF_BLINK;
  out->inverse = s.flags & SF_INVERSE;
  out->invisible = s.flags & SF_INVISIBLE;
  out->strikethrough = s.flags & SF_STRIKE;
  out->overline = s.flags & SF_OVERLINE;
  out->underline = s.underline;
}

extern "C" void ghostty_style_default(GhosttyStyle *style) {
  if (style) style_to_public(Style{}, style);
}

// Compares field by field, since size, padding and the unused value of an absent colour may differ
// between two default styles. Null counts as default.
extern "C" bool ghostty_style_is_default(const GhosttyStyle *s) {
  if (!s) return true;
  return s->fg_color.tag == GHOSTTY_STYLE_COLOR_NONE && s->bg_color.tag == GHOSTTY_STYLE_COLOR_NONE &&
         s->underline_color.tag == GHOSTTY_STYLE_COLOR_NONE && !s->bold && !s->italic && !s->faint &&
         !s->blink && !s->inverse && !s->invisible && !s->strikethrough && !s->overline &&
         s->underline == 0;
}

extern "C" void ghostty_color_palette_default(GhosttyColorRgb *out) {
  if (!out) return;
  // term_default_palette fills an array of the internal Rgb, so the colours pass through a local
  // copy on their way to the public type.
  Rgb p[256];
  term_default_palette(p);
  for (int i = 0; i < 256; i++) put_rgb(out + i, p[i]);
}

// GhosttyCell as handed out: bits 0..20 base code point, 21..22 wide, 23 grapheme, 24 protected,
// 25 has styling; bits 32..63 style id.
extern "C" GhosttyResult ghostty_cell_get(GhosttyCell cell, GhosttyCellData data, void *out) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  // The low half has the same bit layout as Cell::bits, so the CELL_ masks apply. The code point
  // bits already hold the base code point even for a grapheme cell, not a pool offset, which is
  // why no grid is needed to read them.
  uint32_t bits = (uint32_t)cell;
  uint32_t style = (uint32_t)(cell >> 32);
  switch (data) {
  case GHOSTTY_CELL_DATA_CODEPOINT:
    *(uint32_t *)out = bits & CELL_CP_MASK;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_CONTENT_TAG:
    *(GhosttyCellContentTag *)out =
        (bits & CELL_GRAPHEME) ? GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME : GHOSTTY_CELL_CONTENT_CODEPOINT;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_WIDE:
    *(GhosttyCellWide *)out = (GhosttyCellWide)((bits & CELL_WIDE_MASK) >> CELL_WIDE_SHIFT);
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_HAS_TEXT:
    *(bool *)out = (bits & CELL_CP_MASK) != 0;
    return GHOSTTY_SUCCESS;
  // Style id 0 is the default style, so any other id counts as styling.
  case GHOSTTY_CELL_DATA_HAS_STYLING:
    *(bool *)out = style != 0;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_STYLE_ID:
    *(uint16_t *)out = (uint16_t)style;
    return GHOSTTY_SUCCESS;
  // Cells have no record of hyperlinks, so the answer is constant; the row query below does the
  // same.
  case GHOSTTY_CELL_DATA_HAS_HYPERLINK:
    *(bool *)out = false;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_PROTECTED:
    *(bool *)out = (bits & CELL_PROTECTED) != 0;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_CELL_DATA_SEMANTIC_CONTENT:
    *(GhosttyCellSemanticContent *)out = GHOSTTY_CELL_SEMANTIC_OUTPUT;
    return GHOSTTY_SUCCESS;
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}

// GhosttyRow as handed out: the row flags in the low byte.
extern "C" GhosttyResult ghostty_row_get(GhosttyRow row, GhosttyRowData data, void *out) {
  if (!out) return GHOSTTY_INVALID_VALUE;
  // Kept wider than the 8-bit row flags because the styled mark sits in bit 8, just above them. It
  // is no ROW_ flag, so whoever builds a GhosttyRow has to set it separately.
  uint32_t f = (uint32_t)row;
  switch (data) {
  case GHOSTTY_ROW_DATA_WRAP:
    *(bool *)out = f & ROW_WRAP;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_ROW_DATA_WRAP_CONTINUATION:
    *(bool *)out = f & ROW_WRAP_CONT;
    return GHOSTTY_SUCCESS;
  // A true answer is only a hint: ROW_GRAPHEME says that the row may hold clusters, so the cells
  // still have to be looked at.
  case GHOSTTY_ROW_DATA_GRAPHEME:
    *(bool *)out = f & ROW_GRAPHEME;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_ROW_DATA_STYLED:
    *(bool *)out = (f >> 8) & 1;
    return GHOSTTY_SUCCESS;
  case GHOSTTY_ROW_DATA_HYPERLINK:
    *(bool *)out = false;
    return GHOSTTY_SUCCESS;
  default:
    return GHOSTTY_INVALID_VALUE;
  }
}
