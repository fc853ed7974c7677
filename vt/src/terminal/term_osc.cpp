// term_osc.cpp: operating system commands (titles, working directory, colours, clipboard,
// notifications, progress) and device control strings (DECRQSS, XTGETTCAP).
#include "terminal/term_ops.h"
#include "ghostty/vt/terminal.h"

#include <stdio.h>
#include <stdlib.h>

// ---- helpers -----------------------------------------------------------------------------------

static int hexval(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool ieq(const uint8_t *a, size_t alen, const char *b) {
  size_t blen = strlen(b);
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; i++) {
    uint8_t x = a[i], y = (uint8_t)b[i];
    if (x >= 'A' && x <= 'Z') x = (uint8_t)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (uint8_t)(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Colour names in the forms XParseColor reads: rgb:r/g/b (1..4 hex digits each), #rgb forms, names.
static bool parse_color(const uint8_t *s, size_t n, Rgb *out) {
  if (n > 4 && ieq(s, 4, "rgb:")) {
    int vals[3];
    size_t i = 4;
    for (int k = 0; k < 3; k++) {
      int v = 0, digits = 0;
      while (i < n && s[i] != '/') {
        int h = hexval(s[i]);
        if (h < 0 || digits >= 4) return false;
        v = v * 16 + h;
        digits++;
        i++;
      }
      if (!digits) return false;
      int maxv = (1 << (4 * digits)) - 1;
      vals[k] = (v * 255 + maxv / 2) / maxv;
      if (k < 2) {
        if (i >= n || s[i] != '/') return false;
        i++;
      }
    }
    if (i != n) return false;
    *out = Rgb{(uint8_t)vals[0], (uint8_t)vals[1], (uint8_t)vals[2]};
    return true;
  }
  if (n > 1 && s[0] == '#') {
    size_t d = n - 1;
    if (d % 3 != 0 || d / 3 < 1 || d / 3 > 4) return false;
    size_t per = d / 3;
    int vals[3];
    for (int k = 0; k < 3; k++) {
      int v = 0;
      for (size_t j = 0; j < per; j++) {
        int h = hexval(s[1 + k * per + j]);
        if (h < 0) return false;
        v = v * 16 + h;
      }
      // #rgb means the high bits: scale by shifting into 8 bits.
      if (per == 1) v <<= 4;
      else if (per == 3) v >>= 4;
      else if (per == 4) v >>= 8;
      vals[k] = v;
    }
    *out = Rgb{(uint8_t)vals[0], (uint8_t)vals[1], (uint8_t)vals[2]};
    return true;
  }
  static const struct {
    const char *name;
    Rgb c;
  } names[] = {{"black", {0, 0, 0}},         {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
               {"green", {0, 255, 0}},       {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
               {"cyan", {0, 255, 255}},      {"magenta", {255, 0, 255}}, {"gray", {190, 190, 190}},
               {"grey", {190, 190, 190}},    {"orange", {255, 165, 0}},  {"purple", {160, 32, 240}},
               {"brown", {165, 42, 42}},     {"pink", {255, 192, 203}},  {"navy", {0, 0, 128}},
               {"darkgray", {169, 169, 169}}, {"lightgray", {211, 211, 211}}};
  for (const auto &e : names)
    if (ieq(s, n, e.name)) {
      *out = e.c;
      return true;
    }
  return false;
}

static void reply_color(Terminal *t, const char *prefix, Rgb c, bool bel) {
  char buf[80];
  int n = snprintf(buf, sizeof(buf), "\x1b]%srgb:%04x/%04x/%04x%s", prefix, c.r * 257, c.g * 257,
                   c.b * 257, bel ? "\a" : "\x1b\\");
  term_reply(t, buf, (size_t)n);
}

// Split at the first ';': returns the numeric prefix or -1.
static long osc_number(const uint8_t *d, size_t len, size_t *rest) {
  size_t i = 0;
  long v = 0;
  while (i < len && d[i] >= '0' && d[i] <= '9' && i < 9) v = v * 10 + (d[i++] - '0');
  if (i == 0) return -1;
  if (i < len && d[i] != ';') return -1;
  *rest = i < len ? i + 1 : len;
  return v;
}

static void set_title(Terminal *t, const uint8_t *s, size_t n) {
  if (n > TITLE_MAX) n = TITLE_MAX;
  bytestr_set(&t->title, s, n);
  term_title_changed(t);
}

static void set_pwd(Terminal *t, const uint8_t *s, size_t n) {
  if (n > PWD_MAX) n = PWD_MAX;
  bytestr_set(&t->pwd, s, n);
  if (t->cb.pwd_changed) ((GhosttyTerminalPwdChangedFn)t->cb.pwd_changed)(t, t->cb.userdata);
}

static void notify(Terminal *t, const uint8_t *title, size_t tlen, const uint8_t *body, size_t blen) {
  if (!t->cb.desktop_notification) return;
  GhosttyTerminalDesktopNotification n;
  n.size = sizeof(n);
  n.title = GhosttyString{title ? title : (const uint8_t *)"", tlen};
  n.body = GhosttyString{body ? body : (const uint8_t *)"", blen};
  ((GhosttyTerminalDesktopNotificationFn)t->cb.desktop_notification)(t, t->cb.userdata, &n);
}

static void progress(Terminal *t, const uint8_t *s, size_t n) {
  // s: "state[;value]"
  size_t i = 0;
  int state = 0, value = -1;
  bool have_state = false;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    state = state * 10 + (s[i++] - '0');
    have_state = true;
    if (state > 100) return;
  }
  if (!have_state || state > 4) return;
  if (i < n && s[i] == ';') {
    i++;
    int v = 0;
    bool have = false;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + (s[i++] - '0');
      have = true;
      if (v > 1000) v = 1000;
    }
    if (have) value = v > 100 ? 100 : v;
  }
  if (state == 1 && value < 0) value = 0;
  if (state == 0) value = -1;
  if (!t->cb.progress_report) return;
  GhosttyTerminalProgressReport r;
  r.size = sizeof(r);
  r.state = (GhosttyTerminalProgressState)state;
  r.progress = (int8_t)value;
  ((GhosttyTerminalProgressReportFn)t->cb.progress_report)(t, t->cb.userdata, &r);
}

static void clipboard_reply(const GhosttyClipboardWrite *w, const GhosttyClipboardWriteReply *r) {
  (void)w;
  (void)r;  // OSC 52 has no acknowledgement
}

static void clipboard(Terminal *t, const uint8_t *s, size_t n) {
  size_t semi = 0;
  while (semi < n && s[semi] != ';') semi++;
  if (semi >= n) return;
  const uint8_t *sel = s;
  size_t sel_len = semi;
  const uint8_t *data = s + semi + 1;
  size_t dlen = n - semi - 1;
  if (dlen == 1 && data[0] == '?') return;  // clipboard reads are never answered
  if (!t->cb.clipboard_write) return;
  GhosttyClipboardLocation loc = GHOSTTY_CLIPBOARD_LOCATION_STANDARD;
  for (size_t i = 0; i < sel_len; i++) {
    if (sel[i] == 'c') {
      loc = GHOSTTY_CLIPBOARD_LOCATION_STANDARD;
      break;
    }
    if (sel[i] == 'p') loc = GHOSTTY_CLIPBOARD_LOCATION_PRIMARY;
    if (sel[i] == 's') loc = GHOSTTY_CLIPBOARD_LOCATION_SELECTION;
  }
  // Base64 decode; characters outside the alphabet end the data.
  uint8_t *out = (uint8_t *)malloc(dlen / 4 * 3 + 4);
  if (!out) return;
  size_t olen = 0;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < dlen; i++) {
    uint8_t c = data[i];
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' || c == '\r' || c == '\n') continue;
    else break;
    acc = (acc << 6) | (uint32_t)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[olen++] = (uint8_t)(acc >> bits);
    }
  }
  static const char mime[] = "text/plain;charset=utf-8";
  GhosttyClipboardContent content;
  content.mime = GhosttyString{(const uint8_t *)mime, sizeof(mime) - 1};
  content.data = GhosttyString{out, olen};
  GhosttyClipboardWrite w;
  memset(&w, 0, sizeof(w));
  w.size = sizeof(w);
  w.location = loc;
  w.contents = olen ? &content : nullptr;
  w.contents_len = olen ? 1 : 0;
  w.name = GhosttyString{(const uint8_t *)"", 0};
  w.reply = clipboard_reply;
  ((GhosttyTerminalClipboardWriteFn)t->cb.clipboard_write)(t, t->cb.userdata, &w);
  free(out);
}

// OSC 10/11/12 (and their continuation: "10;fg;bg;cursor").
static void dynamic_colors(Terminal *t, long first, const uint8_t *s, size_t n, bool bel) {
  long which = first;
  size_t i = 0;
  while (i <= n && which <= 12) {
    size_t j = i;
    while (j < n && s[j] != ';') j++;
    const uint8_t *spec = s + i;
    size_t slen = j - i;
    if (slen == 1 && spec[0] == '?') {
      char prefix[24];
      snprintf(prefix, sizeof(prefix), "%ld;", which);
      Rgb c = which == 10 ? term_effective_fg(t)
                          : which == 11 ? term_effective_bg(t)
                                        : (t->has_cursor_override ? t->cursor_override
                                                                  : t->has_cursor_default ? t->cursor_default
                                                                                          : term_effective_fg(t));
      reply_color(t, prefix, c, bel);
    } else {
      Rgb c;
      if (parse_color(spec, slen, &c)) {
        if (which == 10) {
          t->fg_override = c;
          t->has_fg_override = true;
        } else if (which == 11) {
          t->bg_override = c;
          t->has_bg_override = true;
        } else {
          t->cursor_override = c;
          t->has_cursor_override = true;
        }
        term_mark_full(t);
      }
    }
    if (j >= n) break;
    i = j + 1;
    which++;
  }
}

static void palette_op(Terminal *t, const uint8_t *s, size_t n, bool bel) {
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && s[j] != ';') j++;
    long idx = 0;
    bool ok = j > i;
    for (size_t k = i; k < j; k++) {
      if (s[k] < '0' || s[k] > '9') ok = false;
      else if (idx < 1000) idx = idx * 10 + (s[k] - '0');
    }
    if (j >= n) break;
    size_t a = j + 1, b = a;
    while (b < n && s[b] != ';') b++;
    if (ok && idx <= 255) {
      if (b - a == 1 && s[a] == '?') {
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "4;%ld;", idx);
        reply_color(t, prefix, t->palette[idx], bel);
      } else {
        Rgb c;
        if (parse_color(s + a, b - a, &c)) {
          t->palette[idx] = c;
          t->palette_overridden[idx >> 3] |= (uint8_t)(1u << (idx & 7));
          term_mark_full(t);
        }
      }
    }
    i = b + 1;
  }
}

void term_osc_dispatch(Terminal *t, const uint8_t *d, size_t len, bool bel) {
  if (!d) d = (const uint8_t *)"";
  size_t rest = 0;
  long num = osc_number(d, len, &rest);
  const uint8_t *s = d + rest;
  size_t n = len - rest;
  switch (num) {
  case 0:
  case 2:
    set_title(t, s, n);
    break;
  case 4:
    palette_op(t, s, n, bel);
    break;
  case 7:
    set_pwd(t, s, n);
    break;
  case 9:
    if (n >= 2 && s[0] == '4' && s[1] == ';') {
      progress(t, s + 2, n - 2);
    } else if (n >= 2 && s[0] == '9' && s[1] == ';') {
      set_pwd(t, s + 2, n - 2);
    } else if (n >= 1 && s[0] >= '1' && s[0] <= '9' && (n == 1 || s[1] == ';' || (s[1] >= '0' && s[1] <= '9' && (n == 2 || s[2] == ';')))) {
      // Other ConEmu commands (sleep, message box, tab title, ...) are ignored.
    } else {
      notify(t, nullptr, 0, s, n);
    }
    break;
  case 10:
  case 11:
  case 12:
    dynamic_colors(t, num, s, n, bel);
    break;
  case 52:
    clipboard(t, s, n);
    break;
  case 104:
    if (n == 0) {
      memcpy(t->palette, t->palette_default, sizeof(t->palette));
      memset(t->palette_overridden, 0, sizeof(t->palette_overridden));
    } else {
      size_t i = 0;
      while (i < n) {
        long idx = 0;
        bool ok = false;
        while (i < n && s[i] != ';') {
          if (s[i] >= '0' && s[i] <= '9' && idx < 1000) {
            idx = idx * 10 + (s[i] - '0');
            ok = true;
          }
          i++;
        }
        if (ok) term_reset_palette_entry(t, (int)idx);
        i++;
      }
    }
    term_mark_full(t);
    break;
  case 110:
    t->has_fg_override = false;
    term_mark_full(t);
    break;
  case 111:
    t->has_bg_override = false;
    term_mark_full(t);
    break;
  case 112:
    t->has_cursor_override = false;
    term_mark_full(t);
    break;
  case 777:
    if (n >= 7 && memcmp(s, "notify;", 7) == 0) {
      const uint8_t *title = s + 7;
      size_t rem = n - 7, k = 0;
      while (k < rem && title[k] != ';') k++;
      if (k < rem)
        notify(t, title, k, title + k + 1, rem - k - 1);
      else
        notify(t, title, k, nullptr, 0);
    }
    break;
  case 1337:
    if (n > 11 && memcmp(s, "CurrentDir=", 11) == 0) set_pwd(t, s + 11, n - 11);
    break;
  default:
    break;  // hyperlinks (8), semantic prompts (133) and others are parsed and ignored
  }
}

// ---- DCS ---------------------------------------------------------------------------------------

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

static void decrqss(Terminal *t, const uint8_t *d, size_t n) {
  char val[256];
  int vn = -1;
  if (n == 1 && d[0] == 'm') {
    vn = sgr_string(t, val, sizeof(val) - 2);
    val[vn++] = 'm';
  } else if (n == 1 && d[0] == 'r') {
    vn = snprintf(val, sizeof(val), "%u;%ur", t->scroll_top + 1, t->scroll_bottom + 1);
  } else if (n == 2 && d[0] == ' ' && d[1] == 'q') {
    int p = t->decscusr;
    if (p == 0) p = 1;
    vn = snprintf(val, sizeof(val), "%d q", p);
  } else if (n == 2 && d[0] == '"' && d[1] == 'q') {
    vn = snprintf(val, sizeof(val), "%d\"q", term_screen(t)->cursor.protect ? 1 : 0);
  } else if (n == 2 && d[0] == '"' && d[1] == 'p') {
    vn = snprintf(val, sizeof(val), "62;1\"p");
  }
  char buf[300];
  int bn;
  if (vn < 0)
    bn = snprintf(buf, sizeof(buf), "\x1bP0$r\x1b\\");
  else
    bn = snprintf(buf, sizeof(buf), "\x1bP1$r%.*s\x1b\\", vn, val);
  term_reply(t, buf, (size_t)bn);
}

static void xtgettcap(Terminal *t, const uint8_t *d, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && d[j] != ';') j++;
    // Decode the hex name.
    char name[64];
    size_t nl = 0;
    bool ok = (j - i) % 2 == 0 && j > i && (j - i) / 2 < sizeof(name);
    for (size_t k = i; ok && k + 1 < j + 1 && k < j; k += 2) {
      int hi = hexval(d[k]), lo = hexval(d[k + 1]);
      if (hi < 0 || lo < 0) ok = false;
      else name[nl++] = (char)(hi * 16 + lo);
    }
    const char *value = nullptr;
    char tmp[160];
    if (ok) {
      if (nl == 2 && memcmp(name, "TN", 2) == 0) {
        if (t->terminfo.len && t->terminfo.len < sizeof(tmp)) {
          memcpy(tmp, t->terminfo.data, t->terminfo.len);
          tmp[t->terminfo.len] = 0;
          value = tmp;
        }
      } else if ((nl == 2 && memcmp(name, "Co", 2) == 0) || (nl == 6 && memcmp(name, "colors", 6) == 0)) {
        value = "256";
      }
    }
    char buf[600];
    int bn;
    if (value) {
      bn = snprintf(buf, sizeof(buf), "\x1bP1+r%.*s=", (int)(j - i), (const char *)d + i);
      for (const char *v = value; *v && bn < (int)sizeof(buf) - 8; v++)
        bn += snprintf(buf + bn, sizeof(buf) - (size_t)bn, "%02X", (unsigned char)*v);
      bn += snprintf(buf + bn, sizeof(buf) - (size_t)bn, "\x1b\\");
    } else {
      size_t show = j - i > 128 ? 128 : j - i;
      bn = snprintf(buf, sizeof(buf), "\x1bP0+r%.*s\x1b\\", (int)show, (const char *)d + i);
    }
    term_reply(t, buf, (size_t)bn);
    i = j + 1;
  }
}

void term_dcs_dispatch(Terminal *t, const ParserSeq *s, const uint8_t *data, size_t len) {
  if (!data) data = (const uint8_t *)"";
  if (s->nintermediates == 1 && s->intermediates[0] == '$' && s->final == 'q' && !s->private_marker)
    decrqss(t, data, len);
  else if (s->nintermediates == 1 && s->intermediates[0] == '+' && s->final == 'q' && !s->private_marker)
    xtgettcap(t, data, len);
}
