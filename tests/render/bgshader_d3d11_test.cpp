// Under Wine: the background vertex shader and the built-in effects compile and
// draw what they compute; user files go through selection, the compile-failure
// fallback, size limits and hot reload.
#include <gtest/gtest.h>
#include "appearance/bgshader_win32_internal.h"
#include <stdio.h>
#include <math.h>
#include <string>

static std::string read_text(const char *path) {
  std::string s;
  FILE *f = fopen(path, "rb");
  if (!f) return s;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) s.append(buffer, n);
  fclose(f);
  return s;
}

static void write_text(const char *path, const std::string &text) {
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Reads an RGBA8 texture back to the CPU.
static std::vector<u8> read_back(RenderTexture *t) {
  std::vector<u8> out;
  D3D11_TEXTURE2D_DESC desc = {};
  t->texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D *copy = 0;
  if (FAILED(r_state->device->CreateTexture2D(&desc, 0, &copy))) return out;
  r_state->context->CopyResource(copy, t->texture);
  D3D11_MAPPED_SUBRESOURCE m = {};
  if (SUCCEEDED(r_state->context->Map(copy, 0, D3D11_MAP_READ, 0, &m))) {
    out.resize((size_t)desc.Width * desc.Height * 4);
    for (u32 y = 0; y < desc.Height; y += 1) memcpy(&out[(size_t)y * desc.Width * 4], (u8 *)m.pData + (size_t)y * m.RowPitch, desc.Width * 4);
    r_state->context->Unmap(copy, 0);
  }
  copy->Release();
  return out;
}

// Moves a file's write time forward, so a rewrite within the file system's time
// resolution still counts as a change.
static void touch_later(const std::string &path, u64 seconds_ahead) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart += seconds_ahead * 10000000ull;
  FILETIME later = {t.LowPart, t.HighPart};
  SetFileTime(h, 0, 0, &later);
  CloseHandle(h);
}

// Sets a file's write time back to `time`: a rewrite that the time does not show.
static void set_write_time(const std::string &path, u64 time) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  FILETIME t = {(DWORD)time, (DWORD)(time >> 32)};
  SetFileTime(h, 0, 0, &t);
  CloseHandle(h);
}

static const Vec4F32 red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, grey = {0.1f, 0.1f, 0.1f, 1}, white = {1, 1, 1, 1};

struct BgShaderFixture : ::testing::Test {
  static char folder[260];
  static void SetUpTestSuite() {
    // A fresh shaders folder: files of an earlier run would change the listing.
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(L"bgshader_appdata\\Velto\\shaders\\*", &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring file = std::wstring(L"bgshader_appdata\\Velto\\shaders\\") + fd.cFileName;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(file.c_str());
      } while (FindNextFileW(find, &fd));
      FindClose(find);
    }
    CreateDirectoryW(L"bgshader_appdata", 0);
    wchar_t full[260];
    GetFullPathNameW(L"bgshader_appdata", 260, full, 0);
    SetEnvironmentVariableW(L"APPDATA", full);
    Arena *arena = arena_alloc();
    String8Chain args = {};
    str8_chain_append(arena, &args, str8_lit("velto"));
    str8_chain_append(arena, &args, str8_lit("--log_file=bgshader_test_run.log"));
    CommandLine cmdline = cmdline_parse(arena, args);
    log_setup(&cmdline);
    r_startup(&cmdline);
    bgshader_write_defaults();
    bgshader_startup();
    bgshader_folder(folder, sizeof(folder));
  }
  static std::string log_now() {
    log_shutdown();
    return read_text("bgshader_test_run.log");
  }
  RenderTexture *render(f32 opacity, f32 time = 0.f) {
    return bgshader_render_colors(Vec4F32{0, 0, 64, 32}, 1.f / 60.f, time, opacity, grey, white, red, blue,
                                  Vec2F32{0, 0}, 1);
  }
};
char BgShaderFixture::folder[260];

TEST_F(BgShaderFixture, GradientComputesItsCorners) {
  bgshader_select(BgEffect_Gradient, str8_empty());
  EXPECT_EQ(bgshader_active_kind(), 1u);
  RenderTexture *t = render(0.5f);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->view, nullptr);
  EXPECT_EQ(t->size.width, 64u);
  EXPECT_EQ(t->size.height, 32u);
  std::vector<u8> px = read_back(t);
  ASSERT_EQ(px.size(), 64u * 32u * 4u);
  // At time 0: t = 0.5 at the top, t2 = (sin 1.4 + 1) / 2 at the bottom.
  f64 t2 = (sin(1.4) + 1) / 2;
  struct Probe { const char *name; int x, y; f64 r, b; };
  Probe probes[] = {
    {"top left", 0, 0, 0.5, 0.5},
    {"top right", 63, 0, 0.5, 0.5},
    {"bottom left", 0, 31, t2, 1 - t2},
    {"bottom right", 63, 31, 1 - t2, t2},
  };
  for (Probe p : probes) {
    const u8 *q = &px[((size_t)p.y * 64 + p.x) * 4];
    // Pixel centres sit half a pixel inside the corners.
    EXPECT_NEAR(q[0], p.r * 255, 6) << p.name;
    EXPECT_NEAR(q[1], 0, 1) << p.name;
    EXPECT_NEAR(q[2], p.b * 255, 6) << p.name;
    EXPECT_NEAR(q[3], 128, 1) << p.name;
  }
  EXPECT_EQ(render(0.001f), nullptr);
}

TEST_F(BgShaderFixture, OrbsDrawSomething) {
  bgshader_select(BgEffect_Orbs, str8_empty());
  EXPECT_EQ(bgshader_active_kind(), 2u);
  RenderTexture *t = render(1.f, 3.f);
  ASSERT_NE(t, nullptr);
  std::vector<u8> px = read_back(t);
  u64 alpha = 0;
  for (size_t i = 3; i < px.size(); i += 4) alpha += px[i];
  EXPECT_GT(alpha, 0u);
}

TEST_F(BgShaderFixture, ExamplesAreWrittenAndListed) {
  BgShaderEntry table[BGSHADER_MAX_ENTRIES];
  Arena *arena = arena_alloc();
  u32 count = bgshader_list(arena, table);
  ASSERT_EQ(count, 5u);
  std::string names;
  for (u32 i = 0; i < count; i += 1) names += std::string((char *)table[i].display_name.str, table[i].display_name.size) + ";";
  EXPECT_EQ(names, "Cyber aurora;Matrix rain;Retro grid;Starfield;Plasma waves [HLSL];");
  std::string aurora = read_text((std::string(folder) + "\\cyber_aurora.glsl").c_str());
  EXPECT_EQ(aurora.rfind("// Cyber Aurora - Undulating plasma waves\n", 0), 0u);
  EXPECT_EQ(bgshader_list(arena, 0), 0u);
  arena_destroy(arena);
}

static b32 running_under_wine(void) {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != 0;
}

TEST_F(BgShaderFixture, UserShadersLoadFallBackAndHotReload) {
  b32 wine = running_under_wine();
  bgshader_select(BgEffect_Gradient, str8_empty());
  // A ShaderToy-style GLSL file needs more of HLSL than Wine's compiler has: there
  // the failure is logged and the gradient stays; elsewhere the file is activated.
  bgshader_select(BgEffect_FirstUserShader, str8_lit("cyber_aurora.glsl"));
  EXPECT_EQ(bgshader_active_kind(), wine ? 1u : 3u);
  bgshader_select(BgEffect_Gradient, str8_empty());
  // Too small and too large files are refused the same way.
  std::string empty_path = std::string(folder) + "\\empty.glsl";
  std::string big_path = std::string(folder) + "\\big.glsl";
  write_text(empty_path.c_str(), "");
  write_text(big_path.c_str(), std::string(600000, ' '));
  bgshader_select(BgEffect_FirstUserShader, str8_lit("empty.glsl"));
  bgshader_select(BgEffect_FirstUserShader, str8_lit("big.glsl"));
  EXPECT_EQ(bgshader_active_kind(), 1u);

  // A complete HLSL shader within what this compiler handles is activated.
  std::string path = std::string(folder) + "\\solid.hlsl";
  write_text(path.c_str(), "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return float4(0.0, 1.0, 0.0, 1.0); }\n");
  bgshader_select(BgEffect_FirstUserShader, str8_lit("solid.hlsl"));
  EXPECT_EQ(bgshader_active_kind(), 3u);
  std::vector<u8> px = read_back(render(1.f));
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[0], 0);

  // A change is picked up on the next 60th frame; a broken change keeps the old shader.
  write_text(path.c_str(), "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return float4(1.0, 0.0, 0.0, 1.0); }\n");
  touch_later(path, 5);
  bgshader_hot_reload(61);
  px = read_back(render(1.f));
  EXPECT_EQ(px[1], 255) << "reloaded off the 60-frame beat";
  bgshader_hot_reload(120);
  px = read_back(render(1.f));
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);

  write_text(path.c_str(), "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return undefined_thing; }\n");
  touch_later(path, 10);
  bgshader_hot_reload(180);
  EXPECT_EQ(bgshader_active_kind(), 3u);
  px = read_back(render(1.f));
  EXPECT_EQ(px[0], 255);

  // Switching off releases the target.
  bgshader_select(BgEffect_Off, str8_empty());
  EXPECT_EQ(bgshader_active_kind(), 0u);
  EXPECT_EQ(render(1.f), nullptr);
  s32 w = 0, h = 0;
  bgshader_target_size(&w, &h);
  EXPECT_EQ(w, 1);

  std::string log = log_now();
  EXPECT_NE(log.find("[ShaderBG] Successfully compiled shader 'builtin_gradient'"), std::string::npos) << log;
  EXPECT_NE(log.find("[ShaderBG] Successfully compiled shader 'builtin_orbs'"), std::string::npos) << log;
  std::string aurora = std::string(folder) + "\\cyber_aurora.glsl";
  if (wine) {
    EXPECT_NE(log.find("[ShaderBG] Compilation failed for '" + aurora + "':"), std::string::npos) << log;
    EXPECT_NE(log.find("[ShaderBG] Failed to compile '" + aurora + "', using fallback"), std::string::npos);
  } else {
    EXPECT_NE(log.find("[ShaderBG] Successfully activated custom shader '" + aurora + "'"), std::string::npos);
  }
  EXPECT_NE(log.find("[ShaderBG] Failed to compile '" + empty_path + "', using fallback"), std::string::npos);
  EXPECT_NE(log.find("[ShaderBG] Failed to compile '" + big_path + "', using fallback"), std::string::npos);
  EXPECT_NE(log.find("[ShaderBG] Successfully activated custom shader '" + path + "'"), std::string::npos);
  EXPECT_NE(log.find("[ShaderBG] Hot-reloaded '" + path + "'"), std::string::npos);
  EXPECT_NE(log.find("undefined_thing"), std::string::npos);
}

// A file that fails to compile is tried again only once its write time changes,
// both when it was selected and when a hot reload found it broken. To show that no
// second attempt happens, the file is made valid without moving its write time: a
// second attempt would activate it.
TEST_F(BgShaderFixture, AFailedFileIsTriedAgainOnlyWhenItChanges) {
  const char *broken = "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return undefined_thing; }\n";
  const char *green = "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return float4(0.0, 1.0, 0.0, 1.0); }\n";
  const char *blue_shader = "float4 ps_main(VS_OUTPUT input) : SV_TARGET { return float4(0.0, 0.0, 1.0, 1.0); }\n";
  std::string path = std::string(folder) + "\\retry.glsl";

  // Selected while broken: the gradient stays.
  bgshader_select(BgEffect_Gradient, str8_empty());
  write_text(path.c_str(), broken);
  u64 broken_time = 0;
  ASSERT_TRUE(bgshader_file_write_time(path.c_str(), &broken_time));
  bgshader_select(BgEffect_FirstUserShader, str8_lit("retry.glsl"));
  ASSERT_EQ(bgshader_active_kind(), 1u);
  write_text(path.c_str(), green);
  set_write_time(path, broken_time);
  for (u64 frame = 60; frame <= 240; frame += 60) bgshader_hot_reload(frame);
  EXPECT_EQ(bgshader_active_kind(), 1u) << "an unchanged file was compiled again";
  touch_later(path, 5);
  bgshader_hot_reload(300);
  ASSERT_EQ(bgshader_active_kind(), 3u);
  std::vector<u8> px = read_back(render(1.f));
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(px[1], 255);

  // Broken by a change that hot reload finds: the green shader stays.
  write_text(path.c_str(), broken);
  touch_later(path, 10);
  bgshader_hot_reload(360);
  ASSERT_TRUE(bgshader_file_write_time(path.c_str(), &broken_time));
  write_text(path.c_str(), blue_shader);
  set_write_time(path, broken_time);
  for (u64 frame = 420; frame <= 600; frame += 60) bgshader_hot_reload(frame);
  px = read_back(render(1.f));
  EXPECT_EQ(px[1], 255) << "an unchanged file was compiled again";
  EXPECT_EQ(px[2], 0);
  touch_later(path, 15);
  bgshader_hot_reload(660);
  px = read_back(render(1.f));
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[1], 0);
  bgshader_select(BgEffect_Off, str8_empty());
}

TEST_F(BgShaderFixture, ListingStopsAtThirtyTwoFiles) {
  for (int i = 0; i < 40; i += 1) {
    char name[300];
    snprintf(name, sizeof(name), "%s\\extra_%02d.glsl", folder, i);
    write_text(name, "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
  }
  CreateDirectoryA((std::string(folder) + "\\folder.glsl").c_str(), 0);
  BgShaderEntry table[BGSHADER_MAX_ENTRIES + 1] = {};
  table[BGSHADER_MAX_ENTRIES].reserved = 0xfeedu;
  Arena *arena = arena_alloc();
  EXPECT_EQ(bgshader_list(arena, table), (u32)BGSHADER_MAX_ENTRIES);
  EXPECT_EQ(table[BGSHADER_MAX_ENTRIES].reserved, 0xfeedu);    // nothing written past the table
  for (u32 i = 0; i < BGSHADER_MAX_ENTRIES; i += 1) {
    EXPECT_NE(std::string(table[i].full_path).find("\\Velto\\shaders\\"), std::string::npos);
    EXPECT_NE(std::string((char *)table[i].file_name.str, table[i].file_name.size), "folder.glsl");
  }
  arena_destroy(arena);
}
