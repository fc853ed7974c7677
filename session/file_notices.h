// What the user is told about their files: a file that was refused and set
// aside, or one that cannot be written. Each text is told once per run, however
// often the same problem comes back (a save retried every minute says it once);
// the caller keeps trying. Written by whoever meets the problem, taken by the
// UI thread, which shows each as a toast. Not shared between threads: a save
// thread fills its job's own record and the UI thread merges it. A text is a
// title line (the file and what happened), a line feed, and the reason.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  FILE_NOTICE_QUEUE = 8,        // texts waiting to be shown; more are dropped (they are in the run log)
  FILE_NOTICE_CAPACITY = 448,   // bytes of one text with its NUL: the longest notice whole (panes not restored)
  FILE_NOTICE_TOLD = 32,        // texts remembered as told
};

struct FileNotices {
  char queued[FILE_NOTICE_QUEUE][FILE_NOTICE_CAPACITY];
  u64 queued_state[FILE_NOTICE_QUEUE];  // the state a restated text tells, 0 for a file's problem
  u32 queued_count;
  u64 told[FILE_NOTICE_TOLD];   // hashes of the texts already taken
  u32 told_count;
};

// Queues a text unless it is queued already or was told before.
void file_notice_add(FileNotices *notices, String8 text);
void file_notice_addf(FileNotices *notices, const char *fmt, ...);
// Queues a state the user is told of each time it is entered (not a file's
// problem), told before or not; a copy of it still queued gives way, so the
// newest state comes last. `subject` names the state (the same for all its
// values: "Quake console" for on and off); a state is never remembered as told,
// so it takes no place of the problems' told list.
void file_notice_restate(FileNotices *notices, String8 subject, String8 text);
// Moves every queued text of `from` into `into` (a problem by the rules of file_notice_add, a state
// as restated) and empties `from`.
void file_notice_merge(FileNotices *into, FileNotices *from);
// The oldest queued text into out (NUL-terminated), remembered as told unless it
// is a state; 0 when none waits. `state` (may be 0) receives the text's state
// (see file_notice_state), 0 for a file's problem.
b32 file_notice_take(FileNotices *notices, char *out, u32 capacity, u64 *state = 0);
// The non-zero key of a state named by `subject`, as file_notice_take gives it.
u64 file_notice_state(String8 subject);
// Whether a write or move over path failed with `error` (the failure's
// os_last_error) because another program holds the file open.
b32 file_notice_held(String8 path, u32 error);
// The reason a file could not be written, for the user: a folder in its
// place, another program holding it (file_notice_held), or a plain failure.
const char *file_notice_write_reason(String8 path, u32 error);
// Why a file that is there cannot be opened now, from the error of the
// attempt: "another program holds it open" or "access to it is denied"; 0 when
// the error says nothing of the kind (the file is then judged by its bytes).
// Such a file is not damaged: it is never set aside or refused.
const char *file_notice_hold_reason(u32 error);
