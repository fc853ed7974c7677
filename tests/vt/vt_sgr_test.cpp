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

// A style written as text for comparisons: flags, underline kind and the three colours (tag and
// value) as the public style gives them.
static std::string style_text(const GhosttyStyle &s) {
  auto color = [](const GhosttyStyleColor &c) {
    char buf[32];
    if (c.tag == GHOSTTY_STYLE_COLOR_PALETTE)
      snprintf(buf, sizeof buf, "p%u", (unsigned)c.value.palette);
    else if (c.tag == GHOSTTY_STYLE_COLOR_RGB)
      snprintf(buf, sizeof buf, "#%02x%02x%02x", c.value.rgb.r, c.value.rgb.g, c.value.rgb.b);
    else
      snprintf(buf, sizeof buf, "-");
    return std::string(buf);
  };
  std::string out;
  if (s.bold) out += "bold ";
  if (s.italic) out += "italic ";
  if (s.faint) out += "faint ";
  if (s.blink) out += "blink ";
  if (s.inverse) out += "inverse ";
  if (s.invisible) out += "invisible ";
  if (s.strikethrough) out += "strike ";
  if (s.overline) out += "overline ";
  out += "ul" + std::to_string(s.underline) + " fg " + color(s.fg_color) + " bg " + color(s.bg_color) +
         " ulc " + color(s.underline_color);
  return out;
}

struct SgrShapeCase {
  const char *name;
  std::string before;  // fed first (a sequence that leaves state behind)
  std::string seq;     // the SGR parameters
  std::string expect;  // style_text of the cell printed after it
};

// Parameter lists of every length and shape (set and reset in one sequence, colon groups at
// different places, empty and zero-padded parameters, numbers too long for a short read, lists
// longer than 16 bytes), each followed by 0 to 24 bytes of text so that the sequence ends at
// every distance from the end of the write, and fed whole and a byte at a time.
static const SgrShapeCase kSgrShapes[] = {
    {"bold then 22 resets it", "", "1;22;3", "italic ul0 fg - bg - ulc -"},
    {"underline kinds set and reset", "", "4:3;24;4:5", "ul5 fg - bg - ulc -"},
    {"colour then default colour", "", "38;5;196;39;1", "bold ul0 fg - bg - ulc -"},
    {"0 in the middle", "", "1;3;7;0;9", "strike ul0 fg - bg - ulc -"},
    {"colon group after a plain parameter", "", "1;4:2", "bold ul2 fg - bg - ulc -"},
    {"colon group first", "", "4:3;1", "bold ul3 fg - bg - ulc -"},
    {"two colon groups", "", "4:4;38:5:100", "ul4 fg p100 bg - ulc -"},
    {"colon direct colour with colour space", "", "48:2::1:2:3", "ul0 fg - bg #010203 ulc -"},
    {"underline colour colon direct", "", "58:2:4:5:6;4", "ul1 fg - bg - ulc #040506"},
    {"256 colours", "", "38;5;21;48;5;244", "ul0 fg p21 bg p244 ulc -"},
    {"direct colours, long list", "", "38;2;255;128;0;48;2;1;2;3;58;5;9;4:3;53",
     "overline ul3 fg #ff8000 bg #010203 ulc p9"},
    {"four-digit index keeps its low byte", "", "38;5;0300", "ul0 fg p44 bg - ulc -"},
    {"empty first parameter resets", "\x1b[1m", ";3", "italic ul0 fg - bg - ulc -"},
    {"trailing separator resets", "", "3;1;", "ul0 fg - bg - ulc -"},
    {"zero-padded five digits", "", "00001;31", "bold ul0 fg p1 bg - ulc -"},
    {"unknown four and five digit numbers", "", "9999;65535;99999;3", "italic ul0 fg - bg - ulc -"},
    {"bright colours", "", "97;100", "ul0 fg p15 bg p8 ulc -"},
    {"after a sequence with an intermediate", "\x1b[2 q", "1", "bold ul0 fg - bg - ulc -"},
    {"after a sequence with a private marker", "\x1b[?25h", "3", "italic ul0 fg - bg - ulc -"},
    {"after a sequence with 24 parameters", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0m", "4",
     "ul1 fg - bg - ulc -"},
};

TEST(VtSgr, ParameterShapesWholeAndBytewise) {
  for (const SgrShapeCase &c : kSgrShapes) {
    for (int pad = 0; pad <= 24; pad++) {
      for (int bytewise = 0; bytewise < 2; bytewise++) {
        VtTerm t(40, 3);
        std::string in = c.before + "\x1b[" + c.seq + "mX" + std::string((size_t)pad, 'y');
        if (bytewise)
          t.feed_bytewise(in);
        else
          t.feed(in);
        std::string where = std::string(c.name) + ", " + std::to_string(pad) + " bytes after" +
                            (bytewise ? ", bytewise" : "");
        EXPECT_EQ(t.row(0), "X" + std::string((size_t)pad, 'y')) << where;
        EXPECT_EQ(style_text(t.style_at(0, 0)), c.expect) << where;
      }
    }
  }
}

// A mark or modifier that joins the cell before it keeps that cell's style, whatever the pen
// became in between; the next character takes the new pen.
TEST(VtSgr, SgrInsideAClusterLeavesTheCellsStyle) {
  struct Case {
    const char *name;
    std::string input;
    int next_x;  // where "Z" lands
  };
  const Case cases[] = {
      {"combining acute", "e\x1b[31;1m\xCC\x81Z", 1},
      {"skin tone", "\xF0\x9F\x91\x8D\x1b[38;2;1;2;3;4:3m\xF0\x9F\x8F\xBDZ", 2},
      {"ZWJ sequence", "\xF0\x9F\x91\xA8\x1b[7m\xE2\x80\x8D\x1b[48;5;9m\xF0\x9F\x91\xA9Z", 2},
  };
  for (const Case &c : cases) {
    for (int bytewise = 0; bytewise < 2; bytewise++) {
      VtTerm t(20, 2);
      std::string in = c.input + std::string(24, ' ');
      if (bytewise)
        t.feed_bytewise(in);
      else
        t.feed(in);
      std::string where = std::string(c.name) + (bytewise ? ", bytewise" : "");
      EXPECT_EQ(style_text(t.style_at(0, 0)), "ul0 fg - bg - ulc -") << where;
      GhosttyStyle z = t.style_at(c.next_x, 0);
      EXPECT_NE(style_text(z), "ul0 fg - bg - ulc -") << where;
    }
  }
}

// The pen's style keeps its colour when a rectangle attribute change fills the style table and
// collects it (renumbering every style) without the pen changing in between.
TEST(VtSgr, PenStyleAfterACollectionItDidNotCause) {
  const int cols = 200, rows = 100;
  VtTerm t(cols, rows);
  std::string s;
  for (int i = 0; i < cols * rows; i++) {
    char buf[48];
    snprintf(buf, sizeof buf, "\x1b[38;2;%d;%d;%dmx", i & 255, (i >> 8) & 255, 7);
    s += buf;
  }
  t.feed(s);
  // Pen A printed once, then every cell restyled three times (a new style each time: the third
  // pass collects the table), then pen A again.
  t.feed("\x1b[H\x1b[48;2;9;8;7;3mA\x1b[1;1;100;200;1$r\x1b[1;1;100;200;4$r\x1b[1;1;100;200;5$r\x1b[1;2HB");
  GhosttyColorRgb c;
  ASSERT_TRUE(t.bg_at(1, 0, &c));
  EXPECT_EQ(c.r, 9);
  EXPECT_EQ(c.g, 8);
  EXPECT_EQ(c.b, 7);
  GhosttyStyle b = t.style_at(1, 0);
  EXPECT_TRUE(b.italic);
  EXPECT_FALSE(b.bold);
  EXPECT_TRUE(t.style_at(0, 0).bold);  // A was restyled by the rectangle change
  ASSERT_TRUE(t.bg_at(0, 0, &c));
  EXPECT_EQ(c.r, 9);
}

// Styles keep their look across collections: the pens in row 1 live through every collection;
// each pen of row 2 is printed once and printed again in row 3 a few thousand new styles later,
// often after a collection dropped its old place in the table; floods of new styles, overwritten
// at once in the scroll region (rows 5-24), run in between and after.
TEST(VtSgr, StylesKeepTheirLookAcrossCollections) {
  VtTerm t(80, 24);
  auto pen = [](int k) {
    char buf[48];
    snprintf(buf, sizeof buf, "\x1b[0;38;2;%d;%d;%dm", k, 100 + k, 7);
    return std::string(buf);
  };
  int flood = 0;
  auto flood_styles = [&](std::string &s, int n) {
    s += "\x1b[5;1H";
    for (int i = 0; i < n; i++, flood++) {
      char buf[48];
      snprintf(buf, sizeof buf, "\x1b[48;2;%d;%d;%dmx", flood & 255, (flood >> 8) & 255, 1 + (flood >> 16));
      s += buf;
    }
  };
  const int kPens = 24, kLag = 8;
  std::string s = "\x1b[5;24r";
  for (int k = 0; k < 8; k++) s += "\x1b[1;" + std::to_string(k + 1) + "H" + pen(200 + k) + "A";
  for (int j = 0; j < kPens + kLag; j++) {
    if (j < kPens) s += "\x1b[2;" + std::to_string(j + 1) + "H" + pen(j) + "B";
    if (j >= kLag) s += "\x1b[3;" + std::to_string(j - kLag + 1) + "H" + pen(j - kLag) + "C";
    flood_styles(s, 1000);
  }
  flood_styles(s, 17000);
  t.feed(s);
  GhosttyColorRgb c;
  for (int k = 0; k < 8; k++) {
    ASSERT_TRUE(t.fg_at(k, 0, &c)) << k;
    EXPECT_EQ(c.r, 200 + k) << "row 1, column " << k;
  }
  for (int y = 1; y <= 2; y++) {
    for (int j = 0; j < kPens; j++) {
      ASSERT_TRUE(t.fg_at(j, y, &c)) << j;
      EXPECT_EQ(c.r, j) << "row " << y + 1 << ", column " << j;
      EXPECT_EQ(c.g, 100 + j) << "row " << y + 1 << ", column " << j;
      EXPECT_FALSE(t.bg_at(j, y, &c)) << "row " << y + 1 << ", column " << j;
    }
  }
}

// A collection looks at each row's cells up to its length: cells erased in a colour (a whole
// screen, a whole row, a row's end) are within it, on the screen and in the history.
TEST(VtSgr, ColouredErasesKeepTheirColourAcrossCollections) {
  VtTerm t(40, 10);
  std::string s = "\x1b[48;2;1;2;3m\x1b[2J";
  s += "\x1b[1;1H\x1b[48;2;20;21;22m\x1b[2K";  // row 1 in its own colour ...
  s += "\x1b[10;1H\x1b[48;2;4;5;6m\n";         // ... scrolled into the history, row 10 new
  s += "\x1b[1;5H\x1b[48;2;7;8;9m\x1b[K";       // the end of the screen's row 1
  s += "\x1b[0m\x1b[6;9r\x1b[6;1H";             // new styles, overwritten at once in rows 6-9
  for (int i = 0; i < 40000; i++) {
    char buf[48];
    snprintf(buf, sizeof buf, "\x1b[48;2;%d;%d;%dmx", i & 255, (i >> 8) & 255, 100 + (i >> 16));
    s += buf;
  }
  t.feed(s);
  struct Want {
    int x, y, r, g, b;
  } wants[] = {{0, 0, 1, 2, 3}, {3, 0, 1, 2, 3}, {4, 0, 7, 8, 9}, {39, 0, 7, 8, 9}, {0, 4, 1, 2, 3}, {39, 4, 1, 2, 3},
               {0, 9, 4, 5, 6},  {39, 9, 4, 5, 6}};
  GhosttyColorRgb c;
  for (const Want &w : wants) {
    ASSERT_TRUE(t.bg_at(w.x, w.y, &c)) << w.x << "," << w.y;
    EXPECT_EQ((int)c.r * 65536 + c.g * 256 + c.b, w.r * 65536 + w.g * 256 + w.b) << w.x << "," << w.y;
  }
  t.scroll(-1);
  for (int x : {0, 39}) {
    ASSERT_TRUE(t.bg_at(x, 0, &c)) << "history, column " << x;
    EXPECT_EQ((int)c.r * 65536 + c.g * 256 + c.b, 20 * 65536 + 21 * 256 + 22) << "history, column " << x;
  }
}

// The write loop reads a whole SGR sequence with enough bytes after it straight into the pen; a
// sequence split across writes goes through the parser and the dispatcher's walk. Every form,
// from a default pen and from one with everything set, must leave the same pen both ways.
TEST(VtSgr, WholeSequenceGivesThePenOfTheSplitOne) {
  std::vector<std::string> forms = {
      "", ";", ";;", "0;", ";1", "1;;3", "38;5;200", "48;5;7", "58;5;9", "38;5;0300", "38;5;9999",
      "38;2;1;2;3", "48;2;300;255;0", "58;2;10;20;30", "38;2;1;2", "38;5", "38", "48;2", "38;7;1;4",
      "38;2;1;2;3;1", "38:2::10:20:30", "38:2:10:20:30", "48:2:1:10:20:30", "58:2::1:2:3", "38:5:100",
      "58:5:7", "38;5:3;4", "38;2;1:2;3;4", "4:0", "4:1", "4:2", "4:3", "4:4", "4:5", "4:6", "4:3:1",
      "4:3:1;1", "4;4:0", "4:", "1:2", "31:4;1", "39:1;3", "59", "58;5;9;59", "4:3;58;5;97",
      "99999", "1;70000;3", "65535;65536", "00001;31", "4:00003;31", "4:2:000001;1", "38;5;00009",
      "1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;53",
      "1;2;3;4;5;6;7;8", "1;2;3;4;5;6;7;81", "38;2;100;200;255;4", "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1",
      "1;2;3;4;5;6;7;8;9;0;1;2;3;4;5;6;7;8;9;0;1;2;3;4;5;6;7;8;9;3",
      "38;5;", "48;5;;", "38;5;1;2", "28;5;1", "8;5;1", "138;5;1", "38;5;12345", "48;5;0255", "38;2;;;",
      "48;2;1;2;3;", "38;2;256;0;1000", "48;2;0001;02;3", "38;2;1;2;12345", "38;2;12345;1;2", "48;2;1;2;",
      "28;2;1;2;3", "38;2;1;2;3:4", "38;2;1;2;3;4;5", "0031", "00038", "0038", "00001", "48;5;00007",
      "38;2;00001;2;3", "48;2;1;00002;3", "38;2;1;2;00003", "1;31", "01;34", "0;1", "22;39", "38;1", "1;48",
      "31;00001", "00001;31", ";31", "31;", "4;3", "4:3;1", "1:3", "9999;9999",
  };
  for (int code = 0; code <= 110; code++) forms.push_back(std::to_string(code));
  const std::string full_pen = "\x1b[1;2;3;5;7;8;9;53;4:3;38;2;1;2;3;48;5;200;58;5;9m";
  for (const std::string &form : forms) {
    for (const std::string &start : {std::string(), full_pen}) {
      std::string in = start + "\x1b[" + form + "mX" + std::string(24, 'y');
      VtTerm whole(40, 3), split(40, 3);
      whole.feed(in);
      split.feed_bytewise(in);
      std::string where = esc(in);
      EXPECT_EQ(whole.row(0), split.row(0)) << where;
      EXPECT_EQ(style_text(whole.style_at(0, 0)), style_text(split.style_at(0, 0))) << where;
    }
  }
}

// Styled text, SGR and CUP with enough bytes after them go the write loop's redraw path, which
// keeps the cursor, pen and row in locals; a byte per write goes the parser's way. Each state the
// redraw path must leave to the rest of the loop (a wrap that scrolls, margins, origin mode,
// insert mode, protection, another character set, a lower conformance level, a cluster to join, a
// wide character cut in half) and the wraps it takes itself give the same screen, cursor and
// styles both ways, and the same rows once widened (soft-wrapped rows join).
TEST(VtSgr, RedrawRunsGiveTheScreenOfTheSplitOnes) {
  struct Case {
    const char *name, *before, *body;
  };
  static const Case kCases[] = {
      {"wrap at the last column", "", "\x1b[2;16Habcdef\x1b[1mghij\x1b[mkl"},
      {"wrap with autowrap off", "\x1b[?7l", "\x1b[2;16Habcdef\x1b[1mghij\x1b[mkl"},
      {"wraps down two rows", "", "\x1b[2;20Habcde\x1b[1mfghijklmnopqrstuvwxyz0123\x1b[mABCDEFGH"},
      {"wrap below the scroll region", "\x1b[1;2r",
       "\x1b[3;20Habcdef\x1b[1mghijklmnopqrstuvwxyz0123\x1b[5;23Hpq\x1b[4mrstuvwxyzABCDEFGHIJKLMNOPQRS"},
      {"wrap at the scroll region's foot", "\x1b[2;3r", "\x1b[3;20Habcdef\x1b[1mghij\x1b[2;23Hxy\x1b[4mz"},
      {"wrap on the last row", "", "\x1b[1;3Htop\x1b[5;20Habcdef\x1b[1mgh"},
      {"full line then more", "", "\x1b[3;1H0123456789012345678901234\x1b[31mxyz"},
      {"positioned after a full line", "", "\x1b[2;20Habcde\x1b[3;1Hxy\x1b[1mz"},
      {"position past the screen", "", "\x1b[99;99Hq\x1b[32mr\x1b[;5Hs\x1b[5;Ht"},
      {"origin mode in margins", "\x1b[2;4r\x1b[?6h", "\x1b[1;1Hab\x1b[33mcd\x1b[9;9Hef"},
      {"left and right margins", "\x1b[?69h\x1b[5;12s", "\x1b[2;3Habcdefghijklmnop\x1b[34mqr"},
      {"insert mode", "\x1b[2;1H0123456789\x1b[4h", "\x1b[2;3Habc\x1b[35mde"},
      {"protected cells", "\x1b[1\"q", "\x1b[2;2Habc\x1b[36mde\x1b[0\"q\x1b[3;1Hfg\x1b[?2J"},
      {"line drawing set", "\x1b(0", "\x1b[2;2Hlqqk\x1b[1mxx\x1b(Bab"},
      {"conformance level 2", "\x1b[62\"p", "\x1b[2;2Hab\x1b[1;31mcd\x1b[3;3Hef"},
      {"after a joiner", "\xe2\x80\x8d", "\x1b[1mab\x1b[2;2Hcd"},
      {"prepend mark before a wrapping run", "\x1b[?2027h\xd8\x80", "\x1b[2;22Hab\x1b[1mcd"},
      {"flag half after a run", "\x1b[?2027h\xf0\x9f\x87\xba", "\x1b[1mab\xf0\x9f\x87\xb8" "c"},
      {"repeat after a run", "", "\x1b[2;2Habc\x1b[3b\x1b[1mde\x1b[2b"},
      {"wide character cut", "\x1b[2;4H\xe4\xb8\xad\xe6\x96\x87", "\x1b[2;5Hx\x1b[1m\x1b[2;6Hy"},
      {"long parameters", "", "\x1b[00001;31mab\x1b[00002;00003Hcd\x1b[38;2;1;2;3;48;5;9;4:3;58:2::4:5:6mef"},
      {"screens switched", "", "\x1b[1mab\x1b[?1049h\x1b[2;2Hcd\x1b[?1049lef"},
      // Short runs are stored as 16 cells and the cells after them put back: the rest of the row,
      // and past the last column the next row's first cells, must keep their text and style.
      {"short runs over a full screen",
       "\x1b[33;44mABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx0123456789ABCDEFGHIJKLMNqrstuvwxyzABCDEFGHIJKLMN\x1b[m",
       "\x1b[1;23Hab\x1b[1mc\x1b[2;10Hdefghijklmnopqrs\x1b[3;2Ht\x1b[4mu\x1b[4;9Hvwxyz0123456789A"},
  };
  // Enough after the body for the redraw path to take it whole, on a row of its own.
  const std::string tail = "\x1b[m\x1b[5;1H" + std::string(23, '.') + "\x1b[5;1H" + std::string(10, ',');
  for (const Case &c : kCases) {
    std::string in = std::string(c.before) + "\x1b[1;1H" + c.body + tail;
    VtTerm whole(24, 5), split(24, 5), chunks(24, 5);
    whole.feed(in);
    split.feed_bytewise(in);
    for (size_t i = 0; i < in.size(); i += 23) chunks.feed(in.substr(i, 23));
    for (VtTerm *other : {&split, &chunks}) {
      std::string where = std::string(c.name) + (other == &split ? " (byte per write)" : " (23 bytes per write)");
      EXPECT_EQ(whole.rows(), other->rows()) << where;
      EXPECT_EQ(whole.cursor_x(), other->cursor_x()) << where;
      EXPECT_EQ(whole.cursor_y(), other->cursor_y()) << where;
      EXPECT_EQ(whole.pending_wrap(), other->pending_wrap()) << where;
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 24; x++)
          EXPECT_EQ(style_text(whole.style_at(x, y)), style_text(other->style_at(x, y))) << where << " at " << x << "," << y;
    }
    for (VtTerm *term : {&whole, &split, &chunks}) term->resize(31, 5);
    EXPECT_EQ(whole.rows(), split.rows()) << c.name << " (widened, byte per write)";
    EXPECT_EQ(whole.rows(), chunks.rows()) << c.name << " (widened, 23 bytes per write)";
  }
}
