// ConptySession: coalesced resizes on the thread pool, synchronous and
// background close.
#include "terminal/conpty_shim_protocol.h"

void conpty_resize_apply(ConptySession *session, i32 cols, i32 rows) {
  u64 start = trace_now_us();
  if (session->wine_shim) {
    // Wine does not implement ResizePseudoConsole; the shim resizes the console.
    conpty_shim_send_resize(session, cols, rows);
  } else {
    COORD size = {(SHORT)cols, (SHORT)rows};
    ResizePseudoConsole(session->pseudo_console, size);
  }
  trace_record("conpty.resize", start, session->process_id);
}

static void conpty_resize_worker(void *param) {
  ConptySession *session = (ConptySession *)param;
  for (;;) {
    while (!session->closing && session->pseudo_console) {
      LONG cols = InterlockedCompareExchange(&session->pending_cols, 0, 0);
      LONG rows = InterlockedCompareExchange(&session->pending_rows, 0, 0);
      if (cols < 1 || rows < 1 || (cols == session->applied_cols && rows == session->applied_rows)) break;
      conpty_resize_apply(session, cols, rows);
      InterlockedExchange(&session->applied_cols, cols);
      InterlockedExchange(&session->applied_rows, rows);
    }
    InterlockedExchange(&session->resize_queued, 0);
    // A size that arrived after the last look, and that no new work item claimed,
    // is applied by this one.
    b32 behind = session->pending_cols != session->applied_cols || session->pending_rows != session->applied_rows;
    if (session->closing || !session->pseudo_console || !behind) break;
    if (InterlockedCompareExchange(&session->resize_queued, 1, 0) != 0) break;
  }
  // The last touch of the session: the close waits for this count.
  InterlockedDecrement(&session->resize_active);
}

void conpty_resize(ConptySession *session, u32 cols, u32 rows) {
  if (!session || session->closing) return;
  if (session->dehydrated) conpty_rehydrate(session);
  i32 c = (i32)clamp_of((u32)CONPTY_COLS_MIN, cols, (u32)CONPTY_COLS_MAX);
  i32 r = (i32)clamp_of((u32)CONPTY_ROWS_MIN, rows, (u32)CONPTY_ROWS_MAX);
  if (c == session->requested_cols && r == session->requested_rows) return;
  InterlockedExchange(&session->requested_cols, c);
  InterlockedExchange(&session->requested_rows, r);
  if (session->proxied) {
    if (session->remote_session && remote_pane_hooks.resize) remote_pane_hooks.resize(session->remote_session, c, r);
    return;
  }
  InterlockedExchange(&session->pending_cols, c);
  InterlockedExchange(&session->pending_rows, r);
  if (!session->pseudo_console) return;     // the spawn thread applies the pending size
  if (InterlockedCompareExchange(&session->resize_queued, 1, 0) != 0) return;
  InterlockedIncrement(&session->resize_active);
  session->resize_items += 1;
  if (!os_work_submit(conpty_resize_worker, session)) {
    conpty_resize_apply(session, c, r);
    InterlockedExchange(&session->applied_cols, c);
    InterlockedExchange(&session->applied_rows, r);
    InterlockedExchange(&session->resize_queued, 0);
    InterlockedDecrement(&session->resize_active);
  }
}

static void conpty_handle_close(HANDLE *h) {
  if (*h && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = 0;
}

void conpty_dehydrate_release(ConptySession *session);
void conpty_session_memory_free(ConptySession *session);   // conpty_session_win32.cpp

b32 conpty_join_io_thread(HANDLE thread, u32 first_wait_ms) {
  DWORD w = WaitForSingleObject(thread, first_wait_ms);
  static volatile LONG cancel_failure_logged;
  while (w == WAIT_TIMEOUT) {
    // A cancel that finds the thread between two calls cancels nothing, and its next
    // call would block for good: cancel again until the thread has ended.
    if (!CancelSynchronousIo(thread)) {
      DWORD e = GetLastError();
      if (e != ERROR_NOT_FOUND && InterlockedExchange(&cancel_failure_logged, 1) == 0) {
        log_printf("[conpty] CancelSynchronousIo failed (error %lu); waiting for the pipe to break\n", e);
      }
    }
    w = WaitForSingleObject(thread, 50);
  }
  return w == WAIT_OBJECT_0;
}

// The claim of a close and the freeing of the record happen under this lock, so
// that a caller who finds a close under way reads the record (for its done
// event) only while the record still exists.
static SRWLOCK conpty_close_lock = SRWLOCK_INIT;
static volatile LONG conpty_sessions_live;

void conpty_session_count_made(void) { InterlockedIncrement(&conpty_sessions_live); }
u32 conpty_live_sessions(void) { return (u32)InterlockedCompareExchange(&conpty_sessions_live, 0, 0); }

// Sets closing from 0 to 1 and gives the close its done event. 1 when this
// call claimed the close; 0 when another close is under way.
static b32 conpty_close_claim(ConptySession *session) {
  AcquireSRWLockExclusive(&conpty_close_lock);
  b32 claimed = InterlockedCompareExchange(&session->closing, 1, 0) == 0;
  if (claimed) session->close_done_event = CreateEventW(0, TRUE, FALSE, 0);
  ReleaseSRWLockExclusive(&conpty_close_lock);
  return claimed;
}

// The close itself, once claimed: ends the threads and the process, frees the
// record and then sets the done event.
static void conpty_close_claimed(ConptySession *session) {
  conpty_dehydrate_release(session);

  u64 start = trace_now_us();
  if (session->spawn_thread) {
    WaitForSingleObject(session->spawn_thread, INFINITE);
    conpty_handle_close(&session->spawn_thread);
  }
  if (session->exit_wait) UnregisterWaitEx(session->exit_wait, INVALID_HANDLE_VALUE);
  session->exit_wait = 0;
  // No resize work item may outlive the record.
  while (InterlockedCompareExchange(&session->resize_active, 0, 0) > 0) Sleep(1);

  if (session->process && WaitForSingleObject(session->process, 0) == WAIT_TIMEOUT) {
    u64 wait_start = trace_now_us();
    for (u32 waited = 0; !session->first_output && waited < 2000; waited += 5) Sleep(5);
    trace_record(session->first_output ? "close.wait_startup" : "close.wait_startup_timeout", wait_start, session->process_id);
  }
  InterlockedExchange(&session->running, 0);

  // Writer first: it may be blocked on a child that stopped reading. Once the
  // stop is set under the input lock no write starts another one.
  EnterCriticalSection(&session->input_lock);
  InterlockedExchange(&session->writer_stop, 1);
  HANDLE writer = session->writer_thread;
  session->writer_thread = 0;
  LeaveCriticalSection(&session->input_lock);
  if (writer) {
    SetEvent(session->writer_wake);
    conpty_join_io_thread(writer, 100);
    CloseHandle(writer);
  }
  conpty_input_queue_free(session);
  conpty_handle_close(&session->writer_wake);

  // The reader keeps draining while the pseudo console shuts down. When it has
  // already ended, our end of the output pipe goes first, so a console host
  // writing its last output fails at once instead of waiting for a reader.
  if (!session->reader_thread || WaitForSingleObject(session->reader_thread, 0) == WAIT_OBJECT_0) {
    conpty_handle_close(&session->output_read);
  }
  if (session->pseudo_console) ClosePseudoConsole(session->pseudo_console);
  session->pseudo_console = 0;
  conpty_handle_close(&session->input_write);
  conpty_handle_close(&session->input_peek);
  if (session->shim_control) conpty_handle_close(&session->shim_control);
  conpty_handle_close(&session->shim_status);

  if (session->process) {
    if (WaitForSingleObject(session->process, 150) == WAIT_TIMEOUT) {
      // A forced end must not look like a clean exit.
      TerminateProcess(session->process, 1);
      WaitForSingleObject(session->process, 1000);
    }
  }
  conpty_handle_close(&session->job);       // takes the shim's children with it
  conpty_handle_close(&session->process);
  conpty_handle_close(&session->thread);
  conpty_shim_release(session);

  if (session->reader_thread) {
    // When the output pipe does not break (a console host that stays), the read is cancelled.
    b32 joined = conpty_join_io_thread(session->reader_thread, 2000);
    trace_record(joined ? "close.reader_wait" : "close.reader_wait_failed", start, session->process_id);
    conpty_handle_close(&session->reader_thread);
  }
  conpty_handle_close(&session->output_read);

  DeleteCriticalSection(&session->output_lock);
  DeleteCriticalSection(&session->input_lock);
  trace_record("close.total", start, session->process_id);
  AcquireSRWLockExclusive(&conpty_close_lock);
  HANDLE done = session->close_done_event;
  conpty_session_memory_free(session);
  InterlockedDecrement(&conpty_sessions_live);
  ReleaseSRWLockExclusive(&conpty_close_lock);
  if (done) {
    SetEvent(done);
    CloseHandle(done);
  }
}

void conpty_close(ConptySession *session) {
  if (!session) return;
  // The remote client owns and frees a remote pane's record.
  if (session->proxied) {
    conpty_close_async(session);
    return;
  }
  // A close already under way frees the record: wait for it, never close twice.
  if (!conpty_close_claim(session)) {
    conpty_close_wait(session);
    return;
  }
  conpty_close_claimed(session);
}

void conpty_close_wait(ConptySession *session) {
  if (!session || session->proxied) return;
  HANDLE mine = 0;
  AcquireSRWLockShared(&conpty_close_lock);
  if (session->closing && session->close_done_event) {
    DuplicateHandle(GetCurrentProcess(), session->close_done_event, GetCurrentProcess(), &mine, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  ReleaseSRWLockShared(&conpty_close_lock);
  if (mine) {
    WaitForSingleObject(mine, INFINITE);
    CloseHandle(mine);
  }
}

static void conpty_close_thread(void *param) {
  conpty_close_claimed((ConptySession *)param);
}

void conpty_close_async(ConptySession *session, HANDLE *done_event) {
  if (done_event) *done_event = 0;
  if (!session) return;
  if (session->proxied) {
    if (InterlockedCompareExchange(&session->closing, 1, 0) != 0) return;
    if (session->spawn_thread) {
      WaitForSingleObject(session->spawn_thread, INFINITE);
      conpty_handle_close(&session->spawn_thread);
    }
    if (session->remote_session && remote_pane_hooks.close) remote_pane_hooks.close(session->remote_session);
    return;
  }
  if (!conpty_close_claim(session)) return;
  // Waiters get their own handle, valid after the close let go of its own.
  HANDLE done = session->close_done_event;
  if (done && done_event) {
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), done_event, 0, FALSE, DUPLICATE_SAME_ACCESS);
  }
  HANDLE thread = (HANDLE)os_thread_launch("conpty_close", conpty_close_thread, session).v;
  if (thread) {
    CloseHandle(thread);
    return;
  }
  conpty_close_claimed(session);
}
