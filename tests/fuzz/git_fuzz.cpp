// git_fuzz: libFuzzer target for the parsers of git's output.
//
// Input: byte 0 picks the parser (0 numstat summary, 1 status numstat, 2 porcelain
// records, 3 both status parsers on one status, 4 to 7 the diff view's unified diff
// parser); the rest is git's output. Checks, trapping on a failure: row counts stay
// within their arrays, every kept path is NUL-terminated at its length and at most
// 259 bytes, totals never go negative, the summary keeps at most four files with
// counts capped at 32767; every diff row's texts lie inside the copied text, there
// are no more rows than line breaks plus one, and the counters add up; each row's
// text as drawn is well-formed UTF-8 within its buffer, its pieces lie inside it
// in order, start on whole characters and stand at growing columns, and a piece
// of more than one character is ASCII or one cell's cluster; the encoding named
// for a diff or a file head is one of the known ones.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "agents/git_status.h"
#include "agents/diff_view.h"
#include "tests/fuzz/fuzz_check.h"

static void fuzz_check_status(const GitStatus &s) {
  fuzz_check(s.row_count <= GIT_STATUS_ROWS);
  fuzz_check(s.lines_added >= 0 && s.lines_deleted >= 0 && s.changed_files >= 0);
  fuzz_check(s.changed_files >= (i32)s.row_count);
  for (u32 i = 0; i < s.row_count; i += 1) {
    const GitStatusRow &r = s.rows[i];
    fuzz_check(r.path_length > 0 && r.path_length < GIT_PATH_MAX && r.path[r.path_length] == 0);
    fuzz_check(r.added >= 0 && r.deleted >= 0);
  }
}

static bool fuzz_inside(const DiffViewState &d, const char *p, u64 n) {
  if (!n) return true;
  return p >= d.text && p + n <= d.text + d.text_length;
}

static void fuzz_drawn_text(const char *text, u64 length, const char *extension) {
  static DiffTextLine *line = new DiffTextLine();
  diff_view_text_line(text, length, extension, line);
  fuzz_check(line->length <= DIFF_TEXT_CAPACITY && line->piece_count <= DIFF_VIEW_ROW_TEXT_MAX);
  for (u32 i = 0; i < line->length;) {
    u32 n = utf8_well_formed_length(line->text + i, line->length - i);
    fuzz_check(n > 0);
    i += n;
  }
  u32 end = 0, column = 0;
  for (u32 i = 0; i < line->piece_count; i += 1) {
    const DiffTextPiece &p = line->pieces[i];
    fuzz_check(p.length > 0 && p.start >= end && p.start + p.length <= line->length);
    fuzz_check(utf8_well_formed_length(line->text + p.start, line->length - p.start) > 0);
    fuzz_check(p.column >= column && p.column <= line->columns);
    // A piece is drawn as one string at its column: more than one character
    // in it must be ASCII (the grid's advance) or one cluster of the terminal.
    u32 first = utf8_well_formed_length(line->text + p.start, p.length);
    if (first < p.length) {
      b32 ascii = 1;
      for (u32 b = 0; b < p.length; b += 1) ascii &= line->text[p.start + b] < 0x80;
      fuzz_check(ascii || diff_view_text_columns((const char *)line->text + p.start, p.length) <= 2);
    }
    end = p.start + p.length;
    column = p.column;
  }
}

static void fuzz_diff(String8 text) {
  static PreviewState *preview = new PreviewState();
  diff_view_parse_text(preview, (text.size & 1) ? "Git diff" : "a/b.c", text, 7);
  const DiffViewState &d = preview->diff;
  u64 breaks = 0;
  for (u64 i = 0; i < text.size; i += 1) breaks += text.str[i] == '\n' || text.str[i] == '\r';
  fuzz_check(d.row_count <= breaks + 1);
  fuzz_check(d.text_length == text.size && d.text[d.text_length] == 0);
  u32 hunks = 0, left_change = 0, right_change = 0;
  for (u32 i = 0; i < d.row_count; i += 1) {
    const DiffRow &r = d.rows[i];
    fuzz_check(r.kind <= DiffRowKind_Hunk);
    fuzz_check(fuzz_inside(d, r.left, r.left_length) && fuzz_inside(d, r.right, r.right_length));
    hunks += r.kind == DiffRowKind_Hunk;
    if (r.kind != DiffRowKind_Hunk) {
      fuzz_drawn_text(r.left, r.left_length, preview->extension);
      fuzz_drawn_text(r.right, r.right_length, preview->extension);
    }
    if (r.kind == DiffRowKind_Change) {
      left_change += r.left != 0;
      right_change += r.right != 0;
    }
  }
  fuzz_check(hunks == d.hunk_count && left_change == d.deleted_count && right_change == d.added_count);
  fuzz_check(strlen(preview->path) < PREVIEW_PATH_CAPACITY && strlen(preview->name) < PREVIEW_NAME_CAPACITY);
  fuzz_check(strlen(preview->extension) < PREVIEW_EXTENSION_CAPACITY);
  fuzz_check(d.text_encoding <= TextEncoding_Utf32);
  fuzz_check(text_encoding_of_head(text.str, text.size, 0) <= TextEncoding_Utf32);
  // Text cut at a byte limit keeps whole characters: a well-formed text stays well-formed wherever it is cut.
  u64 cut = text.size ? text.str[0] % (text.size + 1) : 0;
  u64 kept = utf8_whole_prefix(text.str, cut);
  fuzz_check(kept <= cut && kept + 3 >= cut);
  if (utf8_is_text(text.str, text.size)) fuzz_check(utf8_is_text(text.str, kept));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  String8 text = str8(data + 1, size - 1);
  if (data[0] & 4) {
    fuzz_diff(text);
    return 0;
  }
  static GitStatus status;
  memset(&status, 0, sizeof(status));
  switch (data[0] & 3) {
  case 0: {
    AlertChanges c = {};
    git_parse_numstat(text, &c);
    fuzz_check(c.files_kept <= GIT_SUMMARY_FILES && c.files_kept <= c.file_count);
    fuzz_check(c.lines_added >= 0 && c.lines_deleted >= 0);
    for (u32 i = 0; i < c.files_kept; i += 1) {
      const AlertChangesFile &f = c.files[i];
      fuzz_check(f.path_length < GIT_PATH_MAX && f.path[f.path_length] == 0);
      fuzz_check(f.added <= 32767 && f.deleted <= 32767);
    }
    break;
  }
  case 1: git_parse_status(text, &status); break;
  case 2: git_parse_porcelain(text, &status); break;
  case 3:
    git_parse_status(text, &status);
    git_parse_porcelain(text, &status);
    break;
  }
  fuzz_check_status(status);
  return 0;
}
