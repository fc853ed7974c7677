// The wheel's first stop: the column strip takes Shift+wheel and the horizontal
// wheel while the columns overflow the window; everything else goes on to the pane.
#include <gtest/gtest.h>
#include "app/app_wheel.h"

TEST(Wheel, ShiftOrHorizontalScrollsOverflowingColumns) {
  const struct {
    const char *name;
    b32 shift;
    Vec2F32 delta;        // 120 units per notch; y < 0 rolls away from the user
    f32 overflow;         // the layout's maximum column scroll
    b32 taken;
    f32 target;           // the strip's scroll target afterwards, from 200
  } cases[] = {
      {"shift, a notch away moves right", 1, {0, -120}, 1000, 1, 320},
      {"shift, a notch towards moves left", 1, {0, 120}, 1000, 1, 80},
      {"horizontal wheel right", 0, {120, 0}, 1000, 1, 320},
      {"horizontal wheel left", 0, {-120, 0}, 1000, 1, 80},
      {"shift with both axes follows x", 1, {-120, -120}, 1000, 1, 80},
      {"the right end holds", 1, {0, -1200}, 500, 1, 500},
      {"the left end holds", 0, {-1200, 0}, 500, 1, 0},
      {"a plain wheel goes to the pane", 0, {0, -120}, 1000, 0, 200},
      {"columns that fit leave shift+wheel to the pane", 1, {0, -120}, 0, 0, 200},
      {"columns that fit leave the horizontal wheel to the pane", 0, {120, 0}, 0, 0, 200},
  };
  Arena *arena = arena_alloc();
  TerminalFont font = {};
  font.ui_scale = 1;
  font.cell_width = 9;
  font.cell_height = 18;
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Workspace *ws = workspace_create(arena, 0, &font, FontTag{});
    ws->max_scroll = c.overflow;
    ws->column_scroll.position = ws->column_scroll.target = 200;
    EXPECT_EQ(app_wheel_scroll_columns(ws, c.shift, c.delta), c.taken);
    EXPECT_FLOAT_EQ(ws->column_scroll.target, c.target);
    EXPECT_EQ(ws->layout_state, c.taken ? (u32)LayoutState_WheelScroll : (u32)LayoutState_Idle);
  }
  arena_destroy(arena);
}
