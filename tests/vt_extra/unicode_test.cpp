// Unicode widths and grapheme cluster boundaries of the VT library (vt_unicode.h).
#include <gtest/gtest.h>

#include <vector>

#include "unicode/vt_unicode.h"

namespace {

struct WidthCase {
  const char *name;
  uint32_t cp;
  int width;
};

const WidthCase kWidthCases[] = {
    {"NUL", 0x00, 0},
    {"BEL", 0x07, 0},
    {"ESC", 0x1B, 0},
    {"DEL", 0x7F, 0},
    {"C1 CSI", 0x9B, 0},
    {"space", 0x20, 1},
    {"A", 0x41, 1},
    {"tilde", 0x7E, 1},
    {"NBSP", 0xA0, 1},
    {"soft hyphen", 0xAD, 1},
    {"e acute", 0xE9, 1},
    {"box drawing", 0x2500, 1},
    {"ambiguous greek alpha", 0x3B1, 1},
    {"cyrillic", 0x416, 1},
    {"combining acute", 0x301, 0},
    {"combining enclosing circle", 0x20DD, 0},
    {"devanagari sign virama", 0x94D, 0},
    {"hebrew point", 0x5B4, 0},
    {"ZWSP", 0x200B, 0},
    {"ZWNJ", 0x200C, 0},
    {"ZWJ", 0x200D, 0},
    {"word joiner", 0x2060, 0},
    {"BOM", 0xFEFF, 0},
    {"VS1", 0xFE00, 0},
    {"VS15", 0xFE0E, 0},
    {"VS16", 0xFE0F, 0},
    {"VS17", 0xE0100, 0},
    {"tag a", 0xE0061, 0},
    {"CJK ideograph", 0x4E2D, 2},
    {"CJK ext A", 0x3400, 2},
    {"CJK ext B", 0x20000, 2},
    {"CJK unassigned plane 3", 0x3FFF0, 2},
    {"hiragana", 0x3042, 2},
    {"katakana", 0x30AB, 2},
    {"ideographic space", 0x3000, 2},
    {"fullwidth A", 0xFF21, 2},
    {"halfwidth katakana", 0xFF76, 1},
    {"hangul syllable GA", 0xAC00, 2},
    {"hangul syllable last", 0xD7A3, 2},
    {"hangul L jamo", 0x1100, 2},
    {"hangul V jamo", 0x1161, 0},
    {"hangul T jamo", 0x11A8, 0},
    {"hangul V ext", 0xD7B0, 0},
    {"grinning face", 0x1F600, 2},
    {"thumbs up", 0x1F44D, 2},
    {"rocket", 0x1F680, 2},
    {"watch (emoji presentation)", 0x231A, 2},
    {"skin tone standalone", 0x1F3FB, 2},
    {"skin tone dark standalone", 0x1F3FF, 2},
    {"regional indicator A", 0x1F1E6, 2},
    {"heart (text presentation)", 0x2764, 1},
    {"smiling face (text presentation)", 0x263A, 1},
    {"copyright", 0xA9, 1},
    {"private use", 0xE000, 1},
    {"replacement char", 0xFFFD, 1},
    {"beyond unicode", 0x110000, 1},
};

TEST(UnicodeWidth, Table) {
  for (const WidthCase &c : kWidthCases) {
    EXPECT_EQ(vtu_width(c.cp), c.width) << c.name << " U+" << std::hex << c.cp;
  }
}

TEST(UnicodeWidth, AsciiPrintableAllNarrow) {
  for (uint32_t cp = 0x20; cp < 0x7F; cp++) EXPECT_EQ(vtu_width(cp), 1) << cp;
}

struct Vs16Case {
  const char *name;
  uint32_t cp;
  bool widens;
};

const Vs16Case kVs16Cases[] = {
    {"heart", 0x2764, true},
    {"smiling face", 0x263A, true},
    {"number sign", 0x23, true},
    {"digit one", 0x31, true},
    {"copyright", 0xA9, true},
    {"letter A", 0x41, false},
    {"grinning face already wide", 0x1F600, false},
    {"watch already wide", 0x231A, false},
    {"CJK", 0x4E2D, false},
    {"combining mark", 0x301, false},
};

TEST(UnicodeVs16, Table) {
  for (const Vs16Case &c : kVs16Cases) {
    EXPECT_EQ(vtu_is_emoji_vs16_widening(c.cp), c.widens) << c.name;
  }
}

// Splits a code point sequence into clusters the way the core does: a fresh state at
// the start, one call per adjacent pair.
std::vector<size_t> ClusterSizes(const std::vector<uint32_t> &cps) {
  std::vector<size_t> sizes;
  if (cps.empty()) return sizes;
  VtuGraphemeState st = {0, 0};
  size_t n = 1;
  for (size_t i = 1; i < cps.size(); i++) {
    if (vtu_grapheme_break(&st, cps[i - 1], cps[i])) {
      sizes.push_back(n);
      n = 1;
    } else {
      n++;
    }
  }
  sizes.push_back(n);
  return sizes;
}

struct ClusterCase {
  const char *name;
  std::vector<uint32_t> cps;
  std::vector<size_t> sizes;
};

const ClusterCase kClusterCases[] = {
    {"ascii", {0x61, 0x62, 0x63}, {1, 1, 1}},
    {"CR LF", {0x0D, 0x0A}, {2}},
    {"LF CR", {0x0A, 0x0D}, {1, 1}},
    {"e + acute", {0x65, 0x301}, {2}},
    {"e + two marks", {0x65, 0x301, 0x323, 0x78}, {3, 1}},
    {"control then mark", {0x07, 0x301}, {1, 1}},
    {"hangul L V T", {0x1100, 0x1161, 0x11A8}, {3}},
    {"hangul LV T", {0xAC00, 0x11A8}, {2}},
    {"hangul LVT LVT", {0xAC01, 0xAC01}, {1, 1}},
    {"hangul L L LV", {0x1100, 0x1100, 0xAC00}, {3}},
    {"heart + VS16", {0x2764, 0xFE0F}, {2}},
    {"thumbs up + skin tone", {0x1F44D, 0x1F3FD}, {2}},
    // Deviation from UAX #29 (which joins them) as terminals do: a skin tone after a
    // non-emoji is a wide swatch of its own.
    {"skin tone after letter", {0x61, 0x1F3FD}, {1, 1}},
    {"skin tone after space", {0x20, 0x1F3FB, 0x62}, {1, 1, 1}},
    {"two skin tones", {0x1F3FB, 0x1F3FC}, {1, 1}},
    {"skin tone after emoji and mark", {0x1F476, 0x308, 0x1F3FF}, {3}},
    {"family ZWJ", {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466}, {7}},
    {"woman technologist with tone",
     {0x1F469, 0x1F3FD, 0x200D, 0x1F4BB, 0x61},
     {4, 1}},
    {"rainbow flag", {0x1F3F3, 0xFE0F, 0x200D, 0x1F308}, {4}},
    {"letter ZWJ emoji breaks", {0x61, 0x200D, 0x1F600}, {2, 1}},
    {"flag DE", {0x1F1E9, 0x1F1EA}, {2}},
    {"two flags", {0x1F1E9, 0x1F1EA, 0x1F1FA, 0x1F1F8}, {2, 2}},
    {"three RIs", {0x1F1E6, 0x1F1E7, 0x1F1E8}, {2, 1}},
    {"RI after letter", {0x61, 0x1F1E6, 0x1F1E7, 0x1F1E8, 0x1F1E9}, {1, 2, 2}},
    {"devanagari spacing mark", {0x915, 0x93F}, {2}},
    {"prepend", {0x600, 0x661}, {2}},
    {"keycap one", {0x31, 0xFE0F, 0x20E3}, {3}},
    {"tag flag scotland",
     {0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F},
     {7}},
};

TEST(UnicodeGrapheme, Table) {
  for (const ClusterCase &c : kClusterCases) {
    EXPECT_EQ(ClusterSizes(c.cps), c.sizes) << c.name;
  }
}

// A fresh state in the middle of text (the core starts one at each new cell) must
// still pair regional indicators from the code point given as prev_cp.
TEST(UnicodeGrapheme, FreshStateStartsFromPrev) {
  VtuGraphemeState st = {0, 0};
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x1F1E9, 0x1F1EA));
  EXPECT_TRUE(vtu_grapheme_break(&st, 0x1F1EA, 0x1F1FA));
  st = {0, 0};
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x200D, 0x301)); // ZWJ then Extend: GB9
  st = {0, 0};
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x1F600, 0x200D));
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x200D, 0x1F600));
}

struct BreakTestCase {
  int count;
  uint32_t cps[16];
  int breaks[16];
};

const BreakTestCase kBreakTests[] = {
#include "unicode_grapheme_break_cases.inc"
};

// Every case of the Unicode 15.0 conformance file GraphemeBreakTest.txt.
TEST(UnicodeGrapheme, ConformanceFile) {
  int failures = 0, deviations = 0;
  for (size_t t = 0; t < sizeof(kBreakTests) / sizeof(kBreakTests[0]); t++) {
    const BreakTestCase &c = kBreakTests[t];
    VtuGraphemeState st = {0, 0};
    for (int i = 1; i < c.count; i++) {
      bool brk = vtu_grapheme_break(&st, c.cps[i - 1], c.cps[i]);
      bool expected = c.breaks[i - 1] != 0;
      // The one documented deviation: a skin tone after a non-emoji starts a cluster.
      bool modifier = c.cps[i] >= 0x1F3FB && c.cps[i] <= 0x1F3FF;
      if (modifier && brk && !expected && c.cps[i - 1] < 0x80) {
        deviations++;
        continue;
      }
      if (brk != expected) {
        if (failures++ < 20) ADD_FAILURE() << "case " << t << " position " << i;
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(deviations, 2); // "a" + U+1F3FF in two cases
  EXPECT_GT(sizeof(kBreakTests) / sizeof(kBreakTests[0]), 500u);
}

} // namespace

namespace {

// The ASCII fast path leaves the same state as the general rules: a regional indicator or an
// emoji after ASCII starts fresh.
TEST(UnicodeGrapheme, AsciiThenSequences) {
  VtuGraphemeState st = {0, 0};
  EXPECT_TRUE(vtu_grapheme_break(&st, 'a', 'b'));
  EXPECT_TRUE(vtu_grapheme_break(&st, 'b', 0x1F1E9));
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x1F1E9, 0x1F1EA));
  EXPECT_TRUE(vtu_grapheme_break(&st, 0x1F1EA, 'c'));
  EXPECT_TRUE(vtu_grapheme_break(&st, 'c', 0x1F469));
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x1F469, 0x200D));
  EXPECT_FALSE(vtu_grapheme_break(&st, 0x200D, 0x1F4BB));
  EXPECT_TRUE(vtu_grapheme_break(&st, 0x1F4BB, 'x'));
  EXPECT_FALSE(vtu_grapheme_break(&st, 'x', 0x200D));
  EXPECT_TRUE(vtu_grapheme_break(&st, 0x200D, 0x1F4BB)); // no pictograph before the ZWJ
}

} // namespace

// The print loop's lookup, with its shortcuts for whole blocks, agrees with the tables for every
// code point (and treats code points past U+10FFFF as narrow, class Other).
TEST(UnicodeProps, FastLookupMatchesTables) {
  for (uint32_t cp = 0; cp < 0x110000u; cp++) {
    uint32_t table = vtu_stage2[((uint32_t)vtu_stage1[cp >> VTU_TABLE_SHIFT] << VTU_TABLE_SHIFT) |
                                (cp & ((1u << VTU_TABLE_SHIFT) - 1u))];
    ASSERT_EQ(vtu_props_fast(cp), table) << std::hex << cp;
  }
  EXPECT_EQ(vtu_props_fast(0x110000u), 1u);
  EXPECT_EQ(vtu_props_fast(0xFFFFFFFFu), 1u);
}
