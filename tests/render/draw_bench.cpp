// Benchmark of the draw layer alone: CPU time to record 10,000 rectangles (and the
// same with a state change every 16) per frame. Arguments: [frames] [rects].
#include "qor_core/draw/draw.h"
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  int frames = argc > 1 ? atoi(argv[1]) : 500;
  int rects = argc > 2 ? atoi(argv[2]) : 10000;
  for (int variant = 0; variant < 2; variant += 1) {
    u64 total = 0, groups = 0;
    for (int frame = 0; frame < frames; frame += 1) {
      u64 t0 = os_now_us();
      // The frame start rewinds the draw arena, so the bucket has to be created after it, in each
      // frame anew.
      draw_frame_start_tag(0, 0);
      DrawBucket *bucket = draw_bucket_new();
      draw_bucket_push(bucket);
      for (int i = 0; i < rects; i += 1) {
        // Pushed at index 0 of each run of 16 and popped at index 15, so 10,000 rectangles make
        // 625 matched pairs.
        if (variant == 1 && i % 16 == 0) draw_push_clip(Vec4F32{0, 0, 1000.f + i % 7, 800});
        f32 x = (f32)((i * 37) % 1340), y = (f32)((i * 53 + frame) % 820);
        draw_rect(Vec4F32{x, y, x + 24, y + 16}, Vec4F32{(i % 7) / 7.f, (i % 11) / 11.f, 0.5f, 0.9f}, 4, 0, 0);
        if (variant == 1 && i % 16 == 15) draw_pop_clip();
      }
      draw_bucket_pop();
      total += os_now_us() - t0;
      // Read after the clock has stopped; the value printed is that of the last frame.
      groups = ((UiBatchGroupList *)bucket->passes.first->params)->count;
    }
    // A total of 500,000 microseconds over 500 frames of 10,000 rectangles prints as 1000 us/frame
    // and 100 ns/rectangle.
    printf("draw_bench: %d rectangles, %s: %.1f us/frame (%.1f ns/rectangle), %llu batch groups\n", rects,
           variant ? "clip pushed every 16" : "one state", (f64)total / frames, (f64)total * 1000.0 / frames / rects,
           (unsigned long long)groups);
  }
  return 0;
}
