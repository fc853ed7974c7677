// Terminal finder, keys and characters: typed tags, Tab and the suggestion
// list, the dropped first character, renaming, jumping, opening and closing
// terminals, the grid and strip moves, and the wheel.
#include "finder_test_support.h"

struct FinderInputTest : FinderFixture {
  // Opens the finder and runs one frame's animation step (the first character after it counts).
  void open(void) {
    finder_open(f, mgr, 0);
    finder_animate(f, mgr, 1.0f / 60);
  }
};

TEST_F(FinderInputTest, TypedTagsBecomeTheirTokenAndBackspaceRemovesThem) {
  add_session("alpha");
  open();
  type("@bus");
  EXPECT_EQ(query(), "@bus");
  type("y");
  EXPECT_EQ(query(), "@working ");
  key(Key_Backspace);
  EXPECT_EQ(query(), "");
  type("@atorada");                  // a synonym that is a prefix of a longer one takes effect at once
  EXPECT_EQ(query(), "@blocked ");
  type("x");
  key(Key_Backspace);                // with text after the tag Backspace deletes a character
  EXPECT_EQ(query(), "@blocked ");
}

TEST_F(FinderInputTest, TabOpensAndAcceptsSuggestions) {
  add_session("alpha");
  open();
  key(Key_Tab);
  EXPECT_EQ(query(), "@");
  EXPECT_EQ(f->suggestion_count, 5u);
  key(Key_Down);
  key(Key_Down);
  EXPECT_EQ(f->suggestion_selected, 2);
  key(Key_Up), key(Key_Up), key(Key_Up);
  EXPECT_EQ(f->suggestion_selected, 4);      // from the first to the last
  key(Key_Down);
  EXPECT_EQ(f->suggestion_selected, 0);      // from the last to the first
  key(Key_Enter);
  EXPECT_EQ(query(), "@working ");
  EXPECT_EQ(f->suggestions_shown, 0u);
  finder_set_query(f, str8_lit("@st"));
  finder_refresh(f, mgr);
  key(Key_Esc);                              // hides the list, the finder stays
  EXPECT_EQ(f->suggestions_shown, 0u);
  EXPECT_EQ(f->open, 1u);
  key(Key_Tab);                              // a query that begins with @ completes
  EXPECT_EQ(query(), "@stopped ");
}

TEST_F(FinderInputTest, TheCharacterTypedWithTheOpeningIsDropped) {
  add_session("alpha");
  finder_open(f, mgr, 0);
  finder_char(f, mgr, 't');                  // the T of Ctrl+Alt+T arriving as text
  EXPECT_EQ(query(), "");
  type("b");
  EXPECT_EQ(query(), "b");
  finder_char(f, mgr, 9);                    // control characters are never typed
  EXPECT_EQ(query(), "b");
}

// A user typing ahead of a slow frame: every character follows its own key press,
// so only a character before any press can be the opening chord's own.
TEST_F(FinderInputTest, CharactersTypedBeforeTheNextFrameAreKept) {
  struct Case {
    const char *opening;
    b32 rename;         // F2: the rename-only finder
    b32 chord_text;     // the chord itself typed a character (AltGr layouts)
  };
  const Case cases[] = {
      {"Ctrl+Alt+T", 0, 0},
      {"Ctrl+Alt+T typing a character", 0, 1},
      {"F2", 1, 0},
  };
  add_session("alpha");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.opening);
    finder_open(f, mgr, 0);
    if (c.rename) {
      finder_begin_rename(f);
      f->rename_only = 1;
    }
    if (c.chord_text) finder_char(f, mgr, 't');
    const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const u32 first[] = {Key_Q, Key_A, Key_Z};
    for (const char *ch = "build"; *ch; ch += 1) {
      for (u32 r = 0; r < 3; r += 1) {
        if (const char *at = strchr(rows[r], *ch)) key(first[r] + (u32)(at - rows[r]));
      }
      finder_char(f, mgr, (u8)*ch);
    }
    std::string typed = c.rename ? std::string((const char *)f->rename, f->rename_length) : query();
    EXPECT_EQ(typed, "build");
    finder_close(f);
  }
}

TEST_F(FinderInputTest, RenameOnlyEndsWithTheFinder) {
  u32 a = add_session("alpha");
  u32 p = ws(a)->panes[0].id;
  finder_open(f, mgr, 0);
  finder_begin_rename(f);
  f->rename_only = 1;
  finder_animate(f, mgr, 1.0f / 60);
  type("build");                             // the whole old title was selected
  key(Key_Enter);
  EXPECT_EQ(std::string((const char *)pane(a, p)->display_title.str, pane(a, p)->display_title.size), "build");
  EXPECT_EQ(f->open, 0u);
  // Esc drops the text; without rename-only the finder stays and lists the new title.
  open();
  finder_begin_rename(f);
  type("other");
  key(Key_Esc);
  EXPECT_EQ(f->renaming, 0u);
  EXPECT_EQ(f->open, 1u);
  EXPECT_EQ(title(0), "build");
  key(Key_F2);
  type("logs");
  key(Key_Enter);
  EXPECT_EQ(f->open, 1u);
  EXPECT_EQ(title(0), "logs");
  key(Key_R, 1, 1);                          // Ctrl+Shift+R: the automatic title (the folder) comes back
  EXPECT_EQ(title(0), "work");
}

TEST_F(FinderInputTest, EnterJumpsToTheChosenTerminal) {
  u32 a = add_session("alpha");
  u32 b = add_session("beta");
  u32 b2 = add_tab(b);
  rename(b, b2, "build");
  workspace_focus_pane_by_id(ws(b), ws(b)->panes[0].id);
  mgr->active = a;
  open();
  type("build");
  ASSERT_EQ(f->row_count, 1u);
  key(Key_Enter);
  EXPECT_EQ(f->open, 0u);
  EXPECT_EQ(mgr->active, b);
  EXPECT_EQ(ws(b)->focused_pane_id, b2);
  EXPECT_EQ(f->origin_session_id, sid(b));
  EXPECT_EQ(f->origin_pane_id, b2);
  EXPECT_EQ(f->returning, 1u);
}

TEST_F(FinderInputTest, CtrlEnterOpensATerminalAndCtrlWClosesOneButNotTheLast) {
  u32 a = add_session("alpha");
  open();
  key(Key_Enter, 1);
  EXPECT_EQ(ws(a)->pane_count, 2u);
  EXPECT_EQ(f->open, 0u);
  open();
  ASSERT_EQ(f->row_count, 2u);
  key(Key_W, 1);
  EXPECT_EQ(ws(a)->pane_count, 1u);
  EXPECT_EQ(f->row_count, 1u);
  key(Key_W, 1);                             // the last terminal of a session stays
  EXPECT_EQ(ws(a)->pane_count, 1u);
  EXPECT_EQ(f->open, 1u);
  key(Key_Esc);
  EXPECT_EQ(f->open, 0u);
}

TEST_F(FinderInputTest, ViewSwitchesWithF3AndCtrlO) {
  add_session("alpha");
  open();
  key(Key_F3);
  EXPECT_EQ(f->view, 1u);
  key(Key_F3, 1);
  EXPECT_EQ(f->view, 0u);
  key(Key_O, 1);
  EXPECT_EQ(f->view, 1u);
}

// Each chord of the finder acts with its own modifiers only (Ctrl+W also with
// Shift): another command's chord, AltGr (Ctrl+Alt) or a letter without Ctrl
// renames, closes, moves and switches nothing, and the query stays empty.
TEST_F(FinderInputTest, ChordsActOnlyWithTheirOwnModifiers) {
  enum Action { None, Rename, ClearTitle, Close, View, Up, Down };
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  const struct { u32 key; Action with_ctrl, with_ctrl_shift; } chords[] = {
    {Key_R, Rename, ClearTitle}, {Key_W, Close, Close}, {Key_O, View, None},
    {Key_P, Up, None}, {Key_K, Up, None}, {Key_N, Down, None}, {Key_J, Down, None},
  };
  // One session of five terminals in the grid, its first renamed "build" and
  // selected; made again after each press that changed it.
  u32 a = 0, renamed = 0, at = 0;
  b32 stale = 1;
  for (const auto &chord : chords) {
    for (u32 mods : {0u, shift, alt, shift | alt, ctrl, ctrl | shift, ctrl | alt, ctrl | shift | alt}) {
      SCOPED_TRACE(testing::Message() << "key " << chord.key << " modifiers " << mods);
      Action want = mods == ctrl ? chord.with_ctrl : mods == (ctrl | shift) ? chord.with_ctrl_shift : None;
      if (stale) {
        TearDown();
        SetUp();
        a = add_session("alpha");
        for (u32 i = 0; i < 4; i += 1) add_tab(a);
        open();
        f->view = 1;
        f->grid_columns = 3;
        ASSERT_EQ(f->row_count, 5u);
        renamed = f->rows[0].pane_id;
        rename(a, renamed, "build");
        finder_refresh(f, mgr);
        s32 found = finder_row_index(f, sid(a), renamed);
        ASSERT_GE(found, 0);
        at = f->selected = (u32)found;
        ASSERT_EQ(title(at), "build");
      }
      stale = want != None;
      EXPECT_TRUE(finder_key(f, mgr, chord.key, (mods & ctrl) != 0, (mods & alt) != 0, (mods & shift) != 0));
      EXPECT_EQ(f->renaming, want == Rename ? 1u : 0u);
      s32 row = finder_row_index(f, sid(a), renamed);
      EXPECT_EQ(row < 0 ? "" : title((u32)row), want == ClearTitle ? "work" : want == Close ? "" : "build");
      EXPECT_EQ(f->row_count, want == Close ? 4u : 5u);
      EXPECT_EQ(f->view, want == View ? 0u : 1u);
      // In the grid of 3 columns: Up from the first grid row goes to the last row, Down to the row below.
      u32 up = at < 3 ? 4 : at - 3, down = at + 3 < 5 ? at + 3 : at % 3;
      if (want != Close) {
        EXPECT_EQ(f->selected, want == Up ? up : want == Down ? down : at);
      }
      EXPECT_EQ(f->open, 1u);
      EXPECT_EQ(query(), "");
    }
  }
}

TEST_F(FinderInputTest, GridMovesInThreeColumns) {
  u32 a = add_session("alpha");
  for (u32 i = 0; i < 6; i += 1) add_tab(a);
  open();
  f->view = 1;
  f->grid_columns = 3;
  ASSERT_EQ(f->row_count, 7u);
  struct Case { u32 from; u32 key; b32 ctrl; u32 to; };
  const Case cases[] = {
    {5, Key_Down, 0, 2}, {1, Key_Up, 0, 6}, {3, Key_Left, 0, 5}, {6, Key_Right, 0, 6},
    {0, Key_Down, 0, 3}, {4, Key_Up, 0, 1}, {2, Key_Right, 0, 0}, {0, Key_Left, 0, 2},
    {6, Key_Down, 0, 0}, {4, Key_P, 1, 1}, {1, Key_J, 1, 4}, {4, Key_K, 1, 1}, {2, Key_N, 1, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    f->selected = c.from;
    key(c.key, c.ctrl);
    EXPECT_EQ(f->selected, c.to);
  }
}

TEST_F(FinderInputTest, StripMovesBetweenSessionsAndWithinOne) {
  u32 a = add_session("alpha");
  u32 b = add_session("beta");
  u32 b2 = add_tab(b);
  u32 c = add_session("gamma");
  workspace_focus_pane_by_id(ws(b), b2);
  mgr->active = a;
  open();
  EXPECT_EQ(f->rows[f->selected].session_id, sid(a));
  key(Key_Up);                               // the first session: nothing
  EXPECT_EQ(f->rows[f->selected].session_id, sid(a));
  key(Key_Down);
  EXPECT_EQ(f->rows[f->selected].pane_id, b2);   // the session's focused pane
  EXPECT_EQ(mgr->active, b);
  key(Key_Left);
  EXPECT_EQ(f->rows[f->selected].pane_id, ws(b)->panes[0].id);
  EXPECT_EQ(ws(b)->focused_pane_id, ws(b)->panes[0].id);
  key(Key_Left);                             // no earlier card in this session
  EXPECT_EQ(f->rows[f->selected].pane_id, ws(b)->panes[0].id);
  key(Key_N, 1);
  EXPECT_EQ(f->rows[f->selected].session_id, sid(c));
  EXPECT_EQ(mgr->active, c);
  key(Key_Down);                             // the last session: nothing
  EXPECT_EQ(f->rows[f->selected].session_id, sid(c));
  key(Key_K, 1);
  EXPECT_EQ(f->rows[f->selected].session_id, sid(b));
}

// Stepping the strips into a session not shown since the start shows it as a
// switch does: its restored panes get their shells, not just its screen.
TEST_F(FinderInputTest, StepIntoASessionNotShownYetStartsItsRestoredPanes) {
  u32 a = add_session("alpha");
  u32 b = add_session("beta");
  Pane *restored = &ws(b)->panes[0];
  restored->start_state = PaneStart_NotStarted;
  mgr->active = a;
  open();
  key(Key_Down);
  ASSERT_EQ(mgr->active, b);
  EXPECT_NE(restored->start_state, (u32)PaneStart_NotStarted);
}

TEST_F(FinderInputTest, WheelScrollsStripsSidewaysAndTheListDownward) {
  add_session("alpha");
  open();
  f->card_area = rect_make(30, 72, 1350, 812);
  f->strips[0].rect = rect_make(30, 82, 1350, 320);
  f->strips[0].offset_min = -140;
  f->strips[0].offset_max = 140;
  f->max_scroll = 500;
  finder_wheel(f, mgr, Vec2F32{600, 200}, Vec2F32{0, 120}, 1);    // Shift: sideways by 90
  EXPECT_EQ(f->strips[0].offset, -90.0f);
  finder_wheel(f, mgr, Vec2F32{40, 200}, Vec2F32{0, -120}, 0);    // near the left edge: sideways
  EXPECT_EQ(f->strips[0].offset, 0.0f);
  finder_wheel(f, mgr, Vec2F32{600, 200}, Vec2F32{0, 120}, 0);    // elsewhere: the list, 78 per notch
  EXPECT_EQ(f->scroll.target, 78.0f);
  finder_wheel(f, mgr, Vec2F32{600, 200}, Vec2F32{0, -240}, 0);
  EXPECT_EQ(f->scroll.target, 0.0f);
  f->strips[0].offset_min = f->strips[0].offset_max = 0;          // a strip that cannot scroll
  finder_wheel(f, mgr, Vec2F32{40, 200}, Vec2F32{0, 120}, 0);
  EXPECT_EQ(f->scroll.target, 78.0f);
}
