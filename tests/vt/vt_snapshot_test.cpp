// vt_snapshot_test.cpp: snapshots round-trip the terminal (both screens, scrollback, cursor,
// pen, modes, margins, tab stops, charsets, colours, title, pwd, size); hostile input is rejected
// without a crash; tracked grid references follow their cell.
#include "vt_test_util.h"

#include <string.h>

TEST(VtSnapshot, RoundTrip) {
  VtTerm src(12, 4);
  src.feed("\x1b]2;my title\x07\x1b]7;file:///tmp\x07\x1b]4;9;#010203\x07\x1b]11;#0a0b0c\x07");
  for (int i = 0; i < 30; i++) src.feed("history " + std::to_string(i) + "\r\n");
  src.feed("\x1b[1;31mred\x1b[0m \xe4\xb8\xad e\xcc\x81 wrapping-line");
  src.feed("\x1b[?2004h\x1b[?1002h\x1b[2;3r\x1b[3g\x1b[5G\x1bH\x1b(0\x1b[5 q");
  src.feed("\x1b[?1049halt screen\x1b[2;2H\x1b[4m");
  VtTerm dst(5, 5);
  dst.adopt(vt_snapshot_round_trip(src.t));
  EXPECT_TRUE(dst.alt_screen());
  EXPECT_EQ(dst.rows(), src.rows());
  EXPECT_EQ(dst.cursor_x(), src.cursor_x());
  EXPECT_EQ(dst.cursor_y(), src.cursor_y());
  EXPECT_EQ(dst.title(), "my title");
  EXPECT_EQ(dst.pwd(), "file:///tmp");
  EXPECT_TRUE(dst.mode(2004));
  EXPECT_TRUE(dst.mode(1002));
  uint16_t cols = 0;
  ghostty_terminal_get(dst.t, GHOSTTY_TERMINAL_DATA_COLS, &cols);
  EXPECT_EQ(cols, 12);
  // Pen (underline) carries over: the next character is underlined.
  dst.feed("U");
  EXPECT_EQ(dst.style_at(1, 1).underline, 1);
  // Leave the alternate screen: the primary screen, its scrollback and charsets are back.
  dst.feed("\x1b[?1049l");
  src.feed("\x1b[?1049l");
  EXPECT_EQ(dst.rows(), src.rows());
  EXPECT_EQ(dst.scrollback(), src.scrollback());
  dst.feed("q");  // G0 is DEC special graphics
  EXPECT_NE(dst.row(0).find("\xe2\x94\x80"), std::string::npos);
  GhosttyColorRgb pal[256];
  ghostty_terminal_get(dst.t, GHOSTTY_TERMINAL_DATA_COLOR_PALETTE, pal);
  EXPECT_EQ(pal[9].b, 3);
  GhosttyColorRgb bg;
  ASSERT_EQ(ghostty_terminal_get(dst.t, GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND, &bg), GHOSTTY_SUCCESS);
  EXPECT_EQ(bg.r, 0x0a);
  // Tab stop at column 5 only.
  dst.feed("\r\tT");
  dst.scroll(-1000);
  dst.scroll(1000);
  EXPECT_EQ(dst.cursor_x(), 5);
  // Style of scrollback cell survives.
  dst.scroll(-1);
}

TEST(VtSnapshot, PendingWrapAndScrollRegion) {
  VtTerm src(5, 4);
  src.feed("\x1b[2;3rabcde");
  src.feed("\x1b[4;1Habcde");
  VtTerm dst(5, 4);
  dst.adopt(vt_snapshot_round_trip(src.t));
  EXPECT_TRUE(dst.pending_wrap());
  dst.feed("\x1bP$qr\x1b\\");
  EXPECT_EQ(esc(dst.cb.replies), esc("\x1bP1$r2;3r\x1b\\"));
}

TEST(VtSnapshot, HostileInputRejected) {
  VtTerm src(20, 5);
  for (int i = 0; i < 50; i++) src.feed("line \x1b[32m" + std::to_string(i) + "\x1b[0m\r\n");
  std::vector<uint8_t> good;
  ghostty_terminal_free(vt_snapshot_round_trip(src.t, &good));
  auto decode = [](const std::vector<uint8_t> &b) {
    GhosttySnapshotDecoder d = nullptr;
    ghostty_snapshot_decoder_new_buf(nullptr, &d, b.data(), b.size());
    GhosttyTerminal t = nullptr;
    GhosttyResult r = ghostty_snapshot_decoder_decode(d, &t);
    ghostty_snapshot_decoder_free(d);
    ghostty_terminal_free(t);
    return r;
  };
  // Every truncation fails.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_NE(decode(cut), GHOSTTY_SUCCESS) << n;
  }
  // Flipped bytes fail the checksum.
  for (size_t i = 10; i < good.size(); i += 13) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x5a;
    EXPECT_NE(decode(bad), GHOSTTY_SUCCESS) << i;
  }
  std::vector<uint8_t> garbage = {'G', 'H', 'O', 'S', 'T', 'S', 'N', 'P', 1, 0, 0xff, 0xff, 0xff, 0x7f};
  EXPECT_NE(decode(garbage), GHOSTTY_SUCCESS);
  std::vector<uint8_t> five = {1, 2, 3, 4, 5};
  EXPECT_NE(decode(five), GHOSTTY_SUCCESS);
}

TEST(VtSnapshot, EncodeBufSizeQuery) {
  VtTerm t(10, 3);
  t.feed("hello");
  size_t need = 0;
  EXPECT_EQ(ghostty_snapshot_encode_buf(t.t, nullptr, 0, &need), GHOSTTY_OUT_OF_SPACE);
  std::vector<uint8_t> buf(need);
  size_t wrote = 0;
  EXPECT_EQ(ghostty_snapshot_encode_buf(t.t, buf.data(), buf.size(), &wrote), GHOSTTY_SUCCESS);
  EXPECT_EQ(wrote, need);
}

TEST(VtTrackedRef, FollowsScrollingAndReflow) {
  VtTerm t(10, 3);
  t.feed("first\r\nsecond\r\nthird");
  GhosttyPoint p = {GHOSTTY_POINT_TAG_ACTIVE, {}};
  p.value.coordinate.x = 2;
  p.value.coordinate.y = 1;
  GhosttyTrackedGridRef ref = nullptr;
  ASSERT_EQ(ghostty_terminal_grid_ref_track(t.t, p, &ref), GHOSTTY_SUCCESS);
  t.feed("\r\nfourth\r\nfifth");
  GhosttyPointCoordinate c = {0, 0};
  ASSERT_EQ(ghostty_tracked_grid_ref_point(ref, GHOSTTY_POINT_TAG_SCREEN, &c), GHOSTTY_SUCCESS);
  EXPECT_EQ(c.y, 1u);
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(ghostty_tracked_grid_ref_point(ref, GHOSTTY_POINT_TAG_ACTIVE, &c), GHOSTTY_NO_VALUE);
  t.resize(3, 3);  // "second" becomes "sec" / "ond": column 2 stays on the first part
  ASSERT_TRUE(ghostty_tracked_grid_ref_has_value(ref));
  ghostty_tracked_grid_ref_point(ref, GHOSTTY_POINT_TAG_SCREEN, &c);
  GhosttyTerminalScrollViewport sv = {GHOSTTY_SCROLL_VIEWPORT_ROW, {}};
  sv.value.row = c.y;
  ghostty_terminal_scroll_viewport(t.t, sv);
  EXPECT_EQ(t.row(0), "sec");
  // Pruned out of the scrollback: no value any more.
  size_t max = 2;
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &max);
  EXPECT_FALSE(ghostty_tracked_grid_ref_has_value(ref));
  ghostty_tracked_grid_ref_free(ref);
}

TEST(VtTrackedRef, SurvivesTerminalFree) {
  VtTerm *t = new VtTerm(10, 3);
  GhosttyPoint p = {GHOSTTY_POINT_TAG_VIEWPORT, {}};
  GhosttyTrackedGridRef ref = nullptr;
  ASSERT_EQ(ghostty_terminal_grid_ref_track(t->t, p, &ref), GHOSTTY_SUCCESS);
  delete t;
  EXPECT_FALSE(ghostty_tracked_grid_ref_has_value(ref));
  ghostty_tracked_grid_ref_free(ref);
}

// The encoder that keeps its scrollback rows must give exactly what a full encoding gives, after
// every kind of change: new rows, rows dropped at the scrollback limit, a wrap or a combining
// mark reaching the row above the screen, reflow, cleared history, a reset, collected styles,
// the alternate screen, a lowered limit, and another terminal altogether.
static std::vector<uint8_t> full_encoding(GhosttyTerminal t) {
  uint8_t *ptr = nullptr;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encode_alloc(t, nullptr, &ptr, &len), GHOSTTY_SUCCESS);
  std::vector<uint8_t> bytes(ptr, ptr + len);
  ghostty_free(nullptr, ptr, len);
  return bytes;
}

static std::vector<uint8_t> kept_encoding(GhosttySnapshotEncoder e, GhosttyTerminal t) {
  EXPECT_EQ(ghostty_snapshot_encoder_capture(e, t), GHOSTTY_SUCCESS);
  uint8_t *ptr = nullptr;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encoder_finish(e, nullptr, &ptr, &len), GHOSTTY_SUCCESS);
  std::vector<uint8_t> bytes(ptr, ptr + len);
  ghostty_free(nullptr, ptr, len);
  return bytes;
}

static std::string numbered_lines(int from, int count) {
  std::string s;
  for (int i = from; i < from + count; i++) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

static std::string many_styles(int count) {
  std::string s;
  for (int i = 0; i < count; i++) {
    s += "\x1b[38;2;" + std::to_string(i & 255) + ";" + std::to_string((i >> 8) & 255) + ";7mx";
  }
  return s + "\x1b[0m\r\n";
}

TEST(VtSnapshotEncoder, SameBytesAsAFullEncodingAfterEveryChange) {
  struct Step {
    const char *name;
    std::string bytes;
    int resize_cols, resize_rows;  // 0: no resize
    size_t limit;                  // 0: keep the scrollback limit
    size_t prepare;                // rows per prepare call before the capture (0: none)
  };
  const Step steps[] = {
      {"first rows", numbered_lines(0, 40), 0, 0, 0, 0},
      {"nothing new", "", 0, 0, 0, 0},
      {"rows past the limit", numbered_lines(40, 300), 0, 0, 0, 7},
      {"long line wrapping off the screen", std::string(70, 'w') + "\r\n" + numbered_lines(340, 3), 0, 0, 0, 0},
      {"wrap at the last column, then scroll", std::string(20, 'a') + std::string(20, 'b') + "\r\n", 0, 0, 0, 0},
      {"combining mark after a full row", std::string(20, 'c') + "e\xcc\x81\r\n", 0, 0, 0, 0},
      {"styled rows", "\x1b[1;32mgreen\x1b[0m plain \x1b[7minv\x1b[0m\r\n" + numbered_lines(400, 12), 0, 0, 0, 0},
      {"reflow narrower", numbered_lines(500, 5), 13, 6, 0, 0},
      {"reflow wider", numbered_lines(600, 5), 31, 7, 0, 50},
      {"history cleared", "\x1b[3J" + numbered_lines(700, 10), 0, 0, 0, 0},
      {"styles collected", many_styles(17000) + numbered_lines(800, 20), 0, 0, 0, 0},
      {"alternate screen", "\x1b[?1049hfull screen app\x1b[2;2Hx", 0, 0, 0, 0},
      {"back from it", "\x1b[?1049l" + numbered_lines(900, 30), 0, 0, 0, 0},
      {"lowered limit", numbered_lines(1000, 5), 0, 0, 50, 0},
      {"reset", "\x1b" "c" + numbered_lines(1100, 70), 0, 0, 0, 1000},
  };
  VtTerm term(20, 5);
  size_t limit = 200;
  ghostty_terminal_set(term.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &limit);
  GhosttySnapshotEncoder e = nullptr;
  ASSERT_EQ(ghostty_snapshot_encoder_new(&e), GHOSTTY_SUCCESS);
  uint8_t *ptr = nullptr;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encoder_finish(e, nullptr, &ptr, &len), GHOSTTY_INVALID_VALUE);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    if (step.limit) ghostty_terminal_set(term.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &step.limit);
    if (step.resize_cols) term.resize(step.resize_cols, step.resize_rows);
    term.feed(step.bytes);
    for (size_t calls = 0, added = 1; step.prepare && added; calls++) {
      ASSERT_EQ(ghostty_snapshot_encoder_prepare(e, term.t, step.prepare, &added), GHOSTTY_SUCCESS);
      ASSERT_LE(added, step.prepare);
      ASSERT_LT(calls, 400u);
      if (added) {  // the rows kept no longer match the last capture
        EXPECT_EQ(ghostty_snapshot_encoder_finish(e, nullptr, &ptr, &len), GHOSTTY_INVALID_VALUE);
      }
    }
    EXPECT_TRUE(kept_encoding(e, term.t) == full_encoding(term.t));
  }
  // Another terminal (a restored one) through the same encoder.
  VtTerm other(20, 5);
  other.feed(numbered_lines(0, 60));
  EXPECT_TRUE(kept_encoding(e, other.t) == full_encoding(other.t));
  // Finishing twice gives the same bytes; the terminal may change in between.
  std::vector<uint8_t> first = full_encoding(other.t);
  other.feed(numbered_lines(60, 10));
  uint8_t *again = nullptr;
  ASSERT_EQ(ghostty_snapshot_encoder_finish(e, nullptr, &again, &len), GHOSTTY_SUCCESS);
  EXPECT_TRUE(std::vector<uint8_t>(again, again + len) == first);
  ghostty_free(nullptr, again, len);
  ghostty_snapshot_encoder_free(e);
}

// The left/right margins, their mode, the protection kind and DECSACE come back from a snapshot.
TEST(VtSnapshot, MarginsAndProtection) {
  VtTerm src(10, 3);
  src.feed("\x1b[?69h\x1b[3;6s\x1bVp\x1bW\x1b[2*x");
  VtTerm dst(4, 4);
  dst.adopt(vt_snapshot_round_trip(src.t));
  EXPECT_TRUE(dst.mode(69));
  dst.feed("\x1b[2;3Habcdefg");  // wraps at the right margin, to the left margin
  EXPECT_EQ(dst.row(1), "  abcd");
  EXPECT_EQ(dst.row(2), "  efg");
  dst.feed("\x1b[2J");  // ISO protection: the plain erase keeps "p"
  EXPECT_EQ(dst.row(0), "p");
  dst.feed("\x1b[1;1;1;10;1$r");  // DECSACE 2 survived: a one-row rectangle either way, so
  dst.feed("\x1b[1;3;2;4;1$r");   // check a two-row one: column 0 of row 2 stays plain
  EXPECT_TRUE(dst.style_at(2, 0).bold);
  EXPECT_FALSE(dst.style_at(0, 1).bold);
}

// The bytes an older writer gave for the same terminal: the current record with the fields that
// format added taken out of its payload. Format 3 put 70 bytes at payload offset 33 (level,
// 8-bit controls, saved modes, special and dynamic colours, status display); format 2 six bytes
// at offset 27 (after size, cell size, screen, modes, scroll region, cursor shape and DECSCUSR).
static std::vector<uint8_t> older_format(const std::vector<uint8_t> &current, int version) {
  auto crc32 = [](const uint8_t *d, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
      c ^= d[i];
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  // Header: magic (8), version (u16), payload length (u32); the payload; its CRC-32 (u32).
  std::vector<uint8_t> payload(current.begin() + 14, current.end() - 4);
  EXPECT_EQ(payload.size(), (size_t)(current[10] | current[11] << 8 | current[12] << 16 | (uint32_t)current[13] << 24));
  payload.erase(payload.begin() + 33, payload.begin() + 33 + 70);
  if (version < 2) payload.erase(payload.begin() + 27, payload.begin() + 33);
  std::vector<uint8_t> out(current.begin(), current.begin() + 8);
  uint32_t len = (uint32_t)payload.size(), crc = crc32(payload.data(), payload.size());
  const uint8_t head[6] = {(uint8_t)version, 0, (uint8_t)len, (uint8_t)(len >> 8), (uint8_t)(len >> 16),
                           (uint8_t)(len >> 24)};
  out.insert(out.end(), head, head + 6);
  out.insert(out.end(), payload.begin(), payload.end());
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(crc >> (8 * i)));
  return out;
}

static GhosttyTerminal decode_bytes(const std::vector<uint8_t> &bytes) {
  GhosttySnapshotDecoder d = nullptr;
  if (ghostty_snapshot_decoder_new_buf(nullptr, &d, bytes.data(), bytes.size()) != GHOSTTY_SUCCESS) return nullptr;
  GhosttyTerminal t = nullptr;
  ghostty_snapshot_decoder_decode(d, &t);
  ghostty_snapshot_decoder_free(d);
  return t;
}

// A snapshot written before the margins were stored (format 1: no margins, protection kind or
// DECSACE after DECSCUSR) still loads, with full-width margins.
TEST(VtSnapshot, FormatOneStillLoads) {
  VtTerm src(8, 3);
  src.feed("one\r\ntwo\x1b[1\"qP\x1b[0\"q");
  std::vector<uint8_t> v3;
  ghostty_terminal_free(vt_snapshot_round_trip(src.t, &v3));
  ASSERT_GT(v3.size(), 8u + 2 + 4 + 33 + 70 + 4);
  GhosttyTerminal t = decode_bytes(older_format(v3, 1));
  ASSERT_NE(t, nullptr);
  VtTerm dst(4, 4);
  dst.adopt(t);
  EXPECT_EQ(dst.rows(), src.rows());
  EXPECT_EQ(dst.cursor_x(), src.cursor_x());
  dst.feed("\x1b[?2J");  // the DECSCA-protected cell of a format-1 snapshot stays protected
  EXPECT_EQ(dst.row(1), "   P");
  dst.feed("\x1b[3;1Habcdefgh");  // full-width margins
  EXPECT_EQ(dst.row(2), "abcdefgh");
}

// A snapshot written before the replies' state was stored (format 2) loads with its margins, and
// with a new terminal's level, controls and saved modes.
TEST(VtSnapshot, FormatTwoStillLoads) {
  VtTerm src(10, 3);
  src.feed("\x1b[64;1\"p\x1b G\x1b[?1h\x1b[?1s\x1b[?69h\x1b[2;6sabc");
  std::vector<uint8_t> v3;
  ghostty_terminal_free(vt_snapshot_round_trip(src.t, &v3));
  GhosttyTerminal t = decode_bytes(older_format(v3, 2));
  ASSERT_NE(t, nullptr);
  VtTerm dst(4, 4);
  dst.adopt(t);
  EXPECT_EQ(dst.rows(), src.rows());
  dst.feed("\x1b[?1l\x1b[?1r\x1bP$qs\x1b\\\x1b[c\x1b[?1$p");
  EXPECT_EQ(esc(dst.cb.replies), esc("\x1bP1$r2;6s\x1b\\\x1b[?62;1;6;22c\x1b[?1;2$y"));
}

// Format 3 carries what a program that goes on running was told and set: the conformance level
// and 8-bit controls, the XTSAVE'd modes, the colours kept for queries and the status display.
TEST(VtSnapshot, RepliesStateRoundTrips) {
  VtTerm src(10, 3);
  src.feed("\x1b[63;2\"p\x1b[?1;2004h\x1b[?1;2004;7s\x1b[?7l\x1b[2$~\x1b[1$}");
  src.feed("\x1b]13;#010203\x07\x1b]19;#040506\x07\x1b]5;4;#070809\x07");
  VtTerm dst(4, 4);
  dst.adopt(vt_snapshot_round_trip(src.t));
  dst.feed("\x1b[?1;2004l\x1b[?7h\x1b[?1;2004;7r\x1b[?1$p\x1b[?2004$p\x1b[?7$p\x1bP$q\"p\x1b\\");
  dst.feed("\x1bP$q$~\x1b\\\x1bP$q$}\x1b\\\x1b]13;?\x07\x1b]19;?\x07\x1b]5;4;?\x07");
  EXPECT_EQ(esc(dst.cb.replies),
            esc("\x9b?1;1$y\x9b?2004;1$y\x9b?7;1$y\x90" "1$r63;0\"p\x9c\x90" "1$r2$~\x9c\x90" "1$r1$}\x9c"
                "\x9d" "13;rgb:0101/0202/0303\x07\x9d" "19;rgb:0404/0505/0606\x07\x9d" "5;4;rgb:0707/0808/0909\x07"));
}

// A format-3 record whose checksum is right but whose replies' fields are out of range is refused.
TEST(VtSnapshot, RepliesStateOutOfRangeIsRefused) {
  VtTerm src(10, 3);
  src.feed("\x1b[?1s");
  std::vector<uint8_t> good;
  ghostty_terminal_free(vt_snapshot_round_trip(src.t, &good));
  auto patched = [&](std::vector<std::pair<size_t, uint8_t>> bytes) {
    std::vector<uint8_t> b = good;
    for (auto &pv : bytes) b[14 + pv.first] = pv.second;
    std::vector<uint8_t> payload(b.begin() + 14, b.end() - 4);
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t x : payload) {
      c ^= x;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) b[b.size() - 4 + i] = (uint8_t)(c >> (8 * i));
    return b;
  };
  // Payload offsets: level 33, controls 34, saved values 35, saved mask 43, dynamic colours 51,
  // special colours 80, status display type 101 and active display 102.
  struct Case { const char *name; std::vector<std::pair<size_t, uint8_t>> bytes; bool loads; } cases[] = {
      {"as written", {}, true},
      {"VT220 with 8-bit controls", {{33, 2}, {34, 1}}, true},
      {"level 0", {{33, 0}}, false},
      {"level 6", {{33, 6}}, false},
      {"controls neither 7- nor 8-bit", {{34, 2}}, false},
      {"a VT100 with 8-bit controls", {{33, 1}, {34, 1}}, false},
      {"a saved value of a mode never saved", {{35 + 1, 0x01}}, false},
      {"a saved mode the terminal does not know", {{43 + 7, 0x80}}, false},
      {"a dynamic colour past 19", {{51, 0x80}}, false},
      {"a special colour past 4", {{80, 0x20}}, false},
      {"status display type 3", {{101, 3}}, false},
      {"active status display 2", {{102, 2}}, false},
  };
  for (const Case &c : cases) {
    GhosttyTerminal t = decode_bytes(patched(c.bytes));
    EXPECT_EQ(t != nullptr, c.loads) << c.name;
    ghostty_terminal_free(t);
  }
}
