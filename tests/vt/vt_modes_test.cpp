// vt_modes_test.cpp: DEC and ANSI modes: setting, querying through the API, DECRQM reports,
// modes the library does not claim, mouse tracking and format exclusivity.
#include "vt_test_util.h"

// The ansi flag picks CSI n over CSI ? n, and is part of a mode's identity along with its number.
// The initial field is the state a new terminal must report.
struct ModeCase {
  int number;
  bool ansi;
  bool initial;
};

static const ModeCase kModes[] = {
    {1, false, false},    {6, false, false},    {7, false, true},     {25, false, true},
    {1000, false, false}, {1002, false, false}, {1003, false, false}, {1004, false, false},
    {1006, false, false}, {2004, false, false}, {2026, false, false}, {4, true, false},
    {20, true, false},
};

TEST(VtModes, SetResetQuery) {
  // Each mode gets its own terminal, since setting one can clear another, as the mouse tracking
  // modes do.
  for (const ModeCase &m : kModes) {
    VtTerm t(10, 3);
    EXPECT_EQ(t.mode(m.number, m.ansi), m.initial) << m.number;
    std::string pfx = m.ansi ? "\x1b[" : "\x1b[?";
    // The first change always moves away from the initial state: mode 7 starts on and gets "l"
    // then "h", mode 4 starts off and gets "h" then "l".
    t.feed(pfx + std::to_string(m.number) + (m.initial ? "l" : "h"));
    EXPECT_EQ(t.mode(m.number, m.ansi), !m.initial) << m.number;
    t.feed(pfx + std::to_string(m.number) + (m.initial ? "h" : "l"));
    EXPECT_EQ(t.mode(m.number, m.ansi), m.initial) << m.number;
  }
}

TEST(VtModes, MouseTrackingModesExcludeEachOther) {
  VtTerm t(10, 3);
  t.feed("\x1b[?1000h\x1b[?1003h");
  EXPECT_FALSE(t.mode(1000));
  EXPECT_TRUE(t.mode(1003));
  bool tracking = false;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_MOUSE_TRACKING, &tracking);
  EXPECT_TRUE(tracking);
  // The report formats follow the same rule as the tracking modes: the one set last replaces the
  // earlier one.
  t.feed("\x1b[?1006h\x1b[?1016h");
  EXPECT_FALSE(t.mode(1006));
  EXPECT_TRUE(t.mode(1016));
}

struct RqmCase {
  const char *query;
  const char *reply;
};

// The digit after the semicolon is the state: 0 not recognized, 1 set, 2 reset, 3 permanently set.
static const RqmCase kRqm[] = {
    {"\x1b[?2004$p", "\x1b[?2004;2$y"},
    {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
    {"\x1b[?7$p", "\x1b[?7;1$y"},
    {"\x1b[?2026$p", "\x1b[?2026;2$y"},
    {"\x1b[4$p", "\x1b[4;2$y"},
    {"\x1b[?9001$p", "\x1b[?9001;0$y"},  // win32 input mode is not claimed
    {"\x1b[?2027$p", "\x1b[?2027;3$y"},  // grapheme clustering is always on
    {"\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
};

TEST(VtModes, Decrqm) {
  for (const RqmCase &c : kRqm) {
    VtTerm t(10, 3);
    t.feed(c.query);
    EXPECT_EQ(t.cb.replies, c.reply) << esc(c.query);
  }
}

TEST(VtModes, SetThroughApi) {
  VtTerm t(10, 3);
  GhosttyTerminalModeConfig mc = {ghostty_mode_new(2004, false), true};
  EXPECT_EQ(ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_MODE, &mc), GHOSTTY_SUCCESS);
  EXPECT_TRUE(t.mode(2004));
  // The same struct carries the mode in and its value out. An unknown mode is an error here, where
  // DECRQM answers 0.
  GhosttyTerminalModeConfig unknown = {ghostty_mode_new(9001, false), false};
  EXPECT_EQ(ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_MODE, &unknown), GHOSTTY_INVALID_VALUE);
}

TEST(VtModes, CursorVisibility) {
  VtTerm t(10, 3);
  t.feed("\x1b[?25l");
  // Starts as the opposite of the expected value, so a read that writes nothing fails the test.
  bool v = true;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_CURSOR_VISIBLE, &v);
  EXPECT_FALSE(v);
  // The render state must be updated after the feed before its cursor can show the change.
  ghostty_render_state_update(t.rs, t.t);
  GhosttyRenderStateCursor cur = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cur);
  EXPECT_FALSE(cur.visible);
}
