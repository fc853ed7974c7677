// Preview loaders: each reads one file once, within fixed bounds, and turns it
// into at most PREVIEW_LINE_CAPACITY ready-to-draw rows of the preview record,
// a few summary numbers and, for 3D models, a small wireframe mesh. Files are
// never kept open. A file that cannot be read gives one message row.
#pragma once
#include "ui/filetype.h"

enum : u32 {
  PREVIEW_FOLDER_ENTRY_MAX = 512,
  PREVIEW_TEXT_LINE_MAX = 1023,         // longer source lines are cut and marked
  PREVIEW_TEXT_READ_MAX = 1u << 20,     // bytes the text and table loaders read at most
  PREVIEW_TABLE_LINE_MAX = 300,
  PREVIEW_TABLE_FIELD_MAX = 16,
  PREVIEW_SQLITE_STATEMENT_MAX = 32,
  PREVIEW_HEAD_BYTES = 4096,            // binary dump, GLB JSON
  PREVIEW_SCAN_BYTES = 65536,           // SQLite, media
  PREVIEW_MODEL_READ_MAX = 32u << 20,   // OBJ and STL read at most this much
  PREVIEW_STL_KEPT_TRIANGLES = 340,
};

// Sets the kind and clears rows, summary numbers and scroll (every loader starts so).
void preview_content_begin(PreviewState *preview, FileKind kind);
// Adds a row of at most 255 bytes (never ending inside a UTF-8 sequence);
// null when the rows are full.
PreviewLine *preview_row_add(PreviewState *preview, const char *text, u64 length, u32 source_line);
PreviewLine *preview_row_addf(PreviewState *preview, u32 source_line, const char *fmt, ...);
// Adds a span clipped to the row's bytes (nothing when it falls outside or the row is full).
void preview_row_span(PreviewLine *line, u32 kind, u64 start, u64 length);
// The row "Cannot read this file" (shown instead of an empty card).
void preview_row_unreadable(PreviewState *preview);
// Length of at most `max` bytes of `text` (`length` long) that does not end
// inside a UTF-8 sequence.
u64 preview_utf8_cut(const char *text, u64 length, u64 max);
// One character of UTF-16 or UTF-32 text (`unit_size` 2 or 4 bytes a unit, in
// the byte order given) at `bytes`: a surrogate pair is one character, an
// unpaired surrogate or a unit past U+10FFFF is U+FFFD. `consumed` gets the
// bytes it took, 0 when not one whole unit is left.
u32 preview_text_decode_one(const u8 *bytes, u64 size, u32 unit_size, b32 big_endian, u64 *consumed);
// UTF-16 or UTF-32 text (as text_encoding_of_head names it) as UTF-8, as the
// card reads it: whole characters into `out` while they fit in `capacity`
// bytes; returns the bytes written, `used` gets the bytes of `bytes` taken.
u64 preview_text_to_utf8(const u8 *bytes, u64 size, TextEncoding encoding, b32 big_endian, u8 *out, u64 capacity, u64 *used);
// A file size as people read it: "%llu B" below 1 KiB, "%.1f KB" below 1 MiB, "%.1f MB" from there.
void preview_format_size(char *out, u64 capacity, u64 bytes);

void preview_load_folder(PreviewState *preview, const char *path);
void preview_load_model3d(PreviewState *preview, const char *path, const char *extension);
void preview_load_table(PreviewState *preview, const char *path, const char *extension);
void preview_load_sqlite(PreviewState *preview, const char *path);
void preview_load_binary(PreviewState *preview, const char *path, const char *extension);
void preview_load_media(PreviewState *preview, const char *path, const char *extension);
void preview_load_text(PreviewState *preview, const char *path, const char *extension, u32 jump_line);

// The loaders over bytes already in memory (the file loaders read and call
// these; tests and the fuzzer call them directly).
void preview_parse_sqlite(PreviewState *preview, const u8 *data, u64 size);
void preview_parse_binary(PreviewState *preview, const u8 *data, u64 size);
void preview_parse_media(PreviewState *preview, const u8 *data, u64 size, const char *extension);

// One entry of a folder listing.
struct PreviewFolderEntry {
  char name[260];
  u32 is_folder;
  u64 size;
};
// Folders before files, then names without case.
int preview_folder_entry_compare(const void *a, const void *b);
