// Telemetry panel: sampling and the fixed-colour drawing.
#include "overlays/hud.h"
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <math.h>
#include <stdio.h>

void hud_begin(HudState *hud, u64 now_us, const OsProcessUsage *usage) {
  *hud = HudState{};
  // Without CPU times there is no baseline, so the flag makes the first sample that has them store
  // them instead of working out a percentage.
  if (usage && usage->times_ok) {
    hud->kernel_us = usage->kernel_us;
    hud->user_us = usage->user_us;
  } else {
    hud->cpu_times_stale = 1;
  }
  hud->last_heavy_us = now_us;
}

static b32 hud_heavy_due(const HudState *hud, u64 now_us) {
  // The first comparison guards the unsigned subtraction: a clock reading earlier than the last
  // sample would wrap to a huge interval and count as due.
  return now_us >= hud->last_heavy_us && now_us - hud->last_heavy_us >= HUD_HEAVY_SAMPLE_US;
}

void hud_sample_with(HudState *hud, Workspace *ws, f32 dt, u64 now_us, const OsProcessUsage *usage) {
  hud->frame_time_sum += dt;
  hud->frame_count += 1;
  if (hud_heavy_due(hud, now_us)) {
    // 15 frames summing to 0.25 s give 60 fps and 16.67 ms. A zero sum would divide by zero, so
    // the old figures stay.
    if (hud->frame_count && hud->frame_time_sum > 0) {
      hud->fps = (f32)hud->frame_count / hud->frame_time_sum;
      hud->ms_per_frame = hud->frame_time_sum / (f32)hud->frame_count * 1000.0f;
    }
    hud->frame_time_sum = 0;
    hud->frame_count = 0;
    if (usage && usage->memory_ok) {
      hud->working_set = usage->working_set;
      // A running process always has memory committed: 0 is a figure not read yet
      // (under Wine it comes from a walk on the thread pool).
      if (usage->private_commit) hud->private_commit = usage->private_commit;
    }
    // last_heavy_us moves on even when a sample lacks CPU times. The stored times are then older
    // than the interval, and a percentage from them would come out too high, so this sample only
    // sets the baseline.
    if (usage && usage->times_ok && hud->cpu_times_stale) {
      hud->kernel_us = usage->kernel_us;
      hud->user_us = usage->user_us;
      hud->cpu_times_stale = 0;
    } else if (usage && usage->times_ok) {
      u64 elapsed = now_us - hud->last_heavy_us;
      u64 before = hud->kernel_us + hud->user_us, after = usage->kernel_us + usage->user_us;
      // A processor count of 0 is taken as 1 to keep the divisor from being zero.
      u32 cpus = usage->processors ? usage->processors : 1;
      // Counters that went backwards count as no use, where the unsigned difference would wrap.
      f64 used = after >= before ? (f64)(after - before) : 0.0;
      // 100000 us of CPU time over 250000 us on 8 processors is 100000 / 2000000, or 5 percent.
      f64 percent = elapsed ? used / ((f64)elapsed * (f64)cpus) * 100.0 : 0.0;
      hud->cpu_percent = (f32)(percent < 0 ? 0 : percent > 100 ? 100 : percent);
      hud->kernel_us = usage->kernel_us;
      hud->user_us = usage->user_us;
    } else {
      hud->cpu_times_stale = 1;
    }
    // Must follow the CPU calculation, which still needs the previous sample's time.
    hud->last_heavy_us = now_us;
  }
  if (ws) {
    hud->panes = ws->pane_count;
    hud->panels = ws->panel_count;
    // A split total of 0 leaves the last timing on show.
    if (ws->split_total_us) hud->last_split_ms = (f32)ws->split_total_us / 1000.0f;
  }
}

// While the panel is hidden, `usage` stays zeroed with its flags clear: frame rates are still
// worked out, but the CPU times go stale, so the first sample after showing it sets a new
// baseline. The same `now` serves both due checks, so they agree.
void hud_sample(HudState *hud, Workspace *ws, f32 dt, b32 shown) {
  u64 now = os_now_us();
  OsProcessUsage usage = {};
  if (shown && hud_heavy_due(hud, now)) usage = os_process_usage();
  hud_sample_with(hud, ws, dt, now, &usage);
}

#define HUD_TITLE "VELTO TELEMETRY HUD (F3)"

static const Vec4F32 hud_green = {0.35f, 0.9f, 0.45f, 1.0f};

// Both the width measurement and the drawing take their text from here, so the panel is sized for
// exactly the lines it shows.
u32 hud_lines(const HudState *hud, HudLine out[HUD_LINES_MAX]) {
  u32 n = 0;
  snprintf(out[n].text, HUD_LINE_CAPACITY, "FPS: %.1f  (%.2f ms/frame)", (f64)hud->fps, (f64)hud->ms_per_frame);
  out[n++].color = hud->fps >= 55 ? hud_green : Vec4F32{0.95f, 0.4f, 0.35f, 1.0f};
  snprintf(out[n].text, HUD_LINE_CAPACITY, "CPU Usage: %.1f %%", (f64)hud->cpu_percent);
  out[n++].color = hud->cpu_percent < 5 ? hud_green : Vec4F32{0.95f, 0.7f, 0.2f, 1.0f};
  snprintf(out[n].text, HUD_LINE_CAPACITY, "RAM (Working Set): %.1f MB", (f64)hud->working_set / 1048576.0);
  out[n++].color = Vec4F32{0.85f, 0.88f, 0.92f, 1.0f};
  snprintf(out[n].text, HUD_LINE_CAPACITY, "RAM (Private Commit): %.1f MB", (f64)hud->private_commit / 1048576.0);
  out[n++].color = Vec4F32{0.7f, 0.75f, 0.82f, 1.0f};
  snprintf(out[n].text, HUD_LINE_CAPACITY, "Terminal Panes: %u active | Panels: %u", hud->panes, hud->panels);
  out[n++].color = Vec4F32{0.6f, 0.8f, 0.95f, 1.0f};
  // hud_panel_rect tests the same two conditions to reserve height; a change to either optional
  // line has to be made in both places.
  if (hud->startup_ms > 0) {
    snprintf(out[n].text, HUD_LINE_CAPACITY, "Startup Time: %.1f ms (presented)", (f64)hud->startup_ms);
    out[n++].color = Vec4F32{0.4f, 0.85f, 0.95f, 1.0f};
  }
  if (hud->last_split_ms > 0) {
    snprintf(out[n].text, HUD_LINE_CAPACITY, "Last Split: %.2f ms", (f64)hud->last_split_ms);
    out[n++].color = Vec4F32{0.95f, 0.75f, 0.35f, 1.0f};
  }
  return n;
}

// The panel is as wide as its widest text in the font it is drawn with (a
// fallback UI font is wider than Segoe UI), at least 270 s and at most the area.
static f32 hud_panel_width(const HudState *hud, RectF32 area, FontTag font, f32 s) {
  // The sizes, 11 s for the title and 10 s for the lines, have to match those in hud_draw or the
  // measured width is wrong.
  f32 widest = chrome_text_width(font, 11 * s, str8_lit(HUD_TITLE));
  HudLine lines[HUD_LINES_MAX];
  u32 n = hud_lines(hud, lines);
  for (u32 i = 0; i < n; i += 1) widest = fmaxf(widest, chrome_text_width(font, 10 * s, str8_cstring(lines[i].text)));
  // At s = 1 a widest text of 300.4 gives 325 with 12 of padding on each side. An area 320 wide
  // then limits the panel to 296.
  f32 width = fmaxf(270 * s, ceilf(widest + 24 * s));
  return fminf(width, fmaxf(270 * s, area.x1 - area.x0 - 24 * s));
}

RectF32 hud_panel_rect(const HudState *hud, RectF32 area, FontTag font, f32 s) {
  f32 optional = (hud->startup_ms > 0 ? 1.0f : 0.0f) + (hud->last_split_ms > 0 ? 1.0f : 0.0f);
  f32 width = hud_panel_width(hud, area, font, s);
  f32 left = area.x1 - 12 * s - width, top = area.y0 + 12 * s + 28 * s;
  // Each optional line adds 18 s, the same step hud_draw uses between lines: both shown at s = 1
  // make 186.
  return rect_make(left, top, left + width, top + (150 + 18 * optional) * s);
}

void hud_draw(RectF32 area, FontTag font, f32 s, const HudState *hud) {
  RectF32 p = hud_panel_rect(hud, area, font, s);
  draw_rect(Vec4F32{p.x0, p.y0, p.x1, p.y1}, Vec4F32{0.06f, 0.07f, 0.09f, 0.92f}, 8 * s, 0, 1);
  f32 x = p.x0 + 12 * s;
  ChromeText *text = chrome_text();
  // The panel's positions are the tops of its text lines; the draw layer takes baselines.
  f32 title_ascent = text->metrics(font, 11 * s).ascent, line_ascent = text->metrics(font, 10 * s).ascent;
  text->draw(font, 11 * s, Vec2F32{x, floorf(p.y0 + 10 * s + title_ascent)}, Vec4F32{0.95f, 0.8f, 0.25f, 1.0f},
             str8_lit(HUD_TITLE));
  HudLine lines[HUD_LINES_MAX];
  u32 n = hud_lines(hud, lines);
  // Only a window narrower than the widest line cuts a line at the panel's edge.
  Vec4F32 top = draw_top_clip();
  Vec4F32 clip = {p.x0, p.y0, p.x1 - 4 * s, p.y1};
  // Intersects with the clip already in force, so the text cannot spill outside it. A clip without
  // positive width and height is ignored and the panel's own is used.
  if (top.z > top.x && top.w > top.y) clip = Vec4F32{fmaxf(clip.x, top.x), fmaxf(clip.y, top.y), fminf(clip.z, top.z), fminf(clip.w, top.w)};
  draw_push_clip(clip);
  for (u32 i = 0; i < n; i += 1) {
    // Lines start 31 s below the panel's top, under the title: at s = 1 the third line's top is at
    // 67. Rounding down puts the baseline on a whole pixel.
    text->draw(font, 10 * s, Vec2F32{x, floorf(p.y0 + (31 + 18 * (f32)i) * s + line_ascent)}, lines[i].color,
               str8_cstring(lines[i].text));
  }
  draw_pop_clip();
}
