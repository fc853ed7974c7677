// ConptySession: spawn thread, reader and writer threads, rings and input.
#include "terminal/conpty_session.h"
#include "terminal/conpty_ctrl_c.h"
#include "terminal/conpty_shell.h"
#include "terminal/conpty_shim_protocol.h"
#include "terminal/proc_probe.h"

void conpty_session_count_made(void);   // conpty_resize_close_win32.cpp

struct ConptySpawnRequest {
  ConptySession *session;
  u64 spawn_start_us;
  u32 cols, rows;
  char command[CONPTY_COMMAND_MAX];
  char cwd[CONPTY_CWD_MAX];
};

////////////////////////////////
// Process-wide services

static INIT_ONCE conpty_wake_once = INIT_ONCE_STATIC_INIT;
static HANDLE conpty_wake_handle;

static BOOL CALLBACK conpty_wake_init(PINIT_ONCE, PVOID, PVOID *) {
  conpty_wake_handle = CreateEventW(0, FALSE, FALSE, 0);
  return TRUE;
}

HANDLE conpty_wake_event(void) {
  InitOnceExecuteOnce(&conpty_wake_once, conpty_wake_init, 0, 0);
  return conpty_wake_handle;
}

void conpty_wake_signal(void) {
  HANDLE e = conpty_wake_event();
  if (e) SetEvent(e);
}

// The spawn gate: while held, spawn threads wait before they make anything, so
// that starting shells (each a few processes under Wine) does not compete with
// the window's first frame. A closing session stops waiting, and a hold that is
// never released ends by itself after CONPTY_SPAWN_HOLD_MAX_MS.
enum : u32 { CONPTY_SPAWN_HOLD_MAX_MS = 30000, CONPTY_SPAWN_HOLD_POLL_MS = 50 };
static INIT_ONCE conpty_gate_once = INIT_ONCE_STATIC_INIT;
static HANDLE conpty_gate_handle;   // manual reset; set = open

static BOOL CALLBACK conpty_gate_init(PINIT_ONCE, PVOID, PVOID *) {
  conpty_gate_handle = CreateEventW(0, TRUE, TRUE, 0);
  return TRUE;
}

static HANDLE conpty_gate(void) {
  InitOnceExecuteOnce(&conpty_gate_once, conpty_gate_init, 0, 0);
  return conpty_gate_handle;
}

void conpty_spawn_hold(void) {
  if (conpty_gate()) ResetEvent(conpty_gate());
}

void conpty_spawn_release(void) {
  if (conpty_gate()) SetEvent(conpty_gate());
}

b32 conpty_spawn_held(void) { return conpty_gate() && WaitForSingleObject(conpty_gate(), 0) == WAIT_TIMEOUT; }

// Returns 0 when the session began closing while it waited.
static b32 conpty_spawn_wait_gate(ConptySession *session) {
  HANDLE gate = conpty_gate();
  for (u32 waited = 0; gate && waited < CONPTY_SPAWN_HOLD_MAX_MS; waited += CONPTY_SPAWN_HOLD_POLL_MS) {
    if (session->closing) return 0;
    if (WaitForSingleObject(gate, CONPTY_SPAWN_HOLD_POLL_MS) != WAIT_TIMEOUT) break;
  }
  return !session->closing;
}

b32 conpty_running_under_wine(void) {
  static volatile LONG cached = -1;
  if (cached < 0) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    LONG wine = (ntdll && GetProcAddress(ntdll, "wine_get_version")) ? 1 : 0;
    InterlockedExchange(&cached, wine);
  }
  return cached == 1;
}

b32 conpty_find_pwsh(WCHAR buffer[260]) {
  if (conpty_find_program(L"pwsh.exe", buffer)) return 1;
  static const WCHAR *candidates[] = {L"C:\\Program Files\\PowerShell\\7\\pwsh.exe",
                                      L"C:\\Program Files\\PowerShell\\7-preview\\pwsh.exe"};
  for (const WCHAR *c : candidates) {
    if (GetFileAttributesW(c) != INVALID_FILE_ATTRIBUTES) {
      lstrcpynW(buffer, c, 260);
      return 1;
    }
  }
  return 0;
}

b32 conpty_has_pwsh(void) {
  static volatile LONG cached = -1;
  if (cached < 0) {
    WCHAR path[260];
    InterlockedExchange(&cached, conpty_find_pwsh(path) ? 1 : 0);
  }
  return cached == 1;
}

static WCHAR *conpty_system_path(const WCHAR *suffix, WCHAR buffer[260]) {
  WCHAR sys[260];
  UINT n = GetSystemDirectoryW(sys, 260);
  if (n == 0 || n >= 260 || n + lstrlenW(suffix) >= 260) return 0;
  lstrcpyW(buffer, sys);
  lstrcatW(buffer, suffix);
  return buffer;
}

WCHAR *conpty_app_path(const WCHAR *command_line, WCHAR buffer[260]) {
  if (!command_line) return 0;
  switch (conpty_shell_kind_w((const u16 *)command_line, (u64)lstrlenW(command_line))) {
    case ConptyShellKind_Pwsh: return conpty_find_pwsh(buffer) ? buffer : 0;
    case ConptyShellKind_Wsl: {
      if (conpty_system_path(L"\\wsl.exe", buffer) && GetFileAttributesW(buffer) != INVALID_FILE_ATTRIBUTES) return buffer;
      if (conpty_find_program(L"wsl.exe", buffer)) return buffer;
      static const WCHAR *candidates[] = {L"C:\\Program Files\\WSL\\wsl.exe", L"C:\\Program Files (x86)\\WSL\\wsl.exe"};
      for (const WCHAR *c : candidates) {
        if (GetFileAttributesW(c) != INVALID_FILE_ATTRIBUTES) { lstrcpynW(buffer, c, 260); return buffer; }
      }
      return 0;
    }
    case ConptyShellKind_WindowsPowerShell: return conpty_system_path(L"\\WindowsPowerShell\\v1.0\\powershell.exe", buffer);
    case ConptyShellKind_Cmd: return conpty_system_path(L"\\cmd.exe", buffer);
    default: return 0;
  }
}

WCHAR *conpty_cwd_resolve(const WCHAR *folder, WCHAR buffer[260]) {
  if (!folder || !folder[0]) return 0;
  // To UTF-8 for the prefix rules, back to UTF-16 for the expansion.
  char utf8[1040];
  int n8 = WideCharToMultiByte(CP_UTF8, 0, folder, -1, utf8, sizeof(utf8) - 1, 0, 0);
  if (n8 <= 0) return 0;
  u8 stripped[1040];
  u32 stripped_len = 0;
  if (!conpty_cwd_strip_prefix(str8((u8 *)utf8, (u64)(n8 - 1)), stripped, sizeof(stripped), &stripped_len)) return 0;
  WCHAR wide[1040];
  int nw = MultiByteToWideChar(CP_UTF8, 0, (char *)stripped, (int)stripped_len, wide, 1039);
  wide[nw > 0 ? nw : 0] = 0;
  WCHAR expanded[260];
  DWORD ne = ExpandEnvironmentStringsW(wide, expanded, 260);
  if (ne == 0 || ne > 260) lstrcpynW(expanded, wide, 260);
  char expanded8[1040];
  int ne8 = WideCharToMultiByte(CP_UTF8, 0, expanded, -1, expanded8, sizeof(expanded8) - 1, 0, 0);
  if (ne8 <= 0) return 0;
  u32 n = conpty_cwd_decode_w(str8((u8 *)expanded8, (u64)(ne8 - 1)), (u16 *)buffer, 260);
  if (n == 0) return 0;
  DWORD attributes = GetFileAttributesW(buffer);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return buffer;
}

b32 veltod_client_write_all(HANDLE handle, const void *bytes, u32 length) {
  const u8 *p = (const u8 *)bytes;
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, p, length, &written, 0) || written == 0) return 0;
    p += written;
    length -= written;
  }
  return 1;
}

b32 veltod_client_read_all(HANDLE handle, void *buffer, u32 length) {
  u8 *p = (u8 *)buffer;
  while (length > 0) {
    DWORD got = 0;
    if (!ReadFile(handle, p, length, &got, 0) || got == 0) return 0;
    p += got;
    length -= got;
  }
  return 1;
}

void conpty_set_error(ConptySession *session, const char *message, long code) {
  if (code == 0) {
    InterlockedExchange(&session->error_code, 31);
    fmt_snprintf(session->error_text, sizeof(session->error_text), "%s", message);
  } else {
    InterlockedExchange(&session->error_code, code);
    fmt_snprintf(session->error_text, sizeof(session->error_text), "%s (error %ld)", message, code);
  }
}

// Input kept for a program that will not run is dropped, saying so (no writer
// ever held any of it).
static void conpty_fail_start(ConptySession *session, const char *message, long code) {
  conpty_set_error(session, message, code);
  EnterCriticalSection(&session->input_lock);
  InterlockedExchange(&session->running, 0);
  InterlockedExchange(&session->starting, 0);
  LONG64 dropped = 0;
  if (!session->writer_active && session->input.first) {
    dropped = InterlockedCompareExchange64(&session->input_queued, 0, 0);
    conpty_input_queue_free(session);
  }
  LeaveCriticalSection(&session->input_lock);
  if (dropped > 0) {
    log_printf("[conpty] %lld bytes of input written while the program started are dropped: %s\n", (long long)dropped,
               session->error_text);
  }
}

////////////////////////////////
// Reader thread

static void conpty_reader_thread(void *param) {
  ConptySession *session = (ConptySession *)param;
  if (session->running == 0) return;
  u8 chunk[CONPTY_READ_CHUNK];
  ConptyRing ring = {session->output_ring, CONPTY_OUTPUT_RING_SIZE, &session->output_write, &session->output_read_index};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(session->output_read, chunk, sizeof(chunk), &got, 0) || got == 0) break;
    session->last_output_us = trace_now_us();
    if (InterlockedCompareExchange(&session->first_output, 1, 0) == 0 && session->spawn_start_us) {
      session->time_to_first_byte_us = trace_now_us() - session->spawn_start_us;
      trace_record("spawn.ttfb", session->spawn_start_us, session->process_id);
    }
    // Once the session closes, output is drained and dropped so that the pseudo
    // console never waits on a full pipe while it shuts down.
    u32 done = 0;
    while (done < got && !session->closing) {
      EnterCriticalSection(&session->output_lock);
      u32 n = conpty_ring_append(ring, chunk + done, got - done);
      LeaveCriticalSection(&session->output_lock);
      if (n) conpty_wake_signal();
      done += n;
      if (done < got) {
        if (!session->running || session->closing) break;
        Sleep(1);
      }
    }
  }
  if (!session->closing) {
    InterlockedExchange(&session->running, 0);
    conpty_wake_signal();
  }
}

// Runs on the thread pool once the child process ends. A console host that
// outlives its client keeps the output pipe open, so once the output has been
// quiet for 100 ms the reader's blocked read is cancelled and the end shows.
// (No pipe query here: on a synchronous handle it would wait behind the read.)
static VOID CALLBACK conpty_exit_callback(void *param, BOOLEAN) {
  ConptySession *session = (ConptySession *)param;
  for (u32 i = 0; i < 400 && !session->closing; i += 1) {
    if (WaitForSingleObject(session->reader_thread, 50) != WAIT_TIMEOUT) return;
    if (trace_now_us() - session->last_output_us > 100000) CancelSynchronousIo(session->reader_thread);
  }
}

////////////////////////////////
// Writer thread

static void *conpty_heap_alloc(void *, u64 size) { return HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size); }
static void conpty_heap_release(void *, void *node) { HeapFree(GetProcessHeap(), 0, node); }
static const ConptyInputAllocator conpty_heap = {conpty_heap_alloc, conpty_heap_release, 0};

static volatile LONG conpty_refused_writes;
static volatile LONG conpty_last_refusal;

u32 conpty_input_refusals(void) { return (u32)InterlockedCompareExchange(&conpty_refused_writes, 0, 0); }

ConptyInputRefusal conpty_input_last_refusal(void) {
  return (ConptyInputRefusal)InterlockedCompareExchange(&conpty_last_refusal, 0, 0);
}

// Under the input lock. A refusal is told once (log line) until a write is
// taken again; the UI never waits for a child that stopped reading. Input to a
// program that has ended goes nowhere, untold.
static b32 conpty_input_note(ConptySession *session, ConptyInputRefusal refused, u32 length) {
  if (refused == ConptyInputRefusal_None) {
    session->input_refusing = 0;
    return 1;
  }
  if (refused == ConptyInputRefusal_Ended) return 0;
  InterlockedExchange(&conpty_last_refusal, (LONG)refused);
  InterlockedIncrement(&conpty_refused_writes);
  if (!session->input_refusing) {
    session->input_refusing = 1;
    log_printf("[conpty] input for pid %u refused (%u bytes): %s\n", session->process_id, length,
               conpty_input_refusal_text(refused));
  }
  return 0;
}

static void conpty_writer_ensure(ConptySession *session);

// Called under the input lock: all of the bytes are queued, or none. Input
// written while the session starts waits in the same queue for its writer.
static b32 conpty_input_queue_append(ConptySession *session, const u8 *bytes, u32 length) {
  ConptyInputState state = session->starting ? ConptyInputState_Starting
                           : session->running && session->input_write && session->writer_wake ? ConptyInputState_Running
                                                                                                : ConptyInputState_Ended;
  u64 queued = (u64)max_of(InterlockedCompareExchange64(&session->input_queued, 0, 0), (LONG64)0);
  ConptyInputTake take = conpty_input_take(&session->input, state, bytes, length, queued, conpty_heap);
  if (take.refused == ConptyInputRefusal_None) InterlockedExchangeAdd64(&session->input_queued, length);
  if (take.wake_writer) conpty_writer_ensure(session);
  return conpty_input_note(session, take.refused, length);
}

static b32 conpty_pipe_write(ConptySession *session, const u8 *bytes, u32 length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(session->input_write, bytes, length, &written, 0) || written == 0) return 0;
    bytes += written;
    length -= written;
  }
  return 1;
}

// Ctrl+C at the shell's prompt under Wine: what cmd does on Windows, the typed
// line is dropped and a new prompt shows. The keys that do it go down the input
// pipe with every other key, so they land in order: the keys typed before
// Ctrl+C are in the line they drop, and the keys typed after it begin the next
// line, however soon they come. (Keys put into the console from elsewhere, as
// the shim could, race the pipe: keys typed at once after Ctrl+C overtook them
// and were dropped instead, or joined the line that was to be dropped, the more
// so once the line crossed the row's end and the console redrew the whole line
// for every key.) Wine's line editor takes Home, then Ctrl+End, which deletes
// from the caret to the end of the line however many rows it spans; an empty
// Enter then prints the prompt again. Esc would be taken as a character.
static b32 conpty_wine_drop_line(ConptySession *session) {
  static const char keys[] = "\x1b[H"      // Home
                             "\x1b[1;5F"   // Ctrl+End
                             "\r";         // Enter
  return conpty_pipe_write(session, (const u8 *)keys, sizeof(keys) - 1);
}

enum : u32 {
  CONPTY_CTRL_C_PROGRAMS_MAX = 64,
  CONPTY_CTRL_C_ASK_MS = 250,       // the longest one question to the shim may take
  CONPTY_CTRL_C_LOOK_MS = 10,       // between looks while Ctrl+C waits
  CONPTY_CTRL_C_YOUNG_MS = 600,     // a program younger than this may not have finished starting
};

// Microseconds since a process started; 0 when that cannot be read yet (a
// process being made).
static u64 conpty_wine_process_age_us(u32 pid) {
  u64 created = proc_creation_time(pid);
  FILETIME now_ft;
  GetSystemTimeAsFileTime(&now_ft);
  u64 now = ((u64)now_ft.dwHighDateTime << 32) | now_ft.dwLowDateTime;
  return created && now >= created ? (now - created) / 10 : 0;
}

// Lets a program that started a moment ago finish starting before it is
// ended: Wine's cmd, whose start of a program fails when the program ends
// during it, would say the command is unknown instead of showing its prompt.
// Nothing tells from outside when a start is done (a loaded machine takes a
// few hundred milliseconds), so the programs are given until the youngest is
// CONPTY_CTRL_C_YOUNG_MS old, and no longer than that in all.
static void conpty_wine_let_start(ConptySession *session, const u32 *programs, u32 n) {
  u64 start = trace_now_us();
  while (!session->writer_stop && trace_now_us() - start < CONPTY_CTRL_C_YOUNG_MS * 1000ull) {
    u64 youngest = ~0ull;
    for (u32 i = 0; i < n; i += 1) {
      u64 age = conpty_wine_process_age_us(programs[i]);
      youngest = min_of(youngest, age);
    }
    if (youngest >= CONPTY_CTRL_C_YOUNG_MS * 1000ull) break;
    Sleep(10);
  }
}

// One look at the session for a Ctrl+C: the shell's tree, taken now (the
// cached table may predate a program started a moment ago), and while only
// the shell runs, the input written before the Ctrl+C that it has not read:
// bytes the console host has not taken from the pipe, key presses its console
// holds, and whether the shell waits on a read of its console (asked of the
// shim, which answers within CONPTY_CTRL_C_ASK_MS or not at all).
static ConptyCtrlCFacts conpty_wine_look(ConptySession *session, u32 shell, u32 *programs, u32 *n) {
  ConptyCtrlCFacts facts = {ConptyCtrlCTree_Unknown, -1, -1, -1};
  u32 rest = ProcRest_Unknown;
  *n = proc_tree_programs_now(shell, programs, CONPTY_CTRL_C_PROGRAMS_MAX, &rest);
  if (rest != ProcRest_ShellsOnly) {
    // Busy with no program found (wsl hides what runs) counts as unreadable.
    if (*n > 0) facts.tree = ConptyCtrlCTree_Programs;
    return facts;
  }
  facts.tree = ConptyCtrlCTree_ShellsOnly;
  DWORD in_pipe = 0;
  if (session->input_peek && PeekNamedPipe(session->input_peek, 0, 0, 0, &in_pipe, 0)) facts.pipe_unread = in_pipe > 0;
  u32 keys = 0, reading = 0;
  if (conpty_shim_keys_unread(session, CONPTY_CTRL_C_ASK_MS, &keys, &reading)) {
    facts.keys_unread = keys > 0;
    facts.shell_reading = reading ? 1 : 0;
  }
  return facts;
}

// Ctrl+C under Wine. The byte itself would kill the whole console, and a
// console control event kills Wine's cmd too, at its prompt and while it waits
// for a program (it has no handler). So while programs run they are ended as
// the event would end them (STATUS_CONTROL_C_EXIT) and the shell, which was
// waiting for them, shows its prompt again; at the shell's prompt the typed
// line is dropped (above). Only a tree that cannot be read gets the event,
// through the shim. Right after a line went in (one write can hold the line,
// its Enter and the Ctrl+C; a fast typist is not much slower) the shell may
// not have read it yet, or be starting its program: dropping the line then
// would only queue the keys behind that program. conpty_ctrl_c_step says when
// to look again; it waits only while input is unread or the shell works on a
// line, never past its ceilings, and a shell back at its prompt ends the wait
// at once. Waits on this writer thread, never the UI's; a close ends them.
// Returns 0 when the pipe broke.
static b32 conpty_wine_ctrl_c(ConptySession *session) {
  u32 programs[CONPTY_CTRL_C_PROGRAMS_MAX];
  u32 n = 0;
  u32 shell = conpty_shell_process_id(session);
  u64 start = trace_now_us();
  ConptyCtrlCWait wait = conpty_ctrl_c_begin(start, session->wine_enter_us);
  ConptyCtrlCStep step = ConptyCtrlCStep_Wait;
  u32 looks = 0;
  for (;;) {
    ConptyCtrlCFacts facts = conpty_wine_look(session, shell, programs, &n);
    step = conpty_ctrl_c_step(&wait, facts, trace_now_us());
    looks += 1;
    if (step != ConptyCtrlCStep_Wait || session->writer_stop) break;
    Sleep(CONPTY_CTRL_C_LOOK_MS);
  }
  if (looks > 1) {
    log_printf("[conpty] Ctrl+C waited %llu ms (%u looks) for the input before it and the program its line starts\n",
               (unsigned long long)((trace_now_us() - start) / 1000), looks);
  }
  switch (step) {
    case ConptyCtrlCStep_Wait: return 1;   // the session closes
    case ConptyCtrlCStep_DropLine:
      log_printf("[conpty] Ctrl+C at the shell's prompt (pid %u): the typed line is dropped\n", shell);
      return conpty_wine_drop_line(session);
    case ConptyCtrlCStep_RaiseEvent:
      log_printf("[conpty] Ctrl+C: the tree of shell %u cannot be read; the console gets the event\n", shell);
      conpty_shim_send_ctrl_c(session);
      return 1;
    case ConptyCtrlCStep_EndPrograms: break;
  }
  conpty_wine_let_start(session, programs, n);
  for (u32 i = 0; i < n; i += 1) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, programs[i]);
    b32 ended = process && TerminateProcess(process, 0xC000013Au /* STATUS_CONTROL_C_EXIT */);
    if (process) CloseHandle(process);
    log_printf("[conpty] Ctrl+C ends program pid %u of shell %u%s\n", programs[i], shell, ended ? "" : " (it could not be ended)");
  }
  return 1;
}

// Under Wine: input written to the console, noting when an Enter went in.
static b32 conpty_wine_write(ConptySession *session, const u8 *bytes, u32 length) {
  if (!length) return 1;
  b32 ok = conpty_pipe_write(session, bytes, length);
  if (memchr(bytes, '\r', length)) session->wine_enter_us = trace_now_us();
  return ok;
}

// Writes one queued piece; under Wine, Ctrl+C is handled above instead of written.
static b32 conpty_writer_emit(ConptySession *session, const u8 *bytes, u32 length) {
  if (!session->wine_shim) return conpty_pipe_write(session, bytes, length);
  u32 start = 0;
  for (u32 i = 0; i < length; i += 1) {
    if (bytes[i] != 0x03) continue;
    if (!conpty_wine_write(session, bytes + start, i - start)) return 0;
    if (!conpty_wine_ctrl_c(session)) return 0;
    start = i + 1;
  }
  return conpty_wine_write(session, bytes + start, length - start);
}

static void conpty_writer_thread(void *param) {
  ConptySession *session = (ConptySession *)param;
  b32 idle = 0;
  for (;;) {
    EnterCriticalSection(&session->input_lock);
    ConptyInputNode *node = session->input.first;
    session->input.first = 0;
    session->input.last = 0;
    // Ending is decided under the lock, with the queue seen empty: a write
    // after this starts a new writer.
    if (!node && (idle || session->writer_stop)) {
      session->writer_active = 0;
      LeaveCriticalSection(&session->input_lock);
      break;
    }
    LeaveCriticalSection(&session->input_lock);
    if (!node) {
      idle = WaitForSingleObject(session->writer_wake, CONPTY_WRITER_IDLE_MS) == WAIT_TIMEOUT;
      continue;
    }
    idle = 0;
    b32 ok = 1;
    while (node) {
      ConptyInputNode *next = node->next;
      if (ok && !session->writer_stop) ok = conpty_writer_emit(session, node->bytes, node->size);
      InterlockedExchangeAdd64(&session->input_queued, -(LONG64)node->size);
      HeapFree(GetProcessHeap(), 0, node);
      node = next;
    }
  }
}

// Called under the input lock with input queued. A writer that has decided to
// end has released the lock already, so its handle only needs closing.
static void conpty_writer_ensure(ConptySession *session) {
  if (session->writer_active || !session->writer_wake || session->writer_stop) return;
  if (session->writer_thread) CloseHandle(session->writer_thread);
  session->writer_thread = (HANDLE)os_thread_launch("conpty_writer", conpty_writer_thread, session).v;
  if (session->writer_thread) {
    session->writer_active = 1;
  } else {
    log_printf("[conpty] no writer thread for pid %u (error %lu); the input waits for the next write\n",
               session->process_id, GetLastError());
  }
}

////////////////////////////////
// Spawn thread

static void conpty_close_handle(HANDLE *h) {
  if (*h && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = 0;
}

static b32 conpty_make_attributes(HPCON pc, const HANDLE *inherit, u32 inherit_count, LPPROC_THREAD_ATTRIBUTE_LIST *out) {
  SIZE_T size = 0;
  DWORD count = inherit_count ? 2 : 1;
  InitializeProcThreadAttributeList(0, count, 0, &size);
  LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)HeapAlloc(GetProcessHeap(), 0, size);
  if (!list) return 0;
  if (!InitializeProcThreadAttributeList(list, count, 0, &size)) {
    HeapFree(GetProcessHeap(), 0, list);
    return 0;
  }
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, pc, sizeof(pc), 0, 0) ||
      (inherit_count && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, (void *)inherit,
                                                   sizeof(HANDLE) * inherit_count, 0, 0))) {
    DeleteProcThreadAttributeList(list);
    HeapFree(GetProcessHeap(), 0, list);
    return 0;
  }
  *out = list;
  return 1;
}

static void conpty_free_attributes(LPPROC_THREAD_ATTRIBUTE_LIST list) {
  if (!list) return;
  DeleteProcThreadAttributeList(list);
  HeapFree(GetProcessHeap(), 0, list);
}

// Starts one command line directly on the pseudo console. Returns 0 or the error.
static DWORD conpty_create_direct(ConptySession *session, LPPROC_THREAD_ATTRIBUTE_LIST attributes, WCHAR *line,
                                  const WCHAR *cwd, PROCESS_INFORMATION *pi) {
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof(si);
  si.lpAttributeList = attributes;
  WCHAR app_buffer[260];
  WCHAR *app = conpty_app_path(line, app_buffer);
  if (!CreateProcessW(app, line, 0, 0, FALSE, EXTENDED_STARTUPINFO_PRESENT, 0, cwd, &si.StartupInfo, pi)) {
    DWORD e = GetLastError();
    return e ? e : 31;
  }
  return 0;
}

static DWORD conpty_create_process(ConptySession *session, LPPROC_THREAD_ATTRIBUTE_LIST attributes, WCHAR *line,
                                   const WCHAR *cwd, PROCESS_INFORMATION *pi) {
  if (session->wine_shim) return conpty_shim_create(session, line, cwd, pi);
  return conpty_create_direct(session, attributes, line, cwd, pi);
}

static void conpty_spawn_thread(void *param) {
  ConptySpawnRequest *request = (ConptySpawnRequest *)param;
  ConptySession *session = request->session;
  HANDLE in_read = 0, in_write = 0, out_read = 0, out_write = 0;
  if (!conpty_spawn_wait_gate(session)) {
    conpty_fail_start(session, "Closed before its shell started", 0);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  u64 t0 = trace_now_us();
  if (!CreatePipe(&in_read, &in_write, 0, 0)) {
    conpty_fail_start(session, "CreatePipe(input) failed", (long)GetLastError());
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  if (!CreatePipe(&out_read, &out_write, 0, 0)) {
    conpty_fail_start(session, "CreatePipe(output) failed", (long)GetLastError());
    conpty_close_handle(&in_read);
    conpty_close_handle(&in_write);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  trace_record("spawn.pipes", t0, 0);

  u64 t_pc = trace_now_us();
  COORD size = {(SHORT)session->requested_cols, (SHORT)session->requested_rows};
  HPCON pc = 0;
  HRESULT hr = CreatePseudoConsole(size, in_read, out_write, 0, &pc);
  // Wine's console host can fail to come up on a loaded machine (seen as error 0x80070001);
  // this thread may wait, so a failure is tried twice more before the pane says so.
  for (u32 attempt = 2; FAILED(hr) && attempt <= 3; attempt += 1) {
    log_printf("[conpty] CreatePseudoConsole failed (0x%08lx); attempt %u\n", (unsigned long)hr, attempt);
    Sleep(250 * (attempt - 1));
    pc = 0;
    hr = CreatePseudoConsole(size, in_read, out_write, 0, &pc);
  }
  if (FAILED(hr)) {
    conpty_close_handle(&in_read);
    conpty_close_handle(&in_write);
    conpty_close_handle(&out_read);
    conpty_close_handle(&out_write);
    conpty_fail_start(session, "CreatePseudoConsole failed", (long)hr);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  trace_record("spawn.pseudoconsole", t_pc, 0);
  session->pseudo_console = pc;
  session->input_write = in_write;
  session->output_read = out_read;

  LPPROC_THREAD_ATTRIBUTE_LIST attributes = 0;
  if (!session->wine_shim && !conpty_make_attributes(pc, 0, 0, &attributes)) {
    DWORD e = GetLastError();
    ClosePseudoConsole(pc);
    session->pseudo_console = 0;
    conpty_close_handle(&in_read);
    conpty_close_handle(&out_write);
    conpty_close_handle(&session->input_write);
    conpty_close_handle(&session->output_read);
    conpty_fail_start(session, "Process attribute initialization failed", (long)e);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }

  // Command line, environment expanded.
  char command8[CONPTY_COMMAND_MAX];
  lstrcpynA(command8, request->command, sizeof(command8));
  WCHAR unexpanded[1024];
  WCHAR line[2048];
  int nw = MultiByteToWideChar(CP_UTF8, 0, command8, -1, unexpanded, 1024);
  if (nw <= 0) unexpanded[0] = 0;
  unexpanded[1023] = 0;
  DWORD ne = ExpandEnvironmentStringsW(unexpanded, line, 2048);
  if (ne == 0 || ne > 2048) lstrcpynW(line, unexpanded, 2048);

  WCHAR cwd_text[260], cwd_buffer[260];
  WCHAR *cwd = 0;
  if (request->cwd[0]) {
    int n = MultiByteToWideChar(CP_UTF8, 0, request->cwd, -1, cwd_text, 260);
    cwd_text[n > 0 ? min_of(n, 259) : 0] = 0;
    cwd = conpty_cwd_resolve(cwd_text, cwd_buffer);
  }

  PROCESS_INFORMATION pi = {};
  u64 t_cp = trace_now_us();
  DWORD error = conpty_create_process(session, attributes, line, cwd, &pi);
  if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !conpty_wrap_exempt_w((u16 *)line, (u64)lstrlenW(line)) &&
      conpty_powershell_usable()) {
    // Maybe a shell built-in or an alias: run it inside PowerShell, which stays
    // open and shows its own error. (Wine's PowerShell is a stub that would end
    // at once, so there the failure stands.)
    WCHAR wrapped[4097];
    conpty_wrap_command_w((u16 *)line, (u64)lstrlenW(line), conpty_has_pwsh(), (u16 *)wrapped, 4097);
    error = conpty_create_process(session, attributes, wrapped, cwd, &pi);
  }
  // Under Wine the read end stays, only to see whether the console host has
  // read what was written (Ctrl+C waits for that).
  if (session->wine_shim && !error) {
    session->input_peek = in_read;
    in_read = 0;
  }
  conpty_close_handle(&in_read);
  conpty_close_handle(&out_write);
  conpty_free_attributes(attributes);
  if (error) {
    trace_record("spawn.create_process_failed", t_cp, error);
    conpty_shim_release(session);
    ClosePseudoConsole(pc);
    session->pseudo_console = 0;
    conpty_close_handle(&session->input_write);
    conpty_close_handle(&session->output_read);
    char why[CONPTY_ERROR_TEXT_MAX];
    conpty_start_failure_text(str8_cstring(command8), (u32)error, why, sizeof(why));
    conpty_fail_start(session, why, (long)error);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  trace_record("spawn.create_process", t_cp, pi.dwProcessId);
  session->process = pi.hProcess;
  session->thread = pi.hThread;
  session->process_id = pi.dwProcessId;

  // A resize that arrived while starting.
  LONG cols = InterlockedCompareExchange(&session->pending_cols, 0, 0);
  LONG rows = InterlockedCompareExchange(&session->pending_rows, 0, 0);
  if (cols < 1) cols = session->requested_cols;
  if (rows < 1) rows = session->requested_rows;
  if (cols != (LONG)request->cols || rows != (LONG)request->rows) conpty_resize_apply(session, cols, rows);
  InterlockedExchange(&session->requested_cols, cols);
  InterlockedExchange(&session->requested_rows, rows);
  InterlockedExchange(&session->applied_cols, cols);
  InterlockedExchange(&session->applied_rows, rows);
  InterlockedExchange(&session->pending_cols, cols);
  InterlockedExchange(&session->pending_rows, rows);

  // A writer thread takes everything typed while starting, in order, and every
  // later write; the switch to running happens under the input lock.
  session->writer_wake = CreateEventW(0, FALSE, FALSE, 0);
  if (!session->writer_wake) {
    DWORD e = GetLastError();
    conpty_fail_start(session, "CreateEvent(writer) failed", (long)e);
    HeapFree(GetProcessHeap(), 0, request);
    return;
  }
  EnterCriticalSection(&session->input_lock);
  u64 kept = (u64)max_of(InterlockedCompareExchange64(&session->input_queued, 0, 0), (LONG64)0);
  if (session->input.first) conpty_writer_ensure(session);
  InterlockedExchange(&session->running, 1);
  InterlockedExchange(&session->starting, 0);
  LeaveCriticalSection(&session->input_lock);
  SetEvent(session->writer_wake);
  if (kept) {
    log_printf("[conpty] pid %u started with %llu bytes of input written while it started; they go to it now\n",
               session->process_id, (unsigned long long)kept);
  }

  u64 t_rd = trace_now_us();
  session->reader_thread = (HANDLE)os_thread_launch("conpty_reader", conpty_reader_thread, session).v;
  if (!session->reader_thread) {
    DWORD e = GetLastError();
    conpty_fail_start(session, "CreateThread(reader) failed", (long)e);
  }
  if (session->reader_thread &&
      !RegisterWaitForSingleObject(&session->exit_wait, session->process, conpty_exit_callback, session, INFINITE,
                                   WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION)) {
    session->exit_wait = 0;
  }
  trace_record("spawn.reader_thread", t_rd, session->process_id);
  trace_record("spawn.total", session->spawn_start_us, session->process_id);
  HeapFree(GetProcessHeap(), 0, request);
}

////////////////////////////////
// Public entry points

// The record holds its output ring (256 KiB), so it takes whole pages from the
// system: they come zeroed and only the ring pages that output reaches cost
// memory, where a heap block would be cleared, and so touched, whole.
static ConptySession *conpty_session_memory_alloc(void) {
  return (ConptySession *)VirtualAlloc(0, sizeof(ConptySession), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void conpty_session_memory_free(ConptySession *session) {
  if (session) VirtualFree(session, 0, MEM_RELEASE);
}

ConptySession *conpty_spawn_async(Arena *arena, String8 command, String8 cwd, i32 cols, i32 rows) {
  u64 start = trace_now_us();
  ConptySession *session = conpty_session_memory_alloc();
  if (!session) return 0;
  conpty_session_count_made();
  session->owner = arena;
  session->requested_cols = cols ? cols : 80;
  session->requested_rows = rows ? rows : 24;
  session->pending_cols = session->requested_cols;
  session->applied_cols = session->requested_cols;
  session->pending_rows = session->requested_rows;
  session->applied_rows = session->requested_rows;
  InitializeCriticalSection(&session->output_lock);
  InitializeCriticalSection(&session->input_lock);
  session->spawn_start_us = start;
  session->wine_shim = conpty_running_under_wine();
  session->starting = 1;

  ConptySpawnRequest *request = (ConptySpawnRequest *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ConptySpawnRequest));
  if (!request) {
    conpty_fail_start(session, "Spawn parameter allocation failed", 8);
    return session;
  }
  request->session = session;
  request->spawn_start_us = start;
  request->cols = (u32)session->requested_cols;
  request->rows = (u32)session->requested_rows;
  // The default shell is read here, on the caller's thread, which owns it.
  if (command.size == 0) command = conpty_default_shell();
  u64 n = min_of(command.size, (u64)CONPTY_COMMAND_MAX - 1);
  memcpy(request->command, command.str, n);
  n = min_of(cwd.size, (u64)CONPTY_CWD_MAX - 1);
  memcpy(request->cwd, cwd.str, n);

  session->spawn_thread = (HANDLE)os_thread_launch("conpty_spawn", conpty_spawn_thread, request).v;
  if (!session->spawn_thread) {
    conpty_fail_start(session, "CreateThread(spawn) failed", (long)GetLastError());
    HeapFree(GetProcessHeap(), 0, request);
  }
  trace_record("conpty.spawn_async_enqueued", start, 0);
  return session;
}

b32 conpty_is_proxied(ConptySession *session) { return session && session->proxied; }

u32 conpty_shell_process_id(ConptySession *session) {
  if (!session) return 0;
  return session->shell_process_id ? session->shell_process_id : session->process_id;
}

static b32 conpty_send(ConptySession *session, const u8 *bytes, u32 length) {
  if (!session || !bytes || length == 0) return 0;
  if (session->closing) return 0;
  // Every path of input ends here: the pump reads this time, so a tree woken
  // for input is not suspended again before its program has read it.
  session->last_input_us = os_now_us();
  if (session->dehydrated) conpty_rehydrate(session);
  if (session->proxied) {
    if (!session->remote_session || !remote_pane_hooks.write_input) return 0;
    remote_pane_hooks.write_input(session->remote_session, bytes, length);
    return 1;
  }
  EnterCriticalSection(&session->input_lock);
  // The state is read under the lock: the spawn thread leaves starting there.
  b32 running = !session->starting;
  b32 taken = conpty_input_queue_append(session, bytes, length);
  LeaveCriticalSection(&session->input_lock);
  if (taken && running) SetEvent(session->writer_wake);
  return taken;
}

b32 conpty_write(ConptySession *session, const u8 *bytes, u32 length) {
  if (session && bytes && length) {
    session->input_writes = session->input_writes + 1;
    session->input_line_open = bytes[length - 1] != '\r';
  }
  return conpty_send(session, bytes, length);
}

void conpty_write_report(ConptySession *session, const u8 *bytes, u32 length) {
  if (session && session->wine_shim && !session->proxied) return;
  conpty_send(session, bytes, length);
}

u32 conpty_read(ConptySession *session, u8 *dst, u32 capacity) {
  if (!session) return 0;
  conpty_dehydrate_poll(session);
  if (session->proxied && session->remote_session) return 0;
  ConptyRing ring = {session->output_ring, CONPTY_OUTPUT_RING_SIZE, &session->output_write, &session->output_read_index};
  EnterCriticalSection(&session->output_lock);
  u32 n = conpty_ring_take(ring, dst, capacity);
  u32 left = conpty_ring_used(ring);
  LeaveCriticalSection(&session->output_lock);
  if (n) session->input_writes_at_output = session->input_writes;
  if (left) conpty_wake_signal();
  return n;
}

// Frees the writer queue; used by the close once the writer has ended.
void conpty_input_queue_free(ConptySession *session) {
  conpty_input_release(session->input.first, conpty_heap);
  session->input.first = session->input.last = 0;
  InterlockedExchange64(&session->input_queued, 0);
}

u64 conpty_input_backlog(ConptySession *session) {
  if (!session || session->proxied) return 0;
  return (u64)max_of(InterlockedCompareExchange64(&session->input_queued, 0, 0), (LONG64)0);
}
