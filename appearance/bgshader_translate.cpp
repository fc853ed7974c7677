// Turns a ShaderToy-style GLSL or HLSL background shader into a complete HLSL
// pixel shader: the constants prelude, a few GLSL rewrites, the entry wrapper.
#include "appearance/bgshader.h"
#include <stdlib.h>

static const char bgshader_prelude[] =
  "cbuffer ShaderToyConstants : register(b0)\n"
  "{\n"
  "  float3 iResolution;\n"
  "  float iTime;\n"
  "  float iTimeDelta;\n"
  "  float iFrameRate;\n"
  "  int iFrame;\n"
  "  float iOpacity;\n"
  "  float4 iMouse;\n"
  "  float4 iDate;\n"
  "  float4 iThemeBg;\n"
  "  float4 iThemeFg;\n"
  "  float4 iThemeAccent1;\n"
  "  float4 iThemeAccent2;\n"
  "};\n"
  "#define vec2 float2\n"
  "#define vec3 float3\n"
  "#define vec4 float4\n"
  "#define ivec2 int2\n"
  "#define ivec3 int3\n"
  "#define ivec4 int4\n"
  "#define uvec2 uint2\n"
  "#define uvec3 uint3\n"
  "#define uvec4 uint4\n"
  "#define bvec2 bool2\n"
  "#define bvec3 bool3\n"
  "#define bvec4 bool4\n"
  "#define mat2 float2x2\n"
  "#define mat3 float3x3\n"
  "#define mat4 float4x4\n"
  "#define mix lerp\n"
  "#define fract frac\n"
  "#define mod(x, y) ((x) - (y) * floor((x) / (y)))\n"
  "#define dFdx ddx\n"
  "#define dFdy ddy\n"
  "#define fwidth(x) (abs(ddx(x)) + abs(ddy(x)))\n"
  "#define inversesqrt rsqrt\n"
  "#define texture(ch, uv) float4(0.0, 0.0, 0.0, 0.0)\n"
  "#define texture2D(ch, uv) float4(0.0, 0.0, 0.0, 0.0)\n"
  "#define textureLod(ch, uv, lod) float4(0.0, 0.0, 0.0, 0.0)\n"
  "#define texelFetch(ch, uv, lod) float4(0.0, 0.0, 0.0, 0.0)\n"
  "#define iChannel0 0\n"
  "#define iChannel1 1\n"
  "#define iChannel2 2\n"
  "#define iChannel3 3\n"
  "static const float3 iChannelResolution[4] = { float3(256.0, 256.0, 1.0), float3(256.0, 256.0, 1.0), "
  "float3(256.0, 256.0, 1.0), float3(256.0, 256.0, 1.0) };\n";

static const char bgshader_vs_output[] = "struct VS_OUTPUT { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n";

static const char bgshader_wrapper[] =
  "\n"
  "struct VS_OUTPUT\n"
  "{\n"
  "  float4 pos : SV_POSITION;\n"
  "  float2 uv : TEXCOORD0;\n"
  "};\n"
  "float4 ps_main(VS_OUTPUT input) : SV_TARGET\n"
  "{\n"
  "  float2 fragCoord = float2(input.pos.x, iResolution.y - input.pos.y);\n"
  "  float4 fragColor = float4(0.0, 0.0, 0.0, 1.0);\n"
  "  mainImage(fragColor, fragCoord);\n"
  "  fragColor.a *= iOpacity;\n"
  "  return fragColor;\n"
  "}\n";

// A growable heap text; `failed` once memory ran out.
struct BgText {
  char *data;
  u64 size;
  u64 capacity;
  b32 failed;
};

static void bgtext_append(BgText *t, const char *s, u64 n) {
  if (t->failed || n == 0) return;
  if (t->size + n + 1 > t->capacity) {
    u64 capacity = max_of(t->capacity * 2, t->size + n + 1);
    capacity = max_of(capacity, (u64)4096);
    char *grown = (char *)realloc(t->data, capacity);
    if (!grown) {
      t->failed = 1;
      return;
    }
    t->data = grown;
    t->capacity = capacity;
  }
  memcpy(t->data + t->size, s, n);
  t->size += n;
  t->data[t->size] = 0;
}
static void bgtext_cstr(BgText *t, const char *s) { bgtext_append(t, s, strlen(s)); }

static b32 bg_is_ident(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
static b32 bg_word_start(const char *s, u64 begin, u64 i) { return i == begin || !bg_is_ident(s[i - 1]); }
static b32 bg_matches(const char *s, u64 i, u64 end, const char *word) {
  u64 n = strlen(word);
  return i + n <= end && memcmp(s + i, word, n) == 0;
}
static b32 bg_contains(const char *s, u64 n, const char *needle) {
  u64 k = strlen(needle);
  for (u64 i = 0; i + k <= n; i += 1) {
    if (memcmp(s + i, needle, k) == 0) return 1;
  }
  return 0;
}

// The closing parenthesis for the '(' at `open` (end when unclosed), and whether a
// ',' stands at the parenthesis' own level.
static u64 bg_match_paren(const char *s, u64 open, u64 end, b32 *has_comma) {
  s64 depth = 0;
  *has_comma = 0;
  for (u64 i = open; i < end; i += 1) {
    char c = s[i];
    if (c == '(') depth += 1;
    else if (c == ')') {
      depth -= 1;
      if (depth == 0) return i;
    } else if (c == ',' && depth == 1) *has_comma = 1;
  }
  return end;
}

// Constructors nested deeper than this keep their argument as written: the
// rewrite recurses once per level, and a file of thousands of nested
// constructors must neither exhaust the stack nor rescan the text per level.
#define BG_REWRITE_MAX_DEPTH 32

static void bg_rewrite(BgText *out, const char *s, u64 begin, u64 end, u32 depth) {
  u64 i = begin;
  while (i < end && !out->failed) {
    char c = s[i];
    if (c == '#' && bg_matches(s, i, end, "#version")) {
      while (i < end && s[i] != '\n') i += 1;
      if (i < end) i += 1;
      continue;
    }
    if (c == 'p' && bg_word_start(s, begin, i) && bg_matches(s, i, end, "precision")) {
      u64 j = i;
      while (j < end && s[j] != ';') j += 1;
      if (j < end) {
        i = j + 1;
        continue;
      }
    }
    if (c == 'l' && bg_word_start(s, begin, i) && (i == begin || s[i - 1] != '#') && bg_matches(s, i, end, "line") &&
        (i + 4 >= end || !bg_is_ident(s[i + 4]))) {
      bgtext_cstr(out, "line_val");
      i += 4;
      continue;
    }
    if (c == 'a' && bg_word_start(s, begin, i) && bg_matches(s, i, end, "atan(")) {
      b32 comma = 0;
      bg_match_paren(s, i + 4, end, &comma);
      bgtext_cstr(out, comma ? "atan2(" : "atan(");
      i += 5;
      continue;
    }
    if ((c == 'v' || c == 'i') && bg_word_start(s, begin, i)) {
      b32 is_int = c == 'i';
      u64 at = i + (is_int ? 4 : 3);
      if (bg_matches(s, i, end, is_int ? "ivec" : "vec") && at + 1 < end && s[at] >= '2' && s[at] <= '4' &&
          s[at + 1] == '(') {
        b32 comma = 0;
        u64 close = bg_match_paren(s, at + 1, end, &comma);
        if (close < end && !comma) {
          char head[32];
          fmt_snprintf(head, sizeof(head), "((%s%c)(", is_int ? "int" : "float", s[at]);
          bgtext_cstr(out, head);
          // The argument is rewritten too, so that a nested vec3(0.5) also spreads.
          if (depth < BG_REWRITE_MAX_DEPTH) bg_rewrite(out, s, at + 2, close, depth + 1);
          else bgtext_append(out, s + at + 2, close - (at + 2));
          bgtext_cstr(out, "))");
          i = close + 1;
          continue;
        }
      }
    }
    // Copy a whole identifier at once so that rules only fire at word starts.
    if (bg_is_ident(c)) {
      u64 j = i;
      while (j < end && bg_is_ident(s[j])) j += 1;
      bgtext_append(out, s + i, j - i);
      i = j;
      continue;
    }
    bgtext_append(out, s + i, 1);
    i += 1;
  }
}

char *bgshader_translate(const char *text, u64 length, b32 is_hlsl) {
  BgText out = {};
  if (text == 0) length = 0;
  if (bg_contains(text, length, "ps_main")) {
    if (!bg_contains(text, length, "ShaderToyConstants")) bgtext_cstr(&out, bgshader_prelude);
    if (!bg_contains(text, length, "struct VS_OUTPUT")) bgtext_cstr(&out, bgshader_vs_output);
    bgtext_append(&out, text, length);
  } else {
    bgtext_cstr(&out, bgshader_prelude);
    if (is_hlsl) bgtext_append(&out, text, length);
    else bg_rewrite(&out, text, 0, length, 0);
    bgtext_cstr(&out, bgshader_wrapper);
  }
  if (out.failed || out.data == 0) {
    free(out.data);
    out.data = (char *)calloc(1, 1);
    if (out.failed) {
      free(out.data);
      return 0;
    }
  }
  return out.data;
}
