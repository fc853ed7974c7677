// Which output erases the whole screen: the forms of `cls` and `clear`, and the
// console host's own updates that home the cursor without clearing anything.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "terminal/surface_erase_watch.h"

namespace {

// Feeds tables of terminal output to a SurfaceEraseWatch one byte at a time and checks whether any
// byte completed an erase of the whole screen. One watch lives through all pieces of a case, so
// its state has to carry over from piece to piece. The row count goes in with each byte, because
// row-by-row erasing counts as whole only once it has covered that many rows.
const u32 kRows = 6;

// Wine's console host: `cls` homes the cursor and erases each row in turn.
std::string wine_cls(u32 rows) {
  std::string s = "\x1b[?25l\x1b[H";
  for (u32 r = 0; r < rows; r += 1) s += "\x1b[K\r\n";
  return s + "\x1b[H\x1b[?25h";
}

// Starts from a reset watch and ORs the result of each byte, so one report anywhere in the pieces
// makes the answer true, whatever follows it.
b32 erases(const std::vector<std::string> &pieces, u32 rows) {
  SurfaceEraseWatch watch = {};
  surface_erase_watch_reset(&watch);
  b32 seen = 0;
  for (const std::string &piece : pieces)
    for (char ch : piece) seen |= surface_erase_watch_byte(&watch, (u8)ch, rows);
  return seen;
}

TEST(SurfaceEraseWatch, OnlyAnEraseOfTheWholeScreenAfterTextCounts) {
  // The hand-written sequences are sized for kRows = 6 and must change with it. The split case has
  // one erase in its second piece, four in the fourth and the last in the fifth, which makes six;
  // the "not all of them" case stops after three. The first piece mostly supplies text, since an
  // erase before any text must not count.
  struct Case { const char *name; std::vector<std::string> pieces; b32 whole; } cases[] = {
    {"ED 2", {"C:\\dev>cls\r\n", "\x1b[2J\x1b[HC:\\dev>"}, 1},
    {"ED 3", {"C:\\dev>cls\r\n", "\x1b[3J"}, 1},
    {"clear (home, ED 2, ED 3)", {"$ clear\r\n", "\x1b[H\x1b[2J\x1b[3J$ "}, 1},
    {"ED 0 from home", {"C:\\dev>cls\r\n", "\x1b[H\x1b[J"}, 1},
    {"ED 0 from home, 1;1 written out", {"C:\\dev>cls\r\n", "\x1b[1;1H\x1b[0J"}, 1},
    {"Wine's cls", {"C:\\dev>cls\r\n", wine_cls(kRows) + "C:\\dev>"}, 1},
    {"Wine's cls split inside its sequences", {"C:\\dev>cls\r\n\x1b[?25l\x1b", "[H\x1b[K\r", "\n\x1b[", "K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[", "K"}, 1},
    {"Wine's cls with colours reset on each row", {"x\r\n\x1b[H\x1b[m\x1b[K\r\n\x1b[m\x1b[K\r\n\x1b[m\x1b[K\r\n\x1b[m\x1b[K\r\n\x1b[m\x1b[K\r\n\x1b[m\x1b[2K"}, 1},
    {"the start-up clear, before any text", {"\x1b[2J\x1b[m\x1b[H\x1b]0;C:\\windows\\system32\\cmd.exe\x07", "Microsoft Windows\r\n"}, 0},
    {"rows erased from home before any text", {wine_cls(kRows), "C:\\dev>"}, 0},
    {"an update that writes the top row first", {"C:\\dev>\r\n", "\x1b[?25l\x1b[HC:\\dev>dir\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\x1b[?25h"}, 0},
    {"an update with blank rows, then text", {"C:\\dev>\r\n", "\x1b[H\x1b[K\r\n\x1b[K\r\n\x1b[K\r\nC:\\dev>\x1b[K\r\n\x1b[K\r\n\x1b[K"}, 0},
    {"an update of the rows below the prompt", {"C:\\dev>\r\n", "\x1b[2;1H\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K"}, 0},
    {"spaces drawn as erase and a step right", {"C:\\dev>\r\n", "\x1b[H\x1b[K\x1b[1C\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K"}, 0},
    {"rows erased from home, not all of them", {"C:\\dev>\r\n", "\x1b[H\x1b[K\r\n\x1b[K\r\n\x1b[K"}, 0},
    {"ED 1 (up to the cursor)", {"C:\\dev>\r\n", "\x1b[1J"}, 0},
    {"ED 0 below a homed cursor that moved", {"C:\\dev>\r\n", "\x1b[H\x1b[3B\x1b[J"}, 0},
    {"ED 0 away from home", {"C:\\dev>\r\n", "\x1b[5;1H\x1b[J"}, 0},
    {"a private ED (DECSED)", {"C:\\dev>\r\n", "\x1b[?2J"}, 0},
    {"ED 2's text inside a title", {"C:\\dev>\r\n", "\x1b]0;[2J cls\x07"}, 0},
    {"a home with row and column 1;5", {"C:\\dev>\r\n", "\x1b[1;5H\x1b[J"}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(erases(c.pieces, kRows), c.whole) << c.name;
  }
}

}  // namespace
