// ConptySession: one pane's child process under a Windows pseudo console and the
// byte channels to it. Windows only: the record owns OS handles.
//
// A local session is made by conpty_spawn_async and freed only by conpty_close
// (directly or on the close thread of conpty_close_async). A remote pane's
// session is made and freed by the remote client (proxied = 1); its input, size
// and close go to the remote pane hooks instead of a pseudo console.
#pragma once
#if defined(_WIN32)
#include <windows.h>
#include "qor_core/base/base_inc.h"
#include "terminal/conpty_ring.h"
#include "terminal/conpty_default_shell.h"
#include "terminal/remote_pane_hooks.h"

enum : u32 {
  CONPTY_READ_CHUNK = 4096,
  CONPTY_WRITER_IDLE_MS = 10000,
  CONPTY_COMMAND_MAX = 1024,        // bytes including the NUL
  CONPTY_CWD_MAX = 260,
  CONPTY_ERROR_TEXT_MAX = 256,
  CONPTY_COLS_MIN = 10, CONPTY_COLS_MAX = 500,
  CONPTY_ROWS_MIN = 1, CONPTY_ROWS_MAX = 250,
};

// The internal argument that makes velto.exe (or a test executable) run as the
// Wine compatibility shim: `<exe> --velto-conpty-shim <control> <status>`.
#define CONPTY_SHIM_ARG L"--velto-conpty-shim"

struct ConptyDehydrateBlock;

struct ConptySession {
  Arena *owner;
  HPCON pseudo_console;
  HANDLE process;
  HANDLE thread;
  HANDLE input_write;
  HANDLE output_read;
  HANDLE reader_thread;
  HANDLE close_done_event;
  HANDLE spawn_thread;
  ConptyDehydrateBlock *dehydrate;
  volatile LONG pending_cols, pending_rows;
  volatile LONG applied_cols, applied_rows;
  volatile LONG resize_queued;
  volatile LONG requested_cols, requested_rows;
  volatile LONG running;
  volatile LONG starting;
  volatile LONG closing;
  volatile LONG first_output;
  volatile LONG error_code;
  char error_text[CONPTY_ERROR_TEXT_MAX];
  u32 process_id;
  u64 spawn_start_us;
  u64 time_to_first_byte_us;
  volatile LONG dehydrated;
  i32 proxied;
  void *remote_server;
  u64 remote_session_id;
  u64 remote_instance_id;
  void *remote_session;
  CRITICAL_SECTION output_lock;
  u8 output_ring[CONPTY_OUTPUT_RING_SIZE];
  u32 output_write, output_read_index;
  CRITICAL_SECTION input_lock;

  // Writer thread: all input goes through an ordered queue so the UI thread
  // never waits on a child that stops reading; input written while the child
  // starts waits there for the pipe. It is started by the first write after
  // the start (or by the start, for input already waiting) and ends after
  // CONPTY_WRITER_IDLE_MS without input, so an idle session keeps no thread for it.
  HANDLE writer_thread;               // the last one started (it may have ended)
  HANDLE writer_wake;                 // auto-reset
  i32 writer_active;                  // under the input lock: a writer will still take the queue
  volatile LONG64 input_queued;       // bytes in the queue not yet written to the child
  ConptyInputQueue input;             // under the input lock; at most CONPTY_INPUT_QUEUE_CAPACITY bytes
  i32 input_refusing;                 // under the input lock: the last write was refused (logged once)
  volatile LONG writer_stop;
  // Resize work items that have been queued and not yet finished their last touch.
  volatile LONG resize_active;
  u32 resize_items;                   // work items queued over the session's life
  // Ends the reader once the child is gone and its output drained: a console
  // host that outlives its client keeps the output pipe open.
  HANDLE exit_wait;
  volatile u64 last_output_us;        // written by the reader after each read
  volatile u64 last_input_us;         // written by conpty_write: input is activity, as output is
  // What the program was sent, as Clear reads it (UI thread): the writes of
  // input (keys, text, pastes, sends; not the terminal's own reports), whether
  // the last one left a line open (it did not end with Enter), and how many had
  // been written when output was last read.
  volatile u64 input_writes;
  volatile LONG input_line_open;
  volatile u64 input_writes_at_output;
  // Wine compatibility path (only when Wine is detected).
  i32 wine_shim;
  HANDLE shim_control;                // our end of the shim's command pipe
  HANDLE shim_status;                 // our end of the shim's answer pipe
  HANDLE shim_process, shim_thread;   // until the shell runs (then process/thread)
  u32 shim_process_id;
  SRWLOCK shim_lock;                  // one message at a time on the control pipe
  HANDLE job;                         // kills the shim and its children on close
  u32 shell_process_id;               // the real shell started by the shim
  HANDLE input_peek;                  // the input pipe's read end, only to see what the console host has not read
  u32 shim_queries;                   // writer thread: the number of the last input question to the shim
  u64 wine_enter_us;                  // writer thread: when an Enter was last written to the console
};

// Sessions.
ConptySession *conpty_spawn_async(Arena *arena, String8 command, String8 cwd, i32 cols, i32 rows);
// Queues the bytes for the child without waiting (while it starts, until it
// runs); returns 1 when they were taken (all of them) and 0 when not: a closed
// or ended session, or input refused whole because its queue is full (the
// child has stopped reading, or has not started) or memory ran short. A
// refusal is logged once until a write is taken again and counted in
// conpty_input_refusals. The write is kept in the session's input record
// (input_writes, input_line_open) whether or not it was taken.
b32 conpty_write(ConptySession *session, const u8 *bytes, u32 length);
// Writes refused because a queue was full or memory ran short, over all
// sessions of the process, and the cause of the last; the window tells the
// user when the count grows.
u32 conpty_input_refusals(void);
ConptyInputRefusal conpty_input_last_refusal(void);
// Bytes written to the session that its child has not taken yet (0 for remote panes).
u64 conpty_input_backlog(ConptySession *session);
// The terminal's own reports (replies to queries, focus and mouse reports). Under
// Wine its console host would turn them into stray keystrokes, so they are dropped
// there; elsewhere they are written as conpty_write writes, without counting as
// input of the program's line (the console host asked for them and takes them).
void conpty_write_report(ConptySession *session, const u8 *bytes, u32 length);
u32 conpty_read(ConptySession *session, u8 *dst, u32 capacity);
b32 conpty_is_proxied(ConptySession *session);
// The shell's process id: under Wine the session's own process is the console
// shim and the shell its child. 0 until the shell runs.
u32 conpty_shell_process_id(ConptySession *session);

// Resizing, closing, suspending idle process trees.
void conpty_resize(ConptySession *session, u32 cols, u32 rows);
// A proxied session is handed to the remote client's close hook instead. The
// first close of a session wins: when another close is already under way this
// waits for it to end and frees nothing.
void conpty_close(ConptySession *session);
// Returns at once; the first call wins. When done_event is given and this call
// started the close, it receives a handle of its own (close it with CloseHandle)
// that is set once the session is gone; otherwise it receives 0.
void conpty_close_async(ConptySession *session, HANDLE *done_event = 0);
// Waits until the close under way of a session has freed it; returns at once
// when no close is under way. For a holder of the record from before that close
// began: once the wait returns the record is gone.
void conpty_close_wait(ConptySession *session);
// Local session records made and not yet freed (for checks of the close).
u32 conpty_live_sessions(void);
b32 conpty_dehydrate(ConptySession *session);
b32 conpty_rehydrate(ConptySession *session);
void conpty_dehydrate_poll(ConptySession *session);
u32 conpty_tree_collect(u32 root_pid, u32 out_ids[64]);

// Process-wide services.
// While the spawn gate is held, sessions are made at once but their shells start
// only when it is released (the window holds it until its first frame is shown).
void conpty_spawn_hold(void);
void conpty_spawn_release(void);
b32 conpty_spawn_held(void);
HANDLE conpty_wake_event(void);
void conpty_wake_signal(void);
b32 conpty_running_under_wine(void);
b32 conpty_find_pwsh(WCHAR buffer[260]);
// A program by name from the system folders, the absolute PATH folders or App
// Paths; never the program's own folder or the current folder.
b32 conpty_find_program(const WCHAR *program, WCHAR out[MAX_PATH]);
b32 conpty_has_pwsh(void);
// Wine marks the programs it builds itself; under Wine such a program named as
// a shell may be a stub (its powershell.exe prints a notice and exits).
b32 conpty_file_is_wine_builtin(const WCHAR *path);
WCHAR *conpty_app_path(const WCHAR *command_line, WCHAR buffer[260]);
WCHAR *conpty_cwd_resolve(const WCHAR *folder, WCHAR buffer[260]);
b32 veltod_client_write_all(HANDLE handle, const void *bytes, u32 length);
b32 veltod_client_read_all(HANDLE handle, void *buffer, u32 length);

// Remote panes (mirrored surfaces).
b32 conpty_refresh_snapshot(ConptySession *session, TerminalSurface *surface, u64 interval_us);
b32 conpty_remote_history(ConptySession *session, RemoteHistoryPage *page);

// The Wine shim's entry point: velto.exe dispatches here when argv[1] is
// CONPTY_SHIM_ARG. Returns the process exit code.
int conpty_shim_main(int argc, wchar_t **argv);

// Internal pieces shared by the session's files.
void conpty_set_error(ConptySession *session, const char *message, long code);
b32 conpty_shim_send_resize(ConptySession *session, i32 cols, i32 rows);
b32 conpty_shim_send_ctrl_c(ConptySession *session);
// Asks the shim how many key presses its console holds that no program has
// read yet, and whether a read of the console waits (reading 1: the shell is at
// its prompt); waits at most wait_ms for the answer. 0 when none came (a hung
// console, the shim gone). Only the writer thread asks.
b32 conpty_shim_keys_unread(ConptySession *session, u32 wait_ms, u32 *keys, u32 *reading);
void conpty_resize_apply(ConptySession *session, i32 cols, i32 rows);
// Waits for a session thread that may be blocked in a synchronous pipe read or
// write, cancelling its I/O after first_wait_ms and again every 50 ms until it has
// ended. Returns 1 when the thread ended, 0 when the wait itself failed.
b32 conpty_join_io_thread(HANDLE thread, u32 first_wait_ms);
#endif
