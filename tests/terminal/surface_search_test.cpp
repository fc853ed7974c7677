// Find in terminal: the library's search for local surfaces, the own scan for
// mirrored ones.
#include "surface_fixture.h"
#include <vector>

using SurfaceSearch = SurfaceFixture;

// Searches local and mirrored surfaces through the same calls: setting a query starts the search,
// next and prev move the selected match, and the spans call reports the total, the selected index
// and the visible cells of matches. The spans call may be given no buffer when just the counts are
// wanted. Mirrored tests need their frame, and any history, applied before the query is set.
TEST_F(SurfaceSearch, LocalTotalsCyclingAndSpans) {
  for (int i = 0; i < 60; i += 1) feed(i % 20 == 0 ? "needle here\r\n" : "hay\r\n");
  EXPECT_TRUE(surface_search_set(s, str8_lit("NEEDLE")));
  i32 total = 0, selected = -1;
  surface_search_spans(s, 0, 0, &total, &selected);
  EXPECT_EQ(total, 3);
  // Cycling wraps around.
  i32 seen[4];
  // Four steps over three matches bring the fourth back to the first. The prev after it therefore
  // wraps the other way, to seen[2].
  for (i32 &v : seen) { surface_search_next(s); surface_search_spans(s, 0, 0, &total, &v); }
  EXPECT_EQ(seen[3], seen[0]);
  EXPECT_NE(seen[0], seen[1]);
  surface_search_prev(s);
  i32 back = 0;
  surface_search_spans(s, 0, 0, &total, &back);
  EXPECT_EQ(back, seen[2]);
  // Visible spans: "needle" is 6 cells.
  SurfaceSearchSpan spans[8];
  u32 n = surface_search_spans(s, spans, 8, &total, &selected);
  // The end column is inclusive, so six cells differ by 5.
  for (u32 i = 0; i < n; i += 1) EXPECT_EQ(spans[i].end_col - spans[i].start_col, 5u);
  EXPECT_FALSE(surface_search_set(s, str8_empty()));
  surface_search_spans(s, 0, 0, &total, &selected);
  EXPECT_EQ(total, 0);
}

TEST_F(SurfaceSearch, LocalMatchAcrossRowsGivesTwoSpans) {
  // The 78 dots leave columns 78 and 79 for "wr"; the other six letters fill columns 0 to 5 of the
  // next row.
  feed(std::string(78, '.') + "wrapword");
  ASSERT_TRUE(surface_search_set(s, str8_lit("wrapword")));
  SurfaceSearchSpan spans[4];
  i32 total = 0, selected = 0;
  u32 n = surface_search_spans(s, spans, 4, &total, &selected);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(spans[0].start_col, 78u);
  EXPECT_EQ(spans[0].end_col, 79u);
  EXPECT_EQ(spans[1].start_col, 0u);
  EXPECT_EQ(spans[1].end_col, 5u);
  EXPECT_EQ(spans[1].row, spans[0].row + 1);
}

TEST_F(SurfaceSearch, MirroredScanIsCaseFoldedAndCycles) {
  s->mirrored = 1;
  RemoteCell cells[20 * 4] = {};
  const char *rows[4] = {"an ERROR here", "error again", "", "Error \xe4\xb8\xad"};
  for (u32 r = 0; r < 4; r += 1) {
    u32 c = 0;
    for (const char *p = rows[r]; *p && c < 20;) {
      UnicodeDecode d = utf8_decode_one((const u8 *)p, strlen(p));
      cells[r * 20 + c].codepoint = d.codepoint;
      // A double-width character takes two cells, the second marked as a spacer with no codepoint,
      // so the column advances twice.
      if (d.codepoint > 0xFFFF || d.codepoint == 0x4E2D) {
        cells[r * 20 + c].flags = RemoteCellFlag_Wide;
        c += 1;
        cells[r * 20 + c].flags = RemoteCellFlag_Spacer;
      }
      p += d.advance;
      c += 1;
    }
  }
  RemoteScreenFrame frame = {1, 1, 20, 4, 0, 0, 1, cells, 0, 80};
  surface_apply_remote_frame(s, &frame);
  ASSERT_TRUE(surface_search_set(s, str8_lit("ERROR")));
  i32 total = 0, selected = 0;
  SurfaceSearchSpan spans[8];
  surface_search_spans(s, spans, 8, &total, &selected);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(selected, 0);
  // The selection starts at 0, so prev wraps to the last of three matches, and next wraps back to
  // 0.
  surface_search_prev(s);
  surface_search_spans(s, 0, 0, &total, &selected);
  EXPECT_EQ(selected, 2);
  surface_search_next(s);
  surface_search_spans(s, 0, 0, &total, &selected);
  EXPECT_EQ(selected, 0);
  // A match ending on a double-width character covers both of its cells.
  ASSERT_TRUE(surface_search_set(s, str8_lit("r \xe4\xb8\xad")));
  u32 n = surface_search_spans(s, spans, 8, &total, &selected);
  ASSERT_EQ(n, 1u);
  // In "Error" the last r is at column 4, the space at 5 and the wide character at 6 and 7, so the
  // inclusive end is 7.
  EXPECT_EQ(spans[0].start_col, 4u);
  EXPECT_EQ(spans[0].end_col, 7u);
}

TEST_F(SurfaceSearch, MirroredRevealScrollsToAMatchInHistory) {
  s->mirrored = 1;
  RemoteCell screen[20 * 6] = {};
  for (RemoteCell &c : screen) c.codepoint = '.';
  screen[2 * 20 + 3].codepoint = 'z';
  RemoteScreenFrame frame = {1, 5, 20, 6, 0, 0, 1, screen, 0, 120};
  surface_apply_remote_frame(s, &frame);
  // 100 history rows, all loaded; row 40 holds a match.
  std::vector<RemoteCell> rows(100 * 20);
  for (RemoteCell &c : rows) c.codepoint = '-';
  // History row 40 of 100 is surface row 40 - 100 = -60.
  rows[40 * 20 + 7].codepoint = 'z';
  RemoteHistoryPage page = {};
  page.epoch = 1;
  page.history_total = 100;
  page.start_row = 0;
  page.row_count = 100;
  page.cols = 20;
  page.cells = rows.data();
  page.cell_capacity = rows.size();
  page.generation = 1;
  page.sequence_generation = 5;
  // Pages hold at most 256 rows; this one is 100.
  surface_apply_remote_history(s, &page);
  ASSERT_EQ(s->history_total, 100u);
  ASSERT_TRUE(surface_search_set(s, str8_lit("z")));
  i32 total = 0, selected = 0;
  surface_search_spans(s, 0, 0, &total, &selected);
  EXPECT_EQ(total, 2);
  // Matches are numbered from the oldest row down, so the one in history is 0 and the one on the
  // screen is 1.
  EXPECT_EQ(selected, 1);               // the visible match on the screen
  EXPECT_EQ(s->rows_scrolled_back, 0);
  surface_search_next(s);               // wraps to the match in history (row -60)
  EXPECT_EQ(s->rows_scrolled_back, 63);
  SurfaceSearchSpan spans[4];
  u32 n = surface_search_spans(s, spans, 4, &total, &selected);
  ASSERT_EQ(n, 1u);
  // Row -60 shows at viewport row -60 + 63 = 3. The screen's own match has moved below the view,
  // which leaves one span.
  EXPECT_EQ(spans[0].row, 3u);
  EXPECT_EQ(spans[0].start_col, 7u);
  // Rows given to surface_cell_at don't shift with the view: -60 still names the same history row
  // after scrolling.
  EXPECT_EQ(surface_cell_at(s, 7, -60)->codepoint, (u32)'z');
}
