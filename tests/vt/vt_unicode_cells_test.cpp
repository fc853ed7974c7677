// vt_unicode_cells_test.cpp: Unicode in cells: wide characters with spacer tails, a wide character
// at the last column, combining marks, emoji ZWJ sequences, skin tones, flags, VS16.
#include "vt_test_util.h"

#include <algorithm>

// n combining acute accents (U+0301).
static std::string acutes(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "\xcc\x81";
  return s;
}

static const ScreenCase kUnicode[] = {
    {"CJK wide", 10, 2, "\xe4\xb8\xad\xe6\x96\x87", {"\xe4\xb8\xad\xe6\x96\x87"}, 4, 0},
    {"combining acute joins", 10, 2, "e\xcc\x81x", {"e\xcc\x81x"}, 2, 0},
    {"combining after cursor move joins left cell", 10, 2, "e\x1b[31m\xcc\x81", {"e\xcc\x81"}, 1, 0},
    {"ZWJ family is one cell", 10, 2, "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" "a",
     {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" "a"}, 3, 0},
    {"skin tone joins", 10, 2, "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd" "a", {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd" "a"}, 3, 0},
    {"flag pair", 10, 2, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa" "a", {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa" "a"}, 3, 0},
    {"two flags", 10, 2, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
     {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"}, 4, 0},
    {"VS16 widens heart", 10, 2, "\xe2\x9d\xa4\xef\xb8\x8f" "a", {"\xe2\x9d\xa4\xef\xb8\x8f" "a"}, 3, 0},
    {"wide at last column wraps", 5, 3, "abcd\xe4\xb8\xad", {"abcd", "\xe4\xb8\xad"}, 2, 1},
    {"overwrite wide tail clears head", 10, 2, "\xe4\xb8\xad\x1b[2Gx", {" x"}, 2, 0},
    {"overwrite wide head clears tail", 10, 2, "\xe4\xb8\xad\x1b[1Gx", {"x"}, 1, 0},
    {"ICH on a wide tail blanks the character", 10, 2, "\xe4\xb8\xad\xe6\x96\x87" "abc\x1b[1;2H\x1b[2@", {"    \xe6\x96\x87" "abc"}, 1, 0},
    {"DCH on a wide head removes both halves", 10, 2, "\xe4\xb8\xad\xe6\x96\x87" "abc\x1b[1;1H\x1b[1P", {" \xe6\x96\x87" "abc"}, 0, 0},
    {"ECH over half a wide character", 10, 2, "\xe4\xb8\xad\xe6\x96\x87" "abc\x1b[1;2H\x1b[1X", {"  \xe6\x96\x87" "abc"}, 1, 0},
    {"DECSERA over half a wide character", 10, 2, "\xe4\xb8\xad\xe6\x96\x87" "abc\x1b[1;1;1;3${", {"    abc"}, 7, 0},
    {"DECSEL over half a wide character", 10, 2, "\xe4\xb8\xad\xe6\x96\x87" "abc\x1b[1;3H\x1b[?1K", {"    abc"}, 2, 0},
    {"DECSERA keeps a protected wide character across its end", 10, 2,
     "\x1b[1\"q\xe4\xb8\xad\x1b[0\"q\xe6\x96\x87" "abc\x1b[1;2;1;3${", {"\xe4\xb8\xad" "  abc"}, 7, 0},
    {"DECSED from half a wide character", 10, 2, "ab\xe4\xb8\xad\xe6\x96\x87\x1b[1;4H\x1b[?0J", {"ab"}, 3, 0},
    // Runs of characters that each start a cluster, as text in any script is made of.
    {"run of wide characters to the last column", 10, 3,
     "\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87\xe5\xad\x97" "ab",
     {"\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87", "\xe5\xad\x97" "ab"}, 4, 1},
    {"run of mixed widths filling the row", 8, 3,
     "\xce\xb1\xce\xb2\xe6\x97\xa5\xe6\x9c\xac\xce\xb3\xce\xb4\xe8\xaa\x9e\xe6\x96\x87\xe5\xad\x97",
     {"\xce\xb1\xce\xb2\xe6\x97\xa5\xe6\x9c\xac\xce\xb3\xce\xb4", "\xe8\xaa\x9e\xe6\x96\x87\xe5\xad\x97"}, 6, 1},
    {"run then a combining mark", 12, 2, "\xc3\xa9" "abc\xcc\x81" "d\xe6\x97\xa5xyz",
     {"\xc3\xa9" "abc\xcc\x81" "d\xe6\x97\xa5xyz"}, 10, 0},
    {"run over old wide characters", 10, 2, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\xc3\xa9" "ab\x1b[1;9H",
     {"\xc3\xa9" "ab \xe8\xaa\x9e"}, 8, 0},
    {"run with autowrap off", 10, 2, "\x1b[?7l\xc3\xa9" "abcdefghijklmn", {"\xc3\xa9" "abcdefghn"}, 9, 0},
    {"hangul syllable wide", 10, 2, "\xea\xb0\x80", {"\xea\xb0\x80"}, 2, 0},
    {"fullwidth A", 10, 2, "\xef\xbc\xa1", {"\xef\xbc\xa1"}, 2, 0},
    // Clusters built from one write's text and from a code point at a time.
    {"a cluster keeps 24 code points", 30, 2, "e" + acutes(25) + "x", {"e" + acutes(23) + "x"}, 2, 0},
    {"mark at the last column joins the last cell", 3, 2, "abc\xcc\x81", {"abc\xcc\x81"}, 2, 0},
    {"mark after a wrap joins the wrapped cell", 3, 2, "abcd\xcc\x81" "e", {"abc", "d\xcc\x81" "e"}, 2, 1},
    {"mark joins a wide character", 10, 2, "\xe4\xb8\xad\xcc\x81" "a", {"\xe4\xb8\xad\xcc\x81" "a"}, 3, 0},
    {"marks on two cells", 10, 2, "a\xcc\x81\xcc\xa3" "b\xcc\x81", {"a\xcc\x81\xcc\xa3" "b\xcc\x81"}, 2, 0},
    {"mark with no character before is dropped", 10, 2, "\xcc\x81" "a", {"a"}, 1, 0},
    {"mark after an erase is dropped", 10, 2, "ab\x1b[1K\xcc\x81" "c", {"  c"}, 3, 0},
    {"third regional indicator starts a cell", 10, 2, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab" "a",
     {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab" "a"}, 5, 0},
    {"mark joins a flag pair", 10, 2, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xcc\x81" "a",
     {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xcc\x81" "a"}, 3, 0},
    {"letter after ZWJ starts a cell", 10, 2, "\xf0\x9f\x91\xa8\xe2\x80\x8d" "a",
     {"\xf0\x9f\x91\xa8\xe2\x80\x8d" "a"}, 3, 0},
    {"pictograph after a mark and ZWJ joins", 10, 2,
     "\xf0\x9f\x91\xa8\xcc\x81\xe2\x80\x8d\xf0\x9f\x91\xa9" "a",
     {"\xf0\x9f\x91\xa8\xcc\x81\xe2\x80\x8d\xf0\x9f\x91\xa9" "a"}, 3, 0},
    {"pictograph after a letter and ZWJ starts a cell", 10, 2, "a\xe2\x80\x8d\xf0\x9f\x91\xa9" "b",
     {"a\xe2\x80\x8d\xf0\x9f\x91\xa9" "b"}, 4, 0},
    {"pictograph after a letter, a mark and ZWJ starts a cell", 10, 2, "a\xcc\x81\xe2\x80\x8d\xf0\x9f\x91\xa9" "b",
     {"a\xcc\x81\xe2\x80\x8d\xf0\x9f\x91\xa9" "b"}, 4, 0},
    {"skin tone after a letter is its own cell", 10, 2, "a\xf0\x9f\x8f\xbd" "b", {"a\xf0\x9f\x8f\xbd" "b"}, 4, 0},
    {"skin tone after an emoji and a mark joins", 10, 2, "\xf0\x9f\x91\x8d\xcc\x81\xf0\x9f\x8f\xbd" "a",
     {"\xf0\x9f\x91\x8d\xcc\x81\xf0\x9f\x8f\xbd" "a"}, 3, 0},
    {"Hangul jamo L V T are one cell", 10, 2, "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8" "a",
     {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8" "a"}, 3, 0},
    {"VS16 after a wide emoji keeps it one cell", 10, 2, "\xf0\x9f\x98\x80\xef\xb8\x8f" "a",
     {"\xf0\x9f\x98\x80\xef\xb8\x8f" "a"}, 3, 0},
    // VS16 widening at the row's end, over what is right of it, and on a cluster. A cluster on the
    // first row comes first: the pool's first entry is made apart from the others.
    {"VS16 at the last column leaves the heart narrow", 5, 3, "e\xcc\x81\r\nabcd\xe2\x9d\xa4\xef\xb8\x8f" "x",
     {"e\xcc\x81", "abcd\xe2\x9d\xa4\xef\xb8\x8f", "x"}, 1, 2},
    {"VS16 at the second last column widens to the end", 5, 3, "e\xcc\x81\r\nabc\xe2\x9d\xa4\xef\xb8\x8f" "x",
     {"e\xcc\x81", "abc\xe2\x9d\xa4\xef\xb8\x8f", "x"}, 1, 2},
    {"VS16 widening over a wide character blanks its other half", 10, 2,
     "e\xcc\x81\r\na\xe4\xb8\xad" "b\r\xe2\x9d\xa4\xef\xb8\x8f", {"e\xcc\x81", "\xe2\x9d\xa4\xef\xb8\x8f b"}, 2, 1},
    {"VS16 after a full cluster is dropped", 30, 2, "\xe2\x9d\xa4" + acutes(23) + "\xef\xb8\x8f" "x",
     {"\xe2\x9d\xa4" + acutes(23) + "x"}, 2, 0},
    {"VS16 after a mark widens the heart", 10, 2, "\xe2\x9d\xa4\xcc\x81\xef\xb8\x8f" "x",
     {"\xe2\x9d\xa4\xcc\x81\xef\xb8\x8f" "x"}, 3, 0},
    {"ZWJ and a pictograph join a heart VS16 widened", 10, 2,
     "e\xcc\x81\r\n\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5\xcc\x81" "x",
     {"e\xcc\x81", "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5\xcc\x81" "x"}, 3, 1},
    // Text that is not ASCII overwriting half of a wide character.
    {"accented letter over a wide head blanks the tail", 10, 2, "\xe4\xb8\xad\xe6\x96\x87\r\xc3\xa9",
     {"\xc3\xa9 \xe6\x96\x87"}, 1, 0},
    {"accented letter over a wide tail blanks the head", 10, 2, "\xe4\xb8\xad\xe6\x96\x87\x1b[2G\xc3\xa9",
     {" \xc3\xa9\xe6\x96\x87"}, 2, 0},
    {"wide character over a wide tail blanks both neighbours", 10, 2,
     "\xe4\xb8\xad\xe6\x96\x87\x1b[2G\xe5\xad\x97", {" \xe5\xad\x97"}, 3, 0},
    // Without autowrap the last column is written over.
    {"letter after the last column without autowrap", 5, 2, "\x1b[?7labcde\xc3\xa9\xce\xb1",
     {"abcd\xce\xb1"}, 4, 0},
    {"wide character at the last column without autowrap", 5, 2, "\x1b[?7labcd\xe4\xb8\xad\xc3\xa9",
     {"abcd\xc3\xa9"}, 4, 0},
};

// UTF-8 with four or more bytes at hand, valid at the edges of each length and not valid in each
// way: every bad sequence shows U+FFFD for each maximal part of it (C1 controls print nothing).
static const ScreenCase kUtf8[] = {
    {"U+00A0", 40, 2, "\xc3\xa9\xc2\xa0xyz", {"\xc3\xa9\xc2\xa0xyz"}, 5, 0},
    {"U+07FF", 40, 2, "\xc3\xa9\xdf\xbfxyz", {"\xc3\xa9\xdf\xbfxyz"}, 5, 0},
    {"U+0800", 40, 2, "\xc3\xa9\xe0\xa0\x80xyz", {"\xc3\xa9\xe0\xa0\x80xyz"}, 5, 0},
    {"U+D7A3", 40, 2, "\xc3\xa9\xed\x9e\xa3xyz", {"\xc3\xa9\xed\x9e\xa3xyz"}, 6, 0},
    {"U+E000", 40, 2, "\xc3\xa9\xee\x80\x80xyz", {"\xc3\xa9\xee\x80\x80xyz"}, 5, 0},
    {"U+FFFF", 40, 2, "\xc3\xa9\xef\xbf\xbfxyz", {"\xc3\xa9\xef\xbf\xbfxyz"}, 5, 0},
    {"U+10000", 40, 2, "\xc3\xa9\xf0\x90\x80\x80xyz", {"\xc3\xa9\xf0\x90\x80\x80xyz"}, 5, 0},
    {"U+10FFFF", 40, 2, "\xc3\xa9\xf4\x8f\xbf\xbfxyz", {"\xc3\xa9\xf4\x8f\xbf\xbfxyz"}, 5, 0},
    {"C1 control", 40, 2, "\xc3\xa9\xc2\x85xyz", {"\xc3\xa9xyz"}, 4, 0},
    {"overlong three bytes", 40, 2, "\xc3\xa9\xe0\x9f\xbfxyz",
     {"\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdxyz"}, 7, 0},
    {"surrogate", 40, 2, "\xc3\xa9\xed\xa0\x80xyz",
     {"\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdxyz"}, 7, 0},
    {"overlong four bytes", 40, 2, "\xc3\xa9\xf0\x8f\xbf\xbfxyz",
     {"\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdxyz"}, 8, 0},
    {"past U+10FFFF", 40, 2, "\xc3\xa9\xf4\x90\x80\x80xyz",
     {"\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdxyz"}, 8, 0},
    {"cut short by a letter", 40, 2, "\xc3\xa9\xf0\x9f\x98xyz", {"\xc3\xa9\xef\xbf\xbdxyz"}, 5, 0},
    {"two bytes cut short", 40, 2, "\xc3\xa9\xc3xyzw", {"\xc3\xa9\xef\xbf\xbdxyzw"}, 6, 0},
};

// The input split into writes of one character each (a UTF-8 sequence or a byte), as a program
// that flushes after every character would send it: clusters then grow across writes.
static void check_per_character(const ScreenCase &c) {
  VtTerm term(c.cols, c.rows);
  for (size_t i = 0; i < c.input.size();) {
    unsigned char b = (unsigned char)c.input[i];
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    n = std::min(n, c.input.size() - i);
    term.feed(c.input.substr(i, n));
    i += n;
  }
  std::vector<std::string> got = term.rows();
  for (int y = 0; y < c.rows; y++) {
    std::string want = y < (int)c.expect.size() ? c.expect[y] : "";
    EXPECT_EQ(got[y], want) << c.name << " (a character per write) row " << y;
  }
  EXPECT_EQ(term.cursor_x(), c.cx) << c.name << " (a character per write) cursor x";
  EXPECT_EQ(term.cursor_y(), c.cy) << c.name << " (a character per write) cursor y";
}

TEST(VtUnicodeCells, Cases) {
  for (const ScreenCase &c : kUnicode) check_screen_case(c);
}

TEST(VtUnicodeCells, CasesACharacterPerWrite) {
  for (const ScreenCase &c : kUnicode) check_per_character(c);
}

TEST(VtUnicodeCells, Utf8Decoding) {
  for (const ScreenCase &c : kUtf8) check_screen_case(c);
}

// Cell kinds at the row's end: a wide character carried to the next row leaves a spacer head; a
// heart with VS16 is wide where the row has room for it and stays narrow in the last column.
TEST(VtUnicodeCells, WideCellKinds) {
  struct Kind {
    int x, y;
    GhosttyCellWide want;
  };
  struct Case {
    const char *input;
    std::vector<Kind> kinds;
    bool pending_wrap;
  };
  const Case cases[] = {
      {"abcd\xe4\xb8\xad",
       {{0, 0, GHOSTTY_CELL_WIDE_NARROW}, {4, 0, GHOSTTY_CELL_WIDE_SPACER_HEAD}, {0, 1, GHOSTTY_CELL_WIDE_WIDE},
        {1, 1, GHOSTTY_CELL_WIDE_SPACER_TAIL}},
       false},
      {"e\xcc\x81\r\nabc\xe2\x9d\xa4\xef\xb8\x8f\r\nabcd\xe2\x9d\xa4\xef\xb8\x8f",
       {{3, 1, GHOSTTY_CELL_WIDE_WIDE}, {4, 1, GHOSTTY_CELL_WIDE_SPACER_TAIL}, {4, 2, GHOSTTY_CELL_WIDE_NARROW}},
       true},
  };
  for (const Case &c : cases) {
    VtTerm t(5, 3);
    t.feed(c.input);
    for (const Kind &k : c.kinds) EXPECT_EQ(t.wide_at(k.x, k.y), k.want) << esc(c.input) << " at " << k.x << "," << k.y;
    EXPECT_EQ(t.pending_wrap(), c.pending_wrap) << esc(c.input);
  }
}

TEST(VtUnicodeCells, GraphemesUtf8Buffer) {
  VtTerm t(10, 2);
  t.feed("e\xcc\x81");
  ghostty_render_state_update(t.rs, t.t);
  ghostty_render_state_get(t.rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &t.it);
  ASSERT_TRUE(ghostty_render_state_row_iterator_next(t.it));
  ghostty_render_state_row_get(t.it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &t.cells);
  ghostty_render_state_row_cells_select(t.cells, 0);
  uint8_t small[2];
  GhosttyBuffer b = {small, sizeof small, 0};
  EXPECT_EQ(ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &b),
            GHOSTTY_OUT_OF_SPACE);
  EXPECT_EQ(b.len, 3u);
  uint8_t big[64];
  b = {big, sizeof big, 0};
  EXPECT_EQ(ghostty_render_state_row_cells_get(t.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8, &b),
            GHOSTTY_SUCCESS);
  EXPECT_EQ(std::string((char *)big, b.len), "e\xcc\x81");
}

// Clusters in every column of two rows survive a collection of the pool, the one in a row's last
// column among them, written while the row's end is only where the cursor waits to wrap (the
// collection looks at each row up to its length).
TEST(VtUnicodeCells, ClustersSurviveCollection) {
  VtTerm t(10, 6);
  std::string umlauts;
  for (int i = 0; i < 8; i++) umlauts += "o\xcc\x88";
  t.feed("abcdefghi\xc3\xa9\xcc\x81\xe4\xb8\xad" + umlauts);  // the wide character wraps
  t.feed("\x1b[3;6r\x1b[3H");  // what follows scrolls below the first two rows
  std::string marks;
  for (int i = 0; i < 40000; i++) marks += "e\xcc\x81";  // enough clusters for collections
  t.feed(marks);
  EXPECT_EQ(t.row(0), "abcdefghi\xc3\xa9\xcc\x81");
  EXPECT_EQ(t.row(1), "\xe4\xb8\xad" + umlauts);
}

TEST(VtUnicodeCells, ManyGraphemesSurviveCollection) {
  VtTerm t(40, 10);
  std::string s;
  for (int i = 0; i < 100000; i++) s += "a\xcc\x81";
  t.feed(s);
  t.feed("\x1b[Hx\xcc\x88");
  EXPECT_EQ(t.row(0).substr(0, 3), "x\xcc\x88");
  EXPECT_EQ(t.row(1).substr(0, 3), "a\xcc\x81");
}
