// What a session's process tree shows about its rest: the shell's descendants
// and the CPU time the whole tree has used. One system snapshot serves every
// session read in the same step (a snapshot costs milliseconds under Wine).
// Under Wine, GetProcessTimes answers every process handle with the calling
// process's own times (the daemon's), so there the tree's live threads are
// summed instead; thread times are right.
#include "server/veltod_server_win32.h"
#include "terminal/proc_probe.h"
#include <tlhelp32.h>

enum : u32 { VELTOD_TABLE_PROCESSES = 1024, VELTOD_TABLE_THREADS = 8192 };

struct VeltodProcessTable {
  u32 count;
  u32 ids[VELTOD_TABLE_PROCESSES];
  u32 parents[VELTOD_TABLE_PROCESSES];
  u64 created[VELTOD_TABLE_PROCESSES];   // 0 where it could not be read
  b32 by_threads;                        // Wine: CPU time from the threads
  u32 thread_count;
  u32 thread_ids[VELTOD_TABLE_THREADS];
  u32 thread_owners[VELTOD_TABLE_THREADS];
};

static VeltodProcessTable veltod_table;   // the main thread's

static u64 veltod_filetime_u64(FILETIME t) { return ((u64)t.dwHighDateTime << 32) | t.dwLowDateTime; }

b32 veltod_process_table_take(void) {
  VeltodProcessTable *t = &veltod_table;
  t->count = 0;
  t->thread_count = 0;
  t->by_threads = conpty_running_under_wine();
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | (t->by_threads ? TH32CS_SNAPTHREAD : 0), 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W p = {};
  p.dwSize = sizeof(p);
  for (BOOL ok = Process32FirstW(snap, &p); ok && t->count < VELTOD_TABLE_PROCESSES; ok = Process32NextW(snap, &p)) {
    t->ids[t->count] = p.th32ProcessID;
    t->parents[t->count] = p.th32ParentProcessID;
    t->created[t->count] = proc_creation_time(p.th32ProcessID);
    t->count += 1;
  }
  if (t->by_threads) {
    THREADENTRY32 e = {};
    e.dwSize = sizeof(e);
    for (BOOL ok = Thread32First(snap, &e); ok && t->thread_count < VELTOD_TABLE_THREADS; ok = Thread32Next(snap, &e)) {
      t->thread_ids[t->thread_count] = e.th32ThreadID;
      t->thread_owners[t->thread_count] = e.th32OwnerProcessID;
      t->thread_count += 1;
    }
  }
  CloseHandle(snap);
  return 1;
}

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
static u64 veltod_threads_cpu(VeltodProcessTable *t, const u32 *ids, u32 count) {
  u64 total = 0;
  for (u32 i = 0; i < t->thread_count; i += 1) {
    b32 ours = 0;
    for (u32 j = 0; j < count && !ours; j += 1) ours = t->thread_owners[i] == ids[j];
    if (!ours) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, t->thread_ids[i]);
    if (!thread) continue;
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) total += veltod_filetime_u64(kernel) + veltod_filetime_u64(user);
    CloseHandle(thread);
  }
  return total;
}

void veltod_tree_facts(u32 shell_pid, u32 *children, u64 *cpu_100ns) {
  VeltodProcessTable *t = &veltod_table;
  *children = 0;
  *cpu_100ns = 0;
  if (!shell_pid) return;
  // Under Wine the console shim above the shell is ours: only the shell's own
  // tree counts.
  u32 ids[VELTOD_TREE_MAX];
  ids[0] = shell_pid;
  u32 n = 1 + veltod_tree_descendants(t->ids, t->parents, t->created, t->count, shell_pid, ids + 1, VELTOD_TREE_MAX - 1);
  *children = n - 1;
  if (t->by_threads) {
    *cpu_100ns = veltod_threads_cpu(t, ids, n);
    return;
  }
  for (u32 i = 0; i < n; i += 1) *cpu_100ns += veltod_process_cpu(ids[i]);
}
