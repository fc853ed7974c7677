// Draw layer: per-thread context, buckets with state stacks, rectangle batching.
#include "qor_core/draw/draw.h"

// Records drawing calls into a bucket's pass list, with memory taken from one arena per thread. A
// rectangle or image draw looks at the last group of the UI pass and adds an instance there, or
// opens a new group that captures the tops of the state stacks. Equal stack_gen and last_batch_gen
// mean that no stack has changed since the last instance. Merging copies group records between
// buckets but shares their instances. Frame start rewinds the arena, so buckets and returned
// pointers must not be kept past it.
static thread_local DrawContext *draw_thread_ctx = 0;

// The shared bottoms of the state stacks. Pushes link new nodes above them and pops stop at their
// addresses, so a top is never null and reading a default needs no check.
static DrawSamplerNode draw_nil_sampler = {0, RSamplerKind_Point};
static DrawXformNode draw_nil_xform = {0, {{1, 0, 0, 0, 1, 0, 0, 0, 1}}};
static DrawClipNode draw_nil_clip = {0, {0, 0, 0, 0}};
static DrawTransparencyNode draw_nil_transparency = {0, 0.f};
static DrawScrollNode draw_nil_scroll = {0, 0};

// Where draws go when no bucket is current: recorded, then dropped at the next frame.
static DrawBucket *draw_fallback_bucket(void);

void draw_frame_start_tag(u64 tag_lo, u64 tag_hi) {
  DrawContext *ctx = draw_thread_ctx;
  if (ctx == 0) {
    ArenaConfig config = {};
    config.reserve_size = MB(256);
    config.commit_size = KB(64);
    config.alloc_site_file = __FILE__;
    config.alloc_site_line = __LINE__;
    Arena *arena = arena_create(&config);
    ctx = push_struct(arena, DrawContext);
    ctx->arena = arena;
    // Taken after the context is pushed, so that rewinding to it keeps the context and drops what
    // was pushed later.
    ctx->arena_frame_pos = arena_pos(arena);
    draw_thread_ctx = ctx;
  }
  arena_rewind(ctx->arena, ctx->arena_frame_pos);
  // Both lists point into the memory just rewound, so they must be emptied before any bucket is
  // pushed.
  ctx->top_bucket = 0;
  ctx->free_bucket_nodes = 0;
  ctx->ui_font_tag[0] = tag_lo;
  ctx->ui_font_tag[1] = tag_hi;
}

DrawContext *draw_context(void) {
  if (draw_thread_ctx == 0) draw_frame_start_tag(0, 0);
  return draw_thread_ctx;
}

Arena *draw_arena(void) { return draw_context()->arena; }

DrawBucket *draw_bucket_new(void) {
  DrawBucket *bucket = push_struct(draw_arena(), DrawBucket);
  bucket->top_sampler = &draw_nil_sampler;
  bucket->top_xform = &draw_nil_xform;
  bucket->top_clip = &draw_nil_clip;
  bucket->top_transparency = &draw_nil_transparency;
  bucket->top_scroll = &draw_nil_scroll;
  return bucket;
}

void draw_bucket_push(DrawBucket *bucket) {
  DrawContext *ctx = draw_context();
  DrawBucketStackNode *node = ctx->free_bucket_nodes;
  // Reusing popped nodes keeps repeated push and pop pairs within a frame from growing the arena.
  if (node) ctx->free_bucket_nodes = node->next;
  else node = push_struct(ctx->arena, DrawBucketStackNode);
  node->bucket = bucket;
  node->next = ctx->top_bucket;
  ctx->top_bucket = node;
}

void draw_bucket_pop(void) {
  DrawContext *ctx = draw_context();
  DrawBucketStackNode *node = ctx->top_bucket;
  if (node == 0) return;
  ctx->top_bucket = node->next;
  node->next = ctx->free_bucket_nodes;
  ctx->free_bucket_nodes = node;
}

DrawBucket *draw_bucket_top(void) {
  DrawContext *ctx = draw_context();
  return ctx->top_bucket ? ctx->top_bucket->bucket : 0;
}

static DrawBucket *draw_fallback_bucket(void) {
  DrawBucket *bucket = draw_bucket_new();
  // The new bucket stays on the stack, so later draws without a push of their own share it instead
  // of making one each.
  draw_bucket_push(bucket);
  return bucket;
}

static DrawBucket *draw_current(void) {
  DrawBucket *bucket = draw_bucket_top();
  return bucket ? bucket : draw_fallback_bucket();
}

// Stacks: a push or pop of any stack starts a new batch group for the next draw.
#define DRAW_STACK_PUSH(bucket, field, NodeType, v)                  \
  NodeType *node = push_struct(draw_arena(), NodeType);               \
  node->value = (v);                                                  \
  node->next = (bucket)->field;                                       \
  (bucket)->field = node;                                             \
  (bucket)->stack_gen += 1;

u32 draw_push_sampler(u32 kind) {
  DrawBucket *b = draw_current();
  // Read before the push changes the top; on an empty stack this is the nil node's default.
  u32 previous = b->top_sampler->value;
  DRAW_STACK_PUSH(b, top_sampler, DrawSamplerNode, kind);
  return previous;
}
u32 draw_push_sampler_linear(void) { return draw_push_sampler(RSamplerKind_Linear); }
u32 draw_pop_sampler(void) {
  DrawBucket *b = draw_current();
  u32 popped = b->top_sampler->value;
  // The nil node stays in place, since its next is null and would leave the stack without a top. A
  // surplus pop therefore returns the default.
  if (b->top_sampler != &draw_nil_sampler) b->top_sampler = b->top_sampler->next;
  b->stack_gen += 1;
  return popped;
}

Mat3x3F32 draw_push_xform(Mat3x3F32 xform) {
  DrawBucket *b = draw_current();
  Mat3x3F32 previous = b->top_xform->value;
  DRAW_STACK_PUSH(b, top_xform, DrawXformNode, xform);
  return previous;
}
Mat3x3F32 draw_pop_xform(void) {
  DrawBucket *b = draw_current();
  Mat3x3F32 popped = b->top_xform->value;
  if (b->top_xform != &draw_nil_xform) b->top_xform = b->top_xform->next;
  b->stack_gen += 1;
  return popped;
}

Vec4F32 draw_push_clip(Vec4F32 rect) {
  DrawBucket *b = draw_current();
  Vec4F32 previous = b->top_clip->value;
  DRAW_STACK_PUSH(b, top_clip, DrawClipNode, rect);
  return previous;
}
Vec4F32 draw_pop_clip(void) {
  DrawBucket *b = draw_current();
  Vec4F32 popped = b->top_clip->value;
  if (b->top_clip != &draw_nil_clip) b->top_clip = b->top_clip->next;
  b->stack_gen += 1;
  return popped;
}
Vec4F32 draw_top_clip(void) { return draw_current()->top_clip->value; }

f32 draw_push_transparency(f32 transparency) {
  DrawBucket *b = draw_current();
  f32 previous = b->top_transparency->value;
  DRAW_STACK_PUSH(b, top_transparency, DrawTransparencyNode, transparency);
  return previous;
}
f32 draw_pop_transparency(void) {
  DrawBucket *b = draw_current();
  f32 popped = b->top_transparency->value;
  if (b->top_transparency != &draw_nil_transparency) b->top_transparency = b->top_transparency->next;
  b->stack_gen += 1;
  return popped;
}

void draw_push_scroll(const RScrollLayer *layer) {
  DrawBucket *b = draw_current();
  RScrollLayer *copy = 0;
  // The copy lets the caller's layer go out of scope. A null layer still gets a node, which hides
  // an outer layer until its pop.
  if (layer) {
    copy = push_struct(draw_arena(), RScrollLayer);
    *copy = *layer;
  }
  DRAW_STACK_PUSH(b, top_scroll, DrawScrollNode, copy);
}
void draw_pop_scroll(void) {
  DrawBucket *b = draw_current();
  if (b->top_scroll != &draw_nil_scroll) b->top_scroll = b->top_scroll->next;
  b->stack_gen += 1;
}

// Copies the stack tops into a new group at the end of the list. The instances of a group share
// this state, which is why a draw after a push or pop cannot join an older one.
static UiBatchGroup *draw_group_new(DrawBucket *b, UiBatchGroupList *groups, RenderTexture *texture) {
  UiBatchGroup *group = push_struct(draw_arena(), UiBatchGroup);
  group->batches.bytes_per_instance = sizeof(RectInstance);
  group->texture = texture;
  group->sampler_kind = b->top_sampler->value;
  group->xform = b->top_xform->value;
  group->clip = b->top_clip->value;
  group->transparency = b->top_transparency->value;
  group->scroll = b->top_scroll->value;
  if (groups->last) groups->last->next = group; else groups->first = group;
  groups->last = group;
  groups->count += 1;
  return group;
}

static UiBatchGroupList *draw_ui_groups(DrawBucket *b) {
  RenderPass *pass = r_pass_for_kind(draw_arena(), &b->passes, RenderPassKind_UI);
  return (UiBatchGroupList *)pass->params;
}

static RectInstance *draw_instance_fill(DrawBucket *b, UiBatchGroup *group, Vec4F32 dst, Vec4F32 src, Vec4F32 color,
                                        f32 radius, f32 border, f32 softness, f32 omit_texture) {
  RectInstance *inst = (RectInstance *)r_batch_reserve_instance(draw_arena(), &group->batches);
  // Fields not set below stay zero, among them custom_quad, which draw_quad_bounds turns on
  // afterwards.
  memset(inst, 0, sizeof(*inst));
  inst->dst_rect_px = dst;
  inst->src_rect_px = src;
  inst->color00 = inst->color01 = inst->color10 = inst->color11 = color;
  inst->corner_radii_px = Vec4F32{radius, radius, radius, radius};
  inst->style_params = Vec4F32{border, softness, omit_texture, 0};
  // A clip push raises stack_gen from 0 to 1, say: the next draw finds 0 here, opens a group and
  // stores 1, and the draw after it joins that group.
  b->last_batch_gen = b->stack_gen;
  return inst;
}

RectInstance *draw_rect(Vec4F32 rect, Vec4F32 color, f32 corner_radius, f32 border_thickness, f32 softness) {
  DrawBucket *b = draw_current();
  UiBatchGroupList *groups = draw_ui_groups(b);
  UiBatchGroup *group = groups->last;
  // The null test covers a bucket's first draw, when both counters can still be equal. The group's
  // texture is not compared, because plain rectangles set omit_texture to 1.
  if (group == 0 || b->last_batch_gen != b->stack_gen) group = draw_group_new(b, groups, 0);
  return draw_instance_fill(b, group, rect, Vec4F32{0, 0, 0, 0}, color, corner_radius, border_thickness, softness, 1.f);
}

RectInstance *draw_quad_bounds(Vec2F32 p0, Vec2F32 p1, Vec2F32 p2, Vec2F32 p3, Vec4F32 color) {
  // The smallest upright box around the corners: (2,0), (6,2), (4,8) and (0,6) give (0,0,6,8).
  Vec4F32 box = {min_of(min_of(p0.x, p1.x), min_of(p2.x, p3.x)), min_of(min_of(p0.y, p1.y), min_of(p2.y, p3.y)),
                 max_of(max_of(p0.x, p1.x), max_of(p2.x, p3.x)), max_of(max_of(p0.y, p1.y), max_of(p2.y, p3.y))};
  RectInstance *inst = draw_rect(box, color, 0, 0, 1.f);
  // The shader's corner order is bottom-left, top-left, bottom-right, top-right.
  inst->quad0_px = p3;
  inst->quad1_px = p0;
  inst->quad2_px = p2;
  inst->quad3_px = p1;
  inst->custom_quad = 1.f;
  return inst;
}

RectInstance *draw_image(Vec4F32 dst, Vec4F32 src, RenderTexture *texture, Vec4F32 color, f32 corner_radius,
                         f32 border_thickness, f32 softness) {
  DrawBucket *b = draw_current();
  UiBatchGroupList *groups = draw_ui_groups(b);
  UiBatchGroup *group = groups->last;
  // A group holds one texture. One with only plain rectangles has none yet and adopts this one, so
  // rectangle, image A, rectangle, image A fill one group, while a following image B opens a
  // second.
  if (group && b->last_batch_gen == b->stack_gen && (group->texture == 0 || group->texture == texture)) {
    group->texture = texture;
  } else {
    group = draw_group_new(b, groups, texture);
  }
  return draw_instance_fill(b, group, dst, src, color, corner_radius, border_thickness, softness, 0.f);
}

BlurParams *draw_blur(Vec4F32 rect, f32 blur_size, f32 corner_radius) {
  DrawBucket *b = draw_current();
  RenderPass *pass = r_pass_for_kind(draw_arena(), &b->passes, RenderPassKind_Blur);
  BlurParams *params = (BlurParams *)pass->params;
  params->rect = rect;
  params->clip = b->top_clip->value;
  params->blur_size = blur_size;
  params->corner_radii_px = Vec4F32{corner_radius, corner_radius, corner_radius, corner_radius};
  return params;
}

static b32 draw_clip_is_none(Vec4F32 c) { return c.x == 0 && c.y == 0 && c.z == 0 && c.w == 0; }

void draw_merge_bucket(DrawBucket *src) {
  DrawBucket *dst = draw_current();
  // Merging a bucket into itself would append copies to the list being walked, and the loop would
  // keep meeting its own additions.
  if (src == 0 || src == dst) return;
  Arena *arena = draw_arena();
  Mat3x3F32 xform = dst->top_xform->value;
  Vec4F32 clip = dst->top_clip->value;
  f32 transparency = dst->top_transparency->value;
  for (RenderPass *pass = src->passes.first; pass; pass = pass->next) {
    if (pass->kind == RenderPassKind_Blur) {
      // Blur passes are never shared with other draws; appending the pointer is enough.
      RenderPass *copy = r_pass_for_kind(arena, &dst->passes, RenderPassKind_Blur);
      copy->params = pass->params;
      continue;
    }
    if (pass->kind != RenderPassKind_UI) continue;
    UiBatchGroupList *groups = (UiBatchGroupList *)r_pass_for_kind(arena, &dst->passes, RenderPassKind_UI)->params;
    for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
      UiBatchGroup *copy = push_struct(arena, UiBatchGroup);
      *copy = *g;
      // The copied link still points into the source's list, so it is cleared before this record
      // becomes the tail.
      copy->next = 0;
      copy->xform = xform;
      copy->transparency = transparency;
      Vec4F32 mapped = g->clip;
      // A recorded clip is in the source's own coordinates, so its corners go through the
      // transform before it meets the destination clip.
      if (!draw_clip_is_none(g->clip)) {
        Vec2F32 a = mat3x3_apply(xform, Vec2F32{g->clip.x, g->clip.y});
        Vec2F32 c = mat3x3_apply(xform, Vec2F32{g->clip.z, g->clip.w});
        mapped = Vec4F32{a.x, a.y, c.x, c.y};
      }
      if (!draw_clip_is_none(clip)) {
        // A missing source clip cannot be intersected as numbers: its zero maxima would shrink the
        // result to nothing.
        if (draw_clip_is_none(g->clip)) {
          mapped = clip;
        } else {
          // Intersects the two. A source clip (10,10,50,50) moved right by 100 becomes
          // (110,10,150,50), and under a destination clip (0,0,120,40) it leaves (110,10,120,40).
          mapped = Vec4F32{max_of(clip.x, mapped.x), max_of(clip.y, mapped.y), min_of(clip.z, mapped.z),
                           min_of(clip.w, mapped.w)};
        }
      }
      copy->clip = mapped;
      if (groups->last) groups->last->next = copy; else groups->first = copy;
      groups->last = copy;
      groups->count += 1;
    }
  }
  // The merged groups carry the source's batches and clips: the next draw starts its own group.
  dst->last_batch_gen = ~0ull;
}
