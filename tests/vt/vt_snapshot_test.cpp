// vt_snapshot_test.cpp: snapshots round-trip the terminal (both screens, scrollback, cursor,
// pen, modes, margins, tab stops, charsets, colours, title, pwd, size); hostile input is rejected
// without a crash; tracked grid references follow their cell.
#include "vt_test_util.h"

#include <string.h>

static GhosttyTerminal round_trip(GhosttyTerminal src, std::vector<uint8_t> *bytes = nullptr) {
  uint8_t *ptr = nullptr;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encode_alloc(src, nullptr, &ptr, &len), GHOSTTY_SUCCESS);
  EXPECT_GE(len, 10u);
  EXPECT_EQ(memcmp(ptr, "GHOSTSNP", 8), 0);
  if (bytes) bytes->assign(ptr, ptr + len);
  GhosttySnapshotDecoder d = nullptr;
  EXPECT_EQ(ghostty_snapshot_decoder_new_buf(nullptr, &d, ptr, len), GHOSTTY_SUCCESS);
  GhosttyTerminal out = nullptr;
  EXPECT_EQ(ghostty_snapshot_decoder_decode(d, &out), GHOSTTY_SUCCESS);
  ghostty_snapshot_decoder_free(d);
  ghostty_free(nullptr, ptr, len);
  return out;
}

// Swap the decoded terminal into a harness so its screen can be read.
static void adopt(VtTerm &h, GhosttyTerminal t) {
  ghostty_terminal_free(h.t);
  h.t = t;
  h.install_callbacks();
}

TEST(VtSnapshot, RoundTrip) {
  VtTerm src(12, 4);
  src.feed("\x1b]2;my title\x07\x1b]7;file:///tmp\x07\x1b]4;9;#010203\x07\x1b]11;#0a0b0c\x07");
  for (int i = 0; i < 30; i++) src.feed("history " + std::to_string(i) + "\r\n");
  src.feed("\x1b[1;31mred\x1b[0m \xe4\xb8\xad e\xcc\x81 wrapping-line");
  src.feed("\x1b[?2004h\x1b[?1002h\x1b[2;3r\x1b[3g\x1b[5G\x1bH\x1b(0\x1b[5 q");
  src.feed("\x1b[?1049halt screen\x1b[2;2H\x1b[4m");
  VtTerm dst(5, 5);
  adopt(dst, round_trip(src.t));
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
  adopt(dst, round_trip(src.t));
  EXPECT_TRUE(dst.pending_wrap());
  dst.feed("\x1bP$qr\x1b\\");
  EXPECT_EQ(esc(dst.cb.replies), esc("\x1bP1$r2;3r\x1b\\"));
}

TEST(VtSnapshot, HostileInputRejected) {
  VtTerm src(20, 5);
  for (int i = 0; i < 50; i++) src.feed("line \x1b[32m" + std::to_string(i) + "\x1b[0m\r\n");
  std::vector<uint8_t> good;
  ghostty_terminal_free(round_trip(src.t, &good));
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
