// Syncs that copy only the rows the library marks dirty must leave the grid exactly
// as a sync of every row would, whatever the program did in between.
#include <vector>
#include "surface_fixture.h"

// Feeds terminal byte sequences to one surface and looks at the cells and row stamps that result.
// The first test keeps the grid as feeding left it, then forces every row to be copied again and
// compares the two byte for byte. Its steps build on each other, so each starts from the screen,
// modes and palette the earlier ones left. The second test checks that a one-cell write stamps its
// own row and no other.
struct SurfaceSync : SurfaceFixture {
  std::vector<SurfaceCell> grid_copy() {
    std::vector<SurfaceCell> out;
    // Rows start stride cells apart, but only the first cols cells of each are taken, so cell i of
    // the copy is column i % cols of row i / cols.
    for (u32 r = 0; r < s->rows; r += 1) out.insert(out.end(), &s->grid[(u64)r * s->stride], &s->grid[(u64)r * s->stride + s->cols]);
    return out;
  }
  // The grid a sync of every row gives now.
  std::vector<SurfaceCell> full_grid() {
    GhosttyRenderStateDirty full = GHOSTTY_RENDER_STATE_DIRTY_FULL;
    // Marking the whole render state dirty first makes the next surface_sync treat every row as
    // changed.
    ghostty_render_state_set(s->vt->render_state, GHOSTTY_RENDER_STATE_OPTION_DIRTY, &full);
    surface_sync(s);
    return grid_copy();
  }
};

TEST_F(SurfaceSync, PartialSyncsLeaveTheGridAsAFullSyncWould) {
  struct Step { const char *name; const char *bytes; };
  const Step steps[] = {
    {"text on many rows", "line one\r\nline two\r\n\x1b[1;31mred\x1b[0m\r\n\x1b[5;10Hmiddle"},
    {"one cell", "\x1b[2;3HX"},
    {"one cell styled", "\x1b[3;1H\x1b[7mY\x1b[0m"},
    {"erase in line", "\x1b[1;4H\x1b[K"},
    {"insert line", "\x1b[2;1H\x1b[L"},
    {"delete chars", "\x1b[5;1H\x1b[3P"},
    {"scroll region scroll", "\x1b[3;8r\x1b[8;1H\n\n\x1b[r"},
    {"wide character", "\x1b[10;1H\xe4\xb8\xad\xe6\x96\x87"},
    {"palette change", "\x1b]4;1;rgb:12/34/56\x07"},
    {"screen scrolls", "\x1b[24;1H\r\nafter\r\nscroll"},
    {"alternate screen", "\x1b[?1049hALT\x1b[3;3Hz"},
    {"back to the main screen", "\x1b[?1049l\x1b[1;1Hq"},
    {"erase display", "\x1b[2J\x1b[Hcleared"},
  };
  for (const Step &step : steps) {
    feed(step.bytes);
    // Copy before full_grid runs: that call syncs into the same s->grid and would overwrite the
    // result under test.
    std::vector<SurfaceCell> partial = grid_copy();
    std::vector<SurfaceCell> full = full_grid();
    ASSERT_EQ(partial.size(), full.size()) << step.name;
    for (size_t i = 0; i < full.size(); i += 1) {
      ASSERT_EQ(0, memcmp(&partial[i], &full[i], sizeof(SurfaceCell)))
          << step.name << ": cell " << i % s->cols << "," << i / s->cols;
    }
  }
}

TEST_F(SurfaceSync, AOneCellChangeCopiesOnlyItsRowAndStampsIt) {
  feed("\x1b[Hfirst\r\nsecond\r\nthird");
  // Taken after the first feed, so a row stamped later must exceed it. The escape counts rows from
  // 1, so its row 2 is r == 1 below.
  u64 look = s->change_count;
  feed("\x1b[2;1HS");
  EXPECT_EQ(row_text(1), "Second");
  for (u32 r = 0; r < s->rows; r += 1) {
    if (r == 1) EXPECT_GT(s->row_changed_at[r], look) << r;
    else EXPECT_LE(s->row_changed_at[r], look) << r;
  }
}
