// PreviewState: the one record of the floating preview card. While Ctrl is held
// over a path in a pane the card shows that file or folder; the git diff view
// borrows the same record, its opacity animation and its scrolling (kind 10).
// One record inside the AppState, UI thread only. The content arrays belong to
// the record; the image texture belongs to the renderer and is released through it.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/ui/ui_spring.h"
#include "ui/filetype_tokenize.h"

struct RenderTexture;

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
  f32 scroll_position, scroll_target;   // in rows
  // Image.
  RenderTexture *image_texture;
  s32 image_width, image_height;
  char image_path[PREVIEW_PATH_CAPACITY];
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
  // The diff view's own fields follow here (its rows, counters, job).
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

// The image texture (preview_image_*.cpp: released through the renderer in
// the window build; the native build never holds one).
void preview_image_release(PreviewState *preview);

// Hooks of the diff view into the shared operations (the diff view implements them).
// Adopts the result of a finished diff job (called by preview_update).
void diff_view_adopt_job(PreviewState *preview);
// Cancels and releases a running diff job (called by preview_close).
void diff_view_cancel_job(PreviewState *preview);
// Releases the diff rows once the card has faded (called by preview_update).
void diff_view_release(PreviewState *preview);
// 1 while a diff job runs.
b32 diff_view_job_running(PreviewState *preview);
// Rows that can scroll while the diff view shows: rows less visible rows, at least 0.
f32 diff_view_scroll_max(PreviewState *preview);
