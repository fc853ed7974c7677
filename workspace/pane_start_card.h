// What a pane draws over its cells while its process starts: the Spawning card
// with its pulsing dot, and then, above the card, the focused pane's cursor
// sparks, so that a jump of the cursor during the start stays visible.
#pragma once
#include "workspace/workspace.h"
#include "workspace/cursor_trail.h"

struct PaneStartOverlay {
  b32 starting;                        // the pane's session is still starting
  f32 scale, opacity;
  f32 clock;                           // the elapsed-time clock before this frame's trail step
  FontTag ui_font;
  CursorTrail *trail;                  // with trail_input: this is the focused pane of the current workspace
  const CursorTrailInput *trail_input;
};

void pane_draw_spawning_card(Pane *pane, RectF32 r, f32 s, f32 opacity, f32 clock, FontTag ui_font);
// The Spawning card when starting, then the cursor trail step (its sparks).
void pane_draw_start_overlay(Pane *pane, RectF32 r, const PaneStartOverlay *o);
