// vt_rect_test.cpp: rectangular area operations (DECCRA, DECFRA, DECERA, DECSERA, DECCARA,
// DECRARA with DECSACE, DECRQCRA) and the two kinds of protection (DECSCA, SPA/EPA) with the
// erases that honour each. Expected screens follow the VT420/VT510 manuals and xterm's control
// sequence documentation.
#include "vt_test_util.h"

#define ABC6 "aaaaaa\r\nbbbbbb\r\ncccccc"

static const ScreenCase kRectCases[] = {
    {"DECFRA fills a rectangle", 6, 4, "\x1b[65;2;2;3;4$x", {"", " AAA", " AAA"}, 0, 0},
    {"DECFRA ignores a control character", 6, 2, "\x1b[10;1;1;2;2$x", {}, 0, 0},
    {"DECFRA clamps to the screen", 4, 2, "\x1b[42;2;3;9;9$x", {"", "  **"}, 0, 0},
    {"DECFRA with defaults fills the screen", 3, 2, "\x1b[46$x", {"...", "..."}, 0, 0},
    {"DECFRA with top below bottom does nothing", 4, 3, "\x1b[42;3;1;2;4$x", {}, 0, 0},
    {"DECCRA copies a rectangle", 8, 4, "abc\r\ndef\x1b[1;1;2;3;1;3;5;1$v", {"abc", "def", "    abc", "    def"}, 3, 1},
    {"DECCRA copies an overlapping area as it was", 8, 1, "abcdef\x1b[1;1;1;4;1;1;3;1$v", {"ababcd"}, 6, 0},
    {"DECCRA clips at the screen edge", 6, 2, "abc\x1b[1;1;1;3;1;2;5;1$v", {"abc", "    ab"}, 3, 0},
    {"DECERA erases a rectangle", 6, 3, ABC6 "\x1b[1;2;2;3$z", {"a  aaa", "b  bbb", "cccccc"}, 5, 2},
    {"DECERA keeps the cursor and the rest of the line", 6, 1, "abcdef\x1b[1;3H\x1b[1;1;1;1$z", {" bcdef"}, 2, 0},
    {"origin mode counts from the margins and clamps to them", 6, 3,
     "\x1b[2;3r\x1b[?69h\x1b[2;5s\x1b[?6h\x1b[88;1;1;9;9$x", {"", " XXXX", " XXXX"}, 1, 1},
};

TEST(VtRectangles, Cases) {
  for (const ScreenCase &c : kRectCases) check_screen_case(c);
}

// Protected text "b" between unprotected "a" and "c", with DEC (DECSCA) or ISO (SPA/EPA)
// protection, then an erase.
#define DEC_ABC "a\x1b[1\"qb\x1b[0\"qc"
#define ISO_ABC "a\x1bVb\x1bWc"

static const ScreenCase kProtectionCases[] = {
    {"DECSED keeps DEC-protected cells", 10, 2, DEC_ABC "\x1b[?2J", {" b"}, 3, 0},
    {"DECSEL keeps DEC-protected cells", 10, 2, DEC_ABC "\x1b[?2K", {" b"}, 3, 0},
    {"DECSERA keeps DEC-protected cells", 10, 2, DEC_ABC "\x1b[1;1;1;3${", {" b"}, 3, 0},
    {"ED erases DEC-protected cells", 10, 2, DEC_ABC "\x1b[2J", {}, 3, 0},
    {"DECERA erases DEC-protected cells", 10, 2, DEC_ABC "\x1b[1;1;1;3$z", {}, 3, 0},
    {"ED keeps ISO-protected cells", 10, 2, ISO_ABC "\x1b[2J", {" b"}, 3, 0},
    {"EL keeps ISO-protected cells", 10, 2, ISO_ABC "\x1b[1;1H\x1b[K", {" b"}, 0, 0},
    {"ECH keeps ISO-protected cells", 10, 2, ISO_ABC "\x1b[1;1H\x1b[3X", {" b"}, 0, 0},
    {"DECERA keeps ISO-protected cells", 10, 2, ISO_ABC "\x1b[1;1;1;3$z", {" b"}, 3, 0},
    {"DECSEL erases ISO-protected cells", 10, 2, ISO_ABC "\x1b[1;1H\x1b[?K", {}, 0, 0},
    {"DECSTR ends protection", 10, 2, "\x1b[1\"q\x1b[!pa\x1b[?2J", {}, 1, 0},
    {"DECFRA fills with the protection on", 10, 2, "\x1b[1\"q\x1b[120;1;1;1;2$x\x1b[0\"q\x1b[?2J", {"xx"}, 0, 0},
};

TEST(VtProtection, Cases) {
  for (const ScreenCase &c : kProtectionCases) check_screen_case(c);
}

// DECCARA and DECRARA change renditions only; the default extent is a stream of cells from the
// first corner to the last, DECSACE 2 makes it a rectangle.
TEST(VtRectangles, ChangeAttributesStreamAndRectangle) {
  struct Case {
    const char *name;
    const char *input;
    struct { int x, y; bool bold; } expect[4];
  };
  static const Case cases[] = {
      {"stream", "\x1b[1;3;2;4;1$r", {{5, 0, true}, {0, 1, true}, {4, 1, false}, {1, 0, false}}},
      {"rectangle", "\x1b[2*x\x1b[1;3;2;4;1$r", {{3, 0, true}, {2, 1, true}, {5, 0, false}, {0, 1, false}}},
      {"one line is the same both ways", "\x1b[2;2;2;3;1$r", {{1, 1, true}, {2, 1, true}, {3, 1, false}, {0, 1, false}}},
      {"0 clears what was set", "\x1b[1;1;3;6;1$r\x1b[1;1;3;6;0$r", {{0, 0, false}, {5, 2, false}, {3, 1, false}, {0, 1, false}}},
      {"DECSTR brings the stream back", "\x1b[2*x\x1b[!p\x1b[1;3;2;4;1$r", {{5, 0, true}, {0, 1, true}, {4, 1, false}, {1, 0, false}}},
  };
  for (const Case &c : cases) {
    VtTerm t(6, 3);
    t.feed(ABC6);
    t.feed(c.input);
    for (const auto &e : c.expect)
      EXPECT_EQ(t.style_at(e.x, e.y).bold, e.bold) << c.name << " at " << e.x << "," << e.y;
    EXPECT_EQ(t.row(0), "aaaaaa") << c.name;  // text untouched
  }
}

TEST(VtRectangles, ChangeAndReverseEachAttribute) {
  VtTerm t(8, 2);
  t.feed("\x1b[7mab\x1b[0mcdefgh\x1b[2*x");
  t.feed("\x1b[1;1;1;4;7$t");  // DECRARA reverse: ab lose inverse, cd gain it
  EXPECT_FALSE(t.style_at(0, 0).inverse);
  EXPECT_FALSE(t.style_at(1, 0).inverse);
  EXPECT_TRUE(t.style_at(2, 0).inverse);
  EXPECT_TRUE(t.style_at(3, 0).inverse);
  EXPECT_FALSE(t.style_at(4, 0).inverse);
  t.feed("\x1b[1;5;1;6;4;5$r");  // DECCARA underline and blink on e-f
  EXPECT_NE(t.style_at(4, 0).underline, 0);
  EXPECT_TRUE(t.style_at(5, 0).blink);
  EXPECT_EQ(t.style_at(6, 0).underline, 0);
  t.feed("\x1b[1;5;1;5;24$r");  // and underline off again on e
  EXPECT_EQ(t.style_at(4, 0).underline, 0);
  EXPECT_TRUE(t.style_at(4, 0).blink);
  t.feed("\x1b[1;1;1;8;0$t");  // DECRARA 0 reverses all of them
  EXPECT_TRUE(t.style_at(0, 0).inverse);
  EXPECT_TRUE(t.style_at(0, 0).bold);
  EXPECT_FALSE(t.style_at(5, 0).blink);
  // Colours are not attributes these change.
  t.feed("\x1b[2;1H\x1b[31mx\x1b[2;1;2;1;1$r");
  GhosttyColorRgb fg;
  ASSERT_TRUE(t.fg_at(0, 1, &fg));
  EXPECT_EQ(fg.r, 205);
  EXPECT_TRUE(t.style_at(0, 1).bold);
}

// DECRQCRA: DCS Pi ! ~ XXXX ST with the checksum of DEC's VT420/VT510 and xterm: the negated
// 16-bit sum of the character codes plus 0x80 bold, 0x40 blink, 0x20 inverse, 0x10 underline;
// a cell never written or erased counts as a space (0x20).
TEST(VtRectangles, ChecksumReport) {
  struct Case {
    const char *name;
    const char *input;
    const char *reply;
  };
  static const Case cases[] = {
      {"one character", "A\x1b[1;1;1;1;1;1*y", "\x1bP1!~FFBF\x1b\\"},
      {"two characters", "AB\x1b[7;1;1;1;1;2*y", "\x1bP7!~FF7D\x1b\\"},
      {"bold", "\x1b[1mA\x1b[m\x1b[1;1;1;1;1;1*y", "\x1bP1!~FF3F\x1b\\"},
      {"inverse and underline", "\x1b[4;7mA\x1b[m\x1b[1;1;1;1;1;1*y", "\x1bP1!~FF8F\x1b\\"},
      {"blank area: eight spaces", "A\x1b[2;1;2;1;3;4*y", "\x1bP2!~FF00\x1b\\"},
      {"spaces and empty cells alike", "A  B\x1b[3;1;1;1;1;4*y\x1b[3;1;1;1;1;5*y",
       "\x1bP3!~FF3D\x1b\\\x1bP3!~FF1D\x1b\\"},
      {"whole screen by default", "AB\r\nC\x1b[4;1*y", "\x1bP4!~FD5A\x1b\\"},
      {"erased cells are spaces", "ABCDEF\x1b[1;3H\x1b[K\x1b[1;1;1;1;1;6*y", "\x1bP1!~FEFD\x1b\\"},
      {"erased with a background colour", "ABC\x1b[44m\x1b[2J\x1b[1;1;1;1;1;3*y", "\x1bP1!~FFA0\x1b\\"},
      {"characters erased by ECH and DCH", "ABCD\x1b[1;2H\x1b[X\x1b[P\x1b[1;1;1;1;1;4*y",
       "\x1bP1!~FF18\x1b\\"},
      {"a bold space", "\x1b[1m \x1b[m\x1b[1;1;1;1;1;1*y", "\x1bP1!~FF60\x1b\\"},
      // "abcde" then a wide character that does not fit in column 6 and wraps: column 6 is blank.
      {"the column a wide character wrapped from", "abcde\xe4\xb8\xad\x1b[1;1;1;1;1;6*y", "\x1bP1!~FDF1\x1b\\"},
      {"origin mode counts from the margins", "AB\x1b[?69h\x1b[2;4s\x1b[?6h\x1b[5;1;1;1;1;1*y", "\x1bP5!~FFBE\x1b\\"},
  };
  for (const Case &c : cases) {
    VtTerm t(6, 3);
    t.feed(c.input);
    EXPECT_EQ(esc(t.cb.replies), esc(c.reply)) << c.name;
    VtTerm b(6, 3);
    b.feed_bytewise(c.input);
    EXPECT_EQ(esc(b.cb.replies), esc(c.reply)) << c.name << " (byte by byte)";
  }
}

// DECCARA over more distinct styles than the style table keeps before it collects: the
// collection renumbers style ids while the change runs, and every cell must still get its own
// colour back with the new attribute.
TEST(VtRectangles, ChangeAttributesAcrossAStyleCollection) {
  const int cols = 200, rows = 100;
  VtTerm t(cols, rows);
  std::string s;
  for (int i = 0; i < cols * rows; i++)
    s += "\x1b[38;2;" + std::to_string(i & 255) + ";" + std::to_string(i >> 8) + ";7mx";
  t.feed(s);
  // Each pass adds a style per cell; the third passes the table's collection threshold midway.
  t.feed("\x1b[0m\x1b[1;1;100;200;1$r\x1b[1;1;100;200;4$r\x1b[1;1;100;200;5$r");
  for (int i = 0; i < cols * rows; i += 97) {
    int x = i % cols, y = i / cols;
    GhosttyColorRgb fg;
    ASSERT_TRUE(t.fg_at(x, y, &fg)) << i;
    EXPECT_EQ(fg.r, i & 255) << i;
    EXPECT_EQ(fg.g, i >> 8) << i;
    GhosttyStyle st = t.style_at(x, y);
    EXPECT_TRUE(st.bold && st.underline && st.blink) << i;
  }
}
