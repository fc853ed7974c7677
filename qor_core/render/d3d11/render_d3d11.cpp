// Renderer start-up: the device, the shared pipeline objects, the built-in shaders,
// textures with deferred release, and the frame bracket.
#include "qor_core/render/d3d11/render_d3d11_internal.h"

// Builds one process-wide renderer state and keeps it for the other functions here, which reach
// the device, the pipeline objects and the texture lists through it. r_startup must come first: it
// makes the device, then the state objects, shaders and buffers, and ends the process if no device
// can be had. Textures are created from a free list, updated in place, and on release only queued;
// r_frame_finish drops their D3D objects and returns the records to the free list. One exclusive
// lock guards these lists and the immediate context.
RendererState *r_state = 0;

u64 r_now_us(void) {
  LARGE_INTEGER freq, counter;
  if (!QueryPerformanceFrequency(&freq) || !QueryPerformanceCounter(&counter) || freq.QuadPart == 0) return 0;
  // Whole seconds and the remainder are scaled apart, because counter * 1000000 would overflow 64
  // bits after about ten days at 10 MHz. With 25000000 ticks at that rate: 2 * 1000000 + 5000000 *
  // 1000000 / 10000000 = 2500000 us.
  return (u64)((counter.QuadPart / freq.QuadPart) * 1000000 + (counter.QuadPart % freq.QuadPart) * 1000000 / freq.QuadPart);
}

// Says why the window ends, in the run log and on the standard error (or the
// console that started the program), then ends the process. Most often no
// window can be opened at all (Wine without a display): that reason comes too.
void r_fail_and_exit(const char *fmt, long code) {
  char text[256];
  // The format must consume exactly one long, such as %lx.
  fmt_snprintf(text, sizeof(text), fmt, code);
  char why[256];
  b32 window_possible = wm_window_can_open(why, sizeof(why));
  char line[640];
  if (window_possible) fmt_snprintf(line, sizeof(line), "velto: %s\n", text);
  else fmt_snprintf(line, sizeof(line), "velto: %s\nvelto: %s\n", text, why);
  log_printf("[D3D11] %s\n", text);
  if (!window_possible) log_printf("[D3D11] %s\n", why);
  OutputDebugStringA(line);
  os_print_error(str8_cstring(line));
  log_shutdown();   // the writer takes the lines before the process ends
  os_exit_failure();
}

// An SRW lock is not recursive: a thread that already holds it must not call a function that takes
// it, such as r_texture_create or r_texture_release. Before r_startup both calls do nothing.
void r_device_lock(void) { if (r_state) AcquireSRWLockExclusive(&r_state->device_lock); }
void r_device_unlock(void) { if (r_state) ReleaseSRWLockExclusive(&r_state->device_lock); }

// These four setters drop the value when called before r_startup, which then sets its own from the
// command line.
void r_set_vsync(b32 on) { if (r_state) r_state->vsync = on; }
void r_set_full_redraw(b32 on) { if (r_state) r_state->full_redraw = on; }
void r_set_float_stage(b32 on) { if (r_state) r_state->float_stage = on; }
void r_set_full_size_blur(b32 on) { if (r_state) r_state->full_size_blur = on; }

// Returns a blob the caller must release, or 0 when compilation fails. Compiler messages reach the
// caller only if both errors and errors_arena are given; they can be present on success too, as
// warnings.
ID3DBlob *r_d3d11_compile(String8 source, const char *source_name, const char *entry, const char *target,
                          u32 flags, String8 *errors, Arena *errors_arena) {
  ID3DBlob *code = 0;
  ID3DBlob *messages = 0;
  HRESULT hr = D3DCompile(source.str, source.size, source_name, 0, 0, entry, target, flags, 0, &code, &messages);
  if (errors) {
    *errors = str8_empty();
    // The text is copied into the arena because the message blob is released below; trailing NULs
    // and newlines are then trimmed from the copy's length.
    if (messages && errors_arena) {
      *errors = str8_copy(errors_arena, str8((u8 *)messages->GetBufferPointer(), messages->GetBufferSize()));
      while (errors->size && (errors->str[errors->size - 1] == 0 || errors->str[errors->size - 1] == '\n')) errors->size -= 1;
    }
  }
  R_RELEASE(messages);
  // On failure the code blob is dropped too, so a non-zero result means a successful compile.
  if (FAILED(hr)) {
    R_RELEASE(code);
    return 0;
  }
  return code;
}

static void r_create_shaders(void) {
  RendererState *r = r_state;
  // Must run before the next statement, which copies the source strings by value; sources set
  // later would not reach the array.
  r_d3d11_shader_sources_init();
  String8 sources[RShaderKind_COUNT] = {r_d3d11_g_rect_shader_src, r_d3d11_g_blur_shader_src, r_d3d11_g_finalize_shader_src};
  const char *names[RShaderKind_COUNT] = {"r_d3d11_g_rect_shader_src", "r_d3d11_g_blur_shader_src",
                                          "r_d3d11_g_finalize_shader_src"};
  // Byte offsets of RectInstance; all per-instance data of slot 0.
  D3D11_INPUT_ELEMENT_DESC rect_layout[] = {
    {"POS", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"QPOS", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"QPOS", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"QPOS", 2, DXGI_FORMAT_R32G32_FLOAT, 0, 32, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"QPOS", 3, DXGI_FORMAT_R32G32_FLOAT, 0, 40, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"QFLG", 0, DXGI_FORMAT_R32_FLOAT, 0, 48, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TEX", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 52, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COL", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 68, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COL", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 84, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COL", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 100, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COL", 3, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 116, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"CRAD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 132, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"STY", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 148, D3D11_INPUT_PER_INSTANCE_DATA, 1},
  };
  for (u32 kind = 0; kind < RShaderKind_COUNT; kind += 1) {
    // A failed compile is not fatal: the matching slot in the state is simply not filled, and the
    // loop goes on with the next shader.
    ID3DBlob *vs = r_d3d11_compile(sources[kind], names[kind], "vs_main", "vs_5_0", 0, 0, 0);
    ID3DBlob *ps = r_d3d11_compile(sources[kind], names[kind], "ps_main", "ps_5_0", 0, 0, 0);
    if (vs) {
      r->device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), 0, &r->vshaders[kind]);
      // Only the rectangle shader takes per-instance vertex input. D3D11 checks the layout against
      // the vertex shader's input signature, so it is created while the bytecode blob is still
      // alive, and a renamed or retyped shader input must be changed in rect_layout as well.
      if (kind == RShaderKind_Rect) {
        r->device->CreateInputLayout(rect_layout, array_count(rect_layout), vs->GetBufferPointer(), vs->GetBufferSize(),
                                     &r->rect_input_layout);
      }
    }
    if (ps) r->device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), 0, &r->pshaders[kind]);
    R_RELEASE(vs);
    R_RELEASE(ps);
  }
  {
    String8 src = r_d3d11_g_blur_resample_shader_src;
    const char *name = "r_d3d11_g_blur_resample_shader_src";
    // One vertex shader serves both directions; only the pixel shader differs between shrinking
    // and enlarging.
    ID3DBlob *vs = r_d3d11_compile(src, name, "vs_main", "vs_5_0", 0, 0, 0);
    ID3DBlob *down = r_d3d11_compile(src, name, "ps_down", "ps_5_0", 0, 0, 0);
    ID3DBlob *up = r_d3d11_compile(src, name, "ps_up", "ps_5_0", 0, 0, 0);
    if (vs) r->device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), 0, &r->resample_vs);
    if (down) r->device->CreatePixelShader(down->GetBufferPointer(), down->GetBufferSize(), 0, &r->resample_down_ps);
    if (up) r->device->CreatePixelShader(up->GetBufferPointer(), up->GetBufferSize(), 0, &r->resample_up_ps);
    // Without them wide blurs run at full resolution, as narrow ones do.
    if (!vs || !down || !up) log_printf("[D3D11] the reduced blur's shaders did not compile; blurs run at full size\n");
    R_RELEASE(vs);
    R_RELEASE(down);
    R_RELEASE(up);
  }
  // Builds one blur pixel shader per source variant. The variants share a source name, so a
  // compiler message does not tell which index it came from.
  for (u32 i = 0; i < array_count(r->blur_pshaders); i += 1) {
    ID3DBlob *ps = r_d3d11_compile(r_d3d11_g_blur_shader_src_taps[i], "r_d3d11_g_blur_shader_src", "ps_main", "ps_5_0", 0, 0, 0);
    if (ps) r->device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), 0, &r->blur_pshaders[i]);
    R_RELEASE(ps);
  }
}

// Makes a buffer the CPU rewrites through Map, with no initial contents. The result is 0 if
// creation fails, and r_state must already hold a device. D3D11 wants constant buffer sizes in
// multiples of 16 bytes.
static ID3D11Buffer *r_dynamic_buffer(u64 size, u32 bind) {
  D3D11_BUFFER_DESC desc = {};
  desc.ByteWidth = (UINT)size;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bind;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  ID3D11Buffer *buffer = 0;
  r_state->device->CreateBuffer(&desc, 0, &buffer);
  return buffer;
}

RStartupTimings r_startup_timings(void) { return r_state ? r_state->startup : RStartupTimings{}; }

// Tries for this display's device in ten half seconds when no window can be opened.
enum : u32 { R_DEVICE_DISPLAY_RETRIES = 10 };

// The device: the hardware one (unless software is asked for), else WARP; without
// the optional debug layer the diagnostic flag is dropped rather than fail.
static HRESULT r_create_device(RendererState *r, b32 software, UINT *flags) {
  // Level 11_0 is the only one offered, matching the vs_5_0 and ps_5_0 shader targets; an adapter
  // below it counts as a failure and leads to WARP.
  D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  D3D_DRIVER_TYPE driver = software ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE;
  HRESULT hr = D3D11CreateDevice(0, driver, 0, *flags, &level, 1, D3D11_SDK_VERSION, &r->device, 0, &r->context);
  // The flag is cleared through the pointer, so the WARP attempt below and later retries by
  // r_startup do not ask for the missing layer again.
  if (hr == DXGI_ERROR_SDK_COMPONENT_MISSING && (*flags & D3D11_CREATE_DEVICE_DEBUG)) {
    log_printf("[D3D11] debug layer not installed (0x%08lx); continuing without it\n", (unsigned long)hr);
    *flags &= ~(UINT)D3D11_CREATE_DEVICE_DEBUG;
    hr = D3D11CreateDevice(0, driver, 0, *flags, &level, 1, D3D11_SDK_VERSION, &r->device, 0, &r->context);
  }
  // Skipped when software was asked for, since the first call already tried WARP.
  if (FAILED(hr) && !software) {
    hr = D3D11CreateDevice(0, D3D_DRIVER_TYPE_WARP, 0, *flags, &level, 1, D3D11_SDK_VERSION, &r->device, 0, &r->context);
  }
  return hr;
}

void r_startup(CommandLine *cmdline) {
  // A second call changes nothing, not even the options.
  if (r_state) return;
  u64 started_us = r_now_us();
  Arena *arena = arena_alloc();
  // The state lives inside the arena it owns, and texture records are pushed there as well, so
  // they stay at fixed addresses.
  RendererState *r = push_struct(arena, RendererState);
  r->arena = arena;
  r->vsync = 1;
  InitializeSRWLock(&r->device_lock);
  // Published before the rest is built, because r_dynamic_buffer, r_create_shaders and
  // r_texture_create read r_state rather than take it as a parameter.
  r_state = r;

  b32 debug = cmdline_has(cmdline, "d3d11_debug");
  b32 software = cmdline_has(cmdline, "force_d3d11_software");
  r->full_redraw = cmdline_has(cmdline, "full_redraw");
  r->damage_check = cmdline_has(cmdline, "damage_check");
  // The 8-bit sRGB stage differs from the float one by up to 2/255 where translucent
  // layers stack and was no faster under llvmpipe: the float stage stays the default.
  r->float_stage = !cmdline_has(cmdline, "srgb_stage");
  r->full_size_blur = cmdline_has(cmdline, "full_size_blur");
  // Moving a scrolled pane's pixels (copies through a scratch texture) measured slower
  // under Wine's software rasterizer than drawing the moved lines again: off unless asked.
  r->no_pixel_moves = !cmdline_has(cmdline, "pixel_moves");
  if (r->full_redraw || r->damage_check || !r->float_stage || r->full_size_blur || !r->no_pixel_moves) {
    log_printf("[D3D11] full_redraw=%d damage_check=%d float_stage=%d full_size_blur=%d pixel_moves=%d\n", (int)r->full_redraw,
               (int)r->damage_check, (int)r->float_stage, (int)r->full_size_blur, (int)!r->no_pixel_moves);
  }
  UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | (debug ? D3D11_CREATE_DEVICE_DEBUG : 0);
  HRESULT hr = r_create_device(r, software, &flags);
  // Under Wine on a loaded machine the display can be out of reach for a moment
  // (the X server or the desktop process slow to answer): a device that fails
  // while no window can be opened is tried again for a few seconds before the
  // program says why it ends. With a display there, the failure is the device's.
  for (u32 attempt = 0; FAILED(hr) && attempt < R_DEVICE_DISPLAY_RETRIES; attempt += 1) {
    char why[256];
    if (wm_window_can_open(why, sizeof(why))) break;
    // Ten waits of 500 ms add at most 5 s of sleeping before the failure is reported.
    Sleep(500);
    hr = r_create_device(r, software, &flags);
  }
  if (FAILED(hr)) r_fail_and_exit("D3D11 device creation failure (%lx). The process is terminating.", (long)hr);

  if (debug) {
    ID3D11InfoQueue *info = 0;
    // If the debug layer was dropped, this query fails and the block is skipped. Otherwise errors
    // and corruption stop in the debugger at the offending call.
    if (SUCCEEDED(r->device->QueryInterface(__uuidof(ID3D11InfoQueue), (void **)&info)) && info) {
      info->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, TRUE);
      info->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, TRUE);
      info->Release();
    }
  }

  r->device->QueryInterface(__uuidof(ID3D11Device1), (void **)&r->device1);
  r->context->QueryInterface(__uuidof(ID3D11DeviceContext1), (void **)&r->context1);
  r->device->QueryInterface(__uuidof(IDXGIDevice1), (void **)&r->dxgi_device);
  // The factory is reached through the device's own adapter, so that swap chains made from it
  // belong to the same factory as the device.
  if (r->dxgi_device) {
    r->dxgi_device->GetAdapter(&r->dxgi_adapter);
    if (r->dxgi_adapter) r->dxgi_adapter->GetParent(__uuidof(IDXGIFactory2), (void **)&r->dxgi_factory);
    // At most one frame may wait in the queue, which keeps the delay from input to screen short.
    r->dxgi_device->SetMaximumFrameLatency(1);
  }

  if (r->device1) {
    D3D11_RASTERIZER_DESC1 desc = {};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_BACK;
    desc.FrontCounterClockwise = FALSE;
    desc.DepthClipEnable = FALSE;
    // With scissoring on, a draw needs a scissor rectangle set or it produces no pixels.
    // r_scissor_from_clip turns an all-zero clip into the full target for this reason.
    desc.ScissorEnable = TRUE;
    r->device1->CreateRasterizerState1(&desc, &r->rasterizer);
  }
  {
    D3D11_BLEND_DESC desc = {};
    desc.RenderTarget[0].BlendEnable = TRUE;
    desc.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    desc.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    // Alpha uses ONE rather than SRC_ALPHA so that coverage adds up properly: 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, where SRC_ALPHA would give 0.5.
    desc.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    desc.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    desc.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    r->device->CreateBlendState(&desc, &r->blend_alpha);
    // Reuses the description with only blending switched off, so the source replaces the target,
    // alpha included.
    desc.RenderTarget[0].BlendEnable = FALSE;
    r->device->CreateBlendState(&desc, &r->blend_opaque);
  }
  // The position in this list is the RSamplerKind value, so the order must follow that enum.
  D3D11_FILTER filters[RSamplerKind_COUNT] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR};
  for (u32 i = 0; i < RSamplerKind_COUNT; i += 1) {
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = filters[i];
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    r->device->CreateSamplerState(&desc, &r->samplers[i]);
  }
  {
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    // Clamping repeats the border texel for lookups past the edge; the wrapping samplers above
    // would bring in colour from the opposite side.
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    r->device->CreateSamplerState(&desc, &r->clamp_linear);
  }
  {
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = FALSE;
    desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    desc.DepthFunc = D3D11_COMPARISON_LESS;
    desc.StencilEnable = FALSE;
    r->device->CreateDepthStencilState(&desc, &r->depth_off);
  }
  // This is also the smallest size r_instance_buffer_bytes_for returns, so a batch that needs no
  // more than this fits here.
  r->instance_buffer = r_dynamic_buffer(R_INSTANCE_BUFFER_BYTES, D3D11_BIND_VERTEX_BUFFER);
  u64 shaders_start_us = r_now_us();
  // The device time covers everything since entry, including retry sleeps and the state objects,
  // not just device creation.
  r->startup.device_us = shaders_start_us - started_us;
  r_create_shaders();
  r->startup.shaders_us = r_now_us() - shaders_start_us;
  r->rect_uniforms = r_dynamic_buffer(R_RECT_UNIFORM_BYTES, D3D11_BIND_CONSTANT_BUFFER);
  r->blur_uniforms = r_dynamic_buffer(R_BLUR_UNIFORM_BYTES, D3D11_BIND_CONSTANT_BUFFER);
  r->resample_uniforms = r_dynamic_buffer(R_BLUR_RESAMPLE_UNIFORM_BYTES, D3D11_BIND_CONSTANT_BUFFER);

  u8 fallback_pixels[16] = {255, 255, 0, 255, 255, 51, 0, 51, 255, 51, 0, 51, 255, 255, 0, 255};
  // Goes through the ordinary texture path, so it needs r_state, the device and the lock to be
  // ready by now.
  r->fallback_texture = r_texture_create(RTextureKind_Immutable, RTextureSize{2, 2}, fallback_pixels);
  r->frame_arena = arena_alloc();
}

//- Textures

RenderTexture *r_texture_create(u32 kind, RTextureSize size, void *pixels) {
  RendererState *r = r_state;
  // Bad input yields the shared nil texture, not a null pointer, so callers can always read the
  // record.
  if (r == 0 || r->device == 0 || size.width == 0 || size.height == 0) return &r_nil_texture;
  // D3D11 refuses an immutable texture without initial data, as it could never be filled later.
  if (kind == RTextureKind_Immutable && pixels == 0) return &r_nil_texture;
  r_device_lock();
  RenderTexture *t = r->free_textures;
  if (t) {
    r->free_textures = t->next;
    // The generation outlives the wipe, so a holder of an old pointer can tell that the record was
    // reused. A record starts at 1, becomes 2 when r_frame_finish frees it and 3 on reuse: odd
    // while in use, even on the free list.
    u64 generation = t->generation;
    memset(t, 0, sizeof(*t));
    t->generation = generation;
  } else {
    t = push_struct(r->arena, RenderTexture);
  }
  t->generation += 1;
  // The lock covers only the free list and the arena. The record now belongs to this call alone,
  // and D3D11 device methods may be called from several threads.
  r_device_unlock();

  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = size.width;
  desc.Height = size.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  desc.Usage = kind == RTextureKind_Immutable ? D3D11_USAGE_IMMUTABLE
             : kind == RTextureKind_Dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
  desc.CPUAccessFlags = kind == RTextureKind_Dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
  // Rows must be tightly packed at 4 bytes a pixel: a 2-pixel-wide image has a pitch of 8.
  D3D11_SUBRESOURCE_DATA data = {pixels, 4 * size.width, 0};
  r->device->CreateTexture2D(&desc, pixels ? &data : 0, &t->texture);
  // If creation failed, the record is still returned with no texture, and r_texture_update_region
  // ignores it.
  if (t->texture) r->device->CreateShaderResourceView(t->texture, 0, &t->view);
  t->kind = kind;
  t->size = size;
  t->format = RTextureFormat_RGBA8;
  return t;
}

// Only queues the record; its D3D objects live until r_frame_finish, so passes already recorded
// this frame can still draw with it.
void r_texture_release(RenderTexture *texture) {
  if (texture == 0 || texture == &r_nil_texture || r_state == 0) return;
  r_device_lock();
  // A second release would link the record into the release list (or the free
  // list) twice; it is the caller's fault, logged and otherwise ignored.
  b32 again = texture->released;
  if (!again) {
    texture->released = 1;
    texture->next = r_state->release_first;
    r_state->release_first = texture;
  }
  r_device_unlock();
  // Logged after unlocking, from the copy taken under the lock, so other threads do not wait on
  // the log.
  if (again) {
    log_printf("[D3D11] r_texture_release: texture %p (generation %llu) was already released; ignored\n", (void *)texture,
               (unsigned long long)texture->generation);
  }
}

void r_texture_update_region(RenderTexture *texture, u32 x0, u32 y0, u32 x1, u32 y1, void *pixels, u32 row_pitch) {
  // UpdateSubresource does not work on dynamic or immutable textures, so only the default kind
  // passes.
  if (r_state == 0 || texture == 0 || texture->texture == 0 || texture->kind != RTextureKind_Default) return;
  // Empty or out-of-range regions are dropped whole, not clipped.
  if (x1 <= x0 || y1 <= y0 || x1 > texture->size.width || y1 > texture->size.height) return;
  // The right and bottom edges are exclusive: x0 = 4 and x1 = 6 update columns 4 and 5. The pixels
  // pointer is the region's first texel, not the texture's.
  D3D11_BOX box = {x0, y0, 0, x1, y1, 1};
  // The immediate context is not thread-safe, so its use needs the lock; the version rises under
  // the same hold.
  r_device_lock();
  r_state->context->UpdateSubresource(texture->texture, 0, &box, pixels, row_pitch, 0);
  texture->content_version += 1;
  r_device_unlock();
}

//- Frame bracket

void r_frame_start(void) {
  r_device_lock();
  r_device_unlock();
}

void r_frame_finish(void) {
  RendererState *r = r_state;
  if (r == 0) return;
  r_device_lock();
  // The buffers' COM references are released before the arena reset, which frees memory but would
  // not release them.
  for (RFrameBuffer *b = r->frame_buffers_first; b; b = b->next) R_RELEASE(b->buffer);
  for (RenderTexture *t = r->release_first, *next = 0; t; t = next) {
    // Read first, because t->next is about to be rewritten to link the record into the free list.
    next = t->next;
    R_RELEASE(t->view);
    R_RELEASE(t->texture);
    t->generation += 1;
    t->next = r->free_textures;
    r->free_textures = t;
  }
  arena_reset(r->frame_arena);
  // Both lists are emptied while the lock is still held, so the next frame cannot walk records
  // already handled here.
  r->frame_buffers_first = r->frame_buffers_last = 0;
  r->release_first = 0;
  r_device_unlock();
}
