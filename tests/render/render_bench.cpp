// Benchmark: the cost of a frame by what it changes. Arguments: [frames] [rects] [full] [float].
//   floor   a bare Present of the unchanged back buffer (what presenting alone costs), measured in
//           rounds that alternate with each scene's own rounds
//   empty   a frame that draws nothing (frame start, passes, finalize, Present)
//   cursor  a terminal-like scene (background, 2,000 glyph-sized cells) where only the
//           cursor cell changes from one frame to the next
//   caret   that scene under a Settings-like overlay (the window dimmed, a panel with a
//           16-pixel blur behind it and rows on it) where only the panel's caret blinks
//   busy    the same overlay over cells that all change every frame (printing panes)
//   rects   `rects` moving rounded rectangles (the whole window changes), when rects > 0
// "full" after the counts draws every frame whole (the reference path); "float" draws
// into 16-bit float stages (the default), "srgb" into 8-bit sRGB ones;
// "fullblur" computes every blur at full resolution (the reference for reduced ones).
#include "qor_core/render/d3d11/render_d3d11_internal.h"
#include "qor_core/draw/draw.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct BenchFigures {
  u64 record_us, submit_us, frame_us, finalize_us, present_us, damage_us, area;
  int frames;
};

typedef void BenchScene(int frame, int rects);

static void scene_empty(int, int) {}

static void scene_cursor(int frame, int) {
  draw_rect(Vec4F32{0, 0, 1380, 850}, Vec4F32{0.11f, 0.12f, 0.14f, 1}, 0, 0, 0);
  for (int row = 0; row < 40; row += 1) {
    for (int col = 0; col < 50; col += 1) {
      f32 x = 8 + col * 9.0f, y = 40 + row * 19.0f;
      draw_rect(Vec4F32{x + 1, y + 3, x + 8, y + 15}, Vec4F32{0.85f, 0.85f, 0.8f, 1}, 0, 0, 0);
    }
  }
  // The pulsing cursor: one cell whose opacity steps every frame.
  f32 alpha = 0.35f + 0.65f * (f32)(frame % 20) / 19.0f;
  draw_rect(Vec4F32{458, 781, 467, 800}, Vec4F32{0.9f, 0.7f, 0.3f, alpha}, 0, 0, 0);
}

// Cells of a terminal; `shift` moves their shading as printing output does.
static void draw_cells(int shift) {
  draw_rect(Vec4F32{0, 0, 1380, 850}, Vec4F32{0.11f, 0.12f, 0.14f, 1}, 0, 0, 0);
  for (int row = 0; row < 40; row += 1) {
    for (int col = 0; col < 150; col += 1) {
      f32 x = 8 + col * 9.0f, y = 40 + row * 19.0f;
      f32 shade = 0.5f + 0.4f * (f32)((row + col * 7 + shift) % 5) / 4.0f;
      draw_rect(Vec4F32{x + 1, y + 3, x + 8, y + 15}, Vec4F32{shade, shade, 0.8f, 1}, 0, 0, 0);
    }
  }
}

static void draw_overlay(int frame) {
  Vec4F32 panel = {290, 100, 1090, 750};
  draw_rect(Vec4F32{0, 0, 1380, 850}, Vec4F32{0.1f, 0.1f, 0.12f, 0.35f}, 0, 0, 0);
  draw_blur(panel, 16, 8);
  draw_rect(panel, Vec4F32{0.1f, 0.1f, 0.12f, 0.96f}, 8, 0, 0);
  for (int row = 0; row < 24; row += 1) {
    f32 y = panel.y + 90 + row * 24.0f;
    draw_rect(Vec4F32{panel.x + 24, y, panel.x + 24 + (f32)(200 + (row * 67) % 400), y + 12}, Vec4F32{0.8f, 0.8f, 0.85f, 1}, 0, 0, 0);
  }
  // The search field's caret blinks.
  f32 alpha = (frame / 2) % 2 ? 1.0f : 0.0f;
  draw_rect(Vec4F32{panel.x + 40, panel.y + 40, panel.x + 42, panel.y + 58}, Vec4F32{0.9f, 0.9f, 0.9f, alpha}, 0, 0, 0);
}

static void scene_caret(int frame, int) {
  draw_cells(0);
  draw_overlay(frame);
}

static void scene_busy(int frame, int) {
  draw_cells(frame);
  draw_overlay(frame);
}

static void scene_rects(int frame, int rects) {
  for (int i = 0; i < rects; i += 1) {
    f32 x = (f32)((i * 37) % 1340), y = (f32)((i * 53 + frame) % 820);
    draw_rect(Vec4F32{x, y, x + 24, y + 16}, Vec4F32{(i % 7) / 7.f, (i % 11) / 11.f, 0.5f, 0.9f}, 4, 0, 0);
  }
}

static BenchFigures run_scene(WmWindow *window, RWindowEquip *equip, Arena *frame_arena, BenchScene *scene, int frames,
                              int rects) {
  BenchFigures f = {};
  // Two frames first so that the measured ones find the last frame in the stage.
  for (int frame = -2; frame < frames; frame += 1) {
    arena_reset(frame_arena);
    wm_poll_events(frame_arena);
    u64 t0 = os_now_us();
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    scene(frame, rects);
    draw_bucket_pop();
    u64 t1 = os_now_us();
    r_frame_start();
    r_window_frame_start(window, equip);
    r_window_run_passes(window, equip, &bucket->passes);
    u64 t2 = os_now_us();
    r_window_present(window, equip);
    r_frame_finish();
    u64 t3 = os_now_us();
    if (frame < 0) continue;
    RWindowTimings t = r_window_timings(equip);
    f.record_us += t1 - t0;
    f.submit_us += t2 - t1;
    f.frame_us += t3 - t0;
    f.finalize_us += t.finalize_us;
    f.present_us += t.present_us;
    f.damage_us += t.damage_us;
    f.area += t.damage_area;
  }
  f.frames = frames;
  return f;
}

// The floor: Present alone, nothing drawn, `frames` times; returns the total in microseconds.
static u64 run_floor(RWindowEquip *equip, int frames) {
  u64 total = 0;
  for (int frame = 0; frame < frames; frame += 1) {
    u64 t0 = os_now_us();
    r_device_lock();
    equip->swap_chain->Present(0, DXGI_PRESENT_DO_NOT_WAIT);
    r_device_unlock();
    total += os_now_us() - t0;
  }
  return total;
}

// A scene and its own floor, measured in alternating rounds: on a shared machine the cost of a
// Present moves from second to second, and a floor taken once before every scene made the ratios
// swing with it.
static const int BENCH_ROUNDS = 4;

static void bench_scene(WmWindow *window, RWindowEquip *equip, Arena *frame_arena, const char *name,
                        BenchScene *scene, int frames, int rects) {
  int per_round = frames / BENCH_ROUNDS > 0 ? frames / BENCH_ROUNDS : 1;
  BenchFigures f = {};
  u64 floor_total = 0, start = os_now_us();
  for (int round = 0; round < BENCH_ROUNDS; round += 1) {
    floor_total += run_floor(equip, per_round);
    BenchFigures r = run_scene(window, equip, frame_arena, scene, per_round, rects);
    f.record_us += r.record_us, f.submit_us += r.submit_us, f.frame_us += r.frame_us;
    f.finalize_us += r.finalize_us, f.present_us += r.present_us, f.damage_us += r.damage_us;
    f.area += r.area, f.frames += r.frames;
  }
  f64 seconds = (f64)(os_now_us() - start) / 1e6;
  f64 n = f.frames;
  f64 frame = (f64)f.frame_us / n, floor_us = (f64)floor_total / n;
  printf("  %-7s %8.2f ms/frame (%.2fx its floor of %.2f ms) | record %.2f, damage %.2f, passes %.2f, finalize %.2f, "
         "Present %.2f ms | %.0f pixels drawn\n",
         name, frame / 1000.0, floor_us > 0 ? frame / floor_us : 0.0, floor_us / 1000.0, (f64)f.record_us / n / 1000.0,
         (f64)f.damage_us / n / 1000.0, (f64)(f.submit_us - f.damage_us) / n / 1000.0,
         (f64)f.finalize_us / n / 1000.0, (f64)f.present_us / n / 1000.0, (f64)f.area / n);
  if (rects > 0) printf("  rects: %d rounded rectangles moving, %.1f frames per second (floor rounds included)\n", rects, n / seconds);
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  int frames = argc > 1 ? atoi(argv[1]) : 300;
  int rects = argc > 2 ? atoi(argv[2]) : 10000;
  b32 full = 0, float_stage = 1, full_size_blur = 0;
  for (int i = 3; i < argc; i += 1) {
    full |= strcmp(argv[i], "full") == 0;
    if (strcmp(argv[i], "srgb") == 0) float_stage = 0;
    full_size_blur |= strcmp(argv[i], "fullblur") == 0;
  }
  if (frames < 1) frames = 1;
  Arena *arena = arena_alloc();
  String8Chain args = {};
  str8_chain_append(arena, &args, str8_lit("render_bench"));
  if (full) str8_chain_append(arena, &args, str8_lit("--full_redraw"));
  CommandLine cmdline = cmdline_parse(arena, args);
  wm_startup();
  WmWindow *window = wm_window_open(Rng2F32{{0, 0}, {1380, 850}}, str8_lit("Velto"));
  r_startup(&cmdline);
  r_set_vsync(0);
  r_set_full_redraw(full);
  r_set_float_stage(float_stage);
  r_set_full_size_blur(full_size_blur);
  RWindowEquip *equip = r_window_equip(window);
  Arena *frame_arena = arena_alloc();

  // One drawn frame shows the window; a bare Present of it is then each scene's floor.
  run_scene(window, equip, frame_arena, scene_empty, 1, 0);
  wm_window_first_show(window);
  run_floor(equip, 2);

  printf("render_bench: %d frames each in %d rounds beside the floor, 1380x850, %s, %s stages, %s blurs\n", frames,
         BENCH_ROUNDS, full ? "every frame drawn whole" : "damage only", float_stage ? "16-bit float" : "8-bit sRGB",
         full_size_blur ? "full-size" : "half-size");
  printf("  (floor: a bare Present of the unchanged back buffer, measured in rounds beside each scene)\n");
  bench_scene(window, equip, frame_arena, "empty", scene_empty, frames, 0);
  bench_scene(window, equip, frame_arena, "cursor", scene_cursor, frames, 0);
  bench_scene(window, equip, frame_arena, "caret", scene_caret, frames, 0);
  bench_scene(window, equip, frame_arena, "busy", scene_busy, frames, 0);
  if (rects > 0) bench_scene(window, equip, frame_arena, "rects", scene_rects, frames, rects);
  return 0;
}
