// A clipboard bitmap (DIB) as a PNG file image: RGBA rows in stored DEFLATE
// blocks. Every header field of the DIB is outside input and checked.
#include "terminal/surface.h"

// The table is filled on the first call: entry n is the byte n carried through eight shifts. After
// that, each input byte costs one lookup. The register starts as all ones and is inverted at the
// end, as the PNG chunk CRC requires.
u32 png_crc32(const u8 *bytes, u64 length) {
  static u32 table[256];
  static b32 ready;
  if (!ready) {
    for (u32 n = 0; n < 256; n += 1) {
      u32 c = n;
      for (u32 k = 0; k < 8; k += 1) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = 1;
  }
  u32 crc = 0xFFFFFFFFu;
  for (u64 i = 0; i < length; i += 1) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

static u32 png_read_u32(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
static void png_put_be32(u8 *p, u32 v) { p[0] = (u8)(v >> 24); p[1] = (u8)(v >> 16); p[2] = (u8)(v >> 8); p[3] = (u8)v; }

// A zero mask would give 32, too far to shift a u32, so png_channel returns before asking for it.
static u32 png_shift_of(u32 mask) {
  u32 s = 0;
  while (s < 32 && !(mask & (1u << s))) s += 1;
  return s;
}

// Scales a channel of any mask width to 0..255, rounding to nearest. With a 5-bit mask m is 31, so
// the value 16 becomes (16 * 255 + 15) / 31 = 132.
static u8 png_channel(u32 pixel, u32 mask) {
  if (!mask) return 0;
  u32 shift = png_shift_of(mask);
  u32 m = mask >> shift;
  u32 v = (pixel & mask) >> shift;
  if (m == 255) return (u8)v;
  return (u8)(((u64)v * 255 + m / 2) / m);
}

b32 png_encode_dib(Arena *arena, const u8 *dib, u64 size, String8 *out) {
  if (!arena || !dib || !out || size < 40) return 0;
  u32 header = png_read_u32(dib);
  s32 width = (s32)png_read_u32(dib + 4);
  s32 height = (s32)png_read_u32(dib + 8);
  u16 bits = (u16)(dib[14] | (dib[15] << 8));
  u32 compression = png_read_u32(dib + 16);
  u32 colors_used = png_read_u32(dib + 32);
  if (header < 40 || header > size) return 0;
  if (width < 1 || width > 32768 || height == 0 || height < -32768 || height > 32768) return 0;
  if (bits != 24 && bits != 32) return 0;
  if (!(compression == 0 || (compression == 3 && bits == 32))) return 0;
  u32 rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF, amask = bits == 32 ? 0xFF000000u : 0;
  // Summed in 64 bits, so a huge colour count cannot wrap round to a small offset and pass the
  // size test below.
  u64 pixels_at = (u64)header + (u64)colors_used * 4;
  if (compression == 3) {
    if (header == 40) {
      if (size < 52) return 0;
      rmask = png_read_u32(dib + 40);
      gmask = png_read_u32(dib + 44);
      bmask = png_read_u32(dib + 48);
      amask = 0;
      pixels_at += 12;          // the masks follow a 40-byte header
    } else {
      if (header < 52) return 0;
      rmask = png_read_u32(dib + 40);
      gmask = png_read_u32(dib + 44);
      bmask = png_read_u32(dib + 48);
      amask = header >= 56 ? png_read_u32(dib + 52) : 0;
    }
    if (!rmask || !gmask || !bmask) return 0;
  }
  u64 w = (u64)width, h = (u64)(height < 0 ? -(s64)height : height);
  // DIB rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, which gives a stride of
  // 12.
  u64 stride = ((w * bits + 31) / 32) * 4;
  // The offset is tested first, because size - pixels_at would wrap if it were larger than size.
  if (pixels_at > size || stride * h > size - pixels_at) return 0;
  const u8 *pixels = dib + pixels_at;

  // When every alpha value is zero, the channel is taken as unused and the image is written
  // opaque; otherwise it would be wholly transparent.
  b32 use_alpha = 0;
  if (amask) {
    for (u64 y = 0; y < h && !use_alpha; y += 1) {
      const u8 *row = pixels + y * stride;
      for (u64 x = 0; x < w; x += 1) if (png_read_u32(row + x * 4) & amask) { use_alpha = 1; break; }
    }
  }

  u64 raw_size = h * (w * 4 + 1);
  u64 blocks = (raw_size + 65534) / 65535;
  // Five header bytes for each block, plus two bytes of zlib header and four of Adler-32. A 2x2
  // image has 18 raw bytes in one block, so 29 here and 86 in total.
  u64 zlib_size = raw_size + 5 * blocks + 6;
  // A PNG chunk length may not exceed 2^31 - 1, and all the pixels go into one IDAT.
  if (zlib_size > 2147483647ull) return 0;
  u64 total = zlib_size + 57;
  u8 *png = push_array_no_zero(arena, u8, total + 1);
  static const u8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  memcpy(png, signature, 8);
  u8 *ihdr = png + 8;
  png_put_be32(ihdr, 13);
  memcpy(ihdr + 4, "IHDR", 4);
  png_put_be32(ihdr + 8, (u32)w);
  png_put_be32(ihdr + 12, (u32)h);
  ihdr[16] = 8; ihdr[17] = 6; ihdr[18] = 0; ihdr[19] = 0; ihdr[20] = 0;
  png_put_be32(ihdr + 21, png_crc32(ihdr + 4, 17));
  u8 *idat = ihdr + 25;
  png_put_be32(idat, (u32)zlib_size);
  memcpy(idat + 4, "IDAT", 4);
  u8 *z = idat + 8;
  z[0] = 0x78; z[1] = 0x01;
  u8 *block = z + 2;
  u64 in_block = 0, left = raw_size;
  u32 a = 1, b = 0;
  u8 *dst = 0;
  // Opens a new stored block whenever the current one is full: a final flag, then the length and
  // its complement, low byte first. The checksum covers only the raw bytes, not these headers.
  auto put = [&](u8 v) {
    if (in_block == 0) {
      u32 n = (u32)min_of(left, (u64)65535);
      block[0] = left <= 65535 ? 1 : 0;
      block[1] = (u8)n; block[2] = (u8)(n >> 8);
      block[3] = (u8)~n; block[4] = (u8)(~n >> 8);
      dst = block + 5;
      block = dst + n;
      in_block = n;
    }
    *dst++ = v;
    in_block -= 1;
    left -= 1;
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  };
  for (u64 y = 0; y < h; y += 1) {
    // A positive height means the rows are stored bottom up, while PNG wants the top row first.
    u64 src_row = height > 0 ? h - 1 - y : y;
    const u8 *row = pixels + src_row * stride;
    // Each PNG row starts with its filter type; 0 means unfiltered.
    put(0);
    for (u64 x = 0; x < w; x += 1) {
      u32 px = bits == 32 ? png_read_u32(row + x * 4) : (u32)row[x * 3] | ((u32)row[x * 3 + 1] << 8) | ((u32)row[x * 3 + 2] << 16);
      put(png_channel(px, rmask));
      put(png_channel(px, gmask));
      put(png_channel(px, bmask));
      put(use_alpha ? png_channel(px, amask) : 255);
    }
  }
  // After exactly raw_size bytes, block points just past the last block, where the Adler-32
  // belongs.
  png_put_be32(block, (b << 16) | a);
  png_put_be32(z + zlib_size, png_crc32(idat + 4, zlib_size + 4));
  u8 *iend = z + zlib_size + 4;
  png_put_be32(iend, 0);
  memcpy(iend + 4, "IEND", 4);
  png_put_be32(iend + 8, png_crc32(iend + 4, 4));
  *out = str8(png, total);
  return 1;
}
