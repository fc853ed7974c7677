// Damage collection: per-tile digests of a frame's passes, compared with the last
// frame's, and the damaged tiles merged into a few rectangles. Portable.
#include "qor_core/render/d3d11/render_damage.h"
#include <math.h>
#include <string.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

b32 r_damage_rect_empty(RDamageRect r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

RDamageRect r_damage_rect_intersect(RDamageRect a, RDamageRect b) {
  return RDamageRect{max_of(a.x0, b.x0), max_of(a.y0, b.y0), min_of(a.x1, b.x1), min_of(a.y1, b.y1)};
}

RDamageRect r_damage_rect_union(RDamageRect a, RDamageRect b) {
  if (r_damage_rect_empty(a)) return b;
  if (r_damage_rect_empty(b)) return a;
  return RDamageRect{min_of(a.x0, b.x0), min_of(a.y0, b.y0), max_of(a.x1, b.x1), max_of(a.y1, b.y1)};
}

static u64 r_damage_rect_area(RDamageRect r) {
  return r_damage_rect_empty(r) ? 0 : (u64)(r.x1 - r.x0) * (u64)(r.y1 - r.y0);
}

s32 r_damage_blur_reach(f32 blur_size) {
  f32 s = blur_size < (f32)R_BLUR_MAX_SIZE ? blur_size : (f32)R_BLUR_MAX_SIZE;
  s32 n = s > 0 ? (s32)roundf(s) : 0;
  n = min_of(n, 2 * (s32)(R_BLUR_KERNEL_ENTRIES - 1) + 1);
  // The linear taps read one texel past their offset; one more for rounding. At a
  // reduced scale a texel is `scale` pixels wide, and to the taps' reach come the
  // block a texel averages, the texel the upsampling blends in and the rounding.
  s32 scale = (s32)r_blur_scale_for(blur_size);
  return scale > 1 ? n + 6 * scale : n + 2;
}

// Adds a rectangle to a list, merging the pair whose union grows least while the
// list is over its capacity. A rectangle inside another adds nothing.
static void r_damage_list_add(RDamageList *list, RDamageRect r) {
  if (list->full || r_damage_rect_empty(r)) return;
  for (u32 i = 0; i < list->count; i += 1) {
    RDamageRect a = list->rects[i];
    if (r.x0 >= a.x0 && r.y0 >= a.y0 && r.x1 <= a.x1 && r.y1 <= a.y1) return;
  }
  RDamageRect all[R_DAMAGE_MAX_RECTS + 1];
  u32 n = list->count;
  memcpy(all, list->rects, n * sizeof(RDamageRect));
  all[n++] = r;
  while (n > R_DAMAGE_MAX_RECTS) {
    u32 best_i = 0, best_j = 1;
    u64 best_growth = ~(u64)0;
    for (u32 i = 0; i < n; i += 1) {
      for (u32 j = i + 1; j < n; j += 1) {
        RDamageRect u = r_damage_rect_union(all[i], all[j]);
        u64 area = r_damage_rect_area(u), parts = r_damage_rect_area(all[i]) + r_damage_rect_area(all[j]);
        u64 growth = area > parts ? area - parts : 0;
        if (growth < best_growth) {
          best_growth = growth;
          best_i = i;
          best_j = j;
        }
      }
    }
    all[best_i] = r_damage_rect_union(all[best_i], all[best_j]);
    all[best_j] = all[n - 1];
    n -= 1;
  }
  memcpy(list->rects, all, n * sizeof(RDamageRect));
  list->count = n;
}

RDamageList r_damage_list_union(RDamageList a, RDamageList b) {
  if (a.full || b.full) {
    RDamageList full = {};
    full.full = 1;
    return full;
  }
  a.move_count = 0;
  for (u32 i = 0; i < b.count; i += 1) r_damage_list_add(&a, b.rects[i]);
  return a;
}

RDamageList r_damage_moved_areas(RDamageList list) {
  RDamageList areas = {};
  if (list.full) return areas;
  for (u32 i = 0; i < list.move_count; i += 1) r_damage_list_add(&areas, list.moves[i].rect);
  return areas;
}

u64 r_damage_list_area(RDamageList list, s32 width, s32 height) {
  if (list.full) return (u64)max_of(width, 0) * (u64)max_of(height, 0);
  u64 area = 0;
  for (u32 i = 0; i < list.count; i += 1) area += r_damage_rect_area(list.rects[i]);
  return area;
}

void r_damage_invalidate(RDamageTiles *tiles) {
  if (tiles) tiles->valid = 0;
}

//- Digests per tile

struct RDamageWalk {
  u64 *digests;
  u32 cols, rows;
  s32 width, height;
  Arena *scratch;
  RDamageLayer *layers;          // this frame's scrolling areas, in the order first drawn
  u32 layer_count;
};

static RDamageRect r_damage_window(RDamageWalk *w) { return RDamageRect{0, 0, w->width, w->height}; }

// Mixes a draw's digest into every tile its pixel bounds touch.
static void r_damage_mix(RDamageWalk *w, RDamageRect r, u64 digest) {
  r = r_damage_rect_intersect(r, r_damage_window(w));
  if (r_damage_rect_empty(r)) return;
  u32 tx0 = (u32)r.x0 / R_DAMAGE_TILE_W, tx1 = (u32)(r.x1 - 1) / R_DAMAGE_TILE_W;
  u32 ty0 = (u32)r.y0 / R_DAMAGE_TILE_H, ty1 = (u32)(r.y1 - 1) / R_DAMAGE_TILE_H;
  for (u32 ty = ty0; ty <= ty1 && ty < w->rows; ty += 1) {
    u64 *row = w->digests + (u64)ty * w->cols;
    for (u32 tx = tx0; tx <= tx1 && tx < w->cols; tx += 1) {
      row[tx] = (row[tx] ^ digest) * 0x9E3779B97F4A7C15ull + (row[tx] >> 29);
    }
  }
}

// Pixel bounds of a float box: every pixel whose centre the box could cover, and one
// more on each side for rounding. Not finite or huge: the whole window.
static RDamageRect r_damage_rect_from_box(RDamageWalk *w, f32 x0, f32 y0, f32 x1, f32 y1) {
  const f32 limit = 1e7f;
  if (!(x0 > -limit && x0 < limit && y0 > -limit && y0 < limit && x1 > -limit && x1 < limit && y1 > -limit && y1 < limit)) {
    return r_damage_window(w);
  }
  return RDamageRect{(s32)floorf(x0) - 1, (s32)floorf(y0) - 1, (s32)ceilf(x1) + 1, (s32)ceilf(y1) + 1};
}

// The screen bounds of one rect instance: its four corners (sheared or given
// explicitly) through the group's transform.
static RDamageRect r_damage_instance_bounds(RDamageWalk *w, const RectInstance *inst, Mat3x3F32 xform) {
  Vec2F32 corners[4];
  if (inst->custom_quad > 0.5f) {
    corners[0] = inst->quad0_px;
    corners[1] = inst->quad1_px;
    corners[2] = inst->quad2_px;
    corners[3] = inst->quad3_px;
  } else {
    Vec4F32 d = inst->dst_rect_px;
    f32 shear = inst->style_params.w;
    corners[0] = Vec2F32{d.x, d.y};
    corners[1] = Vec2F32{d.x, d.w};
    corners[2] = Vec2F32{d.z, d.y + shear};
    corners[3] = Vec2F32{d.z, d.w + shear};
  }
  f32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (u32 i = 0; i < 4; i += 1) {
    Vec2F32 p = mat3x3_apply(xform, corners[i]);
    if (i == 0 || p.x < x0) x0 = p.x;
    if (i == 0 || p.y < y0) y0 = p.y;
    if (i == 0 || p.x > x1) x1 = p.x;
    if (i == 0 || p.y > y1) y1 = p.y;
  }
  return r_damage_rect_from_box(w, x0, y0, x1, y1);
}

RDamageRect r_damage_instance_rect(const RectInstance *inst, Mat3x3F32 xform, s32 width, s32 height) {
  RDamageWalk w = {};
  w.width = width;
  w.height = height;
  return r_damage_rect_intersect(r_damage_instance_bounds(&w, inst, xform), r_damage_window(&w));
}

static RDamageRect r_damage_scissor(RDamageWalk *w, Vec4F32 clip) {
  RScissor s = r_scissor_from_clip(clip, w->width, w->height);
  return RDamageRect{s.x0, s.y0, s.x1, s.y1};
}

// A group's state as a seed for its instances' digests. Instances that sample no
// texture (omit texture set) do not depend on it, so their seed leaves it out: a
// glyph atlas that grows does not change the backgrounds drawn in its group.
static u64 r_damage_group_seed(UiBatchGroup *group, b32 textured) {
  struct {
    u64 texture;
    u64 generation;
    u64 content_version;
    u64 view;
    u32 size[2];
    u32 sampler;
    f32 transparency;
    f32 xform[9];
    f32 clip[4];
    u32 instance_bytes;
  } key;
  memset(&key, 0, sizeof(key));
  RenderTexture *t = textured ? group->texture : 0;
  key.texture = (u64)(uintptr_t)t;
  if (t) {
    key.generation = t->generation;
    key.content_version = t->content_version;
    key.view = (u64)(uintptr_t)t->view;
    key.size[0] = t->size.width;
    key.size[1] = t->size.height;
  }
  key.sampler = group->sampler_kind;
  key.transparency = group->transparency;
  memcpy(key.xform, group->xform.m, sizeof(key.xform));
  key.clip[0] = group->clip.x;
  key.clip[1] = group->clip.y;
  key.clip[2] = group->clip.z;
  key.clip[3] = group->clip.w;
  key.instance_bytes = (u32)group->batches.bytes_per_instance;
  return XXH3_64bits(&key, sizeof(key));
}

//- Scrolling areas

static s64 r_floor_div(s64 a, s64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

static b32 r_damage_rect_equal(RDamageRect a, RDamageRect b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

static b32 r_damage_xform_is_identity(Mat3x3F32 x) {
  Mat3x3F32 id = mat3x3_identity();
  return memcmp(x.m, id.m, sizeof(x.m)) == 0;
}

// The layer of this frame that a group's draws belong to, made when first seen;
// null when the group has none (or draws under a transform, or too many areas scroll).
static RDamageLayer *r_damage_layer_for(RDamageWalk *w, UiBatchGroup *group) {
  RScrollLayer *s = group->scroll;
  if (s == 0) return 0;
  if (group->batches.bytes_per_instance != sizeof(RectInstance) || !r_damage_xform_is_identity(group->xform) ||
      group->transparency != 0) {
    // Drawn under a transform or see-through (a panel on the move or fading): what
    // lies under it shows, so none of its pixels may move.
    for (u32 i = 0; i < w->layer_count; i += 1) {
      if (w->layers[i].key == s->key) w->layers[i].valid = 0;
    }
    return 0;
  }
  RDamageRect rect = r_damage_rect_intersect(RDamageRect{s->x0, s->y0, s->x1, s->y1}, r_damage_window(w));
  for (u32 i = 0; i < w->layer_count; i += 1) {
    RDamageLayer *l = &w->layers[i];
    if (l->key != s->key) continue;
    // One key, two places: its content cannot be followed; the area is drawn whole.
    if (!r_damage_rect_equal(l->rect, rect) || l->offset_px != s->offset_px) l->valid = 0;
    return l;
  }
  if (w->layer_count >= R_DAMAGE_MAX_LAYERS || r_damage_rect_empty(rect)) return 0;
  const s64 limit = (s64)1 << 40;
  if (s->offset_px < -limit || s->offset_px > limit) return 0;
  RDamageLayer *l = &w->layers[w->layer_count++];
  memset(l, 0, sizeof(*l));
  l->key = s->key;
  l->rect = rect;
  l->offset_px = s->offset_px;
  l->first_tile_row = r_floor_div((s64)rect.y0 + s->offset_px, R_DAMAGE_TILE_H);
  s64 last_tile_row = r_floor_div((s64)rect.y1 - 1 + s->offset_px, R_DAMAGE_TILE_H);
  l->rows = (u32)(last_tile_row - l->first_tile_row + 1);
  l->cols = (u32)(rect.x1 - rect.x0 + R_DAMAGE_TILE_W - 1) / R_DAMAGE_TILE_W;
  u64 count = (u64)l->rows * l->cols;
  l->digests = push_array_no_zero(w->scratch, u64, count);
  for (u64 i = 0; i < count; i += 1) l->digests[i] = 0x13198A2E03707344ull;
  l->valid = 1;
  return l;
}

// The screen rectangle of a content tile of the layer, within its rect.
static RDamageRect r_damage_layer_tile_rect(RDamageLayer *l, s64 tile_row, u32 col) {
  s64 top = tile_row * R_DAMAGE_TILE_H - l->offset_px;
  RDamageRect r = {l->rect.x0 + (s32)(col * R_DAMAGE_TILE_W), (s32)top, l->rect.x0 + (s32)((col + 1) * R_DAMAGE_TILE_W),
                   (s32)(top + R_DAMAGE_TILE_H)};
  return r_damage_rect_intersect(r, l->rect);
}

// Mixes a content draw into the layer's tiles that `r` (inside its rect) touches. The
// draw is hashed with its y relative to each tile's top, so the same content moved by
// the change of the offset gives the same digests.
static void r_damage_layer_mix(RDamageLayer *l, RDamageRect r, const RectInstance *inst, u64 seed) {
  s64 t0 = r_floor_div((s64)r.y0 + l->offset_px, R_DAMAGE_TILE_H);
  s64 t1 = r_floor_div((s64)r.y1 - 1 + l->offset_px, R_DAMAGE_TILE_H);
  u32 c0 = (u32)(r.x0 - l->rect.x0) / R_DAMAGE_TILE_W, c1 = (u32)(r.x1 - 1 - l->rect.x0) / R_DAMAGE_TILE_W;
  for (s64 t = t0; t <= t1; t += 1) {
    if (t < l->first_tile_row || t >= l->first_tile_row + l->rows) continue;
    f32 top = (f32)(t * R_DAMAGE_TILE_H - l->offset_px);
    RectInstance moved = *inst;
    moved.dst_rect_px.y -= top;
    moved.dst_rect_px.w -= top;
    if (moved.custom_quad > 0.5f) {
      moved.quad0_px.y -= top;
      moved.quad1_px.y -= top;
      moved.quad2_px.y -= top;
      moved.quad3_px.y -= top;
    }
    u64 digest = XXH3_64bits_withSeed(&moved, sizeof(moved), seed);
    u64 *row = l->digests + (u64)(t - l->first_tile_row) * l->cols;
    for (u32 c = c0; c <= c1 && c < l->cols; c += 1) row[c] = (row[c] ^ digest) * 0x9E3779B97F4A7C15ull + (row[c] >> 29);
  }
}

// Mixes the parts of `r` outside `hole` into the screen tiles.
static void r_damage_mix_outside(RDamageWalk *w, RDamageRect r, RDamageRect hole, u64 digest) {
  RDamageRect in = r_damage_rect_intersect(r, hole);
  if (r_damage_rect_empty(in)) {
    r_damage_mix(w, r, digest);
    return;
  }
  r_damage_mix(w, RDamageRect{r.x0, r.y0, r.x1, in.y0}, digest);
  r_damage_mix(w, RDamageRect{r.x0, in.y1, r.x1, r.y1}, digest);
  r_damage_mix(w, RDamageRect{r.x0, in.y0, in.x0, in.y1}, digest);
  r_damage_mix(w, RDamageRect{in.x1, in.y0, r.x1, in.y1}, digest);
}

// A draw that is not `own` content: over every layer drawn before it that it meets.
static void r_damage_note_over(RDamageWalk *w, RDamageRect r, RDamageLayer *own) {
  for (u32 i = 0; i < w->layer_count; i += 1) {
    RDamageLayer *l = &w->layers[i];
    if (l == own) continue;
    RDamageRect in = r_damage_rect_intersect(r, l->rect);
    if (!r_damage_rect_empty(in)) r_damage_list_add(&l->over, in);
  }
}

// A blur's region: what it writes (its rectangle under its clip) and around it what it reads.
struct RDamageBlur {
  RDamageRect region;
  u64 key;
};

// A blur's key: its parameters and the digests of the tiles of its region as they
// stand when the blur is reached (everything drawn under it there).
static u64 r_damage_blur_key(RDamageWalk *w, RDamageRect region, const void *params, u64 params_size) {
  u64 key = XXH3_64bits(params, (size_t)params_size);
  if (!r_damage_rect_empty(region)) {
    u32 tx0 = (u32)region.x0 / R_DAMAGE_TILE_W, tx1 = min_of((u32)(region.x1 - 1) / R_DAMAGE_TILE_W + 1, w->cols);
    u32 ty0 = (u32)region.y0 / R_DAMAGE_TILE_H, ty1 = min_of((u32)(region.y1 - 1) / R_DAMAGE_TILE_H + 1, w->rows);
    for (u32 ty = ty0; ty < ty1; ty += 1) {
      key = XXH3_64bits_withSeed(w->digests + (u64)ty * w->cols + tx0, (size_t)(tx1 - tx0) * sizeof(u64), key);
    }
  }
  return key | 1;
}

static void r_damage_walk_passes(RDamageWalk *w, RenderPassList *passes, RDamageBlur *blurs, u32 *blur_count,
                                 u32 blur_capacity, RDamageGroupBounds *bounds) {
  u64 pass_index = 0;
  for (RenderPass *pass = passes ? passes->first : 0; pass; pass = pass->next, pass_index += 1) {
    if (pass->params == 0) continue;
    if (pass->kind == RenderPassKind_UI) {
      UiBatchGroupList *groups = (UiBatchGroupList *)pass->params;
      for (UiBatchGroup *group = groups->first; group; group = group->next) {
        RenderBatchList *batches = &group->batches;
        if (batches->total_bytes == 0 || batches->bytes_per_instance == 0) continue;
        u64 pass_seed = pass_index * 0xC2B2AE3D27D4EB4Full;
        u64 seed = r_damage_group_seed(group, 1) ^ pass_seed;
        u64 plain_seed = r_damage_group_seed(group, 0) ^ pass_seed;
        RDamageRect scissor = r_damage_scissor(w, group->clip);
        RDamageRect group_bounds = {0, 0, 0, 0};
        RDamageLayer *layer = r_damage_layer_for(w, group);
        u64 stride = batches->bytes_per_instance;
        for (RenderBatchChunk *chunk = batches->first; chunk; chunk = chunk->next) {
          for (u64 at = 0; at + stride <= chunk->used_bytes; at += stride) {
            const u8 *bytes = chunk->data + at;
            RDamageRect r = r_damage_window(w);
            u64 instance_seed = seed;
            RectInstance inst;
            if (stride == sizeof(RectInstance)) {
              memcpy(&inst, bytes, sizeof(inst));
              r = r_damage_instance_bounds(w, &inst, group->xform);
              if (inst.style_params.z >= 1.0f) instance_seed = plain_seed;
            }
            r = r_damage_rect_intersect(r, scissor);
            if (r_damage_rect_empty(r)) continue;
            u64 digest = XXH3_64bits_withSeed(bytes, (size_t)stride, instance_seed);
            if (layer) {
              // Content: inside its area by content position, outside it as any draw.
              RDamageRect inside = r_damage_rect_intersect(r, layer->rect);
              if (!r_damage_rect_empty(inside)) r_damage_layer_mix(layer, inside, &inst, instance_seed);
              r_damage_mix_outside(w, r, layer->rect, digest);
            } else {
              r_damage_mix(w, r, digest);
            }
            if (w->layer_count) r_damage_note_over(w, r, layer);
            group_bounds = r_damage_rect_union(group_bounds, r);
          }
        }
        if (bounds && bounds->count < bounds->capacity) bounds->rects[bounds->count++] = group_bounds;
        else if (bounds) bounds->count += 1;
      }
    } else if (pass->kind == RenderPassKind_Blur) {
      BlurParams *p = (BlurParams *)pass->params;
      struct {
        f32 rect[4], clip[4], size, radii[4];
        u64 index;
      } key;
      memset(&key, 0, sizeof(key));
      memcpy(key.rect, &p->rect, sizeof(key.rect));
      memcpy(key.clip, &p->clip, sizeof(key.clip));
      key.size = p->blur_size;
      memcpy(key.radii, &p->corner_radii_px, sizeof(key.radii));
      key.index = pass_index;
      RDamageRect written = r_damage_rect_intersect(r_damage_rect_from_box(w, p->rect.x, p->rect.y, p->rect.z, p->rect.w),
                                                    r_damage_scissor(w, p->clip));
      if (r_damage_rect_empty(written)) continue;
      s32 reach = r_damage_blur_reach(p->blur_size);
      RDamageRect region = {written.x0 - reach, written.y0 - reach, written.x1 + reach, written.y1 + reach};
      region = r_damage_rect_intersect(region, r_damage_window(w));
      if (*blur_count < blur_capacity) blurs[*blur_count].key = r_damage_blur_key(w, region, &key, sizeof(key));
      r_damage_mix(w, region, XXH3_64bits(&key, sizeof(key)));
      // Past the capacity the count alone says so, and the frame is drawn whole.
      if (*blur_count < blur_capacity) blurs[*blur_count].region = region;
      *blur_count += 1;
    }
  }
}

// The tiles a non-empty rectangle touches, cut to the grid (ends exclusive).
struct RDamageTileSpan {
  u32 x0, x1, y0, y1;
};

static RDamageTileSpan r_damage_tile_span(u32 cols, u32 rows, RDamageRect r) {
  u32 tx0 = (u32)max_of(r.x0, 0) / R_DAMAGE_TILE_W, tx1 = (u32)(r.x1 - 1) / R_DAMAGE_TILE_W;
  u32 ty0 = (u32)max_of(r.y0, 0) / R_DAMAGE_TILE_H, ty1 = (u32)(r.y1 - 1) / R_DAMAGE_TILE_H;
  return RDamageTileSpan{tx0, tx1 < cols ? tx1 + 1 : cols, ty0, ty1 < rows ? ty1 + 1 : rows};
}

// Marks every tile of the rectangle damaged.
static void r_damage_mark(u8 *marks, u32 cols, u32 rows, RDamageRect r) {
  if (r_damage_rect_empty(r)) return;
  RDamageTileSpan span = r_damage_tile_span(cols, rows, r);
  for (u32 ty = span.y0; ty < span.y1; ty += 1) {
    for (u32 tx = span.x0; tx < span.x1; tx += 1) marks[(u64)ty * cols + tx] = 1;
  }
}

static b32 r_damage_any(u8 *marks, u32 cols, u32 rows, RDamageRect r) {
  if (r_damage_rect_empty(r)) return 0;
  RDamageTileSpan span = r_damage_tile_span(cols, rows, r);
  for (u32 ty = span.y0; ty < span.y1; ty += 1) {
    for (u32 tx = span.x0; tx < span.x1; tx += 1) {
      if (marks[(u64)ty * cols + tx]) return 1;
    }
  }
  return 0;
}

// A blur reads the stage around what it writes: when damage meets its region, that
// region is drawn again whole so that every pixel it reads is this frame's.
static b32 r_damage_all(u8 *marks, u32 cols, u32 rows, RDamageRect r) {
  if (r_damage_rect_empty(r)) return 1;
  RDamageTileSpan span = r_damage_tile_span(cols, rows, r);
  for (u32 ty = span.y0; ty < span.y1; ty += 1) {
    for (u32 tx = span.x0; tx < span.x1; tx += 1) {
      if (!marks[(u64)ty * cols + tx]) return 0;
    }
  }
  return 1;
}

static void r_damage_close_blurs(u8 *marks, u32 cols, u32 rows, RDamageBlur *blurs, u32 blur_count) {
  for (u32 round = 0; round <= blur_count; round += 1) {
    b32 grew = 0;
    for (u32 i = 0; i < blur_count; i += 1) {
      if (blurs[i].key == 0) continue;   // its kept result stands: nothing it reads changed
      RDamageRect region = blurs[i].region;
      if (!r_damage_any(marks, cols, rows, region)) continue;
      if (r_damage_all(marks, cols, rows, region)) continue;
      r_damage_mark(marks, cols, rows, region);
      grew = 1;
    }
    if (!grew) break;
  }
}

// Runs of damaged tiles per tile row, grown downwards while the next row has the
// same run: disjoint rectangles, since a pixel inside two would be blended twice.
// Returns how many there are; the list gets them when they fit.
static u32 r_damage_runs(u8 *marks_in, u32 cols, u32 rows, s32 width, s32 height, Arena *scratch, RDamageList *list,
                         RDamageRect *bbox) {
  u64 tile_count = (u64)cols * rows;
  ArenaScope scope = arena_scope_begin(scratch);
  u8 *marks = push_array_no_zero(scope.arena, u8, tile_count);
  memcpy(marks, marks_in, tile_count);
  u32 runs = 0;
  *bbox = RDamageRect{0, 0, 0, 0};
  for (u32 ty = 0; ty < rows; ty += 1) {
    for (u32 tx = 0; tx < cols;) {
      if (!marks[(u64)ty * cols + tx]) {
        tx += 1;
        continue;
      }
      u32 end = tx;
      while (end < cols && marks[(u64)ty * cols + end]) end += 1;
      u32 bottom = ty + 1;
      for (; bottom < rows; bottom += 1) {
        b32 same = (tx == 0 || !marks[(u64)bottom * cols + tx - 1]) && (end == cols || !marks[(u64)bottom * cols + end]);
        for (u32 x = tx; x < end && same; x += 1) same = marks[(u64)bottom * cols + x] != 0;
        if (!same) break;
        for (u32 x = tx; x < end; x += 1) marks[(u64)bottom * cols + x] = 0;
      }
      RDamageRect r = {(s32)(tx * R_DAMAGE_TILE_W), (s32)(ty * R_DAMAGE_TILE_H), (s32)(end * R_DAMAGE_TILE_W),
                       (s32)(bottom * R_DAMAGE_TILE_H)};
      r = r_damage_rect_intersect(r, RDamageRect{0, 0, width, height});
      if (runs < R_DAMAGE_MAX_RECTS) list->rects[runs] = r;
      runs += 1;
      *bbox = r_damage_rect_union(*bbox, r);
      tx = end;
    }
  }
  list->count = min_of(runs, (u32)R_DAMAGE_MAX_RECTS);
  arena_scope_end(scope);
  return runs;
}

// Fills, in bands of `band_rows` tile rows, every tile between the band's first and
// last damaged column.
static void r_damage_fill_rows(u8 *marks, u32 cols, u32 rows, u32 band_rows) {
  band_rows = max_of(band_rows, 1u);
  for (u32 top = 0; top < rows; top += band_rows) {
    u32 bottom = min_of(top + band_rows, rows);
    u32 lo = cols, hi = 0;
    for (u32 ty = top; ty < bottom; ty += 1) {
      for (u32 tx = 0; tx < cols; tx += 1) {
        if (!marks[(u64)ty * cols + tx]) continue;
        lo = min_of(lo, tx);
        hi = max_of(hi, tx + 1);
      }
    }
    if (lo >= hi) continue;
    u32 first = bottom, last = top;
    for (u32 ty = top; ty < bottom; ty += 1) {
      for (u32 tx = lo; tx < hi; tx += 1) {
        if (marks[(u64)ty * cols + tx]) {
          first = min_of(first, ty);
          last = max_of(last, ty + 1);
        }
      }
    }
    for (u32 ty = first; ty < last; ty += 1) memset(marks + (u64)ty * cols + lo, 1, hi - lo);
  }
}

RDamageList r_damage_disjoint(RDamageList list, s32 width, s32 height, Arena *scratch) {
  RDamageList result = {};
  result.full = 1;
  result.changed_percent = list.changed_percent;
  if (list.full || width <= 0 || height <= 0) return result;
  u32 cols = ((u32)width + R_DAMAGE_TILE_W - 1) / R_DAMAGE_TILE_W;
  u32 rows = ((u32)height + R_DAMAGE_TILE_H - 1) / R_DAMAGE_TILE_H;
  ArenaScope scope = arena_scope_begin(scratch);
  u8 *marks = push_array(scope.arena, u8, (u64)cols * rows);
  RDamageRect window = {0, 0, width, height};
  for (u32 i = 0; i < list.count; i += 1) r_damage_mark(marks, cols, rows, r_damage_rect_intersect(list.rects[i], window));
  RDamageList runs_list = {};
  RDamageRect bbox = {};
  u32 runs = r_damage_runs(marks, cols, rows, width, height, scope.arena, &runs_list, &bbox);
  arena_scope_end(scope);
  if (runs > R_DAMAGE_MAX_RECTS) return result;
  runs_list.changed_percent = list.changed_percent;
  return runs_list;
}

static RDamageLayer *r_damage_layer_find(RDamageLayer *layers, u32 count, u64 key) {
  for (u32 i = 0; i < count; i += 1) {
    if (layers[i].key == key) return &layers[i];
  }
  return 0;
}

// Damage of the scrolling areas: marks what must be drawn again and lists the moves
// that keep the rest. `blurs` are this frame's blur regions.
static u32 r_damage_layers_compare(RDamageTiles *tiles, RDamageWalk *w, u8 *marks, RDamageBlur *blurs, u32 blur_count,
                                   RDamageMove *moves) {
  u32 move_count = 0;
  for (u32 i = 0; i < w->layer_count; i += 1) {
    RDamageLayer *l = &w->layers[i];
    for (u32 b = 0; b < blur_count; b += 1) {
      if (!r_damage_rect_empty(r_damage_rect_intersect(blurs[b].region, l->rect))) l->blurred = 1;
    }
    RDamageLayer *o = r_damage_layer_find(tiles->layers, tiles->layer_count, l->key);
    if (!o || !o->valid || !l->valid || !r_damage_rect_equal(o->rect, l->rect) || o->cols != l->cols) {
      r_damage_mark(marks, w->cols, w->rows, l->rect);
      if (o) r_damage_mark(marks, w->cols, w->rows, o->rect);
      continue;
    }
    s64 dy = l->offset_px - o->offset_px;
    if (dy != 0) {
      b32 movable = !l->blurred && !o->blurred && (dy < 0 ? -dy : dy) < (s64)(l->rect.y1 - l->rect.y0);
      for (u32 j = 0; j < w->layer_count && movable; j += 1) {
        if (j != i && !r_damage_rect_empty(r_damage_rect_intersect(w->layers[j].rect, l->rect))) movable = 0;
      }
      if (!movable) {
        r_damage_mark(marks, w->cols, w->rows, l->rect);
        continue;
      }
    }
    // Content tiles that differ from the same content last frame, or that it did not show.
    for (u32 row = 0; row < l->rows; row += 1) {
      s64 t = l->first_tile_row + row;
      s64 old_row = t - o->first_tile_row;
      for (u32 c = 0; c < l->cols; c += 1) {
        b32 same = old_row >= 0 && old_row < (s64)o->rows &&
                   o->digests[(u64)old_row * o->cols + c] == l->digests[(u64)row * l->cols + c];
        if (!same) r_damage_mark(marks, w->cols, w->rows, r_damage_layer_tile_rect(l, t, c));
      }
    }
    if (dy == 0) continue;
    RDamageRect r = l->rect;
    moves[move_count++] = RDamageMove{r, (s32)dy};
    // The strip the move leaves, what is drawn over the content now, and what was
    // drawn over it before (its pixels moved along).
    RDamageRect left = dy > 0 ? RDamageRect{r.x0, r.y1 - (s32)dy, r.x1, r.y1} : RDamageRect{r.x0, r.y0, r.x1, r.y0 - (s32)dy};
    r_damage_mark(marks, w->cols, w->rows, left);
    for (u32 k = 0; k < l->over.count; k += 1) r_damage_mark(marks, w->cols, w->rows, l->over.rects[k]);
    for (u32 k = 0; k < o->over.count; k += 1) {
      RDamageRect q = o->over.rects[k];
      RDamageRect moved = {q.x0, q.y0 - (s32)dy, q.x1, q.y1 - (s32)dy};
      r_damage_mark(marks, w->cols, w->rows, r_damage_rect_intersect(moved, r));
    }
  }
  // An area gone since the last frame: its content is no longer followed anywhere.
  for (u32 i = 0; i < tiles->layer_count; i += 1) {
    RDamageLayer *o = &tiles->layers[i];
    if (!r_damage_layer_find(w->layers, w->layer_count, o->key)) r_damage_mark(marks, w->cols, w->rows, o->rect);
  }
  return move_count;
}

// Keeps this frame's scrolling areas for the next comparison.
static void r_damage_layers_store(RDamageTiles *tiles, RDamageWalk *w) {
  if (!tiles->layer_arena) tiles->layer_arena = arena_alloc();
  arena_reset(tiles->layer_arena);
  for (u32 i = 0; i < w->layer_count; i += 1) {
    RDamageLayer *l = &w->layers[i];
    u64 count = (u64)l->rows * l->cols;
    tiles->layers[i] = *l;
    tiles->layers[i].digests = push_array_no_zero(tiles->layer_arena, u64, count);
    memcpy(tiles->layers[i].digests, l->digests, count * sizeof(u64));
  }
  tiles->layer_count = w->layer_count;
}

RDamageList r_damage_collect(RDamageTiles *tiles, RenderPassList *passes, s32 width, s32 height, Arena *scratch,
                             RDamageGroupBounds *bounds, RDamageBlurs *kept) {
  RDamageList result = {};
  result.full = 1;
  result.changed_percent = 100;
  if (bounds) {
    bounds->count = 0;
    bounds->capacity = R_DAMAGE_MAX_GROUPS;
    bounds->rects = push_array_no_zero(scratch, RDamageRect, R_DAMAGE_MAX_GROUPS);
  }
  if (tiles == 0 || width <= 0 || height <= 0) return result;
  u32 cols = ((u32)width + R_DAMAGE_TILE_W - 1) / R_DAMAGE_TILE_W;
  u32 rows = ((u32)height + R_DAMAGE_TILE_H - 1) / R_DAMAGE_TILE_H;
  u64 tile_count = (u64)cols * rows;

  RDamageWalk walk = {};
  walk.digests = push_array_no_zero(scratch, u64, tile_count);
  for (u64 i = 0; i < tile_count; i += 1) walk.digests[i] = 0x243F6A8885A308D3ull;
  walk.cols = cols;
  walk.rows = rows;
  walk.width = width;
  walk.height = height;
  walk.scratch = scratch;
  walk.layers = push_array(scratch, RDamageLayer, R_DAMAGE_MAX_LAYERS);
  enum : u32 { BLUR_CAPACITY = R_DAMAGE_MAX_BLURS };
  RDamageBlur blurs[BLUR_CAPACITY];
  u32 blur_count = 0;
  r_damage_walk_passes(&walk, passes, blurs, &blur_count, BLUR_CAPACITY, bounds);
  if (kept) {
    // Report each blur's key, then clear the keys of those with a kept result: the
    // closure below passes them by.
    kept->count = blur_count;
    for (u32 i = 0; i < BLUR_CAPACITY; i += 1) kept->keys[i] = i < blur_count ? blurs[i].key : 0;
    for (u32 i = 0; i < blur_count && i < BLUR_CAPACITY; i += 1) {
      if (kept->held[i] == blurs[i].key) blurs[i].key = 0;
    }
  }

  b32 comparable = tiles->valid && tiles->width == width && tiles->height == height && tiles->digests;
  if (comparable && blur_count <= BLUR_CAPACITY) {
    u8 *marks = push_array(scratch, u8, tile_count);
    u64 damaged = 0;
    for (u64 i = 0; i < tile_count; i += 1) {
      marks[i] = walk.digests[i] != tiles->digests[i];
      damaged += marks[i];
    }
    u32 changed_percent = (u32)(damaged * 100 / tile_count);
    RDamageMove moves[R_DAMAGE_MAX_LAYERS];
    u32 move_count = r_damage_layers_compare(tiles, &walk, marks, blurs, blur_count, moves);
    // Coarser and coarser until the rectangles fit: exact runs; each tile row filled
    // between its first and last damaged tile; bands of rows filled to their bounds;
    // at last the bounding box.
    RDamageList list = {};
    RDamageRect bbox = {0, 0, 0, 0};
    for (u32 coarseness = 0;; coarseness += 1) {
      r_damage_close_blurs(marks, cols, rows, blurs, blur_count);
      u32 runs = r_damage_runs(marks, cols, rows, width, height, scratch, &list, &bbox);
      if (runs <= R_DAMAGE_MAX_RECTS) break;
      if (coarseness == 0) {
        r_damage_fill_rows(marks, cols, rows, 1);
      } else if (coarseness == 1) {
        r_damage_fill_rows(marks, cols, rows, (rows + R_DAMAGE_MAX_RECTS / 2 - 1) / (R_DAMAGE_MAX_RECTS / 2));
      } else {
        for (u32 round = 0; round <= blur_count; round += 1) {
          b32 grew = 0;
          for (u32 i = 0; i < blur_count; i += 1) {
            RDamageRect region = blurs[i].region;
            if (blurs[i].key == 0) continue;
            if (r_damage_rect_empty(r_damage_rect_intersect(bbox, region))) continue;
            RDamageRect u = r_damage_rect_union(bbox, region);
            if (u.x0 != bbox.x0 || u.y0 != bbox.y0 || u.x1 != bbox.x1 || u.y1 != bbox.y1) grew = 1;
            bbox = u;
          }
          if (!grew) break;
        }
        list.count = 1;
        list.rects[0] = bbox;
        break;
      }
    }
    u64 window_area = (u64)width * (u64)height;
    if (r_damage_list_area(list, width, height) * 100 < window_area * R_DAMAGE_FULL_PERCENT) {
      result = list;
      result.move_count = move_count;
      memcpy(result.moves, moves, move_count * sizeof(RDamageMove));
    }
    result.changed_percent = changed_percent;
  }
  r_damage_layers_store(tiles, &walk);

  // Keep this frame's digests for the next.
  if (!tiles->arena) tiles->arena = arena_alloc();
  if (!tiles->digests || tiles->cols != cols || tiles->rows != rows) {
    arena_reset(tiles->arena);
    tiles->digests = push_array_no_zero(tiles->arena, u64, tile_count);
    tiles->cols = cols;
    tiles->rows = rows;
  }
  memcpy(tiles->digests, walk.digests, tile_count * sizeof(u64));
  tiles->width = width;
  tiles->height = height;
  tiles->valid = 1;
  return result;
}
