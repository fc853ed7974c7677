// The window pipe's server and client in one process: a request the UI thread
// does not take within 5 s is answered with the time-out text and never runs
// later; a drained request gets the executor's reply; the user check; and a
// second start of velto.exe that finds a window still starting (its mutex
// held, its pipe not yet served) waits for it and hands over.
#include <gtest/gtest.h>
#include "server/uipipe.h"
#include <windows.h>
#include <tlhelp32.h>
#include <string>

static volatile LONG executed;

static void test_execute(const char *line, char *reply, u32 capacity) {
  InterlockedIncrement(&executed);
  snprintf(reply, capacity, "OK ran '%s'\n", line);
}

struct ClientCall {
  const char *line;
  char reply[UIPIPE_REPLY_CAPACITY];
  b32 answered;
};

// The server thread makes each listening instance of the pipe when it gets a
// core: the first one after uipipe_server_start, the next one once a client
// came. WaitNamedPipeW returns at once while there is none, so the clients
// here wait for one by the clock; the ceiling only ends a hang.
enum : DWORD { PIPE_PATIENCE_MS = 30000 };

static std::wstring pipe_name_wide(void) {
  std::wstring name;
  for (const char *c = uipipe_name(); *c; c += 1) name += (wchar_t)*c;
  return name;
}

// Returns once an instance listens (or the ceiling passed).
static void wait_for_listener(void) {
  std::wstring name = pipe_name_wide();
  for (DWORD start = GetTickCount(); GetTickCount() - start < PIPE_PATIENCE_MS; Sleep(10)) {
    if (WaitNamedPipeW(name.c_str(), 100)) return;
  }
}

// The server's listener thread, found by its name among this process's threads
// (0 where the system keeps no thread names).
typedef HRESULT WINAPI GetThreadDescriptionFunction(HANDLE thread, PWSTR *description);
static HANDLE listener_thread(void) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  GetThreadDescriptionFunction *describe =
      kernel32 ? (GetThreadDescriptionFunction *)(void *)GetProcAddress(kernel32, "GetThreadDescription") : 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (!describe || snapshot == INVALID_HANDLE_VALUE) return 0;
  HANDLE found = 0;
  THREADENTRY32 t = {};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snapshot, &t); more && !found; more = Thread32Next(snapshot, &t)) {
    if (t.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, t.th32ThreadID);
    PWSTR name = 0;
    if (h && SUCCEEDED(describe(h, &name)) && name && wcscmp(name, L"uipipe_server") == 0) found = h;
    else if (h) CloseHandle(h);
    if (name) LocalFree(name);
  }
  CloseHandle(snapshot);
  return found;
}

// uipipe_server_stop gives its listener 1 s to end, which a loaded machine can
// outlast; the next test's start would then set the listener going again beside
// its own. So each test's stop waits for its listener to end; the ceiling only
// ends a hang.
static void server_stop(void) {
  HANDLE listener = listener_thread();
  EXPECT_NE(listener, (HANDLE)0) << "the window pipe's listener thread was not found by its name";
  uipipe_server_stop();
  if (!listener) return;
  EXPECT_EQ(WaitForSingleObject(listener, PIPE_PATIENCE_MS), (DWORD)WAIT_OBJECT_0) << "the listener did not end";
  CloseHandle(listener);
}

static DWORD WINAPI client_thread(void *param) {
  ClientCall *c = (ClientCall *)param;
  // The controller's own client gives up soon on a missing pipe (no window runs).
  wait_for_listener();
  c->answered = uipipe_send_request_to(uipipe_name(), c->line, c->reply, sizeof(c->reply));
  return 0;
}

// Drains every 10 ms until the thread ends.
static void drain_until(HANDLE thread, DWORD hold_ms) {
  DWORD start = GetTickCount();
  while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
    if (GetTickCount() - start >= hold_ms) uipipe_drain_requests();
  }
  CloseHandle(thread);
}

TEST(UiPipe, TimedOutRequestIsAnsweredAndNeverRuns) {
  uipipe_server_start(test_execute);
  // Answered while the UI thread drains: the line arrives without its line end.
  ClientCall quick = {"ping \r\n", "", 0};
  drain_until(CreateThread(0, 0, client_thread, &quick, 0, 0), 0);
  ASSERT_TRUE(quick.answered);
  EXPECT_STREQ(quick.reply, "OK ran 'ping'\n");
  EXPECT_EQ(executed, 1);

  // The UI thread holds the drain past 5 s.
  ClientCall late = {"quit", "", 0};
  drain_until(CreateThread(0, 0, client_thread, &late, 0, 0), 6000);
  ASSERT_TRUE(late.answered);
  EXPECT_STREQ(late.reply, "ERR UI request timed out\n");
  uipipe_drain_requests();
  EXPECT_EQ(executed, 1) << "the timed-out quit ran after its client was told it timed out";
  server_stop();
}

// A command that answers later: its client waits past the usual 5 s for the
// answer, and gets the first reply when the answer does not come in time; an
// answer after that is dropped.
static UiPipeLater *later_handle;
static void later_execute(const char *line, char *reply, u32 capacity) {
  later_handle = uipipe_reply_later(strcmp(line, "slow") == 0 ? 7000 : 1000);
  snprintf(reply, capacity, "OK started\n");
}

// Drains every 10 ms; answers the pending command `answer_after_ms` after it ran.
static void drain_and_answer(HANDLE thread, DWORD answer_after_ms, const char *answer) {
  DWORD ran = 0;
  while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
    uipipe_drain_requests();
    if (later_handle && !ran) ran = GetTickCount();
    if (later_handle && GetTickCount() - ran >= answer_after_ms) {
      uipipe_answer(later_handle, answer);
      later_handle = 0;
    }
  }
  CloseHandle(thread);
  if (later_handle) uipipe_answer(later_handle, answer);
  later_handle = 0;
}

TEST(UiPipe, ACommandAnsweringLaterIsWaitedForUntilItsTime) {
  uipipe_server_start(later_execute);
  ClientCall slow = {"slow", "", 0};
  drain_and_answer(CreateThread(0, 0, client_thread, &slow, 0, 0), 6000, "OK done\n");
  ASSERT_TRUE(slow.answered);
  EXPECT_STREQ(slow.reply, "OK done\n") << "answered after 6 s, past the usual 5 s";
  ClientCall late = {"quick", "", 0};
  drain_and_answer(CreateThread(0, 0, client_thread, &late, 0, 0), 60000, "OK too late\n");
  ASSERT_TRUE(late.answered);
  EXPECT_STREQ(late.reply, "OK started\n");
  server_stop();
}

// The UI thread claims the answer before acting on it: a client still waiting
// then waits for the answer past its own time; once the client was given the
// first reply, the claim says so and the act must not happen.
static void drain_claim_answer(HANDLE thread, DWORD claim_after_ms, DWORD answer_after_ms, const char *answer,
                               b32 *out_claimed) {
  DWORD ran = 0;
  b32 claimed = 0, tried = 0;
  while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
    uipipe_drain_requests();
    if (later_handle && !ran) ran = GetTickCount();
    if (later_handle && !tried && GetTickCount() - ran >= claim_after_ms) {
      tried = 1;
      claimed = uipipe_answer_claim(later_handle);
    }
    if (later_handle && tried && GetTickCount() - ran >= answer_after_ms) {
      uipipe_answer(later_handle, answer);
      later_handle = 0;
    }
  }
  CloseHandle(thread);
  if (later_handle) uipipe_answer(later_handle, answer);
  later_handle = 0;
  *out_claimed = claimed;
}

TEST(UiPipe, AClaimedAnswerIsWaitedForAndALateClaimIsRefused) {
  uipipe_server_start(later_execute);
  ClientCall claimed = {"quick", "", 0};
  b32 took = 0;
  // Claimed within the 1 s wait, answered past the usual 5 s.
  drain_claim_answer(CreateThread(0, 0, client_thread, &claimed, 0, 0), 500, 7000, "OK made\n", &took);
  EXPECT_TRUE(took);
  ASSERT_TRUE(claimed.answered);
  EXPECT_STREQ(claimed.reply, "OK made\n");
  ClientCall late = {"quick", "", 0};
  // The client has its first reply by the time of the claim.
  HANDLE thread = CreateThread(0, 0, client_thread, &late, 0, 0);
  while (!later_handle) {
    uipipe_drain_requests();
    Sleep(10);
  }
  WaitForSingleObject(thread, 30000);
  EXPECT_FALSE(uipipe_answer_claim(later_handle));
  uipipe_answer(later_handle, "OK never seen\n");
  later_handle = 0;
  CloseHandle(thread);
  ASSERT_TRUE(late.answered);
  EXPECT_STREQ(late.reply, "OK started\n");
  server_stop();
}

// A command whose run opens a modal question: the question's loop answers the
// queue through its own executor (the client gets that reply at once, and the
// window's executor never runs its line), and the command is still the running
// one afterwards, so its later answer reaches its own client.
static volatile LONG question_answered;
static void question_execute(const char *line, char *reply, u32 capacity) {
  InterlockedIncrement(&question_answered);
  snprintf(reply, capacity, "ERR asking, not '%s'\n", line);
}
static ClientCall queued_meanwhile = {"status", "", 0};
static HANDLE queued_thread;
static void asking_execute(const char *line, char *reply, u32 capacity) {
  if (strcmp(line, "status") == 0) {
    InterlockedIncrement(&executed);
    snprintf(reply, capacity, "OK status ran\n");
    return;
  }
  queued_thread = CreateThread(0, 0, client_thread, &queued_meanwhile, 0, 0);
  // The question's loop: drains until the request that came meanwhile was answered.
  for (DWORD start = GetTickCount(); !question_answered && GetTickCount() - start < 20000; Sleep(10)) {
    uipipe_drain_requests_with(question_execute);
  }
  later_handle = uipipe_reply_later(5000);
  snprintf(reply, capacity, "OK asked\n");
}

TEST(UiPipe, AQuestionsLoopAnswersTheQueueAndTheCommandKeepsRunning) {
  uipipe_server_start(asking_execute);
  LONG ran_before = executed;
  ClientCall quit = {"quit", "", 0};
  drain_and_answer(CreateThread(0, 0, client_thread, &quit, 0, 0), 0, "OK answered after the question\n");
  WaitForSingleObject(queued_thread, 20000);
  CloseHandle(queued_thread);
  ASSERT_TRUE(queued_meanwhile.answered);
  EXPECT_STREQ(queued_meanwhile.reply, "ERR asking, not 'status'\n");
  EXPECT_EQ(executed, ran_before) << "the window's executor ran a line while the question was open";
  ASSERT_TRUE(quit.answered);
  EXPECT_STREQ(quit.reply, "OK answered after the question\n");
  server_stop();
}

// A raw client: writes exactly these bytes as one message and reads the reply
// (empty when there is none within the ceiling).
static std::string raw_exchange(const std::string &bytes) {
  std::wstring name = pipe_name_wide();
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (DWORD start = GetTickCount(); pipe == INVALID_HANDLE_VALUE && GetTickCount() - start < PIPE_PATIENCE_MS;) {
    pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    if (pipe == INVALID_HANDLE_VALUE && !WaitNamedPipeW(name.c_str(), 100)) Sleep(10);
  }
  if (pipe == INVALID_HANDLE_VALUE) return "<no pipe>";
  DWORD mode = PIPE_READMODE_MESSAGE, done = 0;
  SetNamedPipeHandleState(pipe, &mode, 0, 0);
  WriteFile(pipe, bytes.data(), (DWORD)bytes.size(), &done, 0);
  char reply[UIPIPE_REPLY_CAPACITY];
  DWORD got = 0;
  if (!ReadFile(pipe, reply, sizeof(reply) - 1, &got, 0) && GetLastError() != ERROR_MORE_DATA) got = 0;
  CloseHandle(pipe);
  return std::string(reply, got);
}

struct RawCall {
  std::string bytes, reply;
};
static DWORD WINAPI raw_thread(void *param) {
  RawCall *c = (RawCall *)param;
  c->reply = raw_exchange(c->bytes);
  return 0;
}

// A request runs only once its line feed came: a line cut short is refused
// whole, never run as the shorter command it spells.
TEST(UiPipe, ALineRunsOnlyWithItsLineFeed) {
  uipipe_server_start(test_execute);
  struct Case {
    const char *name;
    std::string bytes, reply;
    LONG runs;
  };
  const Case cases[] = {
    {"cut short", "split ri", "ERR request cut short: a request ends with a line feed\n", 0},
    {"whole", "split right\n", "OK ran 'split right'\n", 1},
    {"1023 bytes and the line feed", std::string(1023, 'a') + "\n", "OK ran '" + std::string(1023, 'a') + "'\n", 1},
    {"1024 bytes", std::string(1024, 'a'), "ERR request longer than 1023 bytes\n", 0},
  };
  for (const Case &c : cases) {
    LONG before = executed;
    RawCall call = {c.bytes, ""};
    drain_until(CreateThread(0, 0, raw_thread, &call, 0, 0), 0);
    EXPECT_EQ(call.reply.substr(0, 60), c.reply.substr(0, 60)) << c.name;
    EXPECT_EQ(executed - before, c.runs) << c.name;
  }
  server_stop();
}

TEST(UiPipe, SameUserCheck) {
  EXPECT_TRUE(uipipe_process_is_same_user(GetCurrentProcessId()));
  EXPECT_FALSE(uipipe_process_is_same_user(0));
  EXPECT_FALSE(uipipe_process_is_same_user(0xFFFFFFF0u));
}

static char last_line[UIPIPE_REQUEST_CAPACITY];
static void record_execute(const char *line, char *reply, u32 capacity) {
  snprintf(last_line, sizeof(last_line), "%s", line);
  snprintf(reply, capacity, "OK restored\n");
}

TEST(UiPipe, ASecondStartWaitsForAWindowStillStartingAndHandsOver) {
  // This process stands for a window that has taken the window mutex and is
  // still starting: its pipe is not served yet.
  ASSERT_TRUE(uipipe_claim_default_name());
  std::wstring exe = L"Z:";
  for (const char *c = VELTO_EXE_UNIX; *c; c += 1) exe += (wchar_t)(*c == '/' ? '\\' : *c);
  std::wstring line = L"\"" + exe + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(0, &line[0], 0, 0, FALSE, 0, 0, 0, &si, &pi));
  CloseHandle(pi.hThread);
  Sleep(1500);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the second start waits for the starting window";
  // The window's pipe comes up: the second start hands over and ends (a loaded machine may
  // still be starting it: the ceiling only ends a hang, or a window it opened of its own).
  DWORD served = GetTickCount();
  uipipe_server_start(record_execute);
  while (WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT && GetTickCount() - served < PIPE_PATIENCE_MS) {
    uipipe_drain_requests();
  }
  DWORD code = 999;
  b32 ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(pi.hProcess, 9);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  server_stop();
  ASSERT_TRUE(ended) << "the second start did not hand over (it may have opened a window of its own)";
  EXPECT_EQ(code, 0u);
  EXPECT_STREQ(last_line, "restore");
}
