// Back-off of failing background saves, so that a save that cannot succeed is
// not retried (and logged) on every idle frame.
#include "session/session_save_retry.h"

b32 session_save_retry_due(const SessionSaveRetry *retry, u64 now_us) {
  // A zeroed struct is due at once, since next_us counts only during a streak.
  return retry->failures == 0 || now_us >= retry->next_us;
}

b32 session_save_retry_failed(SessionSaveRetry *retry, u64 now_us) {
  // Read before it is overwritten: the doubling and the log test below both need the old wait.
  u64 previous = retry->wait_us;
  retry->failures += 1;
  // Waits run 1, 2, 4, 8, 16, 32 s; the seventh failure's 64 is cut to 60.
  retry->wait_us = retry->failures == 1 ? (u64)SESSION_SAVE_RETRY_FIRST_US
                                        : min_of(previous * 2, (u64)SESSION_SAVE_RETRY_LONGEST_US);
  retry->next_us = now_us + retry->wait_us;
  if (retry->failures == 1) {
    log_printf("[session.save] background write failed; retry requested\n");
    return 1;
  }
  // True once per streak: at the eighth failure previous is already 60 s.
  if (retry->wait_us == SESSION_SAVE_RETRY_LONGEST_US && previous != SESSION_SAVE_RETRY_LONGEST_US) {
    log_printf("[session.save] background write failed %u times; retrying every 60 s\n", retry->failures);
    return 1;
  }
  return 0;
}

b32 session_save_retry_succeeded(SessionSaveRetry *retry) {
  // Taken before the reset clears it, for the log line.
  u32 failures = retry->failures;
  *retry = SessionSaveRetry{};
  if (!failures) return 0;
  log_printf("[session.save] written again after %u failed background write(s)\n", failures);
  return 1;
}
