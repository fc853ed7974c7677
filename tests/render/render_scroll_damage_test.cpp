// Scrolling areas: when a pane's content moves, the frame moves the pixels it kept
// and draws only what the move cannot give. Checked against a small model of the
// stage: every rectangle paints its colour over the pixels it covers (opaque, whole
// pixels), the last frame's stage is moved and the damage drawn again, and the result
// must equal the new frame painted whole.
#include <gtest/gtest.h>
#include "qor_core/draw/draw.h"
#include "qor_core/render/d3d11/render_damage.h"
#include <functional>
#include <vector>
#include <math.h>

namespace {

const s32 W = 640, H = 480;
const f32 LINE = 19;                       // a whole number of pixels, as cell heights are
const RDamageRect PANE = {20, 40, 420, 40 + 20 * 19};

// The colour of a text line: every line differs from its neighbours.
Vec4F32 line_color(s32 line) {
  return Vec4F32{(f32)((line * 37) % 255) / 255.f, (f32)((line * 91) % 255) / 255.f, 0.5f, 1};
}

// A pane showing lines from `top` on: its background, then as scrolling content a few
// "glyphs" per line (their count depends on the line), then `over` on top.
struct PaneScene {
  u64 key = 7;
  RDamageRect rect = PANE;
  s32 top = 0;                               // first line shown
  s32 changed_line = -1;                     // this line looks different
  b32 tagged = 1;
  s32 selection_line = -1;                   // a selection band over this line (moves with it)
  s32 blank_from = 1 << 20;                  // lines from here on are empty
};

void draw_pane(const PaneScene &p) {
  draw_push_clip(Vec4F32{(f32)p.rect.x0, (f32)p.rect.y0, (f32)p.rect.x1, (f32)p.rect.y1});
  draw_rect(Vec4F32{(f32)p.rect.x0, (f32)p.rect.y0, (f32)p.rect.x1, (f32)p.rect.y1}, Vec4F32{0.1f, 0.1f, 0.12f, 1}, 0, 0, 0);
  RScrollLayer layer = {p.key, p.rect.x0, p.rect.y0, p.rect.x1, p.rect.y1, (s64)p.top * (s64)LINE};
  if (p.tagged) draw_push_scroll(&layer);
  s32 rows = (s32)((p.rect.y1 - p.rect.y0) / LINE);
  for (s32 v = 0; v < rows; v += 1) {
    s32 line = p.top + v;
    f32 y = (f32)p.rect.y0 + (f32)v * LINE;
    if (line == p.selection_line) {
      draw_rect(Vec4F32{(f32)p.rect.x0, y, (f32)p.rect.x1, y + LINE}, Vec4F32{0.2f, 0.3f, 0.6f, 1}, 0, 0, 0);
    }
    s32 glyphs = line >= p.blank_from ? 0 : 3 + (line * 7) % 11;
    for (s32 g = 0; g < glyphs; g += 1) {
      f32 x = (f32)p.rect.x0 + 4 + (f32)g * 9;
      Vec4F32 c = line == p.changed_line ? Vec4F32{1, 0, 0, 1} : line_color(line);
      draw_rect(Vec4F32{x, y + 3, x + 7, y + LINE - 2}, c, 0, 0, 0);
    }
  }
  if (p.tagged) draw_pop_scroll();
  draw_pop_clip();
}

// The model stage: one colour key per pixel.
typedef std::vector<u32> Stage;

u32 color_key(Vec4F32 c) {
  return (u32)(c.x * 255.f + 0.5f) | (u32)(c.y * 255.f + 0.5f) << 8 | (u32)(c.z * 255.f + 0.5f) << 16 | 1u << 24;
}

// Paints the passes within `within` (all of them when empty), each rectangle under
// its group's clip: pixels whose centre the rectangle covers.
void paint(RenderPassList *passes, Stage &stage, const std::vector<RDamageRect> &within) {
  for (RenderPass *pass = passes->first; pass; pass = pass->next) {
    if (pass->kind != RenderPassKind_UI || !pass->params) continue;
    for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
      RScissor s = r_scissor_from_clip(g->clip, W, H);
      for (RenderBatchChunk *chunk = g->batches.first; chunk; chunk = chunk->next) {
        for (u64 at = 0; at + sizeof(RectInstance) <= chunk->used_bytes; at += sizeof(RectInstance)) {
          RectInstance inst;
          memcpy(&inst, chunk->data + at, sizeof(inst));
          RDamageRect r = {(s32)ceilf(inst.dst_rect_px.x - 0.5f), (s32)ceilf(inst.dst_rect_px.y - 0.5f),
                           (s32)ceilf(inst.dst_rect_px.z - 0.5f), (s32)ceilf(inst.dst_rect_px.w - 0.5f)};
          r = r_damage_rect_intersect(r, RDamageRect{s.x0, s.y0, s.x1, s.y1});
          u32 key = color_key(inst.color00);
          for (s32 y = max_of(r.y0, 0); y < min_of(r.y1, H); y += 1) {
            for (s32 x = max_of(r.x0, 0); x < min_of(r.x1, W); x += 1) {
              b32 in = within.empty();
              for (const RDamageRect &d : within) in = in || (x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1);
              if (in) stage[(size_t)y * W + x] = key;
            }
          }
        }
      }
    }
  }
}

// The renderer's move: the area's pixels shift by dy, in a copy (the regions overlap).
void apply_move(Stage &stage, RDamageMove m) {
  Stage before = stage;
  for (s32 y = m.rect.y0; y < m.rect.y1; y += 1) {
    s32 from = y + m.dy;
    if (from < m.rect.y0 || from >= m.rect.y1) continue;
    for (s32 x = m.rect.x0; x < m.rect.x1; x += 1) stage[(size_t)y * W + x] = before[(size_t)from * W + x];
  }
}

struct ScrollDamageTest : ::testing::Test {
  RDamageTiles tiles = {};
  Arena *scratch = 0;
  Stage stage = Stage((size_t)W * H, 0);
  void SetUp() override { scratch = arena_alloc(); }
  void TearDown() override { arena_destroy(scratch); }

  // Records one frame, collects its damage and brings the model stage up to it the
  // way the renderer does; returns the damage and leaves the whole-frame picture in `whole`.
  RDamageList frame(const std::function<void()> &scene, Stage *whole = 0) {
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    draw_rect(Vec4F32{0, 0, (f32)W, (f32)H}, Vec4F32{0.3f, 0.3f, 0.3f, 1}, 0, 0, 0);
    scene();
    draw_bucket_pop();
    RDamageGroupBounds bounds = {};
    RDamageList d = r_damage_collect(&tiles, &bucket->passes, W, H, scratch, &bounds);
    if (d.full) {
      std::fill(stage.begin(), stage.end(), 0);
      paint(&bucket->passes, stage, {});
    } else {
      for (u32 i = 0; i < d.move_count; i += 1) apply_move(stage, d.moves[i]);
      std::vector<RDamageRect> rects(d.rects, d.rects + d.count);
      if (!rects.empty()) paint(&bucket->passes, stage, rects);
    }
    if (whole) {
      *whole = Stage((size_t)W * H, 0);
      paint(&bucket->passes, *whole, {});
    }
    return d;
  }
};

u64 area_inside(RDamageList d, RDamageRect r) {
  u64 area = 0;
  for (u32 i = 0; i < d.count; i += 1) {
    RDamageRect q = r_damage_rect_intersect(d.rects[i], r);
    if (!r_damage_rect_empty(q)) area += (u64)(q.x1 - q.x0) * (u64)(q.y1 - q.y0);
  }
  return area;
}

u64 first_difference(const Stage &a, const Stage &b) {
  for (size_t i = 0; i < a.size(); i += 1) {
    if (a[i] != b[i]) return i;
  }
  return ~0ull;
}

struct ScrollCase {
  const char *name;
  std::function<void()> before, after;
  b32 moves;            // the frame moves the pane's pixels
  u64 most_area;        // damage inside the pane stays at most this (0: not checked)
};

}  // namespace

TEST_F(ScrollDamageTest, MovedPixelsAndRedrawnDamageEqualTheWholeFrame) {
  const u64 pane_w = (u64)(PANE.x1 - PANE.x0);
  const RDamageRect cursor = {PANE.x0 + 40, PANE.y0 + 5 * 19, PANE.x0 + 49, PANE.y0 + 6 * 19};
  auto pane = [](PaneScene p, std::function<void()> over = nullptr) {
    return [p, over] {
      draw_pane(p);
      if (over) over();
    };
  };
  auto cursor_over = [cursor] {
    draw_rect(Vec4F32{(f32)cursor.x0, (f32)cursor.y0, (f32)cursor.x1, (f32)cursor.y1}, Vec4F32{1, 1, 0, 1}, 0, 0, 0);
  };
  auto findbar_over = [] { draw_rect(Vec4F32{300, 44, 410, 70}, Vec4F32{0.25f, 0.25f, 0.3f, 1}, 0, 0, 0); };
  PaneScene at0, at1, at3, at40, back;
  at1.top = 1;
  at3.top = 3;
  at40.top = 40;
  back.top = 5;
  PaneScene at1_changed = at1;
  at1_changed.changed_line = 9;
  PaneScene sel0 = at0, sel3 = at3;
  sel0.selection_line = sel3.selection_line = 12;
  PaneScene second;
  second.key = 8;
  second.rect = RDamageRect{440, 40, 620, 40 + 20 * 19};
  PaneScene second1 = second;
  second1.top = 2;
  PaneScene untagged1 = at1;
  untagged1.tagged = 0;
  PaneScene blank0 = at0, blank1 = at1, blank3 = at3;
  blank0.blank_from = blank1.blank_from = blank3.blank_from = 20;
  PaneScene elsewhere = at1;
  elsewhere.rect = RDamageRect{20, 60, 420, 60 + 19 * 19};

  ScrollCase cases[] = {
    {"one new line", pane(at0), pane(at1), 1, pane_w * 3 * 16 + 2 * 32 * 16},
    {"three new lines", pane(at0), pane(at3), 1, pane_w * 5 * 16},
    {"back by five lines", pane(PaneScene{}), pane(back), 1, 0},
    {"an empty line comes in", pane(blank0), pane(blank1), 1, pane_w * 3 * 16},
    {"three empty lines come in", pane(blank0), pane(blank3), 1, pane_w * 5 * 16},
    {"a line changed as well", pane(at0), pane(at1_changed), 1, pane_w * 6 * 16},
    {"the cursor stays over moving text", pane(at0, cursor_over), pane(at1, cursor_over), 1, 0},
    {"a bar over the text stays", pane(at0, findbar_over), pane(at1, findbar_over), 1, 0},
    {"the selection moves with its line", pane(sel0), pane(sel3), 1, pane_w * 5 * 16},
    {"two panes scroll", [=] { draw_pane(at0); draw_pane(second); }, [=] { draw_pane(at1); draw_pane(second1); }, 1, 0},
    {"farther than the pane is high", pane(at0), pane(at40), 0, 0},
    {"the area is no longer followed", pane(at0), pane(untagged1), 0, 0},
    {"the area moved on the screen", pane(at0), pane(elsewhere), 0, 0},
    {"nothing moved", pane(at0, cursor_over), pane(at0, cursor_over), 0, 0},
  };
  for (ScrollCase &c : cases) {
    tiles = RDamageTiles{};
    frame(c.before);
    frame(c.before);
    Stage whole;
    RDamageList d = frame(c.after, &whole);
    EXPECT_EQ(d.move_count > 0, (bool)c.moves) << c.name << (d.full ? " (drawn whole)" : "");
    u64 at = first_difference(stage, whole);
    EXPECT_EQ(at, ~0ull) << c.name << ": pixel " << (at % W) << "," << (at / W) << " differs from the whole frame";
    if (c.most_area) {
      ASSERT_FALSE(d.full) << c.name;
      EXPECT_LE(area_inside(d, PANE), c.most_area) << c.name;
    }
    // The same frame again changes nothing and moves nothing.
    RDamageList again = frame(c.after);
    EXPECT_EQ(again.count, 0u) << c.name;
    EXPECT_EQ(again.move_count, 0u) << c.name;
  }
}

// A blur reads the pixels around it: an area under one never moves and is drawn again.
TEST_F(ScrollDamageTest, AnAreaUnderABlurIsDrawnAgainNotMoved) {
  PaneScene at0, at1;
  at1.top = 1;
  auto blurred = [](PaneScene p) {
    return [p] {
      draw_pane(p);
      draw_blur(Vec4F32{100, 100, 200, 160}, 8, 4);
    };
  };
  frame(blurred(at0));
  frame(blurred(at0));
  RDamageList d = frame(blurred(at1));
  EXPECT_EQ(d.move_count, 0u);
  EXPECT_TRUE(d.full || area_inside(d, PANE) >= (u64)(PANE.x1 - PANE.x0) * (u64)(PANE.y1 - PANE.y0));
}

// One key drawn in two places in a frame cannot be followed: no move, the area drawn again.
TEST_F(ScrollDamageTest, OneKeyInTwoPlacesIsNotMoved) {
  PaneScene at0, at1, twin;
  at1.top = 1;
  twin.rect = RDamageRect{440, 40, 620, 200};
  twin.top = 1;
  frame([=] { draw_pane(at0); });
  RDamageList d = frame([=] { draw_pane(at1); draw_pane(twin); });
  EXPECT_EQ(d.move_count, 0u);
}
