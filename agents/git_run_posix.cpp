// The git runner outside Windows: Debian's git, for the native tests of the job
// logic on repositories made at test time. stdout is read up to the request's
// limit, stderr drained (its first line kept), the time limit and cancel flag
// polled.
#include "agents/git_jobs.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs git as a child process and collects its output under a byte limit, a time limit and a
// cancel flag. The arguments are assembled, two pipes are made, and the child is spawned with its
// streams redirected; one loop then polls both pipes until they end or the run is stopped.
// Afterwards the child is reaped and its exit code decides the result. The start counter is the
// only state shared between runs.
extern char **environ;
static u64 git_started;

u64 git_run_started_count(void) { return __atomic_load_n(&git_started, __ATOMIC_RELAXED); }

b32 git_run_platform(const GitRunRequest *request, GitRunOutput *out) {
  memset(out, 0, sizeof(*out));
  out->exit_code = -1;
  // Of these 40 slots, "git", 24 request arguments and the closing null take 26, which leaves room
  // for 14 fixed options.
  const char *argv[GIT_ARGS_MAX + 16];
  u32 argc = 0;
  argv[argc++] = "git";
  for (u32 i = 0; i < git_run_fixed_arg_count; i += 1) argv[argc++] = git_run_fixed_args[i];
  for (u32 i = 0; i < request->arg_count && i < GIT_ARGS_MAX; i += 1) argv[argc++] = request->args[i];
  argv[argc] = 0;
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps these ends out of processes spawned by other threads; an inherited write end
  // would hold the pipe open after git ended.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return 0;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return 0;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  if (request->folder && request->folder[0]) posix_spawn_file_actions_addchdir_np(&fa, request->folder);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "git", &fa, 0, (char *const *)argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write ends, or the reads below would never see the end of the pipes.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    out->not_found = rc == ENOENT;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return 0;
  }
  __atomic_add_fetch(&git_started, 1, __ATOMIC_RELAXED);
  u64 cap = request->max_output;
  u8 *buffer = (u8 *)malloc(cap + 1);
  // The child already runs, so it is ended and reaped before giving up.
  if (!buffer) {
    kill(pid, SIGKILL);
    waitpid(pid, 0, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return 0;
  }
  u64 length = 0;
  b32 failed = 0;
  u64 start = os_now_us();
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  u32 open_count = 2;
  while (open_count) {
    b32 cancelled = request->cancel && __atomic_load_n(request->cancel, __ATOMIC_ACQUIRE);
    // poll waits 4 ms at most, so both conditions are tested again soon even when git prints
    // nothing.
    if (cancelled || os_now_us() - start >= (u64)request->limit_ms * 1000) {
      kill(pid, SIGKILL);
      out->timed_out = !cancelled;
      failed = 1;
      break;
    }
    if (poll(fds, 2, 4) < 0) continue;
    for (u32 k = 0; k < 2; k += 1) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      u8 discard[4096];
      // Once the buffer is full, stdout is still read and dropped, as git would block on a full
      // pipe.
      b32 keep = k == 0 && length < cap;
      ssize_t got = keep ? read(fds[k].fd, buffer + length, (size_t)min_of(cap - length, (u64)65536))
                         : read(fds[k].fd, discard, sizeof(discard));
      if (got <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        open_count -= 1;
        continue;
      }
      if (keep) length += (u64)got;
      else if (k == 0) out->truncated = 1;
      if (k == 1) git_run_keep_error_line(out, discard, (u64)got);
    }
  }
  for (u32 k = 0; k < 2; k += 1) if (fds[k].fd >= 0) close(fds[k].fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by a signal keeps the -1 set at the top.
  if (WIFEXITED(wstatus)) out->exit_code = WEXITSTATUS(wstatus);
  buffer[length] = 0;
  out->data = buffer;
  out->length = length;
  // A cancelled run returns 0 even with keep_on_timeout, as timed_out is set only by the limit.
  if (failed) return request->keep_on_timeout && out->timed_out;
  return out->exit_code == 0 || (request->accept_exit_1 && out->exit_code == 1);
}
