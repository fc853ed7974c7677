// Session manager: ids, names, colours, switching with its slide, closing and subtitles.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "session/session.h"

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

TEST_F(SessionManagerTest, SubtitleListsFirstFourPanes) {
  session_create(mgr, str8_empty(), str8_lit("npm run dev"), str8_empty());
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 sub = session_subtitle(scope.arena, &mgr->sessions[0]);
  std::string text((char *)sub.str, sub.size);
  EXPECT_EQ(text.rfind("1 tab: ", 0), 0u) << text;
  arena_scope_end(scope);
}

// Sessions whose close the test watches: each record counts the closes that
// would free it; one whose close is already under way must only be waited for.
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
