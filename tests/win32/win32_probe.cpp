// A stand-in for velto.exe in tests: it starts through the product's own start-up
// (wWinMain, os_process_entry, os_main_thread_entry) and its app_main does what
// the test asks through options, then reports into the run log.
#include "qor_core/win32/base/win32_entry.h"
#include "qor_core/win32/base/win32_crash.h"
#include <windows.h>

typedef void NullFunction(void);
static NullFunction *volatile probe_null_function;

__attribute__((noinline)) static void probe_write_fault(void) { *(volatile int *)(uintptr_t)probe_null_function = 1; }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) static int probe_recurse_forever(int depth) {
  volatile char pad[4096];
  pad[0] = (char)depth;
  return probe_recurse_forever(depth + 1) + pad[0];
}

// Called through a volatile pointer so the recursion stays real calls.
static int probe_deep(int depth);
static int (*volatile probe_deep_call)(int) = probe_deep;
__attribute__((noinline)) static int probe_deep(int depth) {
  if (depth == 0) {
    probe_write_fault();
    return 0;
  }
  return probe_deep_call(depth - 1) + 1;
}

static void probe_thread_fault(void *param) { probe_write_fault(); }

static OsHandle probe_start_gate;
static void probe_gated_fault(void *param) {
  os_event_wait(probe_start_gate, 0xFFFFFFFFu);
  probe_write_fault();
}

static void probe_fault(String8 kind) {
  if (str8_matches(kind, str8_lit("write"), 0)) probe_write_fault();
  if (str8_matches(kind, str8_lit("null"), 0)) probe_null_function();
  if (str8_matches(kind, str8_lit("stack"), 0)) probe_recurse_forever(0);
  if (str8_matches(kind, str8_lit("deep"), 0)) probe_deep(60);
  if (str8_matches(kind, str8_lit("thread"), 0)) {
    OsHandle t = os_thread_launch("probe_fault", probe_thread_fault, 0);
    os_thread_join(t, 0xFFFFFFFFull);
  }
  if (str8_matches(kind, str8_lit("two_threads"), 0)) {
    // Two threads fault at the same moment: one report, and the process ends.
    probe_start_gate = os_event_alloc(1);
    OsHandle a = os_thread_launch("probe_gated", probe_gated_fault, 0);
    OsHandle b = os_thread_launch("probe_gated", probe_gated_fault, 0);
    os_sleep_ms(50);
    os_event_signal(probe_start_gate);
    os_thread_join(a, 0xFFFFFFFFull);
    os_thread_join(b, 0xFFFFFFFFull);
  }
  if (str8_matches(kind, str8_lit("name_exception"), 0)) {
    // The debugger naming exception raised without a debugger must not end us.
    ULONG_PTR info[3] = {0x1000, (ULONG_PTR) "probe", GetCurrentThreadId()};
    RaiseException(0x406D1388, 0, 3, info);
  }
}

// Holds the loader lock until the process ends, as a thread caught inside a
// library's lock does when the main thread returns: the libraries' detach code
// would wait for it.
typedef LONG NTAPI LdrLockLoaderLockFunction(ULONG flags, ULONG *state, ULONG_PTR *cookie);
static OsHandle probe_lock_go, probe_lock_held;
static void probe_hold_loader_lock(void *param) {
  os_event_wait(probe_lock_go, 0xFFFFFFFFu);   // once the launch is done with the heap
  LdrLockLoaderLockFunction *lock =
      (LdrLockLoaderLockFunction *)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrLockLoaderLock");
  ULONG_PTR cookie = 0;
  if (lock) lock(0, 0, &cookie);
  os_event_signal(probe_lock_held);
  for (;;) Sleep(INFINITE);
}

typedef HRESULT WINAPI GetThreadDescriptionFunction(HANDLE, PWSTR *);

void app_main(CommandLine *cmdline) {
  log_setup(cmdline);
  CommandLineOption *choice = cmdline_find(cmdline, str8_lit("crash_choice"));
  if (choice && str8_matches(choice->value, str8_lit("dump"), 0)) crash_test_choice = CrashTestChoice_Dump;
  if (choice && str8_matches(choice->value, str8_lit("close"), 0)) crash_test_choice = CrashTestChoice_Close;
  CommandLineOption *report = cmdline_find(cmdline, str8_lit("crash_report"));
  if (report && report->value.size) {
    ArenaScope scratch = scratch_begin(0, 0);
    String16 wide = utf16_from_str8(scratch.arena, report->value);
    if (wide.size < MAX_PATH) memcpy(crash_test_report_file, wide.str, (wide.size + 1) * sizeof(wchar_t));
    scratch_end(scratch);
  }

  log_printf("[probe] quiet=%u quiet_option=%d args=%d\n", win32_quiet, cmdline_has(cmdline, "quiet"),
             (int)cmdline->argc);
  CommandLineOption *text = cmdline_find(cmdline, str8_lit("probe_log"));
  if (text) log_printf("[probe] %.*s\n", str8_varg(text->value));

  GetThreadDescriptionFunction *get_description = (GetThreadDescriptionFunction *)(void *)GetProcAddress(
      GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  if (get_description) {
    PWSTR name = 0;
    if (SUCCEEDED(get_description(GetCurrentThread(), &name)) && name) {
      ArenaScope scratch = scratch_begin(0, 0);
      String8 utf8 = str8_from_utf16(scratch.arena, String16{(u16 *)name, (u64)lstrlenW(name)});
      log_printf("[probe] thread name: %.*s\n", str8_varg(utf8));
      scratch_end(scratch);
      LocalFree(name);
    }
  }

  for (u32 i = 0; i < 3; i += 1) trace_record("probe.event", trace_now_us(), i);

  CommandLineOption *fault = cmdline_find(cmdline, str8_lit("fault"));
  if (fault) {
    log_shutdown();   // the file is complete before the fault
    probe_fault(fault->value);
    log_setup(cmdline);
    log_printf("[probe] survived %.*s\n", str8_varg(fault->value));
  }

  if (trace_is_enabled()) trace_write_csv(trace_path());
  log_shutdown();

  // Exit code 0 when this process could take the named mutex, 3 when another holds it.
  CommandLineOption *mutex = cmdline_find(cmdline, str8_lit("try_named_mutex"));
  if (mutex) ExitProcess(os_handle_is_zero(os_named_mutex_try_take(mutex->value)) ? 3 : 0);

  if (cmdline_has(cmdline, "return_holding_loader_lock")) {
    probe_lock_go = os_event_alloc(1);
    probe_lock_held = os_event_alloc(1);
    os_thread_launch("probe_loader_lock", probe_hold_loader_lock, 0);
    os_sleep_ms(100);
    os_event_signal(probe_lock_go);
    os_event_wait(probe_lock_held, 0xFFFFFFFFu);
  }
}
