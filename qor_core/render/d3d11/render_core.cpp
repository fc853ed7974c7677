// Pass and batch recording, and the pure parts of pass execution (blur kernel,
// scissor, instance-buffer sizing). Portable.
#include "qor_core/render/d3d11/render_types.h"
#include <math.h>

RenderTexture r_nil_texture = {};

b32 r_pass_kind_is_batchable(u32 kind) { return kind == RenderPassKind_UI; }

static u64 r_pass_params_size(u32 kind) {
  if (kind == RenderPassKind_UI) return sizeof(UiBatchGroupList);
  if (kind == RenderPassKind_Blur) return sizeof(BlurParams);
  return 0;
}

RenderPass *r_pass_for_kind(Arena *arena, RenderPassList *list, u32 kind) {
  if (r_pass_kind_is_batchable(kind) && list->last && list->last->kind == kind) {
    return list->last;
  }
  RenderPass *pass = push_struct(arena, RenderPass);
  pass->kind = kind;
  u64 params_size = r_pass_params_size(kind);
  pass->params = params_size ? arena_push_bytes(arena, params_size, 1) : 0;
  if (list->last) list->last->next = pass; else list->first = pass;
  list->last = pass;
  list->count += 1;
  return pass;
}

void *r_batch_reserve_instance(Arena *arena, RenderBatchList *list) {
  u64 size = list->bytes_per_instance;
  RenderBatchChunk *chunk = list->last;
  if (chunk == 0 || chunk->used_bytes + size > chunk->capacity_bytes) {
    chunk = push_struct(arena, RenderBatchChunk);
    chunk->capacity_bytes = R_BATCH_CHUNK_INSTANCES * size;
    chunk->data = push_array_no_zero(arena, u8, chunk->capacity_bytes);
    if (list->last) list->last->next = chunk; else list->first = chunk;
    list->last = chunk;
    list->chunk_count += 1;
  }
  void *result = chunk->data + chunk->used_bytes;
  chunk->used_bytes += size;
  list->total_bytes += size;
  return result;
}

RBlurKernel r_blur_kernel_make(f32 blur_size) {
  RBlurKernel k = {};
  f32 s = blur_size < (f32)R_BLUR_MAX_SIZE ? blur_size : (f32)R_BLUR_MAX_SIZE;
  s32 n = s < 0 ? 0 : (s32)roundf(s);
  // 32 entries hold the centre and 31 pairs, i.e. at most 63 taps; a size that rounds
  // to 64 taps would write a 33rd entry past the 1,024-byte constant buffer.
  s32 max_taps = 2 * (s32)(R_BLUR_KERNEL_ENTRIES - 1) + 1;
  if (n > max_taps) n = max_taps;
  f32 sigma = (s - 1.f) / 2.f;
  f32 w[2 * R_BLUR_KERNEL_ENTRIES + 1] = {};
  if (sigma > 0 && n > 0) {
    f32 norm = 1.f / sqrtf(6.2831855f * sigma * sigma);
    for (s32 i = 0; i < n; i += 1) {
      w[i] = powf(2.7182817f, -(f32)(i * i) / (2.f * sigma * sigma)) * norm;
    }
  }
  k.blur_count = (u32)(n / 2) + 1;
  if (sigma <= 0 || n == 0 || w[0] > 1.f) {
    k.entries[0] = Vec4F32{1, 0, 0, 0};
    // A centre weight above 1 means a kernel narrower than a pixel: no pairs follow.
    return k;
  }
  k.entries[0] = Vec4F32{w[0], 0, 0, 0};
  for (s32 i = 1; i < n; i += 2) {
    f32 sum = w[i] + w[i + 1];
    f32 offset = sum > 0 ? (f32)i + w[i + 1] / sum : (f32)i;
    k.entries[(i + 1) / 2] = Vec4F32{sum, offset, 0, 0};
  }
  return k;
}

u32 r_blur_scale_for(f32 blur_size) {
  // Half size keeps a blur's look within a few steps of the full-size one; a quarter
  // does not (its tails reached 29/255 beyond the full-size kernel's at 16 pixels,
  // 19/255 at 40), so it is not used.
  return blur_size >= 6.f ? 2 : 1;
}

f32 r_blur_size_at_scale(f32 blur_size, u32 scale) {
  if (scale <= 1) return blur_size;
  // The kernel's sigma is (size - 1) / 2 pixels. Averaging blocks of `scale` pixels
  // and the linear upsampling spread the picture too (variances (scale^2 - 1) / 12
  // and scale^2 / 6): the reduced copy's kernel gives the rest, in texels.
  f32 s = blur_size < (f32)R_BLUR_MAX_SIZE ? blur_size : (f32)R_BLUR_MAX_SIZE;
  f32 sigma = (s - 1.f) / 2.f, k = (f32)scale;
  f32 rest = sigma * sigma - (k * k - 1.f) / 12.f - k * k / 6.f;
  f32 reduced = sqrtf(rest > 0.25f ? rest : 0.25f) / k;
  return 2.f * reduced + 1.f;
}

RScissor r_scissor_from_clip(Vec4F32 clip, s32 width, s32 height) {
  if (clip.x == 0 && clip.y == 0 && clip.z == 0 && clip.w == 0) return RScissor{0, 0, width, height};
  if (clip.x > clip.z || clip.y > clip.w) return RScissor{0, 0, 0, 0};
  return RScissor{(s32)clip.x, (s32)clip.y, (s32)clip.z, (s32)clip.w};
}

u64 r_instance_buffer_bytes_for(u64 total_bytes) {
  if (total_bytes <= R_INSTANCE_BUFFER_BYTES) return R_INSTANCE_BUFFER_BYTES;
  return align_up_pow2(total_bytes, R_LARGE_INSTANCE_BUFFER_GRANULE);
}
