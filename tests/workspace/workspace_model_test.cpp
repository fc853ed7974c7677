// The grid's consistency: normalisation, pruning, ids and tab lists.
#include "workspace_fake_host.h"

using ModelTest = WorkspaceFixture;

TEST_F(ModelTest, NormaliseDropsDuplicateAndDeadSlotsAndPlacesStrays) {
  Panel *a = workspace_new_panel(ws);
  Panel *b = workspace_new_panel(ws);
  Panel *c = workspace_new_panel(ws);
  u32 ia = a->id, ib = b->id, ic = c->id;
  // The grid is set by hand to columns [a, 99, b] and [a]: 99 belongs to no panel, the second a is
  // a duplicate, and c has no slot at all.
  ws->column_count = 2;
  ws->columns[0].panel_ids[0] = ia;
  ws->columns[0].panel_ids[1] = 99;
  ws->columns[0].panel_ids[2] = ib;
  // This weight belongs to b, which moves from slot 2 to slot 1 when 99 is dropped; the weight
  // must move along.
  ws->columns[0].weights[2] = 3;
  ws->columns[0].panel_count = 3;
  ws->columns[1].panel_ids[0] = ia;
  ws->columns[1].panel_count = 1;
  workspace_normalize_columns(ws);
  // Still two columns, but not the same two: the second lost its only slot and was removed, then c
  // was given a new one.
  ASSERT_EQ(ws->column_count, 2u);
  EXPECT_EQ(ws->columns[0].panel_count, 2u);
  EXPECT_EQ(ws->columns[0].panel_ids[1], ib);
  EXPECT_FLOAT_EQ(ws->columns[0].weights[1], 3.f) << "weights move with their slots";
  EXPECT_EQ(ws->columns[1].panel_ids[0], ic) << "the duplicate's column went, the stray got a column";
  EXPECT_FLOAT_EQ(ws->columns[1].width_spring.stiffness, 280.f);
}

TEST_F(ModelTest, AFullGridTakesStraysAtTheBottomOfTheLastColumnWhileItHasRoom) {
  for (u32 i = 0; i < 16; i += 1) workspace_new_panel(ws);
  workspace_normalize_columns(ws);
  ASSERT_EQ(ws->column_count, 16u);
  // Take the last panel out of the grid, then fill the last column to 7.
  ws->column_count = 15;
  Column *last = &ws->columns[14];
  // The column held one panel, so six more slots make 7, all with ids that no panel has.
  for (u32 i = 0; i < 6; i += 1) last->panel_ids[last->panel_count++] = 1000 + i;  // dead ids drop out
  workspace_normalize_columns(ws);
  // Once the dead ids are gone there are 15 columns, so the stray gets the sixteenth back instead
  // of being stacked in the last one.
  EXPECT_EQ(ws->column_count, 16u);
  s32 col, row;
  EXPECT_TRUE(workspace_panel_grid_pos(ws, ws->panels[15].id, &col, &row));
}

TEST_F(ModelTest, PruneRefillsTheOnlyPanelAndAnEmptyWorkspace) {
  Panel *only = workspace_new_panel(ws);
  workspace_add_pane(ws, only, str8_lit("cmd.exe"), str8_empty());
  workspace_normalize_columns(ws);
  u32 id = ws->panes[0].id;
  // Empties the panel's tab list directly, without going through a normal pane close, so pruning
  // meets a panel with no tabs.
  panel_remove_pane(only, id);
  workspace_prune_panels(ws);
  EXPECT_EQ(ws->panel_count, 1u);
  EXPECT_EQ(only->pane_count, 1u) << "the only panel gets a new default pane";

  // Starts over with no panels at all; `only` belongs to the destroyed workspace and must not be
  // used from here on.
  make(1, 9, 18);
  workspace_prune_panels(ws);
  ASSERT_EQ(ws->panel_count, 1u);
  ASSERT_EQ(ws->pane_count, 1u);
  EXPECT_EQ(ws->column_count, 1u);
  EXPECT_EQ(ws->focused_pane_id, ws->panes[0].id);
  // The fake reports no pwsh and the reset cleared any default shell, which leaves powershell.exe.
  EXPECT_EQ(fake_session(&ws->panes[0])->command, "powershell.exe");
}

TEST_F(ModelTest, ActivationAndTabRemovalKeepIndicesInRange) {
  first_pane();
  Panel *p = workspace_active_panel(ws);
  workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  ASSERT_EQ(p->pane_count, 3u);
  EXPECT_EQ(p->active_tab, 2u);
  // Removes the active last tab, so the index must step back from 2 to 1.
  panel_remove_pane(p, p->pane_ids[2]);
  EXPECT_EQ(p->active_tab, 1u);
  // Two tabs remain, so 7 is out of range; activation has to bring it back to the last tab, index
  // 1.
  p->active_tab = 7;
  workspace_activate_panel(ws, p);
  EXPECT_EQ(ws->focused_pane_id, p->pane_ids[1]);
  Panel *empty = workspace_new_panel(ws);
  workspace_activate_panel(ws, empty);
  EXPECT_EQ(ws->active_panel_id, p->id) << "a panel without panes is not activated";
  // One visible pane in total: tabs behind the active one are hidden, and the refused activation
  // changed nothing.
  u32 visible = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) visible += ws->panes[i].visible;
  EXPECT_EQ(visible, 1u);
}

TEST_F(ModelTest, ActivationResumesASuspendedFocusedPane) {
  u32 a = first_pane();
  // The split takes the focus away from the first pane, so focusing it below is a real change.
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  FakeSession *s = fake_session(workspace_find_pane(ws, a));
  // Set directly rather than through the host, so the dehydrate and rehydrate counters are still
  // 0.
  s->dehydrated = 1;
  workspace_focus_pane_by_id(ws, a);
  EXPECT_EQ(s->rehydrates, 1u);
}

TEST_F(ModelTest, IdsAreNeverDuplicated) {
  first_pane();
  Panel *panel = workspace_active_panel(ws);
  // Asks for id 7 as a restore would. The counter must jump past it to 8, or it would later hand
  // out 7 again.
  Pane *seven = workspace_spawn_pane(ws, 7, panel->id, str8_lit("cmd.exe"), str8_empty(), str8_empty(), 0, 0, 0, 0);
  ASSERT_TRUE(seven);
  EXPECT_EQ(ws->next_pane_id, 8u);
  EXPECT_EQ(seven->start_state, (u32)PaneStart_NotStarted);
  EXPECT_EQ(workspace_spawn_pane(ws, 7, panel->id, str8_lit("cmd.exe"), str8_empty(), str8_empty(), 0, 0, 0, 0), nullptr)
      << "a restored id that is taken is refused";
  Pane *next = workspace_spawn_pane(ws, 0, panel->id, str8_empty(), str8_empty(), str8_empty(), 0, 0, 0, 0);
  EXPECT_EQ(next->id, 8u);
  // A restored id ahead of the counter is skipped when the counter reaches it.
  ws->next_pane_id = 5;
  // With 1, 7 and 8 in use, these two take 5 and 6; the third finds 7 and 8 taken and gets 9.
  workspace_spawn_pane(ws, 0, panel->id, str8_empty(), str8_empty(), str8_empty(), 0, 0, 0, 0);
  workspace_spawn_pane(ws, 0, panel->id, str8_empty(), str8_empty(), str8_empty(), 0, 0, 0, 0);
  Pane *after = workspace_spawn_pane(ws, 0, panel->id, str8_empty(), str8_empty(), str8_empty(), 0, 0, 0, 0);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    for (u32 j = i + 1; j < ws->pane_count; j += 1) EXPECT_NE(ws->panes[i].id, ws->panes[j].id);
  }
  EXPECT_EQ(after->id, 9u);
  // Points the panel counter at an id in use; panels need the same skipping as panes.
  ws->next_panel_id = panel->id;
  Panel *fresh = workspace_new_panel(ws);
  EXPECT_NE(fresh->id, panel->id);
}

// Counters raised by stored ids near the top of the range wrap: the ids they
// hand out are never 0 or the top, never one in use, never one a saved screen
// on disk holds; the top itself is refused as a stored pane id.
TEST_F(ModelTest, CountersNearTheTopSkipZeroTheTopAndIdsTaken) {
  struct Case {
    const char *name;
    u32 restored;                // a stored pane id beside pane 1 (0: none)
    u32 next;                    // the pane counter then
    std::vector<u32> held;       // pane ids of saved screens on disk
    std::vector<u32> want;       // the ids of three new panes
  };
  // Pane 1 exists in each case, so a counter that wraps skips 0 and 1 and goes on at 2. In the
  // last case 0xFFFFFFFE, 2 and 4 are held by saved screens, which leaves 3, 5 and 6.
  const Case cases[] = {
    {"at 1", 0, 1, {}, {2, 3, 4}},
    {"restored top minus one", 0xFFFFFFFEu, 0xFFFFFFFFu, {}, {2, 3, 4}},
    {"at the top", 0, 0xFFFFFFFFu, {}, {2, 3, 4}},
    {"at 0", 0, 0, {}, {2, 3, 4}},
    {"top minus one free", 0, 0xFFFFFFFEu, {}, {0xFFFFFFFEu, 2, 3}},
    {"held screens", 0, 0xFFFFFFFEu, {0xFFFFFFFEu, 2, 4}, {3, 5, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh workspace for each case, so that first_pane gets id 1 again.
    TearDown();
    SetUp();
    first_pane();
    Panel *panel = workspace_active_panel(ws);
    if (c.restored) {
      ASSERT_TRUE(workspace_spawn_pane(ws, c.restored, panel->id, str8_lit("cmd.exe"), str8_empty(), str8_empty(), 0, 0, 0, 0));
    }
    // Set after the restored pane is spawned, since spawning with a stored id can raise the
    // counter itself.
    ws->next_pane_id = c.next;
    ws->held_pane_ids = c.held.data();
    ws->held_pane_id_count = (u32)c.held.size();
    std::vector<u32> got;
    for (int i = 0; i < 3; i += 1) {
      Pane *pane = workspace_spawn_pane(ws, 0, panel->id, str8_empty(), str8_empty(), str8_empty(), 0, 0, 0, 0);
      ASSERT_TRUE(pane);
      got.push_back(pane->id);
    }
    EXPECT_EQ(got, c.want);
    // The workspace only borrows the list from `cases`, which is gone by the time the fixture
    // tears the workspace down, so the pointer is dropped here.
    ws->held_pane_ids = 0;
    ws->held_pane_id_count = 0;
  }
  EXPECT_EQ(workspace_spawn_pane(ws, 0xFFFFFFFFu, ws->panels[0].id, str8_lit("cmd.exe"), str8_empty(), str8_empty(), 0, 0,
                                 0, 0), nullptr)
      << "the top of the range is refused as a stored id";
  // Panel ids have the same two forbidden values, so the panel counter is tried at both.
  for (u32 next : {0u, 0xFFFFFFFFu}) {
    ws->next_panel_id = next;
    Panel *fresh = workspace_new_panel(ws);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, 0u);
    EXPECT_NE(fresh->id, 0xFFFFFFFFu);
  }
}

TEST_F(ModelTest, SpawnedRestoredPaneStartsWhenFocused) {
  first_pane();
  Panel *panel = workspace_active_panel(ws);
  // Without focus the pane gets no session. Its folder arrives as a file URL and is stored as a
  // Windows path: the leading slash goes, %20 becomes a space, slashes turn into backslashes and
  // the last one is dropped.
  Pane *p = workspace_spawn_pane(ws, 0, panel->id, str8_lit("zsh"), str8_lit("file:///C:/Users/me/proj%20a/"),
                                 str8_lit("saved"), 0, 0, 0, 0);
  ASSERT_TRUE(p);
  u32 id = p->id;
  EXPECT_EQ(std::string((char *)p->start_dir.str, p->start_dir.size), "C:\\Users\\me\\proj a");
  EXPECT_EQ(p->session, nullptr);
  workspace_focus_pane(ws, panel->id, id);
  // Looked up again by id, so the checks do not rely on a pointer taken before the focus change.
  p = workspace_find_pane(ws, id);
  ASSERT_TRUE(p->session);
  EXPECT_EQ(p->start_state, (u32)PaneStart_Starting);
  EXPECT_EQ(fake_session(p)->command, "powershell.exe") << "a Linux shell name starts the default shell";
  EXPECT_EQ(fake_session(p)->cwd, "C:\\Users\\me\\proj a");
}

TEST_F(ModelTest, NewPaneStartsInTheFocusedPanesReportedFolder) {
  u32 a = first_pane();
  Pane *pa = workspace_find_pane(ws, a);
  const char *url = "file:///C:/Users/me/proj%20a/";
  // Written straight into the pane as if its shell had reported it. The length is kept separately,
  // so no terminator is copied.
  memcpy(pa->cwd, url, strlen(url));
  pa->cwd_len = (u32)strlen(url);
  // The empty folder argument makes the split fall back to the focused pane's folder, decoded from
  // the URL.
  u32 b = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  EXPECT_EQ(fake_session(workspace_find_pane(ws, b))->cwd, "C:\\Users\\me\\proj a");
}

TEST_F(ModelTest, RemotePaneRetriesWithBackoff) {
  first_pane();
  Panel *panel = workspace_active_panel(ws);
  // A remote pane fails as soon as it is spawned, and that failure starts the retries timed below.
  Pane *p = workspace_spawn_pane(ws, 0, panel->id, str8_lit("bash"), str8_empty(), str8_empty(), 1, 42, 0, 0);
  ASSERT_TRUE(p);
  u32 id = p->id;
  EXPECT_EQ(p->start_state, (u32)PaneStart_Failed);
  EXPECT_EQ(p->error_code, (u32)PANE_ERROR_REMOTE);
  EXPECT_STREQ(p->error_text, "Remote panes are not available in this build");
  u64 gaps[5];
  u64 last = fake.now;
  for (int i = 0; i < 5; i += 1) {
    // Step the clock until the retry happens.
    u32 before = workspace_find_pane(ws, id)->retry_count;
    // Advances in steps of 0.1 s and passes the same time to the tick, so the gap read afterwards
    // is the exact wait until the next attempt.
    while (workspace_find_pane(ws, id)->retry_count == before && before < 5) {
      fake.now += 100000;
      workspace_remote_reconnect_tick(ws, fake.now, 0);
    }
    gaps[i] = workspace_find_pane(ws, id)->next_retry_us - fake.now;
    last = fake.now;
  }
  (void)last;
  // The wait doubles from 1.5 s to 3, 6 and 12 s, then stays at 12 instead of going to 24.
  EXPECT_EQ(gaps[0], 1500000u);
  EXPECT_EQ(gaps[1], 3000000u);
  EXPECT_EQ(gaps[2], 6000000u);
  EXPECT_EQ(gaps[3], 12000000u);
  EXPECT_EQ(gaps[4], 12000000u);
  // The count keeps rising after the wait has reached its cap, so retries do not stop there.
  EXPECT_EQ(workspace_find_pane(ws, id)->retry_count, 5u);
}
