// vt_parser_test.cpp: the escape sequence parser: controls inside sequences, aborts, string
// sequences and UTF-8 decoding. Each case is also fed one byte at a time.
#include "vt_test_util.h"

// Checks the parser by its visible effect: each table entry gives a name, a screen size as columns
// and rows, the input, the expected rows and the final cursor column and row, counted from 0. Most
// entries put ordinary text after the sequence under test, so a parser that swallows too much or
// stops too early shows up as missing or extra characters. The tests after the table cover what a
// small screen cannot show: the size limit on string payloads and whether the parser is between
// sequences.
static const ScreenCase kParserCases[] = {
    {"plain text", 10, 3, "abc", {"abc"}, 3, 0},
    {"crlf", 10, 3, "ab\r\ncd", {"ab", "cd"}, 2, 1},
    {"lf keeps column", 10, 3, "ab\ncd", {"ab", "  cd"}, 4, 1},
    {"C0 inside CSI executes", 10, 3, "\x1b[1\r;3Hx", {"  x"}, 3, 0},
    {"BS inside CSI", 10, 3, "ab\x1b[\x08" "Cx", {"abx"}, 3, 0},
    {"CAN aborts CSI", 10, 3, "a\x1b[3\x18" "Cb", {"aCb"}, 3, 0},
    {"SUB aborts CSI", 10, 3, "a\x1b[3\x1a" "Cb", {"aCb"}, 3, 0},
    {"ESC restarts a sequence", 10, 3, "a\x1b[3\x1b[2Cb", {"a  b"}, 4, 0},
    {"unknown CSI ignored", 10, 3, "a\x1b[5;6~b", {"ab"}, 2, 0},
    {"private marker mid-params ignored", 10, 3, "a\x1b[1?2Cb", {"ab"}, 2, 0},
    {"OSC ended by BEL", 10, 3, "a\x1b]0;title\x07" "b", {"ab"}, 2, 0},
    {"OSC ended by ST", 10, 3, "a\x1b]0;title\x1b\\b", {"ab"}, 2, 0},
    {"OSC aborted by CAN", 10, 3, "a\x1b]0;ti\x18" "b", {"ab"}, 2, 0},
    {"DCS consumed", 10, 3, "a\x1bPq#0;2;0;0;0#0~~@@\x1b\\b", {"ab"}, 2, 0},
    {"APC consumed", 10, 3, "a\x1b_Gf=100;AAAA\x1b\\b", {"ab"}, 2, 0},
    {"PM and SOS consumed", 10, 3, "a\x1b^pm\x1b\\\x1bXsos\x1b\\b", {"ab"}, 2, 0},
    {"invalid UTF-8 lead", 10, 3, "a\xff" "b", {"a\xef\xbf\xbd" "b"}, 3, 0},
    {"stray continuation", 10, 3, "a\x80" "b", {"a\xef\xbf\xbd" "b"}, 3, 0},
    {"truncated sequence then ASCII", 10, 3, "a\xe4\xb8" "b", {"a\xef\xbf\xbd" "b"}, 3, 0},
    {"overlong encoding", 10, 3, "\xc0\xaf", {"\xef\xbf\xbd\xef\xbf\xbd"}, 2, 0},
    {"surrogate encoded", 10, 3, "\xed\xa0\x80", {"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, 3, 0},
    {"ESC interrupts UTF-8", 10, 3, "\xe4\x1b[Cx", {"\xef\xbf\xbd x"}, 3, 0},
    {"three-byte character", 10, 3, "\xe2\x82\xac", {"\xe2\x82\xac"}, 1, 0},
    {"four-byte wide emoji", 10, 3, "\xf0\x9f\x98\x80" "a", {"\xf0\x9f\x98\x80" "a"}, 3, 0},
    {"DEL ignored", 10, 3, "a\x7f" "b", {"ab"}, 2, 0},
    {"NUL ignored", 10, 3, std::string("a\0b", 3), {"ab"}, 2, 0},
    {"C1 code points not printed", 10, 3, "a\xc2\x85" "b", {"ab"}, 2, 0},
    {"many params bounded", 10, 3, "a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30m" "b", {"ab"}, 2, 0},
    {"huge param clamps", 10, 3, "\x1b[99999999999Cx", {"         x"}, 9, 0},
    {"OSC ended by ESC and a new sequence", 10, 3, "a\x1b]0;t\x1b[Cb", {"a b"}, 3, 0},
    {"controls inside OSC ignored", 10, 3, "a\x1b]0;t\x08\x0ditle\x07" "b", {"ab"}, 2, 0},
    {"lone ST ignored", 10, 3, "a\x1b\\b", {"ab"}, 2, 0},
    {"DCS header does not reach the next escape", 10, 3, "\x1b(0\x1bP(q\x1b\\q", {"\xe2\x94\x80"}, 1, 0},
    {"DCS ended by ESC and a new sequence", 10, 3, "a\x1bP$qm\x1b[Cb", {"a b"}, 3, 0},
    {"DCS with a marker after parameters ignored", 10, 3, "a\x1bP1?q\x1b\\b", {"ab"}, 2, 0},
    {"ESC intermediate then final", 10, 3, "\x1b(0q\x1b(Bq", {"\xe2\x94\x80q"}, 2, 0},
    {"C0 inside escape executes", 10, 3, "ab\x1b\x08(0q", {"a\xe2\x94\x80"}, 2, 0},
    {"DEL inside CSI ignored", 10, 3, "\x1b[2\x7f" "Cx", {"  x"}, 3, 0},
    {"8-bit byte inside CSI ignored", 10, 3, "\x1b[2\x9b" "Cx", {"  x"}, 3, 0},
    // Parameters of every length, with text after them (so they are read whole, not only at a
    // write's end).
    {"zero-padded parameters", 10, 5, "\x1b[000000000003;0000000004Hx....", {"", "", "   x...."}, 8, 2},
    {"one to four digits", 12, 5, "\x1b[3;9Ha\x1b[0002;0011Hb\x1b[1;001Hc\x1b[4;10Hd",
     {"c", "          b", "        a", "         d"}, 10, 3},
    {"five digits clamp to the edge", 10, 3, "\x1b[12345Cx\x1b[2;65535Hy", {"         x", "         y"}, 9, 1},
    {"24 parameters and an empty one", 10, 3, "\x1b[2;3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;Hx", {"", "  x"}, 3, 1},
    {"empty parameters default", 10, 3, "\x1b[;3Hx\x1b[2;Hy", {"  x", "y"}, 1, 1},
};

TEST(VtParser, Cases) {
  // Text that reaches the last column leaves the cursor on it, not past it. In "huge param clamps"
  // the move stops at column 9 of a 10-column screen, x is written there, and the expected cursor
  // column is still 9.
  for (const ScreenCase &c : kParserCases) check_screen_case(c);
}

TEST(VtParser, LongOscIsDropped) {
  VtTerm t(10, 2);
  // 2u << 20 is 2,097,152 bytes of title, twice the limit that OscLimitIsExact pins down.
  std::string big = "\x1b]2;" + std::string(2u << 20, 'x') + "\x07";
  t.feed(big);
  // Dropping the payload must not end the string early. If the parser went back to printing at the
  // limit, the remaining x characters would fill the screen; "ok" alone in row 0 shows that they
  // were consumed up to the BEL.
  t.feed("ok");
  EXPECT_EQ(t.row(0), "ok");
  EXPECT_EQ(t.title(), "");
}

TEST(VtParser, GroundQuery) {
  VtTerm t(10, 2);
  bool ground = false;
  // The write ends inside a CSI sequence, after its parameter and before its final byte, so the
  // parser is not in its ground state.
  t.feed("\x1b[3");
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_VT_GROUND, &ground);
  EXPECT_FALSE(ground);
  // The final byte completes the sequence begun in the previous write, which brings the parser
  // back to ground.
  t.feed("C");
  ghostty_terminal_get(t.t, GHOSTTY_TERMINAL_DATA_VT_GROUND, &ground);
  EXPECT_TRUE(ground);
}

// A string payload of exactly the limit is kept; one byte more drops it. Whole and byte by byte,
// and split across writes in the middle of the payload.
TEST(VtParser, OscLimitIsExact) {
  // The limit is 1,048,576 bytes and covers everything between the introducer and the terminator,
  // including the "2;" command prefix.
  const size_t limit = 1u << 20;
  for (int extra = 0; extra <= 1; extra++) {
    // Subtracting 2 makes room for "2;", so the body is exactly limit + extra bytes: 1,048,576 on
    // the first pass, which is kept, and 1,048,577 on the second, which is dropped.
    std::string body = "2;" + std::string(limit - 2 + extra, 'x');
    std::string seq = "\x1b]" + body + "\x07";
    // An accepted payload still yields a title of 4096 characters, since the title has its own,
    // smaller cap. A dropped payload leaves the title empty rather than cut short.
    std::string want = extra ? "" : std::string(4096, 'x');
    VtTerm whole(10, 2);
    whole.feed(seq);
    EXPECT_EQ(whole.title(), want) << extra;
    VtTerm split(10, 2);
    // The pieces cover bytes 0 to 999, 1000 to 300999 and 301000 to the end, so nothing is lost or
    // sent twice. The payload length has to be carried over from one write to the next for the
    // limit to come out the same as in the single write.
    split.feed(seq.substr(0, 1000));
    split.feed(seq.substr(1000, 300000));
    split.feed(seq.substr(301000));
    EXPECT_EQ(split.title(), want) << extra << " (split)";
  }
}
