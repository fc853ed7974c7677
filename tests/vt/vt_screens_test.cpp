// vt_screens_test.cpp: primary and alternate screens (47, 1047, 1048, 1049), scrollback from
// full-screen scrolling of the primary screen only, its limit, ED 3, viewport scrolling.
#include "vt_test_util.h"

static std::string lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; i++) s += "line" + std::to_string(i) + (i < to ? "\r\n" : "");
  return s;
}

TEST(VtScreens, AlternateScreens) {
  struct {
    const char *name;
    std::string in;
    bool alt;
    std::vector<std::string> rows;
    int cx, cy;
  } cases[] = {
      {"1049 enter clears", "main\x1b[?1049h", true, {"", "", ""}, 4, 0},
      {"1049 leave restores screen and cursor", "main\x1b[?1049hALT\x1b[3;3H\x1b[?1049l", false, {"main", "", ""}, 4, 0},
      {"1049 leave on the primary screen restores the cursor", "\x1b[2;5H\x1b[?1049h\x1b[?1049l\x1b[3;1H\x1b[?1049lx",
       false, {"", "    x", ""}, 5, 1},
      {"1049 leave without a save homes the cursor", "ab\r\n\x1b[3;7H\x1b[?1049lx", false, {"xb", "", ""}, 1, 0},
      {"47 keeps alt content", "m\x1b[?47hA\x1b[?47l\x1b[?47h", true, {" A", "", ""}, 2, 0},
      {"1047 clears on leave", "m\x1b[?1047hA\x1b[?1047l\x1b[?1047h", true, {"", "", ""}, 2, 0},
      {"1048 saves cursor", "ab\x1b[?1048h\x1b[3;3H\x1b[?1048lx", false, {"abx", "", ""}, 3, 0},
  };
  for (auto &c : cases) {
    VtTerm t(10, 3);
    t.feed(c.in);
    EXPECT_EQ(t.alt_screen(), c.alt) << c.name;
    EXPECT_EQ(t.rows(), c.rows) << c.name;
    EXPECT_EQ(t.cursor_x(), c.cx) << c.name;
    EXPECT_EQ(t.cursor_y(), c.cy) << c.name;
  }
}

TEST(VtScreens, ScrollbackFromFullScreenScrollOnly) {
  VtTerm t(10, 3);
  t.feed(lines(1, 5));
  EXPECT_EQ(t.scrollback(), 2u);
  // SU with full-screen margins scrolls the whole screen, so its lines are kept, as xterm's
  // xtermScroll does (the reference core drops them; we follow xterm).
  t.feed("\x1b[S");
  EXPECT_EQ(t.scrollback(), 3u);
  t.feed("\x1b[3;1H");
  // Region scrolling does not add scrollback.
  t.feed("\x1b[1;2r\x1b[2;1H\n\n\n\x1b[r");
  EXPECT_EQ(t.scrollback(), 3u);
  // Nor does the alternate screen.
  t.feed("\x1b[?1049h" + lines(1, 10) + "\x1b[?1049l");
  EXPECT_EQ(t.scrollback(), 3u);
  GhosttyTerminalScrollbar sb;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb);
  EXPECT_EQ(sb.total, 6u);
  EXPECT_EQ(sb.offset, 3u);
  EXPECT_EQ(sb.len, 3u);
}

TEST(VtScreens, ScrollbackLimit) {
  VtTerm t(10, 3);
  size_t max = 50;
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &max);
  t.feed(lines(1, 500));
  EXPECT_EQ(t.scrollback(), 50u);
  t.feed("\x1b[3J");
  EXPECT_EQ(t.scrollback(), 0u);
  EXPECT_EQ(t.row(2), "line500");
}

TEST(VtScreens, ViewportScrolling) {
  VtTerm t(10, 3);
  t.feed(lines(1, 10));
  t.scroll(-2);
  EXPECT_EQ(t.row(0), "line6");
  GhosttyTerminalScrollbar sb;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb);
  EXPECT_EQ(sb.offset, 5u);
  // New output does not move a scrolled-back viewport.
  t.feed("\r\nline11");
  EXPECT_EQ(t.row(0), "line6");
  GhosttyTerminalScrollViewport top = {GHOSTTY_SCROLL_VIEWPORT_TOP, {}};
  ghostty_terminal_scroll_viewport(t.t, top);
  EXPECT_EQ(t.row(0), "line1");
  GhosttyTerminalScrollViewport row = {GHOSTTY_SCROLL_VIEWPORT_ROW, {}};
  row.value.row = 3;
  ghostty_terminal_scroll_viewport(t.t, row);
  EXPECT_EQ(t.row(0), "line4");
  GhosttyTerminalScrollViewport bottom = {GHOSTTY_SCROLL_VIEWPORT_BOTTOM, {}};
  ghostty_terminal_scroll_viewport(t.t, bottom);
  EXPECT_EQ(t.row(2), "line11");
  bool active = false;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_VIEWPORT_ACTIVE, &active);
  EXPECT_TRUE(active);
}

TEST(VtScreens, CursorNotInViewportWhenScrolledBack) {
  VtTerm t(10, 3);
  t.feed(lines(1, 10));
  t.scroll(-5);
  ghostty_render_state_update(t.rs, t.t);
  GhosttyRenderStateCursor cur = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cur);
  EXPECT_FALSE(cur.viewport_has_value);
}

TEST(VtScreens, ScrollbackRowsKeepStyles) {
  VtTerm t(10, 2);
  t.feed("\x1b[31mred\x1b[0m\r\n\r\n\r\n");
  t.scroll(-3);
  EXPECT_EQ(t.row(0), "red");
  GhosttyColorRgb c;
  ASSERT_TRUE(t.fg_at(0, 0, &c));
  EXPECT_EQ(c.r, 205);
}

TEST(VtScreens, HostClearToScrollback) {
  // Clearing to the scrollback: the host moves to the last row and writes CR LF once per used row, then ED 2 and
  // home: the used rows scroll into the scrollback and the screen is empty.
  VtTerm t(20, 10);
  t.feed("r0\r\nr1\r\nr2\r\nr3\r\nr4\r\nlast text");
  t.feed("\x1b[10;1H\r\n\r\n\r\n\r\n\r\n\r\n\x1b[2J\x1b[H");
  EXPECT_EQ(t.scrollback(), 6u);
  for (int y = 0; y < 10; y++) EXPECT_EQ(t.row(y), "") << y;
  EXPECT_EQ(t.cursor_x(), 0);
  EXPECT_EQ(t.cursor_y(), 0);
  t.scroll(-6);
  EXPECT_EQ(t.row(0), "r0");
  EXPECT_EQ(t.row(5), "last text");
}

TEST(VtScreens, ScrollbarRowRoundTrip) {
  VtTerm t(10, 4);
  t.feed(lines(1, 40));
  t.scroll(-10);
  GhosttyTerminalScrollbar sb;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb);
  std::string top = t.row(0);
  t.scroll(10);
  GhosttyTerminalScrollViewport row = {GHOSTTY_SCROLL_VIEWPORT_ROW, {}};
  row.value.row = sb.offset;
  ghostty_terminal_scroll_viewport(t.t, row);
  EXPECT_EQ(t.row(0), top);
}
