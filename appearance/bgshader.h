// Animated background shaders: the built-in gradient and orbs and the user's
// ".glsl" / ".hlsl" files in the shaders folder, translated to HLSL, compiled,
// rendered each frame into an offscreen texture, and reloaded when they change.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/render/d3d11/render_types.h"

struct Theme;

enum : u32 {
  BGSHADER_MAX_ENTRIES = 32,
  BGSHADER_MAX_FILE_BYTES = 524288,
  BGSHADER_PATH_CAP = 260,
  BGSHADER_CONSTANTS_BYTES = 128,
  BGSHADER_HOT_RELOAD_FRAMES = 60,
};

// The effect modes of `bg_effect`: user shaders start at 3.
enum : u32 {
  BgEffect_Off = 0,
  BgEffect_Gradient = 1,
  BgEffect_Orbs = 2,
  BgEffect_FirstUserShader = 3,
};

// One listed shader file; names live on the arena given to bgshader_list.
struct BgShaderEntry {
  String8 display_name;
  String8 file_name;
  char full_path[BGSHADER_PATH_CAP];
  u64 write_time;             // FILETIME when listed
  u32 reserved;
};

// The constants every background pixel shader sees (register b0).
struct ShaderToyConstants {
  f32 iResolution[3];
  f32 iTime;
  f32 iTimeDelta;
  f32 iFrameRate;
  s32 iFrame;
  f32 iOpacity;
  Vec4F32 iMouse;
  Vec4F32 iDate;
  Vec4F32 iThemeBg;
  Vec4F32 iThemeFg;
  Vec4F32 iThemeAccent1;
  Vec4F32 iThemeAccent2;
};
static_assert(sizeof(ShaderToyConstants) == BGSHADER_CONSTANTS_BYTES, "ShaderToyConstants must be 128 bytes");

// Translation (portable): HLSL text on the heap (free() it), null when memory runs out.
char *bgshader_translate(const char *text, u64 length, b32 is_hlsl);
// Bytes the last translation read while searching ahead (matching parentheses,
// finding a statement's ';'), beside its one pass over the text. Tests check it
// grows with the text's length, not with its square. Translation is UI-thread only.
extern u64 bgshader_translate_scanned;
// Display name of a shader file: cut to 63 characters and at the last '.', '_' as
// spaces, a first letter made upper case, " [HLSL]" for ".hlsl" files.
String8 bgshader_display_name(Arena *arena, String8 file_name);
// Size of the offscreen target for a rectangle of w x h (halved above 1920 x 1080).
void bgshader_target_size_for(s32 w, s32 h, s32 *out_w, s32 *out_h);
b32 bgshader_file_size_ok(u64 size);

// Windows side.
void bgshader_write_defaults(void);
u32 bgshader_list(Arena *arena, BgShaderEntry *table);
void bgshader_startup(void);
// Pixel shader (an ID3D11PixelShader) or null.
void *bgshader_compile(const char *hlsl, const char *source_name);
// Reads, translates and compiles a shader file. `write_time_out` gets the write
// time of the version read (0 when unknown), also when it does not compile.
void *bgshader_load_file(const char *path, u64 *write_time_out);
void bgshader_select(u32 mode, String8 file_name);
void bgshader_hot_reload(u64 frame_counter);
// Renders this frame's background; null when nothing is active or drawable.
RenderTexture *bgshader_render(Vec4F32 rect, f32 time_delta, f32 time, f32 opacity, Theme theme, Vec2F32 pointer,
                               u64 frame_counter);
// The same with the theme's colours given one by one: bg, fg, ANSI 4 and ANSI 2.
RenderTexture *bgshader_render_colors(Vec4F32 rect, f32 time_delta, f32 time, f32 opacity, Vec4F32 theme_bg,
                                      Vec4F32 theme_fg, Vec4F32 accent1, Vec4F32 accent2, Vec2F32 pointer,
                                      u64 frame_counter);
void bgshader_target_size(s32 *width, s32 *height);
// Which shader is active: 0 none, 1 the gradient, 2 the orbs, 3 a user shader.
u32 bgshader_active_kind(void);
// Frees the offscreen target and the shaders (shutdown).
void bgshader_shutdown(void);

// Sources of the background vertex shader and of the two built-in effects (before
// translation; the effects are complete HLSL pixel shaders).
extern const char bgshader_vs_src[];
String8 bgshader_builtin_gradient_src(Arena *arena);
String8 bgshader_builtin_orbs_src(Arena *arena);

// The example shader files (name, text), written by bgshader_write_defaults.
struct BgShaderExample {
  const char *file_name;
  const char *text;
};
extern const BgShaderExample bgshader_examples[5];
