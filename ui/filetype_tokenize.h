// The one-line syntax tokenizer: splits one line of source text into coloured
// spans, choosing the language by the file's extension. The text preview, the
// viewer and the git diff view colour their rows with it. No allocation: the
// caller's span array bounds the work.
#pragma once
#include "qor_core/base/base_types.h"

// One coloured span packed in 64 bits: bits 0-31 the token kind, 32-47 the
// start byte in the line, 48-63 the length in bytes.
typedef u64 SyntaxSpan;

// Token kinds. Kinds 9 to 17 are the file icon colour classes (filetype.h),
// stored as span kinds by the folder preview.
enum : u32 {
  SyntaxKind_Blank = 0,
  SyntaxKind_Keyword = 1,       // also a Zig builtin and a diff hunk header
  SyntaxKind_Type = 2,          // also a markup tag
  SyntaxKind_Identifier = 3,
  SyntaxKind_Number = 4,        // also a log warning word
  SyntaxKind_String = 5,        // also an added diff line
  SyntaxKind_Comment = 6,       // also a log info or debug word
  SyntaxKind_Preprocessor = 7,  // also a log error word
  SyntaxKind_Punctuation = 8,
  SyntaxKind_Removed = 12,      // a removed diff line
};

// Lines longer than this are tokenized over their first SYNTAX_LINE_MAX bytes
// only, so that every start and length fits its 16 bits.
enum : u32 { SYNTAX_LINE_MAX = 65535 };

inline SyntaxSpan syntax_span_make(u32 kind, u32 start, u32 length) {
  return (u64)kind | ((u64)(start & 0xFFFF) << 32) | ((u64)(length & 0xFFFF) << 48);
}
inline u32 syntax_span_kind(SyntaxSpan span) { return (u32)(span & 0xFFFFFFFFu); }
inline u32 syntax_span_start(SyntaxSpan span) { return (u32)((span >> 32) & 0xFFFF); }
inline u32 syntax_span_length(SyntaxSpan span) { return (u32)(span >> 48); }

// Fills `spans` in line order with at most `capacity` spans and sets *count
// (0 for a null or empty line). Spans cover the line without gaps until the
// capacity is reached or a comment runs to the end of the line. `extension` is
// the file's extension with its dot, compared without case ("Makefile" and
// "Dockerfile" are accepted in its place); null or empty means generic rules.
// `block_comment`, when not null, carries an unclosed "/*" comment from one
// line to the next: the caller sets it to 0 before the first line.
void filetype_tokenize_line(const char *line, u64 length, const char *extension, int *block_comment,
                            SyntaxSpan *spans, u32 *count, u32 capacity);
