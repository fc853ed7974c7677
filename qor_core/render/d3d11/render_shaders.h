// HLSL sources of the renderer's built-in shaders (rect, blur, finalize). Portable,
// so that the texts can also be checked by tools that run without Windows.
#pragma once
#include "qor_core/base/base_inc.h"

extern String8 r_d3d11_g_rect_shader_src;
extern String8 r_d3d11_g_blur_shader_src;
// The blur with 8, 16 and 31 tap pairs (the last is the one above).
extern String8 r_d3d11_g_blur_shader_src_taps[3];
extern String8 r_d3d11_g_finalize_shader_src;
// The reduced-resolution blur's resampling: vs_main, ps_down (average into the smaller
// copy) and ps_up (the blurred copy laid over the stage).
extern String8 r_d3d11_g_blur_resample_shader_src;
// Builds the texts once; they live until the process ends.
void r_d3d11_shader_sources_init(void);
