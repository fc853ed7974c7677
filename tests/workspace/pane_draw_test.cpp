// Drawing one pane from its records: cells to background runs, glyphs and
// decorations in their colours; what focus changes (the cursor's cell breaks
// ligatures, the trail's sparks, the scroll-back indicator); the selection; the
// link underline with the held modifiers; the failure card and the lost remote
// banner; the Spawning card under the sparks; and that drawing changes no state.
// Rectangles are read from the draw bucket, glyphs from a recording painter,
// texts from the text recorder.
#include "workspace_fake_host.h"
#include "workspace/pane_draw.h"
#include "workspace/pane_backgrounds.h"
#include "workspace/pane_thumbnail.h"
#include "appearance/theme.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include "tests/render/draw_bucket_rects.h"
#include "tests/workspace/chrome_text_recorder.h"
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

static const RectF32 kClient = {0, 0, 1380, 850};
static const Vec4F32 kClip = {0, 0, 1380, 850};
static const f32 kCw = 9, kCh = 18;

struct GlyphSeen {
  std::string text;     // the code point, or a ligature's code points
  f32 x0;
  Vec4F32 color;
  u32 flags;
};
static std::vector<GlyphSeen> glyphs_seen;

static std::string utf8_of(u32 cp) { return cp < 128 ? std::string(1, (char)cp) : std::string("?"); }
static b32 rec_box(u32, f32, f32, f32, f32, Vec4F32) { return 0; }
static void rec_glyph(const PaneGridCell *cell, Vec4F32 rect, Vec4F32 color, b32) {
  glyphs_seen.push_back(GlyphSeen{utf8_of(cell->codepoint), rect.x, color, cell->flags});
}
// "->" is the font's one ligature.
static b32 rec_is_ligature(FontTag, const u32 *cps, u32 count) { return count == 2 && cps[0] == '-' && cps[1] == '>'; }
static void rec_ligature(const u32 *cps, u32 count, u32 style, Vec2F32 at, Vec4F32 color) {
  std::string text;
  for (u32 i = 0; i < count; i += 1) text += utf8_of(cps[i]);
  glyphs_seen.push_back(GlyphSeen{text, at.x, color, style});
}

static const GlyphSeen *glyph(const std::string &text) {
  for (const GlyphSeen &g : glyphs_seen) {
    if (g.text == text) return &g;
  }
  return 0;
}
static b32 same_rgb(Vec4F32 a, Vec4F32 b) {
  return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f;
}

struct PaneDrawTest : WorkspaceFixture {
  Theme theme = {};
  Pane *pane = 0;
  DrawBucket *bucket = 0;
  PaneDrawStyle style = {};
  CursorTrail trail = {};
  f32 see_through[PANE_SEE_THROUGH_MAX][4] = {};
  void SetUp() override {
    WorkspaceFixture::SetUp();
    theme_init_gruvbox_dark(&theme);
    text_recorder_install();
    PaneCellPainter painter = {kCw, kCh, theme.bg, rec_box, rec_glyph, rec_is_ligature, rec_ligature};
    pane_cell_painter_install(&painter);
    pane = workspace_find_pane(ws, first_pane());
    fake_session(pane)->starting = 0;
    fake_session(pane)->running = 1;
    settle(kClient);
    draw_frame_start_tag(0, 0);
    style.theme = &theme;
    style.scale = 1;
    style.cell_width = kCw;
    style.cell_height = kCh;
    style.background_opacity = 0.9f;
    style.see_through = see_through;
    style.ligatures = 1;
    style.dt = 1.f / 60;
    style.trail = &trail;
  }
  void TearDown() override {
    if (bucket) draw_bucket_pop();
    pane_cell_painter_install(0);
    text_recorder_remove();
    WorkspaceFixture::TearDown();
  }
  void feed(const char *text) {
    fake_feed(pane, text);
    surface_sync(pane->surface);
  }
  PaneDrawInput input(void) {
    PaneDrawInput in = {};
    EXPECT_TRUE(pane_draw_input_for(ws, entry(pane->id), kClip, 0, &in));
    return in;
  }
  Vec2F32 origin(void) { return pane_grid_origin(entry(pane->id)->rect, 1); }
  f32 col_x(u32 col) { return floorf((f32)col * kCw + origin().x); }
  f32 row_y(u32 row) { return floorf((f32)row * kCh + origin().y); }
  // One drawing of the pane into a fresh bucket; returns the rectangles.
  std::vector<RectInstance> draw(const PaneDrawInput &in, u32 *drawn = 0) {
    if (bucket) draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    glyphs_seen.clear();
    text_draws.clear();
    u32 flags = pane_draw(&in, &style);
    if (drawn) *drawn = flags;
    return bucket_rects(bucket);
  }
  Vec4F32 fg_of(u32 col, u32 row) {
    SurfaceCell *c = surface_cell_at(pane->surface, col, (i32)row);
    return Vec4F32{c->fg[0], c->fg[1], c->fg[2], c->fg[3]};
  }
};

static const RectInstance *rect_at(const std::vector<RectInstance> &rects, f32 x0, f32 y0) {
  for (const RectInstance &r : rects) {
    if (r.dst_rect_px.x == x0 && r.dst_rect_px.y == y0) return &r;
  }
  return 0;
}

TEST_F(PaneDrawTest, CellsBecomeBackgroundRunsGlyphsAndDecorations) {
  // a b on red, a space, bold B, inverse I (blue on green), faint f, underlined u, blinking k.
  feed("\x1b[H\x1b[48;2;200;0;0mab\x1b[0m \x1b[1mB\x1b[0m\x1b[7;38;2;0;0;200;48;2;0;200;0mI\x1b[0m"
       "\x1b[2mf\x1b[0m\x1b[4mu\x1b[0m\x1b[5mk\x1b[0m");
  PaneDrawInput in = input();
  in.opacity = 0.5f;
  RectF32 r = in.rect;
  const struct { const char *name; b32 blink_off; f32 k_alpha; } phases[] = {{"blink shown", 0, 1}, {"blink hidden", 1, 0}};
  for (auto &phase : phases) {
    SCOPED_TRACE(phase.name);
    style.blink_off = phase.blink_off;
    u32 drawn = 0;
    std::vector<RectInstance> rects = draw(in, &drawn);
    EXPECT_EQ(drawn, (u32)PaneDrawn_Blink);
    ASSERT_GE(rects.size(), 4u);
    // The pane's background first, at the background opacity whatever the pane's opacity.
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.x, r.x0);
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.w, r.y1);
    EXPECT_TRUE(same_rgb(rects[0].color00, theme.bg));
    EXPECT_FLOAT_EQ(rects[0].color00.w, 0.9f);
    // One run for the two red cells, one for the inverse cell's foreground.
    const RectInstance *red = rect_at(rects, col_x(0), row_y(0));
    ASSERT_NE(red, nullptr);
    EXPECT_FLOAT_EQ(red->dst_rect_px.z, col_x(2));
    EXPECT_NEAR(red->color00.x, 200 / 255.f, 1e-3);
    const RectInstance *inverse = rect_at(rects, col_x(4), row_y(0));
    ASSERT_NE(inverse, nullptr);
    EXPECT_NEAR(inverse->color00.z, 200 / 255.f, 1e-3);
    // The underline of u, two pixels above the row's bottom.
    const RectInstance *under = rect_at(rects, col_x(6), row_y(0) + kCh - 2);
    ASSERT_NE(under, nullptr);
    EXPECT_FLOAT_EQ(under->dst_rect_px.z, col_x(7));
    const struct { const char *text; u32 col; Vec4F32 color; f32 alpha; u32 flags; } want[] = {
      {"a", 0, fg_of(0, 0), 0.5f, 0},
      {"b", 1, fg_of(1, 0), 0.5f, 0},
      {"B", 3, fg_of(3, 0), 0.5f, SurfaceCellFlag_Bold},
      {"I", 4, {0, 200 / 255.f, 0, 1}, 0.5f, 0},          // inverse: drawn in its background
      {"f", 5, fg_of(5, 0), 0.55f * 0.5f, 0},
      {"u", 6, fg_of(6, 0), 0.5f, 0},
      {"k", 7, fg_of(7, 0), phase.k_alpha * 0.5f, 0},
    };
    ASSERT_EQ(glyphs_seen.size(), 7u) << "the space draws nothing";
    for (auto &w : want) {
      SCOPED_TRACE(w.text);
      const GlyphSeen *g = glyph(w.text);
      ASSERT_NE(g, nullptr);
      EXPECT_FLOAT_EQ(g->x0, col_x(w.col));
      EXPECT_TRUE(same_rgb(g->color, w.color));
      EXPECT_NEAR(g->color.w, w.color.w * w.alpha, 1e-4f);
      EXPECT_EQ(g->flags & (SurfaceCellFlag_Bold | SurfaceCellFlag_Italic), w.flags);
    }
  }
}

// Focus: the cursor's cell (of the focused pane only) breaks a ligature, the
// trail's pane draws its sparks, and the scroll-back indicator shows on the
// focused pane and the active panel's panes.
TEST_F(PaneDrawTest, FocusDecidesLigatureBreakSparksAndScrollIndicator) {
  for (u32 i = 0; i < 120; i += 1) feed("line\r\n");
  feed("a->b\x1b[2D");   // the cursor on '>'
  ASSERT_GT(pane->surface->scrollback_rows, 0u);
  u32 cursor_row = (u32)pane->surface->cursor_y;
  pane->particles[0] = PaneParticle{300, 200, 0, 0, 3.14159265f, 0.25f, 0.5f};
  trail.drawn = 1;
  trail.particles = 1;
  trail.pane_id = pane->id;
  const struct {
    const char *name;
    b32 focused, in_active_panel, trail_owner;
    b32 ligature, sparks, indicator;
  } cases[] = {
    {"focused, owns the trail", 1, 1, 1, 0, 1, 1},
    {"focused in another workspace", 1, 1, 0, 0, 0, 1},
    {"unfocused in the active panel", 0, 1, 0, 1, 0, 1},
    {"unfocused elsewhere", 0, 0, 0, 1, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    PaneDrawInput in = input();
    in.focused = c.focused;
    in.in_active_panel = c.in_active_panel;
    in.trail_owner = c.trail_owner;
    std::vector<RectInstance> rects = draw(in);
    EXPECT_EQ(glyph("->") != 0, c.ligature);
    EXPECT_EQ(glyph("-") != 0 && glyph(">") != 0, !c.ligature);
    if (const GlyphSeen *g = glyph("->")) {
      EXPECT_FLOAT_EQ(g->x0, col_x(1));
    }
    EXPECT_EQ(glyph("a")->x0, col_x(0)) << "on row " << cursor_row;
    const f32 q = kCw * 0.25f * 0.5f;
    const RectInstance *spark = rect_at(rects, 300 - q, 200 - q);
    EXPECT_EQ(spark != 0, c.sparks);
    if (spark) {
      EXPECT_TRUE(same_rgb(spark->color00, theme.cursor));
      EXPECT_NEAR(spark->color00.w, theme.cursor.w * 0.5f * 0.78f, 1e-4f);
    }
    const RectInstance *thumb = 0;
    for (const RectInstance &r : rects) {
      if (r.dst_rect_px.x == in.rect.x1 - 3.5f) thumb = &r;
    }
    EXPECT_EQ(thumb != 0, c.indicator);
    if (thumb) {
      EXPECT_NEAR(thumb->color00.w, 0.25f, 1e-5f) << "faint at the live screen";
    }
  }
}

TEST_F(PaneDrawTest, SelectionFillsItsRowsAndWhitensItsText) {
  feed("\x1b[Hhello\r\nworld");
  surface_selection_begin(pane->surface, 3, 0);
  surface_selection_extend(pane->surface, 1, 1);
  PaneDrawInput in = input();
  in.opacity = 0.8f;
  std::vector<RectInstance> rects = draw(in);
  const struct { u32 row, c0, c1; } fills[] = {{0, 3, pane->surface->cols}, {1, 0, 2}};
  for (auto &f : fills) {
    SCOPED_TRACE(f.row);
    const RectInstance *r = rect_at(rects, col_x(f.c0), row_y(f.row));
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->dst_rect_px.z, col_x(f.c1));
    EXPECT_TRUE(same_rgb(r->color00, theme.selection));
    EXPECT_NEAR(r->color00.w, theme.selection.w * 0.8f, 1e-5f);
  }
  EXPECT_EQ(rect_at(rects, col_x(0), row_y(0)), nullptr) << "nothing before the anchor";
  const struct { u32 index; b32 selected; } cells[] = {{0, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 0}};
  ASSERT_EQ(glyphs_seen.size(), 10u);
  for (auto &c : cells) {   // h e l l o w o r l d, in drawing order
    SCOPED_TRACE(glyphs_seen[c.index].text);
    Vec4F32 color = glyphs_seen[c.index].color;
    EXPECT_EQ(same_rgb(color, Vec4F32{1, 1, 1, 1}) && fabsf(color.w - 0.8f) < 1e-5f, c.selected);
  }
}

TEST_F(PaneDrawTest, LinkUnderlineIsStrongWhileCtrlIsHeld) {
  feed("\x1b[Hsee https://example.org now");
  style.link = PaneLinkHover{1, pane->id, 0, 4, 23, 19};
  const struct { const char *name; u32 modifiers; b32 without_ctrl; f32 thick, alpha; } cases[] = {
    {"no modifier", 0, 0, 1, 0.85f * 0.5f},
    {"ctrl held", PaneDrawModifier_Ctrl, 0, 1.8f, 1},
    {"links open without ctrl", 0, 1, 1.8f, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    style.modifiers = c.modifiers;
    style.links_without_ctrl = c.without_ctrl;
    PaneDrawInput in = input();
    in.opacity = 0.5f;
    std::vector<RectInstance> rects = draw(in);
    const RectInstance *line = rect_at(rects, col_x(4), row_y(0) + kCh - c.thick);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->dst_rect_px.z, col_x(23));
    EXPECT_TRUE(same_rgb(line->color00, theme.cursor));
    EXPECT_NEAR(line->color00.w, c.alpha, 1e-5f);
  }
  style.link.pane_id = pane->id + 1;
  std::vector<RectInstance> rects = draw(input());
  EXPECT_EQ(rect_at(rects, col_x(4), row_y(0) + kCh - 1), nullptr) << "another pane's link";
}

// A pane that failed to start shows its card instead of its cells; a remote
// pane that lost its server keeps its screen under the reconnection banner.
TEST_F(PaneDrawTest, FailedPanesShowTheirCardLostRemotePanesTheirScreen) {
  feed("\x1b[Hlast screen");
  fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s", "no such shell");
  pane->start_state = PaneStart_Failed;
  const struct {
    const char *name;
    b32 lost, identity_changed;
    const char *server;
    b32 card, cells;
    const char *banner;
  } cases[] = {
    {"failed start", 0, 0, "", 1, 0, ""},
    {"remote lost", 1, 0, "box", 0, 1, "Connection to box lost; reconnecting\xE2\x80\xA6 (attempt 3)"},
    {"remote lost, unnamed", 1, 0, "", 0, 1, "Connection to the remote server lost; reconnecting\xE2\x80\xA6 (attempt 3)"},
    {"identity changed", 1, 1, "box", 0, 1, "The identity of box changed; not reconnecting"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    pane->remote_lost = c.lost;
    pane->remote_lost_attempts = 2;
    PaneDrawInput in = input();
    in.lost_server_name = str8_cstring(c.server);
    in.lost_identity_changed = c.identity_changed;
    draw(in);
    EXPECT_EQ(drawn_text("Terminal failed to start") != 0, c.card);
    EXPECT_EQ(drawn_text("Retry") != 0, c.card);
    if (c.card) {
      // A press lands on the button whose label it sees.
      PaneFailureButtons b = pane_failure_card_buttons(in.rect, 1);
      EXPECT_TRUE(workspace_point_in_rect(b.retry, drawn_text("Retry")->at));
      ASSERT_NE(drawn_text("Open base shell"), nullptr);
      EXPECT_TRUE(workspace_point_in_rect(b.base_shell, drawn_text("Open base shell")->at));
      EXPECT_FALSE(workspace_point_in_rect(b.retry, drawn_text("Open base shell")->at));
    }
    EXPECT_EQ(drawn_text("no such shell") != 0, c.card || !c.identity_changed) << "the error text";
    EXPECT_EQ(glyph("l") != 0, c.cells);
    if (c.banner[0]) {
      EXPECT_NE(drawn_text(c.banner), nullptr);
    }
  }
}

// The reason on the card is wrapped at the pane's edge, every word kept (a
// changed server identity's reason was cut there), a word wider than the pane
// cut between characters; the buttons stay where a press is measured.
TEST_F(PaneDrawTest, FailureReasonWrapsAtThePanesEdge) {
  pane->start_state = PaneStart_Failed;
  PaneDrawInput in = input();
  in.rect.x1 = in.rect.x0 + 300;   // 5 px a character at the card's size: 50 a line
  f32 room = in.rect.x1 - in.rect.x0;
  std::string reason;
  while (reason.size() < 140) reason += "the server's certificate differs from the pin ";
  reason += std::string((size_t)(room / 5) + 8, 'w');
  ASSERT_LT(reason.size(), sizeof(pane->error_text));
  fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s", reason.c_str());
  draw(in);
  std::string joined;
  u32 lines = 0;
  PaneFailureButtons b = pane_failure_card_buttons(in.rect, 1);
  for (const TextDraw &d : text_draws) {
    if (d.size != 10 || d.text == "Retry" || d.text == "Open base shell") continue;
    lines += 1;
    EXPECT_LE(d.at.x + text_recorder_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size())), in.rect.x1) << d.text;
    EXPECT_FALSE(workspace_point_in_rect(b.retry, d.at) || workspace_point_in_rect(b.base_shell, d.at)) << d.text;
    joined += d.text;
  }
  EXPECT_GE(lines, 4u);
  std::string unspaced;
  for (char c : reason) if (c != ' ') unspaced += c;
  std::string joined_unspaced;
  for (char c : joined) if (c != ' ') joined_unspaced += c;
  EXPECT_EQ(joined_unspaced, unspaced) << "every word is drawn";
}

// The lost banner's lines wrap at the pane's edge, every word kept (a changed
// identity's how-to was cut off in a pane 47 columns wide); a pane too short for
// all of them ends its last line with an ellipsis, within the pane.
TEST_F(PaneDrawTest, TheLostBannerWrapsAtThePanesEdge) {
  pane->remote_lost = 1;
  fmt_snprintf(pane->error_text, sizeof(pane->error_text), "%s", "the server did not answer within ten seconds");
  const std::string identity = "The identity of box changed; not reconnecting"
                               "Its certificate differs from the pin: remove it in Settings and add a new invitation";
  const struct {
    const char *name;
    b32 identity_changed;
    f32 width, height;
    u32 lines;
    b32 cut;
  } cases[] = {
    {"identity changed, a wide pane", 1, 1200, 600, 2, 0},
    {"identity changed, 47 columns", 1, 47 * kCw, 600, 3, 0},
    {"identity changed, 20 columns", 1, 20 * kCw, 600, 5, 0},
    {"identity changed, two lines high", 1, 20 * kCw, 2 * 18 + 8, 2, 1},
    {"reconnecting, 30 columns", 0, 30 * kCw, 600, 3, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    PaneDrawInput in = input();
    in.lost_server_name = str8_lit("box");
    in.lost_identity_changed = c.identity_changed;
    in.rect.x1 = in.rect.x0 + c.width;
    in.rect.y0 = in.rect.y1 - c.height;
    draw(in);
    std::string joined, last;
    u32 lines = 0;
    f32 y = -1;
    for (const TextDraw &d : text_draws) {
      if (d.size != 10 && d.size != 11) continue;
      lines += 1;
      EXPECT_LE(d.at.x + text_recorder_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size())), in.rect.x1 - 10)
          << d.text;
      EXPECT_GT(d.at.y, y) << "lines go down";
      EXPECT_GT(d.at.y, in.rect.y0);
      EXPECT_LT(d.at.y, in.rect.y1);
      y = d.at.y;
      joined += d.text;
      last = d.text;
    }
    EXPECT_EQ(lines, c.lines);
    std::string whole = c.identity_changed ? identity
                                           : "Connection to box lost; reconnecting\xE2\x80\xA6 (attempt 1)"
                                             "the server did not answer within ten seconds";
    auto unspaced = [](std::string t) {
      std::string out;
      for (char ch : t) if (ch != ' ') out += ch;
      return out;
    };
    const std::string mark = "\xE2\x80\xA6";
    b32 marked = last.size() >= mark.size() && last.compare(last.size() - mark.size(), mark.size(), mark) == 0;
    EXPECT_EQ(marked, c.cut) << last;
    if (c.cut) {
      std::string kept = unspaced(joined.substr(0, joined.size() - mark.size()));
      EXPECT_EQ(unspaced(whole).compare(0, kept.size(), kept), 0) << "the lines kept are the text's beginning";
      EXPECT_LT(kept.size(), unspaced(whole).size());
    } else {
      EXPECT_EQ(unspaced(joined), unspaced(whole)) << "every word is drawn";
    }
  }
}

// A cursor that jumps while the pane starts throws sparks over the card, not under it.
TEST_F(PaneDrawTest, SparksAreDrawnAboveTheSpawningCard) {
  pane_rename(ws, pane->id, str8_lit("pwsh"));
  pane->particles[5] = PaneParticle{400, 300, 0, 0, 3.14159265f, 0.4f, 0.5f};
  trail.drawn = 1;
  trail.particles = 1;
  trail.pane_id = pane->id;
  PaneDrawInput in = input();
  EXPECT_FALSE(in.starting);
  fake_session(pane)->starting = 1;
  in = input();
  EXPECT_TRUE(in.starting) << "the session still starts";
  in.trail_owner = 1;
  u32 drawn = 0;
  std::vector<RectInstance> rects = draw(in, &drawn);
  EXPECT_TRUE(drawn & PaneDrawn_Animated) << "the card's dot pulses";
  EXPECT_NE(drawn_text("Spawning pwsh..."), nullptr);
  s32 card = -1, spark = -1;
  for (u32 i = 0; i < rects.size(); i += 1) {
    if (same_rgb(rects[i].color00, Vec4F32{0.1f, 0.1f, 0.12f, 1})) card = (s32)i;
    if (same_rgb(rects[i].color00, theme.cursor) && rects[i].dst_rect_px.x < 400 && rects[i].dst_rect_px.z > 400) spark = (s32)i;
  }
  ASSERT_GE(card, 0);
  ASSERT_GE(spark, 0);
  EXPECT_LT(card, spark);
}

// Drawing reads its records: the same frame drawn twice gives the same
// rectangles, and neither the sparks nor the trail move.
TEST_F(PaneDrawTest, DrawingChangesNoState) {
  feed("\x1b[Hprompt> \x1b[5mx\x1b[0m");
  pane->particles[0] = PaneParticle{300, 200, 10, 5, 3.14159265f, 0.25f, 0.5f};
  trail.drawn = 1;
  trail.particles = 1;
  trail.pane_id = pane->id;
  PaneDrawInput in = input();
  in.trail_owner = 1;
  PaneParticle particles[PANE_PARTICLES];
  memcpy(particles, pane->particles, sizeof(particles));
  CursorTrail before = trail;
  std::vector<RectInstance> first = draw(in);
  std::vector<RectInstance> second = draw(in);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(RectInstance)), 0);
  EXPECT_EQ(memcmp(particles, pane->particles, sizeof(particles)), 0);
  EXPECT_EQ(memcmp(&before, &trail, sizeof(trail)), 0);
}
