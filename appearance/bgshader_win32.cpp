// Background shaders on Windows: compile, load, select, hot reload and render
// into an offscreen texture with the renderer's device.
#include "appearance/bgshader_win32_internal.h"
#include <stdio.h>
#include <stdlib.h>

// Compiles the built-in and custom pixel shaders, keeps one of them active and draws it into an
// offscreen texture. bgshader_select chooses the shader and runs the startup on first use,
// bgshader_hot_reload replaces a custom shader when its file changes, and bgshader_render_colors
// draws the active one and returns a record of the texture. Shader text from a file or a built-in
// goes through bgshader_translate before it is compiled. All of them share the single state `bg`,
// and drawing yields nothing until a shader has been selected.
struct BgShaderState {
  b32 started;
  ID3D11VertexShader *vs;
  ID3D11Buffer *constants;
  ID3D11RasterizerState *rasterizer;
  ID3D11PixelShader *gradient;
  ID3D11PixelShader *orbs;
  ID3D11PixelShader *custom;
  // Borrowed from gradient, orbs or custom and not released by itself, so it must be pointed
  // elsewhere whenever its owner is released.
  ID3D11PixelShader *active;
  // Empty unless a shader file is selected; hot reload does nothing while it is empty.
  char custom_path[BGSHADER_PATH_CAP];
  u64 custom_write_time;
  ID3D11Texture2D *target;
  ID3D11RenderTargetView *target_rtv;
  ID3D11ShaderResourceView *target_srv;
  s32 target_width;
  s32 target_height;
  // Handed out by address. Its texture and view are borrowed from the fields above and are cleared
  // together with them.
  RenderTexture target_record;
};
static BgShaderState bg = {};

static b32 bg_device_ready(void) { return r_state && r_state->device && r_state->context; }

// Expects complete HLSL with a ps_main entry. The result is an ID3D11PixelShader that the caller
// must release, or 0 after a logged failure.
void *bgshader_compile(const char *hlsl, const char *source_name) {
  if (!bg_device_ready() || hlsl == 0) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 errors = {};
  ID3DBlob *code = r_d3d11_compile(str8_cstring(hlsl), source_name, "ps_main", "ps_5_0",
                                   D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION | D3DCOMPILE_ENABLE_STRICTNESS,
                                   &errors, scratch.arena);
  ID3D11PixelShader *ps = 0;
  if (code == 0) {
    if (errors.size) log_printf("[ShaderBG] Compilation failed for '%s':\n%.*s\n", source_name, (int)errors.size, errors.str);
    else log_printf("[ShaderBG] Compilation failed for '%s' (hr=0x%08lx)\n", source_name, (unsigned long)E_FAIL);
  } else {
    HRESULT hr = r_state->device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), 0, &ps);
    // Direct3D keeps what it needs from the bytecode, so the blob can go whether or not the shader
    // was created.
    code->Release();
    if (FAILED(hr) || !ps) {
      log_printf("[ShaderBG] Compilation failed for '%s' (hr=0x%08lx)\n", source_name, (unsigned long)hr);
      ps = 0;
    } else {
      log_printf("[ShaderBG] Successfully compiled shader '%s'\n", source_name);
    }
  }
  scratch_end(scratch);
  return ps;
}

// The translated text is a heap block that is freed here; a null one means memory ran out, and
// nothing is compiled.
static ID3D11PixelShader *bg_compile_text(String8 text, b32 is_hlsl, const char *source_name) {
  char *hlsl = bgshader_translate((const char *)text.str, text.size, is_hlsl);
  if (!hlsl) return 0;
  ID3D11PixelShader *ps = (ID3D11PixelShader *)bgshader_compile(hlsl, source_name);
  free(hlsl);
  return ps;
}

// The length test makes the match exact, so ".hlslx" does not count, while case is ignored and
// ".HLSL" does.
static b32 bg_path_is_hlsl(const char *path) {
  const char *dot = strrchr(path, '.');
  return dot && strlen(dot) == 5 && mem_compare_nocase(dot, ".hlsl", 5) == 0;
}

void *bgshader_load_file(const char *path, u64 *write_time_out) {
  if (!bg_device_ready() || path == 0) return 0;
  // The time of the version about to be read, whether or not it compiles: callers
  // record it so that a file is tried again only once it changes.
  if (write_time_out && !bgshader_file_write_time(path, write_time_out)) *write_time_out = 0;
  ArenaScope scratch = scratch_begin(0, 0);
  String16 wide = utf16_from_str8(scratch.arena, str8_cstring(path));
  FILE *f = _wfopen((wchar_t *)wide.str, L"rb");
  ID3D11PixelShader *ps = 0;
  if (f) {
    // Stays -1 when the seek fails, and the test for a positive size then rejects it before the
    // cast to unsigned could turn it into a huge number.
    s64 size = -1;
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
    _fseeki64(f, 0, SEEK_SET);
    if (size > 0 && bgshader_file_size_ok((u64)size)) {
      char *text = (char *)malloc((size_t)size + 1);
      if (text) {
        size_t got = fread(text, 1, (size_t)size, f);
        // The read may return fewer bytes than the measured size, so the text ends at what
        // arrived; the extra byte allocated above leaves room for this zero.
        text[got] = 0;
        ps = bg_compile_text(str8((u8 *)text, got), bg_path_is_hlsl(path), path);
        free(text);
      }
    }
    fclose(f);
  }
  scratch_end(scratch);
  return ps;
}

// Creates only what is absent, so a repeated call fills gaps and leaks nothing. Without a device
// it returns before setting `started`, and the next selection tries again.
void bgshader_startup(void) {
  if (!bg_device_ready()) return;
  ID3D11Device *device = r_state->device;
  if (!bg.vs) {
    ID3DBlob *code = r_d3d11_compile(str8_cstring(bgshader_vs_src), "bg_vs", "vs_main", "vs_5_0", 0, 0, 0);
    if (code) {
      device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), 0, &bg.vs);
      code->Release();
    }
  }
  if (!bg.constants) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = BGSHADER_CONSTANTS_BYTES;
    // Mapping with WRITE_DISCARD on every draw requires a dynamic buffer with CPU write access.
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    device->CreateBuffer(&desc, 0, &bg.constants);
  }
  if (!bg.rasterizer) {
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = FALSE;
    desc.ScissorEnable = FALSE;
    device->CreateRasterizerState(&desc, &bg.rasterizer);
  }
  ArenaScope scratch = scratch_begin(0, 0);
  // The HLSL flag can be 0 for both built-ins: their text contains ps_main, so the translation
  // only puts the constants and VS_OUTPUT in front and rewrites nothing.
  if (!bg.gradient) bg.gradient = bg_compile_text(bgshader_builtin_gradient_src(scratch.arena), 0, "builtin_gradient");
  if (!bg.orbs) bg.orbs = bg_compile_text(bgshader_builtin_orbs_src(scratch.arena), 0, "builtin_orbs");
  scratch_end(scratch);
  bg.started = 1;
}

static void bg_target_release(void) {
  R_RELEASE(bg.target_srv);
  R_RELEASE(bg.target_rtv);
  R_RELEASE(bg.target);
  bg.target_record.texture = 0;
  bg.target_record.view = 0;
}

// Off frees the texture but keeps the compiled shaders for the next selection. Choosing a built-in
// clears the custom path, which stops hot reload, while the last custom shader stays held until it
// is replaced or shut down.
void bgshader_select(u32 mode, String8 file_name) {
  if (mode == BgEffect_Off) {
    bg.active = 0;
    bg.custom_path[0] = 0;
    bg_target_release();
    bg.target_width = bg.target_height = 0;
    return;
  }
  // A window that starts without an effect compiles none of this until one is chosen.
  if (!bg.started) bgshader_startup();
  if (mode == BgEffect_Gradient || mode == BgEffect_Orbs) {
    bg.custom_path[0] = 0;
    bg.active = mode == BgEffect_Gradient ? bg.gradient : bg.orbs;
    return;
  }
  char folder[BGSHADER_PATH_CAP];
  bgshader_folder(folder, sizeof(folder));
  char path[BGSHADER_PATH_CAP] = {};
  if (file_name.size) fmt_snprintf(path, sizeof(path), "%s\\%.*s", folder, (int)file_name.size, file_name.str);
  if (file_name.size == 0 || !bgshader_file_exists(path)) fmt_snprintf(path, sizeof(path), "%s\\cyber_aurora.glsl", folder);
  b32 loaded = 0;
  if (bgshader_file_exists(path)) {
    // Stored before the load, so that a file which fails to compile is still watched and takes
    // over once a changed version compiles.
    fmt_snprintf(bg.custom_path, sizeof(bg.custom_path), "%s", path);
    u64 write_time = 0;
    ID3D11PixelShader *ps = (ID3D11PixelShader *)bgshader_load_file(path, &write_time);
    // Recorded on failure too: hot reload tries the file again only once it changes.
    bg.custom_write_time = write_time;
    if (ps) {
      // The old shader is released only after the new one has compiled. It may be the active one,
      // so `active` has to be set right after.
      R_RELEASE(bg.custom);
      bg.custom = ps;
      bg.active = ps;
      loaded = 1;
      log_printf("[ShaderBG] Successfully activated custom shader '%s'\n", path);
    } else {
      log_printf("[ShaderBG] Failed to compile '%s', using fallback\n", path);
    }
  }
  // A failed load leaves the running effect in place: with the orbs active they stay, and the
  // gradient steps in only when nothing was active.
  if (!loaded && bg.active == 0) bg.active = bg.gradient;
}

void bgshader_hot_reload(u64 frame_counter) {
  if (frame_counter % BGSHADER_HOT_RELOAD_FRAMES != 0 || bg.custom_path[0] == 0 || !bg_device_ready()) return;
  u64 write_time = 0;
  // Any difference counts, not just a later time, so restoring an older copy of the file also
  // triggers a reload.
  if (!bgshader_file_write_time(bg.custom_path, &write_time) || write_time == bg.custom_write_time) return;
  ID3D11PixelShader *ps = (ID3D11PixelShader *)bgshader_load_file(bg.custom_path, &write_time);
  // This version has been tried: a failure keeps the old shader, and the file is
  // read and compiled again only after its next change.
  bg.custom_write_time = write_time;
  if (!ps) return;
  R_RELEASE(bg.custom);
  bg.custom = ps;
  bg.active = ps;
  log_printf("[ShaderBG] Hot-reloaded '%s'\n", bg.custom_path);
}

// Gives 1 by 1 while there is no target, so a caller can divide by either side.
void bgshader_target_size(s32 *width, s32 *height) {
  *width = max_of(bg.target_width, 1);
  *height = max_of(bg.target_height, 1);
}

// Returns 0 when there is nothing to draw. Otherwise the record belongs to this module, and its
// texture lasts until the size changes, the effect is turned off or shutdown runs.
RenderTexture *bgshader_render_colors(Vec4F32 rect, f32 time_delta, f32 time, f32 opacity, Vec4F32 theme_bg,
                                      Vec4F32 theme_fg, Vec4F32 accent1, Vec4F32 accent2, Vec2F32 pointer,
                                      u64 frame_counter) {
  if (!bg.active || !bg.vs || !bg.constants || !bg_device_ready() || opacity <= 0.001f) return 0;
  s32 w = (s32)(rect.z - rect.x), h = (s32)(rect.w - rect.y);
  if (w <= 0 || h <= 0) return 0;
  bgshader_target_size_for(w, h, &w, &h);
  ID3D11Device *device = r_state->device;
  ID3D11DeviceContext *ctx = r_state->context;
  if (!bg.target || w != bg.target_width || h != bg.target_height) {
    bg_target_release();
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = (UINT)w;
    desc.Height = (UINT)h;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(device->CreateTexture2D(&desc, 0, &bg.target)) || !bg.target) return 0;
    device->CreateRenderTargetView(bg.target, 0, &bg.target_rtv);
    device->CreateShaderResourceView(bg.target, 0, &bg.target_srv);
    bg.target_width = w;
    bg.target_height = h;
    bg.target_record.texture = bg.target;
    bg.target_record.view = bg.target_srv;
    bg.target_record.kind = RTextureKind_Default;
    bg.target_record.size = RTextureSize{(u32)w, (u32)h};
    bg.target_record.format = RTextureFormat_RGBA8;
    // The record keeps its address when the texture is replaced, so this count is what shows that
    // it holds a new one.
    bg.target_record.generation += 1;
  }
  if (!bg.target_rtv) return 0;

  ShaderToyConstants c = {};
  // This is the size of the target, not of the rectangle: pixel positions are counted in the
  // target, so coordinates still span 0 to 1 when it was halved.
  c.iResolution[0] = (f32)w;
  c.iResolution[1] = (f32)h;
  c.iResolution[2] = 1.f;
  c.iTime = time;
  c.iTimeDelta = time_delta;
  // A zero or tiny step would divide by almost nothing, so it reports 60; a step of 0.02 gives 50.
  c.iFrameRate = time_delta <= 0.0001f ? 60.f : 1.f / time_delta;
  c.iFrame = (s32)frame_counter;
  c.iOpacity = opacity;
  f32 rw = rect.z - rect.x, rh = rect.w - rect.y;
  // Scales the pointer from the rectangle to the target: 100 pixels into a width of 2560 becomes
  // 50 in a target 1280 wide. The divisors are at least 1 because the truncated sizes passed the
  // check above.
  c.iMouse = Vec4F32{(f32)w / rw * (pointer.x - rect.x), (f32)h / rh * (pointer.y - rect.y), 0, 0};
  SYSTEMTIME st = {};
  GetLocalTime(&st);
  // The last component is the seconds since midnight, so 13:30:15 gives 48615.
  c.iDate = Vec4F32{(f32)st.wYear, (f32)st.wMonth, (f32)st.wDay, (f32)(st.wHour * 3600 + st.wMinute * 60 + st.wSecond)};
  c.iThemeBg = theme_bg;
  c.iThemeFg = theme_fg;
  c.iThemeAccent1 = accent1;
  c.iThemeAccent2 = accent2;

  // The context is shared with the renderer, so the lock covers everything from the upload to the
  // unbinding. The early returns all come before it, which keeps lock and unlock paired.
  r_device_lock();
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  // Discarding gives up the old contents, so the whole struct is copied each time.
  if (SUCCEEDED(ctx->Map(bg.constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    memcpy(mapped.pData, &c, sizeof(c));
    ctx->Unmap(bg.constants, 0);
  }
  D3D11_VIEWPORT vp = {0, 0, (FLOAT)w, (FLOAT)h, 0, 1};
  ctx->RSSetViewports(1, &vp);
  ctx->RSSetState(bg.rasterizer);
  FLOAT clear[4] = {0, 0, 0, 0};
  ctx->ClearRenderTargetView(bg.target_rtv, clear);
  ctx->OMSetRenderTargets(1, &bg.target_rtv, 0);
  ctx->OMSetDepthStencilState(r_state->depth_off, 0);
  // Opaque blending stores the shader's own colour and alpha instead of mixing them with the
  // cleared target.
  ctx->OMSetBlendState(r_state->blend_opaque, 0, 0xffffffff);
  ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  // No layout or vertex buffer is needed, since the vertex shader derives the four corners of the
  // strip from the vertex id.
  ctx->IASetInputLayout(0);
  ctx->VSSetShader(bg.vs, 0, 0);
  ctx->PSSetShader(bg.active, 0, 0);
  ctx->PSSetConstantBuffers(0, 1, &bg.constants);
  ctx->Draw(4, 0);
  // Direct3D 11 does not let a texture be read while it is bound as a render target, so it is
  // unbound before the caller can sample it.
  ctx->OMSetRenderTargets(0, 0, 0);
  // A new picture in the same texture: the frame's damage must see it.
  bg.target_record.content_version += 1;
  r_device_unlock();
  return &bg.target_record;
}

void bgshader_shutdown(void) {
  bg_target_release();
  R_RELEASE(bg.custom);
  R_RELEASE(bg.gradient);
  R_RELEASE(bg.orbs);
  R_RELEASE(bg.rasterizer);
  R_RELEASE(bg.constants);
  R_RELEASE(bg.vs);
  // The shaders it could point to are gone by now. Clearing `started` lets a later selection build
  // everything again.
  bg.active = 0;
  bg.started = 0;
}

// For tests and the HUD: which shader is active (0 none, 1 gradient, 2 orbs, 3 custom).
u32 bgshader_active_kind(void) {
  // Must come first, or a gradient that failed to compile would equal the empty pointer and be
  // reported as active.
  if (!bg.active) return 0;
  if (bg.active == bg.gradient) return 1;
  if (bg.active == bg.orbs) return 2;
  return 3;
}
