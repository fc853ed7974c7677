// vt_reflow_test.cpp: resizing: soft-wrapped lines re-wrap on the primary screen (with the
// cursor), hard line ends stay, the alternate screen is cut, not reflowed.
#include "vt_test_util.h"

struct ReflowCase {
  const char *name;
  int cols, rows;
  std::string input;
  int new_cols, new_rows;
  std::vector<std::string> expect;
  int cx, cy;
};

static const ReflowCase kReflow[] = {
    {"narrower rewraps", 10, 4, "abcdefghij", 5, 4, {"abcde", "fghij"}, 4, 1},
    {"wider joins", 5, 4, "abcdefgh", 10, 4, {"abcdefgh"}, 8, 0},
    {"hard newline stays", 10, 4, "abc\r\ndef", 5, 4, {"abc", "def"}, 3, 1},
    {"wider then narrower round trip", 6, 4, "123456789", 3, 5, {"123", "456", "789"}, 2, 2},
    {"cursor follows text", 10, 4, "abcdefgh\x1b[1;3H", 4, 4, {"abcd", "efgh"}, 2, 0},
    {"wide char does not split", 5, 3, "ab\xe4\xb8\xad" "cd", 3, 4, {"ab", "\xe4\xb8\xad" "c", "d"}, 1, 2},
    {"rows grow keeps content", 10, 2, "a\r\nb", 10, 4, {"a", "b"}, 1, 1},
    {"rows shrink pushes into scrollback", 10, 4, "a\r\nb\r\nc\r\nd", 10, 2, {"c", "d"}, 1, 1},
    {"rows grow pulls from scrollback", 10, 2, "a\r\nb\r\nc\r\nd", 10, 4, {"a", "b", "c", "d"}, 1, 3},
};

TEST(VtReflow, Cases) {
  for (const ReflowCase &c : kReflow) {
    VtTerm t(c.cols, c.rows);
    t.feed(c.input);
    t.resize(c.new_cols, c.new_rows);
    std::vector<std::string> got = t.rows();
    for (int y = 0; y < c.new_rows; y++)
      EXPECT_EQ(got[y], y < (int)c.expect.size() ? c.expect[y] : "") << c.name << " row " << y;
    EXPECT_EQ(t.cursor_x(), c.cx) << c.name;
    EXPECT_EQ(t.cursor_y(), c.cy) << c.name;
  }
}

// With GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP a full screen made taller keeps its first row at
// the top and gains blank rows below, as a pseudo console's buffer does: the scrollback stays
// where it was. Without it, the same resize pulls the scrollback down (the case above).
TEST(VtReflow, ATallerScreenCanKeepItsTop) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    VtTerm t(10, 2);
    ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP, &keep);
    t.feed("a\r\nb\r\nc\r\nd");
    t.resize(10, 4);
    std::vector<std::string> want = keep ? std::vector<std::string>{"c", "d", "", ""}
                                         : std::vector<std::string>{"a", "b", "c", "d"};
    EXPECT_EQ(t.rows(), want);
    EXPECT_EQ(t.cursor_y(), keep ? 1 : 3);
    t.resize(10, 2);
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"c", "d"})) << "and shorter again";
  }
}

TEST(VtReflow, ScrollbackRewraps) {
  VtTerm t(20, 2);
  t.feed("0123456789abcdefghij0123\r\nx\r\ny");
  t.resize(10, 2);
  t.scroll(-100);
  EXPECT_EQ(t.row(0), "0123456789");
  EXPECT_EQ(t.row(1), "abcdefghij");
  t.scroll(2);
  EXPECT_EQ(t.row(0), "0123");
}

TEST(VtReflow, AlternateScreenIsCut) {
  VtTerm t(10, 3);
  t.feed("\x1b[?1049habcdefghij");
  t.resize(5, 3);
  EXPECT_EQ(t.row(0), "abcde");
  EXPECT_EQ(t.row(1), "");
  t.resize(10, 3);
  EXPECT_EQ(t.row(0), "abcde");
}

TEST(VtReflow, ExtremeSizesStaySafe) {
  VtTerm t(80, 24);
  t.feed("hello \xe4\xb8\xad world\r\n\x1b[31mred\x1b[0m wrap wrap wrap wrap wrap wrap wrap");
  int sizes[][2] = {{1, 1}, {2, 1}, {1, 50}, {300, 2}, {80, 24}, {3, 3}};
  for (auto &s : sizes) {
    t.resize(s[0], s[1]);
    EXPECT_LT(t.cursor_x(), s[0]);
    EXPECT_LT(t.cursor_y(), s[1]);
    t.feed("x\xe4\xb8\xad\r\n");
    t.rows();
  }
}

// A screen the program cleared (erase and home, as a shell's clear command sends, or the whole
// screen scrolled into the scrollback) keeps its first row at the top through resizes, as xterm
// does: the scrollback stays above the screen and nothing of it comes back onto the screen.
TEST(VtReflow, ClearedScreenKeepsItsTop) {
  std::string old_output;
  for (int i = 1; i <= 12; i++) old_output += "old" + std::to_string(i) + "\r\n";
  const std::string erase = "\x1b[H\x1b[2J";
  const std::string erase_all = "\x1b[2J\x1b[3J\x1b[H";
  const std::string scroll_away = "\x1b[6;1H\r\n\r\n\r\n\r\n\r\n\r\n\x1b[H";
  const std::string after = "MARKER\r\nC:\\>";
  struct Step {
    int cols, rows;
  };
  const struct {
    const char *name;
    std::string clear;
    std::vector<Step> steps;
    std::vector<std::string> expect;
    int cx, cy;
    const char *above;  // the scrollback row just above the screen (null: not checked)
  } cases[] = {
      {"rows grow", erase, {{20, 10}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"rows shrink", erase, {{20, 4}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"columns shrink", erase, {{10, 6}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"columns grow", erase, {{40, 6}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"zoom in and out", erase, {{16, 5}, {13, 4}, {16, 5}, {20, 6}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"zoom out", erase, {{30, 9}, {40, 12}}, {"MARKER", "C:\\>"}, 4, 1, "old7"},
      {"scrollback erased too", erase_all, {{20, 10}, {12, 4}}, {"MARKER", "C:\\>"}, 4, 1, nullptr},
      {"screen scrolled away", scroll_away, {{20, 10}, {12, 4}}, {"MARKER", "C:\\>"}, 4, 1, nullptr},
      {"too few rows for the cursor's line", erase + "a\r\nb\r\nc\r\n", {{20, 3}}, {"c", "MARKER", "C:\\>"}, 4, 2,
       "b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    VtTerm t(20, 6);
    t.feed(old_output + c.clear + after);
    for (Step s : c.steps) t.resize(s.cols, s.rows);
    int rows = c.steps.back().rows;
    for (int y = 0; y < rows; y++) EXPECT_EQ(t.row(y), y < (int)c.expect.size() ? c.expect[y] : "") << "row " << y;
    EXPECT_EQ(t.cursor_x(), c.cx);
    EXPECT_EQ(t.cursor_y(), c.cy);
    if (!c.above) continue;
    t.scroll(-1);
    EXPECT_EQ(t.row(0), c.above) << "above the screen";
  }
}
