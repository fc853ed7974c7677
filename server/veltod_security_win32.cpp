// Owner-only objects: a DACL that names the token's user SID alone, and the
// check that a pipe's client process runs as that user.
#include "server/veltod_server_win32.h"
#include <sddl.h>

// Ties the daemon's named objects and pipe clients to one Windows user. The init step reads the
// user SID from the daemon's own token, keeps it in the server and builds security attributes
// whose DACL grants full access to that SID. The client check reads the SID of the process behind
// a pipe in the same way and compares the two, so init must have succeeded before it runs.
static PSID veltod_process_user(HANDLE process, u8 *buffer, DWORD capacity) {
  HANDLE token = 0;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return 0;
  DWORD size = 0;
  BOOL ok = GetTokenInformation(token, TokenUser, buffer, capacity, &size);
  CloseHandle(token);
  return ok ? ((TOKEN_USER *)buffer)->User.Sid : 0;
}

b32 veltod_security_init(VeltodServer *server) {
  // Static because the SID kept in server->user_sid points into this buffer and must outlive the
  // call.
  static u8 user_buffer[256];
  PSID sid = veltod_process_user(GetCurrentProcess(), user_buffer, sizeof(user_buffer));
  if (!sid) return 0;
  WCHAR *sid_text = 0;
  if (!ConvertSidToStringSidW(sid, &sid_text)) return 0;
  WCHAR sddl[256];
  wsprintfW(sddl, L"D:P(A;;GA;;;%s)", sid_text);
  LocalFree(sid_text);
  PSECURITY_DESCRIPTOR descriptor = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, 0)) return 0;
  server->user_sid = sid;
  server->owner_only.nLength = sizeof(SECURITY_ATTRIBUTES);
  server->owner_only.lpSecurityDescriptor = descriptor;
  server->owner_only.bInheritHandle = FALSE;
  return 1;
}

b32 veltod_client_is_owner(VeltodServer *server, HANDLE pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(pipe, &pid) || !pid) {
    log_printf("[veltod] client refused: its process is unknown (%lu)\n", GetLastError());
    return 0;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    log_printf("[veltod] client refused: process %lu cannot be opened (%lu)\n", pid, GetLastError());
    return 0;
  }
  u8 buffer[256];
  PSID sid = veltod_process_user(process, buffer, sizeof(buffer));
  CloseHandle(process);
  // A token that cannot be read gives sid 0 and is refused like another user.
  b32 same = sid && EqualSid(sid, server->user_sid);
  if (!same) log_printf("[veltod] client refused: process %lu runs as another user\n", pid);
  return same;
}
