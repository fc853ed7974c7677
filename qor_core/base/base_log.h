// Run log (non-blocking producers, one writer thread) and the trace ring.
#pragma once
#include "base_cmdline.h"

enum : u32 {
  LOG_RING_SLOTS = 256,
  LOG_LINE_MAX = 2048,
  TRACE_RING_SIZE = 4096,
};

// `run_log_name` names the run log in the current folder (log_local) and in the
// default folder; another face of the program passes its own so that two
// processes never write one file.
void log_setup(CommandLine *cmdline, const char *run_log_name = "velto_run.log");
void log_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void log_vprintf(const char *fmt, va_list args);
void log_shutdown(void);
// Writes <APPDATA or .>\Velto\logs into a 260-byte buffer; 0 (and an empty
// buffer) when that does not fit.
b32 log_default_path(char *buffer /* 260 bytes */);
b32 log_is_enabled(void);
b32 trace_is_enabled(void);
b32 log_measure_startup(void);
b32 log_measure_splits(void);
// The trace file chosen by log_setup (empty when tracing is off).
const char *trace_path(void);
// The open run-log file (empty when none is open).
const char *log_path(void);

u64 trace_now_us(void);
void trace_record(const char *name, u64 start_us, u64 argument);
void trace_write_csv(const char *path);

// Test hooks: stall the writer by holding the file lock; count the records waiting in the ring;
// empty the trace ring.
void log_test_hold_file_lock(b32 hold);
u32 log_test_pending_records(void);
void trace_reset_for_test(void);
