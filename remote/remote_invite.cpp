// Invitation parsing. The error texts, all in English, are what the user sees
// after "failed to enroll invite: ".
#include <string.h>
#include "remote/remote_invite.h"

// Turns an invitation link into a record with host, port, token, pin and server id, and holds the
// hex and wiping helpers it shares with other code. The parser walks the text once from left to
// right, then looks up the query parameters by name. It builds a local record and copies it to the
// caller only after the last check, so a failure leaves the caller's record untouched and sets one
// error text.
static b32 remote_hex_digit(u8 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that already passed the digit check. The tests rely on ASCII order, digits
// before capitals before small letters: 'B' gives 66 - 65 + 10 = 11.
static u32 remote_hex_value(u8 c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

void remote_secure_zero(void *p, u64 n) {
  // Writes through a volatile pointer count as side effects, so they stay even when the memory is
  // never read again.
  volatile u8 *v = (volatile u8 *)p;
  for (u64 i = 0; i < n; i += 1) v[i] = 0;
}

b32 remote_is_hex64(const char *text, u64 length) {
  if (length != REMOTE_HEX64) return 0;
  for (u64 i = 0; i < length; i += 1) if (!remote_hex_digit((u8)text[i])) return 0;
  return 1;
}

b32 remote_host_name_valid(const char *text, u64 length) {
  if (!text || length < 1 || length > REMOTE_HOST_MAX) return 0;
  if (text[0] == '-' || text[length - 1] == '-') return 0;
  for (u64 i = 0; i < length; i += 1) {
    u8 c = (u8)text[i];
    b32 ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return 0;
  }
  return 1;
}

b32 remote_pin_from_hex(const char *hex, u8 out[32]) {
  if (!hex) return 0;
  // A shorter string stops here at its NUL, which is no hex digit, so nothing past its end is
  // read.
  for (u32 i = 0; i < REMOTE_HEX64; i += 1) if (!remote_hex_digit((u8)hex[i])) return 0;
  if (hex[REMOTE_HEX64] != 0) return 0;
  // The first digit is the high half: "a7" becomes 10 << 4 | 7 = 167.
  for (u32 i = 0; i < 32; i += 1) out[i] = (u8)(remote_hex_value((u8)hex[2 * i]) << 4 | remote_hex_value((u8)hex[2 * i + 1]));
  return 1;
}

void remote_hex_from_bytes(const u8 *bytes, u32 n, char *out) {
  static const char digits[] = "0123456789abcdef";
  for (u32 i = 0; i < n; i += 1) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

// The value of the first query parameter that begins with `key`.
static b32 remote_query_find(String8 query, const char *key, String8 *value) {
  // Callers pass the key with its '=', so "pin=" does not match a parameter such as "pinned=1".
  u64 key_size = strlen(key);
  u64 at = 0;
  while (at <= query.size) {
    u64 end = at;
    while (end < query.size && query.str[end] != '&') end += 1;
    String8 param = str8(query.str + at, end - at);
    if (param.size >= key_size && memcmp(param.str, key, key_size) == 0) {
      *value = str8_skip(param, key_size);
      return 1;
    }
    at = end + 1;
  }
  return 0;
}

b32 remote_invitation_parse(String8 text, RemoteInvitation *out, const char **error) {
  static const char scheme[] = "velto://";
  // Zeroed, and each text field is one byte longer than its longest value, so the plain memcpy
  // calls below leave terminated strings.
  RemoteInvitation inv = {};
  *error = 0;
  if (text.size <= 8 || memcmp(text.str, scheme, 8) != 0) {
    *error = "Invitation must start with velto://";
    return 0;
  }
  String8 rest = str8_skip(text, 8);
  // 1. Host, ended by ':' before any '/' or '?'.
  u64 h = 0;
  while (h < rest.size && rest.str[h] != ':' && rest.str[h] != '/' && rest.str[h] != '?') h += 1;
  if (h == rest.size || rest.str[h] != ':' || !remote_host_name_valid((const char *)rest.str, h)) {
    *error = "Invitation has no valid host";
    return 0;
  }
  memcpy(inv.host, rest.str, h);
  // 2. Port, up to the next '/'.
  u64 p0 = h + 1, p1 = p0;
  while (p1 < rest.size && rest.str[p1] != '/') p1 += 1;
  u32 port = 0;
  // Five digits at most keep the sum at 99999 or less, so it cannot wrap before the range check.
  b32 port_ok = p1 < rest.size && p1 - p0 >= 1 && p1 - p0 <= 5;
  for (u64 i = p0; port_ok && i < p1; i += 1) {
    if (rest.str[i] < '0' || rest.str[i] > '9') port_ok = 0;
    else port = port * 10 + (rest.str[i] - '0');
  }
  if (!port_ok || port < 1 || port > 65535) {
    *error = "Invitation has no valid port";
    return 0;
  }
  inv.port = (u16)port;
  // 3. Path.
  String8 path = str8_skip(rest, p1);
  static const char enroll[] = "/enroll?";
  if (path.size < 8 || memcmp(path.str, enroll, 8) != 0) {
    *error = "Invitation must target /enroll";
    return 0;
  }
  String8 query = str8_skip(path, 8);
  // 4-6. Parameters in any order; the first of each name counts.
  String8 v;
  if (!remote_query_find(query, "token=", &v) || !remote_is_hex64((const char *)v.str, v.size)) {
    *error = "Invitation token is invalid";
    return 0;
  }
  memcpy(inv.token, v.str, REMOTE_HEX64);
  if (!remote_query_find(query, "pin=", &v) || !remote_is_hex64((const char *)v.str, v.size)) {
    // The token is already in the local record from here on, so each later exit wipes it.
    remote_secure_zero(&inv, sizeof inv);
    *error = "Invitation SHA-256 pin is invalid";
    return 0;
  }
  memcpy(inv.pin, v.str, REMOTE_HEX64);
  if (!remote_query_find(query, "server_id=", &v)) {
    remote_secure_zero(&inv, sizeof inv);
    *error = "Server identity is missing";
    return 0;
  }
  u64 id = 0;
  b32 id_ok = v.size >= 1 && v.size <= 20;
  for (u64 i = 0; id_ok && i < v.size; i += 1) {
    u8 c = v.str[i];
    // Tests for overflow before multiplying. With id 1844674407370955161, a next digit 5 gives
    // exactly the largest u64 and passes, while 6 is refused.
    if (c < '0' || c > '9' || id > (~0ull - (c - '0')) / 10) id_ok = 0;
    else id = id * 10 + (c - '0');
  }
  if (!id_ok || id == 0) {
    remote_secure_zero(&inv, sizeof inv);
    *error = "Server identity is invalid";
    return 0;
  }
  inv.server_id = id;
  *out = inv;
  remote_secure_zero(&inv, sizeof inv);
  return 1;
}
