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

u64 bgshader_translate_scanned;

// What the rewrite asks of the text, found in one pass before it starts so that
// each question costs O(1): the closing parenthesis of every '(' and whether a ','
// stands at its own level, and (filled in as the rewrite goes) the next ';'.
struct BgScan {
  const char *s;
  u64 length;
  u64 *close_of;        // per byte; `length` for a '(' that never closes
  u8 *has_comma;        // per byte; 1 for a '(' with a ',' at its own level
  u64 next_semicolon;   // first ';' at or after `semicolon_from` (`length` when none)
  u64 semicolon_from;
};

static b32 bg_scan_init(BgScan *scan, const char *s, u64 length) {
  *scan = {};
  scan->s = s;
  scan->length = length;
  scan->next_semicolon = length;
  scan->semicolon_from = length + 1;   // nothing searched yet
  scan->close_of = (u64 *)malloc(max_of(length, (u64)1) * sizeof(u64));
  scan->has_comma = (u8 *)calloc(max_of(length, (u64)1), 1);
  u64 *open_stack = (u64 *)malloc(max_of(length, (u64)1) * sizeof(u64));
  if (!scan->close_of || !scan->has_comma || !open_stack) {
    free(open_stack);
    return 0;
  }
  u64 depth = 0;
  bgshader_translate_scanned += length;
  for (u64 i = 0; i < length; i += 1) {
    char c = s[i];
    if (c == '(') {
      scan->close_of[i] = length;
      open_stack[depth++] = i;
    } else if (c == ')') {
      if (depth > 0) scan->close_of[open_stack[--depth]] = i;
    } else if (c == ',' && depth > 0) {
      scan->has_comma[open_stack[depth - 1]] = 1;
    }
  }
  free(open_stack);
  return 1;
}

static void bg_scan_free(BgScan *scan) {
  free(scan->close_of);
  free(scan->has_comma);
}

// The closing parenthesis for the '(' at `open`, `end` when it does not close
// before `end`. A rewritten range is always the inside of a matched pair, so any
// '(' in it closes inside it too.
static u64 bg_match_paren(BgScan *scan, u64 open, u64 end, b32 *has_comma) {
  *has_comma = scan->has_comma[open];
  return min_of(scan->close_of[open], end);
}

// The first ';' at or after `from`. Asked at increasing positions, so the whole
// text is searched at most once.
static u64 bg_next_semicolon(BgScan *scan, u64 from) {
  if (from < scan->semicolon_from || from > scan->next_semicolon) {
    u64 j = from;
    while (j < scan->length && scan->s[j] != ';') j += 1;
    bgshader_translate_scanned += j - from;
    scan->next_semicolon = j;
  }
  scan->semicolon_from = from;
  return scan->next_semicolon;
}

// Constructors nested deeper than this keep their argument as written: the
// rewrite recurses once per level, and a file of thousands of nested
// constructors must not exhaust the stack.
#define BG_REWRITE_MAX_DEPTH 32

static void bg_rewrite(BgText *out, BgScan *scan, u64 begin, u64 end, u32 depth) {
  const char *s = scan->s;
  u64 i = begin;
  while (i < end && !out->failed) {
    char c = s[i];
    if (c == '#' && bg_matches(s, i, end, "#version")) {
      while (i < end && s[i] != '\n') i += 1;
      if (i < end) i += 1;
      continue;
    }
    if (c == 'p' && bg_word_start(s, begin, i) && bg_matches(s, i, end, "precision")) {
      u64 j = bg_next_semicolon(scan, i);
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
      bg_match_paren(scan, i + 4, end, &comma);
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
        u64 close = bg_match_paren(scan, at + 1, end, &comma);
        if (close < end && !comma) {
          bgtext_cstr(out, is_int ? "((int" : "((float");
          bgtext_append(out, s + at, 1);
          bgtext_cstr(out, ")(");
          // The argument is rewritten too, so that a nested vec3(0.5) also spreads.
          if (depth < BG_REWRITE_MAX_DEPTH) bg_rewrite(out, scan, at + 2, close, depth + 1);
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
  bgshader_translate_scanned = 0;
  if (text == 0) length = 0;
  if (bg_contains(text, length, "ps_main")) {
    if (!bg_contains(text, length, "ShaderToyConstants")) bgtext_cstr(&out, bgshader_prelude);
    if (!bg_contains(text, length, "struct VS_OUTPUT")) bgtext_cstr(&out, bgshader_vs_output);
    bgtext_append(&out, text, length);
  } else {
    bgtext_cstr(&out, bgshader_prelude);
    if (is_hlsl) {
      bgtext_append(&out, text, length);
    } else {
      BgScan scan;
      if (bg_scan_init(&scan, text, length)) bg_rewrite(&out, &scan, 0, length, 0);
      else out.failed = 1;
      bg_scan_free(&scan);
    }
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
