// Persistence of sessions (sessions.bin, snapshots, previews) and its background save.
#pragma once
#include "session/session.h"

// Loads every saved session at start-up; with nothing saved, one fresh session.
b32 session_load(SessionManager *mgr);
// 1 when the last session_load brought back saved sessions.
b32 session_load_restored_any(SessionManager *mgr);
// Writes every file now; 1 on success.
b32 session_save(SessionManager *mgr, SessionSaveJob *job);
// 0 while no job runs or it has not ended; 1 when it wrote, -1 when it failed.
s32 session_save_job_poll(SessionManager *mgr);
// Starts a background save when none runs; 1 when one was started.
b32 session_save_request(SessionManager *mgr);
