// Family naming and scoring, merging files into families, the cache file format and
// italic companions.
#include <gtest/gtest.h>
#include "font/font_discovery.h"
#include <stdlib.h>
#include <string>
#include <unistd.h>

// Checks the steps that turn font file names into a ranked table of families and keep that table
// between starts. Names become families and get scores, files are merged into a working table, and
// finishing filters and orders it; the cache tests then save such a table and load it back, intact
// or altered. The order of the added files matters, because it decides which face takes a slot.
// Strings live in the fixture's arena, and tests that need real files make a temporary folder and
// delete it at the end.
static std::string s(String8 v) { return std::string((const char *)v.str, v.size); }

// The test framework builds a new fixture for each test, so strings made in the arena stay valid
// through the whole test, TearDown included, and are released together by the destructor.
struct DiscoveryFixture : ::testing::Test {
  Arena *arena = arena_alloc();
  ~DiscoveryFixture() override { arena_destroy(arena); }
};

TEST_F(DiscoveryFixture, FamilyNamesFromFileNames) {
  struct Case {
    const char *file, *family;
  };
  // The input keeps its extension, and the expected family has lost it. A known whole stem is
  // renamed, as cascadia is, but cascadiab is not and passes through unchanged. A removed style
  // suffix does not lead to the renaming either: LiberationMono becomes Liberation Mono, while
  // LiberationMono-Regular stays LiberationMono.
  const Case cases[] = {
    {"CascadiaCode-Bold.ttf", "CascadiaCode"},
    {"cascadia.ttf", "Cascadia Code"},
    {"cascadiab.ttf", "cascadiab"},
    {"consola.ttf", "Consolas"},
    {"MapleMono-NF-SemiBold.ttf", "Maple Mono"},
    {"LiberationMono.ttf", "Liberation Mono"},
    {"LiberationMono-Regular.ttf", "LiberationMono"},
    {"JetBrainsMono-Regular.ttf", "JetBrainsMono"},
    {"Hack Bold.ttf", "Hack"},
    {"Fira-Bold-Bold.ttf", "Fira-Bold-Bold"},   // only the first "-Bold" is looked at
    {"Foo-Bold-Mono.ttf", "Foo-Bold-Mono"},   // "-Bold" does not end the stem
    {"Iosevka[1].ttf", "Iosevka"},
    {"DejaVuSansMono_0.ttf", "DejaVu Sans Mono"},
    {"noext", "noext"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(s(font_family_from_stem(arena, str8_cstring(c.file))), c.family) << c.file;
  }
}

TEST(FontScore, PreferenceTable) {
  struct Case {
    const char *name;
    s32 score;
  };
  // A score of -1000 means excluded, and exclusion outranks a match that would earn points: Hack
  // Nerd Font Mono gets 650, but Symbols Nerd Font gets -1000. Spaces do not matter for names such
  // as JetBrainsMono and FiraCode.
  const Case cases[] = {
    {"Noto Color Emoji", -1000}, {"Segoe UI Symbol", -1000}, {"Comic Mono", -1000}, {"Maple Mono", 1200},
    {"CaskaydiaCove NF", 1000},  {"Cascadia Code", 950},     {"JetBrainsMono", 900}, {"LiberationMono", 880},
    {"Source Code Pro", 860},    {"DejaVu Sans Mono", 840},  {"FiraCode", 800},      {"Consolas", 750},
    {"Hack Nerd Font Mono", 650}, {"Iosevka Term", 450},     {"Ubuntu Mono", 350},   {"FreeMono", 50},
    {"Courier New", 10},         {"Victor Code", 300},       {"Symbols Nerd Font", -1000},
  };
  for (const Case &c : cases) EXPECT_EQ(font_family_score(str8_cstring(c.name)), c.score) << c.name;
}

// The working array and its count go to font_add_file together, and the count must start at 0. The
// pointer from find refers into the array, so files added later can still change what it shows.
struct FamilyTable {
  FontFamily working[FONT_SCAN_TABLE_CAP] = {};
  u32 count = 0;
  const FontFamily *find(const char *name) const {
    for (u32 i = 0; i < count; i += 1) {
      if (s(working[i].name) == name) return &working[i];
    }
    return nullptr;
  }
};

TEST_F(DiscoveryFixture, MergingFilesIntoFamilies) {
  FamilyTable t;
  const char *files[] = {
    "JetBrainsMono-Bold.ttf",     "JetBrainsMono-Medium.ttf", "JetBrainsMono-Italic.ttf", "JetBrainsMono-Light.ttf",
    "JetBrainsMono-ExtraBold.ttf", "JetBrainsMono-Thin.ttf",  "JetBrainsMono.ttf",  "JetBrainsMono-SemiBold.ttf",
    "JetBrainsMono-Regular.ttf",  "MapleMono-NF-Regular.ttf", "MapleMono-NF-SemiBold.ttf", "MapleMono-NF.ttf",
    "MapleMono-NF-Bold.ttf",      "OnlyBold-Bold.ttf",        "NotoColorEmoji.ttf",
  };
  // The array order stands in for the order in which a folder lists its files, and the
  // expectations below depend on it. The backslash in the folder comes out as a forward slash in
  // the stored paths.
  for (const char *f : files) font_add_file(arena, str8_lit("C:\\Fonts"), str8_cstring(f), t.working, &t.count);
  const FontFamily *jb = t.find("JetBrainsMono");
  ASSERT_NE(jb, nullptr);
  EXPECT_EQ(s(jb->regular_path), "C:/Fonts/JetBrainsMono-Regular.ttf");   // replaces JetBrainsMono.ttf
  EXPECT_EQ(s(jb->bold_path), "C:/Fonts/JetBrainsMono-Bold.ttf");         // SemiBold came too late
  const FontFamily *maple = t.find("Maple Mono");
  ASSERT_NE(maple, nullptr);
  // In this family SemiBold takes the regular slot: it displaces the Regular added before it, and
  // the plain MapleMono-NF.ttf added after it does not win the slot back.
  EXPECT_EQ(s(maple->regular_path), "C:/Fonts/MapleMono-NF-SemiBold.ttf");
  EXPECT_EQ(s(maple->bold_path), "C:/Fonts/MapleMono-NF-Bold.ttf");
  const FontFamily *only_bold = t.find("OnlyBold");
  ASSERT_NE(only_bold, nullptr);
  // A family known only by its bold file stays in the working table with an empty regular path; it
  // is dropped later, when the families are finished.
  EXPECT_EQ(only_bold->regular_path.size, 0u);
  EXPECT_EQ(t.find("NotoColorEmoji"), nullptr);

  FontFamily out[FONT_FAMILY_TABLE_CAP];
  // Of the three working families two have a regular face, and they come out by falling score:
  // Maple Mono with 1200, then JetBrainsMono with 900.
  u32 n = font_finish_families(t.working, t.count, out);
  ASSERT_EQ(n, 2u);   // the bold-only family is not offered
  EXPECT_EQ(s(out[0].name), "Maple Mono");
  EXPECT_EQ(s(out[1].name), "JetBrainsMono");
}

TEST_F(DiscoveryFixture, SemiBoldIsBoldWhenNoBoldCameFirst) {
  FamilyTable t;
  font_add_file(arena, str8_lit("F"), str8_lit("JetBrainsMono-SemiBold.ttf"), t.working, &t.count);
  font_add_file(arena, str8_lit("F"), str8_lit("JetBrainsMono-Bold.ttf"), t.working, &t.count);
  // The first file to claim the bold slot keeps it, so a true Bold that arrives second does not
  // replace SemiBold. The merging test above shows the opposite order.
  EXPECT_EQ(s(t.find("JetBrainsMono")->bold_path), "F/JetBrainsMono-SemiBold.ttf");
}

TEST_F(DiscoveryFixture, ExchangeSortOrderAndFixedEntries) {
  FontFamily working[4] = {
    {str8_lit("Courier New"), str8_lit("a"), {}},
    {str8_lit("Ubuntu Mono"), str8_lit("b"), {}},
    {str8_lit("Menlo Mono"), str8_lit("c"), {}},
    {str8_lit("Hack"), str8_lit("d"), {}},
  };
  FontFamily out[FONT_FAMILY_TABLE_CAP];
  // Comparing each slot with all later ones and swapping on a higher score gives: Courier, Ubuntu,
  // Menlo, Hack; then Ubuntu, Courier, Menlo, Hack; then Hack, Courier, Menlo, Ubuntu; then Hack,
  // Menlo, Courier, Ubuntu; and last Hack, Menlo, Ubuntu, Courier. Moving Ubuntu to the end is
  // what puts Menlo ahead of it. A stable sort would fail here.
  ASSERT_EQ(font_finish_families(working, 4, out), 4u);
  EXPECT_EQ(s(out[0].name), "Hack");
  EXPECT_EQ(s(out[1].name), "Menlo Mono");    // the exchange sort swaps equal scores' order here
  EXPECT_EQ(s(out[2].name), "Ubuntu Mono");
  EXPECT_EQ(s(out[3].name), "Courier New");
  // With a count of 0 the filled working array is ignored and two fixed entries are returned, so
  // the output array must have room for two even when nothing was found.
  ASSERT_EQ(font_finish_families(working, 0, out), 2u);
  EXPECT_EQ(s(out[0].name), "Cascadia Code");
  EXPECT_EQ(s(out[0].bold_path), "C:/Windows/Fonts/cascadiab.ttf");
  EXPECT_EQ(s(out[1].regular_path), "C:/Windows/Fonts/consola.ttf");
}

// The first bytes of a TrueType file: enough for the check that a file is a font.
static const std::string font_head("\0\1\0\0\0\x0c\0\x80\0\x03\0\x40", 12);

// The contents are passed with their size because the font header holds zero bytes. A failed
// ASSERT leaves only this helper: the test is marked as failed but runs on.
static void put_file(const std::string &path, const std::string &bytes) {
  ASSERT_TRUE(os_file_write_all(str8_cstring(path.c_str()), str8((const u8 *)bytes.data(), bytes.size())));
}

// The table names three files that really exist and begin like fonts, because loading a cache
// checks the files it names. A test that wants a refusal changes one thing from this good state.
struct CacheFileFixture : DiscoveryFixture {
  std::string dir, fonts;
  String8 path;
  FontFamily table[2];
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/velto-font-cache-XXXXXX";
    dir = mkdtemp(tmpl);
    // The Velto folder is not made here, so saving the cache has to create it.
    path = str8_printf(arena, "%s/Velto/font-cache-v2.bin", dir.c_str());
    fonts = dir + "/Fonts";
    os_make_directory_tree(fonts.c_str());
    for (const char *f : {"JetBrainsMono-Regular.ttf", "JetBrainsMono-Bold.ttf", "Hack-Regular.ttf"}) {
      put_file(fonts + "/" + f, font_head);
    }
    table[0] = {str8_lit("JetBrainsMono"), font_path("JetBrainsMono-Regular.ttf"), font_path("JetBrainsMono-Bold.ttf")};
    table[1] = {str8_lit("Hack"), font_path("Hack-Regular.ttf"), {}};
  }
  void TearDown() override { std::string cmd = "rm -rf " + dir; (void)!system(cmd.c_str()); }
  String8 font_path(const char *name) { return str8_printf(arena, "%s/%s", fonts.c_str(), name); }
  String8 bytes() { return os_file_read_all(arena, path); }
  void write(String8 data) { os_file_write_all(path, data); }
};

TEST_F(CacheFileFixture, WritesTheDocumentedLayoutAndReadsItBack) {
  font_scan_cache_save_to(path, table, 2, 0x0102030405060708ull, 42);
  String8 b = bytes();
  // The header takes 28 bytes: magic, version and count of 4 bytes each, then two times of 8 bytes
  // each. A record takes 648: 128 for the name and 260 for each of the two paths, which puts the
  // regular path at 128 and the bold path at 388. Two records make 28 + 1296 = 1324 bytes.
  ASSERT_EQ(b.size, 28u + 2 * 648u);
  // Numbers are stored lowest byte first, so the user folder's time begins with 08 and 42 is
  // stored as 2a followed by seven zeros.
  EXPECT_EQ(0, memcmp(b.str, "VFC2\x02\0\0\0\x02\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01\x2a\0\0\0\0\0\0\0", 28));
  EXPECT_EQ(s(str8_cstring((const char *)b.str + 28)), "JetBrainsMono");
  EXPECT_EQ(s(str8_cstring((const char *)b.str + 28 + 128)), s(table[0].regular_path));
  EXPECT_EQ(s(str8_cstring((const char *)b.str + 28 + 388)), s(table[0].bold_path));
  for (u32 i = 28 + 648 + 388; i < 28 + 2 * 648; i += 1) ASSERT_EQ(b.str[i], 0) << i;   // no bold: all zero

  FontFamily loaded[FONT_FAMILY_TABLE_CAP] = {};
  u32 count = 0;
  ASSERT_TRUE(font_scan_cache_load_from(arena, path, loaded, 0x0102030405060708ull, 42, &count));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(s(loaded[1].name), "Hack");
  EXPECT_EQ(loaded[1].bold_path.size, 0u);
  EXPECT_EQ(s(loaded[0].bold_path), s(table[0].bold_path));
}

TEST_F(CacheFileFixture, RejectsDamagedOrStaleFiles) {
  font_scan_cache_save_to(path, table, 2, 7, 9);
  String8 good = str8_copy(arena, bytes());
  struct Case {
    const char *name;
    u32 offset;
    u8 value;
    s32 size_change;
    u64 user_time, system_time;
  };
  u32 count_unused = 0;
  // Offsets follow the saved layout: 4 is the version, 8 and 9 the low bytes of the count, 28 the
  // first byte of the first name, and 28 + 648 + 128 = 804 the first byte of the second regular
  // path. A zero there makes the string empty. The stale cases leave the file alone and ask with
  // other times. The intact case writes V over V and proves that the unaltered file loads.
  const Case cases[] = {
    {"intact", 0, 'V', 0, 7, 9},
    {"magic", 0, 'X', 0, 7, 9},
    {"version 1", 4, 1, 0, 7, 9},
    {"count 0", 8, 0, 0, 7, 9},
    {"count 257", 9, 1, 0, 7, 9},   // 0x0102 = 258 with the low byte 2
    {"user folder time one tick off", 0, 'V', 0, 8, 9},
    {"system folder time one tick off", 0, 'V', 0, 7, 10},
    {"one byte short", 0, 'V', -1, 7, 9},
    {"empty family name", 28, 0, 0, 7, 9},
    {"empty regular path", 28 + 648 + 128, 0, 0, 7, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The edit is made in a fresh copy, so damage from one case does not carry over into the next.
    String8 data = str8_copy(arena, good);
    data.str[c.offset] = c.value;
    data.size += c.size_change;
    write(data);
    FontFamily loaded[FONT_FAMILY_TABLE_CAP] = {};
    u32 count = 0;
    b32 ok = font_scan_cache_load_from(arena, path, loaded, c.user_time, c.system_time, &count);
    EXPECT_EQ(ok, strcmp(c.name, "intact") == 0);
  }
  // The null table is deliberate: a missing file has to be refused before anything is written to
  // the table.
  EXPECT_FALSE(font_scan_cache_load_from(arena, str8_lit("/nonexistent/x.bin"), nullptr, 7, 9, &count_unused));
}

TEST_F(CacheFileFixture, RejectsACacheNamingFilesThatAreGoneOrNoFonts) {
  struct Case {
    const char *name, *file;
    std::string content;   // empty: the file is removed
  };
  const Case cases[] = {
    {"regular face removed", "Hack-Regular.ttf", ""},
    {"bold face removed", "JetBrainsMono-Bold.ttf", ""},
    {"regular face replaced by text", "JetBrainsMono-Regular.ttf", "not a font at all"},
    {"font file cut to its first bytes", "Hack-Regular.ttf", std::string("\0\1\0\0", 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case removed or overwrote one of these files, so all three are restored first.
    // The load that must succeed then shows that the later refusal comes from this case's change
    // alone.
    for (const char *f : {"JetBrainsMono-Regular.ttf", "JetBrainsMono-Bold.ttf", "Hack-Regular.ttf"}) {
      put_file(fonts + "/" + f, font_head);
    }
    font_scan_cache_save_to(path, table, 2, 7, 9);
    FontFamily loaded[FONT_FAMILY_TABLE_CAP] = {};
    u32 count = 0;
    ASSERT_TRUE(font_scan_cache_load_from(arena, path, loaded, 7, 9, &count));
    std::string file = fonts + "/" + c.file;
    if (c.content.empty()) unlink(file.c_str());
    else put_file(file, c.content);
    // The cache file and both times are the same as in the successful load, so only the check of
    // the named files can refuse. The count still holds 2 from that load and must be set back to
    // 0.
    EXPECT_FALSE(font_scan_cache_load_from(arena, path, loaded, 7, 9, &count));
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(CacheFileFixture, CountOutsideTheTableIsNotSaved) {
  font_scan_cache_save_to(path, table, 0, 1, 2);
  EXPECT_EQ(bytes().size, 0u);
}

TEST_F(CacheFileFixture, LongNamesAreCutToTheirFields) {
  // Both strings are longer than their fields, which keep one byte for the terminator: 127 of 128
  // for the name and 259 of 260 for the path.
  std::string long_name(300, 'n'), long_path(400, 'p');
  FontFamily t = {str8_cstring(long_name.c_str()), str8_cstring(long_path.c_str()), {}};
  font_scan_cache_save_to(path, &t, 1, 0, 0);
  String8 b = bytes();
  ASSERT_EQ(b.size, 28u + 648u);
  EXPECT_EQ(s(str8_cstring((const char *)b.str + 28)), std::string(127, 'n'));
  EXPECT_EQ(s(str8_cstring((const char *)b.str + 28 + 128)), std::string(259, 'p'));
}

TEST_F(DiscoveryFixture, ItalicCandidates) {
  struct Case {
    const char *path;
    std::vector<std::string> candidates;
  };
  // The first candidate adds Italic to the whole stem. A second one follows where the stem has a
  // known ending: consola gains an i, the b of consolab turns into z, -Regular becomes -Italic,
  // and _12 is dropped before Italic is added. Digits without an underscore, as in Foo12, give no
  // second candidate.
  const Case cases[] = {
    {"C:/Windows/Fonts/consola.ttf", {"C:/Windows/Fonts/consolaItalic.ttf", "C:/Windows/Fonts/consolai.ttf"}},
    {"C:/Windows/Fonts/consolab.ttf", {"C:/Windows/Fonts/consolabItalic.ttf", "C:/Windows/Fonts/consolaz.ttf"}},
    {"F/JetBrainsMono-Regular.ttf", {"F/JetBrainsMono-RegularItalic.ttf", "F/JetBrainsMono-Italic.ttf"}},
    {"F/Foo_12.ttf", {"F/Foo_12Italic.ttf", "F/FooItalic.ttf"}},
    {"F/Foo12.ttf", {"F/Foo12Italic.ttf"}},
    {"F/noext", {"F/noextItalic"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    String8 out[4];
    u32 n = font_italic_candidates(arena, str8_cstring(c.path), out);
    // The counts must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(n, c.candidates.size());
    for (u32 i = 0; i < n; i += 1) EXPECT_EQ(s(out[i]), c.candidates[i]);
  }
}

TEST_F(DiscoveryFixture, ScanOfAFolderAndTheItalicThatExists) {
  char tmpl[] = "/tmp/velto-fonts-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  const char *files[] = {"Hack-Regular.ttf", "Hack-Bold.ttf", "Hack-Italic.ttf", "LiberationMono-Regular.ttf",
                         "readme.txt", "Weird-Regular.otf"};
  for (const char *f : files) put_file(dir + "/" + f, font_head);
  // Named like fonts, but not fonts: left out of the table.
  put_file(dir + "/Broken-Regular.ttf", "<html>not found</html>");
  put_file(dir + "/LiberationMono-Bold.ttf", "");
  FontFamily table[FONT_FAMILY_TABLE_CAP] = {};
  // An empty folder name adds no families. The three found are LiberationMono, Hack and Weird;
  // Hack-Italic.ttf does not form a family of its own, and the empty LiberationMono-Bold.ttf
  // leaves that bold path unset.
  u32 n = font_scan_families_in(arena, table, str8_empty(), str8_cstring(dir.c_str()));
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(s(table[0].name), "LiberationMono");
  EXPECT_EQ(table[0].bold_path.size, 0u);
  EXPECT_EQ(s(table[1].name), "Hack");
  EXPECT_EQ(s(table[1].bold_path), dir + "/Hack-Bold.ttf");
  EXPECT_EQ(s(table[2].name), "Weird");
  std::string regular = dir + "/Hack-Regular.ttf";
  // Hack-RegularItalic.ttf is the first candidate but does not exist, so the second,
  // Hack-Italic.ttf, is returned. LiberationMono has neither file and gets an empty path.
  EXPECT_EQ(s(font_italic_path(arena, str8_cstring(regular.c_str()))), dir + "/Hack-Italic.ttf");
  std::string lib = dir + "/LiberationMono-Regular.ttf";
  EXPECT_EQ(font_italic_path(arena, str8_cstring(lib.c_str())).size, 0u);
  std::string cmd = "rm -rf " + dir;
  (void)!system(cmd.c_str());
}

TEST_F(DiscoveryFixture, SymbolsFontOnDiskPrefersARegularNerdFont) {
  char tmpl[] = "/tmp/velto-local-XXXXXX";
  std::string local = mkdtemp(tmpl);
  // The per-user folder is "%LOCALAPPDATA%\Microsoft\Windows\Fonts"; on this POSIX
  // test host the backslashes are part of one folder name.
  std::string fonts = local + "\\Microsoft\\Windows\\Fonts";
  ASSERT_TRUE(os_make_directory_tree(fonts.c_str()));
  const char *saved = getenv("LOCALAPPDATA");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // that pointer only tells whether the variable was set at all.
  std::string saved_value = saved ? saved : "";
  setenv("LOCALAPPDATA", local.c_str(), 1);
  EXPECT_EQ(font_symbol_fallback_path(arena).size, 0u);   // nothing there, no seguisym.ttf
  const char *files[] = {"SymbolsNerdFont-Bold.ttf", "notes.txt", "SymbolsNerdFontMono-Regular.ttf", "Other.ttf"};
  // One byte of content is enough because this lookup goes by file name, unlike the folder scan,
  // which leaves out files that are not fonts.
  for (const char *f : files) os_file_write_all(str8_cstring((fonts + "/" + f).c_str()), str8_lit("x"));
  EXPECT_EQ(s(font_symbol_fallback_path(arena)), local + "/Microsoft/Windows/Fonts/SymbolsNerdFontMono-Regular.ttf");
  // The environment belongs to the whole process, so later tests would see the temporary folder
  // without this. The checks after setenv are EXPECTs, which do not leave the test early, so the
  // restore is reached even when they fail.
  if (saved) setenv("LOCALAPPDATA", saved_value.c_str(), 1); else unsetenv("LOCALAPPDATA");
  // The folder whose name holds the backslashes lies beside the temporary one, not in it.
  std::string cmd = "rm -rf '" + local + "' '" + fonts + "'";
  (void)!system(cmd.c_str());
}
