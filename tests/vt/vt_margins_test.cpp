// vt_margins_test.cpp: xterm's editing model around the left/right margins (DECLRMM, DECSLRM) and
// the operations that keep to them; column operations (DECIC, DECDC, DECBI, DECFI); reverse wrap;
// what DECSTR resets; DECCOLM with the column count held by the host. Expected screens follow
// xterm's control sequence documentation and the VT510 manual.
#include "vt_test_util.h"

// "\x1b[?69h\x1b[2;4s" on a 6x3 screen of a/b/c rows: margins at columns 2..4 (1-based).
#define ABC6 "aaaaaa\r\nbbbbbb\r\ncccccc"
// Mode 69 must be set before the margins: while it is off, CSI s saves the cursor instead and sets
// no margins. DECSLRM also homes the cursor to the top left of the screen, not to the left margin,
// so a case that works inside the margins moves the cursor there after this macro.
#define LRM24 "\x1b[?69h\x1b[2;4s"
// Counted from 0 these margins are columns 2 to 5, a field four cells wide, so "abcdefg" written
// from its left side breaks after "d".
#define LRM36 "\x1b[?69h\x1b[3;6s"

// Sequences count rows and columns from 1, the expected cursor (column, then row) from 0: with
// margins 5..10, CR ends at column 4. A scroll moves only the cells between the margins: after LF
// at the bottom, columns 2..4 of each row take the row below, so "aaaaaa" becomes "abbbaa" and the
// last row "c   cc". In the HT case the first tab puts x at column 8; the next stop, 16, lies past
// the margin, so y lands on the margin at column 11 and z wraps.
static const ScreenCase kLeftRightMarginCases[] = {
    {"CR goes to the left margin", 12, 3, "\x1b[?69h\x1b[5;10s\x1b[1;8H\r", {}, 4, 0},
    {"CR left of the left margin goes to column 1", 12, 3, "\x1b[?69h\x1b[5;10s\x1b[1;3H\r", {}, 0, 0},
    {"CSI s without DECLRMM saves the cursor", 10, 3, "ab\x1b[3;6s\x1b[2;5Hx\x1b[uy", {"aby", "    x"}, 3, 0},
    {"DECSLRM homes the cursor", 10, 3, "abc" LRM36 "x", {"xbc"}, 1, 0},
    {"DECSLRM needs two columns", 10, 3, "\x1b[?69h\x1b[2;8H\x1b[6;6s", {}, 7, 1},
    {"autowrap at the right margin to the left margin", 10, 3, LRM36 "\x1b[1;3Habcdefg", {"  abcd", "  efg"}, 5, 1},
    {"right of the right margin text wraps at the edge", 10, 3, LRM36 "\x1b[1;8Habcde", {"       abc", "de"}, 2, 1},
    {"LF at the bottom scrolls inside the margins", 6, 3, ABC6 LRM24 "\x1b[3;2H\n",
     {"abbbaa", "bcccbb", "c   cc"}, 1, 2},
    {"LF at the bottom outside the margins does nothing", 6, 3, ABC6 LRM24 "\x1b[3;6H\n",
     {"aaaaaa", "bbbbbb", "cccccc"}, 5, 2},
    {"RI at the top scrolls inside the margins", 6, 3, ABC6 LRM24 "\x1b[1;2H\x1bM",
     {"a   aa", "baaabb", "cbbbcc"}, 1, 0},
    {"NEL goes to the left margin", 10, 3, "\x1b[?69h\x1b[3;5s\x1b[1;4H\x1b" "Ex", {"", "  x"}, 3, 1},
    {"IL inside the margins", 6, 3, ABC6 LRM24 "\x1b[2;3H\x1b[L", {"aaaaaa", "b   bb", "cbbbcc"}, 1, 1},
    {"DL inside the margins", 6, 3, ABC6 LRM24 "\x1b[2;3H\x1b[M", {"aaaaaa", "bcccbb", "c   cc"}, 1, 1},
    {"IL outside the margins does nothing", 6, 3, ABC6 LRM24 "\x1b[2;6H\x1b[L",
     {"aaaaaa", "bbbbbb", "cccccc"}, 5, 1},
    {"SU scrolls inside the margins", 6, 3, ABC6 LRM24 "\x1b[S", {"abbbaa", "bcccbb", "c   cc"}, 0, 0},
    {"SD scrolls inside the margins", 6, 3, ABC6 LRM24 "\x1b[T", {"a   aa", "baaabb", "cbbbcc"}, 0, 0},
    {"ICH pushes cells off at the right margin", 8, 2, "abcdefgh\x1b[?69h\x1b[2;5s\x1b[1;3H\x1b[2@",
     {"ab  cfgh"}, 2, 0},
    {"DCH pulls blanks in at the right margin", 8, 2, "abcdefgh\x1b[?69h\x1b[2;5s\x1b[1;3H\x1b[P",
     {"abde fgh"}, 2, 0},
    {"ICH outside the margins does nothing", 8, 2, "abcdefgh\x1b[?69h\x1b[2;5s\x1b[1;7H\x1b[@",
     {"abcdefgh"}, 6, 0},
    {"EL and ECH ignore the margins", 6, 2, "aaaaaa\r\nbbbbbb" LRM24 "\x1b[1;3H\x1b[K\x1b[2;2H\x1b[5X",
     {"aa", "b"}, 1, 1},
    {"CUP in origin mode counts from the margins", 10, 5,
     LRM36 "\x1b[2;4r\x1b[?6h\x1b[1;1Hx\x1b[9;9Hy", {"", "  x", "", "     y"}, 5, 3},
    {"DECOM homes to the margins", 10, 5, LRM36 "\x1b[2;4r\x1b[?6hx", {"", "  x"}, 3, 1},
    {"CHA in origin mode counts from the left margin", 10, 3, LRM36 "\x1b[?6h\x1b[2Gx\x1b[9Gy",
     {"   x y"}, 5, 0},
    {"CUF stops at the right margin", 10, 3, LRM36 "\x1b[1;4H\x1b[9Cx", {"     x"}, 5, 0},
    {"CUB stops at the left margin", 10, 3, LRM36 "\x1b[1;5H\x1b[9Dx", {"  x"}, 3, 0},
    {"CUB left of the left margin goes to column 1", 10, 3, LRM36 "\x1b[1;2H\x1b[9Dx", {"x"}, 1, 0},
    {"HT stops at the right margin", 20, 2, "\x1b[?69h\x1b[1;12s\tx\tyz", {"        x  y", "z"}, 1, 1},
    {"DECLRMM reset restores the full width", 10, 3, LRM36 "\x1b[?69l\x1b[1;3Habcdefg", {"  abcdefg"}, 9, 0},
};

TEST(VtLeftRightMargins, Cases) {
  for (const ScreenCase &c : kLeftRightMarginCases) check_screen_case(c);
}

// DECIC and DECDC work from the cursor column to the right margin, on the rows of the scroll
// region. With margins 2..6 and the cursor on "c", one DECIC turns "abcdefgh" into "ab cdegh": "f"
// falls off at the margin, while "g" and "h" stay. DECBI and DECFI shift cells only when the
// cursor is already at the edge or margin, and it then stays there; elsewhere they just move it.
// The literals are split after \x1b because a following 6 or 9 would be read as part of the hex
// escape.
static const ScreenCase kColumnCases[] = {
    {"DECIC inserts columns in every row of the region", 8, 3, "abcdef\r\nghijkl\x1b[1;3H\x1b[2'}",
     {"ab  cdef", "gh  ijkl"}, 2, 0},
    {"DECDC deletes columns in every row of the region", 8, 3, "abcdef\r\nghijkl\x1b[1;3H\x1b[2'~",
     {"abef", "ghkl"}, 2, 0},
    {"DECIC keeps to the margins", 8, 2, "abcdefgh\r\nijklmnop\x1b[?69h\x1b[2;6s\x1b[1;3H\x1b['}",
     {"ab cdegh", "ij klmop"}, 2, 0},
    {"DECIC keeps to the scroll region", 6, 3, "aaaaaa\r\nbbbbbb\r\ncccccc\x1b[2;3r\x1b[2;2H\x1b['}",
     {"aaaaaa", "b bbbb", "c cccc"}, 1, 1},
    {"DECIC outside the margins does nothing", 8, 2, "abcdefgh\x1b[?69h\x1b[2;6s\x1b[1;8H\x1b['}",
     {"abcdefgh"}, 7, 0},
    {"DECBI moves left", 10, 2, "abc\x1b" "6x", {"abx"}, 3, 0},
    {"DECBI at the left edge shifts the region right", 5, 2, "abcde\r\nfghij\x1b[1;1H\x1b" "6",
     {" abcd", " fghi"}, 0, 0},
    {"DECBI at the left margin shifts inside the margins", 6, 1, "abcdef" LRM24 "\x1b[1;2H\x1b" "6",
     {"a bcef"}, 1, 0},
    {"DECFI moves right", 10, 2, "\x1b[1;2H\x1b" "9x", {"  x"}, 3, 0},
    {"DECFI at the right edge shifts the region left", 5, 2, "abcde\r\nfghij\x1b[1;5H\x1b" "9",
     {"bcde", "ghij"}, 4, 0},
};

TEST(VtColumnOps, Cases) {
  for (const ScreenCase &c : kColumnCases) check_screen_case(c);
}

// Mode 45 lets BS at the first column go back to the end of the row above, but only if that row
// ran on by autowrap. In the first case "abcdefg" fills five columns and wraps, so BS from the
// start of "fg" lands on "e" and x replaces it. Where BS must not go back, the cursor stays put
// and x overwrites the first cell of its own row.
static const ScreenCase kReverseWrapCases[] = {
    {"BS goes onto a soft-wrapped line", 5, 3, "\x1b[?45habcdefg\x1b[2;1H\x08x", {"abcdx", "fg"}, 4, 0},
    {"BS does not go onto a line that ended with a newline", 5, 3, "\x1b[?45habc\r\nde\r\x08x", {"abc", "xe"}, 1, 1},
    {"BS goes back over a wrap at the right margin", 10, 3,
     "\x1b[?45h" LRM36 "\x1b[1;3Habcdefg\x1b[2;3H\x08x", {"  abcx", "  efg"}, 5, 0},
    {"BS stops at the top margin", 5, 3, "\x1b[?45habcdefg\x1b[2;3r\x1b[2;1H\x08x", {"abcde", "xg"}, 1, 1},
    {"no reverse wrap without autowrap", 5, 3, "\x1b[?45h\x1b[?7labcde\r\nf\x1b[2;1H\x08x", {"abcde", "x"}, 1, 1},
    {"DECSTR turns reverse wrap off", 5, 3, "\x1b[?45habcdefg\x1b[!p\x1b[2;1H\x08x", {"abcde", "xg"}, 1, 1},
};

TEST(VtReverseWrap, Cases) {
  for (const ScreenCase &c : kReverseWrapCases) check_screen_case(c);
}

// Text written after the reset shows whether the margins are gone. With margins 3..6 still set,
// "abcdefg" would break after "d"; after DECALN, "e" wraps to column 0, giving "eEEE", where a
// left margin of 2 would give "EeEE". In the last case mode 3 is reset without having been set,
// and that still clears the scroll region: origin mode then homes to row 0, not row 1.
static const ScreenCase kResetCases[] = {
    {"DECSTR resets the left/right margins and DECLRMM", 10, 2, LRM36 "\x1b[!p\x1b[1;3Habcdefg", {"  abcdefg"}, 9, 0},
    {"after DECSTR CSI s saves the cursor again", 10, 2, "\x1b[?69h\x1b[!pab\x1b[s\x1b[2;1H\x1b[uX", {"abX"}, 3, 0},
    {"DECALN resets the left/right margins", 4, 2, LRM24 "\x1b#8\x1b[1;1Habcde", {"abcd", "eEEE"}, 1, 1},
    {"DECCOLM is ignored without mode 40", 10, 3, "abc\x1b[?3h", {"abc"}, 3, 0},
    {"DECCOLM clears and homes; the width stays", 10, 3, "abc\x1b[2;3H\x1b[?40h\x1b[?3h0123456789X",
     {"0123456789", "X"}, 1, 1},
    {"DECNCSM keeps the screen on DECCOLM", 10, 3, "abc\x1b[2;3H\x1b[?40h\x1b[?95h\x1b[?3h", {"abc"}, 0, 0},
    {"DECCOLM resets the margins", 10, 4, "\x1b[2;3r\x1b[?40h\x1b[?3l\x1b[?6hx", {"x"}, 1, 0},
};

TEST(VtResets, Cases) {
  for (const ScreenCase &c : kResetCases) check_screen_case(c);
}

TEST(VtModes, NewModesAnswerTheirState) {
  VtTerm t(10, 3);
  EXPECT_FALSE(t.mode(69));
  t.feed("\x1b[?69h\x1b[?40h\x1b[?95h");
  EXPECT_TRUE(t.mode(69));
  EXPECT_TRUE(t.mode(40));
  EXPECT_TRUE(t.mode(95));
  // DECCOLM takes effect only while mode 40 is on, so this must come after the feed above.
  t.feed("\x1b[?3h");
  EXPECT_TRUE(t.mode(3));
  // Only mode 69 is checked after the soft reset; the test fixes nothing about 3, 40 and 95.
  t.feed("\x1b[!p");
  EXPECT_FALSE(t.mode(69));
}

// Wide characters cut by a moving rectangle's side lose both halves, never leaving a lone half.
TEST(VtLeftRightMargins, WideCharacterCutByAMarginIsDroppedWhole) {
  VtTerm t(8, 3);
  // The literal is split because "bcde" are hex digits and would extend the \xad escape.
  t.feed("a\xe4\xb8\xad" "bcde");  // the wide character covers columns 2-3
  // The moving rectangle is columns 2 to 5 counted from 0, and the wide character sits on 1 and 2.
  // Its right half would move down with "bcd" and its left half would stay behind, so both places
  // must end up blank.
  t.feed("\x1b[?69h\x1b[3;6s\x1b[T");  // SD between columns 3 and 6 cuts it
  EXPECT_EQ(t.row(0), "a     e");
  // The cells are checked as well as the text: this one held the left half, and column 2 of the
  // next row would have received the right half.
  EXPECT_EQ(t.wide_at(1, 0), GHOSTTY_CELL_WIDE_NARROW);
  EXPECT_EQ(t.row(1), "   bcd");
  EXPECT_EQ(t.wide_at(2, 1), GHOSTTY_CELL_WIDE_NARROW);
}
