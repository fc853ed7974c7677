// The viewer never loses the user's file: text kinds save through a checked
// temporary file, read-only text (a failed load, a file cut at 1 MiB, bytes
// that are not UTF-8) is never written, a file changed on disk asks first, a
// failed save keeps the edits, and closing with edits asks before dropping them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>
#include "ui/viewer.h"
#include "ui/viewer_draw.h"
#include "tests/ui/ui_temp_dir.h"

namespace {

struct TempDir : UiTempDir {
  TempDir() : UiTempDir("velto_viewer") {}
};

std::string read_file(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

struct ViewerFixture : ::testing::Test {
  std::unique_ptr<ViewerState> v{new ViewerState()};
  TempDir dir;
  void SetUp() override { viewer_init(v.get()); }
  void TearDown() override {
    viewer_release(v.get());
    free(v->text);
  }
  void press(u32 key, u32 modifiers = 0) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Press;
    e.key = key;
    e.modifiers = modifiers;
    viewer_input(v.get(), &e, 1);
  }
  void type(u32 codepoint) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Text;
    e.character = codepoint;
    viewer_input(v.get(), &e, 1);
  }
};

TEST_F(ViewerFixture, TypedTextIsSavedWholeAndNoTemporaryFileStays) {
  std::string path = dir.write("notes.txt", "caf\n");
  ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
  EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_None);
  v->caret = v->anchor = 3;
  type(0xE9);
  EXPECT_EQ(v->modified, 1u);
  press(Key_S, WmModifier_Ctrl);
  EXPECT_EQ(read_file(path), "caf\xC3\xA9\n");
  EXPECT_EQ(v->modified, 0u);
  EXPECT_FLOAT_EQ(v->saved_flash, 2.5f);
  EXPECT_STREQ(v->message, "");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"notes.txt"});
  viewer_update(v.get(), 2.6f);
  EXPECT_EQ(v->saved_flash, 0.f);
}

// Every line break the editor adds is the file's own: CR LF in a CRLF file,
// LF in an LF file, the majority's in a mixed one (CR LF on a tie and in a
// file without breaks). A CR LF pair is never split by a deletion.
std::string pasted;
String8 paste_text(Arena *arena) { return str8_copy(arena, str8((const u8 *)pasted.data(), pasted.size())); }

TEST_F(ViewerFixture, AddedLineBreaksFollowTheFile) {
  enum Action { EnterAtEnd, PasteAtEnd, BackspaceAtStart, CtrlBackspaceAtStart, DeleteAtEnd };
  struct BreakCase { const char *name, *bytes; u32 line; Action action; const char *want; };
  const BreakCase cases[] = {
    {"CRLF, first line", "a\r\nb\r\nc", 0, EnterAtEnd, "a\r\nx\r\nb\r\nc"},
    {"CRLF, middle line", "a\r\nb\r\nc", 1, EnterAtEnd, "a\r\nb\r\nx\r\nc"},
    {"CRLF, last line without a break", "a\r\nb\r\nc", 2, EnterAtEnd, "a\r\nb\r\nc\r\nx"},
    {"CRLF, paste of LF, CRLF and CR breaks", "a\r\nb\r\nc", 0, PasteAtEnd, "a1\r\n2\r\n3\r\n4\r\nb\r\nc"},
    {"CRLF, Backspace joins two lines", "a\r\nb\r\nc", 1, BackspaceAtStart, "ab\r\nc"},
    {"CRLF, Ctrl+Backspace joins two lines", "a\r\nb\r\nc", 1, CtrlBackspaceAtStart, "ab\r\nc"},
    {"CRLF, Delete joins two lines", "a\r\nb\r\nc", 0, DeleteAtEnd, "ab\r\nc"},
    {"LF, first line", "a\nb\nc", 0, EnterAtEnd, "a\nx\nb\nc"},
    {"LF, middle line", "a\nb\nc", 1, EnterAtEnd, "a\nb\nx\nc"},
    {"LF, last line without a break", "a\nb\nc", 2, EnterAtEnd, "a\nb\nc\nx"},
    {"LF, paste of LF, CRLF and CR breaks", "a\nb\nc", 0, PasteAtEnd, "a1\n2\n3\n4\nb\nc"},
    {"LF, Backspace joins two lines", "a\nb\nc", 1, BackspaceAtStart, "ab\nc"},
    {"mostly CRLF, on an LF line", "a\r\nb\r\nc\nd", 2, EnterAtEnd, "a\r\nb\r\nc\r\nx\nd"},
    {"mostly CRLF, last line", "a\r\nb\r\nc\nd", 3, EnterAtEnd, "a\r\nb\r\nc\nd\r\nx"},
    {"mostly LF, on a CRLF line", "a\nb\nc\r\nd", 2, EnterAtEnd, "a\nb\nc\nx\r\nd"},
    {"mostly LF, paste", "a\nb\nc\r\nd", 3, PasteAtEnd, "a\nb\nc\r\nd1\n2\n3\n4"},
    {"a tie", "a\r\nb\nc", 0, EnterAtEnd, "a\r\nx\r\nb\nc"},
    {"one line without a break", "abc", 0, EnterAtEnd, "abc\r\nx"},
    {"an empty file", "", 0, EnterAtEnd, "\r\nx"},
    {"an empty file, paste", "", 0, PasteAtEnd, "1\r\n2\r\n3\r\n4"},
  };
  pasted = "1\n2\r\n3\r4";
  textedit_set_clipboard(TextFieldClipboard{0, paste_text});
  for (const BreakCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("breaks.txt", c.bytes);
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
    press(Key_Home, WmModifier_Ctrl);
    for (u32 i = 0; i < c.line; i += 1) press(Key_Down);
    switch (c.action) {
      case EnterAtEnd: press(Key_End), press(Key_Enter), type('x'); break;
      case PasteAtEnd: press(Key_End), press(Key_V, WmModifier_Ctrl); break;
      case BackspaceAtStart: press(Key_Home), press(Key_Backspace); break;
      case CtrlBackspaceAtStart: press(Key_Home), press(Key_Backspace, WmModifier_Ctrl); break;
      case DeleteAtEnd: press(Key_End), press(Key_Delete); break;
    }
    press(Key_S, WmModifier_Ctrl);
    EXPECT_EQ(read_file(path), c.want);
    viewer_close(v.get());
  }
  textedit_set_clipboard(TextFieldClipboard{});
}

TEST_F(ViewerFixture, ReadOnlyTextIsNeverWritten) {
  std::string big(2u << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  std::string utf16("\xFF\xFEh\0i\0\n\0", 8);
  struct ReadOnlyCase { const char *name; std::string path; ViewerReadOnly want; };
  const ReadOnlyCase cases[] = {
    {"a 2 MiB file is cut", dir.write("big.log", big), ViewerReadOnly_Cut},
    {"UTF-16 text", dir.write("utf16.txt", utf16), ViewerReadOnly_OtherEncoding},
    {"a stray continuation byte", dir.write("bad.txt", "ok \x80 no"), ViewerReadOnly_NotText},
    {"a NUL byte", dir.write("nul.txt", std::string("a\0b", 3)), ViewerReadOnly_NotText},
    {"a file marked read-only", dir.write("marked.txt", "keep\n"), ViewerReadOnly_FileReadOnly},
    {"a missing file", dir.path + "/gone.txt", ViewerReadOnly_LoadFailed},
  };
  ASSERT_EQ(chmod(cases[array_count(cases) - 2].path.c_str(), 0444), 0);
  for (const ReadOnlyCase &c : cases) {
    std::string before = read_file(c.path);
    ASSERT_TRUE(viewer_open(v.get(), c.path.c_str(), FileKind_Text)) << c.name;
    EXPECT_EQ(v->read_only, (u32)c.want) << c.name;
    v->caret = v->anchor = 0;
    type('Z');
    press(Key_Delete);
    EXPECT_EQ(v->modified, 0u) << c.name;
    EXPECT_FALSE(viewer_save(v.get())) << c.name;
    EXPECT_EQ(std::string(v->message).rfind("Could not save: ", 0), 0u) << c.name;
    EXPECT_EQ(read_file(c.path), before) << c.name << ": the file stays byte for byte";
    viewer_close(v.get());
  }
  EXPECT_EQ(v->length, 0u) << "the missing file opened empty";
}

// A UTF-8 byte-order mark (as Visual Studio and Notepad write it) is the
// file's, not text: the caret never reaches it, typing at the start goes after
// it, Delete there takes the first character, and a save writes it back with
// the rest of the file as it was. A file without one never gains one.
TEST_F(ViewerFixture, AUtf8ByteOrderMarkIsKeptAndNeverEdited) {
  enum Action { None, TypeAtStart, DeleteAtStart, BackspaceAtStart, ReplaceAll, EnterAtEnd };
  const std::string bom = "\xEF\xBB\xBF";
  struct MarkCase { const char *name; std::string bytes; Action action; std::string want; const char *encoding; };
  const MarkCase cases[] = {
    {"mark, CRLF, unedited", bom + "ab\r\ncd\r\n", None, bom + "ab\r\ncd\r\n", "UTF-8 with BOM"},
    {"mark, CRLF, typed at the start", bom + "ab\r\ncd\r\n", TypeAtStart, bom + "Xab\r\ncd\r\n", "UTF-8 with BOM"},
    {"mark, CRLF, Delete at the start", bom + "ab\r\ncd\r\n", DeleteAtStart, bom + "b\r\ncd\r\n", "UTF-8 with BOM"},
    {"mark, CRLF, Backspace at the start", bom + "ab\r\ncd\r\n", BackspaceAtStart, bom + "ab\r\ncd\r\n", "UTF-8 with BOM"},
    {"mark, CRLF, a line added at the end", bom + "ab\r\ncd\r\n", EnterAtEnd, bom + "ab\r\ncd\r\n\r\nX", "UTF-8 with BOM"},
    {"mark, LF, typed at the start", bom + "ab\ncd\n", TypeAtStart, bom + "Xab\ncd\n", "UTF-8 with BOM"},
    {"mark, LF, Delete at the start", bom + "ab\ncd\n", DeleteAtStart, bom + "b\ncd\n", "UTF-8 with BOM"},
    {"mark, LF, everything selected and replaced", bom + "ab\ncd\n", ReplaceAll, bom + "X", "UTF-8 with BOM"},
    {"mark, Delete takes a whole first character", bom + "\xC3\xA9t\xC3\xA9\r\n", DeleteAtStart, bom + "t\xC3\xA9\r\n", "UTF-8 with BOM"},
    {"mark only, typed", bom, TypeAtStart, bom + "X", "UTF-8 with BOM"},
    {"mark only, Delete", bom, DeleteAtStart, bom, "UTF-8 with BOM"},
    {"a second mark is text", bom + bom + "a", TypeAtStart, bom + "X" + bom + "a", "UTF-8 with BOM"},
    {"no mark, CRLF, typed at the start", "ab\r\ncd\r\n", TypeAtStart, "Xab\r\ncd\r\n", "UTF-8"},
    {"no mark, Delete at the start", "ab\r\ncd\r\n", DeleteAtStart, "b\r\ncd\r\n", "UTF-8"},
    {"no mark, empty, typed", "", TypeAtStart, "X", "UTF-8"},
  };
  for (const MarkCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("marked.txt", c.bytes);
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
    press(Key_End, WmModifier_Ctrl);
    press(Key_Home, WmModifier_Ctrl);
    EXPECT_EQ(v->caret, 0u);
    EXPECT_EQ(std::string((const char *)v->text, v->length), c.bytes.rfind(bom, 0) == 0 ? c.bytes.substr(3) : c.bytes)
        << "the file's mark is not in the text";
    EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_None);
    char buffer[256];
    String8 status = viewer_status_text(v.get(), buffer, sizeof(buffer));
    std::string shown((const char *)status.str, status.size);
    std::string head = std::string(c.encoding) + "  \xC2\xB7  Line 1, Col 1  \xC2\xB7  " + std::to_string(c.bytes.size()) + " bytes";
    EXPECT_EQ(shown.rfind(head, 0), 0u) << shown;
    switch (c.action) {
      case None: break;
      case TypeAtStart: type('X'); break;
      case DeleteAtStart: press(Key_Delete); break;
      case BackspaceAtStart: press(Key_Backspace); break;
      case ReplaceAll: press(Key_A, WmModifier_Ctrl), type('X'); break;
      case EnterAtEnd: press(Key_End, WmModifier_Ctrl), press(Key_Enter), type('X'); break;
    }
    press(Key_S, WmModifier_Ctrl);
    EXPECT_EQ(v->modified, 0u);
    EXPECT_EQ(read_file(path), c.want);
    viewer_close(v.get());
  }
}

// UTF-16 and UTF-32 text shows its characters as the card reads them (marked
// or not, either byte order; the mark and NULs dropped, a lone surrogate as
// U+FFFD), read-only and never written back; the status names the encoding, its
// byte-order mark and the file's size. A UTF-16 table is shown as text, not read
// as UTF-8 into a table.
TEST_F(ViewerFixture, Utf16AndUtf32TextShowsItsCharactersReadOnly) {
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
  const std::string shown = "first line\r\nsecond \xE4\xB8\xAD\xE6\x96\x87 line\r\n";
  struct Case { const char *name, *file; std::string bytes; FileKind kind; std::string text; const char *status; bool marked; };
  const Case cases[] = {
    {"UTF-16 LE with its mark", "le.txt", utf16(u"\uFEFFfirst line\r\nsecond \u4E2D\u6587 line\r\n", false), FileKind_Text, shown, "UTF-16", true},
    {"UTF-16 BE with its mark", "be.txt", utf16(u"\uFEFFfirst line\r\nsecond \u4E2D\u6587 line\r\n", true), FileKind_Text, shown, "UTF-16", true},
    {"UTF-16 LE without a mark", "bare.ps1", utf16(u"first line\r\nsecond \u4E2D\u6587 line\r\n", false), FileKind_Text, shown, "UTF-16", false},
    {"UTF-32 LE with its mark", "wide.txt", utf32le(U"\uFEFFfirst line\r\nsecond \u4E2D\u6587 line\r\n"), FileKind_Text, shown, "UTF-32", true},
    {"a surrogate pair, a lone surrogate and a NUL", "odd.txt", utf16(std::u16string(u"\uFEFFsmile \U0001F600 lone \xD800 x\0!", 20), false),
     FileKind_Text, "smile \xF0\x9F\x98\x80 lone \xEF\xBF\xBD x!", "UTF-16", true},
    {"a UTF-16 table", "t.csv", utf16(u"\uFEFFa,b\r\n1,2\r\n", false), FileKind_Table, "a,b\r\n1,2\r\n", "UTF-16", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write(c.file, c.bytes);
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), c.kind));
    EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_OtherEncoding);
    EXPECT_EQ(v->table_view, 0u);
    EXPECT_EQ(std::string((const char *)v->text, v->length), c.text);
    String8 banner = viewer_read_only_text(v.get());
    EXPECT_EQ(std::string((const char *)banner.str, banner.size), std::string("Read-only: this file is ") + c.status + " text, shown but not edited");
    char buffer[256];
    String8 status = viewer_status_text(v.get(), buffer, sizeof(buffer));
    EXPECT_EQ(std::string((const char *)status.str, status.size)
                  .rfind(std::string(c.status) + (c.marked ? " with BOM" : "") + "  \xC2\xB7  Line 1, Col 1", 0), 0u);
    EXPECT_NE(std::string((const char *)status.str, status.size).find(std::to_string(c.bytes.size()) + " bytes"), std::string::npos);
    v->caret = v->anchor = 2;
    type('Z');
    press(Key_Delete);
    press(Key_Backspace);
    press(Key_Enter);
    press(Key_X, WmModifier_Ctrl);
    press(Key_S, WmModifier_Ctrl);
    EXPECT_EQ(v->modified, 0u);
    EXPECT_EQ(std::string((const char *)v->text, v->length), c.text);
    EXPECT_EQ(read_file(path), c.bytes) << "the file stays byte for byte";
    viewer_close(v.get());
  }
  // A UTF-8 file after them is UTF-8 again, and editable.
  std::string plain = dir.write("plain.txt", "ok\n");
  ASSERT_TRUE(viewer_open(v.get(), plain.c_str(), FileKind_Text));
  EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_None);
  char buffer[256];
  String8 status = viewer_status_text(v.get(), buffer, sizeof(buffer));
  EXPECT_EQ(std::string((const char *)status.str, status.size).rfind("UTF-8  \xC2\xB7", 0), 0u);
}

// A .csv or .tsv shows its aligned table, read-only: no key, paste, click or
// save writes from it. Ctrl+E or the Edit button turns it into editable text.
TEST_F(ViewerFixture, TablesShowReadOnlyUntilEditedAsText) {
  struct TableCase { const char *name, *bytes; u32 columns; const char *cell; };
  const TableCase cases[] = {
    {"people.csv", "name,age\nAda,36\n\"Lovelace, A\",7\n", 2, "Lovelace, A"},
    {"people.tsv", "name\tage\nAda\t36\n", 2, "Ada"},
    {"wide.CSV", "a,b,c\n1,2,3\n", 3, "3"},
  };
  for (const TableCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write(c.name, c.bytes);
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Table));
    ASSERT_EQ(v->table_view, 1u);
    ASSERT_NE(v->table, nullptr);
    EXPECT_EQ(v->table->info_b, c.columns);
    // The columns line up: the header and the first row (under the rule) put their first separator at one place.
    std::string head(v->table->lines[0].text, v->table->lines[0].length), next(v->table->lines[2].text, v->table->lines[2].length);
    EXPECT_EQ(head.find("\xC2\xB7"), next.find("\xC2\xB7"));
    std::string all;
    for (u32 i = 0; i < v->table->line_count; i += 1) all += std::string(v->table->lines[i].text, v->table->lines[i].length);
    EXPECT_NE(all.find(c.cell), std::string::npos);
    v->caret = v->anchor = 0;
    type('Z');
    press(Key_Delete);
    press(Key_Backspace);
    press(Key_V, WmModifier_Ctrl);
    press(Key_X, WmModifier_Ctrl);
    press(Key_S, WmModifier_Ctrl);
    EXPECT_FALSE(viewer_save(v.get()));
    EXPECT_EQ(v->modified, 0u);
    EXPECT_EQ(read_file(path), c.bytes) << "nothing is written from the table";
    press(Key_E, WmModifier_Ctrl);
    EXPECT_EQ(v->table_view, 0u);
    type('Z');
    EXPECT_EQ(v->modified, 1u);
    press(Key_S, WmModifier_Ctrl);
    EXPECT_EQ(read_file(path), std::string("Z") + c.bytes);
    viewer_close(v.get());
  }
  std::string text = dir.write("notes.txt", "a,b\n");
  ASSERT_TRUE(viewer_open(v.get(), text.c_str(), FileKind_Text));
  EXPECT_EQ(v->table_view, 0u) << "only tables open as a table";
}

std::string copied;
void copy_text(String8 text) { copied.assign((const char *)text.str, text.size); }

// Ctrl+S alone saves. Ctrl+Shift+S and Ctrl+Alt+S are other commands' chords,
// and Ctrl+Alt is AltGr on many layouts (AltGr+S, +A, +X, +V, +E type letters):
// none of them writes the file, touches the edit or leaves the table view.
TEST_F(ViewerFixture, OnlyCtrlSSavesAndAltGrChordsRunNoCommand) {
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  struct ChordCase { u32 key, modifiers; bool writes; };
  const ChordCase cases[] = {
    {Key_S, ctrl, true},
    {Key_S, ctrl | shift, false},
    {Key_S, ctrl | alt, false},
    {Key_S, ctrl | shift | alt, false},
    {Key_A, ctrl | alt, false},
    {Key_X, ctrl | alt, false},
    {Key_V, ctrl | alt, false},
    {Key_C, ctrl | alt, false},
  };
  pasted = "PASTE";
  textedit_set_clipboard(TextFieldClipboard{copy_text, paste_text});
  for (const ChordCase &c : cases) {
    copied.clear();
    SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
    std::string path = dir.write("chord.txt", "abc\n");
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
    v->anchor = 0, v->caret = 2;
    type('Z');
    v->anchor = v->caret = 0;
    press(Key_Right, shift);
    press(c.key, c.modifiers);
    EXPECT_EQ(read_file(path), c.writes ? "Zc\n" : "abc\n");
    EXPECT_EQ(v->modified, c.writes ? 0u : 1u);
    if (!c.writes) {
      EXPECT_EQ(std::string((const char *)v->text, v->length), "Zc\n") << "the edit stays as typed";
      EXPECT_EQ(v->anchor, 0u);
      EXPECT_EQ(v->caret, 1u);
      EXPECT_EQ(copied, "") << "nothing reaches the clipboard";
    }
    viewer_close(v.get());
  }
  textedit_set_clipboard(TextFieldClipboard{});
  // A table leaves its read-only view on Ctrl+E only.
  std::string table = dir.write("people.csv", "a,b\n1,2\n");
  for (u32 modifiers : {ctrl | shift, ctrl | alt}) {
    ASSERT_TRUE(viewer_open(v.get(), table.c_str(), FileKind_Table));
    press(Key_E, modifiers);
    EXPECT_EQ(v->table_view, 1u) << modifiers;
    press(Key_E, ctrl);
    EXPECT_EQ(v->table_view, 0u) << modifiers;
    viewer_close(v.get());
  }
}

TEST_F(ViewerFixture, AFailedSaveKeepsTheEditsAndTheFile) {
  std::string path = dir.write("locked.txt", "original\n");
  ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
  v->caret = v->anchor = 0;
  type('!');
  // Marked read-only after it was opened: the save is refused with the cause.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  press(Key_S, WmModifier_Ctrl);
  EXPECT_EQ(read_file(path), "original\n");
  EXPECT_EQ(v->modified, 1u);
  EXPECT_EQ(v->saved_flash, 0.f);
  EXPECT_EQ(std::string(v->message).rfind("Could not save: access denied", 0), 0u) << v->message;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"locked.txt"});
  // Typing on clears the message; the edits are still there.
  type('?');
  EXPECT_STREQ(v->message, "");
  EXPECT_EQ(std::string((const char *)v->text, v->length), "!?original\n");
}

TEST_F(ViewerFixture, AFileChangedOnDiskAsksBeforeOverwriting) {
  std::string path = dir.write("shared.txt", "one\n");
  ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text));
  v->caret = v->anchor = 0;
  type('>');
  dir.write("shared.txt", "someone else wrote this\n");
  press(Key_S, WmModifier_Ctrl);
  EXPECT_EQ(v->prompt, (u32)ViewerPrompt_ChangedOnDisk);
  EXPECT_EQ(read_file(path), "someone else wrote this\n");
  EXPECT_EQ(v->modified, 1u);
  press(Key_S, WmModifier_Ctrl);
  EXPECT_EQ(read_file(path), ">one\n");
  EXPECT_EQ(v->prompt, (u32)ViewerPrompt_None);
  EXPECT_EQ(v->modified, 0u);
  // After our own save the next one does not ask.
  v->caret = v->anchor = 0;
  type('<');
  press(Key_S, WmModifier_Ctrl);
  EXPECT_EQ(read_file(path), "<>one\n");
}

TEST_F(ViewerFixture, ClosingWithEditsAsksAndASecondEscDiscards) {
  std::string path = dir.write("draft.md", "draft\n");
  std::string other = dir.write("other.txt", "other\n");
  ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Markdown));
  type('x');
  press(Key_Esc);
  EXPECT_EQ(v->open, 1u);
  EXPECT_EQ(v->prompt, (u32)ViewerPrompt_Unsaved);
  // Opening another file asks the same and keeps the edits.
  EXPECT_FALSE(viewer_open(v.get(), other.c_str(), FileKind_Text));
  EXPECT_STREQ(v->path, path.c_str());
  EXPECT_EQ(std::string((const char *)v->text, v->length), "xdraft\n");
  // The close button and a click outside ask too.
  WindowEvent e = {};
  e.kind = WindowEventKind_Press;
  e.key = Key_LeftMouseButton;
  v->panel = RectF32{100, 100, 500, 400};
  e.position = Vec2F32{20, 20};
  viewer_input(v.get(), &e, 1);
  EXPECT_EQ(v->open, 1u);
  press(Key_Esc);
  EXPECT_EQ(v->open, 0u);
  EXPECT_EQ(read_file(path), "draft\n") << "discarding writes nothing";
  // Closed: the next file opens.
  EXPECT_TRUE(viewer_open(v.get(), other.c_str(), FileKind_Text));
  press(Key_Esc);
  EXPECT_EQ(v->open, 0u) << "unmodified text closes at once";
}

TEST_F(ViewerFixture, SomeKindsGoElsewhere) {
  struct KindCase { const char *name; FileKind kind; };
  const KindCase cases[] = {
    {"a folder", FileKind_Folder}, {"an executable", FileKind_Binary}, {"a database", FileKind_Sqlite}, {"a song", FileKind_Media},
  };
  std::string path = dir.write("thing.bin", "MZ");
  for (const KindCase &c : cases) {
    EXPECT_FALSE(viewer_open(v.get(), path.c_str(), c.kind)) << c.name;
    EXPECT_EQ(v->open, 0u) << c.name;
  }
  // Images and models are shown but never saved.
  std::string model = dir.write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(viewer_open(v.get(), model.c_str(), FileKind_Model3d));
  EXPECT_EQ(v->mesh_vertex_count, 3u);
  EXPECT_EQ(v->mesh_edge_count, 3u);
  EXPECT_FALSE(viewer_save(v.get()));
  EXPECT_EQ(read_file(model), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

TEST_F(ViewerFixture, AFileWithoutAModelIsNotSpunAsAnEmptyScene) {
  std::string nul = dir.write("zeros.obj", std::string(1 << 16, '\0'));
  ASSERT_TRUE(viewer_open(v.get(), nul.c_str(), FileKind_Model3d));
  EXPECT_EQ(v->mesh_vertex_count, 0u);
  EXPECT_EQ(v->auto_spin, 0u) << "an empty scene spinning costs frames and says nothing";
  v->opacity.position = v->opacity.target;
  v->appear_zoom.position = v->appear_zoom.target;
  EXPECT_FALSE(viewer_is_animating(v.get()));
}

// Whatever the frames' length, the opening comes to rest: once the viewer stops asking for
// frames, its springs are at their targets (nothing would step them again).
TEST_F(ViewerFixture, TheOpeningComesToRestWhateverTheFrameLength) {
  std::string path = dir.write("rest.txt", "text\r\n");
  const f32 frame_lengths[] = {1 / 144.0f, 1 / 60.0f, 0.033f, 0.1f, 0.37f, 1.0f};
  for (f32 dt : frame_lengths) {
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), FileKind_Text)) << dt;
    u32 frames = 0;
    while (viewer_is_animating(v.get()) && frames < 10000) {
      viewer_update(v.get(), dt);
      frames += 1;
    }
    EXPECT_TRUE(spring_is_settled(&v->opacity, 0.002f)) << dt << ": opacity " << v->opacity.position;
    EXPECT_TRUE(spring_is_settled(&v->appear_zoom, 0.002f)) << dt << ": zoom " << v->appear_zoom.position;
  }
}

}  // namespace
