// term_colors.cpp: the OSC sequences that set, query and reset the palette (4, 104), the special
// colours (5, 105) and the dynamic colours (10..19, 110..119); the colour specifications they take
// are read in term_colorspec.cpp. A query ("?") is answered in the form that would set the colour,
// rgb:rrrr/gggg/bbbb, ended as the query was (BEL or ST).
#include "terminal/term_ops.h"

#include <stdio.h>

// ---- state -------------------------------------------------------------------------------------

void term_colors_reset(Terminal *t) {
  memcpy(t->palette, t->palette_default, sizeof(t->palette));
  memset(t->palette_overridden, 0, sizeof(t->palette_overridden));
  t->has_fg_override = t->has_bg_override = t->has_cursor_override = false;
  t->dynamic_set = 0;
  t->special_set = 0;
}

// Dynamic colours 13..19 (pointer, Tektronix and highlight colours) are kept for queries only;
// until set, each reads as the text colour it stands in for.
static Rgb dynamic_color(const Terminal *t, int which) {
  switch (which) {
  case 10:
    return term_effective_fg(t);
  case 11:
    return term_effective_bg(t);
  case 12:
    if (t->has_cursor_override) return t->cursor_override;
    if (t->has_cursor_default) return t->cursor_default;
    return term_effective_fg(t);
  default:
    break;
  }
  int k = which - 13;
  if ((t->dynamic_set >> k) & 1) return t->dynamic[k];
  // pointer fg, pointer bg, Tek fg, Tek bg, highlight bg, Tek cursor, highlight fg
  static const bool k_is_bg[DYNAMIC_EXTRA] = {false, true, false, true, false, false, true};
  return k_is_bg[k] ? term_effective_bg(t) : term_effective_fg(t);
}

static void set_dynamic_color(Terminal *t, int which, Rgb c) {
  switch (which) {
  case 10:
    t->fg_override = c;
    t->has_fg_override = true;
    break;
  case 11:
    t->bg_override = c;
    t->has_bg_override = true;
    break;
  case 12:
    t->cursor_override = c;
    t->has_cursor_override = true;
    break;
  default:
    t->dynamic[which - 13] = c;
    t->dynamic_set |= (uint8_t)(1u << (which - 13));
    return;  // nothing drawn changes
  }
  term_mark_full(t);
}

static void reset_dynamic_color(Terminal *t, int which) {
  switch (which) {
  case 10:
    t->has_fg_override = false;
    break;
  case 11:
    t->has_bg_override = false;
    break;
  case 12:
    t->has_cursor_override = false;
    break;
  default:
    t->dynamic_set &= (uint8_t) ~(1u << (which - 13));
    return;
  }
  term_mark_full(t);
}

static Rgb special_color(const Terminal *t, int k) {
  if ((t->special_set >> k) & 1) return t->special[k];
  return term_effective_fg(t);  // bold, underline, blink, reverse, italic: drawn in the text colour
}

// ---- replies -----------------------------------------------------------------------------------

// One reply: OSC <prefix> rgb:rrrr/gggg/bbbb, each channel widened to 16 bits as X11 does.
static void reply_color(Terminal *t, const char *prefix, Rgb c, bool bel) {
  char buf[96];
  int n = snprintf(buf, sizeof(buf), "\x1b]%srgb:%04x/%04x/%04x%s", prefix, c.r * 257, c.g * 257,
                   c.b * 257, bel ? "\a" : "\x1b\\");
  term_reply(t, buf, (size_t)n);
}

static bool is_query(const uint8_t *s, size_t n) { return n == 1 && s[0] == '?'; }

// A decimal field of at most 5 digits; false for anything else.
static bool field_number(const uint8_t *s, size_t n, int *out) {
  if (n == 0 || n > 5) return false;
  int v = 0;
  for (size_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Splits s at ';' into fields; returns the length of the field starting at *pos and moves *pos
// past its ';'. *pos == n + 1 marks the end.
static size_t next_field(const uint8_t *s, size_t n, size_t *pos, const uint8_t **field) {
  size_t i = *pos, j = i;
  while (j < n && s[j] != ';') j++;
  *field = s + i;
  *pos = j + 1;
  return j - i;
}

// ---- the controls ------------------------------------------------------------------------------

// OSC 4 ; c ; spec ; c ; spec ... (palette 0..255; 256..260 are the special colours of OSC 5)
// and OSC 5 ; c ; spec ... (special colours 0..4).
void term_osc_palette(Terminal *t, bool special, const uint8_t *s, size_t n, bool bel) {
  size_t pos = 0;
  int replies = 0;
  while (pos <= n) {
    const uint8_t *f, *spec;
    size_t fl = next_field(s, n, &pos, &f);
    if (pos > n) break;  // an index without a specification
    size_t sl = next_field(s, n, &pos, &spec);
    int idx;
    if (!field_number(f, fl, &idx)) continue;
    bool is_special = special || idx >= 256;
    int k = special ? idx : idx - 256;
    if (is_special && (k < 0 || k >= SPECIAL_COLORS)) continue;
    if (is_query(spec, sl)) {
      if (++replies > COLOR_REPLIES_MAX) continue;
      char prefix[32];
      snprintf(prefix, sizeof(prefix), "%d;%d;", special ? 5 : 4, idx);
      reply_color(t, prefix, is_special ? special_color(t, k) : t->palette[idx], bel);
      continue;
    }
    Rgb c;
    if (!color_parse_x11(spec, sl, &c)) continue;
    if (is_special) {
      t->special[k] = c;
      t->special_set |= (uint8_t)(1u << k);
    } else {
      t->palette[idx] = c;
      t->palette_overridden[idx >> 3] |= (uint8_t)(1u << (idx & 7));
      term_mark_full(t);
    }
  }
}

// OSC 104 ; c ; c ... and OSC 105 ; c ...: back to the defaults; no index resets them all. The
// palette's table as OSC 4 numbers it runs on past 255 into the special colours, so OSC 104
// without an index resets those too.
void term_osc_palette_reset(Terminal *t, bool special, const uint8_t *s, size_t n) {
  if (n == 0) {
    t->special_set = 0;
    if (!special) {
      memcpy(t->palette, t->palette_default, sizeof(t->palette));
      memset(t->palette_overridden, 0, sizeof(t->palette_overridden));
      term_mark_full(t);
    }
    return;
  }
  size_t pos = 0;
  while (pos <= n) {
    const uint8_t *f;
    size_t fl = next_field(s, n, &pos, &f);
    int idx;
    if (!field_number(f, fl, &idx)) continue;
    int k = special ? idx : idx - 256;
    if (special || idx >= 256) {
      if (k >= 0 && k < SPECIAL_COLORS) t->special_set &= (uint8_t) ~(1u << k);
    } else {
      term_reset_palette_entry(t, idx);
      term_mark_full(t);
    }
  }
}

// OSC 10..19 ; spec ; spec ...: each specification sets the next dynamic colour from `first` on.
void term_osc_dynamic(Terminal *t, int first, const uint8_t *s, size_t n, bool bel) {
  size_t pos = 0;
  for (int which = first; which <= 19 && pos <= n; which++) {
    const uint8_t *spec;
    size_t sl = next_field(s, n, &pos, &spec);
    if (is_query(spec, sl)) {
      char prefix[16];
      snprintf(prefix, sizeof(prefix), "%d;", which);
      reply_color(t, prefix, dynamic_color(t, which), bel);
      continue;
    }
    Rgb c;
    if (color_parse_x11(spec, sl, &c)) set_dynamic_color(t, which, c);
  }
}

// OSC 110..119: reset one dynamic colour (any parameters are ignored).
void term_osc_dynamic_reset(Terminal *t, int which) {
  if (which >= 10 && which <= 19) reset_dynamic_color(t, which);
}
