// vt_host_flow_test.cpp: the library driven the way Velto's terminal surface drives it:
// create with the options in their order, feed, sync the render state into a cell grid, search,
// snapshot and restore with a scroll position, and the ABI check of the start-up.
#include "vt_test_util.h"

#include <string.h>

namespace {

struct HostCell {
  uint32_t cp;
  uint32_t flags;
  uint32_t extra[3];
  int nextra;
};

// Decode up to four code points of a 64-byte GRAPHEMES_UTF8 answer, as the host does.
int decode_utf8(const uint8_t *b, size_t n, uint32_t *out, int max) {
  int k = 0;
  size_t i = 0;
  while (i < n && k < max) {
    uint8_t c = b[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > n) {
      out[k++] = 0xFFFD;
      i++;
      continue;
    }
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int j = 1; j < len; j++) cp = (cp << 6) | (b[i + j] & 0x3F);
    out[k++] = cp;
    i += len;
  }
  return k;
}

// surface_sync's copy: returns the number of rows copied, or -1 when the state was clean.
int host_sync(VtTerm &t, std::vector<std::vector<HostCell>> &grid, int cols, int rows) {
  if (ghostty_render_state_update(t.rs, t.t) != GHOSTTY_SUCCESS) return -2;
  GhosttyRenderStateColors colors = GHOSTTY_INIT_SIZED(GhosttyRenderStateColors);
  EXPECT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_COLORS, &colors), GHOSTTY_SUCCESS);
  GhosttyTerminalScrollbar sb;
  EXPECT_EQ(ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb), GHOSTTY_SUCCESS);
  GhosttyTerminalScreen screen;
  EXPECT_EQ(ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &screen), GHOSTTY_SUCCESS);
  GhosttyRenderStateCursor cur = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  EXPECT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_CURSOR, &cur), GHOSTTY_SUCCESS);
  GhosttyRenderStateDirty dirty;
  EXPECT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_DIRTY, &dirty), GHOSTTY_SUCCESS);
  if (dirty == GHOSTTY_RENDER_STATE_DIRTY_FALSE) {
    ghostty_render_state_clean(t.rs);
    return -1;
  }
  if (ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it) != GHOSTTY_SUCCESS) return -2;
  int copied = 0;
  for (int i = 0; i < rows && ghostty_render_state_row_iterator_next(t.it); i++) {
    if (ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &t.cells) != GHOSTTY_SUCCESS) continue;
    copied++;
    for (int c = 0; c < cols; c++) {
      HostCell hc = {32, 0, {0, 0, 0}, 0};
      if (ghostty_render_state_row_cells_select(t.cells, (uint16_t)c) == GHOSTTY_SUCCESS) {
        uint8_t buf[64];
        GhosttyBuffer gb = {buf, sizeof buf, 0};
        if (ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &gb) ==
                GHOSTTY_SUCCESS &&
            gb.len) {
          uint32_t cps[4];
          int n = decode_utf8(buf, gb.len, cps, 4);
          hc.cp = cps[0];
          for (int k = 1; k < n; k++) hc.extra[hc.nextra++] = cps[k];
        }
        GhosttyCell raw;
        if (ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw) == GHOSTTY_SUCCESS) {
          GhosttyCellWide w;
          ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &w);
          if (w == GHOSTTY_CELL_WIDE_WIDE) hc.flags |= 0x100;
          if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
            hc.flags |= 0x200;
            hc.cp = 32;
          }
        }
        GhosttyStyle st = GHOSTTY_INIT_SIZED(GhosttyStyle);
        if (ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &st) == GHOSTTY_SUCCESS) {
          if (st.bold) hc.flags |= 0x1;
          if (st.inverse) hc.flags |= 0xA0;
          if (st.underline) hc.flags |= 0x8;
        }
        GhosttyColorRgb bg;
        if (ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, &bg) == GHOSTTY_SUCCESS)
          hc.flags |= 0x80;
      }
      grid[i][c] = hc;
    }
  }
  ghostty_render_state_clean(t.rs);
  return copied;
}

}  // namespace

TEST(VtHostFlow, CreateFeedSync) {
  VtTerm t(20, 5);  // options set in the order the surface sets them
  uint64_t kitty = 33554432;
  EXPECT_EQ(ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_STORAGE_LIMIT, &kitty), GHOSTTY_SUCCESS);
  GhosttyColorRgb pal[256];
  ghostty_color_palette_default(pal);
  pal[1] = GhosttyColorRgb{0xfb, 0x49, 0x34};
  EXPECT_EQ(ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, pal), GHOSTTY_SUCCESS);
  std::vector<std::vector<HostCell>> grid(5, std::vector<HostCell>(20));
  EXPECT_EQ(host_sync(t, grid, 20, 5), 5);
  EXPECT_EQ(host_sync(t, grid, 20, 5), -1);  // clean: one query
  t.feed("\x1b[1mB\x1b[0m \xe4\xb8\xad e\xcc\x81 \x1b[7mI\x1b[0m \x1b[41m \x1b[0m");
  EXPECT_EQ(host_sync(t, grid, 20, 5), 5);
  EXPECT_EQ(grid[0][0].cp, (uint32_t)'B');
  EXPECT_EQ(grid[0][0].flags & 0x1, 0x1u);
  EXPECT_EQ(grid[0][2].cp, 0x4E2Du);
  EXPECT_EQ(grid[0][2].flags & 0x100, 0x100u);
  EXPECT_EQ(grid[0][3].flags & 0x200, 0x200u);
  EXPECT_EQ(grid[0][5].cp, (uint32_t)'e');
  EXPECT_EQ(grid[0][5].nextra, 1);
  EXPECT_EQ(grid[0][5].extra[0], 0x301u);
  EXPECT_EQ(grid[0][7].flags & 0xA0, 0xA0u);
  EXPECT_EQ(grid[0][9].flags & 0x80, 0x80u);
  // A device-attributes request is answered before the feed returns.
  t.feed("\x1b[c");
  EXPECT_EQ(t.cb.replies, "\x1b[?62;1;6;22c");
}

TEST(VtHostFlow, ErasePendingWrapCorrection) {
  // The surface's feed replaces the final byte of ESC [ K with CAN while the cursor waits to
  // wrap, so the sequence is cancelled and the last column keeps its character.
  VtTerm t(5, 3);
  t.feed("abcde");
  bool pending = false;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP, &pending);
  ASSERT_TRUE(pending);
  t.feed("\x1b[");
  t.feed("\x18");
  EXPECT_EQ(t.row(0), "abcde");
  t.feed("f");
  EXPECT_EQ(t.row(1), "f");
}

TEST(VtHostFlow, SnapshotRestoreWithScrollPosition) {
  VtTerm t(20, 5);
  for (int i = 0; i < 40; i++) t.feed("row " + std::to_string(i) + "\r\n");
  t.scroll(-10);
  GhosttyTerminalScrollbar sb;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_SCROLLBAR, &sb);
  std::string top = t.row(0);
  GhosttyTerminal restored = vt_snapshot_round_trip(t.t);
  ASSERT_NE(restored, nullptr);
  t.adopt(restored);
  GhosttyTerminalScrollViewport sv = {GHOSTTY_SCROLL_VIEWPORT_ROW, {}};
  sv.value.row = sb.offset;
  ghostty_terminal_scroll_viewport(t.t, sv);
  EXPECT_EQ(t.row(0), top);
  // A search made for the new terminal works.
  GhosttySearch s = nullptr;
  ASSERT_EQ(ghostty_search_new(nullptr, &s, t.t), GHOSTTY_SUCCESS);
  GhosttyString n = {(const uint8_t *)"ROW 3", 5};
  ASSERT_EQ(ghostty_search_set(s, GHOSTTY_SEARCH_OPT_NEEDLE, &n), GHOSTTY_SUCCESS);
  ghostty_search_run(s);
  size_t total = 0;
  ghostty_search_get(s, GHOSTTY_SEARCH_DATA_TOTAL_MATCHES, &total);
  EXPECT_EQ(total, 11u);  // row 3, row 30..39
  ghostty_search_set(s, GHOSTTY_SEARCH_OPT_NEEDLE, nullptr);
  ghostty_search_get(s, GHOSTTY_SEARCH_DATA_TOTAL_MATCHES, &total);
  EXPECT_EQ(total, 0u);
  ghostty_search_free(s);
}

TEST(VtHostFlow, AbiCheck) {
  const char *abi = ghostty_type_json();
  ASSERT_NE(abi, nullptr);
  EXPECT_NE(strstr(abi, "GhosttyRenderState"), nullptr);
}
