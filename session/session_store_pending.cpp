// Saving and restoring sessions across restarts is not built yet: until the
// session files exist, every start is a fresh start with one session, and a save
// request reports that nothing was written.
#include "session/session_store.h"

b32 session_load(SessionManager *mgr) {
  if (!mgr) return 0;
  if (mgr->count == 0) session_create(mgr, str8_empty(), str8_empty(), str8_empty());
  return 1;
}

b32 session_load_restored_any(SessionManager *mgr) { return 0; }
b32 session_save(SessionManager *mgr, SessionSaveJob *job) { return 0; }
s32 session_save_job_poll(SessionManager *mgr) { return 0; }
b32 session_save_request(SessionManager *mgr) { return 0; }
