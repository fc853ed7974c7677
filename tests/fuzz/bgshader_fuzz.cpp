// bgshader_fuzz: libFuzzer target for the background-shader translator, which reads
// the user's shader files. Byte 0 bit 0 says the text is HLSL; the rest is the file.
// Beyond not crashing: a result unless memory ran out, the look-ahead reads the text
// a bounded number of times (translation stays linear), and a shader without its
// own entry point ends in the wrapper. Build and run with scripts/fuzz.sh.
#include "appearance/bgshader.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void fuzz_check(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "bgshader_fuzz: %s\n", what);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  b32 is_hlsl = data[0] & 1;
  const char *text = (const char *)data + 1;
  u64 length = size - 1;
  char *out = bgshader_translate(text, length, is_hlsl);
  fuzz_check(out != 0, "no result");
  fuzz_check(bgshader_translate_scanned <= 2 * length, "look-ahead read the text more than twice");
  b32 has_entry = 0, has_nul = 0;
  for (u64 i = 0; i < length; i += 1) {
    if (text[i] == 0) has_nul = 1;
    if (i + 7 <= length && memcmp(text + i, "ps_main", 7) == 0) has_entry = 1;
  }
  if (!has_entry && !has_nul) {
    const char *tail = "  return fragColor;\n}\n";
    u64 n = strlen(out), k = strlen(tail);
    fuzz_check(n >= k && memcmp(out + n - k, tail, k) == 0, "the wrapper is missing");
    fuzz_check(strncmp(out, "cbuffer ShaderToyConstants", 26) == 0, "the prelude is missing");
  }
  free(out);
  return 0;
}
