// Creating, feeding and syncing a surface against the VT library.
#include <algorithm>
#include "surface_fixture.h"

using SurfaceFeed = SurfaceFixture;

// Feeds escape sequences and text to a surface and checks what comes out: cells in the grid, state
// kept on the surface and its VT side, and answers sent back towards the PTY. Answers are
// collected in the fixture's replies string while the feed call runs, so a test can read them on
// the next line without a sync. Sequences are also cut between feeds, because parser state has to
// survive from one call to the next.
TEST_F(SurfaceFeed, DeviceAttributesAreAnsweredBeforeTheFeedReturns) {
  feed("\x1b[c");
  EXPECT_EQ(replies, "\x1b[?65;1;6;22;28c");
}

// A pane's identity is the one its conformance level implies: device attributes and the
// level's setting report never disagree.
TEST_F(SurfaceFeed, DeviceAttributesFollowTheConformanceLevel) {
  // The empty level string of the first case feeds nothing, so it checks the identity of a fresh
  // surface, which has to match level 65.
  struct Case { const char *name, *level, *da1, *da2, *decrqss; } cases[] = {
    {"start", "", "\x1b[?65;1;6;22;28c", "\x1b[>65;10;0c", "\x1bP1$r65;1\"p\x1b\\"},
    {"VT420", "\x1b[64;1\"p", "\x1b[?64;1;6;22;28c", "\x1b[>41;10;0c", "\x1bP1$r64;1\"p\x1b\\"},
    {"VT220", "\x1b[62;1\"p", "\x1b[?62;1;6;22c", "\x1b[>1;10;0c", "\x1bP1$r62;1\"p\x1b\\"},
    {"VT100", "\x1b[61\"p", "\x1b[?1;2c", "\x1b[>0;10;0c", "\x1bP1$r61\"p\x1b\\"},
  };
  for (const Case &c : cases) {
    // A new surface per case keeps the previous case's conformance level from leaking in.
    // Assigning it to s leaves the last one for TearDown to destroy.
    surface_destroy(s);
    s = make(80, 24);
    feed(c.level);
    // The recording hook appends, so replies is emptied before each query; otherwise the
    // comparison would see earlier answers too.
    replies.clear();
    feed("\x1b[c");
    EXPECT_EQ(replies, c.da1) << c.name;
    replies.clear();
    feed("\x1b[>c");
    EXPECT_EQ(replies, c.da2) << c.name;
    replies.clear();
    feed("\x1bP$q\"p\x1b\\");
    EXPECT_EQ(replies, c.decrqss) << c.name;
  }
}

TEST_F(SurfaceFeed, EraseInLineWhileWaitingToWrapKeepsTheLastColumn) {
  // Eighty characters fill the 80 columns and leave the cursor on column 79, waiting to wrap. An
  // erase to the right from there must spare the last x, also when its parameter is 0 or 00 or
  // arrives in two feeds. Erasing to the start or the whole line still blanks that cell.
  struct Case { const char *name; std::vector<std::string> pieces; b32 kept; } cases[] = {
    {"plain", {std::string(80, 'x') + "\x1b[K"}, 1},
    {"split", {std::string(80, 'x') + "\x1b[", "K"}, 1},
    {"zero", {std::string(80, 'x') + "\x1b[0K"}, 1},
    {"zeros split", {std::string(80, 'x') + "\x1b[0", "0K"}, 1},
    {"to start", {std::string(80, 'x') + "\x1b[1K"}, 0},
    {"whole line", {std::string(80, 'x') + "\x1b[2K"}, 0},
  };
  for (const Case &c : cases) {
    // The cases share one surface, so the screen is cleared and the cursor homed before each.
    feed("\x1b[2J\x1b[H");
    for (const std::string &piece : c.pieces) feed(piece);
    // An erased cell reads as a space, 32, not as 0.
    EXPECT_EQ(cell(79, 0)->codepoint, c.kept ? (u32)'x' : 32u) << c.name;
    // Nothing after the cancelled sequence is lost.
    feed("\r\nafter");
    EXPECT_EQ(row_text(1), "after") << c.name;
  }
}

TEST_F(SurfaceFeed, WideCharacterHasASpacerTail) {
  // The three bytes decode to U+4E2D, which takes columns 0 and 1, so the exclamation mark lands
  // in column 2.
  feed("\xe4\xb8\xad!");
  EXPECT_EQ(cell(0, 0)->codepoint, 0x4E2Du);
  EXPECT_TRUE(cell(0, 0)->flags & SurfaceCellFlag_Wide);
  EXPECT_TRUE(cell(1, 0)->flags & SurfaceCellFlag_SpacerTail);
  EXPECT_EQ(cell(1, 0)->codepoint, 32u);
  EXPECT_EQ(cell(2, 0)->codepoint, (u32)'!');
}

TEST_F(SurfaceFeed, StylesAndColoursLandInCells) {
  // Inverse is expected to set ExplicitBg as well, although its sequence names no background
  // colour.
  struct Case { const char *sgr; u32 flags; } cases[] = {
    {"1", SurfaceCellFlag_Bold}, {"2", SurfaceCellFlag_Faint}, {"3", SurfaceCellFlag_Italic},
    {"4", SurfaceCellFlag_Underline}, {"5", SurfaceCellFlag_Blink},
    {"7", SurfaceCellFlag_Inverse | SurfaceCellFlag_ExplicitBg}, {"8", SurfaceCellFlag_Invisible},
    {"9", SurfaceCellFlag_Strikethrough}, {"53", SurfaceCellFlag_Overline},
  };
  for (const Case &c : cases) {
    // Homing first puts the letter in cell (0, 0) each time, and the reset after it keeps
    // attributes from adding up across cases, which the exact flag comparison would reject.
    feed(std::string("\x1b[H\x1b[") + c.sgr + "mA\x1b[m");
    EXPECT_EQ(cell(0, 0)->flags, c.flags) << c.sgr;
  }
  feed("\x1b[H\x1b[38;2;10;20;30;48;2;40;50;60mB\x1b[mC");
  SurfaceCell *b = cell(0, 0);
  EXPECT_NEAR(b->fg[0], 10 / 255.0f, 1e-5);
  EXPECT_NEAR(b->fg[2], 30 / 255.0f, 1e-5);
  EXPECT_NEAR(b->bg[1], 50 / 255.0f, 1e-5);
  EXPECT_EQ(b->fg[3], 1.0f);
  // The explicit foreground leaves no flag; the background alone does.
  EXPECT_EQ(b->flags, (u32)SurfaceCellFlag_ExplicitBg);
  // Without explicit colours a cell takes the terminal's defaults.
  SurfaceCell *plain = cell(1, 0);
  EXPECT_EQ(plain->flags, 0u);
  EXPECT_EQ(memcmp(plain->bg, &s->default_bg, sizeof(plain->bg)), 0);
  // Palette colours come from the theme's ANSI colours.
  feed("\x1b[H\x1b[31mR\x1b[m");
  // A colour rounded to eight bits is off by at most 1/510, about 0.002, so the tolerance of 0.003
  // allows for that rounding.
  EXPECT_NEAR(cell(0, 0)->fg[0], s->theme_colors[1].x, 0.003);
}

TEST_F(SurfaceFeed, ResizeClampsToTheGrid) {
  surface_resize(s, 300, 0);
  EXPECT_EQ(s->cols, 256u);
  EXPECT_EQ(s->rows, 1u) << "a pane shorter than a row still has its newest row";
  // Two rows in between make the next call a real shrink to one row and a widening from 80
  // columns, after which the library's own column count is checked as well.
  surface_resize(s, 80, 2);
  EXPECT_EQ(s->rows, 2u);
  surface_resize(s, 300, 0);
  u16 cols = 0;
  ghostty_terminal_get(s->vt->terminal, GHOSTTY_TERMINAL_DATA_COLS, &cols);
  EXPECT_EQ(cols, 256);
}

TEST_F(SurfaceFeed, ScrollbackHoldsTwoThousandRowsAndScrollsBack) {
  std::string out;
  for (int i = 0; i < 3000; i += 1) out += "line " + std::to_string(i) + "\r\n";
  feed(out);
  EXPECT_EQ(s->scrollback_rows, 2000u);
  EXPECT_EQ(row_text(22), "line 2999");
  surface_scroll_by(s, 10);
  EXPECT_EQ(s->rows_scrolled_back, 10);
  EXPECT_EQ(row_text(22), "line 2989");
  surface_scroll_to_bottom(s);
  EXPECT_EQ(s->rows_scrolled_back, 0);
  EXPECT_EQ(row_text(22), "line 2999");
}

TEST_F(SurfaceFeed, AlternateScreenFlag) {
  feed("main");
  feed("\x1b[?1049h");
  EXPECT_EQ(s->alternate, 1);
  EXPECT_EQ(row_text(0), "");
  feed("\x1b[?1049l");
  EXPECT_EQ(s->alternate, 0);
  EXPECT_EQ(row_text(0), "main");
}

TEST_F(SurfaceFeed, OscReportsReachTheSurface) {
  feed("\x1b]0;my title\x07");
  EXPECT_STREQ(s->vt->title, "my title");
  EXPECT_EQ(s->vt->title_length, 8u);
  feed("\x1b]7;file://host/C:/work\x07");
  EXPECT_STREQ(s->vt->pwd, "file://host/C:/work");
  feed("\x1b]9;4;1;42\x07");
  EXPECT_EQ(s->vt->progress_state, (u8)GHOSTTY_TERMINAL_PROGRESS_STATE_SET);
  EXPECT_EQ(s->vt->progress_value, 42);
  feed("\x1b]777;notify;Build;done\x07");
  EXPECT_EQ(s->vt->notify_flag, 1u);
  EXPECT_STREQ(s->vt->notify_title, "Build");
  EXPECT_STREQ(s->vt->notify_body, "done");
  feed("\x07\x07");
  // The BEL bytes that ended the four earlier OSC strings are not counted as bells; only the two
  // bare ones are.
  EXPECT_EQ(s->vt->bell_count, 2u);
  EXPECT_EQ(s->vt->bell_flag, 1u);
  feed("\x1b]52;c;aGVsbG8=\x07");
  String8 surface_clipboard_last_text(void);
  String8 clip = surface_clipboard_last_text();
  EXPECT_EQ(std::string((char *)clip.str, clip.size), "hello");
}

TEST_F(SurfaceFeed, TailTextSkipsBlankRows) {
  feed("PS C:\\> \r\n\r\n\r\nbuild ok");
  String8 tail = surface_tail_text(arena, s, 8);
  // Trailing spaces are trimmed, the two blank rows are dropped, and the last row also ends in a
  // newline.
  EXPECT_EQ(std::string((char *)tail.str, tail.size), "PS C:\\>\nbuild ok\n");
}

TEST_F(SurfaceFeed, DestroyedSurfaceIgnoresCalls) {
  // The struct is still read after this, and TearDown destroys it again, so surface_destroy has to
  // leave it readable and accept a second call.
  surface_destroy(s);
  feed("ignored");
  surface_resize(s, 100, 30);
  surface_sync(s);
  EXPECT_EQ(s->vt, nullptr);
}

TEST_F(SurfaceFeed, SplitFeedsGiveTheSameScreenAsOneFeed) {
  // Byte soup rich in escape syntax, fed whole and in random pieces.
  static const char *atoms[] = {"\x1b[", "K", "0", "1", ";", "\x1b]", "\x07", "\x1b\\", "\x1b", "P", "x", "y\r\n",
                                "\x18", "?", "m", "31", "2J", "H", "\xe4\xb8\xad", " ", "\x1b[80Gz", "\x1b[80Gz\x1b[K"};
  // A fixed seed gives the same soup and the same cuts on each run, so a reported round can be
  // reproduced.
  u32 seed = 12345;
  auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
  for (u32 round = 0; round < 20; round += 1) {
    // Eighty characters put the cursor in the waiting-to-wrap state from the start, where an erase
    // in line needs special treatment.
    std::string soup(80, 'w');
    for (u32 i = 0; i < 400; i += 1) soup += atoms[next() % array_count(atoms)];
    TerminalSurface *whole = make(80, 24);
    TerminalSurface *split = make(80, 24);
    surface_feed_conpty(whole, (const u8 *)soup.data(), soup.size());
    for (size_t at = 0; at < soup.size();) {
      // Pieces of 1 to 7 bytes cut through escape sequences and through the three-byte character.
      size_t n = 1 + next() % 7;
      n = std::min(n, soup.size() - at);
      surface_feed_conpty(split, (const u8 *)soup.data() + at, n);
      at += n;
    }
    // The comparison is bytewise over SURFACE_MAX_COLS cells per row, so cells right of column 80
    // have to agree as well.
    EXPECT_EQ(memcmp(whole->grid, split->grid, sizeof(SurfaceCell) * SURFACE_MAX_COLS * 24), 0) << round;
    EXPECT_EQ(whole->cursor_x, split->cursor_x) << round;
    EXPECT_EQ(whole->cursor_y, split->cursor_y) << round;
    surface_destroy(whole);
    surface_destroy(split);
  }
}
