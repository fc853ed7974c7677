// vt_osc_test.cpp: OSC commands and the callbacks they drive: title (and the title stack), working
// directory, clipboard, notifications, progress, bell, default colours in COLORS.
#include "vt_test_util.h"

// Feeds OSC sequences to a small terminal and checks two results: the state the terminal then
// reports (title, working directory, palette) and what the callbacks recorded in t.cb. Callback
// counts are compared as well as values, so a missing or repeated call fails even when the final
// state is right. The colour test reads through the render state, which is a snapshot: each feed
// has to be followed by an update before the new colours can be read.
TEST(VtOsc, Titles) {
  struct {
    std::string in, title;
    // Counts title callbacks, not distinct titles. Setting "one", pushing, setting "two" and
    // popping gives 3, because the pop restores "one" and reports it; OSC 1 sets only the icon
    // name and gives 0.
    int calls;
  } cases[] = {
      {"\x1b]0;hello\x07", "hello", 1},
      {"\x1b]2;w\xc3\xa9rld\x1b\\", "w\xc3\xa9rld", 1},
      {"\x1b]1;icon\x07", "", 0},
      {"\x1b]2;a\x07\x1b]2;\x07", "", 2},
      {"\x1b]2;one\x07\x1b[22;0t\x1b]2;two\x07\x1b[23;0t", "one", 3},
      {"\x1b]2;x\x07\x1b" "c", "", 2},
  };
  for (auto &c : cases) {
    VtTerm t(10, 2);
    t.feed(c.in);
    EXPECT_EQ(t.title(), c.title) << esc(c.in);
    EXPECT_EQ(t.cb.titles, c.calls) << esc(c.in);
  }
}

TEST(VtOsc, WorkingDirectory) {
  VtTerm t(10, 2);
  t.feed("\x1b]7;file://host/home/dev\x07");
  EXPECT_EQ(t.pwd(), "file://host/home/dev");
  EXPECT_EQ(t.cb.pwds, 1);
  // OSC 9;9 is a second way to set the same working directory. The path comes back exactly as
  // sent, just as the file URL above does, so a reader of pwd() has to cope with both forms.
  t.feed("\x1b]9;9;C:\\Users\\dev\x1b\\");
  EXPECT_EQ(t.pwd(), "C:\\Users\\dev");
  EXPECT_EQ(t.cb.pwds, 2);
}

TEST(VtOsc, Clipboard) {
  VtTerm t(10, 2);
  t.feed("\x1b]52;c;aGVsbG8gd29ybGQ=\x07");
  ASSERT_EQ(t.cb.clipboard.size(), 1u);
  EXPECT_EQ(t.cb.clipboard[0], "hello world");
  // A "?" payload asks to read the clipboard. It must neither count as a write, so the size stays
  // 1, nor send a reply.
  t.feed("\x1b]52;c;?\x07");
  EXPECT_EQ(t.cb.clipboard.size(), 1u);
  EXPECT_EQ(t.cb.replies, "");
}

TEST(VtOsc, Notifications) {
  VtTerm t(10, 2);
  t.feed("\x1b]9;Build done\x07");
  t.feed("\x1b]777;notify;Title;Body text\x1b\\");
  ASSERT_EQ(t.cb.notifications.size(), 2u);
  // OSC 9 carries just a body, so the title is empty; OSC 777 supplies both.
  EXPECT_EQ(t.cb.notifications[0].first, "");
  EXPECT_EQ(t.cb.notifications[0].second, "Build done");
  EXPECT_EQ(t.cb.notifications[1].first, "Title");
  EXPECT_EQ(t.cb.notifications[1].second, "Body text");
}

TEST(VtOsc, Progress) {
  struct {
    const char *in;
    // A value of -1 means the sequence gave no percentage, and larger values are capped: 250
    // arrives as 100.
    int state, value;
  } cases[] = {
      {"\x1b]9;4;1;42\x07", 1, 42}, {"\x1b]9;4;0\x07", 0, -1},  {"\x1b]9;4;2;100\x07", 2, 100},
      {"\x1b]9;4;3\x07", 3, -1},    {"\x1b]9;4;4;7\x07", 4, 7}, {"\x1b]9;4;1;250\x07", 1, 100},
  };
  for (auto &c : cases) {
    VtTerm t(10, 2);
    t.feed(c.in);
    ASSERT_EQ(t.cb.progress.size(), 1u) << esc(c.in);
    EXPECT_EQ(t.cb.progress[0].first, c.state) << esc(c.in);
    EXPECT_EQ(t.cb.progress[0].second, c.value) << esc(c.in);
  }
  VtTerm bad(10, 2);
  // State 9 is outside the 0 to 4 accepted above, so the sequence is dropped without a callback.
  bad.feed("\x1b]9;4;9;1\x07");
  EXPECT_TRUE(bad.cb.progress.empty());
}

TEST(VtOsc, Bell) {
  VtTerm t(10, 2);
  // The literal is split because a hex escape takes every hex digit that follows: "\x07b" would be
  // the single character 0x7b, not BEL and then b.
  t.feed("a\x07" "b\x07");
  EXPECT_EQ(t.cb.bells, 2);
  EXPECT_EQ(t.row(0), "ab");
}

TEST(VtOsc, DefaultColorsShowInColors) {
  VtTerm t(10, 2);
  GhosttyColorRgb fg = {1, 2, 3}, bg = {4, 5, 6};
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND, &fg);
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND, &bg);
  ghostty_render_state_update(t.rs, t.t);
  GhosttyRenderStateColors c = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  ASSERT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_COLORS, &c), GHOSTTY_SUCCESS);
  EXPECT_EQ(sizeof(GhosttyRenderStateColors), 792u);
  EXPECT_EQ(c.foreground.r, 1);
  EXPECT_EQ(c.background.b, 6);
  EXPECT_FALSE(c.cursor_has_value);
  // OSC 10 covers the host's foreground without replacing it, and OSC 12 gives the cursor a colour
  // it did not have.
  t.feed("\x1b]10;#aabbcc\x07\x1b]12;rgb:ff/00/00\x07");
  ghostty_render_state_update(t.rs, t.t);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_COLORS, &c);
  EXPECT_EQ(c.foreground.r, 0xaa);
  EXPECT_TRUE(c.cursor_has_value);
  EXPECT_EQ(c.cursor.r, 0xff);
  // The resets uncover the host's values: the foreground's red goes from 0xaa back to 1, and the
  // cursor has no colour again.
  t.feed("\x1b]110\x07\x1b]112\x07");
  ghostty_render_state_update(t.rs, t.t);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_COLORS, &c);
  EXPECT_EQ(c.foreground.r, 1);
  EXPECT_FALSE(c.cursor_has_value);
}

TEST(VtOsc, PaletteOptionKeepsOverrides) {
  VtTerm t(10, 2);
  t.feed("\x1b]4;3;#010203\x07");
  GhosttyColorRgb pal[256];
  ghostty_color_palette_default(pal);
  for (auto &p : pal) p = GhosttyColorRgb{9, 9, 9};
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, pal);
  GhosttyColorRgb cur[256];
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_COLOR_PALETTE, cur);
  // Entry 3 was set by the program through OSC 4 and keeps its 1; entry 4 was not, so it takes the
  // host's 9.
  EXPECT_EQ(cur[3].r, 1);
  EXPECT_EQ(cur[4].r, 9);
}

TEST(VtOsc, HyperlinksAndPromptsIgnored) {
  VtTerm t(20, 2);
  // Just the text between and after the sequences is printed: "link", the space and "$".
  t.feed("\x1b]8;;https://x.test\x1b\\link\x1b]8;;\x1b\\ \x1b]133;A\x07$");
  EXPECT_EQ(t.row(0), "link $");
}
