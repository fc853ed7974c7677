// A session manager over the fake workspace host (tests/workspace/workspace_fake_host.h):
// sessions made in it have panes with real terminal surfaces and fake processes,
// on a 9 x 18 cell font at scale 1. The host is reset and installed first.
#pragma once
#include "session/session.h"

SessionManager *fake_session_manager(Arena *arena, const char *data_dir);
// Closes every session of the manager, destroys the arena and resets the host.
void fake_session_manager_end(SessionManager *mgr, Arena *arena);
