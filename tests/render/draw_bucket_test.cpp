/*
 * Checks what the draw calls record in a bucket, without a device or a window. The fixture starts
 * a frame and makes one bucket current; draw calls then append to the bucket's passes, and the
 * tests read the passes, batch groups and instances back. Much of it is about when a new batch
 * group or pass begins: after a change of texture or a stack push or pop, and around blurs. The
 * last test covers the frame start itself.
 */
#include <gtest/gtest.h>
#include "qor_core/draw/draw.h"

// Valid only for UI passes; the params of a blur pass are a BlurParams.
static UiBatchGroupList *ui_groups(RenderPass *pass) { return (UiBatchGroupList *)pass->params; }

// Each test starts with a frame start, which rewinds the shared draw arena, so no bucket or
// instance pointer may be kept from one test to the next.
struct DrawBucketTest : ::testing::Test {
  DrawBucket *bucket = 0;
  void SetUp() override {
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
  }
  void TearDown() override { draw_bucket_pop(); }
};

static const Vec4F32 white = {1, 1, 1, 1};

TEST_F(DrawBucketTest, RectFieldsAndSharedGroup) {
  RectInstance *a = draw_rect(Vec4F32{1, 2, 3, 4}, Vec4F32{0.5f, 0.25f, 0, 1}, 8, 2, 1);
  draw_rect(Vec4F32{5, 6, 7, 8}, white, 0, 0, 0);
  EXPECT_EQ(a->dst_rect_px.z, 3.f);
  EXPECT_EQ(a->color11.y, 0.25f);
  EXPECT_EQ(a->corner_radii_px.w, 8.f);
  EXPECT_EQ(a->style_params.x, 2.f);
  EXPECT_EQ(a->style_params.y, 1.f);
  // style_params.z is 1 for a plain rectangle and 0 for an image. This mark is stored per
  // instance, which lets both kinds share a group that has a texture.
  EXPECT_EQ(a->style_params.z, 1.f);
  EXPECT_EQ(a->custom_quad, 0.f);
  ASSERT_EQ(bucket->passes.count, 1u);
  UiBatchGroupList *g = ui_groups(bucket->passes.first);
  EXPECT_EQ(g->count, 1u);
  EXPECT_EQ(g->first->batches.total_bytes, 2 * sizeof(RectInstance));
}

TEST_F(DrawBucketTest, RectAfterImageJoinsTheImageGroup) {
  // Groups are told apart by the address of the texture, so two empty structs are enough and
  // nothing is loaded.
  RenderTexture tex = {};
  RenderTexture other = {};
  draw_image(Vec4F32{0, 0, 10, 10}, Vec4F32{0, 0, 10, 10}, &tex, white, 0, 0, 0);
  RectInstance *r = draw_rect(Vec4F32{0, 0, 5, 5}, white, 0, 0, 0);
  draw_image(Vec4F32{0, 0, 10, 10}, Vec4F32{0, 0, 10, 10}, &tex, white, 0, 0, 0);
  EXPECT_EQ(r->style_params.z, 1.f);
  UiBatchGroupList *g = ui_groups(bucket->passes.first);
  EXPECT_EQ(g->count, 1u);
  EXPECT_EQ(g->first->texture, &tex);
  draw_image(Vec4F32{0, 0, 10, 10}, Vec4F32{0, 0, 10, 10}, &other, white, 0, 0, 0);
  EXPECT_EQ(g->count, 2u);
  EXPECT_EQ(g->last->texture, &other);
}

TEST_F(DrawBucketTest, UntexturedGroupTakesTheFirstImage) {
  RenderTexture tex = {};
  draw_rect(Vec4F32{0, 0, 5, 5}, white, 0, 0, 0);
  RectInstance *img = draw_image(Vec4F32{0, 0, 4, 4}, Vec4F32{1, 1, 5, 5}, &tex, white, 3, 0, 0);
  UiBatchGroupList *g = ui_groups(bucket->passes.first);
  EXPECT_EQ(g->count, 1u);
  // The group began without a texture and takes on that of the first image, instead of being
  // closed and followed by a second group.
  EXPECT_EQ(g->first->texture, &tex);
  EXPECT_EQ(img->style_params.z, 0.f);
  EXPECT_EQ(img->src_rect_px.x, 1.f);
}

TEST_F(DrawBucketTest, AnyStackPushOrPopStartsANewGroup) {
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  Vec4F32 prev = draw_push_clip(Vec4F32{0, 0, 50, 50});
  EXPECT_EQ(prev.z, 0.f);
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  Vec4F32 popped = draw_pop_clip();
  EXPECT_EQ(popped.z, 50.f);
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  draw_push_clip(Vec4F32{0, 0, 50, 50});
  draw_pop_clip();
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  UiBatchGroupList *g = ui_groups(bucket->passes.first);
  // The four groups are the one before the push, the one inside it, the one after the pop, and one
  // after a push and pop with nothing drawn between. The last has the same clip as the third, so a
  // push or pop starts a group even when the values end up equal.
  ASSERT_EQ(g->count, 4u);
  EXPECT_EQ(g->first->next->clip.z, 50.f);
  EXPECT_EQ(g->last->clip.z, 0.f);

  // A push returns the value that was on top before it, here the default point sampler, while a
  // pop returns the value it removes.
  EXPECT_EQ(draw_push_sampler_linear(), (u32)RSamplerKind_Point);
  draw_push_transparency(0.25f);
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  EXPECT_EQ(g->last->sampler_kind, (u32)RSamplerKind_Linear);
  EXPECT_EQ(g->last->transparency, 0.25f);
  EXPECT_EQ(draw_pop_transparency(), 0.25f);
  EXPECT_EQ(draw_pop_sampler(), (u32)RSamplerKind_Linear);
  // Popping past the bottom keeps the defaults.
  draw_pop_sampler();
  draw_pop_clip();
  EXPECT_EQ(draw_top_clip().z, 0.f);
}

TEST_F(DrawBucketTest, QuadCornersGoToTheShaderOrder) {
  Vec2F32 p0 = {10, 10}, p1 = {30, 12}, p2 = {28, 40}, p3 = {8, 35};
  RectInstance *q = draw_quad_bounds(p0, p1, p2, p3, white);
  // The bounds are the smallest and largest coordinates of the four points: x from 8 to 30 and y
  // from 10 to 40.
  EXPECT_EQ(q->dst_rect_px.x, 8.f);
  EXPECT_EQ(q->dst_rect_px.y, 10.f);
  EXPECT_EQ(q->dst_rect_px.z, 30.f);
  EXPECT_EQ(q->dst_rect_px.w, 40.f);
  // The points are given clockwise from the top left but stored as bottom left, top left, bottom
  // right, top right, which is p3, p0, p2, p1.
  EXPECT_EQ(q->quad0_px.x, p3.x);
  EXPECT_EQ(q->quad1_px.x, p0.x);
  EXPECT_EQ(q->quad2_px.x, p2.x);
  EXPECT_EQ(q->quad3_px.x, p1.x);
  EXPECT_EQ(q->custom_quad, 1.f);
  EXPECT_EQ(q->style_params.y, 1.f);
}

TEST_F(DrawBucketTest, BlurIsItsOwnPassAndTakesTheClip) {
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  draw_push_clip(Vec4F32{1, 2, 3, 4});
  BlurParams *a = draw_blur(Vec4F32{0, 0, 100, 100}, 12, 8);
  BlurParams *b = draw_blur(Vec4F32{0, 0, 100, 100}, 12, 8);
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->clip.w, 4.f);
  EXPECT_EQ(a->corner_radii_px.z, 8.f);
  // The passes are UI, blur, blur, UI: two blurs in a row are not joined, and the last rectangle
  // cannot go back into the first UI pass.
  EXPECT_EQ(bucket->passes.count, 4u);
  EXPECT_EQ(bucket->passes.last->kind, (u32)RenderPassKind_UI);
}

TEST_F(DrawBucketTest, MergeMapsAndIntersectsClips) {
  DrawBucket *src = draw_bucket_new();
  draw_bucket_push(src);
  draw_push_clip(Vec4F32{0, 0, 100, 100});
  draw_rect(Vec4F32{0, 0, 10, 10}, white, 0, 0, 0);
  draw_pop_clip();
  draw_rect(Vec4F32{0, 0, 10, 10}, white, 0, 0, 0);
  draw_blur(Vec4F32{0, 0, 10, 10}, 4, 0);
  // The source has to be popped before the merge, so that the fixture's bucket is the current one
  // again and receives the passes.
  draw_bucket_pop();

  Mat3x3F32 shift = mat3x3_identity();
  shift.m[6] = 50;
  shift.m[7] = 20;
  draw_push_xform(shift);
  draw_push_clip(Vec4F32{0, 0, 120, 80});
  draw_merge_bucket(src);
  ASSERT_EQ(bucket->passes.count, 2u);
  UiBatchGroupList *g = ui_groups(bucket->passes.first);
  ASSERT_EQ(g->count, 2u);
  // The source clip 0,0,100,100 moves by 50,20 to 50,20,150,120, and its intersection with the
  // current clip 0,0,120,80 is 50,20,120,80.
  Vec4F32 c0 = g->first->clip;
  EXPECT_EQ(c0.x, 50.f);
  EXPECT_EQ(c0.y, 20.f);
  EXPECT_EQ(c0.z, 120.f);
  EXPECT_EQ(c0.w, 80.f);
  Vec4F32 c1 = g->last->clip;                 // no clip of its own: the current clip
  EXPECT_EQ(c1.z, 120.f);
  EXPECT_EQ(g->first->xform.m[6], 50.f);
  // The blur's params are shared by pointer, so a change through one bucket would show in the
  // other.
  EXPECT_EQ(bucket->passes.last->params, src->passes.last->params);

  // Batches are shared; a later draw must not append to the source's chunks.
  u64 src_bytes = ui_groups(src->passes.first)->last->batches.total_bytes;
  // The last merged pass is a blur, so this call appends a new UI pass, and the rectangle below
  // goes there.
  RenderPass *ui = r_pass_for_kind(draw_arena(), &bucket->passes, RenderPassKind_UI);
  draw_rect(Vec4F32{0, 0, 1, 1}, white, 0, 0, 0);
  EXPECT_EQ(ui_groups(src->passes.first)->last->batches.total_bytes, src_bytes);
  EXPECT_EQ(ui_groups(ui)->count, 1u);
}

TEST(DrawFrame, FrameStartRewindsAndEmptiesTheStack) {
  draw_frame_start_tag(1, 2);
  DrawBucket *a = draw_bucket_new();
  draw_bucket_push(a);
  EXPECT_EQ(draw_bucket_top(), a);
  // The first bucket is deliberately not popped, as the frame start has to clear the stack by
  // itself.
  draw_frame_start_tag(3, 4);
  EXPECT_EQ(draw_bucket_top(), (DrawBucket *)0);
  EXPECT_EQ(draw_context()->ui_font_tag[0], 3u);
  DrawBucket *b = draw_bucket_new();
  // Only the addresses are compared; after the rewind, the old pointer no longer stands for the
  // first bucket.
  EXPECT_EQ(a, b);                              // same memory: the arena was rewound
}
