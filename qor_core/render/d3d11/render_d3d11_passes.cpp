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

void r_d3d11_set_scissor(ID3D11DeviceContext *ctx, RDamageRect r) {
  D3D11_RECT rect = {r.x0, r.y0, r.x1, r.y1};
  ctx->RSSetScissorRects(1, &rect);
}

RDamageRect r_d3d11_clip_rect(Vec4F32 clip, s32 width, s32 height) {
  RScissor s = r_scissor_from_clip(clip, width, height);
  return RDamageRect{s.x0, s.y0, s.x1, s.y1};
}

void r_d3d11_write_buffer(ID3D11DeviceContext *ctx, ID3D11Buffer *buffer, void *data, u64 size) {
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  if (SUCCEEDED(ctx->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    memcpy(mapped.pData, data, size);
    ctx->Unmap(buffer, 0);
  }
}

// The rect shader's pipeline into stage A, with its Globals for a texture and a group's transform.
static void r_rect_pipeline(RWindowEquip *e, RenderTexture *texture, Mat3x3F32 xform, f32 opacity, u32 sampler_kind,
                            ID3D11BlendState *blend, ID3D11Buffer *instances, u64 stride) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  RRectGlobals g = {};
  g.viewport_size_px[0] = (f32)e->client_width;
  g.viewport_size_px[1] = (f32)e->client_height;
  g.opacity = opacity;
  for (u32 i = 0; i < 4; i += 1) g.channel_map[i][i] = 1.f;
  g.texture_size_px[0] = (f32)texture->size.width;
  g.texture_size_px[1] = (f32)texture->size.height;
  const f32 *m = xform.m;
  for (u32 row = 0; row < 3; row += 1) {
    g.xform[row][0] = m[row];
    g.xform[row][1] = m[row + 3];
    g.xform[row][2] = m[row + 6];
  }
  g.xform_scale[0] = sqrtf(m[0] * m[0] + m[1] * m[1]);
  g.xform_scale[1] = sqrtf(m[3] * m[3] + m[4] * m[4]);
  r_d3d11_write_buffer(ctx, r->rect_uniforms, &g, sizeof(g));

  ctx->OMSetRenderTargets(1, &e->stage_a.rtv, 0);
  ctx->OMSetDepthStencilState(r->depth_off, 0);
  ctx->OMSetBlendState(blend, 0, 0xffffffff);
  ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ctx->IASetInputLayout(r->rect_input_layout);
  UINT stride32 = (UINT)stride, offset = 0;
  ctx->IASetVertexBuffers(0, 1, &instances, &stride32, &offset);
  ctx->VSSetShader(r->vshaders[RShaderKind_Rect], 0, 0);
  ctx->VSSetConstantBuffers(0, 1, &r->rect_uniforms);
  ctx->PSSetShader(r->pshaders[RShaderKind_Rect], 0, 0);
  ctx->PSSetConstantBuffers(0, 1, &r->rect_uniforms);
  ctx->PSSetShaderResources(0, 1, &texture->view);
  ctx->PSSetSamplers(0, 1, &r->samplers[sampler_kind < RSamplerKind_COUNT ? sampler_kind : 0]);
}

// Clears stage A to transparent inside the damage rectangles: one window-sized
// instance of no colour drawn without blending under each rectangle's scissor.
static void r_clear_damage(RWindowEquip *e, RDamageList damage) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  RectInstance inst = {};
  inst.dst_rect_px = Vec4F32{0, 0, (f32)e->client_width, (f32)e->client_height};
  inst.style_params = Vec4F32{0, 0, 1, 0};
  r_d3d11_write_buffer(ctx, r->instance_buffer, &inst, sizeof(inst));
  r_rect_pipeline(e, r->fallback_texture, mat3x3_identity(), 1.f, RSamplerKind_Point, r->blend_opaque, r->instance_buffer,
                  sizeof(inst));
  for (u32 i = 0; i < damage.count; i += 1) {
    r_d3d11_set_scissor(ctx, damage.rects[i]);
    ctx->DrawInstanced(4, 1, 0, 0);
  }
}

static void r_run_ui_pass(RWindowEquip *e, UiBatchGroupList *groups, RDamageList damage, RDamageGroupBounds *bounds,
                          u32 *group_index) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  s32 width = e->client_width, height = e->client_height;
  b32 whole = damage.count == 1 && damage.rects[0].x0 == 0 && damage.rects[0].y0 == 0 && damage.rects[0].x1 == width &&
              damage.rects[0].y1 == height;
  for (UiBatchGroup *group = groups->first; group; group = group->next) {
    RenderBatchList *batches = &group->batches;
    if (batches->total_bytes == 0 || batches->bytes_per_instance == 0) continue;
    u32 index = (*group_index)++;
    // The group's scissors: its clip under each damage rectangle its draws reach.
    RDamageRect group_rect = r_d3d11_clip_rect(group->clip, width, height);
    if (bounds && index < bounds->capacity && index < bounds->count) {
      group_rect = r_damage_rect_intersect(group_rect, bounds->rects[index]);
    }
    RDamageRect scissors[R_DAMAGE_MAX_RECTS];
    u32 scissor_count = 0;
    for (u32 i = 0; i < damage.count; i += 1) {
      RDamageRect s = r_damage_rect_intersect(group_rect, damage.rects[i]);
      if (!r_damage_rect_empty(s)) scissors[scissor_count++] = s;
    }
    if (scissor_count == 0) continue;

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
    // Within part of the window only the instances that reach it are sent (in their
    // order): the rasterizer then sets up a handful of quads, not the whole group.
    u64 stride = batches->bytes_per_instance;
    b32 cull = !whole && stride == sizeof(RectInstance);
    for (RenderBatchChunk *chunk = batches->first; chunk; chunk = chunk->next) {
      if (!cull) {
        memcpy(dst, chunk->data, chunk->used_bytes);
        dst += chunk->used_bytes;
        continue;
      }
      for (u64 at = 0; at + stride <= chunk->used_bytes; at += stride) {
        RectInstance inst;
        memcpy(&inst, chunk->data + at, sizeof(inst));
        RDamageRect reach = r_damage_instance_rect(&inst, group->xform, width, height);
        b32 needed = 0;
        for (u32 i = 0; i < scissor_count && !needed; i += 1) {
          needed = !r_damage_rect_empty(r_damage_rect_intersect(reach, scissors[i]));
        }
        if (!needed) continue;
        memcpy(dst, &inst, sizeof(inst));
        dst += sizeof(inst);
      }
    }
    ctx->Unmap(buffer, 0);
    UINT instances = (UINT)((u64)(dst - (u8 *)mapped.pData) / stride);
    if (instances == 0) continue;

    // No texture (or the nil one) binds the fallback; a texture whose creation failed
    // stays bound as it is and samples as zero, so its images draw nothing.
    RenderTexture *texture = group->texture;
    if (texture == 0 || texture == &r_nil_texture) texture = r->fallback_texture;
    r_rect_pipeline(e, texture, group->xform, 1.f - group->transparency, group->sampler_kind, r->blend_alpha, buffer,
                    batches->bytes_per_instance);
    for (u32 i = 0; i < scissor_count; i += 1) {
      r_d3d11_set_scissor(ctx, scissors[i]);
      ctx->DrawInstanced(4, instances, 0, 0);
    }
  }
}

void r_d3d11_move_pixels(ID3D11Texture2D *texture, ID3D11Texture2D *scratch, RDamageMove move) {
  RendererState *r = r_state;
  RDamageRect a = move.rect;
  s32 height = a.y1 - a.y0;
  if (!texture || !scratch || move.dy == 0 || r_damage_rect_empty(a) || (move.dy < 0 ? -move.dy : move.dy) >= height) return;
  // The source and destination overlap within one texture, which a copy may not do:
  // the rows go to the scratch texture first, then back to their new place.
  s32 src_y0 = move.dy > 0 ? a.y0 + move.dy : a.y0;
  s32 src_y1 = move.dy > 0 ? a.y1 : a.y1 + move.dy;
  D3D11_BOX box = {(UINT)a.x0, (UINT)src_y0, 0, (UINT)a.x1, (UINT)src_y1, 1};
  r->context->CopySubresourceRegion(scratch, 0, (UINT)a.x0, (UINT)src_y0, 0, texture, 0, &box);
  r->context->CopySubresourceRegion(texture, 0, (UINT)a.x0, (UINT)(src_y0 - move.dy), 0, scratch, 0, &box);
}

void r_d3d11_draw_passes(RWindowEquip *e, RenderPassList *passes, RDamageList damage, RDamageGroupBounds *bounds) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  s32 width = e->client_width, height = e->client_height;
  // A frame drawn whole computes every blur afresh (the damage check relies on it).
  b32 reuse_blurs = !damage.full;
  e->blurs_computed = 0;
  if (damage.full) {
    FLOAT clear[4] = {0, 0, 0, 0};
    ctx->ClearRenderTargetView(e->stage_a.rtv, clear);
    damage.full = 0;
    damage.count = 1;
    damage.rects[0] = RDamageRect{0, 0, width, height};
  } else {
    // Stage B is free between blurs: it holds the rows while they move.
    for (u32 i = 0; i < damage.move_count; i += 1) r_d3d11_move_pixels(e->stage_a.texture, e->stage_b.texture, damage.moves[i]);
    if (damage.count == 0) return;
  }
  D3D11_VIEWPORT vp = {0, 0, (FLOAT)width, (FLOAT)height, 0, 1};
  ctx->RSSetViewports(1, &vp);
  ctx->RSSetState(r->rasterizer);
  if (!(damage.count == 1 && damage.rects[0].x0 == 0 && damage.rects[0].y0 == 0 && damage.rects[0].x1 == width &&
        damage.rects[0].y1 == height)) {
    r_clear_damage(e, damage);
  }
  u32 group_index = 0, blur_index = 0;
  for (RenderPass *pass = passes ? passes->first : 0; pass; pass = pass->next) {
    if (pass->params == 0) continue;
    if (pass->kind == RenderPassKind_UI) {
      r_run_ui_pass(e, (UiBatchGroupList *)pass->params, damage, bounds, &group_index);
    } else if (pass->kind == RenderPassKind_Blur) {
      r_d3d11_run_blur_pass(e, (BlurParams *)pass->params, damage, blur_index, reuse_blurs);
      blur_index += 1;
    }
  }
}

void r_window_run_passes(WmWindow *window, RWindowEquip *equip, RenderPassList *passes) {
  RendererState *r = r_state;
  RWindowEquip *e = r_equip_or_nil(equip);
  if (r == 0 || passes == 0 || e->stage_a.rtv == 0) return;
  r_device_lock();
  u64 t0 = r_now_us();
  RDamageGroupBounds bounds = {};
  r_d3d11_blur_held_keys(e);
  RDamageList damage = r_damage_collect(&e->damage_tiles, passes, e->client_width, e->client_height, r->frame_arena, &bounds,
                                        &e->blurs);
  if (r->full_redraw) {
    damage = RDamageList{};
    damage.full = 1;
  } else if (r->no_pixel_moves && damage.move_count && !damage.full) {
    // As without scrolling areas: every moved area is drawn again (kept disjoint by
    // a second collection that sees no moves).
    RDamageList moved = r_damage_moved_areas(damage);
    damage = r_damage_disjoint(r_damage_list_union(damage, moved), e->client_width, e->client_height, r->frame_arena);
  }
  if (r->damage_check && damage.full) log_printf("[render.damage_full] changed=%u%%\n", damage.changed_percent);
  e->damage = damage;
  e->frame_passes = passes;
  e->damage_us = r_now_us() - t0;
  r_d3d11_draw_passes(e, passes, damage, &bounds);
  // The stages are read by the finalize pass next; leave nothing bound to them.
  r->context->OMSetRenderTargets(0, 0, 0);
  r_device_unlock();
}
