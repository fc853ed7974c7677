// PreviewState: the one record of the floating preview card. While Ctrl is held
// over a path in a pane the card shows that file or folder; the git diff view
// borrows the same record, its opacity animation and its scrolling (kind 10).
// One record inside the AppState, UI thread only. The content arrays belong to
// the record; the image texture belongs to the renderer and is released through it.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/ui/ui_spring.h"
#include "ui/filetype_tokenize.h"
#include "ui/image_decode.h"

struct RenderTexture;
struct GitJob;

// What a path is for the previews and the viewer.
typedef u32 FileKind;
enum : u32 {
  FileKind_None = 0,
  FileKind_Text = 1,
  FileKind_Image = 2,
  FileKind_Markdown = 3,
  FileKind_Folder = 4,
  FileKind_Table = 5,
  FileKind_Binary = 6,
  FileKind_Sqlite = 7,
  FileKind_Media = 8,
  FileKind_Model3d = 9,
  FileKind_GitDiff = 10,        // set only by the diff view
};

enum : u32 {
  PREVIEW_PATH_CAPACITY = 260,
  PREVIEW_NAME_CAPACITY = 128,
  PREVIEW_EXTENSION_CAPACITY = 16,
  PREVIEW_LINE_TEXT_CAPACITY = 256,     // a row holds at most 255 bytes
  PREVIEW_LINE_SPAN_CAPACITY = 64,
  PREVIEW_LINE_CAPACITY = 384,
  PREVIEW_VISIBLE_ROWS = 28,            // rows the card shows; the scroll stops there
  PREVIEW_MESH_VERTEX_CAPACITY = 1024,
  PREVIEW_MESH_EDGE_CAPACITY = 1536,
};

// One ready-to-draw row of the card.
struct PreviewLine {
  char text[PREVIEW_LINE_TEXT_CAPACITY];
  u32 length;
  u32 source_line;                      // 1-based; 0 for a continuation or decoration row
  SyntaxSpan spans[PREVIEW_LINE_SPAN_CAPACITY];
  u32 span_count;
};

struct PreviewMeshEdge { u16 a, b; };

// One side-by-side row of the git diff view. Its texts point into the diff
// arena and carry no marker character.
enum : u32 { DiffRowKind_Context = 0, DiffRowKind_Change = 1, DiffRowKind_Hunk = 2 };
struct DiffRow {
  const char *left;                     // old line; for a hunk header the whole header line
  u64 left_length;
  const char *right;                    // new line
  u64 right_length;
  u32 old_line;                         // 0 when the row has no old line
  u32 new_line;                         // 0 when the row has no new line
  u32 kind;
};

// The diff view's share of the card (the diff view owns these fields).
struct DiffViewState {
  Arena *arena;                         // made on first use, reset by every parse
  char *text;                           // the copied diff text, NUL-terminated, in the arena
  u64 text_length;
  DiffRow *rows;
  u32 row_count;
  u32 added_count, deleted_count, hunk_count;
  u32 binary;                           // git said the file is binary
  u32 loading;                          // the diff job runs
  u32 failed;                           // the job could not produce a diff
  u32 truncated;                        // git wrote more than 2 MiB
  u32 not_repository;                   // failed: the folder is in no git repository
  u32 text_encoding;                    // TextEncoding: the file is UTF-16 or UTF-32 text (its head), not UTF-8
  u32 converted;                        // git read the old file as binary, the new one is text: its rows are the new text whole
  u32 old_encoding;                     // converted: TextEncoding of the old file (UTF-8: binary)
  u32 swallow_release;                  // a handled left click's release is swallowed
  f32 visible_rows;                     // rows that fit, at least 1
  f32 scroll_x, scroll_x_max;           // horizontal scroll in pixels
  u32 widest_line;                      // display columns of the widest row text
  u64 owner[2];                         // who asked for the diff
  // Layout of the last layout call.
  Rng2F32 panel, rows_area, prev_button, next_button, close_button;
  Rng2F32 sidebar;                      // copies for hit tests and hover
  Vec2F32 pointer;
  GitJob *job;                          // the running diff job, or null
};

struct PreviewState {
  u32 open;                             // the card is wanted (opacity target 1)
  Spring opacity;                       // 0..1, drawn above 0.01
  Vec2F32 anchor;                       // pointer position that placed the card
  FileKind kind;
  char path[PREVIEW_PATH_CAPACITY];
  char name[PREVIEW_NAME_CAPACITY];
  char extension[PREVIEW_EXTENSION_CAPACITY];
  // Loaded content.
  u64 file_size;
  u32 jump_line;                        // from a ":N" suffix, 0 none
  u32 info_a;                           // table: data rows; SQLite: statements; folder: entries
  u32 info_b;                           // table: columns
  PreviewLine lines[PREVIEW_LINE_CAPACITY];
  u32 line_count;
  u32 total_lines;
  u32 partial;                          // the loader stopped before the file's end: its counts are of the part read
  f32 scroll_position, scroll_target;   // in rows
  // Image.
  RenderTexture *image_texture;
  s32 image_width, image_height;
  char image_path[PREVIEW_PATH_CAPACITY];
  ImageJob *image_job;                  // decoding on its thread: the card shows "Loading image..."
  char image_message[IMAGE_MESSAGE_CAPACITY];   // why there is no image (empty: none)
  // 3D content.
  u32 file_vertices, file_triangles;
  f32 bounds_min[3], bounds_max[3];
  f32 centre[3];
  f32 radius;
  f32 turntable_angle;
  u32 mesh_vertex_count;
  f32 mesh_vertices[PREVIEW_MESH_VERTEX_CAPACITY][3];
  u32 mesh_edge_count;
  PreviewMeshEdge mesh_edges[PREVIEW_MESH_EDGE_CAPACITY];
  // Layout of the last draw.
  Rng2F32 card_rect;                    // zero when closed
  Rng2F32 close_rect;                   // the diff view's close button
  u32 pinned;                           // set while the diff view shows
  DiffViewState diff;
};

// Shared operations of the card (preview.cpp).
// Closes the card: a running diff job is cancelled, open and pinned cleared,
// the opacity target set to 0 and the card and close rectangles forgotten.
void preview_close(PreviewState *preview);
// Once per painted frame: adopts a finished diff job, steps the opacity, moves
// the scroll toward its target, turns a 3D model and, once faded, releases the
// diff rows and the image texture.
void preview_update(PreviewState *preview, f32 dt);
// 1 while another frame is needed.
b32 preview_is_animating(PreviewState *preview);
// The wheel while the card is open: 4 rows a notch, at least 1 either way.
// Returns 1 when taken.
b32 preview_wheel(PreviewState *preview, f32 amount);
// The scroll's upper bound in rows for what the card shows.
f32 preview_scroll_max(PreviewState *preview);

// The image: a running decode is given up, the texture released, path, size
// and message forgotten.
void preview_image_release(PreviewState *preview);
// Starts decoding the previewed image unless the texture already comes from
// this path; shows "Loading image..." until preview_image_adopt takes the result.
void preview_image_load(PreviewState *preview);
// Takes a finished decode (each frame, from preview_update): the texture is
// made here, on the UI thread, or the message kept.
void preview_image_adopt(PreviewState *preview);

// Shows a resolved path on the card (steps after the token was found): the
// kind, name and extension, the file size and the loader of the kind, or only
// the anchor and the opacity when the card is open on this path already.
// Returns 1 when the content was loaded anew.
b32 preview_show_path(PreviewState *preview, const char *full_path, b32 is_folder, u32 jump_line, Vec2F32 anchor);

// The diff view's hooks into the shared operations. The diff view lives above
// this layer and installs them at start-up; without them there is never a diff
// job to adopt, cancel or release.
struct PreviewDiffHooks {
  void (*adopt_job)(PreviewState *preview);    // a finished diff job's text parsed (preview_update)
  void (*cancel_job)(PreviewState *preview);   // a running job cancelled and released (preview_close)
  void (*release)(PreviewState *preview);      // the rows dropped once the card has faded
  b32 (*job_running)(PreviewState *preview);
  f32 (*scroll_max)(PreviewState *preview);    // rows less visible rows, at least 0
};
// Installs the table (copied); null removes it.
void preview_set_diff_hooks(const PreviewDiffHooks *hooks);
