// This process's memory and CPU time, read for the telemetry panel.
#include "qor_core/base/base_inc.h"
#include <windows.h>
#include <psapi.h>

static u64 win32_filetime_us(FILETIME t) { return (((u64)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10; }

// The bytes of committed private memory, summed over the address space. Wine
// reports PrivateUsage as the swap in use (0 without swap); this walk gives the
// figure Windows reports.
static u64 win32_private_commit_walk(void) {
  u64 total = 0;
  u8 *address = 0;
  MEMORY_BASIC_INFORMATION info;
  // Bounded: a 64-bit space has far fewer regions than this.
  for (u32 regions = 0; regions < 1u << 20 && VirtualQuery(address, &info, sizeof(info)) == sizeof(info); regions += 1) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    u8 *next = (u8 *)info.BaseAddress + info.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

// The walk takes Wine's address-space lock once per region, behind every pipe
// read of the other threads, so it runs on the thread pool and the caller gets
// the last finished figure (none before the first walk ends).
static volatile LONG64 win32_commit_walk_bytes;
static volatile LONG win32_commit_walk_in_flight;

static void win32_commit_walk_worker(void *) {
  InterlockedExchange64(&win32_commit_walk_bytes, (LONG64)win32_private_commit_walk());
  InterlockedExchange(&win32_commit_walk_in_flight, 0);
}

static u64 win32_private_commit_walked(void) {
  if (InterlockedCompareExchange(&win32_commit_walk_in_flight, 1, 0) == 0 &&
      !os_work_submit(win32_commit_walk_worker, 0)) {
    InterlockedExchange(&win32_commit_walk_in_flight, 0);
  }
  return (u64)InterlockedCompareExchange64(&win32_commit_walk_bytes, 0, 0);
}

OsProcessUsage os_process_usage(void) {
  OsProcessUsage usage = {};
  HANDLE self = GetCurrentProcess();
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (K32GetProcessMemoryInfo(self, (PROCESS_MEMORY_COUNTERS *)&counters, sizeof(counters))) {
    usage.memory_ok = 1;
    usage.working_set = counters.WorkingSetSize;
    usage.private_commit = counters.PrivateUsage;
    // A running process always has private memory committed (its stacks and
    // heaps): zero means the figure is missing, not that nothing is committed.
    if (usage.private_commit == 0) usage.private_commit = win32_private_commit_walked();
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
