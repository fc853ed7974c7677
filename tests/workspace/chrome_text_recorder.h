// A chrome text table that records in place of the font cache: every character
// 0.5 x size wide, ascent 0.75 and descent 0.25 x size. Drawn texts, and the
// text of drawn text fields in their foreground colour, are kept in order.
#pragma once
#include "workspace/chrome.h"
#include "qor_core/ui/ui_text_field.h"
#include <string>
#include <vector>

struct TextDraw {
  std::string text;
  f32 size;
  Vec2F32 at;
  Vec4F32 color;
};
inline std::vector<TextDraw> text_draws;

inline f32 text_recorder_width(FontTag, f32 size, String8 text) {
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) n += (text.str[i] & 0xC0) != 0x80;
  return 0.5f * size * (f32)n;
}
inline ChromeFontMetrics text_recorder_metrics(FontTag, f32 size) { return ChromeFontMetrics{0.75f * size, 0.25f * size}; }
inline void text_recorder_draw(FontTag, f32 size, Vec2F32 at, Vec4F32 color, String8 text) {
  text_draws.push_back(TextDraw{std::string((const char *)text.str, text.size), size, at, color});
}
inline void text_recorder_field(const TextField *field, FontTag font, f32 size, Vec2F32 at, const TextFieldColors *colors,
                                f32, f32) {
  text_recorder_draw(font, size, at, colors->fg, str8(field->buffer, *field->length));
}
inline ChromeText text_recorder = {text_recorder_width, text_recorder_metrics, text_recorder_draw, text_recorder_field};

// Installs the recorder with nothing recorded yet.
inline void text_recorder_install(void) {
  chrome_text_install(&text_recorder);
  text_draws.clear();
}
inline void text_recorder_remove(void) { chrome_text_install(0); }

// The first recorded text equal to `text`, or null.
inline const TextDraw *drawn_text(const std::string &text) {
  for (const TextDraw &d : text_draws) {
    if (d.text == text) return &d;
  }
  return 0;
}
