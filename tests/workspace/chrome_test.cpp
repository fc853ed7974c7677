// Window and panel chrome: title-bar hit regions, window buttons, fitted tab
// titles, the tab width thresholds, shared borders, the tab shape and the
// session label. Drawing is read back from the recorded draw bucket and from a
// text recorder installed in place of the font cache.
#include "workspace_fake_host.h"
#include "workspace/chrome.h"
#include "workspace/workspace_tab_title.h"
#include "workspace/workspace_draw.h"
#include "qor_core/draw/draw.h"
#include "tests/render/draw_bucket_rects.h"
#include "tests/workspace/chrome_text_recorder.h"
#include <math.h>
#include <string>
#include <vector>

// Checks layout numbers and recorded drawing instead of pixels. A typical test builds panes in the
// fixture's workspace, runs settle so that the panel rectangles are current, makes one chrome call
// and reads the result. Rectangles come back from the pushed draw bucket and strings from
// text_draws, so a test that draws several cases calls fresh_bucket between them. Hit regions need
// no drawing: they are compared with what tabs_layout reports for the same panel. Expected values
// assume this 1380 x 850 client area and the recorder's fixed width per character, so a change to
// either shifts many of the tables below.
static const RectF32 kClient = {0, 0, 1380, 850};

// Copies the glyph into a std::string before returning, because the String8 may point into b,
// which ends with this call.
static std::string glyph(u32 cp) {
  char b[8];
  String8 s = chrome_glyph_text(cp, b);
  return std::string((const char *)s.str, s.size);
}
static b32 drew_text(const std::string &t) { return drawn_text(t) != 0; }

// Keeps one draw bucket pushed from SetUp to TearDown. Tests may swap that bucket through
// fresh_bucket or remake but must leave one on the stack, since TearDown pops it.
struct ChromeTest : WorkspaceFixture {
  DrawBucket *bucket = 0;
  ChromeStyle style = {};
  // The base fixture comes first because it provides the workspace. The draw frame is started
  // before the bucket is made, the same order that remake uses.
  void SetUp() override {
    WorkspaceFixture::SetUp();
    text_recorder_install();
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    theme_init_gruvbox_dark(&style.theme);
    style.scale = 1;
    style.background_opacity = 1;
    style.show_tabs = 1;
    style.show_window_controls = 1;
    // Far outside the client area, so nothing is drawn as hovered until a test moves the pointer
    // itself.
    style.pointer = Vec2F32{-1e9f, -1e9f};
  }
  // Undoes SetUp in reverse: the bucket and the recorder go before the workspace they were used
  // with.
  void TearDown() override {
    draw_bucket_pop();
    text_recorder_remove();
    WorkspaceFixture::TearDown();
  }
  // A new workspace at another scale (make tears the fixture down first).
  void remake(f32 scale) {
    // Recorder, draw frame and bucket are set up again after make, as in SetUp. The style is left
    // alone, so a test that draws at the new scale must also set style.scale. Pointers into the
    // old workspace must not be used after this call.
    make(scale, 9, 18);
    text_recorder_install();
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
  }
  // Pops before pushing, so the stack depth stays at one. The recorder keeps adding to text_draws,
  // so without the clear a string from an earlier case would satisfy a later check.
  void fresh_bucket(void) {
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    text_draws.clear();
  }
  // Adds tabs to the focused pane's panel, on top of those it already has: tabs(11) on a panel
  // with one tab gives twelve.
  void tabs(u32 extra) {
    for (u32 i = 0; i < extra; i += 1) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  }
};

// Allows a hundredth of a pixel per side, enough for float rounding at fractional scales but not
// for a real offset.
static b32 rect_eq(RectF32 a, RectF32 b) {
  return fabsf(a.x0 - b.x0) < 0.01f && fabsf(a.y0 - b.y0) < 0.01f && fabsf(a.x1 - b.x1) < 0.01f && fabsf(a.y1 - b.y1) < 0.01f;
}

//- Buttons and hit regions

TEST_F(ChromeTest, WindowButtonsSitAtTheRightEnd) {
  // A button is 40 px wide times the scale, and four of them end at the client's right side. At
  // scale 1 the first starts at 1380 - 4 x 40 = 1220; at 1.5 at 1380 - 4 x 60 = 1140; at 1.25 at
  // 1380 - 4 x 50 = 1180.
  const struct { f32 scale, h; RectF32 close, sidebar; } cases[] = {
    {1, 32, {1340, 0, 1380, 32}, {1220, 0, 1260, 32}},
    {1.5f, 48, {1320, 0, 1380, 48}, {1140, 0, 1200, 48}},
    {1.25f, 40, {1330, 0, 1380, 40}, {1180, 0, 1230, 40}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.scale);
    RectF32 b[4];
    chrome_button_rects(kClient, c.scale, c.h, b);
    EXPECT_TRUE(rect_eq(b[3], c.close));
    EXPECT_TRUE(rect_eq(b[0], c.sidebar));
    // Neighbouring buttons share an edge exactly, so there is no gap between them that would act
    // as title bar.
    EXPECT_EQ(b[1].x1, b[2].x0);
  }
}

// Whether a region after the four buttons holds the point.
static b32 in_strip_region(const ChromeHitRegions *r, f32 x, f32 y) {
  // Valid just for regions collected with the window controls on. Without them the tabs begin at
  // index 0 and the first four would be skipped. The right and bottom sides are exclusive, so a
  // point on a shared edge belongs to one region.
  for (u32 i = 4; i < r->count; i += 1) {
    RectF32 q = r->rects[i];
    if (x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1) return 1;
  }
  return 0;
}

// Which region holds the point first; -1 for none.
static s32 region_at(const ChromeHitRegions *r, f32 x, f32 y) {
  // The order of the regions matters here: with controls on, indices 0 to 3 are the window buttons
  // from left to right, so 3 means close. The result -1 stands for title bar that drags the
  // window.
  for (u32 i = 0; i < r->count; i += 1) {
    RectF32 q = r->rects[i];
    if (x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1) return (s32)i;
  }
  return -1;
}

TEST_F(ChromeTest, HitRegionsCoverButtonsAndEveryTopTab) {
  for (f32 scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    remake(scale);
    first_pane();
    workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    tabs(2);
    settle(kClient);
    // The title bar height is rounded down to whole pixels: 32 at scale 1 and 48 at 1.5.
    f32 h = floorf(32 * scale);
    ChromeHitRegions regions;
    chrome_collect_hit_regions(&regions, ws, kClient, scale, h, 1, 1);
    // 4 buttons, then per panel its tabs, its scroll buttons when it overflows and its new-tab group.
    TabStripLayout strip;
    // One panel holds a single tab and the other three. When neither strip overflows, this adds up
    // to 4 + (1 + 1) + (3 + 1) = 10.
    u32 want = 4;
    for (u32 p = 0; p < ws->panel_count; p += 1) {
      tabs_layout(&strip, ws, &ws->panels[p], scale);
      want += strip.count + (strip.overflow ? 3 : 1);
    }
    ASSERT_EQ(regions.count, want);
    // Every tab, and the new-tab group, where the strip shows it (left of the
    // scroll buttons on overflow); what is scrolled out of it takes no click.
    for (u32 p = 0; p < ws->panel_count; p += 1) {
      tabs_layout(&strip, ws, &ws->panels[p], scale);
      // On overflow the scroll buttons take the right end of the strip, so tabs are visible up to
      // the left arrow and not up to the strip's own edge.
      f32 shown_x1 = strip.overflow ? strip.scroll_left.x0 : strip.strip.x1;
      for (u32 e = 0; e < strip.count; e += 1) {
        RectF32 t = strip.tabs[e];
        // A tab may be partly scrolled out, so its middle decides whether it counts as shown. The
        // same point is then probed, which keeps expectation and probe in step.
        f32 mid = (t.x0 + t.x1) / 2;
        b32 shown = mid >= strip.strip.x0 && mid < shown_x1;
        EXPECT_EQ(in_strip_region(&regions, mid, h / 2), shown) << "tab " << e << " of panel " << p;
      }
      RectF32 g = strip.new_tab_group;
      // The new-tab group can itself be pushed out of sight by many tabs. It is probed one pixel
      // inside its left edge, and just when that pixel is visible.
      if (g.x0 + 1 < shown_x1) {
        EXPECT_TRUE(in_strip_region(&regions, g.x0 + 1, h / 2));
      }
    }
    tabs_layout(&strip, ws, &ws->panels[0], scale);
    EXPECT_EQ(region_at(&regions, strip.new_tab_group.x1 + 10, h / 2), -1) << "the empty band drags";
    EXPECT_EQ(region_at(&regions, 1379, 1), 3) << "close button";
    // Without controls no button regions; without tabs no tab regions.
    chrome_collect_hit_regions(&regions, ws, kClient, scale, h, 1, 0);
    EXPECT_EQ(regions.count, want - 4);
    chrome_collect_hit_regions(&regions, ws, kClient, scale, h, 0, 1);
    EXPECT_EQ(regions.count, 4u);
  }
}

TEST_F(ChromeTest, HitRegionsOfAZoomingPanelAndDuringATabDrag) {
  first_pane();
  settle(kClient);
  Panel *panel = &ws->panels[0];
  TabStripLayout strip;
  // Taken before the zoom position changes, so strip holds the tab rectangles at full size for the
  // comparison below.
  tabs_layout(&strip, ws, panel, 1);
  // Halfway through the zoom, the regions must shrink towards the panel's centre just as the
  // picture does. A corner at x 100 with the centre at 690 lands at 0.5 x 100 + 0.5 x 690 = 395.
  // The two regions are the one tab and the new-tab group, as controls are off.
  panel->zoom.position = 0.5f;
  ChromeHitRegions regions;
  chrome_collect_hit_regions(&regions, ws, kClient, 1, 32, 1, 0);
  ASSERT_EQ(regions.count, 2u);
  f32 cx = (panel->current_rect.x0 + panel->current_rect.x1) / 2, cy = (panel->current_rect.y0 + panel->current_rect.y1) / 2;
  RectF32 t = strip.tabs[0];
  EXPECT_TRUE(rect_eq(regions.rects[0], rect_make(0.5f * t.x0 + 0.5f * cx, 0.5f * t.y0 + 0.5f * cy, 0.5f * t.x1 + 0.5f * cx,
                                                  0.5f * t.y1 + 0.5f * cy)));
  panel->zoom.position = 1;
  // An overflowing strip adds its two scroll buttons before the new-tab group.
  panel->current_rect.x1 = panel->tab_strip_rect.x1 = 200;
  tabs(4);
  chrome_collect_hit_regions(&regions, ws, kClient, 1, 32, 1, 0);
  tabs_layout(&strip, ws, panel, 1);
  ASSERT_TRUE(strip.overflow);
  // Tabs that are out of sight still take their place in the list, so the left arrow is found at
  // index strip.count, the right arrow after it and the new-tab group last.
  ASSERT_EQ(regions.count, strip.count + 3);
  EXPECT_TRUE(rect_eq(regions.rects[strip.count], strip.scroll_left));
  EXPECT_TRUE(rect_eq(regions.rects[strip.count + 1], strip.scroll_right));
  EXPECT_LE(regions.rects[strip.count - 1].x1, 1380.f) << "clamped to the client area";
  // A tab drag: the whole client area and nothing else.
  ws->tab_drag.state = 1;
  chrome_collect_hit_regions(&regions, ws, kClient, 1, 32, 1, 1);
  ASSERT_EQ(regions.count, 1u);
  EXPECT_TRUE(rect_eq(regions.rects[0], kClient));
}

TEST_F(ChromeTest, TabsScrolledOutOfTheirStripAreNoClientArea) {
  // Left panel with one tab; right panel with twelve, scrolled so that its first
  // tabs lie left of its strip, over the left panel's empty band.
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  tabs(11);
  settle(kClient);
  // Splitting moves the focus to the new pane, so the focused pane leads to the right panel, the
  // one that received the eleven extra tabs.
  Panel *right = workspace_find_panel(ws, workspace_focused_pane(ws)->panel_id);
  ASSERT_EQ(right->pane_count, 12u);
  TabStripLayout strip;
  tabs_layout(&strip, ws, right, 1);
  ASSERT_TRUE(strip.overflow);
  // Current scroll and target are set together so the strip is at 450 at once, with no animation
  // to wait for. The layout must be taken again afterwards, because tab positions depend on the
  // scroll.
  right->tab_scroll = right->tab_scroll_target = 450;
  tabs_layout(&strip, ws, right, 1);
  ASSERT_LT(strip.tabs[0].x0, strip.strip.x0) << "the first tab lies left of its strip";
  ChromeHitRegions regions;
  chrome_collect_hit_regions(&regions, ws, kClient, 1, 32, 1, 1);
  f32 y = 15;
  // Walks from the middle of the hidden first tab to the strip's left edge. The 40 px step is
  // smaller than the least planned tab width of 112, so a tab wrongly left in the regions cannot
  // be stepped over.
  for (f32 x = (strip.tabs[0].x0 + strip.tabs[0].x1) / 2; x < strip.strip.x0; x += 40) {
    EXPECT_EQ(region_at(&regions, x, y), -1) << "the left panel's empty band at " << x << " drags";
  }
  // What shows of the strip stays client area; nothing passes under the scroll buttons.
  EXPECT_NE(region_at(&regions, strip.strip.x0 + 2, y), -1);
  for (u32 i = 4; i < regions.count; i += 1) {
    RectF32 r = regions.rects[i];
    // A tab that is scrolled out completely leaves an empty rectangle in its slot, which no point
    // can hit.
    if (r.x0 >= r.x1) continue;
    b32 in_right = r.x0 >= strip.strip.x0 - 0.01f;
    // True for a region that begins left of the arrows and reaches past the left one's edge. The
    // arrows themselves begin at that edge and do not count.
    b32 over_arrows = r.x1 > strip.scroll_left.x0 + 0.01f && r.x0 < strip.scroll_left.x0 - 0.01f;
    if (in_right) {
      EXPECT_FALSE(over_arrows) << "region " << i << " runs under the scroll buttons";
    }
  }
}

//- Text

TEST_F(ChromeTest, FitTextCutsWholeCharacters) {
  // The recorder measures half the font size per character, so size 5 gives 2.5 px each, the
  // ellipsis included. At width 10, "abcd" needs exactly 10 and stays whole; "abcdefgh" needs 20,
  // so 2.5 goes to the ellipsis and the other 7.5 hold "abc". At width 2 not even the ellipsis
  // fits and the result is empty.
  const struct { const char *name, *text; f32 width; const char *want; } cases[] = {
    {"fits", "abcd", 20, "abcd"},
    {"fits exactly", "abcd", 10, "abcd"},
    {"cut with an ellipsis", "abcdefgh", 10, "abc\xE2\x80\xA6"},
    {"only the ellipsis fits", "abcdefgh", 3, "\xE2\x80\xA6"},
    {"too narrow for the ellipsis", "abcdefgh", 2, ""},
    {"no width", "abc", 0, ""},
    {"empty text", "", 50, ""},
    {"two-byte character at the cut", "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 7.5f, "a\xC3\xA9\xE2\x80\xA6"},
    {"three-byte characters", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87", 5, "\xE6\x97\xA5\xE2\x80\xA6"},
    {"a truncated character ends the copy", "ab\xE6\x97", 2.5f, "\xE2\x80\xA6"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[CHROME_FIT_BUFFER];
    String8 got = chrome_fit_text(FontTag{}, 5, str8_cstring(c.text), c.width, buffer);
    EXPECT_EQ(std::string((const char *)got.str, got.size), c.want);
  }
  // A long title keeps at most 126 bytes, ending on a whole character.
  std::string lng;
  // At size 1 a character measures 0.5 px, so these 100 take 50 px and must be cut at 40.1. By
  // width alone 79 would stay, which is 158 bytes, so the byte limit decides: 61 two-byte
  // characters and the three-byte ellipsis make 125.
  for (int i = 0; i < 100; i += 1) lng += "\xC3\xA9";
  char buffer[CHROME_FIT_BUFFER];
  String8 got = chrome_fit_text(FontTag{}, 1, str8((const u8 *)lng.data(), lng.size()), 40.1f, buffer);
  EXPECT_LE(got.size, 126u);
  // Without the ellipsis's three bytes an even length remains, because half a character would
  // leave an odd byte.
  EXPECT_EQ((got.size - 3) % 2, 0u);
}

TEST_F(ChromeTest, LabelTexts) {
  // The index counts from zero and is shown plus one. Names that add nothing are left out: empty
  // ones, "Main Workspace", "New Session" and "Session" with a number. "Sessions" differs from
  // these and is kept, so a plain prefix match on "Session" would break the last case.
  const struct { u32 index, count; const char *name, *want; } cases[] = {
    {0, 2, "", "Workspace 1 / 2"},
    {1, 3, "Session 2", "Workspace 2 / 3"},
    {1, 3, "Main Workspace", "Workspace 2 / 3"},
    {2, 3, "New Session", "Workspace 3 / 3"},
    {1, 3, "Build", "Workspace 2 / 3  \xC2\xB7  Build"},
    {1, 2, "Sessions", "Workspace 2 / 2  \xC2\xB7  Sessions"},
  };
  Arena *a = arena_alloc();
  for (auto &c : cases) {
    String8 t = chrome_workspace_label_text(a, c.index, c.count, str8_cstring(c.name));
    EXPECT_EQ(std::string((const char *)t.str, t.size), c.want) << c.name;
  }
  arena_destroy(a);
  // One session shows no label; a faded label draws nothing.
  ChromeLabelInput label = {1, 0, str8_empty(), Vec4F32{}, 1};
  chrome_draw_workspace_label(&label, kClient, &style);
  label = ChromeLabelInput{2, 1, str8_lit("Build"), Vec4F32{}, 0.004f};
  chrome_draw_workspace_label(&label, kClient, &style);
  EXPECT_TRUE(bucket_rects(bucket).empty());
  label.visibility = 1;
  chrome_draw_workspace_label(&label, kClient, &style);
  EXPECT_TRUE(drew_text("Workspace 2 / 2  \xC2\xB7  Build"));
}

//- Tabs

TEST_F(ChromeTest, NarrowTabsDropIconCloseAndTitle) {
  // The title goes first as a tab narrows, then the close button, then the picture. Widths 40 and
  // 41 lie on either side of the picture's limit at scale 1, and 60 and 61 do so at 1.5, so the
  // limit grows with the scale.
  const struct { f32 scale, width; b32 icon, close, title; } cases[] = {
    {1, 40, 0, 0, 0},   {1, 41, 1, 0, 0},   {1, 46, 1, 1, 0},   {1, 66, 1, 1, 1},
    {1.5f, 60, 0, 0, 0}, {1.5f, 61, 1, 0, 0}, {1.5f, 68, 1, 1, 0}, {1.5f, 98, 1, 1, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " width " << c.width);
    remake(c.scale);
    first_pane();
    settle(kClient);
    Pane *pane = &ws->panes[0];
    // Set after settle, since planning the tab would replace the width. Value and target are
    // equal, so there is no spring movement between them.
    pane->tab_width.value = pane->tab_width.target = c.width;
    pane_rename(ws, pane->id, str8_lit("T"));
    style.scale = c.scale;
    fresh_bucket();
    chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, 0);
    // The style has no icon_lookup here, so the picture's place is filled by the shell's badge,
    // which the recorder can see as text.
    EXPECT_EQ(drew_text("PS"), c.icon) << "the badge";
    EXPECT_EQ(drew_text(glyph(ChromeGlyph_Close)), c.close);
    EXPECT_EQ(drew_text("T"), c.title);
    EXPECT_TRUE(drew_text(glyph(ChromeGlyph_Plus)));
  }
}

TEST_F(ChromeTest, LongTitleEndsBeforeTheCloseButton) {
  first_pane();
  settle(kClient);
  pane_rename(ws, ws->panes[0].id, str8_lit("a very long title that cannot fit in a tab"));
  chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, 0);
  TabStripLayout strip;
  tabs_layout(&strip, ws, &ws->panels[0], 1);
  b32 found = 0;
  for (auto &d : text_draws) {
    // The length test comes first because substr throws when its start is past the end, as size()
    // - 3 would be for a shorter string after wrapping round. It also passes over a lone ellipsis.
    if (d.text.size() < 4 || d.text.substr(d.text.size() - 3) != "\xE2\x80\xA6") continue;
    found = 1;
    // The right end of the drawn text, its start plus its measured width, must stay at least 5 px
    // left of the close button.
    EXPECT_LE(d.at.x + text_recorder_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size())), strip.close[0].x0 - 5);
  }
  EXPECT_TRUE(found);
}

// The agent dot by state, and an idle agent whose alert the user has not seen
// yet keeps a green dot (and the title keeps the dot's room).
TEST_F(ChromeTest, AgentDotByStateAndAttention) {
  const Vec4F32 none = {0, 0, 0, 0};
  // Attention changes the picture just for state 0, which then gets the green dot; state 2 with
  // attention stays red. An alpha of zero in the last column means that no dot is expected.
  const struct { u32 state, attention; Vec4F32 want; } cases[] = {
    {0, 0, none},
    {0, 1, {0.28f, 0.85f, 0.4f, 1.0f}},
    {1, 0, {0.25f, 0.65f, 1.0f, 1.0f}},
    {2, 1, {0.95f, 0.26f, 0.21f, 1.0f}},
    {3, 0, {0.28f, 0.85f, 0.4f, 1.0f}},
    {4, 0, {0.6f, 0.6f, 0.6f, 0.7f}},
  };
  first_pane();
  settle(kClient);
  Pane *pane = &ws->panes[0];
  pane_rename(ws, pane->id, str8_lit("T"));
  TabStripLayout strip;
  tabs_layout(&strip, ws, &ws->panels[0], 1);
  RectF32 tab = strip.tabs[0];
  // Middle of the tab's body, which runs from 4 px below the strip's top to 2 px above its bottom.
  // For a strip from 0 to 32 that is (4 + 30) / 2 = 17.
  f32 cy = floorf((strip.strip.y0 + 4 + strip.strip.y1 - 2) * 0.5f);
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " attention " << c.attention);
    pane->agent_state = c.state;
    pane->agent_attention = c.attention;
    fresh_bucket();
    chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, 0);
    u32 dots = 0;
    for (auto &r : bucket_rects(bucket)) {
      // The dot is found by its 5 x 5 px place and not by its colour, so a dot in the wrong colour
      // is still found and fails the comparisons below.
      if (!rect_eq(RectF32{r.dst_rect_px.x, r.dst_rect_px.y, r.dst_rect_px.z, r.dst_rect_px.w},
                   rect_make(tab.x0 + 4, cy - 2.5f, tab.x0 + 9, cy + 2.5f))) continue;
      dots += 1;
      EXPECT_NEAR(r.color00.x, c.want.x, 1e-4);
      EXPECT_NEAR(r.color00.y, c.want.y, 1e-4);
      EXPECT_NEAR(r.color00.z, c.want.z, 1e-4);
      EXPECT_NEAR(r.color00.w, c.want.w, 1e-4);
    }
    EXPECT_EQ(dots, c.want.w > 0 ? 1u : 0u);
    b32 dot = c.want.w > 0;
    f32 title_x = 0;
    for (auto &d : text_draws) if (d.text == "T") title_x = d.at.x;
    // The title must start where pane_tab_title_left puts it for the same dot flag, which ties the
    // drawing to the function that the width plan relies on.
    EXPECT_FLOAT_EQ(title_x, floorf(tab.x0 + pane_tab_title_left(1, dot)));
  }
}

TEST_F(ChromeTest, AnUnseenAgentAlertPlansRoomForTheDot) {
  first_pane();
  Pane *pane = &ws->panes[0];
  pane_rename(ws, pane->id, str8_lit("abcdefghijklmnopqrst"));
  pane_tab_update(ws, pane);
  // 20 characters at 5.5 px are 110, plus 60 for the rest of the tab. The dot then takes another
  // 10, giving 180, and clearing the alert gives them back. The plan changes in pane_tab_update,
  // so it must run after each change to the pane.
  EXPECT_FLOAT_EQ(pane->tab_width.target, 170);
  pane->agent_attention = 1;
  pane_tab_update(ws, pane);
  EXPECT_FLOAT_EQ(pane->tab_width.target, 180);
  pane_clear_alerts(pane);
  EXPECT_EQ(pane->agent_attention, 0u) << "looking at the pane clears it";
  pane_tab_update(ws, pane);
  EXPECT_FLOAT_EQ(pane->tab_width.target, 170);
}

TEST_F(ChromeTest, ZoomedPaneHidesStripsAndShowsAZoomMark) {
  first_pane();
  // The new pane has the focus, so the zoom below applies to b, and its title is the one expected
  // in the band.
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  pane_rename(ws, b, str8_lit("build log"));
  settle(kClient);
  workspace_toggle_zoom(ws);
  chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, 0);
  // The band holds the mark and nothing is drawn below it: no strips, no borders.
  for (auto &r : bucket_rects(bucket)) EXPECT_LE(r.dst_rect_px.w, 32.f);
  const TextDraw *word = drawn_text("Zoomed");
  ASSERT_TRUE(word);
  EXPECT_LT(word->at.y, 32.f);
  EXPECT_TRUE(drew_text(glyph(ChromeGlyph_Magnifier)));
  const TextDraw *title = drawn_text("build log");
  ASSERT_TRUE(title) << "the zoomed pane is named";
  EXPECT_GT(title->at.x, word->at.x);
  // A panel drawn on its own (zoom animation) leaves the band to the whole-workspace pass.
  fresh_bucket();
  // A panel id as the last argument limits the pass to that panel, while 0 above meant the whole
  // workspace.
  chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, ws->panels[0].id);
  EXPECT_TRUE(text_draws.empty());
}

TEST_F(ChromeTest, SessionNameSitsInTheFreeTitleBar) {
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  tabs(1);
  settle(kClient);
  RectF32 b[4];
  chrome_button_rects(kClient, 1, 32, b);
  TabStripLayout strip;
  f32 used = 0;
  for (u32 p = 0; p < ws->panel_count; p += 1) {
    tabs_layout(&strip, ws, &ws->panels[p], 1);
    // Keeps the rightmost end of the new-tab groups over all panels, which is where the free part
    // of the title bar begins.
    used = max_of(used, strip.new_tab_group.x1);
  }
  const struct {
    const char *name;
    const char *shown;    // null: nothing drawn
    b32 zoomed;
  } cases[] = {
    {"Build", "Build", 0},
    {"", 0, 0},
    {"a session name far longer than the room that is left between the new-tab button and the window buttons",
     "\xE2\x80\xA6", 0},
    {"Build", "Build", 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The toggle flips the state, so it is called just when the case wants the other one.
    if (c.zoomed != (ws->zoomed_pane_id != 0)) workspace_toggle_zoom(ws);
    fresh_bucket();
    chrome_draw_session_name(ws, &style, kClient, 32, str8_cstring(c.name), Vec4F32{0.2f, 0.6f, 0.9f, 1});
    if (!c.shown) {
      EXPECT_TRUE(text_draws.empty());
      continue;
    }
    ASSERT_EQ(text_draws.size(), 1u);
    const TextDraw &d = text_draws[0];
    std::string shown = c.shown;
    // Compares the end of the text. For "Build" this still checks the name, and for the long name
    // it proves the cut without fixing how many characters stay.
    EXPECT_EQ(d.text.substr(d.text.size() - shown.size()), shown);
    f32 w = text_recorder_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size()));
    // The first button starts at 1220, so the text has to end left of 1208.
    EXPECT_LT(d.at.x + w, b[0].x0 - 12) << "clear of the buttons' backdrop";
    // When zoomed, the strips are hidden and their new-tab ends no longer matter. The name must
    // then start right of 690, the middle of the client area.
    EXPECT_GT(d.at.x, c.zoomed ? 690.f : used) << "clear of the tabs and of the zoom mark";
    EXPECT_LT(d.at.y, 32.f);
    EXPECT_FALSE(bucket_rects(bucket).empty()) << "the session's dot";
  }
}

TEST_F(ChromeTest, FocusedColumnWearsTheAccentBorder) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  Vec4F32 accent = chrome_focus_border_color(&style.theme, 1);
  // Both columns take a turn, so a border left behind on the column that lost the focus would show
  // up in elsewhere.
  for (u32 focus : {a, b}) {
    workspace_focus_pane_by_id(ws, focus);
    fresh_bucket();
    chrome_draw_panel_tabs(ws, &style, Vec4F32{0, 0, 1380, 850}, 0);
    Panel *panel = workspace_find_panel(ws, workspace_find_pane(ws, focus)->panel_id);
    RectF32 body = panel->content_rect;
    u32 accented = 0, elsewhere = 0;
    for (auto &r : bucket_rects(bucket)) {
      // The accent is recognised by all four colour components, since lines without the focus are
      // drawn in the same bucket.
      b32 is_accent = fabsf(r.color00.x - accent.x) < 1e-3f && fabsf(r.color00.y - accent.y) < 1e-3f &&
                      fabsf(r.color00.z - accent.z) < 1e-3f && fabsf(r.color00.w - accent.w) < 1e-3f;
      if (!is_accent) continue;
      b32 on_body = r.dst_rect_px.x >= body.x0 - 1 && r.dst_rect_px.z <= body.x1 + 1;
      (on_body ? accented : elsewhere) += 1;
    }
    // At least three and not exactly three, because a side that gives way beside a neighbour's
    // strip is drawn in several pieces.
    EXPECT_GE(accented, 3u) << "left, right and bottom lines of the focused column";
    EXPECT_EQ(elsewhere, 0u);
  }
}

TEST_F(ChromeTest, SharedEdgeIsDrawnOnceAndNotBesideStrips) {
  // Column 0: a over c; column 1: b, whose left side runs past c's strip.
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  // The focus goes back to a so that the horizontal split divides column 0 and leaves b at full
  // height.
  workspace_focus_pane_by_id(ws, a);
  u32 c = workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  for (f32 spacing : {0.f, 6.f}) {
    SCOPED_TRACE(spacing);
    ws->pane_spacing = spacing;
    settle(kClient);
    Panel *pa = workspace_find_panel(ws, workspace_find_pane(ws, a)->panel_id);
    Panel *pb = workspace_find_panel(ws, workspace_find_pane(ws, b)->panel_id);
    Panel *pc = workspace_find_panel(ws, workspace_find_pane(ws, c)->panel_id);
    // Receives the blocked stretches of one side as pairs of top and bottom y, and the call
    // returns how many there are. Side 0 is the panel's right and side 1 its left.
    f32 spans[CHROME_EDGE_SPANS_MAX][2];
    if (spacing != 0) {
      // With a 6 px gap no two panels touch, so there is no shared edge and both sides are free to
      // be drawn whole.
      EXPECT_EQ(chrome_panel_edge_blocked(ws, pa, 0, spans) + chrome_panel_edge_blocked(ws, pb, 1, spans), 0u);
      continue;
    }
    ASSERT_NEAR(pa->current_rect.x1, pb->current_rect.x0, 0.5f);
    // The left panels' right sides are covered by b over their whole bodies.
    ASSERT_EQ(chrome_panel_edge_blocked(ws, pa, 0, spans), 1u);
    EXPECT_LE(spans[0][0], pa->content_rect.y0);
    EXPECT_GE(spans[0][1], pa->content_rect.y1);
    // b's left side gives way beside c's strip only.
    ASSERT_EQ(chrome_panel_edge_blocked(ws, pb, 1, spans), 1u);
    EXPECT_EQ(spans[0][0], pc->tab_strip_rect.y0);
    EXPECT_EQ(spans[0][1], pc->tab_strip_rect.y1);
    fresh_bucket();
    chrome_draw_panel_edge(ws, pa, 0, Vec4F32{1, 0, 0, 1});
    chrome_draw_panel_edge(ws, pc, 0, Vec4F32{1, 0, 0, 1});
    EXPECT_TRUE(bucket_rects(bucket).empty()) << "the shared edge is b's to draw";
    chrome_draw_panel_edge(ws, pb, 1, Vec4F32{1, 0, 0, 1});
    auto rects = bucket_rects(bucket);
    // The one blocked stretch splits b's left line in two: from the top of its body to the top of
    // c's strip, and from the bottom of that strip to the end of the body.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].dst_rect_px.x, floorf(pb->content_rect.x0));
    EXPECT_EQ(rects[0].dst_rect_px.w, pc->tab_strip_rect.y0);
    EXPECT_EQ(rects[1].dst_rect_px.y, pc->tab_strip_rect.y1);
    EXPECT_EQ(rects[1].dst_rect_px.w, pb->content_rect.y1);
  }
}

TEST_F(ChromeTest, TabShapeHas52PointsFromFlareToFlare) {
  Vec2F32 p[CHROME_TAB_SHAPE_POINTS];
  // The columns after the rectangle are the corner radius, the left and right flare widths and the
  // flare height. With a left flare of 0 the outline starts exactly at x 100 and does not run out
  // past the body.
  const struct { RectF32 r; f32 radius, lf, rf, fh; } cases[] = {
    {{100, 4, 230, 33}, 7, 7, 7, 7},
    {{100, 4, 230, 33}, 7, 0, 11, 7},   // a tab at the body's left edge leans right
    {{100, 4, 106, 33}, 7, 7, 7, 7},    // narrower than two radii
  };
  for (auto &c : cases) {
    chrome_tab_shape_points(c.r, c.radius, c.lf, c.rf, c.fh, p);
    // The radius is limited to half the tab's width and height. The third tab is 6 px wide, so its
    // 7 becomes min(7, 3, 14.5) = 3 and the two top corners meet without crossing.
    f32 r = fminf(c.radius, fmaxf(0, fminf((c.r.x1 - c.r.x0) / 2, (c.r.y1 - c.r.y0) / 2)));
    // The points come in four groups of 13: left flare 0 to 12, top left corner 13 to 25, top
    // right corner 26 to 38, right flare 39 to 51. The checks take the ends of these groups, where
    // the curves must join.
    EXPECT_NEAR(p[0].x, c.r.x0 - c.lf, 1e-3f);
    EXPECT_NEAR(p[0].y, c.r.y1, 1e-3f);
    EXPECT_NEAR(p[12].x, c.r.x0, 1e-3f);
    EXPECT_NEAR(p[12].y, c.r.y1 - c.fh, 1e-3f);
    EXPECT_NEAR(p[13].y, c.r.y0 + r, 1e-3f);
    EXPECT_NEAR(p[25].x, c.r.x0 + r, 1e-3f);
    EXPECT_NEAR(p[25].y, c.r.y0, 1e-3f);
    EXPECT_NEAR(p[26].x, c.r.x1 - r, 1e-3f);
    EXPECT_NEAR(p[38].x, c.r.x1, 1e-3f);
    EXPECT_NEAR(p[39].y, c.r.y1 - c.fh, 1e-3f);
    EXPECT_NEAR(p[51].x, c.r.x1 + c.rf, 1e-3f);
    EXPECT_NEAR(p[51].y, c.r.y1, 1e-3f);
    for (u32 i = 0; i < CHROME_TAB_SHAPE_POINTS; i += 1) EXPECT_LE(p[i].y, c.r.y1 + 1e-3f);
  }
  // Drawn: fill and outline quads, the outline's ends on the bottom line.
  chrome_draw_tab_shape(cases[0].r, 7, 7, 7, 7, Vec4F32{1, 0, 0, 1}, Vec4F32{0, 1, 0, 1});
  auto rects = bucket_rects(bucket);
  // 52 points have 51 steps between them, and each step gives one quad for the fill and one for
  // the outline. The fill comes first, so index 51 is the first outline quad.
  ASSERT_EQ(rects.size(), 2u * 51u);
  for (auto &q : rects) EXPECT_EQ(q.custom_quad, 1.f);
  EXPECT_EQ(rects[51].quad0_px.y, 33.f) << "first outline quad pinned to the bottom";
}

TEST_F(ChromeTest, CloseButtonHoverIsRedAndMaximisedShowsTwoSquares) {
  RectF32 b[4];
  chrome_button_rects(kClient, 1, 32, b);
  for (b32 maximized : {0, 1}) {
    fresh_bucket();
    // Five pixels inside the close button, at x 1345, so that button alone counts as hovered.
    style.pointer = Vec2F32{b[3].x0 + 5, 10};
    chrome_draw_title_bar(&style, kClient, 32, 0, maximized);
    auto rects = bucket_rects(bucket);
    u32 red = 0, squares = 0;
    for (auto &r : rects) {
      if (fabsf(r.color00.x - 0.91f) < 1e-3f && fabsf(r.color00.y - 0.15f) < 1e-3f && r.dst_rect_px.x >= b[3].x0) red += 1;
      // Counts shapes with a 1 px border that lie wholly inside the third button: one square to
      // maximise, two overlapping ones to restore.
      if (r.style_params.x == 1 && r.dst_rect_px.x >= b[2].x0 && r.dst_rect_px.z <= b[2].x1) squares += 1;
    }
    EXPECT_EQ(red, 1u);
    EXPECT_EQ(squares, maximized ? 2u : 1u);
  }
  // Hidden window controls: nothing.
  fresh_bucket();
  // The pointer is still over the close button, so this also shows that hovering draws nothing
  // while the controls are hidden.
  style.show_window_controls = 0;
  chrome_draw_title_bar(&style, kClient, 32, 3, 0);
  EXPECT_TRUE(bucket_rects(bucket).empty());
}

TEST_F(ChromeTest, ZoomedPaneStartsBelowTheTitleBar) {
  for (f32 scale : {1.0f, 1.5f}) {
    remake(scale);
    first_pane();
    workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    ws->show_tab_bar = 1;
    // Set after remake, which builds a new workspace, and before settle, which reads it.
    ws->top_inset = floorf(32 * scale);
    settle(kClient);
    workspace_toggle_zoom(ws);
    // The second pass is needed because the zoom takes effect in the layout: one pane is left, and
    // it starts below the inset and not at the window's top.
    settle(kClient);
    ASSERT_EQ(ws->layout.pane_count, 1u);
    EXPECT_EQ(ws->layout.panes[0].rect.y0, floorf(32 * scale)) << scale;
  }
}

TEST_F(ChromeTest, TabWidthFollowsTheMeasuredTitle) {
  // The recorder measures 0.5 x floor(11 s) per character.
  // The title's room is the width less 26 s before it, 33 s after it and a pixel.
  const struct { f32 scale; const char *title; f32 want; } cases[] = {
    {1, "ab", 112},                                      // 11 + 60 is below the least width
    {1, "abcdefghij", 115},                              // 55 + 60
    {1, "abcdefghijklmnopqrst", 170},                    // 110 + 60
    {1, "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", 240},// capped
    {1.5f, "abcdefghijklmnopqrst", 250},                 // 20 x 0.5 x floor(16.5) + 59 x 1.5 + 1, rounded up
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.title);
    remake(c.scale);
    first_pane();
    Pane *pane = &ws->panes[0];
    pane_rename(ws, pane->id, str8_cstring(c.title));
    // Starts invisible, so the check below proves that the first plan also brings the opacity to
    // its target within the same call.
    pane->tab_opacity.value = 0;
    pane_tab_update(ws, pane);
    EXPECT_FLOAT_EQ(pane->tab_width.target, c.want);
    EXPECT_FLOAT_EQ(pane->tab_width.value, c.want) << "the first plan is taken at once";
    EXPECT_FLOAT_EQ(pane->tab_opacity.value, pane->tab_opacity.target);
    // A later title only moves the target; the spring carries the width there.
    pane_rename(ws, pane->id, str8_lit("x"));
    pane_tab_update(ws, pane);
    // One character is far below the least width, so the target is 112 times the scale: 168 at
    // 1.5. The value stays at the first plan because no frame has run in between.
    EXPECT_FLOAT_EQ(pane->tab_width.target, 112 * c.scale);
    EXPECT_FLOAT_EQ(pane->tab_width.value, c.want);
  }
}

// A tab planned for its title shows the title whole: the drawer's room for the
// title (after the picture and the agent dot, before the close button, with its
// left edge rounded down) holds the measured title at every scale and position,
// unless the tab hit its widest. (The plan once left 3 px too few, 13 px with an
// agent dot: "Clau..." with free space.)
TEST(ChromeTabTitle, PlannedWidthHoldsTheWholeTitle) {
  const f32 scales[] = {1, 1.25f, 1.5f, 2};
  const f32 titles[] = {0, 30.5f, 57, 80.25f, 113, 140, 167.75f, 200};
  const f32 lefts[] = {0, 37.3f, 101.9f};
  for (f32 s : scales) {
    for (b32 dot = 0; dot <= 1; dot += 1) {
      for (f32 title : titles) {
        for (f32 x : lefts) {
          // With scale 1, no dot and a title of 57, the width is 57 + 60 = 117. At x 0 the title
          // starts at 26 and 33 are kept after it, so the room is 117 - 33 - 26 = 58, one pixel
          // more than needed.
          f32 w = pane_tab_width_for(title, s, dot);
          f32 tx = floorf(x + pane_tab_title_left(s, dot));
          f32 room = x + w - pane_tab_title_right_reserve(s) - tx;
          // A tab at its widest may cut its title: 200 + 60 would need 260 but gets 240. Such tabs
          // are held to the width limits alone.
          if (w < 240 * s) {
            EXPECT_GE(room, title) << "scale " << s << " dot " << dot << " title " << title << " x " << x;
          }
          EXPECT_GE(w, 112 * s);
          EXPECT_LE(w, 240 * s);
        }
      }
    }
  }
}

TEST_F(ChromeTest, AnAgentDotPlansTheTabAgain) {
  first_pane();
  Pane *pane = &ws->panes[0];
  pane_rename(ws, pane->id, str8_lit("abcdefghijklmnopqrst"));
  pane_tab_update(ws, pane);
  EXPECT_FLOAT_EQ(pane->tab_width.target, 170);
  // Nothing but the agent state changes between the two updates, so the plan has to follow the dot
  // as well as the title.
  pane->agent_state = 1;
  pane_tab_update(ws, pane);
  EXPECT_FLOAT_EQ(pane->tab_width.target, 180);
}

TEST_F(ChromeTest, ProgressReportReachesTheTab) {
  u32 id = first_pane();
  Pane *pane = workspace_find_pane(ws, id);
  ASSERT_NE(pane->surface, nullptr);
  // -1 stands for no progress reported yet, which keeps it apart from a real 0 percent.
  EXPECT_EQ(pane->progress_value, -1);
  // The sequence OSC 9;4 carries a state and then a percentage and ends with BEL. The terminal
  // keeps the report, and the pane's own fields pick it up in pane_tab_update, so each feed is
  // followed by an update.
  fake_feed(pane, "\x1b]9;4;1;42\x07");
  pane_tab_update(ws, pane);
  EXPECT_EQ(pane->progress_value, 42);
  fake_feed(pane, "\x1b]9;4;2;70\x07");
  pane_tab_update(ws, pane);
  EXPECT_EQ(pane->progress_value, 70);
  EXPECT_EQ(pane->progress_state, 2);
}

TEST_F(ChromeTest, WheelOverAStripMovesItsScrollTarget) {
  first_pane();
  settle(kClient);
  Panel *panel = &ws->panels[0];
  // A wheel step of 120 moves the target by 90, three quarters of it and with the sign turned. A
  // sideways delta keeps its sign, so 40 gives 30, and it is ignored when there is a vertical one.
  // The target may go below zero here, as the second case shows.
  const struct { Vec2F32 at, delta; b32 taken; f32 target; } cases[] = {
    {{300, 10}, {0, -120}, 1, 90},     // away from the user: the tabs move on
    {{300, 10}, {0, 120}, 1, -90},
    {{300, 10}, {40, 0}, 1, 30},       // a sideways wheel when there is no vertical delta
    {{300, 10}, {40, -120}, 1, 90},
    {{300, 400}, {0, -120}, 0, 0},     // over the body: the pane's
  };
  for (auto &c : cases) {
    // Back to zero so that a case measures its own movement and not the sum with the ones before.
    panel->tab_scroll_target = 0;
    EXPECT_EQ(tabs_wheel(ws, c.at, c.delta), c.taken);
    EXPECT_FLOAT_EQ(panel->tab_scroll_target, c.target);
  }
  ws->show_tab_bar = 0;
  EXPECT_FALSE(tabs_wheel(ws, vec2_make(300, 10), vec2_make(0, -120))) << "hidden strips take no wheel";
}

//- Tab drag overlay

static b32 color_is(Vec4F32 c, Vec4F32 want, f32 alpha) {
  // Takes the alpha separately because the overlay draws the same theme colour at several
  // opacities, and the opacity is what tells its parts apart.
  return fabsf(c.x - want.x) < 1e-4f && fabsf(c.y - want.y) < 1e-4f && fabsf(c.z - want.z) < 1e-4f && fabsf(c.w - alpha) < 1e-4f;
}

// Only the address is used: overlay_icon_draw notes the destination and does not touch the
// texture.
static RenderTexture overlay_icon_texture;
static std::vector<RectF32> icon_draws;
static ChromeIcon overlay_icon(void *, Pane *pane) {
  // Odd pane ids get a picture and even ones get none, so both outcomes of the lookup occur.
  if (pane->id % 2) return ChromeIcon{&overlay_icon_texture, 32, 32};
  return ChromeIcon{};
}
static void overlay_icon_draw(RectF32 dest, ChromeIcon, Vec4F32) { icon_draws.push_back(dest); }

TEST_F(ChromeTest, DragOverlayShowsDockCompassAndGhost) {
  // Panel A holds a and a2; panel B (right) holds b; 40 px between them.
  ws->pane_spacing = 40;
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, a);
  u32 a2 = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  (void)a2;
  pane_rename(ws, a, str8_lit("build log"));
  settle(kClient);
  Panel *pa = workspace_find_panel(ws, workspace_find_pane(ws, a)->panel_id);
  Panel *pb = workspace_find_panel(ws, workspace_find_pane(ws, b)->panel_id);
  ASSERT_NE(pa, pb);
  RectF32 body = pb->content_rect;
  f32 cx = floorf((body.x0 + body.x1) / 2), cy = floorf((body.y0 + body.y1) / 2);
  style.icon_lookup = overlay_icon;
  style.icon_draw = overlay_icon_draw;
  Vec4F32 cursor = style.theme.cursor;
  // The order of the cases matters, because the drag goes on from one to the next. The gap case
  // comes last and expects the compass of the panel that the cases before it had as target.
  const struct {
    const char *name;
    Vec2F32 at;
    u32 zone;
    u32 dock_rects;        // glow, fill and outline; or the outline alone for a strip
    f32 outline;           // its border width
    b32 compass;
  } cases[] = {
    {"own strip: nothing", {pa->tab_strip_rect.x0 + 60, pa->tab_strip_rect.y0 + 10}, DockZone_Strip, 0, 0, 0},
    {"other strip: outline", {pb->tab_strip_rect.x0 + 60, pb->tab_strip_rect.y0 + 10}, DockZone_Strip, 1, 1.5f, 0},
    {"other body: glow and compass", {cx, cy}, DockZone_Centre, 3, 2, 1},
    {"up square", {cx, cy - floorf(54.f)}, DockZone_Up, 3, 2, 1},
    {"gap: compass of the last target", {(pa->current_rect.x1 + pb->current_rect.x0) / 2, cy}, DockZone_None, 0, 0, 1},
  };
  tabs_drag_begin(ws, a);
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    tabs_drag_update(ws, c.at);
    ASSERT_EQ(ws->tab_drag.zone, c.zone);
    // 120 frames of a sixtieth are two seconds, long enough for the dock springs to come to rest
    // within the 1 px allowed below.
    for (u32 i = 0; i < 120; i += 1) workspace_layout_frame(ws, kClient, 1.f / 60);
    icon_draws.clear();
    fresh_bucket();
    workspace_draw_drag_overlay(ws, &style);
    std::vector<RectInstance> rects = bucket_rects(bucket);
    // Over the strip the tab came from, the overlay is empty, the ghost included, so the checks
    // further down do not apply.
    b32 own_strip = c.zone == DockZone_Strip && ws->tab_drag.target_panel_id == pa->id;
    if (own_strip) {
      EXPECT_TRUE(rects.empty());
      EXPECT_TRUE(text_draws.empty());
      continue;
    }
    // The dock rectangle: the springs have reached the drop area.
    u32 dock = 0;
    for (auto &r : rects) {
      // The outline is told from the glow and the fill by its alpha of 0.9 and its corner radius
      // of 6; the other two have alphas 0.12 and 0.18.
      if (color_is(r.color00, cursor, 0.9f) && r.corner_radii_px.x == 6) {
        dock += 1;
        EXPECT_FLOAT_EQ(r.style_params.x, c.outline);
        EXPECT_NEAR(r.dst_rect_px.x, ws->tab_drag.dock.x0, 1);
        EXPECT_NEAR(r.dst_rect_px.w, ws->tab_drag.dock.y1, 1);
      }
      if (color_is(r.color00, cursor, 0.12f) || color_is(r.color00, cursor, 0.18f)) dock += 1;
    }
    EXPECT_EQ(dock, c.dock_rects);
    // The compass: a plate and five boxes, the current zone's square filled.
    u32 plates = 0, boxes = 0, lit = 0;
    for (auto &r : rects) {
      if (color_is(r.color00, style.theme.bg_dark, 0.96f)) {
        plates += 1;
        // Half the plate's side: 54 px to the middle of an outer square plus 0.65 of its 46 px, so
        // 54 + 29.9 = 83.9 from the centre.
        f32 reach = 54 + floorf(46.f) * 0.65f;
        EXPECT_FLOAT_EQ(r.dst_rect_px.x, cx - reach);
        EXPECT_FLOAT_EQ(r.dst_rect_px.w, cy + reach);
      }
      if (r.style_params.x == 1 && r.dst_rect_px.z - r.dst_rect_px.x == 24 && r.dst_rect_px.w - r.dst_rect_px.y == 20) boxes += 1;
      if (color_is(r.color00, cursor, 0.22f)) {
        lit += 1;
        // The lit box must be the one that tabs_dock_square gives for the current zone, so drawing
        // and hit testing agree on where the squares are.
        RectF32 sq = tabs_dock_square(0, body, 1, c.zone);
        EXPECT_FLOAT_EQ(r.dst_rect_px.x, sq.x0);
        EXPECT_FLOAT_EQ(r.dst_rect_px.y, sq.y0);
      }
    }
    EXPECT_EQ(plates, c.compass ? 1u : 0u);
    EXPECT_EQ(boxes, c.compass ? 5u : 0u);
    EXPECT_EQ(lit, c.compass && c.zone != DockZone_None ? 1u : 0u);
    // The ghost: held by its middle, the start width, the title at 11 px left of it, the picture.
    TabDragState *drag = &ws->tab_drag;
    u32 bodies = 0;
    for (auto &r : rects) {
      if (!color_is(r.color00, style.theme.bg_dark, 0.95f)) continue;
      bodies += 1;
      EXPECT_FLOAT_EQ(r.dst_rect_px.x, c.at.x - drag->grab_offset_x);
      EXPECT_FLOAT_EQ(r.dst_rect_px.z - r.dst_rect_px.x, drag->tab_width);
      EXPECT_FLOAT_EQ(r.dst_rect_px.y, c.at.y - 4 - 15);
    }
    EXPECT_EQ(bodies, 1u);
    // One string alone means that the picture was used; a badge would have been recorded as a
    // second text.
    ASSERT_EQ(text_draws.size(), 1u);
    EXPECT_EQ(text_draws[0].text, "build log");
    EXPECT_EQ(text_draws[0].size, 11);
    // The picture takes the ghost's pixels 8 to 24 and the title starts at 28, leaving 4 px
    // between them. Both are rounded down to whole pixels.
    EXPECT_FLOAT_EQ(text_draws[0].at.x, floorf(c.at.x - drag->grab_offset_x + 28));
    ASSERT_EQ(icon_draws.size(), 1u);
    EXPECT_FLOAT_EQ(icon_draws[0].x0, floorf(c.at.x - drag->grab_offset_x + 8));
    EXPECT_FLOAT_EQ(icon_draws[0].x1 - icon_draws[0].x0, 16);
  }
}

TEST_F(ChromeTest, DragGhostWithoutAStartWidthOrTitle) {
  u32 a = first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  Pane *pane = workspace_find_pane(ws, a);
  // Without a start width the ghost is 48 px plus 5.5 per character, held between 95 and 280. The
  // 31-character title gives 218.5; the 60-character one would need 378 and gets 280, and as its
  // text is then cut, no label is compared. A given start width of 150 is used as it is.
  const struct {
    const char *title;
    f32 start_width;
    f32 want_width;
    const char *label;
  } cases[] = {
    {"", 0, 95, "Tab"},                                  // 48 + 3 x 5.5 is below the least width
    {"a rather long title for a ghost", 0, 48 + 31 * 5.5f, "a rather long title for a ghost"},
    {"an extremely long title that runs well past the widest ghost", 0, 280, 0},
    {"", 150, 150, "Tab"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.title);
    tabs_drag_begin(ws, a);
    tabs_drag_update(ws, vec2_make(700, 400));
    // Written after the drag has begun, replacing the width recorded from the real tab.
    ws->tab_drag.tab_width = c.start_width;
    pane->display_title = str8_cstring(c.title);
    fresh_bucket();
    workspace_draw_drag_overlay(ws, &style);
    f32 width = 0;
    for (auto &r : bucket_rects(bucket)) {
      if (color_is(r.color00, style.theme.bg_dark, 0.95f)) width = r.dst_rect_px.z - r.dst_rect_px.x;
    }
    EXPECT_FLOAT_EQ(width, c.want_width);
    // The shell's badge (no picture here), then the label.
    ASSERT_EQ(text_draws.size(), 2u);
    EXPECT_EQ(text_draws[0].text, std::string((const char *)pane_shell_badge(pane).str, pane_shell_badge(pane).size));
    EXPECT_EQ(text_draws[1].size, 11);
    if (c.label) {
      EXPECT_EQ(text_draws[1].text, c.label);
    }
    // Ends the drag so that the next case begins a new one, and so that the final draw below runs
    // with no drag at all.
    workspace_drag_reset(ws);
  }
  // No drag: nothing.
  fresh_bucket();
  workspace_draw_drag_overlay(ws, &style);
  EXPECT_TRUE(bucket_rects(bucket).empty());
}
