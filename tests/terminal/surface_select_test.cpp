// Selection, words, links, modes and mouse reports of a surface.
#include "surface_fixture.h"
#include <functional>

using SurfaceSelect = SurfaceFixture;

static std::string str(String8 s) { return std::string((char *)s.str, s.size); }

TEST_F(SurfaceSelect, SelectedTextJoinsRowsWithCrLf) {
  feed("first row\r\nsecond");
  // From the last column of row 0 to the first of row 1.
  surface_selection_begin(s, 79, 0);
  surface_selection_extend(s, 0, 1);
  EXPECT_EQ(str(surface_selection_text(arena, s)), "\r\ns");
  surface_selection_begin(s, 6, 0);
  surface_selection_extend(s, 2, 1);
  EXPECT_EQ(str(surface_selection_text(arena, s)), "row\r\nsec");
  // A single space cell gives one space; blank rows give only the separators.
  surface_selection_begin(s, 5, 0);
  EXPECT_EQ(str(surface_selection_text(arena, s)), " ");
  surface_selection_begin(s, 0, 5);
  surface_selection_extend(s, 10, 7);
  EXPECT_EQ(str(surface_selection_text(arena, s)), "\r\n\r\n");
  surface_selection_clear(s);
  EXPECT_EQ(surface_selection_text(arena, s).size, 0u);
}

TEST_F(SurfaceSelect, WordSelection) {
  feed("see foo/bar-baz.txt (x) \xe4\xb8\xad\xe6\x96\x87 end");
  struct Case { u32 col; const char *word; } cases[] = {
    {8, "foo/bar-baz.txt"}, {21, "x"}, {0, "see"}, {24, "\xe4\xb8\xad"}, {26, "\xe6\x96\x87"},
  };
  for (const Case &c : cases) {
    surface_select_word(s, c.col, 0);
    EXPECT_EQ(str(surface_selection_text(arena, s)), c.word) << c.col;
  }
  surface_select_line(s, 0);
  EXPECT_EQ(str(surface_selection_text(arena, s)), "see foo/bar-baz.txt (x) \xe4\xb8\xad\xe6\x96\x87 end");
}

TEST_F(SurfaceSelect, SelectionFollowsTextWhileScrolling) {
  for (int i = 0; i < 40; i += 1) feed("row " + std::to_string(i) + "\r\n");
  surface_select_word(s, 4, 0);         // "22": the first visible row holds row 17
  std::string before = str(surface_selection_text(arena, s));
  surface_scroll_by(s, 5);
  EXPECT_EQ(str(surface_selection_text(arena, s)), before);
}

// The viewport row and column where a whole word starts, searched from the bottom of the view.
static b32 find_in_view(SurfaceFixture *f, const std::string &word, u32 *col, u32 *row) {
  for (u32 r = f->s->rows; r-- > 0;) {
    std::string text = f->row_text(r) + " ";
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      b32 starts = at == 0 || text[at - 1] == ' ';
      if (starts && text[at + word.size()] == ' ') {
        *col = (u32)at;
        *row = r;
        return 1;
      }
    }
  }
  return 0;
}

static std::string without_line_breaks(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// A selection follows its text when the surface is resized (and its lines
// reflow), when output pushes it up or out of the scrollback, and when the
// screen changes under it; where the text is gone it is cleared. It never
// shows other text.
TEST_F(SurfaceSelect, SelectionFollowsItsTextOrIsCleared) {
  auto lines = [](SurfaceFixture *f, int from, int to, const char *tail) {
    for (int i = from; i < to; i += 1) f->feed("r" + std::to_string(i) + tail + "\r\n");
  };
  const char *words = " alpha beta gamma delta epsilon zeta eta theta iota kappa";  // 58 columns
  std::string two_lines = std::string("long") + words + " lambda mu\r\nhead" + words + " target end\r\n";
  struct Case {
    const char *name;
    u32 cols, rows;                                       // the size while selecting
    std::function<void(SurfaceFixture *)> before;         // output before the selection
    const char *word;
    u32 scroll_back;                                      // rows scrolled back while selecting
    std::function<void(SurfaceFixture *)> after;          // what happens to the selected text
    b32 kept;                                             // the selection must survive
  };
  const Case cases[] = {
    {"narrower: the line wraps and the word moves down", 80, 24,
     [&](SurfaceFixture *f) { f->feed(two_lines); }, "target", 0,
     [](SurfaceFixture *f) { surface_resize(f->s, 30, 24); }, 1},
    {"narrower: the wrap cuts the word", 80, 24,
     [&](SurfaceFixture *f) { f->feed(two_lines); }, "target", 0,
     [](SurfaceFixture *f) { surface_resize(f->s, 65, 24); }, 1},
    {"wider: a wrapped line joins and the word moves up", 40, 24,
     [&](SurfaceFixture *f) { f->feed(std::string("head") + words + " target end\r\nnext line\r\n"); }, "target", 0,
     [](SurfaceFixture *f) { surface_resize(f->s, 100, 24); }, 1},
    {"narrower and shorter: rows go into the scrollback", 80, 24,
     [&](SurfaceFixture *f) { lines(f, 0, 30, words); }, "r26", 0,
     [](SurfaceFixture *f) { surface_resize(f->s, 40, 12); }, 1},
    {"a selection in the scrollback, narrower", 80, 24,
     [&](SurfaceFixture *f) { lines(f, 0, 60, words); }, "r40", 10,
     [](SurfaceFixture *f) { surface_resize(f->s, 33, 24); }, 1},
    {"wider: wrapped lines in a full scrollback join", 40, 10,
     [&](SurfaceFixture *f) { lines(f, 0, 1100, words); }, "r1098", 0,
     [](SurfaceFixture *f) { surface_resize(f->s, 80, 10); }, 1},
    {"output pushes the oldest rows out of a full scrollback", 80, 24,
     [&](SurfaceFixture *f) { lines(f, 0, 2100, " word"); }, "r2090", 0,
     [&](SurfaceFixture *f) { lines(f, 2100, 2103, " word"); }, 1},
    {"alternate screen made shorter: its rows move up", 80, 24,
     [&](SurfaceFixture *f) {
       f->feed("\x1b[?1049h\x1b[H\x1b[2J");
       lines(f, 0, 20, words);
     },
     "r5", 0, [](SurfaceFixture *f) { surface_resize(f->s, 60, 10); }, 0},
    {"the program switches to the alternate screen", 80, 24,
     [](SurfaceFixture *f) { f->feed("prompt> target\r\n"); }, "target", 0,
     [](SurfaceFixture *f) { f->feed("\x1b[?1049h\x1b[H\x1b[2Jother text on the full screen"); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surface_destroy(s);
    s = make(c.cols, c.rows);
    ASSERT_NE(s, nullptr);
    c.before(this);
    if (c.scroll_back) surface_scroll_by(s, (i32)c.scroll_back);
    u32 col = 0, row = 0;
    ASSERT_TRUE(find_in_view(this, c.word, &col, &row));
    surface_select_word(s, col + 1, row);
    ASSERT_EQ(str(surface_selection_text(arena, s)), c.word);
    c.after(this);
    // Read wherever the view is: the copy reads the selected rows in the scrollback too.
    std::string text = str(surface_selection_text(arena, s));
    if (c.kept) EXPECT_EQ(without_line_breaks(text), c.word);
    else EXPECT_TRUE(text.empty() || without_line_breaks(text) == c.word) << "selected: \"" << text << "\"";
  }
}

TEST_F(SurfaceSelect, LinksUnderACell) {
  struct Case { const char *line; u32 col; const char *link; } cases[] = {
    {"see (https://en.wikipedia.org/wiki/Foo_(b)). ok", 10, "https://en.wikipedia.org/wiki/Foo_(b)"},
    {"go to www.example.com, then", 8, "www.example.com"},
    {"clone git@github.com:a/b.git.", 9, "git@github.com:a/b.git"},
    {"at http://localhost:3000/x] now", 5, "http://localhost:3000/x"},
    {"MAILTO:me@x.org", 2, "MAILTO:me@x.org"},
    {"plain words only", 3, 0},
    {"https:// nothing", 2, 0},
  };
  for (const Case &c : cases) {
    feed("\x1b[2J\x1b[H");
    feed(c.line);
    String8 text = {};
    u32 start = 0, end = 0;
    b32 found = surface_link_at(s, c.col, 0, arena, &text, &start, &end);
    EXPECT_EQ(found, c.link != 0) << c.line;
    if (found && c.link) {
      EXPECT_EQ(str(text), c.link) << c.line;
      EXPECT_EQ(end - start, strlen(c.link)) << c.line;
    }
  }
}

TEST_F(SurfaceSelect, ModeQueries) {
  EXPECT_FALSE(surface_bracketed_paste_on(s));
  EXPECT_FALSE(surface_focus_events_on(s));
  EXPECT_FALSE(surface_mouse_tracking_on(s));
  feed("\x1b[?2004h\x1b[?1004h\x1b[?1002h");
  EXPECT_TRUE(surface_bracketed_paste_on(s));
  EXPECT_TRUE(surface_focus_events_on(s));
  EXPECT_TRUE(surface_mouse_tracking_on(s));
  feed("\x1b[?2004l\x1b[?1002l");
  EXPECT_FALSE(surface_bracketed_paste_on(s));
  EXPECT_FALSE(surface_mouse_tracking_on(s));
}

TEST_F(SurfaceSelect, MouseReports) {
  u8 buf[64];
  u32 len = 99;
  // No tracking: nothing is reported.
  EXPECT_FALSE(surface_mouse_encode(s, 25, 40, 10, 20, 1, 1, 0, 0, 0, buf, 64, &len));
  EXPECT_EQ(len, 0u);
  feed("\x1b[?1002h\x1b[?1006h");
  // Right button held, control, motion at pixel (25, 40) with 10 x 20 cells.
  surface_mouse_encode(s, 5, 5, 10, 20, 2, 1, 0, 0, 0, buf, 64, &len);
  ASSERT_TRUE(surface_mouse_encode(s, 25, 40, 10, 20, 2, 0, 0, 1, 2, buf, 64, &len));
  EXPECT_EQ(std::string((char *)buf, len), "\x1b[<50;3;3M");
  ASSERT_TRUE(surface_mouse_encode(s, 25, 40, 10, 20, 2, 0, 1, 0, 0, buf, 64, &len));
  EXPECT_EQ(std::string((char *)buf, len), "\x1b[<2;3;3m");
  // A motion without a button in button-event mode is not reported (zero bytes).
  EXPECT_FALSE(surface_mouse_encode(s, 55, 40, 10, 20, 0, 0, 0, 1, 0, buf, 64, &len));
}

TEST_F(SurfaceSelect, MouseReportFormFollowsTheApplication) {
  struct Case { const char *modes; GhosttyMouseFormat format; };
  const Case cases[] = {
    {"", GHOSTTY_MOUSE_FORMAT_X10},
    {"\x1b[?1005h", GHOSTTY_MOUSE_FORMAT_UTF8},
    {"\x1b[?1006h", GHOSTTY_MOUSE_FORMAT_SGR},
    {"\x1b[?1006h\x1b[?1015h", GHOSTTY_MOUSE_FORMAT_URXVT},
    {"\x1b[?1005h\x1b[?1016h", GHOSTTY_MOUSE_FORMAT_SGR_PIXELS},
  };
  for (const Case &c : cases) {
    feed("\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1016l");
    feed(c.modes);
    EXPECT_EQ(surface_mouse_format(s), c.format) << c.modes;
  }
}

TEST(SurfaceMouseFallback, ReportsKeepTheChosenForm) {
  // Code 18 = right button with control; column 3, row 4; pixel (26, 41).
  struct Case { const char *name; GhosttyMouseFormat format; u32 code, col, row; b32 release; std::string bytes; };
  const Case cases[] = {
    {"x10 press", GHOSTTY_MOUSE_FORMAT_X10, 18, 3, 4, 0, std::string("\x1b[M\x32\x23\x24")},
    {"x10 release sends 3 with modifiers", GHOSTTY_MOUSE_FORMAT_X10, 18, 3, 4, 1, std::string("\x1b[M\x33\x23\x24")},
    {"x10 past column 222", GHOSTTY_MOUSE_FORMAT_X10, 0, 230, 4, 0, std::string("\x1b[M\x20\x00\x24", 6)},
    {"utf8 wide column", GHOSTTY_MOUSE_FORMAT_UTF8, 0, 230, 4, 0, std::string("\x1b[M\x20\xc4\x86\x24")},
    {"sgr release", GHOSTTY_MOUSE_FORMAT_SGR, 18, 3, 4, 1, "\x1b[<18;3;4m"},
    {"urxvt", GHOSTTY_MOUSE_FORMAT_URXVT, 18, 3, 4, 0, "\x1b[50;3;4M"},
    {"sgr pixels", GHOSTTY_MOUSE_FORMAT_SGR_PIXELS, 18, 3, 4, 0, "\x1b[<18;26;41M"},
  };
  for (const Case &c : cases) {
    u8 out[64];
    u32 n = surface_mouse_fallback_report(c.format, c.code, c.col, c.row, 26, 41, c.release, out, sizeof(out));
    EXPECT_EQ(std::string((char *)out, n), c.bytes) << c.name;
  }
  u8 small[4];
  EXPECT_EQ(surface_mouse_fallback_report(GHOSTTY_MOUSE_FORMAT_SGR, 0, 1, 1, 1, 1, 0, small, sizeof(small)), 0u);
}

// Erasing, clearing or resetting the cells a selection covers ends it, on either
// screen: Ctrl+C (which copies only while text is selected) interrupts again and
// never copies the text that lands in those cells afterwards. Erases elsewhere,
// and resets that clear nothing, keep it.
TEST_F(SurfaceSelect, SelectionEndsWithTheCellsItCovers) {
  auto history = [](SurfaceFixture *f) {
    f->feed("prompt> target word\r\n");
    for (int i = 0; i < 40; i += 1) f->feed("line " + std::to_string(i) + "\r\n");
  };
  auto screen = [](SurfaceFixture *f) { f->feed("above\r\nprompt> target word\r\nbelow\r\n"); };
  auto alternate = [](SurfaceFixture *f) { f->feed("\x1b[?1049h\x1b[H\x1b[2Jabove\r\nprompt> target word\r\nbelow\r\n"); };
  struct Case {
    const char *name;
    std::function<void(SurfaceFixture *)> before;   // output before the selection
    u32 scroll_back;                                 // rows scrolled back while selecting
    const char *after;                               // what the program writes next
    b32 kept;
  };
  // "target" is on the second row of the screen (row 2 of an alternate screen) after
  // `screen` and `alternate`; the cursor is then on row 4 (1-based).
  const Case cases[] = {
    {"cls: ED 2 and ED 3, new output in the cells", screen, 0, "\x1b[2J\x1b[3J\x1b[Htext-that-covers-the-word\r\n", 0},
    {"ED 2", screen, 0, "\x1b[2J", 0},
    {"ED 0 from above the selection", screen, 0, "\x1b[1;1H\x1b[J", 0},
    {"ED 0 below the selection", screen, 0, "\x1b[J", 1},
    {"ED 1 from below the selection", screen, 0, "\x1b[1J", 0},
    {"ED 1 above the selection", screen, 0, "\x1b[1;3H\x1b[1J", 1},
    {"EL 2 on the selection's row", screen, 0, "\x1b[2;1H\x1b[2K", 0},
    {"EL 0 from inside the word", screen, 0, "\x1b[2;12H\x1b[K", 0},
    {"EL 0 right of the word", screen, 0, "\x1b[2;15H\x1b[K", 1},
    {"EL 1 left of the word", screen, 0, "\x1b[2;3H\x1b[1K", 1},
    {"ECH over the word", screen, 0, "\x1b[2;10H\x1b[2X", 0},
    {"DECERA over the word", screen, 0, "\x1b[2;9;2;20$z", 0},
    {"RIS, then new output", screen, 0, "\x1b" "cut line 22 lands here\r\n", 0},
    {"DECSTR clears no cell", screen, 0, "\x1b[!p", 1},
    {"ED 3 under a selection in the scrollback", history, 30, "\x1b[3J", 0},
    {"ED 3 with the selection on the screen", screen, 0, "\x1b[3J", 1},
    {"switch to the alternate screen (1049)", screen, 0, "\x1b[?1049h", 0},
    {"switch to the alternate screen (1047)", screen, 0, "\x1b[?1047h", 0},
    {"switch to the alternate screen (47)", screen, 0, "\x1b[?47h", 0},
    {"ED 2 on the alternate screen", alternate, 0, "\x1b[2J", 0},
    {"EL 2 elsewhere on the alternate screen", alternate, 0, "\x1b[1;1H\x1b[2K", 1},
    {"leave the alternate screen (1049)", alternate, 0, "\x1b[?1049l", 0},
    {"leave the alternate screen (1047)", [](SurfaceFixture *f) { f->feed("\x1b[?1047h\x1b[H\x1b[2Jprompt> target\r\n"); }, 0,
     "\x1b[?1047l", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surface_destroy(s);
    s = make(80, 24);
    ASSERT_NE(s, nullptr);
    c.before(this);
    if (c.scroll_back) surface_scroll_by(s, (i32)c.scroll_back);
    u32 col = 0, row = 0;
    ASSERT_TRUE(find_in_view(this, "target", &col, &row));
    surface_select_word(s, col + 1, row);
    ASSERT_EQ(str(surface_selection_text(arena, s)), "target");
    feed(c.after);
    feed("\x1b[20;1Hmore output far below\r\n");
    // Ctrl+C copies only while the surface says something is selected.
    EXPECT_EQ(s->selection_active != 0, c.kept != 0);
    EXPECT_EQ(str(surface_selection_text(arena, s)), c.kept ? "target" : "");
  }
}
