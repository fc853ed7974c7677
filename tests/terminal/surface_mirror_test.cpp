// Mirrored remote screens: frames, history pages and their window.
#include "surface_fixture.h"
#include <vector>

// Plays the remote side for a mirrored surface: builds screen frames and history pages, applies
// them and checks the grid, the loaded history window and the scroll position. A frame comes
// first, since it sets the epoch and width that pages are matched against; pages then fill the
// window, which scrolling and history requests depend on. Frames and pages point into two buffers
// of the fixture instead of owning their cells.
struct SurfaceMirror : SurfaceFixture {
  std::vector<RemoteCell> cells;

  // The returned frame points into cells, which the next call refills, so apply a frame before
  // building another.
  RemoteScreenFrame frame(u64 epoch, u64 sequence, u32 cols, u32 rows, char fill, u32 flags = 0) {
    cells.assign((size_t)cols * rows, RemoteCell{});
    for (RemoteCell &c : cells) c.codepoint = (u32)fill;
    return RemoteScreenFrame{epoch, sequence, cols, rows, 1, 1, RemoteCursorBit_Visible, cells.data(), flags, cells.size()};
  }
  // Rows [start, start + count) of a history of `total` rows; each row's first cell names its row.
  std::vector<RemoteCell> page_cells;
  // Pages share page_cells in the same way. Codepoints from 0x10000 up name the row, so row 9999
  // reads as 0x10000 + 9999 and can't be mistaken for the letters of a frame.
  RemoteHistoryPage page(u32 total, u32 start, u32 count, u64 epoch = 1, u64 generation = 1) {
    page_cells.assign((size_t)count * 20, RemoteCell{});
    for (u32 r = 0; r < count; r += 1) page_cells[(size_t)r * 20].codepoint = 0x10000 + start + r;
    RemoteHistoryPage p = {};
    p.epoch = epoch;
    p.history_total = total;
    p.start_row = start;
    p.row_count = count;
    p.cols = 20;
    p.cells = page_cells.data();
    p.cell_capacity = page_cells.size();
    p.generation = generation;
    p.sequence_generation = 5;
    return p;
  }
  void SetUp() override {
    SurfaceFixture::SetUp();
    // Must follow the base SetUp, which creates s.
    s->mirrored = 1;
  }
};

TEST_F(SurfaceMirror, FramesApplyInOrder) {
  RemoteScreenFrame f = frame(1, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  EXPECT_EQ(s->cols, 20u);
  EXPECT_EQ(s->rows, 6u);
  EXPECT_EQ(cell(0, 0)->codepoint, (u32)'a');
  // Same epoch but sequence 4 after 5, so the grid keeps its content.
  RemoteScreenFrame older = frame(1, 4, 20, 6, 'b');
  surface_apply_remote_frame(s, &older);
  EXPECT_EQ(cell(0, 0)->codepoint, (u32)'a');
  RemoteScreenFrame newer = frame(1, 6, 20, 6, 'c');
  surface_apply_remote_frame(s, &newer);
  EXPECT_EQ(cell(0, 0)->codepoint, (u32)'c');
  // A new epoch drops the history.
  RemoteHistoryPage p = page(100, 90, 10, 2);
  // Sequence 1 is below the 6 already applied; the order of sequences holds within one epoch only.
  // The page built above carries epoch 2, so it is applied after this frame.
  RemoteScreenFrame epoch2 = frame(2, 1, 20, 6, 'd');
  surface_apply_remote_frame(s, &epoch2);
  surface_apply_remote_history(s, &p);
  EXPECT_EQ(s->history_total, 100u);
  RemoteScreenFrame epoch3 = frame(3, 1, 20, 6, 'e');
  surface_apply_remote_frame(s, &epoch3);
  EXPECT_EQ(s->history_total, 0u);
  EXPECT_EQ(s->history_window, nullptr);
}

TEST_F(SurfaceMirror, PeerFramesAreClampedAndChecked) {
  RemoteScreenFrame big = frame(1, 1, 400, 200, 'z');
  surface_apply_remote_frame(s, &big);
  EXPECT_EQ(s->cols, 256u);
  EXPECT_EQ(s->rows, 128u);
  EXPECT_EQ(cell(255, 127)->codepoint, (u32)'z');
  // A frame whose cell array is shorter than it claims is ignored.
  RemoteScreenFrame lying = frame(1, 2, 20, 6, 'y');
  // The frame claims 20 × 6 = 120 cells but offers 10. Its sequence is newer than the last, so
  // being old can't be why it is refused.
  lying.cell_count = 10;
  surface_apply_remote_frame(s, &lying);
  EXPECT_EQ(cell(0, 0)->codepoint, (u32)'z');
}

TEST_F(SurfaceMirror, AlternateScreenBlanksAndResetsScroll) {
  RemoteScreenFrame f = frame(1, 1, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  // Column 30 lies outside the 20-column frame but inside the grid's stride. The switch to the
  // alternate screen must blank it too, not just the cells that the frame covers.
  cell(30, 0)->codepoint = 'q';
  RemoteScreenFrame alt = frame(1, 2, 20, 6, 'b', RemoteFrameFlag_Alternate);
  surface_apply_remote_frame(s, &alt);
  EXPECT_EQ(s->alternate, 1);
  EXPECT_EQ(s->rows_scrolled_back, 0);
  EXPECT_EQ(cell(30, 0)->codepoint, 32u);
}

TEST_F(SurfaceMirror, HistoryWindowGrowsByAdjoiningPagesUpToFourThousandRows) {
  RemoteScreenFrame f = frame(1, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  RemoteHistoryPage p = page(10000, 9744, 256);
  surface_apply_remote_history(s, &p);
  EXPECT_EQ(s->window_first_row, 9744u);
  EXPECT_EQ(s->window_row_count, 256u);
  // Adjoining pages extend the window.
  for (u32 start = 9744 - 256; start >= 9744 - 256 * 14; start -= 256) {
    // The loop runs from row 9488 down to 6160 in 14 pages, each ending where the window begins.
    // With the first page that makes 15 × 256 = 3840 rows, still below the limit.
    RemoteHistoryPage q = page(10000, start, 256);
    surface_apply_remote_history(s, &q);
  }
  EXPECT_EQ(s->window_row_count, 256u * 15);
  // Negative rows count back from the screen: -1 is the newest history row, 9999, and -3840 is row
  // 10000 - 3840 = 6160, the first in the window.
  EXPECT_EQ(surface_cell_at(s, 0, -1)->codepoint, 0x10000u + 9999);
  EXPECT_EQ(surface_cell_at(s, 0, -(i32)(256 * 15))->codepoint, 0x10000u + 10000 - 256 * 15);
  // Past 4,000 rows the page replaces the window.
  RemoteHistoryPage q = page(10000, 9744 - 256 * 15, 256);
  // A sixteenth page would make 4096 rows, so the window restarts with this page alone, at row
  // 5904.
  surface_apply_remote_history(s, &q);
  EXPECT_EQ(s->window_row_count, 256u);
  EXPECT_EQ(s->window_first_row, 9744u - 256 * 15);
  // A far page replaces it too; rows outside the window read as blank cells.
  RemoteHistoryPage far = page(10000, 100, 50);
  surface_apply_remote_history(s, &far);
  EXPECT_EQ(s->window_first_row, 100u);
  // This is history row 98, two rows above the window that now starts at 100.
  EXPECT_EQ(surface_cell_at(s, 0, -(i32)(10000 - 98))->codepoint, 32u);
}

TEST_F(SurfaceMirror, ScrollWaitsForItsHistoryRows) {
  RemoteScreenFrame f = frame(1, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  RemoteHistoryPage newest = page(200, 180, 20);
  surface_apply_remote_history(s, &newest);
  // Fifty rows back puts row 200 - 50 = 150 at the top, but the window starts at 180. The scroll
  // is held as pending, and the next request has to reach up to row 150 or beyond.
  surface_scroll_by(s, 50);
  EXPECT_EQ(s->rows_scrolled_back, 0);
  EXPECT_EQ(s->pending_flag, 1);
  u32 start = 0, count = 0;
  ASSERT_TRUE(surface_next_history_request(s, 1000000, &start, &count));
  EXPECT_LE(start, 150u);
  // Rows 150 to 179 join the window at 180, which completes the pending scroll.
  RemoteHistoryPage older = page(200, 150, 30);
  surface_apply_remote_history(s, &older);
  EXPECT_EQ(s->rows_scrolled_back, 50);
  EXPECT_EQ(s->pending_flag, 0);
  // New history rows while scrolled back keep the same text in view.
  // The view stays until the new history covers it, then moves by the growth.
  RemoteHistoryPage grown = page(205, 185, 20);
  surface_apply_remote_history(s, &grown);
  EXPECT_EQ(s->rows_scrolled_back, 50);
  RemoteHistoryPage cover = page(205, 150, 35);
  surface_apply_remote_history(s, &cover);
  // With 205 rows in total, row 150 stays at the top at 205 - 150 = 55 rows back.
  EXPECT_EQ(s->rows_scrolled_back, 55);
  EXPECT_EQ(s->history_total, 205u);
}

TEST_F(SurfaceMirror, StaleOrForeignPagesAreIgnored) {
  RemoteScreenFrame f = frame(1, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  // The first page is of epoch 2 while the frame is of epoch 1, and the second would run to row
  // 105 of 100. The third gets a width other than the frame's. The pages share one buffer, which
  // stays in place because all are built with 10 rows.
  RemoteHistoryPage bad[] = {page(100, 90, 10, 2), page(100, 95, 10), page(100, 90, 10)};
  bad[2].cols = 30;
  RemoteHistoryPage short_cells = page(100, 90, 10);
  // Ten rows of 20 columns need 200 cells.
  short_cells.cell_capacity = 50;
  for (RemoteHistoryPage &p : bad) surface_apply_remote_history(s, &p);
  surface_apply_remote_history(s, &short_cells);
  EXPECT_EQ(s->history_valid, 0);
  EXPECT_EQ(s->history_window, nullptr);
}

TEST_F(SurfaceMirror, HistoryRequestsArePacedAndAimed) {
  u32 start = 0, count = 0;
  // Not before a frame.
  EXPECT_FALSE(surface_next_history_request(s, 0, &start, &count));
  RemoteScreenFrame f = frame(1, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  // Sets the page size, which the first request and the one above the window then return as their
  // count.
  s->page_rows = 64;
  // Without history: the newest rows, a page of them.
  ASSERT_TRUE(surface_next_history_request(s, 0, &start, &count));
  EXPECT_EQ(start, (u32)REMOTE_HISTORY_NEWEST);
  EXPECT_EQ(count, 64u);
  // With the whole (short) history loaded the request is an idle refresh, paced by 2 s.
  RemoteHistoryPage all = page(30, 0, 30);
  surface_apply_remote_history(s, &all);
  EXPECT_FALSE(surface_next_history_request(s, 1000000, &start, &count));
  ASSERT_TRUE(surface_next_history_request(s, 2000001, &start, &count));
  EXPECT_EQ(start, (u32)REMOTE_HISTORY_NEWEST);
  // The idle refresh asks for no rows.
  EXPECT_EQ(count, 0u);
  // Rows above the window within the margin are fetched first.
  RemoteHistoryPage tail = page(1000, 900, 100);
  surface_apply_remote_history(s, &tail);
  ASSERT_TRUE(surface_next_history_request(s, 5000000, &start, &count));
  // The request covers rows 836 to 899, so its page will adjoin the window and extend it.
  EXPECT_EQ(start + count, 900u);
  EXPECT_EQ(count, 64u);
}

TEST_F(SurfaceMirror, SavedScrollPositionWaitsForItsHistory) {
  RemoteScreenFrame f = frame(7, 5, 20, 6, 'a');
  surface_apply_remote_frame(s, &f);
  s->remote_server_id = 1;
  s->remote_session_id = 2;
  s->remote_instance_id = 3;
  RemoteHistoryPage p = page(100, 0, 100, 7, 4);
  p.remote_server_id = 1; p.remote_session_id = 2; p.remote_instance_id = 3;
  surface_apply_remote_history(s, &p);
  surface_scroll_by(s, 30);
  ASSERT_EQ(s->rows_scrolled_back, 30);
  SurfaceScrollState st = surface_scroll_state(s);
  EXPECT_EQ(st.kind, (u32)SurfaceScrollKind_MirroredHistory);
  // The position is saved as the history row at the top of the view, 100 - 30 = 70, not as a
  // distance from the bottom.
  EXPECT_EQ(st.row, 70u);
  EXPECT_EQ(st.frame_epoch, 7u);
  EXPECT_EQ(st.history_generation, 4u);

  // A restored mirrored surface keeps the position until history of the same
  // remote session arrives, then scrolls there.
  uint8_t *bytes = 0;
  size_t len = 0;
  ASSERT_EQ(ghostty_snapshot_encode_alloc(s->vt->terminal, 0, &bytes, &len), GHOSTTY_SUCCESS);
  TerminalSurface *restored = make(20, 6);
  restored->mirrored = 1;
  ASSERT_TRUE(surface_restore_snapshot(restored, bytes, len, &st));
  // The encoded bytes belong to the caller and are released with the library's own free; the
  // restored surface is used on after that.
  ghostty_free(0, bytes, len);
  EXPECT_EQ(restored->vt->saved_scroll_valid, 1);
  // While the position waits, the scroll state reports the saved row, so saving again at this
  // point doesn't lose it.
  EXPECT_EQ(surface_scroll_state(restored).row, 70u);
  restored->remote_server_id = 1;
  restored->remote_session_id = 2;
  restored->remote_instance_id = 3;
  RemoteScreenFrame f2 = frame(7, 6, 20, 6, 'b');
  surface_apply_remote_frame(restored, &f2);
  // A frame of the right session isn't enough; the position waits for the history page.
  EXPECT_EQ(restored->vt->saved_scroll_valid, 1);
  RemoteHistoryPage p2 = page(100, 0, 100, 7, 4);
  p2.remote_server_id = 1; p2.remote_session_id = 2; p2.remote_instance_id = 3;
  p2.sequence_generation = 6;
  surface_apply_remote_history(restored, &p2);
  EXPECT_EQ(restored->vt->saved_scroll_valid, 0);
  EXPECT_EQ(restored->rows_scrolled_back, 30);
  // TearDown destroys s alone, so this second surface is destroyed here.
  surface_destroy(restored);
}
