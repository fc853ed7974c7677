// What the overlay tests share: a text recorder installed in place of the font
// cache (every character 0.5 x size wide, ascent 0.75 and descent 0.25 x size)
// and the rectangles of a recorded draw bucket.
#pragma once
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include "qor_core/ui/ui_text_field.h"
#include <string>
#include <vector>

struct TextDraw {
  std::string text;
  f32 size;
  Vec2F32 at;
  Vec4F32 color;
};
extern std::vector<TextDraw> text_draws;

void text_recorder_install(void);
void text_recorder_remove(void);
// The first recorded text equal to `text`, or null.
const TextDraw *drawn_text(const std::string &text);
std::vector<RectInstance> bucket_rects(DrawBucket *bucket);

// A draw bucket made current for one test and popped at its end.
struct DrawCapture {
  DrawBucket *bucket = 0;
  void begin(void);
  void end(void);
};
