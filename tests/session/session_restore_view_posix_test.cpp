// A restored pane across many restarts: each start shows the saved lines above
// the new shell's prompt, and the prompt and cursor stay in view whatever the
// pane's height, whether the last run ended by a quit or a kill, and after
// resizes between the runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "terminal/surface.h"
#include "tests/session/session_store_fixture.h"

namespace {

// What Wine's console host sends first for a new cmd.exe: clear, home, banner, prompt.
const char *const kBanner = "\x1b[2J\x1b[m\x1b[HMicrosoft Windows 10.0.19043\r\n\r\nC:\\dev>";

struct RestoreViewCase {
  const char *name;
  std::vector<u32> heights;   // the pane's rows in the first run, then at each restart
  b32 killed;                 // each run ends with a background save and no save at exit
};

struct SessionRestoreViewTest : SessionStoreFixture {};

TEST_F(SessionRestoreViewTest, ThePromptStaysInViewAfterEveryRestart) {
  const RestoreViewCase cases[] = {
    {"35 rows, three quits", {35, 35, 35, 35}, 0},
    {"35 rows, a quit then kills", {35, 35, 35, 35}, 1},
    {"12 rows, four restarts", {12, 12, 12, 12, 12}, 1},
    {"taller after each restart", {12, 20, 35, 35}, 1},
    {"shorter after each restart", {35, 20, 12, 12}, 0},
    {"a pane too short to hold lines", {35, 6, 35, 35}, 1},
  };
  for (const RestoreViewCase &c : cases) {
    SCOPED_TRACE(c.name);
    {
      SessionManager *mgr = manager();
      session_create(mgr, str8_lit("Split"), str8_lit("cmd.exe"), str8_empty());
      Pane *pane = &mgr->sessions[0].workspace->panes[0];
      surface_resize(pane->surface, 80, c.heights[0]);
      std::string listing;
      for (int i = 1; i <= 200; i += 1) listing += "drivers\\file_" + std::to_string(i) + ".sys\r\n";
      listing += "RUN_0_OUTPUT\r\nC:\\dev>";
      fake_feed(pane, listing.c_str());
      ASSERT_TRUE(session_save(mgr));
      drop_without_saving(mgr);
    }
    for (size_t run = 1; run < c.heights.size(); run += 1) {
      SCOPED_TRACE("restart " + std::to_string(run));
      u32 rows = c.heights[run];
      SessionManager *mgr = manager();
      ASSERT_TRUE(session_load(mgr));
      Workspace *ws = mgr->sessions[0].workspace;
      Pane *pane = workspace_find_pane(ws, 1);
      ASSERT_TRUE(pane && pane->surface && pane->session);
      TerminalSurface *s = pane->surface;
      surface_resize(s, 80, rows);
      FakeSession *session = fake_session(pane);
      session->starting = 0;
      session->running = 1;
      session->output = kBanner;
      workspace_tick(ws, 1);
      EXPECT_TRUE(screen_shows(s, "C:\\dev>")) << "the new prompt";
      EXPECT_TRUE(surface_cursor_shown(s)) << "and its cursor";
      EXPECT_LE(s->rows_scrolled_back, (i32)rows - 1) << "the rows held above the new output fit above the prompt";
      std::string last = "RUN_" + std::to_string(run - 1) + "_OUTPUT";
      if (rows >= 8) {
        EXPECT_TRUE(screen_shows(s, last.c_str())) << "the last run's output above it";
        EXPECT_TRUE(s->holds_restored);
      }
      EXPECT_EQ(pane->smooth_scroll.target, (f32)s->rows_scrolled_back);
      // The first key keeps the saved lines above the prompt.
      surface_scroll_for_input(s);
      EXPECT_TRUE(screen_shows(s, "C:\\dev>") && surface_cursor_shown(s)) << "after a key";
      if (rows >= 8) {
        EXPECT_TRUE(screen_shows(s, last.c_str())) << "after a key";
      }
      // The run's own output, the last it shows before it ends.
      session->output = "echo\r\nRUN_" + std::to_string(run) + "_OUTPUT\r\n\r\nC:\\dev>";
      workspace_tick(ws, 1);
      EXPECT_TRUE(screen_shows(s, "C:\\dev>") && surface_cursor_shown(s)) << "after more output";
      if (c.killed) {
        SessionSaveJob *job = session_save_job_create(mgr);
        ASSERT_TRUE(session_save_job_write(job));
        session_save_job_free(job);
        drop_without_saving(mgr);
      } else {
        drop(mgr);
      }
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
  }
}

// Wine's console host: `cls` homes the cursor and erases each row in turn, then the
// prompt.
std::string wine_cls(u32 rows) {
  std::string s = "\x1b[?25l\x1b[H";
  for (u32 r = 0; r < rows; r += 1) s += "\x1b[K\r\n";
  return s + "\x1b[H\x1b[?25h";
}

// A console host's ordinary repaint of the pane (after a resize, a scroll): home, each
// row's text, and the rest of each row erased.
std::string repaint(u32 rows) {
  std::string s = "\x1b[?25l\x1b[HMicrosoft Windows 10.0.19043\x1b[K\r\n\x1b[K\r\nC:\\dev>\x1b[K\r\n";
  for (u32 r = 3; r < rows; r += 1) s += "\x1b[K\r\n";
  return s + "\x1b[3;8H\x1b[?25h";
}

const char *const kKey = "(key)";   // a step that is a key press, not output

struct HoldEndCase {
  const char *name;
  std::vector<std::string> steps;   // output read in one go each, or kKey
  b32 ends;                         // the restored lines leave the view
  b32 scrollback_keeps;             // they stay in the scrollback (when the hold ended)
};

// After a restart: the restored lines stay above the new prompt until the program
// erases its whole screen, whatever form the erase takes; the console host's own
// updates and a key keep them.
TEST_F(SessionRestoreViewTest, AnEraseOfTheWholeScreenEndsTheHold) {
  const u32 rows = 35;
  const HoldEndCase cases[] = {
    {"ED 2 (cls on Windows)", {"cls\r\n", "\x1b[2J\x1b[HC:\\dev>"}, 1, 1},
    {"ED 3 and ED 2 (clear)", {"clear\r\n\x1b[H\x1b[2J\x1b[3JC:\\dev>"}, 1, 0},
    {"Wine's cls", {"cls\r\n", wine_cls(rows) + "C:\\dev>"}, 1, 1},
    {"Wine's cls after a key, in pieces", {kKey, "cls\r\n\x1b[?25l\x1b[H", wine_cls(rows).substr(9, 102), wine_cls(rows).substr(111) + "C:\\dev>"}, 1, 1},
    {"a second cls", {"cls\r\n", wine_cls(rows) + "C:\\dev>", "cls\r\n", wine_cls(rows) + "C:\\dev>"}, 1, 1},
    {"an ordinary update that homes the cursor", {repaint(rows)}, 0, 1},
    {"rows below the prompt erased", {"\x1b[4;1H\x1b[K\r\n\x1b[K\r\n\x1b[K\x1b[3;8H"}, 0, 1},
    {"a first key", {kKey}, 0, 1},
    {"a key, then output", {kKey, "dir\r\n file.txt\r\n\r\nC:\\dev>"}, 0, 1},
  };
  for (const HoldEndCase &c : cases) {
    SCOPED_TRACE(c.name);
    {
      SessionManager *mgr = manager();
      session_create(mgr, str8_lit("Split"), str8_lit("cmd.exe"), str8_empty());
      Pane *pane = &mgr->sessions[0].workspace->panes[0];
      surface_resize(pane->surface, 80, rows);
      std::string listing;
      for (int i = 1; i <= 60; i += 1) listing += "drivers\\file_" + std::to_string(i) + ".sys\r\n";
      listing += "RESTORED_END\r\nC:\\dev>";
      fake_feed(pane, listing.c_str());
      ASSERT_TRUE(session_save(mgr));
      drop_without_saving(mgr);
    }
    SessionManager *mgr = manager();
    ASSERT_TRUE(session_load(mgr));
    Workspace *ws = mgr->sessions[0].workspace;
    Pane *pane = workspace_find_pane(ws, 1);
    ASSERT_TRUE(pane && pane->surface && pane->session);
    TerminalSurface *s = pane->surface;
    surface_resize(s, 80, rows);
    FakeSession *session = fake_session(pane);
    session->starting = 0;
    session->running = 1;
    session->output = kBanner;
    workspace_tick(ws, 1);
    ASSERT_TRUE(s->holds_restored && screen_shows(s, "RESTORED_END")) << "held after the console's start-up clear";
    for (const std::string &step : c.steps) {
      if (step == kKey) {
        surface_scroll_for_input(s);
        continue;
      }
      session->output = step;
      workspace_tick(ws, 1);
    }
    EXPECT_TRUE(screen_shows(s, "C:\\dev>") && surface_cursor_shown(s)) << "the prompt and its cursor";
    EXPECT_EQ(screen_shows(s, "RESTORED_END"), !c.ends) << "the restored lines in view";
    EXPECT_EQ(s->holds_restored, !c.ends);
    if (c.ends) {
      EXPECT_EQ(s->rows_scrolled_back, 0);
      // Only the new prompt shows: the rows below it are empty.
      EXPECT_FALSE(screen_shows(s, "drivers\\"));
      EXPECT_EQ(terminal_holds(s, "RESTORED_END"), (bool)c.scrollback_keeps) << "the restored lines in the scrollback";
    }
    drop(mgr);
    EXPECT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
  }
}

}  // namespace
