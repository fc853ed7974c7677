// vt_cluster_pool_test.cpp: where grapheme clusters are stored. A cluster's text lasts as long as
// its cell is on the screen or in the scrollback; the clusters of rows that left the scrollback
// make room for new ones; when the clusters in use outgrow the store, the newest rows keep theirs
// and older cells keep their base character; snapshots bring back every cluster.
#include "vt_test_util.h"

#include <string.h>

namespace {

// Every cell of line `line`: a letter and 23 combining marks, different for each line and column,
// so a cell showing another cell's cluster is caught. 24 code points is the most a cell keeps.
std::vector<uint32_t> cluster_of(int line, int x) {
  std::vector<uint32_t> cps = {(uint32_t)('a' + (line + x) % 26)};
  for (int k = 0; k < 23; k++) cps.push_back(0x300 + (uint32_t)((line + 3 * x + k) % 32));
  return cps;
}

void put_utf8(std::string *s, uint32_t cp) {
  if (cp < 0x80) {
    *s += (char)cp;
  } else {
    *s += (char)(0xC0 | (cp >> 6));  // the marks are below U+0800
    *s += (char)(0x80 | (cp & 0x3F));
  }
}

std::string cluster_lines(int first, int count, int cols) {
  std::string s;
  for (int line = first; line < first + count; line++) {
    for (int x = 0; x < cols; x++)
      for (uint32_t cp : cluster_of(line, x)) put_utf8(&s, cp);
    s += "\r\n";
  }
  return s;
}

typedef std::vector<std::vector<uint32_t>> RowCells;  // code points of each cell

// Every row of the scrollback and the screen, oldest first, read a viewport at a time.
std::vector<RowCells> all_rows(VtTerm &t) {
  uint16_t cols = 0, rows = 0;
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_COLS, &cols);
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_ROWS, &rows);
  size_t history = t.scrollback(), total = history + rows;
  std::vector<RowCells> out;
  while (out.size() < total) {
    size_t top = std::min(out.size(), history);
    GhosttyTerminalScrollViewport sv;
    memset(&sv, 0, sizeof sv);
    sv.tag = GHOSTTY_SCROLL_VIEWPORT_ROW;
    sv.value.row = top;
    ghostty_terminal_scroll_viewport(t.t, sv);
    EXPECT_EQ(ghostty_render_state_update(t.rs, t.t), GHOSTTY_SUCCESS);
    EXPECT_EQ(ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it), GHOSTTY_SUCCESS);
    for (size_t abs = top; ghostty_render_state_row_iterator_next(t.it); abs++) {
      if (abs < out.size()) continue;
      RowCells row;
      ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &t.cells);
      for (uint16_t x = 0; x < cols; x++) {
        ghostty_render_state_row_cells_select(t.cells, x);
        uint32_t n = 0;
        ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n);
        std::vector<uint32_t> cps(n);
        if (n) ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, cps.data());
        row.push_back(cps);
      }
      out.push_back(row);
    }
  }
  t.scroll(1 << 30);
  return out;
}

// How the cells of a row written as `line` came back.
enum RowState { ROW_WHOLE, ROW_BASES, ROW_MIXED, ROW_WRONG };

RowState row_state(const RowCells &row, int line) {
  bool whole = true, bases = true;
  for (size_t x = 0; x < row.size(); x++) {
    std::vector<uint32_t> want = cluster_of(line, (int)x);
    if (row[x] == want) {
      bases = false;
    } else if (row[x].size() == 1 && row[x][0] == want[0]) {
      whole = false;
    } else {
      return ROW_WRONG;
    }
  }
  return whole ? ROW_WHOLE : bases ? ROW_BASES : ROW_MIXED;
}

void set_scrollback(VtTerm &t, size_t lines) {
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
}

}  // namespace

// 2,000 lines of 80 clusters hold about twice what the store can keep, but only the last 323
// rows are kept: the clusters of the rows that left the scrollback must have made room.
TEST(VtClusterPool, ClustersLastAsLongAsTheirRows) {
  VtTerm t(80, 24);
  set_scrollback(t, 300);
  const int lines = 2000;
  t.feed(cluster_lines(0, lines, 80));
  std::vector<RowCells> rows = all_rows(t);
  ASSERT_EQ(rows.size(), 324u);
  const int first_line = lines + 1 - (int)rows.size();  // the last row is the empty cursor row
  for (size_t r = 0; r + 1 < rows.size(); r++)
    ASSERT_EQ(row_state(rows[r], first_line + (int)r), ROW_WHOLE) << "row " << r;
  EXPECT_TRUE(rows.back()[0].empty());
}

// Velto's 2,000-line scrollback full of such lines would need twice the store: writing on stays
// cheap, the screen and the newest rows keep their clusters, older cells keep their letter and
// no cell shows another's text.
TEST(VtClusterPool, NewestRowsKeepTheirClustersWhenTheStoreIsFull) {
  VtTerm t(80, 24);
  set_scrollback(t, 2000);
  const int lines = 1600;
  for (int done = 0; done < lines; done += 100) t.feed(cluster_lines(done, 100, 80));
  std::vector<RowCells> rows = all_rows(t);
  ASSERT_EQ(rows.size(), (size_t)lines + 1);
  rows.pop_back();
  size_t whole = 0;
  while (whole < rows.size() && row_state(rows[rows.size() - 1 - whole], lines - 1 - (int)whole) == ROW_WHOLE)
    whole++;
  EXPECT_GE(whole, 524u);  // half the store holds 524 rows of 80 such cells
  EXPECT_LT(whole, rows.size());
  // Below the whole rows: at most one row cut part-way, then rows of base letters only.
  for (size_t r = rows.size() - whole; r-- > 0;) {
    RowState s = row_state(rows[r], (int)r);
    if (r + 1 == rows.size() - whole) {
      EXPECT_TRUE(s == ROW_MIXED || s == ROW_BASES) << "row " << r;
    } else {
      ASSERT_EQ(s, ROW_BASES) << "row " << r;
    }
  }
  // A cluster printed now is stored whole.
  t.feed("x\xcc\x88\xcc\xa3");
  EXPECT_EQ(t.row(23), "x\xcc\x88\xcc\xa3");
}

// A snapshot of a long scrollback with one cluster per row comes back with every cluster in its
// own cell, through the collections that decoding so many clusters used to run.
TEST(VtClusterPool, SnapshotKeepsEveryCluster) {
  VtTerm src(4, 3);
  const int lines = 12000;
  set_scrollback(src, lines);
  std::string s;
  for (int line = 0; line < lines; line++) {
    for (uint32_t cp : cluster_of(line, 0)) put_utf8(&s, cp);
    s += "z\r\n";
  }
  src.feed(s);
  GhosttyTerminal decoded = vt_snapshot_round_trip(src.t);
  ASSERT_NE(decoded, nullptr);
  VtTerm dst(4, 3);
  ghostty_terminal_free(dst.t);
  dst.t = decoded;

  std::vector<RowCells> want = all_rows(src), got = all_rows(dst);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(want.size(), (size_t)lines + 1);
  for (size_t r = 0; r < want.size(); r++) {
    if (r < (size_t)lines) {
      ASSERT_EQ(want[r][0], cluster_of((int)r, 0)) << "row " << r;
    }
    ASSERT_EQ(got[r], want[r]) << "row " << r;
  }
}
