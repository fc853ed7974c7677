// Execution of a frame's render passes into the window's stages.
#include "qor_core/render/d3d11/render_d3d11_internal.h"
#include <math.h>

// The rect shader's Globals, as laid out in its constant buffer (160 bytes).
struct RRectGlobals {
  f32 viewport_size_px[2];
  f32 opacity;
  f32 pad0;
  f32 channel_map[4][4];
  f32 texture_size_px[2];
  f32 pad1[2];
  f32 xform[3][4];
  f32 xform_scale[2];
  f32 pad2[2];
};
static_assert(sizeof(RRectGlobals) == 160, "rect Globals must be 160 bytes");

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

static void r_set_scissor(ID3D11DeviceContext *ctx, Vec4F32 clip, s32 width, s32 height) {
  RScissor s = r_scissor_from_clip(clip, width, height);
  D3D11_RECT rect = {s.x0, s.y0, s.x1, s.y1};
  ctx->RSSetScissorRects(1, &rect);
}

static void r_write_buffer(ID3D11DeviceContext *ctx, ID3D11Buffer *buffer, void *data, u64 size) {
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  if (SUCCEEDED(ctx->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    memcpy(mapped.pData, data, size);
    ctx->Unmap(buffer, 0);
  }
}

static void r_run_ui_pass(RWindowEquip *e, UiBatchGroupList *groups) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  s32 width = e->client_width, height = e->client_height;
  D3D11_VIEWPORT vp = {0, 0, (FLOAT)width, (FLOAT)height, 0, 1};
  ctx->RSSetViewports(1, &vp);
  ctx->RSSetState(r->rasterizer);
  for (UiBatchGroup *group = groups->first; group; group = group->next) {
    RenderBatchList *batches = &group->batches;
    if (batches->total_bytes == 0 || batches->bytes_per_instance == 0) continue;

    ID3D11Buffer *buffer = r->instance_buffer;
    if (batches->total_bytes > R_INSTANCE_BUFFER_BYTES) {
      buffer = 0;
      D3D11_BUFFER_DESC desc = {};
      desc.ByteWidth = (UINT)r_instance_buffer_bytes_for(batches->total_bytes);
      desc.Usage = D3D11_USAGE_DYNAMIC;
      desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
      r->device->CreateBuffer(&desc, 0, &buffer);
      if (buffer == 0) continue;
      RFrameBuffer *node = push_struct(r->frame_arena, RFrameBuffer);
      node->buffer = buffer;
      if (r->frame_buffers_last) r->frame_buffers_last->next = node; else r->frame_buffers_first = node;
      r->frame_buffers_last = node;
    }
    if (buffer == 0) continue;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(ctx->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) continue;
    u8 *dst = (u8 *)mapped.pData;
    for (RenderBatchChunk *chunk = batches->first; chunk; chunk = chunk->next) {
      memcpy(dst, chunk->data, chunk->used_bytes);
      dst += chunk->used_bytes;
    }
    ctx->Unmap(buffer, 0);

    // No texture (or the nil one) binds the fallback; a texture whose creation failed
    // stays bound as it is and samples as zero, so its images draw nothing.
    RenderTexture *texture = group->texture;
    if (texture == 0 || texture == &r_nil_texture) texture = r->fallback_texture;

    RRectGlobals g = {};
    g.viewport_size_px[0] = (f32)width;
    g.viewport_size_px[1] = (f32)height;
    g.opacity = 1.f - group->transparency;
    for (u32 i = 0; i < 4; i += 1) g.channel_map[i][i] = 1.f;
    g.texture_size_px[0] = (f32)texture->size.width;
    g.texture_size_px[1] = (f32)texture->size.height;
    const f32 *m = group->xform.m;
    for (u32 row = 0; row < 3; row += 1) {
      g.xform[row][0] = m[row];
      g.xform[row][1] = m[row + 3];
      g.xform[row][2] = m[row + 6];
    }
    g.xform_scale[0] = sqrtf(m[0] * m[0] + m[1] * m[1]);
    g.xform_scale[1] = sqrtf(m[3] * m[3] + m[4] * m[4]);
    r_write_buffer(ctx, r->rect_uniforms, &g, sizeof(g));

    ctx->OMSetRenderTargets(1, &e->stage_a.rtv, 0);
    ctx->OMSetDepthStencilState(r->depth_off, 0);
    ctx->OMSetBlendState(r->blend_alpha, 0, 0xffffffff);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ctx->IASetInputLayout(r->rect_input_layout);
    UINT stride = (UINT)batches->bytes_per_instance, offset = 0;
    ctx->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    ctx->VSSetShader(r->vshaders[RShaderKind_Rect], 0, 0);
    ctx->VSSetConstantBuffers(0, 1, &r->rect_uniforms);
    ctx->PSSetShader(r->pshaders[RShaderKind_Rect], 0, 0);
    ctx->PSSetConstantBuffers(0, 1, &r->rect_uniforms);
    ctx->PSSetShaderResources(0, 1, &texture->view);
    ctx->PSSetSamplers(0, 1, &r->samplers[group->sampler_kind < RSamplerKind_COUNT ? group->sampler_kind : 0]);
    r_set_scissor(ctx, group->clip, width, height);
    ctx->DrawInstanced(4, (UINT)(batches->total_bytes / batches->bytes_per_instance), 0, 0);
  }
}

static void r_run_blur_pass(RWindowEquip *e, BlurParams *params) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  if (!e->stage_a.srv || !e->stage_b.srv || !r->context1) return;
  s32 width = e->client_width, height = e->client_height;
  RBlurKernel kernel = r_blur_kernel_make(params->blur_size);
  RBlurUniforms u = {};
  for (u32 i = 0; i < 2; i += 1) {
    u.passes[i].rect = params->rect;
    u.passes[i].corner_radii_px = params->corner_radii_px;
    u.passes[i].viewport_size[0] = (f32)width;
    u.passes[i].viewport_size[1] = (f32)height;
    u.passes[i].blur_count = kernel.blur_count;
  }
  u.passes[0].direction[0] = 1.f / (f32)width;
  u.passes[1].direction[1] = 1.f / (f32)height;
  memcpy(u.kernel, kernel.entries, sizeof(u.kernel));
  r_write_buffer(ctx, r->blur_uniforms, &u, sizeof(u));

  // Stage B starts as a copy of stage A: the vertical taps that reach beyond the
  // rectangle then read the picture, not what B held before. Each pass keeps the
  // pixels outside the rounded rectangle by blending against its own source, which
  // holds the original there (the opaque blend cannot keep them otherwise).
  ctx->CopyResource(e->stage_b.texture, e->stage_a.texture);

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
  ctx->PSSetShader(r->pshaders[RShaderKind_Blur], 0, 0);
  ctx->PSSetSamplers(0, 1, &r->samplers[RSamplerKind_Linear]);
  r_set_scissor(ctx, params->clip, width, height);

  ID3D11Buffer *buffers[2] = {r->blur_uniforms, r->blur_uniforms};
  ID3D11ShaderResourceView *none[2] = {};
  struct Step { ID3D11RenderTargetView *target; ID3D11ShaderResourceView *source; UINT globals_first; };
  Step steps[2] = {{e->stage_b.rtv, e->stage_a.srv, 0}, {e->stage_a.rtv, e->stage_b.srv, 16}};
  for (u32 i = 0; i < 2; i += 1) {
    ctx->OMSetRenderTargets(1, &steps[i].target, 0);
    UINT firsts[2] = {steps[i].globals_first, 32};
    UINT counts[2] = {16, 32};
    r->context1->PSSetConstantBuffers1(0, 2, buffers, firsts, counts);
    ID3D11ShaderResourceView *views[2] = {steps[i].source, steps[i].source};
    ctx->PSSetShaderResources(0, 2, views);
    ctx->Draw(4, 0);
    ctx->PSSetShaderResources(0, 2, none);
  }
}

void r_window_run_passes(WmWindow *window, RWindowEquip *equip, RenderPassList *passes) {
  RendererState *r = r_state;
  RWindowEquip *e = r_equip_or_nil(equip);
  if (r == 0 || passes == 0 || e->stage_a.rtv == 0) return;
  r_device_lock();
  for (RenderPass *pass = passes->first; pass; pass = pass->next) {
    if (pass->params == 0) continue;
    if (pass->kind == RenderPassKind_UI) r_run_ui_pass(e, (UiBatchGroupList *)pass->params);
    else if (pass->kind == RenderPassKind_Blur) r_run_blur_pass(e, (BlurParams *)pass->params);
  }
  // The stages are read by the finalize pass next; leave nothing bound to them.
  r->context->OMSetRenderTargets(0, 0, 0);
  r_device_unlock();
}
