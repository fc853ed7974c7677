// vt_colors_test.cpp: the colour controls as xterm documents them: X11 colour specifications
// (XParseColor's rgb:, rgbi: and # forms, the CIE and TekHVC forms of X's colour management, the
// names of X's colour database), OSC 4 and 5 with queries, OSC 10..19,
// and the resets OSC 104, 105, 110..119. Replies take the query's terminator. Every case is fed
// whole and one byte at a time.
#include "vt_test_util.h"

namespace {

// Feeds colour control sequences to a small terminal and compares the bytes it sends back, which
// is how a colour set inside it becomes visible. A table row may set or reset colours before it
// queries them; check_color_cases plays the row into two new terminals, once whole and once byte
// by byte, and expects the same reply from both. CHECK_TABLE passes a table with its name and
// length. Colours come back at eight bits per channel, and a reply writes each channel as that
// byte twice, so 205 (0xcd) reads cdcd.
struct ColorCase {
  const char *name;
  // Built from a C string literal, so a NUL byte written into a case would end the input there.
  std::string input;
  // The replies to the whole input, joined in the order they were sent. Setting a colour sends
  // nothing, so only the queries add to it, and the terminator of each query has to be repeated
  // here.
  std::string reply;
};

// Failures are reported with EXPECT, so one bad row does not hide the rows after it, and the
// message names the table, the row and the way it was fed.
void check_color_cases(const char *table, const ColorCase *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const ColorCase &c = cases[i];
    // A new terminal for each row keeps its colour changes from reaching the next one; the rows
    // rely on this when they expect default colours.
    VtTerm whole(10, 3);
    whole.feed(c.input);
    // The whole reply string must match, so an extra reply fails the row just as a missing one
    // does. Both sides go through esc, which keeps the comparison even.
    EXPECT_EQ(esc(whole.cb.replies), esc(c.reply)) << table << ": " << c.name;
    VtTerm bytes(10, 3);
    // Here the sequence is cut at each byte, even between ESC and ], so the parser has to carry
    // its state from one write to the next and still give the same answer.
    bytes.feed_bytewise(c.input);
    EXPECT_EQ(esc(bytes.cb.replies), esc(c.reply)) << table << ": " << c.name << " (byte by byte)";
  }
}

}  // namespace

// This is a macro because a function parameter would lose both things it needs: #t gives the
// table's name for the messages, and sizeof counts the rows. The argument must be the array
// itself; with a pointer the division would give a wrong count.
#define CHECK_TABLE(t) check_color_cases(#t, t, sizeof(t) / sizeof(t[0]))

// Each specification sets palette entry 1, which is then queried. A specification that is not a
// colour leaves the entry as it was (205, 0, 0).
static const ColorCase kSpecs[] = {
    {"rgb: one digit", "\x1b]4;1;rgb:f/8/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/8888/0000\x07"},
    {"rgb: two digits", "\x1b]4;1;rgb:12/ab/ff\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:1212/abab/ffff\x07"},
    {"rgb: three digits", "\x1b]4;1;rgb:fff/800/000\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/8080/0000\x07"},
    {"rgb: four digits", "\x1b]4;1;rgb:ffff/0000/8080\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/8080\x07"},
    {"rgb: mixed widths", "\x1b]4;1;rgb:f/00/000\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
    {"RGB: upper case", "\x1b]4;1;RGB:AB/CD/EF\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:abab/cdcd/efef\x07"},
    {"rgbi:", "\x1b]4;1;rgbi:1/0.5/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/8080/0000\x07"},
    {"rgbi: fractions", "\x1b]4;1;rgbi:.25/0.0/1.0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:4040/0000/ffff\x07"},
    {"#rgb", "\x1b]4;1;#f80\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:f0f0/8080/0000\x07"},
    {"#rrggbb", "\x1b]4;1;#102030\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:1010/2020/3030\x07"},
    {"#rrrgggbbb", "\x1b]4;1;#123456789\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:1212/4545/7878\x07"},
    {"#rrrrggggbbbb", "\x1b]4;1;#123456789abc\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:1212/5656/9a9a\x07"},
    {"name", "\x1b]4;1;Navy\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/8080\x07"},
    {"bad: two components", "\x1b]4;1;rgb:1/2\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: five digits", "\x1b]4;1;rgb:12345/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: empty component", "\x1b]4;1;rgb:1//2\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: trailing text", "\x1b]4;1;rgb:1/2/3x\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: #rr", "\x1b]4;1;#12\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: # with 15 digits", "\x1b]4;1;#123456789abcdef\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: not hex", "\x1b]4;1;#ggg\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi above 1", "\x1b]4;1;rgbi:2/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"name with spaces", "\x1b]4;1;dark slate gray\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:2f2f/4f4f/4f4f\x07"},
    {"name in mixed case", "\x1b]4;1;DarkSlateGray\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:2f2f/4f4f/4f4f\x07"},
    {"first name of the database", "\x1b]4;1;alice blue\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:f0f0/f8f8/ffff\x07"},
    {"last name of the database", "\x1b]4;1;YellowGreen\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:9a9a/cdcd/3232\x07"},
    {"a numbered shade", "\x1b]4;1;gray50;2;SeaGreen3\x07\x1b]4;1;?;2;?\x07",
     "\x1b]4;1;rgb:7f7f/7f7f/7f7f\x07\x1b]4;2;rgb:4343/cdcd/8080\x07"},
    {"bad: a name's prefix", "\x1b]4;1;dark slate\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: a name with more after it", "\x1b]4;1;navyx\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: unknown name", "\x1b]4;1;notacolour\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
};

// The two hexadecimal forms scale differently. In rgb: a component is a fraction of the largest
// value its width can hold: f/8/0 gives ff, 88, 00, and 800 is 2048/4095 of 255, or 127.5, which
// rounds to 0x80. In # the digits are the high bits and are padded with zeros: #f80 gives f0, 80,
// 00, and #123456789 keeps the top byte of 123, 456 and 789, giving 12, 45, 78. The rejected rows
// expect cdcd/0000/0000, the default of entry 1, so they show that a bad specification changes no
// channel at all.
TEST(VtColors, X11Specifications) { CHECK_TABLE(kSpecs); }

// rgbi: intensities are decimal numbers as C reads them (any length, an exponent); each maps
// linearly onto 0..255.
static const ColorCase kIntensities[] = {
    {"rgbi: two decimals", "\x1b]4;1;rgbi:0.75/0.73/0.73\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:bfbf/baba/baba\x07"},
    {"rgbi: long decimals", "\x1b]4;1;rgbi:0.7529411764705882/0.7294117647058823/0.0039215686274509803\x07\x1b]4;1;?\x07",
     "\x1b]4;1;rgb:c0c0/baba/0101\x07"},
    {"rgbi: exponents and a sign", "\x1b]4;1;rgbi:7.5e-1/1E0/+.5\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:bfbf/ffff/8080\x07"},
    {"rgbi: zero with a huge exponent is zero", "\x1b]4;1;rgbi:0e999/1e-999/1\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/ffff\x07"},
    {"RGBI: upper case", "\x1b]4;1;RGBI:0/1/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/ffff/0000\x07"},
    {"bad: rgbi below 0", "\x1b]4;1;rgbi:-0.5/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi four components", "\x1b]4;1;rgbi:1/1/1/1\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi not a number", "\x1b]4;1;rgbi:nan/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi huge exponent", "\x1b]4;1;rgbi:1e999/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi exponent without digits", "\x1b]4;1;rgbi:1e/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: rgbi a lone point", "\x1b]4;1;rgbi:./0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
};

// An intensity is multiplied by 255 and rounded: 0.75 gives 191.25, so 191 or 0xbf, and
// 0.7529411764705882 is 192/255, so 0xc0. The range is judged on the value, not on the size of the
// exponent: 0e999 and 1e-999 both count as 0 and are accepted, while 1e999 lies above 1 and is
// refused.
TEST(VtColors, IntensitySpecifications) { CHECK_TABLE(kIntensities); }

// The device-independent forms of X's colour management, relative to the D65 white point and
// shown through sRGB's primaries: the white point is white, sRGB's primaries (chromaticities
// 0.64,0.33 / 0.30,0.60 / 0.15,0.06) are pure red, green and blue, and L* 50 is the grey of
// luminance 0.184 (47 of 255 on the linear scale rgbi: uses too).
static const ColorCase kCieSpecs[] = {
    {"CIEXYZ: the white point", "\x1b]4;1;CIEXYZ:0.95047/1.0/1.08883\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    {"CIEXYZ: black", "\x1b]4;1;CIEXYZ:0/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/0000\x07"},
    {"ciexyz: lower case", "\x1b]4;1;ciexyz:0.95047/1/1.08883\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    {"CIExyY: red primary", "\x1b]4;1;CIExyY:0.64/0.33/0.2126\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
    {"CIExyY: green primary", "\x1b]4;1;CIExyY:0.30/0.60/0.7152\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/ffff/0000\x07"},
    {"CIExyY: blue primary", "\x1b]4;1;CIExyY:0.15/0.06/0.0722\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/ffff\x07"},
    {"CIEuvY: the white point", "\x1b]4;1;CIEuvY:0.1978/0.4683/1\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    {"CIEuvY: red primary", "\x1b]4;1;CIEuvY:0.4507/0.5229/0.2126\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
    {"CIELab: white", "\x1b]4;1;CIELab:100/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    {"CIELab: L* 50 grey", "\x1b]4;1;CIELab:50/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:2f2f/2f2f/2f2f\x07"},
    {"CIELab: red", "\x1b]4;1;CIELab:53.2408/80.0925/67.2032\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
    {"CIELab: blue", "\x1b]4;1;CIELab:32.2970/79.1875/-107.8602\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/ffff\x07"},
    {"CIELuv: white", "\x1b]4;1;CIELuv:100/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    {"CIELuv: black", "\x1b]4;1;CIELuv:0/10/10\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/0000\x07"},
    {"CIELuv: red", "\x1b]4;1;CIELuv:53.2408/175.0151/37.7564\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/0000/0000\x07"},
    {"CIELuv: L* 50 grey", "\x1b]4;1;CIELuv:50/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:2f2f/2f2f/2f2f\x07"},
    {"TekHVC: no chroma is grey at any hue", "\x1b]4;1;TekHVC:123/50/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:2f2f/2f2f/2f2f\x07"},
    {"TekHVC: white", "\x1b]4;1;TekHVC:0/100/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:ffff/ffff/ffff\x07"},
    // TekHVC's chroma and hue are a distance and an angle about the white point in u'v', hue 0
    // towards the best red (0.7127, 0.4931), C = 7.50725 V distance: each case gives the colour of
    // the CIEuvY case before it (at L* 20, Y 0.02989).
    {"CIEuvY: the best red", "\x1b]4;1;CIEuvY:0.7127/0.4931/0.02989\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:4545/0000/0000\x07"},
    {"TekHVC: hue 0 is the best red", "\x1b]4;1;TekHVC:0/20/77.393\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:4545/0000/0000\x07"},
    {"CIEuvY: a quarter turn from the best red", "\x1b]4;1;CIEuvY:0.18549/0.72512/0.02989\x07\x1b]4;1;?\x07",
     "\x1b]4;1;rgb:0707/0a0a/0000\x07"},
    {"TekHVC: hue 90", "\x1b]4;1;TekHVC:90/20/38.6\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0707/0a0a/0000\x07"},
    {"TekHVC: value 0 is black", "\x1b]4;1;TekHVC:200/0/40\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:0000/0000/0000\x07"},
    {"bad: CIEXYZ luminance above 1", "\x1b]4;1;CIEXYZ:0.5/1.5/0.5\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: CIExyY two components", "\x1b]4;1;CIExyY:0.3/0.3\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: CIELab lightness above 100", "\x1b]4;1;CIELab:101/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: CIELuv lightness below 0", "\x1b]4;1;CIELuv:-1/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: TekHVC hue above 360", "\x1b]4;1;TekHVC:361/50/10\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: TekHVC chroma above 100", "\x1b]4;1;TekHVC:0/50/101\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: unknown prefix", "\x1b]4;1;CIELch:50/0/0\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"bad: prefix alone", "\x1b]4;1;CIELab:\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
};

// The result goes to 0..255 linearly, with no sRGB gamma curve. For L* 50 the luminance is ((50 +
// 16) / 116) cubed, about 0.184, and 0.184 times 255 is 47, or 0x2f. Channels outside the sRGB
// range are clipped: the best red at Y 0.02989 has red near 0.269, which gives 69 or 0x45, while
// its negative green becomes 0. CIELuv with L* 0 needs care because the conversion divides by the
// lightness; it must still give black, even with u* and v* at 10.
TEST(VtColors, ColorManagementSpecifications) { CHECK_TABLE(kCieSpecs); }

// Every colour control reads every form: the special colours (OSC 5, OSC 4 past 255) and the
// dynamic colours.
static const ColorCase kFormsEverywhere[] = {
    {"OSC 5 CIELab", "\x1b]5;0;CIELab:100/0/0\x07\x1b]5;0;?\x07", "\x1b]5;0;rgb:ffff/ffff/ffff\x07"},
    {"OSC 4 special through 260 rgbi", "\x1b]4;260;rgbi:0/0/1\x07\x1b]5;4;?\x07", "\x1b]5;4;rgb:0000/0000/ffff\x07"},
    {"OSC 10 CIExyY", "\x1b]10;CIExyY:0.30/0.60/0.7152\x07\x1b]10;?\x07", "\x1b]10;rgb:0000/ffff/0000\x07"},
    {"OSC 11 TekHVC", "\x1b]11;TekHVC:0/100/0\x07\x1b]11;?\x07", "\x1b]11;rgb:ffff/ffff/ffff\x07"},
    {"OSC 12 CIEuvY", "\x1b]12;CIEuvY:0.1978/0.4683/1\x07\x1b]12;?\x07", "\x1b]12;rgb:ffff/ffff/ffff\x07"},
    {"OSC 13 to 19 in one", "\x1b]13;rgbi:1/0/0;CIEXYZ:0/0/0;CIELuv:100/0/0;#010203;rgb:4/5/6;CIELab:50/0/0;rgbi:0/1/0\x07"
     "\x1b]13;?;?;?;?;?;?;?\x07",
     "\x1b]13;rgb:ffff/0000/0000\x07\x1b]14;rgb:0000/0000/0000\x07\x1b]15;rgb:ffff/ffff/ffff\x07"
     "\x1b]16;rgb:0101/0202/0303\x07\x1b]17;rgb:4444/5555/6666\x07\x1b]18;rgb:2f2f/2f2f/2f2f\x07"
     "\x1b]19;rgb:0000/ffff/0000\x07"},
};

// The rows set a colour in one form and read it back in hexadecimal. Index 260 in OSC 4 is special
// colour 260 - 256 = 4, so that row reads it through OSC 5 to show that both controls share one
// store. The last row hands seven specifications to OSC 13, one each for 13 to 19, in different
// forms.
TEST(VtColors, EveryControlReadsEveryForm) { CHECK_TABLE(kFormsEverywhere); }

// OSC 4 (palette; 256..260 reach the special colours) and OSC 5 (special colours 0..4).
static const ColorCase kPalette[] = {
    {"query ended by BEL", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"query ended by ST", "\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
    {"two queries, two replies", "\x1b]4;0;?;15;?\x1b\\",
     "\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\"},
    {"set and query in one", "\x1b]4;200;#010203;200;?\x07", "\x1b]4;200;rgb:0101/0202/0303\x07"},
    {"cube colour", "\x1b]4;196;?\x07", "\x1b]4;196;rgb:ffff/0000/0000\x07"},
    {"grey ramp", "\x1b]4;232;?\x07", "\x1b]4;232;rgb:0808/0808/0808\x07"},
    {"index out of range ignored", "\x1b]4;300;?\x07\x1b]4;261;?\x07", ""},
    {"bad index skips its pair only", "\x1b]4;x;?;2;?\x07", "\x1b]4;2;rgb:0000/cdcd/0000\x07"},
    {"special colour default", "\x1b]5;0;?\x07", "\x1b]5;0;rgb:cccc/cccc/cccc\x07"},
    {"special colour set", "\x1b]5;1;#00ff00\x07\x1b]5;1;?\x07", "\x1b]5;1;rgb:0000/ffff/0000\x07"},
    {"special colour through OSC 4", "\x1b]4;257;#00ff00\x07\x1b]5;1;?\x07", "\x1b]5;1;rgb:0000/ffff/0000\x07"},
    {"special colour out of range", "\x1b]5;5;?\x07", ""},
};

// The default palette is the usual 256-colour one: 196 is 16 + 36 * 5, full red in the cube, and
// 232 is the first grey, 8 or 0x08. Past 255 an index n means special colour n - 256, so 257 and
// OSC 5 index 1 name the same colour, and 261 is the first index out of range. Fields are read in
// pairs, so the bad index x uses up its own ? and the pair for 2 is still answered.
TEST(VtColors, Palette) { CHECK_TABLE(kPalette); }

// OSC 10..19: each further specification moves to the next dynamic colour.
static const ColorCase kDynamic[] = {
    {"foreground", "\x1b]10;?\x07", "\x1b]10;rgb:cccc/cccc/cccc\x07"},
    {"foreground and background in one", "\x1b]10;?;?\x1b\\",
     "\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\"},
    {"set background", "\x1b]11;rgb:10/20/30\x07\x1b]11;?\x07", "\x1b]11;rgb:1010/2020/3030\x07"},
    {"set the next one", "\x1b]10;#111111;#222222\x07\x1b]11;?\x07", "\x1b]11;rgb:2222/2222/2222\x07"},
    {"cursor", "\x1b]12;#ff0000\x07\x1b]12;?\x07", "\x1b]12;rgb:ffff/0000/0000\x07"},
    {"pointer foreground", "\x1b]13;#010101\x07\x1b]13;?\x07", "\x1b]13;rgb:0101/0101/0101\x07"},
    {"highlight background", "\x1b]17;#020202\x07\x1b]17;?\x07", "\x1b]17;rgb:0202/0202/0202\x07"},
    {"highlight foreground", "\x1b]19;#030303\x07\x1b]19;?\x07", "\x1b]19;rgb:0303/0303/0303\x07"},
    {"no colour after 19", "\x1b]19;?;?\x07", "\x1b]19;rgb:0000/0000/0000\x07"},
    {"skip with an empty field", "\x1b]10;;?\x07", "\x1b]11;rgb:0000/0000/0000\x07"},
    {"bad specification keeps the colour", "\x1b]11;rgb:zz/0/0\x07\x1b]11;?\x07", "\x1b]11;rgb:0000/0000/0000\x07"},
};

// The number in the sequence is only where counting starts: in 10;#111111;#222222 the second value
// goes to 11. An empty field still counts, so 10;;? asks for 11. Each reply carries the number of
// the colour it describes, not the number the query began with, and counting ends at 19.
TEST(VtColors, DynamicColors) { CHECK_TABLE(kDynamic); }

// Resets: OSC 104 (all, or the listed entries), 105, 110..119.
static const ColorCase kResets[] = {
    {"104 one entry", "\x1b]4;1;#000000;2;#000000\x07\x1b]104;1\x07\x1b]4;1;?;2;?\x07",
     "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;2;rgb:0000/0000/0000\x07"},
    {"104 several entries", "\x1b]4;1;#000000;2;#000000\x07\x1b]104;1;2\x07\x1b]4;1;?;2;?\x07",
     "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;2;rgb:0000/cdcd/0000\x07"},
    {"104 all", "\x1b]4;1;#000000;255;#000000\x07\x1b]104\x07\x1b]4;1;?;255;?\x07",
     "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;255;rgb:eeee/eeee/eeee\x07"},
    {"105 one", "\x1b]5;2;#123456\x07\x1b]105;2\x07\x1b]5;2;?\x07", "\x1b]5;2;rgb:cccc/cccc/cccc\x07"},
    {"105 all", "\x1b]5;0;#123456;4;#123456\x07\x1b]105\x07\x1b]5;4;?\x07", "\x1b]5;4;rgb:cccc/cccc/cccc\x07"},
    {"105 after OSC 4 set it", "\x1b]4;258;#123456\x07\x1b]105;2\x1b\\\x1b]4;258;?\x07", "\x1b]4;258;rgb:cccc/cccc/cccc\x07"},
    {"104 with an index past 255 resets that special colour",
     "\x1b]5;1;#123456;3;#123456\x07\x1b]104;257\x07\x1b]5;1;?;3;?\x07",
     "\x1b]5;1;rgb:cccc/cccc/cccc\x07\x1b]5;3;rgb:1212/3434/5656\x07"},
    {"104 all resets the special colours too", "\x1b]4;256;#123456\x07\x1b]104\x07\x1b]4;256;?\x07",
     "\x1b]4;256;rgb:cccc/cccc/cccc\x07"},
    {"special colour reset follows a new foreground", "\x1b]5;0;#123456\x07\x1b]105;0\x07\x1b]10;#010203\x07\x1b]5;0;?\x07",
     "\x1b]5;0;rgb:0101/0202/0303\x07"},
    {"110 foreground", "\x1b]10;#010203\x07\x1b]110\x07\x1b]10;?\x07", "\x1b]10;rgb:cccc/cccc/cccc\x07"},
    {"111 background", "\x1b]11;#010203\x07\x1b]111\x07\x1b]11;?\x07", "\x1b]11;rgb:0000/0000/0000\x07"},
    {"112 cursor", "\x1b]12;#010203\x07\x1b]112\x07\x1b]12;?\x07", "\x1b]12;rgb:cccc/cccc/cccc\x07"},
    {"117 highlight", "\x1b]17;#010203\x07\x1b]117\x07\x1b]17;?\x07", "\x1b]17;rgb:cccc/cccc/cccc\x07"},
    {"113 to 119 each", "\x1b]13;#010203;#010203;#010203;#010203;#010203;#010203;#010203\x07"
     "\x1b]113\x07\x1b]114\x07\x1b]115\x07\x1b]116\x07\x1b]118\x07\x1b]119\x07\x1b]13;?;?;?;?;?;?;?\x07",
     "\x1b]13;rgb:cccc/cccc/cccc\x07\x1b]14;rgb:0000/0000/0000\x07\x1b]15;rgb:cccc/cccc/cccc\x07"
     "\x1b]16;rgb:0000/0000/0000\x07\x1b]17;rgb:0101/0202/0303\x07\x1b]18;rgb:cccc/cccc/cccc\x07"
     "\x1b]19;rgb:0000/0000/0000\x07"},
    {"119 ended by ST", "\x1b]19;#010203\x07\x1b]119\x1b\\\x1b]19;?\x07", "\x1b]19;rgb:0000/0000/0000\x07"},
    {"110 leaves the background", "\x1b]11;#010203\x07\x1b]110\x07\x1b]11;?\x07", "\x1b]11;rgb:0101/0202/0303\x07"},
    {"RIS resets every colour", "\x1b]4;1;#000000\x07\x1b]10;#010203\x07\x1b" "c\x1b]4;1;?\x07\x1b]10;?\x07",
     "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]10;rgb:cccc/cccc/cccc\x07"},
};

// A reset drops the set value instead of storing a copy of the default: after 105;0 a new
// foreground of 010203 also shows in special colour 0. Plain 104 clears the palette and the
// special colours, while 104;257 clears special colour 1 and leaves 3 alone. The row for 113 to
// 119 leaves out 117, so 17 must keep 010203 while its neighbours go back. Entry 255 returns to 8
// + 10 * 23 = 238, or 0xee. The RIS literal is split because c is a hexadecimal digit and would
// join the escape before it.
TEST(VtColors, Resets) { CHECK_TABLE(kResets); }

// A flood of queries in one sequence is answered only up to a bound.
TEST(VtColors, QueryRepliesAreBounded) {
  std::string q = "\x1b]4";
  // Each turn adds one index and query pair, so a single OSC 4 asks for entry 1 2,000 times.
  for (int i = 0; i < 2000; i++) q += ";1;?";
  q += "\x07";
  VtTerm t(10, 3);
  t.feed(q);
  size_t replies = 0;
  // Counts replies by their opening bytes. The assignment inside the condition moves at to the
  // next match, and at++ then steps past its first byte; without that step the search would find
  // the same reply for ever.
  for (size_t at = 0; (at = t.cb.replies.find("\x1b]4;", at)) != std::string::npos; at++) replies++;
  // The bound is exact: the first 256 queries are answered and the other 1,744 get nothing.
  EXPECT_EQ(replies, 256u);
}
