// The find bar over a real terminal surface: opening and its prefill, keys,
// typed characters, the mouse on its buttons, the counter and the geometry.
#include "workspace_fake_host.h"
#include "workspace/findbar.h"
#include "terminal/surface.h"
#include <string>

// Drives the find bar's functions against one live pane and reads the results straight from the
// bar's state. The fixture settles the layout before it looks up the pane, since each test needs
// that pane's surface. Text reaches the surface through fake_feed. The bar is then opened on the
// pane, and keys, characters and mouse positions are passed in with both, so the bar and the
// pane's surface are the state shared between steps. Steps inside a test build on one another: the
// query, caret and selected match left by one call are the starting point of the next.
struct FindBarTest : WorkspaceFixture {
  FindBarState bar;
  Pane *pane = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    findbar_init(&bar);
    u32 id = first_pane();
    settle(RectF32{0, 0, 1380, 850});
    pane = workspace_find_pane(ws, id);
    ASSERT_NE(pane->surface, nullptr);
  }
  std::string query() { return std::string(bar.query, bar.query_length); }
  // Each byte is sent as a character of its own, so this suits ASCII text only. The u8 cast keeps
  // a byte above 0x7F from turning into a huge code point through sign extension.
  void type(const char *text) {
    for (const char *p = text; *p; p += 1) findbar_char(&bar, pane, (u8)*p);
  }
};

TEST_F(FindBarTest, PrefillTakesTheSelectionsFirstLine) {
  std::string long_line(300, 'x');
  // The two-byte character fills bytes 126 and 127, counting from 0. Keeping 127 bytes would
  // retain only its first half, so the prefill has to stop at 126.
  std::string multibyte = std::string(126, 'a') + "\xC3\xA9" + "tail";
  const struct { const char *name; std::string line; u32 select_row; const char *want; u32 length; } cases[] = {
    {"one word", "hello world", 0, "hello", 5},
    {"300 characters keep 127 bytes", long_line, 1, nullptr, 127},
    {"a character across byte 127 is left out", multibyte, 1, nullptr, 126},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    findbar_init(&bar);
    // Clears the screen and homes the cursor, so that row 0 holds this case's text and nothing of
    // the case before.
    fake_feed(pane, "\x1b[2J\x1b[H");
    fake_feed(pane, c.line.c_str());
    // select_row chooses the kind of selection rather than a row: 0 selects the word at column 1,
    // anything else the whole line. Both act on row 0.
    if (c.select_row == 0) surface_select_word(pane->surface, 1, 0);
    else surface_select_line(pane->surface, 0);
    Arena *scratch = arena_alloc();
    findbar_open(&bar, pane, scratch);
    // The scratch arena is gone before the checks, so the query must not depend on its memory.
    arena_destroy(scratch);
    if (c.want) {
      EXPECT_EQ(query(), c.want);
    } else {
      EXPECT_EQ(bar.query_length, c.length) << "ends on a whole character";
      // The terminator sits just past the length, so a full query of 127 bytes needs a buffer of
      // 128.
      EXPECT_EQ(bar.query[bar.query_length], 0);
    }
    EXPECT_EQ(bar.edit.cursor, bar.query_length);
    EXPECT_EQ(bar.edit.mark, 0u) << "the whole query is selected";
  }
  // No selection keeps the previous query; typing replaces the selected prefill.
  surface_selection_clear(pane->surface);
  findbar_close(&bar, pane);
  findbar_open(&bar, pane, 0);
  EXPECT_GE(bar.query_length, 126u);
  type("z");
  EXPECT_EQ(query(), "z");
}

TEST_F(FindBarTest, CounterFollowsQueryAndSteps) {
  fake_feed(pane, "alpha one\r\nbeta\r\nalpha two\r\nalpha three\r\n");
  findbar_open(&bar, pane, 0);
  char buffer[32];
  EXPECT_EQ(findbar_counter_text(&bar, buffer).size, 0u) << "an empty query shows the placeholder, no counter";
  type("alpha");
  EXPECT_EQ(bar.total, 3u);
  std::string first((const char *)findbar_counter_text(&bar, buffer).str, findbar_counter_text(&bar, buffer).size);
  EXPECT_NE(first.find(" of 3"), std::string::npos);
  // Enter steps forward and wraps; Shift+Enter steps back.
  EXPECT_TRUE(findbar_key(&bar, pane, Key_Enter, 0, 0, 0));
  // Taken after one Enter, so the checks hold whichever match the search selects first.
  u32 start = bar.selected;
  for (u32 i = 0; i < 3; i += 1) EXPECT_TRUE(findbar_key(&bar, pane, Key_Enter, 0, 0, 0));
  EXPECT_EQ(bar.selected, start) << "three steps over three matches come back";
  findbar_key(&bar, pane, Key_Enter, 0, 1, 0);
  // Adding 2 modulo 3 is one step back without going below zero in unsigned arithmetic: from 0 it
  // gives 2.
  EXPECT_EQ(bar.selected, (start + 2) % 3);
  findbar_key(&bar, pane, Key_Enter, 0, 0, 0);
  EXPECT_EQ(bar.selected, start);
  // A missing word: "No matches".
  type("zz");
  EXPECT_EQ(bar.total, 0u);
  String8 none = findbar_counter_text(&bar, buffer);
  EXPECT_EQ(std::string((const char *)none.str, none.size), "No matches");
  // Backspace runs the search again.
  findbar_key(&bar, pane, Key_Backspace, 0, 0, 0);
  // The query was "alphazz", so it takes two deletions to get back to a word that matches.
  findbar_key(&bar, pane, Key_Backspace, 0, 0, 0);
  EXPECT_EQ(bar.total, 3u);
  // Escape closes and clears the search; the query stays for the next opening.
  EXPECT_TRUE(findbar_key(&bar, pane, Key_Esc, 0, 0, 0));
  EXPECT_FALSE(bar.open);
  EXPECT_EQ(bar.total, 0u);
  EXPECT_FALSE(findbar_key(&bar, pane, Key_A, 0, 0, 0)) << "a closed bar takes no key";
  EXPECT_FALSE(findbar_char(&bar, pane, 'a'));
  findbar_open(&bar, pane, 0);
  EXPECT_EQ(query(), "alpha");
  // Closing set the total to 0, so a count of 3 with nothing typed shows that opening runs the
  // kept query again.
  EXPECT_EQ(bar.total, 3u);
}

TEST_F(FindBarTest, KeysAndCharacters) {
  findbar_open(&bar, pane, 0);
  type("abc");
  // The cases run in order on one query. Left puts the caret between b and c, so the backspace
  // after it removes b and leaves "ac"; the later cases must leave that text alone.
  const struct { const char *name; u32 key; b32 ctrl, shift, alt; b32 taken; const char *query; } cases[] = {
    {"left arrow moves the caret", Key_Left, 0, 0, 0, 1, "abc"},
    {"backspace", Key_Backspace, 0, 0, 0, 1, "ac"},
    {"F3 steps", Key_F3, 0, 0, 0, 1, "ac"},
    {"a key the field does not know", Key_F5, 0, 0, 0, 0, "ac"},
    {"AltGr (Ctrl+Alt) letters type: no select-all", Key_A, 1, 0, 1, 0, "ac"},
    {"nor a cut", Key_X, 1, 0, 1, 0, "ac"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(findbar_key(&bar, pane, c.key, c.ctrl, c.shift, c.alt), c.taken) << c.name;
    EXPECT_EQ(query(), c.query) << c.name;
    EXPECT_EQ(bar.edit.cursor, bar.edit.mark) << c.name << ": nothing selected";
  }
  EXPECT_FALSE(findbar_char(&bar, pane, 0x1b)) << "control characters are refused";
  // The query never grows past 127 bytes, and a cut never splits a character.
  for (u32 i = 0; i < 70; i += 1) findbar_char(&bar, pane, 0xE9);
  EXPECT_LE(bar.query_length, 127u);
  EXPECT_NE((u8)bar.query[bar.query_length - 1] & 0xC0, 0xC0u);
}

TEST_F(FindBarTest, GeometryAndMouse) {
  RectF32 r = {100, 40, 900, 600};
  // The bar hangs from the top right corner of r with a margin of 8, 316 wide and 32 high, all
  // multiplied by s. At scale 1 that gives 900 - 8 = 892 for the right edge and 892 - 316 = 576
  // for the left; at scale 2 they are 884 and 252.
  const struct { f32 s, v; RectF32 bar, close; } cases[] = {
    {1, 1, {576, 48, 892, 80}, {863, 48, 887, 80}},
    {1, 0, {576, 36, 892, 68}, {863, 36, 887, 68}},      // slides down 12 s as it appears
    {2, 1, {252, 56, 884, 120}, {826, 56, 874, 120}},
  };
  for (auto &c : cases) {
    FindBarGeometry g = findbar_geometry(r, c.s, c.v);
    EXPECT_FLOAT_EQ(g.bar.x0, c.bar.x0);
    EXPECT_FLOAT_EQ(g.bar.y0, c.bar.y0);
    EXPECT_FLOAT_EQ(g.bar.x1, c.bar.x1);
    EXPECT_FLOAT_EQ(g.bar.y1, c.bar.y1);
    EXPECT_FLOAT_EQ(g.close.x0, c.close.x0);
    EXPECT_FLOAT_EQ(g.close.x1, c.close.x1);
    // The three buttons share their edges, so no gap between them falls through to the text area.
    EXPECT_FLOAT_EQ(g.prev.x1, g.next.x0);
    EXPECT_FLOAT_EQ(g.next.x1, g.close.x0);
  }
  fake_feed(pane, "alpha\r\nalpha\r\nalpha\r\n");
  findbar_open(&bar, pane, 0);
  type("alpha");
  // Set to fully shown by hand, as no animation runs here, to agree with the 1 passed to
  // findbar_geometry for the points clicked below.
  bar.appear.position = 1;
  FindBarGeometry g = findbar_geometry(r, 1, 1);
  Vec2F32 next = {g.next.x0 + 2, g.cy}, prev = {g.prev.x0 + 2, g.cy}, text = {g.bar.x0 + 40, g.cy};
  EXPECT_FALSE(findbar_mouse(&bar, pane, r, 1, Vec2F32{300, 300}, 1)) << "clicks outside the bar are not taken";
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, next, 0));
  EXPECT_TRUE(bar.next_hovered);
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, next, 1));
  u32 start = bar.selected;
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, next, 1));
  EXPECT_NE(bar.selected, start);
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, prev, 1));
  EXPECT_EQ(bar.selected, start) << "the previous button takes it back";
  // Typing left the caret at the end, so it is moved away first; otherwise the click would prove
  // nothing.
  bar.edit.cursor = 0;
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, text, 1));
  EXPECT_EQ(bar.edit.cursor, bar.query_length) << "the text area puts the caret at the end";
  EXPECT_TRUE(findbar_mouse(&bar, pane, r, 1, Vec2F32{g.close.x0 + 2, g.cy}, 1));
  EXPECT_FALSE(bar.open);
}

// Enter and the bar's arrows move the view to the match at once, without the
// smooth scroll's animation: the pane's scroll spring lands where the terminal is.
TEST_F(FindBarTest, EnterAndTheArrowsSnapTheViewToTheMatch) {
  std::string text;
  for (u32 i = 0; i < 200; i += 1) text += i % 50 == 0 ? "needle\r\n" : "hay\r\n";
  fake_feed(pane, text.c_str());
  findbar_open(&bar, pane, 0);
  type("needle");
  ASSERT_EQ(bar.total, 4u);
  RectF32 r = {100, 40, 900, 600};
  bar.appear.position = 1;
  FindBarGeometry g = findbar_geometry(r, 1, 1);
  struct Step { const char *name; Vec2F32 click; u32 key; };
  const Step steps[] = {
    {"Enter", {}, Key_Enter},
    {"next arrow", {g.next.x0 + 2, g.cy}, 0},
    {"previous arrow", {g.prev.x0 + 2, g.cy}, 0},
    {"previous arrow again", {g.prev.x0 + 2, g.cy}, 0},
  };
  for (const Step &s : steps) {
    // Repeated before each step, so a snap made by an earlier step cannot pass for this one. A
    // scroll position is never negative, so -1 cannot match by chance.
    pane->smooth_scroll.position = pane->smooth_scroll.target = -1;   // somewhere else, moving
    pane->smooth_scroll.velocity = 5;
    if (s.key) findbar_key(&bar, pane, s.key, 0, 0, 0);
    else findbar_mouse(&bar, pane, r, 1, s.click, 1);
    EXPECT_EQ(pane->smooth_scroll.position, (f32)pane->surface->rows_scrolled_back) << s.name;
    EXPECT_EQ(pane->smooth_scroll.target, (f32)pane->surface->rows_scrolled_back) << s.name;
    // Position alone is not enough: a leftover velocity or a different target would move the view
    // again on the next frame.
    EXPECT_EQ(pane->smooth_scroll.velocity, 0.f) << s.name;
  }
}
