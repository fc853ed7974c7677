// Small byte-text helpers shared by the workspace and the shell profiles:
// ASCII case-insensitive comparisons and searches, and the quoting of one
// argument for a Windows command line.
#pragma once
#include "qor_core/base/base_inc.h"

inline u8 text_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }
inline b32 text_is_blank(u8 c) { return c == ' ' || c == '\t'; }

inline b32 text_equal_nocase(String8 a, String8 b) {
  if (a.size != b.size) return 0;
  for (u64 i = 0; i < a.size; i += 1) {
    if (text_lower(a.str[i]) != text_lower(b.str[i])) return 0;
  }
  return 1;
}

// Position of the first occurrence of needle, or -1.
inline s64 text_find(String8 hay, String8 needle, b32 nocase) {
  if (needle.size == 0) return 0;
  if (needle.size > hay.size) return -1;
  for (u64 i = 0; i + needle.size <= hay.size; i += 1) {
    u64 k = 0;
    for (; k < needle.size; k += 1) {
      u8 a = hay.str[i + k], b = needle.str[k];
      if (nocase ? text_lower(a) != text_lower(b) : a != b) break;
    }
    if (k == needle.size) return (s64)i;
  }
  return -1;
}

inline b32 text_contains_nocase(String8 hay, const char *needle) { return text_find(hay, str8_cstring(needle), 1) >= 0; }
inline b32 text_starts_with_nocase(String8 s, const char *prefix) {
  String8 p = str8_cstring(prefix);
  return s.size >= p.size && text_equal_nocase(str8_prefix(s, p.size), p);
}

inline String8 text_trim_blanks(String8 s) {
  while (s.size && text_is_blank(s.str[0])) s = str8_skip(s, 1);
  while (s.size && text_is_blank(s.str[s.size - 1])) s.size -= 1;
  return s;
}

// Writes text as one argument in double quotes, as the Microsoft C runtime
// and CommandLineToArgvW read it back: a quotation mark becomes \" and the
// backslashes before a quotation mark (or before the closing one) are doubled.
// Stops before a character whose escaped form would not fit with the closing
// quote and NUL, so a cut never leaves a dangling backslash. Returns the length.
u64 cmdline_quote_arg(char *dst, u64 capacity, String8 text);
