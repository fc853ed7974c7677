// The frame recorder: after each presented frame it saves the back buffer as
// f0000.bmp, f0001.bmp, ... and writes one film.jsonl line with the animation
// state of the workspace, while the frame steps its animations by a fixed time
// step, so a recording is deterministic in simulated time. Armed, queried and
// stopped by the window command "film"; one per process, UI thread only.
#pragma once
#include "qor_core/base/base_inc.h"
#include <stdio.h>

enum : u32 {
  FILM_FOLDER_CAPACITY = 260,
  FILM_FPS_MAX = 480,
};

struct FilmRecorder {
  b32 active;
  char folder[FILM_FOLDER_CAPACITY];
  FILE *lines;                           // film.jsonl
  u32 written;
  u32 wanted;
  u32 tick;                              // frames stepped since arming
  f32 step;                              // 1 / fps; 0 keeps the measured frame time
  b32 no_bmp;
  b32 write_failed;                      // film.jsonl refused a line: stopped, "film status" says so
};

// What one line records of a panel, a pane and the cursor.
struct FilmPanel {
  u32 id;
  f32 x0, y0, x1, y1;
  f32 scale, alpha;
  u32 closing;
  f32 target[4];
  f32 position[4];                       // x, y and their velocities
  f32 size[4];                           // width, height and their velocities
  f32 stiffness, damping;
};
struct FilmPane {
  u32 id, cols, rows;
};
struct FilmFrame {
  f32 camera;                            // the column strip's scroll offset
  const FilmPanel *panels;
  u32 panel_count;
  u32 cursor_visible;
  u32 cursor_owner;
  Vec2F32 corners[4];
  Vec2F32 dest;
  const FilmPane *panes;
  u32 pane_count;
};

// Saves the back buffer as a BMP at the UTF-8 path; 0 when it could not.
typedef b32 FilmSaveBmp(void *user, const char *path);

extern FilmRecorder film_recorder;

// The window command's text after "film": arm, status or stop. Writes its reply.
void film_command(FilmRecorder *film, const char *args, char *reply, u32 capacity);
// The frame time the frame uses: the fixed step while recording (the tick
// counts when `count` is set), else the measured one.
f32 film_frame_dt_of(FilmRecorder *film, f32 measured, b32 count);
f32 film_frame_dt(f32 measured, b32 count);
b32 film_is_active(void);
// After a present: one BMP (unless nobmp) and one line; a BMP that fails skips
// the frame whole, so file numbers and line indexes stay aligned.
void film_capture(FilmRecorder *film, const FilmFrame *frame, u64 wall_us, FilmSaveBmp *save, void *user);
void film_stop(FilmRecorder *film);
// One film.jsonl line (with its "\n").
String8 film_format_line(Arena *arena, u32 index, u32 tick, f32 t, u64 wall_us, const FilmFrame *frame);
