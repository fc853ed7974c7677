// Text fitting, the marquee and the motion curve's pick.
#include <gtest/gtest.h>
#include "overlay_fakes.h"
#include "overlays/settings_widgets.h"

namespace {

// The fake measures size / 2 per byte: at size 10 a byte is 5 pixels, "..." 15.
TEST(SettingsWidgets, EllipsizeCutsOnCodePointsAndFallsBackToDots) {
  fakes_install();
  struct Case {
    const char *text;
    f32 width;
    const char *expected;
  } cases[] = {
    {"abcdef", 30, "abcdef"},
    {"abcdefgh", 30, "abc..."},
    {"abcdefgh", 16, "..."},
    {"abcdefgh", 14, "."},
    {"abcdefgh", 4, ""},
    {"", 100, ""},
    {"abc", 0, ""},
    // "aé" is 3 bytes (15 px); 24 px leaves 9 for the prefix: "a" only, never half of é.
    {"a\xC3\xA9xyz", 24, "a..."},
    {"\xC3\xA9\xC3\xA9\xC3\xA9", 29, "\xC3\xA9..."},
  };
  for (const Case &c : cases) {
    String8 out = settings_text_ellipsize(0, fake_font(), 10, str8_cstring(c.text), c.width);
    EXPECT_EQ(std::string((const char *)out.str, out.size), c.expected) << c.text << " in " << c.width;
  }
}

TEST(SettingsWidgets, MarqueeHoldsSlidesHoldsAndReturns) {
  struct Case {
    f32 time;
    f32 shift;
  } cases[] = {{0, 0}, {0.79f, 0}, {1.6f, 50}, {2.4f, 100}, {2.8f, 100}, {3.25f, 50}, {3.6f, 0}, {5.2f, 50}};
  for (const Case &c : cases) EXPECT_NEAR(settings_marquee_shift(c.time, 100), c.shift, 0.5f) << c.time;
}

TEST(SettingsWidgets, CurvePickCornersAndDefaultPoint) {
  Vec4F32 r = {0, 0, 180, 34};
  struct Case {
    Vec2F32 point;
    f32 stiffness, damping;
  } cases[] = {{{180, 0}, 1600, 120}, {{0, 34}, 160, 18}, {{400, -50}, 1600, 120}};
  for (const Case &c : cases) {
    f32 k = 0, d = 0;
    settings_curve_pick_values(r, c.point, &k, &d);
    EXPECT_NEAR(k, c.stiffness, 0.01f);
    EXPECT_NEAR(d, c.damping, 0.01f);
  }
  // The defaults sit on the guide (damping ratio 1) at 0.29 of the width.
  Vec2F32 p = settings_curve_point(r, 576, 48);
  EXPECT_NEAR(p.x, 180 * 416.0f / 1440, 0.01f);
  EXPECT_NEAR(p.y, 0.4f * 34, 0.01f);
}

TEST(SettingsWidgets, ChipsWidthByCaptureAndKeys) {
  fakes_install();
  // Sizes: "Press keys..." 13 bytes at 9.5, "+ Set Key" 9 bytes at 9, keys at 9.
  EXPECT_FLOAT_EQ(settings_chips_width(fake_font(), str8_lit("Ctrl+D"), 1, 1), 13 * 4.75f + 18);
  EXPECT_FLOAT_EQ(settings_chips_width(fake_font(), str8_empty(), 0, 1), 9 * 4.5f + 14);
  EXPECT_FLOAT_EQ(settings_chips_width(fake_font(), str8_lit("Ctrl+Shift+D"), 0, 1), 8 + (10 + 18) + (10 + 22.5f) + (10 + 4.5f) + 24);
}

}  // namespace
