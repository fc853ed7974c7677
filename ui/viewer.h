// The file viewer and editor: a panel over the whole window that shows one
// file. Text is edited in a 1 MiB buffer with selection, clipboard, word
// motion, multi-click and Ctrl+S; images zoom and pan; 3D models orbit.
// While it shows it takes every input event first. The user's file is only
// ever written by a save, through a temporary file that is checked and then
// moved over it; unsaved edits are never dropped without a second Esc.
// One record inside the AppState, UI thread only.
#pragma once
#include "ui/preview.h"
#include "qor_core/ui/ui_text_field.h"
#include "qor_core/win32/window_manager/wm_window.h"
#include "workspace/workspace.h"

enum : u64 { VIEWER_TEXT_CAPACITY = 1u << 20 };
enum : u32 {
  VIEWER_MESSAGE_CAPACITY = 160,
  VIEWER_SPAN_CAPACITY = 128,           // spans per drawn line
  VIEWER_LINE_WINDOW = 4096,            // bytes of a line tokenized and drawn at once
};

// Why the text cannot be edited (0: it can).
enum ViewerReadOnly : u32 {
  ViewerReadOnly_None = 0,
  ViewerReadOnly_LoadFailed = 1,        // the file could not be read
  ViewerReadOnly_Cut = 2,               // longer than the buffer: only its start is shown
  ViewerReadOnly_NotText = 3,           // not valid UTF-8 text (UTF-16, binaries, NUL bytes)
  ViewerReadOnly_FileReadOnly = 4,      // the file system marks the file read-only (it could not be saved)
  ViewerReadOnly_OtherEncoding = 5,     // UTF-16 or UTF-32 text: shown as its characters, never written back
};

// A question the viewer is waiting for an answer to.
enum ViewerPrompt : u32 {
  ViewerPrompt_None = 0,
  ViewerPrompt_Unsaved = 1,             // "Unsaved changes: Ctrl+S save · Esc discard"
  ViewerPrompt_ChangedOnDisk = 2,       // "Changed on disk: Ctrl+S again to overwrite"
};

struct ViewerState {
  u32 open;
  Spring opacity;                       // 0..1
  Spring appear_zoom;                   // scale of the panel
  FileKind kind;
  char path[PREVIEW_PATH_CAPACITY];
  char name[PREVIEW_NAME_CAPACITY];
  char extension[PREVIEW_EXTENSION_CAPACITY];
  u8 *text;                             // VIEWER_TEXT_CAPACITY bytes, allocated on the first opening
  u64 length;                           // the buffer always holds a NUL after them
  u64 capacity;
  u64 caret, anchor;                    // byte offsets on code point boundaries
  u32 line, column;                     // caret's line and character column, both from 1
  f32 scroll_position, scroll_target;   // lines
  f32 scroll_x, scroll_x_target;        // pixels, for lines wider than the panel
  u32 modified;
  f32 saved_flash;                      // seconds left of "Saved ✓"
  u32 text_drag;
  u32 click_count;
  u64 last_click_us, last_click_offset;
  // Image.
  RenderTexture *image_texture;
  s32 image_width, image_height;
  char image_path[PREVIEW_PATH_CAPACITY];
  ImageJob *image_job;
  char image_message[IMAGE_MESSAGE_CAPACITY];
  f32 image_zoom;                       // 0.1..25, 1 = fit
  f32 image_scale;                      // screen pixels per image pixel as last drawn (0: not drawn yet)
  Vec2F32 image_pan;
  u32 pan_drag;
  Vec2F32 pan_drag_pointer, pan_drag_pan;
  // 3D model.
  u32 mesh_vertex_count, mesh_edge_count, file_vertices, file_triangles;
  f32 mesh_vertices[PREVIEW_MESH_VERTEX_CAPACITY][3];
  PreviewMeshEdge mesh_edges[PREVIEW_MESH_EDGE_CAPACITY];
  f32 centre[3];
  f32 radius;
  f32 yaw, pitch, zoom3d;
  u32 auto_spin;
  u32 orbit_drag;
  Vec2F32 orbit_drag_pointer;
  f32 orbit_drag_yaw, orbit_drag_pitch;
  // Keeping the user's file.
  u32 read_only;                        // ViewerReadOnly
  u32 prompt;                           // ViewerPrompt
  char message[VIEWER_MESSAGE_CAPACITY];  // the last save's failure, shown in the status bar
  u64 disk_size;                        // the file as it was read or last saved
  u64 disk_modified;
  u64 change_count;                     // + 1 on every edit and caret move (the frame's view key)
  u32 crlf;                             // line breaks the editor adds are CR LF (else LF): the file's own
  u32 encoding;                         // TextEncoding of the text file: UTF-16 and UTF-32 text is shown decoded, read-only
  // The file's byte-order mark, as its first bytes were (size 0: none). It is
  // the file's, not text: never in the buffer, written back before the text.
  u8 mark[4];
  u32 mark_size;
  // A .csv or .tsv opens as its aligned table, read-only; Ctrl+E or the Edit
  // button shows the text for editing. Nothing is written from the table.
  u32 table_view;
  PreviewState *table;                  // the table's rows, allocated on the first table opened
  // Layout of the last draw (window pixels).
  RectF32 panel, close_button, open_button, action_button, zoom_in_button, zoom_out_button, spin_button, content;
  f32 layout_scale;
  f32 char_width;                       // advance of the text font at 13 px (times the scale)
  f32 gutter_width;                     // the line numbers' column as last drawn (0: not drawn yet, 64 times the scale)
};

// Start values (springs, zooms); the record is otherwise zero.
void viewer_init(ViewerState *viewer);
// Opens a file. Folders, SQLite databases and media go to the shell, binaries
// are shown in Explorer; the viewer stays closed for them. While modified text
// is shown nothing else opens (the unsaved prompt shows instead). 1 when the
// viewer shows the file.
b32 viewer_open(ViewerState *viewer, const char *path, FileKind kind);
// Asks to close: with modified text the unsaved prompt shows instead (returns 0).
b32 viewer_request_close(ViewerState *viewer);
// Closes at once (a second Esc on the prompt: the edits are dropped).
void viewer_close(ViewerState *viewer);
// 1 while the open viewer holds text edits that its file does not have (a
// quit asks about them first).
b32 viewer_has_unsaved_edits(ViewerState *viewer);
void viewer_update(ViewerState *viewer, f32 dt);
b32 viewer_is_visible(ViewerState *viewer);
// 1 while another frame is needed: a fade or zoom, a scroll on its way, a
// spinning model, the saved badge, an image being decoded.
b32 viewer_is_animating(ViewerState *viewer);
// A digest of what the viewer shows, for the frame's idle decision.
u64 viewer_view_key(ViewerState *viewer);
// Every event while the viewer shows (1), except a window close or a focus
// loss; 0 once it is closed and faded.
b32 viewer_input(ViewerState *viewer, WindowEvent *event, f32 scale);
// Leaves the table view for the text editor (Ctrl+E or the Edit button).
void viewer_edit_as_text(ViewerState *viewer);
// Saves text kinds; 1 when the file on disk now holds the text. Refused for
// read-only text and in the table view; asks first when the file changed on disk since it was read.
b32 viewer_save(ViewerState *viewer);
// Releases the texture and a running decode (shutdown).
void viewer_release(ViewerState *viewer);
b32 viewer_rect_contains(RectF32 rect, Vec2F32 point);

// Text helpers over the buffer (viewer_text.cpp).
b32 viewer_is_word_char(u8 c);
u64 viewer_word_left(ViewerState *viewer, u64 offset);
u64 viewer_word_right(ViewerState *viewer, u64 offset);
u64 viewer_char_left(ViewerState *viewer, u64 offset);   // the previous code point's start
u64 viewer_char_right(ViewerState *viewer, u64 offset);  // past the code point at offset
u64 viewer_line_start(ViewerState *viewer, u64 offset);
u64 viewer_line_end(ViewerState *viewer, u64 offset);    // before the line feed (and a carriage return before it)
u64 viewer_line_offset(ViewerState *viewer, u32 line_index);  // start of line `line_index` (from 0), or the length
u32 viewer_line_count(ViewerState *viewer);
// The column after the code point at `offset` that starts at `column`: tabs to
// the next multiple of 4, wide characters two columns, others one.
u64 viewer_column_after(ViewerState *viewer, u64 offset, u64 column);
// Screen columns from `start` to `offset` (viewer_column_after over the code points).
u64 viewer_columns(ViewerState *viewer, u64 start, u64 offset);
u64 viewer_pos_from_point(ViewerState *viewer, Vec2F32 point);
b32 viewer_delete_selection(ViewerState *viewer);
// Replaces the selection by `bytes` (within the capacity); 0 when refused.
b32 viewer_replace_selection(ViewerState *viewer, const u8 *bytes, u64 size);
// The same for typed or pasted text: every line break in it (CR LF, LF or a
// lone CR) becomes the file's own break first.
b32 viewer_insert_text(ViewerState *viewer, const u8 *bytes, u64 size);
// The line break a file's new lines get: 1 for CR LF, 0 for LF. The majority
// of the file's breaks; a tie, and a file without any, get CR LF (Windows').
b32 viewer_line_break_is_crlf(const u8 *bytes, u64 size);
void viewer_update_line_col(ViewerState *viewer);
void viewer_scroll_to_caret(ViewerState *viewer, u32 visible_lines);
// The offset of a byte column in the line of `offset`, on a code point boundary.
u64 viewer_column_offset(ViewerState *viewer, u64 line_start, u64 column);
// The line numbers' column for a text of `line_count` lines: 64 (times the
// scale) or wider, so that the largest number, drawn right-aligned 16 from the
// text, keeps 12 free on its left. `digit_width` is one digit's advance.
f32 viewer_gutter_width(u32 line_count, f32 digit_width, f32 scale);
// Classifies loaded bytes: 0 for editable UTF-8 text, else the read-only reason.
ViewerReadOnly viewer_text_check(const u8 *bytes, u64 size);
// The size of the byte-order mark that text of `encoding` (as text_encoding_of_head
// names it, with its byte order) starts with: 3 for UTF-8, 2 for UTF-16, 4 for UTF-32, 0 without one.
u32 viewer_mark_size(const u8 *bytes, u64 size, TextEncoding encoding, b32 big_endian);

// The platform write (viewer_save_win32.cpp / viewer_save_posix.cpp): a new
// unique temporary file in the file's folder, every write and the close
// checked, then moved over the file (ReplaceFileW keeps its attributes,
// MoveFileExW as fallback); the temporary file is deleted on failure. 0 with
// a short reason ("access denied") otherwise.
b32 viewer_write_file(const char *path, const u8 *bytes, u64 size, char *reason, u32 reason_capacity);
// 1 when the file system marks the file read-only (FILE_ATTRIBUTE_READONLY;
// natively: no write permission for its owner), which the write above refuses.
b32 viewer_file_is_read_only(const char *path);
