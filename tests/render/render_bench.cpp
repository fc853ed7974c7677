// Benchmark: CPU time per frame to record and submit a scene of 10,000 rounded
// rectangles, and presented frames per second. Arguments: [frames] [rects].
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  int frames = argc > 1 ? atoi(argv[1]) : 300;
  int rects = argc > 2 ? atoi(argv[2]) : 10000;
  Arena *arena = arena_alloc();
  String8Chain args = {};
  str8_chain_append(arena, &args, str8_lit("render_bench"));
  CommandLine cmdline = cmdline_parse(arena, args);
  wm_startup();
  WmWindow *window = wm_window_open(Rng2F32{{0, 0}, {1380, 850}}, str8_lit("Velto"));
  r_startup(&cmdline);
  r_set_vsync(0);
  RWindowEquip *equip = r_window_equip(window);
  Arena *frame_arena = arena_alloc();
  u64 record_us = 0, submit_us = 0, present_us = 0;
  u64 finalize_part = 0, present_part = 0, clear_part = 0;
  u64 start = os_now_us();
  for (int frame = 0; frame < frames; frame += 1) {
    arena_reset(frame_arena);
    wm_poll_events(frame_arena);
    u64 t0 = os_now_us();
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    for (int i = 0; i < rects; i += 1) {
      f32 x = (f32)((i * 37) % 1340), y = (f32)((i * 53 + frame) % 820);
      draw_rect(Vec4F32{x, y, x + 24, y + 16}, Vec4F32{(i % 7) / 7.f, (i % 11) / 11.f, 0.5f, 0.9f}, 4, 0, 0);
    }
    draw_bucket_pop();
    u64 t1 = os_now_us();
    r_frame_start();
    r_window_frame_start(window, equip);
    r_window_run_passes(window, equip, &bucket->passes);
    u64 t2 = os_now_us();
    r_window_present(window, equip);
    r_frame_finish();
    u64 t3 = os_now_us();
    if (frame == 0) wm_window_first_show(window);
    record_us += t1 - t0;
    submit_us += t2 - t1;
    present_us += t3 - t2;
    RWindowTimings timings = r_window_timings(equip);
    finalize_part += timings.finalize_us;
    present_part += timings.present_us;
    clear_part += timings.clear_us;
  }
  f64 seconds = (f64)(os_now_us() - start) / 1e6;
  printf("render_bench: %d frames of %d rectangles\n", frames, rects);
  printf("  record  %8.1f us/frame (draw layer)\n", (f64)record_us / frames);
  printf("  submit  %8.1f us/frame (passes: upload and draw calls)\n", (f64)submit_us / frames);
  printf("  present %8.1f us/frame (finalize, present, end of frame)\n", (f64)present_us / frames);
  printf("    of which finalize %.1f, Present %.1f, ClearState %.1f us/frame\n", (f64)finalize_part / frames,
         (f64)present_part / frames, (f64)clear_part / frames);
  printf("  presented %.1f frames per second\n", frames / seconds);
  return 0;
}
