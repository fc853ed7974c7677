// Looks for a pane's program with the system's file query, off the UI thread:
// one query per folder and extension, and a folder of PATH on a slow share
// may take seconds to answer.
#include "server/spawn_program.h"
#include <windows.h>

static b32 spawn_query_file(void *user, String8 path) {
  (void)user;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  DWORD attributes = GetFileAttributesW((const WCHAR *)wide.str);
  arena_scope_end(scope);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static String8 spawn_env(Arena *arena, const WCHAR *name) {
  DWORD size = GetEnvironmentVariableW(name, 0, 0);
  if (!size) return str8_empty();
  WCHAR *value = push_array(arena, WCHAR, size + 1);
  DWORD n = GetEnvironmentVariableW(name, value, size + 1);
  if (!n || n > size) return str8_empty();
  return str8_from_utf16(arena, String16{(u16 *)value, n});
}

// A folder from a call that fills a buffer of MAX_PATH characters; empty on failure.
static String8 spawn_folder_of(Arena *arena, UINT (*get)(WCHAR *, UINT)) {
  WCHAR buffer[MAX_PATH];
  UINT n = get(buffer, MAX_PATH);
  if (!n || n >= MAX_PATH) return str8_empty();
  return str8_from_utf16(arena, String16{(u16 *)buffer, n});
}

static UINT spawn_system_folder(WCHAR *out, UINT n) { return GetSystemDirectoryW(out, n); }
static UINT spawn_windows_folder(WCHAR *out, UINT n) { return GetWindowsDirectoryW(out, n); }
static UINT spawn_current_folder(WCHAR *out, UINT n) { return GetCurrentDirectoryW(n, out); }

void spawn_lookup_environment(Arena *arena, SpawnLookup *lookup) {
  lookup->path = spawn_env(arena, L"PATH");
  lookup->pathext = spawn_env(arena, L"PATHEXT");
  WCHAR exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, exe, MAX_PATH);
  String8 exe_folder = str8_empty();
  if (n && n < MAX_PATH) {
    while (n && exe[n - 1] != L'\\' && exe[n - 1] != L'/') n -= 1;
    if (n) exe_folder = str8_from_utf16(arena, String16{(u16 *)exe, n - 1});
  }
  lookup->launch_cwd = spawn_folder_of(arena, spawn_current_folder);
  // CreateProcess's own order before PATH: the executable's folder, the current folder, the system folders.
  String8 system = spawn_folder_of(arena, spawn_system_folder);
  String8 windows = spawn_folder_of(arena, spawn_windows_folder);
  lookup->launch_folders = str8_printf(arena, "%.*s;%.*s;%.*s;%.*s\\System;%.*s", str8_varg(exe_folder),
                                       str8_varg(lookup->launch_cwd), str8_varg(system), str8_varg(windows), str8_varg(windows));
}

b32 spawn_program_find_now(const SpawnLookup *lookup) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 found = spawn_program_lookup(scope.arena, lookup, spawn_query_file, 0, 0);
  arena_scope_end(scope);
  return found;
}

// Two holds: the owner's and the worker's; the last one dropped frees it.
struct SpawnLookupJob {
  Arena *arena;                          // the copies the worker reads
  SpawnLookup lookup;
  HANDLE wake;                           // the owner's event, set when done (not owned)
  volatile LONG refs;
  volatile LONG done;
  volatile LONG found;
};

static void spawn_lookup_drop(SpawnLookupJob *job) {
  if (InterlockedDecrement(&job->refs) != 0) return;
  arena_destroy(job->arena);
  HeapFree(GetProcessHeap(), 0, job);
}

static void spawn_lookup_work(void *param) {
  SpawnLookupJob *job = (SpawnLookupJob *)param;
  LONG found = spawn_program_find_now(&job->lookup) ? 1 : 0;
  InterlockedExchange(&job->found, found);
  InterlockedExchange(&job->done, 1);
  if (job->wake) SetEvent(job->wake);
  spawn_lookup_drop(job);
}

SpawnLookupJob *spawn_lookup_start(const SpawnLookup *lookup, void *wake) {
  SpawnLookupJob *job = (SpawnLookupJob *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(SpawnLookupJob));
  if (!job) return 0;
  job->arena = arena_alloc();
  SpawnLookup *copy = &job->lookup;
  *copy = *lookup;
  copy->program = str8_copy(job->arena, lookup->program);
  copy->folder = str8_copy(job->arena, lookup->folder);
  copy->path = str8_copy(job->arena, lookup->path);
  copy->pathext = str8_copy(job->arena, lookup->pathext);
  copy->launch_folders = str8_copy(job->arena, lookup->launch_folders);
  copy->launch_cwd = str8_copy(job->arena, lookup->launch_cwd);
  job->wake = (HANDLE)wake;
  job->refs = 2;
  if (!os_work_submit(spawn_lookup_work, job)) {
    arena_destroy(job->arena);
    HeapFree(GetProcessHeap(), 0, job);
    return 0;
  }
  return job;
}

b32 spawn_lookup_done(SpawnLookupJob *job) { return job && InterlockedCompareExchange(&job->done, 0, 0) != 0; }

b32 spawn_lookup_found(SpawnLookupJob *job) { return job && InterlockedCompareExchange(&job->found, 0, 0) != 0; }

void spawn_lookup_release(SpawnLookupJob *job) {
  if (job) spawn_lookup_drop(job);
}
