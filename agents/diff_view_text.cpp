// A diff row's text as the card draws it: decoded character by character (the
// tokenizer marks each byte of a non-ASCII character on its own, and a piece
// drawn per byte shows a box per byte), grouped into the grapheme clusters the
// terminal keeps in one cell, each placed at its column of the terminal's grid.
#include "agents/diff_view.h"
#include "ui/filetype_tokenize.h"
#include "vt/src/unicode/vt_unicode.h"

static const u8 diff_replacement[3] = {0xEF, 0xBF, 0xBD};   // U+FFFD

// Length of the character at `bytes` as drawn: 1 to 4 for a well-formed one,
// 0 for an ill-formed byte (drawn as U+FFFD).
static u32 diff_char_length(const u8 *bytes, u64 available) {
  return bytes[0] < 0x80 ? 1 : utf8_well_formed_length(bytes, available);
}

// The code point at `bytes` (U+FFFD for an ill-formed byte) and the bytes it takes.
static u32 diff_decode(const u8 *bytes, u64 available, u32 *size) {
  u32 n = diff_char_length(bytes, available);
  *size = n ? n : 1;
  if (!n) return 0xFFFD;
  return n == 1 ? bytes[0] : utf8_decode_one(bytes, n).codepoint;
}

// The grapheme cluster at `at` (never a tab, which the callers take first) and
// the columns the terminal gives it: its first code point's width, 2 for an
// emoji base made wide by U+FE0F, 0 for one that starts with a zero-width code
// point (the terminal puts that into the cell before). Returns its end.
static u64 diff_cluster(const u8 *s, u64 length, u64 at, u32 *columns) {
  // Printable ASCII before ASCII or the end is a cluster of its own: the common case.
  if (s[at] >= 0x20 && s[at] < 0x7F && (at + 1 == length || s[at + 1] < 0x80)) {
    *columns = 1;
    return at + 1;
  }
  u32 size;
  u32 first = diff_decode(s + at, length - at, &size);
  u64 end = at + size;
  b32 emoji_style = 0;
  VtuGraphemeState state = {0, 0};
  for (u32 previous = first; end < length && s[end] != '\t';) {
    u32 cp = diff_decode(s + end, length - end, &size);
    if (vtu_grapheme_break(&state, previous, cp)) break;
    emoji_style |= cp == 0xFE0F;
    previous = cp;
    end += size;
  }
  int width = vtu_width(first);
  if (width == 1 && emoji_style && vtu_is_emoji_vs16_widening(first)) width = 2;
  *columns = (u32)clamp_of(0, width, 2);
  return end;
}

u32 diff_view_text_columns(const char *text, u64 length) {
  const u8 *s = (const u8 *)text;
  u32 columns = 0;
  b32 cell_before = 0;
  for (u64 i = 0; i < length;) {
    // Runs of printable ASCII, each character a cluster of one column, taken without a call.
    u64 run = i;
    while (run < length && s[run] >= 0x20 && s[run] < 0x7F && (run + 1 == length || s[run + 1] < 0x80)) run += 1;
    if (run > i) {
      columns += (u32)(run - i);
      cell_before = 1;
      i = run;
      continue;
    }
    if (s[i] == '\t') {
      columns = (columns / 4 + 1) * 4;
      cell_before = 0;
      i += 1;
      continue;
    }
    u32 width;
    i = diff_cluster(s, length, i, &width);
    // A zero-width start joins the cell before; with none it is shown in a cell of its own.
    if (!width && !cell_before) width = 1;
    columns += width;
    cell_before = 1;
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

// Copies the source bytes [from, to) as drawn (ill-formed bytes as U+FFFD) to the end of the text.
static u32 diff_copy_drawn(DiffTextLine *out, const u8 *s, u64 from, u64 to) {
  u32 written = 0;
  for (u64 i = from; i < to;) {
    u32 n = diff_char_length(s + i, to - i);
    const u8 *bytes = n ? s + i : diff_replacement;
    u32 size = n ? n : 3;
    memcpy(out->text + out->length + written, bytes, size);
    written += size;
    i += n ? n : 1;
  }
  out->length += written;
  return written;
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
  // A piece is drawn as one string at its column: either a run of ASCII
  // characters of one colour (the monospace font's advance is the grid's) or one
  // cluster alone, so a font whose advance is not the grid's moves nothing after it.
  DiffTextPiece *piece = 0;
  b32 piece_is_run = 0;
  u32 column = 0, cluster_column = 0;
  for (u64 i = 0; i < length;) {
    if (s[i] == '\t') {
      column = (column / 4 + 1) * 4;
      piece = 0;
      i += 1;
      continue;
    }
    u32 width;
    u64 end = diff_cluster(s, length, i, &width);
    u32 kind = kinds[i];
    b32 ascii = end == i + 1 && s[i] < 0x80;
    if (!width && piece) {
      // Into the cell before, as the terminal does: a run gives up its last character to join it.
      if (piece_is_run && piece->length > 1) {
        DiffTextPiece *last = &out->pieces[out->piece_count++];
        *last = DiffTextPiece{piece->start + piece->length - 1, 1, cluster_column, piece->kind};
        piece->length -= 1;
        piece = last;
      }
      piece->length += diff_copy_drawn(out, s, i, end);
      piece_is_run = 0;
      i = end;
      continue;
    }
    if (!width) width = 1;
    if (!(ascii && piece && piece_is_run && piece->kind == kind)) {
      piece = &out->pieces[out->piece_count++];
      *piece = DiffTextPiece{out->length, 0, column, kind};
      piece_is_run = ascii;
    }
    piece->length += diff_copy_drawn(out, s, i, end);
    cluster_column = column;
    column += width;
    i = end;
  }
  out->columns = column;
}
