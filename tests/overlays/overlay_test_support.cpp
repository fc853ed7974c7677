/*
 * Makes a new draw bucket current and records text until the end.
 */
#include "overlay_test_support.h"

void DrawCapture::begin(void) {
  draw_frame_start_tag(0, 0);
  bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  text_recorder_install();
}
void DrawCapture::end(void) {
  draw_bucket_pop();
  text_recorder_remove();
}
