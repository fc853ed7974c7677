// Opens a window and draws a small scene with the renderer every frame: rounded
// rectangles, borders, a translucent panel, a blur and the background gradient.
// Arguments: [frames] [bmp path] [effect: 1 gradient, 2 orbs]. For looking at the
// output under Xvfb.
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include "appearance/bgshader.h"
#include <stdio.h>
#include <stdlib.h>

static void demo_scene(f32 w, f32 h, f32 t, RenderTexture *background) {
  if (background) {
    draw_image(Vec4F32{0, 0, w, h}, Vec4F32{0, 0, (f32)background->size.width, (f32)background->size.height},
               background, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
  } else {
    draw_rect(Vec4F32{0, 0, w, h}, Vec4F32{0.08f, 0.09f, 0.12f, 1}, 0, 0, 0);
  }
  Vec4F32 colors[4] = {{0.93f, 0.33f, 0.31f, 1}, {0.35f, 0.75f, 0.45f, 1}, {0.30f, 0.55f, 0.95f, 1}, {0.95f, 0.8f, 0.3f, 1}};
  for (int i = 0; i < 4; i += 1) {
    f32 x = 40 + i * 170.f;
    draw_rect(Vec4F32{x, 60, x + 150, 180}, colors[i], 4.f + 8.f * i, 0, 0);
    draw_rect(Vec4F32{x, 200, x + 150, 320}, colors[i], 12, 3, 0);
  }
  draw_rect(Vec4F32{60, 360, 400, 460}, Vec4F32{1, 1, 1, 0.35f}, 16, 0, 0);
  draw_blur(Vec4F32{440, 340, 700, 480}, 16, 16);
  draw_rect(Vec4F32{440, 340, 700, 480}, Vec4F32{1, 1, 1, 0.08f}, 16, 1, 0);
  draw_quad_bounds(Vec2F32{500 + 20 * t, 500}, Vec2F32{620, 510}, Vec2F32{600, 560}, Vec2F32{490, 550},
                   Vec4F32{0.8f, 0.4f, 0.9f, 1});
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  int frames = argc > 1 ? atoi(argv[1]) : 120;
  const char *bmp = argc > 2 && argv[2][0] ? argv[2] : 0;
  Arena *arena = arena_alloc();
  String8Chain args = {};
  str8_chain_append(arena, &args, str8_lit("render_demo"));
  str8_chain_append(arena, &args, str8_lit("--log_file=render_demo.log"));
  CommandLine cmdline = cmdline_parse(arena, args);
  log_setup(&cmdline);
  wm_startup();
  WmWindow *window = wm_window_open(Rng2F32{{0, 0}, {760, 600}}, str8_lit("Velto"));
  r_startup(&cmdline);
  RWindowEquip *equip = r_window_equip(window);
  bgshader_startup();
  bgshader_select(argc > 3 ? (u32)atoi(argv[3]) : BgEffect_Gradient, str8_empty());
  r_pace_refresh_update(window, equip);
  Arena *frame_arena = arena_alloc();
  u64 start_us = os_now_us();
  int rendered = 0;
  for (int frame = 0; frame < frames; frame += 1) {
    arena_reset(frame_arena);
    WindowEventList events = wm_poll_events(frame_arena);
    (void)events;
    draw_frame_start_tag(0, 0);
    if (frame >= 2 && !r_pace_should_render(equip)) {
      r_pace_wait(window, equip, 0, 0, 0);
      continue;
    }
    rendered += 1;
    r_frame_start();
    r_window_frame_start(window, equip);
    Rng2F32 rc = wm_window_client_rect(window);
    f32 w = rc.p1.x - rc.p0.x, h = rc.p1.y - rc.p0.y;
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    Vec4F32 accent1 = {0.25f, 0.2f, 0.5f, 1}, accent2 = {0.1f, 0.35f, 0.45f, 1};
    RenderTexture *background = bgshader_render_colors(Vec4F32{0, 0, w, h}, 1.f / 60, frame / 60.f, 1.f,
                                                       Vec4F32{0, 0, 0, 1}, Vec4F32{1, 1, 1, 1}, accent1, accent2,
                                                       Vec2F32{0, 0}, (u64)frame);
    demo_scene(w, h, (f32)(frame % 60) / 60.f, background);
    draw_bucket_pop();
    r_window_run_passes(window, equip, &bucket->passes);
    r_window_present(window, equip);
    if (bmp && frame == frames - 1) r_window_save_bmp(equip, bmp);
    r_frame_finish();
    if (frame == 0) wm_window_first_show(window);
  }
  f64 seconds = (f64)(os_now_us() - start_us) / 1e6;
  RPaceState *pace = r_window_pace(equip);
  printf("render_demo: %d frames rendered of %d loops in %.2f s (%.1f per second), period %llu us, deferred %llu\n",
         rendered, frames, seconds, rendered / seconds, (unsigned long long)pace->period_us,
         (unsigned long long)pace->deferred_frames);
  log_shutdown();
  return 0;
}
