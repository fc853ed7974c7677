/*
 * Checks how a glyph run turns into image rectangles. The run is built by hand from four pieces,
 * so no font or real atlas is needed, and the resulting instances are read straight from the first
 * batch chunk.
 */
#include <gtest/gtest.h>
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"

TEST(DrawGlyphRun, PiecesBecomeImagesAtRoundedPenPositions) {
  draw_frame_start_tag(0, 0);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  RenderTexture atlas = {};
  GlyphPiece pieces[4] = {};
  pieces[0].texture = &atlas;
  pieces[0].src = Rng2S16{10, 20, 17, 29};
  pieces[0].offset = Vec2S16{1, -9};
  pieces[0].advance = 7.6f;
  pieces[1].advance = 7.6f;                     // a space: no pixels, only an advance
  pieces[2].texture = 0;                        // no atlas room: skipped, still advances
  pieces[2].src = Rng2S16{0, 0, 5, 5};
  pieces[2].advance = 7.6f;
  pieces[3].texture = &atlas;
  pieces[3].src = Rng2S16{30, 20, 36, 29};
  pieces[3].offset = Vec2S16{0, -9};
  pieces[3].advance = 7.6f;
  GlyphRun run = {};
  run.pieces = pieces;
  run.piece_count = 4;
  draw_glyph_run(Vec2F32{10.3f, 100.4f}, Vec4F32{1, 1, 1, 1}, &run);
  draw_bucket_pop();

  UiBatchGroupList *groups = (UiBatchGroupList *)bucket->passes.first->params;
  ASSERT_EQ(groups->count, 1u);
  // Two of the four pieces are drawn; the space and the piece without a texture leave no instance.
  ASSERT_EQ(groups->first->batches.total_bytes, 2 * sizeof(RectInstance));
  RectInstance *inst = (RectInstance *)groups->first->batches.first->data;
  // floor(10.3 + 0 + 1 + 0.5) = 11; floor(100.4 - 9 + 0.5) = 91.
  EXPECT_EQ(inst[0].dst_rect_px.x, 11.f);
  EXPECT_EQ(inst[0].dst_rect_px.y, 91.f);
  // Width and height come from the source rectangle: 11 + (17 - 10) = 18, and 91 + (29 - 20) =
  // 100.
  EXPECT_EQ(inst[0].dst_rect_px.z, 18.f);
  EXPECT_EQ(inst[0].dst_rect_px.w, 100.f);
  EXPECT_EQ(inst[0].src_rect_px.x, 10.f);
  EXPECT_EQ(inst[0].style_params.z, 0.f);
  // Pen 22.8: floor(10.3 + 22.8 + 0.5) = 33.
  EXPECT_EQ(inst[1].dst_rect_px.x, 33.f);
  // The pen adds up unrounded advances, 3 * 7.6 = 22.8, and only the final position is rounded.
  // Advances rounded to 8 would have put this glyph at 34.
  EXPECT_EQ(inst[1].dst_rect_px.z, 39.f);
}
