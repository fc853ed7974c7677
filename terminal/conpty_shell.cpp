/*
 * Scans command lines and folder texts in place and writes results into buffers the caller owns,
 * with no allocation and no shared mutable state. conpty_wrap_exempt_w builds on
 * conpty_first_token_w, while conpty_start_failure_text repeats the same scan over UTF-8 bytes. A
 * folder text passes through conpty_cwd_strip_prefix first and conpty_cwd_decode_w second, with
 * environment expansion left to the caller in between. Output that does not fit is cut, and the
 * NUL stays inside the capacity.
 */
#include "terminal/conpty_shell.h"
#include "qor_core/base/base_format.h"

static u16 shell_lower(u16 c) { return (c >= 'A' && c <= 'Z') ? (u16)(c + 32) : c; }

static b32 shell_eq_ascii_nocase(const u16 *a, u64 length, const char *b) {
  u64 n = strlen(b);
  if (n != length) return 0;
  for (u64 i = 0; i < n; i += 1) {
    if (shell_lower(a[i]) != (u16)shell_lower((u16)(u8)b[i])) return 0;
  }
  return 1;
}

static b32 shell_starts_with_nocase(const u16 *a, u64 length, const char *b) {
  u64 n = strlen(b);
  if (n > length) return 0;
  return shell_eq_ascii_nocase(a, n, b);
}

// The result points into line and is not NUL-terminated, so it lives only as long as line does. A
// quoted token keeps its blanks: "C:\a b\x.exe" -v gives C:\a b\x.exe. Without a closing quote it
// runs to the end.
String16 conpty_first_token_w(const u16 *line, u64 length) {
  u64 i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t')) i += 1;
  b32 quoted = 0;
  if (i < length && line[i] == '"') { quoted = 1; i += 1; }
  u64 start = i;
  while (i < length && line[i] != 0) {
    if (quoted ? line[i] == '"' : (line[i] == ' ' || line[i] == '\t')) break;
    i += 1;
  }
  return String16{(u16 *)line + start, i - start};
}

u32 conpty_start_failure_text(String8 command, u32 error, char *out, u32 capacity) {
  if (!out || capacity == 0) return 0;
  u64 i = 0;
  while (i < command.size && (command.str[i] == ' ' || command.str[i] == '\t')) i += 1;
  b32 quoted = i < command.size && command.str[i] == '"';
  if (quoted) i += 1;
  u64 start = i;
  while (i < command.size && command.str[i] != 0 &&
         !(quoted ? command.str[i] == '"' : (command.str[i] == ' ' || command.str[i] == '\t'))) {
    i += 1;
  }
  u64 n = i - start;
  // Cut at a character's first byte so the name stays valid UTF-8.
  if (n > 120) for (n = 120; n > 0 && (command.str[start + n] & 0xC0) == 0x80; n -= 1) {}
  // 2: ERROR_FILE_NOT_FOUND, 3: ERROR_PATH_NOT_FOUND.
  b32 missing = (error == 2 || error == 3) && n > 0;
  int w = missing ? fmt_snprintf(out, (int)capacity, "%.*s not found; CreateProcess failed", (int)n, command.str + start)
                  : fmt_snprintf(out, (int)capacity, "CreateProcess failed");
  // The formatter's result is clamped to capacity - 1, the most text that fits beside the NUL.
  return w < 0 ? 0 : min_of((u32)w, capacity - 1);
}

// Matching starts at the first character of the program, so a name behind a folder path gives
// ConptyShellKind_None.
ConptyShellKind conpty_shell_kind_w(const u16 *line, u64 length) {
  u64 i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t')) i += 1;
  b32 quoted = 0;
  if (i < length && line[i] == '"') { quoted = 1; i += 1; }
  const u16 *s = line + i;
  u64 n = length - i;
  struct Name { const char *name; ConptyShellKind kind; };
  static const Name names[] = {
    {"pwsh.exe", ConptyShellKind_Pwsh}, {"pwsh", ConptyShellKind_Pwsh},
    {"wsl.exe", ConptyShellKind_Wsl}, {"wsl", ConptyShellKind_Wsl},
    {"powershell.exe", ConptyShellKind_WindowsPowerShell},
    {"cmd.exe", ConptyShellKind_Cmd},
  };
  for (const Name &entry : names) {
    u64 k = strlen(entry.name);
    if (!shell_starts_with_nocase(s, n, entry.name)) continue;
    // k == n is tested first so that s[k] is never read past the end. The check also rejects
    // longer names: for "pwsh.exe" the entry "pwsh" fails on the '.'.
    if (k == n || s[k] == 0 || s[k] == ' ' || (quoted && s[k] == '"')) return entry.kind;
  }
  return ConptyShellKind_None;
}

b32 conpty_wrap_exempt_w(const u16 *line, u64 length) {
  String16 token = conpty_first_token_w(line, length);
  u64 n = token.size;
  // "nu.exe" has 6 units and becomes "nu"; a bare ".exe" keeps its 4.
  if (n > 4 && shell_eq_ascii_nocase(token.str + n - 4, 4, ".exe")) n -= 4;
  static const char *names[] = {"pwsh", "powershell", "cmd", "nu", "fish", "wsl"};
  for (const char *name : names) {
    if (shell_eq_ascii_nocase(token.str, n, name)) return 1;
  }
  return 0;
}

u32 conpty_wrap_command_w(const u16 *line, u64 length, b32 use_pwsh, u16 *out, u32 capacity) {
  if (capacity == 0) return 0;
  const char *head = use_pwsh ? "pwsh.exe -NoLogo -NoExit -Command \"" : "powershell.exe -NoExit -Command \"";
  u32 n = 0;
  for (const char *p = head; *p && n + 1 < capacity; p += 1) out[n++] = (u16)(u8)*p;
  // The escaped copy is limited to 2,047 units; the whole line to the buffer.
  u32 copied = 0;
  for (u64 i = 0; i < length && line[i] != 0; i += 1) {
    u32 need = line[i] == '"' ? 2 : 1;
    // Room for the closing quote and the NUL is held back, and an escaped quote counts as 2, so a
    // cut never separates a backslash from its quote.
    if (copied + need > 2047 || n + need + 2 > capacity) break;
    if (line[i] == '"') out[n++] = '\\';
    out[n++] = line[i];
    copied += need;
  }
  if (n + 1 < capacity) out[n++] = '"';
  out[n] = 0;
  return n;
}

// Needs a capacity of at least 1. On a return of 0, out is left unwritten and the length is 0.
b32 conpty_cwd_strip_prefix(String8 text, u8 *out, u32 capacity, u32 *out_length) {
  *out_length = 0;
  u64 i = 0;
  while (i < text.size && (text.str[i] == ' ' || text.str[i] == '\t')) i += 1;
  String8 rest = str8_skip(text, i);
  if (rest.size == 0 || rest.str[0] == '/' || rest.str[0] == '~') return 0;
  if (str8_matches(str8_prefix(rest, 7), str8_lit("file://"), StringMatchFlag_CaseInsensitive)) {
    rest = str8_skip(rest, 7);
    u64 slash = 0;
    while (slash < rest.size && rest.str[slash] != '/') slash += 1;
    if (slash >= rest.size) return 0;
    // "host/C:/x" becomes "C:/x"; with an empty host, "/C:/x" does too.
    rest = str8_skip(rest, slash + 1);      // host part dropped
    if (rest.size >= 3 && rest.str[0] == '/' && rest.str[2] == ':') rest = str8_skip(rest, 1);
    // OR with 32 folds ASCII capitals to small letters, so "C:" and "c:" both count as a drive.
    b32 drive = rest.size >= 2 && ((rest.str[0] | 32) >= 'a' && (rest.str[0] | 32) <= 'z') && rest.str[1] == ':';
    if (!drive) return 0;
  }
  u32 n = (u32)min_of(rest.size, (u64)capacity - 1);
  memcpy(out, rest.str, n);
  out[n] = 0;
  *out_length = n;
  return 1;
}

static int shell_hex(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

u32 conpty_cwd_decode_w(String8 expanded, u16 *out, u32 capacity) {
  if (capacity == 0) return 0;
  // Percent escapes name bytes of the UTF-8 text, not characters.
  u8 bytes[1040];
  u32 nb = 0;
  for (u64 i = 0; i < expanded.size && nb < sizeof(bytes); i += 1) {
    u8 c = expanded.str[i];
    // Both digits must lie inside the text, so a '%' at the end stays as it is. Decoded bytes are
    // not decoded again: "%2541" gives "%41".
    if (c == '%' && i + 2 < expanded.size && shell_hex(expanded.str[i + 1]) >= 0 && shell_hex(expanded.str[i + 2]) >= 0) {
      c = (u8)(shell_hex(expanded.str[i + 1]) * 16 + shell_hex(expanded.str[i + 2]));
      i += 2;
    }
    // Runs after decoding, so "%2F" also ends up as a backslash.
    bytes[nb++] = c == '/' ? '\\' : c;
  }
  u32 n = 0;
  for (u32 i = 0; i < nb && n + 1 < capacity && n < 259;) {
    UnicodeDecode d = utf8_decode_one(bytes + i, nb - i);
    i += d.advance;
    u32 cp = d.codepoint == 0xFFFFFFFFu ? '?' : d.codepoint;
    if (cp >= 0x10000) {
      // A surrogate pair is written whole or not at all. U+1F600 becomes 0xD83D, 0xDE00.
      if (n + 2 >= capacity || n + 2 > 259) break;
      cp -= 0x10000;
      out[n++] = (u16)(0xD800 + (cp >> 10));
      out[n++] = (u16)(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = (u16)cp;
    }
  }
  while (n > 3 && (out[n - 1] == '\\' || out[n - 1] == ' ' || out[n - 1] == '\t')) n -= 1;
  out[n] = 0;
  return n;
}
