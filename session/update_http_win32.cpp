// The update document over HTTPS with WinHTTP: certificate checks are never relaxed, a
// redirect may not leave https, only status 200 counts and the body is read to its end,
// at most UPDATE_BODY_MAX bytes (a longer one fails the check). A failure writes
// one run-log line with its reason.
#include "session/update_checker.h"
#include <windows.h>
#include <winhttp.h>

// The run-log line with the step, and for the user what could not be done and why.
static void update_http_log_failure(UpdateFailure *failure, const char *step, const char *what) {
  DWORD error = GetLastError();
  log_printf("[update] no version document: %s failed (error %lu)\n", step, (unsigned long)error);
  String8 meaning = update_error_meaning((u32)error);
  if (meaning.size) update_failure_set(failure, "%s: %.*s (error %lu)", what, str8_varg(meaning), (unsigned long)error);
  else update_failure_set(failure, "%s (error %lu)", what, (unsigned long)error);
}

String8 update_http_get(Arena *arena, const UpdateEndpoint *endpoint, UpdateFailure *failure) {
  String8 result = str8_empty();
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&arena, 1));
  String16 host = utf16_from_str8(scope.arena, str8((const u8 *)endpoint->host, endpoint->host_len));
  String16 path = utf16_from_str8(scope.arena, str8((const u8 *)endpoint->path, endpoint->path_len));
  HINTERNET session = WinHttpOpen(L"Velto-Client/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = 0, request = 0;
  u8 *body = 0;
  u64 body_size = 0;
  b32 ok = 0;
  if (!session) {
    update_http_log_failure(failure, "WinHttpOpen", "the HTTPS client could not start");
    goto done;
  }
  WinHttpSetTimeouts(session, 3000, 3000, 3000, 3000);
  {
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
  }
  connection = WinHttpConnect(session, (LPCWSTR)host.str, endpoint->port, 0);
  if (!connection) {
    update_http_log_failure(failure, "WinHttpConnect", "could not reach the update server");
    goto done;
  }
  request = WinHttpOpenRequest(connection, L"GET", (LPCWSTR)path.str, 0, WINHTTP_NO_REFERER,
                               WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!request) {
    update_http_log_failure(failure, "WinHttpOpenRequest", "could not reach the update server");
    goto done;
  }
  // The session's time-outs do not reach every request everywhere: set them on the request too.
  WinHttpSetTimeouts(request, 3000, 3000, 3000, 3000);
  {
    DWORD ms = 3000;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof(ms));
  }
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    update_http_log_failure(failure, "sending the request", "could not reach the update server");
    goto done;
  }
  if (!WinHttpReceiveResponse(request, 0)) {
    update_http_log_failure(failure, "receiving the response", "the update server did not answer");
    goto done;
  }
  {
    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      update_http_log_failure(failure, "reading the status", "the update server's answer could not be read");
      goto done;
    }
    if (status != 200) {
      log_printf("[update] no version document: the endpoint answered status %lu\n", (unsigned long)status);
      update_failure_set(failure, "the update server answered with status %lu", (unsigned long)status);
      goto done;
    }
  }
  // One byte past the limit tells a body that is too long from one that fits exactly.
  body = push_array_no_zero(scope.arena, u8, UPDATE_BODY_MAX + 1);
  for (;;) {
    DWORD got = 0;
    DWORD room = (DWORD)(UPDATE_BODY_MAX + 1 - body_size);
    if (room == 0) break;
    if (!WinHttpReadData(request, body + body_size, room, &got)) {
      update_http_log_failure(failure, "reading the body", "the update server's answer could not be read");
      goto done;
    }
    if (got == 0) break;
    body_size += got;
  }
  if (body_size > UPDATE_BODY_MAX) {
    log_printf("[update] no version document: it is longer than %u bytes\n", UPDATE_BODY_MAX);
    update_failure_set(failure, "the update server's answer is too long");
    goto done;
  }
  ok = body_size > 0;
  if (!ok) {
    log_printf("[update] no version document: the body is empty\n");
    update_failure_set(failure, "the update server's answer is empty");
  }
done:
  if (request) WinHttpCloseHandle(request);
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
  if (ok) {
    u8 *copy = push_array_no_zero(arena, u8, body_size + 1);
    memcpy(copy, body, body_size);
    copy[body_size] = 0;
    result = str8(copy, body_size);
  }
  arena_scope_end(scope);
  return result;
}
