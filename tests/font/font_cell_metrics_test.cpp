// Cell metrics: the default proportions, the arithmetic with measured fonts, and
// recomputing only on change.
#include <gtest/gtest.h>
#include "font/font_cell_metrics.h"
#include <math.h>

static FontMetrics fake_metrics(FontTag, f32 size_pt) {
  // Liberation Mono's design metrics: 2048 units per em, ascent 1705, descent 615, gap 0.
  f32 px = size_pt * 1.3333334f;
  return FontMetrics{1705.0f / 2048 * px, 615.0f / 2048 * px, 0, 1409.0f / 2048 * px};
}
// The design advance of 'M' and '0' (1229 of 2048 units for Liberation Mono) at the size.
static f32 fake_design = 1229.0f / 2048;
static f32 fake_advance(FontTag, f32 size_pt, u32) { return fake_design * size_pt * 1.3333334f; }

struct MeasurerScope {
  FontCellMeasurer saved = font_cell_measurer;
  MeasurerScope(FontCellMeasurer m) { font_cell_measurer = m; }
  ~MeasurerScope() { font_cell_measurer = saved; }
};

TEST(CellMetrics, DefaultsWithoutAFont) {
  TerminalFont tf = font_terminal_font_default();
  ASSERT_TRUE(font_cell_metrics(&tf, FontTag{}, 96, 1));
  EXPECT_FLOAT_EQ(tf.em_px, 17.333334f);
  EXPECT_FLOAT_EQ(tf.cell_width, 10);
  EXPECT_FLOAT_EQ(tf.ascent, 13.866667f);
  EXPECT_FLOAT_EQ(tf.descent, 3.4666667f);
  EXPECT_FLOAT_EQ(tf.cell_height, 17);
  EXPECT_FLOAT_EQ(tf.baseline, 13);
  EXPECT_EQ(tf.generation, 1u);
}

TEST(CellMetrics, OddInputsCountAsDefaultsAndNoChangeMeansNoWork) {
  TerminalFont a = font_terminal_font_default();
  TerminalFont b = font_terminal_font_default();
  ASSERT_TRUE(font_cell_metrics(&a, FontTag{}, 0, 0.05f));
  ASSERT_TRUE(font_cell_metrics(&b, FontTag{}, 96, 1));
  EXPECT_EQ(a.dpi, 96);
  EXPECT_EQ(a.line_factor, 1);
  EXPECT_EQ(a.cell_height, b.cell_height);
  EXPECT_FALSE(font_cell_metrics(&a, FontTag{}, 96, 1));
  EXPECT_EQ(a.generation, 1u);
  a.size = 14;
  EXPECT_TRUE(font_cell_metrics(&a, FontTag{}, 96, 1));
  EXPECT_EQ(a.generation, 2u);
  EXPECT_TRUE(font_cell_metrics(&a, FontTag{}, 144, 1));
  EXPECT_FLOAT_EQ(a.ui_scale, 14.0f / 13 * 1.5f);
  EXPECT_TRUE(font_cell_metrics(&a, FontTag{1, 2}, 144, 1));
}

TEST(CellMetrics, MeasuredFontAt13PointsAnd96Dpi) {
  MeasurerScope scope({fake_metrics, fake_advance});
  TerminalFont tf = font_terminal_font_default();
  ASSERT_TRUE(font_cell_metrics(&tf, FontTag{1, 1ull << 63}, 96, 1));
  // em 17.333334 px; ascent 1705/2048 em = 14.430; descent 615/2048 em = 5.205.
  EXPECT_FLOAT_EQ(tf.cell_width, 10);             // round(10.40)
  EXPECT_NEAR(tf.ascent, 14.4303, 1e-3);
  EXPECT_NEAR(tf.descent, 5.2051, 1e-3);
  EXPECT_FLOAT_EQ(tf.cell_height, 20);            // round(19.635)
  EXPECT_FLOAT_EQ(tf.baseline, 14);               // floor(0.18 + 14.43)
  ASSERT_TRUE(font_cell_metrics(&tf, tf.last_tag, 96, 1.5f));
  EXPECT_FLOAT_EQ(tf.cell_height, 29);            // round(29.45)
  EXPECT_FLOAT_EQ(tf.baseline, 19);               // floor(4.68 + 14.43)
}

// The cell width is the design advance at the size, rounded once, whatever the size:
// a 0.6 em font is 8.0 px at 10 pt and 12.8 px at 16 pt, so 8 and 13.
TEST(CellMetrics, CellWidthIsTheRoundedDesignAdvance) {
  MeasurerScope scope({fake_metrics, fake_advance});
  struct Case { const char *font; f32 design, pt, dpi, cell; };
  const Case cases[] = {
    {"JetBrains Mono", 600.0f / 1000, 10, 96, 8},   {"JetBrains Mono", 600.0f / 1000, 13, 96, 10},
    {"JetBrains Mono", 600.0f / 1000, 16, 96, 13},  {"JetBrains Mono", 600.0f / 1000, 20, 96, 16},
    {"Liberation Mono", 1229.0f / 2048, 11, 96, 9},  // 8.80
    {"Liberation Mono", 1229.0f / 2048, 17, 96, 14}, // 13.60
    {"Liberation Mono", 1229.0f / 2048, 7, 96, 6},   // 5.60
    {"Liberation Mono", 1229.0f / 2048, 36, 96, 29}, // 28.80
    {"Fira Code", 1200.0f / 1950, 13, 96, 11},       // 10.67
    {"Fira Code", 1200.0f / 1950, 13, 144, 16},      // 16.00
    {"JetBrains Mono", 600.0f / 1000, 13, 144, 16},  // 15.60
  };
  for (const Case &c : cases) {
    fake_design = c.design;
    TerminalFont tf = font_terminal_font_default();
    tf.size = c.pt;
    ASSERT_TRUE(font_cell_metrics(&tf, FontTag{1, 1ull << 63}, c.dpi, 1));
    EXPECT_EQ(tf.cell_width, c.cell) << c.font << " at " << c.pt << " pt, " << c.dpi << " dpi";
  }
  fake_design = 1229.0f / 2048;
}
