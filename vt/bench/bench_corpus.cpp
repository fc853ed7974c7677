// bench_corpus.cpp: the generators behind bench_corpus.h.
#include "bench_corpus.h"

#include <stdio.h>

namespace {

// Makes synthetic terminal output out of random draws, for feeding to terminal emulators.
// bench_corpus seeds one Rng and calls the unit generator for the requested kind until the string
// is long enough; size is tested only between units, so no sequence or character is cut in the
// middle. The units share that Rng by reference, so one extra draw shifts all later output.
// Terminal state set by one unit, such as a colour or scroll region, carries into the next.
struct Rng {
  uint64_t s;
  // Xorshift step on 64 bits of state, returning 32 of its middle bits. State 0 maps to itself and
  // would give only zeros.
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 11);
  }
  // Gives 0 to n - 1; for n = 0 it returns 0 without advancing the state. unit_editing relies on
  // that when rows is 1.
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

void put_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

// Formats with fewer than three conversions ignore the spare arguments. snprintf reports the
// untruncated length and that is the count appended, so an expansion must stay under 64
// characters; the longest in use, the hyperlink, takes 37.
void appendf(std::string &out, const char *fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, fmt, a, b, c);
  if (n > 0) out.append(buf, (size_t)n);
}

void words(Rng &r, std::string &out, int chars) {
  static const char kLetters[] = "etaoinshrdlucmfwypvbgkjqxz";
  int n = 0;
  while (n < chars) {
    int len = 1 + (int)r.below(9);
    for (int i = 0; i < len && n < chars; i++, n++) out += kLetters[r.below(26) % 26];
    if (n < chars) {
      out += ' ';
      n++;
    }
  }
}

// A log-like line: mostly shorter than the screen, sometimes wrapping.
void unit_plain(Rng &r, std::string &out, int cols) {
  // At 120 columns this draws 0 to 179 characters, so roughly a third of the lines wrap and some
  // are empty.
  int chars = (int)r.below((uint32_t)cols + cols / 2);
  words(r, out, chars);
  out += "\r\n";
}

void sgr_colour(Rng &r, std::string &out) {
  switch (r.below(8)) {
  case 0: out += "\x1b[0m"; break;
  case 1: appendf(out, "\x1b[38;5;%um", r.below(256)); break;
  case 2: appendf(out, "\x1b[48;5;%um", r.below(256)); break;
  case 3: appendf(out, "\x1b[38;2;%u;%u;%um", r.below(256), r.below(256), r.below(256)); break;
  case 4: appendf(out, "\x1b[48;2;%u;%u;%um", r.below(256), r.below(256), r.below(256)); break;
  case 5: appendf(out, "\x1b[%u;%um", 1 + r.below(9), 30 + r.below(8)); break;
  case 6: appendf(out, "\x1b[%um", 90 + r.below(8)); break;
  default: appendf(out, "\x1b[4:%u;58;5;%um", r.below(4), r.below(256)); break;
  }
}

// A positioned run of styled text, as a full-screen program redraws.
void unit_sgr(Rng &r, std::string &out, int cols, int rows) {
  appendf(out, "\x1b[%u;%uH", 1 + r.below((uint32_t)rows), 1 + r.below((uint32_t)cols));
  int runs = 1 + (int)r.below(4);
  for (int i = 0; i < runs; i++) {
    sgr_colour(r, out);
    words(r, out, 1 + (int)r.below(12));
  }
}

// unit_unicode indexes these two tables with literal sizes, 10 and 8, which must change along with
// the entries.
const uint32_t kCjk[] = {0x4E2D, 0x6587, 0x5B57, 0x65E5, 0x672C, 0x8A9E, 0xD55C, 0xAE00, 0x3042, 0x30AB};
const uint32_t kEmoji[] = {0x1F600, 0x1F680, 0x1F44D, 0x2764, 0x1F525, 0x2705, 0x1F389, 0x1F914};

// A line of mixed scripts.
void unit_unicode(Rng &r, std::string &out, int cols) {
  // Counts estimated cells, not bytes. The last item may pass the target, by 5 at most, when a
  // 6-cell word starts one cell short.
  int width = 0;
  int target = (int)r.below((uint32_t)cols);
  while (width < target) {
    switch (r.below(8)) {
    case 0:
    case 1:
      put_utf8(out, kCjk[r.below(10)]);
      width += 2;
      break;
    case 2: // accented letters: precomposed and combining
      put_utf8(out, 0xE9);
      out += 'e';
      put_utf8(out, 0x301);
      put_utf8(out, 0x323);
      width += 2;
      break;
    case 3:
      put_utf8(out, kEmoji[r.below(8)]);
      if (r.below(2)) put_utf8(out, 0xFE0F);
      width += 2;
      break;
    case 4: // family ZWJ sequence
      put_utf8(out, 0x1F468);
      put_utf8(out, 0x200D);
      put_utf8(out, 0x1F469);
      put_utf8(out, 0x200D);
      put_utf8(out, 0x1F467);
      width += 2;
      break;
    case 5: // flag
      put_utf8(out, 0x1F1E6 + r.below(26));
      put_utf8(out, 0x1F1E6 + r.below(26));
      width += 2;
      break;
    case 6: // skin tone
      put_utf8(out, 0x1F44B);
      put_utf8(out, 0x1F3FB + r.below(5));
      width += 2;
      break;
    default: // Greek and Cyrillic words
      for (int i = 0; i < 5; i++) put_utf8(out, (r.below(2) ? 0x3B1 : 0x430) + r.below(20));
      out += ' ';
      width += 6;
      break;
    }
  }
  out += "\r\n";
}

// Cursor motion and editing inside a scroll region, like vim or tmux redrawing.
void unit_editing(Rng &r, std::string &out, int cols, int rows) {
  switch (r.below(12)) {
  case 0: {
    // At 40 rows top is 1 to 20 and bottom runs from top + 1 to 40, so the region has at least two
    // rows. It stays in force for later units.
    unsigned top = 1 + r.below((uint32_t)rows / 2);
    appendf(out, "\x1b[%u;%ur", top, top + 1 + r.below((uint32_t)rows - top));
    break;
  }
  case 1: appendf(out, "\x1b[%uA\x1b[%uC", 1 + r.below(5), 1 + r.below(10)); break;
  case 2: appendf(out, "\x1b[%uB\x1b[%uD", 1 + r.below(5), 1 + r.below(10)); break;
  case 3: appendf(out, "\x1b[%uL", 1 + r.below(3)); break;
  case 4: appendf(out, "\x1b[%uM", 1 + r.below(3)); break;
  case 5: appendf(out, "\x1b[%u@", 1 + r.below(8)); break;
  case 6: appendf(out, "\x1b[%uP", 1 + r.below(8)); break;
  case 7: appendf(out, "\x1b[%uK", r.below(3)); break;
  case 8: appendf(out, "\x1b[%uS\x1b[%uT", 1 + r.below(2), 1 + r.below(2)); break;
  // The second literal is split since D is a hex digit and would be read as part of the escape; M
  // is not.
  case 9: out += r.below(2) ? "\x1bM" : "\x1b" "D"; break;
  case 10: appendf(out, "\x1b[%u;%uH", 1 + r.below((uint32_t)rows), 1 + r.below((uint32_t)cols)); break;
  default: break;
  }
  words(r, out, 4 + (int)r.below(30));
  if (r.below(4) == 0) out += "\r\n";
}

// A screen-wide line of clusters: every cell (every wide pair for the emoji) holds one.
// One line of output dressed in sequences that miss the write loop's fast paths (strings ended by
// ST, escape sequences, a CSI with a control inside).
void unit_escapes(Rng &r, std::string &out, int cols, int rows) {
  appendf(out, "\x1b]0;build step %u\x1b\\", r.below(1000));
  // Saves the cursor so that the box edge drawn elsewhere, in the line-drawing charset, leaves the
  // line's own position unchanged; ESC 8 below restores it.
  out += "\x1b" "7";
  appendf(out, "\x1b[%u;%uH", 1 + r.below((unsigned)rows), 1 + r.below((unsigned)cols / 2));
  out += "\x1b(0lqqqk\x1b(B\x1b" "8";
  appendf(out, "\x1b]8;;https://example.com/item/%u\x1b\\", r.below(100000));
  words(r, out, 12);
  out += "\x1b]8;;\x1b\\ ";
  if (r.below(4) == 0) out += "\x1b_Gf=100,a=q;AAAA\x1b\\";
  if (r.below(4) == 0) out += "\x1bP$qm\x1b\\";
  // A carriage return inside the sequence is executed at once and the sequence then goes on,
  // moving the cursor to the top left.
  if (r.below(4) == 0) out += "\x1b[1\r;1H";
  words(r, out, cols / 3);
  out += "\r\n";
}

// Uses no Rng, so the seed has no effect. A combining cell is 1 + 23 * 2 = 47 bytes; a family is
// four 4-byte emoji and three 3-byte joiners, 25 bytes for two cells. With odd cols the last
// column stays empty.
void unit_clusters(std::string &out, int kind, int cols) {
  if (kind == BENCH_COMBINING) {
    for (int x = 0; x < cols; x++) {
      out += 'e';
      for (int k = 0; k < 23; k++) put_utf8(out, 0x301);
    }
  } else {
    for (int x = 0; x + 2 <= cols; x += 2) {
      put_utf8(out, 0x1F468);
      put_utf8(out, 0x200D);
      put_utf8(out, 0x1F469);
      put_utf8(out, 0x200D);
      put_utf8(out, 0x1F467);
      put_utf8(out, 0x200D);
      put_utf8(out, 0x1F466);
    }
  }
  out += "\r\n";
}

} // namespace

// The names follow the order of BenchKind; a value out of range gives "file".
const char *bench_kind_name(int kind) {
  static const char *kNames[] = {"plain", "sgr-alt", "unicode", "editing", "mix", "combining", "zwj-family",
                                "escapes"};
  return kind >= 0 && kind < BENCH_KIND_COUNT ? kNames[kind] : "file";
}

std::string bench_corpus(int kind, size_t bytes, int cols, int rows, uint64_t seed) {
  Rng r{seed * 2654435761u + 0x9E3779B97F4A7C15ull + (uint64_t)kind};
  std::string out;
  out.reserve(bytes + 4096);
  if (kind == BENCH_SGR) out += "\x1b[?1049h";
  bool alt = false;
  while (out.size() < bytes) {
    switch (kind) {
    case BENCH_PLAIN: unit_plain(r, out, cols); break;
    case BENCH_SGR: unit_sgr(r, out, cols, rows); break;
    case BENCH_UNICODE: unit_unicode(r, out, cols); break;
    case BENCH_EDITING: unit_editing(r, out, cols, rows); break;
    case BENCH_COMBINING:
    case BENCH_ZWJ: unit_clusters(out, kind, cols); break;
    case BENCH_ESCAPES: unit_escapes(r, out, cols, rows); break;
    default: {
      // A TUI session: bursts of each kind, sometimes on the alternate screen.
      int pick = (int)r.below(5);
      if (pick == 4) {
        out += alt ? "\x1b[?1049l\x1b[r" : "\x1b[?1049h\x1b[H\x1b[2J";
        alt = !alt;
        break;
      }
      for (int i = 0; i < 20; i++) {
        if (pick == 0) unit_plain(r, out, cols);
        else if (pick == 1) unit_sgr(r, out, cols, rows);
        else if (pick == 2) unit_unicode(r, out, cols);
        else unit_editing(r, out, cols, rows);
      }
      break;
    }
    }
  }
  // vt_throughput writes the same bytes repeatedly into one terminal, so the stream must end on
  // the primary screen with default style and full scroll region.
  if (kind == BENCH_SGR || alt) out += "\x1b[?1049l";
  out += "\x1b[0m\x1b[r";
  return out;
}
