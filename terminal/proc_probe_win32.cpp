// Process probes: a cached process table refreshed on the thread pool, and the
// current folder read from a process's environment block.
#include "terminal/proc_probe.h"
#include <tlhelp32.h>

// The lock is a statically initialised SRW lock: no creation race to win.
static SRWLOCK proc_table_lock = SRWLOCK_INIT;
static ProcEntry proc_table[PROC_TABLE_MAX];
static u32 proc_table_count;
static u64 proc_table_time_us;
static volatile LONG proc_snapshot_in_flight;

u64 proc_creation_time(u32 pid) {
  HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : 0;
  if (!process) return 0;
  FILETIME created, exited, kernel, user;
  u64 t = GetProcessTimes(process, &created, &exited, &kernel, &user)
              ? ((u64)created.dwHighDateTime << 32) | created.dwLowDateTime
              : 0;
  CloseHandle(process);
  return t;
}

u32 proc_table_read(ProcEntry *out, u32 capacity) {
  HANDLE snap = out ? CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) : INVALID_HANDLE_VALUE;
  if (snap == INVALID_HANDLE_VALUE) return 0;
  u32 count = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snap, &entry); ok && count < capacity; ok = Process32NextW(snap, &entry)) {
    ProcEntry *e = &out[count++];
    e->pid = entry.th32ProcessID;
    e->parent_pid = entry.th32ParentProcessID;
    e->created = proc_creation_time(entry.th32ProcessID);
    e->name_length = proc_name_from_exe((const u16 *)entry.szExeFile, (u64)lstrlenW(entry.szExeFile), e->name);
  }
  CloseHandle(snap);
  return count;
}

// Takes a fresh process table into `local` (PROC_TABLE_MAX entries) and makes it
// the cached one. Returns the number of entries, 0 when no snapshot was had.
static u32 proc_snapshot_take(ProcEntry *local) {
  // The table's time is taken before the snapshot: a reading must never look
  // newer than what it saw (idle panes are judged by it against their output).
  u64 taken_us = os_now_us();
  u32 count = proc_table_read(local, PROC_TABLE_MAX);
  if (!count) return 0;
  AcquireSRWLockExclusive(&proc_table_lock);
  if (taken_us >= proc_table_time_us) {
    memcpy(proc_table, local, sizeof(ProcEntry) * count);
    proc_table_count = count;
    proc_table_time_us = taken_us;
  }
  ReleaseSRWLockExclusive(&proc_table_lock);
  return count;
}

static void proc_snapshot_worker(void *) {
  ProcEntry *local = (ProcEntry *)HeapAlloc(GetProcessHeap(), 0, sizeof(ProcEntry) * PROC_TABLE_MAX);
  proc_snapshot_take(local);
  if (local) HeapFree(GetProcessHeap(), 0, local);
  InterlockedExchange(&proc_snapshot_in_flight, 0);
}

u32 proc_tree_programs_now(u32 root_pid, u32 *out, u32 capacity, u32 *rest) {
  *rest = ProcRest_Unknown;
  if (!root_pid) return 0;
  ProcEntry *local = (ProcEntry *)HeapAlloc(GetProcessHeap(), 0, sizeof(ProcEntry) * PROC_TABLE_MAX);
  u32 count = proc_snapshot_take(local);
  u32 n = 0;
  if (count) {
    *rest = proc_tree_rest(local, count, root_pid);
    n = proc_tree_programs(local, count, root_pid, out, capacity);
  }
  if (local) HeapFree(GetProcessHeap(), 0, local);
  return n;
}

u64 proc_snapshot_time_us(void) {
  AcquireSRWLockShared(&proc_table_lock);
  u64 t = proc_table_time_us;
  ReleaseSRWLockShared(&proc_table_lock);
  return t;
}

// Queues a refresh when the table is missing or older than 1.5 s and none is in flight.
static void proc_snapshot_request(void) {
  u64 last = proc_snapshot_time_us();
  if ((last == 0 || os_now_us() - last > 1499999) && InterlockedCompareExchange(&proc_snapshot_in_flight, 1, 0) == 0) {
    if (!os_work_submit(proc_snapshot_worker, 0)) InterlockedExchange(&proc_snapshot_in_flight, 0);
  }
}

// One look at the tree rooted at `root` in the cached table.
static ProcTreeReading proc_read_root(Arena *arena, u32 root) {
  ProcTreeReading r = {};
  r.program = str8_empty();
  r.shell = str8_empty();
  r.shell_pid = root;
  proc_snapshot_request();
  char name[PROC_NAME_MAX];
  char shell[PROC_NAME_MAX];
  u32 n = 0, shell_n = 0;
  AcquireSRWLockShared(&proc_table_lock);
  if (proc_table_count) {
    r.table_us = proc_table_time_us;
    for (u32 i = 0; i < proc_table_count && !shell_n; i += 1) {
      if (proc_table[i].pid != root || !proc_table[i].name_length) continue;
      shell_n = min_of(proc_table[i].name_length, (u32)PROC_NAME_MAX - 1);
      memcpy(shell, proc_table[i].name, shell_n);
    }
    n = proc_pick_foreground(proc_table, proc_table_count, r.shell_pid, name);
    r.rest = proc_tree_rest(proc_table, proc_table_count, r.shell_pid);
    r.child_pid = proc_last_child(proc_table, proc_table_count, r.shell_pid);
  }
  ReleaseSRWLockShared(&proc_table_lock);
  if (n) r.program = str8_copy(arena, str8((u8 *)name, n));
  if (shell_n) r.shell = str8_copy(arena, str8((u8 *)shell, shell_n));
  return r;
}

ProcTreeReading proc_read_tree(Arena *arena, ConptySession *session) {
  if (!session || !session->process_id) {
    ProcTreeReading none = {};
    none.program = str8_empty();
    return none;
  }
  // Under Wine the session's process is the console shim; the shell is its child.
  return proc_read_root(arena, conpty_shell_process_id(session));
}

String8 proc_foreground_name(Arena *arena, ConptySession *session) { return proc_read_tree(arena, session).program; }

String8 proc_foreground_name_of_pid(Arena *arena, u32 pid) {
  return pid ? proc_read_root(arena, pid).program : str8_empty();
}

typedef LONG NTAPI ProcNtQueryInformationProcessFn(HANDLE, ULONG, void *, ULONG, ULONG *);

String8 proc_current_directory(Arena *arena, u32 pid) {
  if (!pid) return str8_empty();
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  ProcNtQueryInformationProcessFn *query =
      ntdll ? (ProcNtQueryInformationProcessFn *)(void *)GetProcAddress(ntdll, "NtQueryInformationProcess") : 0;
  if (!query) return str8_empty();
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return str8_empty();
  String8 result = str8_empty();
  u8 basic[48] = {};
  ULONG got = 0;
  if (query(process, 0 /* ProcessBasicInformation */, basic, sizeof(basic), &got) == 0) {
    u64 peb = 0, params = 0;
    memcpy(&peb, basic + 8, 8);
    struct { u16 length; u16 maximum; u32 pad; u64 buffer; } path = {};
    SIZE_T read = 0;
    if (peb && ReadProcessMemory(process, (void *)(peb + 0x20), &params, 8, &read) && params &&
        ReadProcessMemory(process, (void *)(params + 0x38), &path, 16, &read) && path.length && path.buffer) {
      WCHAR text[260] = {};
      u32 bytes = min_of((u32)path.length, 518u);
      if (ReadProcessMemory(process, (void *)path.buffer, text, bytes, &read)) {
        u32 units = bytes / 2;
        if (units > 3 && (text[units - 1] == '\\' || text[units - 1] == '/')) units -= 1;
        char utf8[520];
        int n = WideCharToMultiByte(CP_UTF8, 0, text, (int)units, utf8, 519, 0, 0);
        if (n > 0) result = str8_copy(arena, str8((u8 *)utf8, (u64)n));
      }
    }
  }
  CloseHandle(process);
  return result;
}
