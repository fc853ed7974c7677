// Background git: the runner that starts git.exe and reads its output, the
// repository status and file diff jobs of the sidebar and the diff view, the
// change summary of a new alert, and the branch read from HEAD without git.
// Every job runs on a thread of its own; the UI thread never waits for git.
#pragma once
#include "agents/git_status.h"

struct AlertChangesRequest;

enum : u32 {
  GIT_RUN_LIMIT_MS = 5000,
  GIT_SUMMARY_LIMIT_MS = 3000,
  GIT_ARGS_MAX = 24,
  GIT_ERROR_LINE_MAX = 160,
};

// The limit of one run, GIT_RUN_LIMIT_MS; tests whose subject is not the limit raise
// it, as a git.exe start alone takes seconds under a loaded Wine.
extern u32 git_run_limit_ms;

// The line the Changes tab shows when no git program can be found.
#define GIT_NOT_FOUND_TEXT "git was not found: install Git for Windows or put git.exe on PATH"

// One run of git. The runner adds the fixed options in front of `args`
// (git_run_fixed_args); of stderr only the first line is kept (the cause a
// failing git names), the rest is drained and dropped.
struct GitRunRequest {
  const char *folder;                 // current folder of git (UTF-8)
  const char *args[GIT_ARGS_MAX];
  u32 arg_count;
  volatile i32 *cancel;               // optional; polled every round
  u32 limit_ms;                       // git is ended after this long
  u64 max_output;                     // bytes kept; the rest is read and thrown away
  b32 accept_exit_1;
  b32 keep_on_timeout;                // a timed-out run keeps what it read (summary)
};

struct GitRunOutput {
  u8 *data;                           // malloc'ed, NUL-terminated; the caller frees it
  u64 length;
  u32 truncated;
  u32 timed_out;
  i32 exit_code;                      // -1 when git did not report one
  b32 not_found;                      // no git program to start
  char error_line[GIT_ERROR_LINE_MAX];  // stderr's first line, NUL-terminated
  b32 error_line_done;                // its line end was read
};

// Options every run passes before its own arguments.
extern const char *const git_run_fixed_args[];
extern const u32 git_run_fixed_arg_count;

// The platform runner (git_run_win32.cpp / git_run_posix.cpp). 1 when git ran and
// exited 0 (or 1 when accepted), or timed out with keep_on_timeout; out->data is
// then set. 0 otherwise (nothing to free).
b32 git_run_platform(const GitRunRequest *request, GitRunOutput *out);
// Number of git processes the runner started (tests).
u64 git_run_started_count(void);

// The job logic over the runner.
// Why a run failed, in one line for the user: git not found, or git's exit code
// and its first stderr line. Empty for a run that was ended (time, cancel).
void git_run_failure_text(const GitRunOutput *out, char *text, u32 capacity);
// Keeps the first line of `bytes` (stderr) in out->error_line while it is empty
// or unfinished; carriage returns dropped.
void git_run_keep_error_line(GitRunOutput *out, const u8 *bytes, u64 size);
b32 git_run(const char *folder, const char *const *args, u32 arg_count, u8 **out, u64 *out_length, u32 *truncated,
            volatile i32 *cancel, b32 accept_exit_1);
void git_repo_summary(String8 folder, GitStatus *status, volatile i32 *cancel);
// A file's diff against HEAD (or the empty tree; an untracked file against
// nothing). 0 when there is none; not_repository (optional) is then set when git
// said the folder belongs to no repository.
b32 git_file_diff(const char *folder, const char *path, u8 **out, u64 *out_length, u32 *truncated, volatile i32 *cancel,
                  b32 *not_repository = 0);
// The summary of an alert's folder: branch from HEAD, then the files and lines the Changes tab counts.
// Counts that git could not finish within the time limit are kept and marked partial.
void git_alert_summary(const char *folder, AlertChanges *out);
// The same within `limit_ms` (tests use a short one).
void git_alert_summary_within(const char *folder, AlertChanges *out, u32 limit_ms);
// Starts git_alert_summary for a request on its own thread; 0 when no thread.
b32 git_numstat_start(AlertChangesRequest *request);
// The branch of a folder from its repository's HEAD (no git), or empty.
String8 git_branch_for_folder(String8 folder, char buffer[64]);

struct GitJob {
  i32 references;
  i32 done;
  i32 cancel;
  i32 file_diff;
  i32 failed;
  u32 truncated;
  u32 not_repository;                 // failed: git said the folder is in no repository
  // Only where git printed no text rows ("Binary files ... differ"):
  u32 text_encoding;                  // TextEncoding of the file's head
  u32 converted;                      // the file is text now: the diff is its whole new text
  u32 old_encoding;                   // converted: TextEncoding of the old file's head (UTF-8: no text encoding)
  char folder[GIT_PATH_MAX];
  char file[GIT_PATH_MAX];
  GitStatus status;
  u8 *diff_text;
  u64 diff_length;
};

// A running job, or null (folder or file of 260 bytes or more, no memory, no thread).
GitJob *git_job_start(String8 folder, String8 file, b32 file_diff);
// Gives the UI thread's reference up (cancel set first); null is ignored.
void git_job_release(GitJob *job);
inline b32 git_job_is_done(GitJob *job) { return job && __atomic_load_n(&job->done, __ATOMIC_ACQUIRE) != 0; }
