// The diff view: parsing git's unified diff into side-by-side rows, the card's
// layout, scrolling and hunk navigation, and the keys and clicks it takes or
// leaves to the sidebar and the terminal.
#include "agents/diff_view.h"
#include "agents/git_jobs.h"
#include <gtest/gtest.h>
#include <math.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixture shared by the tests below that need a whole view rather than one line of text. Parsing
// alone opens the view, so a test calls parse, lays the card out in the fixed 1380 by 818 area,
// sends events through diff_view_input and then reads the state back from preview. Since
// preview->diff keeps its scroll target, flags and rows between calls, the order of steps within a
// test matters.
struct DiffViewTest : ::testing::Test {
  std::unique_ptr<PreviewState> preview{new PreviewState()};
  RectF32 area = rect_make(0, 32, 1380, 850);
  void SetUp() override {
    diff_view_install();
    // These spring values set how fast the opacity moves, and the fading test counts on it
    // settling at 0 within 300 updates of 0.016 s.
    preview->opacity.stiffness = 280;
    preview->opacity.damping = 26;
  }
  // Runs before the fixture's unique_ptr frees the state, so what the view holds is released while
  // preview is still alive.
  void TearDown() override { diff_view_release(preview.get()); }
  void parse(const char *title, const std::string &text) {
    // The size goes along with the pointer, so a diff holding a NUL byte reaches the parser whole
    // instead of ending at that byte.
    diff_view_parse(preview.get(), title, str8((const u8 *)text.data(), text.size()), 0);
  }
  // A row's text is a pointer and a length, and a side with no text may be null. The empty literal
  // stands in then, because a std::string must not be built from a null pointer; this relies on
  // the length being 0 in that case.
  std::string left(u32 i) { return std::string(preview->diff.rows[i].left ? preview->diff.rows[i].left : "", preview->diff.rows[i].left_length); }
  std::string right(u32 i) { return std::string(preview->diff.rows[i].right ? preview->diff.rows[i].right : "", preview->diff.rows[i].right_length); }
  // The default point is inside the card: without a sidebar the card spans x 90 to 1290 and y 48
  // to 834. It is also left of the 384 px sidebar some tests open at x 996.
  WindowEvent event(u32 kind, u32 key, Vec2F32 at = {690, 400}, u32 modifiers = 0) {
    WindowEvent e = {};
    e.kind = kind;
    e.key = key;
    e.position = at;
    e.modifiers = modifiers;
    return e;
  }
  // An empty sidebar rectangle stands for a closed sidebar. The result tells whether the view took
  // the key; 0 leaves it to the sidebar or the terminal.
  b32 press(u32 key, u32 modifiers = 0, RectF32 sidebar = RectF32{}) {
    WindowEvent e = event(WindowEventKind_Press, key, Vec2F32{690, 400}, modifiers);
    return diff_view_input(preview.get(), &e, area, 1, sidebar);
  }
};

// One expected row: kind, old and new line numbers, left and right text.
struct RowWant { u32 kind, old_line, new_line; const char *left, *right; };

TEST_F(DiffViewTest, ParsesRowsPairsChangesAndCounts) {
  // The counts are of lines, not rows: three removed lines and one added line make three change
  // rows, but count as 3 deleted and 1 added.
  struct Case {
    const char *name;
    const char *title;
    const char *text;
    std::vector<RowWant> rows;
    u32 added, deleted, hunks, binary;
    const char *path, *extension;
  };
  const Case cases[] = {
    {"three removed and one added pair in order", "src/a.c",
     "diff --git a/src/a.c b/src/a.c\nindex 1..2 100644\n--- a/src/a.c\n+++ b/src/a.c\n@@ -1,4 +1,2 @@\n ctx\n-one\n-two\n-three\n+uno\n",
     {{2, 1, 1, "@@ -1,4 +1,2 @@", ""}, {0, 1, 1, "ctx", "ctx"}, {1, 2, 2, "one", "uno"}, {1, 3, 0, "two", ""}, {1, 4, 0, "three", ""}},
     1, 3, 1, 0, "src/a.c", ".c"},
    {"the no-newline note keeps a removed and an added line paired", "n.txt",
     "@@ -1 +1 @@\n-old\n\\ No newline at end of file\n+new\n\\ No newline at end of file\n",
     {{2, 1, 1, "@@ -1 +1 @@", ""}, {1, 1, 1, "old", "new"}}, 1, 1, 1, 0, "n.txt", ".txt"},
    {"a new file has right-side rows only, numbered from 1", "new.py",
     "diff --git a/new.py b/new.py\nnew file mode 100644\n--- /dev/null\n+++ b/new.py\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
     {{2, 0, 1, "@@ -0,0 +1,3 @@", ""}, {1, 0, 1, "", "a"}, {1, 0, 2, "", "b"}, {1, 0, 3, "", "c"}}, 3, 0, 1, 0, "new.py", ".py"},
    {"a title without an extension takes the path from the diff --git line", "Makefile",
     "diff --git a/build/rules.mk b/build/rules.mk\n@@ -3,2 +3,2 @@\n-x\n+y\n z\n",
     {{2, 3, 3, "@@ -3,2 +3,2 @@", ""}, {1, 3, 3, "x", "y"}, {0, 4, 4, "z", "z"}}, 1, 1, 1, 0, "build/rules.mk", ".mk"},
    {"no title: the +++ line names the file", nullptr,
     "--- a/lib/m.go\n+++ b/lib/m.go\n@@ -1 +1 @@\n-a\n+b\n", {{2, 1, 1, "@@ -1 +1 @@", ""}, {1, 1, 1, "a", "b"}}, 1, 1, 1, 0,
     "lib/m.go", ".go"},
    {"two hunks, CRLF line ends and a context row after a run", "w.txt",
     "@@ -1,2 +1,2 @@\r\n-a\r\n+A\r\n b\r\n@@ -10 +10,2 @@\r\n k\r\n+l\r\n",
     {{2, 1, 1, "@@ -1,2 +1,2 @@", ""}, {1, 1, 1, "a", "A"}, {0, 2, 2, "b", "b"}, {2, 10, 10, "@@ -10 +10,2 @@", ""},
      {0, 10, 10, "k", "k"}, {1, 0, 11, "", "l"}},
     2, 1, 2, 0, "w.txt", ".txt"},
    {"a binary file makes no rows", "img.png",
     "diff --git a/img.png b/img.png\nindex 1..2 100644\nBinary files a/img.png and b/img.png differ\n", {}, 0, 0, 0, 1,
     "img.png", ".png"},
    {"a malformed hunk header and text outside hunks make no rows", "m.txt",
     "@@ -x +1 @@\n-a\n+b\nnot a diff line\n", {}, 0, 0, 0, 0, "m.txt", ".txt"},
    {"an unknown line ends the hunk", "e.txt", "@@ -1 +1 @@\n-a\nindex 3..4\n+b\n", {{2, 1, 1, "@@ -1 +1 @@", ""}, {1, 1, 0, "a", ""}},
     0, 1, 1, 0, "e.txt", ".txt"},
  };
  // The cases share one preview, so each parse must replace the rows, counts, binary flag and path
  // of the case before it.
  for (const Case &c : cases) {
    parse(c.title, c.text);
    DiffViewState *d = &preview->diff;
    // An assertion rather than an expectation, because the loop indexes c.rows by the parsed row
    // count and would run past the vector if there were more rows than expected.
    ASSERT_EQ(d->row_count, (u32)c.rows.size()) << c.name;
    for (u32 i = 0; i < d->row_count; i += 1) {
      const RowWant &w = c.rows[i];
      EXPECT_EQ(d->rows[i].kind, w.kind) << c.name << " row " << i;
      EXPECT_EQ(d->rows[i].old_line, w.old_line) << c.name << " row " << i;
      EXPECT_EQ(d->rows[i].new_line, w.new_line) << c.name << " row " << i;
      EXPECT_EQ(left(i), w.left) << c.name << " row " << i;
      // A hunk row carries its header text on the left, so the empty right text given for it in
      // the cases is not compared.
      if (w.kind != DiffRowKind_Hunk) {
        EXPECT_EQ(right(i), w.right) << c.name << " row " << i;
      }
    }
    EXPECT_EQ(d->added_count, c.added) << c.name;
    EXPECT_EQ(d->deleted_count, c.deleted) << c.name;
    EXPECT_EQ(d->hunk_count, c.hunks) << c.name;
    EXPECT_EQ(d->binary, c.binary) << c.name;
    EXPECT_STREQ(preview->path, c.path) << c.name;
    EXPECT_STREQ(preview->extension, c.extension) << c.name;
    EXPECT_EQ(preview->kind, FileKind_GitDiff) << c.name;
    // Parsing is what opens the view: it sets open and pinned and points the fade at 1. Later
    // tests call parse again just to reopen a card that a click has closed.
    EXPECT_TRUE(preview->open && preview->pinned) << c.name;
    EXPECT_FLOAT_EQ(preview->opacity.target, 1) << c.name;
  }
}

TEST_F(DiffViewTest, WidestLineCountsTabsAndWideCharacters) {
  struct Case { const char *text; u32 columns; };
  // Tab stops are 4 columns apart: in "ab\tc" the tab moves from column 2 to 4 and c fills it,
  // giving 5, while in "abcd\t" it moves from 4 to 8. Some literals are split, as in "\x80" "b",
  // because a hex escape swallows every hex digit after it and would take the b as part of the
  // byte.
  const Case cases[] = {
    {"abc", 3}, {"\tx", 5}, {"ab\tc", 5}, {"abcd\t", 8},
    {"\xC3\xA9t\xC3\xA9", 3},                    // two-byte characters count 1
    {"\xE4\xB8\xAD\xE6\x96\x87", 4},             // three-byte characters count 2
    {"\xF0\x9F\x98\x80!", 3},                    // a four-byte character counts 2
    {"x \xE2\x9C\x85", 4},                      // an emoji counts 2
    {"\xE2\x9C\x93\xE2\x86\x92", 2},             // narrow three-byte characters count 1
    {"a\xFF\x80" "b", 4},                         // each ill-formed byte counts 1 (drawn as U+FFFD)
    {"e\xCC\x81", 1},                              // a combining mark counts nothing
    {"\xCC\x81x", 2},                              // ... but with no letter before it, a cell of its own
    {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},              // VS16 makes a heart wide
  };
  for (const Case &c : cases) EXPECT_EQ(diff_view_text_columns(c.text, strlen(c.text)), c.columns) << c.text;
  // The last line starts with the blank that marks context, so its @@ is text and not a header. It
  // is 40 columns wide without that marker; the added line reaches 21, with 4 for the tab, 8 for
  // four wide characters and 9 for the rest. The context row also lies beyond the one line a side
  // the header announces, and still has to count.
  parse("w.c", "@@ -1 +1 @@\n-short\n+\t\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87 and more\n @@ this context row is the widest of all\n");
  EXPECT_EQ(preview->diff.widest_line, diff_view_text_columns("@@ this context row is the widest of all", strlen("@@ this context row is the widest of all")));
}

// Where each character of a row lands on the grid, as the terminal's cells place
// it: a piece is drawn as one string at its column, so only ASCII characters
// (the monospace font's advance is the grid's) may follow one another in a
// piece; any other piece is one cluster, all its code points in its cell.
static std::vector<u32> cell_columns(const DiffTextLine &line) {
  std::vector<u32> columns;
  for (u32 i = 0; i < line.piece_count; i += 1) {
    const DiffTextPiece &p = line.pieces[i];
    b32 ascii = 1;
    // One byte of 0x80 or more marks the whole piece as a single cluster.
    for (u32 b = 0; b < p.length; b += 1) ascii &= line.text[p.start + b] < 0x80;
    for (u32 b = 0, k = 0; b < p.length; k += 1) {
      // An ASCII piece "ab" at column 3 gives 3 and 4, while a letter with a combining mark at
      // column 0 gives 0 twice, once for each code point. Tabs give no entry, as they are not kept
      // in the decoded text.
      columns.push_back(ascii ? p.column + k : p.column);
      // k counts code points and b counts bytes, so the loop steps by the decoded length and not
      // by one byte.
      b += utf8_decode_one(line.text + p.start + b, p.length - b).advance;
    }
  }
  return columns;
}

TEST(DiffViewText, EveryCharacterLandsOnItsTerminalCell) {
  struct Case { const char *name; const char *text; const char *extension; std::vector<u32> columns; u32 width; };
  // There is one column per code point of the decoded text, tabs left out, and width is where the
  // next character would go. In the C string the quote is at 0, five wide characters at 1, 3, 5, 7
  // and 9, two blanks at 11 and 12, and the last three characters at 13 to 15, which makes 16. In
  // the tab case the wide character fills 4 and 5, so the next tab goes to 8.
  const Case cases[] = {
    {"ASCII", "int x = 1;", ".c", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
    {"CJK in a C string, then ASCII", "\"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF  \");", ".c",
     {0, 1, 3, 5, 7, 9, 11, 12, 13, 14, 15}, 16},
    {"CJK then ASCII without colours", "\xE4\xB8\xAD\xE6\x96\x87 ok", "", {0, 2, 4, 5, 6}, 7},
    {"an emoji between letters", "x\xF0\x9F\x98\x80y", ".txt", {0, 1, 3}, 4},
    {"a heart made wide by VS16", "\xE2\x9D\xA4\xEF\xB8\x8F!", "", {0, 0, 2}, 3},
    {"a flag of two regional indicators", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "a", "", {0, 0, 2}, 3},
    {"a ZWJ sequence is one wide cell", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "a", "", {0, 0, 0, 2}, 3},
    {"combining marks stay in their letter's cell", "e\xCC\x81t\xC3\xA9" "a\xCC\x88\xCC\x81" "b", "", {0, 0, 1, 2, 3, 3, 3, 4}, 5},
    {"tabs go to the next multiple of 4", "a\t\xE4\xB8\xAD\tb\tc", "", {0, 4, 8, 12}, 13},
  };
  // One line object serves all the cases, so diff_view_text_line has to reset the text, pieces and
  // column count it finds there.
  std::unique_ptr<DiffTextLine> line(new DiffTextLine());
  for (const Case &c : cases) {
    diff_view_text_line(c.text, strlen(c.text), c.extension, line.get());
    std::vector<u32> got = cell_columns(*line);
    // Blank pieces are placed but not drawn: compare the characters of the text.
    EXPECT_EQ(got, c.columns) << c.name;
    EXPECT_EQ(line->columns, c.width) << c.name;
    // The widest line is measured with one function and the text is placed with another. They must
    // agree, or the room for sideways scrolling would not match what is drawn.
    EXPECT_EQ(diff_view_text_columns(c.text, strlen(c.text)), c.width) << c.name << ": the widest line counts the same cells";
  }
}

// A row's text is drawn character by character in the fonts that have them:
// pieces never split a character, ill-formed bytes become U+FFFD, and every
// piece stands at its column of the grid.
TEST(DiffViewText, DecodesCharactersIntoColouredPiecesAtTheirColumns) {
  // drawn is compared with whether the piece's kind is nonzero: a blank gets a piece and a column,
  // but kind 0.
  struct PieceWant { std::string text; u32 column; b32 drawn; };
  struct Case {
    const char *name;
    std::string text;
    const char *extension;
    std::string decoded;
    std::vector<PieceWant> pieces;
    u32 columns;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // A plain ASCII run stays in one piece, but a letter followed by a mark or a control leaves the
  // run: "cafe" with an accent gives "caf" at 0, the accented e at 3 and "!" at 4. In the last
  // case 1022 letters and a three-byte character make 1025 bytes; the character does not fit under
  // the limit, so it is dropped whole and the width stays 1022.
  const Case cases[] = {
    {"each CJK character of a text file is a piece of its own", "\xE4\xB8\xAD\xE6\x96\x87", ".txt", "\xE4\xB8\xAD\xE6\x96\x87",
     {{"\xE4\xB8\xAD", 0, 1}, {"\xE6\x96\x87", 2, 1}}, 4},
    {"an emoji after a word and a blank", "x \xE2\x9C\x85", ".txt", "x \xE2\x9C\x85",
     {{"x", 0, 1}, {" ", 1, 0}, {"\xE2\x9C\x85", 2, 1}}, 4},
    {"a four-byte emoji in a C string stands alone in the string's colour", "s = \"\xF0\x9F\x98\x80\";", ".c", "s = \"\xF0\x9F\x98\x80\";",
     {{"s", 0, 1}, {" ", 1, 0}, {"=", 2, 1}, {" ", 3, 0}, {"\"", 4, 1}, {"\xF0\x9F\x98\x80", 5, 1}, {"\"", 7, 1}, {";", 8, 1}}, 9},
    {"ill-formed bytes become U+FFFD one by one", "a\xFF\x80" "b", "", "a" + fffd + fffd + "b",
     {{"a", 0, 1}, {fffd, 1, 1}, {fffd, 2, 1}, {"b", 3, 1}}, 4},
    {"a character cut by the line's end is ill-formed", "ok\xE4\xB8", "", "ok" + fffd + fffd, {{"ok", 0, 1}, {fffd, 2, 1}, {fffd, 3, 1}}, 4},
    {"an overlong form and a surrogate are ill-formed", "\xC0\xAF\xED\xA0\x80", "", fffd + fffd + fffd + fffd + fffd,
     {{fffd, 0, 1}, {fffd, 1, 1}, {fffd, 2, 1}, {fffd, 3, 1}, {fffd, 4, 1}}, 5},
    {"a mark joins its letter in one piece", "cafe\xCC\x81!", "", "cafe\xCC\x81!", {{"caf", 0, 1}, {"e\xCC\x81", 3, 1}, {"!", 4, 1}}, 5},
    {"a control joins the cell before it", "ab\x01" "c", "", "ab\x01" "c", {{"a", 0, 1}, {"b\x01", 1, 1}, {"c", 2, 1}}, 3},
    {"tabs end pieces and move to the next multiple of 4", "a\t\xE4\xB8\xAD\tb", "", "a\xE4\xB8\xAD" "b",
     {{"a", 0, 1}, {"\xE4\xB8\xAD", 4, 1}, {"b", 8, 1}}, 9},
    {"the cut at the drawn limit falls before a whole character", std::string(1022, 'a') + "\xE4\xB8\xAD", "",
     std::string(1022, 'a'), {{std::string(1022, 'a'), 0, 1}}, 1022},
  };
  std::unique_ptr<DiffTextLine> line(new DiffTextLine());
  for (const Case &c : cases) {
    diff_view_text_line(c.text.data(), c.text.size(), c.extension, line.get());
    // The decoded text differs from the source in two ways: each ill-formed byte has become the
    // three bytes of U+FFFD, and tabs are gone, leaving just the jump in the next piece's column.
    EXPECT_EQ(std::string((const char *)line->text, line->length), c.decoded) << c.name;
    EXPECT_EQ(line->columns, c.columns) << c.name;
    // Stops here on a mismatch, since the loop uses the same index for the expected pieces.
    ASSERT_EQ(line->piece_count, c.pieces.size()) << c.name;
    for (u32 i = 0; i < line->piece_count; i += 1) {
      const DiffTextPiece &p = line->pieces[i];
      // Checked before the piece's text is copied, so a wrong start or length ends the test
      // instead of reading beyond the decoded bytes.
      ASSERT_LE(p.start + p.length, line->length) << c.name;
      EXPECT_EQ(std::string((const char *)line->text + p.start, p.length), c.pieces[i].text) << c.name << " piece " << i;
      EXPECT_EQ(p.column, c.pieces[i].column) << c.name << " piece " << i;
      EXPECT_EQ(p.kind != 0, c.pieces[i].drawn != 0) << c.name << " piece " << i;
    }
    // What is drawn is well-formed UTF-8 throughout.
    for (u32 i = 0; i < line->length;) {
      u32 n = utf8_well_formed_length(line->text + i, line->length - i);
      // A length of 0 means no well-formed character starts here. The assertion must come before i
      // moves on, as adding 0 would repeat this byte forever.
      ASSERT_GT(n, 0u) << c.name << " at byte " << i;
      i += n;
    }
  }
}

TEST_F(DiffViewTest, LayoutBesideTheSidebarAndItsButtons) {
  parse("a.txt", "@@ -1 +1 @@\n-a\n+b\n");
  diff_view_layout(preview.get(), area, 1, RectF32{});
  RectF32 p = diff_view_panel(preview.get());
  EXPECT_FLOAT_EQ(p.x1 - p.x0, 1200);
  // The card is centred between margins of 16 px: (16 + 1364 - 1200) / 2 = 90. Its width stops at
  // 1200 although 1348 px are free.
  EXPECT_FLOAT_EQ(p.x0, floorf((0 + 16 + 1364 - 1200) / 2.f));
  // The area is 818 px high, less 16 px above and below.
  EXPECT_FLOAT_EQ(p.y1 - p.y0, 786);
  EXPECT_FLOAT_EQ(preview->diff.close_button.p0.x, p.x1 - 44);
  EXPECT_FLOAT_EQ(preview->diff.next_button.p0.x, p.x1 - 82);
  EXPECT_FLOAT_EQ(preview->diff.prev_button.p0.x, p.x1 - 116);
  // The preview's own close_rect has to follow the diff view's close button, so both name the same
  // place.
  EXPECT_FLOAT_EQ(preview->close_rect.p0.x, p.x1 - 44);
  EXPECT_FLOAT_EQ(preview->diff.rows_area.p0.y, p.y0 + 88);
  EXPECT_FLOAT_EQ(preview->diff.rows_area.p1.y, p.y1 - 30);
  // The rows lie between 88 px at the top and 30 px at the bottom and are 20 px high, so 668 / 20
  // = 33.4 rows fit. The fraction is kept, which is why the scroll limits in the tests below are
  // not whole numbers.
  EXPECT_FLOAT_EQ(preview->diff.visible_rows, (786 - 88 - 30) / 20.f);
  // An open sidebar with 760 px or more to its left: the card keeps 12 px from it.
  RectF32 sidebar = rect_make(1380 - 384, 32, 1380, 850);
  diff_view_layout(preview.get(), area, 1, sidebar);
  p = diff_view_panel(preview.get());
  // The sidebar starts at 996, which leaves more than 760 px, so the card must end at 984 or
  // before.
  EXPECT_LE(p.x1, sidebar.x0 - 12);
  // A narrow window: the card goes under the sidebar rather than shrink.
  RectF32 narrow = rect_make(0, 32, 900, 850);
  // Here just 900 - 384 = 516 px are left of the sidebar, under the 760 px limit, so the card is
  // laid out as if the sidebar were closed and ends 16 px from the window's edge.
  diff_view_layout(preview.get(), narrow, 1, rect_make(900 - 384, 32, 900, 850));
  EXPECT_FLOAT_EQ(diff_view_panel(preview.get()).x1, 900 - 16);
  // Closed and faded: no panel to hit.
  preview_close(preview.get());
  // Set by hand in place of running the fade.
  preview->opacity.position = 0;
  EXPECT_EQ(diff_view_panel(preview.get()).x1, 0);
}

// Builds context-only hunks, each with a header row and lines_each text rows, so the header of
// hunk h is at row h * (lines_each + 1). Hunks start 100 lines apart; lines_each must stay at 100
// or less for their line ranges not to overlap.
std::string long_diff(u32 hunks, u32 lines_each) {
  std::string t;
  for (u32 h = 0; h < hunks; h += 1) {
    t += "@@ -" + std::to_string(h * 100 + 1) + "," + std::to_string(lines_each) + " +" + std::to_string(h * 100 + 1) + "," +
         std::to_string(lines_each) + " @@\n";
    for (u32 i = 0; i < lines_each; i += 1) t += " line " + std::to_string(i) + "\n";
  }
  return t;
}

TEST_F(DiffViewTest, ScrollingNeverPassesTheLastFullPage) {
  parse("long.txt", long_diff(4, 60));
  // Four hunks of 1 + 60 rows each.
  ASSERT_EQ(preview->diff.row_count, 244u);
  diff_view_layout(preview.get(), area, 1, RectF32{});
  // The greatest scroll target puts the last row at the bottom edge: 244 - 33.4 = 210.6.
  f32 last = 244 - preview->diff.visible_rows;
  EXPECT_TRUE(press(Key_End));
  EXPECT_FLOAT_EQ(preview->scroll_target, last);
  EXPECT_TRUE(press(Key_Home));
  EXPECT_FLOAT_EQ(preview->scroll_target, 0);
  // J moves 3 rows, so 200 presses ask for 600 and must stop at 210.6. K does the same back to 0.
  for (int i = 0; i < 200; i += 1) press(Key_J);
  EXPECT_FLOAT_EQ(preview->scroll_target, last) << "J held";
  for (int i = 0; i < 200; i += 1) press(Key_K);
  EXPECT_FLOAT_EQ(preview->scroll_target, 0) << "K held";
  for (int i = 0; i < 80; i += 1) {
    WindowEvent wheel = event(WindowEventKind_Scroll, 0);
    // A positive vertical delta scrolls towards the end of the diff.
    wheel.delta = Vec2F32{0, 120};
    EXPECT_TRUE(diff_view_input(preview.get(), &wheel, area, 1, RectF32{}));
  }
  EXPECT_FLOAT_EQ(preview->scroll_target, last) << "wheel";
  EXPECT_TRUE(press(Key_PageUp));
  // A page is two rows less than what is visible, so 31.4 here, which keeps two rows in sight as a
  // reference.
  EXPECT_FLOAT_EQ(preview->scroll_target, last - (preview->diff.visible_rows - 2));
  // The view follows its target without passing it.
  for (int i = 0; i < 300; i += 1) preview_update(preview.get(), 0.016f);
  EXPECT_NEAR(preview->scroll_position, preview->scroll_target, 0.01f);
  // Shift+wheel and the arrows scroll sideways within the widest line's room.
  preview->diff.scroll_x_max = 100;
  WindowEvent side = event(WindowEventKind_Scroll, 0, Vec2F32{690, 400}, WmModifier_Shift);
  side.delta = Vec2F32{0, 240};
  diff_view_input(preview.get(), &side, area, 1, RectF32{});
  // The wheel asks for more than the room there is, and is held at the limit of 100.
  EXPECT_FLOAT_EQ(preview->diff.scroll_x, 100);
  press(Key_Left);
  // One press of Left moves 64 px: 100 - 64 = 36.
  EXPECT_FLOAT_EQ(preview->diff.scroll_x, 36);
  press(Key_Home);
  // Home resets the sideways position as well as the row.
  EXPECT_FLOAT_EQ(preview->diff.scroll_x, 0);
}

TEST_F(DiffViewTest, HunkNavigation) {
  parse("h.txt", long_diff(3, 40));
  diff_view_layout(preview.get(), area, 1, RectF32{});
  // Rows: hunk headers at 0, 41 and 82; 123 rows, so the last page starts below 82.
  EXPECT_EQ(diff_view_next_hunk(preview.get(), 1), 41);
  EXPECT_FLOAT_EQ(preview->scroll_target, 41);
  EXPECT_TRUE(press(Key_N));
  // The last page starts at 123 - 33.4 = 89.6, so the header at 82 can still be brought to the top
  // and min_of gives 82. In a taller card the scroll limit would win.
  EXPECT_FLOAT_EQ(preview->scroll_target, min_of(82.f, 123 - preview->diff.visible_rows));
  preview->scroll_target = 82;
  // The search is strict: a header already at the top is not its own next hunk. The return value
  // is the header's row, or -1 when there is none in that direction.
  EXPECT_EQ(diff_view_next_hunk(preview.get(), 1), -1) << "no hunk after the last";
  preview->scroll_target = 60;
  EXPECT_TRUE(press(Key_N, WmModifier_Shift));
  // Row 60 is inside the second hunk, so going back first finds that hunk's own header at 41
  // rather than the first hunk.
  EXPECT_FLOAT_EQ(preview->scroll_target, 41);
  EXPECT_EQ(diff_view_next_hunk(preview.get(), 0), 0);
  EXPECT_EQ(diff_view_next_hunk(preview.get(), 0), -1);
  // The next and previous buttons do the same.
  diff_view_layout(preview.get(), area, 1, RectF32{});
  Rng2F32 next = preview->diff.next_button;
  // The rectangle was filled in by the layout just above, and the point is 5 px inside it. The
  // target is 0 at this stage, left there by the two backward calls, so the click has to lead to
  // 41.
  WindowEvent click = event(WindowEventKind_Press, Key_LeftMouseButton, Vec2F32{next.p0.x + 5, next.p0.y + 5});
  EXPECT_TRUE(diff_view_input(preview.get(), &click, area, 1, RectF32{}));
  EXPECT_FLOAT_EQ(preview->scroll_target, 41);
}

// J and K act plain and N plain or with Shift (backwards): with Ctrl or Alt
// (AltGr is Ctrl+Alt) they move nothing, and the view still takes the press.
TEST_F(DiffViewTest, LettersActOnlyWithTheirOwnModifiers) {
  parse("h.txt", long_diff(3, 40));
  diff_view_layout(preview.get(), area, 1, RectF32{});
  const f32 last = 123 - preview->diff.visible_rows;
  // Guards the numbers below: from row 60, J must reach 63 without the scroll limit cutting it
  // short, or a wrong step could go unnoticed.
  ASSERT_GT(last, 64);
  enum Action { None, Down, Up, NextHunk, PreviousHunk };
  const struct { u32 key; Action plain, with_shift; } letters[] = {
    {Key_J, Down, None}, {Key_K, Up, None}, {Key_N, NextHunk, PreviousHunk},
  };
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  for (const auto &letter : letters) {
    // All eight combinations of Ctrl, Shift and Alt.
    for (u32 mods : {0u, shift, alt, shift | alt, ctrl, ctrl | shift, ctrl | alt, ctrl | shift | alt}) {
      SCOPED_TRACE(testing::Message() << "key " << letter.key << " modifiers " << mods);
      // Modifiers are compared as a whole and not tested bit by bit, so Shift+Alt is not taken for
      // Shift.
      Action want = mods == 0 ? letter.plain : mods == shift ? letter.with_shift : None;
      // Starting from 60 gives each action its own result: 63, 57, 82 or 41, with 60 itself
      // meaning that nothing moved.
      preview->scroll_target = 60;
      EXPECT_TRUE(press(letter.key, mods));
      f32 to = want == Down ? 63 : want == Up ? 57 : want == NextHunk ? min_of(82.f, last) : want == PreviousHunk ? 41 : 60;
      EXPECT_FLOAT_EQ(preview->scroll_target, to);
    }
  }
}

TEST_F(DiffViewTest, KeysLeftToTheSidebarAndTheChords) {
  parse("k.txt", long_diff(1, 10));
  RectF32 sidebar = rect_make(1380 - 384, 32, 1380, 850);
  struct Case { const char *name; u32 key, modifiers; b32 sidebar_open; b32 consumed; };
  // The view gives up a key just when the sidebar is open and the key is one the sidebar uses: Tab
  // with or without Shift, or plain 1 to 3. With Ctrl, or with the sidebar closed, the view takes
  // the press, even if it does nothing with it.
  const Case cases[] = {
    {"Tab switches the sidebar's tab", Key_Tab, 0, 1, 0},
    {"Shift+Tab too", Key_Tab, WmModifier_Shift, 1, 0},
    {"1 to 3 pick a tab", Key_1, 0, 1, 0},
    {"3 picks the Files tab", Key_3, 0, 1, 0},
    {"Ctrl+2 is the view's", Key_2, WmModifier_Ctrl, 1, 1},
    {"4 is not a tab", Key_4, 0, 1, 1},
    {"without the sidebar Tab is the view's", Key_Tab, 0, 0, 1},
    {"any other key is taken", Key_A, WmModifier_Ctrl, 1, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(press(c.key, c.modifiers, c.sidebar_open ? sidebar : RectF32{}), c.consumed) << c.name;
    EXPECT_TRUE(diff_view_is_open(preview.get())) << c.name;
  }
  WindowEvent text = event(WindowEventKind_Text, 0);
  text.character = 'x';
  EXPECT_TRUE(diff_view_input(preview.get(), &text, area, 1, RectF32{})) << "typed text never reaches the terminal";
  EXPECT_TRUE(press(Key_Esc));
  EXPECT_FALSE(diff_view_is_open(preview.get()));
  // Input depends on the view being open, so J goes to whatever has the focus as soon as Esc has
  // closed the card.
  EXPECT_FALSE(press(Key_J)) << "a closed view takes nothing";
}

TEST_F(DiffViewTest, ClicksInsideOutsideAndOverTheSidebar) {
  RectF32 sidebar = rect_make(1380 - 384, 32, 1380, 850);
  // consumed is the answer to the press, closes tells whether the card is gone after it, and
  // swallows tells whether the matching release is to be kept back too.
  struct Case { const char *name; Vec2F32 at; u32 key; b32 consumed, closes, swallows; };
  // The point {4, 40} is within the area but in the 16 px margin around the card, and {1300, 400}
  // is right of the sidebar's edge at 996.
  const Case cases[] = {
    {"outside the card closes it", {4, 40}, Key_LeftMouseButton, 1, 1, 1},
    {"over the sidebar is the sidebar's", {1300, 400}, Key_LeftMouseButton, 0, 0, 0},
    {"inside the card stays open", {300, 400}, Key_LeftMouseButton, 1, 0, 1},
    {"a right click inside is taken", {300, 400}, Key_RightMouseButton, 1, 0, 0},
    {"a right click outside is not", {4, 40}, Key_RightMouseButton, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // Reopens the card, which the case before may have closed.
    parse("c.txt", "@@ -1 +1 @@\n-a\n+b\n");
    // Cleared so that a flag left by the previous case cannot pass for the one this press should
    // set.
    preview->diff.swallow_release = 0;
    WindowEvent e = event(WindowEventKind_Press, c.key, c.at);
    EXPECT_EQ(diff_view_input(preview.get(), &e, area, 1, sidebar), c.consumed) << c.name;
    EXPECT_EQ(!diff_view_is_open(preview.get()), c.closes) << c.name;
    EXPECT_EQ(preview->diff.swallow_release, c.swallows) << c.name;
    WindowEvent release = event(WindowEventKind_Release, c.key, c.at);
    b32 taken = diff_view_input(preview.get(), &release, area, 1, sidebar);
    // A press that closes the card would otherwise send its release, alone, to the terminal
    // underneath. The cases without swallowing make no claim about their release.
    if (c.swallows) {
      EXPECT_TRUE(taken) << c.name << ": the release does not reach the terminal";
    }
    if (c.closes) {
      // The first release used the flag up and the card is closed, so a second one has to pass
      // through.
      WindowEvent again = event(WindowEventKind_Release, Key_LeftMouseButton, c.at);
      EXPECT_FALSE(diff_view_input(preview.get(), &again, area, 1, sidebar)) << c.name << ": only one release is swallowed";
    }
  }
  // The close button.
  parse("c.txt", "@@ -1 +1 @@\n-a\n+b\n");
  // The button's rectangle comes from the layout, so this must run before it is read.
  diff_view_layout(preview.get(), area, 1, RectF32{});
  Rng2F32 close = preview->diff.close_button;
  WindowEvent e = event(WindowEventKind_Press, Key_LeftMouseButton, Vec2F32{close.p0.x + 2, close.p0.y + 2});
  EXPECT_TRUE(diff_view_input(preview.get(), &e, area, 1, RectF32{}));
  EXPECT_FALSE(diff_view_is_open(preview.get()));
  // The wheel outside the card: left alone over the sidebar, swallowed elsewhere.
  parse("c.txt", "@@ -1 +1 @@\n-a\n+b\n");
  WindowEvent wheel = event(WindowEventKind_Scroll, 0, Vec2F32{1300, 400});
  EXPECT_FALSE(diff_view_input(preview.get(), &wheel, area, 1, sidebar));
  wheel.position = Vec2F32{4, 40};
  // The same closed-in margin as the click at {4, 40}: the wheel there is taken, so the terminal
  // does not scroll behind the card.
  EXPECT_TRUE(diff_view_input(preview.get(), &wheel, area, 1, sidebar));
}

TEST_F(DiffViewTest, MessagesAndFooter) {
  String8 first, second;
  struct Case { const char *name; u32 loading, failed, binary; const char *text; const char *first, *second; };
  const Case cases[] = {
    {"loading", 1, 0, 0, "", "Loading changes...", ""},
    {"failed", 0, 1, 0, "", "Could not load this diff", "Close and reopen the file to retry."},
    {"binary", 0, 0, 1, "", "Binary file changed", "This file cannot be compared as text."},
    {"no rows", 0, 0, 0, "", "No text changes", "The file may have been renamed or its permissions changed."},
    {"loading wins over failed", 1, 1, 0, "", "Loading changes...", ""},
  };
  // Parsing comes first because it sets up this same state; the flags are then written over it.
  // With an empty text there are no rows, so the flags alone choose the message, and with no flag
  // set the lack of rows does.
  for (const Case &c : cases) {
    parse("m.txt", c.text);
    preview->diff.loading = c.loading;
    preview->diff.failed = c.failed;
    preview->diff.binary = c.binary;
    ASSERT_TRUE(diff_view_message(preview.get(), &first, &second)) << c.name;
    EXPECT_EQ(std::string((char *)first.str, first.size), c.first) << c.name;
    EXPECT_EQ(std::string((char *)second.str, second.size), c.second) << c.name;
  }
  parse("m.txt", "@@ -1 +1 @@\n-a\n+b\n");
  // One hunk with rows and no flag set needs no message, so the rows are drawn.
  EXPECT_FALSE(diff_view_message(preview.get(), &first, &second));
  String8 footer = diff_view_footer_text(preview.get());
  EXPECT_EQ(std::string((char *)footer.str, footer.size), "Esc close  \xC2\xB7  N / Shift+N change  \xC2\xB7  Shift+scroll horizontal");
  // The notice about a cut diff replaces the key hints in the footer rather than joining them.
  preview->diff.truncated = 1;
  footer = diff_view_footer_text(preview.get());
  EXPECT_EQ(std::string((char *)footer.str, footer.size), "Large diff: showing the first 2 MB");
}

// A file of another text encoding than UTF-8, and a folder outside any
// repository, each say so in one line: from the head of the file in the diff
// (its line 1), or from what the job found (git's answer, the file's head). A
// byte that is not UTF-8 anywhere else hides no row.
TEST_F(DiffViewTest, NotUtf8TextAndNoRepositorySaySo) {
  struct Case {
    const char *name;
    std::string text;
    u32 failed, not_repository, text_encoding;   // the job's result
    const char *first;
  };
  // A diff that git reports as binary has no hunks, so there is no first line to look at and only
  // the job's text_encoding can name the encoding.
  const std::string bin = "diff --git a/u.txt b/u.txt\nindex 1..2 100644\nBinary files a/u.txt and b/u.txt differ\n";
  const Case cases[] = {
    {"UTF-8 text is shown", "@@ -1 +1 @@\n-a\n+\xE4\xB8\xAD\n", 0, 0, 0, nullptr},
    {"a UTF-8 byte order mark is UTF-8", "@@ -1 +1 @@\n-\xEF\xBB\xBF" "a\n+\xEF\xBB\xBF" "b\n", 0, 0, 0, nullptr},
    {"a UTF-16 mark on the first line", "@@ -1,2 +1,2 @@\n-\xFF\xFEh\n+\xFF\xFEj\n x\n", 0, 0, 0, "This file is not UTF-8 text: it is UTF-16"},
    {"a big-endian UTF-16 mark on the first line", "@@ -1 +1 @@\n \xFE\xFFq\n", 0, 0, 0, "This file is not UTF-8 text: it is UTF-16"},
    {"the mark's bytes past line 1 are only ill-formed", "@@ -5 +5 @@\n-\xFF\xFEh\n+a\n", 0, 0, 0, nullptr},
    {"a NUL byte in a line", std::string("@@ -1 +1 @@\n-a\n+b\0c\n", 20), 0, 0, 0, nullptr},
    {"a Latin-1 byte", "@@ -3 +3 @@\n-caf\xE9\n+cafe\n", 0, 0, 0, nullptr},
    {"converted from Latin-1 to UTF-8", "@@ -3 +3 @@\n-caf\xE9\n+caf\xC3\xA9\n", 0, 0, 0, nullptr},
    {"a Windows-1252 byte in a context line", "@@ -1,3 +1,3 @@\n \x93quoted\x94\n-a\n+b\n ok\n", 0, 0, 0, nullptr},
    {"the new file's mark is gone", "@@ -1 +1 @@\n-\xFF\xFEh\n+h\n", 0, 0, 0, nullptr},
    {"a deleted UTF-16 file: the old file's mark", "@@ -1 +0,0 @@\n-\xFF\xFEh\n", 0, 0, 0, "This file is not UTF-8 text: it is UTF-16"},
    {"a diff cut inside its last character", "@@ -1 +1 @@\n-a\n+\xE4\xB8\xAD\xE6", 0, 0, 0, nullptr},
    {"git's binary file whose head is UTF-16", bin, 0, 0, TextEncoding_Utf16, "This file is not UTF-8 text: it is UTF-16"},
    {"git's binary file whose head is UTF-32", bin, 0, 0, TextEncoding_Utf32, "This file is not UTF-8 text: it is UTF-32"},
    // git prints a file kept in UTF-16 (working-tree-encoding) as UTF-8 text: its rows
    // show, whatever the head of the file on disk.
    {"git's text rows of a file kept in UTF-16", "@@ -1,2 +1,3 @@\n alpha\n-beta\n+BETA\n+gamma\n", 0, 0, TextEncoding_Utf16, nullptr},
    {"git's text rows of a file kept in UTF-32", "@@ -4 +4 @@\n-x\n+y\n", 0, 0, TextEncoding_Utf32, nullptr},
    {"git's binary file of no text encoding", bin, 0, 0, 0, "Binary file changed"},
    {"a folder outside any repository", "", 1, 1, 0, "This folder is not a git repository"},
    {"any other failure", "", 1, 0, 0, "Could not load this diff"},
  };
  for (const Case &c : cases) {
    parse("u.txt", "");
    // Stands in for a finished worker. The zeroed memory leaves each field not set below at 0, and
    // the buffers come from the C allocator. The job's single reference goes to preview->diff.job,
    // so the test does not free the job or its text afterwards.
    GitJob *job = (GitJob *)calloc(1, sizeof(GitJob));
    job->references = 1;                          // the worker's is dropped already
    job->done = 1;
    // The extra byte keeps the request above zero for an empty text, for which malloc may return
    // null.
    job->diff_text = (u8 *)malloc(c.text.size() + 1);
    memcpy(job->diff_text, c.text.data(), c.text.size());
    job->diff_length = c.text.size();
    job->failed = (i32)c.failed;
    job->not_repository = c.not_repository;
    job->text_encoding = c.text_encoding;
    preview->diff.job = job;
    // Adopting the result has to clear this flag, since loading wins over the other messages and
    // every case would read "Loading changes...".
    preview->diff.loading = 1;
    diff_view_adopt_job(preview.get());
    ASSERT_EQ(preview->diff.job, nullptr) << c.name;
    String8 first, second;
    b32 message = diff_view_message(preview.get(), &first, &second);
    if (!c.first) {
      EXPECT_FALSE(message) << c.name << ": " << std::string((char *)first.str, first.size);
      // The header row and at least one more.
      EXPECT_GE(preview->diff.row_count, 2u) << c.name << ": the hunk and its rows show";
      continue;
    }
    ASSERT_TRUE(message) << c.name;
    EXPECT_EQ(std::string((char *)first.str, first.size), c.first) << c.name;
  }
}

// A file git read as binary that is text now (UTF-16 converted to UTF-8): the
// job hands over the new text whole, and the Before column says what the old
// file was; any other diff says nothing there.
TEST_F(DiffViewTest, AConversionToTextShowsTheNewTextAndNamesTheOldFile) {
  const std::string whole = "diff --git a/w.txt b/w.txt\nnew file mode 100644\nindex 0000000..1\n--- /dev/null\n+++ b/w.txt\n"
                            "@@ -0,0 +1,3 @@\n+alpha\n+BETA\n+gamma\n";
  struct Case { const char *name; u32 converted, old_encoding; const char *note; };
  // The note depends on both fields: converted decides whether there is one, and old_encoding
  // words it. A converted file whose old encoding is UTF-8 is called binary, as there is no other
  // text encoding to name.
  const Case cases[] = {
    {"from UTF-16", 1, TextEncoding_Utf16, "the old file is UTF-16 text"},
    {"from UTF-32", 1, TextEncoding_Utf32, "the old file is UTF-32 text"},
    {"from a binary file", 1, TextEncoding_Utf8, "the old file is binary"},
    {"no conversion", 0, 0, ""},
  };
  for (const Case &c : cases) {
    parse("w.txt", "");
    GitJob *job = (GitJob *)calloc(1, sizeof(GitJob));
    job->references = 1;
    job->done = 1;
    job->diff_text = (u8 *)malloc(whole.size() + 1);
    memcpy(job->diff_text, whole.data(), whole.size());
    job->diff_length = whole.size();
    job->converted = c.converted;
    job->old_encoding = c.old_encoding;
    preview->diff.job = job;
    diff_view_adopt_job(preview.get());
    String8 first, second;
    EXPECT_FALSE(diff_view_message(preview.get(), &first, &second)) << c.name << ": " << std::string((char *)first.str, first.size);
    // The new text arrives as the diff of a new file, so its three lines are all additions and
    // nothing is counted as deleted.
    EXPECT_EQ(preview->diff.added_count, 3u) << c.name;
    EXPECT_EQ(preview->diff.deleted_count, 0u) << c.name;
    String8 note = diff_view_before_note(preview.get());
    EXPECT_EQ(std::string((char *)note.str, note.size), c.note) << c.name;
  }
  // A new parse forgets the conversion.
  parse("w.txt", "@@ -1 +1 @@\n-a\n+b\n");
  EXPECT_EQ(diff_view_before_note(preview.get()).size, 0u);
}

TEST_F(DiffViewTest, FadingReleasesRowsAndOpeningFailsWithoutAFile) {
  parse("f.txt", "@@ -1 +1 @@\n-a\n+b\n");
  // Starts fully shown, so that closing has a fade to run.
  preview->opacity.position = 1;
  preview_close(preview.get());
  // Closing takes effect at once on these flags, while the rows stay until the updates below have
  // faded the card out.
  EXPECT_FALSE(preview->open || preview->pinned);
  for (int i = 0; i < 300; i += 1) preview_update(preview.get(), 0.016f);
  EXPECT_EQ(preview->diff.row_count, 0u);
  // The arena goes together with the rows, so no pointer into a row's text may be kept past the
  // fade.
  EXPECT_EQ(preview->diff.arena, nullptr);
  // A path of 260 bytes or more starts no job: failed at once.
  std::string long_path(300, 'p');
  diff_view_open(preview.get(), str8_lit("/tmp"), long_path.c_str());
  EXPECT_TRUE(preview->diff.failed);
  EXPECT_FALSE(preview->diff.loading);
  EXPECT_FALSE(diff_view_job_running(preview.get()));
  // A null path fails in the same way as one that is too long, and the card gets a general name in
  // place of the file's.
  diff_view_open(preview.get(), str8_lit("/tmp"), nullptr);
  EXPECT_TRUE(preview->diff.failed);
  EXPECT_STREQ(preview->name, "Git diff");
}

}  // namespace
