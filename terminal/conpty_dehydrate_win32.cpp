// ConptySession: suspending an idle pane's process tree and waking it again.
#include "terminal/conpty_session.h"
#include "terminal/proc_probe.h"

// Takes a process handle and returns an NTSTATUS, where a negative value means failure; the caller
// tests for `< 0`, not for nonzero.
typedef LONG NTAPI ConptyNtProcessFn(HANDLE process);

enum : u32 { CONPTY_TREE_MAX = 64 };

struct ConptyDehydrateBlock {
  HANDLE process;
  HANDLE worker;
  u32 root_pid;
  // The request, set by the session side, while `suspended` is what the last finished worker
  // reached. `conpty_dehydrate_poll` starts a worker whenever the two differ and none is running,
  // so requests may flip mid-run without being lost.
  volatile LONG wanted;
  LONG suspended;
  // Open handles of the processes suspended so far, the first `count` valid. A running worker owns
  // both fields; others touch them only after it has ended. Resuming goes through these handles,
  // never through ids, which could be reused.
  HANDLE handles[CONPTY_TREE_MAX];
  u32 count;
  ConptyNtProcessFn *suspend;
  ConptyNtProcessFn *resume;
};

static INIT_ONCE conpty_nt_once = INIT_ONCE_STATIC_INIT;
static ConptyNtProcessFn *conpty_nt_suspend, *conpty_nt_resume;

// Returns TRUE even when an export is missing, so the lookup and its log line happen once;
// `conpty_dehydrate` checks the pointers on each call instead.
static BOOL CALLBACK conpty_nt_lookup(PINIT_ONCE, PVOID, PVOID *) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll) {
    conpty_nt_suspend = (ConptyNtProcessFn *)(void *)GetProcAddress(ntdll, "NtSuspendProcess");
    conpty_nt_resume = (ConptyNtProcessFn *)(void *)GetProcAddress(ntdll, "NtResumeProcess");
  }
  if (!conpty_nt_suspend || !conpty_nt_resume) log_printf("[conpty] NtSuspendProcess/NtResumeProcess missing: idle panes stay running\n");
  return TRUE;
}

// Fills `out_ids` with the descendants first and the root last, so the root is the last to be
// suspended. One of the 64 slots is held back for it: at most 63 descendants are requested.
u32 conpty_tree_collect(u32 root_pid, u32 out_ids[64]) {
  if (root_pid == 0) return 0;
  ProcEntry *table = (ProcEntry *)HeapAlloc(GetProcessHeap(), 0, sizeof(ProcEntry) * PROC_TABLE_MAX);
  u32 count = table ? proc_table_read(table, PROC_TABLE_MAX) : 0;
  u32 n = proc_tree_descendants(table, count, root_pid, out_ids, CONPTY_TREE_MAX - 1);
  if (table) HeapFree(GetProcessHeap(), 0, table);
  out_ids[n++] = root_pid;
  return n;
}

// Setting `count` to 0 makes a second call do nothing, so a worker and a later release can both
// run it without resuming or closing a handle twice.
static void conpty_resume_all(ConptyDehydrateBlock *block) {
  for (u32 i = 0; i < block->count; i += 1) {
    block->resume(block->handles[i]);
    CloseHandle(block->handles[i]);
  }
  block->count = 0;
}

static u64 conpty_filetime_u64(FILETIME t) { return ((u64)t.dwHighDateTime << 32) | t.dwLowDateTime; }

static b32 conpty_root_alive(ConptyDehydrateBlock *block) {
  return WaitForSingleObject(block->process, 0) == WAIT_TIMEOUT;
}

// Runs one pass towards `wanted`, then exits. If the request changes too late for this pass to
// notice, `suspended` ends up different from it and the next poll launches another pass.
static void conpty_dehydrate_thread(void *param) {
  ConptyDehydrateBlock *block = (ConptyDehydrateBlock *)param;
  u64 start = trace_now_us();
  LONG result = 0;
  if (block->wanted) {
    // A nonzero `count` means the tree is already suspended, as when a wake was cancelled before
    // its worker looked. Suspends nest, so a second one would need a second resume.
    if (block->count == 0 && conpty_root_alive(block)) {
      FILETIME now_ft, root_created, a, b, c;
      // Taken before the process table is read, so any process created later than this is rejected
      // below, even if its id matches one in the list.
      GetSystemTimePreciseAsFileTime(&now_ft);
      u32 ids[CONPTY_TREE_MAX];
      u32 n = 0;
      if (GetProcessTimes(block->process, &root_created, &a, &b, &c) && GetProcessId(block->process) == block->root_pid) {
        n = conpty_tree_collect(block->root_pid, ids);
      }
      u64 now = conpty_filetime_u64(now_ft), root_time = conpty_filetime_u64(root_created);
      // Both conditions are checked again before each process, so a wake request or the root's
      // exit stops the pass early.
      for (u32 i = 0; i < n && block->wanted && conpty_root_alive(block); i += 1) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SUSPEND_RESUME | PROCESS_SET_QUOTA, FALSE, ids[i]);
        // `PROCESS_SET_QUOTA` serves only the working set trim. Without it the process can still
        // be suspended, and the trim simply fails.
        if (!h) h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SUSPEND_RESUME, FALSE, ids[i]);
        if (!h) continue;
        FILETIME created;
        // A process created before the root or after the snapshot reuses an old id.
        if (!GetProcessTimes(h, &created, &a, &b, &c) || conpty_filetime_u64(created) < root_time ||
            conpty_filetime_u64(created) > now || block->suspend(h) < 0) {
          CloseHandle(h);
          continue;
        }
        block->handles[block->count++] = h;
        // Passing -1 for both sizes empties the working set, which a suspended process will not
        // fault back in by running.
        SetProcessWorkingSetSize(h, (SIZE_T)-1, (SIZE_T)-1);
      }
    }
    result = 1;
    // A wake that arrived during the loop is honoured here, undoing whatever part of the tree was
    // suspended.
    if (!block->wanted) {
      conpty_resume_all(block);
      result = 0;
    }
  } else {
    conpty_resume_all(block);
  }
  // Set to 1 even if no process could be suspended, so that polling does not retry the same
  // request endlessly.
  block->suspended = result;
  trace_record(result ? "conpty.dehydrate_tree" : "conpty.rehydrate_tree", start, block->root_pid);
  conpty_wake_signal();
}

static b32 conpty_dehydrate_start_worker(ConptyDehydrateBlock *block) {
  if (block->worker) return 1;
  block->worker = (HANDLE)os_thread_launch("conpty_dehydrate", conpty_dehydrate_thread, block).v;
  return block->worker != 0;
}

static void conpty_block_free(ConptySession *session) {
  ConptyDehydrateBlock *block = session->dehydrate;
  session->dehydrate = 0;
  if (block->process) CloseHandle(block->process);
  HeapFree(GetProcessHeap(), 0, block);
}

// Reaps a finished worker without blocking, then compares request and result. Equal and awake
// frees the block, equal and asleep keeps it for the later resume, and a difference starts a new
// worker.
void conpty_dehydrate_poll(ConptySession *session) {
  if (!session || !session->dehydrate) return;
  ConptyDehydrateBlock *block = session->dehydrate;
  if (block->worker) {
    if (WaitForSingleObject(block->worker, 0) == WAIT_TIMEOUT) return;
    CloseHandle(block->worker);
    block->worker = 0;
  }
  LONG wanted = block->wanted ? 1 : 0;
  if (wanted == block->suspended) {
    if (!wanted) conpty_block_free(session);
    return;
  }
  conpty_dehydrate_start_worker(block);
}

// While the tree sleeps its output ring is empty: the ring's pages go back to
// the system (whatever they read when output reaches them again, nothing
// unread is lost). Under the output lock, which the reader appends under.
static void conpty_output_ring_trim(ConptySession *session) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  uintptr_t page = info.dwPageSize ? info.dwPageSize : 4096;
  // Rounds inwards to whole pages so that memory sharing a page with either end is untouched. With
  // 4096-byte pages and a ring at 0x10010, the range is 0x11000 to 0x50000, 63 pages.
  uintptr_t first = ((uintptr_t)session->output_ring + page - 1) & ~(page - 1);
  uintptr_t end = ((uintptr_t)session->output_ring + CONPTY_OUTPUT_RING_SIZE) & ~(page - 1);
  ConptyRing ring = {session->output_ring, CONPTY_OUTPUT_RING_SIZE, &session->output_write, &session->output_read_index};
  EnterCriticalSection(&session->output_lock);
  if (end > first && conpty_ring_used(ring) == 0) VirtualAlloc((void *)first, end - first, MEM_RESET, PAGE_READWRITE);
  LeaveCriticalSection(&session->output_lock);
}

b32 conpty_dehydrate(ConptySession *session) {
  if (!session || !session->process_id || !session->process || session->proxied || session->closing) return 0;
  conpty_dehydrate_poll(session);
  if (session->dehydrated) return 0;
  InitOnceExecuteOnce(&conpty_nt_once, conpty_nt_lookup, 0, 0);
  if (!conpty_nt_suspend || !conpty_nt_resume) return 0;
  u64 start = trace_now_us();
  if (!session->dehydrate) {
    ConptyDehydrateBlock *block = (ConptyDehydrateBlock *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ConptyDehydrateBlock));
    if (!block) return 0;
    if (!DuplicateHandle(GetCurrentProcess(), session->process, GetCurrentProcess(), &block->process, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      HeapFree(GetProcessHeap(), 0, block);
      return 0;
    }
    block->root_pid = session->process_id;
    block->suspend = conpty_nt_suspend;
    block->resume = conpty_nt_resume;
    session->dehydrate = block;
  }
  // Must come before the worker starts, since a worker that read 0 would take the resume branch.
  // If one is already running, the start below counts as success and a later poll settles any
  // difference.
  InterlockedExchange(&session->dehydrate->wanted, 1);
  if (!conpty_dehydrate_start_worker(session->dehydrate)) {
    InterlockedExchange(&session->dehydrate->wanted, 0);
    conpty_dehydrate_poll(session);
    return 0;
  }
  InterlockedExchange(&session->dehydrated, 1);
  conpty_output_ring_trim(session);
  trace_record("conpty.dehydrate_request", start, session->process_id);
  return 1;
}

// Returns whether the session was marked dehydrated. The resume itself runs on a worker, so the
// tree may still be asleep on return.
b32 conpty_rehydrate(ConptySession *session) {
  if (!session || session->proxied) return 0;
  LONG was = InterlockedExchange(&session->dehydrated, 0);
  if (session->dehydrate) InterlockedExchange(&session->dehydrate->wanted, 0);
  conpty_dehydrate_poll(session);
  if (was) trace_record("conpty.rehydrate_request", trace_now_us(), session->process_id);
  return was != 0;
}

// Close: wake the tree and drop the block for good.
void conpty_dehydrate_release(ConptySession *session) {
  ConptyDehydrateBlock *block = session->dehydrate;
  if (!block) return;
  // Clearing the request first makes a suspending worker stop early, which shortens the unbounded
  // wait below.
  InterlockedExchange(&block->wanted, 0);
  if (block->worker) {
    WaitForSingleObject(block->worker, INFINITE);
    CloseHandle(block->worker);
    block->worker = 0;
  }
  conpty_resume_all(block);
  InterlockedExchange(&session->dehydrated, 0);
  conpty_block_free(session);
}
