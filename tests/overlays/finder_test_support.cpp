/*
 * Builds the world the finder tests run in: a fake session manager and a fresh finder state, both
 * made in SetUp from one arena that TearDown hands back. The helpers change workspaces directly,
 * so finder rows show it only after a refresh. Typing and keys go through the finder's own input
 * functions.
 */
#include "finder_test_support.h"
#include "../session/session_fake_manager.h"

void FinderFixture::SetUp() {
  arena = arena_alloc();
  mgr = fake_session_manager(arena, "/tmp/velto-finder-tests");
  mgr->layout_rect = rect_make(0, 0, 1380, 850);
  f = push_array(arena, FinderState, 1);
  finder_init(f);
}

void FinderFixture::TearDown() { fake_session_manager_end(mgr, arena); }

u32 FinderFixture::add_session(const char *name) {
  session_create(mgr, str8_cstring(name), str8_lit("cmd.exe"), str8_lit("C:\\work"));
  u32 index = mgr->count - 1;
  ws(index)->panel_animations = 0;
  return index;
}

u32 FinderFixture::add_tab(u32 index) {
  Workspace *w = ws(index);
  u32 id = workspace_add_pane(w, workspace_find_panel(w, w->active_panel_id), str8_lit("cmd.exe"), str8_lit("C:\\work"));
  workspace_focus_pane_by_id(w, id);
  return id;
}

u32 FinderFixture::split(u32 index, u32 kind) {
  return workspace_split(ws(index), kind, str8_lit("cmd.exe"), str8_lit("C:\\work"), 0, str8_empty());
}

void FinderFixture::rename(u32 index, u32 pane_id, const char *title) { pane_rename(ws(index), pane_id, str8_cstring(title)); }

void FinderFixture::layout(void) {
  for (u32 i = 0; i < mgr->count; i += 1) {
    for (u32 n = 0; n < 200; n += 1) {
      fake.now += 16667;
      workspace_layout_frame(ws(i), rect_make(0, 0, 1380, 850), 1.0f / 60);
      // At least four frames run before settling is checked, and 200 at most. Each moves the fake
      // clock on by 16667 microseconds, matching the 1/60 s step.
      if (n > 2 && !workspace_is_animating(ws(i))) break;
    }
  }
}

void FinderFixture::type(const char *text) {
  for (const char *c = text; *c; c += 1) finder_char(f, mgr, (u8)*c);
}

void FinderFixture::key(u32 code, b32 ctrl, b32 shift) { finder_key(f, mgr, code, ctrl, 0, shift); }
