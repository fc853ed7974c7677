// The Windows side of link opening and the elevated relaunch.
#include "app/app_links.h"
#include <windows.h>
#include <shellapi.h>

// Reads the process's elevation, starts an elevated process and opens links through the shell.
// app_relaunch_elevated finds the running program's path and hands over to app_start_elevated,
// which builds the parameters. The UTF-16 strings for the shell live on a scratch arena, so its
// scope ends only after the shell call has returned.
u32 app_is_elevated(void) {
  HANDLE token = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  b32 ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  CloseHandle(token);
  return ok && elevation.TokenIsElevated ? 1 : 0;
}

u32 app_relaunch_elevated(String8 command, String8 folder) {
  WCHAR program[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, program, MAX_PATH);
  // GetModuleFileNameW returns the buffer size when the path was cut, so a result of MAX_PATH is a
  // failure too and a shortened path is never started.
  if (n == 0 || n >= MAX_PATH) {
    log_printf("[relaunch] the program's own path is not available\n");
    return 0;
  }
  return app_start_elevated(program, command, folder);
}

u32 app_start_elevated(const wchar_t *program, String8 command, String8 folder) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 parameters = utf16_from_str8(scope.arena, app_relaunch_parameters(scope.arena, command, folder));
  // The working folder only when it fits; the new window gets it through --dir anyway.
  String16 directory = folder.size ? utf16_from_str8(scope.arena, folder) : String16{};
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.lpVerb = L"runas";
  info.lpFile = program;
  info.lpParameters = (WCHAR *)parameters.str;
  // A null directory makes the shell use the current one.
  info.lpDirectory = directory.size && directory.size < MAX_PATH ? (WCHAR *)directory.str : 0;
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteExW(&info);
  // GetLastError is evaluated before log_printf runs, so the logging cannot replace the error
  // code.
  if (!ok) log_printf("[relaunch] elevated start refused or failed (error %lu)\n", (unsigned long)GetLastError());
  arena_scope_end(scope);
  return ok ? 1 : 0;
}

void app_open_link(String8 text) {
  if (!text.size) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 url = app_link_normalise(scope.arena, text);
  if (app_link_allowed(url)) {
    ShellExecuteW(0, L"open", (WCHAR *)utf16_from_str8(scope.arena, url).str, 0, 0, SW_SHOWNORMAL);
  } else {
    log_printf("[link] not opened (only http, https and mailto links are opened): %.*s\n", str8_varg(str8_prefix(text, 200)));
  }
  arena_scope_end(scope);
}
