// The per-pane files: a terminal snapshot ("SVLV" header, then the VT
// library's own snapshot) and the preview cells ("PVLV").
#include "session/session_files.h"

// Packs a pane's terminal snapshot and its preview cells into files with a magic and a version,
// and checks such files before handing out their contents. Encoders build the whole file in the
// caller's arena. Decoders allocate nothing: what they return points into the file's bytes, which
// must outlive it. They clear their results first and fill them only on success, so a refusal
// leaves them empty with a reason set.
String8 snapshot_file_encode(Arena *arena, const SurfaceScrollState *scroll, String8 payload) {
  u8 *bytes = push_array_no_zero(arena, u8, SNAPSHOT_FILE_HEADER_SIZE + payload.size);
  SnapshotFileHeader header = {};
  memcpy(header.magic, "SVLV", 4);
  header.version = 1;
  if (scroll) header.scroll = *scroll;
  header.payload_length = payload.size;
  memcpy(bytes, &header, sizeof(header));
  // An empty payload may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (payload.size) memcpy(bytes + SNAPSHOT_FILE_HEADER_SIZE, payload.str, payload.size);
  return str8(bytes, SNAPSHOT_FILE_HEADER_SIZE + payload.size);
}

b32 snapshot_file_decode(String8 file, String8 *payload, SurfaceScrollState *scroll, b32 *has_scroll, const char **reason) {
  *payload = str8_empty();
  *has_scroll = 0;
  memset(scroll, 0, sizeof(*scroll));
  if (file.size < 1 || file.size > SNAPSHOT_FILE_MAX) {
    *reason = "size outside 1 byte to 128 MiB";
    return 0;
  }
  // Files under 4 bytes count as bare snapshots too; has_scroll stays 0, so the loader restores
  // without a scroll state.
  if (file.size < 4 || memcmp(file.str, "SVLV", 4) != 0) {
    *payload = file;   // a bare VT snapshot without scroll state
    return 1;
  }
  // Checked before the header is copied out, and it keeps the subtraction below from wrapping.
  if (file.size < SNAPSHOT_FILE_HEADER_SIZE + 1) {
    *reason = "header without payload";
    return 0;
  }
  SnapshotFileHeader header;
  memcpy(&header, file.str, sizeof(header));
  if (header.version != 1) {
    *reason = "unknown version";
    return 0;
  }
  // The match is exact, so a file cut short and one with extra bytes are both refused.
  if (header.payload_length != file.size - SNAPSHOT_FILE_HEADER_SIZE) {
    *reason = "payload length does not match the file size";
    return 0;
  }
  if (header.scroll.cols < 1 || header.scroll.cols > 256) {
    *reason = "columns outside 1 to 256";
    return 0;
  }
  if (header.scroll.kind > 3) {
    *reason = "unknown scroll kind";
    return 0;
  }
  *scroll = header.scroll;
  *has_scroll = 1;
  *payload = str8_skip(file, SNAPSHOT_FILE_HEADER_SIZE);
  return 1;
}

// The stride is the distance between source rows in cells, not bytes. Bad dimensions give an empty
// string, on which session_preview_file writes nothing.
String8 preview_file_encode(Arena *arena, const void *cells, u32 cols, u32 rows, u32 stride) {
  if (!cells || cols < 1 || rows < 1 || cols > PREVIEW_MAX_COLS || rows > PREVIEW_MAX_ROWS || stride < cols) return str8_empty();
  u64 row_bytes = (u64)cols * PREVIEW_CELL_SIZE;
  u64 size = PREVIEW_FILE_HEADER_SIZE + row_bytes * rows;
  u8 *bytes = push_array_no_zero(arena, u8, size);
  PreviewFileHeader header = {{'P', 'V', 'L', 'V'}, 1, PREVIEW_CELL_SIZE, cols, rows};
  memcpy(bytes, &header, sizeof(header));
  for (u32 r = 0; r < rows; r += 1) {
    // Rows are packed without the source's gap: with 80 columns and a stride of 100, row 2 is read
    // from cell 200 and written at cell 160.
    memcpy(bytes + PREVIEW_FILE_HEADER_SIZE + r * row_bytes, (const u8 *)cells + (u64)r * stride * PREVIEW_CELL_SIZE, row_bytes);
  }
  return str8(bytes, size);
}

b32 preview_file_decode(String8 file, u32 *cols, u32 *rows, const u8 **cells, const char **reason) {
  *cols = *rows = 0;
  *cells = 0;
  if (file.size < PREVIEW_FILE_HEADER_SIZE) {
    *reason = "shorter than its header";
    return 0;
  }
  PreviewFileHeader header;
  memcpy(&header, file.str, sizeof(header));
  // A file with another cell size is refused, since its cells would be read at the wrong offsets.
  if (memcmp(header.magic, "PVLV", 4) != 0 || header.version != 1 || header.cell_size != PREVIEW_CELL_SIZE) {
    *reason = "bad magic, version or cell size";
    return 0;
  }
  // Bounding both sides first keeps the size computed below small.
  if (header.cols < 1 || header.cols > PREVIEW_MAX_COLS || header.rows < 1 || header.rows > PREVIEW_MAX_ROWS) {
    *reason = "columns or rows out of range";
    return 0;
  }
  // 80 columns by 24 rows need the header plus 1920 cells, and the file must have exactly that
  // size.
  u64 need = PREVIEW_FILE_HEADER_SIZE + (u64)header.cols * header.rows * PREVIEW_CELL_SIZE;
  if (file.size != need) {
    *reason = file.size < need ? "a row is cut short" : "bytes after the last row";
    return 0;
  }
  *cols = header.cols;
  *rows = header.rows;
  *cells = file.str + PREVIEW_FILE_HEADER_SIZE;
  return 1;
}
