// TerminalSurface: the saved scroll position, restoring a terminal from a
// library snapshot, and pushing the screen into the scrollback after a restore.
#include "terminal/surface.h"

void surface_vt_reinstall(SurfaceVt *vt);

SurfaceScrollState surface_scroll_state(TerminalSurface *surface) {
  SurfaceScrollState s = {};
  s.kind = SurfaceScrollKind_Nothing;
  if (!surface) return s;
  if (surface->vt && surface->vt->saved_scroll_valid) return surface->vt->saved_scroll;
  s.cols = surface->cols;
  i32 back = surface->pending_flag ? surface->pending_scroll : surface->rows_scrolled_back;
  s.rows_scrolled_back = (u32)max_of(back, 0);
  if (surface->mirrored) {
    s.kind = SurfaceScrollKind_Mirrored;
    s.frame_epoch = surface->frame_epoch;
    s.history_generation = surface->history_generation;
    s.remote_server_id = surface->remote_server_id;
    s.remote_session_id = surface->remote_session_id;
    s.remote_instance_id = surface->remote_instance_id;
    s.row = surface->history_total - min_of(s.rows_scrolled_back, surface->history_total);
    if (surface->history_valid && surface->history_generation && s.rows_scrolled_back > 0 && !surface->alternate) {
      s.kind = SurfaceScrollKind_MirroredHistory;
    }
    return s;
  }
  if (surface->vt && surface->vt->terminal && s.rows_scrolled_back > 0 && !surface->alternate) {
    GhosttyTerminalScrollbar bar = {};
    if (ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &bar) == GHOSTTY_SUCCESS) {
      s.row = (u32)bar.offset;
      s.kind = SurfaceScrollKind_Local;
    }
  }
  return s;
}

// Whether a restored terminal's view is scrolled back and still shows the cursor;
// *below is then the cursor's distance from the view's bottom (at most one row).
static b32 surface_restored_view_holds(GhosttyTerminal terminal, i32 *below) {
  GhosttyTerminalScrollbar bar = {};
  u16 rows = 0, y = 0;
  if (ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &bar) != GHOSTTY_SUCCESS ||
      ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_ROWS, &rows) != GHOSTTY_SUCCESS ||
      ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &y) != GHOSTTY_SUCCESS) {
    return 0;
  }
  if (bar.offset + bar.len >= bar.total) return 0;
  u64 back = bar.total - bar.offset - bar.len;
  u64 row = (u64)y + back;
  if (row >= rows) return 0;
  *below = clamp_of(0, (i32)rows - 1 - (i32)row, 1);
  return 1;
}

b32 surface_restore_snapshot(TerminalSurface *surface, const u8 *bytes, u64 length, SurfaceScrollState *state) {
  if (!surface || !surface->vt || !bytes || !length) return 0;
  surface->content_sequence += 1;
  SurfaceVt *vt = surface->vt;
  GhosttySnapshotDecoder decoder = 0;
  if (ghostty_snapshot_decoder_new_buf(0, &decoder, bytes, length) != GHOSTTY_SUCCESS) return 0;
  GhosttyTerminal terminal = 0;
  GhosttyResult r = ghostty_snapshot_decoder_decode(decoder, &terminal);
  ghostty_snapshot_decoder_free(decoder);
  if (r != GHOSTTY_SUCCESS || !terminal) return 0;

  ghostty_search_free(vt->search);
  vt->search = 0;
  ghostty_terminal_free(vt->terminal);
  vt->terminal = terminal;
  vt->saved_scroll_valid = 0;
  surface->holds_restored = 0;
  if (state && (state->kind == SurfaceScrollKind_Local || state->kind == SurfaceScrollKind_MirroredHistory)) {
    if (surface->mirrored && state->kind == SurfaceScrollKind_MirroredHistory) {
      vt->saved_scroll = *state;
      vt->saved_scroll_valid = 1;
    } else if (!surface->mirrored && state->kind == SurfaceScrollKind_Local) {
      GhosttyTerminalScrollViewport s = {};
      s.tag = GHOSTTY_SCROLL_VIEWPORT_ROW;
      s.value.row = state->row;
      ghostty_terminal_scroll_viewport(terminal, s);
    }
  }
  // A saved view scrolled back with the cursor still in it is one the last run held
  // above its prompt: it stays a hold, so a resize or the new output keeps the cursor
  // in view and the held rows fit above it, whatever height the pane has now.
  i32 below = 0;
  b32 held = !surface->mirrored && surface_restored_view_holds(terminal, &below);
  vt->feed_state = 0;
  surface_vt_reinstall(vt);
  if (surface->cols && surface->rows) {
    if (held) {
      bool keep = true;
      ghostty_terminal_set(terminal, GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP, &keep);
    }
    ghostty_terminal_resize(terminal, (uint16_t)surface->cols, (uint16_t)surface->rows, surface->cell_px_w, surface->cell_px_h);
    if (held) ghostty_terminal_set(terminal, GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP, 0);
  }
  if (ghostty_search_new(0, &vt->search, terminal) != GHOSTTY_SUCCESS) vt->search = 0;
  surface->rows_scrolled_back = 0;
  surface_sync(surface);
  if (held) {
    surface->holds_restored = 1;
    surface_view_restored(surface, below);
    if (surface->rows_scrolled_back <= 0) surface->holds_restored = 0;
  }
  return 1;
}

u32 surface_clear_to_scrollback(TerminalSurface *surface) {
  if (!surface || !surface->vt || !surface->rows || !surface->cols || !surface->grid || !surface->vt->terminal) return 0;
  surface->content_sequence += 1;
  SurfaceVt *vt = surface->vt;
  GhosttyTerminalScreen screen = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &screen) == GHOSTTY_SUCCESS &&
      screen == GHOSTTY_TERMINAL_SCREEN_ALTERNATE) {
    return 0;
  }
  GhosttyTrackedGridRef tracked = 0;
  if (surface->rows_scrolled_back > 0) {
    if (!surface->mirrored) {
      GhosttyPoint top = {};
      top.tag = GHOSTTY_POINT_TAG_VIEWPORT;
      top.value.coordinate = GhosttyPointCoordinate{0, 0};
      if (ghostty_terminal_grid_ref_track(vt->terminal, top, &tracked) != GHOSTTY_SUCCESS) tracked = 0;
    }
    GhosttyTerminalScrollViewport s = {};
    s.tag = GHOSTTY_SCROLL_VIEWPORT_BOTTOM;
    ghostty_terminal_scroll_viewport(vt->terminal, s);
    surface_sync(surface);
  }
  i32 lowest = -1;
  u32 pushed = 0;
  for (i32 r = (i32)surface->rows - 1; r >= 0 && lowest < 0; r -= 1) {
    SurfaceCell *row = surface->grid + (u64)r * surface->stride;
    for (u32 c = 0; c < surface->cols; c += 1) if (row[c].codepoint > 32) { lowest = r; break; }
  }
  if (lowest >= 0) {
    char text[64];
    int n = fmt_snprintf(text, sizeof(text), "\033[%u;1H", surface->rows);
    ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)text, (size_t)n);
    u32 lines = min_of((u32)lowest + 1, 128u);
    for (u32 i = 0; i < lines; i += 1) ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)"\r\n", 2);
    pushed = lines;
    ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)"\033[2J\033[H", 7);
    surface->rows_scrolled_back = 0;
  }
  if (tracked) {
    GhosttyPointCoordinate p = {};
    if (ghostty_tracked_grid_ref_point(tracked, GHOSTTY_POINT_TAG_SCREEN, &p) == GHOSTTY_SUCCESS) {
      GhosttyTerminalScrollViewport s = {};
      s.tag = GHOSTTY_SCROLL_VIEWPORT_ROW;
      s.value.row = p.y;
      ghostty_terminal_scroll_viewport(vt->terminal, s);
    }
    ghostty_tracked_grid_ref_free(tracked);
  }
  surface_sync(surface);
  surface_search_refresh(surface);
  return pushed;
}

b32 surface_vt_ground(SurfaceVt *vt) {
  bool ground = true;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_VT_GROUND, &ground) != GHOSTTY_SUCCESS) return 1;
  return ground;
}

void surface_clear_history_apply(TerminalSurface *surface, b32 screen) {
  SurfaceVt *vt = surface->vt;
  vt->clear_pending = 0;
  GhosttyTerminalScreen active = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &active) == GHOSTTY_SUCCESS &&
      active == GHOSTTY_TERMINAL_SCREEN_ALTERNATE) {
    return;
  }
  surface->content_sequence += 1;
  uint16_t cursor_y = 0;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &cursor_y) != GHOSTTY_SUCCESS) cursor_y = 0;
  ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)"\033[3J", 4);
  if (screen && cursor_y > 0) {
    // Save the cursor, blank each row above it, restore the cursor.
    ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)"\0337", 2);
    for (u32 row = 0; row < cursor_y && row < surface->rows; row += 1) {
      char text[32];
      int n = fmt_snprintf(text, sizeof(text), "\033[%u;1H\033[2K", row + 1);
      ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)text, (size_t)n);
    }
    ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)"\0338", 2);
  }
  surface->rows_scrolled_back = 0;
}

void surface_clear_history(TerminalSurface *surface, b32 screen) {
  if (!surface || !surface->vt || !surface->vt->terminal || surface->mirrored) return;
  SurfaceVt *vt = surface->vt;
  GhosttyTerminalScreen active = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &active) == GHOSTTY_SUCCESS &&
      active == GHOSTTY_TERMINAL_SCREEN_ALTERNATE) {
    return;
  }
  surface->content_sequence += 1;
  GhosttyTerminalScrollViewport bottom = {};
  bottom.tag = GHOSTTY_SCROLL_VIEWPORT_BOTTOM;
  ghostty_terminal_scroll_viewport(vt->terminal, bottom);
  surface->rows_scrolled_back = 0;
  // Inside a sequence the erase would be read as its rest: the feed writes it
  // once the sequence has ended.
  if (surface_vt_ground(vt)) surface_clear_history_apply(surface, screen);
  else vt->clear_pending = (u8)max_of((u32)vt->clear_pending, screen ? 2u : 1u);
  surface_sync(surface);
  surface_search_refresh(surface);
}

void surface_clear_history_after_erase(TerminalSurface *surface, u64 within_us) {
  if (!surface || !surface->vt || surface->mirrored) return;
  surface_erase_watch_reset(&surface->vt->erase_watch);
  surface->vt->clear_history_until_us = trace_now_us() + within_us;
  surface->vt->clear_history_due = 0;
}

// Modes a program sets for itself and a new shell would meet in the restored
// terminal: mouse reports and their encodings, focus reports, bracketed paste,
// application cursor keys and keypad, 8-bit controls, a hidden cursor, no
// autowrap, insert mode, the colours of the last cell written, origin mode and
// scroll margins (margins would keep the saved lines from being pushed up; both
// put the cursor at the top left, and the push ends there anyway).
static const char surface_program_modes_off[] =
    "\033[?9l\033[?1000l\033[?1001l\033[?1002l\033[?1003l\033[?1004l\033[?1005l\033[?1006l\033[?1015l\033[?1016l"
    "\033[?2004l\033[?1l\033>\033 F\033[?25h\033[?7h\033[4l\033[m\033[?6l\033[r";

// A restored pane's new process starts in a fresh terminal that keeps the saved
// text: the program that had the alternate screen is gone, so the main screen
// (with its saved lines) is the one pushed up, and the modes the old program set
// are turned off.
static void surface_leave_old_program(TerminalSurface *surface) {
  SurfaceVt *vt = surface->vt;
  if (!vt || !vt->terminal) return;
  GhosttyTerminalScreen screen = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &screen) == GHOSTTY_SUCCESS &&
      screen == GHOSTTY_TERMINAL_SCREEN_ALTERNATE) {
    static const char leave[] = "\033[?1049l\033[?1047l\033[?47l";
    ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)leave, sizeof(leave) - 1);
  }
  ghostty_terminal_vt_write(vt->terminal, (const uint8_t *)surface_program_modes_off, sizeof(surface_program_modes_off) - 1);
  surface_sync(surface);
}

u32 surface_push_restored_screen(TerminalSurface *surface) {
  if (!surface) return 0;
  // A view the user scrolled stays on its text. A view the restore holds (the last
  // run held its saved lines above its prompt, and saved that as its scroll
  // position) is held again, never by more rows than fit above the new prompt, or
  // every restart would add the rows pushed now to those held before.
  b32 user_scrolled = surface->rows_scrolled_back > 0 && !surface->holds_restored;
  if (surface->vt) surface_erase_watch_reset(&surface->vt->erase_watch);
  surface_leave_old_program(surface);
  u32 pushed = surface_clear_to_scrollback(surface);
  if (user_scrolled) return surface->rows_scrolled_back;
  u32 held = (u32)max_of(surface->rows_scrolled_back, 0);
  surface_scroll_to_bottom(surface);
  if ((!pushed && !held) || surface->rows < 8) return surface->rows_scrolled_back;
  // The view stays on the saved lines, leaving room below them for the new prompt.
  surface_scroll_by(surface, (i32)min_of(max_of(pushed, held), surface->rows - 4));
  // Input keeps this view while it shows the cursor: only output or the user's own
  // scrolling takes the saved lines away.
  surface->holds_restored = surface->rows_scrolled_back > 0 && !surface->mirrored;
  return surface->rows_scrolled_back;
}
