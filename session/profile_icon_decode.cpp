// Decoding of icon images: outside input (a profile may name any file), so the
// size is read first and large inputs and images are refused before decoding.
// Only the PNG, BMP and GIF readers of stb_image are built (its JPEG reader
// indexes past a table on damaged files).
#include "session/profile_icon.h"
#include <stdlib.h>
#include <string.h>

// stb_image sizes some buffers by what a file claims (a PNG data chunk of 2 GB
// in a 1 KB file); no buffer of a picture within the limits needs more than this.
enum : u64 { ICON_DECODE_MAX_ALLOC = 64ull * 1024 * 1024 };
static void *icon_stbi_malloc(size_t n) { return n > ICON_DECODE_MAX_ALLOC ? 0 : malloc(n); }
static void *icon_stbi_realloc(void *p, size_t n) { return n > ICON_DECODE_MAX_ALLOC ? 0 : realloc(p, n); }

#define STBI_MALLOC(n) icon_stbi_malloc(n)
#define STBI_REALLOC(p, n) icon_stbi_realloc(p, n)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 1024
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include "stb/stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == ICON_FILE_MAX_SIDE, "stb_image refuses what the icon checks refuse");

b32 icon_decode_rgba(Arena *arena, String8 bytes, u32 *width, u32 *height, u8 **rgba) {
  *width = *height = 0;
  *rgba = 0;
  if (!bytes.size || bytes.size > ICON_FILE_MAX_BYTES) return 0;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.str, (int)bytes.size, &w, &h, &channels)) return 0;
  if (w <= 0 || h <= 0 || w > (int)ICON_FILE_MAX_SIDE || h > (int)ICON_FILE_MAX_SIDE) return 0;
  int dw = 0, dh = 0;
  u8 *pixels = stbi_load_from_memory(bytes.str, (int)bytes.size, &dw, &dh, &channels, 4);
  if (!pixels) return 0;
  b32 ok = dw > 0 && dh > 0 && dw <= (int)ICON_FILE_MAX_SIDE && dh <= (int)ICON_FILE_MAX_SIDE;
  if (ok) {
    u64 n = (u64)dw * (u64)dh * 4;
    *rgba = push_array_no_zero(arena, u8, n);
    memcpy(*rgba, pixels, n);
    *width = (u32)dw;
    *height = (u32)dh;
  }
  stbi_image_free(pixels);
  return ok;
}
