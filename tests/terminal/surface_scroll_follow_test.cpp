// Following the content of a surface: lines that scroll out at the top count as a
// move up, scrolling back as a move down, and changes that are not moves count as none.
#include "tests/terminal/surface_fixture.h"
#include "terminal/surface_scroll_follow.h"
#include <string>
#include <vector>

// Checks how far content moved between two looks at a screen, first on plain arrays of row values,
// then on a live surface whose moves add up in offset_rows. The array cases carry their expected
// shift, positive when lines leave at the top. The surface tests feed or scroll, sync, and then
// update the follower, whose first look sets the baseline.
struct ShiftCase {
  const char *name;
  std::vector<u64> before, now;
  s32 shift;
};

TEST(SurfaceRowsShift, FindsTheMoveThatMatchesMostRows) {
  // A shift of n means that now[i] equals before[i + n]. In the edited case a shift of 1 matches
  // 2, 3, 4 and 5 and misses only 60 against 6, so it still wins. A single matching row, as with
  // the 6 that went to the top, isn't enough.
  ShiftCase cases[] = {
    {"unchanged", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0},
    {"one line out at the top", {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 7}, 1},
    {"three lines out", {1, 2, 3, 4, 5, 6}, {4, 5, 6, 7, 8, 9}, 3},
    {"scrolled back two", {3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}, -2},
    {"a line written below, no scroll", {1, 2, 3, 0, 0, 0}, {1, 2, 3, 4, 0, 0}, 0},
    {"blank screen stays", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
    {"everything new", {1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 16}, 0},
    {"one row left in common is not a move", {1, 2, 3, 4, 5, 6}, {6, 12, 13, 14, 15, 16}, 0},
    {"scroll with the last line edited", {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 60, 7}, 1},
  };
  for (ShiftCase &c : cases) {
    // One count serves both arrays, so unequal lengths would read past the shorter one.
    ASSERT_EQ(c.before.size(), c.now.size()) << c.name;
    EXPECT_EQ(surface_rows_shift(c.before.data(), c.now.data(), (u32)c.now.size()), c.shift) << c.name;
  }
}

struct ScrollFollowTest : SurfaceFixture {
  SurfaceScrollFollow follow = {};
  void lines(u32 from, u32 count) {
    std::string text;
    for (u32 i = from; i < from + count; i += 1) text += "line " + std::to_string(i) + "\r\n";
    feed(text);
    // The sync comes before the follower looks at the surface.
    surface_sync(s);
  }
};

TEST_F(ScrollFollowTest, OutputThatScrollsCountsItsLinesAndScrollingBackCountsDown) {
  lines(0, 30);                       // 24 rows: already scrolled by 7
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 0);
  lines(30, 3);
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 3);
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 3) << "a second look at the same screen moves nothing";
  surface_scroll_by(s, 5);
  surface_sync(s);
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 3 - 5) << "scrolled back five";
  surface_scroll_to_bottom(s);
  surface_sync(s);
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 3);
}

TEST_F(ScrollFollowTest, ANewSizeStartsOverWithoutAMove) {
  lines(0, 30);
  surface_scroll_follow_update(&follow, s);
  surface_resize(s, 60, 20);
  surface_sync(s);
  surface_scroll_follow_update(&follow, s);
  // The resize takes rows from the view, yet the follower only adopts the new size as its
  // baseline; the next line then counts as one.
  EXPECT_EQ(follow.offset_rows, 0);
  EXPECT_EQ(follow.rows, 20u);
  lines(30, 1);
  surface_scroll_follow_update(&follow, s);
  EXPECT_EQ(follow.offset_rows, 1);
}
