// Token extraction for the Ctrl hover.
#include "ui/preview_token.h"

// Grows a token outward from the hovered column until a delimiter stops it on each side, trims
// trailing punctuation, then splits off up to two numeric suffixes to find the jump line.
b32 preview_token_is_delimiter(char c) {
  switch (c) {
    case 0: case '\t': case ' ': case '"': case '\'': case '(': case ')': case ',': case ';': case '<': case '>':
    case '[': case ']': case '`': case '{': case '|': case '}':
      return 1;
    default:
      return 0;
  }
}

// Splits a trailing ":digits" at or after `min_colon`; returns the number
// (0 when there is no such suffix) and shortens *length.
static u32 split_number_suffix(const char *text, u32 *length, u32 *found) {
  *found = 0;
  u32 n = *length;
  u32 digits = 0;
  while (digits < n && text[n - 1 - digits] >= '0' && text[n - 1 - digits] <= '9') digits += 1;
  if (digits == 0 || digits == n) return 0;
  u32 colon = n - 1 - digits;
  // A colon at index 1 is not a suffix, so "C:12" stays whole like a drive prefix.
  if (text[colon] != ':' || colon == 1) return 0;
  u64 value = 0;
  for (u32 i = colon + 1; i < n; i += 1) {
    value = value * 10 + (u32)(text[i] - '0');
    // Clamping at each digit keeps a long run of digits from wrapping the 64-bit value.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  *length = colon;
  *found = 1;
  return (u32)value;
}

b32 preview_token_at(const char *row, u32 length, u32 column, char *out, u32 *jump_line) {
  out[0] = 0;
  *jump_line = 0;
  if (column >= length || preview_token_is_delimiter(row[column])) return 0;
  u32 start = column, end = column + 1;
  while (start > 0 && !preview_token_is_delimiter(row[start - 1])) start -= 1;
  while (end < length && !preview_token_is_delimiter(row[end])) end += 1;
  u32 n = end - start;
  if (n >= PREVIEW_TOKEN_CAPACITY) n = PREVIEW_TOKEN_CAPACITY - 1;
  const char *token = row + start;
  // "." and ".." are kept as paths; the trimming below would otherwise eat them. "..." is trimmed
  // to "..".
  b32 dots = (n == 1 && token[0] == '.') || (n == 2 && token[0] == '.' && token[1] == '.');
  while (!dots && n > 0 && (token[n - 1] == '.' || token[n - 1] == ',' || token[n - 1] == ';')) {
    n -= 1;
    dots = (n == 1 && token[0] == '.') || (n == 2 && token[0] == '.' && token[1] == '.');
  }
  // "file.c:12" jumps to line 12; "file.c:12:5" also names a column, which is dropped.
  u32 found = 0;
  u32 number = split_number_suffix(token, &n, &found);
  if (found) {
    u32 line_found = 0;
    u32 before = n;
    // For "file.c:12:5" the first split gave 5 and this one gives 12, which wins. For "file.c:12"
    // it finds nothing and 12 stays.
    u32 line = split_number_suffix(token, &before, &line_found);
    if (line_found) { n = before; number = line; }
    *jump_line = number ? number : 1;
  }
  if (n == 0) return 0;
  memcpy(out, token, n);
  out[n] = 0;
  return 1;
}
