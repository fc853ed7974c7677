// The native build has no imaging component for icon files.
#include <stdio.h>
#include "ui/image_decode.h"

b32 image_decode_ico(const u8 *data, u64 size, ImageDecodeResult *out) {
  memset(out, 0, sizeof(*out));
  snprintf(out->message, sizeof(out->message), "Not a valid image: %s", "icon files need Windows imaging");
  return 0;
}
