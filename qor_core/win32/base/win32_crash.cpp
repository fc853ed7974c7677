// The crash handler. The report is built in UTF-16 with the C runtime's bounded
// wide formatter and needs nothing of the program's own memory system. It is
// built on a fresh thread: after a stack overflow the faulting thread has no
// stack left for a 4096-character report, a stack walk or a dialog.
#include "win32_crash.h"
#include "win32_entry.h"
#include <dbghelp.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>
#include <stdio.h>

// The issue tracker named by the report; a build can set its own with
// -DVELTO_ISSUE_URL=L"...".
#ifndef VELTO_ISSUE_URL
#define VELTO_ISSUE_URL L"https://github.com/velto-terminal/velto/issues"
#endif
#define CRASH_VERSION L"0.9.28"
#define CRASH_VERSION_SUFFIX L""

enum : u32 { CRASH_REPORT_CHARS = 4096, CRASH_MAX_FRAMES = 32, CRASH_SYMBOL_NAME_CHARS = 2000 };

u32 win32_quiet;
u32 crash_test_choice;
wchar_t crash_test_report_file[MAX_PATH];
// Goes from 0 to 1 for the first thread that crashes and is not reset, as the process ends
// afterwards.
static volatile LONG crash_handling;

struct CrashReport {
  wchar_t text[CRASH_REPORT_CHARS];
  // Characters in use, without the NUL that stands at this index. It stays at or below
  // CRASH_REPORT_CHARS - 1.
  u32 length;
};

static void crash_append(CrashReport *r, const wchar_t *fmt, ...) {
  // A full report drops further appends, so callers need not check how much space is left.
  if (r->length + 1 >= CRASH_REPORT_CHARS) return;
  va_list args;
  va_start(args, fmt);
  // One character is held back because the formatter writes no NUL when it cuts the text. At
  // length 4000 the room is 95.
  size_t room = CRASH_REPORT_CHARS - 1 - r->length;
  int n = _vsnwprintf(r->text + r->length, room, fmt, args);
  va_end(args);
  // A cut append reports -1 (or the full length); keep what fitted.
  if (n < 0 || (size_t)n > room) n = (int)room;
  r->length += (u32)n;
  r->text[r->length] = 0;
}

//- dbghelp, loaded by name

typedef DWORD WINAPI SymSetOptionsFn(DWORD);
typedef BOOL WINAPI SymInitializeWFn(HANDLE, PCWSTR, BOOL);
typedef BOOL WINAPI StackWalk64Fn(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
                                  PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                                  PTRANSLATE_ADDRESS_ROUTINE64);
typedef BOOL WINAPI SymFromAddrWFn(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFOW);
typedef BOOL WINAPI SymGetLineFromAddrW64Fn(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINEW64);
typedef BOOL WINAPI SymGetModuleInfoW64Fn(HANDLE, DWORD64, PIMAGEHLP_MODULEW64);
typedef BOOL WINAPI MiniDumpWriteDumpFn(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
typedef HRESULT WINAPI TaskDialogIndirectFn(const TASKDIALOGCONFIG *, int *, int *, BOOL *);

struct CrashDbgHelp {
  SymSetOptionsFn *sym_set_options;
  SymInitializeWFn *sym_initialize;
  StackWalk64Fn *stack_walk;
  PFUNCTION_TABLE_ACCESS_ROUTINE64 function_table_access;
  PGET_MODULE_BASE_ROUTINE64 get_module_base;
  SymFromAddrWFn *sym_from_addr;
  SymGetLineFromAddrW64Fn *sym_get_line;
  SymGetModuleInfoW64Fn *sym_get_module_info;
  MiniDumpWriteDumpFn *mini_dump_write_dump;
};

// A module that failed to load gives null for every name, so failures can be tested once on the
// finished table.
static void *crash_proc(HMODULE module, const char *name) { return module ? (void *)GetProcAddress(module, name) : 0; }

// Any pointer in the result may be null. crash_report checks the ones the stack walk needs, and
// crash_write_dump checks its own, so one missing function does not cost the rest of the report.
static CrashDbgHelp crash_load_dbghelp(void) {
  CrashDbgHelp d = {};
  HMODULE m = LoadLibraryW(L"dbghelp.dll");
  d.sym_set_options = (SymSetOptionsFn *)crash_proc(m, "SymSetOptions");
  d.sym_initialize = (SymInitializeWFn *)crash_proc(m, "SymInitializeW");
  d.stack_walk = (StackWalk64Fn *)crash_proc(m, "StackWalk64");
  d.function_table_access = (PFUNCTION_TABLE_ACCESS_ROUTINE64)crash_proc(m, "SymFunctionTableAccess64");
  d.get_module_base = (PGET_MODULE_BASE_ROUTINE64)crash_proc(m, "SymGetModuleBase64");
  d.sym_from_addr = (SymFromAddrWFn *)crash_proc(m, "SymFromAddrW");
  d.sym_get_line = (SymGetLineFromAddrW64Fn *)crash_proc(m, "SymGetLineFromAddrW64");
  d.sym_get_module_info = (SymGetModuleInfoW64Fn *)crash_proc(m, "SymGetModuleInfoW64");
  d.mini_dump_write_dump = (MiniDumpWriteDumpFn *)crash_proc(m, "MiniDumpWriteDump");
  return d;
}

//- The report

struct CrashJob {
  // Belongs to the faulting thread, which waits in the filter while the reporting thread reads it.
  EXCEPTION_POINTERS *info;
  DWORD thread_id;
  HANDLE thread;            // the faulting thread
  DWORD64 stack_low;        // its stack limits
  DWORD64 stack_high;
};

// Returns a pointer into the given path, not a copy: "src/ui/a.cpp" gives "a.cpp", and a path
// without separators comes back whole.
static const wchar_t *crash_file_name(const wchar_t *path) {
  const wchar_t *name = path;
  for (const wchar_t *p = path; *p; p += 1) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

// Debug information with names: a program database, or the DWARF that MinGW
// builds carry (which Wine's dbghelp reports as DIA symbols).
static b32 crash_module_has_symbols(SYM_TYPE type) {
  // Other types, such as bare export tables, are refused: they would give misleading names for
  // functions that are not exported.
  return type == SymPdb || type == SymDia || type == SymCv || type == SymSym || type == SymCoff;
}

static void crash_append_stack(CrashReport *r, CrashDbgHelp *d, CrashJob *job) {
  HANDLE process = GetCurrentProcess();
  // StackWalk64 changes the context as it unwinds. Working on a copy keeps the original registers
  // for the dump written later.
  CONTEXT context = *job->info->ContextRecord;
  d->sym_set_options(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_EXACT_SYMBOLS);
  wchar_t exe_dir[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, exe_dir, MAX_PATH);
  // A result of MAX_PATH means the path was cut. An empty string then makes the call below pass
  // null, and dbghelp uses its default search path.
  if (n == 0 || n >= MAX_PATH) exe_dir[0] = 0;
  wchar_t *leaf = (wchar_t *)crash_file_name(exe_dir);
  // Overwrites the separator before the file name, leaving the directory as the symbol search
  // path: "C:\app\x.exe" becomes "C:\app". An empty path has no separator and is left alone.
  if (leaf > exe_dir) leaf[-1] = 0;
  // TRUE makes dbghelp enumerate the modules already loaded; without that, addresses could not be
  // matched to them.
  if (!d->sym_initialize(process, exe_dir[0] ? exe_dir : 0, TRUE)) return;

  IMAGEHLP_MODULEW64 own = {};
  own.SizeOfStruct = sizeof(own);
  // The address of a function in this program finds the program's own module. Without names for it
  // the call stack would be of little use, so the report says so and stops here.
  if (!d->sym_get_module_info(process, (DWORD64)(uintptr_t)&crash_exception_filter, &own) ||
      !crash_module_has_symbols(own.SymType)) {
    crash_append(r, L"\nThe PDB debug information file for this executable is not valid or was not found. "
                    L"Please rebuild binary to get the call stack.\n");
    return;
  }

  crash_append(r, L"\nPress Ctrl+C to copy this text to clipboard, then create a new issue at\n<a href=\"%ls\">%ls</a>\n\n",
               VELTO_ISSUE_URL, VELTO_ISSUE_URL);
  crash_append(r, L"Call stack:\n");

  u32 number = 1;
  // The stack is read directly, so the pointer must first lie within the faulting thread's limits
  // with 8 bytes to spare; otherwise the read itself could fault.
  if (context.Rip == 0 && context.Rsp >= job->stack_low && context.Rsp + 8 <= job->stack_high) {
    // A call through a null pointer: the caller's return address is on top of the stack.
    DWORD64 ret = *(DWORD64 *)(uintptr_t)context.Rsp;
    // One byte before the return address is still inside the call instruction, so the lookup finds
    // the calling line rather than the one after it. Raising Rsp by 8 does what the return would
    // have done.
    context.Rip = ret - 1;
    context.Rsp += 8;
    crash_append(r, L"1. [NULL]\n");
    number = 2;
  }

  // The first frame is seeded from the registers, including any correction made above for a null
  // call.
  STACKFRAME64 frame = {};
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;

  // SYMBOL_INFOW ends in a name of variable length, so the buffer holds the struct and room for
  // the characters behind it. The alignment suits its 64-bit fields.
  alignas(8) u8 symbol_storage[sizeof(SYMBOL_INFOW) + CRASH_SYMBOL_NAME_CHARS * sizeof(wchar_t)];
  for (u32 walked = 0;; walked += 1) {
    if (!d->stack_walk(IMAGE_FILE_MACHINE_AMD64, process, job->thread, &frame, &context, 0,
                       d->function_table_access, d->get_module_base, 0) ||
        frame.AddrPC.Offset == 0) {
      break;
    }
    // Frames 0 to 31 are printed; a 33rd successful walk adds "..." in its place. This bounds the
    // report and ends a walk through a damaged or deeply recursive stack.
    if (walked == CRASH_MAX_FRAMES) {
      crash_append(r, L"...");
      break;
    }
    DWORD64 address = frame.AddrPC.Offset;
    crash_append(r, L"%u. [0x%llx]", number, (unsigned long long)address);
    number += 1;

    SYMBOL_INFOW *symbol = (SYMBOL_INFOW *)symbol_storage;
    // The buffer is reused for each frame, so the header is cleared and its two sizes are set
    // again before every lookup.
    memset(symbol, 0, sizeof(SYMBOL_INFOW));
    symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
    symbol->MaxNameLen = CRASH_SYMBOL_NAME_CHARS;
    DWORD64 displacement = 0;
    // Detail falls back in steps: name with offset, and file with line if known; otherwise the
    // module's name; otherwise the address alone.
    if (d->sym_from_addr(process, address, &displacement, symbol)) {
      crash_append(r, L" %ls +%u", symbol->Name, (unsigned)displacement);
      IMAGEHLP_LINEW64 line = {};
      line.SizeOfStruct = sizeof(line);
      DWORD line_displacement = 0;
      if (d->sym_get_line(process, address, &line_displacement, &line) && line.FileName) {
        crash_append(r, L", %ls line %u", crash_file_name(line.FileName), (unsigned)line.LineNumber);
      }
    } else {
      IMAGEHLP_MODULEW64 module = {};
      module.SizeOfStruct = sizeof(module);
      if (d->sym_get_module_info(process, address, &module)) crash_append(r, L" %ls", module.ModuleName);
    }
    crash_append(r, L"\n");
  }
}

HRESULT CALLBACK crash_dialog_callback(HWND window, UINT notification, WPARAM wparam, LPARAM lparam, LONG_PTR data) {
  // For this notification lparam is the link's target text, here the address from the report's
  // href.
  if (notification == TDN_HYPERLINK_CLICKED) ShellExecuteW(window, L"open", (LPCWSTR)lparam, 0, 0, SW_SHOWNORMAL);
  // S_OK in answer to a button click lets the dialog close.
  return S_OK;
}

// 1 when the user asked for a dump.
static b32 crash_show_dialog(CrashReport *r) {
  // A preset choice answers without opening a dialog, so a test can run with nobody there to
  // click.
  if (crash_test_choice == CrashTestChoice_Dump) return 1;
  if (crash_test_choice == CrashTestChoice_Close) return 0;
  TaskDialogIndirectFn *task_dialog = (TaskDialogIndirectFn *)crash_proc(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect");
  // Older versions of the common controls lack this function; no dialog is shown then, and the
  // answer counts as no dump.
  if (!task_dialog) return 0;
  TASKDIALOG_BUTTON button = {1, L"Generate Crash Dump File"};
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
  config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
  config.pszWindowTitle = L"Fatal Exception";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = r->text;
  config.cButtons = 1;
  config.pButtons = &button;
  config.pfCallback = crash_dialog_callback;
  // Stays 0 if the dialog reports nothing. The custom button has id 1, while Close and cancelling
  // return other ids, so comparing with 1 singles it out.
  int chosen = 0;
  if (FAILED(task_dialog(&config, &chosen, 0, 0))) return 0;
  return chosen == 1;
}

static void crash_write_dump(CrashDbgHelp *d, CrashJob *job) {
  if (!d->mini_dump_write_dump) return;
  wchar_t *desktop = 0;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, 0, &desktop)) || !desktop) return;
  wchar_t path[MAX_PATH];
  int n = _snwprintf(path, MAX_PATH, L"%ls\\qordbg_crash_dump.dmp", desktop);
  CoTaskMemFree(desktop);
  // A path that did not fit is given up rather than used cut short, which would name a different
  // file.
  if (n < 0 || n >= MAX_PATH) return;
  path[MAX_PATH - 1] = 0;
  // CREATE_ALWAYS replaces the dump of an earlier crash, so at most one is kept under this name.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION exception = {};
  // The dump is normally written from the reporting thread, so the id of the thread that faulted
  // has to be given explicitly.
  exception.ThreadId = job->thread_id;
  exception.ExceptionPointers = job->info;
  // FALSE says the exception pointers are addresses in the process that calls the dump function,
  // which here is also the one being dumped.
  exception.ClientPointers = FALSE;
  BOOL ok = d->mini_dump_write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, 0, 0);
  CloseHandle(file);
  if (!ok) return;
  if (crash_test_choice != CrashTestChoice_Ask) return;   // no file-manager window in tests
  PIDLIST_ABSOLUTE item = 0;
  if (SUCCEEDED(SHParseDisplayName(path, 0, &item, 0, 0)) && item) {
    SHOpenFolderAndSelectItems(item, 0, 0, 0);
    CoTaskMemFree(item);
  }
}

// Gathers the text first, then saves it to the test file, then asks the user, and writes a dump
// last. The steps that can fail are skipped one by one, so the code and version lines are there
// even without dbghelp.
static void crash_report(CrashJob *job) {
  CrashReport report;
  report.length = 0;
  report.text[0] = 0;
  DWORD code = job->info && job->info->ExceptionRecord ? job->info->ExceptionRecord->ExceptionCode : 0;
  crash_append(&report, L"A fatal exception (code 0x%x) occurred. The process is terminating.\n", (unsigned)code);
  CrashDbgHelp d = crash_load_dbghelp();
  // The dump function is left out of this test because the call stack does not need it.
  if (d.sym_set_options && d.sym_initialize && d.stack_walk && d.function_table_access && d.get_module_base &&
      d.sym_from_addr && d.sym_get_line && d.sym_get_module_info && job->info && job->info->ContextRecord) {
    crash_append_stack(&report, &d, job);
  }
  crash_append(&report, L"\nVersion: %ls%ls", CRASH_VERSION, CRASH_VERSION_SUFFIX);
  if (crash_test_choice != CrashTestChoice_Ask && crash_test_report_file[0]) {
    HANDLE file = CreateFileW(crash_test_report_file, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      // Writes raw UTF-16 without a byte order mark or the closing NUL; the length counts
      // characters and is turned into bytes here.
      WriteFile(file, report.text, report.length * sizeof(wchar_t), &written, 0);
      CloseHandle(file);
    }
  }
  if (crash_show_dialog(&report)) crash_write_dump(&d, job);
}

static DWORD WINAPI crash_report_thread(void *param) {
  crash_report((CrashJob *)param);
  return 0;
}

LONG WINAPI crash_exception_filter(EXCEPTION_POINTERS *info) {
  // The debugger thread-naming exception is never a crash.
  if (info && info->ExceptionRecord && info->ExceptionRecord->ExceptionCode == 0x406D1388) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  // Ends at once with exit code 1, before any report, dialog or dump.
  if (win32_quiet) TerminateProcess(GetCurrentProcess(), 1);
  // The exchange lets exactly one thread through. Later ones are parked, since returning would let
  // them go on while the report is being made.
  if (InterlockedCompareExchange(&crash_handling, 1, 0) != 0) {
    for (;;) Sleep(1000);   // the first crashing thread ends the process
  }
  CrashJob job = {};
  job.info = info;
  job.thread_id = GetCurrentThreadId();
  // GetCurrentThread returns a pseudo-handle that means whichever thread uses it. Duplicating it
  // gives a real handle, so the reporting thread walks this stack and not its own.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &job.thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  ULONG_PTR stack_low = 0, stack_high = 0;
  GetCurrentThreadStackLimits(&stack_low, &stack_high);
  job.stack_low = stack_low;
  job.stack_high = stack_high;
  // The reporter gets a stack size of 1 MB. The job lies on this thread's stack, and the wait
  // below keeps it alive until the reporter is done. If no thread can be created, the report is
  // made here instead.
  HANDLE reporter = CreateThread(0, 1 << 20, crash_report_thread, &job, 0, 0);
  if (reporter) WaitForSingleObject(reporter, INFINITE);
  else crash_report(&job);
  // Ends the process without running exit handlers or destructors, which could touch damaged
  // state.
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

void crash_install(void) {
  // The filter covers all threads of the process and is called for exceptions that nothing else
  // handled.
  SetUnhandledExceptionFilter(crash_exception_filter);
  // Stack kept back for the filter itself after an overflow of the main thread.
  ULONG guarantee = 64 * 1024;
  // The guarantee applies to the calling thread alone, so crash_install has to run on the thread
  // it is meant to cover.
  SetThreadStackGuarantee(&guarantee);
}
