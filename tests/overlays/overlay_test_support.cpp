#include "overlay_test_support.h"
#include <string.h>

std::vector<TextDraw> text_draws;

static f32 rec_width(FontTag, f32 size, String8 text) {
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) n += (text.str[i] & 0xC0) != 0x80;
  return 0.5f * size * (f32)n;
}
static ChromeFontMetrics rec_metrics(FontTag, f32 size) { return ChromeFontMetrics{0.75f * size, 0.25f * size}; }
static void rec_draw(FontTag, f32 size, Vec2F32 at, Vec4F32 color, String8 text) {
  text_draws.push_back(TextDraw{std::string((const char *)text.str, text.size), size, at, color});
}
static void rec_field(const TextField *field, FontTag font, f32 size, Vec2F32 at, const TextFieldColors *colors, f32 alpha, f32) {
  String8 text = str8(field->buffer, *field->length);
  rec_draw(font, size, at, colors->fg, text);
}
static ChromeText recorder = {rec_width, rec_metrics, rec_draw, rec_field};

void text_recorder_install(void) {
  chrome_text_install(&recorder);
  text_draws.clear();
}
void text_recorder_remove(void) { chrome_text_install(0); }

const TextDraw *drawn_text(const std::string &text) {
  for (auto &d : text_draws) {
    if (d.text == text) return &d;
  }
  return 0;
}

std::vector<RectInstance> bucket_rects(DrawBucket *bucket) {
  std::vector<RectInstance> out;
  for (RenderPass *pass = bucket->passes.first; pass; pass = pass->next) {
    if (pass->kind != RenderPassKind_UI) continue;
    for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
      for (RenderBatchChunk *c = g->batches.first; c; c = c->next) {
        for (u64 at = 0; at + sizeof(RectInstance) <= c->used_bytes; at += sizeof(RectInstance)) {
          RectInstance r;
          memcpy(&r, c->data + at, sizeof(r));
          out.push_back(r);
        }
      }
    }
  }
  return out;
}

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
