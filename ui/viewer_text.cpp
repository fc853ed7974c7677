// The viewer's text helpers: code points, words, lines, columns and edits over
// the one buffer. Every offset they return lies on a code point boundary.
#include <math.h>
#include "ui/viewer.h"
#include "ui/preview_text.h"

// Works on one byte buffer, v->text, which holds v->length bytes and a closing zero, with
// v->capacity as its limit. Motions take an offset and return another; edits replace the range
// between anchor and caret and leave the caret behind the new text. Lines are not indexed, so line
// numbers and starts are found by scanning for '\n' each time. Clicks and scrolling combine those
// scans with the layout values in the state. Marking the text as modified and refreshing line and
// column after an edit are left to the caller.
static b32 is_continuation(u8 c) { return (c & 0xC0) == 0x80; }
static b32 is_blank(u8 c) { return c == ' ' || c == '\t'; }
static b32 is_break(u8 c) { return c == '\r' || c == '\n'; }
static b32 is_other(u8 c) { return !viewer_is_word_char(c) && !is_blank(c) && !is_break(c); }

// ASCII only. The bytes of an accented letter fall under is_other, so word motions treat such
// letters as a run of their own.
b32 viewer_is_word_char(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// A CR LF pair is one step: the caret never stands between its two bytes, so
// no edit splits it into a lone CR and a lone LF.
static b32 crlf_at(ViewerState *v, u64 i) { return i + 1 < v->length && v->text[i] == '\r' && v->text[i + 1] == '\n'; }

u64 viewer_char_left(ViewerState *v, u64 offset) {
  if (offset == 0) return 0;
  u64 i = min_of(offset, v->length) - 1;
  // With offset 3 in "a\r\nb", i is 2 and the pair starts at 1, so the caret lands on 1, before
  // both bytes.
  if (i > 0 && crlf_at(v, i - 1)) return i - 1;
  // At most three continuation bytes belong to one sequence.
  for (u32 k = 0; k < 3 && i > 0 && is_continuation(v->text[i]); k += 1) i -= 1;
  return i;
}

u64 viewer_char_right(ViewerState *v, u64 offset) {
  if (offset >= v->length) return v->length;
  if (crlf_at(v, offset)) return offset + 2;
  u64 i = offset + 1;
  // Stops after three continuation bytes, so even malformed bytes move the caret by four at most.
  for (u32 k = 0; k < 3 && i < v->length && is_continuation(v->text[i]); k += 1) i += 1;
  return i;
}

// The start of the code point that holds `offset`.
static u64 char_floor(ViewerState *v, u64 offset) {
  if (offset >= v->length) return v->length;
  u64 i = offset;
  for (u32 k = 0; k < 3 && i > 0 && is_continuation(v->text[i]); k += 1) i -= 1;
  return i;
}

u64 viewer_word_left(ViewerState *v, u64 offset) {
  u64 i = min_of(offset, v->length);
  u64 before_blanks = i;
  while (i > 0 && is_blank(v->text[i - 1])) i -= 1;
  if (i == 0) return 0;
  u8 c = v->text[i - 1];
  // Blanks skipped on the way mean the caret was in or after indentation, and it stops at the line
  // start. In "ab\n  cd", offset 5 gives 3, and only the next call crosses the break to 2.
  if (is_break(c)) return i != before_blanks ? i : viewer_char_left(v, i);
  if (viewer_is_word_char(c)) {
    while (i > 0 && viewer_is_word_char(v->text[i - 1])) i -= 1;
    return i;
  }
  while (i > 0 && is_other(v->text[i - 1])) i -= 1;
  return i;
}

u64 viewer_word_right(ViewerState *v, u64 offset) {
  u64 i = min_of(offset, v->length);
  if (i >= v->length) return v->length;
  u8 c = v->text[i];
  // A blank or a line break starts no run; the blanks after are skipped all the same,
  // so the caret leaves indentation, and stops at every line end.
  if (viewer_is_word_char(c)) {
    while (i < v->length && viewer_is_word_char(v->text[i])) i += 1;
  } else if (is_other(c)) {
    while (i < v->length && is_other(v->text[i])) i += 1;
  }
  while (i < v->length && is_blank(v->text[i])) i += 1;
  return i;
}

// Only '\n' separates lines. An offset on the break itself still belongs to the line it ends.
u64 viewer_line_start(ViewerState *v, u64 offset) {
  u64 i = min_of(offset, v->length);
  while (i > 0 && v->text[i - 1] != '\n') i -= 1;
  return i;
}

u64 viewer_line_end(ViewerState *v, u64 offset) {
  u64 at = min_of(offset, v->length);
  u64 start = viewer_line_start(v, at);
  const u8 *nl = (const u8 *)memchr(v->text + at, '\n', v->length - at);
  u64 end = nl ? (u64)(nl - v->text) : v->length;
  // The line ends before the CR of a pair, so End and the clamping of columns never put the caret
  // between the two. The comparison with start also prevents a read before the buffer when the
  // text begins with a break.
  if (end > start && v->text[end - 1] == '\r') end -= 1;
  return end;
}

// line_index counts from 0, and an index past the last line gives the end of the text.
u64 viewer_line_offset(ViewerState *v, u32 line_index) {
  u64 i = 0;
  for (u32 n = 0; n < line_index; n += 1) {
    const u8 *nl = (const u8 *)memchr(v->text + i, '\n', v->length - i);
    if (!nl) return v->length;
    i = (u64)(nl - v->text) + 1;
  }
  return i;
}

// Empty text is one line, and a final '\n' opens another: "a\n" counts 2.
u32 viewer_line_count(ViewerState *v) {
  u32 lines = 1;
  for (u64 i = 0; i < v->length;) {
    const u8 *nl = (const u8 *)memchr(v->text + i, '\n', v->length - i);
    if (!nl) break;
    lines += 1;
    i = (u64)(nl - v->text) + 1;
  }
  return lines;
}

u64 viewer_column_after(ViewerState *v, u64 offset, u64 column) {
  u8 c = v->text[offset];
  // A tab runs to the next multiple of four: from column 5 to 8, and from 4 also to 8.
  if (c == '\t') return (column / 4 + 1) * 4;
  if (c < 0x80) return column + 1;
  return column + preview_codepoint_columns(utf8_decode_one(v->text + offset, v->length - offset).codepoint);
}

u64 viewer_columns(ViewerState *v, u64 start, u64 offset) {
  u64 columns = 0;
  // The running column is handed on because the width of a tab depends on where it starts: "a\tb"
  // goes 1, 4, 5.
  for (u64 i = start; i < offset && i < v->length; i = viewer_char_right(v, i)) columns = viewer_column_after(v, i, columns);
  return columns;
}

// column is a byte distance here, not a drawn column as in viewer_columns. It is cut to the line's
// end and then moved back to the start of a code point.
u64 viewer_column_offset(ViewerState *v, u64 line_start, u64 column) {
  u64 end = viewer_line_end(v, line_start);
  u64 at = min_of(line_start + column, end);
  return char_floor(v, at);
}

f32 viewer_gutter_width(u32 line_count, f32 digit_width, f32 s) {
  u32 digits = 4;                       // numbers are padded to four digits
  // Adds one digit per power of ten from 10000 on: 12345 lines leave 1 here, so five digits.
  for (u32 n = line_count / 10000; n; n /= 10) digits += 1;
  return max_of(64 * s, 12 * s + (f32)digits * digit_width + 16 * s);
}

// The gutter as last drawn; before the first draw, its narrowest width.
static f32 viewer_gutter(ViewerState *v, f32 s) { return v->gutter_width > 0 ? v->gutter_width : 64 * s; }

u64 viewer_pos_from_point(ViewerState *v, Vec2F32 p) {
  f32 s = v->layout_scale > 0 ? v->layout_scale : 1;
  f32 cw = v->char_width > 0 ? v->char_width : 7.8f * s;
  f32 line_h = 20 * s;
  f32 first = v->content.y0 + 8 * s - line_h * v->scroll_position;
  f32 row = floorf((p.y - first) / line_h);
  u32 lines = viewer_line_count(v);
  // The limits are tested as floats, because converting a negative or oversized float to u32 is
  // undefined.
  u32 index = row < 0 ? 0 : row >= (f32)lines ? lines - 1 : (u32)row;
  u64 start = viewer_line_offset(v, index);
  u64 end = viewer_line_end(v, start);
  f32 text_x = v->content.x0 + viewer_gutter(v, s) + 12 * s - v->scroll_x;
  if (p.x < text_x || start == end) return start;
  // The first character whose middle lies right of the pointer.
  u64 columns = 0;
  for (u64 i = start; i < end;) {
    u64 next = viewer_char_right(v, i);
    u64 after = viewer_column_after(v, i, columns);
    // A tab from column 1 to 4 has its middle at 2.5: a click left of that lands before the tab,
    // one right of it goes on to the next character.
    f32 middle = text_x + (columns + after) * 0.5f * cw;
    if (p.x < middle) return i;
    columns = after;
    i = next;
  }
  return end;
}

b32 viewer_delete_selection(ViewerState *v) {
  if (v->caret == v->anchor) return 0;
  u64 lo = min_of(v->caret, v->anchor), hi = max_of(v->caret, v->anchor);
  hi = min_of(hi, v->length);
  memmove(v->text + lo, v->text + hi, v->length - hi);
  v->length -= hi - lo;
  v->text[v->length] = 0;
  v->caret = v->anchor = lo;
  return 1;
}

b32 viewer_replace_selection(ViewerState *v, const u8 *bytes, u64 size) {
  u64 lo = min_of(v->caret, v->anchor), hi = min_of(max_of(v->caret, v->anchor), v->length);
  // Tested before anything is deleted, so a refusal leaves text and selection whole. The >= keeps
  // room for the closing zero: with capacity 10, a result of 9 bytes fits and 10 does not.
  if (v->length - (hi - lo) + size >= v->capacity) return 0;
  viewer_delete_selection(v);
  // The tail moves before the bytes are copied, so bytes must not point into v->text.
  memmove(v->text + lo + size, v->text + lo, v->length - lo);
  if (size) memcpy(v->text + lo, bytes, size);
  v->length += size;
  v->text[v->length] = 0;
  v->caret = v->anchor = lo + size;
  return 1;
}

b32 viewer_insert_text(ViewerState *v, const u8 *bytes, u64 size) {
  const u8 *br = v->crlf ? (const u8 *)"\r\n" : (const u8 *)"\n";
  u64 br_size = v->crlf ? 2 : 1;
  u64 breaks = 0;
  // A CR before an LF is not counted, since its LF is; a pair is thus one break, as are a lone CR
  // and a lone LF.
  for (u64 i = 0; i < size; i += 1) breaks += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= size || bytes[i + 1] != '\n'));
  if (!breaks) return viewer_replace_selection(v, bytes, size);
  // Refused before any copy when even the unconverted text does not fit.
  if (size >= v->capacity) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  // An upper bound, since size already includes the old breaks: "a\nb" with CR LF reserves 5 bytes
  // and uses 4.
  u8 *out = push_array_no_zero(scratch.arena, u8, size + breaks * br_size);
  u64 n = 0;
  for (u64 i = 0; i < size; i += 1) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') i += 1;
      memcpy(out + n, br, br_size);
      n += br_size;
    } else {
      out[n++] = bytes[i];
    }
  }
  b32 ok = viewer_replace_selection(v, out, n);
  scratch_end(scratch);
  return ok;
}

b32 viewer_line_break_is_crlf(const u8 *bytes, u64 size) {
  u64 crlf = 0, lf = 0;
  for (const u8 *p = bytes, *end = bytes + size; (p = (const u8 *)memchr(p, '\n', (u64)(end - p))) != 0; p += 1) {
    if (p > bytes && p[-1] == '\r') crlf += 1;
    else lf += 1;
  }
  // A tie goes to CR LF, and so does text without any line break.
  return crlf >= lf;
}

void viewer_update_line_col(ViewerState *v) {
  u32 line = 1;
  u64 last = 0;
  for (u64 i = 0; i < v->caret && i < v->length;) {
    // The search stops short of the caret, so a break right at the caret does not count yet.
    const u8 *nl = (const u8 *)memchr(v->text + i, '\n', v->caret - i);
    if (!nl) break;
    line += 1;
    i = (u64)(nl - v->text) + 1;
    last = i;
  }
  v->line = line;
  // Columns are counted in characters from 1, as editors show them ("Col 1" at a line's start).
  u32 column = 1;
  // Continuation bytes are skipped, so a character counts once whatever its length, and a tab
  // counts as one.
  for (u64 i = last; i < v->caret && i < v->length; i += 1) column += (v->text[i] & 0xC0) != 0x80;
  v->column = column;
}

void viewer_scroll_to_caret(ViewerState *v, u32 visible) {
  // Also keeps visible - 3 below from wrapping around, as visible is unsigned.
  if (visible <= 2) return;
  f32 l = (f32)(v->line ? v->line - 1 : 0);
  // Moves no further than needed. With 20 visible lines and a target of 0, line index 17 stays
  // put, while 18 sets the target to 1 and keeps two lines below the caret.
  if (l < v->scroll_target) v->scroll_target = l;
  else if (l >= v->scroll_target + (f32)visible - 2) v->scroll_target = l - (f32)(visible - 3);
  if (v->scroll_target < 0) v->scroll_target = 0;
  // Horizontally: the caret stays inside the text area.
  f32 s = v->layout_scale > 0 ? v->layout_scale : 1;
  f32 cw = v->char_width > 0 ? v->char_width : 7.8f * s;
  f32 width = (v->content.x1 - v->content.x0) - viewer_gutter(v, s) - 24 * s;
  if (width <= cw * 4) return;
  f32 x = (f32)viewer_columns(v, viewer_line_start(v, v->caret), v->caret) * cw;
  // Eight columns of margin are kept on either side, so typing on does not scroll at each
  // character.
  if (x < v->scroll_x_target) v->scroll_x_target = max_of(0.f, x - 8 * cw);
  else if (x > v->scroll_x_target + width - cw) v->scroll_x_target = x - width + 8 * cw;
}

ViewerReadOnly viewer_text_check(const u8 *bytes, u64 size) {
  return utf8_is_text(bytes, size) ? ViewerReadOnly_None : ViewerReadOnly_NotText;
}

// The byte-order mark of each encoding and byte order, as a file starts with it.
struct TextMark {
  TextEncoding encoding;
  b32 big_endian;
  u32 size;
  u8 bytes[4];
};
static const TextMark text_marks[] = {
  {TextEncoding_Utf8, 0, 3, {0xEF, 0xBB, 0xBF}},
  {TextEncoding_Utf16, 0, 2, {0xFF, 0xFE}},
  {TextEncoding_Utf16, 1, 2, {0xFE, 0xFF}},
  {TextEncoding_Utf32, 0, 4, {0xFF, 0xFE, 0x00, 0x00}},
  {TextEncoding_Utf32, 1, 4, {0x00, 0x00, 0xFE, 0xFF}},
};

u32 viewer_mark_size(const u8 *b, u64 n, TextEncoding encoding, b32 big_endian) {
  for (const TextMark &m : text_marks) {
    // Only the row of the given encoding is compared, because the little-endian UTF-32 mark begins
    // with the UTF-16 one. UTF-8 ignores the byte order, and the negations make any nonzero flag
    // equal.
    if (m.encoding != encoding || (encoding != TextEncoding_Utf8 && !m.big_endian != !big_endian)) continue;
    // Input shorter than the mark gives 0 before a byte is read.
    return n >= m.size && memcmp(b, m.bytes, m.size) == 0 ? m.size : 0;
  }
  return 0;
}
