// Copy gives the selected text wherever its rows are now: on the screen, in the
// scrollback above the view, or both; a selection whose rows have left the
// history is cleared, so Ctrl+C (which copies only while text is selected)
// interrupts again.
#include "surface_fixture.h"
#include <functional>

using SurfaceSelectHistory = SurfaceFixture;

static std::string str(String8 s) { return std::string((char *)s.str, s.size); }

static void print_lines(SurfaceFixture *f, int from, int to) {
  for (int i = from; i <= to; i += 1) f->feed("line " + std::to_string(i) + "\r\n");
}

// The lines from..to as a copy gives them.
static std::string lines_text(int from, int to) {
  std::string out;
  for (int i = from; i <= to; i += 1) out += "line " + std::to_string(i) + (i < to ? "\r\n" : "");
  return out;
}

// Scrolls the view until "line N" shows and returns its viewport row (the view
// goes back from the bottom one row at a time, so at most a screen's worth of
// rows show at once).
static b32 reveal_line(SurfaceFixture *f, int n, u32 *row) {
  std::string want = "line " + std::to_string(n);
  for (u32 tries = 0; tries <= f->s->scrollback_rows + 1; tries += 1) {
    for (u32 r = 0; r < f->s->rows; r += 1) {
      if (f->row_text(r) == want) {
        *row = r;
        return 1;
      }
    }
    surface_scroll_by(f->s, 1);
  }
  return 0;
}

// Selects from the start of "line from" to the end of "line to" the way a drag
// does: press on the first line, let the view move (the wheel, or output), then
// extend to the last line wherever it shows.
static b32 drag_select(SurfaceFixture *f, int from, int to) {
  u32 row = 0;
  surface_scroll_to_bottom(f->s);
  if (!reveal_line(f, from, &row)) return 0;
  surface_selection_begin(f->s, 0, row);
  surface_scroll_to_bottom(f->s);
  if (!reveal_line(f, to, &row)) return 0;
  surface_selection_extend(f->s, f->s->cols - 1, row);
  return 1;
}

TEST_F(SurfaceSelectHistory, CopyReadsTheSelectedRowsWhereverTheyAre) {
  struct Case {
    const char *name;
    u32 printed;                                   // lines 1..printed before the selection
    int from, to;                                  // the selected lines
    std::function<void(SurfaceFixture *)> after;   // what moves the rows after the selection
  };
  const Case cases[] = {
    {"the selection spans scrollback and screen, the view at the bottom", 80, 10, 70,
     [](SurfaceFixture *f) { surface_scroll_to_bottom(f->s); }},
    {"the selection spans scrollback and screen, the view on its first row", 80, 10, 70,
     [](SurfaceFixture *f) {
       u32 row = 0;
       surface_scroll_to_bottom(f->s);
       reveal_line(f, 10, &row);
     }},
    {"output pushes a selection made on the screen into the scrollback", 80, 60, 75,
     [](SurfaceFixture *f) { print_lines(f, 81, 200); }},
    {"output pushes part of a selection off the screen while the view is scrolled back", 80, 50, 79,
     [](SurfaceFixture *f) {
       surface_scroll_by(f->s, 20);
       print_lines(f, 81, 90);
     }},
    {"the view is scrolled back over a selection wholly in the scrollback", 120, 20, 40,
     [](SurfaceFixture *f) { surface_scroll_by(f->s, 30); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surface_destroy(s);
    s = make(80, 24);
    ASSERT_NE(s, nullptr);
    print_lines(this, 1, (int)c.printed);
    ASSERT_TRUE(drag_select(this, c.from, c.to));
    c.after(this);
    ASSERT_TRUE(s->selection_active);
    EXPECT_EQ(str(surface_selection_text(arena, s)), lines_text(c.from, c.to));
  }
}

// The text of a selection goes out of the history with the oldest rows: the
// selection is cleared (Ctrl+C is a copy only while a selection is active), and
// the copy gives nothing, wherever the view is.
TEST_F(SurfaceSelectHistory, SelectionWhoseRowsLeftTheHistoryIsCleared) {
  struct Case {
    const char *name;
    int from, to;
    i32 scroll_back;  // rows the view is scrolled back while the output comes
  };
  const Case cases[] = {
    {"the whole selection leaves, the view at the bottom", 10, 70, 0},
    {"the whole selection leaves, the view scrolled back", 10, 70, 500},
    {"a selection of one line leaves", 40, 40, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    surface_destroy(s);
    s = make(80, 24);
    ASSERT_NE(s, nullptr);
    print_lines(this, 1, 80);
    ASSERT_TRUE(drag_select(this, c.from, c.to));
    ASSERT_EQ(str(surface_selection_text(arena, s)), lines_text(c.from, c.to));
    if (c.scroll_back) surface_scroll_by(s, c.scroll_back);
    print_lines(this, 81, 80 + (int)SURFACE_SCROLLBACK_LINES + 100);
    EXPECT_FALSE(s->selection_active);
    EXPECT_EQ(surface_selection_text(arena, s).size, 0u);
  }
}
