// The blur pass: a Gaussian blur of stage A inside a rounded rectangle. Narrow blurs
// run at full resolution in place; wide ones average the region into a copy reduced
// to half size (r_blur_scale_for), blur that, and lay it over the stage with linear filtering. The reduced
// result is kept per blur (in drawing order) with the key the damage collection gave
// it: while nothing under the blur changes, a frame that redraws part of its region
// (the overlay's own contents) lays the kept result over that part again.
#include "qor_core/render/d3d11/render_d3d11_internal.h"
#include <math.h>

// The blur shader's Globals (one 256-byte slice of the blur buffer each).
struct RBlurGlobals {
  Vec4F32 rect;
  Vec4F32 corner_radii_px;
  f32 direction[2];
  f32 viewport_size[2];
  u32 blur_count;
  u32 pad[51];
};
static_assert(sizeof(RBlurGlobals) == 256, "blur Globals must fill 16 constants");
struct RBlurUniforms {
  RBlurGlobals passes[2];
  Vec4F32 kernel[R_BLUR_KERNEL_ENTRIES];
};
static_assert(sizeof(RBlurUniforms) == R_BLUR_UNIFORM_BYTES, "blur buffer must be 1,024 bytes");

// The resampling shader's Globals.
struct RResampleGlobals {
  f32 dst_rect[4];
  f32 src_rect[4];
  f32 corner_radii_px[4];
  f32 target_size[2];
  f32 source_size[2];
  f32 tap_offset[2];
  f32 pad[2];
};
static_assert(sizeof(RResampleGlobals) == R_BLUR_RESAMPLE_UNIFORM_BYTES, "resample Globals must be 80 bytes");

// The two passes' Globals and the kernel, for a blur of `rect` in a target of the size.
static void r_blur_uniforms_write(Vec4F32 rect, Vec4F32 radii, f32 blur_size, s32 width, s32 height) {
  RBlurKernel kernel = r_blur_kernel_make(blur_size);
  RBlurUniforms u = {};
  for (u32 i = 0; i < 2; i += 1) {
    u.passes[i].rect = rect;
    u.passes[i].corner_radii_px = radii;
    u.passes[i].viewport_size[0] = (f32)width;
    u.passes[i].viewport_size[1] = (f32)height;
    u.passes[i].blur_count = kernel.blur_count;
  }
  u.passes[0].direction[0] = 1.f / (f32)width;
  u.passes[1].direction[1] = 1.f / (f32)height;
  memcpy(u.kernel, kernel.entries, sizeof(u.kernel));
  r_d3d11_write_buffer(r_state->context, r_state->blur_uniforms, &u, sizeof(u));
}

// The blur pixel shader whose tap pairs hold the kernel's (the rest weigh zero).
static ID3D11PixelShader *r_blur_shader_for(f32 blur_size) {
  RendererState *r = r_state;
  RBlurKernel kernel = r_blur_kernel_make(blur_size);
  u32 pairs = kernel.blur_count > 0 ? kernel.blur_count - 1 : 0;
  ID3D11PixelShader *ps = pairs <= 8 ? r->blur_pshaders[0] : pairs <= 16 ? r->blur_pshaders[1] : r->blur_pshaders[2];
  return ps ? ps : r->pshaders[RShaderKind_Blur];
}

// The blur at full resolution, in place: stage A to stage B and back, two passes.
// The blur's two steps: horizontal from A into B, then vertical from B back into
// A (each step's half of the uniforms), drawn within each scissor.
static void r_blur_two_steps(ID3D11DeviceContext *ctx, ID3D11RenderTargetView *a_rtv, ID3D11ShaderResourceView *a_srv,
                             ID3D11RenderTargetView *b_rtv, ID3D11ShaderResourceView *b_srv, const RDamageRect *scissors,
                             u32 scissor_count) {
  RendererState *r = r_state;
  ID3D11Buffer *buffers[2] = {r->blur_uniforms, r->blur_uniforms};
  ID3D11ShaderResourceView *none[2] = {};
  struct Step { ID3D11RenderTargetView *target; ID3D11ShaderResourceView *source; UINT globals_first; };
  Step steps[2] = {{b_rtv, a_srv, 0}, {a_rtv, b_srv, 16}};
  for (u32 i = 0; i < 2; i += 1) {
    ctx->OMSetRenderTargets(1, &steps[i].target, 0);
    UINT firsts[2] = {steps[i].globals_first, 32};
    UINT counts[2] = {16, 32};
    r->context1->PSSetConstantBuffers1(0, 2, buffers, firsts, counts);
    ID3D11ShaderResourceView *views[2] = {steps[i].source, steps[i].source};
    ctx->PSSetShaderResources(0, 2, views);
    for (u32 k = 0; k < scissor_count; k += 1) {
      r_d3d11_set_scissor(ctx, scissors[k]);
      ctx->Draw(4, 0);
    }
    ctx->PSSetShaderResources(0, 2, none);
  }
}

static void r_blur_full(RWindowEquip *e, BlurParams *params, RDamageRect read, RDamageRect *scissors,
                        u32 scissor_count) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  s32 width = e->client_width, height = e->client_height;
    r_blur_uniforms_write(params->rect, params->corner_radii_px, params->blur_size, width, height);

  // Stage B starts as a copy of stage A where the blur reads: the vertical taps that
  // reach beyond the rectangle then read the picture, not what B held before. Each
  // pass keeps the pixels outside the rounded rectangle by blending against its own
  // source, which holds the original there (the opaque blend cannot keep them otherwise).
  D3D11_BOX box = {(UINT)read.x0, (UINT)read.y0, 0, (UINT)read.x1, (UINT)read.y1, 1};
  ctx->CopySubresourceRegion(e->stage_b.texture, 0, (UINT)read.x0, (UINT)read.y0, 0, e->stage_a.texture, 0, &box);

  D3D11_VIEWPORT vp = {0, 0, (FLOAT)width, (FLOAT)height, 0, 1};
  ctx->OMSetDepthStencilState(r->depth_off, 0);
  ctx->OMSetBlendState(r->blend_opaque, 0, 0xffffffff);
  ctx->RSSetViewports(1, &vp);
  ctx->RSSetState(r->rasterizer);
  ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ctx->IASetInputLayout(0);
  UINT first = 0, count = 16;
  r->context1->VSSetConstantBuffers1(0, 1, &r->blur_uniforms, &first, &count);
  ctx->VSSetShader(r->vshaders[RShaderKind_Blur], 0, 0);
  ctx->PSSetShader(r_blur_shader_for(params->blur_size), 0, 0);
  ctx->PSSetSamplers(0, 1, &r->samplers[RSamplerKind_Linear]);

  // Every damaged part of the first step is done before the second reads it.
  r_blur_two_steps(ctx, e->stage_a.rtv, e->stage_a.srv, e->stage_b.rtv, e->stage_b.srv, scissors, scissor_count);
}

static void r_blur_result_release(RBlurResult *b) {
  for (u32 i = 0; i < 2; i += 1) {
    R_RELEASE(b->srvs[i]);
    R_RELEASE(b->rtvs[i]);
    R_RELEASE(b->textures[i]);
  }
  *b = RBlurResult{};
}

void r_d3d11_blur_results_release(RWindowEquip *e) {
  for (u32 i = 0; i < R_BLUR_RESULTS; i += 1) r_blur_result_release(&e->blur_results[i]);
}

void r_d3d11_blur_held_keys(RWindowEquip *e) {
  for (u32 i = 0; i < R_DAMAGE_MAX_BLURS; i += 1) e->blurs.held[i] = i < R_BLUR_RESULTS ? e->blur_results[i].key : 0;
}

// The result's two textures at the copy's size (made again when it changes).
static b32 r_blur_result_fit(RBlurResult *b, u32 width, u32 height) {
  RendererState *r = r_state;
  if (b->textures[0] && b->width == width && b->height == height) return 1;
  r_blur_result_release(b);
  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  for (u32 i = 0; i < 2; i += 1) {
    if (FAILED(r->device->CreateTexture2D(&desc, 0, &b->textures[i])) || !b->textures[i]) break;
    r->device->CreateRenderTargetView(b->textures[i], 0, &b->rtvs[i]);
    r->device->CreateShaderResourceView(b->textures[i], 0, &b->srvs[i]);
  }
  if (!b->rtvs[0] || !b->rtvs[1] || !b->srvs[0] || !b->srvs[1]) {
    r_blur_result_release(b);
    return 0;
  }
  b->width = width;
  b->height = height;
  return 1;
}

static void r_resample_draw(ID3D11RenderTargetView *target, u32 target_w, u32 target_h, ID3D11PixelShader *ps,
                            ID3D11ShaderResourceView *source, ID3D11ShaderResourceView *original, RResampleGlobals *g,
                            RDamageRect *scissors, u32 scissor_count) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  g->target_size[0] = (f32)target_w;
  g->target_size[1] = (f32)target_h;
  r_d3d11_write_buffer(ctx, r->resample_uniforms, g, sizeof(*g));
  D3D11_VIEWPORT vp = {0, 0, (FLOAT)target_w, (FLOAT)target_h, 0, 1};
  ctx->RSSetViewports(1, &vp);
  ctx->OMSetRenderTargets(1, &target, 0);
  ctx->VSSetShader(r->resample_vs, 0, 0);
  ctx->VSSetConstantBuffers(0, 1, &r->resample_uniforms);
  ctx->PSSetShader(ps, 0, 0);
  ctx->PSSetConstantBuffers(0, 1, &r->resample_uniforms);
  ID3D11ShaderResourceView *views[2] = {source, original};
  ctx->PSSetShaderResources(0, 2, views);
  ctx->PSSetSamplers(0, 1, &r->clamp_linear);
  for (u32 i = 0; i < scissor_count; i += 1) {
    r_d3d11_set_scissor(ctx, scissors[i]);
    ctx->Draw(4, 0);
  }
  ID3D11ShaderResourceView *none[2] = {};
  ctx->PSSetShaderResources(0, 2, none);
}

// Averages the read region of stage A into the result's texture 0 and blurs it there
// (through texture 1).
static void r_blur_reduced_compute(RWindowEquip *e, BlurParams *params, RBlurResult *b) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  s32 width = e->client_width, height = e->client_height;
  u32 scale = b->scale;
  ctx->OMSetDepthStencilState(r->depth_off, 0);
  ctx->OMSetBlendState(r->blend_opaque, 0, 0xffffffff);
  ctx->RSSetState(r->rasterizer);
  ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ctx->IASetInputLayout(0);
  RDamageRect all = {0, 0, (s32)b->width, (s32)b->height};

  // Texel (i, j) averages the block of scale x scale pixels at read + scale * (i, j):
  // one linear tap at the block's centre for 2, four taps a pixel off it for 4.
  RResampleGlobals g = {};
  g.dst_rect[2] = (f32)b->width;
  g.dst_rect[3] = (f32)b->height;
  g.src_rect[0] = (f32)b->read.x0;
  g.src_rect[1] = (f32)b->read.y0;
  g.src_rect[2] = (f32)(b->read.x0 + (s32)(b->width * scale));
  g.src_rect[3] = (f32)(b->read.y0 + (s32)(b->height * scale));
  g.source_size[0] = (f32)width;
  g.source_size[1] = (f32)height;
  f32 offset = scale >= 4 ? 1.f : 0.f;
  g.tap_offset[0] = offset / (f32)width;
  g.tap_offset[1] = offset / (f32)height;
  r_resample_draw(b->rtvs[0], b->width, b->height, r->resample_down_ps, e->stage_a.srv, 0, &g, &all, 1);

  // The copy blurred whole, horizontally into texture 1 and vertically back; the
  // rectangle reaches past the copy so that no texel is kept as an edge.
  f32 size = r_blur_size_at_scale(params->blur_size, scale);
  Vec4F32 rect = {-8.f, -8.f, (f32)b->width + 8.f, (f32)b->height + 8.f};
  r_blur_uniforms_write(rect, Vec4F32{0, 0, 0, 0}, size, (s32)b->width, (s32)b->height);
  D3D11_VIEWPORT vp = {0, 0, (FLOAT)b->width, (FLOAT)b->height, 0, 1};
  ctx->RSSetViewports(1, &vp);
  UINT first = 0, count = 16;
  r->context1->VSSetConstantBuffers1(0, 1, &r->blur_uniforms, &first, &count);
  ctx->VSSetShader(r->vshaders[RShaderKind_Blur], 0, 0);
  ctx->PSSetShader(r_blur_shader_for(size), 0, 0);
  ctx->PSSetSamplers(0, 1, &r->clamp_linear);
  r_blur_two_steps(ctx, b->rtvs[0], b->srvs[0], b->rtvs[1], b->srvs[1], &all, 1);
  ctx->OMSetRenderTargets(0, 0, 0);
}

// Lays the result over stage A inside the blur's rounded rectangle, within the
// scissors; the pixels outside it keep what stage A holds (read from a copy in B).
static void r_blur_reduced_lay_over(RWindowEquip *e, BlurParams *params, RBlurResult *b, RDamageRect *scissors,
                                    u32 scissor_count) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  RDamageRect box_rect = scissors[0];
  for (u32 i = 1; i < scissor_count; i += 1) box_rect = r_damage_rect_union(box_rect, scissors[i]);
  D3D11_BOX box = {(UINT)box_rect.x0, (UINT)box_rect.y0, 0, (UINT)box_rect.x1, (UINT)box_rect.y1, 1};
  ctx->CopySubresourceRegion(e->stage_b.texture, 0, (UINT)box_rect.x0, (UINT)box_rect.y0, 0, e->stage_a.texture, 0, &box);

  ctx->OMSetDepthStencilState(r->depth_off, 0);
  ctx->OMSetBlendState(r->blend_opaque, 0, 0xffffffff);
  ctx->RSSetState(r->rasterizer);
  ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ctx->IASetInputLayout(0);
  RResampleGlobals g = {};
  f32 scale = (f32)b->scale;
  Vec4F32 rect = params->rect;
  g.dst_rect[0] = rect.x;
  g.dst_rect[1] = rect.y;
  g.dst_rect[2] = rect.z;
  g.dst_rect[3] = rect.w;
  g.src_rect[0] = (rect.x - (f32)b->read.x0) / scale;
  g.src_rect[1] = (rect.y - (f32)b->read.y0) / scale;
  g.src_rect[2] = (rect.z - (f32)b->read.x0) / scale;
  g.src_rect[3] = (rect.w - (f32)b->read.y0) / scale;
  memcpy(g.corner_radii_px, &params->corner_radii_px, sizeof(g.corner_radii_px));
  g.source_size[0] = (f32)b->width;
  g.source_size[1] = (f32)b->height;
  r_resample_draw(e->stage_a.rtv, (u32)e->client_width, (u32)e->client_height, r->resample_up_ps, b->srvs[0],
                  e->stage_b.srv, &g, scissors, scissor_count);
}

void r_d3d11_run_blur_pass(RWindowEquip *e, BlurParams *params, RDamageList damage, u32 blur_index, b32 reuse) {
  RendererState *r = r_state;
  if (!e->stage_a.srv || !e->stage_b.srv || !r->context1) return;
  s32 width = e->client_width, height = e->client_height;
  // What the blur writes, and around it what it reads; nothing to do where no damage is.
  RDamageRect window = {0, 0, width, height};
  RDamageRect clip = r_d3d11_clip_rect(params->clip, width, height);
  RDamageRect written = r_damage_rect_intersect(
      RDamageRect{(s32)floorf(params->rect.x), (s32)floorf(params->rect.y), (s32)ceilf(params->rect.z), (s32)ceilf(params->rect.w)},
      clip);
  written = r_damage_rect_intersect(written, window);
  RDamageRect scissors[R_DAMAGE_MAX_RECTS];
  u32 scissor_count = 0;
  for (u32 i = 0; i < damage.count; i += 1) {
    RDamageRect s = r_damage_rect_intersect(clip, damage.rects[i]);
    if (!r_damage_rect_empty(r_damage_rect_intersect(s, written))) scissors[scissor_count++] = s;
  }
  if (scissor_count == 0) return;
  s32 reach = r_damage_blur_reach(params->blur_size);
  RDamageRect read = r_damage_rect_intersect(RDamageRect{written.x0 - reach, written.y0 - reach, written.x1 + reach,
                                                         written.y1 + reach}, window);

  u32 scale = r_blur_scale_for(params->blur_size);
  b32 reduced = scale > 1 && !r->full_size_blur && blur_index < R_BLUR_RESULTS && r->resample_vs && r->resample_down_ps && r->resample_up_ps &&
                r->resample_uniforms && r->clamp_linear;
  RBlurResult *b = reduced ? &e->blur_results[blur_index] : 0;
  if (b) {
    u64 key = blur_index < R_DAMAGE_MAX_BLURS && blur_index < e->blurs.count ? e->blurs.keys[blur_index] : 0;
    b32 kept = reuse && key != 0 && b->key == key && b->scale == scale && b->read.x0 == read.x0 && b->read.y0 == read.y0 &&
               b->read.x1 == read.x1 && b->read.y1 == read.y1 && b->textures[0];
    if (!kept) {
      u32 w = (u32)(read.x1 - read.x0 + (s32)scale - 1) / scale, h = (u32)(read.y1 - read.y0 + (s32)scale - 1) / scale;
      b->key = 0;
      if (r_blur_result_fit(b, w, h)) {
        b->scale = scale;
        b->read = read;
        r_blur_reduced_compute(e, params, b);
        b->key = key;
        e->blurs_computed += 1;
      } else {
        b = 0;
      }
    }
  }
  if (b) r_blur_reduced_lay_over(e, params, b, scissors, scissor_count);
  else r_blur_full(e, params, read, scissors, scissor_count);
}
