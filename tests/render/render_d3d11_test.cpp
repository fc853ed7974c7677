// Under Wine: the built-in shaders compile, the window is equipped with the
// fallback swap chain, and a scene drawn through the draw layer has the pixels
// that the shaders' maths gives.
#include <gtest/gtest.h>
#include "qor_core/render/d3d11/render_d3d11_internal.h"
#include "qor_core/draw/draw.h"
#include <stdio.h>
#include <math.h>
#include <algorithm>

static CommandLine test_cmdline(Arena *arena, const char *const *args, int count) {
  String8Chain chain = {};
  for (int i = 0; i < count; i += 1) str8_chain_append(arena, &chain, str8_cstring(args[i]));
  return cmdline_parse(arena, chain);
}

TEST(RenderShaders, EveryBuiltInShaderCompiles) {
  Arena *arena = arena_alloc();
  r_d3d11_shader_sources_init();
  struct Source { const char *name; String8 text; };
  Source sources[] = {
    {"rect", r_d3d11_g_rect_shader_src},
    {"blur", r_d3d11_g_blur_shader_src},
    {"blur 8", r_d3d11_g_blur_shader_src_taps[0]},
    {"blur 16", r_d3d11_g_blur_shader_src_taps[1]},
    {"finalize", r_d3d11_g_finalize_shader_src},
  };
  for (Source s : sources) {
    String8 errors = {};
    ID3DBlob *vs = r_d3d11_compile(s.text, s.name, "vs_main", "vs_5_0", 0, &errors, arena);
    EXPECT_NE(vs, nullptr) << s.name << " vs: " << std::string((char *)errors.str, errors.size);
    ID3DBlob *ps = r_d3d11_compile(s.text, s.name, "ps_main", "ps_5_0", 0, &errors, arena);
    EXPECT_NE(ps, nullptr) << s.name << " ps: " << std::string((char *)errors.str, errors.size);
    R_RELEASE(vs);
    R_RELEASE(ps);
  }
  const char *resample_entries[][2] = {{"vs_main", "vs_5_0"}, {"ps_down", "ps_5_0"}, {"ps_up", "ps_5_0"}};
  for (auto entry : resample_entries) {
    String8 errors = {};
    ID3DBlob *code = r_d3d11_compile(r_d3d11_g_blur_resample_shader_src, "blur resample", entry[0], entry[1], 0, &errors, arena);
    EXPECT_NE(code, nullptr) << "blur resample " << entry[0] << ": " << std::string((char *)errors.str, errors.size);
    R_RELEASE(code);
  }
  arena_destroy(arena);
}

// Expected colours: sRGB in, linear blending, sRGB bytes out (as the BMP capture encodes).
static f64 srgb_decode(f64 x) { return x < 0.0404482362771082 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4); }
static int byte_from_linear(f64 v) {
  v = v < 0 ? 0 : v;
  v = v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1 / 2.4) - 0.055;
  int b = (int)floor(v * 255 + 0.5);
  return b < 0 ? 0 : b > 255 ? 255 : b;
}

struct Bmp {
  std::vector<u8> bytes;
  s32 width = 0, height = 0;
  // B, G, R of a pixel (top-down rows).
  void rgb(int x, int y, int out[3]) const {
    const u8 *p = &bytes[54 + ((size_t)y * width + x) * 4];
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
  }
};

static b32 bmp_read(const char *path, Bmp *bmp) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  u8 buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bmp->bytes.insert(bmp->bytes.end(), buffer, buffer + n);
  fclose(f);
  if (bmp->bytes.size() < 54) return 0;
  memcpy(&bmp->width, &bmp->bytes[18], 4);
  memcpy(&bmp->height, &bmp->bytes[22], 4);
  return 1;
}

static const f32 bg[3] = {0.2f, 0.4f, 0.6f};

struct SceneFixture : ::testing::Test {
  static WmWindow *window;
  static RWindowEquip *equip;
  static std::string log_text;
  static void SetUpTestSuite() {
    Arena *arena = arena_alloc();
    const char *args[] = {"velto", "--log_file=render_test_run.log"};
    CommandLine cmdline = test_cmdline(arena, args, 2);
    log_setup(&cmdline);
    wm_startup();
    window = wm_window_open(Rng2F32{{0, 0}, {320, 240}}, str8_lit("Velto render test"));
    r_startup(&cmdline);
    equip = r_window_equip(window);
    log_shutdown();
    FILE *f = fopen("render_test_run.log", "rb");
    if (f) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) log_text.append(buffer, n);
      fclose(f);
    }
  }
};
WmWindow *SceneFixture::window = 0;
RWindowEquip *SceneFixture::equip = 0;
std::string SceneFixture::log_text;

// The run log drops a line that meets its writer draining the ring and then
// says how many it dropped: a missing line is accepted only with that report.
static bool logged(const std::string &text, const char *line) {
  return text.find(line) != std::string::npos || text.find("[Log] skipped ") != std::string::npos;
}

TEST_F(SceneFixture, FallsBackToTheWindowSwapChainAndSaysSo) {
  ASSERT_NE(equip, nullptr);
  EXPECT_NE(equip->swap_chain, nullptr);
  EXPECT_TRUE(logged(log_text, "[D3D11] r_window_equip hwnd=")) << log_text;
  EXPECT_TRUE(logged(log_text, "[D3D11] dcomp_hr=0x")) << log_text;
  // Without DirectComposition (Wine has none) the window's own swap chain is used.
  if (equip->dcomp_visual == 0) {
    EXPECT_TRUE(logged(log_text, "[D3D11] FALLBACK CreateSwapChainForHwnd used! (AlphaMode=")) << log_text;
    EXPECT_EQ(log_text.find("DirectComposition Swapchain ACTIVE"), std::string::npos);
  } else {
    EXPECT_TRUE(logged(log_text, "[D3D11] DirectComposition Swapchain ACTIVE (AlphaMode=DXGI_ALPHA_MODE_PREMULTIPLIED)"))
        << log_text;
  }
  RendererState *r = r_state;
  for (u32 i = 0; i < RShaderKind_COUNT; i += 1) {
    EXPECT_NE(r->vshaders[i], nullptr) << i;
    EXPECT_NE(r->pshaders[i], nullptr) << i;
  }
  EXPECT_NE(r->rect_input_layout, nullptr);
}

TEST_F(SceneFixture, SceneHasTheComputedPixels) {
  u8 tex_pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  RenderTexture *tex = r_texture_create(RTextureKind_Immutable, RTextureSize{2, 2}, tex_pixels);
  ASSERT_NE(tex->view, nullptr);

  draw_frame_start_tag(0, 0);
  r_frame_start();
  r_window_frame_start(window, equip);
  ASSERT_EQ(equip->client_width, 320);
  ASSERT_EQ(equip->client_height, 240);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_rect(Vec4F32{0, 0, 320, 240}, Vec4F32{bg[0], bg[1], bg[2], 1}, 0, 0, 0);
  draw_rect(Vec4F32{20, 20, 120, 80}, Vec4F32{1, 0, 0, 1}, 8, 0, 0);            // opaque, radius 8
  draw_rect(Vec4F32{140, 20, 200, 80}, Vec4F32{1, 1, 1, 0.5f}, 0, 0, 0);        // translucent
  draw_rect(Vec4F32{20, 100, 120, 160}, Vec4F32{0, 1, 0, 1}, 0, 4, 0);          // 4 px border
  draw_image(Vec4F32{220, 20, 260, 60}, Vec4F32{0, 0, 2, 2}, tex, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
  draw_rect(Vec4F32{200, 100, 320, 200}, Vec4F32{1, 1, 1, 1}, 0, 0, 0);         // white half under the blur
  draw_rect(Vec4F32{140, 100, 200, 200}, Vec4F32{0, 0, 0, 1}, 0, 0, 0);         // black half
  draw_blur(Vec4F32{160, 120, 240, 180}, 12, 8);
  draw_bucket_pop();
  r_window_run_passes(window, equip, &bucket->passes);
  ASSERT_TRUE(r_window_save_bmp(equip, "render_test_scene.bmp"));
  r_window_present(window, equip);
  r_frame_finish();

  Bmp bmp;
  ASSERT_TRUE(bmp_read("render_test_scene.bmp", &bmp));
  EXPECT_EQ(bmp.bytes.size(), 320u * 240u * 4u + 54u);
  EXPECT_EQ(bmp.bytes[0], 'B');
  EXPECT_EQ(bmp.bytes[1], 'M');
  EXPECT_EQ(bmp.width, 320);
  EXPECT_EQ(bmp.height, -240);

  int bg_b[3] = {byte_from_linear(srgb_decode(bg[0])), byte_from_linear(srgb_decode(bg[1])),
                 byte_from_linear(srgb_decode(bg[2]))};
  int half_white[3];
  for (int i = 0; i < 3; i += 1) half_white[i] = byte_from_linear(0.5 + 0.5 * srgb_decode(bg[i]));
  struct Probe { const char *name; int x, y; int want[3]; };
  Probe probes[] = {
    {"background", 300, 230, {bg_b[0], bg_b[1], bg_b[2]}},
    {"rect centre", 70, 50, {255, 0, 0}},
    {"radius-8 corner stays background", 20, 20, {bg_b[0], bg_b[1], bg_b[2]}},
    {"inside the straight edge", 70, 20, {255, 0, 0}},
    {"translucent white", 170, 50, {half_white[0], half_white[1], half_white[2]}},
    {"border", 22, 130, {0, 255, 0}},
    {"inside the border", 70, 130, {bg_b[0], bg_b[1], bg_b[2]}},
    {"image texel 0", 225, 25, {255, 0, 0}},
    {"image texel 1", 255, 25, {0, 255, 0}},
    {"image texel 2", 225, 55, {0, 0, 255}},
    {"image texel 3", 255, 55, {255, 255, 255}},
    {"blur region far left is black", 165, 150, {0, 0, 0}},
    {"outside the blur's rounded corner", 160, 120, {0, 0, 0}},
    {"below the blur", 220, 190, {255, 255, 255}},
  };
  for (Probe p : probes) {
    int got[3];
    bmp.rgb(p.x, p.y, got);
    for (int c = 0; c < 3; c += 1) EXPECT_NEAR(got[c], p.want[c], 2) << p.name << " channel " << c;
  }
  // An anti-aliased pixel on the radius-8 arc: coverage = saturate(0.5 - sdf) at its centre.
  {
    f64 px = 22.5 - 70, py = 22.5 - 50, hx = 50, hy = 30, r = 8;
    f64 qx = fabs(px) - hx + r, qy = fabs(py) - hy + r;
    f64 sdf = sqrt(fmax(qx, 0) * fmax(qx, 0) + fmax(qy, 0) * fmax(qy, 0)) + fmin(fmax(qx, qy), 0) - r;
    f64 cov = fmin(fmax(0.5 - sdf, 0), 1);
    ASSERT_GT(cov, 0.1);
    ASSERT_LT(cov, 0.9);
    int want[3] = {byte_from_linear(cov + (1 - cov) * srgb_decode(bg[0])), byte_from_linear((1 - cov) * srgb_decode(bg[1])),
                   byte_from_linear((1 - cov) * srgb_decode(bg[2]))};
    int got[3];
    bmp.rgb(22, 22, got);
    for (int c = 0; c < 3; c += 1) EXPECT_NEAR(got[c], want[c], 2) << "arc pixel channel " << c;
  }
  // Across the black/white edge at x = 200 the blur ramps up monotonically.
  int prev = -1;
  int edge[3];
  for (int x = 190; x <= 210; x += 2) {
    int got[3];
    bmp.rgb(x, 150, got);
    EXPECT_GE(got[0], prev) << x;
    prev = got[0];
  }
  bmp.rgb(200, 150, edge);
  EXPECT_GT(edge[0], 40);
  EXPECT_LT(edge[0], 230);
  r_texture_release(tex);
}

// The finalize pass writes premultiplied sRGB into the back buffer.
TEST_F(SceneFixture, FinalizeGivesPremultipliedSrgb) {
  draw_frame_start_tag(0, 0);
  r_frame_start();
  r_window_frame_start(window, equip);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_rect(Vec4F32{0, 0, 100, 100}, Vec4F32{bg[0], bg[1], bg[2], 1}, 0, 0, 0);
  draw_rect(Vec4F32{100, 0, 200, 100}, Vec4F32{1, 0, 0, 0.5f}, 0, 0, 0);
  draw_bucket_pop();
  r_window_run_passes(window, equip, &bucket->passes);

  // The pass renders through an sRGB view into a texture like the back buffer. (Wine
  // reads its swap-chain buffers back as linear values, so they cannot be checked
  // directly; the screen itself shows the encoded values.)
  r_device_lock();
  D3D11_TEXTURE2D_DESC desc = {};
  equip->back_buffer->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  desc.CPUAccessFlags = 0;
  desc.MiscFlags = 0;
  desc.Format = DXGI_FORMAT_B8G8R8A8_TYPELESS;
  ID3D11Texture2D *target = 0;
  ASSERT_TRUE(SUCCEEDED(r_state->device->CreateTexture2D(&desc, 0, &target)));
  D3D11_RENDER_TARGET_VIEW_DESC rtv_desc = {};
  rtv_desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
  rtv_desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  ID3D11RenderTargetView *rtv = 0;
  ASSERT_TRUE(SUCCEEDED(r_state->device->CreateRenderTargetView(target, &rtv_desc, &rtv)));
  ID3D11RenderTargetView *saved = equip->back_buffer_rtv;
  equip->back_buffer_rtv = rtv;
  RDamageList whole = {};
  whole.full = 1;
  r_d3d11_window_finalize(equip, whole);
  equip->back_buffer_rtv = saved;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D *copy = 0;
  ASSERT_TRUE(SUCCEEDED(r_state->device->CreateTexture2D(&desc, 0, &copy)));
  r_state->context->CopyResource(copy, target);
  D3D11_MAPPED_SUBRESOURCE m = {};
  ASSERT_TRUE(SUCCEEDED(r_state->context->Map(copy, 0, D3D11_MAP_READ, 0, &m)));
  auto bgra = [&](int x, int y) { return (const u8 *)m.pData + (size_t)y * m.RowPitch + (size_t)x * 4; };
  struct Probe { const char *name; int x, y; int b, g, r, a; };
  Probe probes[] = {
    {"opaque", 50, 50, 153, 102, 51, 255},
    {"half red over nothing", 150, 50, 0, 0, 128, 128},
    {"nothing", 250, 50, 0, 0, 0, 0},
  };
  for (Probe p : probes) {
    const u8 *q = bgra(p.x, p.y);
    EXPECT_NEAR(q[0], p.b, 2) << p.name;
    EXPECT_NEAR(q[1], p.g, 2) << p.name;
    EXPECT_NEAR(q[2], p.r, 2) << p.name;
    EXPECT_NEAR(q[3], p.a, 2) << p.name;
  }
  r_state->context->Unmap(copy, 0);
  copy->Release();
  rtv->Release();
  target->Release();
  r_device_unlock();
  r_window_present(window, equip);
  r_frame_finish();
}

TEST(RenderTextures, ReleaseRecyclesRecordsWithANewGeneration) {
  u8 pixels[4 * 4 * 4] = {};
  RenderTexture *a = r_texture_create(RTextureKind_Default, RTextureSize{4, 4}, 0);
  ASSERT_NE(a->view, nullptr);
  u64 generation = a->generation;
  r_texture_update_region(a, 1, 1, 3, 3, pixels, 8);
  r_texture_release(a);
  EXPECT_NE(a->view, nullptr);                       // kept until the frame ends
  r_frame_finish();
  EXPECT_EQ(a->view, nullptr);
  EXPECT_EQ(a->generation, generation + 1);
  RenderTexture *b = r_texture_create(RTextureKind_Dynamic, RTextureSize{2, 2}, 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->generation, generation + 2);
  EXPECT_EQ(b->kind, (u32)RTextureKind_Dynamic);
  r_texture_release(&r_nil_texture);
  r_texture_release(0);
  EXPECT_EQ(r_texture_create(RTextureKind_Immutable, RTextureSize{2, 2}, 0), &r_nil_texture);
  r_texture_release(b);
  r_frame_finish();
}

// A texture released twice, in one frame or after its frame ended, is queued
// once: every record stays in the free list once, so later textures are distinct.
TEST(RenderTextures, ASecondReleaseIsIgnored) {
  struct Case { const char *name; bool frame_ends_between; };
  const Case cases[] = {{"twice in one frame", false}, {"again after the frame ended", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RenderTexture *a = r_texture_create(RTextureKind_Default, RTextureSize{4, 4}, 0);
    RenderTexture *b = r_texture_create(RTextureKind_Default, RTextureSize{4, 4}, 0);
    ASSERT_NE(a, b);
    r_texture_release(a);
    if (c.frame_ends_between) r_frame_finish();
    r_texture_release(a);
    r_texture_release(b);
    r_texture_release(a);
    r_frame_finish();
    RenderTexture *made[64];
    u32 count = 0, repeats = 0;
    for (; count < array_count(made); count += 1) {
      made[count] = r_texture_create(RTextureKind_Default, RTextureSize{2, 2}, 0);
      for (u32 i = 0; i < count; i += 1) repeats += made[i] == made[count];
    }
    EXPECT_EQ(repeats, 0u) << "a record handed out twice while in use";
    for (u32 i = 0; i < count; i += 1) r_texture_release(made[i]);
    r_frame_finish();
  }
}

// BMP capture of a 2 x 2 stage with chosen half floats: zero, a subnormal, a negative,
// one, 0.5 and the largest exponent.
TEST_F(SceneFixture, BmpOfATinyStage) {
  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = desc.Height = 2;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  // Rows of RGBA halves: 0x3C00 = 1.0, 0x3800 = 0.5, 0x0001 = 2^-24, 0xBC00 = -1.0, 0x7C00 = infinity.
  u16 pixels[2][2][4] = {
    {{0x3C00, 0x3800, 0x0000, 0x3C00}, {0x0001, 0xBC00, 0x7C00, 0x3C00}},
    {{0x3800, 0x3800, 0x3800, 0x3C00}, {0x0000, 0x0000, 0x3C00, 0x3C00}},
  };
  D3D11_SUBRESOURCE_DATA data = {pixels, 16, 0};
  ID3D11Texture2D *tex = 0;
  ASSERT_TRUE(SUCCEEDED(r_state->device->CreateTexture2D(&desc, &data, &tex)));
  RWindowEquip tiny = {};
  tiny.stage_a.texture = tex;
  ASSERT_TRUE(r_window_save_bmp(&tiny, "render_test_tiny.bmp"));
  // Paths are UTF-8: a name outside the ANSI code page is written under that name.
  _wremove(L"render_test_tiny_\u00e9\u6f22.bmp");
  ASSERT_TRUE(r_window_save_bmp(&tiny, "render_test_tiny_\xc3\xa9\xe6\xbc\xa2.bmp"));
  FILE *wide = _wfopen(L"render_test_tiny_\u00e9\u6f22.bmp", L"rb");
  ASSERT_NE(wide, nullptr);
  fseek(wide, 0, SEEK_END);
  EXPECT_EQ(ftell(wide), 70);
  fclose(wide);
  tex->Release();
  Bmp bmp;
  ASSERT_TRUE(bmp_read("render_test_tiny.bmp", &bmp));
  EXPECT_EQ(bmp.bytes.size(), 70u);
  EXPECT_EQ(bmp.height, -2);
  u32 file_size = 0, offset = 0;
  memcpy(&file_size, &bmp.bytes[2], 4);
  memcpy(&offset, &bmp.bytes[10], 4);
  EXPECT_EQ(file_size, 70u);
  EXPECT_EQ(offset, 54u);
  EXPECT_EQ(bmp.bytes[28], 32);                    // bits per pixel
  int half = byte_from_linear(0.5);                // 188
  int sub = byte_from_linear(ldexp(1.0, -24));     // 12.92 * 2^-24 -> 0
  struct Probe { int x, y, r, g, b; };
  Probe probes[] = {{0, 0, 255, half, 0}, {1, 0, sub, 0, 255}, {0, 1, half, half, half}, {1, 1, 0, 0, 255}};
  for (Probe p : probes) {
    int got[3];
    bmp.rgb(p.x, p.y, got);
    EXPECT_EQ(got[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(got[1], p.g) << p.x << "," << p.y;
    EXPECT_EQ(got[2], p.b) << p.x << "," << p.y;
    EXPECT_EQ(bmp.bytes[54 + (p.y * 2 + p.x) * 4 + 3], 255);
  }
  RWindowEquip none = {};
  EXPECT_FALSE(r_window_save_bmp(&none, "render_test_none.bmp"));
}

// A size change recreates the buffers and stages; the stored size follows the window.
TEST_F(SceneFixture, ResizeFollowsTheClientArea) {
  HWND hwnd = wm_hwnd_from_window(window);
  RECT before = {};
  GetClientRect(hwnd, &before);
  RECT wr = {};
  GetWindowRect(hwnd, &wr);
  SetWindowPos(hwnd, 0, 0, 0, (wr.right - wr.left) + 80, (wr.bottom - wr.top) + 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT after = {};
  GetClientRect(hwnd, &after);
  r_frame_start();
  r_window_frame_start(window, equip);
  EXPECT_EQ(equip->client_width, after.right);
  EXPECT_EQ(equip->client_height, after.bottom);
  ASSERT_NE(equip->stage_a.texture, nullptr);
  D3D11_TEXTURE2D_DESC desc = {};
  equip->stage_a.texture->GetDesc(&desc);
  EXPECT_EQ((s32)desc.Width, after.right);
  EXPECT_EQ((s32)desc.Height, after.bottom);
  r_window_present(window, equip);
  r_frame_finish();
  SetWindowPos(hwnd, 0, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  r_window_frame_start(window, equip);
  EXPECT_EQ(equip->client_width, before.right);
  r_window_present(window, equip);
  r_frame_finish();
}

// A frame of the blur scene: black left of x = 160, white right of it, a blur of
// `size` over (60, 40)..(260, 200) with a bar of `under` beneath it, and a small rect
// of `over` drawn over the blur.
static void blur_scene_frame(WmWindow *window, RWindowEquip *equip, f32 size, Vec4F32 over, const char *bmp_path,
                             Vec4F32 under = Vec4F32{1, 0, 0, 1}) {
  draw_frame_start_tag(0, 0);
  r_frame_start();
  r_window_frame_start(window, equip);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_rect(Vec4F32{0, 0, 160, 240}, Vec4F32{0, 0, 0, 1}, 0, 0, 0);
  draw_rect(Vec4F32{160, 0, 320, 240}, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
  draw_rect(Vec4F32{100, 60, 104, 180}, under, 0, 0, 0);
  draw_blur(Vec4F32{60, 40, 260, 200}, size, 8);
  draw_rect(Vec4F32{200, 150, 230, 170}, over, 0, 0, 0);
  draw_bucket_pop();
  r_window_run_passes(window, equip, &bucket->passes);
  ASSERT_TRUE(r_window_save_bmp(equip, bmp_path));
  r_window_present(window, equip);
  r_frame_finish();
}

// A wide blur, computed at reduced resolution, keeps the look of the full-size one:
// across a black/white edge and a thin red bar its pixels stay near the full-size
// blur's, and outside the rounded rectangle the original stays. (Rows near the top
// and bottom edges are left out: there the full-size blur's vertical pass reads the
// picture above and below before its horizontal pass, the reduced one after it.)
TEST_F(SceneFixture, AReducedBlurLooksAsTheFullSizeOne) {
  struct Case { f32 size; int most; };
  Case cases[] = {{16, 8}, {14, 8}, {8, 8}, {40, 8}};
  for (Case c : cases) {
    ASSERT_GT(r_blur_scale_for(c.size), 1u) << c.size;
    r_set_full_size_blur(1);
    blur_scene_frame(window, equip, c.size, Vec4F32{0, 0, 1, 1}, "render_test_blur_full.bmp");
    r_set_full_size_blur(0);
    blur_scene_frame(window, equip, c.size + 0.01f, Vec4F32{0, 0, 1, 1}, "render_test_blur_reduced.bmp");
    Bmp full, reduced;
    ASSERT_TRUE(bmp_read("render_test_blur_full.bmp", &full));
    ASSERT_TRUE(bmp_read("render_test_blur_reduced.bmp", &reduced));
    int worst = 0, worst_x = 0, worst_y = 0;
    for (int y = 40 + (int)c.size + 4; y < 200 - (int)c.size - 4; y += 1) {
      for (int x = 60; x < 260; x += 1) {
        int a[3], b[3];
        full.rgb(x, y, a);
        reduced.rgb(x, y, b);
        for (int ch = 0; ch < 3; ch += 1) {
          if (abs(a[ch] - b[ch]) > worst) {
            worst = abs(a[ch] - b[ch]);
            worst_x = x;
            worst_y = y;
          }
        }
      }
    }
    printf("blur of %.0f px at 1/%u: largest difference from the full-size blur %d/255 at (%d, %d)\n", c.size,
           r_blur_scale_for(c.size), worst, worst_x, worst_y);
    EXPECT_LE(worst, c.most) << c.size;
    int outside[3];
    reduced.rgb(60, 40, outside);
    EXPECT_LE(outside[1], 2) << "outside the rounded corner the original stays";
  }
}

// While nothing under a blur changes, a frame that changes only what is drawn over it
// lays the kept result again and looks as the frame drawn whole.
TEST_F(SceneFixture, AKeptBlurGivesWhatAWholeFrameGives) {
  const f32 size = 16;
  blur_scene_frame(window, equip, size, Vec4F32{0, 0, 1, 1}, "render_test_kept_1.bmp");
  blur_scene_frame(window, equip, size, Vec4F32{0, 0, 1, 1}, "render_test_kept_1.bmp");
  blur_scene_frame(window, equip, size, Vec4F32{0, 1, 0, 1}, "render_test_kept_2.bmp");
  EXPECT_FALSE(equip->damage.full);
  EXPECT_EQ(equip->blurs_computed, 0u) << "a change over the blur computes it again";
  r_set_full_redraw(1);
  blur_scene_frame(window, equip, size, Vec4F32{0, 1, 0, 1}, "render_test_kept_whole.bmp");
  r_set_full_redraw(0);
  EXPECT_EQ(equip->blurs_computed, 1u);
  Bmp kept, whole;
  ASSERT_TRUE(bmp_read("render_test_kept_2.bmp", &kept));
  ASSERT_TRUE(bmp_read("render_test_kept_whole.bmp", &whole));
  ASSERT_EQ(kept.bytes.size(), whole.bytes.size());
  int worst = 0;
  for (size_t i = 54; i < kept.bytes.size(); i += 1) worst = std::max(worst, abs((int)kept.bytes[i] - (int)whole.bytes[i]));
  EXPECT_LE(worst, 1);
  int over[3];
  kept.rgb(215, 160, over);
  EXPECT_NEAR(over[1], 255, 2) << "the changed rect is drawn";
  // A change under the blur computes it again.
  blur_scene_frame(window, equip, size, Vec4F32{0, 1, 0, 1}, "render_test_kept_3.bmp", Vec4F32{0, 0, 1, 1});
  EXPECT_EQ(equip->blurs_computed, 1u);
}

// The 8-bit sRGB stage (an option) gives the 16-bit float stage's picture within two
// steps per channel: layers of translucent fills, anti-aliased rounded edges, a
// border, an overlay's dimming, a blur and a translucent panel over it. (Each layer
// rounds to 8 bits; where several translucent ones stack, a few channels land two
// steps away, which is why the float stage stays the default.)
TEST_F(SceneFixture, AnSrgbStageGivesTheFloatStagesPicture) {
  auto scene = [](const char *path) {
    draw_frame_start_tag(0, 0);
    r_frame_start();
    r_window_frame_start(window, equip);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    draw_rect(Vec4F32{0, 0, 320, 240}, Vec4F32{0.11f, 0.12f, 0.14f, 1}, 0, 0, 0);
    for (int i = 0; i < 12; i += 1) {
      f32 x = 10.f + 24.f * (f32)i;
      draw_rect(Vec4F32{x, 10, x + 20, 230}, Vec4F32{0.9f, 0.3f + 0.05f * (f32)i, 0.2f, 0.08f * (f32)(i + 1)}, 6, 0, 0.5f);
    }
    for (int i = 0; i < 6; i += 1) {
      f32 y = 20.f + 30.f * (f32)i;
      draw_rect(Vec4F32{5, y, 315, y + 20}, Vec4F32{0.2f, 0.5f, 0.9f, 0.15f + 0.1f * (f32)i}, 10, 0, 2);
    }
    draw_rect(Vec4F32{30, 150, 130, 220}, Vec4F32{0.95f, 0.95f, 0.9f, 1}, 12, 3, 0);
    draw_rect(Vec4F32{0, 0, 320, 240}, Vec4F32{0.1f, 0.1f, 0.12f, 0.35f}, 0, 0, 0);
    draw_blur(Vec4F32{150, 40, 300, 200}, 16, 8);
    draw_rect(Vec4F32{150, 40, 300, 200}, Vec4F32{0.1f, 0.1f, 0.12f, 0.6f}, 8, 0, 0);
    draw_rect(Vec4F32{160, 60, 290, 72}, Vec4F32{0.85f, 0.85f, 0.9f, 0.9f}, 3, 0, 0);
    draw_bucket_pop();
    r_window_run_passes(window, equip, &bucket->passes);
    ASSERT_TRUE(r_window_save_bmp(equip, path));
    r_window_present(window, equip);
    r_frame_finish();
  };
  r_set_float_stage(1);
  scene("render_test_float_stage.bmp");
  D3D11_TEXTURE2D_DESC desc = {};
  equip->stage_a.texture->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
  r_set_float_stage(0);
  scene("render_test_srgb_stage.bmp");
  equip->stage_a.texture->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  Bmp a, b;
  ASSERT_TRUE(bmp_read("render_test_float_stage.bmp", &a));
  ASSERT_TRUE(bmp_read("render_test_srgb_stage.bmp", &b));
  ASSERT_EQ(a.bytes.size(), b.bytes.size());
  int worst = 0;
  size_t over_one = 0, differ = 0;
  for (size_t i = 54; i < a.bytes.size(); i += 1) {
    int d = abs((int)a.bytes[i] - (int)b.bytes[i]);
    worst = std::max(worst, d);
    over_one += d > 1;
    differ += d > 0;
  }
  printf("sRGB stage against float stage: largest difference %d/255, %zu channels differ, %zu by more than one\n", worst,
         differ, over_one);
  EXPECT_LE(worst, 2);
  EXPECT_LT(over_one * 400, a.bytes.size() - 54) << "more than a quarter of a percent of the channels are two steps off";
  r_set_float_stage(1);
}

// Transform, clip and transparency stacks reach the GPU per group.
TEST_F(SceneFixture, StacksApplyOnTheGpu) {
  draw_frame_start_tag(0, 0);
  r_frame_start();
  r_window_frame_start(window, equip);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_rect(Vec4F32{0, 0, 320, 240}, Vec4F32{0, 0, 0, 1}, 0, 0, 0);
  Mat3x3F32 x = mat3x3_identity();
  x.m[0] = 2;
  x.m[4] = 2;
  x.m[6] = 100;
  x.m[7] = 50;
  draw_push_xform(x);
  draw_push_clip(Vec4F32{0, 0, 110, 240});
  draw_rect(Vec4F32{0, 0, 10, 10}, Vec4F32{1, 1, 1, 1}, 0, 0, 0);   // (100, 50)..(120, 70), clipped at 110
  draw_pop_clip();
  draw_pop_xform();
  draw_push_transparency(0.5f);
  draw_rect(Vec4F32{200, 100, 240, 140}, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
  draw_pop_transparency();
  draw_push_clip(Vec4F32{50, 50, 40, 60});                             // inverted: draws nothing
  draw_rect(Vec4F32{0, 0, 320, 240}, Vec4F32{1, 0, 0, 1}, 0, 0, 0);
  draw_pop_clip();
  draw_bucket_pop();
  r_window_run_passes(window, equip, &bucket->passes);
  ASSERT_TRUE(r_window_save_bmp(equip, "render_test_stacks.bmp"));
  r_window_present(window, equip);
  r_frame_finish();
  Bmp bmp;
  ASSERT_TRUE(bmp_read("render_test_stacks.bmp", &bmp));
  int half = byte_from_linear(0.5);
  struct Probe { const char *name; int x, y, v; };
  Probe probes[] = {
    {"scaled and moved", 105, 60, 255}, {"outside the scaled rect", 99, 60, 0}, {"below it", 105, 71, 0},
    {"clipped away", 115, 60, 0}, {"half transparent", 220, 120, half}, {"inverted clip", 10, 10, 0},
  };
  for (Probe p : probes) {
    int got[3];
    bmp.rgb(p.x, p.y, got);
    EXPECT_NEAR(got[0], p.v, 2) << p.name;
  }
}

// The combined wait sleeps until the frame deadline (timer only here: no latency
// object) and the next frame is then admitted; an extra handle ends an idle wait.
TEST_F(SceneFixture, PacingWaitsForTheDeadline) {
  r_pace_refresh_update(window, equip);
  RPaceState *pace = r_window_pace(equip);
  EXPECT_GE(pace->period_us, 2000u);
  EXPECT_LE(pace->period_us, 33333u);
  EXPECT_EQ(r_pace_frame_interval(equip), pace->period_us);
  pace->next_deadline_us = 0;
  pace->ready = 1;
  ASSERT_TRUE(r_pace_should_render(equip));
  // Messages are drained as the frame loop does; queued input would end each wait at once.
  Arena *events = arena_alloc();
  int waits = 0;
  while (!r_pace_should_render(equip) && waits < 200) {
    arena_reset(events);
    wm_poll_events(events);
    r_pace_wait(window, equip, 0, 0, 0);
    waits += 1;
  }
  arena_destroy(events);
  EXPECT_LT(waits, 200);
  EXPECT_GE(waits, 1);

  HANDLE event = CreateEventW(0, TRUE, TRUE, 0);
  r_pace_wait(window, equip, 10000, event, 0);     // returns on the signalled event, not after 10 s
  CloseHandle(event);
  SUCCEED();
}
