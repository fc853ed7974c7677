// The animated terminal cursor: a quad whose four corners each follow their
// place on the cursor rectangle with a critically damped motion of their own
// length, so that on a jump the leading edge arrives first and the trailing
// edge follows, while typing moves all four quickly. Jumps may throw sparks
// along their path. The trail belongs to one pane at a time (the focused pane
// of the current workspace); the frame steps it once per painted frame before
// the panes are drawn, pane drawing draws the sparks and the frame draws the
// quad after the workspace. UI thread only.
#pragma once
#include "workspace/workspace.h"

enum : u32 { CURSOR_RESET_AFTER_RESIZE_US = 250000 };
// A far jump this soon after the previous move is program output running, not
// navigation: the cursor snaps and throws no sparks, so fast output does not
// draw streaks across the window.
enum : u32 { CURSOR_BURST_US = 150000 };
// The pulse is drawn in steps, so an idle window repaints for it 20 times a second.
static const f32 CURSOR_PULSE_STEPS_PER_SECOND = 20;

// Rows of the live screen whose text the trail remembers from one step to the next.
enum : u32 { CURSOR_TRAIL_ROWS = 256 };

// Corner indices, clockwise from the top-left.
enum : u32 { CursorCorner_TopLeft, CursorCorner_TopRight, CursorCorner_BottomRight, CursorCorner_BottomLeft };

// One record for the application, shared by all panes. Each corner's spring
// keeps its animation length (seconds) in `stiffness` and the rate of change
// of (target - position) in `velocity`.
struct CursorTrail {
  u32 initialised;
  u32 drawn;                    // this frame produced a cursor
  f32 alpha;                    // panel opacity x pane opacity
  Spring2 corners[4];
  Vec2F32 centre;               // of the rectangle the corners were last planned for
  Vec2F32 grid_origin;          // the pane's grid origin when the corners were last placed
  u32 pane_id;
  const Workspace *workspace;   // the pane's (compared, never read through)
  u32 shape;                    // 0 block, 1 bar, 2 underline
  u32 particles;                // sparks on (animations and cursor_particles)
  u32 springs;                  // corners animate (animations and cursor_springs)
  u64 last_move_us;             // when the cursor last moved (0 before the first move)
  // A digest of each live-screen row of the owning pane at the last step: a row
  // whose text changed since then had output written over whatever the trail or
  // the sparks show there.
  u32 row_digest[CURSOR_TRAIL_ROWS];
  u32 row_digest_count;         // rows held (0 after a reset)
};

// What one step needs besides the pane: its grid, the settings and the clock.
struct CursorTrailInput {
  Pane *pane;                   // with its surface
  const Workspace *workspace;   // the pane's
  Vec2F32 origin;               // the grid origin (cell 0, 0) in window pixels
  f32 cell_width, cell_height;
  f32 panel_opacity;
  f32 dt;                       // seconds
  u64 now_us;                   // the clock of the surface's resize time
  u32 shape_setting;            // 0 the terminal's, 1 block, 2 bar, 3 underline
  f32 animation_length;         // seconds
  f32 short_animation_length;   // seconds, for typing
  f32 trail_size;               // 0..1
  f32 *clock;                   // the elapsed-time clock: reset to 0 when the cursor is placed or moves
};

// The trail step for the focused pane: places or plans the corners, steps them
// and throws and moves the pane's sparks; draws nothing. A hidden or scrolled-back cursor
// clears `drawn` and changes nothing else (a view that holds restored lines above the new
// prompt is not scrolled back in this sense: its cursor shows, surface_cursor_shown). No mark outlives the text under it:
// when output changes a row (the screen scrolling changes them all), the sparks
// over that row go out and a trail moving over it arrives at once, and a far
// jump across rows that output just wrote is output, not navigation: no trail
// and no sparks. Typing (a short move along the row) keeps its animation.
void cursor_trail_step(CursorTrail *trail, const CursorTrailInput *in);

// The frame's side of the step: where the workspace is drawn, and the step's
// input but for the pane, its grid origin and its panel's opacity.
struct CursorTrailFrame {
  Vec4F32 clip;                 // the clip the workspace is drawn in
  f32 offset_y;                 // the workspace is drawn shifted down by this (a session slide)
  f32 scale;
  CursorTrailInput step;        // cell size, time step (since the last painted frame), settings, clock
};
// The step of a painted frame, before its panes are drawn: clears `drawn`, then
// steps the trail for the workspace's focused pane when pane drawing will show
// its grid (laid out and visible in the clip, with a surface, not a failure
// card), at the grid origin it will be drawn at. A trail not stepped rests at
// its place, and only the stepped pane keeps sparks (none with sparks off).
void cursor_trail_frame_step(CursorTrail *trail, Workspace *ws, const CursorTrailFrame *frame);
// The cursor quad of the current workspace's focused pane, the drawing of the
// workspace shifted by offset_y (a session slide; the corners already follow
// the shifted grid, so the offset only moves the clip), clipped to the pane's
// rectangle. Its alpha pulses
// between 35 % and 100 % once a second from the clock, in 20 steps a second.
void workspace_draw_cursor_at(const CursorTrail *trail, Workspace *ws, Vec4F32 color, f32 clock, f32 offset_y);
// The pulse factor at a clock value: 1 at 0, 0.35 at half a second.
f32 cursor_pulse(f32 clock);
// 1 while the pane has a spark alive.
b32 cursor_sparks_alive(const Pane *pane);
// 1 while the animated cursor of the workspace moves by itself: its corners
// have not reached their places (springs on), or sparks of the pane that owns
// it are still flying (sparks on).
b32 cursor_trail_moving(const CursorTrail *trail, Workspace *ws);
