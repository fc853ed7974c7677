// The preview card's shared operations: wheel steps and bounds, closing,
// the fade that releases content and the animation test.
#include <gtest/gtest.h>
#include <memory>
#include "ui/preview.h"

namespace {

// Opacity position and target are left as constructed, so a test that needs a visible card sets
// both to 1 itself.
std::unique_ptr<PreviewState> make_preview(u32 line_count) {
  std::unique_ptr<PreviewState> preview(new PreviewState());
  preview->opacity.stiffness = 280;
  preview->opacity.damping = 26;
  preview->open = 1;
  preview->kind = FileKind_Text;
  preview->line_count = line_count;
  return preview;
}

TEST(PreviewState, WheelMovesFourRowsANotchWithinBounds) {
  struct WheelCase { const char *name; u32 lines; f32 start; f32 amount; f32 want; };
  // A notch is 120 and moves four rows. A smaller delta still moves a whole row, where 10 would
  // otherwise give a third of one. The upper bound is lines less 28: with 40 lines, 10 + 20 stops
  // at 12, and with 20 lines the bound is 0.
  const WheelCase cases[] = {
    {"one notch down", 100, 0, 120, 4},
    {"one notch up", 100, 10, -120, 6},
    {"small trackpad delta still moves a row", 100, 5, 10, 6},
    {"small delta upward", 100, 5, -10, 4},
    {"stops at the top", 100, 2, -240, 0},
    {"stops at lines less the visible rows", 40, 10, 600, 12},
    {"a file of 20 rows does not scroll", 20, 0, 120, 0},
  };
  for (const WheelCase &c : cases) {
    auto preview = make_preview(c.lines);
    preview->scroll_target = c.start;
    // The wheel is taken even when the target cannot move, as in the 20-row case; a closed preview
    // refuses it and keeps its target.
    EXPECT_TRUE(preview_wheel(preview.get(), c.amount)) << c.name;
    EXPECT_FLOAT_EQ(preview->scroll_target, c.want) << c.name;
  }
  auto closed = make_preview(100);
  closed->open = 0;
  EXPECT_FALSE(preview_wheel(closed.get(), 120));
  EXPECT_FLOAT_EQ(closed->scroll_target, 0);
}

TEST(PreviewState, CloseFadesAndThenForgetsTheImage) {
  auto preview = make_preview(10);
  preview->opacity.position = 1;
  preview->opacity.target = 1;
  preview->pinned = 1;
  preview->card_rect = Rng2F32{{10, 10}, {100, 100}};
  preview->image_width = 64;
  strcpy(preview->image_path, "a.png");
  preview_close(preview.get());
  EXPECT_EQ(preview->open, 0u);
  EXPECT_EQ(preview->pinned, 0u);
  EXPECT_FLOAT_EQ(preview->opacity.target, 0);
  EXPECT_FLOAT_EQ(preview->card_rect.p1.x, 0);
  EXPECT_TRUE(preview_is_animating(preview.get()));
  // Still visible: the image stays until the card has faded.
  preview_update(preview.get(), 0.016f);
  EXPECT_EQ(preview->image_width, 64);
  // 200 steps of 0.016 s make 3.2 s, enough for the spring to settle below 0.01, after which the
  // image's size and path must be empty.
  for (int i = 0; i < 200; i += 1) preview_update(preview.get(), 0.016f);
  EXPECT_LE(preview->opacity.position, 0.01f);
  EXPECT_EQ(preview->image_width, 0);
  EXPECT_EQ(preview->image_path[0], 0);
  EXPECT_FALSE(preview_is_animating(preview.get()));
}

TEST(PreviewState, UpdateFollowsTheScrollAndTurnsModels) {
  auto preview = make_preview(100);
  preview->opacity.position = preview->opacity.target = 1;
  preview->scroll_target = 20;
  preview_update(preview.get(), 0.016f);
  EXPECT_GT(preview->scroll_position, 0);
  EXPECT_LT(preview->scroll_position, 20);
  EXPECT_TRUE(preview_is_animating(preview.get()));
  // A long frame lands exactly on the target.
  preview_update(preview.get(), 0.5f);
  EXPECT_FLOAT_EQ(preview->scroll_position, 20);
  EXPECT_FALSE(preview_is_animating(preview.get()));

  preview->kind = FileKind_Model3d;
  preview->turntable_angle = 6.2f;
  preview_update(preview.get(), 0.1f);
  // 0.1 s adds 0.095 to the angle; 6.295 passes a full turn, so 2π is taken off and about 0.0118
  // remains.
  EXPECT_NEAR(preview->turntable_angle, 6.2f + 0.095f - 6.2831855f, 1e-4);
  // Scroll and fade are at rest here, so the model's turning alone keeps the preview animating.
  EXPECT_TRUE(preview_is_animating(preview.get()));
}

}  // namespace
