// Window equipment: swap chain (composition or window), stages, resize, finalize,
// present, and the BMP capture of a frame.
#include "qor_core/render/d3d11/render_d3d11_internal.h"
#include <stdio.h>
#include <math.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Older SDK headers lack this flag. r_window_equip asks for it first and takes an ordinary timer
// when the running system refuses it.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static RWindowEquip r_nil_equip = {};

RWindowEquip *r_equip_or_nil(RWindowEquip *equip) { return equip ? equip : &r_nil_equip; }
RPaceState *r_window_pace(RWindowEquip *equip) { return &r_equip_or_nil(equip)->pace; }

// Reads the figures the last frame left behind; nothing is measured here. damage_area is what the
// frame changed, while presented_area is what finalize had to write into the back buffer. The
// second is usually larger, because it also repairs what the previous frame changed.
RWindowTimings r_window_timings(RWindowEquip *equip) {
  RWindowEquip *e = r_equip_or_nil(equip);
  RWindowTimings t = {};
  t.finalize_us = e->finalize_us;
  t.present_us = e->present_us;
  t.clear_us = e->clear_us;
  t.present_result = e->present_result;
  t.client_width = e->client_width;
  t.client_height = e->client_height;
  t.has_composition = e->dcomp_visual != 0;
  t.damage_full = e->damage.full;
  t.damage_rects = e->damage.count;
  t.damage_area = r_damage_list_area(e->damage, e->client_width, e->client_height);
  t.presented_area = r_damage_list_area(e->presented, e->client_width, e->client_height);
  t.damage_us = e->damage_us;
  return t;
}

typedef HRESULT WINAPI RDCompCreate2(IUnknown *, REFIID, void **);
typedef HRESULT WINAPI RDCompCreate1(IDXGIDevice *, REFIID, void **);

// Tries a composition swap chain; on success the equipment holds device, target and visual.
static HRESULT r_equip_try_composition(RWindowEquip *e, DXGI_SWAP_CHAIN_DESC1 *desc) {
  RendererState *r = r_state;
  // Both entry points are looked up at run time, so a system without the library or one of the
  // exports ends up with null pointers and the window swap chain, instead of a process that cannot
  // start.
  HMODULE dcomp = LoadLibraryW(L"dcomp.dll");
  RDCompCreate2 *create2 = dcomp ? (RDCompCreate2 *)(void *)GetProcAddress(dcomp, "DCompositionCreateDevice2") : 0;
  RDCompCreate1 *create1 = dcomp ? (RDCompCreate1 *)(void *)GetProcAddress(dcomp, "DCompositionCreateDevice") : 0;
  log_printf("[D3D11] r_window_equip hwnd=%p dcomp_dll=%p dcomp_create2=%p dcomp_create1=%p\n", (void *)e->hwnd,
             (void *)dcomp, (void *)create2, (void *)create1);
  HRESULT dcomp_hr = E_FAIL, target_hr = E_FAIL, visual_hr = E_FAIL, sc_hr = E_FAIL;
  IDCompositionDesktopDevice *device = 0;
  // Three attempts, each made only while there is no device yet: the newer export with the DXGI
  // device, the same export with the D3D device (its first parameter is a plain IUnknown, so
  // either fits), then the older export, which takes a DXGI device alone.
  if (create2 && r->dxgi_device) dcomp_hr = create2(r->dxgi_device, __uuidof(IDCompositionDesktopDevice), (void **)&device);
  if (!device && create2 && r->device1) dcomp_hr = create2(r->device1, __uuidof(IDCompositionDesktopDevice), (void **)&device);
  if (!device && create1 && r->dxgi_device) dcomp_hr = create1(r->dxgi_device, __uuidof(IDCompositionDesktopDevice), (void **)&device);
  // A success code without a device counts as failure, so that the log line below does not report
  // a device that is not there.
  if (!device && SUCCEEDED(dcomp_hr)) dcomp_hr = E_FAIL;
  IDCompositionTarget *target = 0;
  IDCompositionVisual2 *visual = 0;
  if (device) {
    target_hr = device->CreateTargetForHwnd(e->hwnd, TRUE, &target);
    if (SUCCEEDED(target_hr)) visual_hr = device->CreateVisual(&visual);
    if (SUCCEEDED(target_hr) && SUCCEEDED(visual_hr) && r->dxgi_factory) {
      // The second attempt drops the waitable-object flag. desc belongs to the caller, so the
      // cleared Flags stay visible there: r_window_equip stores them for ResizeBuffers, and its
      // window fallback starts from them too.
      sc_hr = r->dxgi_factory->CreateSwapChainForComposition(r->device1, desc, 0, &e->swap_chain);
      if (FAILED(sc_hr)) {
        desc->Flags = 0;
        sc_hr = r->dxgi_factory->CreateSwapChainForComposition(r->device1, desc, 0, &e->swap_chain);
      }
    }
    if (SUCCEEDED(sc_hr) && e->swap_chain) {
      // The swap chain becomes the content of the visual and the visual the root of the target,
      // but nothing takes effect until Commit. Nearest-neighbour sampling keeps pixels sharp if
      // the visual is ever scaled.
      visual->SetContent(e->swap_chain);
      visual->SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
      target->SetRoot(visual);
      device->Commit();
      // The equipment takes over the three references only here, after everything succeeded. A
      // nonzero dcomp_visual is therefore the test for composition used by the fallback in
      // r_window_equip and by the vsync choice in r_window_present.
      e->dcomp_device = device;
      e->dcomp_target = target;
      e->dcomp_visual = visual;
    } else {
      R_RELEASE(visual);
      R_RELEASE(target);
      R_RELEASE(device);
    }
  }
  log_printf("[D3D11] dcomp_hr=0x%08lx target_hr=0x%08lx visual_hr=0x%08lx sc_hr=0x%08lx\n", (unsigned long)dcomp_hr,
             (unsigned long)target_hr, (unsigned long)visual_hr, (unsigned long)sc_hr);
  if (e->dcomp_visual) log_printf("[D3D11] DirectComposition Swapchain ACTIVE (AlphaMode=DXGI_ALPHA_MODE_PREMULTIPLIED)\n");
  return sc_hr;
}

// Returns 0 when the buffer or its view is missing. The buffer itself is plain UNORM, since a
// flip-model chain does not accept an sRGB format; the view over it adds the encoding.
static b32 r_back_buffer_views_create(RWindowEquip *e) {
  RendererState *r = r_state;
  if (FAILED(e->swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&e->back_buffer)) || !e->back_buffer) return 0;
  D3D11_RENDER_TARGET_VIEW_DESC desc = {};
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;   // encodes the linear values of the passes once
  desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  if (FAILED(r->device->CreateRenderTargetView(e->back_buffer, &desc, &e->back_buffer_rtv))) return 0;
  return 1;
}

// Hands out equipment from the free list or the arena, under the device lock. Without a renderer
// or a window handle it returns the nil equipment, not null. If no swap chain can be made at all,
// the process ends here. The client size is not recorded, so the first r_window_frame_start finds
// a difference, takes its resize branch and creates the stages there.
RWindowEquip *r_window_equip(WmWindow *window) {
  RendererState *r = r_state;
  HWND hwnd = wm_hwnd_from_window(window);
  if (r == 0 || hwnd == 0) return &r_nil_equip;
  r_device_lock();
  RWindowEquip *e = r->free_equips;
  if (e) {
    r->free_equips = e->next;
    // The generation survives the wipe and is then raised, so a recycled slot differs from its
    // earlier use: a slot released at generation 3 comes back as 4, and a holder of the old number
    // can tell.
    u64 generation = e->generation;
    memset(e, 0, sizeof(*e));
    e->generation = generation;
  } else {
    e = push_struct(r->arena, RWindowEquip);
  }
  e->generation += 1;
  e->hwnd = hwnd;

  RECT rc = {};
  GetClientRect(hwnd, &rc);
  DXGI_SWAP_CHAIN_DESC1 desc = {};
  // A minimized window has an empty client area, and a composition chain has no window to take a
  // size from, so a zero would be refused. At least 1x1 is asked for, and the first real frame
  // resizes it.
  desc.Width = (UINT)max_of(1, rc.right - rc.left);
  desc.Height = (UINT)max_of(1, rc.bottom - rc.top);
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // r_window_present relies on this count: with two buffers, the one being written is two frames
  // old, so one remembered damage list is enough to repair it. With more buffers it would need a
  // longer history.
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_STRETCH;
  // Flip sequential, not flip discard: a discarding chain may not present dirty
  // rectangles, and a frame that changed a cell presents only that cell.
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  desc.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
  r_equip_try_composition(e, &desc);

  // Each attempt gives up one wish: first premultiplied alpha, then unspecified alpha, then no
  // flags. The last is skipped when the composition attempt has already cleared the flags. A
  // missing factory yields E_FAIL throughout and leads to the exit below.
  if (!e->dcomp_visual) {
    desc.Scaling = DXGI_SCALING_NONE;
    desc.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
    HRESULT hr = r->dxgi_factory ? r->dxgi_factory->CreateSwapChainForHwnd(r->device1, hwnd, &desc, 0, 0, &e->swap_chain)
                                 : E_FAIL;
    if (FAILED(hr)) {
      desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
      hr = r->dxgi_factory ? r->dxgi_factory->CreateSwapChainForHwnd(r->device1, hwnd, &desc, 0, 0, &e->swap_chain) : E_FAIL;
    }
    if (FAILED(hr) && desc.Flags) {
      desc.Flags = 0;
      hr = r->dxgi_factory ? r->dxgi_factory->CreateSwapChainForHwnd(r->device1, hwnd, &desc, 0, 0, &e->swap_chain) : E_FAIL;
    }
    log_printf("[D3D11] FALLBACK CreateSwapChainForHwnd used! (AlphaMode=%d, error=0x%08lx)\n", (int)desc.AlphaMode,
               (unsigned long)hr);
    if (FAILED(hr) || !e->swap_chain) {
      r_device_unlock();
      r_fail_and_exit("DXGI swap chain creation failure (%lx). The process is terminating.", (long)hr);
    }
  }
  // These are the flags the chain was really created with, after any retries. ResizeBuffers must
  // be given the same waitable-object flag, so r_window_frame_start passes them back.
  e->swap_chain_flags = desc.Flags;
  e->partial_present = desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  // There is no earlier frame to build on, so the history starts as wholly damaged and the first
  // present writes the entire back buffer.
  e->last_damage.full = 1;

  e->waitable_timer = CreateWaitableTimerExW(0, 0, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (!e->waitable_timer) e->waitable_timer = CreateWaitableTimerW(0, FALSE, 0);

  IDXGISwapChain2 *sc2 = 0;
  if (SUCCEEDED(e->swap_chain->QueryInterface(__uuidof(IDXGISwapChain2), (void **)&sc2)) && sc2) {
    // This call is valid only for a chain created with the waitable-object flag. If the flag had
    // to be dropped it fails, and frame_latency_object stays unset. On success at most one frame
    // is queued for this window.
    if (SUCCEEDED(sc2->SetMaximumFrameLatency(1))) e->frame_latency_object = sc2->GetFrameLatencyWaitableObject();
    sc2->Release();
  }
  if (r->dxgi_factory) r->dxgi_factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
  r_back_buffer_views_create(e);

  r->equipped_window_count += 1;
  // This limit belongs to the device, which the windows share, so it grows with their number up to
  // 16, the largest value DXGI accepts: 3 windows give 3, 20 give 16.
  if (r->dxgi_device) r->dxgi_device->SetMaximumFrameLatency((UINT)min_of(r->equipped_window_count, 16));
  r_device_unlock();
  return e;
}

// Also runs on the first frame, when the stage is still empty and all three pointers are null.
static void r_stage_release(RStage *s) {
  R_RELEASE(s->srv);
  R_RELEASE(s->rtv);
  R_RELEASE(s->texture);
}

// The stage's format: 8-bit sRGB, whose views decode to linear light when sampled
// and blend in linear light and encode when drawn into (what the finalize pass
// would otherwise convert), or the 16-bit float reference.
static DXGI_FORMAT r_stage_format(void) {
  return r_state->float_stage ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

// Size and sample count come from the back buffer's description; format, binding and access are
// replaced so that the passes can draw into the stage and sample it. On failure the missing
// pointers stay null, and finalize tests stage_a.srv before it draws.
static void r_stage_create(RStage *s, D3D11_TEXTURE2D_DESC *bb_desc) {
  RendererState *r = r_state;
  D3D11_TEXTURE2D_DESC desc = *bb_desc;
  desc.Format = r_stage_format();
  desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.CPUAccessFlags = 0;
  desc.MiscFlags = 0;
  if (FAILED(r->device->CreateTexture2D(&desc, 0, &s->texture)) || !s->texture) return;
  D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
  rtv.Format = desc.Format;
  rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  r->device->CreateRenderTargetView(s->texture, &rtv, &s->rtv);
  D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
  srv.Format = desc.Format;
  srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srv.Texture2D.MipLevels = (UINT)-1;
  r->device->CreateShaderResourceView(s->texture, &srv, &s->srv);
}

// Opens a frame and has to run before the passes and r_window_present: it fits the buffers to the
// window and empties this frame's damage. The lock is held only within this call, not across the
// frame.
void r_window_frame_start(WmWindow *window, RWindowEquip *equip) {
  RendererState *r = r_state;
  RWindowEquip *e = r_equip_or_nil(equip);
  if (r == 0 || e->swap_chain == 0) return;
  r_device_lock();
  RECT rc = {};
  GetClientRect(e->hwnd, &rc);
  s32 width = rc.right - rc.left, height = rc.bottom - rc.top;
  // A minimized window keeps its old buffers, so restoring it to the same size costs no resize.
  if (width < 1 || height < 1) {
    r_device_unlock();
    return;
  }
  b32 resized = 0;
  // Switching between the 8-bit and the float stage takes the same path as a new size, because the
  // stage textures have to be created again in the other format.
  if (width != e->client_width || height != e->client_height || e->stage_float != r->float_stage) {
    e->stage_float = r->float_stage;
    s32 old_width = e->client_width, old_height = e->client_height;
    e->client_width = width;
    e->client_height = height;
    // ResizeBuffers fails while anything still refers to a back buffer. The target and all pixel
    // shader inputs are therefore unbound, the flush pushes the unbinding through, and the view
    // and the buffer are released before the call. back_scratch has the old size as well;
    // r_d3d11_back_buffer_follow makes it again when it is needed.
    r->context->OMSetRenderTargets(0, 0, 0);
    ID3D11ShaderResourceView *none[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    r->context->PSSetShaderResources(0, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, none);
    r->context->Flush();
    r_stage_release(&e->stage_b);
    r_stage_release(&e->stage_a);
    r_d3d11_blur_results_release(e);
    R_RELEASE(e->back_scratch);
    R_RELEASE(e->back_buffer_rtv);
    R_RELEASE(e->back_buffer);
    // Zero buffers and an unknown format mean that the chain keeps what it has; only the size
    // changes.
    HRESULT hr = e->swap_chain->ResizeBuffers(0, (UINT)width, (UINT)height, DXGI_FORMAT_UNKNOWN, e->swap_chain_flags);
    if (FAILED(hr)) {
      char text[160];
      fmt_snprintf(text, sizeof(text), "Velto D3D11: ResizeBuffers(%d,%d) failed: 0x%08lx\n", width, height, (unsigned long)hr);
      OutputDebugStringA(text);
      // With the old size put back, the next frame still sees a difference and tries again: if
      // 800x600 to 1024x768 fails, 800x600 stays recorded and is compared with 1024x768 once more.
      e->client_width = old_width;
      e->client_height = old_height;
      r_device_unlock();
      return;
    }
    if (FAILED(e->swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void **)&e->back_buffer)) || !e->back_buffer) {
      OutputDebugStringA("Velto D3D11: swapchain GetBuffer failed after resize\n");
      r_device_unlock();
      return;
    }
    if (e->dcomp_device) e->dcomp_device->Commit();
    D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
    rtv.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    if (FAILED(r->device->CreateRenderTargetView(e->back_buffer, &rtv, &e->back_buffer_rtv))) {
      OutputDebugStringA("Velto D3D11: CreateRenderTargetView failed after resize\n");
      r_device_unlock();
      return;
    }
    D3D11_TEXTURE2D_DESC bb = {};
    e->back_buffer->GetDesc(&bb);
    r_stage_create(&e->stage_a, &bb);
    r_stage_create(&e->stage_b, &bb);
    // New stages and buffers hold nothing: the next frame is drawn and presented whole.
    r_damage_invalidate(&e->damage_tiles);
    e->last_damage = RDamageList{};
    e->last_damage.full = 1;
    resized = 1;
  }
  // Stage A keeps the last frame; the passes clear what they draw again.
  e->damage = RDamageList{};
  // Dropping the old passes keeps the damage check in r_window_present from redrawing the previous
  // frame's passes when this frame records none.
  e->frame_passes = 0;
  if (resized) r->context->Flush();
  r_device_unlock();
}

// Copies stage A into the back buffer by drawing one four-vertex strip per rectangle, each limited
// by the scissor. An empty list draws nothing. The list is a copy, so turning `full` into one
// client-sized rectangle does not change the caller's. The caller holds the device lock.
void r_d3d11_window_finalize(RWindowEquip *e, RDamageList rects) {
  RendererState *r = r_state;
  ID3D11DeviceContext *ctx = r->context;
  if (rects.full) {
    rects.full = 0;
    rects.count = 1;
    rects.rects[0] = RDamageRect{0, 0, e->client_width, e->client_height};
  }
  if (rects.count && e->back_buffer_rtv && e->stage_a.srv && r->vshaders[RShaderKind_Finalize] && r->pshaders[RShaderKind_Finalize]) {
    // The back buffer is bound as target before stage A is bound as input. A texture cannot be
    // both at once: if stage A were still the target, the runtime would bind null in its place and
    // the shader would read nothing.
    ctx->OMSetRenderTargets(1, &e->back_buffer_rtv, 0);
    ctx->OMSetDepthStencilState(r->depth_off, 0);
    ctx->OMSetBlendState(r->blend_opaque, 0, 0xffffffff);
    D3D11_VIEWPORT vp = {0, 0, (FLOAT)e->client_width, (FLOAT)e->client_height, 0, 1};
    ctx->RSSetViewports(1, &vp);
    ctx->RSSetState(r->rasterizer);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // No input layout and no vertex data are bound, so the vertex shader has to form the four
    // corners by itself.
    ctx->IASetInputLayout(0);
    ctx->VSSetShader(r->vshaders[RShaderKind_Finalize], 0, 0);
    ctx->PSSetShader(r->pshaders[RShaderKind_Finalize], 0, 0);
    ctx->PSSetShaderResources(0, 1, &e->stage_a.srv);
    ctx->PSSetSamplers(0, 1, &r->samplers[RSamplerKind_Point]);
    for (u32 i = 0; i < rects.count; i += 1) {
      D3D11_RECT scissor = {rects.rects[i].x0, rects.rects[i].y0, rects.rects[i].x1, rects.rects[i].y1};
      ctx->RSSetScissorRects(1, &scissor);
      ctx->Draw(4, 0);
    }
  }
}

// Returns how far exactly this area moved in the list, or 0 if it is not there. A move that
// overlaps the area without being equal to it sets *clash. The flag is never cleared here, so one
// variable can gather the answers for both frames. For the area (0,0)-(100,200), a move of the
// same rectangle with dy 10 gives 10, while one of (50,50)-(150,250) gives a clash.
static s32 r_move_dy_for(RDamageList list, RDamageRect area, b32 *clash) {
  s32 dy = 0;
  for (u32 i = 0; i < list.move_count; i += 1) {
    RDamageRect r = list.moves[i].rect;
    if (r.x0 == area.x0 && r.y0 == area.y0 && r.x1 == area.x1 && r.y1 == area.y1) dy = list.moves[i].dy;
    else if (!r_damage_rect_empty(r_damage_rect_intersect(r, area))) *clash = 1;
  }
  return dy;
}

// The back buffer now written holds the frame before last. Where pixels moved in the
// last frame or this one, its moved areas take both moves at once (a copy), and what
// the moves cannot give joins `written`: this frame's damage, the last frame's damage
// where it moved to, and the strip both moves leave. An area that cannot follow (two
// areas meeting, a move as large as the area) is finalized whole.
RDamageList r_d3d11_back_buffer_follow(RWindowEquip *e, RDamageList written) {
  RendererState *r = r_state;
  // Made on first use, with the back buffer's size and format, and kept until the next resize. It
  // has no bind flags because it takes part only in copies. If it cannot be made, the areas below
  // are finalized whole.
  if (!e->back_scratch && e->back_buffer) {
    D3D11_TEXTURE2D_DESC desc = {};
    e->back_buffer->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;
    if (FAILED(r->device->CreateTexture2D(&desc, 0, &e->back_scratch))) e->back_scratch = 0;
  }
  RDamageList lists[2] = {e->damage, e->last_damage};
  for (u32 which = 0; which < 2; which += 1) {
    for (u32 i = 0; i < lists[which].move_count; i += 1) {
      RDamageRect area = lists[which].moves[i].rect;
      // An area moved in both frames is taken once, from this frame's list.
      if (which == 1) {
        b32 seen = 0;
        for (u32 k = 0; k < e->damage.move_count; k += 1) {
          RDamageRect q = e->damage.moves[k].rect;
          seen = seen || (q.x0 == area.x0 && q.y0 == area.y0 && q.x1 == area.x1 && q.y1 == area.y1);
        }
        if (seen) continue;
      }
      b32 clash = 0;
      s32 dy_now = r_move_dy_for(e->damage, area, &clash);
      s32 dy_last = r_move_dy_for(e->last_damage, area, &clash);
      // The buffer is two frames old, so it lacks both moves. On an area with rows 0 to 200, 20 in
      // the last frame and 10 now make a single copy by 30. Moves of 20 and -20 cancel out and
      // leave no strip. A total of 200 or more would keep no row, so the area is then redrawn
      // whole.
      s32 total = dy_now + dy_last, height = area.y1 - area.y0;
      RDamageList add = {};
      if (clash || !e->back_scratch || (total < 0 ? -total : total) >= height) {
        add.count = 1;
        add.rects[0] = area;
        written = r_damage_list_union(written, add);
        continue;
      }
      r_d3d11_move_pixels(e->back_buffer, e->back_scratch, RDamageMove{area, total});
      // A positive total moves pixels up and uncovers rows at the bottom, a negative one uncovers
      // them at the top. With rows 0 to 200, a total of 30 leaves 170 to 200 to be written and -30
      // leaves 0 to 30.
      if (total != 0) {
        add.rects[add.count++] = total > 0 ? RDamageRect{area.x0, area.y1 - total, area.x1, area.y1}
                                           : RDamageRect{area.x0, area.y0, area.x1, area.y0 - total};
      }
      // The last frame's damage is recorded where it stood before this frame's move, so it is
      // shifted by dy_now alone and clipped to the area: damage at rows 50 to 60 with dy_now 10 is
      // now at 40 to 50.
      for (u32 k = 0; k < e->last_damage.count && add.count < R_DAMAGE_MAX_RECTS; k += 1) {
        RDamageRect d = e->last_damage.rects[k];
        RDamageRect moved = r_damage_rect_intersect(RDamageRect{d.x0, d.y0 - dy_now, d.x1, d.y1 - dy_now}, area);
        if (!r_damage_rect_empty(moved)) add.rects[add.count++] = moved;
      }
      // The strip and the last frame's rectangles might not all fit, and the loop above would then
      // have stopped early. The whole area replaces the list, so that no rectangle is lost
      // silently.
      if (e->last_damage.count + 1 > R_DAMAGE_MAX_RECTS) {
        add.count = 1;
        add.rects[0] = area;
      }
      written = r_damage_list_union(written, add);
    }
  }
  return written;
}

// Ends the frame under the device lock: brings the back buffer up to date from stage A, presents
// it, then keeps this frame's damage as the history for the next. Expects r_window_frame_start and
// the passes to have run before it.
void r_window_present(WmWindow *window, RWindowEquip *equip) {
  RendererState *r = r_state;
  RWindowEquip *e = r_equip_or_nil(equip);
  if (r == 0 || e->swap_chain == 0) return;
  r_device_lock();
  ID3D11DeviceContext *ctx = r->context;
  u64 t0 = r_now_us();
  // The back buffer now in front was last written two frames ago (two buffers): it
  // gets this frame's damage and the last frame's, so that it is whole again, and
  // every area whose pixels moved in either frame.
  RDamageList written = r_damage_list_union(e->damage, e->last_damage);
  // If either frame was damaged whole, the union already covers the entire buffer, and following
  // the moves would gain nothing.
  if (!e->damage.full && !e->last_damage.full && (e->damage.move_count || e->last_damage.move_count)) {
    written = r_d3d11_back_buffer_follow(e, written);
  }
  r_d3d11_window_finalize(e, written);
  e->presented = written;
  // The check has to run between finalize and present, while the back buffer still holds the
  // partial result. Its time is counted in finalize_us.
  if (r->damage_check && !e->damage.full && e->frame_passes) r_d3d11_damage_check(e);
  u64 t1 = r_now_us();
  e->finalize_us = t1 - t0;
  // With composition the interval stays 0 even when vsync is on. DXGI_PRESENT_DO_NOT_WAIT makes
  // the calls below return DXGI_ERROR_WAS_STILL_DRAWING instead of blocking the thread while it
  // holds the lock.
  UINT interval = (r->vsync && !e->dcomp_visual) ? 1 : 0;
  HRESULT hr = S_OK;
  // Partial presenting needs something to tell: a rectangle or a move. A frame with no damage, or
  // with full damage, goes through the plain Present below.
  b32 dirty = e->partial_present && !e->damage.full && e->damage.count > 0;
  dirty = dirty || (e->partial_present && !e->damage.full && e->damage.move_count > 0);
  if (dirty) {
    // Room for this frame's rectangles plus one for each moved area.
    RECT rects[R_DAMAGE_MAX_RECTS + R_DAMAGE_MAX_LAYERS];
    u32 count = 0;
    // DXGI is told this frame's damage and not `written`: it compares with the frame shown last,
    // whereas the extra rectangles in `written` only repair a buffer that is one frame further
    // behind.
    for (u32 i = 0; i < e->damage.count; i += 1) {
      RDamageRect d = e->damage.rects[i];
      rects[count++] = RECT{d.x0, d.y0, d.x1, d.y1};
    }
    DXGI_PRESENT_PARAMETERS params = {};
    // One moved area is told as the scroll it is (the pixels it keeps come from the
    // last frame, the strip it leaves is in the dirty list); more are dirty whole.
    RECT scroll_rect = {};
    POINT scroll_offset = {};
    if (e->damage.move_count == 1) {
      RDamageMove m = e->damage.moves[0];
      // The rectangle is where the kept pixels stand in the new frame, and the offset is how they
      // got there. For rows 0 to 200, a dy of 10 gives rows 0 to 190 with offset -10, and a dy of
      // -10 gives rows 10 to 200 with offset 10.
      scroll_rect = m.dy > 0 ? RECT{m.rect.x0, m.rect.y0, m.rect.x1, m.rect.y1 - m.dy}
                             : RECT{m.rect.x0, m.rect.y0 - m.dy, m.rect.x1, m.rect.y1};
      scroll_offset = POINT{0, -m.dy};
      params.pScrollRect = &scroll_rect;
      params.pScrollOffset = &scroll_offset;
    } else {
      for (u32 i = 0; i < e->damage.move_count; i += 1) {
        RDamageRect d = e->damage.moves[i].rect;
        rects[count++] = RECT{d.x0, d.y0, d.x1, d.y1};
      }
    }
    params.DirtyRectsCount = count;
    params.pDirtyRects = count ? rects : 0;
    hr = e->swap_chain->Present1(interval, DXGI_PRESENT_DO_NOT_WAIT, &params);
    // Still drawing says that the queue is busy, not that dirty rectangles were refused, so it
    // changes nothing here. After a real failure `dirty` is cleared, which sends this same frame
    // through Present below, and partial_present stays off for this equipment.
    if (FAILED(hr) && hr != DXGI_ERROR_WAS_STILL_DRAWING) {
      log_printf("[D3D11] Present1 with dirty rectangles failed (0x%08lx); presenting whole frames from now on\n",
                 (unsigned long)hr);
      e->partial_present = 0;
      dirty = 0;
    }
  }
  if (!dirty) hr = e->swap_chain->Present(interval, DXGI_PRESENT_DO_NOT_WAIT);
  // Replaced only now, because the union and r_d3d11_back_buffer_follow above needed the older
  // list.
  e->last_damage = e->damage;
  u64 t2 = r_now_us();
  e->present_us = t2 - t1;
  e->present_result = (s32)hr;
  // Three outcomes: a busy queue is counted as a deferred frame and leaves pace.ready as it was,
  // success clears pace.ready, and other errors, a lost device among them, end the process after
  // the lock is given back.
  if (hr == DXGI_ERROR_WAS_STILL_DRAWING) {
    e->pace.deferred_frames += 1;
  } else if (FAILED(hr)) {
    r_device_unlock();
    r_fail_and_exit("D3D11 present failure (%lx). The process is terminating.", (long)hr);
  } else {
    e->pace.ready = 0;
  }
  // Unbinds everything this frame left on the context, so nothing drawn later may count on state
  // set here; finalize sets all it needs on each call.
  ctx->ClearState();
  e->clear_us = r_now_us() - t2;
  r_device_unlock();
}

//- BMP capture

static f32 r_half_to_f32(u16 h) {
  // A half has 1 sign bit, 5 exponent bits and 10 mantissa bits. A normal value is (1024 +
  // mantissa) * 2^(exponent - 25): 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
  // Exponent 0 has no hidden 1024 and scales by 2^-24. Exponent 31, infinity or NaN, becomes
  // 65504, the largest finite half, so that later arithmetic stays finite.
  u32 exponent = (h >> 10) & 31, mantissa = h & 1023;
  f32 v;
  if (exponent == 0) v = (f32)mantissa * ldexpf(1.f, -24);
  else if (exponent == 31) v = 65504.f;
  else v = (f32)(mantissa + 1024) * ldexpf(1.f, (int)exponent - 25);
  return (h & 0x8000) ? -v : v;
}

// Applies the sRGB curve and rounds to the nearest byte: 0.5 gives about 0.735, hence 188.
// Negatives are cut first, and values above 1 end at 255.
static u8 r_byte_from_linear(f32 v) {
  if (v < 0) v = 0;
  v = v <= 0.0031308f ? 12.92f * v : 1.055f * powf(v, 1.f / 2.4f) - 0.055f;
  f32 b = floorf(v * 255.f + 0.5f);
  return (u8)clamp_of(0.f, b, 255.f);
}

// Writes the low byte first, as BMP wants it, and byte by byte because header fields such as the
// one at offset 2 are not aligned: 54 as a u32 becomes 54, 0, 0, 0.
static void r_put_u16(u8 *p, u16 v) { p[0] = (u8)v; p[1] = (u8)(v >> 8); }
static void r_put_u32(u8 *p, u32 v) { r_put_u16(p, (u16)v); r_put_u16(p + 2, (u16)(v >> 16)); }

// A copy of the texture the CPU can read, filled with its contents now.
static ID3D11Texture2D *r_staging_copy(ID3D11Texture2D *source) {
  RendererState *r = r_state;
  // A null source gives a null copy, which r_picture_diff later reports as not ok.
  if (!source) return 0;
  D3D11_TEXTURE2D_DESC desc = {};
  source->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  ID3D11Texture2D *copy = 0;
  if (FAILED(r->device->CreateTexture2D(&desc, 0, &copy)) || !copy) return 0;
  // The copy is queued in order with the draws, so later drawing into the source does not change
  // it, and a Map for reading waits until it is done. The caller releases the texture.
  r->context->CopyResource(copy, source);
  return copy;
}

// Saves stage A, not the back buffer, as a 32-bit BMP with alpha set to 255. Returns 1 only when
// the header, all pixels and the close succeeded; a stage that does not exist yet gives 0.
b32 r_window_save_bmp(RWindowEquip *equip, const char *path) {
  RendererState *r = r_state;
  RWindowEquip *e = r_equip_or_nil(equip);
  if (r == 0 || e->stage_a.texture == 0 || path == 0) return 0;
  D3D11_TEXTURE2D_DESC desc = {};
  e->stage_a.texture->GetDesc(&desc);
  b32 half_float = desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT;
  if (!half_float && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB) return 0;
  ID3D11Texture2D *copy = r_staging_copy(e->stage_a.texture);
  if (!copy) return 0;
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  b32 ok = 0;
  if (SUCCEEDED(r->context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped))) {
    u32 w = desc.Width, h = desc.Height;
    u64 pixel_bytes = (u64)w * h * 4;
    u8 *pixels = (u8 *)malloc(pixel_bytes);
    if (pixels) {
      for (u32 y = 0; y < h; y += 1) {
        // Mapped rows may be padded, so the source advances by RowPitch while the output rows are
        // packed at 4 bytes per pixel.
        u16 *row = (u16 *)((u8 *)mapped.pData + (u64)y * mapped.RowPitch);
        u8 *out = pixels + (u64)y * w * 4;
        if (!half_float) {
          // Already the sRGB bytes a screenshot holds, in BMP's order.
          u8 *bytes = (u8 *)row;
          for (u32 x = 0; x < w; x += 1) {
            out[4 * x + 0] = bytes[4 * x + 0];
            out[4 * x + 1] = bytes[4 * x + 1];
            out[4 * x + 2] = bytes[4 * x + 2];
            out[4 * x + 3] = 255;
          }
          continue;
        }
        for (u32 x = 0; x < w; x += 1) {
          // The float stage stores red first and BMP stores blue first, hence source channels 2,
          // 1, 0.
          out[4 * x + 0] = r_byte_from_linear(r_half_to_f32(row[4 * x + 2]));
          out[4 * x + 1] = r_byte_from_linear(r_half_to_f32(row[4 * x + 1]));
          out[4 * x + 2] = r_byte_from_linear(r_half_to_f32(row[4 * x + 0]));
          out[4 * x + 3] = 255;
        }
      }
      u8 header[54] = {};
      header[0] = 'B';
      header[1] = 'M';
      // The pixels start at 54, after a 14-byte file header and a 40-byte info header. For 800x600
      // the file size is 1920000 + 54 = 1920054. Fields not set stay zero, which also means no
      // compression, and 4-byte pixels need no row padding.
      r_put_u32(header + 2, (u32)(pixel_bytes + 54));
      r_put_u32(header + 10, 54);
      r_put_u32(header + 14, 40);
      r_put_u32(header + 18, w);
      // A negative height marks the rows as stored top to bottom, the order in which they were
      // copied.
      r_put_u32(header + 22, (u32)(-(s32)h));
      r_put_u16(header + 26, 1);
      r_put_u16(header + 28, 32);
      // The path is UTF-8 like every path of the program: the narrow fopen would
      // read it in the ANSI code page and write some other file.
      ArenaScope scratch = scratch_begin(0, 0);
      String16 wide = utf16_from_str8(scratch.arena, str8_cstring(path));
      FILE *f = wide.str ? _wfopen((const wchar_t *)wide.str, L"wb") : 0;
      scratch_end(scratch);
      if (f) {
        ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
        ok = ok && fwrite(pixels, 4, (size_t)w * h, f) == (size_t)w * h;
        // fclose stands first so that the file is closed even after a short write, and a failure
        // while flushing still counts as a failed save.
        ok = (fclose(f) == 0) && ok;
      }
      free(pixels);
    }
    r->context->Unmap(copy, 0);
  }
  copy->Release();
  return ok;
}

//- The damage check

// The largest difference of two copies per 8-bit channel (stage pixels as the sRGB
// bytes a screenshot holds), and how many pixels differ by more than one step.
struct RPictureDiff {
  s32 max_diff;
  u64 over_one;
  // Zero if a copy was missing or could not be mapped; the differences are then zero too and do
  // not mean that the pictures agree.
  b32 ok;
};

static u8 r_stage_channel_byte(u16 *pixel, u32 channel) {
  // Alpha is stored linearly even in sRGB formats, so it is scaled and rounded without the curve.
  if (channel == 3) return (u8)clamp_of(0.f, floorf(r_half_to_f32(pixel[3]) * 255.f + 0.5f), 255.f);
  return r_byte_from_linear(r_half_to_f32(pixel[channel]));
}

// Both textures must be staging copies of the same size and format, because the loops take the
// size from `a` alone. The caller keeps ownership of both.
static RPictureDiff r_picture_diff(ID3D11Texture2D *a, ID3D11Texture2D *b, b32 half_float) {
  RendererState *r = r_state;
  RPictureDiff d = {};
  if (!a || !b) return d;
  D3D11_TEXTURE2D_DESC desc = {};
  a->GetDesc(&desc);
  D3D11_MAPPED_SUBRESOURCE ma = {}, mb = {};
  if (FAILED(r->context->Map(a, 0, D3D11_MAP_READ, 0, &ma))) return d;
  if (FAILED(r->context->Map(b, 0, D3D11_MAP_READ, 0, &mb))) {
    r->context->Unmap(a, 0);
    return d;
  }
  for (u32 y = 0; y < desc.Height; y += 1) {
    u8 *ra = (u8 *)ma.pData + (u64)y * ma.RowPitch, *rb = (u8 *)mb.pData + (u64)y * mb.RowPitch;
    for (u32 x = 0; x < desc.Width; x += 1) {
      s32 worst = 0;
      for (u32 c = 0; c < 4; c += 1) {
        s32 va, vb;
        if (half_float) {
          va = r_stage_channel_byte((u16 *)ra + 4 * x, c);
          vb = r_stage_channel_byte((u16 *)rb + 4 * x, c);
        } else {
          va = ra[4 * x + c];
          vb = rb[4 * x + c];
        }
        // A pixel counts once, by its worst channel: differences of 1, 0, 3, 0 give 3 and add one
        // to over_one, while 1, 1, 1, 1 raises max_diff to 1 and adds nothing.
        worst = max_of(worst, va > vb ? va - vb : vb - va);
      }
      d.max_diff = max_of(d.max_diff, worst);
      d.over_one += worst > 1;
    }
  }
  r->context->Unmap(b, 0);
  r->context->Unmap(a, 0);
  d.ok = 1;
  return d;
}

// Tests partial drawing against a full redraw. It copies the stage and the back buffer as the
// damage left them, draws the same passes again with everything damaged, finalizes whole, and
// compares. Afterwards both hold the full redraw, so that is what gets presented. The read-backs
// wait for the GPU, which makes checked frames slow.
void r_d3d11_damage_check(RWindowEquip *e) {
  RendererState *r = r_state;
  ID3D11Texture2D *stage_partial = r_staging_copy(e->stage_a.texture);
  ID3D11Texture2D *back_partial = r_staging_copy(e->back_buffer);
  RDamageList full = {};
  full.full = 1;
  r_d3d11_draw_passes(e, e->frame_passes, full, 0);
  // Releases the target the passes may have left bound, so that finalize can sample stage A.
  r->context->OMSetRenderTargets(0, 0, 0);
  r_d3d11_window_finalize(e, full);
  ID3D11Texture2D *stage_full = r_staging_copy(e->stage_a.texture);
  ID3D11Texture2D *back_full = r_staging_copy(e->back_buffer);
  D3D11_TEXTURE2D_DESC stage_desc = {};
  e->stage_a.texture->GetDesc(&stage_desc);
  RPictureDiff stage = r_picture_diff(stage_partial, stage_full, stage_desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT);
  // The back buffer is 8-bit even when the stage is float, so its bytes are compared directly.
  RPictureDiff back = r_picture_diff(back_partial, back_full, 0);
  // With ok=0 at least one comparison did not take place, and its zeros say nothing.
  log_printf("[render.damage_check] rects=%u moves=%u area=%llu stage_max=%d stage_over=%llu back_max=%d back_over=%llu ok=%d\n",
             e->damage.count, e->damage.move_count,
             (unsigned long long)r_damage_list_area(e->damage, e->client_width, e->client_height),
             stage.max_diff, (unsigned long long)stage.over_one, back.max_diff, (unsigned long long)back.over_one,
             (int)(stage.ok && back.ok));
  R_RELEASE(stage_partial);
  R_RELEASE(back_partial);
  R_RELEASE(stage_full);
  R_RELEASE(back_full);
}
