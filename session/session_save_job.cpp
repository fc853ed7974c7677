// The background save: one job at a time, its thread, the per-frame poll, and
// the synchronous save that waits for a running job first.
#include "session/session_store.h"

static void session_save_thread(void *param) {
  SessionSaveJob *job = (SessionSaveJob *)param;
  ThreadContext *tctx = tctx_create();
  tctx_set(tctx);
  os_thread_set_name(str8_lit("session save"));
  job->result = session_save(0, job) ? 1 : 0;
  tctx_set(0);
  tctx_destroy(tctx);
}

b32 session_save_request(SessionManager *mgr) {
  if (!mgr) return 0;
  if (!session_store_is_writer(mgr)) return 1;   // never saves: nothing to retry
  if (mgr->save_job) return 0;
  SessionSaveJob *job = session_save_job_create(mgr);
  if (!job) return 0;
  job->thread = os_thread_launch(session_save_thread, job);
  if (os_handle_is_zero(job->thread)) {
    session_save_job_free(job);
    return 0;
  }
  mgr->save_job = job;
  return 1;
}

s32 session_save_job_poll(SessionManager *mgr) {
  if (!mgr || !mgr->save_job) return 0;
  SessionSaveJob *job = mgr->save_job;
  if (!os_thread_join(job->thread, 0)) return 0;
  job->thread = OsHandle{0};   // released by the join
  mgr->save_job = 0;
  s32 result = job->result ? 1 : -1;
  if (job->result) mgr->written_digest = job->digest;
  if (job->result && !job->unchanged) log_printf("[session.save] written: %u session(s), active %u\n", job->count, job->active);
  if (job->result && job->unchanged) log_printf("[session.save] unchanged: %u session(s), nothing written\n", job->count);
  file_notice_merge(&mgr->notices, &job->notices);
  session_save_job_free(job);
  return result;
}

void session_save_job_finish(SessionManager *mgr) {
  if (!mgr || !mgr->save_job) return;
  SessionSaveJob *job = mgr->save_job;
  os_thread_join(job->thread, ~0ull);
  job->thread = OsHandle{0};
  mgr->save_job = 0;
  if (job->result) mgr->written_digest = job->digest;
  file_notice_merge(&mgr->notices, &job->notices);
  session_save_job_free(job);
}

b32 session_save_now(SessionManager *mgr) {
  if (!mgr) return 0;
  session_save_job_finish(mgr);
  return session_save(mgr, 0);
}
