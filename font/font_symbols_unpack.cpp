/*
 * Turns the symbols resource into usable font bytes, passing plain content through and inflating
 * the packed form into a buffer of exactly the declared size. That size is little-endian (00 10 00
 * 00 is 4096) and is checked before memory is reserved.
 */
#include "font/font_symbols.h"
#include "font/font_inflate.h"

String8 font_symbols_unpack(String8 resource) {
  if (resource.size == 0) return str8_empty();
  if (resource.size < 8 || memcmp(resource.str, "VELF", 4) != 0) return resource;
  u32 size = (u32)resource.str[4] | ((u32)resource.str[5] << 8) | ((u32)resource.str[6] << 16) | ((u32)resource.str[7] << 24);
  if (size == 0 || size > FONT_SYMBOLS_MAX_SIZE) return str8_empty();
  Arena *arena = arena_alloc();
  u8 *font = push_array(arena, u8, size);
  u64 got = inflate_raw(font, size, resource.str + 8, resource.size - 8);
  if (got != size) return str8_empty();
  return str8(font, size);
}
