// What a session's process tree shows about its rest: the shell's descendants
// and the CPU time the whole tree has used. Under Wine, GetProcessTimes answers
// every process handle with the calling process's own times (the daemon's), so
// there the tree's live threads are summed instead; thread times are right.
#include "server/veltod_server_win32.h"
#include <tlhelp32.h>

static u64 veltod_filetime_u64(FILETIME t) { return ((u64)t.dwHighDateTime << 32) | t.dwLowDateTime; }

static u64 veltod_process_cpu(u32 pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  FILETIME created, exited, kernel, user;
  u64 total = 0;
  if (GetProcessTimes(h, &created, &exited, &kernel, &user)) total = veltod_filetime_u64(kernel) + veltod_filetime_u64(user);
  CloseHandle(h);
  return total;
}

// The summed times of the live threads of the given processes. Threads that
// ended between two readings are not seen: the readings also watch for children.
static u64 veltod_threads_cpu(const u32 *ids, u32 count) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  u64 total = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry)) {
    b32 ours = 0;
    for (u32 i = 0; i < count && !ours; i += 1) ours = entry.th32OwnerProcessID == ids[i];
    if (!ours) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) total += veltod_filetime_u64(kernel) + veltod_filetime_u64(user);
    CloseHandle(thread);
  }
  CloseHandle(snap);
  return total;
}

void veltod_tree_facts(u32 shell_pid, u32 *children, u64 *cpu_100ns) {
  *children = 0;
  *cpu_100ns = 0;
  // Under Wine the console shim above the shell is ours: only the shell's own
  // tree counts.
  u32 ids[64];
  u32 n = conpty_tree_collect(shell_pid, ids);
  *children = n ? n - 1 : 0;
  if (conpty_running_under_wine()) {
    *cpu_100ns = veltod_threads_cpu(ids, n);
    return;
  }
  for (u32 i = 0; i < n; i += 1) *cpu_100ns += veltod_process_cpu(ids[i]);
}
