/*
 * Checks the table that r_blur_kernel_make builds for a one-dimensional blur. Entry 0 holds the
 * centre weight; each later entry up to blur_count merges two neighbouring taps into one weight
 * (x) and one offset between them (y). The cases run from sizes that only copy pixels to sizes
 * capped by the table.
 */
#include <gtest/gtest.h>
#include "qor_core/render/d3d11/render_types.h"
#include <math.h>

static f32 kernel_weight_sum(RBlurKernel *k) {
  f32 sum = k->entries[0].x;
  // A pair is stored for one side only, so its weight counts twice.
  for (u32 i = 1; i < k->blur_count; i += 1) sum += 2 * k->entries[i].x;
  return sum;
}

TEST(BlurKernel, SmallOrNegativeSizesCopyPixels) {
  f32 sizes[] = {-3.f, 0.f, 0.4f, 1.f};
  for (f32 s : sizes) {
    RBlurKernel k = r_blur_kernel_make(s);
    EXPECT_EQ(k.blur_count, 1u) << s;
    EXPECT_FLOAT_EQ(k.entries[0].x, 1.f) << s;
    EXPECT_FLOAT_EQ(k.entries[0].y, 0.f) << s;
    EXPECT_FLOAT_EQ(k.entries[1].x, 0.f) << s;
  }
}

TEST(BlurKernel, NarrowKernelAboveOneHasNoPairs) {
  // s = 1.5: two taps, sigma 0.25, centre weight 1.6 > 1.
  RBlurKernel k = r_blur_kernel_make(1.5f);
  EXPECT_FLOAT_EQ(k.entries[0].x, 1.f);
  EXPECT_FLOAT_EQ(k.entries[1].x, 0.f);
  EXPECT_FLOAT_EQ(kernel_weight_sum(&k), 1.f);
}

TEST(BlurKernel, FiveTapsMatchGaussianPairs) {
  // n = 5, sigma = 2: w[i] = e^(-i^2/8) / sqrt(8 pi).
  RBlurKernel k = r_blur_kernel_make(5.f);
  f64 norm = 1.0 / sqrt(6.2831855 * 4.0);
  f64 w[5];
  for (int i = 0; i < 5; i += 1) w[i] = exp(-(f64)(i * i) / 8.0) * norm;
  EXPECT_EQ(k.blur_count, 3u);
  EXPECT_NEAR(k.entries[0].x, w[0], 1e-5);
  EXPECT_NEAR(k.entries[1].x, w[1] + w[2], 1e-5);
  // The offset is the weighted mean of taps 1 and 2: weights in the ratio 0.8825 to 0.6065 put it
  // near 1.407.
  EXPECT_NEAR(k.entries[1].y, 1.0 + w[2] / (w[1] + w[2]), 1e-5);
  EXPECT_NEAR(k.entries[2].x, w[3] + w[4], 1e-5);
  EXPECT_NEAR(k.entries[2].y, 3.0 + w[4] / (w[3] + w[4]), 1e-5);
  EXPECT_FLOAT_EQ(k.entries[3].x, 0.f);
}

TEST(BlurKernel, EvenTapCountPairsLastTapWithZero) {
  // n = 4: the pair (3, 4) has w[4] = 0, so its offset is exactly 3.
  RBlurKernel k = r_blur_kernel_make(4.f);
  EXPECT_EQ(k.blur_count, 3u);
  EXPECT_GT(k.entries[2].x, 0.f);
  EXPECT_FLOAT_EQ(k.entries[2].y, 3.f);
}

TEST(BlurKernel, LargeSizesStayInsideThirtyTwoEntries) {
  struct Case { f32 size; u32 count; };
  // 63 taps make a centre plus 31 pairs, which fills all 32 entries.
  Case cases[] = {{63.f, 32}, {63.6f, 32}, {64.f, 32}, {500.f, 32}};
  for (Case c : cases) {
    RBlurKernel k = r_blur_kernel_make(c.size);
    EXPECT_EQ(k.blur_count, c.count) << c.size;
    EXPECT_LE(k.blur_count, (u32)R_BLUR_KERNEL_ENTRIES) << c.size;
    // The last entry is the pair (61, 62).
    EXPECT_GT(k.entries[31].y, 61.f) << c.size;
    EXPECT_LT(k.entries[31].y, 62.f) << c.size;
    // Cut at tap 62, a Gaussian of sigma 31 sums to about 0.96, hence the wide tolerance.
    EXPECT_NEAR(kernel_weight_sum(&k), 1.0, 0.1) << c.size;
  }
}
