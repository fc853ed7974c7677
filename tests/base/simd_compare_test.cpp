// Every vector variant of mem_equal / mem_compare_nocase that this processor
// runs must agree with a plain byte loop, and none may read past the ranges'
// pages. Variants the processor lacks are skipped.
#include <gtest/gtest.h>
#include <random>
#include "qor_core/base/base_inc.h"

namespace {

typedef b32 EqualFn(const void *, const void *, u64);
typedef int CompareFn(const void *, const void *, u64);

struct Variant {
  const char *name;
  u32 needs;            // SimdLevel bits
  EqualFn *equal;       // null when the level has no equality routine of its own
  CompareFn *compare;
};

const Variant variants[] = {
    {"sse2", 0, mem_equal_sse2, mem_compare_nocase_sse2},
    {"avx2", SimdLevel_Avx2, mem_equal_avx2, mem_compare_nocase_avx2},
    {"avx512", SimdLevel_Avx512, mem_equal_avx512, mem_compare_nocase_avx512},
    {"dispatch", 0, mem_equal, mem_compare_nocase},
};

u8 fold(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

int reference_compare(const u8 *a, const u8 *b, u64 n) {
  for (u64 i = 0; i < n; i += 1) {
    if (fold(a[i]) != fold(b[i])) return (int)fold(a[i]) - (int)fold(b[i]);
  }
  return 0;
}

int sign(int v) { return (v > 0) - (v < 0); }

class SimdCompare : public testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    u32 level = cpu_simd_level();
    if ((GetParam().needs & level) != GetParam().needs) GTEST_SKIP() << "processor lacks " << GetParam().name;
  }
};

TEST_P(SimdCompare, AgreesWithByteLoop) {
  const Variant &v = GetParam();
  std::mt19937 rng(1234);
  // Letters of both cases, their neighbours and high bytes, so folding matters.
  const u8 alphabet[] = {'a', 'A', 'z', 'Z', '@', '[', '`', '{', '0', 0xC1, 0xE1, 0x80, 0xFF, ' '};
  std::vector<u8> a(700), b(700);
  for (u32 round = 0; round < 3000; round += 1) {
    u64 n = rng() % 300;
    u64 off_a = rng() % 64, off_b = rng() % 64;
    for (u64 i = 0; i < n; i += 1) {
      a[off_a + i] = alphabet[rng() % sizeof(alphabet)];
      u32 r = rng() % 8;
      u8 c = a[off_a + i];
      b[off_b + i] = r == 0 ? alphabet[rng() % sizeof(alphabet)] : (r < 4 && c >= 'a' && c <= 'z') ? (u8)(c - 32) : c;
    }
    // Often make them equal up to case, with at most one late difference.
    if (round % 3 == 0) {
      for (u64 i = 0; i < n; i += 1) b[off_b + i] = (i % 2) && a[off_a + i] >= 'a' && a[off_a + i] <= 'z' ? (u8)(a[off_a + i] - 32) : a[off_a + i];
      if (n && round % 2) b[off_b + n - 1 - (rng() % n)] ^= 0x01;
    }
    const u8 *pa = a.data() + off_a, *pb = b.data() + off_b;
    int expected = reference_compare(pa, pb, n);
    ASSERT_EQ(sign(v.compare(pa, pb, n)), sign(expected)) << v.name << " n=" << n << " round " << round;
    b32 equal = memcmp(pa, pb, n) == 0;
    if (v.equal) { ASSERT_EQ(v.equal(pa, pb, n), equal) << v.name << " n=" << n << " round " << round; }
  }
}

TEST_P(SimdCompare, CaseFoldingEdges) {
  const Variant &v = GetParam();
  struct Case {
    const char *a, *b;
    int expected_sign;
  } cases[] = {
      {"Z", "z", 0},
      {"[", "{", -1},
      {"@", "`", -1},
      {"\xC0", "\xE0", -1},   // bytes of 128 and above never fold
      {"Hello, World! 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "hello, world! 0123456789 abcdefghijklmnopqrstuvwxyz", 0},
      {"Hello, World! 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "hello, world! 0123456789 abcdefghijklmnopqrstuvwxy[", 1},
  };
  for (const Case &c : cases) {
    u64 n = strlen(c.a);
    EXPECT_EQ(sign(v.compare(c.a, c.b, n)), c.expected_sign) << v.name << ": " << c.a;
  }
  EXPECT_EQ(v.compare("x", "y", 0), 0);
  if (v.equal) { EXPECT_TRUE(v.equal("x", "y", 0)); }
}

// Ranges that end at the last byte of a committed page followed by an
// inaccessible page: any read past them faults.
TEST_P(SimdCompare, ShortRangesAtPageEndDoNotReadNextPage) {
  const Variant &v = GetParam();
  u64 page = os_page_size();
  u8 *base = (u8 *)os_reserve(page * 4);
  ASSERT_TRUE(base);
  ASSERT_TRUE(os_commit_pages(base, page));
  ASSERT_TRUE(os_commit_pages(base + 2 * page, page));
  u8 *end_a = base + page, *end_b = base + 3 * page;
  for (u64 n = 0; n <= 130; n += 1) {
    u8 *a = end_a - n, *b = end_b - n;
    for (u64 i = 0; i < n; i += 1) {
      a[i] = (u8)('a' + i % 26);
      b[i] = (u8)('A' + i % 26);
    }
    EXPECT_EQ(v.compare(a, b, n), 0) << v.name << " n=" << n;
    if (v.equal) { EXPECT_EQ(v.equal(a, b, n), n == 0) << v.name << " n=" << n; }
    if (n) {
      b[n - 1] = '#';
      EXPECT_NE(v.compare(a, b, n), 0) << v.name << " n=" << n;
    }
    // Ranges that start at a page's first byte, with nothing readable before them.
    EXPECT_EQ(v.compare(base + 2 * page, base + 2 * page, n), 0);
  }
  os_release(base, page * 4);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, SimdCompare, testing::ValuesIn(variants),
                         [](const testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

TEST(SimdLevel, ProbedOnceAndStable) {
  u32 a = cpu_simd_level();
  EXPECT_EQ(a & SimdLevel_Probed, 0u);
  EXPECT_EQ(cpu_simd_level(), a);
}

}  // namespace
