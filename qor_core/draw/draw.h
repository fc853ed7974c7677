// The immediate-mode draw layer: rectangles, images, glyph runs and blurs recorded
// into DrawBuckets (render pass lists with state stacks). State is per thread and
// lives until that thread's next draw_frame_start. Colours are sRGB RGBA; rectangles
// are (x0, y0, x1, y1) in pixels.
#pragma once
#include "qor_core/render/d3d11/render_types.h"

struct FontTag;
struct GlyphRun;

// A stack node; every stack ends in a shared nil node that gives the default.
struct DrawSamplerNode { DrawSamplerNode *next; u32 value; };
struct DrawXformNode { DrawXformNode *next; Mat3x3F32 value; };
struct DrawClipNode { DrawClipNode *next; Vec4F32 value; };
struct DrawTransparencyNode { DrawTransparencyNode *next; f32 value; };
struct DrawScrollNode { DrawScrollNode *next; RScrollLayer *value; };

// A recorded list of render passes with the stacks that new draws take their state from.
struct DrawBucket {
  RenderPassList passes;
  u64 stack_gen;              // + 1 on every push or pop of any stack
  u64 last_batch_gen;         // stack generation when the last group took an instance
  DrawSamplerNode *top_sampler;
  DrawXformNode *top_xform;
  DrawClipNode *top_clip;
  DrawTransparencyNode *top_transparency;
  DrawScrollNode *top_scroll;
};

struct DrawBucketStackNode {
  DrawBucketStackNode *next;
  DrawBucket *bucket;
};

// One per thread, created by the first draw_frame_start on that thread.
struct DrawContext {
  Arena *arena;
  u64 arena_frame_pos;        // rewound to at every frame start
  u64 ui_font_tag[2];         // the frame's UI FontTag
  DrawBucketStackNode *top_bucket;
  DrawBucketStackNode *free_bucket_nodes;
};

// Frame start: creates the context on first use, rewinds its arena, empties the bucket
// stack and stores the frame's UI font tag (two 8-byte halves).
void draw_frame_start(FontTag tag);
void draw_frame_start_tag(u64 tag_lo, u64 tag_hi);
DrawContext *draw_context(void);
Arena *draw_arena(void);

// Buckets.
DrawBucket *draw_bucket_new(void);
void draw_bucket_push(DrawBucket *bucket);
void draw_bucket_pop(void);
DrawBucket *draw_bucket_top(void);

// State stacks of the current bucket. Pushes return the previous value, pops the popped one.
u32 draw_push_sampler_linear(void);
u32 draw_push_sampler(u32 kind);
u32 draw_pop_sampler(void);
Mat3x3F32 draw_push_xform(Mat3x3F32 xform);
Mat3x3F32 draw_pop_xform(void);
Vec4F32 draw_push_clip(Vec4F32 rect);
Vec4F32 draw_pop_clip(void);
Vec4F32 draw_top_clip(void);
f32 draw_push_transparency(f32 transparency);
f32 draw_pop_transparency(void);
// Marks the draws up to the pop as scrolling content of `layer` (copied; see
// RScrollLayer). Null marks them as none.
void draw_push_scroll(const RScrollLayer *layer);
void draw_pop_scroll(void);

// Drawing into the current bucket.
RectInstance *draw_rect(Vec4F32 rect, Vec4F32 color, f32 corner_radius, f32 border_thickness, f32 softness);
// Four corners clockwise from the top-left.
RectInstance *draw_quad_bounds(Vec2F32 p0, Vec2F32 p1, Vec2F32 p2, Vec2F32 p3, Vec4F32 color);
RectInstance *draw_image(Vec4F32 dst, Vec4F32 src, RenderTexture *texture, Vec4F32 color,
                         f32 corner_radius, f32 border_thickness, f32 softness);
BlurParams *draw_blur(Vec4F32 rect, f32 blur_size, f32 corner_radius);
// Appends a recorded bucket's passes to the current bucket, under its transform, clip
// and transparency. Batches are shared, not copied.
void draw_merge_bucket(DrawBucket *bucket);

// Text, through the font cache (draw_text.cpp, built where the font cache is).
void draw_glyph_run(Vec2F32 position, Vec4F32 color, GlyphRun *run);
void draw_text(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, u32 raster_flags,
               Vec2F32 position, Vec4F32 color, String8 text);
