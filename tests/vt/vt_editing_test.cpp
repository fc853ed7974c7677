// vt_editing_test.cpp: cursor movement and editing commands, deferred wrap, margins, tabs,
// saved cursor, origin and insert modes, resets.
#include "vt_test_util.h"

static const ScreenCase kEditCases[] = {
    {"CUP", 10, 4, "\x1b[2;3Hx", {"", "  x"}, 3, 1},
    {"CUP defaults home", 10, 4, "ab\x1b[Hx", {"xb"}, 1, 0},
    {"HVP", 10, 4, "\x1b[3;2fx", {"", "", " x"}, 2, 2},
    {"CUP clamps", 10, 4, "\x1b[99;99Hx", {"", "", "", "         x"}, 9, 3},
    {"CUU CUD CUF CUB", 10, 4, "\x1b[3;5H\x1b[2A\x1b[B\x1b[3C\x1b[2Dx", {"", "     x"}, 6, 1},
    {"CUU stops at top", 10, 4, "\x1b[2;1H\x1b[9Ax", {"x"}, 1, 0},
    {"CNL CPL", 10, 4, "ab\x1b[2Ec\x1b[Fd", {"ab", "d", "c"}, 1, 1},
    {"CHA HPA", 10, 4, "abc\x1b[6Gx\x1b[2`y", {"ayc  x"}, 2, 0},
    {"VPA keeps column", 10, 4, "abc\x1b[3dx", {"abc", "", "   x"}, 4, 2},
    {"HPR VPR", 10, 4, "a\x1b[2a\x1b[2ex", {"a", "", "   x"}, 4, 2},
    {"ED 0", 10, 3, "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[J", {"aaaa", "bb"}, 2, 1},
    {"ED 1", 10, 3, "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[1J", {"", "   b", "cccc"}, 2, 1},
    {"ED 2 keeps cursor", 10, 3, "aaaa\r\nbbbb\x1b[2J", {}, 4, 1},
    {"EL 0", 10, 2, "abcdef\x1b[4G\x1b[K", {"abc"}, 3, 0},
    {"EL 1", 10, 2, "abcdef\x1b[4G\x1b[1K", {"    ef"}, 3, 0},
    {"EL 2", 10, 2, "abcdef\x1b[4G\x1b[2K", {}, 3, 0},
    {"ECH", 10, 2, "abcdef\x1b[2G\x1b[3X", {"a   ef"}, 1, 0},
    {"ICH", 10, 2, "abcdef\x1b[2G\x1b[2@", {"a  bcdef"}, 1, 0},
    {"ICH pushes off the edge", 6, 2, "abcdef\x1b[2G\x1b[2@", {"a  bcd"}, 1, 0},
    {"DCH", 10, 2, "abcdef\x1b[2G\x1b[2P", {"adef"}, 1, 0},
    {"IL", 10, 4, "a\r\nb\r\nc\x1b[2;1H\x1b[L", {"a", "", "b", "c"}, 0, 1},
    {"DL", 10, 4, "a\r\nb\r\nc\r\nd\x1b[2;1H\x1b[2M", {"a", "d"}, 0, 1},
    {"SU", 10, 3, "a\r\nb\r\nc\x1b[S", {"b", "c"}, 1, 2},
    {"SD", 10, 3, "a\r\nb\r\nc\x1b[2T", {"", "", "a"}, 1, 2},
    {"REP", 10, 2, "ab\x1b[3b", {"abbbb"}, 5, 0},
    {"REP repeats the base of a cluster", 10, 2, "e\xcc\x81\x1b[2b", {"e\xcc\x81" "ee"}, 3, 0},
    {"REP after control does nothing", 10, 2, "ab\r\x1b[3b", {"ab"}, 0, 0},
    {"DECSTBM scroll in region", 10, 5, "1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[4;1H\n", {"1", "3", "4", "", "5"}, 0, 3},
    {"DECSTBM homes cursor", 10, 5, "abc\x1b[2;4rx", {"xbc"}, 1, 0},
    {"IL respects region", 10, 5, "1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[2;1H\x1b[L", {"1", "", "2", "3", "5"}, 0, 1},
    {"IND NEL RI", 10, 4, "ab\x1b" "Dc\x1b" "Ed\x1bM\x1bMe", {"ae", "  c", "d"}, 2, 0},
    {"RI at top scrolls down", 10, 3, "a\r\nb\x1b[H\x1bMx", {"x", "a", "b"}, 1, 0},
    {"DECSC DECRC", 10, 3, "ab\x1b" "7\x1b[3;5Hx\x1b" "8y", {"aby", "", "    x"}, 3, 0},
    {"SCOSC SCORC", 10, 3, "ab\x1b[s\x1b[3;5Hx\x1b[uy", {"aby", "", "    x"}, 3, 0},
    {"HT default stops", 20, 2, "a\tb\tc", {"a       b       c"}, 17, 0},
    {"HTS TBC", 20, 2, "\x1b[3g\x1b[4G\x1bH\r\tx\tz", {"   x               z"}, 19, 0},
    {"CHT CBT (CBT returns to the stop x was printed on)", 20, 2, "\x1b[2Ix\x1b[Zy", {"                y"}, 17, 0},
    // CBT is not held by the left margin: past it, it goes on to the stops before, or column 1.
    {"CBT passes the left margin to column 1", 20, 2, "\x1b[?69h\x1b[5;15s\x1b[1;7H\x1b[Zx", {"x"}, 1, 0},
    {"CBT over two stops across the margin", 20, 2, "\x1b[?69h\x1b[5;15s\x1b[1;12H\x1b[2Zx", {"x"}, 1, 0},
    {"CBT stops at a tab stop left of the margin", 20, 2, "\x1b[3g\x1b[3G\x1bH\x1b[?69h\x1b[5;15s\x1b[1;8H\x1b[Zx",
     {"  x"}, 3, 0},
    {"CBT at column 1 stays", 20, 2, "\x1b[3Zx", {"x"}, 1, 0},
    {"deferred wrap", 5, 3, "abcde", {"abcde"}, 4, 0},
    {"deferred wrap then char", 5, 3, "abcdef", {"abcde", "f"}, 1, 1},
    {"deferred wrap cancelled by CR", 5, 3, "abcde\rx", {"xbcde"}, 1, 0},
    {"DECAWM off overwrites last column", 5, 3, "\x1b[?7labcdefg", {"abcdg"}, 4, 0},
    {"DECOM", 10, 5, "\x1b[2;4r\x1b[?6h\x1b[1;1Hx\x1b[9;1Hy", {"", "x", "", "y"}, 1, 3},
    {"IRM", 10, 2, "abc\x1b[2G\x1b[4hXY\x1b[4lZ", {"aXYZc"}, 4, 0},
    {"DECALN", 4, 2, "\x1b#8", {"EEEE", "EEEE"}, 0, 0},
    {"RIS", 10, 3, "abc\x1b[31m\x1b" "cx", {"x"}, 1, 0},
    {"DECSTR keeps screen", 10, 3, "abc\x1b[!px", {"abcx"}, 4, 0},
    // DECSTR resets the rendition to normal as xterm's ctlseqs and the VT510 manual say; the
    // reference core keeps the colour, we follow the documentation.
    {"DECSTR resets origin mode", 10, 3, "\x1b[2;3r\x1b[?6h\x1b[!p\x1b[1;1Hx", {"x"}, 1, 0},
    {"BS at pending wrap", 5, 2, "abcde\x08x", {"abcxe"}, 4, 0},
    {"scroll off the top", 5, 2, "a\r\nb\r\nc", {"b", "c"}, 1, 1},
    {"LNM", 10, 3, "\x1b[20ha\nb", {"a", "b"}, 1, 1},
    {"DEC special graphics", 10, 2, "\x1b(0lqk\x1b(Bx", {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90x"}, 4, 0},
    {"SO SI", 10, 2, "\x1b)0a\x0eq\x0f" "q", {"a\xe2\x94\x80q"}, 3, 0},
    {"UK charset", 10, 2, "\x1b(A#\x1b(B#", {"\xc2\xa3#"}, 2, 0},
    {"reverse wrap", 5, 3, "\x1b[?7h\x1b[?45habcdefg\x1b[3D", {"abcde", "fg"}, 4, 0},
};

TEST(VtEditing, Cases) {
  for (const ScreenCase &c : kEditCases) check_screen_case(c);
}

TEST(VtEditing, PendingWrapQuery) {
  VtTerm t(5, 2);
  // Four characters in five columns leave the cursor on an empty last column, so no wrap is
  // pending. The fifth fills that column, and the wrap then waits for another character.
  t.feed("abcd");
  EXPECT_FALSE(t.pending_wrap());
  t.feed("e");
  EXPECT_TRUE(t.pending_wrap());
  t.feed("\x1b[K");  // EL at pending wrap erases the last column (xterm)
  EXPECT_EQ(t.row(0), "abcd");
}

TEST(VtEditing, EraseUsesBackgroundColor) {
  VtTerm t(6, 2);
  // The background is set before the erase, since erased cells take the colour current at that
  // moment, and reset afterwards to show that the cells keep it. Index 21 is 16 + 5, the cube
  // entry with only blue at its highest level: 0, 0, 255.
  t.feed("\x1b[48;5;21m\x1b[2K\x1b[0m");
  GhosttyColorRgb c;
  ASSERT_TRUE(t.bg_at(3, 0, &c));
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 255);
  EXPECT_FALSE(t.bg_at(3, 1, &c));
}

TEST(VtEditing, CursorStyles) {
  // In these sequences an odd number blinks and an even one is steady, except 0, which gives the
  // blinking block.
  struct {
    const char *seq;
    GhosttyRenderStateCursorVisualStyle style;
    bool blink;
  } cases[] = {
      {"\x1b[0 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BLOCK, true},
      {"\x1b[2 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BLOCK, false},
      {"\x1b[3 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_UNDERLINE, true},
      {"\x1b[4 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_UNDERLINE, false},
      {"\x1b[5 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BAR, true},
      {"\x1b[6 q", GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BAR, false},
  };
  for (auto &c : cases) {
    VtTerm t(10, 2);
    t.feed(c.seq);
    // The cursor is read from the render state, so that has to be brought up to date with the
    // terminal first.
    ghostty_render_state_update(t.rs, t.t);
    GhosttyRenderStateCursor cur = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
    ASSERT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cur), GHOSTTY_SUCCESS);
    EXPECT_EQ(cur.visual_style, c.style) << esc(c.seq);
    EXPECT_EQ(cur.blinking, c.blink) << esc(c.seq);
  }
}

// CUP with enough bytes after it is done by the write loop from its scanned parameters; split
// across writes it goes through the parser and the dispatcher. Both must put the cursor in the
// same place, with and without origin mode inside margins.
TEST(VtEditing, CursorPositionWholeAndSplit) {
  // The forms cover absent, empty and zero parameters, positions past the 40 by 10 screen, numbers
  // above 65535, a colon as separator, too many parameters and leading zeros.
  const char *forms[] = {"", "5", "5;", ";7", "3;9", "0;0", "999;9999", "99999;3", "3;70000",
                         "2;3;4", "2:3", ";;", "12;1;1;1;1;1;1;1;1", "0007;0011"};
  const char *modes[] = {"", "\x1b[3;8r\x1b[?6h", "\x1b[?69h\x1b[4;30s\x1b[2;9r\x1b[?6h"};
  for (const char *mode : modes) {
    for (const char *form : forms) {
      std::string in = std::string(mode) + "\x1b[" + form + "H" + std::string(24, 'y');
      VtTerm whole(40, 10), split(40, 10);
      whole.feed(in);
      split.feed_bytewise(in);
      EXPECT_EQ(whole.cursor_x(), split.cursor_x()) << esc(in);
      EXPECT_EQ(whole.cursor_y(), split.cursor_y()) << esc(in);
      // Comparing the text as well catches a wrong start that wrapping or a margin brings to the
      // same final cursor.
      EXPECT_EQ(whole.rows(), split.rows()) << esc(in);
    }
  }
}
