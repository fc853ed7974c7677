// Terminal finder, the model: rows from every session in column, panel and tab
// order, their order with and without a query, tags, the display line and the
// search text, the branch lookups, the kept selection, renaming, opening and
// closing.
#include "finder_test_support.h"
#include <vector>

static std::vector<std::string> branch_folders;
// Stands in for the real branch lookup: it notes each folder it is asked about and answers main
// every time. The 5 bytes copied are the four letters and their NUL, so the caller's buffer is a
// valid C string too.
static String8 record_branch(String8 folder, char buffer[FINDER_BRANCH_CAPACITY]) {
  branch_folders.push_back(std::string((const char *)folder.str, folder.size));
  memcpy(buffer, "main", 5);
  return str8_lit("main");
}

struct FinderModelTest : FinderFixture {
  void SetUp() override {
    FinderFixture::SetUp();
    // The list is global and outlives a test, so it is emptied here; otherwise the counts below
    // would depend on which tests ran before.
    branch_folders.clear();
    // Set after the base SetUp, which allocates f and runs finder_init on it.
    f->hooks.branch_for_folder = record_branch;
  }
  std::vector<std::string> titles(void) {
    std::vector<std::string> out;
    for (u32 i = 0; i < f->row_count; i += 1) out.push_back(title(i));
    return out;
  }
  // Writes the folder straight into the pane, as if the shell had reported it. The text and its
  // NUL have to fit in p->cwd. Rows show the change only after the next finder_refresh.
  void set_cwd(u32 index, u32 pane_id, const char *cwd) {
    Pane *p = pane(index, pane_id);
    p->cwd_len = (u32)strlen(cwd);
    memcpy(p->cwd, cwd, p->cwd_len + 1);
  }
};

TEST_F(FinderModelTest, RowsFollowSessionsColumnsPanelsAndTabs) {
  u32 a = add_session("alpha");
  u32 a1 = ws(a)->panes[0].id;
  u32 a2 = split(a, Split_Vertical);         // a second column
  u32 a3 = split(a, Split_Horizontal);       // below it
  u32 a4 = add_tab(a);                       // a tab of that panel
  u32 b = add_session("beta");
  u32 b1 = ws(b)->panes[0].id;
  rename(a, a1, "a1"), rename(a, a2, "a2"), rename(a, a3, "a3"), rename(a, a4, "a4"), rename(b, b1, "b1");
  mgr->active = 0;
  finder_refresh(f, mgr);
  // Alpha's first column holds a1; the second holds a2 above the panel with the tabs a3 and a4.
  // Beta's only pane comes last.
  EXPECT_EQ(titles(), (std::vector<std::string>{"a1", "a2", "a3", "a4", "b1"}));
  // Attention first: an agent that waits, then unread alerts; the rest keeps its order.
  pane(b, b1)->agent_kind = 3;
  pane(b, b1)->agent_state = 2;
  pane(a, a3)->alert_count = 2;
  finder_refresh(f, mgr);
  // The waiting agent b1 and the alerted a3 form one front group that keeps session order, so a3
  // stays ahead of b1. The other three follow in their old order.
  EXPECT_EQ(titles(), (std::vector<std::string>{"a3", "b1", "a1", "a2", "a4"}));
  // The grid view puts the current pane first in its group, then the latest output.
  f->view = 1;
  pane(b, b1)->last_activity_us = 50;
  pane(a, a3)->last_activity_us = 40;
  pane(a, a1)->last_activity_us = 10;
  pane(a, a2)->last_activity_us = 30;
  pane(a, a4)->last_activity_us = 20;
  ws(a)->focused_pane_id = a1;
  finder_refresh(f, mgr);
  // In the front group b1 (50) now beats a3 (40). Among the rest a1 leads as the current pane
  // although its output is the oldest (10), then a2 (30) and a4 (20).
  EXPECT_EQ(titles(), (std::vector<std::string>{"b1", "a3", "a1", "a2", "a4"}));
  EXPECT_EQ(f->rows[2].current, 1u);
}

TEST_F(FinderModelTest, TextQueryOrdersByScoreAndFilters) {
  u32 a = add_session("alpha");
  u32 p1 = ws(a)->panes[0].id, p2 = add_tab(a), p3 = add_tab(a);
  rename(a, p1, "logs"), rename(a, p2, "build server"), rename(a, p3, "build");
  finder_set_query(f, str8_lit("build"));
  finder_refresh(f, mgr);
  ASSERT_EQ(f->row_count, 2u);
  // In tab order "build server" would come first, so the order expected next can only come from
  // the score. Strictly greater rules out a tie.
  EXPECT_GT(f->rows[0].score, f->rows[1].score);
  EXPECT_EQ(titles(), (std::vector<std::string>{"build", "build server"}));   // the whole title first
  for (u32 i = 0; i < f->row_count; i += 1) EXPECT_NE(title(i), "logs");
  finder_set_query(f, str8_lit("zzzz"));
  finder_refresh(f, mgr);
  EXPECT_EQ(f->row_count, 0u);
}

TEST_F(FinderModelTest, TagsSelectByAgentAndState) {
  u32 a = add_session("alpha");
  u32 shell = ws(a)->panes[0].id, agent = add_tab(a), busy = add_tab(a);
  rename(a, shell, "shell"), rename(a, agent, "agent"), rename(a, busy, "busy");
  // Any nonzero kind used here makes the pane an agent. Its state stays 0, which @idle accepts,
  // just as it accepts the plain shell.
  pane(a, agent)->agent_kind = 1;               // idle agent
  pane(a, busy)->agent_kind = 2;
  pane(a, busy)->agent_state = 1;
  ws(a)->focused_pane_id = agent;
  struct Case { const char *query; std::vector<std::string> titles; std::vector<s32> scores; };
  // With a tag alone the focused pane scores 100 and the others 95, but the rows keep pane order:
  // @idle lists shell (95) before agent (100).
  const Case cases[] = {
    {"@ai", {"agent", "busy"}, {100, 95}},
    {"@idle", {"shell", "agent"}, {95, 100}},
    {"@working", {"busy"}, {95}},
    {"@blocked", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    finder_set_query(f, str8_cstring(c.query));
    finder_refresh(f, mgr);
    EXPECT_EQ(titles(), c.titles);
    // The title check above does not stop the test on a mismatch, so the loop is bounded by both
    // lengths to stay inside rows and scores.
    for (u32 i = 0; i < f->row_count && i < c.scores.size(); i += 1) EXPECT_EQ(f->rows[i].score, c.scores[i]);
  }
  // A tag with a rest matches the rest among the tag's panes, 50 above the match.
  finder_set_query(f, str8_lit("@ai bus"));
  finder_refresh(f, mgr);
  ASSERT_EQ(titles(), (std::vector<std::string>{"busy"}));
  EXPECT_EQ(f->rows[0].score, f->rows[0].match.score + 50);
}

TEST_F(FinderModelTest, DisplayLineAndSearchText) {
  u32 a = add_session("alpha");
  u32 p = ws(a)->panes[0].id;
  struct Case { const char *cwd; const char *program; u32 agent; u32 state; const char *line; };
  // The line joins session, last folder name and program with a middle dot (C2 B7 in UTF-8). A
  // trailing backslash is ignored, and a file URL gives its last part. With neither folder nor
  // program, the shell cmd.exe is shown.
  const Case cases[] = {
    {"C:\\src\\dev\\", "", 0, 0, "alpha \xC2\xB7 dev"},
    {"file://host/C:/src/app", "node", 0, 0, "alpha \xC2\xB7 app \xC2\xB7 node"},
    {"", "", 0, 0, "alpha \xC2\xB7 cmd.exe"},
    {"C:\\src\\dev", "", 1, 2, "alpha \xC2\xB7 dev \xC2\xB7 "},
  };
  // Each case overwrites the same pane, so the order matters: the last one leaves a blocked agent
  // in C:\src\dev, which the search text checks after the loop rely on.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cwd);
    set_cwd(a, p, c.cwd);
    Pane *pn = pane(a, p);
    pn->program_len = (u32)strlen(c.program);
    memcpy(pn->program, c.program, pn->program_len + 1);
    pn->agent_kind = c.agent;
    pn->agent_state = c.state;
    finder_refresh(f, mgr);
    ASSERT_EQ(f->row_count, 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test; the agent case
    // has more text after its last dot.
    EXPECT_EQ(line(0).rfind(c.line, 0), 0u) << line(0);
    if (c.agent) {
      EXPECT_NE(line(0).find("(Needs Attention)"), std::string::npos);
    }
  }
  std::string search(f->rows[0].search, f->rows[0].search_length);
  EXPECT_NE(search.find(" ai agent "), std::string::npos);
  EXPECT_NE(search.find(" needs attention blocked"), std::string::npos);
  EXPECT_NE(search.find("C:\\src\\dev"), std::string::npos);
}

TEST_F(FinderModelTest, BranchIsLookedUpOncePerPaneAndFolderOnLocalPathsOnly) {
  u32 a = add_session("alpha");
  u32 p = ws(a)->panes[0].id;
  // Opening builds the rows itself, so the first lookup happens here without a separate refresh.
  finder_open(f, mgr, 0);
  // Without a reported folder the starting folder is asked.
  EXPECT_EQ(branch_folders, (std::vector<std::string>{"C:\\work"}));
  finder_refresh(f, mgr);
  finder_refresh(f, mgr);
  // The two refreshes found the same pane in the same folder, so they reuse the first answer.
  EXPECT_EQ(branch_folders.size(), 1u);
  set_cwd(a, p, "file://pc/C:/src/velto");       // reported as a URL, asked as a path
  finder_refresh(f, mgr);
  ASSERT_EQ(branch_folders.size(), 2u);
  // The host name is dropped because a drive letter follows it, and the slashes become
  // backslashes. The share URL further down has no drive and counts as another machine.
  EXPECT_EQ(branch_folders[1], "C:\\src\\velto");
  set_cwd(a, p, "\\\\server\\share\\repo");        // another machine: never asked
  finder_refresh(f, mgr);
  set_cwd(a, p, "file://server/share/repo");
  finder_refresh(f, mgr);
  EXPECT_EQ(branch_folders.size(), 2u);
  // A new opening asks again.
  set_cwd(a, p, "C:\\src\\velto");
  finder_open(f, mgr, 0);
  EXPECT_EQ(branch_folders.size(), 3u);
  // The branch is matched when nothing else is.
  finder_set_query(f, str8_lit("main"));
  finder_refresh(f, mgr);
  EXPECT_EQ(f->row_count, 1u);
}

TEST_F(FinderModelTest, SelectionFollowsItsTerminalThroughRebuilds) {
  u32 a = add_session("alpha");
  u32 p1 = ws(a)->panes[0].id, p2 = add_tab(a), p3 = add_tab(a);
  rename(a, p1, "one"), rename(a, p2, "two"), rename(a, p3, "three");
  finder_refresh(f, mgr);
  f->selected = 2;
  // A nonzero target, so that the 0 expected below shows that the refresh scrolled the list back
  // to the selected row.
  f->scroll.target = 300;
  pane(a, p3)->alert_count = 1;     // moves to the front
  finder_refresh(f, mgr);
  EXPECT_EQ(title(f->selected), "three");
  EXPECT_EQ(f->selected, 0u);
  EXPECT_EQ(f->scroll.target, 0.0f);
  // The selected terminal itself goes away, so there is nothing to follow: the selection stays at
  // row 0, which is now "one".
  workspace_close_pane(ws(a), p3);
  finder_refresh(f, mgr);
  EXPECT_EQ(f->selected, 0u);
  EXPECT_EQ(title(0), "one");
}

TEST_F(FinderModelTest, RenameTakesSixtyFourBytesOfWholeCharacters) {
  u32 a = add_session("alpha");
  u32 p = ws(a)->panes[0].id;
  finder_refresh(f, mgr);
  // A row title of 22 euro signs (66 bytes): the 22nd would end past byte 64.
  FinderRow *row = &f->rows[0];
  std::string name;
  for (u32 i = 0; i < 22; i += 1) name += "\xE2\x82\xAC";
  // Written into the row after the refresh, because a later refresh would build the row anew from
  // the pane. The copy includes the NUL, 67 bytes in all.
  memcpy(row->title_buffer, name.c_str(), name.size() + 1);
  row->title = str8((const u8 *)row->title_buffer, name.size());
  f->selected = 0;
  finder_begin_rename(f);
  EXPECT_EQ(f->renaming, 1u);
  // 21 characters of 3 bytes make 63. A plain cut at 64 would leave the first byte of the 22nd
  // character dangling.
  EXPECT_EQ(f->rename_length, 63u);
  EXPECT_EQ(f->rename_edit.cursor, 63u);
  EXPECT_EQ(f->rename_edit.mark, 0u);          // all of it selected: the first key replaces it
  // The target is held by session and pane id, not by row number, since rows can change place
  // while the name is being typed.
  EXPECT_EQ(f->rename_session_id, sid(a));
  EXPECT_EQ(f->rename_pane_id, p);
  f->selected = 5;                             // no such row: nothing starts
  f->renaming = 0;
  finder_begin_rename(f);
  EXPECT_EQ(f->renaming, 0u);
}

TEST_F(FinderModelTest, TagsAreAppliedAndRemovedAsWholeTokens) {
  add_session("alpha");
  finder_set_query(f, str8_lit("@wor build"));
  finder_apply_tag(f, mgr, str8_lit("@working"));
  // "@wor" is no whole tag, so it stays as ordinary text and the new tag goes in front.
  EXPECT_EQ(query(), "@working @wor build");
  finder_set_query(f, str8_lit("@busy  tests"));
  finder_apply_tag(f, mgr, str8_lit("@working"));
  // "@busy" is a synonym of @working and counts as a tag, so it is replaced, and the two spaces
  // after it become one.
  EXPECT_EQ(query(), "@working tests");
  EXPECT_EQ(f->query_edit.cursor, f->query_length);
  finder_remove_tag(f, mgr);
  EXPECT_EQ(query(), "tests");
  finder_remove_tag(f, mgr);                  // no tag: the query empties
  EXPECT_EQ(query(), "");
}

TEST_F(FinderModelTest, OpeningStartsTheActiveSessionsCardsAtTheirPanels) {
  u32 a = add_session("alpha");
  u32 b = add_session("beta");
  u32 a2 = split(a, Split_Vertical);
  mgr->active = a;
  // The layout has to settle before the opening, which takes the card positions from each panel's
  // current_rect.
  layout();
  finder_open(f, mgr, 0);
  EXPECT_EQ(f->open, 1u);
  EXPECT_EQ(f->swallow, 1u);
  EXPECT_EQ(f->origin_session_id, sid(a));
  EXPECT_EQ(f->origin_pane_id, a2);
  EXPECT_EQ(title(f->selected), std::string((const char *)pane(a, a2)->display_title.str, pane(a, a2)->display_title.size));
  EXPECT_EQ(f->rows[f->selected].pane_id, a2);
  Panel *panel = workspace_find_panel(ws(a), pane(a, a2)->panel_id);
  FinderCardSlot *slot = finder_card_slot(f, sid(a), a2);
  // The active session's card starts placed on its panel at full appearance. Beta's card has no
  // place yet and its appearance target is 0.
  EXPECT_EQ(slot->placed, 1u);
  EXPECT_EQ(slot->position.position_x, panel->current_rect.x0);
  EXPECT_EQ(slot->width, rect_w(panel->current_rect));
  EXPECT_EQ(slot->appear.position, 1.0f);
  FinderCardSlot *other = finder_card_slot(f, sid(b), ws(b)->panes[0].id);
  EXPECT_EQ(other->placed, 0u);
  EXPECT_EQ(other->appear.target, 0.0f);
  EXPECT_EQ(f->open_spring.target, 1.0f);
  // Closing keeps only the origin's card and sends the overlay away.
  finder_close(f);
  EXPECT_EQ(f->open, 0u);
  EXPECT_EQ(f->returning, 1u);
  EXPECT_EQ(slot->appear.target, 1.0f);
  EXPECT_EQ(other->appear.target, 0.0f);
  // 200 steps of 1/60 s are about 3.3 seconds, enough for the closing motion to settle.
  // finder_close only starts it; returning is cleared while finder_animate runs.
  for (u32 i = 0; i < 200; i += 1) finder_animate(f, mgr, 1.0f / 60);
  EXPECT_EQ(f->returning, 0u);
}

TEST_F(FinderModelTest, SlotsOfGoneTerminalsAreDropped) {
  u32 a = add_session("alpha");
  u32 p2 = add_tab(a);
  finder_refresh(f, mgr);
  finder_card_slot(f, sid(a), ws(a)->panes[0].id);
  finder_card_slot(f, sid(a), p2);
  // Asking for an unknown slot creates one, even for a session id that does not exist. Of the
  // three slots made here the refresh must drop two: this one and that of the closed tab.
  finder_card_slot(f, 999, 1);
  workspace_close_pane(ws(a), p2);
  finder_refresh(f, mgr);
  ASSERT_EQ(f->slot_count, 1u);
  EXPECT_EQ(f->slots[0].pane_id, ws(a)->panes[0].id);
}
