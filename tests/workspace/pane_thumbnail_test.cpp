// Pane thumbnails: the grid size and its caps, the fit and centring transform,
// which cells paint a background and how glyphs are coloured, and the preview
// cells of a pane without a terminal. Glyphs are read from a recording painter,
// rectangles and the transform from the recorded draw bucket.
#include "workspace_fake_host.h"
#include "workspace/pane_thumbnail.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include <math.h>
#include <vector>

struct GlyphDraw {
  u32 codepoint;
  Vec4F32 rect;
  Vec4F32 color;
  b32 next_blank;
};
static std::vector<GlyphDraw> glyph_draws;
static std::vector<u32> box_draws;

static b32 rec_box(u32 cp, f32, f32, f32, f32, Vec4F32) {
  if (cp < 0x2500 || cp > 0x257F) return 0;
  box_draws.push_back(cp);
  return 1;
}
static void rec_glyph(const PaneGridCell *cell, Vec4F32 rect, Vec4F32 color, b32 next_blank) {
  glyph_draws.push_back(GlyphDraw{cell->codepoint, rect, color, next_blank});
}

// A hand-made grid the host reports for every surface.
static std::vector<PaneGridCell> grid_cells;
static u32 grid_cols, grid_rows;
static s32 grid_cursor_y;
static b32 fake_grid(TerminalSurface *, PaneGridView *out) {
  out->cells = grid_cells.data();
  out->cols = grid_cols;
  out->rows = grid_rows;
  out->stride = grid_cols;
  out->cursor_y = grid_cursor_y;
  return 1;
}

static PaneGridCell blank_cell(void) {
  PaneGridCell c = {};
  c.codepoint = 32;
  for (u32 i = 0; i < 4; i += 1) c.fg[i] = 1;
  c.bg[3] = 1;
  return c;
}

struct GroupSeen {
  Mat3x3F32 xform;
  Vec4F32 clip;
  std::vector<RectInstance> rects;
};

// The UI groups of a bucket with their rectangles.
static std::vector<GroupSeen> bucket_groups(DrawBucket *bucket) {
  std::vector<GroupSeen> out;
  for (RenderPass *pass = bucket->passes.first; pass; pass = pass->next) {
    if (pass->kind != RenderPassKind_UI) continue;
    for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
      GroupSeen seen = {g->xform, g->clip, {}};
      for (RenderBatchChunk *c = g->batches.first; c; c = c->next) {
        for (u64 at = 0; at + sizeof(RectInstance) <= c->used_bytes; at += sizeof(RectInstance)) {
          RectInstance r;
          memcpy(&r, c->data + at, sizeof(r));
          seen.rects.push_back(r);
        }
      }
      out.push_back(seen);
    }
  }
  return out;
}

struct ThumbnailTest : WorkspaceFixture {
  DrawBucket *bucket = 0;
  Theme theme = {};
  b32 (*saved_grid)(TerminalSurface *, PaneGridView *) = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    theme_init_gruvbox_dark(&theme);
    PaneCellPainter painter = {9, 18, theme.bg, rec_box, rec_glyph};
    pane_cell_painter_install(&painter);
    glyph_draws.clear();
    box_draws.clear();
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    saved_grid = workspace_host()->surface_grid;
  }
  void TearDown() override {
    workspace_host()->surface_grid = saved_grid;
    draw_bucket_pop();
    pane_cell_painter_install(0);
    WorkspaceFixture::TearDown();
  }
  void use_grid(u32 cols, u32 rows) {
    grid_cursor_y = 0;
    grid_cols = cols;
    grid_rows = rows;
    grid_cells.assign((size_t)cols * rows, blank_cell());
    workspace_host()->surface_grid = fake_grid;
  }
  PaneGridCell &cell(u32 col, u32 row) { return grid_cells[(size_t)row * grid_cols + col]; }
  Pane *pane(void) { return workspace_find_pane(ws, first_pane()); }
};

TEST_F(ThumbnailTest, GridIsCappedFittedAndCentred) {
  const struct {
    const char *name;
    u32 cols, rows;
    b32 text;             // every cell holds a glyph, else the screen is blank (no preview is taken)
    RectF32 rect;
    u32 drawn_cols, drawn_rows;
    f32 k, ox, oy;
  } cases[] = {
    // 720 x 432 grid pixels: the width decides, the height is centred.
    {"80x24 in 400x300", 80, 24, 1, {10, 20, 410, 320}, 80, 24, 400.f / 720, 10, 20 + (300 - 432 * (400.f / 720)) / 2},
    // The height decides, the width is centred.
    {"80x24 in 1000x216", 80, 24, 1, {0, 0, 1000, 216}, 80, 24, 0.5f, (1000 - 360) / 2.f, 0},
    {"300 columns draw 256", 300, 40, 1, {0, 0, 1152, 720}, 256, 40, 0.5f, 0, (720 - 360) / 2.f},
    {"300 blank columns draw 256", 300, 40, 0, {0, 0, 1152, 720}, 256, 40, 0.5f, 0, (720 - 360) / 2.f},
    {"200 rows draw 128", 20, 200, 1, {0, 0, 180, 2304}, 20, 128, 1, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Pane *p = pane();
    use_grid(c.cols, c.rows);
    for (u32 r = 0; r < c.rows; r += 1) {
      for (u32 col = 0; col < c.cols; col += 1) cell(col, r).codepoint = c.text ? 'x' : 32;
    }
    glyph_draws.clear();
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    pane_draw_thumbnail(c.rect, p, 1);
    ASSERT_EQ(glyph_draws.size(), c.text ? (size_t)c.drawn_cols * c.drawn_rows : 0u);
    if (c.text) {
      f32 right = 0, bottom = 0;
      for (auto &g : glyph_draws) {
        right = fmaxf(right, g.rect.z);
        bottom = fmaxf(bottom, g.rect.w);
      }
      EXPECT_FLOAT_EQ(right, 9.f * c.drawn_cols);
      EXPECT_FLOAT_EQ(bottom, 18.f * c.drawn_rows);
    }
    std::vector<GroupSeen> groups = bucket_groups(bucket);
    ASSERT_FALSE(groups.empty());
    // The first rectangle is the background over the whole drawn grid.
    RectInstance fill = groups[0].rects.at(0);
    EXPECT_FLOAT_EQ(fill.dst_rect_px.z, 9.f * c.drawn_cols);
    EXPECT_FLOAT_EQ(fill.dst_rect_px.w, 18.f * c.drawn_rows);
    for (auto &g : groups) {
      EXPECT_NEAR(g.xform.m[0], c.k, 1e-5f);
      EXPECT_NEAR(g.xform.m[4], c.k, 1e-5f);
      EXPECT_NEAR(g.xform.m[6], c.ox, 1e-3f);
      EXPECT_NEAR(g.xform.m[7], c.oy, 1e-3f);
      // Clipped to the rectangle.
      EXPECT_GE(g.clip.x, c.rect.x0 - 1e-3f);
      EXPECT_LE(g.clip.z, c.rect.x1 + 1e-3f);
      EXPECT_LE(g.clip.w, c.rect.y1 + 1e-3f);
    }
  }
}

// A readable thumbnail keeps its cells at least the asked height; what does not
// fit is cut: columns on the right, rows above the window ending at the cursor
// or at a lower row with text. Cells 9 x 18; row r of text holds 'A' + r.
TEST_F(ThumbnailTest, ReadableSizeCutsColumnsAndKeepsTheLastRows) {
  const f32 kr = 12.f / 18;   // 12-pixel cells
  const struct {
    const char *name;
    u32 cols, rows, text_rows;  // rows 0 .. text_rows - 1 hold text
    s32 cursor_y;
    RectF32 rect;
    f32 min_h;
    u32 drawn_cols, first_row, drawn_rows;
    f32 k, ox, oy;
  } cases[] = {
    // Fitting already gives cells above 12 px: the fitted, centred view.
    {"fits readable", 20, 5, 5, 4, {0, 0, 376, 184}, 12, 20, 0, 5, 184.f / 90, (376 - 180 * 184.f / 90) / 2, 0},
    // 0 asks for the fitted view whatever its size.
    {"0 is fitted", 80, 24, 24, 23, {0, 0, 376, 184}, 0, 80, 0, 24, 184.f / 432, (376 - 720 * 184.f / 432) / 2, 0},
    // 63 columns (the 63rd partly shown), 15 whole rows and a partly shown one from the top:
    // the prompt near the top stays in view.
    {"cursor near the top", 80, 24, 4, 3, {10, 20, 386, 204}, 12, 63, 0, 16, kr, 10, 20},
    // The cursor far down: the 15 rows ending at it.
    {"cursor far down", 80, 24, 21, 20, {10, 20, 386, 204}, 12, 63, 6, 16, kr, 10, 20},
    // Text below the cursor (a status line) is the anchor; the last row is not followed by a partial one.
    {"text below the cursor", 80, 24, 24, 5, {0, 0, 376, 184}, 12, 63, 9, 15, kr, 0, 0},
    // Narrow enough grids keep their columns, centred; only rows are cut.
    {"rows cut, columns centred", 40, 24, 24, 23, {0, 0, 376, 184}, 12, 40, 9, 15, kr, (376 - 360 * kr) / 2, 0},
    // Never drawn larger than the pane's own cells for readability.
    {"at most the cell size", 80, 24, 24, 23, {0, 0, 376, 184}, 30, 42, 14, 10, 1, 0, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Pane *p = pane();
    use_grid(c.cols, c.rows);
    grid_cursor_y = c.cursor_y;
    for (u32 r = 0; r < c.text_rows; r += 1) {
      for (u32 col = 0; col < c.cols; col += 1) cell(col, r).codepoint = 'A' + r;
    }
    glyph_draws.clear();
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    pane_draw_thumbnail_readable(c.rect, p, 1, c.min_h);
    u32 text_end = c.first_row + c.drawn_rows < c.text_rows ? c.first_row + c.drawn_rows : c.text_rows;
    ASSERT_EQ(glyph_draws.size(), (size_t)c.drawn_cols * (text_end - c.first_row));
    // Row by row from the first kept one, at the top of the grid pixels.
    for (auto &g : glyph_draws) {
      u32 row = g.codepoint - 'A';
      ASSERT_GE(row, c.first_row);
      EXPECT_FLOAT_EQ(g.rect.y, 18.f * (row - c.first_row));
      EXPECT_LT(g.rect.x, 9.f * c.drawn_cols);
    }
    std::vector<GroupSeen> groups = bucket_groups(bucket);
    ASSERT_FALSE(groups.empty());
    RectInstance fill = groups[0].rects.at(0);
    EXPECT_FLOAT_EQ(fill.dst_rect_px.z, 9.f * c.drawn_cols);
    EXPECT_FLOAT_EQ(fill.dst_rect_px.w, 18.f * c.drawn_rows);
    for (auto &g : groups) {
      EXPECT_NEAR(g.xform.m[0], c.k, 1e-5f);
      EXPECT_NEAR(g.xform.m[4], c.k, 1e-5f);
      EXPECT_NEAR(g.xform.m[6], c.ox, 1e-3f);
      EXPECT_NEAR(g.xform.m[7], c.oy, 1e-3f);
      EXPECT_GE(g.clip.x, c.rect.x0 - 1e-3f);
      EXPECT_LE(g.clip.z, c.rect.x1 + 1e-3f);
      EXPECT_LE(g.clip.w, c.rect.y1 + 1e-3f);
    }
  }
}

// Preview cells of a pane without a terminal have no cursor: the lowest row with text is kept.
TEST_F(ThumbnailTest, ReadablePreviewKeepsTheLastTextRow) {
  static PaneGridCell preview[256 * 40];
  for (auto &c : preview) c = blank_cell();
  for (u32 col = 0; col < 5; col += 1) preview[256 * 30 + col].codepoint = 'z';
  Pane *q = pane();
  ASSERT_TRUE(q);
  surface_destroy(q->surface);
  q->surface = 0;
  q->preview_cells = preview;
  q->preview_cols = 80;
  q->preview_rows = 40;
  q->preview_captured = 1;
  pane_draw_thumbnail_readable(RectF32{0, 0, 376, 184}, q, 1, 12);
  ASSERT_EQ(glyph_draws.size(), 5u);
  // 15 whole rows end at row 30: it is the last whole one, 14 rows down.
  EXPECT_FLOAT_EQ(glyph_draws[0].rect.y, 18.f * 14);
  q->preview_cells = 0;
  q->preview_captured = 0;
}

// A screen taken from a terminal is the pane's own copy: it is read with the
// preview's stride after the terminal's grid has gone (a grid of any stride).
TEST_F(ThumbnailTest, ACapturedScreenOutlivesTheTerminalsGrid) {
  Pane *q = pane();
  ASSERT_TRUE(q && q->surface);
  use_grid(80, 24);
  for (u32 col = 0; col < 3; col += 1) cell(col, 20).codepoint = 'k';
  pane_draw_thumbnail(RectF32{0, 0, 376, 184}, q, 1);
  ASSERT_EQ(glyph_draws.size(), 3u);
  ASSERT_EQ(q->preview_captured, 1u);
  // The terminal's grid is replaced by a blank one elsewhere, the old one freed.
  {
    std::vector<PaneGridCell> fresh((size_t)80 * 24, blank_cell());
    grid_cells.swap(fresh);
  }
  glyph_draws.clear();
  pane_draw_thumbnail(RectF32{0, 0, 376, 184}, q, 1);
  EXPECT_EQ(glyph_draws.size(), 0u) << "the terminal's own blank screen";
  // No terminal left: the captured screen, row 20 where it was.
  surface_destroy(q->surface);
  q->surface = 0;
  std::vector<PaneGridCell>().swap(grid_cells);
  glyph_draws.clear();
  pane_draw_thumbnail(RectF32{0, 0, 376, 184}, q, 1);
  ASSERT_EQ(glyph_draws.size(), 3u);
  EXPECT_EQ(glyph_draws[0].codepoint, (u32)'k');
  EXPECT_FLOAT_EQ(glyph_draws[0].rect.y, 18.f * 20);
}

// A restored pane whose terminal is still blank shows the screen saved with
// the session; once the terminal shows text, the terminal wins.
TEST_F(ThumbnailTest, BlankTerminalShowsTheSavedScreen) {
  static PaneGridCell saved[256 * 24];
  for (auto &c : saved) c = blank_cell();
  for (u32 col = 0; col < 4; col += 1) saved[256 * 2 + col].codepoint = 's';
  Pane *q = pane();
  ASSERT_TRUE(q && q->surface);
  use_grid(80, 24);
  q->preview_cells = saved;
  q->preview_cols = 80;
  q->preview_rows = 24;
  q->preview_captured = 1;
  pane_draw_thumbnail(RectF32{0, 0, 376, 184}, q, 1);
  EXPECT_EQ(glyph_draws.size(), 4u) << "the saved screen, not the blank terminal";
  glyph_draws.clear();
  cell(0, 0).codepoint = 'L';
  pane_draw_thumbnail(RectF32{0, 0, 376, 184}, q, 1);
  EXPECT_EQ(glyph_draws.size(), 1u) << "the terminal once it shows text";
  q->preview_cells = 0;
  q->preview_captured = 0;
}

TEST_F(ThumbnailTest, CellBackgroundsAndGlyphColours) {
  Pane *p = pane();
  Vec4F32 def = p->surface->default_bg;
  use_grid(8, 1);
  const f32 red[4] = {0.8f, 0.1f, 0.1f, 1}, blue[4] = {0.1f, 0.2f, 0.9f, 1};
  auto set = [](f32 dst[4], const f32 src[4]) {
    for (u32 i = 0; i < 4; i += 1) dst[i] = src[i];
  };
  // 0: explicit red background, glyph 'a' in its foreground.
  set(cell(0, 0).bg, red);
  cell(0, 0).flags = 0x80;
  cell(0, 0).codepoint = 'a';
  // 1: explicit background equal to the surface's default: no rectangle.
  const f32 d[4] = {def.x, def.y, def.z, 1};
  set(cell(1, 0).bg, d);
  cell(1, 0).flags = 0x80;
  // 2: a colour without the explicit flag: no rectangle.
  set(cell(2, 0).bg, blue);
  // 3: inverse: background from the foreground (blue), glyph in the background colour (red), always painted.
  set(cell(3, 0).fg, blue);
  set(cell(3, 0).bg, red);
  cell(3, 0).flags = 0x80 | 0x20;
  cell(3, 0).codepoint = 'b';
  // 4-5: a wide cell with a red background over two cells, its tail draws nothing.
  set(cell(4, 0).bg, red);
  cell(4, 0).flags = 0x80 | 0x100;
  cell(4, 0).codepoint = 0x6F22;
  cell(5, 0).flags = GridCell_SpacerTail;
  cell(5, 0).codepoint = 'z';
  // 6: faint glyph; 7: a box-drawing character through the procedural path.
  cell(6, 0).flags = 0x2;
  cell(6, 0).codepoint = 'c';
  cell(7, 0).codepoint = 0x2500;
  pane_draw_thumbnail(RectF32{0, 0, 72, 18}, p, 0.5f);

  std::vector<GroupSeen> groups = bucket_groups(bucket);
  std::vector<RectInstance> rects;
  for (auto &g : groups) rects.insert(rects.end(), g.rects.begin(), g.rects.end());
  // The default-background fill, then red (cell 0), blue (cell 3) and red over two cells (4-5).
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_NEAR(rects[0].color00.x, def.x, 1e-6f);
  EXPECT_NEAR(rects[0].color00.w, def.w * 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(rects[1].dst_rect_px.x, 0);
  EXPECT_NEAR(rects[1].color00.x, red[0], 1e-6f);
  EXPECT_NEAR(rects[1].color00.w, 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(rects[2].dst_rect_px.x, 27);
  EXPECT_NEAR(rects[2].color00.z, blue[2], 1e-6f);
  EXPECT_FLOAT_EQ(rects[3].dst_rect_px.x, 36);
  EXPECT_FLOAT_EQ(rects[3].dst_rect_px.z, 54);

  ASSERT_EQ(glyph_draws.size(), 4u);
  EXPECT_EQ(glyph_draws[0].codepoint, (u32)'a');
  EXPECT_NEAR(glyph_draws[0].color.w, 0.5f, 1e-6f);
  EXPECT_TRUE(glyph_draws[0].next_blank);
  EXPECT_EQ(glyph_draws[1].codepoint, (u32)'b');
  EXPECT_NEAR(glyph_draws[1].color.x, red[0], 1e-6f);
  EXPECT_EQ(glyph_draws[2].codepoint, 0x6F22u);
  EXPECT_FLOAT_EQ(glyph_draws[2].rect.z - glyph_draws[2].rect.x, 18);
  EXPECT_FALSE(glyph_draws[2].next_blank);
  EXPECT_EQ(glyph_draws[3].codepoint, (u32)'c');
  EXPECT_NEAR(glyph_draws[3].color.w, 0.55f * 0.5f, 1e-6f);
  ASSERT_EQ(box_draws.size(), 1u);
  EXPECT_EQ(box_draws[0], 0x2500u);
}

TEST_F(ThumbnailTest, LiveSurfaceAndPreviewCells) {
  // A live terminal: its printed text.
  Pane *p = pane();
  fake_feed(p, "hi");
  pane_draw_thumbnail(RectF32{0, 0, 200, 100}, p, 1);
  ASSERT_GE(glyph_draws.size(), 2u);
  EXPECT_EQ(glyph_draws[0].codepoint, (u32)'h');
  EXPECT_EQ(glyph_draws[1].codepoint, (u32)'i');
  EXPECT_FLOAT_EQ(glyph_draws[1].rect.x, 9);

  // Without a terminal: the preview cells (row stride 256), on the theme's background.
  static PaneGridCell preview[256 * 3];
  for (auto &c : preview) c = blank_cell();
  preview[256 * 2 + 1].codepoint = 'q';
  Pane *q = workspace_find_pane(ws, workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty()));
  ASSERT_TRUE(q);
  surface_destroy(q->surface);
  q->surface = 0;
  q->preview_cells = preview;
  q->preview_cols = 10;
  q->preview_rows = 3;
  q->preview_captured = 1;
  glyph_draws.clear();
  draw_bucket_pop();
  bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  pane_draw_thumbnail(RectF32{0, 0, 90, 54}, q, 1);
  ASSERT_EQ(glyph_draws.size(), 1u);
  EXPECT_EQ(glyph_draws[0].codepoint, (u32)'q');
  EXPECT_FLOAT_EQ(glyph_draws[0].rect.x, 9);
  EXPECT_FLOAT_EQ(glyph_draws[0].rect.y, 36);
  std::vector<GroupSeen> groups = bucket_groups(bucket);
  ASSERT_FALSE(groups.empty());
  EXPECT_NEAR(groups[0].rects.at(0).color00.x, theme.bg.x, 1e-6f);

  // Neither a terminal nor a preview, or an empty rectangle: nothing at all.
  q->preview_cells = 0;
  q->preview_captured = 0;
  glyph_draws.clear();
  draw_bucket_pop();
  bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  pane_draw_thumbnail(RectF32{0, 0, 90, 54}, q, 1);
  pane_draw_thumbnail(RectF32{0, 0, 0, 54}, p, 1);
  pane_draw_thumbnail(RectF32{0, 0, 90, 54}, 0, 1);
  EXPECT_TRUE(glyph_draws.empty());
  EXPECT_TRUE(bucket_groups(bucket).empty());
}
