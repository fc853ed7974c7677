// Geometry of the procedural cell glyphs for representative characters.
#include <gtest/gtest.h>
#include "font/font_box_glyphs.h"
#include <math.h>
#include <vector>

struct PaintedRect {
  Vec4F32 r;
  f32 alpha;
};

struct Canvas {
  std::vector<PaintedRect> rects;
  GlyphPainter painter = {[](void *user, Vec4F32 rect, Vec4F32 color) {
                            ((Canvas *)user)->rects.push_back(PaintedRect{rect, color.w});
                          },
                          this};
  b32 draw(u32 cp, f32 x = 0, f32 y = 0, f32 w = 10, f32 h = 20) {
    return glyph_paint_box_char(&painter, cp, x, y, w, h, Vec4F32{1, 1, 1, 1});
  }
  // Coverage of whole pixels of a w x h cell at the origin (alpha over).
  std::vector<f32> coverage(s32 w, s32 h) const {
    std::vector<f32> c((size_t)w * h, 0);
    for (const PaintedRect &p : rects) {
      for (s32 y = (s32)floorf(p.r.y); y < (s32)ceilf(p.r.w); y += 1) {
        for (s32 x = (s32)floorf(p.r.x); x < (s32)ceilf(p.r.z); x += 1) {
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          f32 &v = c[(size_t)y * w + x];
          v = v + p.alpha * (1 - v);
        }
      }
    }
    return c;
  }
  bool has(f32 x0, f32 y0, f32 x1, f32 y1) const {
    for (const PaintedRect &p : rects) {
      if (p.r.x == x0 && p.r.y == y0 && p.r.z == x1 && p.r.w == y1) return true;
    }
    return false;
  }
};

TEST(BoxGlyphs, SpecsFollowTheUnicodeNames) {
  struct Case {
    u32 cp;
    BoxLineSpec spec;
  };
  const Case cases[] = {
    {0x2500, {1, 1, 0, 0, 0, 0}}, {0x2503, {0, 0, 2, 2, 0, 0}}, {0x250D, {0, 2, 0, 1, 0, 0}},
    {0x2544, {1, 2, 2, 1, 0, 0}}, {0x254E, {0, 0, 1, 1, 2, 0}}, {0x2552, {0, 3, 0, 1, 0, 0}},
    {0x256C, {3, 3, 3, 3, 0, 0}}, {0x256D, {0, 1, 0, 1, 0, 1}}, {0x257E, {2, 1, 0, 0, 0, 0}},
    {0x250B, {0, 0, 2, 2, 4, 0}},
  };
  for (const Case &c : cases) {
    BoxLineSpec s = glyph_box_line_spec(c.cp);
    EXPECT_EQ(memcmp(&s, &c.spec, sizeof(s)), 0) << std::hex << c.cp;
  }
}

TEST(BoxGlyphs, LightLinesMeetTheCellEdgesOnTheCentreLine) {
  Canvas c;
  ASSERT_TRUE(c.draw(0x2500));
  // t = 1, stroke origin (4, 9): left arm to gx + 1, right arm from gx.
  EXPECT_TRUE(c.has(0, 9, 5, 10));
  EXPECT_TRUE(c.has(4, 9, 10, 10));
  EXPECT_EQ(c.rects.size(), 2u);
  Canvas v;
  v.draw(0x2503);   // heavy vertical: two pixels wide
  EXPECT_TRUE(v.has(4, 0, 6, 11));
  EXPECT_TRUE(v.has(4, 9, 6, 20));
}

TEST(BoxGlyphs, DoubleLinesAndDoubleCorners) {
  Canvas cross;
  cross.draw(0x256C);
  EXPECT_EQ(cross.rects.size(), 8u);   // two strokes per arm
  Canvas corner;
  corner.draw(0x2554);                 // double down and right: the corner rule
  EXPECT_EQ(corner.rects.size(), 4u);
  EXPECT_TRUE(corner.has(3, 8, 10, 9));    // outer horizontal
  EXPECT_TRUE(corner.has(3, 8, 4, 20));    // outer vertical
  EXPECT_TRUE(corner.has(5, 10, 10, 11));  // inner horizontal
  EXPECT_TRUE(corner.has(5, 10, 6, 20));   // inner vertical
}

TEST(BoxGlyphs, ArcAtTenByTwenty) {
  Canvas c;
  ASSERT_TRUE(c.draw(0x256D));
  // Radius max(1, min(4.5, 5)) = 4.5 from the centre line (4.5, 9.5): the arms run
  // from the arc's ends to the right and bottom edges.
  EXPECT_TRUE(c.has(9, 9, 10, 10));
  EXPECT_TRUE(c.has(4, 14, 5, 20));
  std::vector<f32> cov = c.coverage(10, 20);
  EXPECT_GT(cov[13 * 10 + 4], 0.4f);   // the arc reaches down to the vertical arm
  EXPECT_GT(cov[9 * 10 + 8], 0.4f);    // and across to the horizontal arm
  EXPECT_EQ(cov[0], 0.0f);             // nothing in the far corner
  EXPECT_EQ(cov[19 * 10 + 9], 0.0f);
}

TEST(BoxGlyphs, DashesSplitTheLine) {
  Canvas c;
  c.draw(0x2504);   // light triple dash horizontal
  EXPECT_EQ(c.rects.size(), 3u);
  std::vector<f32> cov = c.coverage(10, 20);
  // Dashes at 0.4..2.9, 3.7..6.3 and 7.1..9.6, floored: gaps at columns 2, 6 and 9.
  const f32 want[10] = {1, 1, 0, 1, 1, 1, 0, 1, 1, 0};
  for (int x = 0; x < 10; x += 1) EXPECT_EQ(cov[9 * 10 + x], want[x]) << x;
}

TEST(BlockGlyphs, BlocksShadesAndQuadrants) {
  struct Case {
    u32 cp;
    Vec4F32 rect;
    f32 alpha;
  };
  const Case cases[] = {
    {0x2580, {0, 0, 10, 10}, 1},    {0x2581, {0, 17.5f, 10, 20}, 1}, {0x2584, {0, 10, 10, 20}, 1},
    {0x2588, {0, 0, 10, 20}, 1},    {0x2589, {0, 0, 8.75f, 20}, 1},  {0x258C, {0, 0, 5, 20}, 1},
    {0x2590, {5, 0, 10, 20}, 1},    {0x2591, {0, 0, 10, 20}, 0.25f}, {0x2592, {0, 0, 10, 20}, 0.5f},
    {0x2593, {0, 0, 10, 20}, 0.75f}, {0x2594, {0, 0, 10, 2}, 1},     {0x2595, {8, 0, 10, 20}, 1},
    {0x2596, {0, 10, 5, 20}, 1},
  };
  for (const Case &k : cases) {
    Canvas c;
    ASSERT_TRUE(c.draw(k.cp)) << std::hex << k.cp;
    ASSERT_EQ(c.rects.size(), 1u) << std::hex << k.cp;
    EXPECT_EQ(memcmp(&c.rects[0].r, &k.rect, sizeof(Vec4F32)), 0) << std::hex << k.cp;
    EXPECT_FLOAT_EQ(c.rects[0].alpha, k.alpha) << std::hex << k.cp;
  }
  Canvas q;
  q.draw(0x259E);   // upper right and lower left
  ASSERT_EQ(q.rects.size(), 2u);
  EXPECT_TRUE(q.has(5, 0, 10, 10));
  EXPECT_TRUE(q.has(0, 10, 5, 20));
}

TEST(PowerlineGlyphs, SolidTrianglePointsRight) {
  Canvas c;
  ASSERT_TRUE(c.draw(0xE0B0));
  std::vector<f32> cov = c.coverage(10, 20);
  f32 total = 0;
  for (f32 v : cov) total += v;
  EXPECT_NEAR(total, 100.0f, 3.0f);            // half of the cell
  EXPECT_EQ(cov[10 * 10 + 8], 1.0f);          // the tip at the middle row reaches right
  EXPECT_EQ(cov[0 * 10 + 5], 0.0f);           // the top row is narrow
  for (int x = 0; x < 10; x += 1) EXPECT_FLOAT_EQ(cov[2 * 10 + x], cov[17 * 10 + x]) << x;   // symmetric
  Canvas left;
  left.draw(0xE0B2);
  std::vector<f32> lc = left.coverage(10, 20);
  for (int x = 0; x < 10; x += 1) EXPECT_FLOAT_EQ(lc[10 * 10 + x], cov[10 * 10 + 9 - x]) << x;   // mirrored
}

TEST(PowerlineGlyphs, HalfDiscsAndOutlines) {
  Canvas disc;
  disc.draw(0xE0B4);
  std::vector<f32> cov = disc.coverage(10, 20);
  f32 total = 0;
  for (f32 v : cov) total += v;
  EXPECT_NEAR(total, 3.14159f * 10 * 10 / 2, 6.0f);   // half an ellipse of radii 10 and 10
  Canvas ring;
  ring.draw(0xE0B5);
  std::vector<f32> rc = ring.coverage(10, 20);
  EXPECT_EQ(rc[10 * 10 + 2], 0.0f);   // hollow inside
  EXPECT_GT(rc[10 * 10 + 9], 0.3f);   // the outline touches the right edge at mid-height
}

TEST(ProceduralGlyphs, EverythingStaysInItsCellAndOthersAreNotProcedural) {
  for (u32 cp = 0x2500; cp <= 0x259F; cp += 1) {
    Canvas c;
    ASSERT_TRUE(c.draw(cp, 100, 40, 9, 19)) << std::hex << cp;
    EXPECT_FALSE(c.rects.empty()) << std::hex << cp;
    b32 segments = (cp >= 0x256D && cp <= 0x2573);
    f32 m = segments ? 1.5f : 0;   // anti-aliased segments may touch a pixel beyond
    for (const PaintedRect &p : c.rects) {
      ASSERT_GE(p.r.x, 100 - m) << std::hex << cp;
      ASSERT_GE(p.r.y, 40 - m) << std::hex << cp;
      ASSERT_LE(p.r.z, 109 + m) << std::hex << cp;
      ASSERT_LE(p.r.w, 59 + m) << std::hex << cp;
    }
  }
  for (u32 cp = 0xE0B0; cp <= 0xE0BF; cp += 1) {
    Canvas c;
    EXPECT_TRUE(c.draw(cp)) << std::hex << cp;
  }
  const u32 others[] = {'A', 0x24FF, 0x25A0, 0xE0AF, 0xE0C0, 0x1F600};
  for (u32 cp : others) {
    Canvas c;
    EXPECT_FALSE(c.draw(cp)) << std::hex << cp;
    EXPECT_TRUE(c.rects.empty());
  }
}

TEST(ProceduralGlyphs, TinySegmentDrawsNothing) {
  Canvas c;
  glyph_paint_aa_segment(&c.painter, Vec2F32{3, 3}, Vec2F32{3.001f, 3}, 1, Vec4F32{1, 1, 1, 1});
  EXPECT_TRUE(c.rects.empty());
}
