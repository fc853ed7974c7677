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
};

// One render target of a window: texture, target view and resource view.
struct RStage {
  ID3D11Texture2D *texture;
  ID3D11RenderTargetView *rtv;
  ID3D11ShaderResourceView *srv;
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
};

// An instance buffer made for one frame only (groups larger than the shared buffer).
struct RFrameBuffer {
  RFrameBuffer *next;
  ID3D11Buffer *buffer;
};

struct RendererState {
  Arena *arena;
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
  Arena *frame_arena;
  RFrameBuffer *frame_buffers_first;
  RFrameBuffer *frame_buffers_last;
  b32 vsync;
  b32 full_redraw;                // option full_redraw: every frame draws and presents the whole window
  b32 damage_check;               // option damage_check: each partial frame is compared with a full one
  b32 no_pixel_moves;             // option no_pixel_moves: moved areas are drawn again instead (for comparisons)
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
// The damage check: the frame drawn whole into stage A and the back buffer, compared
// with what the partial frame left there; logs the largest difference.
void r_d3d11_damage_check(RWindowEquip *e);

u64 r_now_us(void);
void r_fail_and_exit(const char *fmt, long code);

#define R_RELEASE(p) do { if (p) { (p)->Release(); (p) = 0; } } while (0)
