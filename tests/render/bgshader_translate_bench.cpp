// Benchmark of the background-shader translator on shader files at the size limit
// (512 KB) made of one piece repeated: constructors and calls that never close, a
// comma at the top level, precision statements without their ';', and a small
// real shader repeated. Prints the wall and CPU time and the output size of each.
// Argument: [bytes] (default the file limit).
#include "appearance/bgshader.h"
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  u64 bytes = argc > 1 ? (u64)atoll(argv[1]) : (u64)BGSHADER_MAX_FILE_BYTES;
  struct Case { const char *name, *piece; };
  const Case cases[] = {
    {"vec3(", "vec3("},
    {"atan(", "atan("},
    {"ivec2(", "ivec2("},
    {"vec3(a,", "vec3(a,"},
    {"precision ", "precision "},
    {"vec3(0.5) closed", "c = vec3(0.5) + atan(p.y, p.x);\n"},
  };
  char *text = (char *)malloc(bytes + 1);
  if (!text) return 1;
  for (const Case &c : cases) {
    u64 n = strlen(c.piece);
    u64 filled = 0;
    while (filled + n <= bytes) {
      memcpy(text + filled, c.piece, n);
      filled += n;
    }
    text[filled] = 0;
    u64 t0 = os_now_us();
    clock_t cpu0 = clock();
    char *hlsl = bgshader_translate(text, filled, 0);
    f64 cpu_ms = (f64)(clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    u64 us = os_now_us() - t0;
    printf("bgshader_translate_bench: %-18s %7llu bytes in: %9.3f ms (%9.3f ms CPU), %8llu bytes out\n", c.name,
           (unsigned long long)filled, (f64)us / 1000.0, cpu_ms, (unsigned long long)(hlsl ? strlen(hlsl) : 0));
    free(hlsl);
  }
  free(text);
  return 0;
}
