// The window pipe under Windows: owner-only pipe instances that reject remote
// clients, a listening thread that hands each connected client to a worker
// (up to 8 at once; when all are taken, a newcomer takes the place of the client
// connected longest that is not running a command), a request queue the UI
// thread drains every frame, and the client with its retries.
#include "server/uipipe.h"
#include <windows.h>
#include <stdio.h>

// One queued command. Two references: the worker's and the UI thread's; the
// last one dropped frees it.
struct UiPipeRequest {
  char text[UIPIPE_REQUEST_CAPACITY];
  char reply[UIPIPE_REPLY_CAPACITY];
  HANDLE done;                           // auto-reset, signalled by the UI thread
  volatile LONG refs;
  u32 cancelled;                         // under the queue lock: timed out, never to run
  u32 taken;                             // under the queue lock: the UI thread runs it
  // Under the queue lock: a command that answers later (uipipe_reply_later).
  u64 answer_by_ms;                      // the client waits for the answer until then; 0 none
  u32 ran;                               // the command ran: its first reply is written
  u32 answered;                          // the later answer is in the reply
  u32 abandoned;                         // the client was given the first reply: a later answer is dropped
  u32 claimed;                           // the answer is being made: the client waits for it
  UiPipeRequest *next;
};

// A worker's place. A client may give its place to a newcomer while it is
// reading its request or waiting for the client to close, never while its
// command runs or its reply is written.
struct UiPipeSlot {
  b32 used;
  b32 yieldable;
  u64 connected_ms;
  HANDLE evict;                          // manual-reset: ends the worker's waits
};

struct UiPipeServer {
  volatile LONG running;
  volatile LONG started;
  CRITICAL_SECTION lock;
  UiPipeRequest *head, *tail;
  HANDLE wake;                           // auto-reset: a request was queued
  UiPipeSlot slots[UIPIPE_CLIENT_MAX];   // under the lock
  HANDLE slot_freed;                     // auto-reset: a place became free
  HANDLE listener;
  UiPipeExecute *execute;
  HANDLE mutex;                          // held while this window owns the default name
  b32 owns_default;
  b32 first_instance_pending;
  char name[MAX_PATH];
};

static UiPipeServer uipipe;
static volatile LONG uipipe_lock_ready;

static void uipipe_lock_init(void) {
  if (InterlockedCompareExchange(&uipipe_lock_ready, 1, 0) == 0) InitializeCriticalSection(&uipipe.lock);
}

//- Users

// The SID of this process's user, copied into `out`.
static b32 uipipe_token_user(HANDLE process, u8 *out, u32 capacity) {
  HANDLE token = 0;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return 0;
  u8 buffer[256];
  DWORD size = 0;
  b32 ok = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size);
  CloseHandle(token);
  if (!ok) return 0;
  PSID sid = ((TOKEN_USER *)buffer)->User.Sid;
  DWORD length = GetLengthSid(sid);
  if (!IsValidSid(sid) || length > capacity) return 0;
  return CopySid(capacity, out, sid);
}

b32 uipipe_process_is_same_user(u32 pid) {
  if (pid == 0) return 0;
  u8 own[SECURITY_MAX_SID_SIZE], other[SECURITY_MAX_SID_SIZE];
  if (!uipipe_token_user(GetCurrentProcess(), own, sizeof(own))) return 0;
  if (pid == GetCurrentProcessId()) return 1;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 0;
  b32 ok = uipipe_token_user(process, other, sizeof(other));
  CloseHandle(process);
  return ok && EqualSid(own, other);
}

// Full access for this token's user alone. Naming the user (not OWNER RIGHTS)
// keeps an elevated window's pipe closed to other administrators and open to
// the same user's unelevated controller.
struct UiPipeSecurity {
  SECURITY_DESCRIPTOR descriptor;
  u8 acl[256];
  u8 sid[SECURITY_MAX_SID_SIZE];
  SECURITY_ATTRIBUTES attributes;
};

static b32 uipipe_security_build(UiPipeSecurity *s) {
  if (!uipipe_token_user(GetCurrentProcess(), s->sid, sizeof(s->sid))) return 0;
  ACL *acl = (ACL *)s->acl;
  if (!InitializeAcl(acl, sizeof(s->acl), ACL_REVISION)) return 0;
  if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, (PSID)s->sid)) return 0;
  if (!InitializeSecurityDescriptor(&s->descriptor, SECURITY_DESCRIPTOR_REVISION)) return 0;
  if (!SetSecurityDescriptorDacl(&s->descriptor, TRUE, acl, FALSE)) return 0;
  SetSecurityDescriptorControl(&s->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  s->attributes.nLength = sizeof(s->attributes);
  s->attributes.lpSecurityDescriptor = &s->descriptor;
  s->attributes.bInheritHandle = FALSE;
  return 1;
}

//- Names

static void uipipe_wide(const char *text, WCHAR *out, u32 capacity) {
  if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, out, (int)capacity)) out[0] = 0;
}

static void uipipe_env(const char *name, char *out, u32 capacity) {
  WCHAR wide_name[64], value[MAX_PATH];
  out[0] = 0;
  uipipe_wide(name, wide_name, 64);
  DWORD n = GetEnvironmentVariableW(wide_name, value, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  if (!WideCharToMultiByte(CP_UTF8, 0, value, -1, out, (int)capacity, 0, 0)) out[0] = 0;
}

b32 uipipe_claim_default_name(void) {
  if (uipipe.mutex) return uipipe.owns_default;
  // Wine enforces neither pipe DACLs nor the first-instance flag: this mutex
  // decides who serves the default name there; Windows checks both.
  HANDLE m = CreateMutexW(0, TRUE, L"Local\\Velto.Window.v1");
  DWORD error = GetLastError();
  b32 owned = m != 0;
  if (m && error == ERROR_ALREADY_EXISTS) {
    DWORD w = WaitForSingleObject(m, 0);
    owned = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
  }
  if (m && !owned) {
    CloseHandle(m);
    m = 0;
  }
  uipipe.mutex = m ? m : INVALID_HANDLE_VALUE;
  uipipe.owns_default = owned;
  if (owned) {
    snprintf(uipipe.name, sizeof(uipipe.name), "%s", UIPIPE_DEFAULT_NAME);
    uipipe.first_instance_pending = 1;
  } else {
    snprintf(uipipe.name, sizeof(uipipe.name), "%s-%lu", UIPIPE_DEFAULT_NAME, (unsigned long)GetCurrentProcessId());
  }
  return owned;
}

const char *uipipe_name(void) {
  if (uipipe.name[0]) return uipipe.name;
  static char client_name[MAX_PATH];
  uipipe_env("VELTO_WINDOW_PIPE", client_name, sizeof(client_name));
  return client_name[0] ? client_name : UIPIPE_DEFAULT_NAME;
}

//- Environment and launchers

static b32 uipipe_own_exe_path(WCHAR exe[MAX_PATH]) {
  DWORD n = GetModuleFileNameW(0, exe, MAX_PATH);
  return n > 0 && n < MAX_PATH;
}

void uipipe_setup_environment(void) {
  WCHAR text[64];
  swprintf(text, 64, L"%lu", (unsigned long)GetCurrentProcessId());
  SetEnvironmentVariableW(L"VELTO_PID", text);
  WCHAR name[MAX_PATH];
  uipipe_claim_default_name();
  uipipe_wide(uipipe.name, name, MAX_PATH);
  SetEnvironmentVariableW(L"VELTO_WINDOW_PIPE", name);

  WCHAR exe[MAX_PATH];
  if (!uipipe_own_exe_path(exe)) return;
  DWORD cut = (DWORD)wcslen(exe);
  while (cut > 0 && exe[cut - 1] != L'\\') cut -= 1;
  if (cut == 0) return;
  WCHAR folder[MAX_PATH];
  memcpy(folder, exe, (cut - 1) * sizeof(WCHAR));
  folder[cut - 1] = 0;

  // Appended, not put first: a program beside velto.exe (say git.exe in a
  // downloads folder) must not shadow the real one in every pane.
  static WCHAR path[32767];
  DWORD path_length = GetEnvironmentVariableW(L"PATH", path, 32767);
  u64 folder_length = wcslen(folder);
  if (path_length > 0 && path_length < 32767 && path_length + 1 + folder_length < 32766) {
    path[path_length] = L';';
    memcpy(path + path_length + 1, folder, (folder_length + 1) * sizeof(WCHAR));
    SetEnvironmentVariableW(L"PATH", path);
  }
}

void uipipe_make_own_launchers(void) {
  WCHAR exe[MAX_PATH];
  if (uipipe_own_exe_path(exe)) uipipe_make_launchers((const u16 *)exe);
}

//- Server

void *uipipe_event(void) { return uipipe.wake; }

static void uipipe_request_release(UiPipeRequest *r) {
  if (InterlockedDecrement(&r->refs) == 0) {
    CloseHandle(r->done);
    // A request may carry a secret (the token of "remote add").
    SecureZeroMemory(r->text, sizeof r->text);
    HeapFree(GetProcessHeap(), 0, r);
  }
}

// Waits for an overlapped operation at most `timeout_ms`, or until `stop` is
// set (error ERROR_OPERATION_ABORTED); cancels it when late or stopped.
static b32 uipipe_wait_io(HANDLE pipe, OVERLAPPED *ov, DWORD *bytes, DWORD timeout_ms, DWORD *error, HANDLE stop) {
  *error = GetLastError();
  if (*error != ERROR_IO_PENDING) return 0;
  HANDLE waits[2] = {ov->hEvent, stop};
  DWORD w = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeout_ms);
  if (w != WAIT_OBJECT_0) {
    CancelIoEx(pipe, ov);
    GetOverlappedResult(pipe, ov, bytes, TRUE);
    *error = w == WAIT_OBJECT_0 + 1 ? ERROR_OPERATION_ABORTED : WAIT_TIMEOUT;
    return 0;
  }
  if (GetOverlappedResult(pipe, ov, bytes, FALSE)) return 1;
  *error = GetLastError();
  return 0;
}

static b32 uipipe_read(HANDLE pipe, HANDLE event, void *buffer, DWORD size, DWORD *got, DWORD timeout_ms, DWORD *error,
                       HANDLE stop) {
  OVERLAPPED ov = {};
  ov.hEvent = event;
  ResetEvent(event);
  *got = 0;
  *error = 0;
  if (ReadFile(pipe, buffer, size, got, &ov)) return 1;
  DWORD first = GetLastError();
  if (first == ERROR_MORE_DATA) {
    GetOverlappedResult(pipe, &ov, got, FALSE);
    *error = ERROR_MORE_DATA;
    return 1;
  }
  SetLastError(first);
  b32 ok = uipipe_wait_io(pipe, &ov, got, timeout_ms, error, stop);
  if (!ok && *error == ERROR_MORE_DATA) return 1;
  return ok;
}

static b32 uipipe_write(HANDLE pipe, HANDLE event, const void *bytes, DWORD size, DWORD timeout_ms) {
  OVERLAPPED ov = {};
  ov.hEvent = event;
  ResetEvent(event);
  DWORD written = 0, error = 0;
  if (WriteFile(pipe, bytes, size, &written, &ov)) return written == size;
  return uipipe_wait_io(pipe, &ov, &written, timeout_ms, &error, 0) && written == size;
}

// Queues the line and waits for the UI thread's reply; a late request is
// cancelled under the lock, so it never runs after its client was told so.
static void uipipe_run_request(const char *line, u64 length, char *reply, u32 capacity) {
  UiPipeRequest *r = (UiPipeRequest *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(UiPipeRequest));
  HANDLE done = r ? CreateEventW(0, FALSE, FALSE, 0) : 0;
  if (!done) {
    if (r) HeapFree(GetProcessHeap(), 0, r);
    snprintf(reply, capacity, "ERR UI request wait failed\n");
    return;
  }
  memcpy(r->text, line, length);
  r->text[length] = 0;
  r->done = done;
  r->refs = 2;
  EnterCriticalSection(&uipipe.lock);
  if (uipipe.tail) uipipe.tail->next = r;
  else uipipe.head = r;
  uipipe.tail = r;
  SetEvent(uipipe.wake);
  LeaveCriticalSection(&uipipe.lock);

  DWORD w = WaitForSingleObject(done, UIPIPE_REQUEST_TIMEOUT_MS);
  b32 answered = w == WAIT_OBJECT_0;
  // A command that answers later is waited for until its own time.
  for (;;) {
    EnterCriticalSection(&uipipe.lock);
    u64 until = answered ? 0 : r->answer_by_ms;
    LeaveCriticalSection(&uipipe.lock);
    u64 now = GetTickCount64();
    if (!until || now >= until) break;
    w = WaitForSingleObject(done, (DWORD)(until - now));
    answered = w == WAIT_OBJECT_0;
  }
  b32 first_reply = 0;
  if (!answered) {
    EnterCriticalSection(&uipipe.lock);
    if (!r->taken) r->cancelled = 1;
    // Its answer is being made on the UI thread (uipipe_answer_claim): it comes at once.
    b32 claimed = r->claimed;
    // Its answer is late: the reply the command gave at once goes out.
    first_reply = r->ran && r->answer_by_ms && !r->answered && !claimed;
    if (first_reply) {
      r->abandoned = 1;
      snprintf(reply, capacity, "%s", r->reply);
    }
    LeaveCriticalSection(&uipipe.lock);
    if (claimed) answered = WaitForSingleObject(done, UIPIPE_REQUEST_TIMEOUT_MS) == WAIT_OBJECT_0;
    // Taken meanwhile and finished: its reply is good.
    else if (!first_reply && !r->cancelled && WaitForSingleObject(done, 0) == WAIT_OBJECT_0) answered = 1;
  }
  if (answered) {
    EnterCriticalSection(&uipipe.lock);
    snprintf(reply, capacity, "%s", r->reply);
    LeaveCriticalSection(&uipipe.lock);
  } else if (!first_reply) {
    snprintf(reply, capacity, w == WAIT_TIMEOUT ? "ERR UI request timed out\n" : "ERR UI request wait failed\n");
  }
  uipipe_request_release(r);
}

struct UiPipeClient {
  HANDLE pipe;
  u32 slot;
};

static void uipipe_slot_yieldable(u32 slot, b32 yieldable) {
  EnterCriticalSection(&uipipe.lock);
  uipipe.slots[slot].yieldable = yieldable;
  LeaveCriticalSection(&uipipe.lock);
}

static void uipipe_slot_release(u32 slot) {
  EnterCriticalSection(&uipipe.lock);
  uipipe.slots[slot].used = 0;
  uipipe.slots[slot].yieldable = 0;
  LeaveCriticalSection(&uipipe.lock);
  SetEvent(uipipe.slot_freed);
}

// A place for a client that just connected: a free one, else the place of the
// yieldable client connected longest (and at least UIPIPE_YIELD_AFTER_MS, so a
// client that just came is not pushed out before it could write), whose worker
// is told to end. A slow
// command on the UI thread can hold every place for its time-out; the
// newcomer waits that long at most. UIPIPE_CLIENT_MAX when none came.
static u32 uipipe_slot_take(void) {
  u64 give_up = GetTickCount64() + UIPIPE_REQUEST_TIMEOUT_MS + 1000;
  while (uipipe.running) {
    u32 found = UIPIPE_CLIENT_MAX, oldest = UIPIPE_CLIENT_MAX;
    u64 now = GetTickCount64();
    EnterCriticalSection(&uipipe.lock);
    for (u32 i = 0; i < UIPIPE_CLIENT_MAX && found == UIPIPE_CLIENT_MAX; i += 1) {
      UiPipeSlot *slot = &uipipe.slots[i];
      if (!slot->used) found = i;
      else if (slot->yieldable && now - slot->connected_ms >= UIPIPE_YIELD_AFTER_MS &&
               (oldest == UIPIPE_CLIENT_MAX || slot->connected_ms < uipipe.slots[oldest].connected_ms)) {
        oldest = i;
      }
    }
    if (found < UIPIPE_CLIENT_MAX) {
      UiPipeSlot *slot = &uipipe.slots[found];
      slot->used = 1;
      slot->yieldable = 1;
      slot->connected_ms = now;
      ResetEvent(slot->evict);
    } else if (oldest < UIPIPE_CLIENT_MAX) {
      uipipe.slots[oldest].yieldable = 0;   // told once
      SetEvent(uipipe.slots[oldest].evict);
    }
    LeaveCriticalSection(&uipipe.lock);
    if (found < UIPIPE_CLIENT_MAX) return found;
    if (now >= give_up) break;
    WaitForSingleObject(uipipe.slot_freed, 100);
  }
  return UIPIPE_CLIENT_MAX;
}

// One connected client: check its user, read one message, answer, wait for its close.
static void uipipe_client_thread(void *param) {
  UiPipeClient *c = (UiPipeClient *)param;
  HANDLE pipe = c->pipe;
  u32 slot = c->slot;
  HeapFree(GetProcessHeap(), 0, c);
  HANDLE evict = uipipe.slots[slot].evict;
  HANDLE event = CreateEventW(0, TRUE, FALSE, 0);
  ULONG pid = 0;
  b32 same_user = GetNamedPipeClientProcessId(pipe, &pid) && uipipe_process_is_same_user(pid);
  if (!same_user) {
    log_printf("[uipipe] refused a client of another user or an unknown process (pid %lu)\n", (unsigned long)pid);
  } else if (event) {
    // A request is one line of at most 1023 bytes and its line feed. It counts
    // only once the line feed came: a client whose write was cut short (or that
    // left) must not run a shorter command ("split ri" opening a pane running "ri").
    // The whole line must come within UIPIPE_REQUEST_DEADLINE_MS of its first
    // byte: a client sending a byte now and then holds its place no longer.
    char line[UIPIPE_REQUEST_CAPACITY + 1];
    DWORD got = 0, error = 0, have = 0;
    b32 read = 0, late = 0;
    u64 deadline = 0;
    while (have < UIPIPE_REQUEST_CAPACITY) {
      DWORD piece = 0;
      DWORD wait_ms = UIPIPE_REQUEST_TIMEOUT_MS;
      if (deadline) {
        u64 now = GetTickCount64();
        late = now >= deadline;
        if (late) break;
        wait_ms = (DWORD)(deadline - now);
      }
      if (!uipipe_read(pipe, event, line + have, UIPIPE_REQUEST_CAPACITY - have, &piece, wait_ms, &error, evict)) {
        late = deadline && error == WAIT_TIMEOUT;
        break;
      }
      if (!deadline) deadline = GetTickCount64() + UIPIPE_REQUEST_DEADLINE_MS;
      read = 1;
      have += piece;
      if (!piece || error == ERROR_MORE_DATA || line[have - 1] == '\n') break;
    }
    got = have;
    static char too_long[] = "ERR request longer than 1023 bytes\n";
    static char cut_short[] = "ERR request cut short: a request ends with a line feed\n";
    char *reply = (char *)HeapAlloc(GetProcessHeap(), 0, UIPIPE_REPLY_CAPACITY);
    if (error == ERROR_OPERATION_ABORTED) {
      log_printf("[uipipe] a client without a finished request gave its place to a new client (%lu bytes sent)\n",
                 (unsigned long)got);
    } else if (read && got > 0 && reply) {
      b32 terminated = line[got - 1] == '\n';
      if (error == ERROR_MORE_DATA || (got == UIPIPE_REQUEST_CAPACITY && !terminated)) {
        snprintf(reply, UIPIPE_REPLY_CAPACITY, "%s", too_long);
      } else if (late) {
        log_printf("[uipipe] a request of %lu bytes not finished within 3 s was refused\n", (unsigned long)got);
        snprintf(reply, UIPIPE_REPLY_CAPACITY, "%s", cut_short);
      } else if (!terminated) {
        log_printf("[uipipe] a request of %lu bytes without its line feed was refused\n", (unsigned long)got);
        snprintf(reply, UIPIPE_REPLY_CAPACITY, "%s", cut_short);
      } else {
        u64 n = got;
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) n -= 1;
        uipipe_slot_yieldable(slot, 0);
        uipipe_run_request(line, n, reply, UIPIPE_REPLY_CAPACITY);
      }
      SecureZeroMemory(line, sizeof line);
      uipipe_slot_yieldable(slot, 0);
      uipipe_write(pipe, event, reply, (DWORD)strlen(reply), UIPIPE_REQUEST_TIMEOUT_MS);
      // The client reads its reply and closes; a client that never closes is let go.
      uipipe_slot_yieldable(slot, 1);
      u8 byte;
      DWORD close_error = 0;
      uipipe_read(pipe, event, &byte, 1, &got, UIPIPE_CLOSE_WAIT_MS, &close_error, evict);
    }
    if (reply) HeapFree(GetProcessHeap(), 0, reply);
  }
  if (event) CloseHandle(event);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  uipipe_slot_release(slot);
}

static HANDLE uipipe_create_instance(UiPipeSecurity *security, b32 have_security) {
  WCHAR name[MAX_PATH];
  uipipe_wide(uipipe.name, name, MAX_PATH);
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  if (uipipe.first_instance_pending) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  HANDLE pipe = CreateNamedPipeW(name, open_mode, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 PIPE_UNLIMITED_INSTANCES, UIPIPE_REPLY_CAPACITY, UIPIPE_REPLY_CAPACITY, 0,
                                 have_security ? &security->attributes : 0);
  if (pipe == INVALID_HANDLE_VALUE && uipipe.first_instance_pending && GetLastError() == ERROR_ACCESS_DENIED) {
    // Another process holds the name: this window does not serve it and takes
    // its own, which its panes find in VELTO_WINDOW_PIPE.
    log_printf("[uipipe] %s is taken by another process; serving this window on its own name\n", uipipe.name);
    snprintf(uipipe.name, sizeof(uipipe.name), "%s-%lu", UIPIPE_DEFAULT_NAME, (unsigned long)GetCurrentProcessId());
    uipipe.first_instance_pending = 0;
    uipipe_wide(uipipe.name, name, MAX_PATH);
    SetEnvironmentVariableW(L"VELTO_WINDOW_PIPE", name);
    return INVALID_HANDLE_VALUE;
  }
  if (pipe != INVALID_HANDLE_VALUE) uipipe.first_instance_pending = 0;
  return pipe;
}

static void uipipe_listen_thread(void *param) {
  UiPipeSecurity *security = (UiPipeSecurity *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(UiPipeSecurity));
  b32 have_security = security && uipipe_security_build(security);
  if (!have_security) {
    log_printf("[uipipe] could not build the owner-only security descriptor (error %lu); not serving\n",
               (unsigned long)GetLastError());
    return;
  }
  HANDLE event = CreateEventW(0, TRUE, FALSE, 0);
  while (uipipe.running) {
    // An instance always listens; the place is found once a client came.
    HANDLE pipe = uipipe_create_instance(security, have_security);
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(50);
      continue;
    }
    OVERLAPPED ov = {};
    ov.hEvent = event;
    ResetEvent(event);
    b32 connected = ConnectNamedPipe(pipe, &ov);
    DWORD error = connected ? 0 : GetLastError();
    if (!connected && error == ERROR_PIPE_CONNECTED) connected = 1;
    while (!connected && error == ERROR_IO_PENDING && uipipe.running) {
      if (WaitForSingleObject(event, 250) == WAIT_OBJECT_0) {
        DWORD unused = 0;
        connected = GetOverlappedResult(pipe, &ov, &unused, FALSE);
        if (!connected) error = GetLastError();
      }
    }
    if (!connected && error == ERROR_IO_PENDING) {
      CancelIoEx(pipe, &ov);
      DWORD unused = 0;
      GetOverlappedResult(pipe, &ov, &unused, TRUE);
    }
    u32 slot = connected && uipipe.running ? uipipe_slot_take() : UIPIPE_CLIENT_MAX;
    if (slot == UIPIPE_CLIENT_MAX) {
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
      continue;
    }
    UiPipeClient *c = (UiPipeClient *)HeapAlloc(GetProcessHeap(), 0, sizeof(UiPipeClient));
    HANDLE worker = 0;
    if (c) {
      c->pipe = pipe;
      c->slot = slot;
      worker = (HANDLE)os_thread_launch("uipipe_client", uipipe_client_thread, c, 64 * 1024).v;
    }
    if (worker) {
      CloseHandle(worker);
    } else {
      if (c) HeapFree(GetProcessHeap(), 0, c);
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
      uipipe_slot_release(slot);
    }
  }
  if (event) CloseHandle(event);
  HeapFree(GetProcessHeap(), 0, security);
}

void uipipe_server_start(UiPipeExecute *execute) {
  if (InterlockedCompareExchange(&uipipe.started, 1, 0) != 0) return;
  uipipe_lock_init();
  uipipe.execute = execute;
  uipipe.wake = CreateEventW(0, FALSE, FALSE, 0);
  uipipe.slot_freed = CreateEventW(0, FALSE, FALSE, 0);
  for (u32 i = 0; i < UIPIPE_CLIENT_MAX; i += 1) uipipe.slots[i].evict = CreateEventW(0, TRUE, FALSE, 0);
  uipipe_claim_default_name();
  InterlockedExchange(&uipipe.running, 1);
  uipipe.listener = (HANDLE)os_thread_launch("uipipe_server", uipipe_listen_thread, 0).v;
  if (!uipipe.listener) {
    InterlockedExchange(&uipipe.running, 0);
    log_printf("[uipipe] the server thread could not start (error %lu)\n", (unsigned long)GetLastError());
  }
}

void uipipe_server_stop(void) {
  if (InterlockedCompareExchange(&uipipe.started, 0, 1) != 1) return;
  InterlockedExchange(&uipipe.running, 0);
  if (uipipe.listener) {
    // The listener checks the flag every 250 ms; a "ping" wakes it sooner.
    char reply[64];
    uipipe_send_request_to(uipipe.name, "ping", reply, sizeof(reply));
    WaitForSingleObject(uipipe.listener, 1000);
    CloseHandle(uipipe.listener);
    uipipe.listener = 0;
  }
  // Workers that still answer clients keep the queue, its lock and the wake
  // event; they end within their time-outs and the process ends after this.
  EnterCriticalSection(&uipipe.lock);
  UiPipeRequest *list = uipipe.head;
  uipipe.head = uipipe.tail = 0;
  for (UiPipeRequest *r = list; r; r = r->next) r->cancelled = 1;
  LeaveCriticalSection(&uipipe.lock);
  for (UiPipeRequest *r = list, *next; r; r = next) {
    next = r->next;
    uipipe_request_release(r);
  }
}

// The request whose command runs now (UI thread), for uipipe_reply_later.
static UiPipeRequest *uipipe_running;

UiPipeLater *uipipe_reply_later(u32 wait_ms) {
  UiPipeRequest *r = uipipe_running;
  if (!r) return 0;
  InterlockedIncrement(&r->refs);
  EnterCriticalSection(&uipipe.lock);
  r->answer_by_ms = GetTickCount64() + wait_ms;
  LeaveCriticalSection(&uipipe.lock);
  return r;
}

b32 uipipe_answer_claim(UiPipeLater *r) {
  if (!r) return 1;
  EnterCriticalSection(&uipipe.lock);
  b32 waiting = !r->abandoned;
  if (waiting) r->claimed = 1;
  LeaveCriticalSection(&uipipe.lock);
  return waiting;
}

void uipipe_answer(UiPipeLater *r, const char *reply) {
  if (!r) return;
  EnterCriticalSection(&uipipe.lock);
  if (!r->abandoned) {
    snprintf(r->reply, UIPIPE_REPLY_CAPACITY, "%s", reply);
    r->answered = 1;
    SetEvent(r->done);
  }
  LeaveCriticalSection(&uipipe.lock);
  uipipe_request_release(r);
}

void uipipe_drain_requests(void) { uipipe_drain_requests_with(uipipe.execute); }

void uipipe_drain_requests_with(UiPipeExecute *execute) {
  if (!uipipe.started || !uipipe_lock_ready) return;
  EnterCriticalSection(&uipipe.lock);
  UiPipeRequest *list = uipipe.head;
  uipipe.head = uipipe.tail = 0;
  LeaveCriticalSection(&uipipe.lock);
  for (UiPipeRequest *r = list, *next; r; r = next) {
    next = r->next;
    EnterCriticalSection(&uipipe.lock);
    b32 run = !r->cancelled;
    r->taken = run;
    LeaveCriticalSection(&uipipe.lock);
    if (run) {
      // A command answering later writes its first reply now and its answer
      // through uipipe_answer; its client is woken by that answer.
      // A command may open a modal question whose loop drains the queue again:
      // the command that runs outside it stays the running one.
      char first[UIPIPE_REPLY_CAPACITY];
      UiPipeRequest *outer = uipipe_running;
      uipipe_running = r;
      if (execute) execute(r->text, first, UIPIPE_REPLY_CAPACITY);
      else snprintf(first, UIPIPE_REPLY_CAPACITY, "ERR app not initialized\n");
      uipipe_running = outer;
      EnterCriticalSection(&uipipe.lock);
      if (!r->answered) memcpy(r->reply, first, UIPIPE_REPLY_CAPACITY);
      r->ran = 1;
      b32 later = r->answer_by_ms != 0;
      LeaveCriticalSection(&uipipe.lock);
      if (!later) SetEvent(r->done);
    }
    uipipe_request_release(r);
  }
}

//- Client

// Opens a pipe of this user's, with the attempts the controller's caller expects.
static HANDLE uipipe_open(const char *pipe_name, u32 attempts, u32 give_up_missing_after, u32 sleep_ms) {
  WCHAR name[MAX_PATH];
  uipipe_wide(pipe_name, name, MAX_PATH);
  for (u32 attempt = 1; attempt <= attempts; attempt += 1) {
    HANDLE pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && attempt >= give_up_missing_after) break;
    if (error == ERROR_PIPE_BUSY) WaitNamedPipeW(name, 50);
    else if (error != ERROR_FILE_NOT_FOUND) break;
    Sleep(sleep_ms);
  }
  return INVALID_HANDLE_VALUE;
}

static b32 uipipe_exchange(HANDLE pipe, const char *request, char *reply, u32 reply_capacity) {
  // send-keys text and invitations travel here: never to another user's window.
  ULONG server_pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server_pid) || !uipipe_process_is_same_user(server_pid)) {
    CloseHandle(pipe);
    return 0;
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe, &mode, 0, 0);
  // The line and its "\n": the window runs a request only once its line feed came.
  char line[UIPIPE_REQUEST_CAPACITY];
  u64 length = strlen(request);
  b32 ok = length > 0 && length <= UIPIPE_REQUEST_CAPACITY - 1;
  int n = 0;
  if (ok) {
    memcpy(line, request, length);
    line[length++] = '\n';
    n = (int)length;
  }
  DWORD written = 0;
  ok = ok && WriteFile(pipe, line, (DWORD)n, &written, 0) && written == (DWORD)n;
  DWORD got = 0;
  if (ok && reply_capacity > 0) {
    ok = ReadFile(pipe, reply, reply_capacity - 1, &got, 0) || GetLastError() == ERROR_MORE_DATA;
    reply[ok ? got : 0] = 0;
  }
  CloseHandle(pipe);
  return ok;
}

b32 uipipe_send_request_to(const char *pipe_name, const char *request, char *reply, u32 reply_capacity) {
  if (reply_capacity) reply[0] = 0;
  HANDLE pipe = uipipe_open(pipe_name, 20, 11, 10);
  if (pipe == INVALID_HANDLE_VALUE) return 0;
  return uipipe_exchange(pipe, request, reply, reply_capacity);
}

b32 uipipe_send_request(const char *request, char *reply, u32 reply_capacity) {
  if (reply_capacity) reply[0] = 0;
  char name[MAX_PATH];
  uipipe_env("VELTO_WINDOW_PIPE", name, sizeof(name));
  b32 custom = name[0] && strcmp(name, UIPIPE_DEFAULT_NAME) != 0;
  HANDLE pipe = uipipe_open(custom ? name : UIPIPE_DEFAULT_NAME, 20, 11, 10);
  if (pipe == INVALID_HANDLE_VALUE && custom) pipe = uipipe_open(UIPIPE_DEFAULT_NAME, 5, 1, 5);
  if (pipe == INVALID_HANDLE_VALUE) return 0;
  return uipipe_exchange(pipe, request, reply, reply_capacity);
}
