// Windows backend of the OS layer: memory, time, threads, synchronisation, files.
// Every user path is converted to UTF-16 and used with the wide APIs.
#include "qor_core/base/base_inc.h"
#include <windows.h>

// Implements the os_ functions on Win32 and hands kernel objects and locks back as OsHandle
// values, with zero for failure or nothing. Functions that take a path convert it on a scratch
// arena of the calling thread, so that thread needs its ThreadContext first; started threads get
// theirs in win32_thread_run. File writes meet in win32_write_file, and replacing moves in
// win32_move_replacing. Windows' last-error value serves as a second result, which is why several
// functions save it before cleaning up and put it back. The shared state is the clock frequency,
// the temporary-name counter and a per-thread flag for waiting.
static u64 win32_perf_frequency;

void *os_reserve(u64 size) { return VirtualAlloc(0, size, MEM_RESERVE, PAGE_READWRITE); }
// Windows can't reserve large pages and commit them later, so this does both at once. The size
// must be a multiple of the large-page size, and the process needs the lock-memory privilege
// enabled; otherwise the result is null.
void *os_reserve_large(u64 size) {
  return VirtualAlloc(0, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}
void win32_commit_register_hook(void *ptr, u64 size) __attribute__((weak));
b32 os_commit_pages(void *ptr, u64 size) {
  b32 ok = VirtualAlloc(ptr, size, MEM_COMMIT, PAGE_READWRITE) != 0;
  // The hook is a weak symbol: its address is null when no definition is linked in, hence the test
  // before the call.
  if (ok && win32_commit_register_hook) win32_commit_register_hook(ptr, size);
  return ok;
}
// MEM_RELEASE demands a size of zero and the base address that the reservation returned. It frees
// the whole reservation, so part of one can't be given back here.
void os_release(void *ptr, u64 size) { VirtualFree(ptr, 0, MEM_RELEASE); }
u64 os_page_size(void) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
u64 os_large_page_size(void) {
  u64 size = GetLargePageMinimum();
  // GetLargePageMinimum gives 0 where large pages are unsupported; the fallback keeps the result
  // usable as a size to round by.
  return size ? size : MB(2);
}
void os_exit_failure(void) { ExitProcess(1); }
void os_print_error(String8 text) {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  b32 opened = 0;
  // A GUI process usually starts without a standard error handle, so the text goes to the console
  // of the process that launched it, if there is one.
  if ((!h || h == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    h = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    opened = h != INVALID_HANDLE_VALUE;
  }
  if (!h || h == INVALID_HANDLE_VALUE) return;
  for (u64 done = 0; done < text.size;) {
    DWORD wrote = 0;
    // Stopping on a write of zero bytes keeps the loop from spinning for good when the handle
    // takes nothing more.
    if (!WriteFile(h, text.str + done, (DWORD)min_of(text.size - done, (u64)65536), &wrote, 0) || !wrote) break;
    done += wrote;
  }
  // A handle from GetStdHandle belongs to the process and stays open; the one opened here is
  // closed.
  if (opened) CloseHandle(h);
}

u64 os_now_us(void) {
  if (!win32_perf_frequency) {
    LARGE_INTEGER f;
    // The fallback of 1 keeps the divisions below from dividing by zero.
    win32_perf_frequency = QueryPerformanceFrequency(&f) && f.QuadPart ? (u64)f.QuadPart : 1;
  }
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  u64 counter = (u64)c.QuadPart, freq = win32_perf_frequency;
  // Whole seconds and the remainder are scaled apart, because counter * 1000000 would overflow 64
  // bits after about 21 days at 10 MHz. With freq 10000000 and counter 25000003: 2 * 1000000 +
  // 5000003 * 1000000 / 10000000 = 2500000.
  return (counter / freq) * 1000000ull + (counter % freq) * 1000000ull / freq;
}
void os_sleep_ms(u32 ms) { Sleep(ms); }

enum : u32 { WIN32_THREAD_START_NAME = 64 };
// Carries a thread's entry from the launching thread to the new one. It lives on the process heap
// because it outlasts the launcher's call; win32_thread_run frees it, or the launcher does when no
// thread could be started.
struct Win32ThreadStart {
  OsThreadFunction *fn;
  void *param;
  char name[WIN32_THREAD_START_NAME];
};

static Win32ThreadStart *win32_thread_start_new(const char *name, OsThreadFunction *fn, void *param) {
  Win32ThreadStart *start = (Win32ThreadStart *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Win32ThreadStart));
  if (!start) return 0;
  start->fn = fn;
  start->param = param;
  if (name) {
    // At most 63 bytes are copied, so the zeroed last byte ends the name: a 70-byte name loses its
    // last 7.
    u64 n = min_of((u64)strlen(name), (u64)WIN32_THREAD_START_NAME - 1);
    memcpy(start->name, name, n);
  }
  return start;
}

// Runs the entry between the creation and the release of its ThreadContext. A
// thread (or pool thread) that has one already keeps it, and gets it back after.
static void win32_thread_run(Win32ThreadStart *p) {
  Win32ThreadStart start = *p;
  // Freed before the entry runs, so a long-running thread doesn't hold the block and an entry that
  // ends its own thread doesn't leak it.
  HeapFree(GetProcessHeap(), 0, p);
  ThreadContext *outer = tctx_get();
  ThreadContext *tctx = tctx_create();
  tctx_set(tctx);
  if (start.name[0]) os_thread_set_name(str8_cstring(start.name));
  start.fn(start.param);
  tctx_destroy(tctx);
  tctx_set(outer);
}

// One signature serves both CreateThread and QueueUserWorkItem. The exit code is 0 whatever the
// entry did, so results must travel through its param.
static DWORD WINAPI win32_thread_main(void *p) {
  win32_thread_run((Win32ThreadStart *)p);
  return 0;
}

// The caller owns the returned handle and gives it up through a successful os_thread_join or
// through os_thread_detach. A stack_reserve of 0 takes the executable's default; other values set
// the reserved size, not the committed one.
OsHandle os_thread_launch(const char *name, OsThreadFunction *fn, void *param, u64 stack_reserve) {
  Win32ThreadStart *start = win32_thread_start_new(name, fn, param);
  if (!start) return OsHandle{0};
  // Once this succeeds, `start` belongs to the new thread and may already be freed.
  HANDLE h = CreateThread(0, (SIZE_T)stack_reserve, win32_thread_main, start, stack_reserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, 0);
  if (!h) {
    DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, start);
    SetLastError(error);   // the caller may tell why
    return OsHandle{0};
  }
  return OsHandle{(u64)h};
}

// Runs fn on a system pool thread. There is no handle to join, so a caller that needs to know when
// the work ends must have fn signal it. A result of 0 means fn will not run, and param is still
// the caller's.
b32 os_work_submit(OsThreadFunction *fn, void *param) {
  Win32ThreadStart *start = win32_thread_start_new(0, fn, param);
  if (!start) return 0;
  if (QueueUserWorkItem(win32_thread_main, start, WT_EXECUTEDEFAULT)) return 1;
  DWORD error = GetLastError();
  HeapFree(GetProcessHeap(), 0, start);
  SetLastError(error);
  return 0;
}
// Success closes the handle, which must not be used again. After a timeout it stays open and the
// join may be repeated; a timeout of 0 just polls.
b32 os_thread_join(OsHandle thread, u64 timeout_ms) {
  if (!thread.v) return 0;
  // Without the limit, the cast would cut 0x100000000 to 0 and turn a very long wait into none.
  DWORD wait = timeout_ms >= 0xFFFFFFFFull ? INFINITE : (DWORD)timeout_ms;
  if (WaitForSingleObject((HANDLE)thread.v, wait) != WAIT_OBJECT_0) return 0;
  CloseHandle((HANDLE)thread.v);
  return 1;
}
void os_thread_detach(OsHandle thread) {
  if (thread.v) CloseHandle((HANDLE)thread.v);
}
u32 os_thread_id(void) { return GetCurrentThreadId(); }
u32 os_process_id(void) { return GetCurrentProcessId(); }

// The lock's address is the handle, and a slim lock must not move while in use, so it gets its own
// heap block.
OsHandle os_mutex_alloc(void) {
  SRWLOCK *lock = (SRWLOCK *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SRWLOCK));
  InitializeSRWLock(lock);
  return OsHandle{(u64)lock};
}
void os_mutex_release(OsHandle m) {
  if (m.v) HeapFree(GetProcessHeap(), 0, (void *)m.v);
}
// Slim locks are not recursive: a thread that takes one it already holds waits for itself forever.
// The thread that took the lock must also drop it.
void os_mutex_take(OsHandle m) { AcquireSRWLockExclusive((SRWLOCK *)m.v); }
void os_mutex_drop(OsHandle m) { ReleaseSRWLockExclusive((SRWLOCK *)m.v); }

// Starts unsignalled. With manual_reset it stays signalled until os_event_reset; without it, each
// signal lets one waiter through and clears itself.
OsHandle os_event_alloc(b32 manual_reset) { return OsHandle{(u64)CreateEventW(0, manual_reset, FALSE, 0)}; }
void os_event_release(OsHandle e) {
  if (e.v) CloseHandle((HANDLE)e.v);
}
void os_event_signal(OsHandle e) { SetEvent((HANDLE)e.v); }
void os_event_reset(OsHandle e) { ResetEvent((HANDLE)e.v); }
b32 os_event_wait(OsHandle e, u32 timeout_ms) {
  return WaitForSingleObject((HANDLE)e.v, timeout_ms == 0xFFFFFFFFu ? INFINITE : timeout_ms) == WAIT_OBJECT_0;
}
// Returns the index of a signalled event, the lowest if several are, or -1 on timeout or failure.
// Windows waits on at most 64 handles at once, so events past that count are not watched.
int os_event_wait_any(OsHandle *events, u32 count, u32 timeout_ms) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
  if (count > MAXIMUM_WAIT_OBJECTS) count = MAXIMUM_WAIT_OBJECTS;
  for (u32 i = 0; i < count; i += 1) handles[i] = (HANDLE)events[i].v;
  DWORD r = WaitForMultipleObjects(count, handles, FALSE, timeout_ms == 0xFFFFFFFFu ? INFINITE : timeout_ms);
  return r < WAIT_OBJECT_0 + count ? (int)(r - WAIT_OBJECT_0) : -1;
}

PackedTime packed_time_make(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second, u32 ms) {
  // Mixed-radix packing, so comparing two values compares the times. Days count from 1 yet still
  // sort: for 2024, January 31 gives day number 752959 and February 1 gives 752960. The factor 61
  // leaves room for a leap second. Differences between values are not durations.
  return ((((((u64)year * 12 + (month - 1)) * 31 + day) * 24 + hour) * 60 + minute) * 61 + second) * 1000 + ms;
}
static PackedTime win32_packed_time(FILETIME ft) {
  SYSTEMTIME st;
  // Zero stands for a time that can't be converted. The fields are in UTC, as file times are.
  if (!FileTimeToSystemTime(&ft, &st)) return 0;
  return packed_time_make(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

PathProperties os_path_properties(String8 path) {
  // Stays all zero when nothing is found. An empty ordinary file also has size 0 and no flags, but
  // its times are set.
  PathProperties props = {};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((WCHAR *)wide.str, &data);
  if (find != INVALID_HANDLE_VALUE) {
    props.size = ((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    props.modified = win32_packed_time(data.ftLastWriteTime);
    props.created = win32_packed_time(data.ftCreationTime);
    props.flags = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? (u32)PathFlag_Directory : 0u;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) props.flags |= PathFlag_ReadOnly;
    FindClose(find);
  } else if (path.size == 2 && path.str[1] == ':') {
    // A bare drive name: report it as a folder when the system lists that drive.
    WCHAR drives[512];
    DWORD n = GetLogicalDriveStringsW(array_count(drives) - 1, drives);
    // The list is a run of terminated strings closed by an empty one. "C:\" has 3 characters, so
    // the next entry starts 4 further on.
    for (DWORD i = 0; i < n && drives[i]; i += (DWORD)wcslen(drives + i) + 1) {
      WCHAR a = drives[i], b = (WCHAR)path.str[0];
      if (a >= 'a' && a <= 'z') a -= 32;
      if (b >= 'a' && b <= 'z') b -= 32;
      if (a == b && drives[i + 1] == ':') props.flags = PathFlag_Directory;
    }
  }
  arena_scope_end(scope);
  return props;
}

static b32 win32_is_directory(const WCHAR *path) {
  DWORD attrs = GetFileAttributesW(path);
  // The failure value has all bits set, so the directory bit alone would make a missing path look
  // like a folder.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates every missing folder of `path` (UTF-8). An over-long path fails as a
// whole: it is never cut to a shorter folder that is then reported as made.
b32 os_make_directory_tree(const char *path) {
  if (!path || !path[0]) return 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, str8_cstring(path));
  b32 ok = 0;
  if (wide.size < 32000) {
    WCHAR *w = (WCHAR *)wide.str;
    if (win32_is_directory(w)) {
      ok = 1;
    } else {
      // Ends the string at each separator in turn to create that prefix, then restores it. For
      // C:\a\b, "C:" is skipped, "C:\a" is made here and the full path below. Failures are ignored
      // because prefixes often exist already; the last step decides.
      for (u64 i = 1; i < wide.size; i += 1) {
        if (w[i] == '/' || w[i] == '\\') {
          WCHAR saved = w[i];
          w[i] = 0;
          if (!(i == 2 && w[1] == ':')) CreateDirectoryW(w, 0);
          w[i] = saved;
        }
      }
      ok = CreateDirectoryW(w, 0) || GetLastError() == ERROR_ALREADY_EXISTS;
      // A plain file of that name also reports ERROR_ALREADY_EXISTS, so the result is checked to
      // be a folder.
      if (ok) ok = win32_is_directory(w);
    }
  }
  arena_scope_end(scope);
  return ok;
}

// Cuts at the last separator: "C:/a/b.txt" makes "C:/a". A bare name or a file directly under a
// leading separator needs nothing. Failure isn't reported here; it shows when the file is written.
void os_make_parent_directories(const char *path) {
  if (!path) return;
  const char *cut = 0;
  for (const char *p = path; *p; p += 1) {
    if (*p == '/' || *p == '\\') cut = p;
  }
  if (!cut || cut == path) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 parent = str8_copy(scope.arena, str8((const u8 *)path, (u64)(cut - path)));
  os_make_directory_tree((const char *)parent.str);
  arena_scope_end(scope);
}

static String8 win32_read_file(Arena *arena, String8 path, u64 max_bytes) {
  // The result goes into `arena`, so the scratch arena must be a different one, or ending its
  // scope would discard the result.
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String16 wide = utf16_from_str8(scope.arena, path);
  // Full sharing lets other processes go on writing, renaming or deleting the file while it is
  // read.
  HANDLE f = CreateFileW((WCHAR *)wide.str, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  DWORD error = f == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  arena_scope_end(scope);
  String8 result = str8_empty();
  LARGE_INTEGER size;
  if (f != INVALID_HANDLE_VALUE && GetFileSizeEx(f, &size) && size.QuadPart > 0) {
    u64 want = min_of((u64)size.QuadPart, max_bytes);
    // Keeps each length within the DWORD that ReadFile takes. A larger request returns an empty
    // string with error 0, just as an empty file does.
    if (want < GB(2)) {
      u8 *data = push_array_no_zero(arena, u8, want + 1);
      u64 got = 0;
      while (got < want) {
        DWORD chunk = 0;
        if (!ReadFile(f, data + got, (DWORD)(want - got), &chunk, 0)) error = GetLastError();   // a locked range
        // A zero-byte read means the file shrank after its size was taken. Bytes read before an
        // error are still returned, so a caller that needs the whole file must check the last
        // error too.
        if (error || chunk == 0) break;
        got += chunk;
      }
      // The extra byte ends the text for C-string use and isn't counted in the size.
      data[got] = 0;
      result = str8(data, got);
    }
  }
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  SetLastError(error);   // the caller tells a held file from a damaged one by it
  return result;
}

String8 os_file_read_all(Arena *arena, String8 path) { return win32_read_file(arena, path, (u64)-1); }
String8 os_file_read_at_most(Arena *arena, String8 path, u64 max_bytes) { return win32_read_file(arena, path, max_bytes); }

// How long a replacing move refused for a moment is tried again: by the clock,
// since on a busy machine the holder (another writer between its own move and
// its close, a reader) may not run again for tens of milliseconds.
enum : u32 { WIN32_MOVE_PATIENCE_MS = 1000 };

// Writes the whole of `data`; with `check`, also flushes it to the disk and
// checks the file's size before closing.

static b32 win32_write_file(const WCHAR *path, String8 data, b32 check) {
  // No sharing, so others can't open a half-written file. CREATE_ALWAYS empties an existing file
  // at once: a later failure has already lost the old contents.
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return 0;
  b32 ok = 1;
  u64 done = 0;
  while (ok && done < data.size) {
    DWORD chunk = 0;
    DWORD want = (DWORD)min_of(data.size - done, (u64)MB(64));
    // A short write counts as failure. Data of 150 MB goes out as 64, 64 and 22 MB.
    ok = WriteFile(f, data.str + done, want, &chunk, 0) && chunk == want;
    done += chunk;
  }
  if (ok && check) {
    LARGE_INTEGER size;
    ok = FlushFileBuffers(f) && GetFileSizeEx(f, &size) && (u64)size.QuadPart == data.size;
  }
  CloseHandle(f);
  return ok;
}

// Overwrites in place without flushing; os_file_write_replace is the one that keeps the old file
// when writing fails.
b32 os_file_write_all(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  b32 ok = win32_write_file((WCHAR *)wide.str, data, 0);
  arena_scope_end(scope);
  return ok;
}

static volatile LONG win32_replace_counter;

// Cleared on a thread that must never wait (os_file_patience_set).
static thread_local b32 win32_move_may_wait = 1;

// Applies to the calling thread alone. With 0, os_file_write_replace and os_file_move give up at
// the first refusal instead of retrying.
void os_file_patience_set(b32 may_wait) { win32_move_may_wait = may_wait; }

OsFileRefusal os_file_refusal(u32 error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return OsFileRefusal_Held;
  if (error == ERROR_ACCESS_DENIED) return OsFileRefusal_Denied;
  return OsFileRefusal_None;
}

// Replacing a file fails for a moment while another process reads it or moves
// its own file over it; such a move is tried again for up to a second, where
// the thread may wait.
static b32 win32_move_replacing(const WCHAR *from, const WCHAR *to) {
  ULONGLONG start = GetTickCount64();
  for (u32 attempt = 0;; attempt += 1) {
    // Write-through returns once the move has reached the disk. Copying isn't allowed, so a file
    // can't be moved to another volume.
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    DWORD error = GetLastError();
    b32 busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    // A folder or a read-only file in the way refuses the same: that is no holder to wait out.
    DWORD in_way = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(to) : INVALID_FILE_ATTRIBUTES;
    if (in_way != INVALID_FILE_ATTRIBUTES && (in_way & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) busy = 0;
    if (!busy || !win32_move_may_wait || GetTickCount64() - start >= WIN32_MOVE_PATIENCE_MS) {
      SetLastError(error);
      return 0;
    }
    // The first four retries merely yield the processor, for holders that finish almost at once;
    // later ones sleep so that the wait doesn't burn a core.
    Sleep(attempt < 4 ? 0 : 1);
  }
}

String8 os_file_temp_path(Arena *arena, String8 path) {
  // The atomic count separates threads and the process id separates processes: "a.txt" in process
  // 1234 first becomes "a.txt.1234-1.tmp". Staying in the same folder keeps the later move on one
  // volume.
  u32 n = (u32)InterlockedIncrement(&win32_replace_counter);
  return str8_printf(arena, "%.*s.%lu-%u.tmp", str8_varg(path), (unsigned long)GetCurrentProcessId(), n);
}

b32 os_file_write_replace(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  String16 tmp = utf16_from_str8(scope.arena, os_file_temp_path(scope.arena, path));
  // The data is complete and flushed before the move, so `path` keeps its old contents if any
  // earlier step fails.
  b32 ok = win32_write_file((WCHAR *)tmp.str, data, 1) && win32_move_replacing((WCHAR *)tmp.str, (WCHAR *)wide.str);
  if (!ok) {
    DWORD error = GetLastError();   // the caller names this cause, not the clean-up's
    DeleteFileW((WCHAR *)tmp.str);
    SetLastError(error);
  }
  arena_scope_end(scope);
  return ok;
}

b32 os_file_move(String8 from, String8 to) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wfrom = utf16_from_str8(scope.arena, from);
  String16 wto = utf16_from_str8(scope.arena, to);
  b32 ok = win32_move_replacing((WCHAR *)wfrom.str, (WCHAR *)wto.str);
  arena_scope_end(scope);
  return ok;
}

b32 os_file_delete(String8 path) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  b32 ok = DeleteFileW((WCHAR *)wide.str);
  arena_scope_end(scope);
  return ok;
}

// Flushed and size-checked, but written in place: unlike os_file_write_replace, a failure can
// leave the target cut short.
b32 os_file_write_flushed(String8 path, String8 data) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  b32 ok = win32_write_file((WCHAR *)wide.str, data, 1);
  arena_scope_end(scope);
  return ok;
}

b32 os_file_copy(String8 src, String8 dst) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 from = utf16_from_str8(scope.arena, src);
  String16 to = utf16_from_str8(scope.arena, dst);
  // FALSE lets the copy overwrite an existing target.
  b32 ok = CopyFileW((WCHAR *)from.str, (WCHAR *)to.str, FALSE);
  arena_scope_end(scope);
  return ok;
}

FILE *os_file_open(String8 path, const char *mode) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  String16 wide_mode = utf16_from_str8(scope.arena, str8_cstring(mode));
  // An empty path or mode gives null without reaching the runtime. The caller closes the file with
  // fclose.
  FILE *f = wide.size && wide_mode.size ? _wfopen((const wchar_t *)wide.str, (const wchar_t *)wide_mode.str) : 0;
  arena_scope_end(scope);
  return f;
}

// Returns bare names without the folder, in the order the file system lists them. A folder that
// can't be listed gives an empty chain, the same as one without files.
String8Chain os_folder_file_names(Arena *arena, String8 folder) {
  String8Chain names = {};
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String16 pattern = utf16_from_str8(scope.arena, str8_printf(scope.arena, "%.*s\\*", str8_varg(folder)));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((WCHAR *)pattern.str, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while, `continue` still evaluates the condition, so the search moves on. This also
      // drops "." and "..".
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      u64 n = 0;
      while (data.cFileName[n]) n += 1;
      str8_chain_append(arena, &names, str8_from_utf16(arena, String16{(u16 *)data.cFileName, n}));
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  arena_scope_end(scope);
  return names;
}

// Never blocks: zero means another thread or process holds the name, or the mutex couldn't be
// opened. Ownership belongs to the thread, so a second take on the owning thread succeeds too.
OsHandle os_named_mutex_try_take(String8 name) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, name);
  HANDLE m = CreateMutexW(0, TRUE, (WCHAR *)wide.str);
  // Read before the scope ends, since creation also succeeds for an existing mutex and only this
  // value tells the two apart.
  DWORD error = GetLastError();
  arena_scope_end(scope);
  if (!m) return OsHandle{0};
  if (error == ERROR_ALREADY_EXISTS) {
    // It exists: ours only when a wait takes it at once (abandoned by a dead owner counts).
    DWORD w = WaitForSingleObject(m, 0);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
      CloseHandle(m);
      return OsHandle{0};
    }
  }
  return OsHandle{(u64)m};
}

void os_named_mutex_release(OsHandle m) {
  if (!m.v) return;
  // Must run on the thread that took the mutex, as Windows refuses a release from any other.
  ReleaseMutex((HANDLE)m.v);
  CloseHandle((HANDLE)m.v);
}

String8 os_get_env(Arena *arena, const char *name) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String16 wname = utf16_from_str8(scope.arena, str8_cstring(name));
  String8 result = str8_empty();
  DWORD n = GetEnvironmentVariableW((WCHAR *)wname.str, 0, 0);
  if (n > 0) {
    WCHAR *buf = push_array(scope.arena, WCHAR, n + 1);
    DWORD got = GetEnvironmentVariableW((WCHAR *)wname.str, buf, n + 1);
    // The sizing call counts the terminator and the second doesn't: "abc" gives n = 4, then got =
    // 3. If the value outgrew the buffer in between, got is the larger size needed and the result
    // stays empty.
    if (got > 0 && got <= n) result = str8_from_utf16(arena, String16{(u16 *)buf, got});
  }
  arena_scope_end(scope);
  return result;
}

String8 os_current_directory(Arena *arena) {
  WCHAR buf[4096];
  DWORD n = GetCurrentDirectoryW(array_count(buf), buf);
  // For a path too long for the buffer, n is the size needed and buf isn't usable.
  if (n == 0 || n >= array_count(buf)) return str8_empty();
  return str8_from_utf16(arena, String16{(u16 *)buf, n});
}

// The value is per thread and later system calls may overwrite it, so read it straight after the
// failure.
u32 os_last_error(void) { return (u32)GetLastError(); }

String8 os_error_text(Arena *arena, u32 code) {
  WCHAR text[512];
  // No arguments are passed, so inserts such as %1 must be left as text rather than looked up.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, code, 0, text, 512, 0);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) n -= 1;
  // Reached for codes the system has no text for; the number is still shown.
  if (n == 0) return str8_printf(arena, "error %lu", (unsigned long)code);
  String8 words = str8_from_utf16(arena, String16{(u16 *)text, n});
  return str8_printf(arena, "%.*s (error %lu)", str8_varg(words), (unsigned long)code);
}
