// Built-in themes, the theme file reader and the loading of the themes folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>
#include "appearance/theme.h"

namespace {

// Unpacks 0xRRGGBB into channels from 0 to 1, so expected colours can be written as in a theme
// file: 0x1D2021 becomes 29/255, 32/255 and 33/255. Alpha is not part of the number and is 1
// unless given.
Vec4F32 rgb(u32 v, f32 a = 1) {
  return vec4_make((f32)((v >> 16) & 0xFF) / 255.f, (f32)((v >> 8) & 0xFF) / 255.f, (f32)(v & 0xFF) / 255.f, a);
}

// One step of an 8-bit channel is about 0.0039, so the tolerance absorbs float rounding but still
// catches a digit that is off by one. Alpha is compared as well.
void expect_color(Vec4F32 got, Vec4F32 want, const char *what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
  EXPECT_NEAR(got.w, want.w, 1e-6) << what;
}

String8 s8(const std::string &s) { return str8((const u8 *)s.data(), s.size()); }

TEST(Themes, BuiltinTable) {
  struct Case { u32 index; const char *name; const char *label; u32 bg; u32 selection; f32 sel_alpha; u32 ansi15; };
  const Case cases[] = {
    {0, "Gruvbox Dark", "Gruvbox Dark", 0x282828, 0x504945, 0.6f, 0xEBDBB2},
    {2, "Catppuccin Mocha", "Catppuccin", 0x1E1E2E, 0x45475A, 0.6f, 0xA6ADC8},
    {5, "Solarized Dark", "Solarized Dark", 0x002B36, 0x073642, 0.7f, 0xFDF6E3},
    {6, "Monokai Pro", "Monokai Pro", 0x2D2A2E, 0x403E41, 0.7f, 0xFFFFFF},
    {7, "Cyberpunk Neon", "Cyberpunk Neon", 0x0B0C10, 0x1F2833, 0.8f, 0xFFFFFF},
    {8, "Just Black", "Just Black (OLED)", 0x000000, 0x717CB4, 0.5f, 0xFFFFFF},
    {9, "Vesper Black", "Vesper Black (OLED)", 0x000000, 0x282828, 0.7f, 0xFFFFFF},
    {11, "Gruvbox Pitch Black", "Gruvbox Pitch Black", 0x000000, 0x3C3836, 0.7f, 0xEBDBB2},
  };
  // Name and label are checked separately because they can differ: index 2 is named "Catppuccin
  // Mocha" but labelled "Catppuccin".
  for (const Case &c : cases) {
    Theme t = {};
    theme_init_builtin(&t, c.index);
    EXPECT_EQ(std::string((char *)t.name.str, t.name.size), c.name);
    String8 label = theme_builtin_label(c.index);
    EXPECT_EQ(std::string((char *)label.str, label.size), c.label);
    expect_color(t.bg, rgb(c.bg), c.name);
    expect_color(t.selection, rgb(c.selection, c.sel_alpha), c.name);
    expect_color(t.ansi[15], rgb(c.ansi15), c.name);
    EXPECT_EQ(t.fg.w, 1.f);
    // A built-in theme leaves its own buffer empty, so its name must be read through name.str and
    // never from name_buffer.
    EXPECT_EQ(t.name_buffer[0], 0);
  }
  // The named init functions fill the same rows.
  Theme a = {}, b = {};
  theme_init_tokyo_night(&a);
  theme_init_builtin(&b, 1);
  // memcmp covers the name pointer and the unused buffer too, which is why both themes start
  // zeroed. Equal text at two different addresses would fail here.
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  theme_init_gruvbox_pitch_black(&a);
  theme_init_builtin(&b, 11);
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  theme_init_builtin(&a, 12);   // beyond the table: theme 0
  EXPECT_EQ(std::string((char *)a.name.str, a.name.size), "Gruvbox Dark");
  EXPECT_EQ(theme_builtin_label(12).size, 0u);
}

// Six characters after the optional hash are taken as digits, whatever they are. In the short case
// they are 1, d, 2, a quote, a comma and a space, which gives 0x1D2000. The value is refused when
// the text ends before the sixth.
TEST(Themes, ParseColor) {
  struct Case { const char *name; const char *text; const char *key; b32 ok; u32 value; };
  const Case cases[] = {
    {"with hash", R"({"bg": "#1d2021"})", "bg", 1, 0x1D2021},
    {"without hash", R"({"bg":"1d2021"})", "bg", 1, 0x1D2021},
    {"upper case", R"({"bg" : "#ABCDEF"})", "bg", 1, 0xABCDEF},
    {"short value reads the quote and after as 0", "{\"bg\": \"#1d2\", \"x\"}", "bg", 1, 0x1D2000},
    {"non-hex digits count as 0", R"({"bg": "#zz11gg"})", "bg", 1, 0x001100},
    {"key missing", R"({"fg": "#111111"})", "bg", 0, 0},
    {"key must be quoted whole", R"({"bg_dark": "#111111"})", "bg", 0, 0},
    {"no colon", R"({"bg" "#111111"})", "bg", 0, 0},
    {"no quote after colon", R"({"bg": 123456})", "bg", 0, 0},
    {"text ends within the digits", "{\"bg\": \"#12345", "bg", 0, 0},
    {"first occurrence wins", R"({"bg": "#010203", "bg": "#040506"})", "bg", 1, 0x010203},
  };
  for (const Case &c : cases) {
    // The 9s lie outside the colour range, so they reveal a write to the output on failure.
    // Callers can put a default there first and keep it when the key is missing.
    Vec4F32 out = vec4_make(9, 9, 9, 9);
    b32 ok = theme_parse_color(str8_cstring(c.text), str8_cstring(c.key), &out, 0.25f);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) expect_color(out, rgb(c.value, 0.25f), c.name);
    else EXPECT_EQ(out.x, 9.f) << c.name;
  }
}

TEST(Themes, ParseMinimalFileTakesDefaults) {
  Theme t;
  ASSERT_TRUE(theme_parse_json(str8_lit(R"({"name": "Mini", "bg": "#102030", "fg": "#c0a080"})"), &t));
  EXPECT_EQ(std::string(t.name_buffer), "Mini");
  // A parsed name points into the theme's own buffer, so a plain copy of the struct would still
  // refer to the original's buffer.
  EXPECT_EQ((void *)t.name.str, (void *)t.name_buffer);
  Vec4F32 bg = rgb(0x102030), fg = rgb(0xC0A080);
  expect_color(t.bg_dark, bg, "bg_dark");
  expect_color(t.bg_light, bg, "bg_light");
  // Derived colours scale the channels and set alpha apart: red 0xC0 is about 0.753, so fg_dim
  // gets 0.489, while selection gets 0.226 with alpha 0.6.
  expect_color(t.fg_dim, vec4_make(fg.x * 0.65f, fg.y * 0.65f, fg.z * 0.65f, 1), "fg_dim");
  expect_color(t.cursor, fg, "cursor");
  expect_color(t.border_active, fg, "border_active");
  expect_color(t.selection, vec4_make(fg.x * 0.3f, fg.y * 0.3f, fg.z * 0.3f, 0.6f), "selection");
  expect_color(t.border_inactive, bg, "border_inactive");
  Theme base = {};
  theme_init_gruvbox_dark(&base);
  EXPECT_EQ(memcmp(t.ansi, base.ansi, sizeof(t.ansi)), 0);
}

TEST(Themes, ParseDefaultsFollowGivenColours) {
  Theme t;
  ASSERT_TRUE(theme_parse_json(str8_lit(R"({"name": "X", "bg": "#000000", "fg": "#ffffff",
      "cursor": "#ff0000", "bg_dark": "#010101", "selection": "#00ff00", "ansi_3": "#333333"})"), &t));
  // The minimal file cannot show this chain, because there cursor equals fg and bg_dark equals bg.
  // Here they differ, so the active border must come from cursor and the inactive one from
  // bg_dark.
  expect_color(t.border_active, rgb(0xFF0000), "border follows cursor");
  expect_color(t.border_inactive, rgb(0x010101), "inactive follows bg_dark");
  expect_color(t.selection, rgb(0x00FF00, 0.6f), "selection alpha");
  expect_color(t.ansi[3], rgb(0x333333), "ansi_3");
  expect_color(t.ansi[13], rgb(0xD3869B), "ansi_13 default");
}

TEST(Themes, ParseAnsiArray) {
  Theme t;
  ASSERT_TRUE(theme_parse_json(str8_lit(R"({"name": "A", "bg": "#000000", "fg": "#ffffff",
      "ansi_1": "#111111", "ansi_4": "#444444",
      "ansi": ["#0a0a0a", "#1d2", "bbbbbb"], "other": "#cccccc"})"), &t));
  expect_color(t.ansi[0], rgb(0x0A0A0A), "array 0");
  // The array wins over ansi_1, which asked for 0x111111. Its elements are also read differently
  // from single keys: digits stop at the closing quote and fill from the right, so "#1d2" is
  // 0x0001D2 here and not 0x1D2000.
  expect_color(t.ansi[1], rgb(0x0001D2), "short array element reads fewer digits");
  expect_color(t.ansi[2], rgb(0xBBBBBB), "array 2 without hash");
  expect_color(t.ansi[3], rgb(0xD79921), "entry 3 keeps the default");
  expect_color(t.ansi[4], rgb(0x444444), "entry 4 keeps ansi_4");

  // More than 16 elements: only 16 are read.
  std::string many = R"({"name": "M", "bg": "#000000", "fg": "#ffffff", "ansi": [)";
  // The counter is written in decimal but read back as hex, so element 15 is "#000015", or 21 in
  // blue. Elements 16 to 19 are valid colours, so only the limit keeps them out.
  for (int i = 0; i < 20; i += 1) many += (i ? ", " : "") + std::string("\"#0000") + (i < 10 ? "0" : "") + std::to_string(i) + "\"";
  many += "]}";
  ASSERT_TRUE(theme_parse_json(s8(many), &t));
  expect_color(t.ansi[15], rgb(0x000015), "entry 15");
}

TEST(Themes, ParseRejectsInvalidFiles) {
  struct Case { const char *name; const char *text; };
  const Case cases[] = {
    {"empty name", R"({"name": "", "bg": "#000000", "fg": "#ffffff"})"},
    {"no name", R"({"bg": "#000000", "fg": "#ffffff"})"},
    {"no bg", R"({"name": "n", "fg": "#ffffff"})"},
    {"no fg", R"({"name": "n", "bg": "#ffffff"})"},
    {"unterminated name", R"({"name": "abc)"},
    {"empty text", ""},
    {"truncated bg", "{\"name\": \"n\", \"fg\": \"#ffffff\", \"bg\": \"#00"},
  };
  for (const Case &c : cases) {
    Theme t;
    EXPECT_FALSE(theme_parse_json(str8_cstring(c.text), &t)) << c.name;
  }
  Theme t;
  EXPECT_FALSE(theme_parse_json(String8{0, 0}, &t));
  // A null output is refused with a false result, as null text is above.
  EXPECT_FALSE(theme_parse_json(str8_lit("{}"), 0));
}

TEST(Themes, LongNameIsCutTo63Bytes) {
  std::string text = "{\"name\": \"" + std::string(100, 'n') + "\", \"bg\": \"#000000\", \"fg\": \"#ffffff\"}";
  Theme t;
  ASSERT_TRUE(theme_parse_json(s8(text), &t));
  EXPECT_EQ(t.name.size, 63u);
  // The theme is not initialised, so finding the end at 63 shows that the parser wrote the
  // terminator itself.
  EXPECT_EQ(strlen(t.name_buffer), 63u);
}

// Gives each test an empty root of its own and points APPDATA at it, since the loader takes no
// path and looks for Velto/themes below that variable. SetUp only computes the folder's path. It
// does not create it, so a test can check that the loader does, while write() makes it on demand.
class ThemeFolderTest : public testing::Test {
 protected:
  std::string root;
  std::string folder;
  void SetUp() override {
    char tmpl[] = "/tmp/velto_theme_test_XXXXXX";
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    root = mkdtemp(tmpl);
    setenv("APPDATA", root.c_str(), 1);
    folder = root + "/Velto/themes";
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  void write(const std::string &name, const std::string &text) {
    os_make_directory_tree(folder.c_str());
    EXPECT_TRUE(os_file_write_all(s8(folder + "/" + name), s8(text)));
  }
  // Builds the smallest text the parser accepts: name, bg and fg. The name is inserted without
  // escaping, so it must not contain a quote.
  static std::string theme_text(const std::string &name) {
    return "{\"name\": \"" + name + "\", \"bg\": \"#000000\", \"fg\": \"#ffffff\"}";
  }
};

TEST_F(ThemeFolderTest, CreatesTheFolderAndLoadsNothing) {
  Arena *arena = arena_alloc();
  Theme table[THEME_USER_MAX];
  EXPECT_EQ(theme_load_user_themes(arena, table), 0u);
  EXPECT_TRUE(os_path_properties(s8(folder)).flags & PathFlag_Directory);
  // A null table loads nothing and returns 0.
  EXPECT_EQ(theme_load_user_themes(arena, 0), 0u);
  arena_destroy(arena);
}

TEST_F(ThemeFolderTest, SkipsBadFilesAndStopsAt32) {
  write("a_empty.json", "");
  write("a_invalid.json", "{\"name\": \"\"}");
  // Trailing spaces keep the theme itself valid, so size alone decides: 65,537 bytes are refused
  // and 65,536 are loaded.
  write("a_huge.json", theme_text("Huge") + std::string(65537 - theme_text("Huge").size(), ' '));
  write("a_limit.json", theme_text("Limit") + std::string(65536 - theme_text("Limit").size(), ' '));
  write("not_a_theme.txt", theme_text("Txt"));
  os_make_directory_tree((folder + "/dir.json").c_str());
  for (int i = 0; i < 40; i += 1) {
    char name[32];
    // Two digits make name order match number order, which the checks on table positions rely on.
    snprintf(name, sizeof(name), "t%02d.json", i);
    write(name, theme_text("Theme " + std::to_string(i)));
  }
  Arena *arena = arena_alloc();
  Theme table[THEME_USER_MAX];
  u32 count = theme_load_user_themes(arena, table);
  // There are 41 usable files, Limit and 40 numbered ones, for 32 places. Limit sorts first and
  // takes place 0, so the last place holds Theme 30. Refused files use up no place.
  ASSERT_EQ(count, 32u);
  EXPECT_EQ(std::string((char *)table[0].name.str, table[0].name.size), "Limit");   // 65,536 bytes is allowed
  EXPECT_EQ(std::string((char *)table[1].name.str, table[1].name.size), "Theme 0");
  EXPECT_EQ(std::string((char *)table[31].name.str, table[31].name.size), "Theme 30");
  // Names live on the arena, not in the table's own buffer.
  EXPECT_NE((void *)table[1].name.str, (void *)table[1].name_buffer);
  // Each skipped file is listed with its reason, for the window to name it to
  // the user; the folder named like a theme and the .txt are not theme files.
  const ThemeRefusal *refused = 0;
  ASSERT_EQ(theme_refusals(&refused), 3u);
  std::vector<std::string> seen;
  for (u32 i = 0; i < 3; i += 1) seen.push_back(std::string(refused[i].file_name) + ": " + refused[i].reason);
  // Sorting keeps the comparison independent of the order in which refusals were recorded.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a_empty.json: empty", "a_huge.json: larger than 64 KB",
                                            "a_invalid.json: not a theme: \"name\", \"bg\" and \"fg\" are needed"}));
  // A folder of good themes lists none.
  std::filesystem::remove(folder + "/a_empty.json");
  std::filesystem::remove(folder + "/a_invalid.json");
  std::filesystem::remove(folder + "/a_huge.json");
  theme_load_user_themes(arena, table);
  // Each load starts the list afresh, so the three earlier refusals are gone. Passing null asks
  // for the count alone.
  EXPECT_EQ(theme_refusals(0), 0u);
  arena_destroy(arena);
}

TEST_F(ThemeFolderTest, ExampleFileIsWrittenOnceAndParses) {
  os_make_directory_tree(folder.c_str());
  ASSERT_TRUE(theme_write_example_file(s8(folder)));
  String8 text = os_file_read_all(tctx_scratch_pick(0, 0), s8(folder + "/example-rose-pine.json"));
  std::string got((char *)text.str, text.size);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(got.rfind("{\n  \"name\": \"Rose Pine\",\n", 0), 0u);
  EXPECT_NE(got.find("\n  \"bg\":              \"#191724\",\n"), std::string::npos);
  EXPECT_NE(got.find("\n  \"border_inactive\": \"#26233a\",\n"), std::string::npos);
  EXPECT_NE(got.find("\n  \"ansi_0\":  \"#26233a\",\n"), std::string::npos);
  EXPECT_NE(got.find("\n  \"ansi_10\": \"#31748f\",\n"), std::string::npos);
  const std::string tail = "\n  \"ansi_15\": \"#e0def4\"\n}\n";
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
  // The 28 lines are two braces and 26 keys: the name, nine colours and sixteen ansi entries.
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 28);
  Theme t;
  ASSERT_TRUE(theme_parse_json(text, &t));
  expect_color(t.bg, rgb(0x191724), "bg");
  expect_color(t.ansi[2], rgb(0x31748F), "ansi 2");
  // An existing file is left alone.
  write("example-rose-pine.json", "mine");
  // The call reports success for a file that is already there too, so true does not mean that
  // anything was written.
  ASSERT_TRUE(theme_write_example_file(s8(folder)));
  text = os_file_read_all(tctx_scratch_pick(0, 0), s8(folder + "/example-rose-pine.json"));
  EXPECT_EQ(std::string((char *)text.str, text.size), "mine");
}

}  // namespace
