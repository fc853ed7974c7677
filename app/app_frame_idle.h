// The idle decision of a frame: whether it paints, and how long the main loop may
// sleep after it. A frame with nothing new to show presents nothing, and the loop
// then sleeps until input, output or the next timed change of the picture.
#pragma once
#include "qor_core/base/base_inc.h"

struct Workspace;
struct SessionManager;

enum : u32 {
  FRAME_WAIT_DISPLAY = 0,              // the display paces the next frame
  FRAME_WAIT_FOREVER = 0xFFFFFFFFu,    // nothing is timed: only input or output wakes the loop
  FRAME_IDLE_WAIT_FOCUSED_MS = 16,     // the least sleep before a timed change, window focused
  FRAME_IDLE_WAIT_UNFOCUSED_MS = 100,  // and in the background
  FRAME_IDLE_WAIT_SLOW_PAINT_MS = 250, // the most a slow paint lengthens it
};
// Figures drawn on a timer (the telemetry panel's) are painted anew once a
// second, and every five seconds once the window rests (with the cursor's pulse):
// where painting is slow each refresh costs a tenth of a second of a core.
enum : u64 { FRAME_FIGURES_REFRESH_US = 1000000, FRAME_FIGURES_REST_US = 5000000 };

// What a frame knows once its events are routed and its workspace laid out.
struct FrameIdleInput {
  u64 now_us;
  b32 first_frame;
  u64 event_count;          // window events of this frame (they paint through the view key)
  b32 repaint_requested;    // the window was exposed or resized, or an earlier paint is still owed
  b32 focus_changed;
  b32 focused;              // the window has the input focus
  b32 animating;            // the idle test: slides, springs, effects, animated cards
  b32 view_changed;         // the view key differs from the one last painted
  b32 blink_drawn;          // the last paint drew blinking cells
  b32 pulse_drawn;          // the last paint drew the pulsing cursor
  f32 clock_painted;        // animation clock (s) at the last paint
  f32 clock;                // animation clock (s) now
  u64 paint_cost_us;        // how long the last paint took (building, rendering, presenting)
  b32 figures_drawn;        // the last paint drew figures refreshed on a timer
  u64 figures_period_us;    // this often (0: FRAME_FIGURES_REFRESH_US)
  u64 painted_us;           // when the last paint was
  u64 wake_at_us[5];        // other timed changes (auto-save tick, a label's end); 0 = none.
                            // A time already passed is this frame's to handle: never waited for.
};

struct FrameIdleDecision {
  b32 paint;
  u32 wait_ms;              // after this frame, when it paints as decided
};

FrameIdleDecision frame_idle_decide(const FrameIdleInput *in);

// What the window's overlays add to a frame's idle input, filled by the window
// from its overlay records. An open overlay is drawn when something in it
// changes: input to it (hover, typing, a press), its own springs, its caret's
// blink, the telemetry panel's figures once a second. It asks for no other frame.
// A caret rests (drawn shown, no blink) when the cursor's pulse does
// (frame_pulse_resting): each blink repaints the whole window, which where
// painting is slow costs a good part of a core.
struct FrameOverlayIdle {
  b32 shown;                // Settings or the palette, a popup menu or the picker is drawn
  b32 views_shown;          // the finder or the About card is drawn
  b32 moving;               // an overlay opens, closes, scrolls or otherwise moves by itself
  b32 caret_drawn;          // the last paint drew a text field's caret
  b32 caret_resting;        // carets and the panel's figures rest now
  b32 caret_painted_resting;// and they rested in the last paint
  b32 hud_shown;            // the telemetry panel is drawn
};
void frame_idle_add_overlays(FrameIdleInput *in, const FrameOverlayIdle *o);

// The cursor's pulse comes to rest (drawn fully shown, no steps to paint) while the
// window is in the background, and after FRAME_PULSE_REST_US without input or output,
// as a blink does in many terminals: each step costs a present, and where presenting
// is slow (software rendering under Wine) an idle window would otherwise spend a good
// part of a core on it. Input, output or the focus wakes it. Never while something
// else moves (the frame paints anyway).
enum : u64 { FRAME_PULSE_REST_US = 3000000 };
b32 frame_pulse_resting(b32 focused, b32 animating, u64 now_us, u64 last_activity_us);

// The auto-save clock of the frame. A save is wanted when the layout changed (the
// workspace's save-needed flag) or FRAME_SAVE_INTERVAL_US passed since the last
// one. It waits for a frame that does not animate, but animations (a slide, a
// spring, a background effect, a pane that keeps moving its cursor) hold it back
// for at most FRAME_SAVE_HOLD_MAX_US: a window that never rests still saves. The
// cursor's blink and pulse are timed paints, not animations, and hold back nothing.
enum : u64 {
  FRAME_SAVE_INTERVAL_US = 5000000,
  FRAME_SAVE_HOLD_MAX_US = 2000000,
};
struct FrameSaveClock {
  u64 last_save_us;         // 0 before the first: the first frame that may save does
  u64 wanted_since_us;      // when the pending save was first wanted
  b32 wanted;
};
// 1 when this frame should save; the caller then calls frame_save_started.
b32 frame_save_due(FrameSaveClock *clock, u64 now_us, b32 save_needed, b32 animating);
void frame_save_started(FrameSaveClock *clock, u64 now_us);
// When the next periodic save falls due (a timed wake of the idle loop).
u64 frame_save_next_us(const FrameSaveClock *clock);
// The idle loop's wake for saving: the next periodic save, or while a failing
// save waits (`retry_at_us` after now; 0 when none waits) the time it may be
// tried again, which holds every save back until then.
u64 frame_save_wake_us(const FrameSaveClock *clock, u64 now_us, u64 retry_at_us);

// The on/off phase of blinking cells: half a second each.
b32 frame_blink_phase(f32 clock);
// Microseconds until the blink phase next changes.
u64 frame_blink_wait_us(f32 clock);
// The step of the cursor's pulse (20 a second) and the microseconds until the next one.
u32 frame_pulse_step(f32 clock);
u64 frame_pulse_wait_us(f32 clock);
// How far the animation clock moves for a frame: the snapped frame time, or the
// real time that passed when the frame follows an idle sleep longer than the
// snapping limit, so that a blink keeps its rhythm while the loop sleeps.
f32 frame_clock_step(f32 dt, u64 raw_us);

// A digest of what the workspace's panes look like: layout, focus, each visible
// pane's state, and its surface's content, cursor, selection and scroll. It
// changes when any of them does; `seed` chains it with other state.
u64 workspace_view_key(Workspace *ws, u64 seed);
// Every pane's title and content, laid out or not (the finder's live thumbnails
// show the panes of sessions that are not laid out).
u64 workspace_panes_key(Workspace *ws, u64 seed);
u64 frame_key_bytes(u64 seed, const void *bytes, u64 size);
// A digest of what the window shows of its sessions (the title bar's name, the
// label, the picker's rows): their count, the active one, and each one's id, name
// and colour. A rename from anywhere (the picker, the window pipe) changes it.
u64 sessions_view_key(SessionManager *mgr, u64 seed);
