// The example background shaders written into the shaders folder when missing.
#include "appearance/bgshader.h"

// Holds five sample shaders as text and a table that pairs each with its file name.
// bgshader_write_defaults walks the table and writes the files that are absent; from then on they
// are loaded from disk like a user's own. Each sample defines only mainImage and its helpers, and
// relies on bgshader_translate for the iTime and iResolution constants and for the ps_main
// wrapper. The GLSL samples also need its rewrites, which drop the version and precision lines and
// turn vec3(0.0) into a cast.
static const char bg_example_cyber_aurora[] = R"GLSL(// Cyber Aurora - Undulating plasma waves
// Three glowing rings bent by waves; their colours cycle with time.
#version 330
precision highp float;

vec3 palette(float t) {
    return 0.5 + 0.5 * cos(6.28318 * (t + vec3(0.0, 0.33, 0.67)));
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord * 2.0 - iResolution.xy) / iResolution.y;
    vec3 color = vec3(0.0);
    for (int i = 0; i < 3; i++) {
        float fi = float(i);
        float angle = atan(uv.y, uv.x);
        float wave = 0.08 * sin(angle * (3.0 + fi) + iTime * (0.8 + 0.3 * fi));
        float radius = 0.35 + 0.25 * fi + wave;
        float d = abs(length(uv) - radius);
        float glow = 0.012 / max(d, 0.002);
        color += palette(fi * 0.3 + iTime * 0.1) * glow;
    }
    color = clamp(color, 0.0, 1.0);
    float alpha = clamp(max(color.r, max(color.g, color.b)), 0.0, 1.0);
    fragColor = vec4(color * iOpacity, alpha * iOpacity);
}
)GLSL";

// The head moves down as iTime grows, and fract brings it back to the top. The distance above the
// head wraps the same way: with the head at 0.9, a pixel at 0.1 gets -0.8, then 0.2, and a trail
// of exp(-1.2), about 0.3.
static const char bg_example_matrix_rain[] = R"GLSL(// Digital Matrix Rain
// 60 columns of falling green streaks with pale heads, each at its own speed.

float hash(float n) {
    return fract(sin(n * 127.1) * 43758.5453);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float columns = 60.0;
    float column = floor(uv.x * columns);
    float speed = 0.2 + 0.8 * hash(column);
    float offset = hash(column + 17.0);
    float head = fract(offset - iTime * speed * 0.25);
    float dist = uv.y - head;
    if (dist < 0.0) dist += 1.0;
    float trail = exp(-dist * 6.0);
    float cell = fract(uv.x * columns);
    float stripe = smoothstep(0.0, 0.15, cell) * smoothstep(1.0, 0.85, cell);
    vec3 green = vec3(0.1, 1.0, 0.35) * trail;
    vec3 pale = vec3(0.85, 1.0, 0.9) * smoothstep(0.02, 0.0, dist);
    vec3 color = (green + pale) * stripe;
    fragColor = vec4(color, clamp(trail * stripe, 0.0, 1.0));
}
)GLSL";

// Each layer's depth runs from 0 to 1 in ten units of iTime while its grid scale shrinks from 20
// to 0.5, so the stars spread outwards. The fade is zero at both ends and hides the jump back. A
// star's centre stays within 0.4 of its cell's centre and its radius within 0.07, so the cell
// border does not cut it.
static const char bg_example_starfield[] = R"GLSL(// Hyperspace Starfield
// Five layers of stars flying toward the viewer.

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    vec3 color = vec3(0.0);
    for (int layer = 0; layer < 5; layer++) {
        float depth = fract(float(layer) / 5.0 + iTime * 0.1);
        float scale = mix(20.0, 0.5, depth);
        vec2 grid = uv * scale + float(layer) * 7.31;
        vec2 id = floor(grid);
        vec2 local = fract(grid) - 0.5;
        float n = hash(id);
        vec2 star = vec2(n, fract(n * 34.0)) - 0.5;
        float d = length(local - star * 0.8);
        float size = 0.02 + 0.05 * depth;
        float fade = smoothstep(0.0, 0.2, depth) * smoothstep(1.0, 0.9, depth);
        color += vec3(0.8, 0.9, 1.0) * smoothstep(size, 0.0, d) * fade;
    }
    fragColor = vec4(color, clamp(max(color.r, max(color.g, color.b)), 0.0, 1.0));
}
)GLSL";

// Below the horizon, z is the distance on the floor: 0.3 under the horizon gives 1, and 0.03 under
// it gives 10, where the line glow is divided by 2.5. The strict comparison with the horizon keeps
// that divisor above zero.
static const char bg_example_retro_grid[] = R"GLSL(// Synthwave Retro Grid
// A glowing sun in a purple sky over a cyan perspective grid.

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float horizon = -0.05;
    vec3 sky = mix(vec3(0.25, 0.05, 0.35), vec3(0.05, 0.0, 0.12), clamp(uv.y * 2.0, 0.0, 1.0));
    vec3 color = sky;
    float sun = length(uv - vec2(0.0, 0.18));
    float bands = step(0.5, fract(uv.y * 30.0)) + step(0.28, uv.y);
    color += vec3(1.0, 0.55, 0.2) * smoothstep(0.26, 0.24, sun) * clamp(bands, 0.0, 1.0);
    color += vec3(1.0, 0.3, 0.6) * 0.02 / max(sun - 0.2, 0.01);
    if (uv.y < horizon) {
        float z = 0.3 / (horizon - uv.y);
        vec2 g = vec2(uv.x * z, z + iTime * 0.8);
        vec2 f = abs(fract(g) - 0.5);
        float line = min(f.x, f.y);
        float glow = smoothstep(0.05, 0.0, line) / (1.0 + z * 0.15);
        color = mix(vec3(0.02, 0.0, 0.05), vec3(0.0, 1.0, 1.0), glow);
    }
    fragColor = vec4(color, 1.0);
}
)GLSL";

// The sum of three sines lies in -3..3, so v lies in 0..1; a sum of 1.5 gives 0.75. The text is
// passed on without the GLSL rewrites because its file name ends in .hlsl.
static const char bg_example_plasma_waves[] = R"HLSL(// Plasma Waves (Pure HLSL Sample)
// Three sine waves blend the theme's two accent colours; written with HLSL types.

void mainImage(out float4 fragColor, in float2 fragCoord)
{
    float2 uv = fragCoord / iResolution.xy;
    float t = iTime * 0.5;
    float w1 = sin(uv.x * 10.0 + t);
    float w2 = sin(uv.y * 8.0 - t * 1.3);
    float w3 = sin((uv.x + uv.y) * 6.0 + t * 0.7);
    float v = (w1 + w2 + w3) / 6.0 + 0.5;
    float3 color = lerp(iThemeAccent1.rgb, iThemeAccent2.rgb, saturate(v));
    fragColor = float4(color * 0.6, 0.8);
}
)HLSL";

// The extension decides how a file is translated when it is loaded. bgshader_select names
// cyber_aurora.glsl as its fallback, so a new name here must be repeated there.
const BgShaderExample bgshader_examples[5] = {
  {"cyber_aurora.glsl", bg_example_cyber_aurora},
  {"matrix_rain.glsl", bg_example_matrix_rain},
  {"starfield.glsl", bg_example_starfield},
  {"retro_grid.glsl", bg_example_retro_grid},
  {"plasma_waves.hlsl", bg_example_plasma_waves},
};
