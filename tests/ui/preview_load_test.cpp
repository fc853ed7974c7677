// Preview loaders on generated fixtures: golden rows per kind, and hostile
// files that must give a bounded, readable card without a crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "ui/preview_load.h"
#include "tests/ui/ui_temp_dir.h"

namespace {

struct TempDir : UiTempDir {
  TempDir() : UiTempDir("velto_preview") {}
};

std::string fixture(const char *name) { return std::string(VELTO_PREVIEW_FIXTURES) + "/" + name; }

// The parentheses value-initialise the state, so a test starts from a clean card instead of
// whatever the heap held.
std::unique_ptr<PreviewState> fresh() { return std::unique_ptr<PreviewState>(new PreviewState()); }

std::string row(const PreviewState &p, u32 i) { return i < p.line_count ? std::string(p.lines[i].text) : "<none>"; }

bool has_row(const PreviewState &p, const std::string &text) {
  for (u32 i = 0; i < p.line_count; i += 1) {
    if (text == p.lines[i].text) return true;
  }
  return false;
}

// Every span lies inside its row and no row ends inside a UTF-8 sequence.
void expect_rows_sound(const PreviewState &p) {
  // An assertion, not an expectation: it leaves this helper before the loop can index past the
  // array.
  ASSERT_LE(p.line_count, (u32)PREVIEW_LINE_CAPACITY);
  for (u32 i = 0; i < p.line_count; i += 1) {
    const PreviewLine &l = p.lines[i];
    // Equality shows two things at once: the terminator sits right at `length`, and no NUL byte is
    // inside the row.
    EXPECT_EQ(strlen(l.text), l.length);
    for (u32 s = 0; s < l.span_count; s += 1) {
      EXPECT_LE(syntax_span_start(l.spans[s]) + syntax_span_length(l.spans[s]), l.length) << l.text;
    }
    if (l.length) {
      u8 last = (u8)l.text[l.length - 1];
      // Lead bytes are 0xC0 and above, continuation bytes 0x80 to 0xBF. A row cut after the first
      // byte of C3 A9 ends in C3 and fails; the whole character ends in A9 and passes.
      EXPECT_FALSE(last >= 0xC0) << "row ends with a lead byte: " << l.text;
    }
  }
}

// The bytes are made by shifts, so the fixtures do not depend on the host's byte order. PE, RIFF,
// STL and GLB fields are little-endian, ISO media fields big-endian: 20 is 14 00 00 00 here and 00
// 00 00 14 from be32.
std::string le32(u32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }
std::string le16(u32 v) { return std::string{(char)v, (char)(v >> 8)}; }
std::string be32(u32 v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

std::string make_pe(u32 machine, u32 characteristics) {
  std::string pe(0x40, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // Replaces four bytes with four, so the header stays 0x40 long and the offset stored here points
  // right behind it, at the signature.
  pe.replace(0x3C, 4, le32(0x40));
  pe += std::string("PE\0\0", 4) + le16(machine) + le16(1) + le32(0) + le32(0) + le32(0) + le16(0xF0) +
        le16(characteristics);
  pe += std::string(200, '\0');
  return pe;
}

// An ISO media file: ftyp, then moov with mvhd and one tkhd per track size.
std::string make_mp4(std::vector<std::pair<u32, u32>> tracks, u32 timescale, u32 duration) {
  // A box size counts its own four bytes: size, type, brand, minor version and one compatible
  // brand make 20.
  std::string ftyp = be32(20) + "ftypisom" + be32(0x200) + "isom";
  std::string mvhd = "mvhd" + std::string(4, '\0') + be32(0) + be32(0) + be32(timescale) + be32(duration);
  // The 24 bytes built so far, the size field and 80 bytes of padding give 108, the size of a
  // version 0 mvhd box.
  mvhd = be32((u32)mvhd.size() + 4 + 80) + mvhd + std::string(80, '\0');
  std::string body;
  for (auto [w, h] : tracks) {
    // Width and height are 16.16 fixed point, hence the shift: 1920 is stored as 0x07800000. They
    // are the last eight bytes of the 92-byte box. A track of 0 x 0 stands for audio.
    std::string tkhd = "tkhd" + std::string(76, '\0') + be32(w << 16) + be32(h << 16);
    body += be32((u32)tkhd.size() + 4) + tkhd;
  }
  // The moov size is known only once every track has been appended, so its size field is put in
  // front last.
  std::string moov = "moov" + mvhd + body;
  return ftyp + be32((u32)moov.size() + 4) + moov;
}

TEST(PreviewSqlite, HeaderAndSchemaRows) {
  // The same state takes all the loads of this test, so each one must also replace the rows and
  // the kind that the previous file left.
  auto p = fresh();
  preview_load_sqlite(p.get(), fixture("rollback.db").c_str());
  EXPECT_EQ(p->kind, FileKind_Sqlite);
  EXPECT_EQ(row(*p, 0), "-- SQLite 3: Page size 4096 B, Mode Rollback");
  EXPECT_EQ(row(*p, 1), "-- 3 pages  |  User version 0  |  2 schema objects");
  EXPECT_TRUE(has_row(*p, "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"));
  // The scan stops at the first byte that ends a statement, so the index's
  // record may carry the next cell's header byte.
  EXPECT_EQ(row(*p, 3).substr(0, 38), "CREATE INDEX users_name ON users(name)");
  // The two schema objects are the table and its index.
  EXPECT_EQ(p->info_a, 2u);
  EXPECT_EQ(p->lines[0].source_line, 1u);
  expect_rows_sound(*p);

  // The header's page size field has 16 bits and cannot hold 65536; SQLite stores 1 for that size.
  preview_load_sqlite(p.get(), fixture("page1.db").c_str());
  EXPECT_EQ(row(*p, 0), "-- SQLite 3: Page size 65536 B, Mode Rollback");
  preview_load_sqlite(p.get(), fixture("wal.db").c_str());
  EXPECT_EQ(row(*p, 0), "-- SQLite 3: Page size 4096 B, Mode WAL");

  preview_load_sqlite(p.get(), fixture("garbage.db").c_str());
  EXPECT_EQ(p->kind, FileKind_Sqlite);
  EXPECT_TRUE(has_row(*p, "-- No CREATE TABLE definitions found in root page (empty DB)"));
  expect_rows_sound(*p);

  TempDir dir;
  // The extension alone does not make a database: plain text named .db falls back to the hex dump,
  // whose first row starts with the offset.
  preview_load_sqlite(p.get(), dir.write("notes.db", "just some text in a .db file\n").c_str());
  EXPECT_EQ(p->kind, FileKind_Binary);
  EXPECT_EQ(row(*p, 0).substr(0, 11), "00000000:  ");
}

TEST(PreviewBinary, HeadersAndHexDump) {
  TempDir dir;
  std::string hostile = make_pe(0x8664, 0x22);
  // Chosen to wrap in 32 bits: 0xFFFFFFF0 + 24 becomes 8, which would pass a bounds check done in
  // u32. The file must get a plain hex dump.
  hostile.replace(0x3C, 4, le32(0xFFFFFFF0));
  std::string near_end = make_pe(0x8664, 0x22);
  // The file has 288 bytes and the offset becomes 265. That leaves 23 bytes, one fewer than the
  // signature and the COFF header take together.
  near_end.replace(0x3C, 4, le32((u32)near_end.size() - 23));
  struct BinaryCase { const char *name; std::string bytes; const char *header; };
  // A null header means that no format is recognised and the first row is already hex. The ELF
  // literals are split after \x7F because the E would otherwise be read as part of the hex escape.
  // Their next two bytes are the class (1 for 32-bit, 2 for 64-bit) and the byte order (1 for LSB,
  // 2 for MSB).
  const BinaryCase cases[] = {
    {"x64 executable", make_pe(0x8664, 0x22), "PE Windows Executable (.exe): x64 (AMD64)"},
    {"arm64 library", make_pe(0xAA64, 0x2022), "PE Windows Dynamic Link Library (.dll): ARM64"},
    {"x86 executable", make_pe(0x014C, 0x0102), "PE Windows Executable (.exe): x86 (i386)"},
    {"e_lfanew far past the data", hostile, nullptr},
    {"signature 23 bytes before the end", near_end, nullptr},
    {"elf", std::string("\x7F" "ELF\x02\x01", 6) + std::string(20, '\0'), "ELF Linux Binary: 64-bit LSB"},
    {"elf big-endian 32", std::string("\x7F" "ELF\x01\x02", 6) + std::string(20, '\0'), "ELF Linux Binary: 32-bit MSB"},
    {"ar archive", "!<arch>\n/               0           ", "COFF / AR Static Archive (.lib / .a)"},
    {"short MZ", "MZ", nullptr},
  };
  for (const BinaryCase &c : cases) {
    auto p = fresh();
    preview_load_binary(p.get(), dir.write("f.bin", c.bytes).c_str(), ".bin");
    EXPECT_EQ(p->kind, FileKind_Binary) << c.name;
    if (c.header) {
      EXPECT_EQ(row(*p, 0), c.header) << c.name;
      EXPECT_EQ(row(*p, 1), std::string(64, '-')) << c.name;
    } else {
      EXPECT_EQ(row(*p, 0).substr(0, 11), "00000000:  ") << c.name;
    }
    expect_rows_sound(*p);
  }
  auto p = fresh();
  preview_load_binary(p.get(), dir.write("abc.bin", "ABCDEFGHIJ\x01").c_str(), ".bin");
  // Eleven bytes leave the row short. The missing cells are filled with blanks so the text column
  // stays in place, a wider gap follows the eighth byte, and the unprintable 0x01 shows as a dot.
  EXPECT_EQ(row(*p, 0),
            "00000000:  41 42 43 44 45 46 47 48  49 4A 01                 |ABCDEFGHIJ.     |");
  auto big = fresh();
  preview_load_binary(big.get(), dir.write("big.bin", std::string(5000, 'x')).c_str(), ".bin");
  EXPECT_EQ(big->line_count, 24u);  // 384 bytes, 16 a row
}

TEST(PreviewMedia, ContainerRows) {
  TempDir dir;
  // The marker, the 4-byte block header and 10 bytes put the sample rate at byte 18. In the four
  // bytes that follow, 0x03 ends the rate with a zero half, then holds channels minus one (001,
  // stereo) and the top bit of the sample size minus one. The high half of 0x70 adds 0111, giving
  // 10111, or 23: 24 bits.
  std::string flac = "fLaC" + std::string("\x00\x00\x00\x22", 4) + std::string(10, '\0');
  // 48000 Hz = 0x0BB80: bytes 18, 19 and the high half of 20; stereo, 24-bit.
  flac += std::string("\x0B\xB8\x03\x70", 4) + std::string(8, '\0');
  // The first avih field is microseconds per frame: 1000000 / 40000 is 25 fps. The fifth is the
  // frame count, and 250 frames at 25 fps last 10 seconds.
  std::string avi = "RIFF" + le32(1000) + "AVI " + "LIST" + le32(200) + "hdrl" + "avih" + le32(56) +
                    le32(40000) + le32(0) + le32(0) + le32(0) + le32(250) + le32(0) + le32(0) + le32(0) +
                    le32(640) + le32(480) + std::string(16, '\0');
  // The file ends with the name of a track box and nothing behind it. A search for "tkhd" finds
  // it, but its size fields would lie past the data, so no resolution row may appear.
  std::string box_at_end = make_mp4({}, 1000, 5000) + "tkhd";
  struct MediaCase { const char *name; std::string bytes; const char *ext; std::vector<std::string> rows; };
  // Durations are units divided by the timescale: 125000 / 1000 is 125 seconds, shown as 02:05.
  // The first track of the HD file is 0 x 0, so the resolution has to come from the second.
  const MediaCase cases[] = {
    {"hd mp4", make_mp4({{0, 0}, {1920, 1080}}, 1000, 125000), ".mp4",
     {"Container:     MPEG-4 ISO Base Media (brand 'isom')", "Resolution:    1920 x 1080 (16:9)",
      "Duration:      02:05 (125 seconds)", "Codec:         H.264 / AVC or HEVC + AAC Audio"}},
    {"4:3 mp4", make_mp4({{1280, 1024}}, 600, 600), ".mov", {"Resolution:    1280 x 1024 (4:3)"}},
    {"audio-only mp4 has no resolution", make_mp4({{0, 0}}, 1000, 1000), ".m4a",
     {"Container:     MPEG-4 ISO Base Media (brand 'isom')", "Duration:      00:01 (1 seconds)",
      "Codec:         H.264 / AVC or HEVC + AAC Audio"}},
    {"box type at the very end", box_at_end, ".mp4",
     {"Container:     MPEG-4 ISO Base Media (brand 'isom')", "Duration:      00:05 (5 seconds)",
      "Codec:         H.264 / AVC or HEVC + AAC Audio"}},
    {"avi", avi, ".avi", {"Container:     Audio Video Interleave (RIFF AVI)", "Resolution:    640 x 480",
                          "Duration:      00:10 (25.0 fps)"}},
    {"flac", flac, ".flac", {"Container:     Free Lossless Audio Codec (FLAC)",
                             "Audio Specs:   48000 Hz, Stereo, 24-bit Lossless"}},
    {"mkv", "\x1A\x45\xDF\xA3", ".mkv", {"Container:     Matroska Video (.mkv)"}},
    {"webm", "\x1A\x45\xDF\xA3", ".webm", {"Container:     WebM Video (VP8/VP9/AV1)"}},
    {"mp3", std::string("ID3\x04\0\0\0\0\0\0", 10), ".mp3",
     {"Container:     MPEG Audio Layer III (ID3v2.4)", "Format:        MPEG Audio Layer III (MP3)"}},
    {"unknown", "????", ".ogg", {"Container:     Media Stream (.ogg)"}},
    {"truncated wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16), ".wav", {"Container:     Waveform Audio File Format (RIFF WAV)"}},
  };
  for (const MediaCase &c : cases) {
    auto p = fresh();
    // The loader shows the size held in the state, not the length of the small file on disk. 1000
    // / 1024 rounds to the "1.0 KB" expected below.
    p->file_size = 1000;
    preview_load_media(p.get(), dir.write("m", c.bytes).c_str(), c.ext);
    std::vector<std::string> got;
    // Leaves out the two closing rows, size and action, which are checked separately. Written as
    // `i + 2 <` because `line_count - 2` would wrap on a card with fewer than two rows.
    for (u32 i = 0; i + 2 < p->line_count; i += 1) got.push_back(row(*p, i));
    // A case with a single expected row only asks for that row to be present; a longer list must
    // match every row in order, so an extra row fails too.
    if (c.rows.size() == 1) {
      EXPECT_TRUE(has_row(*p, c.rows[0])) << c.name;
    } else {
      EXPECT_EQ(got, c.rows) << c.name;
    }
    EXPECT_EQ(row(*p, p->line_count - 2), "File Size:     1.0 KB (1000 bytes)") << c.name;
    EXPECT_EQ(row(*p, p->line_count - 1), "Action:        Press Ctrl+Click to open in media player") << c.name;
    expect_rows_sound(*p);
  }
  auto p = fresh();
  p->file_size = 5 * 1048576ull;
  preview_load_media(p.get(), fixture("stereo.wav").c_str(), ".wav");
  EXPECT_EQ(row(*p, 1), "Audio Specs:   44100 Hz, Stereo, 16-bit PCM");
  EXPECT_EQ(row(*p, 2), "File Size:     5.00 MB (5242880 bytes)");
}

TEST(PreviewTable, SeparatorsQuotesAndWidths) {
  TempDir dir;
  std::string long_cell(30, 'x');
  // The header, a row with the separator and doubled quotes inside quoted cells, a row with an
  // over-long cell, an empty line and a row with empty cells.
  std::string csv = "name;note;n\n\"Smith; J\";\"say \"\"hi\"\"\";-4\n" + long_cell + ";b;12\n\nlast;;\n";
  auto p = fresh();
  preview_load_table(p.get(), dir.write("t.csv", csv).c_str(), ".csv");
  EXPECT_EQ(p->kind, FileKind_Table);
  // info_a counts the data rows without the header and the empty line; info_b counts the columns.
  EXPECT_EQ(p->info_a, 3u);
  EXPECT_EQ(p->info_b, 3u);
  // Widths: column 0 is 30 (clamped to 24), column 1 is 12 ("say ""hi""" raw), column 2 is 4.
  EXPECT_EQ(row(*p, 0), " name                     \xC2\xB7 note         \xC2\xB7 n   ");
  EXPECT_EQ(row(*p, 1), "--------------------------+--------------+-----");
  EXPECT_EQ(row(*p, 2), " Smith; J                 \xC2\xB7 say \"hi\"     \xC2\xB7 -4  ");
  // A cell over the limit keeps 21 characters and gets three dots, which fills the 24 of its
  // column.
  EXPECT_EQ(row(*p, 3), " " + std::string(21, 'x') + "... \xC2\xB7 b            \xC2\xB7 12  ");
  EXPECT_EQ(p->lines[0].source_line, 1u);
  // The rule under the header is not from the file, so its source line is 0. The rows after it
  // keep their own numbers: lines[3] is the third line of the file.
  EXPECT_EQ(p->lines[1].source_line, 0u);
  EXPECT_EQ(p->lines[3].source_line, 3u);
  // Header cells are keywords, numbers and negative numbers are numbers.
  EXPECT_EQ(syntax_span_kind(p->lines[0].spans[0]), (u32)SyntaxKind_Keyword);
  // Cells and the separators between them have a span each, so index 4 is the third cell, the
  // "-4".
  EXPECT_EQ(syntax_span_kind(p->lines[2].spans[4]), (u32)SyntaxKind_Number);
  expect_rows_sound(*p);

  auto unclosed = fresh();
  preview_load_table(unclosed.get(), dir.write("u.csv", "a,b\n\"never closed, at all\n1,2\n").c_str(), ".csv");
  // An unclosed quote ends with its line instead of swallowing the rest of the file: "1,2" is
  // still a second row, while the comma after the quote stays inside the cell.
  EXPECT_EQ(unclosed->info_a, 2u);
  EXPECT_EQ(row(*unclosed, 2).substr(0, 22), " never closed, at all ");
  expect_rows_sound(*unclosed);

  auto tabs = fresh();
  preview_load_table(tabs.get(), dir.write("t.tsv", "a,b\tc\n").c_str(), ".tsv");
  // In a .tsv file only the tab separates, so "a,b" is one cell.
  EXPECT_EQ(tabs->info_b, 2u);

  // A byte-order mark (spreadsheets write one) is not the first cell's text:
  // the quoted header cell still reads as quoted.
  auto marked = fresh();
  preview_load_table(marked.get(), dir.write("m.csv", "\xEF\xBB\xBF\"name\",n\r\nAda,36\r\n").c_str(), ".csv");
  EXPECT_EQ(row(*marked, 0), " name   \xC2\xB7 n   ");
  EXPECT_EQ(row(*marked, 2), " Ada    \xC2\xB7 36  ");
  expect_rows_sound(*marked);
}

TEST(PreviewText, WrapsJumpsAndMarksCutLines) {
  TempDir dir;
  auto p = fresh();
  preview_load_text(p.get(), dir.write("w.txt", std::string(200, 'a') + "\n").c_str(), ".txt", 0);
  // Rows hold 96 bytes and continuations start with four spaces: 96 + 92 + 12 makes the 200
  // characters.
  ASSERT_EQ(p->line_count, 3u);
  EXPECT_EQ(p->lines[0].length, 96u);
  EXPECT_EQ(row(*p, 1), "    " + std::string(92, 'a'));
  EXPECT_EQ(row(*p, 2), "    " + std::string(12, 'a'));
  EXPECT_EQ(p->lines[0].source_line, 1u);
  EXPECT_EQ(p->lines[1].source_line, 0u);

  std::string words;
  for (int i = 0; i < 40; i += 1) words += "word ";
  preview_load_text(p.get(), dir.write("s.txt", words + "\n").c_str(), ".txt", 0);
  // The wrap goes back to the last space. Nineteen words of five bytes fill 95, and byte 96 would
  // begin the next word. A continuation has room for 92 bytes, so it takes 18 words, 90 bytes.
  EXPECT_EQ(row(*p, 0), words.substr(0, 95));
  EXPECT_EQ(row(*p, 1), "    " + words.substr(95, 90));

  std::string numbered;
  for (int i = 1; i <= 300; i += 1) numbered += "int line" + std::to_string(i) + ";\n";
  std::string path = dir.write("main.c", numbered);
  preview_load_text(p.get(), path.c_str(), ".c", 120);
  EXPECT_EQ(p->total_lines, 300u);
  EXPECT_FLOAT_EQ(p->scroll_target, 115);
  EXPECT_EQ(p->lines[115 + 4].source_line, 120u);
  EXPECT_EQ(syntax_span_kind(p->lines[0].spans[0]), (u32)SyntaxKind_Type);
  preview_load_text(p.get(), path.c_str(), ".c", 3);
  EXPECT_FLOAT_EQ(p->scroll_target, 0);
  preview_load_text(p.get(), path.c_str(), ".c", 9);
  EXPECT_FLOAT_EQ(p->scroll_target, 4);

  // A line longer than 1023 bytes is one source line, cut and marked.
  preview_load_text(p.get(), dir.write("long.txt", std::string(3000, 'b') + "\nnext\n").c_str(), ".txt", 0);
  EXPECT_EQ(p->total_lines, 2u);
  // Rows are taken from the end, so the check does not depend on how many rows the long line wraps
  // to.
  EXPECT_EQ(row(*p, p->line_count - 1), "next");
  EXPECT_EQ(p->lines[p->line_count - 1].source_line, 2u);
  std::string last_of_long = row(*p, p->line_count - 2);
  EXPECT_EQ(last_of_long.substr(last_of_long.size() - 3), "\xE2\x80\xA6");

  // Tabs expand to the next multiple of 4; rows never split a UTF-8 sequence.
  preview_load_text(p.get(), dir.write("tab.txt", "\tx\ty\n").c_str(), ".txt", 0);
  // The first tab fills columns 0 to 3. The x ends at column 5, so the second tab adds only three
  // spaces to reach 8.
  EXPECT_EQ(row(*p, 0), "    x   y");
  std::string accents;
  for (int i = 0; i < 120; i += 1) accents += "\xC3\xA9";
  preview_load_text(p.get(), dir.write("e.txt", accents + "\n").c_str(), ".txt", 0);
  expect_rows_sound(*p);
  // The row limit is in bytes, not characters: 96 bytes are 48 of these two-byte characters.
  EXPECT_EQ(p->lines[0].length, 96u);

  preview_load_text(p.get(), dir.write("notes.md", "# T\n").c_str(), ".md", 0);
  EXPECT_EQ(p->kind, FileKind_Markdown);
  // The extension is empty, so the comment colouring has to come from the file's name.
  preview_load_text(p.get(), dir.write(".gitignore", "# comment\n").c_str(), "", 0);
  EXPECT_EQ(syntax_span_kind(p->lines[0].spans[0]), (u32)SyntaxKind_Comment);

  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("hello\r\nworld\r\n")) utf16 += std::string{c, '\0'};
  // UTF-16 text is read as such: no byte order mark and no NUL byte is drawn.
  preview_load_text(p.get(), dir.write("u16.txt", utf16).c_str(), ".txt", 0);
  expect_rows_sound(*p);
  EXPECT_EQ(row(*p, 0), "hello");
  EXPECT_EQ(row(*p, 1), "world");
}

// A text file is read in the encoding its head shows: UTF-16 and UTF-32 text
// (marked or not, either byte order) shows its characters, not its bytes as
// UTF-8; a UTF-8 mark is dropped; a binary file's NULs still are.
TEST(PreviewText, ReadsTheEncodingOfItsHead) {
  // Splits each unit into its two bytes: U+4E2D becomes 2D 4E in little-endian order and 4E 2D in
  // big-endian. Surrogates pass through as they are, which lets a case hold an unpaired one.
  auto utf16 = [](const std::u16string &text, bool big_endian) {
    std::string out;
    for (char16_t u : text) {
      char lo = (char)(u & 0xFF), hi = (char)(u >> 8);
      out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  auto utf32le = [](const std::u32string &text) {
    std::string out;
    for (char32_t u : text) for (int k = 0; k < 4; k += 1) out += (char)((u >> (8 * k)) & 0xFF);
    return out;
  };
  const std::u16string lines = u"first line\r\nsecond \u4E2D\u6587 line\r\n";
  const std::string second = "second \xE4\xB8\xAD\xE6\x96\x87 line";
  struct Case { const char *name; std::string bytes; std::string first, second; };
  // Every case must end as exactly two rows. A surrogate pair becomes one four-byte character, and
  // a lone surrogate becomes U+FFFD (EF BF BD). The binary case passes its length, 14, because the
  // literal would otherwise end at its first NUL.
  const Case cases[] = {
    {"UTF-16 LE with its mark", utf16(u"\uFEFF" + lines, false), "first line", second},
    {"UTF-16 BE with its mark", utf16(u"\uFEFF" + lines, true), "first line", second},
    {"UTF-16 LE without a mark", utf16(lines, false), "first line", second},
    {"UTF-32 LE with its mark", utf32le(U"\uFEFFfirst line\nsecond \u4E2D\u6587 line\n"), "first line", second},
    {"UTF-8 with its mark", "\xEF\xBB\xBF" "first line\n" + second + "\n", "first line", second},
    {"a surrogate pair and a lone surrogate", utf16(u"\uFEFFsmile \U0001F600\nlone \xD800 x\n", false),
     "smile \xF0\x9F\x98\x80", "lone \xEF\xBF\xBD x"},
    {"a binary file's NULs are dropped", std::string("\x01\0\0\x02" "ab\ncd\0\0ef\n", 14), "\x01\x02" "ab", "cdef"},
  };
  TempDir dir;
  // Shared by all cases, so the encoding found for one file must not carry over to the next.
  auto p = fresh();
  for (const Case &c : cases) {
    preview_load_text(p.get(), dir.write("enc.txt", c.bytes).c_str(), ".txt", 0);
    expect_rows_sound(*p);
    EXPECT_EQ(p->kind, FileKind_Text) << c.name;
    EXPECT_EQ(p->total_lines, 2u) << c.name;
    EXPECT_EQ(row(*p, 0), c.first) << c.name;
    EXPECT_EQ(row(*p, 1), c.second) << c.name;
  }
}

TEST(PreviewModel, ObjStlAndScenes) {
  TempDir dir;
  auto p = fresh();
  preview_load_model3d(p.get(),
                       dir.write("m.obj", "mtllib cube.mtl\nv 0 0 0\nv 2 0 0\nv 0 4 0\nv 0 0 6\nf 1 2 3\n"
                                          "f 1/1/1 3/3/3 4/4/4\nf 0 1 2\nf 1 2 99999999999999999999\n").c_str(), ".obj");
  EXPECT_EQ(p->file_vertices, 4u);
  // All four faces are counted, including the two with a vertex number that does not exist: 0, and
  // one too large for any integer type here.
  EXPECT_EQ(p->file_triangles, 4u);
  // Only the two faces with valid vertex numbers give edges, three each. The edge between vertices
  // 1 and 3 belongs to both and is stored twice.
  EXPECT_EQ(p->mesh_edge_count, 6u);
  EXPECT_EQ(row(*p, 0), "Format:       Wavefront OBJ (3D Geometry)");
  EXPECT_EQ(row(*p, 3), "Dimensions:   2.00 x 4.00 x 6.00");
  EXPECT_EQ(row(*p, 4), "Material:     cube.mtl");
  EXPECT_FLOAT_EQ(p->centre[2], 3);

  // A flat STL is centred at the origin with radius 1.
  std::string ascii = "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 5\nvertex 1 0 5\nvertex 0 1 5\n"
                      "endloop\nendfacet\nendsolid\n";
  preview_load_model3d(p.get(), dir.write("flat.stl", ascii).c_str(), ".stl");
  EXPECT_EQ(p->file_triangles, 1u);
  EXPECT_FLOAT_EQ(p->radius, 1);
  EXPECT_FLOAT_EQ(p->centre[0], 0);
  // Three, not nine: the edges of the OBJ loaded before into the same state are gone.
  EXPECT_EQ(p->mesh_edge_count, 3u);

  // A binary STL declaring 0xFFFFFFFF triangles in 84 bytes.
  std::string hostile(80, 'b');
  // At 50 bytes a triangle this count needs far more than 32 bits can hold. The triangle count
  // must come from the bytes behind the 84-byte header, of which there are none, and the declared
  // number is only reported.
  hostile += le32(0xFFFFFFFFu);
  preview_load_model3d(p.get(), dir.write("h.stl", hostile).c_str(), ".stl");
  EXPECT_EQ(p->file_triangles, 0u);
  EXPECT_EQ(row(*p, 1), "Triangles:    0");
  EXPECT_TRUE(has_row(*p, "Declared:     4294967295 triangles, the file holds 0"));
  EXPECT_FLOAT_EQ(p->radius, 1);

  // Both declared lengths are larger than the data: 4096 for a file of 53 bytes, and 40 for a JSON
  // chunk of 33. The generator must still be found within the bytes that are there.
  std::string glb = "glTF" + le32(2) + le32(4096) + le32(40) + "JSON" + "{\"asset\":{\"generator\": \"Tool 1\"}}";
  preview_load_model3d(p.get(), dir.write("s.glb", glb).c_str(), ".glb");
  EXPECT_EQ(row(*p, 0), "Format:       glTF 2.0 Binary (GLB Scene)");
  EXPECT_EQ(row(*p, 1), "Version:      v2");
  EXPECT_TRUE(has_row(*p, "Generator:    Tool 1"));
  // The scene's geometry is not read. Eight vertices and twelve edges are those of a box, shown in
  // its place.
  EXPECT_EQ(p->mesh_vertex_count, 8u);
  EXPECT_EQ(p->mesh_edge_count, 12u);
  preview_load_model3d(p.get(), dir.write("s.fbx", "Kaydara").c_str(), ".fbx");
  EXPECT_EQ(row(*p, 0), "Format:       3D Model Scene (.fbx)");

  preview_load_model3d(p.get(), (dir.path + "/missing.obj").c_str(), ".obj");
  EXPECT_EQ(row(*p, 0), "Cannot read this file");
}

TEST(PreviewModel, HugeObjIsReadOnlyUpToTheBound) {
  TempDir dir;
  std::string path = dir.path + "/big.obj";
  FILE *f = fopen(path.c_str(), "wb");
  std::string chunk;
  for (int i = 0; i < 4096; i += 1) chunk += "v 1.5 2.5 3.5\nf 1 2 3\n";
  u64 written = 0;
  while (written < 40ull << 20) written += fwrite(chunk.data(), 1, chunk.size(), f);
  fclose(f);
  auto p = fresh();
  auto start = std::chrono::steady_clock::now();
  preview_load_model3d(p.get(), path.c_str(), ".obj");
  (void)start;
  // Each pair of lines is 22 bytes, so the divisor gives the vertex count of 40 MiB, about 1.9
  // million. A read that stops at 32 MiB finds about 1.5 million and stays below it.
  EXPECT_LT(p->file_vertices, (40u << 20) / 22);
  EXPECT_EQ(row(*p, 1).substr(0, 14), "Vertices:     ");
  // The plus sign marks the count as a lower bound.
  EXPECT_EQ(row(*p, 1).back(), '+');
  EXPECT_TRUE(has_row(*p, "Note:         Only the first 32 MiB were read; counts are lower bounds"));
  // Counting goes on after the vertex array is full: the stored mesh stays at its capacity while
  // file_vertices keeps growing.
  EXPECT_EQ(p->mesh_vertex_count, (u32)PREVIEW_MESH_VERTEX_CAPACITY);
}

// Vertex numbers read as strtof reads them, the common decimals on a faster path.
TEST(PreviewModel, VertexNumbersReadAsStrtofReadsThem) {
  TempDir dir;
  // A number that stops early spoils the next one: in "1.5f 2 3" the second read starts at the f
  // and takes nothing, so the line is no vertex. "0x10" is 16, "\r" counts as white space, and
  // inf, nan and the overflowing 1e400 are read but refused as not finite.
  const char *cases[] = {
    "1.25 -2.5 3", "-1.5e1 .5 2.", "+3E+2 4e-2 0.000001", "0x10 0 0", "1.5f 2 3", "1e 2 3", "1e5x 2 3",
    "123456789012345678 1 2", "1e30 -1e-30 7", "0.1 0.2 0.3", "-0 5 6", "inf 1 2", "nan 1 2", ". 1 2", "+-1 2 3",
    "1e400 1 2", "3.4028235e38 1 2", "1,5 2 3", "  9\t8\t7", "1\r2 3",
  };
  for (const char *c : cases) {
    // The reference: three strtof calls, each taking up where the last stopped.
    f32 want[3];
    const char *q = c;
    bool ok = true;
    for (int a = 0; a < 3 && ok; a += 1) {
      char *end = nullptr;
      want[a] = strtof(q, &end);
      // strtof leaves `end` at its input when it finds no number. That ends the loop, and the
      // later entries of `want` stay unset.
      ok = end != q;
      q = end;
    }
    // `ok` is tested first, so `want` is only read when all three numbers were set.
    ok = ok && std::isfinite(want[0]) && std::isfinite(want[1]) && std::isfinite(want[2]);
    auto p = fresh();
    preview_load_model3d(p.get(), dir.write("n.obj", std::string("v ") + c + "\n").c_str(), ".obj");
    // An assertion, so a wrong count ends the test before mesh_vertices[0] is read.
    ASSERT_EQ(p->file_vertices, ok ? 1u : 0u) << c;
    if (ok) {
      // Exact equality, not a tolerance: the faster path must round to the same float as strtof.
      for (int a = 0; a < 3; a += 1) EXPECT_EQ(p->mesh_vertices[0][a], want[a]) << c << " axis " << a;
    }
  }
}

// Bytes count toward the bound whatever they hold: a file of NUL bytes (a disk
// image named .obj, a sparse file) stops at 32 MiB like any other.
TEST(PreviewModel, NulBytesCountTowardTheBound) {
  TempDir dir;
  // Each file: its first bytes, then NUL bytes (or the repeated line) up to 40 MiB.
  struct NulCase { const char *name; const char *ext; std::string head; std::string line; };
  // The NULs form one endless line in the first and third file, and a line of their own before
  // each line break in the second. A length taken with strlen would be 0 for them, and the bound
  // would never be reached.
  const NulCase cases[] = {
    {"zeros.obj", ".obj", "", ""},
    {"zero-lines.obj", ".obj", "v 1 2 3\n", std::string("\0\n", 2)},
    {"ascii.stl", ".stl", "solid zeros\n", ""},
  };
  for (const NulCase &c : cases) {
    std::string path = dir.write(c.name, c.head);
    FILE *f = fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    if (c.line.empty()) {
      // Extending the file leaves a hole that reads as NUL bytes, so 40 MiB need not be written.
      ASSERT_EQ(ftruncate(fileno(f), 40ll << 20), 0);
    } else {
      std::string chunk;
      while (chunk.size() < (1u << 20)) chunk += c.line;
      for (int i = 0; i < 40; i += 1) fwrite(chunk.data(), 1, chunk.size(), f);
    }
    fclose(f);
    auto p = fresh();
    preview_load_model3d(p.get(), path.c_str(), c.ext);
    EXPECT_TRUE(has_row(*p, "Note:         Only the first 32 MiB were read; counts are lower bounds")) << c.name;
    // On an empty head, head[0] is the terminating NUL, so the comparison is valid and expects no
    // vertex.
    EXPECT_EQ(p->file_vertices, c.head[0] == 'v' ? 1u : 0u) << c.name;
    expect_rows_sound(*p);
  }
}

TEST(PreviewFolder, SortsBoundsAndSizes) {
  TempDir dir;
  for (int i = 0; i < 600; i += 1) {
    char name[32];
    snprintf(name, sizeof(name), "f%03d.txt", i);
    dir.write(name, "");
  }
  std::string sub = dir.path + "/Zdir";
  mkdir(sub.c_str(), 0755);
  auto p = fresh();
  preview_load_folder(p.get(), dir.path.c_str());
  // The folder has 601 entries: 512 are kept and 384 get a row. Which ones are kept is not
  // checked, since a directory is listed in no fixed order.
  EXPECT_EQ(p->info_a, 512u);
  EXPECT_EQ(p->line_count, 384u);
  expect_rows_sound(*p);

  TempDir small;
  small.write("b.txt", std::string(1000, 'x'));
  small.write("C.txt", "");
  mkdir((small.path + "/zz").c_str(), 0755);
  preview_load_folder(p.get(), small.path.c_str());
  ASSERT_EQ(p->line_count, 3u);
  // The folder comes first although its name sorts last. The files then ignore case: b.txt stands
  // before C.txt, where byte order would reverse them.
  EXPECT_EQ(row(*p, 0), "  \uE5FF  zz/");
  // The name is padded to 36 columns, 5 + 31, and the size is aligned to the right. 1000 is under
  // 1024, so it stays in bytes.
  EXPECT_EQ(row(*p, 1), "  \uF15C  b.txt" + std::string(31, ' ') + "     1000 B");
  EXPECT_EQ(row(*p, 2).substr(0, 12), "  \uF15C  C.txt");
  // In folder rows the kind of the first span holds a file icon value, not a SyntaxKind.
  EXPECT_EQ(syntax_span_kind(p->lines[0].spans[0]), (u32)FileIcon_Folder);
  preview_load_folder(p.get(), (small.path + "/none").c_str());
  EXPECT_EQ(row(*p, 0), "Cannot read this file");
}

}  // namespace
