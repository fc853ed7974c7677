// vt_search_test.cpp: search over scrollback and screen: case-insensitive ASCII, matches newest
// first, selection cycling with viewport reveal, matches across a soft wrap, refresh after output.
#include "vt_test_util.h"

#include "ghostty/vt/search.h"

#include <string.h>

struct SearchFixture {
  VtTerm term;
  GhosttySearch s = nullptr;
  SearchFixture(int cols, int rows) : term(cols, rows) { EXPECT_EQ(ghostty_search_new(nullptr, &s, term.t), GHOSTTY_SUCCESS); }
  ~SearchFixture() { ghostty_search_free(s); }
  void needle(const char *n) {
    GhosttyString str = {(const uint8_t *)n, n ? strlen(n) : 0};
    ghostty_search_set(s, GHOSTTY_SEARCH_OPT_NEEDLE, n ? &str : nullptr);
    ghostty_search_run(s);
  }
  size_t total() {
    size_t v = 0;
    ghostty_search_get(s, GHOSTTY_SEARCH_DATA_TOTAL_MATCHES, &v);
    return v;
  }
  long selected() {
    size_t v = 0;
    if (ghostty_search_get(s, GHOSTTY_SEARCH_DATA_SELECTED_INDEX, &v) != GHOSTTY_SUCCESS) return -1;
    return (long)v;
  }
  GhosttyPointCoordinate point(const GhosttyGridRef &r, GhosttyPointTag tag) {
    GhosttyPointCoordinate c = {0, 0};
    EXPECT_EQ(ghostty_terminal_point_from_grid_ref(term.t, &r, tag, &c), GHOSTTY_SUCCESS);
    return c;
  }
};

TEST(VtSearch, CountsCaseInsensitive) {
  SearchFixture f(20, 3);
  f.term.feed("Error one\r\nerror two\r\nno\r\nERROR three\r\nend");
  f.needle("error");
  EXPECT_EQ(f.total(), 3u);
  EXPECT_EQ(f.selected(), -1);
  f.needle("three");
  EXPECT_EQ(f.total(), 1u);
  f.needle(nullptr);
  EXPECT_EQ(f.total(), 0u);
}

TEST(VtSearch, SelectCyclesAndReveals) {
  SearchFixture f(20, 3);
  f.term.feed("hit A\r\n");
  for (int i = 0; i < 20; i++) f.term.feed("filler\r\n");
  f.term.feed("hit B\r\nx");
  f.needle("hit");
  ASSERT_EQ(f.total(), 2u);
  EXPECT_EQ(ghostty_search_set(f.s, GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr), GHOSTTY_SUCCESS);
  EXPECT_EQ(f.selected(), 0);  // newest
  GhosttySelection sel = GHOSTTY_INIT_SIZED(GhosttySelection);
  ASSERT_EQ(ghostty_search_get(f.s, GHOSTTY_SEARCH_DATA_SELECTED_MATCH, &sel), GHOSTTY_SUCCESS);
  EXPECT_EQ(f.point(sel.start, GHOSTTY_POINT_TAG_SCREEN).y, 21u);
  ghostty_search_set(f.s, GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr);
  EXPECT_EQ(f.selected(), 1);
  // The oldest match was scrolled into view.
  ASSERT_EQ(ghostty_search_get(f.s, GHOSTTY_SEARCH_DATA_SELECTED_MATCH, &sel), GHOSTTY_SUCCESS);
  GhosttyPointCoordinate vp = f.point(sel.start, GHOSTTY_POINT_TAG_VIEWPORT);
  EXPECT_LT(vp.y, 3u);
  EXPECT_EQ(f.term.row(vp.y), "hit A");
  ghostty_search_set(f.s, GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr);
  EXPECT_EQ(f.selected(), 0);  // wraps
  ghostty_search_set(f.s, GHOSTTY_SEARCH_OPT_SELECT_PREV, nullptr);
  EXPECT_EQ(f.selected(), 1);
}

TEST(VtSearch, MatchAcrossSoftWrap) {
  SearchFixture f(5, 3);
  f.term.feed("abcdefgh");
  f.needle("def");
  ASSERT_EQ(f.total(), 1u);
  GhosttySelection buf[4];
  GhosttySelectionBuffer b = {buf, 4, 0};
  ASSERT_EQ(ghostty_search_get(f.s, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &b), GHOSTTY_SUCCESS);
  ASSERT_EQ(b.len, 1u);
  GhosttyPointCoordinate a = f.point(buf[0].start, GHOSTTY_POINT_TAG_VIEWPORT);
  GhosttyPointCoordinate z = f.point(buf[0].end, GHOSTTY_POINT_TAG_VIEWPORT);
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.y, 0u);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 1u);
}

TEST(VtSearch, ViewportMatchesSizeQueryAndRefresh) {
  SearchFixture f(10, 3);
  f.term.feed("aa\r\naa");
  f.needle("a");
  GhosttySelectionBuffer q = {nullptr, 0, 0};
  EXPECT_EQ(ghostty_search_get(f.s, GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES, &q), GHOSTTY_OUT_OF_SPACE);
  EXPECT_EQ(q.len, 4u);
  f.term.feed("a");
  ghostty_search_feed(f.s);
  EXPECT_EQ(f.total(), 5u);
}

TEST(VtSearch, NoMatchesSelectReportsNoValue) {
  SearchFixture f(10, 3);
  f.needle("zzz");
  EXPECT_EQ(ghostty_search_set(f.s, GHOSTTY_SEARCH_OPT_SELECT_NEXT, nullptr), GHOSTTY_NO_VALUE);
}

TEST(VtSearch, SurvivesTerminalFree) {
  VtTerm *t = new VtTerm(10, 3);
  GhosttySearch s = nullptr;
  ghostty_search_new(nullptr, &s, t->t);
  delete t;
  EXPECT_EQ(ghostty_search_feed(s), GHOSTTY_INVALID_VALUE);
  ghostty_search_free(s);
}

// Protected cells are ordinary text to search, and a wrap at a right margin is no soft wrap: a
// word cut there is two pieces, not one match.
TEST(VtSearch, ProtectedTextAndMarginWraps) {
  SearchFixture f(20, 4);
  f.term.feed("a\x1b[1\"qsecret\x1b[0\"q b \x1bVguarded\x1bW\r\n");
  f.needle("secret");
  EXPECT_EQ(f.total(), 1u);
  f.needle("guarded");
  EXPECT_EQ(f.total(), 1u);
  f.term.feed("\x1b[?69h\x1b[1;5s\x1b[3;1Hmargin");  // "margi" fills the margins, "n" wraps
  EXPECT_EQ(f.term.row(2), "margi");
  EXPECT_EQ(f.term.row(3), "n");
  f.needle("margin");
  EXPECT_EQ(f.total(), 0u);
}
