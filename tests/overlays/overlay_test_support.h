// What the overlay tests share: the chrome text recorder in place of the font
// cache, the rectangles of a recorded draw bucket, and a bucket made current
// for one test.
#pragma once
#include "tests/render/draw_bucket_rects.h"
#include "tests/workspace/chrome_text_recorder.h"

// A draw bucket made current for one test and popped at its end.
struct DrawCapture {
  DrawBucket *bucket = 0;
  void begin(void);
  void end(void);
};
