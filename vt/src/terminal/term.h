// term.h: the terminal's internal records (shared by the terminal, render state, search,
// snapshot and tracked-reference modules). Plain records with functions, no classes.
//
// Storage: each screen is a ring of fixed-width rows of 8-byte cells. A map from logical rows
// to physical slots makes full-screen scrolling an index step and region scrolling a rotation
// of a few map entries, so no row is ever copied to scroll. Styles are interned per terminal
// (a cell keeps a 32-bit style id); grapheme clusters keep their code points in a pool per screen.
// Both tables are garbage-collected by scanning the cells when they grow (the pool's rules are in
// term_grid.cpp).
#pragma once

#include "ghostty/vt/result.h"
#include "parser/parser.h"

#include <stdint.h>
#include <string.h>

struct GhosttyTrackedGridRefImpl;
struct GhosttySearchImpl;

// ---- cells -----------------------------------------------------------------------------------

enum : uint32_t {
  CELL_CP_MASK = 0x1FFFFF,       // code point, or pool offset when CELL_GRAPHEME is set
  CELL_WIDE_SHIFT = 21,          // 2 bits: 0 narrow, 1 wide, 2 spacer tail, 3 spacer head
  CELL_WIDE_MASK = 3u << 21,
  CELL_GRAPHEME = 1u << 23,      // base and extra code points live in the screen's pool
  CELL_PROTECTED = 1u << 24,     // written while protection was on (DECSCA or SPA); which erases
                                 // spare it depends on Terminal::protect_mode
};

enum CellWide : uint8_t { WIDE_NARROW = 0, WIDE_WIDE = 1, WIDE_SPACER_TAIL = 2, WIDE_SPACER_HEAD = 3 };

struct Cell {
  uint32_t bits;   // see CELL_*; 0 is an empty narrow cell
  uint32_t style;  // style id, 0 = default style
};

static inline uint32_t cell_wide(Cell c) { return (c.bits & CELL_WIDE_MASK) >> CELL_WIDE_SHIFT; }

// Row flags (per physical slot).
enum : uint8_t {
  ROW_WRAP = 1,        // soft-wrapped onto the next row
  ROW_WRAP_CONT = 2,   // continues the previous row
  ROW_GRAPHEME = 4,    // may hold grapheme cells
  ROW_DIRTY = 8,       // changed since the render state last looked
  ROW_MARGIN_WRAP = 16,  // text wrapped at the right margin onto the next row (left/right
                         // margins set); only reverse wrap reads it: the row is no soft-wrapped
                         // line for reflow, search or selection
};

// ---- styles ----------------------------------------------------------------------------------

// Colour: 0 none; (1 << 24) | index palette; (2 << 24) | 0xRRGGBB direct.
enum : uint32_t { COLOR_NONE = 0, COLOR_TAG_PALETTE = 1u << 24, COLOR_TAG_RGB = 2u << 24 };
static inline uint32_t color_tag(uint32_t c) { return c >> 24; }

enum : uint16_t {
  SF_BOLD = 1,
  SF_ITALIC = 2,
  SF_FAINT = 4,
  SF_BLINK = 8,
  SF_INVERSE = 16,
  SF_INVISIBLE = 32,
  SF_STRIKE = 64,
  SF_OVERLINE = 128,
};

struct Style {
  uint32_t fg, bg, ul;
  uint16_t flags;
  uint8_t underline;  // GhosttySgrUnderline: 0 none .. 5 dashed
  uint8_t pad;
};

static_assert(sizeof(Style) == 16, "a style is two 64-bit words");

// A style as two 64-bit words, for comparing and hashing. pad is zero in every style the
// terminal makes; only the pen cache's "nothing cached" mark sets it (see term_forget_styles).
static inline uint64_t style_word0(const Style &s) {
  uint64_t w;
  memcpy(&w, &s, sizeof w);
  return w;
}
static inline uint64_t style_word1(const Style &s) {
  uint64_t w;
  memcpy(&w, (const uint8_t *)&s + 8, sizeof w);
  return w;
}
static inline bool style_eq(const Style &a, const Style &b) {
  return ((style_word0(a) ^ style_word0(b)) | (style_word1(a) ^ style_word1(b))) == 0;
}
static inline bool style_is_default(const Style &s) { return (style_word0(s) | style_word1(s)) == 0; }

struct StyleTable {
  Style *items;        // id -> style; items[0] is the default style
  uint32_t count, cap;
  // The styles interned lately, by hash: (hash << 32) | (id + 1), 0 when empty. Looking a style
  // up reads one entry, and a style not found there is appended: a full table would cost a
  // cache miss on every new style, and an SGR-heavy stream makes one per colour change. So two
  // ids may hold equal styles (one's entry was taken by another style in between) until the next
  // collection merges them: ids only name looks, and a snapshot's text may repeat an SGR.
  uint64_t *recent;    // STYLE_RECENT entries
  uint32_t gc_threshold;  // set by styles_set_gc_threshold
  // The lesser of gc_threshold and cap: below it a new style is added with no collection or
  // growth (one compare for the common insertion).
  uint32_t room;
  // Names the table's contents: new for every table and after every collection (ids are only
  // appended in between), so a render state can keep a copy and add just the new styles.
  uint64_t epoch;
};

// ---- screens ---------------------------------------------------------------------------------

struct GraphemePool {
  uint32_t *data;  // entries: n, then n code points (base first)
  uint32_t len, cap;
  uint32_t gc_threshold;  // collect before growing past this
};

// The fuzzing build lowers the limit (scripts/fuzz.sh) so that short inputs fill the pool.
#ifndef VT_GRAPHEME_POOL_LIMIT
#define VT_GRAPHEME_POOL_LIMIT CELL_CP_MASK
#endif

enum : uint32_t {
  GRAPHEME_MAX_CPS = 24,
  POOL_LIMIT = VT_GRAPHEME_POOL_LIMIT,      // entries are addressed by the cell's code point bits
  POOL_KEEP = POOL_LIMIT / 2,               // at most this much survives a collection
  POOL_GC_MIN = 1u << 16,
};
static_assert((uint32_t)POOL_LIMIT <= (uint32_t)CELL_CP_MASK && POOL_LIMIT - POOL_KEEP > GRAPHEME_MAX_CPS,
              "pool offsets must fit a cell, and what a collection frees must hold a cluster");

struct Grid {
  uint16_t cols, rows;
  uint32_t cap;         // rows held by the ring
  uint32_t max_count;   // rows + scrollback limit
  uint32_t head;        // map index of logical row 0
  uint32_t count;       // logical rows (scrollback + active)
  uint64_t pruned;      // rows dropped from the top so far: absolute row = pruned + logical
  // Names the rows' contents: new for every grid, after a reflow and after a grapheme-pool
  // collection (which may cut old clusters). In between, rows that scrolled into the history are
  // only dropped from the top, never changed, so a snapshot encoder may keep their encoding.
  uint64_t epoch;
  uint32_t *map;        // ring of physical slot numbers
  Cell *cells;          // cap * cols
  uint8_t *rflags;      // per physical slot
  uint16_t *rlen;       // per physical slot: cells at and after rlen are {0, 0}
  GraphemePool pool;
};

static inline uint32_t grid_slot(const Grid *g, uint32_t logical) {
  uint32_t i = g->head + logical;
  if (i >= g->cap) i -= g->cap;
  return g->map[i];
}
static inline Cell *grid_row(const Grid *g, uint32_t logical) {
  return g->cells + (size_t)grid_slot(g, logical) * g->cols;
}
static inline uint8_t *grid_rflags(const Grid *g, uint32_t logical) {
  return &g->rflags[grid_slot(g, logical)];
}
static inline uint32_t grid_history(const Grid *g) { return g->count - g->rows; }
// Record that cells before `end` of a row may be non-empty.
static inline void grid_touch(Grid *g, uint32_t logical, uint32_t end) {
  uint16_t *l = &g->rlen[grid_slot(g, logical)];
  if (*l < end) *l = (uint16_t)end;
}

enum Charset : uint8_t { CHARSET_ASCII = 0, CHARSET_DEC_SPECIAL = 1, CHARSET_UK = 2 };

struct CursorState {
  uint16_t x, y;
  bool pending_wrap;
  bool origin;        // DECOM
  bool protect;       // DECSCA or SPA: printed cells get CELL_PROTECTED
  Style pen;
  uint8_t charsets[4];
  uint8_t gl;         // 0..3
  uint8_t single_shift;  // 0 none, 2 or 3
};

struct Screen {
  Grid grid;
  bool allocated;
  CursorState cursor;
  CursorState saved;  // DECSC / 1048 / 1049
  bool has_saved;
};

// ---- modes -----------------------------------------------------------------------------------

// Every mode the terminal knows; bit positions in Terminal::modes.
enum ModeId : uint8_t {
  M_DECCKM, M_DECCOLM, M_DECSCNM, M_DECOM, M_DECAWM, M_DECARM, M_X10_MOUSE, M_CURSOR_BLINK,
  M_DECTCEM, M_REVERSE_WRAP, M_ALT_47, M_DECNKM, M_DECBKM, M_MOUSE_NORMAL, M_MOUSE_HIGHLIGHT,
  M_MOUSE_BUTTON, M_MOUSE_ANY, M_FOCUS, M_MOUSE_UTF8, M_MOUSE_SGR, M_ALT_SCROLL, M_MOUSE_URXVT,
  M_MOUSE_SGR_PIXELS, M_META_8BIT, M_ALT_1047, M_SAVE_1048, M_ALT_1049, M_BRACKETED_PASTE,
  M_SYNC_OUTPUT, M_GRAPHEME_CLUSTER, M_COLOR_SCHEME_REPORT, M_IN_BAND_RESIZE,
  // ANSI
  M_KAM, M_IRM, M_SRM, M_LNM,
  // Added later; appended so that the bits of older snapshots keep their meaning.
  M_DECLRMM, M_ALLOW_DECCOLM, M_DECNCSM,
  M_COUNT
};

// Which erases spare protected cells: with DEC protection (DECSCA) only the selective erases
// (DECSED, DECSEL, DECSERA); with ISO protection (SPA/EPA) only the plain ones (ED, EL, ECH,
// DECERA).
enum ProtectMode : uint8_t { PROTECT_OFF = 0, PROTECT_DEC = 1, PROTECT_ISO = 2 };

struct ModeDef {
  uint16_t number;
  bool ansi;
  bool initial;
};
extern const ModeDef k_modes[M_COUNT];
int mode_lookup(uint16_t number, bool ansi);  // ModeId or -1

// ---- terminal --------------------------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

struct ByteStr {
  uint8_t *data;
  uint32_t len, cap;
};
void bytestr_set(ByteStr *s, const uint8_t *data, size_t len);
void bytestr_free(ByteStr *s);

struct TermCallbacks {
  void *userdata;
  void *write_pty, *bell, *title_changed, *pwd_changed, *clipboard_write, *desktop_notification,
      *progress_report, *device_attributes, *color_scheme, *xtversion, *size, *enquiry;
};

enum { TITLE_STACK_MAX = 10, TITLE_MAX = 4096, PWD_MAX = 4096 };

// Conformance levels (DECSCL): 1 VT100 .. 5 VT500. The terminal starts at the highest.
enum { TERM_LEVEL_MAX = 5, TERM_LEVEL_DEFAULT = 5 };

enum {
  DYNAMIC_EXTRA = 7,        // dynamic colours 13..19 (10..12 have fields of their own)
  SPECIAL_COLORS = 5,       // OSC 5: bold, underline, blink, reverse, italic
  COLOR_SPEC_MAX = 256,     // longest colour specification read (three long decimals fit)
  COLOR_REPLIES_MAX = 256,  // palette queries answered per OSC
};

struct GhosttyTerminalImpl {
  uint16_t cols, rows;
  uint32_t cell_w_px, cell_h_px;
  Screen screens[2];
  int active;  // 0 primary, 1 alternate
  Parser parser;
  StyleTable styles;
  uint64_t modes;        // bit per ModeId
  uint16_t scroll_top, scroll_bottom;  // inclusive, 0-based
  // Left and right margins (DECSLRM), inclusive, 0-based; the full width unless DECLRMM is set.
  uint16_t left_margin, right_margin;
  uint8_t protect_mode;  // ProtectMode: the kind of protection the last DECSCA or SPA chose
  bool decsace_rect;     // DECSACE 2: DECCARA/DECRARA work on a rectangle, not a stream
  uint8_t *tabstops;     // cols entries, 1 = stop
  uint16_t tab_cap;

  // Colours: defaults from the host, overrides from OSC.
  Rgb palette[256];          // effective
  Rgb palette_default[256];  // default (host or built-in)
  uint8_t palette_overridden[32];
  Rgb fg_default, bg_default, cursor_default;
  bool has_fg_default, has_bg_default, has_cursor_default;
  Rgb fg_override, bg_override, cursor_override;
  bool has_fg_override, has_bg_override, has_cursor_override;
  Rgb dynamic[DYNAMIC_EXTRA];  // OSC 13..19, kept for queries only
  uint8_t dynamic_set;         // bit per entry of dynamic
  Rgb special[SPECIAL_COLORS];
  uint8_t special_set;

  uint8_t cursor_shape;   // GhosttyTerminalCursorStyle: 0 bar, 1 block, 2 underline, 3 hollow
  bool cursor_blink;      // from DECSCUSR
  uint8_t decscusr;       // last DECSCUSR parameter (for DECRQSS)

  ByteStr title, pwd, terminfo;
  ByteStr title_stack[TITLE_STACK_MAX];
  uint8_t title_stack_len;

  // Reports (term_reports.cpp).
  uint8_t vt_level;                // DECSCL level 1..TERM_LEVEL_MAX
  bool c1_8bit;                    // replies use 8-bit C1 controls (S8C1T)
  uint64_t xt_saved_modes;         // XTSAVE: saved values, bit per ModeId
  uint64_t xt_saved_mask;          // XTSAVE: which modes were saved
  uint8_t status_display_type;     // DECSSDT 0..2
  uint8_t active_status_display;   // DECSASD 0..1
  uint8_t decsace_param;           // the last DECSACE parameter (0..2), for DECRQSS
  uint16_t decslpp;                // the last DECSLPP lines per page; 0 never set

  TermCallbacks cb;
  uint64_t scrollback_max_lines;
  uint64_t kitty_storage_limit;

  // Growing keeps the screen's first row at the top, never pulling scrollback down (host option).
  bool resize_keeps_top;

  // Viewport: pinned to the active area, or at an absolute row of the active screen.
  bool viewport_pinned;
  uint64_t viewport_abs;

  // Change tracking for render states and searches.
  uint64_t generation;
  bool full_dirty;

  // Grapheme clustering across prints.
  bool last_print_valid;
  uint32_t last_cp;       // last code point printed (for clustering)
  uint32_t last_base_cp;  // first code point of the last cell printed (for REP)
  uint32_t gstate_prev_class, gstate_flags;

  // Registered tracked references and searches (detached when the terminal is freed).
  GhosttyTrackedGridRefImpl *tracked;
  GhosttySearchImpl *searches;

  // Interned style ids of the pen and of the erase colour, cached between prints. A pen cache
  // whose pad byte is set matches no pen (a zeroed terminal caches the default style as id 0).
  Style pen_cache;
  uint32_t pen_cache_id;
  uint32_t erase_cache_bg;
  uint32_t erase_cache_id;
  bool erase_cache_valid;

  bool vt_error;
  bool in_write;
};

typedef GhosttyTerminalImpl Terminal;

static inline Screen *term_screen(Terminal *t) { return &t->screens[t->active]; }
static inline Grid *term_grid(Terminal *t) { return &t->screens[t->active].grid; }
static inline bool term_mode(const Terminal *t, ModeId m) { return (t->modes >> m) & 1; }
static inline void term_set_mode_bit(Terminal *t, ModeId m, bool on) {
  if (on)
    t->modes |= 1ull << m;
  else
    t->modes &= ~(1ull << m);
}

// ---- module functions ------------------------------------------------------------------------

// term_style.cpp
void styles_init(StyleTable *st);
void styles_free(StyleTable *st);
uint32_t styles_intern(Terminal *t, const Style &s);  // may garbage-collect
// The same for a style given as its two words (term_pen_id_words runs the common case inline
// and calls this for the rest).
uint32_t styles_intern_words(Terminal *t, uint64_t w0, uint64_t w1);

// Entries of StyleTable::recent: they fit in the first-level cache. The fuzzing build shrinks the
// index (scripts/fuzz.sh) so that styles take each other's entries and collections merge them.
#ifndef VT_STYLE_RECENT_BITS
#define VT_STYLE_RECENT_BITS 12
#endif
enum { STYLE_RECENT_BITS = VT_STYLE_RECENT_BITS, STYLE_RECENT = 1 << STYLE_RECENT_BITS };

// A product's bit depends only on the input bits at and below it, so the upper half is folded
// down before the last multiply: styles that differ only in their background (the upper half of
// word 0), as a gradient does, must spread over the whole range too.
static inline uint32_t style_hash(uint64_t w0, uint64_t w1) {
  uint64_t h = (w0 * 0x9E3779B97F4A7C15ull) ^ (w1 * 0xC2B2AE3D27D4EB4Full);
  h ^= h >> 29;
  return (uint32_t)((h * 0x9E3779B97F4A7C15ull) >> 32);
}
// The entry of StyleTable::recent for a hash: its top bits, the best mixed.
static inline uint32_t style_recent_index(uint32_t hash) { return hash >> (32 - STYLE_RECENT_BITS); }
static inline uint64_t style_recent_entry(uint32_t hash, uint32_t id) { return ((uint64_t)hash << 32) | (id + 1); }

// The id of a style (not the default one) given as its two words: from its entry among the
// recent styles, or a new id taking that entry while the table has room. False when it has none
// (styles_intern_words then collects or grows the table).
static inline bool styles_intern_quick(StyleTable *st, uint64_t w0, uint64_t w1, uint32_t *id) {
  uint32_t h = style_hash(w0, w1);
  uint64_t *e = &st->recent[style_recent_index(h)];
  uint32_t found = (uint32_t)*e - 1;  // UINT32_MAX for an empty entry
  if ((uint32_t)(*e >> 32) == h && found < st->count) {
    const Style &s = st->items[found];
    if (((style_word0(s) ^ w0) | (style_word1(s) ^ w1)) == 0) {
      *id = found;
      return true;
    }
  }
  uint32_t n = st->count;
  if (n >= st->room) return false;
  memcpy(&st->items[n], &w0, sizeof w0);
  memcpy((uint8_t *)&st->items[n] + 8, &w1, sizeof w1);
  *e = style_recent_entry(h, n);
  st->count = n + 1;
  *id = n;
  return true;
}
void styles_set_gc_threshold(StyleTable *st, uint32_t threshold);
// After style ids were renumbered or cells restyled: the cached ids of the pen and of the
// erase colour are looked up again.
static inline void term_forget_styles(Terminal *t) {
  t->pen_cache.pad = 1;
  t->erase_cache_valid = false;
}
static inline const Style &styles_get(const StyleTable *st, uint32_t id) {
  return st->items[id < st->count ? id : 0];
}

// term_grid.cpp
// Cells allocated past a ring's last row: a short run is stored as its first 8 cells and the 8
// after it are written back as they were (term_store_ascii), which reaches up to 8 cells past a
// row's end.
enum { GRID_CELL_PAD = 8 };
// The ring's arrays for cap rows of g->cols cells (and the pad), rows in order; false, with none
// kept, when one cannot be had.
bool grid_alloc(Grid *g, uint32_t cap);
bool grid_init(Grid *g, uint16_t cols, uint16_t rows, uint32_t max_history);
uint64_t grid_next_epoch();  // unique across every grid of the process
void grid_free(Grid *g);
void grid_set_max_history(Grid *g, uint32_t max_history);
void grid_clear_row(Grid *g, uint32_t logical, uint32_t style);
// Scroll the whole active area up by one row, pushing the top row into the scrollback (when
// allowed) and giving a blank bottom row with the given erase style.
void grid_scroll_up_full(Grid *g, uint32_t erase_style, bool keep_history);
// Rotate active rows top..bottom (inclusive) up (n > 0) or down (n < 0) and blank the vacated.
void grid_rotate(Grid *g, uint32_t top, uint32_t bottom, int n, uint32_t erase_style);
uint32_t pool_add(Grid *g, const uint32_t *cps, uint32_t n);  // UINT32_MAX when it cannot be stored
// The code points of a grapheme cell's cluster (base first); false for a damaged entry.
static inline bool pool_cluster(const Grid *g, Cell c, const uint32_t **cps, uint32_t *n) {
  uint32_t off = c.bits & CELL_CP_MASK;
  uint32_t cnt = off < g->pool.len ? g->pool.data[off] : 0;
  if (cnt < 1 || cnt > GRAPHEME_MAX_CPS || off + 1 + cnt > g->pool.len) return false;
  *cps = g->pool.data + off + 1;
  *n = cnt;
  return true;
}
uint32_t cell_base_cp(const Grid *g, Cell c);
// Keep the clusters that cells still use, newest row first (see term_grid.cpp).
void grid_gc_pool(Grid *g);
uint32_t pool_gc_threshold(uint32_t live);  // when to collect next, given the entries kept
void grid_clear_history(Grid *g);

// term_core.cpp
Terminal *term_create(uint16_t cols, uint16_t rows);
void term_destroy(Terminal *t);
void term_write(Terminal *t, const uint8_t *data, size_t len);
void term_full_reset(Terminal *t);
bool term_resize(Terminal *t, uint16_t cols, uint16_t rows);
void term_mark_full(Terminal *t);
void term_reply(Terminal *t, const char *data, size_t len);
void term_set_mode(Terminal *t, ModeId m, bool on);
uint32_t term_viewport_top(const Terminal *t);  // logical row of the viewport's first row
void term_scroll_viewport_to(Terminal *t, int64_t logical_top);
void term_reset_palette_entry(Terminal *t, int idx);
Rgb term_effective_fg(const Terminal *t);
Rgb term_effective_bg(const Terminal *t);
void term_default_palette(Rgb out[256]);

// term_tracked.cpp
void tracked_detach_all(Terminal *t);
void tracked_on_clear(Terminal *t, int screen);  // references into a rebuilt screen lose their cell
// Cells from (abs_from, x_from) to (abs_to, x_to) of a screen, in reading order and inclusive, were
// blanked: a span of references that covers any of them loses its cells (the references stay put).
void tracked_on_erase(Terminal *t, int screen, uint64_t abs_from, uint32_t x_from, uint64_t abs_to, uint32_t x_to);
void tracked_on_reset(Terminal *t);  // every span of references loses its cells

// search.cpp
void search_detach_all(Terminal *t);
