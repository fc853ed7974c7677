// Drawing of the preview card and the labels shared with the viewer. Text goes
// through the chrome text table (workspace/chrome.h), so this builds and is
// checked natively with a recorder. UI thread only.
#pragma once
#include "ui/preview.h"
#include "appearance/theme.h"
#include "workspace/workspace.h"
#include "qor_core/font_cache/font_cache.h"

// The fonts the card and the viewer draw with.
struct PreviewFonts {
  FontTag ui;                           // names, summaries, labels
  FontTag mono;                         // rows of file content
  FontTag icon;                         // the icon font (button glyphs)
  FontTag symbols;                      // the symbols font (file icons)
};

// The colour of a token kind (1..8, 12) or an icon class (9..17); `viewer`
// draws removed diff lines in the foreground.
Vec4F32 preview_kind_color(const Theme *theme, u32 kind, f32 alpha, b32 viewer);
// A text centred in a rectangle (by its width, and by the font's ascent and descent).
void preview_draw_icon_label(FontTag font, String8 text, f32 size, RectF32 rect, Vec4F32 color);
// An icon and a label side by side, 6 px apart (times the scale), the pair
// centred in the rectangle, each centred vertically by its own font.
void preview_draw_label_pair(FontTag icon_font, String8 icon, f32 icon_size, FontTag font, String8 label, f32 label_size,
                             RectF32 rect, Vec4F32 color, f32 scale);
// The card's size for an area (before it is placed).
Vec2F32 preview_card_size(PreviewState *preview, RectF32 area, f32 scale);
// Draws the card beside its anchor inside `area` and stores its rectangle.
// Nothing at opacity 0.01 or less, nor for the diff kind (the diff view draws itself).
void preview_draw(PreviewState *preview, RectF32 area, f32 scale, const Theme *theme, PreviewFonts fonts);
// The next run of spans to draw as one piece: adjacent spans of the same kind
// joined, so that the bytes of one UTF-8 character (each a one-byte span of
// its own) are drawn together. Returns the index after the run.
u32 preview_span_run(const SyntaxSpan *spans, u32 count, u32 index, u32 *start, u32 *length);
// One row of content (spans in their colours, the text after the last span in
// `rest`) from x at a baseline; `rest` of alpha 0 leaves that text out.
void preview_draw_row(const char *text, u32 length, const SyntaxSpan *spans, u32 span_count, FontTag font, f32 size,
                      f32 x, f32 baseline, const Theme *theme, f32 alpha, b32 viewer);
// A model vertex on screen: turned about the vertical axis by `yaw`, tilted by
// `pitch`, seen from `distance` x radius, scaled and placed around `at`.
Vec2F32 preview_project(const f32 v[3], const f32 centre[3], f32 radius, f32 yaw, f32 pitch, f32 distance, f32 scale, Vec2F32 at);
// The wireframe inside `view` (clipped): edges in ANSI 6, vertices as squares in ANSI 3.
void preview_draw_wireframe(const f32 (*vertices)[3], u32 vertex_count, const PreviewMeshEdge *edges, u32 edge_count,
                            const f32 centre[3], f32 radius, f32 yaw, f32 pitch, f32 distance, f32 scale, RectF32 view,
                            const Theme *theme, f32 alpha, f32 vertex_size, f32 scale_ui);
