// Parsing git's unified diff into the diff view's side-by-side rows. Outside
// input: every line is bounded by the text, every row by the line breaks counted
// first, and nothing is read past the copied text.
#include "agents/diff_view.h"
#include "agents/git_status.h"

static b32 diff_starts(String8 line, const char *prefix) {
  u64 n = strlen(prefix);
  return line.size >= n && memcmp(line.str, prefix, n) == 0;
}

// Name (after the last separator) and extension (from the name's last '.') of the path.
static void diff_take_name(PreviewState *preview) {
  String8 path = str8_cstring(preview->path);
  u64 cut = path.size;
  while (cut && path.str[cut - 1] != '/' && path.str[cut - 1] != '\\') cut -= 1;
  String8 name = str8_skip(path, cut);
  u64 n = min_of(name.size, (u64)PREVIEW_NAME_CAPACITY - 1);
  memcpy(preview->name, name.str, n);
  preview->name[n] = 0;
  u64 dot = n;
  while (dot && preview->name[dot - 1] != '.') dot -= 1;
  preview->extension[0] = 0;
  if (dot) {
    u64 e = min_of(n - (dot - 1), (u64)PREVIEW_EXTENSION_CAPACITY - 1);
    memcpy(preview->extension, preview->name + dot - 1, e);
    preview->extension[e] = 0;
  }
}

static void diff_set_path(PreviewState *preview, String8 path) {
  u64 n = min_of(path.size, (u64)PREVIEW_PATH_CAPACITY - 1);
  memcpy(preview->path, path.str, n);
  preview->path[n] = 0;
  diff_take_name(preview);
}

// The path named by a "diff --git" or "+++ b/" line, taken while the title gave
// no usable name.
static void diff_path_from_header(PreviewState *preview, String8 rest) {
  if (strcmp(preview->name, "Git diff") != 0 && preview->extension[0]) return;
  while (rest.size && (rest.str[rest.size - 1] == '\n' || rest.str[rest.size - 1] == '\r' || rest.str[rest.size - 1] == ' ')) {
    rest.size -= 1;
  }
  if (rest.size >= 1 && rest.size <= PREVIEW_PATH_CAPACITY - 1) diff_set_path(preview, rest);
}

// Decimal digits at the start of a text; 0 when there are none.
static b32 diff_read_u32(String8 text, u32 *out) {
  u64 v = 0, i = 0;
  while (i < text.size && text.str[i] >= '0' && text.str[i] <= '9') {
    v = v * 10 + (u64)(text.str[i] - '0');
    if (v > 0xFFFFFFFFull) return 0;
    i += 1;
  }
  *out = (u32)v;
  return i > 0;
}

// "@@ -a[,b] +c[,d] @@": the old and the new start, read within the first 127 bytes.
static b32 diff_hunk_starts(String8 line, u32 *old_start, u32 *new_start) {
  line = str8_prefix(line, 127);
  if (!diff_starts(line, "@@ -") || !diff_read_u32(str8_skip(line, 4), old_start)) return 0;
  u64 plus = 0;
  while (plus < line.size && line.str[plus] != '+') plus += 1;
  if (plus >= line.size) return 0;
  return diff_read_u32(str8_skip(line, plus + 1), new_start);
}

static b32 diff_no_newline_note(String8 line) { return line.size >= 12 && diff_starts(line, "\\ No newline"); }

// The next line at *at (its break excluded); *at moves past the break ("\r\n" is one).
static String8 diff_next_line(String8 text, u64 *at) {
  u64 start = *at, i = start;
  while (i < text.size && text.str[i] != '\n' && text.str[i] != '\r') i += 1;
  String8 line = str8(text.str + start, i - start);
  if (i < text.size) {
    if (text.str[i] == '\r' && i + 1 < text.size && text.str[i + 1] == '\n') i += 1;
    i += 1;
  }
  *at = i;
  return line;
}

void diff_view_parse_text(PreviewState *preview, const char *title, String8 text, u64 owner) {
  DiffViewState *d = &preview->diff;
  if (!d->arena) d->arena = arena_alloc();
  arena_reset(d->arena);
  char *copy = push_array_no_zero(d->arena, char, text.size + 1);
  if (text.size) memcpy(copy, text.str, text.size);
  copy[text.size] = 0;
  d->text = copy;
  d->text_length = text.size;
  String8 body = str8((u8 *)copy, text.size);
  u64 breaks = 0;
  for (u64 i = 0; i < body.size; i += 1) breaks += body.str[i] == '\n' || body.str[i] == '\r';
  d->rows = push_array(d->arena, DiffRow, breaks + 1);
  d->row_count = 0;
  d->added_count = d->deleted_count = d->hunk_count = 0;
  d->binary = d->loading = d->failed = d->truncated = 0;
  d->not_repository = d->text_encoding = d->converted = d->old_encoding = 0;
  d->scroll_x = d->scroll_x_max = 0;
  d->widest_line = 0;
  preview->scroll_position = preview->scroll_target = 0;
  preview->kind = FileKind_GitDiff;
  diff_set_path(preview, str8_cstring(title ? title : "Git diff"));
  d->owner[0] = d->owner[1] = owner;
  preview->file_size = text.size;

  b32 in_hunk = 0;
  u32 old_line = 0, new_line = 0;
  u64 at = 0;
  while (at < body.size) {
    String8 line = diff_next_line(body, &at);
    if (line.size >= 11 && diff_starts(line, "diff --git ")) {
      u64 b = str8_find(line, 0, str8_lit(" b/"), 0);
      if (b < line.size) diff_path_from_header(preview, str8_skip(line, b + 3));
      continue;
    }
    if (line.size >= 6 && diff_starts(line, "+++ b/") && (strcmp(preview->name, "Git diff") == 0 || !preview->extension[0])) {
      diff_path_from_header(preview, str8_skip(line, 6));
      continue;
    }
    if ((line.size >= 13 && diff_starts(line, "Binary files ")) || (line.size >= 16 && diff_starts(line, "GIT binary patch"))) {
      d->binary = 1;
      continue;
    }
    if (line.size >= 3 && diff_starts(line, "@@ ")) {
      u32 old_start = 0, new_start = 0;
      if (diff_hunk_starts(line, &old_start, &new_start)) {
        DiffRow *r = &d->rows[d->row_count++];
        r->left = (const char *)line.str;
        r->left_length = line.size;
        r->old_line = old_start;
        r->new_line = new_start;
        r->kind = DiffRowKind_Hunk;
        d->hunk_count += 1;
        old_line = old_start;
        new_line = new_start;
        in_hunk = 1;
      } else {
        in_hunk = 0;
      }
      continue;
    }
    if (!in_hunk || !line.size) continue;
    u8 c = line.str[0];
    if (c == '\\') continue;
    if (c == ' ') {
      DiffRow *r = &d->rows[d->row_count++];
      r->left = r->right = (const char *)line.str + 1;
      r->left_length = r->right_length = line.size - 1;
      r->old_line = old_line++;
      r->new_line = new_line++;
      r->kind = DiffRowKind_Context;
      continue;
    }
    if (c == '-' || c == '+') {
      // A change run: removed and added lines paired in order.
      u32 first = d->row_count, minus = 0, plus = 0;
      u64 next = at;
      for (;;) {
        if (line.str[0] == '-') {
          DiffRow *r = &d->rows[first + minus++];
          r->left = (const char *)line.str + 1;
          r->left_length = line.size - 1;
          r->old_line = old_line++;
          d->deleted_count += 1;
        } else {
          DiffRow *r = &d->rows[first + plus++];
          r->right = (const char *)line.str + 1;
          r->right_length = line.size - 1;
          r->new_line = new_line++;
          d->added_count += 1;
        }
        // The next line of the run, past git's no-newline notes.
        String8 following = {};
        u64 probe = next;
        while (probe < body.size) {
          u64 here = probe;
          String8 candidate = diff_next_line(body, &probe);
          if (diff_no_newline_note(candidate)) continue;
          if (candidate.size && (candidate.str[0] == '-' || candidate.str[0] == '+')) following = candidate;
          else probe = here;
          break;
        }
        if (!following.size) {
          at = probe;
          break;
        }
        line = following;
        next = probe;
      }
      u32 count = max_of(minus, plus);
      for (u32 k = 0; k < count; k += 1) d->rows[first + k].kind = DiffRowKind_Change;
      d->row_count = first + count;
      continue;
    }
    in_hunk = 0;
  }
  // The file's encoding is its head's: line 1 of the new file when the diff
  // shows it, else of the old one. A stray byte further on is drawn as U+FFFD
  // and says nothing of the file.
  const DiffRow *old_head = 0, *new_head = 0;
  for (u32 i = 0; i < d->row_count; i += 1) {
    DiffRow *r = &d->rows[i];
    if (r->kind == DiffRowKind_Hunk) continue;
    if (r->left && r->old_line == 1 && !old_head) old_head = r;
    if (r->right && r->new_line == 1 && !new_head) new_head = r;
    d->widest_line = max_of(d->widest_line, diff_view_text_columns(r->left, r->left_length));
    if (r->right == r->left) continue;                // a context row: one text on both sides
    d->widest_line = max_of(d->widest_line, diff_view_text_columns(r->right, r->right_length));
  }
  if (new_head) d->text_encoding = text_encoding_of_head((const u8 *)new_head->right, new_head->right_length, 0);
  else if (old_head) d->text_encoding = text_encoding_of_head((const u8 *)old_head->left, old_head->left_length, 0);
  preview->open = 1;
  preview->pinned = 1;
  preview->opacity.target = 1;
}
