// The replacement box: which characters rightly draw nothing, when an empty glyph
// bitmap turns into the box, and the box's shape at every size.
#include <gtest/gtest.h>
#include "qor_core/font_cache/font_cache.h"
#include <math.h>

TEST(ReplacementBox, BlankCharactersAreToldFromEverythingElse) {
  struct Case {
    u32 cp;
    b32 blank;
  };
  const Case cases[] = {
    {' ', 1},      {0x00, 1},    {0x1F, 1},     {0x7F, 1},     {0x9F, 1},      {0xA0, 1},     {0xAD, 1},
    {0x200B, 1},   {0x200D, 1},  {0x200F, 1},   {0x202F, 1},   {0x2060, 1},    {0x2800, 1},   {0x3000, 1},
    {0xFE0F, 1},   {0xFEFF, 1},  {0xE0001, 1},  {0xE01EF, 1},  {0x115F, 1},
    // Neighbours of the blank ranges and characters that must show.
    {'!', 0},      {0x7E, 0},    {0xA1, 0},     {0x1FFF, 0},   {0x2010, 0},    {0x2030, 0},   {0x2801, 0},
    {0x2500, 0},   {0x2705, 0},  {0x1F680, 0},  {0x6F22, 0},   {0xFFFD, 0},    {0xE0B0, 0},   {0xF0001, 0},
    {0xFFFFFFFF, 0},   // an ill-formed byte
  };
  for (const Case &c : cases) EXPECT_EQ(fc_codepoint_is_blank(c.cp), c.blank) << std::hex << c.cp;
}

TEST(ReplacementBox, OnlyAnEmptyBitmapOfVisibleTextReadableSizeGetsIt) {
  GlyphRaster empty = {};
  GlyphRaster inked = {};
  inked.width = 8;
  inked.height = 12;
  GlyphRaster flat = {};
  flat.width = 8;               // a width without a height is no bitmap either
  struct Case {
    const char *what;
    const char *text;
    f32 size_pt;
    const GlyphRaster *raster;
    b32 box;
  };
  const Case cases[] = {
    {"emoji drawn as nothing", "\xE2\x9C\x85", 13, &empty, 1},
    {"emoji with a presentation selector", "\xE2\x9C\x85\xEF\xB8\x8F", 13, &empty, 1},
    {"rocket outside the BMP", "\xF0\x9F\x9A\x80", 13, &empty, 1},
    {"a broken byte", "\xFF", 13, &empty, 1},
    {"a cell of several characters, one visible", "\xE2\x80\x8D\xE2\x9C\x85", 13, &empty, 1},
    {"no height", "A", 13, &flat, 1},
    {"space", " ", 13, &empty, 0},
    {"zero width joiner alone", "\xE2\x80\x8D", 13, &empty, 0},
    {"braille blank", "\xE2\xA0\x80", 13, &empty, 0},
    {"nothing at all", "", 13, &empty, 0},
    {"a glyph with ink", "A", 13, &inked, 0},
    {"too small to read (thumbnails)", "A", 4, &empty, 0},
    {"the smallest readable size", "A", (f32)FC_REPLACEMENT_MIN_PX / 1.3333334f + 0.01f, &empty, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fc_raster_needs_box(str8_cstring(c.text), c.size_pt, c.raster), c.box) << c.what;
  }
}

TEST(ReplacementBox, AHollowRectangleOnTheBaselineInsideItsAdvance) {
  Arena *arena = arena_alloc();
  const f32 sizes[] = {4.5f, 6, 9, 10, 13, 16, 24, 48, 96};
  const f32 advances[] = {0, 10, 21.6f};
  for (f32 size : sizes) {
    for (f32 advance : advances) {
      SCOPED_TRACE(testing::Message() << size << " pt, advance " << advance);
      GlyphRaster r = fc_replacement_box(arena, size, advance);
      ASSERT_GT(r.width, 4);
      ASSERT_GT(r.height, 5);
      auto alpha = [&](s32 x, s32 y) { return r.pixels[((u64)y * r.width + x) * 4 + 3]; };
      // A pixel of margin, then the ink box.
      EXPECT_EQ(r.ink_x0, 1);
      EXPECT_EQ(r.ink_y0, 1);
      EXPECT_EQ(r.ink_x1, r.width - 2);
      EXPECT_EQ(r.ink_y1, r.height - 2);
      for (s32 x = 0; x < r.width; x += 1) {
        EXPECT_EQ(alpha(x, 0), 0);
        EXPECT_EQ(alpha(x, r.height - 1), 0);
      }
      for (s32 y = 0; y < r.height; y += 1) {
        EXPECT_EQ(alpha(0, y), 0);
        EXPECT_EQ(alpha(r.width - 1, y), 0);
      }
      // Its four edges are solid, its middle is open.
      for (s32 x = r.ink_x0; x <= r.ink_x1; x += 1) {
        EXPECT_EQ(alpha(x, r.ink_y0), 255);
        EXPECT_EQ(alpha(x, r.ink_y1), 255);
      }
      for (s32 y = r.ink_y0; y <= r.ink_y1; y += 1) {
        EXPECT_EQ(alpha(r.ink_x0, y), 255);
        EXPECT_EQ(alpha(r.ink_x1, y), 255);
      }
      EXPECT_EQ(alpha(r.width / 2, r.height / 2), 0);
      // It stands on the baseline: its last row is the one just above it.
      EXPECT_EQ(r.origin_y + r.ink_y1, -1);
      // Within its advance, which is never narrower than the font's own.
      EXPECT_GE(r.advance, roundf(advance));
      EXPECT_GE(r.origin_x + r.ink_x0, 1);
      EXPECT_LE(r.origin_x + r.ink_x1, r.advance - 1);
      EXPECT_EQ(r.advance, floorf(r.advance));
    }
  }
  arena_destroy(arena);
}
