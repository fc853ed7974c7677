// term_csi.cpp: ESC and CSI sequences: cursor and editing commands, SGR, modes, reports.
#include "terminal/term_ops.h"
#include "ghostty/vt/terminal.h"

#include <stdio.h>

static inline int param(const ParserSeq *s, int i, int def) {
  if (i >= s->nparams || s->params[i] == 0) return def;
  return s->params[i];
}
static inline int param0(const ParserSeq *s, int i) { return i < s->nparams ? s->params[i] : 0; }

// ---- SGR ---------------------------------------------------------------------------------------

// Extended colour after 38/48/58 at index i; returns the colour and advances *i past it.
static uint32_t sgr_ext_color(const ParserSeq *s, int *i, bool *ok) {
  int k = *i;
  bool colon = (s->colon_mask >> k) & 1;  // 38:...
  *ok = false;
  if (k + 1 >= s->nparams) {
    *i = s->nparams;
    return 0;
  }
  int kind = s->params[k + 1];
  if (kind == 5) {
    if (k + 2 >= s->nparams) {
      *i = s->nparams;
      return 0;
    }
    *ok = true;
    *i = k + 2;
    return COLOR_TAG_PALETTE | (s->params[k + 2] & 0xFF);
  }
  if (kind == 2) {
    // Colon form may carry a colour-space id: 38:2:cs:r:g:b (6 values) or 38:2:r:g:b.
    int first = k + 2;
    if (colon) {
      int run = k + 1;
      while (run < s->nparams && ((s->colon_mask >> run) & 1)) run++;
      int count = run - k + 1;  // values in the colon group including 38
      if (count >= 6) first = k + 3;
      if (first + 2 > run) {
        *i = run;
        return 0;
      }
      *ok = true;
      *i = run;
    } else {
      if (k + 4 >= s->nparams) {
        *i = s->nparams;
        return 0;
      }
      *ok = true;
      *i = k + 4;
    }
    uint32_t r = s->params[first] > 255 ? 255 : s->params[first];
    uint32_t g = s->params[first + 1] > 255 ? 255 : s->params[first + 1];
    uint32_t b = s->params[first + 2] > 255 ? 255 : s->params[first + 2];
    return COLOR_TAG_RGB | (r << 16) | (g << 8) | b;
  }
  // Unknown kind: skip the colon group, or just the kind.
  int j = k + 1;
  while (j < s->nparams && ((s->colon_mask >> (j - 1)) & 1)) j++;
  *i = j - 1 > k ? j - 1 : k + 1;
  return 0;
}

static void term_sgr(Terminal *t, const ParserSeq *s) {
  Style *pen = &term_screen(t)->cursor.pen;
  if (s->nparams == 0) {
    *pen = Style{};
    return;
  }
  for (int i = 0; i < s->nparams; i++) {
    int p = s->params[i];
    bool has_sub = (s->colon_mask >> i) & 1;
    switch (p) {
    case 0:
      *pen = Style{};
      break;
    case 1:
      pen->flags |= SF_BOLD;
      break;
    case 2:
      pen->flags |= SF_FAINT;
      break;
    case 3:
      pen->flags |= SF_ITALIC;
      break;
    case 4:
      if (has_sub && i + 1 < s->nparams) {
        int k = s->params[i + 1];
        pen->underline = (uint8_t)(k <= 5 ? k : 1);
        i++;
        while (i < s->nparams && ((s->colon_mask >> i) & 1)) i++;  // ignore further sub-params
      } else {
        pen->underline = 1;
      }
      break;
    case 5:
    case 6:
      pen->flags |= SF_BLINK;
      break;
    case 7:
      pen->flags |= SF_INVERSE;
      break;
    case 8:
      pen->flags |= SF_INVISIBLE;
      break;
    case 9:
      pen->flags |= SF_STRIKE;
      break;
    case 21:
      pen->underline = 2;
      break;
    case 22:
      pen->flags &= (uint16_t) ~(SF_BOLD | SF_FAINT);
      break;
    case 23:
      pen->flags &= (uint16_t)~SF_ITALIC;
      break;
    case 24:
      pen->underline = 0;
      break;
    case 25:
      pen->flags &= (uint16_t)~SF_BLINK;
      break;
    case 27:
      pen->flags &= (uint16_t)~SF_INVERSE;
      break;
    case 28:
      pen->flags &= (uint16_t)~SF_INVISIBLE;
      break;
    case 29:
      pen->flags &= (uint16_t)~SF_STRIKE;
      break;
    case 38:
    case 48:
    case 58: {
      bool ok;
      uint32_t c = sgr_ext_color(s, &i, &ok);
      if (ok) {
        if (p == 38)
          pen->fg = c;
        else if (p == 48)
          pen->bg = c;
        else
          pen->ul = c;
      }
      break;
    }
    case 39:
      pen->fg = 0;
      break;
    case 49:
      pen->bg = 0;
      break;
    case 53:
      pen->flags |= SF_OVERLINE;
      break;
    case 55:
      pen->flags &= (uint16_t)~SF_OVERLINE;
      break;
    case 59:
      pen->ul = 0;
      break;
    default:
      if (p >= 30 && p <= 37)
        pen->fg = COLOR_TAG_PALETTE | (uint32_t)(p - 30);
      else if (p >= 40 && p <= 47)
        pen->bg = COLOR_TAG_PALETTE | (uint32_t)(p - 40);
      else if (p >= 90 && p <= 97)
        pen->fg = COLOR_TAG_PALETTE | (uint32_t)(p - 90 + 8);
      else if (p >= 100 && p <= 107)
        pen->bg = COLOR_TAG_PALETTE | (uint32_t)(p - 100 + 8);
      // Unknown attributes (and their colon sub-parameters) are ignored.
      while (has_sub && i + 1 < s->nparams && ((s->colon_mask >> i) & 1)) i++;
      break;
    }
  }
}

// ---- modes -------------------------------------------------------------------------------------

static void term_modes(Terminal *t, const ParserSeq *s, bool on) {
  bool ansi = s->private_marker == 0;
  for (int i = 0; i < s->nparams; i++) {
    int m = mode_lookup(s->params[i], ansi);
    if (m >= 0) term_set_mode(t, (ModeId)m, on);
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
  t->decscusr = (uint8_t)(p > 6 ? 0 : p);
  if (p < 0 || p > 6) return;
  t->cursor_shape = styles[p].shape;
  term_set_mode_bit(t, M_CURSOR_BLINK, styles[p].blink);
}

static void term_decstbm(Terminal *t, const ParserSeq *s) {
  int top = param(s, 0, 1);
  int bottom = param(s, 1, t->rows);
  if (bottom > t->rows) bottom = t->rows;
  if (top >= bottom) return;
  t->scroll_top = (uint16_t)(top - 1);
  t->scroll_bottom = (uint16_t)(bottom - 1);
  term_cursor_to(t, 0, 0);
}

// ---- CSI dispatch ------------------------------------------------------------------------------

void term_csi_dispatch(Terminal *t, const ParserSeq *s) {
  CursorState *c = &term_screen(t)->cursor;
  uint8_t inter = s->nintermediates ? s->intermediates[0] : 0;
  uint8_t pm = s->private_marker;
  if (s->nintermediates > 1) return;

  if (inter == 0 && pm == 0) {
    switch (s->final) {
    case '@':
      term_insert_chars(t, param(s, 0, 1));
      return;
    case 'A':
      term_cursor_up(t, param(s, 0, 1), true);
      return;
    case 'B':
      term_cursor_down(t, param(s, 0, 1), true);
      return;
    case 'C':
      term_cursor_right(t, param(s, 0, 1));
      return;
    case 'D':
      term_cursor_left(t, param(s, 0, 1));
      return;
    case 'E':
      term_cursor_down(t, param(s, 0, 1), true);
      term_carriage_return(t);
      return;
    case 'F':
      term_cursor_up(t, param(s, 0, 1), true);
      term_carriage_return(t);
      return;
    case 'G':
    case '`':
      term_cursor_set_x(t, param(s, 0, 1) - 1);
      return;
    case 'H':
    case 'f':
      term_cursor_to(t, param(s, 1, 1) - 1, param(s, 0, 1) - 1);
      return;
    case 'I':
      term_tab(t, param(s, 0, 1));
      return;
    case 'J':
      term_erase_display(t, param0(s, 0), false);
      return;
    case 'K':
      term_erase_line(t, param0(s, 0), false);
      return;
    case 'L':
      term_insert_lines(t, param(s, 0, 1));
      return;
    case 'M':
      term_delete_lines(t, param(s, 0, 1));
      return;
    case 'P':
      term_delete_chars(t, param(s, 0, 1));
      return;
    case 'S':
      term_scroll_up(t, param(s, 0, 1));
      return;
    case 'T':
      if (s->nparams <= 1) term_scroll_down(t, param(s, 0, 1));
      return;
    case 'X':
      term_erase_chars(t, param(s, 0, 1));
      return;
    case 'Z':
      term_back_tab(t, param(s, 0, 1));
      return;
    case 'a':
      term_cursor_right(t, param(s, 0, 1));
      return;
    case 'b':
      term_repeat_last(t, param(s, 0, 1));
      return;
    case 'c':
      if (param0(s, 0) == 0) term_device_attributes(t, 0);
      return;
    case 'd': {
      int y = param(s, 0, 1) - 1;
      int x = c->x;
      if (c->origin) {
        term_cursor_to(t, x, y);
      } else {
        if (y >= t->rows) y = t->rows - 1;
        c->y = (uint16_t)(y < 0 ? 0 : y);
        c->pending_wrap = false;
      }
      return;
    }
    case 'e':
      term_cursor_down(t, param(s, 0, 1), false);
      return;
    case 'g': {
      int p = param0(s, 0);
      if (p == 0) {
        if (c->x < t->cols) t->tabstops[c->x] = 0;
      } else if (p == 3) {
        memset(t->tabstops, 0, t->cols);
      }
      return;
    }
    case 'h':
      term_modes(t, s, true);
      return;
    case 'l':
      term_modes(t, s, false);
      return;
    case 'm':
      term_sgr(t, s);
      return;
    case 'n':
      term_dsr(t, s);
      return;
    case 'r':
      term_decstbm(t, s);
      return;
    case 's':
      term_save_cursor(t);
      return;
    case 't':
      term_window_ops(t, s);
      return;
    case 'u':
      term_restore_cursor(t);
      return;
    default:
      return;
    }
  }

  if (pm == '?' && inter == 0) {
    switch (s->final) {
    case 'h':
      term_modes(t, s, true);
      return;
    case 'l':
      term_modes(t, s, false);
      return;
    case 'J':
      term_erase_display(t, param0(s, 0), true);
      return;
    case 'K':
      term_erase_line(t, param0(s, 0), true);
      return;
    case 'n':
      term_dsr(t, s);
      return;
    case 's':
      term_xtsave(t, s);
      return;
    case 'r':
      term_xtrestore(t, s);
      return;
    default:
      return;  // kitty keyboard queries are not supported
    }
  }

  if (pm == '>' && inter == 0) {
    if (s->final == 'c' && param0(s, 0) == 0) {
      term_device_attributes(t, 1);
    } else if (s->final == 'q' && param0(s, 0) == 0) {
      const char *name = "velto-vt(0.1.0)";
      size_t len = strlen(name);
      GhosttyString custom = {nullptr, 0};
      if (t->cb.xtversion) custom = ((GhosttyTerminalXtversionFn)t->cb.xtversion)(t, t->cb.userdata);
      char buf[300];
      int n;
      if (custom.ptr && custom.len && custom.len < 256)
        n = snprintf(buf, sizeof(buf), "\x1bP>|%.*s\x1b\\", (int)custom.len, (const char *)custom.ptr);
      else
        n = snprintf(buf, sizeof(buf), "\x1bP>|%.*s\x1b\\", (int)len, name);
      term_reply(t, buf, (size_t)n);
    }
    return;
  }

  if (pm == '=' && inter == 0) {
    if (s->final == 'c' && param0(s, 0) == 0) term_device_attributes(t, 2);
    return;
  }

  if (inter == '$' && s->final == 'p' && (pm == 0 || pm == '?')) {
    term_decrqm(t, s);
    return;
  }
  if (inter == '"' && s->final == 'p' && pm == 0) {
    term_decscl(t, s);
    return;
  }
  if (inter == '$' && (s->final == '~' || s->final == '}') && pm == 0) {
    term_status_display(t, s);
    return;
  }
  if (inter == '!' && s->final == 'p' && pm == 0) {
    term_soft_reset(t);
    return;
  }
  if (inter == ' ' && s->final == 'q' && pm == 0) {
    term_decscusr(t, param0(s, 0));
    return;
  }
  if (inter == '"' && s->final == 'q' && pm == 0) {
    int p = param0(s, 0);
    c->protect = p == 1;
    return;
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
    case '=':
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
      term_select_c1(t, s->final == 'G');
      return;
    }
    if (i == '#' && s->final == '8') {
      term_decaln(t);
      return;
    }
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
      uint8_t cs = CHARSET_ASCII;
      if (s->final == '0')
        cs = CHARSET_DEC_SPECIAL;
      else if (s->final == 'A')
        cs = CHARSET_UK;
      c->charsets[slot] = cs;
    }
  }
}
