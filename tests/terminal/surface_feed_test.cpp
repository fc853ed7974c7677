// Creating, feeding and syncing a surface against the VT library.
#include "surface_fixture.h"

using SurfaceFeed = SurfaceFixture;

TEST_F(SurfaceFeed, DeviceAttributesAreAnsweredBeforeTheFeedReturns) {
  feed("\x1b[c");
  EXPECT_EQ(replies, "\x1b[?62;1;6;22c");
}

TEST_F(SurfaceFeed, EraseInLineWhileWaitingToWrapKeepsTheLastColumn) {
  struct Case { const char *name; std::vector<std::string> pieces; b32 kept; } cases[] = {
    {"plain", {std::string(80, 'x') + "\x1b[K"}, 1},
    {"split", {std::string(80, 'x') + "\x1b[", "K"}, 1},
    {"zero", {std::string(80, 'x') + "\x1b[0K"}, 1},
    {"zeros split", {std::string(80, 'x') + "\x1b[0", "0K"}, 1},
    {"to start", {std::string(80, 'x') + "\x1b[1K"}, 0},
    {"whole line", {std::string(80, 'x') + "\x1b[2K"}, 0},
  };
  for (const Case &c : cases) {
    feed("\x1b[2J\x1b[H");
    for (const std::string &piece : c.pieces) feed(piece);
    EXPECT_EQ(cell(79, 0)->codepoint, c.kept ? (u32)'x' : 32u) << c.name;
    // Nothing after the cancelled sequence is lost.
    feed("\r\nafter");
    EXPECT_EQ(row_text(1), "after") << c.name;
  }
}

TEST_F(SurfaceFeed, WideCharacterHasASpacerTail) {
  feed("\xe4\xb8\xad!");
  EXPECT_EQ(cell(0, 0)->codepoint, 0x4E2Du);
  EXPECT_TRUE(cell(0, 0)->flags & SurfaceCellFlag_Wide);
  EXPECT_TRUE(cell(1, 0)->flags & SurfaceCellFlag_SpacerTail);
  EXPECT_EQ(cell(1, 0)->codepoint, 32u);
  EXPECT_EQ(cell(2, 0)->codepoint, (u32)'!');
}

TEST_F(SurfaceFeed, StylesAndColoursLandInCells) {
  struct Case { const char *sgr; u32 flags; } cases[] = {
    {"1", SurfaceCellFlag_Bold}, {"2", SurfaceCellFlag_Faint}, {"3", SurfaceCellFlag_Italic},
    {"4", SurfaceCellFlag_Underline}, {"5", SurfaceCellFlag_Blink},
    {"7", SurfaceCellFlag_Inverse | SurfaceCellFlag_ExplicitBg}, {"8", SurfaceCellFlag_Invisible},
    {"9", SurfaceCellFlag_Strikethrough}, {"53", SurfaceCellFlag_Overline},
  };
  for (const Case &c : cases) {
    feed(std::string("\x1b[H\x1b[") + c.sgr + "mA\x1b[m");
    EXPECT_EQ(cell(0, 0)->flags, c.flags) << c.sgr;
  }
  feed("\x1b[H\x1b[38;2;10;20;30;48;2;40;50;60mB\x1b[mC");
  SurfaceCell *b = cell(0, 0);
  EXPECT_NEAR(b->fg[0], 10 / 255.0f, 1e-5);
  EXPECT_NEAR(b->fg[2], 30 / 255.0f, 1e-5);
  EXPECT_NEAR(b->bg[1], 50 / 255.0f, 1e-5);
  EXPECT_EQ(b->fg[3], 1.0f);
  EXPECT_EQ(b->flags, (u32)SurfaceCellFlag_ExplicitBg);
  // Without explicit colours a cell takes the terminal's defaults.
  SurfaceCell *plain = cell(1, 0);
  EXPECT_EQ(plain->flags, 0u);
  EXPECT_EQ(memcmp(plain->bg, &s->default_bg, sizeof(plain->bg)), 0);
  // Palette colours come from the theme's ANSI colours.
  feed("\x1b[H\x1b[31mR\x1b[m");
  EXPECT_NEAR(cell(0, 0)->fg[0], s->theme_colors[1].x, 0.003);
}

TEST_F(SurfaceFeed, ResizeClampsToTheGrid) {
  surface_resize(s, 300, 2);
  EXPECT_EQ(s->cols, 256u);
  EXPECT_EQ(s->rows, 4u);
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
  EXPECT_EQ(std::string((char *)tail.str, tail.size), "PS C:\\>\nbuild ok\n");
}

TEST_F(SurfaceFeed, DestroyedSurfaceIgnoresCalls) {
  surface_destroy(s);
  feed("ignored");
  surface_resize(s, 100, 30);
  surface_sync(s);
  EXPECT_EQ(s->vt, nullptr);
}
