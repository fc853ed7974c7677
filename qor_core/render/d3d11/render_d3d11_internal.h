// Private records of the Direct3D 11 renderer, shared by its files and by the
// background-shader renderer, which draws with the same device.
#pragma once
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/render/d3d11/render_shaders.h"
#include "qor_core/render/d3d11/render_damage.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include <d3d11_1.h>
#include <dxgi1_3.h>
#include <dcomp.h>
#include <d3dcompiler.h>

enum : u32 {
  RShaderKind_Rect = 0,
  RShaderKind_Blur = 1,
  RShaderKind_Finalize = 2,
  RShaderKind_COUNT = 3,
};
enum : u64 {
  R_RECT_UNIFORM_BYTES = 160,
  R_BLUR_UNIFORM_BYTES = 1024,
  R_BLUR_RESAMPLE_UNIFORM_BYTES = 80,
  R_BLUR_RESULTS = 4,            // blurs of a window whose reduced result is kept; later ones are computed whole each time
};

// One render target of a window: texture, target view and resource view.
struct RStage {
  ID3D11Texture2D *texture;
  ID3D11RenderTargetView *rtv;
  ID3D11ShaderResourceView *srv;
};

// The kept result of one blur at reduced resolution: the blurred copy of its region
// (texture 0; texture 1 is the pass between), and the key it was made for.
struct RBlurResult {
  u64 key;                        // RDamageBlurs key; 0: nothing kept
  u32 scale;
  RDamageRect read;               // the window pixels the copy covers
  u32 width, height;              // the copy's texels
  ID3D11Texture2D *textures[2];
  ID3D11RenderTargetView *rtvs[2];
  ID3D11ShaderResourceView *srvs[2];
};

struct RWindowEquip {
  RWindowEquip *next;
  u64 generation;
  HWND hwnd;
  IDXGISwapChain1 *swap_chain;
  HANDLE frame_latency_object;
  u32 swap_chain_flags;
  HANDLE waitable_timer;
  RPaceState pace;
  u64 finalize_us;
  u64 present_us;
  s32 present_result;
  u64 clear_us;
  ID3D11Texture2D *back_buffer;
  ID3D11RenderTargetView *back_buffer_rtv;
  IDCompositionDesktopDevice *dcomp_device;
  IDCompositionTarget *dcomp_target;
  IDCompositionVisual2 *dcomp_visual;
  RStage stage_a;
  RStage stage_b;
  s32 client_width;
  s32 client_height;
  // Damage: stage A keeps the last frame, and a frame draws only what changed.
  RDamageTiles damage_tiles;
  RDamageList damage;             // this frame's, drawn into stage A
  RDamageList last_damage;        // the previous frame's: the back buffer now in front lacks it
  RDamageList presented;          // what this frame's finalize wrote into the back buffer
  RenderPassList *frame_passes;   // this frame's passes (the damage check draws them again)
  ID3D11Texture2D *back_scratch;  // back-buffer sized: rows of a moved area on their way (made on first use)
  b32 partial_present;            // Present1 with dirty rectangles is available (flip sequential)
  u64 damage_us;                  // time to collect the damage
  b32 stage_float;                // the stages are 16-bit float (else 8-bit sRGB)
  RDamageBlurs blurs;             // this frame's blurs and their keys
  RBlurResult blur_results[R_BLUR_RESULTS];
  u32 blurs_computed;             // this frame's blurs computed (not laid over from a kept result)
};

// An instance buffer made for one frame only (groups larger than the shared buffer).
struct RFrameBuffer {
  RFrameBuffer *next;
  ID3D11Buffer *buffer;
};

struct RendererState {
  Arena *arena;
  RStartupTimings startup;
  u64 equipped_window_count;
  RWindowEquip *free_equips;
  RenderTexture *free_textures;
  RenderTexture *release_first;
  SRWLOCK device_lock;
  ID3D11Device *device;
  ID3D11DeviceContext *context;
  ID3D11Device1 *device1;
  ID3D11DeviceContext1 *context1;
  IDXGIDevice1 *dxgi_device;
  IDXGIAdapter *dxgi_adapter;
  IDXGIFactory2 *dxgi_factory;
  ID3D11RasterizerState1 *rasterizer;
  ID3D11BlendState *blend_alpha;
  ID3D11BlendState *blend_opaque;
  ID3D11SamplerState *samplers[RSamplerKind_COUNT];
  ID3D11DepthStencilState *depth_off;
  ID3D11Buffer *instance_buffer;
  RenderTexture *fallback_texture;
  ID3D11VertexShader *vshaders[RShaderKind_COUNT];
  ID3D11InputLayout *rect_input_layout;
  ID3D11PixelShader *pshaders[RShaderKind_COUNT];
  ID3D11PixelShader *blur_pshaders[3];  // 8, 16 and 31 tap pairs
  ID3D11Buffer *rect_uniforms;
  ID3D11Buffer *blur_uniforms;
  ID3D11VertexShader *resample_vs;     // the reduced blur's resampling
  ID3D11PixelShader *resample_down_ps;
  ID3D11PixelShader *resample_up_ps;
  ID3D11Buffer *resample_uniforms;
  ID3D11SamplerState *clamp_linear;   // linear filtering that repeats the edge texel
  Arena *frame_arena;
  RFrameBuffer *frame_buffers_first;
  RFrameBuffer *frame_buffers_last;
  b32 vsync;
  b32 full_redraw;                // option full_redraw: every frame draws and presents the whole window
  b32 damage_check;               // option damage_check: each partial frame is compared with a full one
  b32 float_stage;                // 16-bit float stages (the default; the option srgb_stage gives 8-bit sRGB ones)
  b32 full_size_blur;             // option full_size_blur: every blur at full resolution (the reference for reduced ones)
  b32 no_pixel_moves;             // moved areas are drawn again (the default; the option pixel_moves moves their pixels)
};

extern RendererState *r_state;


// Compiles one entry point; null (and the compiler's messages in `errors`, when
// asked) on failure.
ID3DBlob *r_d3d11_compile(String8 source, const char *source_name, const char *entry, const char *target,
                          u32 flags, String8 *errors, Arena *errors_arena);

// Renders stage A into the back buffer within `rects` (the first step of
// r_window_present); the caller holds the device lock.
void r_d3d11_window_finalize(RWindowEquip *e, RDamageList rects);
// Moves the pixels of `move` within `texture` through `scratch` (same size and format).
void r_d3d11_move_pixels(ID3D11Texture2D *texture, ID3D11Texture2D *scratch, RDamageMove move);
// Brings the moved areas of the back buffer (the frame before last) up to the last
// frame and this one; returns `written` with what the finalize must still write.
RDamageList r_d3d11_back_buffer_follow(RWindowEquip *e, RDamageList written);
// Draws the passes into stage A within the damage (clearing it there first); the
// caller holds the device lock.
void r_d3d11_draw_passes(RWindowEquip *e, RenderPassList *passes, RDamageList damage, RDamageGroupBounds *bounds);
// Runs the blur pass of index `blur_index` (in drawing order) within the damage.
// A wide blur is computed at reduced resolution and kept; with `reuse` its kept
// result is laid over the damage when its key is this frame's.
void r_d3d11_run_blur_pass(RWindowEquip *e, BlurParams *params, RDamageList damage, u32 blur_index, b32 reuse);
// Fills the held keys of the frame's blurs from the kept results.
void r_d3d11_blur_held_keys(RWindowEquip *e);
// Drops the kept results (new size, lost stage).
void r_d3d11_blur_results_release(RWindowEquip *e);

// Small pass helpers shared by the pass files.
void r_d3d11_write_buffer(ID3D11DeviceContext *ctx, ID3D11Buffer *buffer, void *data, u64 size);
void r_d3d11_set_scissor(ID3D11DeviceContext *ctx, RDamageRect r);
RDamageRect r_d3d11_clip_rect(Vec4F32 clip, s32 width, s32 height);

// The damage check: the frame drawn whole into stage A and the back buffer, compared
// with what the partial frame left there; logs the largest difference.
void r_d3d11_damage_check(RWindowEquip *e);

u64 r_now_us(void);
void r_fail_and_exit(const char *fmt, long code);

#define R_RELEASE(p) do { if (p) { (p)->Release(); (p) = 0; } } while (0)
