// File kinds by extension, name and content; icons; the hand-off rules that
// keep clicks from running programs; strict path conversion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "ui/filetype.h"
#include "tests/ui/ui_temp_dir.h"

namespace {

// Runs tables of cases through the functions that sort files into kinds, choose their icons,
// decide what a click does with them and convert their paths to UTF-16. Kind tests write real
// files into a temporary folder, because some kinds depend on the bytes inside. The icon and
// hand-off tables pass only names and made-up paths, with the list of executable extensions given
// as an argument, so they do not depend on the machine's settings.
struct TempDir : UiTempDir {
  TempDir() : UiTempDir("velto_filetype") {}
};

TEST(FileKind, ClassifiesByExtensionNameAndContent) {
  TempDir dir;
  // Both strings end up 100 bytes long, 98 + 2 and 97 + 3, so the two cases sit on either side of
  // the limit on control bytes: 2 in 100 is still text, 3 in 100 is binary.
  std::string escapes2(98, 'a'), escapes3(97, 'a');
  escapes2 += "\x1b\x1b";
  escapes3 += "\x1b\x1b\x1b";
  struct KindCase { const char *name; const char *file; std::string bytes; bool create; FileKind want; };
  // Contents with NUL bytes carry an explicit length, since a plain literal would end at the first
  // NUL. A known extension wins over content, as a.cmake holding a NUL is still text, but .obj and
  // .webp are decided by their bytes. An .obj too short or missing falls back to a model. LICENSE
  // matches by exact case, so license is sniffed and its NULs make it binary.
  const KindCase cases[] = {
    {"COFF .obj is binary", "Model.OBJ", std::string("\x64\x86rest", 6), true, FileKind_Binary},
    {"x86 COFF .obj is binary", "a.obj", std::string("\x4c\x01", 2), true, FileKind_Binary},
    {"Wavefront .obj is a model", "Model.OBJ", "v 0 0 0\n", true, FileKind_Model3d},
    {"empty .obj is a model", "e.obj", "", true, FileKind_Model3d},
    {"one-byte .obj is a model", "o.obj", "d", true, FileKind_Model3d},
    {"missing .obj is a model", "missing.obj", "", false, FileKind_Model3d},
    {"markdown without case", "notes.MD", "x", true, FileKind_Markdown},
    {"svg is text", "page.svg", "<svg/>", true, FileKind_Text},
    {"webp is sniffed: text", "photo.webp", "plain", true, FileKind_Text},
    {"webp is sniffed: binary", "photo2.webp", std::string("RIFF\0\0", 6), true, FileKind_Binary},
    {"LICENSE is text by its name", "LICENSE", std::string("\0\0\0", 3), true, FileKind_Text},
    {"license is sniffed", "license", std::string("\0\0\0", 3), true, FileKind_Binary},
    {"a dot in a folder name is the extension", "my.dir/Makefile", std::string("\0", 1), true, FileKind_Text},
    {"empty file without extension", "empty", "", true, FileKind_Text},
    {"NUL byte makes it binary", "nul", std::string("ab\0cd", 5), true, FileKind_Binary},
    {"2 escapes in 100 bytes is text", "esc2", escapes2, true, FileKind_Text},
    {"3 escapes in 100 bytes is binary", "esc3", escapes3, true, FileKind_Binary},
    {"tabs and line ends only", "ws", "\t\r\n\t\n\f\b", true, FileKind_Text},
    {"missing without extension is binary", "nothing_here", "", false, FileKind_Binary},
    {"images", "a.JPEG", "", true, FileKind_Image},
    {"tga is an image", "a.tga", "", true, FileKind_Image},
    {"tables", "a.tsv", "", true, FileKind_Table},
    {"sqlite", "a.sqlite3", "", true, FileKind_Sqlite},
    {"binaries", "a.dll", "", true, FileKind_Binary},
    {"media", "a.m4a", "", true, FileKind_Media},
    {"models", "a.glb", "", true, FileKind_Model3d},
    {"text list", "a.cmake", std::string("\0", 1), true, FileKind_Text},
  };
  for (const KindCase &c : cases) {
    // With create false only the path is built, which leaves no file on the disk to read.
    std::string full = c.create ? dir.write(c.file, c.bytes) : dir.path + "/" + c.file;
    EXPECT_EQ(filetype_kind_from_path(full.c_str(), 0), c.want) << c.name;
  }
  EXPECT_EQ(filetype_kind_from_path(dir.path.c_str(), 1), FileKind_Folder);
  // An empty path gets the same answer as a missing file without an extension.
  EXPECT_EQ(filetype_kind_from_path("", 0), FileKind_Binary);
}

// The list takes the extension with its dot and ignores case. Empty and null are valid input and
// simply are not in it.
TEST(FileKind, TextExtensionList) {
  EXPECT_TRUE(filetype_is_text_ext(".C"));
  EXPECT_TRUE(filetype_is_text_ext(".cmake"));
  EXPECT_FALSE(filetype_is_text_ext(".webp"));
  EXPECT_FALSE(filetype_is_text_ext(""));
  EXPECT_FALSE(filetype_is_text_ext(nullptr));
}

TEST(FileIcon, NamesThenExtensions) {
  struct IconCase { const char *name; b32 folder; const char *icon; FileIconClass icon_class; };
  // Whole names are tried before extensions: Dockerfile has its own icon, but Dockerfile.dev
  // matches neither way and gets the plain document. Only the last extension counts, so
  // archive.tar.gz is looked up as .gz. Icons and kinds are separate tables: .tga is an image by
  // kind, yet has the document icon here.
  const IconCase cases[] = {
    {"src", 1, "\uE5FF", FileIcon_Folder},
    {"makefile", 0, "\uE61B", FileIcon_Build},
    {"archive.tar.gz", 0, "\uF410", FileIcon_Archive},
    {"Dockerfile.dev", 0, "\uF15C", FileIcon_Document},
    {"Dockerfile", 0, "\uF308", FileIcon_Source},
    {"README", 0, "\uF48A", FileIcon_Source},
    {"notes", 0, "\uF15C", FileIcon_Document},
    {"main.C", 0, "\uE61E", FileIcon_Source},
    {"x.SQL", 0, "\uE706", FileIcon_Database},
    {"clip.m4v", 0, "\uF1C8", FileIcon_Media},
    {"pic.tga", 0, "\uF15C", FileIcon_Document},
    {"app.exe", 0, "\uF471", FileIcon_Source},
    {".gitmodules", 0, "\uE702", FileIcon_Git},
  };
  for (const IconCase &c : cases) {
    // Reset for each case, so a class left over from the previous one cannot satisfy the check.
    FileIconClass got = 0;
    EXPECT_STREQ(filetype_icon_for_name(c.name, c.folder, &got), c.icon) << c.name;
    EXPECT_EQ(got, c.icon_class) << c.name;
  }
  // The class output is optional, and null is accepted when only the icon is wanted.
  EXPECT_STREQ(filetype_icon_for_name("x.rs", 0, nullptr), "\uE7A8");
}

TEST(FileHandOff, ClicksNeverRunPrograms) {
  // Neither .PS1 nor .LNK is in this list, yet both are expected to be selected below, so the rule
  // cannot rest on PATHEXT alone.
  String8 pathext = str8_cstring(".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
  struct HandOffCase { const char *path; FileKind kind; b32 external; FileHandOff want; };
  // The external flag turns a viewer file into an opened one, as with notes.txt, but never turns a
  // program into one: run.bat is selected with either value. In C:\p.exe\notes.txt the .exe
  // belongs to the folder and must not count.
  const HandOffCase cases[] = {
    {"C:\\p\\src", FileKind_Folder, 0, FileHandOff_Open},
    {"C:\\p\\a.exe", FileKind_Binary, 0, FileHandOff_Select},
    {"C:\\p\\a.bin", FileKind_Binary, 1, FileHandOff_Select},
    {"C:\\p\\run.bat", FileKind_Text, 0, FileHandOff_Select},
    {"C:\\p\\run.bat", FileKind_Text, 1, FileHandOff_Select},
    {"C:\\p\\tool.js", FileKind_Text, 1, FileHandOff_Select},
    {"C:\\p\\x.PS1", FileKind_Text, 1, FileHandOff_Select},
    {"C:\\p\\link.lnk", FileKind_Binary, 0, FileHandOff_Select},
    {"C:\\p\\song.mp3", FileKind_Media, 0, FileHandOff_Open},
    {"C:\\p\\a.db", FileKind_Sqlite, 0, FileHandOff_Open},
    {"C:\\p\\notes.txt", FileKind_Text, 0, FileHandOff_Viewer},
    {"C:\\p\\notes.txt", FileKind_Text, 1, FileHandOff_Open},
    {"C:\\p.exe\\notes.txt", FileKind_Text, 1, FileHandOff_Open},
    {"C:\\p\\pic.png", FileKind_Image, 0, FileHandOff_Viewer},
  };
  for (const HandOffCase &c : cases) {
    EXPECT_EQ(filetype_hand_off(c.path, c.kind, pathext, c.external), c.want) << c.path << " " << c.external;
  }
}

// The viewer's Open button: only listed kinds are opened; launchers, shell
// objects, scripts, installers, help files and anything unknown are shown in
// Explorer, whatever the classification made of their content.
TEST(FileHandOff, OpenButtonOpensOnlyListedKinds) {
  // .TXTX is listed to check that extensions are compared whole: x.txtx is selected, while
  // notes.TXT must still open although .TXT is the start of a listed entry.
  String8 pathext = str8_cstring(".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WSF;.MSC;.TXTX");
  struct OpenCase { const char *path; FileKind kind; FileHandOff want; };
  // The same path can give different answers by kind: report.pdf opens as text but is selected as
  // binary. The path can also overrule the kind, as song.wsf is selected even when called media.
  const OpenCase cases[] = {
    {"C:\\p\\notes.TXT", FileKind_Text, FileHandOff_Open},
    {"C:\\p\\report.pdf", FileKind_Binary, FileHandOff_Select},   // a binary is never opened
    {"C:\\p\\report.pdf", FileKind_Text, FileHandOff_Open},
    {"C:\\p\\clip.mkv", FileKind_Media, FileHandOff_Open},
    {"C:\\p\\src", FileKind_Folder, FileHandOff_Open},
    {"C:\\p\\main.cpp", FileKind_Text, FileHandOff_Open},
    {"C:\\p\\x.settingcontent-ms", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.appref-ms", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.application", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.scf", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.website", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.library-ms", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.search-ms", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.theme", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.diagcab", FileKind_Binary, FileHandOff_Select},
    {"C:\\p\\x.msp", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.pif", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.chm", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.py", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.html", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.svg", FileKind_Text, FileHandOff_Select},
    {"C:\\p\\x.txt.", FileKind_Text, FileHandOff_Select},          // the shell drops the trailing dot
    {"C:\\p\\x.txtx", FileKind_Text, FileHandOff_Select},
    {"C:\\p.txt\\Makefile", FileKind_Text, FileHandOff_Select},    // the dot is the folder's
    {"C:\\p\\song.wsf", FileKind_Media, FileHandOff_Select},       // a kind given by the caller changes nothing
    {"", FileKind_Text, FileHandOff_Select},
  };
  for (const OpenCase &c : cases) {
    // The last argument is 1 throughout, which asks for the file to leave the program, as the Open
    // button does.
    EXPECT_EQ(filetype_hand_off(c.path, c.kind, pathext, 1), c.want) << c.path;
  }
  // A listed kind that PATHEXT names is run by the shell: not opened.
  EXPECT_EQ(filetype_hand_off("C:\\p\\a.txt", FileKind_Text, str8_cstring(".TXT"), 1), FileHandOff_Select);
  // Files shown inside stay inside; a launcher the card picks goes to the viewer as text, never to the shell.
  EXPECT_EQ(filetype_hand_off("C:\\p\\x.settingcontent-ms", FileKind_Text, pathext, 0), FileHandOff_Viewer);
}

TEST(FilePath, StrictUtf16Conversion) {
  // Room for 8 units including the NUL, so 7 characters fit and 8 do not. The result counts units
  // without the NUL, and 0 stands for failure.
  u16 out[8];
  EXPECT_EQ(filetype_utf16_from_utf8("a\xC3\xA9", out, 8), 2u);
  EXPECT_EQ(out[1], 0xE9);
  // A character beyond U+FFFF takes 4 bytes in UTF-8 and becomes a surrogate pair, hence 2 units
  // for one character.
  EXPECT_EQ(filetype_utf16_from_utf8("\xF0\x9F\x98\x80", out, 8), 2u);
  EXPECT_EQ(filetype_utf16_from_utf8("a\xC3", out, 8), 0u);          // cut sequence
  EXPECT_EQ(filetype_utf16_from_utf8("\xC0\xAF", out, 8), 0u);       // overlong
  EXPECT_EQ(filetype_utf16_from_utf8("1234567", out, 8), 7u);
  EXPECT_EQ(filetype_utf16_from_utf8("12345678", out, 8), 0u);       // no room for the NUL
  // The byte FF never occurs in valid UTF-8, so the open must fail rather than try a path with a
  // replaced character.
  EXPECT_EQ(filetype_fopen_utf8("/tmp/\xFF", "rb"), nullptr);
  // With the /tmp/ prefix the path is 305 characters long. The expected result is a null file, not
  // a shortened path.
  std::string long_path(300, 'a');
  EXPECT_EQ(filetype_fopen_utf8(("/tmp/" + long_path).c_str(), "rb"), nullptr);
}

}  // namespace
