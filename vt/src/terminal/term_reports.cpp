// term_reports.cpp: what the terminal tells the program about itself: mode reports (DECRQM),
// setting reports (DECRQSS), the conformance level (DECSCL, S7C1T/S8C1T) with the identity it
// implies (DA1, DA2, DA3), device status reports (DSR), window reports and the title stack,
// and the saved DEC private modes (XTSAVE, XTRESTORE).
#include "terminal/term_ops.h"
#include "ghostty/vt/terminal.h"

#include <stdio.h>

static inline int param0(const ParserSeq *s, int i) { return i < s->nparams ? s->params[i] : 0; }

void term_reports_reset(Terminal *t) {
  t->vt_level = TERM_LEVEL_DEFAULT;
  t->c1_8bit = false;
  t->xt_saved_modes = 0;
  t->xt_saved_mask = 0;
  t->status_display_type = 0;
  t->active_status_display = 0;
  t->decsace_param = 0;
  t->decslpp = 0;
}

// ---- DECRQM ------------------------------------------------------------------------------------

// Modes the terminal recognises but whose value never changes: setting them does nothing and a
// report says so (3 permanently set, 4 permanently reset).
struct FixedMode {
  uint16_t number;
  bool ansi;
  uint8_t state;
};
static const FixedMode k_fixed_modes[] = {
    // ANSI: guarded area transfer, control representation, status reporting transfer, vertical
    // and horizontal editing, positioning unit, format effector action and transfer,
    // multiple area transfer, transfer termination, selected area transfer, tabulation stop,
    // editing boundary.
    {1, true, 4},  {3, true, 4},  {5, true, 4},  {7, true, 4},  {10, true, 4}, {11, true, 4},
    {13, true, 4}, {14, true, 4}, {15, true, 4}, {16, true, 4}, {17, true, 4}, {18, true, 4},
    {19, true, 4},
    // DEC: ANSI rather than VT52 (DECANM), jump scroll (DECSCLM), no form feed after a print
    // (DECPFF), print the full screen (DECPEX), no national replacement sets (DECNRCM), no margin
    // bell (44), no logging (46), no sixel scrolling (DECSDM).
    {2, false, 3},  {4, false, 4},  {18, false, 4}, {19, false, 4}, {42, false, 4},
    {44, false, 4}, {46, false, 4}, {80, false, 4},
    // DEC modes of the VT400 and VT500 for features the terminal does not have, each always in its
    // reset state: right-to-left cursor and Hebrew modes (DECRLM, DECHEBM, DECHEM), Greek keyboard
    // (DECNAKB), cursor coupling (DECHCCM, DECVCCM, DECPCCM), keyboard usage (DECKBUM), rate
    // limiting (DECXRLM), key position (DECKPM), local compose, CRT saver, auto resize, modem
    // control, alternate keyboards (DECRLCM, DECCRTSM, DECARSM, DECMCM, DECAAM, DECCANSM), null
    // and half duplex (DECNULM, DECHDPXM), the keypad and keyboard modes of the VT510 (DECESKM,
    // DECOSCNM, DECNUMLK, DECCAPSLK, DECKLHIM, DECFWM, DECRPL, DECHWUM, DECATCUM, DECATCBM,
    // DECBBSM) and the erase colour mode (DECECM: erasing always uses the current background).
    {34, false, 4},  {35, false, 4},  {36, false, 4},  {57, false, 4},  {60, false, 4},
    {61, false, 4},  {64, false, 4},  {68, false, 4},  {73, false, 4},  {81, false, 4},
    {96, false, 4},  {97, false, 4},  {98, false, 4},  {99, false, 4},  {100, false, 4},
    {101, false, 4}, {102, false, 4}, {103, false, 4}, {104, false, 4}, {106, false, 4},
    {108, false, 4}, {109, false, 4}, {110, false, 4}, {111, false, 4}, {112, false, 4},
    {113, false, 4}, {114, false, 4}, {115, false, 4}, {116, false, 4}, {117, false, 4},
};

// 0 not recognised, 1 set, 2 reset, 3 permanently set, 4 permanently reset.
int term_mode_report(const Terminal *t, uint16_t number, bool ansi) {
  int m = mode_lookup(number, ansi);
  if (m >= 0) {
    if (m == M_GRAPHEME_CLUSTER) return 3;  // clustering is always on
    if (m == M_SAVE_1048) return 2;         // an action, not a state
    return term_mode(t, (ModeId)m) ? 1 : 2;
  }
  for (const FixedMode &f : k_fixed_modes)
    if (f.number == number && f.ansi == ansi) return f.state;
  return 0;
}

void term_decrqm(Terminal *t, const ParserSeq *s) {
  bool ansi = s->private_marker == 0;
  int num = param0(s, 0);
  char buf[48];
  int n = snprintf(buf, sizeof(buf), "\x1b[%s%d;%d$y", ansi ? "" : "?", num,
                   term_mode_report(t, (uint16_t)num, ansi));
  term_reply(t, buf, (size_t)n);
}

// ---- XTSAVE / XTRESTORE ------------------------------------------------------------------------

// CSI ? Pm s: remember the listed DEC private modes; CSI ? Pm r: put back those remembered.
// Modes never saved are left alone; unknown numbers are ignored.
void term_xtsave(Terminal *t, const ParserSeq *s) {
  for (int i = 0; i < s->nparams; i++) {
    int m = mode_lookup(s->params[i], false);
    if (m < 0) continue;
    uint64_t bit = 1ull << m;
    t->xt_saved_mask |= bit;
    if (term_mode(t, (ModeId)m))
      t->xt_saved_modes |= bit;
    else
      t->xt_saved_modes &= ~bit;
  }
}

void term_xtrestore(Terminal *t, const ParserSeq *s) {
  for (int i = 0; i < s->nparams; i++) {
    int m = mode_lookup(s->params[i], false);
    if (m < 0 || !((t->xt_saved_mask >> m) & 1)) continue;
    term_set_mode(t, (ModeId)m, (t->xt_saved_modes >> m) & 1);
  }
}

// ---- conformance level -------------------------------------------------------------------------

// DECSCL (CSI Pl ; Pc " p): level 61..65 selects VT100..VT500 behaviour; from level 2 up, Pc 1
// keeps replies in 7-bit controls and 0 or 2 sends them as 8-bit C1 bytes. A level outside the
// range is ignored. A change of level resets the terminal as RIS does (as a DEC terminal does);
// asking for the level already set only selects the controls.
void term_decscl(Terminal *t, const ParserSeq *s) {
  int level = param0(s, 0);
  if (level < 61 || level > 60 + TERM_LEVEL_MAX) return;
  int pc = s->nparams > 1 ? s->params[1] : 0;
  if (level - 60 != t->vt_level) term_full_reset(t);
  t->vt_level = (uint8_t)(level - 60);
  if (t->vt_level == 1 || pc == 1)
    t->c1_8bit = false;
  else if (pc == 0 || pc == 2)
    t->c1_8bit = true;
}

// What a level below the highest leaves out: the controls each VT generation added. A control
// not listed is there at every level.
struct LevelRow {
  uint8_t final, marker, intermediate;
  uint8_t level;  // the lowest level that has it
};
static const LevelRow k_level_rows[] = {
    // VT220: selective erase and protection, soft reset.
    {'J', '?', 0, 2}, {'K', '?', 0, 2}, {'q', 0, '"', 2}, {'p', 0, '!', 2},
    // VT320: the checksum of a rectangle, and mode reports (DECRQM).
    {'y', 0, '*', 3}, {'p', 0, '$', 3}, {'p', '?', '$', 3},
    // VT420: rectangular areas and column insertion and deletion.
    {'v', 0, '$', 4}, {'x', 0, '$', 4}, {'z', 0, '$', 4}, {'{', 0, '$', 4}, {'r', 0, '$', 4},
    {'t', 0, '$', 4}, {'x', 0, '*', 4}, {'}', 0, '\'', 4}, {'~', 0, '\'', 4},
};

bool term_level_permits(const Terminal *t, const ParserSeq *s) {
  uint8_t inter = s->nintermediates ? s->intermediates[0] : 0;
  for (const LevelRow &r : k_level_rows)
    if (r.final == s->final && r.marker == s->private_marker && r.intermediate == inter)
      return t->vt_level >= r.level;
  return true;
}

// Left/right margins came with the VT420, DECNCSM with the VT510.
bool term_level_permits_mode(const Terminal *t, uint16_t number, bool ansi) {
  if (ansi) return true;
  if (number == 69) return t->vt_level >= 4;
  if (number == 95) return t->vt_level >= 5;
  return true;
}

// S7C1T (ESC SP F) and S8C1T (ESC SP G); a VT100 has no 8-bit controls.
void term_select_c1(Terminal *t, bool eight_bit) {
  if (t->vt_level < 2) return;
  t->c1_8bit = eight_bit;
}

// ---- device attributes -------------------------------------------------------------------------

// What the terminal is, at its current level: a VT100 with advanced video, a VT220, VT320 or
// VT420, or a VT525 (the VT500 with colour). DA1 lists what the core does: 132 columns (1),
// selective erase (6), ANSI colour (22) and, from the VT400 up, rectangular editing (28).
static void default_attributes(const Terminal *t, GhosttyDeviceAttributes *da) {
  static const uint16_t k_device_type[TERM_LEVEL_MAX + 1] = {0, 0, 1, 24, 41, 65};
  memset(da, 0, sizeof(*da));
  uint8_t level = t->vt_level;
  if (level == 1) {
    da->primary.conformance_level = 1;  // CSI ? 1 ; 2 c: VT100 with advanced video option
    da->primary.features[0] = 2;
    da->primary.num_features = 1;
  } else {
    da->primary.conformance_level = (uint16_t)(60 + level);
    size_t n = 0;
    da->primary.features[n++] = 1;
    da->primary.features[n++] = 6;
    da->primary.features[n++] = 22;
    if (level >= 4) da->primary.features[n++] = 28;
    da->primary.num_features = n;
  }
  if (level > TERM_LEVEL_MAX) level = TERM_LEVEL_MAX;
  da->secondary.device_type = k_device_type[level];
  da->secondary.firmware_version = 10;
  da->secondary.rom_cartridge = 0;
  da->tertiary.unit_id = 0;
}

// kind 0 primary (CSI c), 1 secondary (CSI > c), 2 tertiary (CSI = c). A host that answers for
// the terminal (its device-attributes callback) decides every field.
void term_device_attributes(Terminal *t, int kind) {
  GhosttyDeviceAttributes da;
  default_attributes(t, &da);
  if (t->cb.device_attributes) {
    GhosttyDeviceAttributes filled;
    memset(&filled, 0, sizeof(filled));
    if (!((GhosttyTerminalDeviceAttributesFn)t->cb.device_attributes)(t, t->cb.userdata, &filled))
      return;
    da = filled;
  }
  char buf[512];
  int n = 0;
  if (kind == 0) {
    n = snprintf(buf, sizeof(buf), "\x1b[?%u", da.primary.conformance_level);
    size_t nf = da.primary.num_features > 64 ? 64 : da.primary.num_features;
    for (size_t i = 0; i < nf && n < (int)sizeof(buf) - 16; i++)
      n += snprintf(buf + n, sizeof(buf) - (size_t)n, ";%u", da.primary.features[i]);
    buf[n++] = 'c';
  } else if (kind == 1) {
    n = snprintf(buf, sizeof(buf), "\x1b[>%u;%u;%uc", da.secondary.device_type,
                 da.secondary.firmware_version, da.secondary.rom_cartridge);
  } else {
    n = snprintf(buf, sizeof(buf), "\x1bP!|%08X\x1b\\", da.tertiary.unit_id);
  }
  term_reply(t, buf, (size_t)n);
}

// ---- device status reports ---------------------------------------------------------------------

// The cursor position as CPR reports it: 1-based, relative to the top and left margins while
// origin mode is set. A cursor restored (DECRC) above or left of the margins it is now relative
// to reports the margin's first row or column: a report is never below 1.
static void cursor_report_position(Terminal *t, int *row, int *col) {
  CursorState *c = &term_screen(t)->cursor;
  *row = c->y + 1;
  *col = c->x + 1;
  if (c->origin) {
    *row -= t->scroll_top;
    *col -= t->left_margin;
    if (*row < 1) *row = 1;
    if (*col < 1) *col = 1;
  }
}

void term_dsr(Terminal *t, const ParserSeq *s) {
  int p = param0(s, 0);
  int row, col;
  char buf[64];
  int n = 0;
  if (s->private_marker == 0) {
    if (p == 5) {
      n = snprintf(buf, sizeof(buf), "\x1b[0n");
    } else if (p == 6) {
      cursor_report_position(t, &row, &col);
      n = snprintf(buf, sizeof(buf), "\x1b[%d;%dR", row, col);
    }
  } else if (s->private_marker == '?') {
    switch (p) {
    case 6:  // DECXCPR: the page (always the first) from the VT400 level up
      cursor_report_position(t, &row, &col);
      n = snprintf(buf, sizeof(buf), t->vt_level >= 4 ? "\x1b[?%d;%d;1R" : "\x1b[?%d;%dR", row, col);
      break;
    case 15:  // printer: none
      n = snprintf(buf, sizeof(buf), "\x1b[?13n");
      break;
    case 25:  // user-defined keys: locked (there are none)
      n = snprintf(buf, sizeof(buf), "\x1b[?21n");
      break;
    case 26:  // keyboard: North American; ready from the VT300 up, LK201 type from the VT400 up
      n = snprintf(buf, sizeof(buf), t->vt_level >= 4   ? "\x1b[?27;1;0;0n"
                                     : t->vt_level == 3 ? "\x1b[?27;1;0n"
                                                        : "\x1b[?27;1n");
      break;
    case 53:
    case 55:  // locator: none
      n = snprintf(buf, sizeof(buf), "\x1b[?50n");
      break;
    case 56:  // locator type: cannot identify
      n = snprintf(buf, sizeof(buf), "\x1b[?57;0n");
      break;
    case 62:  // macro space: none
      n = snprintf(buf, sizeof(buf), "\x1b[0*{");
      break;
    case 63:  // memory checksum of the (absent) macros, with the request's id
      n = snprintf(buf, sizeof(buf), "\x1bP%d!~0000\x1b\\", param0(s, 1));
      break;
    case 75:  // data integrity: no errors
      n = snprintf(buf, sizeof(buf), "\x1b[?70n");
      break;
    case 85:  // multiple sessions: not configured
      n = snprintf(buf, sizeof(buf), "\x1b[?83n");
      break;
    case 996:
      if (t->cb.color_scheme) {
        GhosttyColorScheme scheme = GHOSTTY_COLOR_SCHEME_DARK;
        if (((GhosttyTerminalColorSchemeFn)t->cb.color_scheme)(t, t->cb.userdata, &scheme))
          n = snprintf(buf, sizeof(buf), "\x1b[?997;%dn", scheme == GHOSTTY_COLOR_SCHEME_DARK ? 1 : 2);
      }
      break;
    default:
      break;
    }
  }
  if (n > 0) term_reply(t, buf, (size_t)n);
}

// ---- window operations -------------------------------------------------------------------------

static void title_push(Terminal *t) {
  if (t->title_stack_len == TITLE_STACK_MAX) {
    // Drop the oldest entry.
    ByteStr first = t->title_stack[0];
    memmove(t->title_stack, t->title_stack + 1, sizeof(ByteStr) * (TITLE_STACK_MAX - 1));
    t->title_stack[TITLE_STACK_MAX - 1] = first;
    t->title_stack_len--;
  }
  bytestr_set(&t->title_stack[t->title_stack_len++], t->title.data, t->title.len);
}

static void title_pop(Terminal *t) {
  if (!t->title_stack_len) return;
  ByteStr *e = &t->title_stack[--t->title_stack_len];
  bytestr_set(&t->title, e->data, e->len);
  term_title_changed(t);
}

// CSI Ps ; Ps ; Ps t. The window belongs to the host, so nothing here moves or resizes it; the
// reports give what the terminal knows (pixel sizes only once the host has told them). Title
// reports (20, 21) are never answered: they would let a program type text of its choosing
// into the shell.
void term_window_ops(Terminal *t, const ParserSeq *s) {
  int op = param0(s, 0);
  char buf[80];
  int n = 0;
  switch (op) {
  case 11:  // window state: not iconified
    n = snprintf(buf, sizeof(buf), "\x1b[1t");
    break;
  case 13:  // window or text-area position
    n = snprintf(buf, sizeof(buf), "\x1b[3;0;0t");
    break;
  case 14:  // text area (or window, 14;2) in pixels: height ; width
    if (t->cell_w_px && t->cell_h_px)
      n = snprintf(buf, sizeof(buf), "\x1b[4;%u;%ut", t->rows * t->cell_h_px, t->cols * t->cell_w_px);
    break;
  case 16:  // character cell in pixels
    if (t->cell_w_px && t->cell_h_px)
      n = snprintf(buf, sizeof(buf), "\x1b[6;%u;%ut", t->cell_h_px, t->cell_w_px);
    break;
  case 18:  // text area in characters
    n = snprintf(buf, sizeof(buf), "\x1b[8;%u;%ut", t->rows, t->cols);
    break;
  case 19:  // screen in characters: the text area is all the terminal has
    n = snprintf(buf, sizeof(buf), "\x1b[9;%u;%ut", t->rows, t->cols);
    break;
  case 22:  // push the window title (0: icon and window, 2: window; icon labels are not kept)
    if (param0(s, 1) == 0 || param0(s, 1) == 2) title_push(t);
    break;
  case 23:  // pop it
    if (param0(s, 1) == 0 || param0(s, 1) == 2) title_pop(t);
    break;
  default:
    // 24 and up: DECSLPP, lines per page. The window keeps its size; the value is kept for
    // DECRQSS.
    if (op >= 24 && op <= 0xFFFF) t->decslpp = (uint16_t)op;
    break;
  }
  if (n > 0) term_reply(t, buf, (size_t)n);
}

// ---- status display ----------------------------------------------------------------------------

// DECSSDT (CSI Ps $ ~) and DECSASD (CSI Ps $ }): kept so that a setting report gives them back.
// The terminal draws no status line, so output always goes to the main display.
void term_status_display(Terminal *t, const ParserSeq *s) {
  int p = param0(s, 0);
  if (s->intermediates[0] != '$') return;
  if (s->final == '~' && p <= 2) t->status_display_type = (uint8_t)p;
  if (s->final == '}' && p <= 1) t->active_status_display = (uint8_t)p;
}

// ---- DECRQSS -----------------------------------------------------------------------------------

static int sgr_string(Terminal *t, char *buf, size_t cap) {
  const Style &p = term_screen(t)->cursor.pen;
  int n = snprintf(buf, cap, "0");
  auto add = [&](const char *fmt, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
    if (n < (int)cap - 24) n += snprintf(buf + n, cap - (size_t)n, fmt, a, b, c);
  };
  if (p.flags & SF_BOLD) add(";1");
  if (p.flags & SF_FAINT) add(";2");
  if (p.flags & SF_ITALIC) add(";3");
  if (p.underline == 1) add(";4");
  else if (p.underline > 1) add(";4:%u", p.underline);
  if (p.flags & SF_BLINK) add(";5");
  if (p.flags & SF_INVERSE) add(";7");
  if (p.flags & SF_INVISIBLE) add(";8");
  if (p.flags & SF_STRIKE) add(";9");
  if (p.flags & SF_OVERLINE) add(";53");
  const uint32_t cols[3] = {p.fg, p.bg, p.ul};
  const unsigned base[3] = {38, 48, 58};
  for (int k = 0; k < 3; k++) {
    uint32_t c = cols[k];
    if (color_tag(c) == 1) {
      unsigned idx = c & 0xFF;
      if (k < 2 && idx < 8) add(";%u", (k == 0 ? 30 : 40) + idx);
      else if (k < 2 && idx < 16) add(";%u", (k == 0 ? 90 : 100) + idx - 8);
      else {
        add(";%u", base[k]);
        add(":5:%u", idx);
      }
    } else if (color_tag(c) == 2) {
      add(";%u", base[k]);
      add(":2::%u", (c >> 16) & 0xFF);
      add(":%u:%u", (c >> 8) & 0xFF, c & 0xFF);
    }
  }
  return n;
}

static bool is_request(const uint8_t *d, size_t n, const char *name) {
  size_t len = strlen(name);
  return n == len && memcmp(d, name, len) == 0;
}

// DCS $ q Pt ST: answered with DCS 1 $ r <the sequence that sets the current value> ST, or
// DCS 0 $ r ST for a setting the terminal does not keep.
void term_decrqss(Terminal *t, const uint8_t *d, size_t n) {
  char val[256];
  int vn = -1;
  if (is_request(d, n, "m")) {
    vn = sgr_string(t, val, sizeof(val) - 2);
    val[vn++] = 'm';
  } else if (is_request(d, n, "r")) {
    vn = snprintf(val, sizeof(val), "%u;%ur", t->scroll_top + 1, t->scroll_bottom + 1);
  } else if (is_request(d, n, "s")) {
    vn = snprintf(val, sizeof(val), "%u;%us", t->left_margin + 1u, t->right_margin + 1u);
  } else if (is_request(d, n, " q")) {
    int p = t->decscusr;
    if (p == 0) p = 1;
    vn = snprintf(val, sizeof(val), "%d q", p);
  } else if (is_request(d, n, "\"q")) {
    vn = snprintf(val, sizeof(val), "%d\"q", term_screen(t)->cursor.protect ? 1 : 0);
  } else if (is_request(d, n, "\"p")) {
    if (t->vt_level <= 1)
      vn = snprintf(val, sizeof(val), "61\"p");
    else
      vn = snprintf(val, sizeof(val), "%d;%d\"p", 60 + t->vt_level, t->c1_8bit ? 0 : 1);
  } else if (is_request(d, n, "*x")) {
    vn = snprintf(val, sizeof(val), "%d*x", t->decsace_param);  // as last given: 0 and 1 both mean a stream
  } else if (is_request(d, n, "$~")) {
    vn = snprintf(val, sizeof(val), "%d$~", t->status_display_type);
  } else if (is_request(d, n, "$}")) {
    vn = snprintf(val, sizeof(val), "%d$}", t->active_status_display);
  } else if (is_request(d, n, "t")) {
    // DECSLPP: lines per page, as last asked for (the host keeps the window's size).
    vn = snprintf(val, sizeof(val), "%ut", t->decslpp ? (unsigned)t->decslpp : (unsigned)t->rows);
  } else if (is_request(d, n, "*|")) {
    vn = snprintf(val, sizeof(val), "%u*|", (unsigned)t->rows);  // DECSNLS: lines per screen
  } else if (is_request(d, n, "$|")) {
    vn = snprintf(val, sizeof(val), "%u$|", (unsigned)t->cols);  // DECSCPP: columns per page
  }
  char buf[300];
  int bn;
  if (vn < 0)
    bn = snprintf(buf, sizeof(buf), "\x1bP0$r\x1b\\");
  else
    bn = snprintf(buf, sizeof(buf), "\x1bP1$r%.*s\x1b\\", vn, val);
  term_reply(t, buf, (size_t)bn);
}
