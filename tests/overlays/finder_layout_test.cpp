// Terminal finder, layout, drawing and the mouse: grid geometry and scrolling,
// strip card widths, offsets and edge scrolling, the card's chrome fading as it
// grows, the empty message, clicks, drags that move a terminal, column moves
// and the column resize from a card's edge.
#include "finder_test_support.h"
#include "overlay_test_support.h"
#include <math.h>

static Theme finder_theme(void) {
  Theme t;
  theme_init_gruvbox_dark(&t);
  return t;
}

struct FinderLayoutTest : FinderFixture {
  DrawCapture cap;
  Theme theme = finder_theme();
  RectF32 R = {0, 0, 1380, 850};
  Vec2F32 pointer = {-1000, -1000};
  u32 thumbnails = 0;
  void SetUp() override {
    FinderFixture::SetUp();
    cap.begin();
  }
  void TearDown() override {
    cap.end();
    FinderFixture::TearDown();
  }
  void open(void) {
    finder_open(f, mgr, 0);
    f->open_spring.position = 1;
  }
  // One frame: the animation step, then the drawing at the pointer.
  void frame(u32 n = 1) {
    for (u32 i = 0; i < n; i += 1) {
      finder_animate(f, mgr, 1.0f / 60);
      f->open_spring.position = f->open ? 1.0f : f->open_spring.position;
      finder_draw(f, mgr, R, &theme, FontTag{}, FontTag{}, 1, 0.25f, pointer);
    }
  }
  void settle(void) { frame(120); }
  RectF32 card(u32 session_index, u32 pane_id) {
    FinderCardSlot *s = finder_card_slot(f, sid(session_index), pane_id);
    return rect_make(s->position.position_x, s->position.position_y, s->position.position_x + s->width,
                     s->position.position_y + s->height);
  }
  Vec2F32 centre(RectF32 r) { return Vec2F32{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  void press(Vec2F32 p) {
    pointer = p;
    finder_mouse(f, mgr, p, 1, 0, R, 1);
  }
  void release(Vec2F32 p) {
    pointer = p;
    finder_mouse(f, mgr, p, 0, 1, R, 1);
  }
  // Moves the pointer in steps to `to`, drawing a frame at each.
  void move_to(Vec2F32 to, u32 steps = 8) {
    Vec2F32 from = pointer;
    for (u32 i = 1; i <= steps; i += 1) {
      pointer = Vec2F32{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
      frame();
    }
  }
};

TEST(FinderGrid, ColumnsFollowTheAreaWidth) {
  struct Case { f32 width, scale; u32 columns; };
  const Case cases[] = {{1000, 1, 2}, {300, 1, 1}, {2000, 1, 3}, {345, 1, 1}, {346, 1, 1}, {692, 1, 2}, {1000, 1.5f, 1}};
  for (const Case &c : cases) EXPECT_EQ(finder_grid_columns(c.width, c.scale), c.columns) << c.width;
}

TEST_F(FinderLayoutTest, GridCardsAndContentHeight) {
  u32 a = add_session("alpha");
  for (u32 i = 0; i < 6; i += 1) add_tab(a);
  R = rect_make(0, 0, 1060, 610);            // a card area of 1000 x 500
  open();
  f->view = 1;
  frame();
  EXPECT_EQ(f->grid_columns, 2u);
  EXPECT_EQ(f->card_width, 492.0f);
  EXPECT_EQ(f->card_height, 220.0f);
  EXPECT_EQ(f->max_scroll, 4 * 236.0f - 16 - 500);   // 7 rows in 2 columns: 4 grid rows
  R = rect_make(0, 0, 2060, 610);
  frame();
  EXPECT_EQ(f->grid_columns, 3u);
  EXPECT_EQ(f->max_scroll, 692.0f - 500);            // 3 grid rows: 692 pixels
  settle();
  FinderCardSlot *s = finder_card_slot(f, sid(a), f->rows[4].pane_id);
  EXPECT_NEAR(s->position.position_x, 30 + 1 * (f->card_width + 16), 0.5f);
  EXPECT_NEAR(s->position.position_y, 72 + 236, 0.5f);
}

TEST_F(FinderLayoutTest, GridScrollKeepsTheSelectionTwelvePixelsInside) {
  u32 a = add_session("alpha");
  for (u32 i = 0; i < 12; i += 1) add_tab(a);
  R = rect_make(0, 0, 1060, 610);
  open();
  f->view = 1;
  settle();
  f->selected = 8;                            // grid row 4 in 2 columns
  finder_scroll_to_selected(f, mgr);
  EXPECT_EQ(f->scroll.target, 4 * 236.0f + 220 - 500 + 12);
  f->scroll.position = f->scroll.target;
  settle();
  f->selected = 2;                            // grid row 1, above the area now
  finder_scroll_to_selected(f, mgr);
  EXPECT_EQ(f->scroll.target, 236.0f - 12);
}

TEST_F(FinderLayoutTest, StripCardWidthKeepsTheColumnsShape) {
  u32 a = add_session("alpha");
  Pane *p = &ws(a)->panes[0];
  p->target_rect = rect_make(0, 0, 700, 600);
  finder_refresh(f, mgr);
  Session *s = &mgr->sessions[a];
  ws(a)->columns[0].width = 1200;
  EXPECT_EQ(finder_card_width(s, &f->rows[0], 188, 1), 376.0f);
  ws(a)->columns[0].width = 100;              // narrower than 140 / 188 of the height
  EXPECT_EQ(finder_card_width(s, &f->rows[0], 188, 1), 140.0f);
  ws(a)->columns[0].width = 0;                // automatic: the pane's own width
  EXPECT_EQ(finder_card_width(s, &f->rows[0], 188, 1), floorf(700.0f / 600 * 188));
  p->target_rect = rect_make(0, 0, 3000, 5);  // a pane without height counts as 600 high
  EXPECT_EQ(finder_card_width(s, &f->rows[0], 188, 1), 560.0f);
  FinderRow gone = f->rows[0];
  gone.pane_id = 999;
  EXPECT_EQ(finder_card_width(s, &gone, 188, 1), 264.0f);
}

TEST_F(FinderLayoutTest, NarrowStripIsCentredAndMovesAHundredFortyPixels) {
  u32 a = add_session("alpha");
  layout();
  open();
  settle();
  RectF32 c = card(a, ws(a)->panes[0].id);
  f32 m = floorf((30 + 1350) / 2.0f);
  EXPECT_NEAR(c.x0, floorf(m - rect_w(c) / 2), 0.5f);
  EXPECT_EQ(f->strips[0].offset_min, -140.0f);
  EXPECT_EQ(f->strips[0].offset_max, 140.0f);
  // A press on empty strip space drags the strip, within its limits.
  Vec2F32 empty = {60, c.y0 + 50};
  press(empty);
  EXPECT_EQ(f->strip_drag, 1u);
  move_to(Vec2F32{empty.x + 400, empty.y});
  EXPECT_EQ(f->strips[0].offset, 140.0f);
  release(pointer);
  EXPECT_EQ(f->strip_drag, 0u);
}

TEST_F(FinderLayoutTest, WideStripOpensOnTheFocusedCardAndScrollsAtTheEdges) {
  u32 a = add_session("alpha");
  for (u32 i = 0; i < 7; i += 1) add_tab(a);
  u32 focused = ws(a)->panes[3].id;
  workspace_focus_pane_by_id(ws(a), focused);
  layout();
  open();
  settle();
  RectF32 c = card(a, focused);
  f32 m = floorf((30 + 1350) / 2.0f);
  EXPECT_NEAR((c.x0 + c.x1) / 2, m, 1.0f);
  // The strip's ends can come 80 pixels inside the area, no further.
  f32 total = 7 * 14;
  for (u32 i = 0; i < f->row_count; i += 1) total += finder_card_width(&mgr->sessions[a], &f->rows[i], 188, 1);
  EXPECT_NEAR(f->strips[0].offset_max, 30 + 80 - m + total / 2, 0.01f);
  EXPECT_NEAR(f->strips[0].offset_min, 1350 - 80 - m - total / 2, 0.01f);
  // Dragging a card over the left edge moves the strip at most 12 pixels a frame.
  press(centre(c));
  move_to(Vec2F32{31, pointer.y}, 4);
  ASSERT_EQ(f->dragging, 1u);
  f32 before = f->strips[0].offset;
  frame();
  EXPECT_GT(f->strips[0].offset, before);
  EXPECT_LE(f->strips[0].offset - before, 12.01f);
}

TEST_F(FinderLayoutTest, ACardGrowingToItsPaneLosesItsChrome) {
  u32 a = add_session("alpha");
  finder_refresh(f, mgr);
  FinderHooks hooks = {};
  hooks.draw_thumbnail = [](RectF32, Pane *, f32, f32) {};
  f->hooks = hooks;
  struct Case { f32 height; b32 chrome; };
  const Case cases[] = {{188, 1}, {188 * 2.1f, 1}, {188 * 2.2f + 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    cap.end();
    cap.begin();
    finder_draw_card(f, mgr, &f->rows[0], rect_make(100, 100, 400, 100 + c.height), 0, &theme, FontTag{}, FontTag{}, 1, 1, pointer);
    // Without chrome only the two backgrounds remain: no header, dot, title or border.
    if (c.chrome) EXPECT_GE(bucket_rects(cap.bucket).size(), 6u);
    else EXPECT_EQ(bucket_rects(cap.bucket).size(), 2u);
    EXPECT_EQ(text_draws.empty(), !c.chrome);
  }
  (void)a;
}

// The live preview asks for readable cells and starts below the header; as the card
// grows into its pane and its chrome fades, it takes the whole card again.
TEST_F(FinderLayoutTest, ThePreviewSitsBelowTheHeaderAtAReadableSize) {
  add_session("alpha");
  finder_refresh(f, mgr);
  static RectF32 seen_rect;
  static f32 seen_min;
  FinderHooks hooks = {};
  hooks.draw_thumbnail = [](RectF32 r, Pane *, f32, f32 min_cell_height) {
    seen_rect = r;
    seen_min = min_cell_height;
  };
  f->hooks = hooks;
  struct Case { f32 scale, height, top, min; };
  const Case cases[] = {
    {1, 188, 100 + 25, 12},              // under the 24-pixel header and its line
    {1.5f, 282, 100 + 25 * 1.5f, 18},    // everything times the scale
    {1, 188 * 2.2f + 1, 100 + 2, 12},    // grown into its pane: no header left
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    seen_rect = RectF32{};
    finder_draw_card(f, mgr, &f->rows[0], rect_make(100, 100, 400, 100 + c.height), 0, &theme, FontTag{}, FontTag{}, c.scale, 1,
                     pointer);
    EXPECT_NEAR(seen_rect.y0, c.top, 1e-3f);
    EXPECT_NEAR(seen_rect.x0, 100 + 2 * c.scale, 1e-3f);
    EXPECT_NEAR(seen_rect.y1, 100 + c.height - 2 * c.scale, 1e-3f);
    EXPECT_FLOAT_EQ(seen_min, c.min);
  }
}

TEST_F(FinderLayoutTest, EmptyListShowsItsMessageAndNoScrollBar) {
  add_session("alpha");
  open();
  type("zzzz");
  frame();
  const TextDraw *m = drawn_text("No matching terminals");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->at.y, 72 + 70.0f);
  EXPECT_EQ(f->max_scroll, 0.0f);
  EXPECT_NE(drawn_text("Find terminal"), nullptr);
}

TEST_F(FinderLayoutTest, ClicksSelectThenJumpAndTheMarginsClose) {
  u32 a = add_session("alpha");
  u32 p2 = add_tab(a);
  workspace_focus_pane_by_id(ws(a), ws(a)->panes[0].id);
  layout();
  open();
  settle();
  Vec2F32 at = centre(card(a, p2));
  press(at);
  release(at);
  EXPECT_EQ(f->rows[f->selected].pane_id, p2);
  EXPECT_EQ(ws(a)->focused_pane_id, p2);
  EXPECT_EQ(f->open, 1u);
  press(Vec2F32{at.x + 3, at.y});             // less than 5 pixels: still a click
  frame();
  release(Vec2F32{at.x + 3, at.y});
  EXPECT_EQ(f->dragging, 0u);
  EXPECT_EQ(f->open, 0u);                     // the second click jumps
  open();
  settle();
  press(Vec2F32{400, 40});                    // the header band
  EXPECT_EQ(f->open, 1u);
  press(Vec2F32{400, 830});                   // the margin below the cards
  EXPECT_EQ(f->open, 0u);
}

TEST_F(FinderLayoutTest, TheCardsCloseButtonClosesItsTerminal) {
  u32 a = add_session("alpha");
  u32 p2 = add_tab(a);
  layout();
  open();
  settle();
  RectF32 c = card(a, p2);
  press(Vec2F32{c.x1 - 14, c.y0 + 12});
  EXPECT_EQ(ws(a)->pane_count, 1u);
  EXPECT_EQ(f->row_count, 1u);
}

// A session not shown since the start holds restored panes without shells.
// Dropping a terminal into it shows it: every panel's shown tab starts, as a
// switch to it starts them; its hidden tabs wait to be shown.
TEST_F(FinderLayoutTest, DroppingIntoASessionNotShownYetStartsItsRestoredPanes) {
  u32 a = add_session("alpha");
  u32 a2 = add_tab(a);
  u32 b = add_session("beta");
  u32 b_hidden = ws(b)->panes[0].id;
  u32 b_tab = add_tab(b);
  u32 b_split = split(b, Split_Vertical);
  for (u32 i = 0; i < ws(b)->pane_count; i += 1) ws(b)->panes[i].start_state = PaneStart_NotStarted;
  mgr->active = a;
  layout();
  open();
  settle();
  press(centre(card(a, a2)));
  RectF32 target = card(b, b_split);
  move_to(Vec2F32{target.x1 + 40, (target.y0 + target.y1) / 2});
  ASSERT_EQ(f->drop_session_id, sid(b));
  release(pointer);
  ASSERT_EQ(mgr->active, b);
  EXPECT_NE(pane(b, b_tab)->start_state, (u32)PaneStart_NotStarted) << "the first panel's shown tab";
  EXPECT_NE(pane(b, b_split)->start_state, (u32)PaneStart_NotStarted) << "the split";
  EXPECT_EQ(pane(b, b_hidden)->start_state, (u32)PaneStart_NotStarted) << "a hidden tab starts when shown";
}

TEST_F(FinderLayoutTest, DraggingACardIntoAnotherStripMovesTheTerminal) {
  u32 a = add_session("alpha");
  u32 a2 = add_tab(a);
  u32 b = add_session("beta");
  mgr->active = a;
  layout();
  Pane *moving = pane(a, a2);
  TerminalSurface *surface = moving->surface;
  ConptySession *session = moving->session;
  open();
  settle();
  press(centre(card(a, a2)));
  RectF32 target = card(b, ws(b)->panes[0].id);
  move_to(Vec2F32{target.x1 + 40, (target.y0 + target.y1) / 2});
  ASSERT_EQ(f->dragging, 1u);
  EXPECT_EQ(f->drop_valid, 1u);
  EXPECT_EQ(f->drop_session_id, sid(b));
  EXPECT_EQ(f->drop_index, 1u);
  release(pointer);
  ASSERT_EQ(ws(b)->pane_count, 2u);
  Pane *moved = &ws(b)->panes[1];
  EXPECT_EQ(moved->surface, surface);
  EXPECT_EQ(moved->session, session);
  EXPECT_EQ(ws(a)->pane_count, 1u);
  EXPECT_EQ(mgr->active, b);
  EXPECT_EQ(f->rows[f->selected].session_id, sid(b));
  EXPECT_EQ(f->rows[f->selected].pane_id, moved->id);
  EXPECT_EQ(f->dragging, 0u);
  EXPECT_EQ(f->pressed, 0u);
  // The moved terminal sits in a new column after the other one.
  s32 column = -1, row = 0;
  workspace_panel_grid_pos(ws(b), moved->panel_id, &column, &row);
  EXPECT_EQ(column, 1);
}

TEST_F(FinderLayoutTest, DraggingTheSecondColumnBeforeTheFirstMovesIt) {
  u32 a = add_session("alpha");
  u32 first = ws(a)->panes[0].id;
  u32 second = split(a, Split_Vertical);
  layout();
  open();
  settle();
  RectF32 c1 = card(a, first);
  press(centre(card(a, second)));
  move_to(Vec2F32{c1.x0 + 5, (c1.y0 + c1.y1) / 2});
  release(pointer);
  s32 column = -1, row = 0;
  workspace_panel_grid_pos(ws(a), pane(a, second)->panel_id, &column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(ws(a)->pane_count, 2u);
}

TEST_F(FinderLayoutTest, ACardsRightEdgeResizesItsColumn) {
  u32 a = add_session("alpha");
  split(a, Split_Vertical);
  layout();
  open();
  settle();
  u32 first = ws(a)->panes[0].id;
  RectF32 c = card(a, first);
  pointer = Vec2F32{c.x1 - 2, c.y0 + 60};
  frame();
  EXPECT_EQ(f->resize_hovered, 1u);
  Panel *panel = workspace_find_panel(ws(a), pane(a, first)->panel_id);
  f32 h = rect_h(panel->current_rect);
  f32 column_before = f->resize_column_width;
  press(pointer);
  ASSERT_EQ(f->resizing, 1u);
  column_before = f->resize_column_width;
  move_to(Vec2F32{pointer.x + 47, pointer.y}, 2);
  EXPECT_NEAR(ws(a)->columns[0].width, fmaxf(160, column_before + 47 * h / 188), 0.5f);
  EXPECT_NEAR(finder_card_slot(f, sid(a), first)->width, rect_w(c) + 47, 0.5f);
  release(pointer);
  EXPECT_EQ(f->resizing, 0u);
}

// Dragged to either limit, a strip never pushes its first or last card past the
// area's edge when it fits; a wider strip lets each end come 80 pixels inside.
TEST_F(FinderLayoutTest, StripLimitsKeepTheEndCardsInsideTheArea) {
  struct Case { u32 columns; b32 fits; };
  const Case cases[] = {{1, 1}, {6, 1}, {7, 1}, {12, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    TearDown();
    SetUp();
    u32 a = add_session("alpha");
    for (u32 i = 1; i < c.columns; i += 1) split(a, Split_Vertical);
    layout();
    open();
    settle();
    RectF32 area = f->card_area;
    for (u32 end = 0; end < 2; end += 1) {
      f->strips[0].offset = end ? f->strips[0].offset_min : f->strips[0].offset_max;
      settle();
      RectF32 first = card(a, f->rows[0].pane_id), last = card(a, f->rows[f->row_count - 1].pane_id);
      if (c.fits) {
        EXPECT_GE(first.x0, area.x0 - 1) << "end " << end;
        EXPECT_LE(last.x1, area.x1 + 1) << "end " << end;
        EXPECT_LE(f->strips[0].offset_max, 140.0f);
      } else if (end == 0) {
        EXPECT_NEAR(first.x0, area.x0 + 80, 1);
      } else {
        EXPECT_NEAR(last.x1, area.x1 - 80, 1);
      }
    }
  }
}
