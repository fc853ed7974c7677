// Font tags and the small arithmetic of runs, shared by every platform.
#include "qor_core/font_cache/font_cache.h"
#include <math.h>
#define XXH_INLINE_ALL
#include "xxhash.h"

FontTag fc_tag_from_path_bytes(String8 path) {
  XXH128_hash_t h = XXH3_128bits(path.str, path.size);
  return FontTag{h.low64, h.high64 | (1ull << 63)};
}

FontTag fc_tag_from_memory_key(String8 *key) {
  u64 pointer = (u64)(uintptr_t)key;
  XXH128_hash_t h = XXH3_128bits(&pointer, sizeof(pointer));
  return FontTag{h.low64, h.high64 & ~(1ull << 63)};
}

f32 fc_tab_advance(f32 x, f32 tab_width) {
  f32 t = floorf(tab_width);
  if (t < 1.0f) t = 1.0f;
  return t - fmodf(floorf(x), t);
}
