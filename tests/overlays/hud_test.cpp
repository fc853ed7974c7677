// Telemetry panel: the frame rate and CPU arithmetic over injected counters, the
// line texts and their colours, memory in MB, failed queries and the panel's size.
#include "overlay_test_support.h"
#include "overlays/hud.h"
#include "workspace_fake_host.h"
#include <gtest/gtest.h>
#include <math.h>

static const Vec4F32 kGreen = {0.35f, 0.9f, 0.45f, 1};
static const Vec4F32 kRed = {0.95f, 0.4f, 0.35f, 1};
static const Vec4F32 kOrange = {0.95f, 0.7f, 0.2f, 1};

static b32 same_color(Vec4F32 a, Vec4F32 b) {
  return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f && fabsf(a.w - b.w) < 1e-4f;
}

static OsProcessUsage usage_at(u64 cpu_us, u32 processors, u64 working_set = 0) {
  OsProcessUsage u = {};
  u.times_ok = 1;
  u.user_us = cpu_us;
  u.processors = processors;
  u.memory_ok = 1;
  u.working_set = working_set;
  u.private_commit = working_set / 2;
  return u;
}

// Frames of equal length from t0; the last one lands on t0 + total.
static void run_frames(HudState *hud, u32 frames, f32 total_s, u64 t0, const OsProcessUsage *usage) {
  for (u32 i = 1; i <= frames; i += 1) {
    u64 now = t0 + (u64)((f64)total_s * 1e6 * i / frames);
    hud_sample_with(hud, 0, total_s / (f32)frames, now, usage);
  }
}

TEST(Hud, FrameRateLineAndColour) {
  struct Case { const char *name; u32 frames; f32 seconds; const char *line; Vec4F32 color; };
  const Case cases[] = {
    {"sixty", 30, 0.5f, "FPS: 60.0  (16.67 ms/frame)", kGreen},
    {"fifty-five", 55, 1.0f, "FPS: 55.0  (18.18 ms/frame)", kGreen},
    {"below fifty-five", 549, 10.0f, "FPS: 54.9  (18.21 ms/frame)", kRed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HudState hud;
    OsProcessUsage start = usage_at(0, 1);
    hud_begin(&hud, 1000000, &start);
    run_frames(&hud, c.frames, c.seconds, 1000000, &start);
    HudLine lines[HUD_LINES_MAX];
    ASSERT_EQ(hud_lines(&hud, lines), 5u);
    EXPECT_STREQ(lines[0].text, c.line);
    EXPECT_TRUE(same_color(lines[0].color, c.color));
  }
}

TEST(Hud, FramesAreSummedUntilAQuarterSecondHasPassed) {
  HudState hud;
  OsProcessUsage start = usage_at(0, 1);
  hud_begin(&hud, 0, &start);
  hud_sample_with(&hud, 0, 0.1f, 100000, &start);
  hud_sample_with(&hud, 0, 0.1f, 200000, &start);
  EXPECT_EQ(hud.fps, 0.0f);            // 200 ms: nothing worked out yet
  EXPECT_EQ(hud.frame_count, 2u);
  hud_sample_with(&hud, 0, 0.05f, 250000, &start);
  EXPECT_NEAR(hud.fps, 12.0f, 1e-3f);  // 3 frames in 0.25 s
  EXPECT_EQ(hud.frame_count, 0u);
  EXPECT_EQ(hud.last_heavy_us, 250000u);
}

TEST(Hud, CpuUseAndColour) {
  struct Case { const char *name; u64 used_us; u32 processors; const char *line; Vec4F32 color; };
  const Case cases[] = {
    {"five percent is orange", 50000, 1, "CPU Usage: 5.0 %", kOrange},
    {"below five is green", 49000, 1, "CPU Usage: 4.9 %", kGreen},
    {"shared by four processors", 200000, 4, "CPU Usage: 5.0 %", kOrange},
    {"no processors counts as one", 30000, 0, "CPU Usage: 3.0 %", kGreen},
    {"clamped to a hundred", 3000000, 1, "CPU Usage: 100.0 %", kOrange},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HudState hud;
    OsProcessUsage start = usage_at(1000, c.processors);
    hud_begin(&hud, 2000000, &start);
    OsProcessUsage later = usage_at(1000 + c.used_us, c.processors);
    hud_sample_with(&hud, 0, 1.0f, 3000000, &later);   // one second later
    HudLine lines[HUD_LINES_MAX];
    hud_lines(&hud, lines);
    EXPECT_STREQ(lines[1].text, c.line);
    EXPECT_TRUE(same_color(lines[1].color, c.color));
  }
}

TEST(Hud, MemoryInMegabytesAndFailedQueriesKeepTheFigures) {
  HudState hud;
  OsProcessUsage start = usage_at(0, 1);
  hud_begin(&hud, 0, &start);
  OsProcessUsage first = usage_at(0, 1, 157286400);
  hud_sample_with(&hud, 0, 0.3f, 300000, &first);
  HudLine lines[HUD_LINES_MAX];
  hud_lines(&hud, lines);
  EXPECT_STREQ(lines[2].text, "RAM (Working Set): 150.0 MB");
  EXPECT_STREQ(lines[3].text, "RAM (Private Commit): 75.0 MB");
  OsProcessUsage walk_pending = usage_at(0, 1, 157286400);
  walk_pending.private_commit = 0;                 // not read yet: the old figure stays
  hud_sample_with(&hud, 0, 0.3f, 600000, &walk_pending);
  EXPECT_EQ(hud.private_commit, 78643200u);
  f32 cpu = hud.cpu_percent;
  OsProcessUsage failed = {};
  hud_sample_with(&hud, 0, 0.3f, 900000, &failed);
  EXPECT_EQ(hud.working_set, 157286400u);
  EXPECT_EQ(hud.cpu_percent, cpu);
  EXPECT_EQ(hud.last_heavy_us, 900000u);
}

// While the panel is hidden its counters are not read; the CPU figure after that
// (or after a failed query) covers only time measured from a fresh baseline.
TEST(Hud, CpuFigureAfterUnreadIntervalsStartsFromAFreshBaseline) {
  HudState hud;
  hud_begin(&hud, 0, 0);
  OsProcessUsage none = {};
  hud_sample_with(&hud, 0, 0.3f, 300000, &none);            // hidden
  OsProcessUsage shown = usage_at(5000000, 1);              // 5 s of CPU since start-up
  hud_sample_with(&hud, 0, 0.3f, 600000, &shown);
  EXPECT_EQ(hud.cpu_percent, 0.0f);                         // a baseline, not 5 s over 0.3 s
  OsProcessUsage later = usage_at(5000000 + 30000, 1);      // 30 ms in the next 0.3 s
  hud_sample_with(&hud, 0, 0.3f, 900000, &later);
  EXPECT_NEAR(hud.cpu_percent, 10.0f, 1e-3f);
}

struct HudWorkspaceTest : WorkspaceFixture {};

TEST_F(HudWorkspaceTest, CountsAndSplitTimeComeFromTheWorkspaceEveryFrame) {
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  ws->split_total_us = 4250;
  HudState hud;
  hud_begin(&hud, 0, 0);
  hud_sample_with(&hud, ws, 0.016f, 1000, 0);
  HudLine lines[HUD_LINES_MAX];
  ASSERT_EQ(hud_lines(&hud, lines), 6u);
  EXPECT_STREQ(lines[4].text, "Terminal Panes: 3 active | Panels: 2");
  EXPECT_STREQ(lines[5].text, "Last Split: 4.25 ms");
}

TEST(Hud, PanelGrowsWithTheOptionalLines) {
  struct Case { const char *name; f32 startup_ms, split_ms, scale; RectF32 panel; };
  const Case cases[] = {
    {"before the first present", 0, 0, 1, {1098, 40, 1368, 190}},
    {"start-up time known", 210.5f, 0, 1, {1098, 40, 1368, 208}},
    {"and a split", 210.5f, 3.5f, 1, {1098, 40, 1368, 226}},
    {"scale one and a half", 210.5f, 0, 1.5f, {987, 60, 1392, 312}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HudState hud = {};
    hud.startup_ms = c.startup_ms;
    hud.last_split_ms = c.split_ms;
    RectF32 r = hud_panel_rect(&hud, rect_make(0, 0, c.panel.x1 + 12 * c.scale, 850), FontTag{}, c.scale);
    EXPECT_FLOAT_EQ(r.x0, c.panel.x0);
    EXPECT_FLOAT_EQ(r.y0, c.panel.y0);
    EXPECT_FLOAT_EQ(r.x1, c.panel.x1);
    EXPECT_FLOAT_EQ(r.y1, c.panel.y1);
  }
}

// The title and every line are drawn where the panel puts them, each line in the
// colour hud_lines gives it (the warning colours included), the title in its own.
TEST(Hud, DrawsTheTitleAndEachLineInItsColourAtItsPlace) {
  DrawCapture cap;
  cap.begin();
  HudState hud = {};
  hud.startup_ms = 123.4f;
  hud.fps = 30;              // below the frame-rate threshold: its warning colour
  hud.cpu_percent = 40;
  hud_draw(rect_make(0, 0, 1380, 850), FontTag{}, 1, &hud);
  std::vector<RectInstance> rects = bucket_rects(cap.bucket);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].dst_rect_px.x, 1098);
  EXPECT_EQ(rects[0].dst_rect_px.w, 40 + 168);
  const TextDraw *title = drawn_text("VELTO TELEMETRY HUD (F3)");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->size, 11);
  EXPECT_EQ(title->at.x, 1110);
  EXPECT_EQ(title->at.y, floorf(50 + 0.75f * 11));     // the text's top at 10 below the panel's: its baseline an ascent lower
  HudLine lines[HUD_LINES_MAX];
  u32 n = hud_lines(&hud, lines);
  for (u32 i = 0; i < n; i += 1) {
    SCOPED_TRACE(lines[i].text);
    const TextDraw *line = drawn_text(lines[i].text);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->at.y, floorf(40 + 31 + 18 * (f32)i + 0.75f * 10));
    EXPECT_TRUE(same_color(line->color, lines[i].color));
    EXPECT_FALSE(same_color(line->color, title->color));
  }
  EXPECT_EQ(text_draws.size(), (size_t)n + 1) << "the title and the lines, nothing else";
  cap.end();
}

// A fallback UI font wider than Segoe UI (here every character 0.8 x size, a
// monospace face at point sizes) widens the panel: every line ends inside it with
// its 12 s margin, at scale 1 and 1.5. (The panel was fixed at 270 s and cut
// "Terminal Panes: ..." at its edge.)
static f32 wide_width(FontTag, f32 size, String8 text) {
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) n += (text.str[i] & 0xC0) != 0x80;
  return 0.8f * size * (f32)n;
}
TEST(Hud, PanelHoldsEveryLineInAWideFallbackFont) {
  for (f32 scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    DrawCapture cap;
    cap.begin();
    ChromeText wide = text_recorder;
    wide.width = wide_width;
    chrome_text_install(&wide);
    HudState hud = {};
    hud.startup_ms = 1234.5f;
    hud.last_split_ms = 12.25f;
    hud.panes = 12;
    hud.panels = 10;
    hud.working_set = 987ull << 20;
    hud.private_commit = 1234ull << 20;
    RectF32 area = rect_make(0, 0, 1380 * scale, 850 * scale);
    RectF32 panel = hud_panel_rect(&hud, area, FontTag{}, scale);
    EXPECT_GT(panel.x1 - panel.x0, 270 * scale);
    EXPECT_FLOAT_EQ(panel.x1, area.x1 - 12 * scale);
    hud_draw(area, FontTag{}, scale, &hud);
    ASSERT_EQ(text_draws.size(), 8u);
    for (const TextDraw &d : text_draws) {
      f32 right = d.at.x + wide_width(FontTag{}, d.size, str8((const u8 *)d.text.data(), d.text.size()));
      EXPECT_LE(right, panel.x1 - 12 * scale + 0.01f) << d.text;
    }
    cap.end();
  }
}
