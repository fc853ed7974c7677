// The git jobs over the platform runner: repository status, file diffs, alert
// summaries, the job records shared with the UI thread, and the branch read
// from HEAD.
#include "agents/git_jobs.h"
#include "agents/alert_store.h"
#include <stdio.h>
#include <stdlib.h>

// Non-ASCII paths come unquoted, no repository fsmonitor command runs, and a
// background run never takes the index lock the user's own git needs.
const char *const git_run_fixed_args[] = {"--no-pager", "--no-optional-locks", "--literal-pathspecs",
                                          "-c", "core.quotepath=false", "-c", "core.fsmonitor=false"};
const u32 git_run_fixed_arg_count = (u32)(sizeof(git_run_fixed_args) / sizeof(git_run_fixed_args[0]));

static String8 git_head_branch(String8 folder, char buffer[64], char *work_tree);

static const char *const git_empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

void git_run_keep_error_line(GitRunOutput *out, const u8 *bytes, u64 size) {
  u64 have = strlen(out->error_line);
  for (u64 i = 0; i < size && !out->error_line_done; i += 1) {
    u8 c = bytes[i];
    if (c == '\r') continue;
    if (c == '\n') {
      out->error_line_done = have > 0;            // blank lines before the message are skipped
      continue;
    }
    if (have + 1 >= sizeof(out->error_line)) {
      out->error_line_done = 1;                   // cut at the buffer
      break;
    }
    out->error_line[have++] = (c < 0x20 || c == 0x7F) ? ' ' : (char)c;
    out->error_line[have] = 0;
  }
}

void git_run_failure_text(const GitRunOutput *out, char *text, u32 capacity) {
  if (!capacity) return;
  text[0] = 0;
  if (out->not_found) {
    snprintf(text, capacity, "%s", GIT_NOT_FOUND_TEXT);
  } else if (out->timed_out) {
    snprintf(text, capacity, "git did not answer within %u s", (u32)(GIT_RUN_LIMIT_MS / 1000));
  } else if (out->exit_code > 0) {
    if (out->error_line[0]) snprintf(text, capacity, "git exited with code %d: %s", out->exit_code, out->error_line);
    else snprintf(text, capacity, "git exited with code %d", out->exit_code);
  } else if (out->exit_code < 0) {
    snprintf(text, capacity, "git could not be started");
  }
}

// git_run, telling also whether git was ended for taking too long or for a cancel:
// then no other command is tried in its place. `why` (optional) gets the
// failure's text for the user.
u32 git_run_limit_ms = GIT_RUN_LIMIT_MS;

static b32 git_run_ended(const char *folder, const char *const *args, u32 arg_count, u8 **out, u64 *out_length, u32 *truncated,
                         volatile i32 *cancel, b32 accept_exit_1, b32 *ended, char *why = 0, u32 why_capacity = 0) {
  *out = 0;
  *out_length = 0;
  GitRunRequest req = {};
  req.folder = folder;
  if (arg_count > GIT_ARGS_MAX) return 0;
  for (u32 i = 0; i < arg_count; i += 1) req.args[i] = args[i];
  req.arg_count = arg_count;
  req.cancel = cancel;
  req.limit_ms = git_run_limit_ms;
  req.max_output = GIT_OUTPUT_MAX;
  req.accept_exit_1 = accept_exit_1;
  GitRunOutput o = {};
  b32 ok = git_run_platform(&req, &o);
  if (truncated && o.truncated) *truncated = 1;
  // Output cut at the limit ends before a character the cut would split: text
  // that ends in half a character would read as not UTF-8.
  if (ok && o.truncated && o.data) {
    o.length = utf8_whole_prefix(o.data, o.length);
    o.data[o.length] = 0;
  }
  if (ended) *ended = o.timed_out || (cancel && __atomic_load_n(cancel, __ATOMIC_ACQUIRE));
  if (!ok) {
    if (why) git_run_failure_text(&o, why, why_capacity);
    free(o.data);
    return 0;
  }
  *out = o.data;
  *out_length = o.length;
  return 1;
}

b32 git_run(const char *folder, const char *const *args, u32 arg_count, u8 **out, u64 *out_length, u32 *truncated,
            volatile i32 *cancel, b32 accept_exit_1) {
  return git_run_ended(folder, args, arg_count, out, out_length, truncated, cancel, accept_exit_1, 0);
}

static String8 trim_line_end(u8 *data, u64 length) {
  while (length && (data[length - 1] == '\n' || data[length - 1] == '\r')) length -= 1;
  return str8(data, length);
}

// A local argument list and its length, for git_run.
#define GIT_ARGV(name, ...)                   \
  const char *const name[] = {__VA_ARGS__}; \
  const u32 name##_n = (u32)(sizeof(name) / sizeof(name[0]))

// git reads a file as binary when a NUL byte is among its first 8000 bytes.
enum : u64 { GIT_BINARY_PROBE_BYTES = 8000 };

// The first bytes of the file as it is now (as many as git's binary test
// reads); 0 when it cannot be read (deleted).
static b32 git_file_head(const char *folder, const char *path, u8 *head, u64 *size) {
  char full[GIT_PATH_MAX * 2 + 2];
  snprintf(full, sizeof(full), "%s/%s", folder, path);
  FILE *f = os_file_open(str8_cstring(full), "rb");
  if (!f) return 0;
  *size = fread(head, 1, GIT_BINARY_PROBE_BYTES, f);
  fclose(f);
  return 1;
}

// A file git's numstat calls binary that is text now (no NUL byte where git
// looks, no head of another encoding) was binary only before, as UTF-16
// converted to UTF-8: it is listed as modified, and its diff shows its new text.
static void git_status_rows_text_now(GitStatus *status) {
  u8 *head = (u8 *)malloc(GIT_BINARY_PROBE_BYTES);
  if (!head) return;
  for (u32 i = 0; i < status->row_count; i += 1) {
    GitStatusRow *row = &status->rows[i];
    u64 n = 0;
    if (row->status != 'B' || !git_file_head(status->top_level, row->path, head, &n)) continue;
    if (n && !memchr(head, 0, n) && text_encoding_of_head(head, n, 0) == TextEncoding_Utf8) row->status = 'M';
  }
  free(head);
}

void git_repo_summary(String8 folder, GitStatus *status, volatile i32 *cancel) {
  memset(status, 0, sizeof(*status));
  u64 n = min_of(folder.size, (u64)GIT_PATH_MAX - 1);
  if (n) memcpy(status->top_level, folder.str, n);
  else status->top_level[0] = '.';
  u8 *out;
  u64 len;
  GIT_ARGV(toplevel_args, "rev-parse", "--show-toplevel");
  if (!git_run_ended(status->top_level, toplevel_args, toplevel_args_n, &out, &len, 0, cancel, 0, 0, status->error,
                     sizeof(status->error))) {
    status->failed = 1;
    // Not an error of git's: said in a plain line, not as git's exit code and message.
    if (git_error_not_repository(status->error)) {
      status->not_repository = 1;
      snprintf(status->error, sizeof(status->error), "%s", GIT_NOT_REPOSITORY_TEXT);
    }
    return;
  }
  String8 top = trim_line_end(out, len);
  if (!top.size || top.size > GIT_PATH_MAX - 1) {
    free(out);
    status->failed = 1;
    return;
  }
  memcpy(status->top_level, top.str, top.size);
  status->top_level[top.size] = 0;
  status->found = 1;
  free(out);

  GIT_ARGV(branch_args, "symbolic-ref", "--short", "HEAD");
  if (git_run(status->top_level, branch_args, branch_args_n, &out, &len, 0, cancel, 0)) {
    String8 b = trim_line_end(out, len);
    u64 k = min_of(b.size, (u64)63);
    if (k) memcpy(status->branch, b.str, k);
    status->branch[k] = 0;
    status->branch_length = (u16)k;
    free(out);
  } else {
    const char *detached = "Detached HEAD";
    strcpy(status->branch, detached);
    status->branch_length = (u16)strlen(detached);
  }

  GIT_ARGV(diff_args, "diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", "HEAD", "--");
  b32 ended = 0;
  b32 ok = git_run_ended(status->top_level, diff_args, diff_args_n, &out, &len, &status->truncated, cancel, 0, &ended,
                         status->error, sizeof(status->error));
  if (!ok && !ended) {
    GIT_ARGV(empty_tree_args, "diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", git_empty_tree, "--");
    ok = git_run_ended(status->top_level, empty_tree_args, empty_tree_args_n, &out, &len, &status->truncated, cancel, 0, 0,
                       status->error, sizeof(status->error));
  }
  if (!ok) {
    status->failed = 1;
    return;
  }
  status->error[0] = 0;   // the first diff's failure, mended by the second
  git_parse_status(str8(out, len), status);
  free(out);

  GIT_ARGV(status_args, "status", "--porcelain=v1", "-z", "--untracked-files=all");
  if (!git_run_ended(status->top_level, status_args, status_args_n, &out, &len, &status->truncated, cancel, 0, 0,
                     status->error, sizeof(status->error))) {
    status->failed = 1;
    return;
  }
  git_parse_porcelain(str8(out, len), status);
  free(out);
  git_status_rows_text_now(status);
}

// 1 when git says the folder belongs to no repository. Outside one, git's diff
// compares two files instead and names no repository: this asks.
static b32 git_folder_outside_repository(const char *folder, volatile i32 *cancel) {
  GIT_ARGV(args, "rev-parse", "--git-dir");
  u8 *out;
  u64 length;
  char why[GIT_ERROR_LINE_MAX + 64];
  if (git_run_ended(folder, args, args_n, &out, &length, 0, cancel, 0, 0, why, sizeof(why))) {
    free(out);
    return 0;
  }
  return git_error_not_repository(why);
}

b32 git_file_diff(const char *folder, const char *path, u8 **out, u64 *out_length, u32 *truncated, volatile i32 *cancel,
                  b32 *not_repository) {
  *out = 0;
  *out_length = 0;
  if (not_repository) *not_repository = 0;
  // A quote would end the argument on git's command line.
  if (!path || !path[0] || strchr(path, '"')) return 0;
  GIT_ARGV(file_args, "diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames", "-U3", "HEAD", "--", path);
  b32 ended = 0;
  b32 ok = git_run_ended(folder, file_args, file_args_n, out, out_length, truncated, cancel, 0, &ended);
  if (ended) return 0;
  if (!ok) {
    GIT_ARGV(file_empty_tree_args, "diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames", "-U3", git_empty_tree, "--", path);
    ok = git_run_ended(folder, file_empty_tree_args, file_empty_tree_args_n, out, out_length, truncated, cancel, 0, &ended);
  }
  if (!ok) {
    if (!ended && not_repository) *not_repository = git_folder_outside_repository(folder, cancel);
    return 0;
  }
  if (*out_length) return 1;
  u8 *probe;
  u64 probe_len;
  GIT_ARGV(tracked_args, "ls-files", "--error-unmatch", "--", path);
  if (git_run_ended(folder, tracked_args, tracked_args_n, &probe, &probe_len, 0, cancel, 0, &ended)) {
    free(probe);
    return 1;                                  // tracked and unchanged: an empty diff
  }
  free(*out);
  *out = 0;
  if (ended) return 0;
  GIT_ARGV(untracked_args, "diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-index", "-U3", "--", "/dev/null", path);
  // Untracked: compared with nothing; exit code 1 means "differences found".
  return git_run(folder, untracked_args, untracked_args_n,
                 out, out_length, truncated, cancel, 1);
}

// One command of an alert's summary within what is left of its time; 1 when it
// answered (exit code 0). `ended` tells that git was ended for the time limit;
// `partial` is set when what it listed may be short (ended, or output cut).
static b32 git_summary_run(const char *folder, const char *const *args, u32 arg_count, u64 deadline_us, GitStatus *status,
                           b32 porcelain, b32 *ended, u8 *partial) {
  u64 now = os_now_us();
  *ended = now >= deadline_us;
  if (*ended) {
    *partial = 1;
    return 0;
  }
  GitRunRequest req = {};
  req.folder = folder;
  for (u32 i = 0; i < arg_count; i += 1) req.args[i] = args[i];
  req.arg_count = arg_count;
  req.limit_ms = (u32)max_of((deadline_us - now) / 1000, (u64)1);
  req.max_output = GIT_OUTPUT_MAX;
  req.keep_on_timeout = 1;
  GitRunOutput o = {};
  b32 ok = git_run_platform(&req, &o);
  *ended = o.timed_out;
  // Whatever git wrote before it was ended is counted too, and the count says it may be short.
  if (o.timed_out || o.truncated) *partial = 1;
  if (o.data && (ok || o.timed_out)) {
    if (porcelain) git_parse_porcelain(str8(o.data, o.length), status);
    else git_parse_status(str8(o.data, o.length), status);
  }
  free(o.data);
  return ok;
}

void git_alert_summary(const char *folder, AlertChanges *out) { git_alert_summary_within(folder, out, GIT_SUMMARY_LIMIT_MS); }

void git_alert_summary_within(const char *folder, AlertChanges *out, u32 limit_ms) {
  memset(out, 0, sizeof(*out));
  char branch[64];
  String8 b = git_head_branch(str8_cstring(folder), branch, out->folder);
  // The listed paths are relative to the repository's top folder: diffs of them run there.
  if (!out->folder[0]) {
    u64 n = min_of(strlen(folder), (u64)GIT_PATH_MAX - 1);
    memcpy(out->folder, folder, n);
    out->folder[n] = 0;
  }
  u64 k = min_of(b.size, (u64)63);
  if (k) memcpy(out->branch, b.str, k);
  out->branch_length = (u16)k;
  // Counted as the Changes tab counts: the same commands through the same
  // parsers (staged and unstaged changes against HEAD, then every path the
  // status lists, untracked ones included), within the summary's time limit.
  GitStatus *status = (GitStatus *)calloc(1, sizeof(GitStatus));
  if (!status) return;
  u64 deadline = os_now_us() + (u64)limit_ms * 1000;
  b32 ended = 0;
  u8 partial = 0;
  GIT_ARGV(diff_args, "diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", "HEAD", "--");
  if (!git_summary_run(folder, diff_args, diff_args_n, deadline, status, 0, &ended, &partial) && !ended) {
    // A repository without commits: against the empty tree.
    GIT_ARGV(empty_tree_args, "diff", "--no-ext-diff", "--no-textconv", "--no-renames", "--numstat", "-z", git_empty_tree, "--");
    git_summary_run(folder, empty_tree_args, empty_tree_args_n, deadline, status, 0, &ended, &partial);
  }
  GIT_ARGV(status_args, "status", "--porcelain=v1", "-z", "--untracked-files=all");
  if (!ended) git_summary_run(folder, status_args, status_args_n, deadline, status, 1, &ended, &partial);
  git_alert_changes_from_status(status, out);
  out->partial = partial;
  free(status);
}

static void git_numstat_thread(void *param) {
  AlertChangesRequest *r = (AlertChangesRequest *)param;
  AlertChanges result;
  git_alert_summary(r->folder, &result);
  r->result = result;
  __atomic_store_n(&r->done, 1, __ATOMIC_RELEASE);
}

b32 git_numstat_start(AlertChangesRequest *request) {
  OsHandle t = os_thread_launch("git_summary", git_numstat_thread, request);
  if (os_handle_is_zero(t)) return 0;
  os_thread_detach(t);
  return 1;
}

//- Jobs

static void git_job_drop(GitJob *job) {
  if (__atomic_sub_fetch(&job->references, 1, __ATOMIC_ACQ_REL) != 0) return;
  free(job->diff_text);
  free(job);
}

// 1 when git printed no text rows because it read the file as binary ("Binary
// files a/x and b/x differ", or a binary patch).
static b32 git_diff_says_binary(const u8 *text, u64 length) {
  String8 t = str8(text, length);
  b32 binary = 0;
  for (u64 at = 0; at < t.size;) {
    String8 rest = str8_skip(t, at);
    if (str8_matches(str8_prefix(rest, 3), str8_lit("@@ "), 0)) return 0;
    if (str8_matches(str8_prefix(rest, 13), str8_lit("Binary files "), 0) ||
        str8_matches(str8_prefix(rest, 16), str8_lit("GIT binary patch"), 0)) {
      binary = 1;
    }
    while (at < t.size && t.str[at] != '\n') at += 1;
    at += 1;
  }
  return binary;
}

// git read the file as binary though it is text now, so the binary side is the
// old file (UTF-16 converted to UTF-8, say): the job's text becomes the new file
// whole as git prints it against nothing, and the old file's head (in HEAD)
// names what it was. Any failure keeps git's binary answer.
static void git_file_diff_converted(GitJob *job) {
  char old_spec[GIT_PATH_MAX + 8];
  snprintf(old_spec, sizeof(old_spec), "HEAD:%s", job->file);
  GIT_ARGV(old_args, "cat-file", "blob", old_spec);
  u8 *old = 0;
  u64 old_length = 0;
  b32 ended = 0;
  if (!git_run_ended(job->folder, old_args, old_args_n, &old, &old_length, 0, &job->cancel, 0, &ended)) return;
  u64 old_head = min_of(old_length, (u64)GIT_BINARY_PROBE_BYTES);
  TextEncoding old_encoding = text_encoding_of_head(old, old_head, 0);
  // Text git was told to take as binary (a "binary" attribute) stays git's binary answer.
  b32 old_binary = old_encoding != TextEncoding_Utf8 || (old_head && memchr(old, 0, old_head));
  free(old);
  if (!old_binary) return;
  GIT_ARGV(new_args, "diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-index", "-U3", "--", "/dev/null", job->file);
  u8 *text = 0;
  u64 length = 0;
  u32 truncated = 0;
  if (!git_run(job->folder, new_args, new_args_n, &text, &length, &truncated, &job->cancel, 1)) return;
  free(job->diff_text);
  job->diff_text = text;
  job->diff_length = length;
  job->truncated = truncated;
  job->converted = 1;
  job->old_encoding = old_encoding;
}

// Where git printed no text rows, the file's head says why: text of another
// encoding (UTF-16 or UTF-32), or text now that was not before. Where it printed
// rows they are what the view shows (a file kept in UTF-16 through
// working-tree-encoding is diffed by git as UTF-8 text).
static void git_file_diff_binary(GitJob *job) {
  if (!git_diff_says_binary(job->diff_text, job->diff_length)) return;
  u8 head[GIT_BINARY_PROBE_BYTES];
  u64 n = 0;
  if (!git_file_head(job->folder, job->file, head, &n)) return;
  job->text_encoding = text_encoding_of_head(head, n, 0);
  if (job->text_encoding == TextEncoding_Utf8 && n && !memchr(head, 0, n)) git_file_diff_converted(job);
}

static void git_job_thread(void *param) {
  GitJob *job = (GitJob *)param;
  if (job->file_diff) {
    b32 not_repository = 0;
    if (!git_file_diff(job->folder, job->file, &job->diff_text, &job->diff_length, &job->truncated, &job->cancel,
                       &not_repository)) {
      job->failed = 1;
      job->not_repository = not_repository ? 1 : 0;
    } else {
      git_file_diff_binary(job);
    }
  } else {
    git_repo_summary(str8_cstring(job->folder), &job->status, &job->cancel);
    job->truncated = job->status.truncated;
  }
  __atomic_exchange_n(&job->done, 1, __ATOMIC_ACQ_REL);
  git_job_drop(job);
}

GitJob *git_job_start(String8 folder, String8 file, b32 file_diff) {
  if (folder.size >= GIT_PATH_MAX || file.size >= GIT_PATH_MAX) return 0;
  GitJob *job = (GitJob *)calloc(1, sizeof(GitJob));
  if (!job) return 0;
  job->references = 2;
  job->file_diff = file_diff ? 1 : 0;
  if (folder.size) memcpy(job->folder, folder.str, folder.size);
  else job->folder[0] = '.';
  if (file.size) memcpy(job->file, file.str, file.size);
  OsHandle t = os_thread_launch("git_job", git_job_thread, job);
  if (os_handle_is_zero(t)) {
    free(job);
    return 0;
  }
  os_thread_detach(t);
  return job;
}

void git_job_release(GitJob *job) {
  if (!job) return;
  __atomic_exchange_n(&job->cancel, 1, __ATOMIC_ACQ_REL);
  git_job_drop(job);
}

//- Branch from HEAD

#if defined(_WIN32)
static const u8 git_sep = '\\';
#else
static const u8 git_sep = '/';
#endif

static b32 git_path_is_absolute(String8 p) {
  if (p.size >= 2 && p.str[1] == ':') return 1;
  return p.size && (p.str[0] == '\\' || p.str[0] == '/');
}

// A gitdir that names a network path (\\host\share, or a \\?\ or \\.\ device
// path) is never followed on its own: opening it would reach out to another
// machine (and hand it the user's credentials) because a folder holds a .git
// file. The WSL shares are the user's own distributions and stay allowed.
static b32 git_gitdir_is_refused(String8 g) {
  auto sep = [](u8 c) { return c == '\\' || c == '/'; };
  if (g.size < 2 || !sep(g.str[0]) || !sep(g.str[1])) return 0;
  String8 host = str8_skip(g, 2);
  const char *shares[] = {"wsl.localhost", "wsl$"};
  for (const char *share : shares) {
    String8 s = str8_cstring(share);
    if (host.size > s.size && str8_matches(str8_prefix(host, s.size), s, StringMatchFlag_CaseInsensitive) && sep(host.str[s.size])) {
      return 0;
    }
  }
  return 1;
}

static b32 git_file_exists(Arena *arena, const char *path) {
  (void)arena;
  return os_path_properties(str8_cstring(path)).modified != 0;
}

static String8 git_first_line(Arena *arena, const char *path, u64 max) {
  String8 text = os_file_read_at_most(arena, str8_cstring(path), max);
  u64 n = 0;
  while (n < text.size && text.str[n] != '\r' && text.str[n] != '\n') n += 1;
  return str8_prefix(text, n);
}

// The branch from HEAD; work_tree (GIT_PATH_MAX bytes, optional) receives the
// folder that holds the .git found, or stays empty.
static String8 git_head_branch(String8 folder, char buffer[64], char *work_tree) {
  if (work_tree) work_tree[0] = 0;
  if (!folder.size || !buffer) return str8_empty();
  buffer[0] = 0;
  ArenaScope scratch = arena_scope_begin(tctx_scratch_pick(0, 0));
  Arena *arena = scratch.arena;
  String8 dir = str8_prefix(folder, 228);
  if (!git_path_is_absolute(dir)) {
    String8 cwd = os_current_directory(arena);
    String8 full = str8_printf(arena, "%.*s%c%.*s", str8_varg(cwd), git_sep, str8_varg(dir));
    if (cwd.size && full.size < 260) dir = full;
  }
  char path[600];
  u64 n = dir.size;
  memcpy(path, dir.str, n);
  path[n] = 0;
  for (u64 i = 0; i < n; i += 1) if (path[i] == '/' || path[i] == '\\') path[i] = (char)git_sep;
  while (n > 1 && path[n - 1] == (char)git_sep) path[--n] = 0;
  String8 result = str8_empty();
  char head[600] = {};
  for (u32 level = 0; level < 8 && n; level += 1) {
    // A drive root's (or the file system root's) own .git is never looked at.
    b32 root = (n == 2 && path[1] == ':') || (n == 1 && path[0] == (char)git_sep);
    if (root) break;
    char dotgit[640];
    snprintf(dotgit, sizeof(dotgit), "%.*s%c.git", (int)n, path, git_sep);
    PathProperties props = os_path_properties(str8_cstring(dotgit));
    if (props.modified != 0 || props.flags) {
      if (work_tree && n < GIT_PATH_MAX) {
        memcpy(work_tree, path, n);
        work_tree[n] = 0;
      }
      if (props.flags & PathFlag_Directory) {
        snprintf(head, sizeof(head), "%s%cHEAD", dotgit, git_sep);
      } else {
        String8 line = git_first_line(arena, dotgit, 260);
        u64 at = str8_find(line, 0, str8_lit("gitdir:"), 0);
        if (at < line.size) {
          String8 g = str8_skip(line, at + 7);
          while (g.size && (g.str[0] == ' ' || g.str[0] == '\t')) g = str8_skip(g, 1);
          if (git_gitdir_is_refused(g)) {
            log_printf("[git] %s names a network path as its gitdir; not followed\n", dotgit);
          } else if (git_path_is_absolute(g)) snprintf(head, sizeof(head), "%.*s%cHEAD", str8_varg(g), git_sep);
          else snprintf(head, sizeof(head), "%.*s%c%.*s%cHEAD", (int)n, path, git_sep, str8_varg(g), git_sep);
        }
      }
      break;
    }
    u64 cut = n;
    while (cut > 0 && path[cut - 1] != (char)git_sep) cut -= 1;
    if (cut == 0) break;                         // a folder without a separator
    n = cut - 1;
    if (n == 0) n = 1;                           // "/x" goes up to "/"
    path[n] = 0;
  }
  if (head[0] && git_file_exists(arena, head)) {
    String8 line = git_first_line(arena, head, 256);
    u64 at = str8_find(line, 0, str8_lit("ref: refs/heads/"), 0);
    if (at < line.size) {
      String8 b = str8_skip(line, at + 16);
      u64 k = 0;
      while (k < b.size && b.str[k] != ' ') k += 1;
      if (k >= 1 && k <= 62) {
        memcpy(buffer, b.str, k);
        buffer[k] = 0;
        result = str8((u8 *)buffer, k);
      }
    } else {
      u64 k = 0;
      while (k < line.size && line.str[k] != ' ') k += 1;
      if (k > 6) {
        memcpy(buffer, line.str, 7);
        buffer[7] = 0;
        result = str8((u8 *)buffer, 7);
      }
    }
  }
  arena_scope_end(scratch);
  return result;
}

String8 git_branch_for_folder(String8 folder, char buffer[64]) { return git_head_branch(folder, buffer, 0); }
