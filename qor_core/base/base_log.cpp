// Run log: producers format on their own stack and queue one record into a
// ring without ever waiting; one writer thread moves records to the file.
// Trace ring: the last 4096 timing events, written as CSV at shutdown.
#include "base_log.h"
#include "base_format.h"
#include "base_os.h"
#include "base_thread_context.h"
#include <stdio.h>

#if defined(_WIN32)
// Lines formatted by log_vprintf go into a fixed ring, and log_writer_thread takes them out and
// writes the file, so a slow disk holds up the writer and not the callers. One lock guards the
// ring, another the file, and the writer never holds both. log_setup chooses the paths, opens the
// file and starts the writer last; log_shutdown joins the writer before it closes the file, and
// log_setup may then run again. Timing events are separate: trace_record fills a second ring under
// its own lock, and trace_write_csv prints that ring from oldest to newest.
#define LOG_PATH_SEPARATOR "\\"
#else
#define LOG_PATH_SEPARATOR "/"
#endif

// LOG_PATH_MAX leaves out the terminating zero, so path buffers are one byte larger: 260.
enum : u32 { LOG_PATH_MAX = 259, LOG_WRITER_BATCH = 64, LOG_REPORT_INTERVAL_MS = 250 };

// The text has no terminating zero; length alone says how many bytes count.
struct LogRecord {
  u32 length;
  char text[LOG_LINE_MAX];
};

// The one instance is static and starts zeroed, so a log_printf before log_setup finds log_enabled
// clear and returns without touching a lock.
struct LogState {
  u32 log_enabled;
  u32 trace_enabled;
  u32 measure_startup;
  u32 measure_splits;
  u32 is_setup;

  OsHandle file_lock;
  FILE *file;
  char log_path[LOG_PATH_MAX + 1];
  char trace_path[LOG_PATH_MAX + 1];

  OsHandle ring_lock;
  // head is the next slot to fill, tail the next to empty. Equal values mean an empty ring, so one
  // slot stays unused and 255 records fit in the 256 slots.
  u32 head;
  u32 tail;
  LogRecord ring[LOG_RING_SLOTS];
  // Producers add to it when the ring is full; the writer reads and zeroes it in one atomic step,
  // so no count is lost in between.
  u64 skipped;

  // Zero means that no writer runs; producers check this under the ring lock and then leave their
  // record out.
  OsHandle writer;
  OsHandle data_event;
  OsHandle stop_event;
  // Producers that took data_event under the ring lock and signal it after
  // dropping the lock; the events are released only once none is left.
  u32 signals_in_flight;
};

static LogState log_state;

//- Files: user paths are UTF-8; on Windows they go through the wide C runtime.

static FILE *log_open_file(const char *path, const char *mode) {
#if defined(_WIN32)
  ArenaScope scratch = scratch_begin(0, 0);
  String16 wpath = utf16_from_str8(scratch.arena, str8_cstring(path));
  String16 wmode = utf16_from_str8(scratch.arena, str8_cstring(mode));
  FILE *f = wpath.size ? _wfopen((const wchar_t *)wpath.str, (const wchar_t *)wmode.str) : 0;
  // The wide strings live in the scratch arena, so it ends only after the open has used them.
  scratch_end(scratch);
  return f;
#else
  return fopen(path, mode);
#endif
}

//- Switches

static b32 log_env_is_on(String8 value) {
  if (value.size == 0) return 0;
  if (str8_matches(value, str8_lit("0"), StringMatchFlag_CaseInsensitive)) return 0;
  if (str8_matches(value, str8_lit("false"), StringMatchFlag_CaseInsensitive)) return 0;
  if (str8_matches(value, str8_lit("off"), StringMatchFlag_CaseInsensitive)) return 0;
  return 1;
}

// Tells a bare switch from a path: "Yes" turns the output on and leaves the file to the default,
// while other text that log_env_is_on accepts is taken as the path.
static b32 log_env_is_plain_yes(String8 value) {
  return str8_matches(value, str8_lit("1"), StringMatchFlag_CaseInsensitive) ||
         str8_matches(value, str8_lit("true"), StringMatchFlag_CaseInsensitive) ||
         str8_matches(value, str8_lit("yes"), StringMatchFlag_CaseInsensitive) ||
         str8_matches(value, str8_lit("on"), StringMatchFlag_CaseInsensitive);
}

static b32 log_any_option(CommandLine *cmdline, const char *const *names, u32 count) {
  for (u32 i = 0; i < count; i += 1) {
    if (cmdline_has(cmdline, names[i])) return 1;
  }
  return 0;
}

// Copies a path into a fixed buffer. A path that does not fit is refused rather
// than cut, so a shortened name never receives the output.
static b32 log_store_path(char *dst, String8 path) {
  // Cleared first, so a refused path leaves an empty string and not an older name. dst must hold
  // 260 bytes.
  dst[0] = 0;
  if (path.size == 0 || path.size > LOG_PATH_MAX) return 0;
  memcpy(dst, path.str, path.size);
  dst[path.size] = 0;
  return 1;
}

b32 log_default_path(char *buffer) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 appdata = os_get_env(scratch.arena, "APPDATA");
  if (appdata.size == 0) appdata = str8_lit(".");
  char velto[LOG_PATH_MAX + 1];
  int n = fmt_snprintf(velto, sizeof(velto), "%S" LOG_PATH_SEPARATOR "Velto", &appdata);
  // A result outside 1 to 259 counts as failure, so a cut folder name is never built upon.
  b32 ok = n > 0 && n <= (int)LOG_PATH_MAX;
  if (ok) {
    n = fmt_snprintf(buffer, LOG_PATH_MAX + 1, "%s" LOG_PATH_SEPARATOR "logs", velto);
    ok = n > 0 && n <= (int)LOG_PATH_MAX;
  }
  if (!ok) buffer[0] = 0;
  scratch_end(scratch);
  return ok;
}

// Chooses a file in the documented order: explicit file options, the local
// file, the environment variable's path, the default folder.
static b32 log_choose_path(CommandLine *cmdline, char *out, const char *const *file_options, u32 file_option_count,
                           const char *const *local_options, u32 local_option_count, const char *local_name,
                           String8 env_value, const char *default_name) {
  // An option without a value still turns the output on in log_setup, but names no file, so the
  // search moves on. A value that is too long ends the search with 0; no later source is tried.
  for (u32 i = 0; i < file_option_count; i += 1) {
    CommandLineOption *opt = cmdline_find(cmdline, str8_cstring(file_options[i]));
    if (opt && opt->value.size) return log_store_path(out, opt->value);
  }
  if (log_any_option(cmdline, local_options, local_option_count)) return log_store_path(out, str8_cstring(local_name));
  // VELTO_LOG=my.log is stored here as the path; VELTO_LOG=1 falls through to the default folder.
  if (log_env_is_on(env_value) && !log_env_is_plain_yes(env_value)) return log_store_path(out, env_value);
  char folder[LOG_PATH_MAX + 1];
  if (!log_default_path(folder)) return 0;
  os_make_directory_tree(folder);
  char path[LOG_PATH_MAX + 1];
  int n = fmt_snprintf(path, sizeof(path), "%s" LOG_PATH_SEPARATOR "%s", folder, default_name);
  if (n <= 0 || n > (int)LOG_PATH_MAX) return 0;
  return log_store_path(out, str8_cstring(path));
}

//- Writer

static void log_write_bytes(const char *bytes, u32 length) {
  os_mutex_take(log_state.file_lock);
  if (log_state.file) fwrite(bytes, 1, length, log_state.file);
  os_mutex_drop(log_state.file_lock);
}

// Each round pops a batch, then looks at the ring, the stop event and the clock, and sleeps only
// if the ring was empty. After a stop it goes on draining, and returns after a last flush once it
// finds the ring empty.
static void log_writer_thread(void *param) {
  static LogRecord record;   // only the writer uses it
  u64 last_report_ms = os_now_us() / 1000;
  for (;;) {
    // The limit gives the stop and report checks below their turn even while producers keep the
    // ring filled.
    for (u32 i = 0; i < LOG_WRITER_BATCH; i += 1) {
      b32 took = 0;
      os_mutex_take(log_state.ring_lock);
      if (log_state.tail != log_state.head) {
        LogRecord *slot = &log_state.ring[log_state.tail];
        // Copied out so that the slot is free and the ring lock dropped before the file write,
        // which may be slow.
        record.length = slot->length;
        memcpy(record.text, slot->text, slot->length);
        log_state.tail = (log_state.tail + 1) % LOG_RING_SLOTS;
        took = 1;
      }
      os_mutex_drop(log_state.ring_lock);
      if (!took) break;
      log_write_bytes(record.text, record.length);
    }
    os_mutex_take(log_state.ring_lock);
    b32 empty = log_state.head == log_state.tail;
    os_mutex_drop(log_state.ring_lock);
    // A zero timeout only polls. stop_event is manual-reset, so this wait does not use up the
    // signal and later rounds still see it.
    b32 stopping = os_event_wait(log_state.stop_event, 0);

    u64 now_ms = os_now_us() / 1000;
    // Flushing at most every 250 ms spares a flush per line; the second condition forces the final
    // one before the thread ends.
    if (now_ms - last_report_ms >= LOG_REPORT_INTERVAL_MS || (stopping && empty)) {
      last_report_ms = now_ms;
      u64 skipped = __atomic_exchange_n(&log_state.skipped, 0, __ATOMIC_ACQ_REL);
      os_mutex_take(log_state.file_lock);
      if (log_state.file) {
        if (skipped) fprintf(log_state.file, "[Log] skipped %lld diagnostic records (writer busy)\n", (long long)skipped);
        fflush(log_state.file);
      }
      os_mutex_drop(log_state.file_lock);
      if (stopping) {
        if (empty) return;
        continue;
      }
    }
    if (empty) {
      OsHandle events[2] = {log_state.stop_event, log_state.data_event};
      // The index is ignored because the loop examines everything again. The timeout limits how
      // long written lines stay unflushed when no new record arrives.
      os_event_wait_any(events, 2, LOG_REPORT_INTERVAL_MS);
    }
  }
}

static void log_start_writer(void) {
  if (!log_state.file) return;
  log_state.head = log_state.tail = 0;
  __atomic_store_n(&log_state.skipped, 0, __ATOMIC_RELEASE);
  // Auto-reset: a signal sent while the writer is busy stays set until its next wait, so that
  // wake-up is not lost.
  log_state.data_event = os_event_alloc(0);
  log_state.stop_event = os_event_alloc(1);
  if (!os_handle_is_zero(log_state.data_event) && !os_handle_is_zero(log_state.stop_event)) {
    log_state.writer = os_thread_launch("log_writer", log_writer_thread, 0);
  }
  // The handle is still zero if an event could not be made or the launch failed. Logging is then
  // undone completely, so log_path() returns an empty string and producers return early.
  if (os_handle_is_zero(log_state.writer)) {
    os_event_release(log_state.data_event);
    os_event_release(log_state.stop_event);
    log_state.data_event = log_state.stop_event = OsHandle{0};
    fclose(log_state.file);
    log_state.file = 0;
    __atomic_store_n(&log_state.log_enabled, 0, __ATOMIC_RELEASE);
  }
}

//- Set-up and shutdown

static const char *const log_file_options[] = {"log_file", "log-file", "log"};
static const char *const log_local_options[] = {"log_local", "log-local"};
static const char *const trace_file_options[] = {"trace_file", "trace-file", "trace"};
static const char *const trace_local_options[] = {"trace_local", "trace-local"};
static const char *const startup_options[] = {"measure_startup", "measure-startup", "startup", "time-startup"};
static const char *const splits_options[] = {"measure_splits", "measure-splits", "bench_splits", "bench-splits",
                                             "splits", "time-splits"};

void log_setup(CommandLine *cmdline, const char *run_log_name) {
  if (log_state.is_setup) return;
  log_state.is_setup = 1;
  log_state.file_lock = os_mutex_alloc();
  // The ring lock lives for the whole process: a producer that saw the log
  // enabled just before shutdown may still try it afterwards.
  if (os_handle_is_zero(log_state.ring_lock)) log_state.ring_lock = os_mutex_alloc();
  // The environment strings live in this scope, which must stay open until the chosen paths have
  // been copied into log_state.
  ArenaScope scratch = scratch_begin(0, 0);
  String8 env_log = os_get_env(scratch.arena, "VELTO_LOG");
  String8 env_trace = os_get_env(scratch.arena, "VELTO_TRACE");
  String8 env_startup = os_get_env(scratch.arena, "VELTO_MEASURE_STARTUP");
  String8 env_splits = os_get_env(scratch.arena, "VELTO_MEASURE_SPLITS");

  // Run log.
  if (log_any_option(cmdline, log_file_options, 3) || log_any_option(cmdline, log_local_options, 2) ||
      log_env_is_on(env_log)) {
    __atomic_store_n(&log_state.log_enabled, 1, __ATOMIC_RELEASE);
    if (log_choose_path(cmdline, log_state.log_path, log_file_options, 3, log_local_options, 2, run_log_name,
                        env_log, run_log_name)) {
      os_make_parent_directories(log_state.log_path);
      // Mode "w" empties an existing file, so each set-up starts a fresh log.
      log_state.file = log_open_file(log_state.log_path, "w");
    }
  } else {
    __atomic_store_n(&log_state.log_enabled, 0, __ATOMIC_RELEASE);
  }

  // Trace: only the path is chosen now; the file is written at shutdown.
  if (log_any_option(cmdline, trace_file_options, 3) || log_any_option(cmdline, trace_local_options, 2) ||
      log_env_is_on(env_trace)) {
    __atomic_store_n(&log_state.trace_enabled, 1, __ATOMIC_RELEASE);
    if (log_choose_path(cmdline, log_state.trace_path, trace_file_options, 3, trace_local_options, 2,
                        "velto_conpty_trace.csv", env_trace, "velto_conpty_trace.csv")) {
      os_make_parent_directories(log_state.trace_path);
    }
  } else {
    __atomic_store_n(&log_state.trace_enabled, 0, __ATOMIC_RELEASE);
  }

  log_state.measure_startup = log_any_option(cmdline, startup_options, 4) || log_env_is_on(env_startup);

  log_state.measure_splits = log_any_option(cmdline, splits_options, 6) || log_env_is_on(env_splits);
  // Measuring splits brings a run log with it: if none is open, because it was not asked for or
  // could not be opened, one is created in the current folder.
  if (log_state.measure_splits && !log_state.file) {
    __atomic_store_n(&log_state.log_enabled, 1, __ATOMIC_RELEASE);
    log_store_path(log_state.log_path, str8_lit("velto_splits.log"));
    log_state.file = log_open_file(log_state.log_path, "w");
  }
  scratch_end(scratch);

  // Comes last because file must have its final value; without a file no writer is launched.
  log_start_writer();
}

void log_shutdown(void) {
  if (!log_state.is_setup) return;
  // Cleared first, so producers stop adding records and the writer can reach an empty ring.
  __atomic_store_n(&log_state.log_enabled, 0, __ATOMIC_RELEASE);
  if (!os_handle_is_zero(log_state.writer)) {
    os_event_signal(log_state.stop_event);
    os_event_signal(log_state.data_event);
    os_thread_join(log_state.writer, 0xFFFFFFFFull);
    // Producers read writer under this lock, so once it is zero no new one can pick up data_event.
    // Those that already did lower signals_in_flight without the lock, so the wait below can end
    // while it is held.
    os_mutex_take(log_state.ring_lock);
    log_state.writer = OsHandle{0};
    while (__atomic_load_n(&log_state.signals_in_flight, __ATOMIC_ACQUIRE)) os_sleep_ms(0);
    os_event_release(log_state.data_event);
    os_event_release(log_state.stop_event);
    log_state.data_event = log_state.stop_event = OsHandle{0};
    os_mutex_drop(log_state.ring_lock);
  }
  os_mutex_take(log_state.file_lock);
  if (log_state.file) fclose(log_state.file);
  log_state.file = 0;
  os_mutex_drop(log_state.file_lock);
  os_mutex_release(log_state.file_lock);
  log_state.file_lock = OsHandle{0};
  log_state.is_setup = 0;
  log_state.measure_startup = log_state.measure_splits = 0;
  __atomic_store_n(&log_state.log_enabled, 0, __ATOMIC_RELEASE);
  // From here trace_path() returns an empty string, so a caller that writes the CSV must fetch the
  // path before log_shutdown.
  __atomic_store_n(&log_state.trace_enabled, 0, __ATOMIC_RELEASE);
}

//- Producers

void log_vprintf(const char *fmt, va_list args) {
  if (!__atomic_load_n(&log_state.log_enabled, __ATOMIC_ACQUIRE)) return;
  char line[LOG_LINE_MAX];
  int n = vsnprintf(line, sizeof(line), fmt, args);
  if (n <= 0) return;
  u32 length = (u32)n;
  // vsnprintf returns the length the full text would have had. For n = 5000 the buffer holds 2047
  // characters; length becomes 2047 and the last one, at index 2046, turns into a newline so that
  // the next record starts its own line.
  if (length > LOG_LINE_MAX - 1) {
    length = LOG_LINE_MAX - 1;
    line[length - 1] = '\n';
  }
  // The ring lock is only ever held to copy one record in or out, so waiting for
  // it is short; a producer that gave up when it was taken lost records whenever
  // the writer was popping one (start-up lines the tests wait for among them).
  // A full ring still drops: producers never wait for the file.
  os_mutex_take(log_state.ring_lock);
  OsHandle wake = {0};
  // Tested again under the lock, since log_shutdown may have run after the first test.
  if (__atomic_load_n(&log_state.log_enabled, __ATOMIC_ACQUIRE) && !os_handle_is_zero(log_state.writer)) {
    u32 next = (log_state.head + 1) % LOG_RING_SLOTS;
    if (next == log_state.tail) {
      __atomic_add_fetch(&log_state.skipped, 1, __ATOMIC_ACQ_REL);
    } else {
      LogRecord *slot = &log_state.ring[log_state.head];
      slot->length = length;
      memcpy(slot->text, line, length);
      log_state.head = next;
    }
    wake = log_state.data_event;
    // Raised while the lock is held, so log_shutdown, which takes the same lock, cannot overlook
    // this producer and release the event before the signal.
    __atomic_add_fetch(&log_state.signals_in_flight, 1, __ATOMIC_ACQ_REL);
  }
  os_mutex_drop(log_state.ring_lock);
  // Signalled after the lock is dropped: under Wine a signal is a call to the
  // wineserver, and the other producers would wait for the lock behind it.
  if (!os_handle_is_zero(wake)) {
    os_event_signal(wake);
    __atomic_sub_fetch(&log_state.signals_in_flight, 1, __ATOMIC_ACQ_REL);
  }
}

void log_printf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  log_vprintf(fmt, args);
  va_end(args);
}

b32 log_is_enabled(void) { return __atomic_load_n(&log_state.log_enabled, __ATOMIC_ACQUIRE); }
b32 trace_is_enabled(void) { return __atomic_load_n(&log_state.trace_enabled, __ATOMIC_ACQUIRE); }
b32 log_measure_startup(void) { return log_state.measure_startup; }
b32 log_measure_splits(void) { return log_state.measure_splits; }
// A path can be stored although its open failed, so the file pointer decides.
const char *log_path(void) { return log_state.file ? log_state.log_path : ""; }
const char *trace_path(void) { return trace_is_enabled() ? log_state.trace_path : ""; }

// While it is held the writer blocks at its next write or flush and the ring fills up; each hold
// needs a matching drop.
void log_test_hold_file_lock(b32 hold) {
  if (os_handle_is_zero(log_state.file_lock)) return;
  if (hold) os_mutex_take(log_state.file_lock);
  else os_mutex_drop(log_state.file_lock);
}

u32 log_test_pending_records(void) {
  if (os_handle_is_zero(log_state.ring_lock)) return 0;
  os_mutex_take(log_state.ring_lock);
  // Adding the ring size keeps the unsigned difference from wrapping: head 2 and tail 250 give (2
  // + 256 - 250) % 256 = 8. A record the writer has already popped is not counted.
  u32 pending = (log_state.head + LOG_RING_SLOTS - log_state.tail) % LOG_RING_SLOTS;
  os_mutex_drop(log_state.ring_lock);
  return pending;
}

//- Trace ring

struct TraceEvent {
  // Only the pointer is kept, so the string must outlive the last trace_write_csv that prints it.
  const char *name;
  u64 start_us;
  u64 duration_us;
  u32 argument;
};

struct TraceRing {
  OsHandle lock;
  u32 head;
  // Stops growing at 4096; from then on head is also the position of the oldest event.
  u32 count;
  TraceEvent events[TRACE_RING_SIZE];
};

static TraceRing trace_ring;

// One-time creation of the ring's lock: the first thread to publish wins.
static OsHandle trace_lock(void) {
  u64 lock = __atomic_load_n(&trace_ring.lock.v, __ATOMIC_ACQUIRE);
  if (lock) return OsHandle{lock};
  OsHandle mine = os_mutex_alloc();
  u64 expected = 0;
  if (!__atomic_compare_exchange_n(&trace_ring.lock.v, &expected, mine.v, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    // Another thread published first. The failed exchange has put its handle into expected, so
    // both threads use the same mutex.
    os_mutex_release(mine);
    return OsHandle{expected};
  }
  return mine;
}

u64 trace_now_us(void) { return os_now_us(); }

// start_us must come from trace_now_us and not lie ahead of the present, or the unsigned duration
// wraps. The argument is cut to 32 bits and ends up in the process_id column.
void trace_record(const char *name, u64 start_us, u64 argument) {
  // Read before the lock is taken, so waiting for it does not lengthen the measured time.
  u64 now = trace_now_us();
  OsHandle lock = trace_lock();
  os_mutex_take(lock);
  TraceEvent *e = &trace_ring.events[trace_ring.head];
  e->name = name;
  e->start_us = start_us;
  e->duration_us = now - start_us;
  e->argument = (u32)argument;
  trace_ring.head = (trace_ring.head + 1) % TRACE_RING_SIZE;
  if (trace_ring.count < TRACE_RING_SIZE) trace_ring.count += 1;
  os_mutex_drop(lock);
}

void trace_write_csv(const char *path) {
  if (!path || !path[0]) return;
  // Binary mode keeps the line ends as a bare newline on Windows too.
  FILE *f = log_open_file(path, "wb");
  if (!f) return;
  fputs("start_us,event,duration_us,duration_ms,process_id\n", f);
  OsHandle lock = trace_lock();
  os_mutex_take(lock);
  for (u32 i = 0; i < trace_ring.count; i += 1) {
    // Starts at the oldest event. After 5000 events head is 904 and count 4096, so i = 0 gives
    // slot 904; after three events it gives slot 0. The order is that of recording, not of start
    // time.
    TraceEvent *e = &trace_ring.events[(trace_ring.head + TRACE_RING_SIZE - trace_ring.count + i) % TRACE_RING_SIZE];
    char line[512];
    int n = fmt_snprintf(line, sizeof(line), "%llu,%s,%llu,%.3f,%lu\n", (unsigned long long)e->start_us,
                         e->name ? e->name : "", (unsigned long long)e->duration_us, (f64)e->duration_us / 1000.0,
                         (unsigned long)e->argument);
    // The cap at 511 keeps fwrite inside the buffer if the returned length is larger than what was
    // stored.
    if (n > 0) fwrite(line, 1, (size_t)min_of(n, (int)sizeof(line) - 1), f);
  }
  os_mutex_drop(lock);
  fclose(f);
}

void trace_reset_for_test(void) {
  OsHandle lock = trace_lock();
  os_mutex_take(lock);
  // The old events stay in memory, but a zero count hides them.
  trace_ring.head = trace_ring.count = 0;
  os_mutex_drop(lock);
}
