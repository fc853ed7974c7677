// Resume lookups on Windows: the presence-lock test, the pane's process tree and
// its creation times, and today's local date.
#include "agents/resume.h"
#include "terminal/conpty_session.h"

b32 resume_file_held(String8 path) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 wide = utf16_from_str8(scope.arena, path);
  // Read-only, the file must exist, nothing shared: any other open handle makes it fail.
  HANDLE h = CreateFileW((WCHAR *)wide.str, GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  DWORD error = GetLastError();
  arena_scope_end(scope);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  return error == ERROR_SHARING_VIOLATION;
}

u32 resume_process_tree(u32 root_pid, u32 out_ids[RESUME_TREE_MAX]) {
  if (!root_pid) return 0;
  u32 ids[64];
  u32 n = conpty_tree_collect(root_pid, ids);
  u32 count = 0;
  out_ids[count++] = root_pid;
  for (u32 i = 0; i < n && count < RESUME_TREE_MAX; i += 1) {
    if (ids[i] != root_pid) out_ids[count++] = ids[i];
  }
  return count;
}

u64 resume_process_created_ms(u32 pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  FILETIME created, exited, kernel, user;
  b32 ok = GetProcessTimes(h, &created, &exited, &kernel, &user);
  CloseHandle(h);
  if (!ok) return 0;
  u64 t = ((u64)created.dwHighDateTime << 32) | created.dwLowDateTime;
  const u64 epoch = 116444736000000000ull;   // 1970-01-01 in 100-ns units since 1601
  return t > epoch ? (t - epoch) / 10000 : 0;
}

void resume_local_date(u32 *year, u32 *month, u32 *day) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  *year = st.wYear;
  *month = st.wMonth;
  *day = st.wDay;
}
