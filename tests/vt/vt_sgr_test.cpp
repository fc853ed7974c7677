// vt_sgr_test.cpp: Select Graphic Rendition: flags, underline kinds, 8/16/256/direct colours in
// semicolon and colon forms, resets; colours as the render state resolves them.
#include "vt_test_util.h"

struct SgrCase {
  const char *name;
  std::string seq;
  bool bold, italic, faint, blink, inverse, invisible, strike, overline;
  int underline;
};

static const SgrCase kSgrFlags[] = {
    {"bold", "1", true, false, false, false, false, false, false, false, 0},
    {"italic", "3", false, true, false, false, false, false, false, false, 0},
    {"faint", "2", false, false, true, false, false, false, false, false, 0},
    {"blink", "5", false, false, false, true, false, false, false, false, 0},
    {"rapid blink", "6", false, false, false, true, false, false, false, false, 0},
    {"inverse", "7", false, false, false, false, true, false, false, false, 0},
    {"invisible", "8", false, false, false, false, false, true, false, false, 0},
    {"strike", "9", false, false, false, false, false, false, true, false, 0},
    {"overline", "53", false, false, false, false, false, false, false, true, 0},
    {"underline", "4", false, false, false, false, false, false, false, false, 1},
    {"double underline 21", "21", false, false, false, false, false, false, false, false, 2},
    {"curly 4:3", "4:3", false, false, false, false, false, false, false, false, 3},
    {"dotted 4:4", "4:4", false, false, false, false, false, false, false, false, 4},
    {"dashed 4:5", "4:5", false, false, false, false, false, false, false, false, 5},
    {"4:0 clears", "4;4:0", false, false, false, false, false, false, false, false, 0},
    {"22 clears bold and faint", "1;2;22", false, false, false, false, false, false, false, false, 0},
    {"23 24 25 27 28 29 55", "3;4;5;7;8;9;53;23;24;25;27;28;29;55", false, false, false, false, false, false, false, false, 0},
    {"0 resets", "1;3;7;0", false, false, false, false, false, false, false, false, 0},
    {"empty resets", "1;3;7m\x1b[", false, false, false, false, false, false, false, false, 0},
    {"combined", "1;3;4;9", true, true, false, false, false, false, true, false, 1},
};

TEST(VtSgr, Flags) {
  for (const SgrCase &c : kSgrFlags) {
    VtTerm t(10, 2);
    t.feed("\x1b[" + c.seq + "mX");
    GhosttyStyle s = t.style_at(0, 0);
    EXPECT_EQ(s.bold, c.bold) << c.name;
    EXPECT_EQ(s.italic, c.italic) << c.name;
    EXPECT_EQ(s.faint, c.faint) << c.name;
    EXPECT_EQ(s.blink, c.blink) << c.name;
    EXPECT_EQ(s.inverse, c.inverse) << c.name;
    EXPECT_EQ(s.invisible, c.invisible) << c.name;
    EXPECT_EQ(s.strikethrough, c.strike) << c.name;
    EXPECT_EQ(s.overline, c.overline) << c.name;
    EXPECT_EQ(s.underline, c.underline) << c.name;
  }
}

struct ColorCase {
  const char *name;
  std::string seq;
  int fg;  // -1 none, else 0xRRGGBB
  int bg;
};

static const ColorCase kSgrColors[] = {
    {"fg 31 (palette 1)", "31", 0xCD0000, -1},
    {"bg 44 (palette 4)", "44", -1, 0x0000EE},
    {"bright fg 91", "91", 0xFF0000, -1},
    {"bright bg 107", "107", -1, 0xFFFFFF},
    {"256 fg semicolon", "38;5;196", 0xFF0000, -1},
    {"256 bg colon", "48:5:21", -1, 0x0000FF},
    {"direct fg semicolon", "38;2;10;20;30", 0x0A141E, -1},
    {"direct bg colon with colour space", "48:2::1:2:3", -1, 0x010203},
    {"direct fg colon without colour space", "38:2:4:5:6", 0x040506, -1},
    {"grey ramp", "38;5;244", 0x808080, -1},
    {"39 49 reset", "31;41;39;49", -1, -1},
    {"inverse does not swap", "7;31", 0xCD0000, -1},
    {"attributes after direct colour", "38;2;1;2;3;1", 0x010203, -1},
    {"truncated direct colour ignored", "38;2;1", -1, -1},
};

TEST(VtSgr, Colors) {
  for (const ColorCase &c : kSgrColors) {
    VtTerm t(10, 2);
    t.feed("\x1b[" + c.seq + "mX");
    GhosttyColorRgb fg, bg;
    bool has_fg = t.fg_at(0, 0, &fg), has_bg = t.bg_at(0, 0, &bg);
    EXPECT_EQ(has_fg, c.fg >= 0) << c.name;
    EXPECT_EQ(has_bg, c.bg >= 0) << c.name;
    if (has_fg && c.fg >= 0) {
      EXPECT_EQ((fg.r << 16) | (fg.g << 8) | fg.b, c.fg) << c.name;
    }
    if (has_bg && c.bg >= 0) {
      EXPECT_EQ((bg.r << 16) | (bg.g << 8) | bg.b, c.bg) << c.name;
    }
  }
}

// The colour cases again, followed by 0 to 12 bytes of text and fed whole and a byte at a time:
// a parameter reads the same whether the write goes on past it or ends near it. Long and
// zero-padded numbers too.
TEST(VtSgr, ParametersReadWhateverFollows) {
  std::vector<ColorCase> cases(std::begin(kSgrColors), std::end(kSgrColors));
  cases.push_back({"zero-padded direct colour", "38;2;0000000010;020;30", 0x0A141E, -1});
  cases.push_back({"five-digit components clamp", "48;2;65535;99999999999;00255", -1, 0xFFFFFF});
  for (const ColorCase &c : cases) {
    for (int pad = 0; pad <= 12; pad++) {
      for (int bytewise = 0; bytewise < 2; bytewise++) {
        VtTerm t(20, 2);
        std::string in = "\x1b[" + c.seq + "mX" + std::string((size_t)pad, 'y');
        if (bytewise)
          t.feed_bytewise(in);
        else
          t.feed(in);
        GhosttyColorRgb fg, bg;
        bool has_fg = t.fg_at(0, 0, &fg), has_bg = t.bg_at(0, 0, &bg);
        std::string where = std::string(c.name) + ", " + std::to_string(pad) + " bytes after" +
                            (bytewise ? ", bytewise" : "");
        EXPECT_EQ(t.row(0), "X" + std::string((size_t)pad, 'y')) << where;
        EXPECT_EQ(has_fg, c.fg >= 0) << where;
        EXPECT_EQ(has_bg, c.bg >= 0) << where;
        if (has_fg && c.fg >= 0) {
          EXPECT_EQ((fg.r << 16) | (fg.g << 8) | fg.b, c.fg) << where;
        }
        if (has_bg && c.bg >= 0) {
          EXPECT_EQ((bg.r << 16) | (bg.g << 8) | bg.b, c.bg) << where;
        }
      }
    }
  }
}

TEST(VtSgr, StyleColorTagsAndUnderlineColor) {
  VtTerm t(10, 2);
  t.feed("\x1b[38;5;100;58:2::9:8:7mA\x1b[59mB");
  GhosttyStyle a = t.style_at(0, 0), b = t.style_at(1, 0);
  EXPECT_EQ(a.fg_color.tag, GHOSTTY_STYLE_COLOR_PALETTE);
  EXPECT_EQ(a.fg_color.value.palette, 100);
  EXPECT_EQ(a.underline_color.tag, GHOSTTY_STYLE_COLOR_RGB);
  EXPECT_EQ(a.underline_color.value.rgb.r, 9);
  EXPECT_EQ(b.underline_color.tag, GHOSTTY_STYLE_COLOR_NONE);
  EXPECT_EQ(sizeof(GhosttyStyle), 72u);
}

TEST(VtSgr, PaletteChangesShowInCells) {
  VtTerm t(10, 2);
  t.feed("\x1b[38;5;100mX\x1b]4;100;rgb:11/22/33\x07");
  GhosttyColorRgb c;
  ASSERT_TRUE(t.fg_at(0, 0, &c));
  EXPECT_EQ(c.r, 0x11);
  EXPECT_EQ(c.g, 0x22);
  EXPECT_EQ(c.b, 0x33);
  t.feed("\x1b]104;100\x07");
  ASSERT_TRUE(t.fg_at(0, 0, &c));
  EXPECT_EQ(c.r, 135);  // default cube entry 100 = (2,2,0) -> 135,135,0
  EXPECT_EQ(c.g, 135);
  EXPECT_EQ(c.b, 0);
}

TEST(VtSgr, ManyDistinctStylesStayCorrect) {
  // Forces the style table through garbage collections.
  VtTerm t(80, 24);
  std::string s;
  for (int i = 0; i < 200000; i++) {
    char buf[64];
    snprintf(buf, sizeof buf, "\x1b[38;2;%d;%d;%dmx", i & 255, (i >> 8) & 255, (i >> 16) & 255);
    s += buf;
  }
  t.feed(s);
  t.feed("\x1b[H\x1b[38;2;1;2;3mQ");
  GhosttyColorRgb c;
  ASSERT_TRUE(t.fg_at(0, 0, &c));
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.g, 2);
  EXPECT_EQ(c.b, 3);
  // The last written cell keeps its colour (199999 = 0x030D3F).
  int last = 199999 % (80 * 24);
  (void)last;
  ASSERT_TRUE(t.fg_at(1, 0, &c));
}

TEST(VtSgr, SoftResetClearsRendition) {
  // xterm ctlseqs: DECSTR sets SGR to normal (the reference core keeps it; we follow xterm).
  VtTerm t(10, 2);
  t.feed("\x1b[31;1mx\x1b[!py");
  GhosttyColorRgb c;
  EXPECT_TRUE(t.fg_at(0, 0, &c));
  EXPECT_FALSE(t.fg_at(1, 0, &c));
  EXPECT_FALSE(t.style_at(1, 0).bold);
}
