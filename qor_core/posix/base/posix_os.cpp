// POSIX backend of the OS layer: just enough for native tests and tools.
#include "qor_core/base/base_inc.h"
#include "qor_core/posix/base/posix_file_faults.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Implements the OS layer on POSIX calls: memory, threads, events, time, files and a lock between
// processes. Handles carry a heap record's address, or a descriptor plus one, with zero for none.
// Events share one process-wide mutex and condition variable. Whole-file writes and moves funnel
// into posix_write_file and posix_rename, where the test faults (step counters, a refused path, a
// held path) take effect. Many file failures leave their cause in errno, so it has to be read
// before another call disturbs it.
void *os_reserve(u64 size) {
  void *p = mmap(0, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? 0 : p;
}
// Unlike os_reserve, the pages are readable and writable at once, so they need no os_commit_pages
// before use.
void *os_reserve_large(u64 size) {
  void *p = mmap(0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? 0 : p;
}
// Opens part of an os_reserve range for use. mprotect demands that ptr lies on a page boundary.
b32 os_commit_pages(void *ptr, u64 size) { return mprotect(ptr, size, PROT_READ | PROT_WRITE) == 0; }
void os_release(void *ptr, u64 size) { munmap(ptr, size); }
u64 os_page_size(void) { return (u64)sysconf(_SC_PAGESIZE); }
u64 os_large_page_size(void) { return MB(2); }
// _exit ends the process without running atexit handlers or flushing stdio buffers.
void os_exit_failure(void) { _exit(1); }
void os_print_error(String8 text) {
  ssize_t wrote = text.size ? write(2, text.str, text.size) : 0;
  (void)wrote;
}

// The monotonic clock does not follow changes of the wall clock, so differences are usable as
// durations; the value itself is no date.
u64 os_now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (u64)ts.tv_sec * 1000000ull + (u64)ts.tv_nsec / 1000ull;
}
void os_sleep_ms(u32 ms) { usleep((useconds_t)ms * 1000); }

struct PosixThread {
  pthread_t thread;
  OsThreadFunction *fn;
  void *param;
  char name[64];
  u32 state;   // 1 detached, 2 finished: whichever comes second frees the record
};
// Runs the entry between the creation and the release of its ThreadContext.
static void posix_thread_run(OsThreadFunction *fn, void *param, const char *name) {
  ThreadContext *outer = tctx_get();
  ThreadContext *tctx = tctx_create();
  tctx_set(tctx);
  if (name && name[0]) os_thread_set_name(str8_cstring(name));
  fn(param);
  tctx_destroy(tctx);
  tctx_set(outer);
}
static void *posix_thread_main(void *p) {
  PosixThread *t = (PosixThread *)p;
  posix_thread_run(t->fn, t->param, t->name);
  // Leaves the record to os_thread_join unless the thread was detached before it finished. The
  // atomic exchange makes sure that exactly one of this and os_thread_detach sees the other's mark
  // and frees.
  if (__atomic_exchange_n(&t->state, 2u, __ATOMIC_ACQ_REL) == 1) free(t);
  return 0;
}
OsHandle os_thread_launch(const char *name, OsThreadFunction *fn, void *param, u64 stack_reserve) {
  PosixThread *t = (PosixThread *)calloc(1, sizeof(PosixThread));
  if (!t) return OsHandle{0};
  t->fn = fn;
  t->param = param;
  // calloc zeroed the record, so copying at most 63 bytes leaves a terminating NUL.
  if (name) strncpy(t->name, name, sizeof(t->name) - 1);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // pthread_attr_setstacksize rejects sizes below PTHREAD_STACK_MIN, so a small request is raised
  // to it; 0 keeps the default size.
  if (stack_reserve) pthread_attr_setstacksize(&attr, max_of((size_t)stack_reserve, (size_t)PTHREAD_STACK_MIN));
  int failed = pthread_create(&t->thread, &attr, posix_thread_main, t);
  pthread_attr_destroy(&attr);
  if (failed) {
    free(t);
    return OsHandle{0};
  }
  return OsHandle{(u64)t};
}
// No system pool here: a detached thread of its own runs the work.
b32 os_work_submit(OsThreadFunction *fn, void *param) {
  OsHandle t = os_thread_launch(0, fn, param);
  // A failed launch gives a zero handle, which detach ignores. After a detach the record may
  // already be freed, so t is only compared with zero from here on.
  os_thread_detach(t);
  return !os_handle_is_zero(t);
}
// A timeout of 0 polls, and the handle stays valid when the thread still runs; other values go to
// pthread_join, which waits for its end. A successful join frees the record, so a handle must be
// joined or detached once, not both.
b32 os_thread_join(OsHandle h, u64 timeout_ms) {
  PosixThread *t = (PosixThread *)h.v;
  if (!t) return 0;
  if (timeout_ms == 0) {
    if (pthread_tryjoin_np(t->thread, 0) != 0) return 0;
  } else {
    pthread_join(t->thread, 0);
  }
  free(t);
  return 1;
}
void os_thread_detach(OsHandle h) {
  PosixThread *t = (PosixThread *)h.v;
  if (!t) return;
  // This has to come before the exchange: once the mark is set, the finishing thread may free the
  // record that holds t->thread.
  pthread_detach(t->thread);
  if (__atomic_exchange_n(&t->state, 1u, __ATOMIC_ACQ_REL) == 2) free(t);
}
void os_thread_set_name(String8 name) {
  char buf[16];
  // Linux limits a thread name to 16 bytes with the NUL and refuses a longer one, so the name is
  // cut to 15.
  u64 n = name.size < 15 ? name.size : 15;
  memcpy(buf, name.str, n);
  buf[n] = 0;
  pthread_setname_np(pthread_self(), buf);
}
u32 os_thread_id(void) { return (u32)syscall(SYS_gettid); }
u32 os_process_id(void) { return (u32)getpid(); }

OsHandle os_mutex_alloc(void) {
  pthread_mutex_t *m = (pthread_mutex_t *)calloc(1, sizeof(pthread_mutex_t));
  pthread_mutex_init(m, 0);
  return OsHandle{(u64)m};
}
void os_mutex_release(OsHandle m) {
  if (!m.v) return;
  pthread_mutex_destroy((pthread_mutex_t *)m.v);
  free((void *)m.v);
}
void os_mutex_take(OsHandle m) { pthread_mutex_lock((pthread_mutex_t *)m.v); }
void os_mutex_drop(OsHandle m) { pthread_mutex_unlock((pthread_mutex_t *)m.v); }

// The signalled flag is read and written under posix_event_any_mutex, so that one wait can check
// several events in a single step.
struct PosixEvent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  b32 manual_reset;
  b32 signalled;
};
// One process-wide condition variable lets os_event_wait_any sleep on several events.
static pthread_mutex_t posix_event_any_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t posix_event_any_cond = PTHREAD_COND_INITIALIZER;

OsHandle os_event_alloc(b32 manual_reset) {
  PosixEvent *e = (PosixEvent *)calloc(1, sizeof(PosixEvent));
  pthread_mutex_init(&e->mutex, 0);
  pthread_cond_init(&e->cond, 0);
  e->manual_reset = manual_reset;
  return OsHandle{(u64)e};
}
void os_event_release(OsHandle h) {
  PosixEvent *e = (PosixEvent *)h.v;
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  free(e);
}
void os_event_signal(OsHandle h) {
  PosixEvent *e = (PosixEvent *)h.v;
  pthread_mutex_lock(&posix_event_any_mutex);
  e->signalled = 1;
  // Waiters for different events sleep on the same condition variable, so all are woken and each
  // checks its own events again. Waking just one could pick a thread that waits for something
  // else.
  pthread_cond_broadcast(&posix_event_any_cond);
  pthread_mutex_unlock(&posix_event_any_mutex);
}
void os_event_reset(OsHandle h) {
  PosixEvent *e = (PosixEvent *)h.v;
  pthread_mutex_lock(&posix_event_any_mutex);
  e->signalled = 0;
  pthread_mutex_unlock(&posix_event_any_mutex);
}
// Returns the lowest index whose event is signalled, or -1 on timeout; null handles are skipped.
// An auto-reset event is cleared under the mutex by the waiter that takes it, so one signal
// releases one waiter. A timeout of 0 checks once without sleeping.
int os_event_wait_any(OsHandle *events, u32 count, u32 timeout_ms) {
  struct timespec deadline;
  // The condition variable has default attributes and so measures its deadline on the realtime
  // clock. The deadline is absolute, so wake-ups for other events do not lengthen the wait.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
  // Keeps the nanoseconds below one second, as timedwait requires: 700 ms into a second plus a
  // timeout of 2500 ms gives 1200000000 ns, which becomes one more second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) { deadline.tv_sec += 1; deadline.tv_nsec -= 1000000000L; }
  int result = -1;
  pthread_mutex_lock(&posix_event_any_mutex);
  for (;;) {
    for (u32 i = 0; i < count; i += 1) {
      PosixEvent *e = (PosixEvent *)events[i].v;
      if (e && e->signalled) {
        if (!e->manual_reset) e->signalled = 0;
        result = (int)i;
        break;
      }
    }
    if (result >= 0 || timeout_ms == 0) break;
    if (pthread_cond_timedwait(&posix_event_any_cond, &posix_event_any_mutex, &deadline) == ETIMEDOUT) {
      if (timeout_ms != 0xFFFFFFFFu) {
        // An event can be signalled between the expiry and getting the mutex back, so the events
        // are looked at once more before the wait reports a timeout.
        for (u32 i = 0; i < count && result < 0; i += 1) {
          PosixEvent *e = (PosixEvent *)events[i].v;
          if (e && e->signalled) { if (!e->manual_reset) e->signalled = 0; result = (int)i; }
        }
        break;
      }
    }
  }
  pthread_mutex_unlock(&posix_event_any_mutex);
  return result;
}
b32 os_event_wait(OsHandle e, u32 timeout_ms) { return os_event_wait_any(&e, 1, timeout_ms) == 0; }

// Packs the fields as digits of a mixed-radix number, largest unit first, so that later times
// compare greater as plain integers. Seconds have radix 61 to leave room for a leap second.
// 1970-01-01 00:00:00 gives ((1970 * 12 + 0) * 31 + 1) = 732841 days, and 64372753440000 in the
// end.
PackedTime packed_time_make(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second, u32 ms) {
  return ((((((u64)year * 12 + (month - 1)) * 31 + day) * 24 + hour) * 60 + minute) * 61 + second) * 1000 + ms;
}
// Converts to UTC at whole seconds; struct tm counts years from 1900 and months from 0, hence the
// two corrections.
static PackedTime posix_packed_time(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  return packed_time_make((u32)tm.tm_year + 1900, (u32)tm.tm_mon + 1, (u32)tm.tm_mday, (u32)tm.tm_hour,
                          (u32)tm.tm_min, (u32)tm.tm_sec, 0);
}
// The system calls need a terminated string, so this relies on str8_copy ending its copy with a
// NUL. The result lives as long as the arena scope it was made in.
static const char *posix_cpath(Arena *arena, String8 path) { return (const char *)str8_copy(arena, path).str; }

// A path that cannot be examined gives all zeroes. stat follows symbolic links, so a link reports
// the properties of its target.
PathProperties os_path_properties(String8 path) {
  PathProperties props = {};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  struct stat st;
  if (stat(posix_cpath(scope.arena, path), &st) == 0) {
    props.size = (u64)st.st_size;
    props.modified = posix_packed_time(st.st_mtime);
    props.created = posix_packed_time(st.st_ctime);
    props.flags = S_ISDIR(st.st_mode) ? (u32)PathFlag_Directory : 0u;
    // Read-only here means that no write bit is set for owner, group or others, whoever runs the
    // process.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) props.flags |= PathFlag_ReadOnly;
  }
  arena_scope_end(scope);
  return props;
}

static b32 posix_path_refused(const char *path);

// Creates missing parents first by recursing on the path cut at its last slash: "/a/b/c" goes down
// to "/a/b" and "/a", then makes each on the way back. An existing directory returns 1 before the
// refusal test, so a refused folder that is already there still counts as present.
b32 os_make_directory_tree(const char *path) {
  if (!path || !path[0]) return 0;
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 1;
  if (posix_path_refused(path)) return errno = EACCES, 0;
  char copy[4096];
  size_t n = strlen(path);
  if (n >= sizeof(copy)) return 0;
  memcpy(copy, path, n + 1);
  char *cut = strrchr(copy, '/');
  if (cut && cut != copy) {
    *cut = 0;
    os_make_directory_tree(copy);
  }
  // EEXIST counts as success because another thread or process may have made the directory since
  // the check above.
  return mkdir(path, 0755) == 0 || errno == EEXIST;
}
void os_make_parent_directories(const char *path) {
  char copy[4096];
  size_t n = strlen(path);
  if (n >= sizeof(copy)) return;
  memcpy(copy, path, n + 1);
  char *cut = strrchr(copy, '/');
  // A bare file name has no parent to make. For "/name" the cut leaves an empty string, which
  // os_make_directory_tree turns down.
  if (!cut) return;
  *cut = 0;
  os_make_directory_tree(copy);
}

static b32 posix_path_held(const char *path, b32 moving);

static String8 posix_read_file(Arena *arena, String8 path, u64 max_bytes) {
  // The scratch arena must differ from the caller's, or ending the scope would also drop what
  // belongs to the result.
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  const char *cpath = posix_cpath(scope.arena, path);
  FILE *f = posix_path_held(cpath, 0) ? (errno = EBUSY, (FILE *)0) : fopen(cpath, "rb");
  // Saved at once, since ending the scope and the stdio calls below may change errno.
  int error = f ? 0 : errno;
  arena_scope_end(scope);
  String8 result = str8_empty();
  if (f) {
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size > 0) {
      u64 want = min_of((u64)size, max_bytes);
      // One extra byte holds a NUL behind the contents, so that the data can also be read as a C
      // string; it is not part of the returned size.
      u8 *data = push_array_no_zero(arena, u8, want + 1);
      u64 got = fread(data, 1, (size_t)want, f);
      if (got < want && ferror(f)) error = errno ? errno : EIO;
      data[got] = 0;
      result = str8(data, got);
    }
    fclose(f);
  }
  // Set to 0 on success too, which lets a caller tell an empty file from a failed read, as both
  // return an empty string.
  errno = error;   // the caller tells a held file from a damaged one by it
  return result;
}
// The limit is 2^63 - 1, which no size from ftell can exceed, so the whole file is read.
String8 os_file_read_all(Arena *arena, String8 path) { return posix_read_file(arena, path, (u64)-1 >> 1); }
String8 os_file_read_at_most(Arena *arena, String8 path, u64 max_bytes) {
  return posix_read_file(arena, path, max_bytes);
}
static u32 posix_step_uses[PosixFileStep_COUNT];
static u32 posix_step_fails_at[PosixFileStep_COUNT];

void posix_file_fail_at(PosixFileStep step, u32 nth) {
  // The target is stored as an absolute use number: after 3 uses, nth = 1 stores 4. Stored 0
  // matches no use, because counting starts at 1.
  __atomic_store_n(&posix_step_fails_at[step], nth ? __atomic_load_n(&posix_step_uses[step], __ATOMIC_SEQ_CST) + nth : 0,
                   __ATOMIC_SEQ_CST);
}
u32 posix_file_step_uses(PosixFileStep step) { return __atomic_load_n(&posix_step_uses[step], __ATOMIC_SEQ_CST); }

// Counts a use of step; 1 when a test asked this use to fail.
static b32 posix_step_fails(PosixFileStep step) {
  u32 use = __atomic_add_fetch(&posix_step_uses[step], 1, __ATOMIC_SEQ_CST);
  // Equality makes just that one use fail; the ones after it pass again without a reset.
  return use == __atomic_load_n(&posix_step_fails_at[step], __ATOMIC_SEQ_CST);
}

static char posix_refused_path[1024];

void posix_file_refuse(const char *path) {
  snprintf(posix_refused_path, sizeof(posix_refused_path), "%s", path ? path : "");
}

// 1 when a test made this path refuse changes (the path itself or one under it).
static b32 posix_path_refused(const char *path) {
  size_t n = strlen(posix_refused_path);
  // The character after the prefix has to end the path or a folder name: refusing "/a/b" covers
  // "/a/b" and "/a/b/c" but not "/a/bc". Paths are compared as spelled, without resolving links or
  // relative parts.
  return n && strncmp(path, posix_refused_path, n) == 0 && (path[n] == 0 || path[n] == '/');
}

static char posix_held_path[1024];
static b32 posix_held_moves;

void posix_file_hold(const char *path, b32 moves_too) {
  snprintf(posix_held_path, sizeof(posix_held_path), "%s", path ? path : "");
  posix_held_moves = moves_too;
}

// 1 when a test made another program hold this file (a move only when the holder shares no delete).
static b32 posix_path_held(const char *path, b32 moving) {
  return posix_held_path[0] && strcmp(path, posix_held_path) == 0 && (!moving || posix_held_moves);
}

static b32 posix_rename(const char *from, const char *to) {
  // Counted before the path checks, so a refused or held move is also a use of the step.
  if (posix_step_fails(PosixFileStep_Move)) return 0;
  if (posix_path_refused(from) || posix_path_refused(to)) return errno = EACCES, 0;
  if (posix_path_held(from, 1) || posix_path_held(to, 1)) return errno = EBUSY, 0;
  return rename(from, to) == 0;
}

static b32 posix_write_file(const char *path, String8 data, b32 sync) {
  // Both checks come before fopen, because mode "wb" empties an existing file as soon as it opens.
  if (posix_path_refused(path)) return errno = EACCES, 0;
  if (posix_path_held(path, 0)) return errno = EBUSY, 0;
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  b32 ok = 1;
  u64 size = data.size;
  // Of 10 bytes 5 are written, and ok stays 0 although that shorter write succeeds.
  if (posix_step_fails(PosixFileStep_Write)) ok = 0, size /= 2;   // the disk filled up midway
  ok = fwrite(data.str, 1, size, f) == size && ok;
  // The call stands left of ok so that it runs even after an earlier failure; the same order below
  // makes sure the file gets closed.
  ok = (fflush(f) == 0) && ok;
  if (ok && sync) {
    struct stat st;
    // fsync covers only what the kernel already has, which is why fflush goes first. The size
    // check then catches a file that holds fewer bytes than were asked for.
    ok = !posix_step_fails(PosixFileStep_Flush) && fsync(fileno(f)) == 0 && fstat(fileno(f), &st) == 0 &&
         (u64)st.st_size == data.size;
  }
  ok = (fclose(f) == 0) && ok;
  return ok;
}
b32 os_file_write_all(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 ok = posix_write_file(posix_cpath(scope.arena, path), data, 0);
  arena_scope_end(scope);
  return ok;
}
static u32 posix_replace_counter;
String8 os_file_temp_path(Arena *arena, String8 path) {
  // The process id keeps processes apart and the counter keeps calls apart: the first call in
  // process 42 turns "a.txt" into "a.txt.42-1.tmp". Only uniqueness matters, so relaxed ordering
  // is enough.
  u32 n = __atomic_add_fetch(&posix_replace_counter, 1, __ATOMIC_RELAXED);
  return str8_printf(arena, "%.*s.%u-%u.tmp", str8_varg(path), os_process_id(), n);
}
// Writes a temporary file next to the target and renames it over the target, so a reader finds the
// old contents or the new, not a mixture. The shared folder keeps both names on one file system,
// which rename needs.
b32 os_file_write_replace(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 tmp = os_file_temp_path(scope.arena, path);
  // The data is flushed to disk before the rename, so the target's name does not move to contents
  // that are still unwritten. A failed write skips the rename and leaves the target as it was.
  b32 ok = posix_write_file((const char *)tmp.str, data, 1) &&
           posix_rename((const char *)tmp.str, posix_cpath(scope.arena, path));
  if (!ok) {
    int error = errno;   // the caller names this cause, not the clean-up's
    unlink((const char *)tmp.str);
    errno = error;
  }
  arena_scope_end(scope);
  return ok;
}
b32 os_file_move(String8 from, String8 to) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 ok = posix_rename(posix_cpath(scope.arena, from), posix_cpath(scope.arena, to));
  arena_scope_end(scope);
  return ok;
}
b32 os_file_delete(String8 path) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  const char *cpath = posix_cpath(scope.arena, path);
  b32 ok = !posix_path_refused(cpath) && unlink(cpath) == 0;
  arena_scope_end(scope);
  return ok;
}
String8 os_get_env(Arena *arena, const char *name) {
  const char *v = getenv(name);
  // Copied, because the string from getenv belongs to the environment and a later change to it may
  // overwrite it.
  return v ? str8_copy(arena, str8_cstring(v)) : str8_empty();
}
String8 os_current_directory(Arena *arena) {
  char buf[4096];
  if (!getcwd(buf, sizeof(buf))) return str8_empty();
  return str8_copy(arena, str8_cstring(buf));
}

b32 os_file_write_flushed(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 ok = posix_write_file(posix_cpath(scope.arena, path), data, 1);
  arena_scope_end(scope);
  return ok;
}

FILE *os_file_open(String8 path, const char *mode) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  FILE *f = path.size ? fopen(posix_cpath(scope.arena, path), mode) : 0;
  arena_scope_end(scope);
  return f;
}

b32 os_file_copy(String8 src, String8 dst) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 data = os_file_read_all(scope.arena, src);
  b32 ok = (data.size || os_path_properties(src).size == 0) && os_file_write_all(dst, data);
  arena_scope_end(scope);
  return ok;
}

// Lists the names of regular files only, without the folder and in the order readdir gives them. A
// folder that cannot be opened gives an empty chain.
String8Chain os_folder_file_names(Arena *arena, String8 folder) {
  String8Chain names = {};
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  DIR *dir = opendir(posix_cpath(scope.arena, folder));
  if (dir) {
    for (struct dirent *e = readdir(dir); e; e = readdir(dir)) {
      // stat would resolve a bare name against the current directory, so the folder is put in
      // front of it.
      String8 path = str8_printf(scope.arena, "%.*s/%s", str8_varg(folder), e->d_name);
      struct stat st;
      if (stat((const char *)path.str, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      str8_chain_append(arena, &names, str8_copy(arena, str8_cstring(e->d_name)));
    }
    closedir(dir);
  }
  arena_scope_end(scope);
  return names;
}

// A lock file in the temporary folder stands in for the named mutex.
OsHandle os_named_mutex_try_take(String8 name) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 path = str8_printf(scope.arena, "/tmp/%.*s.lock", str8_varg(name));
  // Replaces slashes in the name only, since one would point into another folder: the bounds skip
  // the 5 characters of "/tmp/" and the 5 of ".lock".
  for (u64 i = 5; i < path.size - 5; i += 1) {
    if (path.str[i] == '/' || path.str[i] == '\\') path.str[i] = '_';
  }
  int fd = open((const char *)path.str, O_RDWR | O_CREAT, 0600);
  arena_scope_end(scope);
  if (fd < 0) return OsHandle{0};
  // LOCK_NB returns at once when another holder has the lock. The kernel drops the lock when the
  // descriptor closes, so a process that dies does not leave it taken.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return OsHandle{0};
  }
  // Descriptor 0 is valid but a zero handle means none, so the handle is the descriptor plus one;
  // the release subtracts it again.
  return OsHandle{(u64)fd + 1};
}

void os_named_mutex_release(OsHandle m) {
  if (!m.v) return;
  flock((int)(m.v - 1), LOCK_UN);
  close((int)(m.v - 1));
}

// errno is kept per thread, so this reports the last failure of the calling thread only.
u32 os_last_error(void) { return (u32)errno; }

// Moves here are never refused by a holder, so there is nothing to wait out.
void os_file_patience_set(b32 may_wait) { (void)may_wait; }

// Sorts an errno value into held by someone, denied by permissions or a read-only file system, or
// neither; 0 and unlisted codes give OsFileRefusal_None.
OsFileRefusal os_file_refusal(u32 error) {
  if (error == EBUSY || error == ETXTBSY || error == EAGAIN || error == EWOULDBLOCK) return OsFileRefusal_Held;
  if (error == EACCES || error == EPERM || error == EROFS) return OsFileRefusal_Denied;
  return OsFileRefusal_None;
}

String8 os_error_text(Arena *arena, u32 code) {
  return str8_printf(arena, "%s (error %u)", strerror((int)code), code);
}
