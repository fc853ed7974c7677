// What the fuzz targets share: a check that traps, which libFuzzer reports as a
// crash with the input that caused it, and the fuzzing thread's arena.
#pragma once
#include "qor_core/base/base_inc.h"

inline void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

// The arena of the fuzzing thread, made with its thread context at the first input.
inline Arena *fuzz_arena(void) {
  static Arena *arena = 0;
  if (!arena) {
    tctx_set(tctx_create());
    arena = arena_alloc();
  }
  return arena;
}
