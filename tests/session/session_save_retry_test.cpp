// The back-off of failing background saves: when a save may be requested,
// how the wait grows and is capped, that a success resets it, and which
// outcomes write a log line (streak start, longest wait reached, streak end).
#include "session/session_save_retry.h"
#include <gtest/gtest.h>

TEST(SessionSaveRetry, FailuresDoubleTheWaitUpToAMinuteAndASuccessResetsIt) {
  struct Step {
    const char *name;
    char outcome;        // 'f' failed, 's' succeeded
    u64 at_s;            // seconds
    u64 wait_s;          // the wait afterwards
    b32 logged;
  };
  const Step steps[] = {
    {"first failure starts a streak", 'f', 10, 1, 1},
    {"second", 'f', 11, 2, 0},
    {"third", 'f', 13, 4, 0},
    {"fourth", 'f', 17, 8, 0},
    {"fifth", 'f', 25, 16, 0},
    {"sixth", 'f', 41, 32, 0},
    {"seventh reaches the longest wait", 'f', 73, 60, 1},
    {"eighth stays at the longest", 'f', 133, 60, 0},
    {"a success ends the streak", 's', 193, 0, 1},
    {"a success without a streak", 's', 200, 0, 0},
    {"a new streak starts at 1 s again", 'f', 300, 1, 1},
  };
  SessionSaveRetry retry = {};
  EXPECT_TRUE(session_save_retry_due(&retry, 0));
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    u64 at = step.at_s * 1000000;
    b32 logged = step.outcome == 'f' ? session_save_retry_failed(&retry, at) : session_save_retry_succeeded(&retry);
    EXPECT_EQ(logged, step.logged);
    if (step.outcome == 's') {
      EXPECT_EQ(retry.failures, 0u);
      EXPECT_TRUE(session_save_retry_due(&retry, at));   // the next idle frame may save
      continue;
    }
    EXPECT_EQ(retry.wait_us, step.wait_s * 1000000);
    EXPECT_FALSE(session_save_retry_due(&retry, at));
    EXPECT_FALSE(session_save_retry_due(&retry, at + step.wait_s * 1000000 - 1));
    EXPECT_TRUE(session_save_retry_due(&retry, at + step.wait_s * 1000000));
  }
}
