// A session manager with fake panes for the finder tests: sessions are made
// with the fake workspace host, so panes have real terminal surfaces and fake
// processes, and every workspace is laid out in a 1380 x 850 window.
#pragma once
#include "workspace_fake_host.h"
#include "overlays/finder.h"
#include "session/session.h"
#include <string>

struct FinderFixture : ::testing::Test {
  Arena *arena = 0;
  SessionManager *mgr = 0;
  FinderState *f = 0;
  void SetUp() override;
  void TearDown() override;
  // A new session (with one pane running cmd.exe in C:\work); returns its index.
  u32 add_session(const char *name);
  Workspace *ws(u32 index) { return mgr->sessions[index].workspace; }
  u32 sid(u32 index) { return mgr->sessions[index].id; }
  // A new tab in the session's active panel; a split (Split_Vertical: a new column); returns the pane id.
  u32 add_tab(u32 index);
  u32 split(u32 index, u32 kind);
  Pane *pane(u32 index, u32 pane_id) { return workspace_find_pane(ws(index), pane_id); }
  void rename(u32 index, u32 pane_id, const char *title);
  // Lays every workspace out until it settles.
  void layout(void);
  std::string title(u32 row) { return std::string((const char *)f->rows[row].title.str, f->rows[row].title.size); }
  std::string line(u32 row) { return std::string((const char *)f->rows[row].line.str, f->rows[row].line.size); }
  void type(const char *text);
  void key(u32 code, b32 ctrl = 0, b32 shift = 0);
  // The query as text.
  std::string query(void) { return std::string((const char *)f->query, f->query_length); }
};
