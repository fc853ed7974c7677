// vt_grid_ref_cells_test.cpp: the cells a grid reference names are read wherever their row is
// (scrollback out of view or live screen): the cell, code points with their whole cluster, none
// for spacers, the style; a tracked end's text is read after output pushed it into the
// scrollback, and nothing once its row left the history.
#include "vt_test_util.h"

#include <string.h>

static GhosttyGridRef ref_at(GhosttyTerminal t, GhosttyPointTag tag, uint16_t x, uint32_t y) {
  GhosttyPoint p = {tag, {}};
  p.value.coordinate.x = x;
  p.value.coordinate.y = y;
  GhosttyGridRef ref = GHOSTTY_INIT_SIZED(GhosttyGridRef);
  EXPECT_EQ(ghostty_terminal_grid_ref(t, p, &ref), GHOSTTY_SUCCESS) << "(" << x << ", " << y << ")";
  return ref;
}

static std::vector<uint32_t> cps_of(GhosttyTerminal t, const GhosttyGridRef &ref) {
  uint32_t buf[32];
  size_t n = 0;
  EXPECT_EQ(ghostty_terminal_grid_ref_graphemes(t, &ref, buf, 32, &n), GHOSTTY_SUCCESS);
  return std::vector<uint32_t>(buf, buf + n);
}

// The text of a screen row (0 = the oldest scrollback row) read cell by cell, trailing empties cut.
static std::string screen_row(GhosttyTerminal t, uint32_t y, uint16_t cols) {
  std::string out;
  for (uint16_t x = 0; x < cols; x++) {
    std::vector<uint32_t> cps = cps_of(t, ref_at(t, GHOSTTY_POINT_TAG_SCREEN, x, y));
    out += cps.empty() ? std::string(" ") : std::string();
    for (uint32_t cp : cps) {
      char b[4];
      int n = cp < 0x80 ? (b[0] = (char)cp, 1)
              : cp < 0x800 ? (b[0] = (char)(0xC0 | cp >> 6), b[1] = (char)(0x80 | (cp & 63)), 2)
              : cp < 0x10000 ? (b[0] = (char)(0xE0 | cp >> 12), b[1] = (char)(0x80 | ((cp >> 6) & 63)),
                                b[2] = (char)(0x80 | (cp & 63)), 3)
                             : (b[0] = (char)(0xF0 | cp >> 18), b[1] = (char)(0x80 | ((cp >> 12) & 63)),
                                b[2] = (char)(0x80 | ((cp >> 6) & 63)), b[3] = (char)(0x80 | (cp & 63)), 4);
      out.append(b, (size_t)n);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(VtGridRefCells, ReadsRowsInTheScrollbackOutOfView) {
  VtTerm t(12, 3);
  for (int i = 0; i < 10; i++) t.feed("row " + std::to_string(i) + "\r\n");
  t.feed("last");
  ASSERT_EQ(t.scrollback(), 8u);
  for (uint32_t y = 0; y < 10; y++) EXPECT_EQ(screen_row(t.t, y, 12), "row " + std::to_string(y)) << y;
  EXPECT_EQ(screen_row(t.t, 10, 12), "last");
  EXPECT_EQ(t.row(0), "row 8");  // the view stays at the bottom
}

TEST(VtGridRefCells, ClustersSpacersAndStyle) {
  VtTerm t(10, 2);
  // e + combining acute, a wide CJK character, an invisible x, then a row pushed into the scrollback.
  t.feed("e\xcc\x81\xe4\xb8\xad\x1b[8mx\x1b[m\r\n\r\n\r\n");
  GhosttyGridRef e = ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 0, 0);
  EXPECT_EQ(cps_of(t.t, e), (std::vector<uint32_t>{0x65, 0x301}));
  EXPECT_EQ(cps_of(t.t, ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 1, 0)), (std::vector<uint32_t>{0x4E2D}));
  EXPECT_TRUE(cps_of(t.t, ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 2, 0)).empty());  // the spacer tail
  EXPECT_TRUE(cps_of(t.t, ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 9, 0)).empty());  // never written
  // The cells: a cluster's base code point, the wide character and its spacer.
  struct CellCase { uint16_t x; uint32_t cp; GhosttyCellWide wide; } cells[] = {
    {0, 0x65, GHOSTTY_CELL_WIDE_NARROW}, {1, 0x4E2D, GHOSTTY_CELL_WIDE_WIDE},
    {2, 0, GHOSTTY_CELL_WIDE_SPACER_TAIL}, {3, 'x', GHOSTTY_CELL_WIDE_NARROW}, {9, 0, GHOSTTY_CELL_WIDE_NARROW},
  };
  for (const CellCase &c : cells) {
    GhosttyGridRef r = ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, c.x, 0);
    GhosttyCell cell = 0;
    ASSERT_EQ(ghostty_terminal_grid_ref_cell(t.t, &r, &cell), GHOSTTY_SUCCESS) << c.x;
    uint32_t cp = 1;
    GhosttyCellWide wide = GHOSTTY_CELL_WIDE_MAX_VALUE;
    ghostty_cell_get(cell, GHOSTTY_CELL_DATA_CODEPOINT, &cp);
    ghostty_cell_get(cell, GHOSTTY_CELL_DATA_WIDE, &wide);
    EXPECT_EQ(cp, c.cp) << c.x;
    EXPECT_EQ(wide, c.wide) << c.x;
  }
  GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
  GhosttyGridRef x = ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 3, 0);
  ASSERT_EQ(ghostty_terminal_grid_ref_style(t.t, &x, &style), GHOSTTY_SUCCESS);
  EXPECT_TRUE(style.invisible);
  ASSERT_EQ(ghostty_terminal_grid_ref_style(t.t, &e, &style), GHOSTTY_SUCCESS);
  EXPECT_FALSE(style.invisible);
  // Too small a buffer: the count needed.
  uint32_t one[1];
  size_t n = 0;
  EXPECT_EQ(ghostty_terminal_grid_ref_graphemes(t.t, &e, one, 1, &n), GHOSTTY_OUT_OF_SPACE);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(ghostty_terminal_grid_ref_graphemes(t.t, &e, one, 1, nullptr), GHOSTTY_INVALID_VALUE);
  EXPECT_EQ(ghostty_terminal_grid_ref_graphemes(nullptr, &e, one, 1, &n), GHOSTTY_INVALID_VALUE);
}

TEST(VtGridRefCells, ATrackedEndReadsItsTextUntilItLeavesTheHistory) {
  VtTerm t(10, 3);
  size_t max = 5;
  ghostty_terminal_set(t.t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &max);
  t.feed("a\r\nb\r\nmark here");
  GhosttyPoint p = {GHOSTTY_POINT_TAG_ACTIVE, {}};
  p.value.coordinate.x = 5;
  p.value.coordinate.y = 2;
  GhosttyTrackedGridRef end = nullptr;
  ASSERT_EQ(ghostty_terminal_grid_ref_track(t.t, p, &end), GHOSTTY_SUCCESS);
  GhosttyGridRef now = GHOSTTY_INIT_SIZED(GhosttyGridRef);
  std::vector<uint32_t> h = {'h'};
  for (int i = 0; i < 7; i++) {
    t.feed("\r\nmore");
    SCOPED_TRACE(i);
    ASSERT_EQ(ghostty_tracked_grid_ref_snapshot(end, &now), GHOSTTY_SUCCESS);
    EXPECT_EQ(cps_of(t.t, now), h);
  }
  // One more row and "mark here" is pruned: the old reference reads nothing.
  t.feed("\r\nmore");
  EXPECT_EQ(ghostty_tracked_grid_ref_snapshot(end, &now), GHOSTTY_NO_VALUE);
  GhosttyGridRef stale = ref_at(t.t, GHOSTTY_POINT_TAG_SCREEN, 5, 0);
  t.feed("\r\nmore");
  size_t n = 0;
  uint32_t buf[4];
  EXPECT_EQ(ghostty_terminal_grid_ref_graphemes(t.t, &stale, buf, 4, &n), GHOSTTY_NO_VALUE);
  GhosttyStyle style = GHOSTTY_INIT_SIZED(GhosttyStyle);
  EXPECT_EQ(ghostty_terminal_grid_ref_style(t.t, &stale, &style), GHOSTTY_NO_VALUE);
  GhosttyCell cell = 0;
  EXPECT_EQ(ghostty_terminal_grid_ref_cell(t.t, &stale, &cell), GHOSTTY_NO_VALUE);
  ghostty_tracked_grid_ref_free(end);
}

// Two tracked references tied into a span lose their cells when an erase blanks any cell between
// them (in reading order, across rows), and keep them through erases beside it; a lone reference
// keeps its cell through the same erase, and so does a span once it is untied.
TEST(VtGridRefCells, ASpanLosesItsCellsWhenAnyOfThemIsErased) {
  auto track = [](GhosttyTerminal t, uint16_t x, uint32_t y) {
    GhosttyPoint p = {GHOSTTY_POINT_TAG_ACTIVE, {}};
    p.value.coordinate.x = x;
    p.value.coordinate.y = y;
    GhosttyTrackedGridRef r = nullptr;
    EXPECT_EQ(ghostty_terminal_grid_ref_track(t, p, &r), GHOSTTY_SUCCESS);
    return r;
  };
  struct Case { const char *name; const char *erase; bool kept; };
  // The span runs from (6, 1) to (2, 2); the screen is 10 x 4.
  const Case cases[] = {
    {"EL 0 on the first row, right of the start", "\x1b[2;9H\x1b[K", false},
    {"EL 1 on the last row, left of the end", "\x1b[3;2H\x1b[1K", false},
    {"EL 1 on the first row, left of the start", "\x1b[2;6H\x1b[1K", true},
    {"EL 0 on the last row, right of the end", "\x1b[3;4H\x1b[K", true},
    {"ECH of one cell inside", "\x1b[2;10H\x1b[X", false},
    {"ED 0 below the span", "\x1b[4;1H\x1b[J", true},
    {"ED 2", "\x1b[2J", false},
    {"RIS", "\x1b" "c", false},
    {"DECSTR", "\x1b[!p", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VtTerm t(10, 4);
    t.feed("row zero\r\nrow one ab\r\nrow two\r\n");
    GhosttyTrackedGridRef a = track(t.t, 6, 1), b = track(t.t, 2, 2), lone = track(t.t, 1, 1);
    ASSERT_EQ(ghostty_tracked_grid_ref_span(b, a), GHOSTTY_SUCCESS);
    t.feed(c.erase);
    EXPECT_EQ(ghostty_tracked_grid_ref_has_value(a), c.kept);
    EXPECT_EQ(ghostty_tracked_grid_ref_has_value(b), c.kept);
    EXPECT_TRUE(ghostty_tracked_grid_ref_has_value(lone) || strcmp(c.name, "RIS") == 0);
    ghostty_tracked_grid_ref_free(a);
    ghostty_tracked_grid_ref_free(b);
    ghostty_tracked_grid_ref_free(lone);
  }
  VtTerm t(10, 4);
  t.feed("row zero\r\nrow one ab\r\n");
  GhosttyTrackedGridRef a = track(t.t, 0, 1), b = track(t.t, 5, 1);
  EXPECT_EQ(ghostty_tracked_grid_ref_span(a, a), GHOSTTY_INVALID_VALUE);
  ASSERT_EQ(ghostty_tracked_grid_ref_span(a, b), GHOSTTY_SUCCESS);
  ASSERT_EQ(ghostty_tracked_grid_ref_span(a, nullptr), GHOSTTY_SUCCESS);
  t.feed("\x1b[2;1H\x1b[2K");
  EXPECT_TRUE(ghostty_tracked_grid_ref_has_value(a)) << "untied, a reference keeps its place";
  ghostty_tracked_grid_ref_free(a);
  ASSERT_EQ(ghostty_tracked_grid_ref_span(b, nullptr), GHOSTTY_SUCCESS) << "freeing the other end untied it";
  ghostty_tracked_grid_ref_free(b);
}
