// Session manager: ids, names, colours, switching with its slide, closing and subtitles.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "session/session.h"
#include "terminal/surface.h"
#include "../workspace/workspace_fake_host.h"

namespace {

struct SessionManagerTest : testing::Test {
  Arena *arena = 0;
  SessionManager *mgr = 0;
  void SetUp() override {
    arena = arena_alloc();
    Theme theme = {};
    TerminalFont font = {};
    font.ui_scale = 1;
    mgr = session_manager_create(arena, &theme, &font, FontTag{}, str8_lit("/tmp/velto-sessions"));
  }
  void TearDown() override {
    while (mgr->count) session_close(mgr, 0);
    arena_destroy(arena);
  }
  std::string name(u32 index) { return mgr->sessions[index].name; }
};

TEST_F(SessionManagerTest, CreateNamesIdsAndColours) {
  EXPECT_EQ(session_create(mgr, str8_empty(), str8_empty(), str8_empty()), 1u);
  EXPECT_EQ(name(0), "Session 1");
  std::string long_name(70, 'x');
  EXPECT_EQ(session_create(mgr, str8((const u8 *)long_name.data(), long_name.size()), str8_empty(), str8_empty()), 2u);
  EXPECT_EQ(mgr->sessions[1].name_len, 63u);
  EXPECT_EQ(mgr->sessions[0].colour.x, 0.30f);   // session 1 is sky blue
  EXPECT_EQ(session_colour_for_id(8).x, 0.98f);  // id 8 wraps to palette 0
  ASSERT_NE(mgr->sessions[0].workspace, nullptr);
  EXPECT_EQ(mgr->sessions[0].workspace->pane_count, 1u);
  EXPECT_EQ(mgr->sessions[0].workspace->column_count, 1u);
  EXPECT_EQ(mgr->active, 0u);
}

// A name keeps at most 63 bytes and is cut before a character that does not
// fit whole: never inside a UTF-8 sequence.
TEST_F(SessionManagerTest, LongNamesAreCutBetweenCharacters) {
  const struct {
    const char *what;
    u32 ascii;            // 'x' bytes before the character
    const char *tail;     // the character, then a few more bytes
    u32 kept;
  } cases[] = {
    {"2-byte across the limit", 62, "\xC3\xA9yy", 62},
    {"2-byte ending at the limit", 61, "\xC3\xA9yy", 63},
    {"3-byte one byte in", 62, "\xE2\x82\xACyy", 62},
    {"3-byte two bytes in", 61, "\xE2\x82\xACyy", 61},
    {"3-byte ending at the limit", 60, "\xE2\x82\xACyy", 63},
    {"4-byte one byte in", 62, "\xF0\x9F\x98\x80yy", 62},
    {"4-byte two bytes in", 61, "\xF0\x9F\x98\x80yy", 61},
    {"4-byte three bytes in", 60, "\xF0\x9F\x98\x80yy", 60},
    {"4-byte ending at the limit", 59, "\xF0\x9F\x98\x80yy", 63},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(c.ascii, 'x') + c.tail;
    String8 name = str8((const u8 *)text.data(), text.size());
    ASSERT_NE(session_create(mgr, name, str8_empty(), str8_empty()), 0u);
    Session *made = &mgr->sessions[mgr->count - 1];
    EXPECT_EQ(made->name_len, c.kept);
    EXPECT_EQ(strlen(made->name), c.kept);
    EXPECT_EQ(std::string(made->name), text.substr(0, c.kept));
    Session renamed = {};
    session_name_set(&renamed, name);
    EXPECT_EQ(std::string(renamed.name, renamed.name_len), text.substr(0, c.kept));
  }
  // A name stored already cut inside a character (by an older build) loses the piece.
  Session stored = {};
  session_name_set(&stored, str8_lit("abc\xE2\x82"));
  EXPECT_EQ(std::string(stored.name), "abc");
  session_name_set(&stored, str8_empty());
  EXPECT_EQ(stored.name_len, 0u);
}

TEST_F(SessionManagerTest, ThirtyThirdSessionIsRefused) {
  for (u32 i = 0; i < SESSION_MAX; i += 1) ASSERT_NE(session_create(mgr, str8_empty(), str8_empty(), str8_empty()), 0u);
  EXPECT_EQ(session_create(mgr, str8_empty(), str8_empty(), str8_empty()), 0u);
  EXPECT_EQ(mgr->count, (u32)SESSION_MAX);
}

// The session counter raised near the top of the range wraps: a new session
// never gets 0 or the top, an id in use, or one whose screens stay on disk.
TEST_F(SessionManagerTest, NewSessionIdsSkipZeroTheTopAndIdsTaken) {
  struct Case {
    const char *name;
    u32 next;                          // the counter after session 1 was made
    std::vector<SessionHeldScreen> held;
    std::vector<u32> want;             // the ids of three new sessions
  };
  const Case cases[] = {
    {"from 2", 2, {}, {2, 3, 4}},
    {"at the top", 0xFFFFFFFFu, {}, {2, 3, 4}},
    {"at 0", 0, {}, {2, 3, 4}},
    {"top minus one", 0xFFFFFFFEu, {}, {0xFFFFFFFEu, 2, 3}},
    {"screens held", 0xFFFFFFFEu, {{0xFFFFFFFEu, 1}, {2, 1}, {2, 5}, {4, 3}}, {3, 5, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    while (mgr->count) session_close(mgr, 0);
    mgr->next_id = 1;
    mgr->held_screens = 0;
    mgr->held_screen_count = 0;
    ASSERT_EQ(session_create(mgr, str8_empty(), str8_empty(), str8_empty()), 1u);
    mgr->next_id = c.next;
    mgr->held_screens = (SessionHeldScreen *)c.held.data();
    mgr->held_screen_count = (u32)c.held.size();
    std::vector<u32> got;
    for (int i = 0; i < 3; i += 1) got.push_back(session_create(mgr, str8_empty(), str8_empty(), str8_empty()));
    EXPECT_EQ(got, c.want);
  }
  mgr->held_screens = 0;
  mgr->held_screen_count = 0;
}

TEST_F(SessionManagerTest, SwitchDirections) {
  for (int i = 0; i < 3; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  EXPECT_TRUE(session_switch(mgr, 0, 0));
  EXPECT_EQ(mgr->sliding, 0u);   // already active: no slide
  EXPECT_TRUE(session_switch(mgr, 2, 0));
  EXPECT_EQ(mgr->slide_dir, 1.0f);
  EXPECT_EQ(mgr->slide.position, 1.0f);
  EXPECT_EQ(mgr->prev_index, 0u);
  EXPECT_TRUE(session_switch(mgr, 0, 0));
  EXPECT_EQ(mgr->slide_dir, -1.0f);
  EXPECT_FALSE(session_switch(mgr, 3, 1));
}

// The active session is saved: every switch (keys, Alt+digit, the picker all
// come here) asks the next idle frame to save, or a crash brings back the old one.
TEST_F(SessionManagerTest, ASwitchMarksTheSessionForSaving) {
  for (int i = 0; i < 3; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  for (u32 i = 0; i < mgr->count; i += 1) mgr->sessions[i].workspace->save_needed = 0;
  ASSERT_TRUE(session_switch(mgr, 2, 1));
  EXPECT_TRUE(mgr->sessions[2].workspace->save_needed);
  mgr->sessions[2].workspace->save_needed = 0;   // saved
  ASSERT_TRUE(session_switch(mgr, 1, -1));
  EXPECT_TRUE(mgr->sessions[1].workspace->save_needed);
  mgr->sessions[1].workspace->save_needed = 0;
  ASSERT_TRUE(session_switch(mgr, 1, 0));
  EXPECT_FALSE(mgr->sessions[1].workspace->save_needed) << "no switch, nothing to save";
}

TEST_F(SessionManagerTest, ClosingKeepsAValidActiveIndex) {
  for (int i = 0; i < 3; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  session_switch(mgr, 2, 1);
  EXPECT_TRUE(session_close(mgr, 2));
  EXPECT_EQ(mgr->active, 1u);
  session_create(mgr, str8_empty(), str8_empty(), str8_empty());   // id 4 at index 2
  EXPECT_TRUE(session_close(mgr, 0));
  EXPECT_EQ(mgr->active, 1u);                // the index stays: the session that moved into it is shown
  EXPECT_EQ(mgr->sessions[0].id, 2u);
  EXPECT_EQ(mgr->sessions[1].id, 4u);
  EXPECT_FALSE(session_close(mgr, 5));
}

// Closing the first of three while the second is shown shows the former
// third at index 1, and starts its visible panes.
TEST_F(SessionManagerTest, ClosingAnEarlierSessionShowsTheOneThatMovedIntoTheActiveIndex) {
  for (int i = 0; i < 3; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  session_switch(mgr, 1, 1);
  Pane *third = &mgr->sessions[2].workspace->panes[0];
  third->start_state = PaneStart_NotStarted;   // as a restored pane of a session not shown at start-up
  EXPECT_TRUE(session_close(mgr, 0));
  EXPECT_EQ(mgr->active, 1u);
  EXPECT_EQ(session_active(mgr)->id, 3u);
  EXPECT_NE(session_active(mgr)->workspace->panes[0].start_state, (u32)PaneStart_NotStarted);
}

// The slide of a switch is critically damped: it comes in from 1 to 0 without
// passing 0 and ends once settled.
TEST_F(SessionManagerTest, TheSwitchSlideIsCriticallyDampedAndEnds) {
  for (int i = 0; i < 2; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  ASSERT_TRUE(session_switch(mgr, 1, 1));
  EXPECT_EQ(mgr->slide.stiffness, 1000.0f);
  EXPECT_EQ(mgr->slide.damping, 63.25f);
  f32 last = mgr->slide.position;
  u32 frames = 0;
  for (; mgr->sliding && frames < 600; frames += 1) {
    session_slide_step(mgr, 1.0f / 60);
    EXPECT_GE(mgr->slide.position, 0.0f);
    EXPECT_LE(mgr->slide.position, last);
    last = mgr->slide.position;
  }
  EXPECT_FALSE(mgr->sliding);
  EXPECT_EQ(mgr->slide.position, 0.0f);
  EXPECT_GT(frames, 5u) << "a slide, not a jump";
}

TEST_F(SessionManagerTest, ClosingTheShownSessionStartsTheNextOnesVisiblePanes) {
  for (int i = 0; i < 2; i += 1) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  Pane *pane = &mgr->sessions[1].workspace->panes[0];
  pane->start_state = PaneStart_NotStarted;   // as a restored pane of a session not shown at start-up
  EXPECT_TRUE(session_close(mgr, 0));
  EXPECT_EQ(mgr->active, 0u);
  EXPECT_NE(mgr->sessions[0].workspace->panes[0].start_state, (u32)PaneStart_NotStarted);
}

// The user's close of the only session leaves a fresh one, shown, as a first
// start makes it; with others left it is an ordinary close.
TEST_F(SessionManagerTest, ClosingTheOnlySessionLeavesAFreshOne) {
  session_create(mgr, str8_lit("work"), str8_empty(), str8_empty());
  session_create(mgr, str8_lit("logs"), str8_empty(), str8_empty());
  EXPECT_TRUE(session_close_keep_one(mgr, 0, str8_lit("cmd.exe"), str8_empty()));
  ASSERT_EQ(mgr->count, 1u);
  EXPECT_EQ(name(0), "logs");
  EXPECT_TRUE(session_close_keep_one(mgr, 0, str8_lit("cmd.exe"), str8_empty()));
  ASSERT_EQ(mgr->count, 1u);
  Session *fresh = session_active(mgr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::string(fresh->name), SESSION_FIRST_NAME);
  EXPECT_EQ(fresh->id, 3u) << "a new session, not the closed one";
  ASSERT_NE(fresh->workspace, nullptr);
  EXPECT_EQ(fresh->workspace->pane_count, 1u);
  EXPECT_EQ(std::string((char *)fresh->workspace->panes[0].command.str, fresh->workspace->panes[0].command.size), "cmd.exe");
  EXPECT_FALSE(session_close_keep_one(mgr, 1, str8_empty(), str8_empty()));
  EXPECT_EQ(mgr->count, 1u);
}

TEST_F(SessionManagerTest, SubtitleListsFirstFourPanes) {
  session_create(mgr, str8_empty(), str8_lit("npm run dev"), str8_empty());
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 sub = session_subtitle(scope.arena, &mgr->sessions[0]);
  std::string text((char *)sub.str, sub.size);
  EXPECT_EQ(text.rfind("1 tab: ", 0), 0u) << text;
  arena_scope_end(scope);
}

// After a switch of any kind everything comes to rest: the slide and the label
// shown by the switch stop (an idle window then sleeps), and so does every
// workspace that is not shown, whatever it was animating when it went out of
// view (its agent monitor runs only while it rests). Frames at the display's
// rate, and slow ones as a software renderer under load gives.
struct SessionRestTest : SessionManagerTest {
  const RectF32 window = rect_make(0, 0, 1200, 800);
  void SetUp() override {
    fake_host_reset();
    fake_host_install();
    SessionManagerTest::SetUp();
  }
  void TearDown() override {
    SessionManagerTest::TearDown();
    fake_host_reset();
  }
  u32 make_session(void) {
    u32 id = session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = session_find(mgr, id)->workspace;
    ws->panel_animations = 1;
    return id;
  }
  // One frame as the window runs it: the sessions not shown are ticked, the
  // shown one is laid out (and, while the slide runs, the one it leaves).
  void frame(f32 dt) {
    fake.now += (u64)(dt * 1e6f);
    session_tick_background(mgr, dt);
    session_slide_step(mgr, dt);
    session_label_step(mgr, fake.now, dt, dt > 0.1f ? dt : 0);
    workspace_pump(session_active(mgr)->workspace);
    workspace_layout_frame(session_active(mgr)->workspace, window, dt);
    if (mgr->sliding && mgr->prev_index != mgr->active && mgr->prev_index < mgr->count) {
      workspace_pump(mgr->sessions[mgr->prev_index].workspace);
      workspace_layout_frame(mgr->sessions[mgr->prev_index].workspace, window, dt);
    }
  }
  void run(f32 seconds, f32 dt) {
    for (f32 t = 0; t < seconds; t += dt) frame(dt);
  }
};

TEST_F(SessionRestTest, EverythingRestsAfterEveryKindOfSwitch) {
  const struct {
    const char *name;
    void (*act)(SessionRestTest *t);
  } cases[] = {
    {"to the next session", [](SessionRestTest *t) { session_switch(t->mgr, (t->mgr->active + 1) % t->mgr->count, 1); }},
    {"to the previous session",
     [](SessionRestTest *t) { session_switch(t->mgr, (t->mgr->active + t->mgr->count - 1) % t->mgr->count, -1); }},
    {"to a new session", [](SessionRestTest *t) { t->make_session(), session_switch(t->mgr, t->mgr->count - 1, 0); }},
    {"away from a tab just opened", [](SessionRestTest *t) {
       Workspace *ws = session_active(t->mgr)->workspace;
       workspace_add_pane(ws, workspace_active_panel(ws), str8_lit("cmd.exe"), str8_empty());
       t->frame(1.f / 60);
       session_switch(t->mgr, (t->mgr->active + 1) % t->mgr->count, 1);
     }},
    {"away from a split just made", [](SessionRestTest *t) {
       Workspace *ws = session_active(t->mgr)->workspace;
       workspace_split(ws, 1, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
       t->frame(1.f / 60);
       session_switch(t->mgr, (t->mgr->active + 1) % t->mgr->count, 1);
     }},
    {"away from a tab closing", [](SessionRestTest *t) {
       Workspace *ws = session_active(t->mgr)->workspace;
       workspace_add_pane(ws, workspace_active_panel(ws), str8_lit("cmd.exe"), str8_empty());
       t->run(1, 1.f / 60);
       workspace_close_pane_animated(ws, ws->focused_pane_id);
       t->frame(1.f / 60);
       session_switch(t->mgr, (t->mgr->active + 1) % t->mgr->count, 1);
     }},
  };
  const f32 rates[] = {1.f / 60, 1.f / 8};
  for (f32 dt : rates) {
    for (auto c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", frames of " << dt * 1000 << " ms");
      while (mgr->count) session_close(mgr, 0);
      for (int i = 0; i < 3; i += 1) make_session();
      run(1, dt);
      c.act(this);
      run(3, dt);
      EXPECT_FALSE(mgr->sliding);
      EXPECT_FALSE(session_is_animating(mgr)) << "label at " << mgr->label.position << " moving " << mgr->label.velocity;
      EXPECT_EQ(session_label_wake_us(mgr, fake.now), 0u);
      for (u32 i = 0; i < mgr->count; i += 1) {
        EXPECT_FALSE(workspace_is_animating(mgr->sessions[i].workspace)) << "session " << i << (i == mgr->active ? " (shown)" : "");
      }
    }
  }
}

// A session that is not shown has its agents watched as often as the shown one.
TEST_F(SessionRestTest, AgentsOfASessionLeftMidAnimationAreWatched) {
  for (int i = 0; i < 2; i += 1) make_session();
  run(1, 1.f / 60);
  Workspace *left = session_active(mgr)->workspace;
  workspace_add_pane(left, workspace_active_panel(left), str8_lit("cmd.exe"), str8_empty());
  frame(1.f / 60);
  session_switch(mgr, 1, 1);
  run(1, 1.f / 60);
  u64 before = left->last_monitor_us;
  run(1, 1.f / 60);
  EXPECT_GT(left->last_monitor_us, before) << "the agent monitor never ran for the session not shown";
}

// Sessions whose close the test watches: each record counts the closes that
// would free it; one whose close is already under way must only be waited for.
// A session made after the theme or the font changed is built in the ones in
// force, not those the manager started with; sessions made before keep theirs
// (the app recolours them).
TEST_F(SessionRestTest, SessionsMadeLaterTakeTheThemeAndFontsInForce) {
  u32 before = make_session();
  Theme tokyo = {};
  theme_init_tokyo_night(&tokyo);
  TerminalFont bigger = mgr->fonts;
  bigger.size = 21;
  FontTag tag = {};
  tag.low = 7;
  session_manager_take_style(mgr, &tokyo, &bigger, tag);
  u32 after = make_session();
  Workspace *old_ws = session_find(mgr, before)->workspace;
  Workspace *new_ws = session_find(mgr, after)->workspace;
  ASSERT_EQ(new_ws->pane_count, 1u);
  ASSERT_NE(new_ws->panes[0].surface, nullptr);
  EXPECT_EQ(new_ws->panes[0].surface->default_fg.x, tokyo.fg.x);
  EXPECT_EQ(new_ws->panes[0].surface->default_bg.z, tokyo.bg.z);
  EXPECT_EQ(new_ws->style.fg.y, tokyo.fg.y);
  EXPECT_EQ(new_ws->font.size, 21.0f);
  EXPECT_TRUE(font_tag_equal(new_ws->font_tag, tag));
  EXPECT_NE(old_ws->panes[0].surface->default_fg.x, tokyo.fg.x);
}

struct WatchedSession {
  b32 closing = 0;
  u32 frees = 0;
  u32 waits = 0;
};

struct WatchedHost {
  std::vector<WatchedSession *> sessions;
} watched;

ConptySession *watched_spawn(Arena *, String8, String8, i32, i32) {
  WatchedSession *s = new WatchedSession();
  watched.sessions.push_back(s);
  return (ConptySession *)s;
}
void watched_status(ConptySession *session, PaneSessionStatus *out) {
  WatchedSession *s = (WatchedSession *)session;
  out->running = 1;
  out->closing = s->closing;
}
void watched_close(ConptySession *session) { ((WatchedSession *)session)->frees += 1; }
void watched_close_wait(ConptySession *session) { ((WatchedSession *)session)->waits += 1; }

struct SessionCloseTest : SessionManagerTest {
  WorkspaceHost host = {};
  void SetUp() override {
    host.conpty_spawn_async = watched_spawn;
    host.conpty_status = watched_status;
    host.conpty_close = watched_close;
    host.conpty_close_wait = watched_close_wait;
    workspace_host_install(&host);
    SessionManagerTest::SetUp();
  }
  void TearDown() override {
    SessionManagerTest::TearDown();
    workspace_host_install(0);
    for (WatchedSession *s : watched.sessions) delete s;
    watched = WatchedHost();
  }
};

TEST_F(SessionCloseTest, EveryPaneIsClosedOnceEvenWithACloseUnderWay) {
  const struct {
    const char *name;
    b32 in_flight;
    u32 frees, waits;
  } cases[] = {
    {"a running pane is closed", 0, 1, 0},
    {"a pane whose close is under way is waited for", 1, 0, 1},
  };
  for (auto c : cases) {
    ASSERT_NE(session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_empty()), 0u) << c.name;
    Pane *pane = &mgr->sessions[mgr->count - 1].workspace->panes[0];
    WatchedSession *s = (WatchedSession *)pane->session;
    ASSERT_NE(s, nullptr) << c.name;
    s->closing = c.in_flight;
    EXPECT_TRUE(session_close(mgr, mgr->count - 1));
    EXPECT_EQ(s->frees, c.frees) << c.name;
    EXPECT_EQ(s->waits, c.waits) << c.name;
  }
}

}  // namespace
