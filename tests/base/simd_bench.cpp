// Prints the speed of every byte-comparison variant this processor runs, for
// short and long ranges. A benchmark, not a test: run it by hand.
#include <stdio.h>
#include "qor_core/base/base_inc.h"

// Times the case-insensitive compare and the equality routine of the variants the processor can
// run, over ranges of 8 to 4096 bytes. The two buffers hold the same letters in opposite case, and
// equality gets one pointer twice, so neither routine meets a difference that would let it stop
// early.
typedef int CompareFn(const void *, const void *, u64);
typedef b32 EqualFn(const void *, const void *, u64);

int main(void) {
  tctx_set(tctx_create());
  static u8 a[8192], b[8192];
  for (u32 i = 0; i < sizeof(a); i += 1) {
    a[i] = (u8)('a' + i % 26);
    b[i] = (u8)('A' + i % 26);
  }
  struct {
    const char *name;
    u32 needs;
    CompareFn *compare;
    EqualFn *equal;
  } variants[] = {
      {"sse2", 0, mem_compare_nocase_sse2, mem_equal_sse2},
      {"avx2", SimdLevel_Avx2, mem_compare_nocase_avx2, mem_equal_avx2},
      {"avx512", SimdLevel_Avx512, mem_compare_nocase_avx512, mem_equal_avx512},
  };
  u32 level = cpu_simd_level();
  printf("simd level %u\n", level);
  const u64 sizes[] = {8, 16, 31, 100, 4096};
  for (u64 n : sizes) {
    for (auto &v : variants) {
      if ((v.needs & level) != v.needs) continue;
      // Longer ranges get fewer rounds to keep the run time level: 8 bytes gives 4166666 calls,
      // 4096 bytes gives 24319.
      u64 iters = 100000000ull / (n + 16);
      int sink = 0;
      u64 t0 = os_now_us();
      for (u64 i = 0; i < iters; i += 1) {
        sink += v.compare(a, b, n);
        // The empty assembly claims to read and change the sum, so the optimizer cannot drop the
        // calls.
        __asm__ volatile("" : "+r"(sink));
      }
      u64 t1 = os_now_us();
      for (u64 i = 0; i < iters; i += 1) {
        sink += v.equal(a, a + 0, n);
        __asm__ volatile("" : "+r"(sink));
      }
      u64 t2 = os_now_us();
      // Microseconds times 1000 over the calls is nanoseconds per call; bytes per nanosecond then
      // equals GB/s.
      f64 compare_ns = (f64)(t1 - t0) * 1000.0 / (f64)iters, equal_ns = (f64)(t2 - t1) * 1000.0 / (f64)iters;
      printf("%5llu bytes %-7s nocase %8.2f ns %6.1f GB/s   equal %8.2f ns %6.1f GB/s\n", (unsigned long long)n,
             v.name, compare_ns, (f64)n / compare_ns, equal_ns, (f64)n / equal_ns);
    }
  }
  return 0;
}
