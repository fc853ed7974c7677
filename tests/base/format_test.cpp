// The formatting engine: conversions, rounding, %S, truncation and chunking.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "qor_core/base/base_inc.h"

namespace {

// Checks the formatting engine through its bounded, unbounded and callback entry points. Most
// conversions go through fmt, which formats into a stack buffer and returns a string that ends at
// the first zero byte, so output with an embedded zero is checked through fmt_snprintf instead.
// The later tests measure return values, truncation and writes near the 512-byte chunk size. The
// callback tests gather chunks in a Collected, whose own buffer the engine fills again after each
// call.
std::string fmt(const char *f, ...) {
  va_list args;
  va_start(args, f);
  char buf[4096];
  fmt_vsnprintf(buf, sizeof(buf), f, args);
  va_end(args);
  return buf;
}

// The arguments travel through C varargs, so each one must have the exact type its conversion
// reads; that is why some calls carry casts.
#define EXPECT_FMT(expected, ...) EXPECT_EQ(fmt(__VA_ARGS__), std::string(expected)) << #__VA_ARGS__

TEST(Format, Integers) {
  EXPECT_FMT("-5 42 3000000000 abcdef ABCDEF 10", "%d %i %u %x %X %o", -5, 42, 3000000000u, 0xabcdef, 0xabcdef, 8);
  EXPECT_FMT("   42|42   |00042|+42| 42", "%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
  // Precision sets the least number of digits and switches zero padding off: 7 under "%08.3d"
  // becomes 007 padded with spaces.
  EXPECT_FMT("007|     007|007     |     007", "%.3d|%8.3d|%-8.3d|%08.3d", 7, 7, 7, 7);
  // Zero with precision 0 prints no digits at all, which leaves only the bar.
  EXPECT_FMT("0xff 010 0XFF 0 |", "%#x %#o %#X %#o %.0d|", 255, 8, 255, 0, 0);
  // INT64_MIN has no positive counterpart in 64 bits, so its digits can't come from a plain signed
  // negation.
  EXPECT_FMT("-9223372036854775808 18446744073709551615", "%lld %llu", (long long)INT64_MIN, (unsigned long long)UINT64_MAX);
  // The hh length narrows the argument to a signed char: 300 - 256 = 44.
  EXPECT_FMT("44 4464 -3 77 -1", "%hhd %hd %ld %zu %jd", 300, 70000 + 4464 - 70000 + 65536 * 0, -3L, (size_t)77, (intmax_t)-1);
  EXPECT_FMT("4294967296 -2 12", "%I64u %I32d %I64x", (u64)1 << 32, (s32)-2, (u64)0x12);
  // A negative width argument means left alignment, so -6 gives "-1" and four spaces; together
  // with the minus flag it does not flip back.
  EXPECT_FMT("    -1|-1    |  0x10|", "%*d|%-*d|%#*x|", 6, -1, -6, -1, 6, 16);
}

TEST(Format, StringsAndCharacters) {
  EXPECT_FMT("hi|        hi|hi        |he|x|    y|%", "%s|%10s|%-10s|%.2s|%c|%5c|%%", "hi", "hi", "hi", "hello", 'x', 'y');
  EXPECT_FMT("null", "%s", (const char *)0);
  // Precision cuts first and width pads afterwards: "abc" becomes "ab", then three spaces go in
  // front.
  EXPECT_FMT("   ab", "%*.*s", 5, 2, "abc");
  EXPECT_FMT("q", "%q");   // unknown conversions print as themselves
  EXPECT_FMT("n", "%n");   // never a write through an argument
}

TEST(Format, String8Pointer) {
  String8 with_nul = {(u8 *)"a\0b", 3};
  char buf[64];
  // The conversion takes a pointer to the String8 and goes by its size, so the zero byte counts:
  // two brackets and three bytes make 5.
  int n = fmt_snprintf(buf, sizeof(buf), "[%S]", &with_nul);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::string(buf, 5), std::string("[a\0b]", 5));
  String8 ab = str8_lit("ab");
  EXPECT_FMT("   ab|ab   |ab", "%5S|%-5S|%.1S", &ab, &ab, &ab);   // precision does not apply
  String8 unterminated = {(u8 *)"abcdef", 3};
  EXPECT_FMT("<abc>", "<%S>", &unterminated);
}

TEST(Format, FloatsFixedAndRounding) {
  EXPECT_FMT("0.3 -0.3", "%.1f %.1f", 0.25, -0.25);   // an exact half rounds away from zero
  EXPECT_FMT("0.000000 1.000000 -2.500000 3.141593", "%f %f %f %f", 0.0, 1.0, -2.5, 3.14159265358979);
  // 2.5 gives 3, where rounding halves to even would give 2. 1.005 gives 1.00 because the nearest
  // double lies slightly below the written value.
  EXPECT_FMT("3 0.1 1.00 0.3333333333", "%.0f %.1f %.2f %.10f", 2.5, 0.05, 1.005, 1.0 / 3);
  // Rounding can carry through a run of nines and lengthen the whole part: 9.96 at one decimal
  // becomes 10.0.
  EXPECT_FMT("0.001 100.00 10.0", "%.3f %.2f %.1f", 0.0005, 99.995, 9.96);
  EXPECT_FMT("     3.142|3.142     |-00003.142|+1.00| 1.00", "%10.3f|%-10.3f|%010.3f|%+.2f|% .2f", 3.14159, 3.14159,
             -3.14159, 1.0, 1.0);
  EXPECT_FMT("1.", "%#.0f", 1.0);
  // The sign must come from the sign bit, since -0.0 < 0 is false.
  EXPECT_FMT("-0.000000", "%f", -0.0);
  // 19 significant digits, the rest print as 0.
  EXPECT_FMT("0.10000000000000000550", "%.20f", 0.1);
  EXPECT_FMT("123456789012345677800000000000.000000", "%f", 123456789012345678901234567890.0);
  EXPECT_FMT("0.000", "%.3f", 5e-324);
}

TEST(Format, FloatsExponentAndGeneral) {
  EXPECT_FMT("1.234568e+04 1.230000E-04 5e+10 1.000e-300 0.000000e+00", "%e %E %.0e %.3e %e", 12345.678, 0.000123, 5e10,
             1e-300, 0.0);
  // The general form turns to an exponent when it is below -4 or reaches the precision, 6 by
  // default: 100000 has exponent 5 and stays fixed, 1000000 has 6 and does not.
  EXPECT_FMT("100000 1e+06 0.0001 1e-05 123.456 0 1e+100", "%g %g %g %g %g %g %g", 100000.0, 1000000.0, 0.0001,
             0.00001, 123.456, 0.0, 1e100);
  EXPECT_FMT("1E-10 3.14 1.00000 0.6666666667 1e+15", "%G %.3g %#g %.10g %g", 1e-10, 3.14159, 1.0, 2.0 / 3, 1e15);
  EXPECT_FMT("1.797693e+308", "%e", 1.7976931348623157e308);
  // The form is chosen after rounding: 999999.5 at five digits rounds up to 1e+06.
  EXPECT_FMT("9.9999e+05 1e+06", "%.5g %.5g", 999990.0, 999999.5);
}

TEST(Format, FloatsSpecialAndHex) {
  EXPECT_FMT("Inf -Inf NaN", "%f %f %f", (double)INFINITY, (double)-INFINITY, (double)NAN);
  EXPECT_FMT("  Inf|Inf  ", "%5f|%-5e", (double)INFINITY, (double)INFINITY);
  // Rounding 1.999999 to two hex digits carries into the leading digit, giving 0x2.00p+0 with the
  // exponent left alone.
  EXPECT_FMT("0x1p+0 0x1.999999999999ap-4 0X1.FFP+7 0x2.00p+0 0x0p+0 -0x1.8p+1", "%a %a %A %.2a %a %a", 1.0, 0.1,
             255.5, 1.999999, 0.0, -3.0);
}

TEST(Format, BoundedFrontEnd) {
  char buf[4] = {'#', '#', '#', '#'};
  // The return value is the full length, 6, though only three characters and the terminator fit; a
  // result not below the size tells the caller that text was cut.
  EXPECT_EQ(fmt_snprintf(buf, 4, "abcdef"), 6);
  EXPECT_STREQ(buf, "abc");

  EXPECT_EQ(fmt_snprintf(0, 0, "abc%d", 12345), 8);   // measure only
  char untouched[2] = {'x', 'y'};
  EXPECT_EQ(fmt_snprintf(untouched, 0, "abc"), 3);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(fmt_snprintf(untouched, 1, "abc"), 3);
  EXPECT_EQ(untouched[0], 0);
}

// Output of chunk-crossing lengths arrives complete and in order, and nothing is
// written past the destination, whatever its size.
TEST(Format, ChunkBoundaries) {
  for (int length : {511, 512, 513, 1030, 2000}) {
    std::string text(length, ' ');
    // 512 is not a multiple of 26, so a lost, repeated or swapped chunk shifts the letters and
    // shows up in the comparison.
    for (int i = 0; i < length; i += 1) text[i] = (char)('a' + i % 26);
    for (int size : {4, 511, 512, 513, 600, 1025, 1031, 3000}) {
      // Sixteen guard bytes follow the size passed in, and the first of them is checked below.
      std::vector<char> buf(size + 16, '#');
      int n = fmt_snprintf(buf.data(), size, "%s", text.c_str());
      EXPECT_EQ(n, length);
      // One byte of the destination is kept for the terminator: 513 characters into 512 bytes keep
      // 511.
      int kept = std::min(length, size - 1);
      EXPECT_EQ(std::string(buf.data(), kept), text.substr(0, kept)) << length << "/" << size;
      EXPECT_EQ(buf[kept], 0);
      EXPECT_EQ(buf[size], '#') << "wrote past the destination: " << length << "/" << size;
    }
    // The same text split between literal and conversions.
    std::string lit = text.substr(0, length / 2);
    std::string tail = text.substr(length / 2);
    std::vector<char> buf(length + 1);
    // The first half serves as format text, which works because it holds only letters and no
    // percent sign.
    std::string f = lit + "%s";
    EXPECT_EQ(fmt_snprintf(buf.data(), length + 1, f.c_str(), tail.c_str()), length);
    EXPECT_EQ(std::string(buf.data()), text);
  }
}

struct Collected {
  std::string text;
  std::vector<int> chunk_sizes;
  char chunk[FMT_CHUNK_SIZE];
  int stop_after;
};

// The returned pointer is where the engine writes the next chunk, and null stops it. Handing back
// the same buffer works because the text has already been copied out.
char *collect(const char *buf, void *user, int len) {
  Collected *c = (Collected *)user;
  c->text.append(buf, len);
  c->chunk_sizes.push_back(len);
  if (c->stop_after && (int)c->chunk_sizes.size() >= c->stop_after) return 0;
  return c->chunk;
}

int run_cb(Collected *c, const char *f, ...) {
  va_list args;
  va_start(args, f);
  int n = fmt_sprintf_cb(collect, c, c->chunk, f, args);
  va_end(args);
  return n;
}

TEST(Format, CallbackChunksAreAtMost512) {
  Collected c = {};
  std::string big(1300, 'z');
  // 1300 + 1 + 1 + 1 + 1300 = 2603.
  EXPECT_EQ(run_cb(&c, "%s-%d-%s", big.c_str(), 7, big.c_str()), 2603);
  EXPECT_EQ(c.text, big + "-7-" + big);
  for (int s : c.chunk_sizes) EXPECT_LE(s, 512);

  Collected stop = {};
  stop.stop_after = 1;
  int n = run_cb(&stop, "%s", big.c_str());
  EXPECT_EQ(n, 512);   // the length produced up to the stop
  EXPECT_EQ(stop.text.size(), 512u);
}

TEST(Format, UnboundedWritesAndTerminates) {
  char buf[64];
  // The fill leaves no zero byte in the buffer, so the string check passes only if the engine
  // writes the terminator itself.
  memset(buf, '#', sizeof(buf));
  EXPECT_EQ(fmt_sprintf(buf, "%s=%05.1f", "x", 2.25), 7);
  EXPECT_STREQ(buf, "x=002.3");
}

}  // namespace
