// TerminalSurface: copying the library's render state into the cell grid.
#include "terminal/surface.h"

// Divides each 8-bit channel by 255, so 255 becomes 1.0 and 51 becomes 0.2. The library colour has
// no alpha, so the result is fully opaque.
static Vec4F32 surface_color(GhosttyColorRgb c) {
  return Vec4F32{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
}

// Width by code point when the raw cell cannot be read.
static b32 surface_codepoint_is_wide(u32 cp) {
  // Must come before the next test, whose upper cut at 0x1FB00 would otherwise call these code
  // points narrow.
  if (cp >= 0x20000 && cp <= 0x3FFFD) return 1;
  if (cp < 0x1100 || cp >= 0x1FB00) return 0;
  // Inclusive gaps within 0x1100..0x1FAFF; what they leave out is wide. 0x4E00 lies between 0x2E7F
  // and 0xA4D0, matches no gap and returns 1.
  static const u32 narrow[][2] = {{0x1160, 0x2328}, {0x232B, 0x2E7F}, {0xA4D0, 0xABFF}, {0xD7A4, 0xF8FF},
                                  {0xFB00, 0xFE0F}, {0xFE70, 0xFEFF}, {0xFF61, 0xFFDF}, {0xFFE7, 0x1F2FF}};
  for (auto &r : narrow) if (cp >= r[0] && cp <= r[1]) return 0;
  return 1;
}

// Decodes one UTF-8 code point strictly; a bad sequence gives U+FFFD and one byte.
static u32 surface_utf8_next(const u8 *s, u32 n, u32 *advance) {
  // Reads a byte before looking at n, so callers must pass at least one byte.
  u8 b = s[0];
  u32 need = 0, cp = 0;
  if (b < 0x80) { *advance = 1; return b; }
  // The lead byte gives the number of continuation bytes and the top bits of the code point. For
  // E2 94 80, need is 2 and cp goes 0x2, 0x94, 0x2500.
  if ((b & 0xE0) == 0xC0) { need = 1; cp = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { need = 2; cp = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { need = 3; cp = b & 0x07; }
  else { *advance = 1; return 0xFFFD; }
  // A sequence cut off by the end of the buffer also ends here, which can happen when the caller
  // limits a long cluster to 64 bytes.
  if (need + 1 > n) { *advance = 1; return 0xFFFD; }
  for (u32 i = 1; i <= need; i += 1) {
    // Only the lead byte is consumed, so the next call starts at the byte that broke the sequence
    // and can still decode it.
    if ((s[i] & 0xC0) != 0x80) { *advance = 1; return 0xFFFD; }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  *advance = need + 1;
  return cp;
}

// Fills one grid cell from column c of the row that surface_sync has already loaded into
// vt->row_cells. Each property is read separately, and a read that fails leaves the blank cell's
// value in place.
static void surface_sync_cell(TerminalSurface *surface, SurfaceVt *vt, SurfaceCell *cell, u32 c) {
  surface_blank_cell(surface, cell);
  GhosttyRenderStateRowCells cells = vt->row_cells;
  if (ghostty_render_state_row_cells_select(cells, (uint16_t)c) != GHOSTTY_SUCCESS) return;
  u8 text[64];
  GhosttyBuffer buffer = {text, sizeof(text), 0};
  if (ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &buffer) == GHOSTTY_SUCCESS &&
      buffer.len > 0) {
    // Keeps the decoder inside text even if the reported length is larger than the buffer.
    u32 n = (u32)min_of(buffer.len, sizeof(text));
    u32 at = 0, adv = 0;
    cell->codepoint = surface_utf8_next(text, n, &adv);
    at += adv;
    // The first code point is the base and at most three more are kept; a cluster of five loses
    // its last one.
    while (at < n && cell->extra_count < 3) {
      cell->extra[cell->extra_count++] = surface_utf8_next(text + at, n - at, &adv);
      at += adv;
    }
  }
  GhosttyCell raw = 0;
  if (ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS) {
    GhosttyCellWide wide = GHOSTTY_CELL_WIDE_NARROW;
    if (ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &wide) == GHOSTTY_SUCCESS) {
      if (wide == GHOSTTY_CELL_WIDE_WIDE) cell->flags |= SurfaceCellFlag_Wide;
      // The right half of a wide character holds a space, so a scan for code points above 32, as
      // in surface_clear_to_scrollback, does not take it for text.
      if (wide == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
        cell->flags |= SurfaceCellFlag_SpacerTail;
        cell->codepoint = 32;
      }
    }
  } else if (surface_codepoint_is_wide(cell->codepoint)) {
    cell->flags |= SurfaceCellFlag_Wide;
  }
  GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
  if (ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &style) == GHOSTTY_SUCCESS) {
    if (style.bold) cell->flags |= SurfaceCellFlag_Bold;
    if (style.italic) cell->flags |= SurfaceCellFlag_Italic;
    if (style.faint) cell->flags |= SurfaceCellFlag_Faint;
    if (style.blink) cell->flags |= SurfaceCellFlag_Blink;
    // An inverse cell counts as having its own background even when the library reports no
    // background colour for it.
    if (style.inverse) cell->flags |= SurfaceCellFlag_Inverse | SurfaceCellFlag_ExplicitBg;
    if (style.invisible) cell->flags |= SurfaceCellFlag_Invisible;
    if (style.underline) cell->flags |= SurfaceCellFlag_Underline;
    if (style.strikethrough) cell->flags |= SurfaceCellFlag_Strikethrough;
    if (style.overline) cell->flags |= SurfaceCellFlag_Overline;
  }
  GhosttyColorRgb rgb = {};
  if (ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR, &rgb) == GHOSTTY_SUCCESS) {
    Vec4F32 fg = surface_color(rgb);
    memcpy(cell->fg, &fg, sizeof(cell->fg));
  }
  if (ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, &rgb) == GHOSTTY_SUCCESS) {
    Vec4F32 bg = surface_color(rgb);
    memcpy(cell->bg, &bg, sizeof(cell->bg));
    cell->flags |= SurfaceCellFlag_ExplicitBg;
  }
}

// Call this after changing the terminal: it refreshes the render state, then the colours, scroll
// position and cursor, and last the cells that changed. The early returns skip only cell copying
// once the render state has been updated, so the other fields are current without a grid too.
void surface_sync(TerminalSurface *surface) {
  if (!surface || !surface->vt || !surface->vt->terminal) return;
  SurfaceVt *vt = surface->vt;
  u64 start = trace_now_us();
  // Rises even when nothing changed. A row was copied by the latest sync only if its
  // row_changed_at equals this count.
  surface->change_count += 1;
  if (ghostty_render_state_update(vt->render_state, vt->terminal) != GHOSTTY_SUCCESS) return;

  GhosttyRenderStateColors colors = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  if (ghostty_render_state_get(vt->render_state, GHOSTTY_RENDER_STATE_DATA_COLORS, &colors) == GHOSTTY_SUCCESS) {
    surface->default_fg = surface_color(colors.foreground);
    surface->default_bg = surface_color(colors.background);
  }
  GhosttyTerminalScrollbar bar = {};
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &bar) == GHOSTTY_SUCCESS) {
    // With 1000 rows in total, 40 on screen and an offset of 900, the scrollback is 960 and the
    // view is 60 rows back. The test avoids unsigned wraparound when total is below the screen
    // height.
    surface->scrollback_rows = bar.total > surface->rows ? (u32)(bar.total - surface->rows) : 0;
    i64 back = (i64)surface->scrollback_rows - (i64)bar.offset;
    surface->rows_scrolled_back = (i32)max_of(back, (i64)0);
  }
  GhosttyTerminalScreen screen = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  if (ghostty_terminal_get(vt->terminal, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &screen) == GHOSTTY_SUCCESS) {
    surface->alternate = screen == GHOSTTY_TERMINAL_SCREEN_ALTERNATE;
    // Has to follow the scrollbar step, which may just have set a nonzero value.
    if (surface->alternate) surface->rows_scrolled_back = 0;
  }
  surface_selection_follow(surface);
  GhosttyRenderStateCursor cursor = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  if (ghostty_render_state_get(vt->render_state, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cursor) == GHOSTTY_SUCCESS) {
    // A cursor scrolled out of the view is hidden, and its last x and y are kept.
    surface->cursor_visible = cursor.viewport_has_value && cursor.visible;
    surface->cursor_blinking = cursor.blinking;
    surface->cursor_shape = cursor.visual_style == GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BAR ? 1
                          : cursor.visual_style == GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_UNDERLINE ? 2 : 0;
    surface->password_input = cursor.password_input;
    if (cursor.viewport_has_value) {
      surface->cursor_x = cursor.viewport_x;
      surface->cursor_y = cursor.viewport_y;
    }
  }
  // Starts as full so that a failed query copies everything rather than leaving old cells on
  // screen.
  GhosttyRenderStateDirty dirty = GHOSTTY_RENDER_STATE_DIRTY_FULL;
  if (ghostty_render_state_get(vt->render_state, GHOSTTY_RENDER_STATE_DATA_DIRTY, &dirty) == GHOSTTY_SUCCESS &&
      dirty == GHOSTTY_RENDER_STATE_DIRTY_FALSE) {
    ghostty_render_state_clean(vt->render_state);
    trace_record("surface.sync_clean", start, 0);
    return;
  }
  if (!surface->grid) {
    ghostty_render_state_clean(vt->render_state);
    trace_record("surface.sync_headless", start, 0);
    return;
  }
  // Returning here leaves the dirty marks set, so a later sync can still copy the rows.
  if (ghostty_render_state_get(vt->render_state, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &vt->row_iterator) != GHOSTTY_SUCCESS) return;
  // A partial change copies only the rows the library marks dirty: the others
  // already hold what the library holds (a scroll, resize or colour change is full).
  b32 full = dirty != GHOSTTY_RENDER_STATE_DIRTY_PARTIAL;
  u32 copied = 0;
  for (u32 i = 0; i < surface->rows && ghostty_render_state_row_iterator_next(vt->row_iterator); i += 1) {
    if (!full) {
      // Defaults to dirty, so a row whose mark cannot be read is copied.
      bool row_dirty = true;
      ghostty_render_state_row_get(vt->row_iterator, GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY, &row_dirty);
      if (!row_dirty) continue;
    }
    if (ghostty_render_state_row_get(vt->row_iterator, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &vt->row_cells) != GHOSTTY_SUCCESS) continue;
    copied += 1;
    if (i < SURFACE_MAX_ROWS) surface->row_changed_at[i] = surface->change_count;
    SurfaceCell *row = surface->grid + (u64)i * surface->stride;
    for (u32 c = 0; c < surface->cols; c += 1) surface_sync_cell(surface, vt, &row[c], c);
    // Blanks the columns right of the terminal so text from a wider size does not linger. This
    // relies on the stride being at least SURFACE_MAX_COLS.
    for (u32 c = surface->cols; c < SURFACE_MAX_COLS; c += 1) surface_blank_cell(surface, &row[c]);
  }
  // Cleared only after the loop, which still needs the row marks to choose what to copy.
  ghostty_render_state_clean(vt->render_state);
  trace_record("surface.sync", start, copied);
}
