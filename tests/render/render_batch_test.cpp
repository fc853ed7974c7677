/*
 * Checks the parts of the renderer that need no device: how passes and instance chunks are
 * appended to their lists, how large an instance buffer is chosen, and how a clip becomes a
 * scissor rectangle. The list tests take their memory from an arena that lives for one test.
 */
#include <gtest/gtest.h>
#include "qor_core/render/d3d11/render_types.h"

struct RenderBatchTest : ::testing::Test {
  Arena *arena = 0;
  void SetUp() override { arena = arena_alloc(); }
  void TearDown() override { arena_destroy(arena); }
};

TEST_F(RenderBatchTest, UiPassesBatchBlurPassesNever) {
  RenderPassList list = {};
  RenderPass *ui = r_pass_for_kind(arena, &list, RenderPassKind_UI);
  EXPECT_EQ(r_pass_for_kind(arena, &list, RenderPassKind_UI), ui);
  RenderPass *blur0 = r_pass_for_kind(arena, &list, RenderPassKind_Blur);
  RenderPass *blur1 = r_pass_for_kind(arena, &list, RenderPassKind_Blur);
  EXPECT_NE(blur0, blur1);
  // The earlier UI pass is not reused once a blur follows it, since drawing into it would put the
  // new content beneath the blur.
  RenderPass *ui2 = r_pass_for_kind(arena, &list, RenderPassKind_UI);
  EXPECT_NE(ui2, ui);
  EXPECT_EQ(list.count, 4u);
  EXPECT_EQ(list.first, ui);
  EXPECT_EQ(list.last, ui2);
  BlurParams *p = (BlurParams *)blur0->params;
  // New blur params start zeroed, with no call to set them.
  EXPECT_EQ(p->blur_size, 0.f);
}

TEST_F(RenderBatchTest, InstancesFillChunksOf256WithoutMoving) {
  RenderBatchList list = {};
  // Has to be set before the first reservation, because the list takes the size of an instance
  // from it.
  list.bytes_per_instance = sizeof(RectInstance);
  u8 *first = (u8 *)r_batch_reserve_instance(arena, &list);
  // Starts at 1 because the first instance is already reserved, which makes 256 in total and fills
  // the chunk exactly.
  for (int i = 1; i < 256; i += 1) r_batch_reserve_instance(arena, &list);
  EXPECT_EQ(list.chunk_count, 1u);
  EXPECT_EQ(list.first->used_bytes, list.first->capacity_bytes);
  u8 *next = (u8 *)r_batch_reserve_instance(arena, &list);
  EXPECT_EQ(list.chunk_count, 2u);
  EXPECT_EQ(list.last->used_bytes, sizeof(RectInstance));
  EXPECT_EQ(list.total_bytes, 257 * sizeof(RectInstance));
  // The first pointer still matches the first chunk after a second one was added, so callers may
  // go on writing through earlier pointers.
  EXPECT_EQ(first, list.first->data);
  EXPECT_EQ(next, list.last->data);
}

TEST(RenderInstanceBuffer, SharedUpTo64KiBThenWholeMiB) {
  struct Case { u64 total, bytes; };
  // One byte over 64 KiB jumps to a whole MiB, and one byte over a MiB rounds up to two.
  Case cases[] = {{164, 65536}, {65536, 65536}, {65537, 1048576}, {1048576, 1048576}, {1048577, 2097152}};
  for (Case c : cases) EXPECT_EQ(r_instance_buffer_bytes_for(c.total), c.bytes) << c.total;
}

TEST(RenderScissor, FromClip) {
  struct Case { const char *name; Vec4F32 clip; RScissor want; };
  // A clip of all zeros means no clipping and gives the full 800x600 target, while an inverted one
  // gives an empty scissor. Fractions are cut off, not rounded: 99.9 becomes 99.
  Case cases[] = {
    {"none", {0, 0, 0, 0}, {0, 0, 800, 600}},
    {"inverted x", {10, 0, 5, 100}, {0, 0, 0, 0}},
    {"inverted y", {0, 50, 10, 40}, {0, 0, 0, 0}},
    {"truncated", {1.7f, 2.2f, 99.9f, 50.5f}, {1, 2, 99, 50}},
  };
  for (Case c : cases) {
    RScissor s = r_scissor_from_clip(c.clip, 800, 600);
    EXPECT_EQ(s.x0, c.want.x0) << c.name;
    EXPECT_EQ(s.y0, c.want.y0) << c.name;
    EXPECT_EQ(s.x1, c.want.x1) << c.name;
    EXPECT_EQ(s.y1, c.want.y1) << c.name;
  }
}
