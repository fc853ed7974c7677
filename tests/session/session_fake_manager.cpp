/*
 * Sets up and tears down a session manager for tests; closing takes index 0 until the count
 * reaches zero, which needs the manager intact, so the arena goes afterwards.
 */
#include "session_fake_manager.h"
#include "../workspace/workspace_fake_host.h"

SessionManager *fake_session_manager(Arena *arena, const char *data_dir) {
  fake_host_reset();
  fake_host_install();
  Theme theme = {};
  TerminalFont font = {};
  font.ui_scale = 1;
  font.cell_width = 9;
  font.cell_height = 18;
  return session_manager_create(arena, &theme, &font, FontTag{}, str8_cstring(data_dir));
}

void fake_session_manager_end(SessionManager *mgr, Arena *arena) {
  while (mgr->count) session_close(mgr, 0);
  arena_destroy(arena);
  fake_host_reset();
}
