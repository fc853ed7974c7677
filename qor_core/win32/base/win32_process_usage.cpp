// This process's memory and CPU time, read for the telemetry panel.
#include "qor_core/base/base_inc.h"
#include <windows.h>
#include <psapi.h>

static u64 win32_filetime_us(FILETIME t) { return (((u64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10; }

OsProcessUsage os_process_usage(void) {
  OsProcessUsage usage = {};
  HANDLE self = GetCurrentProcess();
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (K32GetProcessMemoryInfo(self, (PROCESS_MEMORY_COUNTERS *)&counters, sizeof(counters))) {
    usage.memory_ok = 1;
    usage.working_set = counters.WorkingSetSize;
    usage.private_commit = counters.PrivateUsage;
  }
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(self, &created, &exited, &kernel, &user)) {
    usage.times_ok = 1;
    usage.kernel_us = win32_filetime_us(kernel);
    usage.user_us = win32_filetime_us(user);
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  usage.processors = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
  return usage;
}
