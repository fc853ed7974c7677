/*
 * Checks the background-shader translator and its helpers for display names, target sizes, file
 * limits and the built-in examples. Most translation tests pass a text through translate, which
 * owns the C buffer for the length of the call, and then through body_of, which cuts away the
 * generated prelude and wrapper so that only the rewritten user text is compared. Other tests
 * search the whole output for the generated parts. The example test hands its output to
 * glslangValidator and is skipped where that program is not installed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include "appearance/bgshader.h"

// The text length comes from strlen, so a text must not contain a zero byte. A null result becomes
// "<null>", which makes the comparison fail with a readable value, and the malloc'd buffer is
// released here once it is copied.
static std::string translate(const char *text, b32 is_hlsl = 0) {
  char *out = bgshader_translate(text, strlen(text), is_hlsl);
  std::string s = out ? out : "<null>";
  free(out);
  return s;
}

// The rewritten user text: what stands between the prelude and the wrapper.
static std::string body_of(const std::string &hlsl) {
  // The two markers are the last line of the prelude and the first line of the wrapper. A change
  // to either generated text has to be made here too, or the tests that use body_of see only the
  // placeholder.
  size_t start = hlsl.find("float3(256.0, 256.0, 1.0) };\n");
  size_t end = hlsl.find("\nstruct VS_OUTPUT\n");
  if (start == std::string::npos || end == std::string::npos) return "<no prelude or wrapper>";
  // find gives the position where the marker begins, so its length is added to reach the user
  // text.
  start += strlen("float3(256.0, 256.0, 1.0) };\n");
  return hlsl.substr(start, end - start);
}

TEST(BgShaderTranslate, GlslRewrites) {
  struct Case { const char *name, *in, *out; };
  // A vector constructor with one argument becomes a cast, because HLSL constructors need a value
  // for each component while GLSL spreads one scalar. Whether there is one argument depends on
  // commas at the constructor's own depth: f(a, b) inside vec2 counts as one, so vec2(f(a, b)) is
  // spread, while vec3(a, vec2(1.0)) keeps the outer call and spreads the inner.
  Case cases[] = {
    {"version and precision", "#version 300 es\nprecision highp float;\nvoid f(){}", "\nvoid f(){}"},
    {"scalar spreads", "vec3 c = vec3(0.5);", "vec3 c = ((float3)(0.5));"},
    {"int vector spreads", "ivec2 p = ivec2(3);", "ivec2 p = ((int2)(3));"},
    {"full constructor stays", "vec3(1.0, 0.0, 0.0)", "vec3(1.0, 0.0, 0.0)"},
    {"nested call is one argument", "vec2(f(a, b))", "((float2)(f(a, b)))"},
    {"nested scalar constructor spreads too", "vec4(vec3(0.5), 1.0)", "vec4(((float3)(0.5)), 1.0)"},
    {"atan with two arguments", "float a = atan(p.y, p.x);", "float a = atan2(p.y, p.x);"},
    {"atan with one argument", "float a = atan(t);", "float a = atan(t);"},
    {"atan of a call", "atan(g(x, y))", "atan(g(x, y))"},
    {"line as a word", "float line = 1.0; line += line;", "float line_val = 1.0; line_val += line_val;"},
    {"line inside words stays", "float lines = outline + line2;", "float lines = outline + line2;"},
    {"#line directive stays", "#line 10\n", "#line 10\n"},
    {"vec inside a word stays", "myvec3(1.0) + bvec3(true)", "myvec3(1.0) + bvec3(true)"},
    {"unclosed constructor stays", "vec3(1.0", "vec3(1.0"},
    {"unclosed outer, closed inner", "vec3(vec3(0.5)", "vec3(((float3)(0.5))"},
    {"unclosed atan with a comma", "atan(a, b", "atan2(a, b"},
    {"comma inside an inner pair", "vec2((a, b)) + atan((a, b))", "((float2)((a, b))) + atan((a, b))"},
    {"top-level comma, inner constructor spreads", "vec3(a, vec2(1.0))", "vec3(a, ((float2)(1.0)))"},
    {"stray closing parentheses", ") vec2(1) )", ") ((float2)(1)) )"},
    {"line inside a constructor", "vec2(line)", "((float2)(line_val))"},
    {"two precision statements", "precision highp float; precision mediump int;\nx", " \nx"},
    {"precision without its ';' stays", "precision highp float\nvoid f(){}", "precision highp float\nvoid f(){}"},
  };
  for (Case c : cases) {
    EXPECT_EQ(body_of(translate(c.in)), c.out) << c.name;
  }
}

// A shader file may nest constructors as deep as its size allows: the rewrite
// finishes, spreads the outer levels and keeps the inner ones as written.
TEST(BgShaderTranslate, DeeplyNestedConstructorsFinish) {
  // Each level takes five bytes for the opening and one for the closing parenthesis, so the text
  // has 80000 * 6 + 1 = 480001 bytes, below the accepted 524288.
  const int depth = 80000;   // about 480 KB, under the file limit
  std::string text;
  for (int i = 0; i < depth; i += 1) text += "vec2(";
  text += "x";
  text += std::string(depth, ')');
  ASSERT_TRUE(bgshader_file_size_ok(text.size()));
  std::string body = body_of(translate(text.c_str()));
  size_t spread = 0;
  // The search resumes one character after each match, so directly nested casts are counted too. A
  // count above zero but below depth shows that rewriting took place and stopped at some level.
  for (size_t at = body.find("((float2)("); at != std::string::npos; at = body.find("((float2)(", at + 1)) spread += 1;
  EXPECT_GT(spread, 0u);
  EXPECT_LT(spread, (size_t)depth);
  EXPECT_NE(body.find("vec2(vec2(x))"), std::string::npos);
}

// Files that are all constructors or calls that never close, commas at the top
// level or precision statements without their ';': the translator looks ahead
// from each occurrence, and those searches must together read the text a bounded
// number of times, not once per occurrence.
TEST(BgShaderTranslate, LookAheadReadsTheTextABoundedNumberOfTimes) {
  struct Case { const char *piece, *out; };
  const Case cases[] = {
    {"vec3(", "vec3("}, {"atan(", "atan("}, {"ivec2(", "ivec2("}, {"vec3(a,", "vec3(a,"},
    {"precision ", "precision "}, {"vec2(x) + precision ;", "((float2)(x)) + "},
  };
  for (const Case &c : cases) {
    // Input and expected output grow piece by piece together. For "vec3(" that gives 13107 pieces
    // and 65535 bytes, so at most 131070 bytes may be scanned; a search to the end from each
    // occurrence would read over 400 million.
    std::string text, expect;
    while (text.size() + strlen(c.piece) <= 65536) {
      text += c.piece;
      expect += c.out;
    }
    std::string body = body_of(translate(text.c_str()));
    // The counter is read right after the translation it belongs to, before another call can
    // change it.
    EXPECT_LE(bgshader_translate_scanned, 2 * text.size()) << c.piece;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of about 64 KB; the
    // piece is enough to identify the case.
    EXPECT_TRUE(body == expect) << c.piece;
  }
}

TEST(BgShaderTranslate, PreludeAndWrapper) {
  std::string out = translate("void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(1.0); }");
  // Position 0 means that nothing precedes the constant buffer in the output.
  EXPECT_EQ(out.find("cbuffer ShaderToyConstants : register(b0)"), 0u);
  EXPECT_NE(out.find("#define mod(x, y) ((x) - (y) * floor((x) / (y)))"), std::string::npos);
  EXPECT_NE(out.find("#define texture(ch, uv) float4(0.0, 0.0, 0.0, 0.0)"), std::string::npos);
  EXPECT_NE(out.find("float4 ps_main(VS_OUTPUT input) : SV_TARGET"), std::string::npos);
  // The wrapper flips y, since Direct3D counts pixel rows from the top and mainImage expects them
  // from the bottom. With a height of 600, a pixel centre at 0.5 becomes 599.5.
  EXPECT_NE(out.find("float2 fragCoord = float2(input.pos.x, iResolution.y - input.pos.y);"), std::string::npos);
  EXPECT_NE(out.find("fragColor.a *= iOpacity;"), std::string::npos);
  EXPECT_NE(out.find("fragColor = ((float4)(1.0));"), std::string::npos);
}

TEST(BgShaderTranslate, HlslTextIsNotRewritten) {
  // The text holds a variable named line, a two-argument atan and a single-value vec3, all of
  // which the GLSL path rewrites, so an unchanged body shows that the flag turns off all three.
  std::string out = translate("float line = atan(1.0, 2.0); float3 c = vec3(0.5);", 1);
  EXPECT_EQ(body_of(out), "float line = atan(1.0, 2.0); float3 c = vec3(0.5);");
}

TEST(BgShaderTranslate, CompleteShadersKeepTheirOwnDeclarations) {
  const char *own_all = "cbuffer ShaderToyConstants : register(b0) { float iTime; };\n"
                        "struct VS_OUTPUT { float4 pos : SV_POSITION; };\n"
                        "float4 ps_main(VS_OUTPUT i) : SV_TARGET { return 1; }";
  // This text brings its own constant buffer, VS_OUTPUT and ps_main, so it comes back byte for
  // byte even though is_hlsl is 0.
  EXPECT_EQ(translate(own_all), own_all);
  // Only ps_main is present here, so the constant buffer and VS_OUTPUT are supplied, but no
  // mainImage wrapper is added.
  const char *bare = "float4 ps_main(VS_OUTPUT i) : SV_TARGET { float line = 1.0; return line; }";
  std::string out = translate(bare);
  EXPECT_EQ(out.find("cbuffer ShaderToyConstants"), 0u);
  EXPECT_NE(out.find("struct VS_OUTPUT { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"), std::string::npos);
  EXPECT_NE(out.find(bare), std::string::npos);               // unchanged, line stays line
  EXPECT_EQ(out.find("mainImage"), std::string::npos);
}

TEST(BgShaderNames, DisplayNames) {
  Arena *arena = arena_alloc();
  struct Case { const char *file, *display; };
  // Only the last extension is dropped, in either letter case, and underscores turn into spaces.
  // Just the first character is capitalized, so "_x" gives " x" with a small x, and a leading
  // digit stays as it is. Long names are cut.
  Case cases[] = {
    {"plasma_waves.hlsl", "Plasma waves [HLSL]"},
    {"cyber_aurora.glsl", "Cyber aurora"},
    {"Retro.Grid.glsl", "Retro.Grid"},
    {"_x.GLSL", " x"},
    {"9lives.glsl", "9lives"},
    {"a234567890123456789012345678901234567890123456789012345678901234567890.glsl",
     "A23456789012345678901234567890123456789012345678901234567890123"},
  };
  for (Case c : cases) {
    String8 name = bgshader_display_name(arena, str8_cstring(c.file));
    EXPECT_EQ(std::string((char *)name.str, name.size), c.display) << c.file;
  }
  arena_destroy(arena);
}

TEST(BgShaderNames, TargetSizesAndFileLimits) {
  struct Case { s32 w, h, tw, th; };
  // Both sides are halved, rounding up, as soon as the width exceeds 1920 or the height exceeds
  // 1080. So 1921x1000 becomes 961x500 although its height would fit, and 1920x1080 itself keeps
  // its size.
  Case cases[] = {{2560, 1440, 1280, 720}, {1921, 1000, 961, 500}, {1920, 1080, 1920, 1080}, {800, 1081, 400, 541}};
  for (Case c : cases) {
    s32 w = 0, h = 0;
    bgshader_target_size_for(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
  }
  // An empty file is refused, and the upper limit of 524288 bytes is itself accepted.
  EXPECT_FALSE(bgshader_file_size_ok(0));
  EXPECT_TRUE(bgshader_file_size_ok(1));
  EXPECT_TRUE(bgshader_file_size_ok(524288));
  EXPECT_FALSE(bgshader_file_size_ok(600000));
}

// The example files, translated, are valid HLSL for a full HLSL front end.
TEST(BgShaderExamples, TranslationsPassTheHlslFrontEnd) {
  if (system("glslangValidator --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator not installed";
  for (const BgShaderExample &ex : bgshader_examples) {
    u64 len = strlen(ex.text);
    b32 is_hlsl = strstr(ex.file_name, ".hlsl") != 0;
    char *hlsl = bgshader_translate(ex.text, len, is_hlsl);
    ASSERT_NE(hlsl, nullptr);
    std::string path = std::string(::testing::TempDir()) + "bgshader_" + ex.file_name + ".hlsl";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(hlsl, f);
    // Closing the file writes out the buffered text before the other process opens it.
    fclose(f);
    free(hlsl);
    // -D selects HLSL input, -V asks for SPIR-V and -e names the entry point. The exit status
    // decides the test, and the messages stay beside the shader in an .out file.
    std::string cmd = "glslangValidator -D -V -S frag -e ps_main -o /dev/null '" + path + "' > '" + path + ".out' 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << ex.file_name;
  }
}

TEST(BgShaderExamples, FirstLines) {
  // This pins the order of bgshader_examples as well as its contents, because names and first
  // lines are compared by index.
  const char *first_lines[5] = {"// Cyber Aurora - Undulating plasma waves", "// Digital Matrix Rain",
                                "// Hyperspace Starfield", "// Synthwave Retro Grid",
                                "// Plasma Waves (Pure HLSL Sample)"};
  const char *names[5] = {"cyber_aurora.glsl", "matrix_rain.glsl", "starfield.glsl", "retro_grid.glsl",
                          "plasma_waves.hlsl"};
  for (int i = 0; i < 5; i += 1) {
    EXPECT_STREQ(bgshader_examples[i].file_name, names[i]);
    std::string text = bgshader_examples[i].text;
    EXPECT_EQ(text.substr(0, text.find('\n')), first_lines[i]);
  }
}
