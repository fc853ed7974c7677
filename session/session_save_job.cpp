// The background save: one job at a time, its thread, the per-frame poll, and
// the synchronous save that waits for a running job first.
#include "session/session_store.h"

static void session_save_thread(void *param) {
  SessionSaveJob *job = (SessionSaveJob *)param;
  job->result = session_save_job_write(job) ? 1 : 0;
}

b32 session_save_request(SessionManager *mgr) {
  if (!mgr) return 0;
  if (!session_store_is_writer(mgr)) return 1;   // never saves: nothing to retry
  // After a failed save nothing is tried (nor built) before the retry clock says so.
  if (mgr->save_job || !session_save_retry_due(&mgr->save_retry, workspace_now_us())) return 0;
  SessionSaveJob *job = session_save_job_create(mgr);
  if (!job) return 0;
  job->thread = os_thread_launch("session save", session_save_thread, job);
  if (os_handle_is_zero(job->thread)) {
    session_save_job_free(job);
    return 0;
  }
  mgr->save_job = job;
  return 1;
}

void session_save_note_layout(SessionManager *mgr, const SessionSaveJob *job) {
  mgr->layout_unsaved = job->layout_failure[0] != 0;
  memcpy(mgr->layout_problem, job->layout_failure, sizeof(mgr->layout_problem));
}

// What a save's end leaves in the manager: the digest of what is on disk, the
// retry clock, and the notices for the user.
static void save_ended(SessionManager *mgr, b32 written, u64 digest, FileNotices *notices) {
  if (written) {
    mgr->written_digest = digest;
    session_save_retry_succeeded(&mgr->save_retry);
  } else {
    session_save_retry_failed(&mgr->save_retry, workspace_now_us());
  }
  file_notice_merge(&mgr->notices, notices);
}

// Waits up to timeout_ms for the running job; 1 with *written when it ended (and was freed).
static b32 save_job_end(SessionManager *mgr, u64 timeout_ms, b32 *written) {
  SessionSaveJob *job = mgr->save_job;
  if (!os_thread_join(job->thread, timeout_ms)) return 0;
  job->thread = OsHandle{0};   // released by the join
  mgr->save_job = 0;
  *written = job->result != 0;
  if (job->result && !job->unchanged) log_printf("[session.save] written: %u session(s), active %u\n", job->count, job->active);
  if (job->result && job->unchanged) log_printf("[session.save] unchanged: %u session(s), nothing written\n", job->count);
  save_ended(mgr, *written, job->digest, &job->notices);
  session_save_note_layout(mgr, job);
  session_save_job_free(job);
  return 1;
}

s32 session_save_job_poll(SessionManager *mgr) {
  b32 written = 0;
  if (!mgr || !mgr->save_job || !save_job_end(mgr, 0, &written)) return 0;
  return written ? 1 : -1;
}

void session_save_job_finish(SessionManager *mgr) {
  b32 written = 0;
  if (!mgr || !mgr->save_job) return;
  // The waiting thread must answer soon: the job stops waiting out holders.
  __atomic_store_n(&mgr->save_job->hurry, 1, __ATOMIC_RELEASE);
  save_job_end(mgr, ~0ull, &written);
}

b32 session_save_now(SessionManager *mgr) {
  if (!mgr) return 0;
  session_save_job_finish(mgr);
  return session_save(mgr);
}
