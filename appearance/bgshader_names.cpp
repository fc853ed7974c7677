// Portable helpers of the background shaders: display names, target sizes, limits.
#include "appearance/bgshader.h"

// Makes readable labels from shader file names, turning plasma_waves.hlsl into "Plasma waves
// [HLSL]", and holds the limits on render target and file size.
String8 bgshader_display_name(Arena *arena, String8 file_name) {
  u64 size = min_of(file_name.size, (u64)63);
  String8 base = str8_prefix(file_name, size);
  u64 dot = base.size;
  for (u64 i = 0; i < base.size; i += 1) {
    if (base.str[i] == '.') dot = i;
  }
  // ".hlsl" is judged on the whole name, not the cut one.
  b32 hlsl = 0;
  for (u64 i = file_name.size; i > 0; i -= 1) {
    if (file_name.str[i - 1] == '.') {
      String8 ext = str8_skip(file_name, i - 1);
      hlsl = ext.size == 5 && mem_compare_nocase(ext.str, ".hlsl", 5) == 0;
      break;
    }
  }
  // The eight extra bytes hold the seven of the HLSL mark and the closing zero.
  u8 *out = push_array(arena, u8, dot + 8);
  memcpy(out, base.str, dot);
  for (u64 i = 0; i < dot; i += 1) {
    if (out[i] == '_') out[i] = ' ';
  }
  if (dot > 0 && out[0] >= 'a' && out[0] <= 'z') out[0] = (u8)(out[0] - 'a' + 'A');
  u64 n = dot;
  if (hlsl) {
    memcpy(out + n, " [HLSL]", 7);
    n += 7;
  }
  out[n] = 0;
  return String8{out, n};
}

// One side over its limit halves both, rounded up, which keeps the proportions: 2561 by 1440
// becomes 1281 by 720.
void bgshader_target_size_for(s32 w, s32 h, s32 *out_w, s32 *out_h) {
  if (w > 1920 || h > 1080) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  *out_w = w;
  *out_h = h;
}

b32 bgshader_file_size_ok(u64 size) { return size > 0 && size <= BGSHADER_MAX_FILE_BYTES; }
