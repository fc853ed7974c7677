// The window pipe: a running window takes one-line text commands from other
// processes (the controller, a second start handing over) and answers each
// with one reply. Server threads queue requests; the UI thread runs them once
// per frame through the executor it was started with and never waits on the
// pipe. Windows only (uipipe_win32.cpp).
#pragma once
#include "qor_core/base/base_inc.h"

#define UIPIPE_DEFAULT_NAME "\\\\.\\pipe\\velto-gui"

enum : u32 {
  UIPIPE_REQUEST_CAPACITY = 1024,        // one line of at most 1023 bytes and its NUL
  UIPIPE_REPLY_CAPACITY = 4096,
  UIPIPE_CLIENT_MAX = 8,                 // clients served at once
  UIPIPE_REQUEST_TIMEOUT_MS = 5000,      // for the request to arrive, and for its reply
  UIPIPE_REQUEST_DEADLINE_MS = 3000,     // for the whole line, from its first byte
  UIPIPE_YIELD_AFTER_MS = 1000,          // connected this long without a finished line, a client yields its place
  UIPIPE_CLOSE_WAIT_MS = 1000,           // for the client to close after its reply
};

// Runs one command line on the UI thread and writes one NUL-terminated reply.
typedef void UiPipeExecute(const char *line, char *reply, u32 capacity);

// Decides which name this window serves: the default name when it wins the
// window mutex (and the first instance of that name), else
// "\\.\pipe\velto-gui-<pid>". Returns 1 when this window owns the default name.
b32 uipipe_claim_default_name(void);
// The name this process serves or, before a server starts, the one a client uses.
const char *uipipe_name(void);
// VELTO_PID, VELTO_WINDOW_PIPE (the served name) and the exe folder appended to
// PATH, for the processes this one starts.
void uipipe_setup_environment(void);
// The launcher files beside this process's executable (uipipe_make_launchers);
// file work that may run on any thread.
void uipipe_make_own_launchers(void);
// The launchers beside the executable at `exe_path` (UTF-16, NUL-terminated):
// each missing one is made, and veltoctl.exe or veltod.exe left linked to an
// earlier build of velto.exe is linked to this one; other files stay untouched.
void uipipe_make_launchers(const u16 *exe_path);
// Starts the server once on the name uipipe_claim_default_name chose; `execute`
// runs on the UI thread in uipipe_drain_requests.
void uipipe_server_start(UiPipeExecute *execute);
// Stops accepting clients and waits at most 1 s for the listening thread.
void uipipe_server_stop(void);
// The UI thread: runs every queued request that has not timed out.
void uipipe_drain_requests(void);
// The same through another executor: the window's modal question answers
// requests from its own message loop, where the window's state must not change.
void uipipe_drain_requests_with(UiPipeExecute *execute);
// A command whose answer comes later (UI thread, while the command runs): its
// client waits up to `wait_ms` for uipipe_answer, and gets the reply the
// command wrote now when the answer is later. 0 when no pipe request runs.
typedef struct UiPipeRequest UiPipeLater;
UiPipeLater *uipipe_reply_later(u32 wait_ms);
// UI thread: the later answer (a reply given up on is dropped); frees the handle.
void uipipe_answer(UiPipeLater *later, const char *reply);
// UI thread, before acting on what the answer will tell: 1 when the client
// still waits, which it then does until uipipe_answer; 0 when it was given the
// first reply already (and should not see done what that reply said is not).
// 1 for a null handle (no client waits).
b32 uipipe_answer_claim(UiPipeLater *later);
// Signalled when a request is queued (the frame's idle wait includes it).
void *uipipe_event(void);
// The client: sends one line and reads one reply (NUL-terminated, cut to the
// buffer). 0 when no window of this user answered.
b32 uipipe_send_request(const char *request, char *reply, u32 reply_capacity);
// The same to a given pipe name, without falling back to another.
b32 uipipe_send_request_to(const char *pipe_name, const char *request, char *reply, u32 reply_capacity);
// 1 when the process runs as the same user as this one.
b32 uipipe_process_is_same_user(u32 pid);
