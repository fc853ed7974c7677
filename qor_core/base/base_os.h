// The OS layer the portable code stands on. The product implements it in
// qor_core/win32/base; native tests and tools use the small POSIX backend.
#pragma once
#include "base_string.h"
#include <stdio.h>

// Virtual memory.
void *os_reserve(u64 size);
void *os_reserve_large(u64 size);       // reserved and committed with large pages
b32 os_commit_pages(void *ptr, u64 size);
void os_release(void *ptr, u64 size);
u64 os_page_size(void);
u64 os_large_page_size(void);
[[noreturn]] void os_exit_failure(void);
// Writes the text to the standard error, or, when this process has none (a
// window program started from a console), to the console of the program that
// started it; nothing when neither exists.
void os_print_error(String8 text);

// Time.
u64 os_now_us(void);                    // performance counter in microseconds
void os_sleep_ms(u32 ms);

// Threads and synchronisation. Handles are opaque; zero means none.
struct OsHandle { u64 v; };
inline b32 os_handle_is_zero(OsHandle h) { return h.v == 0; }
typedef void OsThreadFunction(void *param);
// The one way the program starts a thread: the new thread is named `name` (a
// copy is kept, at most 63 bytes), has its ThreadContext from the entry's first
// line to its last (so scratch memory is there wherever the entry reaches), and
// releases it after the entry returns. `stack_reserve` 0 is the default stack.
// On Windows the handle is the thread's HANDLE, which Windows code may wait on.
OsHandle os_thread_launch(const char *name, OsThreadFunction *fn, void *param, u64 stack_reserve = 0);
// Runs `fn` once on the system's thread pool with a ThreadContext for the run
// (created before it, released after); 0 when it could not be queued.
b32 os_work_submit(OsThreadFunction *fn, void *param);
b32 os_thread_join(OsHandle thread, u64 timeout_ms);   // releases the handle when it returns 1
void os_thread_detach(OsHandle thread);
void os_thread_set_name(String8 name);
u32 os_thread_id(void);
u32 os_process_id(void);

// This process's own use of the machine, for the telemetry panel. Each part is
// valid only when its flag is set (a failing query leaves it 0).
struct OsProcessUsage {
  b32 memory_ok;
  u64 working_set;        // bytes of the process in physical memory
  u64 private_commit;     // bytes committed for the process alone
  b32 times_ok;
  u64 kernel_us, user_us; // CPU time of all its threads since it started
  u32 processors;         // logical processors of the machine, at least 1
};
OsProcessUsage os_process_usage(void);

OsHandle os_mutex_alloc(void);
void os_mutex_release(OsHandle m);
void os_mutex_take(OsHandle m);
void os_mutex_drop(OsHandle m);

OsHandle os_event_alloc(b32 manual_reset);
void os_event_release(OsHandle e);
void os_event_signal(OsHandle e);
void os_event_reset(OsHandle e);
b32 os_event_wait(OsHandle e, u32 timeout_ms);          // 1 when signalled
// Waits for any of the events; returns its index, or -1 on timeout.
int os_event_wait_any(OsHandle *events, u32 count, u32 timeout_ms);

// Files and folders. Paths are UTF-8; the Windows backend converts to UTF-16.
typedef u64 PackedTime;
struct PathProperties {
  u64 size;
  PackedTime modified;
  PackedTime created;
  u32 flags;                            // PathFlag_*
};
enum : u32 {
  PathFlag_Directory = 1,
  PathFlag_ReadOnly = 2,                // the user marked it read-only (no write permission at all on POSIX)
};

PackedTime packed_time_make(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second, u32 ms);
PathProperties os_path_properties(String8 path);
b32 os_make_directory_tree(const char *path);
void os_make_parent_directories(const char *path);
// Both reads leave os_last_error() 0 when the file was read (as far as they
// read), and the system's error when it could not be opened or read whole.
String8 os_file_read_all(Arena *arena, String8 path);  // empty on failure
// At most `max_bytes` from the start of the file (NUL-terminated); a caller that
// must tell a longer file asks for one byte more than it accepts.
String8 os_file_read_at_most(Arena *arena, String8 path, u64 max_bytes);
// What an error of a file that is there says about it: whether another program
// has it now, so that it cannot be had at the moment but is not damaged.
enum OsFileRefusal : u32 {
  OsFileRefusal_None,     // no refusal: missing, a full disk, or any other failure
  OsFileRefusal_Held,     // another program holds it open without sharing, or locks a part of it
  OsFileRefusal_Denied,   // access is denied: permissions, a read-only or immutable file, one being deleted
};
OsFileRefusal os_file_refusal(u32 error);
b32 os_file_write_all(String8 path, String8 data);
// Writes a temporary file of this writer's own (os_file_temp_path), flushes
// it, checks its size and moves it over `path`: readers see the old file or the
// new one whole, and two writers at once never share a temporary file. The
// move waits out a holder as os_file_move does.
b32 os_file_write_replace(String8 path, String8 data);
// A temporary file name for `path` that no other writer uses: "<path>.<pid>-<n>.tmp".
String8 os_file_temp_path(Arena *arena, String8 path);
// Moves `from` over `to`, replacing a file already there, and returns once the
// move is on the disk. A move refused for a moment because another process
// holds the file (a reader, a scanner, a second writer between its own move and
// its close) is tried again for up to a second, on a thread that may wait.
b32 os_file_move(String8 from, String8 to);
// Whether the calling thread may wait out a holder in os_file_move and
// os_file_write_replace (every thread may, until it says otherwise). A thread
// that must answer at once (the UI thread) turns it off once: a replacing move
// refused there fails at once, and the caller's next save writes the change.
void os_file_patience_set(b32 may_wait);
b32 os_file_delete(String8 path);
// Writes `path` and flushes it to the disk (FlushFileBuffers) before closing.
b32 os_file_write_flushed(String8 path, String8 data);
// Copies src over dst (dst replaced when it exists).
b32 os_file_copy(String8 src, String8 dst);
// The C runtime's fopen for a UTF-8 path (the wide open on Windows, so a
// folder with characters outside the ANSI code page works); 0 on failure.
FILE *os_file_open(String8 path, const char *mode);
// Names (not paths) of the plain files in a folder; empty when it cannot be read.
String8Chain os_folder_file_names(Arena *arena, String8 folder);
// A mutex shared by every process of this user's logon session, taken without
// waiting; zero when another process holds it. Held until released or exit.
OsHandle os_named_mutex_try_take(String8 name);
void os_named_mutex_release(OsHandle m);
// The calling thread's last system error (GetLastError on Windows, errno
// elsewhere), and the system's text for an error with its number:
// "The system cannot find the path specified. (error 3)".
u32 os_last_error(void);
String8 os_error_text(Arena *arena, u32 code);
// Environment variable as UTF-8, empty when unset.
String8 os_get_env(Arena *arena, const char *name);
String8 os_current_directory(Arena *arena);
