// The two built-in background effects as complete HLSL pixel shaders. They keep to
// the HLSL that every supported compiler translates correctly (no loops, no sin or
// smoothstep intrinsics, one level of macros), so they run everywhere.
#include "appearance/bgshader.h"

// sin(x) to about 0.001: wrap into [-pi, pi), a parabola, one refinement step.
static const char bg_sin_macro[] =
  "#define BG_SIN(out, x) { float w_ = (x) - 6.2831853 * floor(((x) + 3.14159265) / 6.2831853); "
  "float s_ = 1.27323954 * w_ - 0.405284735 * w_ * abs(w_); out = 0.225 * (s_ * abs(s_) - s_) + s_; }\n";

// The two sines are mapped from -1..1 to 0..1 and slide each corner between the accents; at t = 0
// the top left is accent 1 and the top right accent 2. Pixel rows count downwards, so y is flipped
// to make uv.y 1 at the top, as the last lerp expects.
static const char bg_gradient_body[] =
  "float4 ps_main(VS_OUTPUT input) : SV_TARGET\n"
  "{\n"
  "  float s1 = 0.0;\n"
  "  float s2 = 0.0;\n"
  "  BG_SIN(s1, iTime * 0.7)\n"
  "  BG_SIN(s2, iTime * 0.5 + 1.4)\n"
  "  float t = (s1 + 1.0) / 2.0;\n"
  "  float t2 = (s2 + 1.0) / 2.0;\n"
  "  float3 a1 = iThemeAccent1.rgb;\n"
  "  float3 a2 = iThemeAccent2.rgb;\n"
  "  float3 top_left = lerp(a1, a2, t);\n"
  "  float3 top_right = lerp(a1, a2, 1.0 - t);\n"
  "  float3 bottom_left = lerp(a2, a1, t2);\n"
  "  float3 bottom_right = lerp(a2, a1, 1.0 - t2);\n"
  "  float2 frag = float2(input.pos.x, iResolution.y - input.pos.y);\n"
  "  float2 uv = saturate(frag / iResolution.xy);\n"
  "  float3 bottom = lerp(bottom_left, bottom_right, uv.x);\n"
  "  float3 top = lerp(top_left, top_right, uv.x);\n"
  "  return float4(lerp(bottom, top, uv.y), iOpacity);\n"
  "}\n";

// Speed multiplies iTime, the phases are in radians, and size is a diameter as a fraction of the
// target height.
struct BgOrb {
  f32 speed, x_phase, y_phase, size;
};
// These values are printed with two decimals, so a third decimal would be lost in the generated
// shader.
static const BgOrb bg_orbs[5] = {
  {0.31f, 0.00f, 0.70f, 0.35f}, {0.47f, 1.10f, 1.80f, 0.45f}, {0.23f, 2.30f, 0.40f, 0.28f},
  {0.38f, 3.50f, 2.60f, 0.40f}, {0.19f, 4.80f, 1.20f, 0.32f},
};

String8 bgshader_builtin_gradient_src(Arena *arena) {
  return str8_printf(arena, "%s%s", bg_sin_macro, bg_gradient_body);
}

// The temporaries are declared once, ahead of the loop, because the unrolled blocks share one
// scope and only assign to them.
String8 bgshader_builtin_orbs_src(Arena *arena) {
  String8Chain parts = {};
  str8_chain_append(arena, &parts, str8_cstring(bg_sin_macro));
  str8_chain_append(arena, &parts, str8_lit(
    "float4 ps_main(VS_OUTPUT input) : SV_TARGET\n"
    "{\n"
    "  float aspect = iResolution.x / max(iResolution.y, 1.0);\n"
    "  float2 frag = float2(input.pos.x, iResolution.y - input.pos.y);\n"
    "  float2 p = float2(frag.x / iResolution.x * aspect, frag.y / iResolution.y);\n"
    "  float3 color = float3(0.0, 0.0, 0.0);\n"
    "  float alpha = 0.0;\n"
    "  float ft = 0.0;\n"
    "  float sx = 0.0;\n"
    "  float cy = 0.0;\n"
    "  float sp = 0.0;\n"
    "  float r = 0.0;\n"
    "  float st = 0.0;\n"
    "  float blob = 0.0;\n"
    "  float pulse = 0.0;\n"));
  // One unrolled block per orb; cos(x) is sin(x + pi/2).
  for (u32 i = 0; i < array_count(bg_orbs); i += 1) {
    BgOrb o = bg_orbs[i];
    // The st and blob lines spell out a smoothstep that falls from 1 at a tenth of the radius to 0
    // at the radius. Size 0.35 gives r = 0.175, so the orb is full within 0.0175 of its centre and
    // gone at 0.175. The arguments must stay in the order of the placeholders.
    str8_chain_append(arena, &parts, str8_printf(arena,
      "  ft = iTime * %.2f;\n"
      "  BG_SIN(sx, ft * 1.3 + %.2f)\n"
      "  BG_SIN(cy, ft * 0.9 + %.2f + 1.5707963)\n"
      "  BG_SIN(sp, ft * 0.7 + %u.0)\n"
      "  r = %.2f * 0.5;\n"
      "  st = saturate((length(p - float2((sx * 0.5 + 0.5) * aspect, cy * 0.5 + 0.5)) - r) / (0.1 * r - r));\n"
      "  blob = st * st * (3.0 - 2.0 * st);\n"
      "  pulse = 0.6 + 0.4 * (sp * 0.5 + 0.5);\n"
      "  color += %s.rgb * blob * pulse;\n"
      "  alpha += blob * pulse;\n",
      o.speed, o.x_phase, o.y_phase, i, o.size, (i % 2) == 0 ? "iThemeAccent1" : "iThemeAccent2"));
  }
  // Overlapping orbs add up, five of them to at most 5.0, so alpha is capped before the opacity is
  // applied.
  str8_chain_append(arena, &parts, str8_lit("  return float4(color, min(1.0, alpha) * iOpacity);\n}\n"));
  return str8_chain_join(arena, &parts, 0);
}

// Vertex ids 0 to 3 become the corners (-1,1), (1,1), (-1,-1) and (1,-1), a strip over the whole
// target that needs no vertex buffer.
const char bgshader_vs_src[] =
  "struct VS_OUTPUT { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
  "VS_OUTPUT vs_main(uint vertex_id : SV_VertexID)\n"
  "{\n"
  "  float x = (float)(vertex_id % 2);\n"
  "  float y = (float)(vertex_id / 2);\n"
  "  VS_OUTPUT o;\n"
  "  o.pos = float4(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0);\n"
  "  o.uv = float2(x, y);\n"
  "  return o;\n"
  "}\n";
