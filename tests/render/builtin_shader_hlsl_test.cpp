// Every built-in shader text passes a full HLSL front end (glslangValidator's), so it
// also compiles where the complete language is accepted; the Wine test compiles the
// same texts with D3DCompile.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include "qor_core/render/d3d11/render_shaders.h"
#include "appearance/bgshader.h"

// Writes the text to a temporary file, runs glslangValidator on one entry point and returns
// whether it exited with 0. Its output is appended to messages in both cases. If the shader file
// cannot be created, the result is 0 and messages stays as it was.
static b32 hlsl_front_end_accepts(const std::string &name, const std::string &text, const char *stage, const char *entry,
                                  std::string *messages) {
  std::string path = ::testing::TempDir() + "builtin_" + name + ".hlsl";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  // The entry point is part of the output name, so the vertex and pixel runs of one shader keep
  // separate messages while they share the source file.
  std::string out = path + "." + entry + ".txt";
  // The quotes keep a path with spaces in one piece, which names such as "blur 8" need.
  std::string cmd = std::string("glslangValidator -D -V -S ") + stage + " -e " + entry + " -o /dev/null '" + path +
                    "' > '" + out + "' 2>&1";
  b32 ok = system(cmd.c_str()) == 0;
  FILE *o = fopen(out.c_str(), "rb");
  // The messages only explain a failure; if they cannot be read, the result stays as the exit
  // status gave it.
  if (o) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), o)) > 0) messages->append(buffer, n);
    fclose(o);
  }
  return ok;
}

TEST(BuiltinShaders, PassTheHlslFrontEnd) {
  if (system("glslangValidator --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator not installed";
  // Must come before the table below, which copies the source strings once and would not see a
  // later initialization.
  r_d3d11_shader_sources_init();
  Arena *arena = arena_alloc();
  auto text_of = [](String8 s) { return std::string((char *)s.str, s.size); };
  auto translated = [&](String8 s) {
    char *t = bgshader_translate((char *)s.str, s.size, 0);
    // A std::string must not be built from a null pointer, so a failed translation becomes an
    // empty text.
    std::string r = t ? t : "";
    free(t);
    return r;
  };
  // Each case owns its text, because the translator's buffer is already freed when the case runs.
  struct Case { const char *name; std::string text; const char *stage; const char *entry; };
  // A text appears once for each entry point checked. The blur resample shader has one vertex
  // entry and two pixel entries, ps_down and ps_up. The gradient and the orbs are translated
  // first, since they get their ps_main from the wrapper.
  Case cases[] = {
    {"rect", text_of(r_d3d11_g_rect_shader_src), "vert", "vs_main"},
    {"rect", text_of(r_d3d11_g_rect_shader_src), "frag", "ps_main"},
    {"blur", text_of(r_d3d11_g_blur_shader_src), "vert", "vs_main"},
    {"blur", text_of(r_d3d11_g_blur_shader_src), "frag", "ps_main"},
    {"blur 8", text_of(r_d3d11_g_blur_shader_src_taps[0]), "frag", "ps_main"},
    {"blur 16", text_of(r_d3d11_g_blur_shader_src_taps[1]), "frag", "ps_main"},
    {"blur resample", text_of(r_d3d11_g_blur_resample_shader_src), "vert", "vs_main"},
    {"blur resample", text_of(r_d3d11_g_blur_resample_shader_src), "frag", "ps_down"},
    {"blur resample", text_of(r_d3d11_g_blur_resample_shader_src), "frag", "ps_up"},
    {"finalize", text_of(r_d3d11_g_finalize_shader_src), "vert", "vs_main"},
    {"finalize", text_of(r_d3d11_g_finalize_shader_src), "frag", "ps_main"},
    {"bg_vs", std::string(bgshader_vs_src), "vert", "vs_main"},
    {"builtin_gradient", translated(bgshader_builtin_gradient_src(arena)), "frag", "ps_main"},
    {"builtin_orbs", translated(bgshader_builtin_orbs_src(arena)), "frag", "ps_main"},
  };
  for (const Case &c : cases) {
    std::string messages;
    EXPECT_TRUE(hlsl_front_end_accepts(c.name, c.text, c.stage, c.entry, &messages)) << c.name << " " << c.entry
                                                                                       << ":\n" << messages;
  }
  arena_destroy(arena);
}

// The texts keep to what every supported compiler translates correctly.
TEST(BuiltinShaders, AvoidConstructsThatMiscompile) {
  r_d3d11_shader_sources_init();
  Arena *arena = arena_alloc();
  String8 texts[] = {r_d3d11_g_rect_shader_src, r_d3d11_g_blur_shader_src, r_d3d11_g_finalize_shader_src,
                     str8_cstring(bgshader_vs_src), bgshader_builtin_gradient_src(arena), bgshader_builtin_orbs_src(arena)};
  // These are plain substring searches, so a match in a shader's comment or inside a longer name
  // counts too: "sin(" also finds "asin(", and "while" in a remark fails the test.
  const char *banned[] = {"for (", "for(", "while", "do {", "discard", "?", "sin(", "cos(", "sqrt(", "frac(",
                          "smoothstep(", "step(", "[unroll]", "[loop]", "break", "switch", "StructuredBuffer",
                          "SampleLevel", "ddx", "ddy"};
  for (String8 t : texts) {
    std::string text((char *)t.str, t.size);
    for (const char *b : banned) EXPECT_EQ(text.find(b), std::string::npos) << "'" << b << "' in:\n" << text.substr(0, 200);
  }
  arena_destroy(arena);
}
