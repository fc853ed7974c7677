// The popup menu: sizes, filter, placement, keys and clicks.
#include <gtest/gtest.h>
#include "overlay_fakes.h"

namespace {

// Description and shortcut stay empty; a test that needs them sets them on the row afterwards.
MenuItem item(const char *label, u32 id, u32 kind = MenuKind_Item, u32 disabled = 0) {
  MenuItem m = {};
  m.kind = kind;
  m.label = str8_cstring(label);
  m.id = id;
  m.disabled = disabled;
  return m;
}

const Vec4F32 kArea = {0, 0, 1000, 800};

TEST(PopupMenu, OpensWithDefaultSizeAndFirstEnabledItemSelected) {
  fakes_install();
  MenuItem rows[] = {item("Head", 0, MenuKind_Header), item("Off", 1, MenuKind_Item, 1), item("On", 2), item("Sep", 0, MenuKind_Separator)};
  PopupMenu p = {};
  popup_open(&p, Vec2F32{10, 10}, rows, 4, 0, 0, 0);
  // A width and height of 0 ask for the defaults.
  EXPECT_EQ(p.width, 340.0f);
  EXPECT_EQ(p.height, 420.0f);
  // Row 0 is a header and row 1 is disabled, so the selection starts at index 2.
  EXPECT_EQ(p.selected, 2);
}

TEST(PopupMenu, FilterIsASubsequenceOfLabelDescriptionOrShortcutAndDropsSeparators) {
  fakes_install();
  MenuItem rows[] = {item("Copy", 1), item("Sep", 0, MenuKind_Separator), item("Paste", 2), item("Clear", 3), item("x", 4)};
  rows[3].description = str8_lit("clipboard yes");
  rows[4].shortcut = str8_lit("Ctrl+P+Y");
  PopupMenu p = {};
  popup_open(&p, Vec2F32{10, 10}, rows, 5, 1, 0, 0);
  MenuItem *out[POPUP_ROW_MAX];
  // With nothing typed the separator is still listed; it drops out only once there is a filter.
  EXPECT_EQ(popup_filter(&p, out), 5u);
  // The capital P also checks that case is ignored, since it has to match the small p in "Copy".
  WindowEvent c = ev_char('c'), py = ev_char('P'), y = ev_char('y');
  popup_handle_event(&p, &c, 1, 0);
  popup_handle_event(&p, &py, 1, 0);
  popup_handle_event(&p, &y, 1, 0);
  u32 n = popup_filter(&p, out);
  // "cPy" is found in the label "Copy", in the description "clipboard yes" and in the shortcut
  // "Ctrl+P+Y". "Paste" has no c.
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(out[0]->id, 1u);
  EXPECT_EQ(out[1]->id, 3u);
  EXPECT_EQ(out[2]->id, 4u);
  // Esc clears the filter first, then closes.
  WindowEvent esc = ev_key(Key_Esc);
  EXPECT_TRUE(popup_handle_event(&p, &esc, 1, 0));
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.filter_length, 0u);
  EXPECT_TRUE(popup_handle_event(&p, &esc, 1, 0));
  EXPECT_FALSE(p.open);
}

// The launcher and every menu rank their rows with the one fuzzy ranking; the
// first row of the filtered list is the selected one.
TEST(PopupMenu, FilterRanksTheObviousRowFirstAndSelectsIt) {
  fakes_install();
  MenuItem rows[] = {item("Split Vertical", 1), item("Command Prompt", 2), item("Windows PowerShell", 3), item("PowerShell", 4),
                     item("Settings", 5), item("Command palette", 6), item("Find", 7)};
  rows[0].description = str8_lit("Open a new pane with the default shell");
  rows[6].description = str8_lit("Search the scrollback");
  struct Case {
    const char *filter;
    u32 first;
  } cases[] = {{"power", 4}, {"shell", 4}, {"wp", 3}, {"cp", 2}, {"find", 7}, {"set", 5}, {"pal", 6}, {"sv", 1}};
  for (const Case &c : cases) {
    // A new menu for each case, so no filter text carries over from the one before.
    PopupMenu p = {};
    popup_open(&p, Vec2F32{10, 10}, rows, 7, 1, 0, 0);
    for (const char *k = c.filter; *k; k += 1) {
      WindowEvent e = ev_char((u32)*k);
      popup_handle_event(&p, &e, 1, 0);
    }
    MenuItem *out[POPUP_ROW_MAX];
    ASSERT_GT(popup_filter(&p, out), 0u) << c.filter;
    EXPECT_EQ(out[0]->id, c.first) << c.filter;
    MenuItem chosen;
    WindowEvent enter = ev_key(Key_Enter);
    // Enter without moving first must choose the row that the filter ranked on top.
    popup_handle_event(&p, &enter, 1, &chosen);
    EXPECT_EQ(chosen.id, c.first) << c.filter;
  }
}

TEST(PopupMenu, UpAndDownWrapAndSkipDisabledRows) {
  fakes_install();
  MenuItem rows[] = {item("A", 1), item("B", 2, MenuKind_Item, 1), item("C", 3)};
  PopupMenu p = {};
  popup_open(&p, Vec2F32{10, 10}, rows, 3, 0, 0, 0);
  struct Step {
    u32 key;
    s32 selected;
  } steps[] = {{Key_Down, 2}, {Key_Down, 0}, {Key_Up, 2}, {Key_Up, 0}, {Key_PageDown, 2}, {Key_PageUp, 0}};
  for (const Step &s : steps) {
    WindowEvent e = ev_key(s.key);
    popup_handle_event(&p, &e, 1, 0);
    EXPECT_EQ(p.selected, s.selected) << s.key;
  }
  MenuItem chosen;
  WindowEvent enter = ev_key(Key_Enter);
  popup_handle_event(&p, &enter, 1, &chosen);
  EXPECT_EQ(chosen.id, 1u);
  EXPECT_FALSE(p.open);
}

TEST(PopupMenu, FilterFieldShownAboveSixRows) {
  fakes_install();
  MenuItem rows[7];
  for (u32 i = 0; i < 7; i += 1) rows[i] = item("Row", i + 1);
  PopupMenu p = {};
  // The fifth argument does not ask for a filter here, so the row count alone decides: 6 rows have
  // none, 7 do.
  popup_open(&p, Vec2F32{10, 10}, rows, 6, 0, 0, 0);
  EXPECT_FALSE(popup_shows_filter(&p));
  popup_open(&p, Vec2F32{10, 10}, rows, 7, 0, 0, 0);
  EXPECT_TRUE(popup_shows_filter(&p));
}

TEST(PopupMenu, PlacementOpensUpwardNearTheBottomAndPushesLeftAtTheRightEdge) {
  fakes_install();
  MenuItem rows[4];
  for (u32 i = 0; i < 4; i += 1) rows[i] = item("Row", i + 1);
  struct Case {
    const char *name;
    Vec2F32 anchor;
    u32 up;
    f32 left, top;
  } cases[] = {
    // 4 rows of 28 + 4 padding = 116 high, 240 wide.
    {"room below", {100, 100}, 0, 100, 100},
    {"near the bottom", {100, 750}, 1, 100, 750 - 116},
    {"at the right edge", {900, 100}, 0, 900 - 240, 100},
  };
  for (const Case &c : cases) {
    PopupMenu p = {};
    popup_open(&p, c.anchor, rows, 4, 0, 240, 320);
    // The rectangle and opened_upward are read after the layout, which places the menu inside the
    // area.
    popup_layout(&p, kArea, 1);
    EXPECT_EQ(p.opened_upward, c.up) << c.name;
    EXPECT_FLOAT_EQ(p.rect.x, c.left) << c.name;
    EXPECT_FLOAT_EQ(p.rect.y, c.top) << c.name;
    EXPECT_FLOAT_EQ(p.rect.w - p.rect.y, 116) << c.name;
  }
}

TEST(PopupMenu, OutsideClicksCloseLeftConsumedRightPassedOnAndRightOnARowHandsItBack) {
  fakes_install();
  MenuItem rows[] = {item("A", 1), item("B", 2)};
  PopupMenu p = {};
  popup_open(&p, Vec2F32{100, 100}, rows, 2, 0, 240, 320);
  popup_layout(&p, kArea, 1);
  MenuItem chosen;
  // Rows are 28 high at scale 1, so 28 + 10 below the list's top falls in the second row. The
  // layout above has to come first, as list_rect gives the position.
  WindowEvent right = ev_mouse(WindowEventKind_Press, Key_RightMouseButton, p.list_rect.x + 20, p.list_rect.y + 28 + 10);
  EXPECT_TRUE(popup_handle_event(&p, &right, 1, &chosen));
  EXPECT_EQ(chosen.id, 2u);
  EXPECT_TRUE(chosen.right_button);
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.selected, 1);
  WindowEvent right_out = ev_mouse(WindowEventKind_Press, Key_RightMouseButton, 900, 700);
  // False lets the caller pass the right click on to whatever lies under it, although the menu has
  // closed.
  EXPECT_FALSE(popup_handle_event(&p, &right_out, 1, &chosen));
  EXPECT_FALSE(p.open);
  // The click before closed the menu, so it is opened and laid out again for the left button.
  popup_open(&p, Vec2F32{100, 100}, rows, 2, 0, 240, 320);
  popup_layout(&p, kArea, 1);
  WindowEvent left_out = ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, 900, 700);
  EXPECT_TRUE(popup_handle_event(&p, &left_out, 1, &chosen));
  EXPECT_FALSE(p.open);
  // The same variable held id 2 after the click on the row; 0 shows that a click outside hands
  // back no row.
  EXPECT_EQ(chosen.id, 0u);
}

}  // namespace
