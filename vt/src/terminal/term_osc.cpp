// term_osc.cpp: operating system commands (titles, working directory, clipboard, notifications,
// progress; colours are in term_colors.cpp) and device control strings (DECRQSS is answered in
// term_reports.cpp, XTGETTCAP here).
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

// Split at the first ';': returns the numeric prefix or -1.
static long osc_number(const uint8_t *d, size_t len, size_t *rest) {
  // On -1 the caller's rest is left untouched, so it keeps the value the caller gave it.
  size_t i = 0;
  long v = 0;
  while (i < len && d[i] >= '0' && d[i] <= '9' && i < 9) v = v * 10 + (d[i++] - '0');
  if (i == 0) return -1;
  // The loop stops after nine digits, so v stays at most 999999999 and fits a 32-bit long. A tenth
  // digit ends up here and is refused.
  if (i < len && d[i] != ';') return -1;
  *rest = i < len ? i + 1 : len;
  return v;
}

// Takes the text of OSC 0 and OSC 2. A title over TITLE_MAX bytes is cut, not refused, and the
// change is announced only after the new text is stored.
static void set_title(Terminal *t, const uint8_t *s, size_t n) {
  if (n > TITLE_MAX) n = TITLE_MAX;
  bytestr_set(&t->title, s, n);
  term_title_changed(t);
}

// Shared by OSC 7, OSC 9;9 and the CurrentDir form of OSC 1337. The bytes are stored as received,
// so a URI is not taken apart here.
static void set_pwd(Terminal *t, const uint8_t *s, size_t n) {
  if (n > PWD_MAX) n = PWD_MAX;
  bytestr_set(&t->pwd, s, n);
  if (t->cb.pwd_changed) ((GhosttyTerminalPwdChangedFn)t->cb.pwd_changed)(t, t->cb.userdata);
}

// The strings handed to the callback point into the sequence's own bytes, with a length and no
// terminating zero. Nothing is copied here.
static void notify(Terminal *t, const uint8_t *title, size_t tlen, const uint8_t *body, size_t blen) {
  if (!t->cb.desktop_notification) return;
  GhosttyTerminalDesktopNotification n;
  n.size = sizeof(n);
  // OSC 9 has no title and passes null. The callback then gets an empty string, not a null
  // pointer.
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
    // Leaving inside the loop keeps a long row of digits from overflowing the int.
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
      // Holding v at 1000 means the next digit makes it 10009 at most, however many digits follow.
      if (v > 1000) v = 1000;
    }
    // "1;250" reports 100, while "1;" has no digits and leaves value at -1.
    if (have) value = v > 100 ? 100 : v;
  }
  // State 1 without a number reports 0. States 2 to 4 keep -1 for no value, and state 0 drops even
  // a number that was given.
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

// s is "selectors;base64". Without a ';' the request is dropped.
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
  // A 'c' wins wherever it stands. Otherwise the last 'p' or 's' decides, so "ps" gives the
  // selection and "pc" the standard clipboard. An empty list or other letters leave the standard
  // one.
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
  // Four characters give three bytes, and the 4 extra cover an incomplete last group: 7 characters
  // need 5 bytes and get 7.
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
    // "QQ==" traced: two values of 16 make acc 1040 with 12 bits, and 1040 >> 4 gives 65, 'A'. The
    // 4 bits left over are dropped.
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
  // Data that decodes to nothing still reaches the callback, as a write with no contents.
  w.contents = olen ? &content : nullptr;
  w.contents_len = olen ? 1 : 0;
  w.name = GhosttyString{(const uint8_t *)"", 0};
  w.reply = clipboard_reply;
  ((GhosttyTerminalClipboardWriteFn)t->cb.clipboard_write)(t, t->cb.userdata, &w);
  // The decoded bytes live only until here, so the callback has to copy what it wants to keep.
  free(out);
}

void term_osc_dispatch(Terminal *t, const uint8_t *d, size_t len, bool bel) {
  if (!d) d = (const uint8_t *)"";
  size_t rest = 0;
  long num = osc_number(d, len, &rest);
  // When no number was found, rest is still 0 and num is -1, which falls to the default case.
  const uint8_t *s = d + rest;
  size_t n = len - rest;
  switch (num) {
  case 0:
  case 2:
    set_title(t, s, n);
    break;
  case 4:
  case 5:
    term_osc_palette(t, num == 5, s, n, bel);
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
      // Text that merely starts with a digit still notifies: "3 files" does, while "3" or "12;x"
      // was taken as a command above.
      notify(t, nullptr, 0, s, n);
    }
    break;
  case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
    term_osc_dynamic(t, (int)num, s, n, bel);
    break;
  case 52:
    clipboard(t, s, n);
    break;
  case 104:
  case 105:
    term_osc_palette_reset(t, num == 105, s, n);
    break;
  case 110: case 111: case 112: case 113: case 114: case 115: case 116: case 117: case 118: case 119:
    // The reset numbers lie 100 above the colours they reset, so 110 becomes 10.
    term_osc_dynamic_reset(t, (int)(num - 100));
    break;
  case 777:
    // Only the first ';' after "notify;" separates title from body, so the body may hold more of
    // them. Without one, all the text is the title.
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
    // Asking for more than 11 bytes means an empty path leaves the stored directory as it was.
    if (n > 11 && memcmp(s, "CurrentDir=", 11) == 0) set_pwd(t, s + 11, n - 11);
    break;
  default:
    break;  // hyperlinks (8), semantic prompts (133) and others are parsed and ignored
  }
}

// ---- DCS ---------------------------------------------------------------------------------------

static void xtgettcap(Terminal *t, const uint8_t *d, size_t n) {
  // Each name between semicolons gets its own reply, and empty data gets none.
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && d[j] != ';') j++;
    // Decode the hex name.
    char name[64];
    size_t nl = 0;
    // A name needs an even, nonzero number of hex digits and at most 63 decoded bytes: "544E"
    // becomes "TN". It gets no terminating zero, hence the comparisons by length below.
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
        // An empty name, or one that leaves no room in tmp for the zero, is answered as unknown.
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
      // The name goes back in the digits it came in, the value in hex: "436F" is answered with
      // "436F=323536". At most 126 digits of name and 318 of value fit well within buf.
      bn = snprintf(buf, sizeof(buf), "\x1bP1+r%.*s=", (int)(j - i), (const char *)d + i);
      for (const char *v = value; *v && bn < (int)sizeof(buf) - 8; v++)
        bn += snprintf(buf + bn, sizeof(buf) - (size_t)bn, "%02X", (unsigned char)*v);
      bn += snprintf(buf + bn, sizeof(buf) - (size_t)bn, "\x1b\\");
    } else {
      // An unknown name can be of any length, so its echo is cut to 128 bytes to keep bn within
      // buf.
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
    term_decrqss(t, data, len);
  else if (s->nintermediates == 1 && s->intermediates[0] == '+' && s->final == 'q' && !s->private_marker)
    xtgettcap(t, data, len);
}
