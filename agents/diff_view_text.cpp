// A diff row's text as the card draws it: decoded character by character (the
// tokenizer marks each byte of a non-ASCII character on its own, and a piece
// drawn per byte shows a box per byte), with its token colours and its columns.
#include "agents/diff_view.h"
#include "ui/filetype_tokenize.h"
#include "ui/preview_text.h"

static const u8 diff_replacement[3] = {0xEF, 0xBF, 0xBD};   // U+FFFD

// Length of the character at `bytes` as drawn: 1 to 4 for a well-formed one,
// 0 for an ill-formed byte (drawn as U+FFFD).
static u32 diff_char_length(const u8 *bytes, u64 available) {
  return bytes[0] < 0x80 ? 1 : utf8_well_formed_length(bytes, available);
}

static u32 diff_char_columns(const u8 *bytes, u32 length) {
  if (length <= 1) return 1;
  return preview_codepoint_columns(utf8_decode_one(bytes, length).codepoint);
}

u32 diff_view_text_columns(const char *text, u64 length) {
  const u8 *s = (const u8 *)text;
  u32 columns = 0;
  for (u64 i = 0; i < length;) {
    u32 n = diff_char_length(s + i, length - i);
    if (s[i] == '\t') columns = (columns / 4 + 1) * 4;
    else columns += diff_char_columns(s + i, n);
    i += n ? n : 1;
  }
  return columns;
}

// The drawn part of a row: its first DIFF_VIEW_ROW_TEXT_MAX bytes, cut before
// a character that would cross that limit.
static u64 diff_drawn_length(const u8 *s, u64 length) {
  if (length <= DIFF_VIEW_ROW_TEXT_MAX) return length;
  u64 at = 0;
  while (at < DIFF_VIEW_ROW_TEXT_MAX) {
    u32 n = diff_char_length(s + at, length - at);
    if (at + (n ? n : 1) > DIFF_VIEW_ROW_TEXT_MAX) break;
    at += n ? n : 1;
  }
  return at;
}

void diff_view_text_line(const char *text, u64 length, const char *extension, DiffTextLine *out) {
  out->length = 0;
  out->piece_count = 0;
  out->columns = 0;
  if (!text) return;
  const u8 *s = (const u8 *)text;
  length = diff_drawn_length(s, length);
  // Each source byte's token kind; bytes after the last span are foreground.
  u8 kinds[DIFF_VIEW_ROW_TEXT_MAX];
  memset(kinds, SyntaxKind_Identifier, sizeof(kinds));
  if (extension && extension[0]) {
    SyntaxSpan spans[DIFF_VIEW_SPAN_CAPACITY];
    u32 count = 0;
    int block = 0;
    filetype_tokenize_line(text, length, extension, &block, spans, &count, DIFF_VIEW_SPAN_CAPACITY);
    for (u32 i = 0; i < count; i += 1) {
      u64 start = syntax_span_start(spans[i]), end = min_of(start + syntax_span_length(spans[i]), length);
      for (u64 b = start; b < end; b += 1) kinds[b] = (u8)syntax_span_kind(spans[i]);
    }
  }
  DiffTextPiece *piece = 0;
  u32 column = 0;
  for (u64 i = 0; i < length;) {
    u32 n = diff_char_length(s + i, length - i);
    u32 kind = kinds[i];
    if (s[i] == '\t') {
      column = (column / 4 + 1) * 4;
      piece = 0;
      i += 1;
      continue;
    }
    if (!piece || piece->kind != kind) {
      piece = &out->pieces[out->piece_count++];
      *piece = DiffTextPiece{out->length, 0, column, kind};
    }
    const u8 *bytes = n ? s + i : diff_replacement;
    u32 size = n ? n : 3;
    memcpy(out->text + out->length, bytes, size);
    out->length += size;
    piece->length += size;
    column += diff_char_columns(bytes, size);
    i += n ? n : 1;
  }
  out->columns = column;
}
