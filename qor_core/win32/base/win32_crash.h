// The crash handler: one report for the first unhandled exception of any thread
// (code, symbolised call stack when symbols exist, optional minidump on the
// desktop), then exit code 1. With --quiet the process ends at once.
#pragma once
#include "qor_core/base/base_inc.h"
#include <windows.h>

// Installs crash_exception_filter as the process's unhandled-exception filter
// and reserves stack for handling a stack overflow on the main thread.
void crash_install(void);
LONG WINAPI crash_exception_filter(EXCEPTION_POINTERS *info);
HRESULT CALLBACK crash_dialog_callback(HWND window, UINT notification, WPARAM wparam, LPARAM lparam, LONG_PTR data);

// For test executables only: answer the report without showing it.
enum CrashTestChoice : u32 {
  CrashTestChoice_Ask = 0,       // show the task dialog (the product's behaviour)
  CrashTestChoice_Dump = 1,      // as if "Generate Crash Dump File" was chosen (no file-manager window)
  CrashTestChoice_Close = 2,     // as if Close was chosen
};
extern u32 crash_test_choice;
// With a test choice, the report text is also written here (UTF-16) when set.
extern wchar_t crash_test_report_file[MAX_PATH];

// Set by "--quiet" during start-up: a crash ends the process at once with exit
// code 1 and shows nothing.
extern u32 win32_quiet;
