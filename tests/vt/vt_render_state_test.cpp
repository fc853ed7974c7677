// vt_render_state_test.cpp: render state updates and dirty tracking, the row iterator, row
// cells, cursor and colours records, and the ABI description.
#include "vt_test_util.h"

#include <stdio.h>
#include <string.h>

// Exercises the render state, a snapshot of the terminal that changes only when it is updated. The
// tests feed the terminal, update the snapshot, then read records from it or walk its rows with
// the iterator and the cells of each row. Dirty flags stay set until ghostty_render_state_clean is
// called, so this helper, which updates and then reads the overall flag, does not reset it. A test
// has to clean between steps to see what the next step alone made dirty.
static GhosttyRenderStateDirty dirty(VtTerm &t) {
  ghostty_render_state_update(t.rs, t.t);
  // Starting from FULL means that a get which wrote nothing could not pass for a clean state.
  GhosttyRenderStateDirty d = GHOSTTY_RENDER_STATE_DIRTY_FULL;
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_DIRTY, &d);
  return d;
}

TEST(VtRenderState, DirtyTracking) {
  VtTerm t(10, 4);
  // A new render state has nothing to compare with, so its first update is fully dirty.
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FULL);
  ghostty_render_state_clean(t.rs);
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FALSE);
  // Escape coordinates count from 1, so row 2 here is index 1 in the rows read below.
  t.feed("\x1b[2;1Hx");
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_PARTIAL);
  // Only row 1 is dirty.
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it);
  std::vector<bool> rows;
  // The iterator starts before the first row, so it has to be advanced once before a row can be
  // read.
  while (ghostty_render_state_row_iterator_next(t.it)) {
    bool d = false;
    ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY, &d);
    rows.push_back(d);
  }
  EXPECT_EQ(rows, (std::vector<bool>{false, true, false, false}));
  ghostty_render_state_clean(t.rs);
  // Cursor motion alone is not dirty; colours and scrolling are fully dirty.
  t.feed("\x1b[4;4H");
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FALSE);
  t.feed("\x1b]11;#123456\x07");
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FULL);
  ghostty_render_state_clean(t.rs);
  // The cursor was left on the last of the 4 rows, so each of these line feeds scrolls the screen.
  // They also create the scrollback that the scroll(-1) below needs in order to move the view.
  t.feed("\n\n\n\n");
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FULL);
  ghostty_render_state_clean(t.rs);
  t.scroll(-1);
  EXPECT_EQ(dirty(t), GHOSTTY_RENDER_STATE_DIRTY_FULL);
}

TEST(VtRenderState, CursorRecord) {
  VtTerm t(10, 4);
  // Row 3, column 5 becomes viewport_y 2 and viewport_x 4, and cursor style 5 is a blinking bar.
  t.feed("\x1b[3;5H\x1b[5 q");
  ghostty_render_state_update(t.rs, t.t);
  GhosttyRenderStateCursor c = GHOSTTY_INIT_SIZED(GhosttyRenderStateCursor);
  ASSERT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_CURSOR, &c), GHOSTTY_SUCCESS);
  EXPECT_TRUE(c.viewport_has_value);
  EXPECT_EQ(c.viewport_x, 4);
  EXPECT_EQ(c.viewport_y, 2);
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.visual_style, GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BAR);
  EXPECT_FALSE(c.password_input);
}

TEST(VtRenderState, IteratesEveryViewportRow) {
  VtTerm t(6, 3);
  t.feed("a\r\nb\r\nc");
  ghostty_render_state_update(t.rs, t.t);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it);
  int n = 0;
  while (ghostty_render_state_row_iterator_next(t.it)) {
    ASSERT_EQ(ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &t.cells), GHOSTTY_SUCCESS);
    int cells = 0;
    while (ghostty_render_state_row_cells_next(t.cells)) cells++;
    // Blank cells are visited too: each row holds one letter but yields the full width of 6.
    EXPECT_EQ(cells, 6);
    n++;
  }
  EXPECT_EQ(n, 3);
  // The columns are 0 to 5, so 6 is the first index out of range.
  EXPECT_EQ(ghostty_render_state_row_cells_select(t.cells, 6), GHOSTTY_INVALID_VALUE);
}

TEST(VtRenderState, RowWrapFlag) {
  VtTerm t(4, 3);
  // Six characters on four columns put "abcd" in row 0 and "ef" in row 1. The flag belongs to the
  // row that continues, so the first row is the one read.
  t.feed("abcdef");
  ghostty_render_state_update(t.rs, t.t);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it);
  ASSERT_TRUE(ghostty_render_state_row_iterator_next(t.it));
  GhosttyRow row = 0;
  ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_RAW, &row);
  bool wrap = false;
  ghostty_row_get(row, GHOSTTY_ROW_DATA_WRAP, &wrap);
  EXPECT_TRUE(wrap);
}

// These numbers are part of the binary interface: a host built against another layout would read
// the wrong bytes. The colours record can be checked by hand: the palette starts at 18 and takes
// 256 * 3 = 768 bytes, which ends at 786 and is padded to 792 for 8-byte alignment.
TEST(VtRenderState, LayoutSizes) {
  EXPECT_EQ(sizeof(GhosttyRenderStateColors), 792u);
  EXPECT_EQ(sizeof(GhosttyStyle), 72u);
  EXPECT_EQ(sizeof(GhosttyDeviceAttributes), 160u);
  EXPECT_EQ(sizeof(GhosttySelection), 64u);
  EXPECT_EQ(sizeof(GhosttyClipboardWriteReply), 16u);
  EXPECT_EQ(offsetof(GhosttyStyle, bold), 56u);
  EXPECT_EQ(offsetof(GhosttyRenderStateColors, palette), 18u);
}

TEST(VtRenderState, AbiDescription) {
  const char *json = ghostty_type_json();
  ASSERT_NE(json, nullptr);
  EXPECT_NE(strstr(json, "GhosttyRenderState"), nullptr);
  // The search is for literal text, so it depends on key order and spacing as well as on the size,
  // which has to agree with the 72 in LayoutSizes.
  EXPECT_NE(strstr(json, "\"GhosttyStyle\":{\"kind\":\"struct\",\"size\":72"), nullptr);
#ifdef _WIN32
  EXPECT_NE(strstr(json, "windows"), nullptr);
#else
  EXPECT_EQ(strstr(json, "windows"), nullptr);
#endif
}

TEST(VtRenderState, NullArgumentsAreRejected) {
  EXPECT_EQ(ghostty_render_state_update(nullptr, nullptr), GHOSTTY_INVALID_VALUE);
  EXPECT_EQ(ghostty_terminal_get(nullptr, GHOSTTY_TERMINAL_DATA_COLS, nullptr), GHOSTTY_INVALID_VALUE);
  GhosttyTerminal t = nullptr;
  EXPECT_EQ(ghostty_terminal_new(nullptr, &t, 0, 5), GHOSTTY_INVALID_VALUE);
  // This call and the next return nothing to compare; they pass by not crashing on a null
  // terminal.
  ghostty_terminal_free(nullptr);
  ghostty_terminal_vt_write(nullptr, (const uint8_t *)"x", 1);
}

// A row the render state copied before the terminal's style table was collected (and its ids
// renumbered) must still show its own colours, though the row itself did not change.
TEST(VtRenderState, StylesSurviveStyleTableCollection) {
  VtTerm t(20, 4);
  auto churn = [&](int from, int count) {  // distinct colours, each overwriting the last
    char buf[64];
    for (int i = from; i < from + count; i++) {
      // The counter is spread over red, green and blue, so each i gives a different colour. All of
      // them go to the same cell in row 4, which leaves the previous style unused.
      snprintf(buf, sizeof buf, "\x1b[4;1H\x1b[38;2;%d;%d;%dmx", (i >> 16) & 255, (i >> 8) & 255, i & 255);
      t.feed(buf);
    }
  };
  churn(1, 100);  // garbage ahead of the kept style, so a collection moves its id
  t.feed("\x1b[1;1H\x1b[38;2;200;100;50;48;5;4mA");
  GhosttyColorRgb fg = {}, bg = {};
  // This read comes before the second churn so that the render state already holds row 0 under its
  // old style id.
  ASSERT_TRUE(t.fg_at(0, 0, &fg));
  EXPECT_EQ(fg.r, 200);
  churn(1000, 40000);  // enough new styles to collect the table at least once
  ASSERT_TRUE(t.fg_at(0, 0, &fg));
  ASSERT_TRUE(t.bg_at(0, 0, &bg));
  EXPECT_EQ((int)fg.r * 65536 + fg.g * 256 + fg.b, 200 * 65536 + 100 * 256 + 50);
  GhosttyColorRgb palette[256];
  ASSERT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_COLOR_PALETTE, palette), GHOSTTY_SUCCESS);
  // The background was chosen by palette index, so it is compared with entry 4 and not with fixed
  // numbers.
  EXPECT_EQ(bg.r, palette[4].r);
  EXPECT_EQ(bg.g, palette[4].g);
  EXPECT_EQ(bg.b, palette[4].b);
  ASSERT_TRUE(t.fg_at(0, 3, &fg));  // the last churned colour
  // The last i is 40999, written as 0;160;39, and 160 * 256 + 39 gives 40999 again.
  EXPECT_EQ((int)fg.r * 65536 + fg.g * 256 + fg.b, 1000 + 40000 - 1);
}
