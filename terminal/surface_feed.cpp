// TerminalSurface: feeding child output. ConPTY sends ESC [ K right after a line
// that filled the last column; applied while the cursor waits to wrap it would
// erase the wrapped character, so that one sequence is cancelled (its final byte
// becomes CAN). A small scanner follows the escape syntax across calls. While the
// view holds restored lines, the output is also watched for an erase of the whole
// screen (surface_erase_watch.h), which ends the hold.
#include "terminal/surface.h"

enum : u8 {
  FeedState_Ground = 0,
  FeedState_Escape = 1,
  FeedState_EscapeIntermediate = 2,
  FeedState_CsiEntry = 3,       // CSI with no parameter other than zeros
  FeedState_CsiParam = 4,
  FeedState_Osc = 5,
  FeedState_String = 6,         // DCS, SOS, PM, APC
};

static u8 surface_feed_next_state(u8 state, u8 b) {
  if (b == 0x18 || b == 0x1A) return FeedState_Ground;
  if (b == 0x1B) return FeedState_Escape;
  switch (state) {
    case FeedState_Escape:
      if (b == '[') return FeedState_CsiEntry;
      if (b == ']') return FeedState_Osc;
      if (b == 'P' || b == 'X' || b == '^' || b == '_') return FeedState_String;
      if (b >= 0x20 && b <= 0x2F) return FeedState_EscapeIntermediate;
      if (b >= 0x30) return FeedState_Ground;
      return state;
    case FeedState_EscapeIntermediate:
      return b >= 0x30 ? (u8)FeedState_Ground : state;
    case FeedState_CsiEntry:
    case FeedState_CsiParam:
      if (b >= 0x40 && b <= 0x7E) return FeedState_Ground;
      if (b == '0') return state;
      if ((b >= 0x20 && b <= 0x3F) || b >= 0x7F) return FeedState_CsiParam;
      return state;
    case FeedState_Osc:
      return b == 0x07 ? (u8)FeedState_Ground : state;
    default:
      return state;
  }
}

void surface_feed_conpty(TerminalSurface *surface, const u8 *bytes, u64 length) {
  if (!surface || !surface->vt || !surface->vt->terminal || !bytes) return;
  surface->content_sequence += 1;
  u64 start = trace_now_us();
  SurfaceVt *vt = surface->vt;
  GhosttyTerminal t = vt->terminal;
  u8 state = vt->feed_state;
  u64 cut = 0;
  b32 clearing = vt->clear_history_until_us && start <= vt->clear_history_until_us;
  if (!clearing) vt->clear_history_until_us = 0;
  b32 watching = (surface->holds_restored || clearing) && !surface->alternate;
  b32 erased = 0;
  for (u64 i = 0; i < length; i += 1) {
    u8 b = bytes[i];
    if (watching && surface_erase_watch_byte(&vt->erase_watch, b, surface->rows)) erased = 1;
    if (state == FeedState_CsiEntry && b == 'K') {
      ghostty_terminal_vt_write(t, bytes + cut, i - cut);
      bool pending_wrap = false;
      if (ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP, &pending_wrap) != GHOSTTY_SUCCESS) pending_wrap = false;
      u8 final_byte = pending_wrap ? 0x18 : 'K';
      ghostty_terminal_vt_write(t, &final_byte, 1);
      state = FeedState_Ground;
      cut = i + 1;
    } else {
      state = surface_feed_next_state(state, b);
    }
    // Velto's clear made inside a sequence is written where the sequence ends
    // (the parser says so: a character cut in two ends a few bytes later).
    if (vt->clear_pending && state == FeedState_Ground) {
      if (i + 1 > cut) ghostty_terminal_vt_write(t, bytes + cut, i + 1 - cut);
      cut = i + 1;
      if (surface_vt_ground(vt)) surface_clear_history_apply(surface, vt->clear_pending == 2);
    }
  }
  vt->feed_state = state;
  if (cut < length) ghostty_terminal_vt_write(t, bytes + cut, length - cut);
  if (vt->clear_pending && surface_vt_ground(vt)) surface_clear_history_apply(surface, vt->clear_pending == 2);
  // The clear the program was asked for has come: the scrollback goes with it,
  // written between the program's sequences, never inside one.
  if (erased && clearing) vt->clear_history_due = 1;
  if (vt->clear_history_due && state == FeedState_Ground && surface_vt_ground(vt)) {
    ghostty_terminal_vt_write(t, (const uint8_t *)"\033[3J", 4);
    vt->clear_history_due = 0;
    vt->clear_history_until_us = 0;
    surface->rows_scrolled_back = 0;
  }
  surface_sync(surface);
  // A `cls` clears the restored lines in view with the rest: the hold ends at the
  // bottom, and the lines stay in the scrollback unless the erase took that too.
  if (erased && surface->holds_restored) surface_scroll_to_bottom(surface);
  else surface_follow_restored(surface);
  trace_record("surface.feed_conpty", start, length);
}
