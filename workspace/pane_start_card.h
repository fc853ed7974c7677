// What a pane draws over its cells while its process starts: the Spawning card
// with its pulsing dot (pane_draw draws the cursor trail's sparks above it, so
// that a jump of the cursor during the start stays visible).
#pragma once
#include "workspace/workspace.h"

// The card centred in the pane, its dot pulsing with the clock; blue for a WSL
// shell, amber otherwise.
void pane_draw_spawning_card(Pane *pane, RectF32 r, f32 s, f32 opacity, f32 clock, FontTag ui_font);
