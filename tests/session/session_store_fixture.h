// Session managers on a fresh temporary data folder, with fake processes and
// real terminal surfaces (the fake workspace host, cmd.exe as the default
// shell). Every manager a test makes is closed at the end, as an exit would
// close it, and the folder is removed with everything in it.
#pragma once
#include "session/session_store.h"
#include "terminal/surface.h"
#include "tests/workspace/workspace_fake_host.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#endif

struct SessionStoreFixture : testing::Test {
  Arena *arena = 0;
  std::string dir;    // the test's folder, removed at the end
  std::string data;   // the data folder managers are made on: dir unless a test picks another
  std::vector<SessionManager *> managers;

  void SetUp() override {
    fake_host_reset();
    fake_host_install();
    conpty_default_shell_set(str8_lit("cmd.exe"));
    arena = arena_alloc();
#if defined(_WIN32)
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    dir = std::string(temp) + "velto-store-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), 0));
#else
    char tmpl[] = "/tmp/velto-store-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
#endif
    data = dir;
  }
  void TearDown() override {
    for (SessionManager *mgr : managers) drop(mgr);
    arena_destroy(arena);
    fake_host_reset();
    if (!dir.empty()) {
#if defined(_WIN32)
      EXPECT_EQ(system(("cmd /c rmdir /s /q \"" + dir + "\"").c_str()), 0);
#else
      EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
#endif
    }
  }
  // A manager on the data folder with a 9 x 18 cell font at scale 1.
  SessionManager *manager() {
    Theme theme = {};
    TerminalFont font = {};
    font.ui_scale = 1;
    font.cell_width = 9;
    font.cell_height = 18;
    SessionManager *mgr = session_manager_create(arena, &theme, &font, FontTag{}, str8((const u8 *)data.data(), data.size()));
    managers.push_back(mgr);
    return mgr;
  }
  // One session with two tabs in one panel, showing MARKER_A and MARKER_B.
  SessionManager *two_panes(const char *name = "Main Workspace") {
    SessionManager *mgr = manager();
    session_create(mgr, str8_cstring(name), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = mgr->sessions[0].workspace;
    fake_feed(&ws->panes[0], "MARKER_A\r\n");
    workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    fake_feed(&ws->panes[1], "MARKER_B\r\n");
    return mgr;
  }
  // "Main Workspace" saved with its first pane, then a split typed in (OLD_SCREEN)
  // and not saved yet; returns the split's pane id.
  u32 saved_then_split(SessionManager *mgr) {
    session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = mgr->sessions[0].workspace;
    fake_feed(&ws->panes[0], "FIRST_PANE\r\n");
    EXPECT_TRUE(session_save(mgr));
    workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    fake_feed(&ws->panes[1], "OLD_SCREEN\r\n");
    return ws->panes[1].id;
  }
  // Closes the sessions and gives up the data folder, as an exit would.
  void drop(SessionManager *mgr) {
    if (!mgr->arena) return;
    session_save_now(mgr);   // also ends a running job
    while (mgr->count) session_close(mgr, 0);
    session_store_shutdown(mgr);
    mgr->arena = 0;
  }
  // The same for a process that is gone without saving.
  void drop_without_saving(SessionManager *mgr) {
    mgr->writer = 2;
    drop(mgr);
  }
};

// Whether the rows in view (as scrolled) hold text.
inline bool screen_shows(TerminalSurface *s, const char *text) {
  for (u32 r = 0; r < s->rows; r += 1) {
    std::string row;
    for (u32 c = 0; c < s->cols; c += 1) row.push_back((char)s->grid[(u64)r * s->stride + c].codepoint);
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether a row of the terminal, anywhere in its scrollback, holds text.
inline bool terminal_holds(TerminalSurface *s, const char *text) {
  surface_scroll_by(s, 100000);
  bool found = false;
  for (u32 step = 0; step < 400 && !found; step += 1) {
    for (u32 r = 0; r < s->rows && !found; r += 1) {
      std::string row;
      for (u32 c = 0; c < s->cols; c += 1) row.push_back((char)s->grid[(u64)r * s->stride + c].codepoint);
      found = row.find(text) != std::string::npos;
    }
    if (s->rows_scrolled_back == 0) break;
    surface_scroll_by(s, -(i32)s->rows);
  }
  surface_scroll_to_bottom(s);
  return found;
}
