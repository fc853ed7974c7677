// image_fuzz: libFuzzer target for the image path of the preview card and the
// viewer: the declared-size checks and stb_image's decoders (PNG, JPEG, BMP,
// GIF, TGA) over bytes named by program output. Checks, trapping on a failure:
// a decode gives pixels within the size limits, every pixel byte readable, or
// a message and no pixels.
#include <stddef.h>
#include <stdint.h>
#include "ui/image_decode.h"
#include "tests/fuzz/fuzz_check.h"

// Declared sizes up to the product's limit decode correctly but take seconds
// under the sanitizers; the fuzzer decodes up to 4 megapixels and only reads
// the header of larger ones (the limit itself is checked by the native tests).
enum : u64 { FUZZ_PIXELS_MAX = 4u << 20 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  s32 w = 0, h = 0;
  if (image_declared_size(data, size, &w, &h) && (u64)w * (u64)h > FUZZ_PIXELS_MAX) return 0;
  ImageDecodeResult r;
  if (image_decode_memory(data, size, &r)) {
    fuzz_check(r.pixels && r.width > 0 && r.height > 0);
    fuzz_check(r.width <= (s32)IMAGE_SIDE_MAX && r.height <= (s32)IMAGE_SIDE_MAX);
    fuzz_check((u64)r.width * (u64)r.height <= IMAGE_PIXELS_MAX);
    u64 last = (u64)r.width * (u64)r.height * 4 - 1;
    volatile u8 sink = r.pixels[0] ^ r.pixels[last];
    (void)sink;
    fuzz_check(r.message[0] == 0);
  } else {
    fuzz_check(r.pixels == 0 && r.message[0] != 0);
  }
  image_result_free(&r);
  return 0;
}
