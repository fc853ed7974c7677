// Text and table loaders: bounded line reads, tab expansion, wrapping into
// rows, the ":N" jump, and comma-, semicolon- or tab-separated tables.
#include <stdio.h>
#include <stdlib.h>
#include "ui/preview_load.h"

// Reads source lines of at most PREVIEW_TEXT_LINE_MAX bytes within a total
// budget. A longer line is cut (the rest is skipped, `cut` set). UTF-16 and
// UTF-32 text is read unit by unit and handed on as UTF-8 (an unpaired
// surrogate or a unit past U+10FFFF as U+FFFD).
struct LineReader {
  FILE *file;
  u64 consumed;
  u32 at_end;
  u32 unit_size;                  // 2 (UTF-16), 4 (UTF-32), else bytes (UTF-8)
  b32 big_endian;
  u8 pending[4];                  // the UTF-8 bytes of the last decoded unit not yet handed on
  u32 pending_at, pending_count;
  u32 lines;                      // lines handed on so far
};

static u32 text_unit_at(const u8 *b, u32 unit_size, b32 big_endian) {
  u32 unit = 0;
  for (u32 k = 0; k < unit_size; k += 1) unit = big_endian ? (unit << 8) | b[k] : unit | (u32)b[k] << (8 * k);
  return unit;
}

u32 preview_text_decode_one(const u8 *b, u64 n, u32 unit_size, b32 big_endian, u64 *consumed) {
  *consumed = 0;
  if (n < unit_size) return 0;
  u32 cp = text_unit_at(b, unit_size, big_endian);
  *consumed = unit_size;
  if (unit_size == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate takes the low one after it; a lone one is not a character.
    u32 low = n >= 4 ? text_unit_at(b + 2, 2, big_endian) : 0;
    if (low < 0xDC00 || low > 0xDFFF) return 0xFFFD;
    *consumed = 4;
    return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
  return cp;
}

u64 preview_text_to_utf8(const u8 *bytes, u64 size, TextEncoding encoding, b32 big_endian, u8 *out, u64 capacity, u64 *used) {
  u32 unit_size = encoding == TextEncoding_Utf32 ? 4 : 2;
  u64 at = 0, n = 0;
  for (;;) {
    u64 consumed = 0;
    u32 cp = preview_text_decode_one(bytes + at, size - at, unit_size, big_endian, &consumed);
    u8 character[4];
    u32 length = consumed ? utf8_encode_one(character, cp) : 0;
    if (!consumed || n + length > capacity) break;
    memcpy(out + n, character, length);
    n += length;
    at += consumed;
  }
  *used = at;
  return n;
}

static int line_reader_byte(LineReader *reader) {
  if (reader->unit_size != 2 && reader->unit_size != 4) {
    int c = fgetc(reader->file);
    if (c != EOF) reader->consumed += 1;
    return c;
  }
  if (reader->pending_at < reader->pending_count) return reader->pending[reader->pending_at++];
  // A character is one unit, or two of UTF-16 (a surrogate pair); a second unit
  // that is not the pair's low half is read again as a character of its own.
  u8 units[4];
  u32 got = 0;
  for (; got < reader->unit_size; got += 1) {
    int c = fgetc(reader->file);
    if (c == EOF) return EOF;                 // a unit cut short by the end counts as the end
    units[got] = (u8)c;
  }
  if (reader->unit_size == 2 && text_unit_at(units, 2, reader->big_endian) >= 0xD800 &&
      text_unit_at(units, 2, reader->big_endian) <= 0xDBFF) {
    for (; got < 4; got += 1) {
      int c = fgetc(reader->file);
      if (c == EOF) break;
      units[got] = (u8)c;
    }
  }
  u64 consumed = 0;
  u32 cp = preview_text_decode_one(units, got, reader->unit_size, reader->big_endian, &consumed);
  if (got > consumed && fseek(reader->file, -(long)(got - consumed), SEEK_CUR) != 0) consumed = got;
  reader->consumed += consumed;
  reader->pending_count = utf8_encode_one(reader->pending, cp);
  reader->pending_at = 1;
  return reader->pending[0];
}

// 1 with a line (without its line break) in `out`; 0 at the end or past the budget.
static b32 line_reader_next(LineReader *reader, char *out, u64 *length, b32 *cut) {
  *length = 0;
  *cut = 0;
  if (reader->at_end || reader->consumed >= PREVIEW_TEXT_READ_MAX) return 0;
  b32 got_any = 0;
  for (;;) {
    int c = line_reader_byte(reader);
    if (c == EOF) { reader->at_end = 1; break; }
    got_any = 1;
    if (c == '\n') break;
    // NUL bytes (of a binary file) cannot be drawn: they are dropped.
    if (c == 0) continue;
    if (reader->consumed >= PREVIEW_TEXT_READ_MAX) break;
    if (*length < PREVIEW_TEXT_LINE_MAX) out[(*length)++] = (char)c;
    else *cut = 1;
  }
  while (*length && (out[*length - 1] == '\r' || out[*length - 1] == '\n')) *length -= 1;
  // A byte-order mark is the file's, not text (that of UTF-16 or UTF-32 text reads as the UTF-8 one).
  if (reader->lines == 0 && *length >= 3 && memcmp(out, "\xEF\xBB\xBF", 3) == 0) {
    memmove(out, out + 3, *length - 3);
    *length -= 3;
  }
  reader->lines += got_any;
  out[*length] = 0;
  return got_any;
}

// 1 when the reader stopped before the file's end (a row or byte limit).
static b32 line_reader_stopped_early(LineReader *reader) {
  return !reader->at_end && (reader->pending_at < reader->pending_count || fgetc(reader->file) != EOF);
}

static const char *tokenizer_language(const char *path, const char *extension) {
  const char *name = path;
  for (const char *p = path; *p; p += 1) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  if (name[0] == '.') return name;
  if (extension && extension[0]) return extension;
  return ".txt";
}

static b32 is_break_byte(char c) { return c == ' ' || c == ')' || c == ',' || c == ';' || c == ']' || c == '}'; }

// Adds the rows of one source line: first row up to 96 bytes, continuations
// up to 92 after four spaces, broken after a break byte near the limit.
static void add_wrapped_rows(PreviewState *preview, const char *text, u64 length, u32 source_line,
                             const char *language, int *block_comment) {
  u64 at = 0;
  b32 first = 1;
  while (preview->line_count < PREVIEW_LINE_CAPACITY) {
    u64 limit = first ? 96 : 92;
    u64 rest = length - at;
    u64 take = rest;
    if (rest > limit) {
      take = limit;
      for (u64 k = limit; k > limit - 24; k -= 1) {
        if (is_break_byte(text[at + k - 1])) { take = k; break; }
      }
      take = preview_utf8_cut(text + at, rest, take);
      if (take == 0) take = limit;
    }
    char row[PREVIEW_LINE_TEXT_CAPACITY];
    u64 prefix = first ? 0 : 4;
    memset(row, ' ', prefix);
    memcpy(row + prefix, text + at, take);
    PreviewLine *line = preview_row_add(preview, row, prefix + take, first ? source_line : 0);
    if (line) {
      filetype_tokenize_line(line->text, line->length, language, block_comment, line->spans, &line->span_count,
                             PREVIEW_LINE_SPAN_CAPACITY);
    }
    at += take;
    while (at < length && text[at] == ' ') at += 1;
    if (at >= length) break;
    first = 0;
  }
}

void preview_load_text(PreviewState *preview, const char *path, const char *extension, u32 jump_line) {
  String8 ext = str8_cstring(extension);
  b32 markdown = ext.size == 3 && (ext.str[1] == 'm' || ext.str[1] == 'M') && (ext.str[2] == 'd' || ext.str[2] == 'D');
  preview_content_begin(preview, markdown ? FileKind_Markdown : FileKind_Text);
  // The encoding from the file's head: UTF-16 and UTF-32 text is read as such
  // (its bytes drawn as they are would be wrong characters); anything else as UTF-8.
  FILE *file = filetype_fopen_utf8(path, "rb");
  if (!file) { preview_row_unreadable(preview); return; }
  u8 head[PREVIEW_HEAD_BYTES];
  u64 head_size = fread(head, 1, sizeof(head), file);
  b32 big_endian = 0;
  TextEncoding encoding = text_encoding_of_head(head, head_size, &big_endian);
  if (encoding == TextEncoding_Utf8) {
    fclose(file);
    file = filetype_fopen_utf8(path, "r");
  } else if (fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    file = 0;
  }
  if (!file) { preview_row_unreadable(preview); return; }
  const char *language = tokenizer_language(path, extension);
  int block_comment = 0;
  LineReader reader = {};
  reader.file = file;
  reader.unit_size = encoding == TextEncoding_Utf16 ? 2 : encoding == TextEncoding_Utf32 ? 4 : 1;
  reader.big_endian = big_endian;
  char raw[PREVIEW_TEXT_LINE_MAX + 1];
  // Expanded tabs, plus room for the cut mark.
  char expanded[504 + 4];
  u64 raw_length = 0;
  b32 cut = 0;
  u32 source_lines = 0;
  while (preview->line_count < PREVIEW_LINE_CAPACITY && line_reader_next(&reader, raw, &raw_length, &cut)) {
    source_lines += 1;
    u64 n = 0;
    for (u64 i = 0; i < raw_length && n < 504; i += 1) {
      if (raw[i] == '\t') {
        u64 next_stop = (n / 4 + 1) * 4;
        while (n < next_stop && n < 504) expanded[n++] = ' ';
      } else {
        expanded[n++] = raw[i];
      }
    }
    n = preview_utf8_cut(expanded, n, n);
    if (cut) {
      memcpy(expanded + n, "\xE2\x80\xA6", 3);
      n += 3;
    }
    if (n == 0) {
      preview_row_add(preview, "", 0, source_lines);
    } else {
      add_wrapped_rows(preview, expanded, n, source_lines, language, &block_comment);
    }
  }
  preview->partial = line_reader_stopped_early(&reader);
  fclose(file);
  preview->total_lines = source_lines;
  preview->jump_line = jump_line;
  if (jump_line >= 9 && jump_line <= preview->line_count) {
    for (u32 i = 0; i < preview->line_count; i += 1) {
      if (preview->lines[i].source_line == jump_line) {
        preview->scroll_target = i < 5 ? 0.0f : (f32)(i - 4);
        break;
      }
    }
  }
}

struct TableField {
  u32 raw_start, raw_length;
  char text[128];
  u32 text_length;
};

// Splits one line into at most PREVIEW_TABLE_FIELD_MAX fields; returns the count.
static u32 table_split(const char *line, u64 length, char separator, TableField *fields) {
  u32 count = 0;
  u64 i = 0;
  while (count < PREVIEW_TABLE_FIELD_MAX) {
    TableField *field = &fields[count];
    field->raw_start = (u32)i;
    field->text_length = 0;
    if (i < length && line[i] == '"') {
      i += 1;
      while (i < length) {
        if (line[i] == '"') {
          if (i + 1 < length && line[i + 1] == '"') {
            if (field->text_length < 127) field->text[field->text_length++] = '"';
            i += 2;
            continue;
          }
          i += 1;
          break;
        }
        if (field->text_length < 127) field->text[field->text_length++] = line[i];
        i += 1;
      }
      // Bytes after the closing quote up to the separator stay part of the cell.
      while (i < length && line[i] != separator) {
        if (field->text_length < 127) field->text[field->text_length++] = line[i];
        i += 1;
      }
    } else {
      while (i < length && line[i] != separator) {
        if (field->text_length < 127) field->text[field->text_length++] = line[i];
        i += 1;
      }
    }
    field->text_length = (u32)preview_utf8_cut(field->text, field->text_length, field->text_length);
    field->text[field->text_length] = 0;
    field->raw_length = (u32)(i - field->raw_start);
    count += 1;
    if (i >= length) break;
    i += 1;  // the separator
    if (i == length && count < PREVIEW_TABLE_FIELD_MAX) {
      // A trailing separator ends with an empty field.
      fields[count].raw_start = (u32)i;
      fields[count].raw_length = 0;
      fields[count].text_length = 0;
      fields[count].text[0] = 0;
      count += 1;
      break;
    }
  }
  return count;
}

static char table_separator(const char *first_line, u64 length, const char *extension) {
  if (extension && (strcmp(extension, ".tsv") == 0 || strcmp(extension, ".TSV") == 0)) return '\t';
  u32 tabs = 0, commas = 0, semicolons = 0;
  for (u64 i = 0; i < length; i += 1) {
    tabs += first_line[i] == '\t';
    commas += first_line[i] == ',';
    semicolons += first_line[i] == ';';
  }
  if (tabs > commas && tabs > semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

void preview_load_table(PreviewState *preview, const char *path, const char *extension) {
  preview_content_begin(preview, FileKind_Table);
  FILE *file = filetype_fopen_utf8(path, "r");
  if (!file) { preview_row_unreadable(preview); return; }
  struct TableLine { char text[PREVIEW_TEXT_LINE_MAX + 1]; u64 length; };
  TableLine *lines = (TableLine *)malloc(sizeof(TableLine) * PREVIEW_TABLE_LINE_MAX);
  TableField *fields = (TableField *)malloc(sizeof(TableField) * PREVIEW_TABLE_FIELD_MAX);
  if (!lines || !fields) {
    free(lines);
    free(fields);
    fclose(file);
    preview_row_unreadable(preview);
    return;
  }
  LineReader reader = {};
  reader.file = file;
  u32 line_count = 0;
  b32 cut = 0;
  while (line_count < PREVIEW_TABLE_LINE_MAX &&
         line_reader_next(&reader, lines[line_count].text, &lines[line_count].length, &cut)) {
    if (lines[line_count].length == 0) continue;
    line_count += 1;
  }
  preview->partial = line_reader_stopped_early(&reader);
  fclose(file);

  u32 widths[PREVIEW_TABLE_FIELD_MAX] = {};
  u32 columns = 0;
  char separator = line_count ? table_separator(lines[0].text, lines[0].length, extension) : ',';
  for (u32 l = 0; l < line_count; l += 1) {
    u32 n = table_split(lines[l].text, lines[l].length, separator, fields);
    if (n > columns) columns = n;
    for (u32 f = 0; f < n; f += 1) {
      if (fields[f].raw_length > widths[f]) widths[f] = fields[f].raw_length;
    }
  }
  for (u32 c = 0; c < columns; c += 1) widths[c] = clamp_of(4u, widths[c], 24u);
  preview->info_a = line_count ? line_count - 1 : 0;
  preview->info_b = columns;
  preview->total_lines = line_count;

  for (u32 l = 0; l < line_count && preview->line_count < PREVIEW_LINE_CAPACITY; l += 1) {
    u32 n = table_split(lines[l].text, lines[l].length, separator, fields);
    char row[512];
    u64 length = 0;
    SyntaxSpan spans[PREVIEW_LINE_SPAN_CAPACITY];
    u32 span_count = 0;
    row[length++] = ' ';
    for (u32 c = 0; c < columns && length < 224; c += 1) {
      if (c > 0) {
        spans[span_count++] = syntax_span_make(SyntaxKind_Punctuation, (u32)length, 4);
        memcpy(row + length, " \xC2\xB7 ", 4);
        length += 4;
      }
      const char *cell = c < n ? fields[c].text : "";
      u64 cell_length = c < n ? fields[c].text_length : 0;
      u64 cell_start = length;
      if (cell_length > widths[c]) {
        u64 keep = preview_utf8_cut(cell, cell_length, widths[c] - 3);
        memcpy(row + length, cell, keep);
        length += keep;
        memcpy(row + length, "...", 3);
        length += 3;
      } else {
        memcpy(row + length, cell, cell_length);
        length += cell_length;
        for (u64 pad = cell_length; pad < widths[c]; pad += 1) row[length++] = ' ';
      }
      u32 kind = SyntaxKind_Identifier;
      if (l == 0) kind = SyntaxKind_Keyword;
      else if (cell_length && ((cell[0] >= '0' && cell[0] <= '9') ||
                               (cell[0] == '-' && cell_length > 1 && cell[1] >= '0' && cell[1] <= '9'))) {
        kind = SyntaxKind_Number;
      }
      if (span_count < PREVIEW_LINE_SPAN_CAPACITY - 1) {
        spans[span_count++] = syntax_span_make(kind, (u32)cell_start, (u32)(length - cell_start));
      }
    }
    PreviewLine *line = preview_row_add(preview, row, length, l + 1);
    for (u32 s = 0; line && s < span_count; s += 1) {
      preview_row_span(line, syntax_span_kind(spans[s]), syntax_span_start(spans[s]), syntax_span_length(spans[s]));
    }
    if (l == 0) {
      char rule[512];
      u64 rule_length = 0;
      rule[rule_length++] = '-';
      for (u32 c = 0; c < columns && rule_length < 400; c += 1) {
        if (c > 0) { memcpy(rule + rule_length, "-+-", 3); rule_length += 3; }
        for (u32 w = 0; w < widths[c]; w += 1) rule[rule_length++] = '-';
      }
      PreviewLine *rule_line = preview_row_add(preview, rule, rule_length, 0);
      preview_row_span(rule_line, SyntaxKind_Comment, 0, rule_length);
    }
  }
  free(lines);
  free(fields);
}
