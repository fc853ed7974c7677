// Process start-up: wWinMain -> os_winmain -> os_process_entry ->
// os_main_thread_entry -> app_main.
#include "win32_entry.h"
#include "win32_crash.h"
#include "win32_sync.h"
#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>

// Core layers that build on this one fill these seams; a layer that is not
// linked in leaves its seam null and is simply not started.
void wm_startup(void) __attribute__((weak));
void fp_startup(void) __attribute__((weak));
void r_startup(CommandLine *cmdline) __attribute__((weak));
void fc_startup(void) __attribute__((weak));

//- Registered I/O: freshly committed arena pages are registered and released at
// once when Winsock offers the extension (see os_commit_pages).

// The registered-I/O extension table (MinGW's headers do not declare it).
typedef struct Win32RioBuffer *Win32RioBufferId;
struct Win32RioTable {
  DWORD size;
  void *receive, *receive_ex, *send, *send_ex, *close_cq, *create_cq, *create_rq, *dequeue;
  void(WINAPI *deregister_buffer)(Win32RioBufferId id);
  void *notify;
  Win32RioBufferId(WINAPI *register_buffer)(PCHAR data, DWORD size);
  void *resize_cq, *resize_rq;
};
static_assert(sizeof(Win32RioTable) == 112, "registered-I/O table layout");
static const GUID win32_rio_id = {0x8509e081, 0x96dd, 0x4005, {0xb1, 0x65, 0x9e, 0x2e, 0xe8, 0xc7, 0x9e, 0x3f}};
#define WIN32_SIO_GET_MULTIPLE_EXTENSION_FUNCTION_POINTER _WSAIORW(IOC_WS2, 36)
#define WIN32_RIO_INVALID_BUFFERID ((Win32RioBufferId)(uintptr_t)0xFFFFFFFF)

static Win32RioTable win32_rio;

void win32_commit_register_hook(void *ptr, u64 size) {
  if (!win32_rio.register_buffer || !win32_rio.deregister_buffer) return;
  for (u64 done = 0; done < size;) {
    DWORD chunk = (DWORD)min_of(size - done, (u64)0x40000000ull);
    Win32RioBufferId id = win32_rio.register_buffer((PCHAR)ptr + done, chunk);
    if (id && id != WIN32_RIO_INVALID_BUFFERID) win32_rio.deregister_buffer(id);
    done += chunk;
  }
}

static void win32_winsock_startup(void) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  GUID id = win32_rio_id;
  Win32RioTable table = {};
  table.size = sizeof(table);
  DWORD bytes = 0;
  if (WSAIoctl(s, WIN32_SIO_GET_MULTIPLE_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &table, sizeof(table), &bytes,
               0, 0) == 0) {
    win32_rio = table;
  }
  closesocket(s);
}

static void win32_enable_lock_memory_privilege(void) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(0, SE_LOCK_MEMORY_NAME, &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0);
  }
  CloseHandle(token);
}

//- Start-up switches

b32 win32_arg_is_quiet(String8 arg) {
  return str8_matches(arg, str8_lit("--quiet"), StringMatchFlag_CaseInsensitive) ||
         str8_matches(arg, str8_lit("-quiet"), StringMatchFlag_CaseInsensitive);
}

b32 win32_arg_is_large_pages(String8 arg) {
  return str8_matches(arg, str8_lit("--large_pages"), StringMatchFlag_CaseInsensitive) ||
         str8_matches(arg, str8_lit("-large_pages"), StringMatchFlag_CaseInsensitive);
}

//- Entry points

void os_main_thread_entry(int argc, char **argv) {
  os_thread_set_name(str8_lit("main_thread"));
  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  String8Chain args = {};
  for (int i = 0; i < argc; i += 1) str8_chain_append(scratch, &args, str8_cstring(argv[i]));
  CommandLine cmdline = cmdline_parse(scratch, args);
  if (wm_startup) wm_startup();
  if (fp_startup) fp_startup();
  if (r_startup) r_startup(&cmdline);
  if (fc_startup) fc_startup();
  if (app_main) app_main(&cmdline);
  arena_scope_end(scope);
}

// A process started for one narrow job (the program's own helper faces) does it
// here, before any core layer starts; -1 means "go on as usual".
int app_early_process_face(int argc, wchar_t **argv) __attribute__((weak));

void os_process_entry(int argc, wchar_t **argv) {
  if (app_early_process_face) {
    int code = app_early_process_face(argc, argv);
    if (code >= 0) ExitProcess((UINT)code);
  }
  crash_install();
  win32_enable_lock_memory_privilege();
  win32_winsock_startup();

  // Arguments to UTF-8 on an arena of their own that lives until the process ends.
  ArenaConfig config = {};
  config.reserve_size = MB(1);
  config.commit_size = KB(32);
  config.alloc_site_file = __FILE__;
  config.alloc_site_line = __LINE__;
  Arena *arg_arena = arena_create(&config);
  char **utf8_argv = push_array(arg_arena, char *, (u64)argc + 1);
  for (int i = 0; i < argc; i += 1) {
    String16 wide = {(u16 *)argv[i], argv[i] ? (u64)wcslen(argv[i]) : 0};
    String8 arg = str8_from_utf16(arg_arena, wide);
    if (!arg.str) arg = str8_copy(arg_arena, str8_empty());
    utf8_argv[i] = (char *)arg.str;
    if (win32_arg_is_quiet(arg)) win32_quiet = 1;
    if (win32_arg_is_large_pages(arg)) {
      u64 size = max_of(os_large_page_size(), MB(64));
      arena_default_flags = ArenaFlag_LargePages;
      arena_default_reserve_size = size;
      arena_default_commit_size = size;
    }
  }

  // The early face may have made this thread's context already.
  if (!tctx_get()) tctx_set(tctx_create());
  os_sync_pool_init();
  os_main_thread_entry(argc, utf8_argv);
}

// Once app_main has returned, everything the process keeps is saved and its
// files are closed. Returning to the C runtime would end it with ExitProcess,
// which kills the threads still running (pseudo console readers, the drawing
// threads) wherever they are and then runs every DLL's detach code: a thread
// killed while holding the heap or a driver's lock leaves that detach waiting
// for good, and the process never ends. Ending it here runs no detach code.
int os_winmain(void) {
  CoInitializeEx(0, COINIT_APARTMENTTHREADED);
  os_process_entry(__argc, __wargv);
  fflush(0);
  TerminateProcess(GetCurrentProcess(), 0);
  return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev_instance, PWSTR command_line, int show) {
  return os_winmain();
}
