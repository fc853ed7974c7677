// The run log's account of the overlays: one line when an overlay opens, one when
// its opening animation has come to rest on a painted frame, and one when a
// painted frame no longer shows it. The window samples each overlay once per
// frame; scripts and users reading the log wait on these lines instead of
// guessing how long an animation takes.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u8 {
  OverlayPhase_Closed = 0,
  OverlayPhase_Opening = 1,   // wanted, still moving into place
  OverlayPhase_Settled = 2,   // wanted and drawn at rest
  OverlayPhase_Closing = 3,   // no longer wanted, still drawn
};

// Notes a step can give (several in one frame: an overlay without animation
// opens and settles at once).
enum : u32 {
  OverlayNote_Opened = 1u << 0,
  OverlayNote_Settled = 1u << 1,
  OverlayNote_Closed = 1u << 2,
};

// One overlay in one frame, read after the frame's paint (if any).
struct OverlaySample {
  b32 wanted;    // the overlay is open (the user's last word)
  b32 shown;     // some of it is still drawn (open, or fading out)
  b32 at_rest;   // nothing of it moves
  b32 painted;   // this frame painted the window
};

// Advances `phase` by one frame's sample; returns the OverlayNote_ bits to log, in bit order.
u32 overlay_watch_step(u8 *phase, OverlaySample sample);
// "opened", "settled", "closed" for one note bit.
const char *overlay_note_word(u32 note);
