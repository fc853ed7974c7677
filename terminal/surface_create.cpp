// TerminalSurface: creation with the library's options and callbacks, colours,
// resizing, scrolling, the last lines of text and destruction.
#include "terminal/surface.h"

////////////////////////////////
// Colours

static void surface_colors_from_theme(TerminalSurface *surface, const Theme *theme) {
  surface->default_fg = theme->fg;
  surface->default_bg = theme->bg;
  // Only the surface's own copies change here; surface_lib_colors_from_theme later passes these
  // same fields to the library, so it must run after this.
  for (u32 i = 0; i < 16; i += 1) surface->theme_colors[i] = theme->ansi[i];
}

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp comes before
// the cast because converting an out-of-range float to u8 is undefined; 1.0 gives 255.5 and is
// held at 255.
static u8 surface_channel_u8(f32 v) {
  f32 x = v * 255.0f + 0.5f;
  if (x < 0) x = 0;
  if (x > 255) x = 255;
  return (u8)x;
}

static GhosttyColorRgb surface_rgb(Vec4F32 c) {
  return GhosttyColorRgb{surface_channel_u8(c.x), surface_channel_u8(c.y), surface_channel_u8(c.z)};
}

static void surface_lib_colors_from_theme(TerminalSurface *surface) {
  GhosttyTerminal t = surface->vt->terminal;
  GhosttyColorRgb fg = surface_rgb(surface->default_fg), bg = surface_rgb(surface->default_bg);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND, &fg);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND, &bg);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_CURSOR, &fg);
  // The palette is set as a whole, so it starts from the library's defaults and the theme replaces
  // entries 0 to 15; entries 16 to 255 keep their default colours.
  GhosttyColorRgb palette[256];
  ghostty_color_palette_default(palette);
  for (u32 i = 0; i < 16; i += 1) palette[i] = surface_rgb(surface->theme_colors[i]);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, palette);
}

void surface_blank_cell(TerminalSurface *surface, SurfaceCell *cell) {
  memset(cell, 0, sizeof(*cell));
  // An empty cell holds a space, not 0: readers such as surface_tail_text take any code point
  // above 32 as text. The memset also clears the flags, the extra code points and the padding,
  // which matters because cells are stored byte for byte.
  cell->codepoint = 32;
  memcpy(cell->fg, &surface->default_fg, sizeof(cell->fg));
  memcpy(cell->bg, &surface->default_bg, sizeof(cell->bg));
}

////////////////////////////////
// Callbacks (run inside a library write, on the feeding thread)

static u32 surface_copy_text(char *dst, u32 max, GhosttyString s) {
  // Cuts the text to max bytes and ends it with a zero, so dst needs at least max + 1 bytes; the
  // SurfaceVt buffers have max + 4. A 300-byte title keeps 256 bytes, with the zero at index 256.
  // A null pointer or a length of 0 gives an empty string.
  u32 n = (u32)min_of((u64)max, (u64)s.len);
  if (n && s.ptr) memcpy(dst, s.ptr, n);
  else n = 0;
  dst[n] = 0;
  return n;
}

static void surface_on_bell(GhosttyTerminal, void *userdata) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt) return;
  // The count grows with each bell, while the flag just stays at 1 until a reader clears it, so
  // several bells between two looks are told apart only by the count.
  vt->bell_count += 1;
  vt->bell_time_us = os_now_us();
  vt->bell_flag = 1;
}

static void surface_on_title_changed(GhosttyTerminal terminal, void *userdata) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt || !terminal) return;
  GhosttyString s = {};
  // A failed read leaves s empty, so the stored title is cleared instead of keeping the previous
  // one.
  if (ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_TITLE, &s) != GHOSTTY_SUCCESS) s = GhosttyString{};
  vt->title_length = surface_copy_text(vt->title, SURFACE_TITLE_MAX, s);
}

static void surface_on_pwd_changed(GhosttyTerminal terminal, void *userdata) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt || !terminal) return;
  GhosttyString s = {};
  if (ghostty_terminal_get(terminal, GHOSTTY_TERMINAL_DATA_PWD, &s) != GHOSTTY_SUCCESS) s = GhosttyString{};
  vt->pwd_length = surface_copy_text(vt->pwd, SURFACE_PWD_MAX, s);
}

static void surface_on_desktop_notification(GhosttyTerminal, void *userdata, const GhosttyTerminalDesktopNotification *n) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt || !n) return;
  // The text is copied into vt because n is only passed in for this callback; a second
  // notification overwrites the first, and notify_count is what shows that there were two.
  vt->notify_title_length = surface_copy_text(vt->notify_title, SURFACE_NOTIFY_TITLE_MAX, n->title);
  vt->notify_body_length = surface_copy_text(vt->notify_body, SURFACE_NOTIFY_BODY_MAX, n->body);
  vt->notify_count += 1;
  vt->notify_time_us = os_now_us();
  vt->notify_flag = 1;
}

static void surface_on_progress_report(GhosttyTerminal, void *userdata, const GhosttyTerminalProgressReport *r) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt || !r) return;
  vt->progress_state = (u8)r->state;
  vt->progress_value = r->progress;
}

static void surface_on_clipboard_write(GhosttyTerminal, void *userdata, const GhosttyClipboardWrite *w) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  if (!vt || !w) return;
  for (size_t i = 0; i < w->contents_len && w->contents; i += 1) {
    const GhosttyClipboardContent *c = &w->contents[i];
    // The first entry that has data wins and the rest are ignored. With no such entry the
    // clipboard is left as it was.
    if (c->data.len && c->data.ptr) {
      surface_clipboard_set_text(str8(c->data.ptr, c->data.len));
      break;
    }
  }
  if (w->reply) {
    GhosttyClipboardWriteReply reply = {};
    // The reply carries its own size, by which the library knows the struct's layout, so it must
    // be set before the call.
    reply.size = sizeof(reply);
    reply.result = GHOSTTY_CLIPBOARD_WRITE_RESULT_SUCCESS;
    reply.remember = false;
    w->reply(w, &reply);
  }
}

static void surface_on_write_pty(GhosttyTerminal, void *userdata, const uint8_t *data, size_t len) {
  SurfaceVt *vt = (SurfaceVt *)userdata;
  // Without a sink the reply is dropped. Replies are produced while output is being fed, so the
  // pump has to set write_pty and its context before the feed, not after it.
  if (!vt || !vt->write_pty || len == 0) return;
  vt->write_pty(vt->write_pty_context, data, len);
}

static bool surface_on_color_scheme(GhosttyTerminal, void *, GhosttyColorScheme *out) {
  if (!out) return false;
  *out = GHOSTTY_COLOR_SCHEME_DARK;
  return true;
}

// vt itself becomes the userdata that the callbacks cast back, so it must stay at the same address
// as long as the terminal lives. Function pointers are passed as the option's value, whereas plain
// options such as the limits pass the address of a variable.
void surface_vt_set_callbacks(SurfaceVt *vt) {
  GhosttyTerminal t = vt->terminal;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_USERDATA, vt);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_BELL, (const void *)surface_on_bell);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_TITLE_CHANGED, (const void *)surface_on_title_changed);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PWD_CHANGED, (const void *)surface_on_pwd_changed);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE, (const void *)surface_on_clipboard_write);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION, (const void *)surface_on_desktop_notification);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT, (const void *)surface_on_progress_report);
}

static void surface_vt_set_replies(SurfaceVt *vt) {
  GhosttyTerminal t = vt->terminal;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_WRITE_PTY, (const void *)surface_on_write_pty);
  // Device attributes are the library's own: they follow the conformance level a program
  // selects (DECSCL), as its setting reports do.
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, 0);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_SCHEME, (const void *)surface_on_color_scheme);
}

static void surface_vt_set_limits(SurfaceVt *vt) {
  size_t lines = SURFACE_SCROLLBACK_LINES;
  // 33554432 bytes are 32 MiB, the most that the terminal may hold in Kitty images.
  u64 image_limit = 33554432;
  ghostty_terminal_set(vt->terminal, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
  ghostty_terminal_set(vt->terminal, GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_STORAGE_LIMIT, &image_limit);
}

// The options of a restored terminal, in the order creation uses for its callbacks.
void surface_vt_reinstall(SurfaceVt *vt) {
  // The three helpers read vt->terminal, so the restored terminal must already be stored in vt
  // when this runs.
  surface_vt_set_callbacks(vt);
  surface_vt_set_replies(vt);
  surface_vt_set_limits(vt);
}

////////////////////////////////
// Create and destroy

static TerminalSurface *surface_create_with(Arena *arena, u32 cols, u32 rows, Theme theme, b32 drawable) {
  u64 start = trace_now_us();
  TerminalSurface *surface = push_array(arena, TerminalSurface, 1);
  surface->arena = arena;
  surface->stride = SURFACE_MAX_COLS;
  // A zero size means the default of 80 columns or 24 rows and is replaced before the clamp, which
  // would otherwise turn it into the minimum. So 0 columns give 80, 5 give 10 and 300 give 256.
  surface->cols = clamp_of((u32)SURFACE_MIN_COLS, cols ? cols : 80u, (u32)SURFACE_MAX_COLS);
  surface->rows = clamp_of((u32)SURFACE_MIN_ROWS, rows ? rows : 24u, (u32)SURFACE_MAX_ROWS);
  surface_colors_from_theme(surface, &theme);
  if (drawable) {
    // The grid is allocated once at its largest size, with a stride of 256 cells, so a resize
    // never moves or reallocates it. It comes without zeroing because the loop below writes every
    // cell. A headless surface keeps grid null, which readers have to check.
    surface->grid = push_array_no_zero(arena, SurfaceCell, SURFACE_MAX_COLS * SURFACE_MAX_ROWS);
    surface->grid_view = surface->grid;
    for (u32 i = 0; i < SURFACE_MAX_COLS * SURFACE_MAX_ROWS; i += 1) surface_blank_cell(surface, &surface->grid[i]);
  }
  surface->cursor_visible = 1;
  surface->cursor_blinking = 1;

  SurfaceVt *vt = push_array(arena, SurfaceVt, 1);
  surface->vt = vt;
  // These four objects are required, and creation returns null without them. The mouse encoder,
  // the mouse event and the search below are optional: a failure leaves their handle 0 and the
  // surface is still created.
  if (ghostty_terminal_new(0, &vt->terminal, (uint16_t)surface->cols, (uint16_t)surface->rows) != GHOSTTY_SUCCESS ||
      ghostty_render_state_new(0, &vt->render_state) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_iterator_new(0, &vt->row_iterator) != GHOSTTY_SUCCESS ||
      ghostty_render_state_row_cells_new(0, &vt->row_cells) != GHOSTTY_SUCCESS) {
    return 0;
  }
  if (ghostty_mouse_encoder_new(0, &vt->mouse_encoder) != GHOSTTY_SUCCESS) vt->mouse_encoder = 0;
  if (ghostty_mouse_event_new(0, &vt->mouse_event) != GHOSTTY_SUCCESS) vt->mouse_event = 0;
  if (ghostty_search_new(0, &vt->search, vt->terminal) != GHOSTTY_SUCCESS) vt->search = 0;
  // Zero would be a real progress value, so "none" has to be set explicitly after the zeroed
  // allocation.
  vt->progress_value = -1;

  surface_vt_set_callbacks(vt);
  surface_vt_set_limits(vt);
  const char *terminfo = "xterm-256color";
  GhosttyString terminfo_name = {(const uint8_t *)terminfo, strlen(terminfo)};
  ghostty_terminal_set(vt->terminal, GHOSTTY_TERMINAL_OPT_TERMINFO_NAME, &terminfo_name);
  surface_vt_set_replies(vt);

  // The colours go in before the first sync, so the cells it copies already have the theme's
  // colours.
  surface_lib_colors_from_theme(surface);
  surface_sync(surface);
  // Columns and rows share one number, with the columns in the upper half: 80 x 24 is recorded as
  // 80 * 65536 + 24 = 5242904.
  trace_record("surface.create", start, (u64)surface->cols * 65536 + surface->rows);
  return surface;
}

TerminalSurface *surface_create(Arena *arena, u32 cols, u32 rows, Theme theme) {
  return surface_create_with(arena, cols, rows, theme, 1);
}

TerminalSurface *surface_create_headless(Arena *arena, u32 cols, u32 rows, Theme theme) {
  return surface_create_with(arena, cols, rows, theme, 0);
}

void surface_destroy(TerminalSurface *surface) {
  if (!surface) return;
  surface_mirror_reset(surface);
  surface->refresh_needed = 0;
  surface->selection_active = 0;
  SurfaceVt *vt = surface->vt;
  if (!vt) return;
  ghostty_render_state_row_cells_free(vt->row_cells);
  ghostty_render_state_row_iterator_free(vt->row_iterator);
  ghostty_render_state_free(vt->render_state);
  ghostty_mouse_event_free(vt->mouse_event);
  ghostty_mouse_encoder_free(vt->mouse_encoder);
  // The search and the selection's two pinned ends refer to the terminal, so they are released
  // before it is freed.
  ghostty_search_free(vt->search);
  surface_selection_release(vt);
  ghostty_terminal_free(vt->terminal);
  memset(vt, 0, sizeof(*vt));
  // A null vt marks the surface as destroyed: a second call returns at the check above, and the
  // scroll and resize functions skip their library calls. The surface's own memory stays in its
  // arena.
  surface->vt = 0;
  trace_record("surface.destroy", trace_now_us(), 0);
}

////////////////////////////////
// Size, theme, scrolling

static i32 surface_cursor_view_row(TerminalSurface *surface);

void surface_resize(TerminalSurface *surface, u32 cols, u32 rows) {
  if (!surface || surface->mirrored) return;
  // The old height is kept because surface->rows is overwritten before the cursor's distance from
  // the view's bottom is worked out.
  u32 old_rows = surface->rows;
  surface->content_sequence += 1;
  // The time is stamped on the size as asked for, before clamping: asking for 5 columns on a
  // surface already at 10 counts as a resize although the grid stays the same.
  if (cols != surface->cols || rows != surface->rows) surface->last_resize_us = os_now_us();
  u32 c = clamp_of((u32)SURFACE_MIN_COLS, cols, (u32)SURFACE_MAX_COLS);
  u32 r = clamp_of((u32)SURFACE_MIN_ROWS, rows, (u32)SURFACE_MAX_ROWS);
  if (c != surface->cols || r != surface->rows) {
    surface->cols = c;
    surface->rows = r;
    surface->cursor_x = min_of(surface->cursor_x, (i32)c - 1);
    surface->cursor_y = min_of(surface->cursor_y, (i32)r - 1);
  }
  if (surface->vt && surface->vt->terminal) {
    GhosttyTerminal terminal = surface->vt->terminal;
    // A view that holds restored lines keeps the cursor where it was from its bottom
    // (one row above it at most), and the screen keeps its top as the pseudo console's
    // buffer does: a taller pane shows more restored lines above the prompt instead of
    // pulling them down into the screen, where the console's next repaint would erase them.
    b32 holding = surface->holds_restored && !surface->alternate;
    i32 below = 0;
    if (holding) {
      // Measured before the library resizes, while cursor and view still belong together. In 24
      // rows with the cursor on view row 20, 24 - 1 - 20 = 3 is limited to 1; on row 23 the result
      // is 0.
      below = clamp_of(0, (i32)old_rows - 1 - surface_cursor_view_row(surface), 1);
      bool keep = true;
      ghostty_terminal_set(terminal, GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP, &keep);
    }
    ghostty_terminal_resize(terminal, (uint16_t)c, (uint16_t)r, surface->cell_px_w, surface->cell_px_h);
    // The option is put back right after the call, so it holds for this one resize and a later one
    // without restored lines behaves as usual.
    if (holding) ghostty_terminal_set(terminal, GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP, 0);
    surface->rows_scrolled_back = 0;
    surface_sync(surface);
    // Has to follow the sync, since it works with the surface's row counts as they are after the
    // resize.
    if (holding) surface_view_restored(surface, below);
  }
  trace_record("surface.resize", trace_now_us(), (u64)c * 65536 + r);
}

void surface_set_cell_pixels(TerminalSurface *surface, u32 cell_w, u32 cell_h) {
  if (!surface || (surface->cell_px_w == cell_w && surface->cell_px_h == cell_h)) return;
  // Stored even when no library call follows, because surface_resize passes these sizes along with
  // every new grid size.
  surface->cell_px_w = cell_w;
  surface->cell_px_h = cell_h;
  // A same-size resize only records the pixel sizes: the grid is left as it is.
  if (surface->vt && surface->vt->terminal && !surface->mirrored)
    ghostty_terminal_resize(surface->vt->terminal, (uint16_t)surface->cols, (uint16_t)surface->rows, cell_w, cell_h);
}

void surface_set_theme(TerminalSurface *surface, Theme theme) {
  if (!surface) return;
  surface->content_sequence += 1;
  surface_colors_from_theme(surface, &theme);
  if (surface->vt && surface->vt->terminal) surface_lib_colors_from_theme(surface);
  surface_sync(surface);
}

void surface_mirror_scroll_by(TerminalSurface *surface, i32 rows);

void surface_scroll_by(TerminalSurface *surface, i32 rows) {
  if (!surface) return;
  // Scrolling by hand gives up the hold on restored lines and the saved scroll position, so
  // neither moves the view again later.
  surface->holds_restored = 0;
  if (surface->vt) surface->vt->saved_scroll_valid = 0;
  if (surface->mirrored || surface->history_window) {
    surface_mirror_scroll_by(surface, rows);
    return;
  }
  if (!surface->vt || !surface->vt->terminal) return;
  GhosttyTerminalScrollViewport s = {};
  s.tag = GHOSTTY_SCROLL_VIEWPORT_DELTA;
  // Positive rows go back into the history, while the library counts a positive delta downwards,
  // hence the sign change.
  s.value.delta = -(intptr_t)rows;
  ghostty_terminal_scroll_viewport(surface->vt->terminal, s);
  surface_sync(surface);
  surface_search_refresh(surface);
}

void surface_scroll_to_bottom(TerminalSurface *surface) {
  if (!surface) return;
  surface->holds_restored = 0;
  if (surface->vt) surface->vt->saved_scroll_valid = 0;
  if (surface->mirrored) {
    // A mirrored surface keeps its own scroll position, so no library call is needed. A scroll
    // still waiting for history is dropped too, or it could move the view away from the bottom
    // again.
    surface->rows_scrolled_back = 0;
    surface->pending_scroll = 0;
    surface->pending_flag = 0;
    return;
  }
  if (surface->rows_scrolled_back != 0 && surface->vt && surface->vt->terminal) {
    GhosttyTerminalScrollViewport s = {};
    s.tag = GHOSTTY_SCROLL_VIEWPORT_BOTTOM;
    ghostty_terminal_scroll_viewport(surface->vt->terminal, s);
    surface_sync(surface);
    surface_search_refresh(surface);
  }
}

// The cursor's row in the viewport (the surface's cursor is only kept while it shows).
static i32 surface_cursor_view_row(TerminalSurface *surface) {
  u16 y = 0;
  if (!surface->vt || !surface->vt->terminal ||
      ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &y) != GHOSTTY_SUCCESS) {
    // The fallback lies one row past the view's last row, so it cannot be mistaken for a row on
    // screen.
    return (i32)surface->rows;
  }
  // Scrolling back moves the live screen down in the view by the same number of rows: a cursor on
  // screen row 3 with 10 rows scrolled back shows on view row 13.
  return (i32)y + surface->rows_scrolled_back;
}

void surface_scroll_for_input(TerminalSurface *surface) {
  if (!surface) return;
  // Restored lines leave the view only as far as the cursor needs the room.
  if (surface->holds_restored && !surface->alternate) {
    surface_follow_restored(surface);
    return;
  }
  surface_scroll_to_bottom(surface);
}

// Output under a view that holds restored lines: the view moves down just as far as
// the cursor went below it, the way a full screen scrolls, until it reaches the bottom.
// A pane too short to show any restored line above its cursor keeps the hold for the
// height it gets back (surface_resize).
void surface_follow_restored(TerminalSurface *surface) {
  if (!surface->holds_restored) return;
  if (surface->alternate) {
    surface->holds_restored = 0;
    return;
  }
  if (surface->rows_scrolled_back <= 0) return;
  // How far the cursor is below the last view row. With 24 rows, the cursor on screen row 3 and 22
  // rows scrolled back, it is at view row 25, so below = 25 - 23 = 2. Scrolling down 2 leaves 20
  // rows back and puts the cursor on row 23, the last one.
  i32 below = surface_cursor_view_row(surface) - ((i32)surface->rows - 1);
  if (below <= 0 || !surface->vt || !surface->vt->terminal) return;
  GhosttyTerminalScrollViewport s = {};
  s.tag = GHOSTTY_SCROLL_VIEWPORT_DELTA;
  s.value.delta = below;
  ghostty_terminal_scroll_viewport(surface->vt->terminal, s);
  surface_sync(surface);
  surface_search_refresh(surface);
  // Once the view reaches the live screen there is nothing left to hold, so later output is
  // treated like that of any other view.
  if (surface->rows_scrolled_back <= 0) surface->holds_restored = 0;
}

// A view that holds restored lines after a resize: as many of them as fit above the
// cursor, which stays `below` rows above the view's bottom (none fit in a pane of a
// few rows: the hold stays for a taller one).
void surface_view_restored(TerminalSurface *surface, i32 below) {
  u16 y = 0;
  if (ghostty_terminal_get(surface->vt->terminal, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &y) != GHOSTTY_SUCCESS) y = 0;
  // The number of restored rows that fit. With 40 rows, below = 1, the cursor on screen row 5 and
  // 100 rows of scrollback, back = 40 - 1 - 1 - 5 = 33. The view then starts at row 100 - 33 = 67
  // and the cursor shows on view row 38, one above the bottom. A cursor too low for any restored
  // row gives 0, which is the live screen.
  i32 back = clamp_of(0, (i32)surface->rows - 1 - below - (i32)y, (i32)surface->scrollback_rows);
  GhosttyTerminalScrollViewport s = {};
  s.tag = GHOSTTY_SCROLL_VIEWPORT_ROW;
  s.value.row = surface->scrollback_rows - (u32)back;
  ghostty_terminal_scroll_viewport(surface->vt->terminal, s);
  surface_sync(surface);
  surface_search_refresh(surface);
}

b32 surface_cursor_shown(TerminalSurface *surface) {
  return surface && surface->cursor_visible && (surface->rows_scrolled_back == 0 || surface->holds_restored);
}

////////////////////////////////
// Last lines of text

String8 surface_tail_text(Arena *arena, TerminalSurface *surface, u32 max_lines) {
  if (!arena || !surface || !surface->grid || !surface->cols || !surface->rows) return str8_empty();
  // At most 64 lines, the size of picked; a larger max_lines is cut down to that.
  u32 want = min_of(max_lines, 64u);
  u32 picked[64];
  u32 count = 0;
  for (i32 r = (i32)surface->rows - 1; r >= 0 && count < want; r -= 1) {
    SurfaceCell *row = surface->grid + (u64)r * surface->stride;
    for (u32 c = 0; c < surface->cols; c += 1) {
      // Rows without text are skipped and do not count towards the limit, so the result is the
      // last lines that hold text, not the last rows of the grid.
      if (row[c].codepoint > 32) { picked[count++] = (u32)r; break; }
    }
  }
  String8Chain chain = {};
  // The rows were picked from the bottom up, so walking the list backwards puts them in reading
  // order.
  for (u32 k = count; k > 0; k -= 1) {
    SurfaceCell *row = surface->grid + (u64)picked[k - 1] * surface->stride;
    u32 last = 0;
    for (u32 c = 0; c < surface->cols; c += 1) if (row[c].codepoint > 32) last = c;
    u8 *line = push_array_no_zero(arena, u8, 2048);
    u32 n = 0;
    for (u32 c = 0; c <= last; c += 1) {
      // The second half of a wide character has no text of its own; writing it out would add a
      // stray character after the wide one.
      if (row[c].flags & SurfaceCellFlag_SpacerTail) continue;
      u8 utf8[4];
      u32 k8 = utf8_encode_one(utf8, row[c].codepoint);
      // Leaves room for the line feed added after the loop.
      if (n + k8 > 2046) continue;
      memcpy(line + n, utf8, k8);
      n += k8;
    }
    line[n++] = '\n';
    str8_chain_append(arena, &chain, str8(line, n));
  }
  return str8_chain_join(arena, &chain, 0);
}
