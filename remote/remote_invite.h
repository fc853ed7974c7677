// Invitations ("velto://host:port/enroll?token=..&pin=..&server_id=..") and the
// small text checks shared by enrolment and the servers list.
#pragma once
#include "qor_core/base/base_string.h"

enum : u32 {
  REMOTE_HOST_MAX = 255,
  REMOTE_HEX64 = 64,
  REMOTE_INVITATION_MAX = 1024,
};

// A parsed invitation. The token is a secret: wipe it (remote_secure_zero)
// before the record is dropped.
struct RemoteInvitation {
  char host[REMOTE_HOST_MAX + 1];
  u16 port;
  u64 server_id;
  char token[REMOTE_HEX64 + 1];
  char pin[REMOTE_HEX64 + 1];
};

// 1 to 255 of A-Z a-z 0-9 '.' '-', not starting or ending with '-'.
b32 remote_host_name_valid(const char *text, u64 length);
// On failure *error points at the fixed text that names the first problem.
b32 remote_invitation_parse(String8 text, RemoteInvitation *out, const char **error);
// 64 hex digits (either case) and the terminating NUL.
b32 remote_pin_from_hex(const char *hex, u8 out[32]);
void remote_hex_from_bytes(const u8 *bytes, u32 n, char *out /* 2n + 1 */);
b32 remote_is_hex64(const char *text, u64 length);
// Clears memory in a way the compiler cannot drop.
void remote_secure_zero(void *p, u64 n);
