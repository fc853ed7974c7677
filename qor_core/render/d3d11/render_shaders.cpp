// HLSL sources of the built-in shaders, compiled at start-up. They keep to the part
// of HLSL that every supported compiler translates correctly: no loops, no ?:, no
// user function calls (macros instead), no discard, constant array indices only.
#include "qor_core/render/d3d11/render_shaders.h"

// Shared helpers. Select(a, b, c) is b where c holds, else a.
static const char r_hlsl_common[] =
  "#define SELECT(a, b, cond) lerp((a), (b), (float)(cond))\n"
  // sRGB to linear for the rect shader (threshold strictly below 0.0404482362771082).
  "#define RECT_SRGB_DECODE(v) lerp(pow(max(((v) + 0.055) / 1.055, 0.0), 2.4), (v) / 12.92, (float)((v) < 0.0404482362771082))\n"
  "#define FIN_SRGB_ENCODE(v) lerp(1.055 * pow(max((v), 0.0), 1.0 / 2.4) - 0.055, 12.92 * (v), (float)((v) <= 0.0031308))\n"
  "#define FIN_SRGB_DECODE(v) lerp(pow(max(((v) + 0.055) / 1.055, 0.0), 2.4), (v) / 12.92, (float)((v) <= 0.04045))\n";

// Rounded, textured, bordered rectangles from per-instance vertex data.
static const char r_hlsl_rect_body[] = R"HLSL(
cbuffer Globals : register(b0)
{
  float2 viewport_size_px;
  float opacity;
  float4 channel_map_row0;
  float4 channel_map_row1;
  float4 channel_map_row2;
  float4 channel_map_row3;
  float2 texture_t2d_size_px;
  float4 xform_row0;
  float4 xform_row1;
  float4 xform_row2;
  float2 xform_scale;
};

Texture2D main_t2d : register(t0);
SamplerState main_sampler : register(s0);

struct CPU2Vertex
{
  float4 dst_rect_px : POS;
  float2 quad0_px : QPOS0;
  float2 quad1_px : QPOS1;
  float2 quad2_px : QPOS2;
  float2 quad3_px : QPOS3;
  float custom_quad : QFLG;
  float4 src_rect_px : TEX;
  float4 color00 : COL0;
  float4 color01 : COL1;
  float4 color10 : COL2;
  float4 color11 : COL3;
  float4 corner_radii_px : CRAD;
  float4 style_params : STY;
  uint vertex_id : SV_VertexID;
};

struct Vertex2Pixel
{
  float4 position : SV_Position;
  nointerpolation float2 rect_half_size_px : PSIZE;
  float2 texcoord_pct : TEX;
  float2 sdf_sample_pos : SDF;
  float4 tint : TINT;
  float corner_radius_px : CRAD;
  nointerpolation float border_thickness_px : BTHC;
  nointerpolation float softness_px : SFT;
  nointerpolation float omit_texture : OTX;
};

Vertex2Pixel vs_main(CPU2Vertex c2v)
{
  float right = (float)(c2v.vertex_id / 2);
  float top = (float)(c2v.vertex_id % 2);
  float shear = c2v.style_params.w;
  float2 rect_corner = float2(lerp(c2v.dst_rect_px.x, c2v.dst_rect_px.z, right),
                              lerp(c2v.dst_rect_px.w, c2v.dst_rect_px.y, top) + shear * right);
  float2 quad_corner = lerp(lerp(c2v.quad0_px, c2v.quad1_px, top), lerp(c2v.quad2_px, c2v.quad3_px, top), right);
  float2 corner = SELECT(rect_corner, quad_corner, c2v.custom_quad > 0.5);
  float2 src_corner = float2(lerp(c2v.src_rect_px.x, c2v.src_rect_px.z, right),
                             lerp(c2v.src_rect_px.w, c2v.src_rect_px.y, top));
  float radius = lerp(lerp(c2v.corner_radii_px.y, c2v.corner_radii_px.x, top),
                      lerp(c2v.corner_radii_px.w, c2v.corner_radii_px.z, top), right);
  float4 color = lerp(lerp(c2v.color01, c2v.color00, top), lerp(c2v.color11, c2v.color10, top), right);
  float2 corner_pct = float2(right, 1.0 - top);

  float3 h = float3(corner, 1.0);
  float2 p = float2(dot(xform_row0.xyz, h), dot(xform_row1.xyz, h));
  p.y = viewport_size_px.y - p.y;

  float2 dst_size = abs(c2v.dst_rect_px.zw - c2v.dst_rect_px.xy);
  Vertex2Pixel v2p;
  v2p.position = float4(2.0 * p / viewport_size_px - 1.0, 0.0, 1.0);
  v2p.rect_half_size_px = dst_size / 2.0 * xform_scale;
  v2p.texcoord_pct = src_corner / texture_t2d_size_px;
  v2p.sdf_sample_pos = (2.0 * corner_pct - 1.0) * v2p.rect_half_size_px;
  v2p.tint = float4(RECT_SRGB_DECODE(color.r), RECT_SRGB_DECODE(color.g), RECT_SRGB_DECODE(color.b), color.a);
  v2p.corner_radius_px = radius;
  v2p.border_thickness_px = c2v.style_params.x;
  v2p.softness_px = c2v.style_params.y;
  v2p.omit_texture = c2v.style_params.z;
  return v2p;
}

#define RECT_SDF(p, half, r) (length(max(abs(p) - (half) + (r), 0.0)) + min(max(abs(p).x - (half).x + (r), abs(p).y - (half).y + (r)), 0.0) - (r))

float4 ps_main(Vertex2Pixel v2p) : SV_Target0
{
  float4 texel = main_t2d.Sample(main_sampler, v2p.texcoord_pct);
  texel = texel.x * channel_map_row0 + texel.y * channel_map_row1 + texel.z * channel_map_row2 + texel.w * channel_map_row3;
  float4 tex_albedo = float4(RECT_SRGB_DECODE(texel.r), RECT_SRGB_DECODE(texel.g), RECT_SRGB_DECODE(texel.b), texel.a);
  float4 albedo = SELECT(tex_albedo, float4(1.0, 1.0, 1.0, 1.0), v2p.omit_texture >= 1.0);

  float2 half_size = v2p.rect_half_size_px;
  float2 sp = v2p.sdf_sample_pos;
  float coverage = 0.0;
  // Square, sharp, unbordered rectangles (backgrounds, cells, glyphs) are covered
  // where the sample lies inside; the distance field below gives the same there.
  float plain = (float)(v2p.corner_radius_px == 0.0) * (float)(v2p.softness_px == 0.0) * (float)(v2p.border_thickness_px <= 0.0);
  if (plain > 0.5)
  {
    float2 outside = abs(sp) - half_size;
    coverage = (float)(outside.x <= 0.0) * (float)(outside.y <= 0.0);
  }
  else
  {
    float r = min(v2p.corner_radius_px, min(half_size.x, half_size.y));
    float aa = max(1.0, v2p.softness_px);
    float aa_on = saturate((float)(r > 0.0) + (float)(v2p.softness_px > 0.0));
    float dist = RECT_SDF(sp, half_size, r);
    coverage = SELECT((float)(dist <= 0.0), saturate(0.5 - dist / aa), aa_on > 0.5);

    float b = v2p.border_thickness_px;
    float2 inner_half = half_size - b;
    float inner_r = max(r - b, 0.0);
    float inner_dist = RECT_SDF(sp, inner_half, inner_r);
    float inner_cov = SELECT((float)(inner_dist < 0.0), saturate(0.5 - inner_dist / aa), aa_on > 0.5);
    float has_border = (float)(b > 0.0) * (float)(min(inner_half.x, inner_half.y) > 0.0);
    coverage = SELECT(coverage, max(0.0, coverage - inner_cov), has_border > 0.5);
  }

  float4 result = albedo * v2p.tint;
  result.a = result.a * opacity * coverage;
  result.a = result.a * (float)(result.a > 0.0001);
  return result;
}
)HLSL";

// Separable Gaussian blur of stage A inside a rounded rectangle, two passes. BLUR_TAPS
// (8, 16 or 31 pairs) leaves out pairs a narrower kernel weighs zero: a blur of 16 pixels
// reads 17 texels a pass, not 63, and adds the same.
static const char r_hlsl_blur_body[] = R"HLSL(
#ifndef BLUR_TAPS
#define BLUR_TAPS 31
#endif
cbuffer Globals : register(b0)
{
  float4 rect;
  float4 corner_radii_px;
  float2 direction;
  float2 viewport_size;
  uint blur_count;
};

cbuffer Kernel : register(b1)
{
  float4 kernel[32];
};

Texture2D stage_t2d : register(t0);
Texture2D original_t2d : register(t1);
SamplerState linear_sampler : register(s0);

struct Vertex2Pixel
{
  float4 position : SV_Position;
  float2 texcoord : TEX;
  float2 sdf_sample_pos : SDF;
  nointerpolation float2 rect_half_size : RHS;
  float corner_radius : RAD;
};

Vertex2Pixel vs_main(uint vertex_id : SV_VertexID)
{
  float right = (float)(vertex_id / 2);
  float top = (float)(vertex_id % 2);
  float2 corner = float2(lerp(rect.x, rect.z, right), lerp(rect.w, rect.y, top));
  float radius = lerp(lerp(corner_radii_px.y, corner_radii_px.x, top),
                      lerp(corner_radii_px.w, corner_radii_px.z, top), right);
  float2 f = corner / viewport_size;
  float2 half_size = float2((rect.z - rect.x) / 2.0, (rect.w - rect.y) / 2.0);
  float2 corner_pct = float2(right, 1.0 - top);
  Vertex2Pixel v2p;
  v2p.position = float4(2.0 * f.x - 1.0, -(2.0 * f.y - 1.0), 0.0, 1.0);
  v2p.texcoord = f;
  v2p.sdf_sample_pos = (2.0 * corner_pct - 1.0) * half_size;
  v2p.rect_half_size = half_size - 2.0;
  v2p.corner_radius = radius;
  return v2p;
}

#define BLUR_TAP(i) \
  w = kernel[i].x * (float)(blur_count > i); \
  weight_sum += 2.0 * w; \
  color += w * (stage_t2d.Sample(linear_sampler, t - kernel[i].y * direction) + stage_t2d.Sample(linear_sampler, t + kernel[i].y * direction));

float4 ps_main(Vertex2Pixel v2p) : SV_Target0
{
  float2 t = v2p.texcoord;
  float4 color = kernel[0].x * stage_t2d.Sample(linear_sampler, t);
  float weight_sum = kernel[0].x;
  float w = 0.0;
  BLUR_TAP(1) BLUR_TAP(2) BLUR_TAP(3) BLUR_TAP(4) BLUR_TAP(5) BLUR_TAP(6) BLUR_TAP(7) BLUR_TAP(8)
#if BLUR_TAPS > 8
  BLUR_TAP(9) BLUR_TAP(10) BLUR_TAP(11) BLUR_TAP(12) BLUR_TAP(13) BLUR_TAP(14) BLUR_TAP(15) BLUR_TAP(16)
#endif
#if BLUR_TAPS > 16
  BLUR_TAP(17) BLUR_TAP(18) BLUR_TAP(19) BLUR_TAP(20) BLUR_TAP(21) BLUR_TAP(22) BLUR_TAP(23) BLUR_TAP(24)
  BLUR_TAP(25) BLUR_TAP(26) BLUR_TAP(27) BLUR_TAP(28) BLUR_TAP(29) BLUR_TAP(30) BLUR_TAP(31)
#endif
  float4 blurred = color / max(weight_sum, 0.000001);

  // Outside the rounded rectangle the original pixel stays (the opaque blend cannot
  // keep it, so the pass blends against its source, which holds the original there).
  float r = v2p.corner_radius;
  float dist = length(max(abs(v2p.sdf_sample_pos) - v2p.rect_half_size + r, 0.0)) - r;
  float s = saturate(dist / 2.0);
  float mask = 1.0 - s * s * (3.0 - 2.0 * s);
  float4 original = original_t2d.Sample(linear_sampler, t);
  return SELECT(original, blurred, mask >= 0.9);
}
)HLSL";

// A blur at reduced resolution: ps_down averages blocks of the stage into a smaller
// copy (one linear tap is a 2 x 2 block, four taps a 4 x 4 one); the blur shader blurs
// the copy; ps_up lays it over the stage inside the rounded rectangle, with linear
// filtering, and keeps the original pixel outside it as the full-size blur does.
static const char r_hlsl_blur_resample_body[] = R"HLSL(
cbuffer Resample : register(b0)
{
  float4 dst_rect;
  float4 src_rect;
  float4 corner_radii_px;
  float2 target_size;
  float2 source_size;
  float2 tap_offset;
};

Texture2D source_t2d : register(t0);
Texture2D original_t2d : register(t1);
SamplerState linear_sampler : register(s0);

struct Vertex2Pixel
{
  float4 position : SV_Position;
  float2 texcoord : TEX;
  float2 sdf_sample_pos : SDF;
  nointerpolation float2 rect_half_size : RHS;
  float corner_radius : RAD;
};

Vertex2Pixel vs_main(uint vertex_id : SV_VertexID)
{
  float right = (float)(vertex_id / 2);
  float top = (float)(vertex_id % 2);
  float2 corner = float2(lerp(dst_rect.x, dst_rect.z, right), lerp(dst_rect.w, dst_rect.y, top));
  float2 src = float2(lerp(src_rect.x, src_rect.z, right), lerp(src_rect.w, src_rect.y, top));
  float radius = lerp(lerp(corner_radii_px.y, corner_radii_px.x, top),
                      lerp(corner_radii_px.w, corner_radii_px.z, top), right);
  float2 f = corner / target_size;
  float2 half_size = float2((dst_rect.z - dst_rect.x) / 2.0, (dst_rect.w - dst_rect.y) / 2.0);
  float2 corner_pct = float2(right, 1.0 - top);
  Vertex2Pixel v2p;
  v2p.position = float4(2.0 * f.x - 1.0, -(2.0 * f.y - 1.0), 0.0, 1.0);
  v2p.texcoord = src / source_size;
  v2p.sdf_sample_pos = (2.0 * corner_pct - 1.0) * half_size;
  v2p.rect_half_size = half_size - 2.0;
  v2p.corner_radius = radius;
  return v2p;
}

float4 ps_down(Vertex2Pixel v2p) : SV_Target0
{
  float2 t = v2p.texcoord;
  float4 sum = source_t2d.Sample(linear_sampler, t + float2(-tap_offset.x, -tap_offset.y));
  sum += source_t2d.Sample(linear_sampler, t + float2(tap_offset.x, -tap_offset.y));
  sum += source_t2d.Sample(linear_sampler, t + float2(-tap_offset.x, tap_offset.y));
  sum += source_t2d.Sample(linear_sampler, t + float2(tap_offset.x, tap_offset.y));
  return sum * 0.25;
}

float4 ps_up(Vertex2Pixel v2p) : SV_Target0
{
  float4 blurred = source_t2d.Sample(linear_sampler, v2p.texcoord);
  float r = v2p.corner_radius;
  float dist = length(max(abs(v2p.sdf_sample_pos) - v2p.rect_half_size + r, 0.0)) - r;
  float s = saturate(dist / 2.0);
  float mask = 1.0 - s * s * (3.0 - 2.0 * s);
  float4 original = original_t2d.Load(int3((int)v2p.position.x, (int)v2p.position.y, 0));
  return SELECT(original, blurred, mask >= 0.9);
}
)HLSL";

// Stage A (premultiplied linear) to the sRGB back buffer.
static const char r_hlsl_finalize_body[] = R"HLSL(
Texture2D stage_t2d : register(t0);
SamplerState point_sampler : register(s0);

struct Vertex2Pixel
{
  float4 position : SV_Position;
  float2 texcoord : TEX;
};

Vertex2Pixel vs_main(uint vertex_id : SV_VertexID)
{
  float x = (float)(vertex_id / 2);
  float y = (float)(vertex_id % 2);
  Vertex2Pixel v2p;
  v2p.position = float4(2.0 * x - 1.0, 2.0 * y - 1.0, 0.0, 1.0);
  v2p.texcoord = float2(x, 1.0 - y);
  return v2p;
}

float4 ps_main(Vertex2Pixel v2p) : SV_Target0
{
  float4 c = stage_t2d.Sample(point_sampler, v2p.texcoord);
  float a = c.a;
  float3 rgb = c.rgb;
  // Opaque pixels (all of them with an opaque background) pass as they are; the
  // sRGB view encodes them. Only translucent ones need the premultiplied conversion.
  if (a < 1.0)
  {
    float safe_a = max(a, 0.000001);
    float3 straight = max(c.rgb / safe_a, 0.0);
    float3 encoded = float3(FIN_SRGB_ENCODE(straight.r), FIN_SRGB_ENCODE(straight.g), FIN_SRGB_ENCODE(straight.b)) * safe_a;
    rgb = float3(FIN_SRGB_DECODE(encoded.r), FIN_SRGB_DECODE(encoded.g), FIN_SRGB_DECODE(encoded.b));
    rgb = SELECT(rgb, float3(0.0, 0.0, 0.0), a <= 0.0);
  }
  return float4(rgb, a);
}
)HLSL";

// Puts the shared macros ahead of a body, since the preprocessor must meet SELECT and the sRGB
// macros before their first use. SELECT is a lerp, so both of its sides are computed whatever the
// condition says, and a NaN on the unused side would still reach the result. That is why the
// macros clamp the base of pow with max, and why a new use of SELECT must keep both sides finite.
// The macros also repeat their arguments, so pass plain values to them.
static String8 r_hlsl_join(Arena *arena, const char *body) {
  // The body goes in as an argument and not as the format, because HLSL text holds percent signs
  // of its own (vertex_id % 2) that printf formatting would take for conversions. Both strings
  // must end in a zero byte, which the literals do.
  return str8_printf(arena, "%s%s", r_hlsl_common, body);
}

// Like the other texts it has size 0 until r_d3d11_shader_sources_init has run. Its size also
// serves as the mark that the texts were built, so it must not be emptied or set elsewhere.
String8 r_d3d11_g_rect_shader_src;
// Carries no BLUR_TAPS line of its own, so the #ifndef in the body sets 31 and every pair is
// compiled in. It can therefore take any kernel that fits the 32 entries.
String8 r_d3d11_g_blur_shader_src;
String8 r_d3d11_g_finalize_shader_src;
// Indexed by variant, not by tap count: 0 is 8 pairs, 1 is 16, 2 is 31. With the centre tap they
// take 17, 33 and 63 samples of the stage per pixel and pass.
String8 r_d3d11_g_blur_shader_src_taps[3];
String8 r_d3d11_g_blur_resample_shader_src;

// Assembles text and compiles nothing, so a mistake in the HLSL does not show here but when the
// text is given to a compiler. The first call has to return before any of the texts is read; later
// calls return without allocating.
void r_d3d11_shader_sources_init(void) {
  // A joined text is at least as long as the macros, so its size cannot be 0 once built.
  if (r_d3d11_g_rect_shader_src.size) return;
  // Kept for the life of the process: the background shaders compile from them too.
  Arena *arena = arena_alloc();
  // The vertex id gives the corner: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
  // Colours are decoded per vertex, so gradients blend in linear light. For rounded, soft or
  // bordered rectangles the pixel shader turns a signed distance into coverage: with an edge width
  // of 1, distance -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0. A border is the outer coverage minus
  // that of an inset shape: half size 50 x 20, radius 6 and border 2 leave an inner half size of
  // 48 x 18 with radius 4.
  r_d3d11_g_rect_shader_src = r_hlsl_join(arena, r_hlsl_rect_body);
  // Each pass sums the centre tap and the pairs below blur_count along direction, then divides by
  // the weights used, so the kernel need not add up to 1. The mask picks blurred or original
  // outright, without mixing. It measures from a rectangle 2 pixels smaller on each side: at a
  // straight edge, a pixel centre 1.5 pixels inside has distance 0.5 and mask 0.84, below 0.9, and
  // keeps the original, while one 2.5 pixels inside is blurred.
  r_d3d11_g_blur_shader_src = r_hlsl_join(arena, r_hlsl_blur_body);
  // These values must agree with the #if steps in the blur body, which add pairs after 8 and after
  // 16; a value of 12 would still compile 16 pairs. 31 is the ceiling, as the kernel has 32
  // entries and entry 0 is the centre. A variant of n pairs is enough while blur_count is at most
  // n + 1: a count of 9 uses pairs 1 to 8 and fits the first, a count of 10 needs the second. A
  // variant that is too small drops the outer pairs.
  static const u32 taps[3] = {8, 16, 31};
  for (u32 i = 0; i < 3; i += 1) {
    // The define has to stand before the body, whose #ifndef then leaves it alone; placed after
    // it, the fallback of 31 would already have chosen the pairs.
    r_d3d11_g_blur_shader_src_taps[i] = str8_printf(arena, "#define BLUR_TAPS %u\n%s%s", taps[i], r_hlsl_common, r_hlsl_blur_body);
  }
  // The target's sRGB view encodes whatever the shader returns, so for translucent pixels the
  // shader works out the encoded value it wants stored and decodes it once more. Premultiplied
  // 0.25 at alpha 0.5 is straight 0.5, which encodes to about 0.735 and, multiplied by alpha, to
  // 0.368; its decoded form is returned and the view brings it back to 0.368. Encoding 0.25
  // directly would store about 0.537. Dividing by at least 0.000001 keeps alpha 0 finite, and such
  // pixels then become black.
  r_d3d11_g_finalize_shader_src = r_hlsl_join(arena, r_hlsl_finalize_body);
  // One text with two pixel entry points that share vs_main and its constants: dst_rect is in
  // target pixels, src_rect in source pixels, tap_offset in texture coordinates. For a reduction
  // by 4, target pixel 0 has its centre at source position 2; an offset of one texel puts taps at
  // 1 and 3, each averaging two texels a side, so texels 0 to 3 count equally. With a zero offset
  // the four taps coincide. ps_up loads the original by target pixel position, so that texture
  // must line up with the target pixel for pixel.
  r_d3d11_g_blur_resample_shader_src = r_hlsl_join(arena, r_hlsl_blur_resample_body);
}
