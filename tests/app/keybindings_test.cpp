// Key bindings: key names both ways, command names, keybindings.json reading and writing.
#include <gtest/gtest.h>
#include "app/app_keybindings.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if !defined(_WIN32)
#include <unistd.h>
#include <sys/stat.h>
#endif
#include <set>
#include <string>
#include <vector>

namespace {

// Compares the counts and then the raw bytes of the rows in use, so whatever lies past count is
// ignored. Row order matters: two tables with the same bindings in another order differ here. That
// strictness suits its callers, which check that a refused file left the table exactly as it was.
bool same_table(const KeyBindingTable &a, const KeyBindingTable &b) {
  return a.count == b.count && memcmp(a.rows, b.rows, a.count * sizeof(KeyBinding)) == 0;
}

// The strings that keybind_write_text, keybind_shortcut_text and keybind_chord_text return are
// allocated in scope.arena and last until TearDown. Tests copy them into std::string to compare,
// because a String8 carries its size and need not end in a zero.
struct KeybindTest : testing::Test {
  ArenaScope scope;
  void SetUp() override { scope = arena_scope_begin(tctx_scratch_pick(0, 0)); }
  void TearDown() override { arena_scope_end(scope); }
};

TEST_F(KeybindTest, KeyNamesRead) {
  struct Case { const char *name; u32 key; };
  // Zero is the answer for a name that is no key. F24 is the highest function key, so F25 and F0
  // give zero instead of falling back to F2 or F. Text after a valid number is ignored, which is
  // why F5x reads as F5, while a lone F is the letter. Letter case does not count.
  const Case cases[] = {
    {"Escape", Key_Esc}, {"esc", Key_Esc}, {"ESC", Key_Esc}, {"f12", Key_F12}, {"F24", Key_F24},
    {"F25", 0}, {"F0", 0}, {"F5x", Key_F5}, {"x", Key_X}, {"X", Key_X}, {"0", Key_0}, {"9", Key_9},
    {"Tick", Key_Grave}, {"`", Key_Grave}, {";", Key_Semicolon}, {"'", Key_Quote}, {"\\", Key_Backslash},
    {"backslash", Key_Backslash}, {"PgDn", Key_PageDown}, {"return", Key_Enter}, {"F", Key_F},
    {"", 0}, {"Numpad1", 0}, {"ctrl", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(keybind_key_from_name(str8_cstring(k.name)), k.key);
  }
}

TEST_F(KeybindTest, EveryNamedKeyRoundTrips) {
  u32 named = 0;
  // Starts at 1 because zero is what the reader returns for an unknown name, so it cannot stand
  // for a key here.
  for (u32 key = 1; key < Key_COUNT; key += 1) {
    const char *name = keybind_key_name(key);
    // A key without a name has an empty string, not a null pointer, and is left out of the round
    // trip.
    if (!name[0]) continue;
    named += 1;
    EXPECT_EQ(keybind_key_from_name(str8_cstring(name)), key) << name;
  }
  EXPECT_STREQ(keybind_key_name(Key_F13), "F13");   // every key the reader takes is written back
  EXPECT_STREQ(keybind_key_name(Key_F24), "F24");
  // The keypad digits have no name, so a chord on one of them has no text and cannot be written to
  // the file.
  EXPECT_EQ(keybind_key_name(Key_Num1)[0], 0);
  // Keeps the loop honest: if keybind_key_name began to return empty strings, every key would be
  // skipped and the loop alone would still pass.
  EXPECT_GT(named, 60u);
}

// Every command name of the table, and every older name it still reads, comes
// back through keybindings.json as its command, written under the table's name.
TEST_F(KeybindTest, EveryCommandNameAndAliasRoundTripsThroughTheFile) {
  std::set<std::string> names;
  std::string file = "{ \"bindings\": [";
  std::vector<CommandId> expect;
  // Appends one JSON row and remembers the command it must read back as. The size of expect is the
  // index of the new row, so push_back has to come last. The index picks the chord: row 0 is
  // Ctrl+F1, row 24 is Ctrl+Alt+F1, and row 50 is Ctrl+Alt+Shift+F3, because 50 % 24 + 1 is 3.
  // This gives 72 different chords; row 72 has the chord of row 48 again.
  auto add = [&](const std::string &name, CommandId id) {
    file += std::string(expect.empty() ? "" : ",") + "{ \"command\": \"" + name + "\", \"ctrl\": true, \"key\": \"F" +
            std::to_string(expect.size() % 24 + 1) + "\", \"alt\": " + (expect.size() >= 24 ? "true" : "false") + ",\"shift\": " +
            (expect.size() >= 48 ? "true" : "false") + " }";
    expect.push_back(id);
  };
  for (u32 i = 0; i < command_table_count; i += 1) {
    const CommandRow &row = command_table[i];
    // A command without a name cannot be stored in keybindings.json, so there is nothing to
    // round-trip.
    if (!row.name[0]) continue;
    // Names and aliases share this one set, so an alias that equals another command's name fails
    // as well as two equal aliases.
    EXPECT_TRUE(names.insert(row.name).second) << "two commands named " << row.name;
    EXPECT_STREQ(cmd_name(row.id), row.name);
    add(row.name, row.id);
    std::string aliases = row.aliases;
    // Splits the alias list at single spaces. For "A B" the first pass takes "A" and moves at to
    // 2, the second finds no space, takes "B" and sets at to the size, which ends the loop. An
    // empty list gives no pass; a doubled space would give an empty alias.
    for (size_t at = 0; at < aliases.size();) {
      size_t end = aliases.find(' ', at);
      std::string alias = aliases.substr(at, end == std::string::npos ? std::string::npos : end - at);
      EXPECT_TRUE(names.insert(alias).second) << "alias taken twice: " << alias;
      add(alias, row.id);
      at = end == std::string::npos ? aliases.size() : end + 1;
    }
  }
  file += "] }";
  // Must hold before the rows are checked: the loops below index rows up to expect.size(), and a
  // fuller file would run past the table.
  ASSERT_LE(expect.size(), (size_t)KEYBIND_CAPACITY);
  KeyBindingTable t = {};
  ASSERT_TRUE(keybind_parse_text(str8((const u8 *)file.data(), file.size()), &t)) << file;
  // Also fixes the order: the rows of the file come first in the table, in file order, and the
  // chords the reader adds follow them.
  for (u32 i = 0; i < expect.size(); i += 1) EXPECT_EQ(t.rows[i].command, expect[i]) << i;
  // Written back, every row carries its command's own name and reads the same.
  t.count = (u32)expect.size();
  // The count set just above cuts off the chords the reader appended, so the text holds only the
  // rows that came from the file.
  String8 text = keybind_write_text(scope.arena, &t);
  std::string written((const char *)text.str, text.size);
  // Both Split_VerticalPowerShell and Split_Right read as Cmd_Split_Right, but only the first is
  // its table name and may be written. The quotes are part of the search, so a longer name that
  // merely contains the text does not match.
  EXPECT_NE(written.find("\"Split_VerticalPowerShell\""), std::string::npos);
  EXPECT_NE(written.find("\"Panel_ToggleFullscreen\""), std::string::npos);
  EXPECT_EQ(written.find("\"Split_Right\""), std::string::npos);
  KeyBindingTable back = {};
  ASSERT_TRUE(keybind_parse_text(text, &back));
  for (u32 i = 0; i < expect.size(); i += 1) EXPECT_EQ(back.rows[i].command, expect[i]) << i;

  struct Case { const char *name; CommandId id; };
  // A name has to match whole: the beginning "Tab" and "Tab_New" with a trailing blank both give
  // 0. Unlike key names, tab_close and panel_focusprev are refused for their letter case.
  const Case cases[] = {
    {"Panel_FocusPrev", Cmd_Panel_FocusLeft}, {"Panel_FocusNext", Cmd_Panel_FocusRight}, {"panel_focusprev", 0},
    {"terminal_picker", Cmd_Terminal_Launcher}, {"SHELL_MENU", Cmd_Terminal_Launcher}, {"tab_close", 0},
    {"Split_VerticalPowerShell", Cmd_Split_Right}, {"Split_Right", Cmd_Split_Right}, {"Pane_ToggleZoom", Cmd_Pane_ToggleZoom},
    {"", 0}, {"Tab", 0}, {"Tab_New ", 0},
  };
  for (const Case &k : cases) EXPECT_EQ(cmd_from_name(str8_cstring(k.name)), k.id) << k.name;
}

// The default chords: each chord once, each command written to the file, and the
// first chord of a command is its shortcut text.
TEST_F(KeybindTest, DefaultChordsDoNotCollide) {
  KeyBindingTable t;
  keybind_set_defaults(&t);
  ASSERT_GT(t.count, 0u);
  for (u32 i = 0; i < t.count; i += 1) {
    // Compares addresses, not contents. If two rows had the same chord, the lookup could return
    // only one of them, and the check would fail for the other.
    EXPECT_EQ(keybind_find(&t, t.rows[i].modifiers, t.rows[i].key), &t.rows[i]) << "chord of row " << i << " bound twice";
    // The writer drops a row whose command has no name, so such a default would vanish from the
    // file after the first save.
    EXPECT_NE(cmd_name(t.rows[i].command)[0], 0) << "default row " << i << " could not be saved";
    EXPECT_NE(keybind_key_name(t.rows[i].key)[0], 0) << "default row " << i << " could not be saved";
  }
}

// keybindings.json as this program wrote its defaults before the command table:
// every row reads, each chord runs the command it ran, and the file and the
// defaults are the same bindings.
TEST_F(KeybindTest, TodaysDefaultFileLoads) {
  // The macro is a string literal that the compiler joins with the file name, so the folder must
  // be defined as a quoted string in the build.
  FILE *f = fopen(VELTO_APP_TEST_DATA "/keybindings.json", "rb");
  ASSERT_TRUE(f);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
  fclose(f);
  KeyBindingTable loaded = {}, defaults;
  keybind_set_defaults(&defaults);
  char problem[160] = "";
  ASSERT_TRUE(keybind_parse_text(str8((const u8 *)text.data(), text.size()), &loaded, problem, sizeof(problem))) << problem;
  // Equal counts matter because the loop below only looks for defaults in the file. Without this
  // check an extra row in the file would go unnoticed.
  EXPECT_EQ(loaded.count, defaults.count);
  for (u32 i = 0; i < defaults.count; i += 1) {
    KeyBinding *row = keybind_find(&loaded, defaults.rows[i].modifiers, defaults.rows[i].key);
    ASSERT_NE(row, nullptr) << "default row " << i << " missing from the file";
    EXPECT_EQ(row->command, defaults.rows[i].command) << cmd_name(defaults.rows[i].command);
  }
  // keybind_shortcut_text takes no table and reads the global keybind_table, so each table is put
  // there in turn. Its answer is the first chord of the command, which makes this a check on row
  // order that the lookup by chord above cannot give.
  keybind_table = defaults;
  String8 palette = keybind_shortcut_text(scope.arena, Cmd_Palette_Toggle);
  keybind_table = loaded;
  String8 palette_loaded = keybind_shortcut_text(scope.arena, Cmd_Palette_Toggle);
  EXPECT_EQ(std::string((char *)palette.str, palette.size), std::string((char *)palette_loaded.str, palette_loaded.size));
}

TEST_F(KeybindTest, DefaultsLeavePlainCtrlWToTheShell) {
  KeyBindingTable t;
  keybind_set_defaults(&t);
  // The lookup needs the exact modifiers: the row for Ctrl+Shift+W must not answer for plain
  // Ctrl+W, which a shell uses to delete a word.
  EXPECT_EQ(keybind_find(&t, KeyMod_Ctrl, Key_W), nullptr);
  KeyBinding *close = keybind_find(&t, KeyMod_Ctrl | KeyMod_Shift, Key_W);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->command, Cmd_Tab_Close);
  keybind_table = t;
  String8 palette = keybind_shortcut_text(scope.arena, Cmd_Palette_Toggle);
  EXPECT_EQ(std::string((char *)palette.str, palette.size), "Ctrl+Shift+P");
  // A command without a chord has an empty shortcut text, not an error.
  EXPECT_EQ(keybind_shortcut_text(scope.arena, Cmd_Terminal_Clear).size, 0u);
}

// Parsing replaces the table instead of adding to it: the defaults set first are gone, the row
// from the file is row 0, and six fixed chords are appended, so 1 + 6 = 7.
TEST_F(KeybindTest, LoadingOneRowAppendsTheSixChords) {
  KeyBindingTable t;
  keybind_set_defaults(&t);
  String8 text = str8_lit("{ \"bindings\": [ { \"command\": \"Tab_New\", \"ctrl\": true, \"alt\": false, \"shift\": false, \"key\": \"Y\" } ] }");
  ASSERT_TRUE(keybind_parse_text(text, &t));
  EXPECT_EQ(t.count, 7u);
  EXPECT_EQ(t.rows[0].command, Cmd_Tab_New);
  EXPECT_EQ(t.rows[0].key, (u32)Key_Y);
  EXPECT_EQ(t.rows[0].modifiers, (u32)KeyMod_Ctrl);

  // One bare row without the bindings array is accepted, and modifiers that are left out count as
  // false. Alt+J is itself one of the six appended chords, so the row from the file keeps it and
  // only five are added: 1 + 5 = 6.
  String8 alt_j = str8_lit("{\"command\": \"Tab_New\", \"alt\": true, \"key\": \"J\"}");
  ASSERT_TRUE(keybind_parse_text(alt_j, &t));
  EXPECT_EQ(t.count, 6u);
  EXPECT_EQ(keybind_find(&t, KeyMod_Alt, Key_J)->command, Cmd_Tab_New);
}

TEST_F(KeybindTest, UnusableFilesLeaveTheTable) {
  // Well-formed JSON is not enough: an object without a single row is refused like an empty text,
  // an unknown command, a key without a name, a missing brace or an unquoted value.
  const char *texts[] = {
    "", "{}", "{\"command\": \"Nope\", \"key\": \"A\"}", "{\"command\": \"Tab_New\", \"key\": \"Numpad1\"}",
    "{\"command\": \"Tab_New\", \"key\": \"A\"", "{\"command\": Tab_New, \"key\": \"A\"}",
  };
  for (const char *text : texts) {
    KeyBindingTable t;
    keybind_set_defaults(&t);
    // A full copy taken before parsing, since a reader that cleared or half filled the table
    // before finding the mistake would lose the user's working bindings.
    KeyBindingTable before = t;
    EXPECT_FALSE(keybind_parse_text(str8_cstring(text), &t)) << text;
    EXPECT_TRUE(same_table(t, before)) << text;
  }
}

TEST_F(KeybindTest, WriteThenReadKeepsPunctuationAndFunctionKeysAndDropsUnnamed) {
  KeyBindingTable t = {};
  t.rows[t.count++] = {KeyMod_Ctrl, Key_Semicolon, Cmd_Tab_New};
  t.rows[t.count++] = {KeyMod_Ctrl, Key_Quote, Cmd_Tab_Close};
  t.rows[t.count++] = {KeyMod_Ctrl | KeyMod_Alt, Key_Backslash, Cmd_Palette_Toggle};
  t.rows[t.count++] = {0, Key_F13, Cmd_Tab_New};
  // This is the fifth of seven rows and is left out when writing, so the Shift+F5 row after it
  // comes back at index 4, as in the expected list.
  t.rows[t.count++] = {KeyMod_Ctrl, Key_A, Cmd_Theme_First};  // no command name
  t.rows[t.count++] = {KeyMod_Shift, Key_F5, Cmd_About_Toggle};
  t.rows[t.count++] = {KeyMod_Alt, Key_F24, Cmd_Tab_Close};
  String8 text = keybind_write_text(scope.arena, &t);
  KeyBindingTable back = {};
  ASSERT_TRUE(keybind_parse_text(text, &back));
  const KeyBinding expect[] = {
    {KeyMod_Ctrl, Key_Semicolon, Cmd_Tab_New}, {KeyMod_Ctrl, Key_Quote, Cmd_Tab_Close},
    {KeyMod_Ctrl | KeyMod_Alt, Key_Backslash, Cmd_Palette_Toggle}, {0, Key_F13, Cmd_Tab_New},
    {KeyMod_Shift, Key_F5, Cmd_About_Toggle}, {KeyMod_Alt, Key_F24, Cmd_Tab_Close},
  };
  ASSERT_GE(back.count, 6u);
  for (u32 i = 0; i < 6; i += 1) {
    EXPECT_EQ(back.rows[i].modifiers, expect[i].modifiers) << i;
    EXPECT_EQ(back.rows[i].key, expect[i].key) << i;
    EXPECT_EQ(back.rows[i].command, expect[i].command) << i;
  }
  // Six written rows plus the six appended chords, none of which is already taken by a written
  // row.
  EXPECT_EQ(back.count, 6u + 6u);
}

#if !defined(_WIN32)   // a POSIX temporary folder; the reading itself is the same code on Windows
// keybindings.json on disk: a file that is damaged or holds a row that cannot
// be used is refused whole (the table keeps what it had), its reason logged and
// named, and the file kept as keybindings.json.bad; a sound file is taken.
TEST_F(KeybindTest, ADamagedFileIsRefusedWholeAndKept) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it made.
  char tmpl[] = "/tmp/velto-keys-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl, path = dir + "/keybindings.json", bad = path + ".bad";
  const std::string good_row = "{ \"command\": \"Tab_New\", \"ctrl\": true, \"key\": \"Y\" }";
  struct Case {
    const char *name;
    std::string text;
    bool taken;
    const char *problem;
  };
  // The expected problem is the beginning of the message, so parser detail after "not JSON" may
  // change freely. Rows are counted from 1: the good row is row 1 and the bad one after it row 2.
  // The good row must not be applied either. The large file is a single byte over the limit.
  const Case cases[] = {
    {"sound", "{\"bindings\": [" + good_row + "]}", true, ""},
    {"a row with an unknown command", "{\"bindings\": [" + good_row + ", { \"command\": \"Nope\", \"key\": \"A\" }]}", false,
     "row 2: unknown command \"Nope\""},
    {"a row with an unknown key", "{\"bindings\": [" + good_row + ", { \"command\": \"Tab_Close\", \"key\": \"F25\" }]}", false,
     "row 2: unknown key \"F25\""},
    {"cut short", "{\"bindings\": [" + good_row, false, "not JSON"},
    {"too large", std::string(KEYBIND_FILE_MAX_BYTES + 1, ' '), false, "larger than 524288 bytes"},
    {"empty", "", false, "empty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -f '" + dir + "'/*").c_str());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(c.text.data(), 1, c.text.size(), f);
    fclose(f);
    KeyBindingTable t;
    keybind_set_defaults(&t);
    char problem[160] = "x";
    EXPECT_EQ(keybind_load_from(str8((const u8 *)path.data(), path.size()), &t, problem, sizeof(problem)), c.taken);
    EXPECT_EQ(std::string(problem).substr(0, strlen(c.problem)), c.problem);
    if (c.taken) {
      // The row from the file stands ahead of the appended chords.
      EXPECT_EQ(t.rows[0].command, Cmd_Tab_New);
      EXPECT_NE(access(bad.c_str(), F_OK), 0) << "nothing to keep";
    } else {
      KeyBindingTable defaults;
      keybind_set_defaults(&defaults);
      EXPECT_TRUE(same_table(t, defaults)) << "nothing of it is applied";
      std::string kept;
      if (FILE *k = fopen(bad.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), k)) > 0;) kept.append(buffer, n);
        fclose(k);
      }
      // Compares the whole content, so a copy that was cut short or rewritten fails, not just a
      // missing one.
      EXPECT_EQ(kept, c.text) << "kept as keybindings.json.bad";
    }
  }
  // A folder in its place is set aside too, so that the bindings can be saved again.
  (void)!system(("rm -rf '" + dir + "'/*").c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  KeyBindingTable t;
  keybind_set_defaults(&t);
  char problem[160] = "";
  EXPECT_FALSE(keybind_load_from(str8((const u8 *)path.data(), path.size()), &t, problem, sizeof(problem)));
  EXPECT_STREQ(problem, "a folder, not a file");
  struct stat st = {};
  EXPECT_TRUE(stat(bad.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "kept as keybindings.json.bad";
  // The folder is moved, not copied: the original name must be free again or a later save would
  // still find it blocked.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  (void)!system(("rm -rf '" + dir + "'").c_str());
}
#endif

TEST_F(KeybindTest, ChordText) {
  // The modifiers are a bit mask without order, so the text has its own fixed order: Ctrl, Alt,
  // Shift, then the key.
  String8 t = keybind_chord_text(scope.arena, KeyMod_Ctrl | KeyMod_Shift | KeyMod_Alt, Key_T);
  EXPECT_EQ(std::string((char *)t.str, t.size), "Ctrl+Alt+Shift+T");
  // A key without a name gives no text at all, not a dangling "Ctrl+".
  EXPECT_EQ(keybind_chord_text(scope.arena, KeyMod_Ctrl, Key_Num5).size, 0u);
}

}  // namespace

namespace {

// Holding the close key: one close at once, none for 120 ms, then every 100 ms
// shrinking to every 50 ms.
TEST(KeybindTabClose, RepeatThrottle) {
  // The caller owns this state: press is the time of the first press, zero while disarmed, and
  // last is the time of the latest close that was let through. The function takes microseconds,
  // hence the factor of 1000 below.
  u64 press = 0, last = 0;
  EXPECT_FALSE(keybind_tab_close_allowed(&press, &last, 1, 50000));   // repeat while disarmed
  EXPECT_TRUE(keybind_tab_close_allowed(&press, &last, 0, 1000000));
  struct Step { u64 at_ms; b32 allowed; };
  // The first press is at 1000 ms. 1110 is 110 ms after it and too early, 1125 is past the 120 ms.
  // 1200 is only 75 ms after that close, 1226 is 101 ms after it. Later 1951 and 2002 each come 51
  // ms after the last close, while 1990 is only 39 ms after it.
  const Step steps[] = {
    {1030, 0}, {1110, 0}, {1125, 1}, {1200, 0}, {1226, 1},   // 100 ms apart near the start
    {1900, 1}, {1951, 1}, {1990, 0}, {2002, 1},               // 50 ms apart after 0.72 s
  };
  for (const Step &s : steps) {
    EXPECT_EQ(keybind_tab_close_allowed(&press, &last, 1, s.at_ms * 1000), s.allowed) << s.at_ms;
  }
  // The time is before the press at 1000000. An unsigned difference would wrap to a huge wait and
  // let the close through, so this case must be refused.
  EXPECT_FALSE(keybind_tab_close_allowed(&press, &last, 1, 500000));  // clock went back
  press = 0;                                                          // disarmed by another binding
  EXPECT_FALSE(keybind_tab_close_allowed(&press, &last, 1, 3000000));
}

}  // namespace
