// The Wine compatibility shim: both its own main function and the session side.
#include "terminal/conpty_shim_protocol.h"

////////////////////////////////
// Session side

static b32 shim_send(ConptySession *session, ConptyShimMessage *message, const WCHAR *payload) {
  // A session without a shim has no control pipe, so callers get 0 here.
  if (!session->shim_control) return 0;
  message->magic = CONPTY_SHIM_MAGIC;
  u32 units = message->app_units + message->line_units;
  // Header and payload go out under one lock; otherwise messages from two threads could interleave
  // and the shim would lose its place in the stream.
  AcquireSRWLockExclusive(&session->shim_lock);
  b32 ok = veltod_client_write_all(session->shim_control, message, sizeof(*message)) &&
           (units == 0 || veltod_client_write_all(session->shim_control, payload, units * sizeof(WCHAR)));
  ReleaseSRWLockExclusive(&session->shim_lock);
  return ok;
}

// Starts the shim on the session's pseudo console with one pipe in each direction. On success the
// session owns the pipe ends, the process handles and the job; on failure the pipes are closed
// again.
static b32 shim_launch(ConptySession *session, const WCHAR *cwd) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), 0, TRUE};
  HANDLE control_read = 0, control_write = 0, status_read = 0, status_write = 0;
  if (!CreatePipe(&control_read, &control_write, &inherit, 0)) return 0;
  if (!CreatePipe(&status_read, &status_write, &inherit, 0)) {
    CloseHandle(control_read);
    CloseHandle(control_write);
    return 0;
  }
  // The session's own ends must not reach the shim. If the shim held a write end of its control
  // pipe, closing the session's end would no longer make its read fail, and it would never notice
  // that the session is gone.
  SetHandleInformation(control_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(status_read, HANDLE_FLAG_INHERIT, 0);

  WCHAR exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, exe, MAX_PATH);
  WCHAR line[MAX_PATH + 96];
  char tail[96];
  // An inherited handle has the same value in the child, so the two values travel as decimal text,
  // which conpty_shim_main reads back from argv[2] and argv[3].
  fmt_snprintf(tail, sizeof(tail), " %llu %llu", (unsigned long long)(u64)control_read, (unsigned long long)(u64)status_write);
  lstrcpyW(line, L"\"");
  lstrcatW(line, exe);
  lstrcatW(line, L"\" " CONPTY_SHIM_ARG);
  u32 at = (u32)lstrlenW(line);
  for (u32 i = 0; tail[i]; i += 1) line[at++] = (WCHAR)tail[i];
  line[at] = 0;

  // Only the two pipe ends are inherited.
  HANDLE inherit_list[2] = {control_read, status_write};
  SIZE_T size = 0;
  // This first call only asks for the size the list needs; its failure is expected.
  InitializeProcThreadAttributeList(0, 2, 0, &size);
  LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)HeapAlloc(GetProcessHeap(), 0, size);
  // A length of MAX_PATH means the module path was cut, so that counts as a failure too.
  b32 ok = list && n > 0 && n < MAX_PATH && InitializeProcThreadAttributeList(list, 2, 0, &size);
  b32 list_ready = ok;
  ok = ok && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, session->pseudo_console,
                                       sizeof(HPCON), 0, 0);
  if (ok && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit_list, sizeof(inherit_list), 0, 0)) {
    log_printf("[conpty] handle list attribute refused (error %lu); the shim inherits all inheritable handles\n", GetLastError());
  }
  PROCESS_INFORMATION pi = {};
  if (ok) {
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof(si);
    si.lpAttributeList = list;
    // Created suspended so that the shim is in the job before it runs any code; the shell it
    // starts later is then born inside the job.
    ok = CreateProcessW(exe, line, 0, 0, TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, 0, cwd,
                        &si.StartupInfo, &pi);
  }
  if (list_ready) DeleteProcThreadAttributeList(list);
  if (list) HeapFree(GetProcessHeap(), 0, list);
  // The session drops its copies of the shim's ends. With status_write still open here, a read of
  // the status pipe would wait forever after the shim died instead of failing.
  CloseHandle(control_read);
  CloseHandle(status_write);
  if (!ok) {
    DWORD e = GetLastError();
    CloseHandle(control_write);
    CloseHandle(status_read);
    SetLastError(e);
    return 0;
  }
  // The job kills the shim and everything it starts once the session lets go.
  session->job = CreateJobObjectW(0, 0);
  if (session->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(session->job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    if (!AssignProcessToJobObject(session->job, pi.hProcess)) {
      log_printf("[conpty] shim not in a job (error %lu); its children may outlive the session\n", GetLastError());
      CloseHandle(session->job);
      session->job = 0;
    }
  }
  ResumeThread(pi.hThread);
  session->shim_control = control_write;
  session->shim_status = status_read;
  session->shim_process = pi.hProcess;
  session->shim_thread = pi.hThread;
  session->shim_process_id = pi.dwProcessId;
  log_printf("[conpty] Wine detected: shell started through the console shim (pid %lu)\n", pi.dwProcessId);
  return 1;
}

// A refused command leaves the shim running, so the next call sends another Start to the same
// process. Once a start succeeds the caller owns the handles in pi.
DWORD conpty_shim_create(ConptySession *session, WCHAR *line, const WCHAR *cwd, PROCESS_INFORMATION *pi) {
  if (!session->shim_process && !shim_launch(session, cwd)) {
    DWORD e = GetLastError();
    // An error of 0 would read as success, so a nonzero code stands in for it.
    return e ? e : 31;
  }
  WCHAR app_buffer[260];
  WCHAR *app = conpty_app_path(line, app_buffer);
  // A count of 0 makes the shim pass no application path, and CreateProcessW then finds the
  // program from the command line.
  u32 app_units = app ? (u32)lstrlenW(app) : 0;
  u32 line_units = (u32)min_of((u32)lstrlenW(line), (u32)CONPTY_SHIM_PAYLOAD_MAX - app_units);
  WCHAR payload[CONPTY_SHIM_PAYLOAD_MAX];
  if (app_units) memcpy(payload, app, app_units * sizeof(WCHAR));
  memcpy(payload + app_units, line, line_units * sizeof(WCHAR));
  ConptyShimMessage message = {};
  message.kind = ConptyShimMessage_Start;
  message.cols = (u32)session->requested_cols;
  message.rows = (u32)session->requested_rows;
  message.app_units = app_units;
  message.line_units = line_units;
  ConptyShimStatus status = {};
  // This read blocks until the shim has tried CreateProcessW or has died.
  if (!shim_send(session, &message, payload) || !veltod_client_read_all(session->shim_status, &status, sizeof(status))) {
    return ERROR_BROKEN_PIPE;
  }
  if (status.error) return status.error;
  // Two processes are in play: this is the shell's id, while pi describes the shim, which exits
  // with the shell's exit code.
  session->shell_process_id = status.process_id;
  pi->hProcess = session->shim_process;
  pi->hThread = session->shim_thread;
  pi->dwProcessId = session->shim_process_id;
  // Cleared because pi owns the handles now; conpty_shim_release would otherwise close them a
  // second time.
  session->shim_process = session->shim_thread = 0;
  return 0;
}

// The order matters: closing the control pipe makes the shim's read fail so it can leave by
// itself, it gets 200 ms for that, and closing the job last kills what remains. The fields are
// zeroed, so a second call does nothing.
void conpty_shim_release(ConptySession *session) {
  if (session->shim_control) CloseHandle(session->shim_control);
  if (session->shim_status) CloseHandle(session->shim_status);
  session->shim_control = session->shim_status = 0;
  if (session->shim_process) {
    if (WaitForSingleObject(session->shim_process, 200) != WAIT_OBJECT_0) TerminateProcess(session->shim_process, 1);
    CloseHandle(session->shim_process);
  }
  if (session->shim_thread) CloseHandle(session->shim_thread);
  session->shim_process = session->shim_thread = 0;
  if (session->job) CloseHandle(session->job);
  session->job = 0;
}

// A return of 1 means only that the message was written; the shim sends no answer to a resize or a
// Ctrl+C.
b32 conpty_shim_send_resize(ConptySession *session, i32 cols, i32 rows) {
  ConptyShimMessage message = {};
  message.kind = ConptyShimMessage_Resize;
  message.cols = (u32)cols;
  message.rows = (u32)rows;
  return shim_send(session, &message, 0);
}

b32 conpty_shim_send_ctrl_c(ConptySession *session) {
  ConptyShimMessage message = {};
  message.kind = ConptyShimMessage_CtrlC;
  return shim_send(session, &message, 0);
}

// A return of 0 means the state is unknown, and the outputs must not be used then. Only one thread
// may ask at a time, because each reads the shared status pipe and throws away answers that carry
// another number.
b32 conpty_shim_keys_unread(ConptySession *session, u32 wait_ms, u32 *keys, u32 *reading) {
  if (!session->shim_status) return 0;
  ConptyShimMessage message = {};
  message.kind = ConptyShimMessage_KeysUnread;
  message.query = ++session->shim_queries;
  if (!shim_send(session, &message, 0)) return 0;
  // The answer is awaited by peeking, so that a shim stuck on its console
  // holds this thread no longer than wait_ms; answers to earlier questions
  // that came too late are read and passed over.
  u64 deadline = trace_now_us() + (u64)wait_ms * 1000;
  for (;;) {
    DWORD ready = 0;
    if (!PeekNamedPipe(session->shim_status, 0, 0, 0, &ready, 0)) return 0;
    // Reading only once a whole answer is there keeps the read from blocking.
    if (ready >= sizeof(ConptyShimKeys)) {
      ConptyShimKeys answer = {};
      if (!veltod_client_read_all(session->shim_status, &answer, sizeof(answer))) return 0;
      if (answer.magic != CONPTY_SHIM_MAGIC) return 0;
      // If question 7 timed out and 8 is asked now, the late answer 7 is dropped here and the loop
      // peeks again at once.
      if (answer.query != message.query) continue;
      *keys = answer.keys;
      *reading = answer.reading;
      return answer.known;
    }
    // Tested only after a peek found no full answer, so even a wait_ms of 0 looks once.
    if (trace_now_us() >= deadline || session->writer_stop) return 0;
    Sleep(2);
  }
}

////////////////////////////////
// The shim process

static HANDLE shim_child;

static BOOL WINAPI shim_ctrl_handler(DWORD) { return TRUE; }   // the shim outlives Ctrl+C

// Has its own thread because the main loop blocks on the control pipe. ExitProcess ends that loop
// too and hands the shell's exit code to whoever holds the shim's process handle.
static void shim_wait_child(void *) {
  WaitForSingleObject(shim_child, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(shim_child, &code);
  ExitProcess(code);
}

static void shim_resize(u32 cols, u32 rows) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // COORD holds signed 16-bit values, so 0x7FFF is the largest size that survives the casts.
  if (cols < 1 || rows < 1 || cols > 0x7FFF || rows > 0x7FFF) return;
  COORD size = {(SHORT)cols, (SHORT)rows};
  // The corners are inclusive: 80 by 25 gives right 79 and bottom 24.
  SMALL_RECT window = {0, 0, (SHORT)(cols - 1), (SHORT)(rows - 1)};
  // The window must fit the buffer at every step: shrink it first when needed.
  if (!SetConsoleScreenBufferSize(out, size)) {
    // Going from 120x30 to 80x25, the buffer cannot become smaller than its window, so the window
    // shrinks first and the buffer follows.
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, size);
  }
  SetConsoleWindowInfo(out, TRUE, &window);
}

// Key presses the console holds that no program has read, and whether a read
// of the console waits (see the probe in conpty_shim_protocol.h). A line read
// ends at Enter's press and leaves its release behind, so releases do not count.
static b32 shim_input_state(HANDLE in, u32 *keys, u32 *reading) {
  enum : u32 { SHIM_PEEK_RECORDS = 64 };   // more than this many counts as this many
  INPUT_RECORD records[SHIM_PEEK_RECORDS];
  DWORD n = 0;
  // Peeking leaves the records in place for the program they are meant for.
  if (!PeekConsoleInputW(in, records, SHIM_PEEK_RECORDS, &n)) return 0;
  *keys = 0;
  for (DWORD i = 0; i < n; i += 1) *keys += records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown;
  *reading = 0;
  // An earlier probe that is still untaken also ends here, with 0 keys and no read waiting, which
  // keeps a second probe from being written.
  if (n > 0) return 1;
  INPUT_RECORD probe = {};
  probe.EventType = MENU_EVENT;
  probe.Event.MenuEvent.dwCommandId = CONPTY_SHIM_PROBE_COMMAND;
  DWORD written = 0;
  if (!WriteConsoleInputW(in, &probe, 1, &written) || written != 1) return 0;
  // With a shell at its prompt the probe is gone by now and n is 0; with a busy program it is
  // still there and n is 1.
  if (!PeekConsoleInputW(in, records, SHIM_PEEK_RECORDS, &n)) return 0;
  *reading = n == 0;
  return 1;
}

static b32 shim_read_message(HANDLE control, ConptyShimMessage *message, WCHAR *payload) {
  if (!veltod_client_read_all(control, message, sizeof(*message))) return 0;
  if (message->magic != CONPTY_SHIM_MAGIC) return 0;
  // Added in 64 bits, since 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass the limit below.
  u64 units = (u64)message->app_units + message->line_units;
  // The limit also leaves room for the NUL that the Start loop appends to the line.
  if (units > CONPTY_SHIM_PAYLOAD_MAX - 2) return 0;
  return units == 0 || veltod_client_read_all(control, payload, (u32)(units * sizeof(WCHAR)));
}

int conpty_shim_main(int argc, wchar_t **argv) {
  if (argc < 4) return 2;
  HANDLE control = (HANDLE)(u64)_wcstoui64(argv[2], 0, 10);
  HANDLE status_pipe = (HANDLE)(u64)_wcstoui64(argv[3], 0, 10);
  // The shell is created with handle inheritance on. Without this it would hold the pipe ends as
  // well, and the session would not see the status pipe break when the shim dies.
  SetHandleInformation(control, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(status_pipe, HANDLE_FLAG_INHERIT, 0);
  // A handler function is not passed on to child processes, whereas the ignore setting of a null
  // handler would be, and the shell would then ignore Ctrl+C.
  SetConsoleCtrlHandler(shim_ctrl_handler, TRUE);

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), 0, TRUE};
  // Write access is needed for the probe record that shim_input_state puts into the input buffer.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, 0);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, 0);
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, out);

  static WCHAR payload[CONPTY_SHIM_PAYLOAD_MAX];
  ConptyShimMessage message = {};
  // Start requests until one succeeds (the session may retry a wrapped command).
  for (;;) {
    if (!shim_read_message(control, &message, payload)) return 1;
    // Until a shell runs, other messages are dropped without an answer.
    if (message.kind != ConptyShimMessage_Start) continue;
    WCHAR app[261], line[CONPTY_SHIM_PAYLOAD_MAX];
    u32 app_units = min_of(message.app_units, 260u);
    memcpy(app, payload, app_units * sizeof(WCHAR));
    app[app_units] = 0;
    // The offset is the count as sent, not the capped app_units, because the line begins where the
    // sender placed it.
    memcpy(line, payload + message.app_units, message.line_units * sizeof(WCHAR));
    line[message.line_units] = 0;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    ConptyShimStatus status = {};
    if (CreateProcessW(app_units ? app : 0, line, 0, 0, TRUE, 0, 0, 0, &si, &pi)) {
      status.process_id = pi.dwProcessId;
      CloseHandle(pi.hThread);
      shim_child = pi.hProcess;
    } else {
      status.error = GetLastError();
      // The session takes an error of 0 as a started shell, so a failure must never report it.
      if (status.error == 0) status.error = 31;
    }
    if (!veltod_client_write_all(status_pipe, &status, sizeof(status))) return 1;
    if (shim_child) break;
  }
  // Launched only now because the thread reads shim_child without a lock, and it is set by this
  // point.
  os_thread_detach(os_thread_launch("shim_wait_child", shim_wait_child, 0));
  while (shim_read_message(control, &message, payload)) {
    if (message.kind == ConptyShimMessage_Resize) shim_resize(message.cols, message.rows);
    // Group 0 reaches every process on this console, the shim included, which is why
    // shim_ctrl_handler swallows the event.
    if (message.kind == ConptyShimMessage_CtrlC) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (message.kind == ConptyShimMessage_KeysUnread) {
      ConptyShimKeys answer = {CONPTY_SHIM_MAGIC, message.query, 0, 0, 0};
      answer.known = shim_input_state(in, &answer.keys, &answer.reading);
      // A failed write means the session is going: its control pipe ends the loop.
      veltod_client_write_all(status_pipe, &answer, sizeof(answer));
    }
  }
  // The session is gone: take the shell with us.
  TerminateProcess(shim_child, 1);
  // The waiting thread may call ExitProcess first; the exit code is 1 either way, as the shell was
  // ended with 1.
  return 1;
}
