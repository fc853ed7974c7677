// The back-off of background saves that keep failing (a full disk, a folder
// taken away): the first retry waits 1 s, each further one twice as long, at
// most 60 s; a save that writes ends the streak. The run log gets one line
// when a streak starts ("retry requested"), one when its wait reaches the
// longest, and one when it ends.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u64 {
  SESSION_SAVE_RETRY_FIRST_US = 1000000,
  SESSION_SAVE_RETRY_LONGEST_US = 60000000,
};

struct SessionSaveRetry {
  u32 failures;     // in the present streak; 0 when the last save wrote
  u64 wait_us;      // the wait after the last failure
  u64 next_us;      // no save is requested before this time
};

// 1 when a save may be requested at now_us.
b32 session_save_retry_due(const SessionSaveRetry *retry, u64 now_us);
// A background save failed at now_us; 1 when this wrote a log line.
b32 session_save_retry_failed(SessionSaveRetry *retry, u64 now_us);
// A background save wrote; 1 when this ended a streak (and logged it).
b32 session_save_retry_succeeded(SessionSaveRetry *retry);
