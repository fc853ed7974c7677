// The marks of older screens: a short text file of snapshot names with the
// size and time each had when the save that could not replace it ended.
#include "session/session_files.h"
#include <stdio.h>

static const char older_marks_header[] = "velto older screens 1\n";

String8 older_marks_encode(Arena *arena, const OlderScreenMark *marks, u32 count) {
  String8Chain lines = {};
  str8_chain_append(arena, &lines, str8_cstring(older_marks_header));
  for (u32 i = 0; i < count && i < OLDER_MARKS_MAX; i += 1) {
    str8_chain_append(arena, &lines, str8_printf(arena, "snap_%u_%u.bin %llu %llu\n", marks[i].session_id, marks[i].pane_id,
                                                 (unsigned long long)marks[i].size, (unsigned long long)marks[i].modified));
  }
  return str8_chain_join(arena, &lines, 0);
}

// Takes the literal text off the front of *rest; 0 when it is not there.
static b32 marks_take(String8 *rest, const char *text) {
  String8 want = str8_cstring(text);
  if (rest->size < want.size || memcmp(rest->str, want.str, want.size) != 0) return 0;
  *rest = str8_skip(*rest, want.size);
  return 1;
}

// A decimal number without sign or leading zeros, at most max.
static b32 marks_take_number(String8 *rest, u64 max, u64 *out) {
  u64 n = 0, digits = 0;
  while (digits < rest->size && rest->str[digits] >= '0' && rest->str[digits] <= '9') {
    u64 d = rest->str[digits] - '0';
    if (n > (max - d) / 10) return 0;
    n = n * 10 + d;
    digits += 1;
  }
  if (!digits || (digits > 1 && rest->str[0] == '0')) return 0;
  *rest = str8_skip(*rest, digits);
  *out = n;
  return 1;
}

b32 older_marks_decode(Arena *arena, String8 file, OlderScreenMark **marks, u32 *count, const char **reason) {
  *marks = 0;
  *count = 0;
  if (file.size > OLDER_MARKS_FILE_MAX) return *reason = "larger than the marks can be", 0;
  String8 rest = file;
  if (!marks_take(&rest, older_marks_header)) return *reason = "no header line", 0;
  OlderScreenMark *out = push_array(arena, OlderScreenMark, OLDER_MARKS_MAX);
  u32 n = 0;
  while (rest.size) {
    if (n == OLDER_MARKS_MAX) return *reason = "more marks than panes can be saved", 0;
    u64 sid = 0, pid = 0, size = 0, modified = 0;
    if (!marks_take(&rest, "snap_") || !marks_take_number(&rest, 0xFFFFFFFFull, &sid) || !marks_take(&rest, "_") ||
        !marks_take_number(&rest, 0xFFFFFFFFull, &pid) || !marks_take(&rest, ".bin ") ||
        !marks_take_number(&rest, ~0ull, &size) || !marks_take(&rest, " ") || !marks_take_number(&rest, ~0ull, &modified) ||
        !marks_take(&rest, "\n")) {
      return *reason = "a line that does not read", 0;
    }
    out[n].session_id = (u32)sid;
    out[n].pane_id = (u32)pid;
    out[n].size = size;
    out[n].modified = modified;
    n += 1;
  }
  *marks = out;
  *count = n;
  return 1;
}
