// The token under the pointer in a row of terminal text: the path a Ctrl
// hover previews, with its ":line" (and ":line:col") suffix split off.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 {
  PREVIEW_ROW_COLUMNS = 256,            // columns of a screen row that are read
  PREVIEW_TOKEN_CAPACITY = 260,
};

// `row` holds one byte per column (code points 32..126, a space for anything
// else). Returns 1 with a non-empty token in `out` (at most 259 bytes) and
// the jump line (0 when none; a ":0" counts as 1); 0 when the column holds a
// delimiter, lies past the row, or nothing is left after trimming.
// 1 for the bytes that end a token: NUL, tab, space, quotes, brackets and ( ) , ; < > ` |.
b32 preview_token_is_delimiter(char c);
b32 preview_token_at(const char *row, u32 length, u32 column, char *out, u32 *jump_line);
