// Telemetry panel: the program's own frame rate, CPU use, memory, the pane and
// panel counts of the current workspace and two timings. Frames are counted on
// every painted frame; the process's counters are read only while the panel is
// shown (under Wine the memory query walks the whole address space). It is drawn
// at the top right while its shown flag (kept beside it by the window) is set.
// UI thread only.
#pragma once
#include "workspace/workspace.h"

enum : u32 {
  HUD_LINE_CAPACITY = 128,
  HUD_LINES_MAX = 7,
};
enum : u64 { HUD_HEAVY_SAMPLE_US = 250000 };   // system queries at most this often

struct HudState {
  u64 working_set;              // bytes
  u64 private_commit;           // bytes
  f32 cpu_percent;              // of all processors, 0..100
  f32 fps;
  f32 ms_per_frame;
  u32 panes, panels;            // of the current workspace
  f32 startup_ms;               // 0 until the first frame was presented
  f32 last_split_ms;            // 0 until a split was timed
  u64 last_heavy_us;            // performance counter time of the last system query
  u64 kernel_us, user_us;       // the process's CPU times at that query
  b32 cpu_times_stale;          // that query read no CPU times: the next one is a new baseline
  f32 frame_time_sum;           // seconds summed since then
  u32 frame_count;
};

// One formatted line of the panel with its colour.
struct HudLine {
  char text[HUD_LINE_CAPACITY];
  Vec4F32 color;
};

// Start-up: zeroes the record and takes the CPU times now (when `usage` has
// them), so that the first CPU figure covers the time since start-up.
void hud_begin(HudState *hud, u64 now_us, const OsProcessUsage *usage);
// One painted frame: sums the frame time and, once HUD_HEAVY_SAMPLE_US has
// passed, works out the frame rate, memory and CPU use from `usage` (read by the
// caller for this frame; a part whose flag is clear keeps the old figures, and
// the CPU figure after such a sample waits one more interval for a baseline).
// Counts come from the workspace (may be null) every frame.
void hud_sample_with(HudState *hud, Workspace *ws, f32 dt, u64 now_us, const OsProcessUsage *usage);
// The same with this process's counters read only when a heavy sample is due and
// the panel is shown.
void hud_sample(HudState *hud, Workspace *ws, f32 dt, b32 shown);

// The text lines in drawing order; returns how many (5 to 7).
u32 hud_lines(const HudState *hud, HudLine out[HUD_LINES_MAX]);
// The panel: as wide as its widest text measured in `font` plus 24 s (at least
// 270 s, at most the area less 24 s), 12 s from the right, 40 s below the top,
// (150 + 18 n) s high with n the optional lines shown (start-up time, last split).
RectF32 hud_panel_rect(const HudState *hud, RectF32 area, FontTag font, f32 s);
// Draws the panel in its fixed colours (the theme is not used).
void hud_draw(RectF32 area, FontTag font, f32 s, const HudState *hud);
