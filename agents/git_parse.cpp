// Parsers of git's output. git runs in the user's repositories and its output
// is outside input: counts saturate, paths are cut or refused at their buffers,
// a cut record ends the walk.
#include "agents/git_status.h"

// Turns the text git prints into the fixed-size summaries and status rows kept for a folder. Both
// numstat parsers share one count reader; one fills an alert's summary from lines, the other adds
// records to a status. The porcelain walk then merges its letters into those status rows by path,
// so numstat text has to be parsed first for a row to keep its line counts. A status can finally
// be reduced to an alert summary. The status parsers only add to what they are given, so the
// caller hands them a cleared status.
static u64 skip_set(String8 t, u64 i, const char *set) {
  while (i < t.size && strchr(set, t.str[i]) && t.str[i]) i += 1;
  return i;
}

// A numstat count: '-' for a binary file, else decimal digits saturating at
// 2^31 - 1. Returns 0 when the field has neither.
static b32 read_count(String8 t, u64 *i, i64 *value, b32 *binary) {
  *value = 0;
  *binary = 0;
  // A binary file's '-' leaves the value at 0, so it adds nothing to the line totals and shows
  // only through the flag.
  if (*i < t.size && t.str[*i] == '-') {
    *binary = 1;
    *i += 1;
    return 1;
  }
  u64 start = *i;
  while (*i < t.size && t.str[*i] >= '0' && t.str[*i] <= '9') {
    *value = *value * 10 + (t.str[*i] - '0');
    // Clamping after every digit keeps the value small enough that the next multiplication by ten
    // fits in 64 bits, however long the digit run is.
    if (*value > 2147483647) *value = 2147483647;
    *i += 1;
  }
  return *i > start;
}

// Resets the counts and kept files itself, but leaves folder, branch and partial alone. A
// malformed line ends the walk, and what was counted before it stays.
void git_parse_numstat(String8 text, AlertChanges *out) {
  out->file_count = 0;
  out->lines_added = out->lines_deleted = 0;
  out->files_kept = 0;
  u64 i = 0;
  while (i < text.size) {
    i = skip_set(text, i, "\n\r ");
    if (i >= text.size) break;
    i64 added, deleted;
    b32 bin_a, bin_d;
    if (!read_count(text, &i, &added, &bin_a)) break;
    i = skip_set(text, i, "\t ");
    // A line end here means the record was cut after its first count; without the check the next
    // line's digits could be read as this record's second count.
    if (i >= text.size || text.str[i] == '\n' || text.str[i] == '\r') break;
    if (!read_count(text, &i, &deleted, &bin_d)) break;
    i = skip_set(text, i, "\t ");
    if (i >= text.size || text.str[i] == '\n' || text.str[i] == '\r') break;
    u64 start = i;
    while (i < text.size && text.str[i] != '\n' && text.str[i] != '\r') i += 1;
    // Every complete record is counted, also those past the few files kept below, so file_count
    // can be larger than files_kept.
    if (out->file_count < 65535) out->file_count += 1;
    // Both terms are at most 2^31 - 1, so the 64-bit sum cannot overflow before it is clamped back
    // to 32 bits.
    out->lines_added = (i32)min_of((i64)out->lines_added + added, (i64)2147483647);
    out->lines_deleted = (i32)min_of((i64)out->lines_deleted + deleted, (i64)2147483647);
    if (out->files_kept < GIT_SUMMARY_FILES) {
      AlertChangesFile *f = &out->files[out->files_kept++];
      f->added = (u16)min_of(added, (i64)32767);
      f->deleted = (u16)min_of(deleted, (i64)32767);
      // Numstat has no status letter, so one is derived from the counts: 5 and 0 give 'A', 0 and 5
      // give 'D', 5 and 2 or 0 and 0 give 'M'. A '-' in either column gives 'B'.
      f->status = (bin_a || bin_d) ? 'B' : (added >= 1 && deleted == 0) ? 'A' : (added == 0 && deleted >= 1) ? 'D' : 'M';
      u64 n = min_of(i - start, (u64)GIT_PATH_MAX - 1);
      memcpy(f->path, text.str + start, n);
      f->path[n] = 0;
      f->path_length = (u16)n;
    }
  }
}

// Takes the totals from the status, not from its rows, so files that got no row still count.
// Folder, branch and partial are left as they were.
void git_alert_changes_from_status(const GitStatus *status, AlertChanges *out) {
  out->file_count = (u16)min_of((i64)status->changed_files, (i64)65535);
  out->lines_added = status->lines_added;
  out->lines_deleted = status->lines_deleted;
  out->files_kept = 0;
  for (u32 r = 0; r < status->row_count && out->files_kept < GIT_SUMMARY_FILES; r += 1) {
    const GitStatusRow *row = &status->rows[r];
    AlertChangesFile *f = &out->files[out->files_kept++];
    f->added = (u16)min_of((i64)row->added, (i64)32767);
    f->deleted = (u16)min_of((i64)row->deleted, (i64)32767);
    f->status = row->status;
    u64 n = min_of((u64)row->path_length, (u64)GIT_PATH_MAX - 1);
    memcpy(f->path, row->path, n);
    f->path[n] = 0;
    f->path_length = (u16)n;
  }
}

i32 git_status_find_row(const GitStatus *status, String8 path) {
  for (u32 r = 0; r < status->row_count; r += 1) {
    const GitStatusRow *row = &status->rows[r];
    if (row->path_length == path.size && memcmp(row->path, path.str, path.size) == 0) return (i32)r;
  }
  return -1;
}

static void status_add_numstat(GitStatus *status, String8 record) {
  u64 i = 0;
  i64 added, deleted;
  b32 bin_a, bin_d;
  // The tab must follow the count directly; everything after the second tab is the path, which may
  // itself hold blanks or tabs.
  if (!read_count(record, &i, &added, &bin_a) || i >= record.size || record.str[i] != '\t') return;
  i += 1;
  if (!read_count(record, &i, &deleted, &bin_d) || i >= record.size || record.str[i] != '\t') return;
  String8 path = str8_skip(record, i + 1);
  if (!path.size) return;
  status->changed_files += status->changed_files < 2147483647;
  status->lines_added = (i32)min_of((i64)status->lines_added + added, (i64)2147483647);
  status->lines_deleted = (i32)min_of((i64)status->lines_deleted + deleted, (i64)2147483647);
  // The file is already in the totals at this point; only its row is left out. A path too long for
  // the buffer is refused whole, as a cut path could match another file.
  if (status->row_count >= GIT_STATUS_ROWS || path.size > GIT_PATH_MAX - 1) {
    status->truncated = 1;
    return;
  }
  GitStatusRow *row = &status->rows[status->row_count++];
  memset(row, 0, sizeof(*row));
  memcpy(row->path, path.str, path.size);
  row->path_length = (u16)path.size;
  row->added = (i32)added;
  row->deleted = (i32)deleted;
  row->status = (bin_a || bin_d) ? 'B' : (added && deleted) ? 'M' : added ? 'A' : deleted ? 'D' : 'M';
}

void git_parse_status(String8 text, GitStatus *status) {
  // One NUL anywhere makes NUL the only separator, so a line feed inside a file name does not
  // split its record.
  b32 nul = text.size && memchr(text.str, 0, text.size) != 0;
  u64 i = 0;
  while (i < text.size) {
    u64 start = i;
    if (nul) while (i < text.size && text.str[i] != 0) i += 1;
    else while (i < text.size && text.str[i] != '\n' && text.str[i] != '\r') i += 1;
    String8 record = str8_substr(text, start, i);
    i += 1;
    if (record.size) status_add_numstat(status, record);
  }
}

// The next NUL-terminated field at *i; 0 when the text ends before its NUL.
static b32 next_field(String8 t, u64 *i, String8 *out) {
  // The bound is checked first, so memchr never searches past the text. On failure neither the
  // index nor the output changes.
  u8 *z = *i < t.size ? (u8 *)memchr(t.str + *i, 0, t.size - *i) : 0;
  if (!z) return 0;
  *out = str8(t.str + *i, (u64)(z - (t.str + *i)));
  *i = (u64)(z - t.str) + 1;
  return 1;
}

void git_parse_porcelain(String8 text, GitStatus *status) {
  u64 i = 0;
  while (i < text.size) {
    String8 record;
    if (!next_field(text, &i, &record)) break;
    // The shortest record is two status letters, a blank and a one-byte path, four bytes in all.
    if (record.size < 4 || record.str[2] != ' ') continue;
    u8 x = record.str[0], y = record.str[1];
    String8 path = str8_skip(record, 3);
    // With -z a rename or copy is followed by its source path as a field of its own: "R  new",
    // then "old". It is consumed here so it is not read as the next record.
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      String8 source;
      if (!next_field(text, &i, &source)) break;
    }
    i32 r = git_status_find_row(status, path);
    if (r < 0) {
      status->changed_files += status->changed_files < 2147483647;
      if (status->row_count >= GIT_STATUS_ROWS || path.size > GIT_PATH_MAX - 1) {
        status->truncated = 1;
        continue;
      }
      r = (i32)status->row_count++;
      GitStatusRow *row = &status->rows[r];
      memset(row, 0, sizeof(*row));
      memcpy(row->path, path.str, path.size);
      row->path_length = (u16)path.size;
    }
    GitStatusRow *row = &status->rows[r];
    if (x == '?' && y == '?') row->status = '?';
    else if (x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D')) row->status = 'U';
    else if (row->status != 'B') {
      // The two columns, index and work tree, become one letter by rank: "AD" gives 'D', "RM"
      // gives 'R', "AM" gives 'A', and "MM" gives 'M'.
      row->status = (x == 'D' || y == 'D') ? 'D' : (x == 'R' || y == 'R') ? 'R' : x == 'A' ? 'A' : 'M';
    }
  }
}

//- Encodings

b32 git_error_not_repository(const char *error_line) { return error_line && strstr(error_line, "not a git repository") != 0; }
