// Records shared by the renderer and the draw layer: textures, the rounded-rectangle
// instance, render passes and batches. Portable: the GPU objects are opaque pointers
// here, so the draw layer and its tests build without Windows.
#pragma once
#include "qor_core/base/base_inc.h"

struct ID3D11Texture2D;
struct ID3D11ShaderResourceView;

enum : u32 {
  RTextureKind_Immutable = 0,
  RTextureKind_Default = 1,
  RTextureKind_Dynamic = 2,
};
enum : u32 {
  RTextureFormat_None = 0,
  RTextureFormat_RGBA8 = 2,
};

struct RTextureSize {
  u32 width;
  u32 height;
};

// An RGBA8 texture. Records are recycled: a holder compares `generation` with the
// value it saw to tell its texture from a later one in the same record. Releases
// are deferred to the end of the frame. `r_nil_texture` stands for no texture.
struct RenderTexture {
  RenderTexture *next;
  u64 generation;
  u32 released;               // queued for release or free: a further release is ignored
  u64 content_version;        // counts writes into the texture after its creation (damage digests read it)
  ID3D11Texture2D *texture;
  ID3D11ShaderResourceView *view;
  u32 kind;
  RTextureSize size;
  u32 format;
};
extern RenderTexture r_nil_texture;
inline b32 r_texture_is_nil(RenderTexture *t) { return t == 0 || t == &r_nil_texture || t->view == 0; }

enum : u32 {
  RSamplerKind_Point = 0,
  RSamplerKind_Linear = 1,
  RSamplerKind_COUNT = 2,
};

// The GPU instance of one rounded rectangle (164 bytes, the rect shader's per-instance
// input). Colours are sRGB RGBA; corners are top-left, bottom-left, top-right, bottom-right.
struct RectInstance {
  Vec4F32 dst_rect_px;        // x0, y0, x1, y1
  Vec2F32 quad0_px;           // explicit corners, used when custom_quad > 0.5
  Vec2F32 quad1_px;
  Vec2F32 quad2_px;
  Vec2F32 quad3_px;
  f32 custom_quad;
  Vec4F32 src_rect_px;        // source rectangle in texels
  Vec4F32 color00;            // top-left
  Vec4F32 color01;            // bottom-left
  Vec4F32 color10;            // top-right
  Vec4F32 color11;            // bottom-right
  Vec4F32 corner_radii_px;    // top-left, bottom-left, top-right, bottom-right
  Vec4F32 style_params;       // border thickness, softness, omit texture (1 = none), shear
};
static_assert(sizeof(RectInstance) == 164, "RectInstance must match the rect shader's input layout");

enum : u64 {
  R_BATCH_CHUNK_INSTANCES = 256,
  R_INSTANCE_BUFFER_BYTES = 65536,
  R_LARGE_INSTANCE_BUFFER_GRANULE = 1048576,
  R_BLUR_KERNEL_ENTRIES = 32,
  R_BLUR_MAX_SIZE = 64,
};

// Instances are written in fixed chunks so that recording never moves data.
struct RenderBatchChunk {
  RenderBatchChunk *next;
  u8 *data;
  u64 used_bytes;
  u64 capacity_bytes;
};
struct RenderBatchList {
  RenderBatchChunk *first;
  RenderBatchChunk *last;
  u64 chunk_count;
  u64 total_bytes;
  u64 bytes_per_instance;
};

// A 3 x 3 transform in row-vector form: (x, y) maps to
// (x*m[0] + y*m[3] + m[6], x*m[1] + y*m[4] + m[7]).
struct Mat3x3F32 {
  f32 m[9];
};
inline Mat3x3F32 mat3x3_identity(void) { return Mat3x3F32{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
inline Vec2F32 mat3x3_apply(Mat3x3F32 x, Vec2F32 p) {
  return Vec2F32{p.x * x.m[0] + p.y * x.m[3] + x.m[6], p.x * x.m[1] + p.y * x.m[4] + x.m[7]};
}

// Content that scrolls: a pane's text area. Its draws are compared with the last
// frame's in content coordinates (screen y + `offset_px`), so that a frame whose
// content only moved up or down by the change of the offset keeps its pixels: the
// renderer moves them and draws only what is new. The maker vouches that whatever
// is drawn under the content inside `rect` looks the same wherever it is moved to
// (a plain opaque colour); draws over it are found by the renderer. `rect` and
// `offset_px` are whole pixels; `key` names the same area from frame to frame.
struct RScrollLayer {
  u64 key;
  s32 x0, y0, x1, y1;
  s64 offset_px;
};

// One draw call: consecutive rectangles sharing texture, sampler, transform, clip and
// transparency. A clip of all zeros means none.
struct UiBatchGroup {
  UiBatchGroup *next;
  RenderBatchList batches;
  RenderTexture *texture;     // null for none
  u32 sampler_kind;
  Mat3x3F32 xform;
  Vec4F32 clip;               // x0, y0, x1, y1
  f32 transparency;           // opacity = 1 - transparency
  RScrollLayer *scroll;       // the scrolling content these rectangles belong to; null for none
};
struct UiBatchGroupList {
  UiBatchGroup *first;
  UiBatchGroup *last;
  u64 count;
};

struct BlurParams {
  Vec4F32 rect;
  Vec4F32 clip;               // all zero = none
  f32 blur_size;              // pixels
  Vec4F32 corner_radii_px;
};

enum : u32 {
  RenderPassKind_UI = 0,
  RenderPassKind_Blur = 1,
  RenderPassKind_COUNT = 2,
};
struct RenderPass {
  RenderPass *next;
  u32 kind;
  void *params;               // UiBatchGroupList or BlurParams by kind
};
struct RenderPassList {
  RenderPass *first;
  RenderPass *last;
  u64 count;
};

// The blur kernel of one blur pass: entry 0 is the centre tap, then pairs of taps
// merged for linear sampling (x weight, y offset in pixels).
struct RBlurKernel {
  Vec4F32 entries[R_BLUR_KERNEL_ENTRIES];
  u32 blur_count;
};

// Pass list building (used by the draw layer).
// The pass to add to: the last one when `kind` batches and it has that kind, else a new one.
RenderPass *r_pass_for_kind(Arena *arena, RenderPassList *list, u32 kind);
// Room for one instance at the end of `list` (a new 256-instance chunk when the last is full).
void *r_batch_reserve_instance(Arena *arena, RenderBatchList *list);
b32 r_pass_kind_is_batchable(u32 kind);

// Pure helpers of pass execution, kept portable so they can be checked natively.
RBlurKernel r_blur_kernel_make(f32 blur_size);
// The reduction at which a blur of `blur_size` pixels is computed: 1 (full resolution)
// for narrow blurs, 2 for wider ones, whose look a half-size copy keeps.
u32 r_blur_scale_for(f32 blur_size);
// The kernel size that blurs a copy reduced by `scale` as `blur_size` blurs the original.
f32 r_blur_size_at_scale(f32 blur_size, u32 scale);
// Scissor from a clip rectangle: none (all zero) = whole target, inverted = empty.
struct RScissor { s32 x0, y0, x1, y1; };
RScissor r_scissor_from_clip(Vec4F32 clip, s32 width, s32 height);
// Size of the instance buffer a group of `total_bytes` draws from: the shared buffer's
// size when it fits, else the total rounded up to a whole MiB.
u64 r_instance_buffer_bytes_for(u64 total_bytes);
