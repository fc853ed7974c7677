/*
 * Follows one overlay through its phases and reports the changes to log as note bits. The caller
 * keeps the phase between frames. Each test sees the phase left by the one before, so a closed
 * overlay that is wanted, painted and at rest returns Opened and Settled together, 3.
 */
#include "app/overlay_watch.h"

u32 overlay_watch_step(u8 *phase, OverlaySample s) {
  u32 notes = 0;
  if (s.wanted && (*phase == OverlayPhase_Closed || *phase == OverlayPhase_Closing)) {
    *phase = OverlayPhase_Opening;
    notes |= OverlayNote_Opened;
  }
  // Starting to close gives no note; that waits for a painted frame without the overlay.
  if (!s.wanted && (*phase == OverlayPhase_Opening || *phase == OverlayPhase_Settled)) *phase = OverlayPhase_Closing;
  // Only a painted frame counts: the line promises what the screen shows.
  if (*phase == OverlayPhase_Opening && s.painted && s.at_rest) {
    *phase = OverlayPhase_Settled;
    notes |= OverlayNote_Settled;
  }
  if (*phase == OverlayPhase_Closing && s.painted && !s.shown) {
    *phase = OverlayPhase_Closed;
    notes |= OverlayNote_Closed;
  }
  return notes;
}

const char *overlay_note_word(u32 note) {
  switch (note) {
    case OverlayNote_Opened: return "opened";
    case OverlayNote_Settled: return "settled";
    case OverlayNote_Closed: return "closed";
  }
  return "?";
}
