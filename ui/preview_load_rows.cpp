// Row building shared by the preview loaders, and the folder listing loader.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/preview_load.h"
#include "ui/folder_list.h"

// Writes the rows that the preview loaders share and lists folders with them. A loader first
// resets the state with preview_content_begin, then adds rows through preview_row_addf or
// preview_row_add and colours byte ranges of the returned line with preview_row_span. Once the
// rows are full the add calls return null, which preview_row_span accepts, so loaders need no
// check in between. preview_load_folder follows this path after collecting and sorting its
// entries.
void preview_content_begin(PreviewState *preview, FileKind kind) {
  preview->kind = kind;
  preview->line_count = 0;
  preview->info_a = 0;
  preview->info_b = 0;
  preview->total_lines = 0;
  preview->partial = 0;
  preview->scroll_position = 0;
  preview->scroll_target = 0;
}

// Returns a length of at most `max` that does not split a character. For the bytes 61 C3 A9 and a
// max of 2, text[2] is a continuation byte, so the cut moves back to 1 and drops C3 as well.
u64 preview_utf8_cut(const char *text, u64 length, u64 max) {
  if (length <= max) return length;
  u64 cut = max;
  // Step back over continuation bytes to the lead byte of the cut sequence
  // (at most three: a longer run is not UTF-8 and is cut anywhere).
  for (u32 back = 0; back < 3 && cut > 0 && ((u8)text[cut] & 0xC0) == 0x80; back += 1) cut -= 1;
  if (((u8)text[cut] & 0xC0) == 0x80) return max;
  return cut;
}

PreviewLine *preview_row_add(PreviewState *preview, const char *text, u64 length, u32 source_line) {
  if (preview->line_count >= PREVIEW_LINE_CAPACITY) return 0;
  PreviewLine *line = &preview->lines[preview->line_count];
  preview->line_count += 1;
  // One byte is reserved for the terminator, and the stored length is the one after the cut, so
  // spans are limited to text that is really there.
  u64 n = preview_utf8_cut(text, length, PREVIEW_LINE_TEXT_CAPACITY - 1);
  memcpy(line->text, text, n);
  line->text[n] = 0;
  line->length = (u32)n;
  line->source_line = source_line;
  line->span_count = 0;
  return line;
}

PreviewLine *preview_row_addf(PreviewState *preview, u32 source_line, const char *fmt, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  if (n < 0) n = 0;
  // vsnprintf returns the length it wanted, not what it wrote: 1500 becomes 1023 here, so the copy
  // stays inside the buffer.
  if (n >= (int)sizeof(buffer)) n = sizeof(buffer) - 1;
  return preview_row_add(preview, buffer, (u64)n, source_line);
}

void preview_row_span(PreviewLine *line, u32 kind, u64 start, u64 length) {
  if (!line || line->span_count >= PREVIEW_LINE_SPAN_CAPACITY || start >= line->length) return;
  // Subtracting cannot wrap because start < line->length was checked above. In a row of 20 bytes,
  // start 14 with length 20 is shortened to 6.
  if (length > line->length - start) length = line->length - start;
  if (length == 0) return;
  line->spans[line->span_count] = syntax_span_make(kind, (u32)start, (u32)length);
  line->span_count += 1;
}

void preview_row_unreadable(PreviewState *preview) {
  PreviewLine *line = preview_row_addf(preview, 0, "Cannot read this file");
  preview_row_span(line, SyntaxKind_Preprocessor, 0, line ? line->length : 0);
}

static u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

// Puts folders first, then orders by name without regard to ASCII case. Names that differ only in
// case compare equal, so qsort may leave them in either order.
int preview_folder_entry_compare(const void *a, const void *b) {
  const PreviewFolderEntry *x = (const PreviewFolderEntry *)a;
  const PreviewFolderEntry *y = (const PreviewFolderEntry *)b;
  if (x->is_folder != y->is_folder) return x->is_folder ? -1 : 1;
  // The loop has no bound of its own and ends at a difference or at both terminators, so names
  // must be NUL-terminated. Bytes compare unsigned, which puts non-ASCII letters after ASCII ones.
  for (u32 i = 0;; i += 1) {
    u8 cx = ascii_lower((u8)x->name[i]), cy = ascii_lower((u8)y->name[i]);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
  }
}

// Steps of 1024: 1536 gives "1.5 KB". MB is the largest unit, so bigger files show thousands of
// MB.
void preview_format_size(char *out, u64 capacity, u64 bytes) {
  if (bytes < 1024) snprintf(out, capacity, "%llu B", (unsigned long long)bytes);
  else if (bytes < 1048576) snprintf(out, capacity, "%.1f KB", (f64)bytes / 1024.0);
  else snprintf(out, capacity, "%.1f MB", (f64)bytes / 1048576.0);
}

void preview_load_folder(PreviewState *preview, const char *path) {
  preview_content_begin(preview, FileKind_Folder);
  FolderListing *listing = 0;
  FolderOpenResult result = folder_list_open(path, &listing);
  if (result == FolderOpen_Error) { preview_row_unreadable(preview); return; }
  PreviewFolderEntry *entries =
      (PreviewFolderEntry *)calloc(PREVIEW_FOLDER_ENTRY_MAX, sizeof(PreviewFolderEntry));
  u32 count = 0;
  if (listing && entries) {
    FolderEntry entry;
    while (count < PREVIEW_FOLDER_ENTRY_MAX && folder_list_next(listing, &entry)) {
      if (!entry.name_ok) continue;
      memcpy(entries[count].name, entry.name, sizeof(entries[count].name));
      entries[count].is_folder = entry.is_folder;
      entries[count].size = entry.is_folder ? 0 : entry.size;
      count += 1;
    }
  }
  // With the array full, reading goes on only until one more entry with a usable name turns up;
  // that alone makes the listing partial.
  if (listing && entries && count == PREVIEW_FOLDER_ENTRY_MAX) {
    FolderEntry entry;
    while (!preview->partial && folder_list_next(listing, &entry)) preview->partial = entry.name_ok;
  }
  // Closed before the allocation check so that the early return does not leave the listing open.
  folder_list_close(listing);
  if (!entries) { preview_row_unreadable(preview); return; }
  qsort(entries, count, sizeof(PreviewFolderEntry), preview_folder_entry_compare);
  preview->info_a = count;
  preview->total_lines = count;
  for (u32 i = 0; i < count && preview->line_count < PREVIEW_LINE_CAPACITY; i += 1) {
    FileIconClass icon_class = FileIcon_Document;
    const char *icon = filetype_icon_for_name(entries[i].name, entries[i].is_folder, &icon_class);
    u64 icon_length = strlen(icon);
    u64 name_length = strlen(entries[i].name);
    PreviewLine *line = 0;
    if (entries[i].is_folder) {
      line = preview_row_addf(preview, 0, "  %s  %s/", icon, entries[i].name);
      preview_row_span(line, icon_class, 2, icon_length);
      // Offsets are in bytes: two spaces, the icon, two spaces, the name. A 3-byte icon puts the
      // name at 7; the extra byte covers the slash.
      preview_row_span(line, SyntaxKind_Type, 2 + icon_length + 2, name_length + 1);
    } else {
      char size[32];
      preview_format_size(size, sizeof(size), entries[i].size);
      line = preview_row_addf(preview, 0, "  %s  %-36s  %9s", icon, entries[i].name, size);
      // The format pads to 36 bytes but never shortens, so a longer name pushes the size right.
      // With a 3-byte icon and a 10-byte name, the size field starts at 2 + 3 + 2 + 36 + 2 = 45.
      u64 name_field = name_length < 36 ? 36 : name_length;
      preview_row_span(line, icon_class, 2, icon_length);
      preview_row_span(line, SyntaxKind_Identifier, 2 + icon_length + 2, name_length);
      u64 size_length = strlen(size) < 9 ? 9 : strlen(size);
      preview_row_span(line, SyntaxKind_Number, 2 + icon_length + 2 + name_field + 2, size_length);
    }
  }
  free(entries);
}
