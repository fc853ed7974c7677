// icon_fuzz: libFuzzer target for the decoding of icon images (a profile may
// name any file as its icon).
//
// Input: the file's bytes. Checks, trapping on a failure: a decoded image is 1
// to 1024 pixels on each side and its RGBA rows are whole (every byte is read);
// a refused input leaves no pixels.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "session/profile_icon.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Arena *arena = fuzz_arena();
  ArenaScope scope = arena_scope_begin(arena);
  u32 w = 0, h = 0;
  u8 *rgba = 0;
  if (icon_decode_rgba(arena, str8((u8 *)data, size), &w, &h, &rgba)) {
    fuzz_check(rgba && w >= 1 && h >= 1 && w <= ICON_FILE_MAX_SIDE && h <= ICON_FILE_MAX_SIDE);
    u32 sum = 0;
    for (u64 i = 0; i < (u64)w * h * 4; i += 1) sum += rgba[i];
    fuzz_check(sum != 0xFFFFFFFFu || w > 0);
  } else {
    fuzz_check(!rgba && w == 0 && h == 0);
  }
  arena_scope_end(scope);
  return 0;
}
