// Plasma Waves (Pure HLSL Sample)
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
