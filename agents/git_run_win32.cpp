// The git runner on Windows: git.exe found by the safe program lookup (never in
// velto's folder or the current folder) and passed as the application name, a
// hidden window, only the two pipe ends inherited, stdout read up to the limit
// and stderr drained (its first line kept), the time limit and cancel flag polled.
#include "agents/git_jobs.h"
#include "terminal/conpty_session.h"
#include <stdlib.h>

static volatile LONG64 git_started;

u64 git_run_started_count(void) { return (u64)InterlockedCompareExchange64(&git_started, 0, 0); }

// Appends one argument quoted by the rules CommandLineToArgvW reads back:
// backslashes before a quote (or the closing quote) are doubled, quotes escaped.
static b32 git_append_arg(WCHAR *line, u32 capacity, u32 *n, const WCHAR *arg) {
  u32 k = *n;
  if (k && k < capacity) line[k++] = L' ';
  if (k >= capacity) return 0;
  line[k++] = L'"';
  for (const WCHAR *p = arg;; p += 1) {
    u32 slashes = 0;
    while (*p == L'\\') {
      slashes += 1;
      p += 1;
    }
    u32 copies = (*p == 0 || *p == L'"') ? slashes * 2 : slashes;
    for (u32 i = 0; i < copies; i += 1) {
      if (k >= capacity) return 0;
      line[k++] = L'\\';
    }
    if (*p == 0) break;
    if (*p == L'"') {
      if (k >= capacity) return 0;
      line[k++] = L'\\';
    }
    if (k >= capacity) return 0;
    line[k++] = *p;
  }
  if (k + 1 >= capacity) return 0;
  line[k++] = L'"';
  line[k] = 0;
  *n = k;
  return 1;
}

static b32 git_utf16(const char *text, WCHAR *out, u32 capacity) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, (int)capacity);
  return n > 0;
}

// Reads what a pipe holds: into the buffer while it has room, else thrown away
// (stderr: its first line kept in `error_sink`). Returns 0 when the pipe has
// ended or failed.
static b32 git_drain(HANDLE pipe, u8 *buffer, u64 cap, u64 *length, u32 *truncated, b32 *got_any, GitRunOutput *error_sink) {
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, 0, 0, 0, &available, 0)) return 0;
  if (!available) return 1;
  *got_any = 1;
  u8 discard[4096];
  b32 keep = buffer && *length < cap;
  DWORD want = keep ? (DWORD)min_of((u64)available, cap - *length) : (DWORD)min_of((u64)available, (u64)sizeof(discard));
  DWORD got = 0;
  if (!ReadFile(pipe, keep ? buffer + *length : discard, want, &got, 0) || got == 0) return 0;
  if (keep) *length += got;
  else if (buffer) *truncated = 1;
  if (error_sink) git_run_keep_error_line(error_sink, discard, got);
  return 1;
}

b32 git_run_platform(const GitRunRequest *request, GitRunOutput *out) {
  memset(out, 0, sizeof(*out));
  out->exit_code = -1;
  WCHAR git[MAX_PATH];
  if (!conpty_find_program(L"git.exe", git)) {
    out->not_found = 1;
    return 0;
  }
  WCHAR folder[MAX_PATH + 1];
  const char *dir = request->folder && request->folder[0] ? request->folder : ".";
  if (strlen(dir) > 259 || !git_utf16(dir, folder, MAX_PATH + 1)) return 0;
  enum { LINE = 4096 };
  WCHAR *line = (WCHAR *)calloc(LINE, sizeof(WCHAR));
  if (!line) return 0;
  u32 n = 0;
  b32 ok = git_append_arg(line, LINE, &n, git);
  for (u32 i = 0; ok && i < git_run_fixed_arg_count; i += 1) {
    WCHAR arg[64];
    ok = git_utf16(git_run_fixed_args[i], arg, 64) && git_append_arg(line, LINE, &n, arg);
  }
  for (u32 i = 0; ok && i < request->arg_count; i += 1) {
    WCHAR arg[MAX_PATH * 2];
    ok = git_utf16(request->args[i], arg, MAX_PATH * 2) && git_append_arg(line, LINE, &n, arg);
  }
  if (!ok) {
    free(line);
    return 0;
  }
  SECURITY_ATTRIBUTES sa = {sizeof(sa), 0, TRUE};
  HANDLE out_read = 0, out_write = 0, err_read = 0, err_write = 0;
  if (!CreatePipe(&out_read, &out_write, &sa, 0)) {
    free(line);
    return 0;
  }
  if (!CreatePipe(&err_read, &err_write, &sa, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    free(line);
    return 0;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  // Only the two write ends are inherited, whatever else this process holds.
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(0, 1, 0, &attr_size);
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = (LPPROC_THREAD_ATTRIBUTE_LIST)calloc(1, attr_size);
  HANDLE inherit[2] = {out_write, err_write};
  b32 attrs_ok = attrs && InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                 UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof(inherit), 0, 0);
  PROCESS_INFORMATION pi = {};
  b32 started = 0;
  if (attrs_ok) {
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdOutput = out_write;
    si.StartupInfo.hStdError = err_write;
    si.lpAttributeList = attrs;
    started = CreateProcessW(git, line, 0, 0, TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, 0, folder,
                             &si.StartupInfo, &pi) != 0;
    DeleteProcThreadAttributeList(attrs);
  }
  free(attrs);
  free(line);
  CloseHandle(out_write);
  CloseHandle(err_write);
  // A start that gives no process cannot be waited for or ended: it failed.
  if (!started || !pi.hProcess) {
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    CloseHandle(out_read);
    CloseHandle(err_read);
    DWORD error = GetLastError();
    out->not_found = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || (started && !pi.hProcess);
    log_printf("[git] git.exe did not start (error %lu)\n", (unsigned long)error);
    return 0;
  }
  InterlockedIncrement64(&git_started);
  CloseHandle(pi.hThread);
  u64 cap = request->max_output;
  u8 *buffer = (u8 *)malloc(cap + 1);
  b32 failed = buffer == 0;
  u64 length = 0;
  u64 start = os_now_us();
  b32 out_open = 1, err_open = 1;
  while (!failed && (out_open || err_open)) {
    b32 cancelled = request->cancel && InterlockedCompareExchange((volatile LONG *)request->cancel, 0, 0) != 0;
    if (cancelled || os_now_us() - start >= (u64)request->limit_ms * 1000) {
      out->timed_out = !cancelled;
      failed = 1;
      break;
    }
    b32 exited = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    b32 got_any = 0;
    if (out_open) out_open = git_drain(out_read, buffer, cap, &length, &out->truncated, &got_any, 0);
    if (err_open) err_open = git_drain(err_read, 0, 0, &length, &out->truncated, &got_any, out);
    if (!got_any && exited) break;
    if (!got_any) Sleep(4);
  }
  if (failed) TerminateProcess(pi.hProcess, 1);
  if (WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0) {
    DWORD code = 1;
    out->exit_code = GetExitCodeProcess(pi.hProcess, &code) ? (i32)code : 1;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(out_read);
  CloseHandle(err_read);
  if (!buffer) return 0;
  buffer[length] = 0;
  out->data = buffer;
  out->length = length;
  if (failed) return request->keep_on_timeout && out->timed_out;
  return out->exit_code == 0 || (request->accept_exit_1 && out->exit_code == 1);
}
