// AppConfig: config.bin migrations and hostile input, config.json keys, round trips,
// damaged files kept beside the new ones, and saves only when something changed.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include "app/app_config.h"
#include "app/app_config_fields.h"
#include "tests/app/config_fixture_record.h"

namespace {

// A written config.json holds each field the table stores there, once, and nothing else.
void expect_every_json_field_once(String8 text) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  JsonRead read = json_read(scope.arena, text, CONFIG_JSON_MAX_BYTES, 0);
  ASSERT_NE(read.root, nullptr) << read.error << " at " << read.error_offset << " in\n" << (const char *)text.str;
  u64 stored = 0;
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    // Rows without this flag are stored in config.bin alone, so they must not count towards the
    // expected total.
    if (!(f->flags & ConfigFieldFlag_Json)) continue;
    stored += 1;
    EXPECT_NE(json_member(read.root, str8_cstring(f->name)), nullptr) << f->name;
  }
  // The loop has found a member for each stored row; an equal total then leaves no room for an
  // unknown key or a second copy of a known one.
  EXPECT_EQ(read.root->count, stored);
  arena_scope_end(scope);
}

// Builds a config.bin image that claims the given version. The edit runs on a record of defaults
// before it is written, and null leaves the defaults; being a plain function pointer, it takes
// only lambdas without captures. The version is patched into bytes 4 to 7 afterwards, so the
// record has the current layout whatever version the header names. The image lives in the caller's
// arena.
String8 bin_image(Arena *arena, u32 version, void (*edit)(AppConfig *)) {
  AppConfig c;
  config_set_defaults(&c, 0);
  if (edit) edit(&c);
  String8 image = config_write_bin(arena, &c);
  memcpy(image.str + 4, &version, 4);
  return image;
}

// Gives a test its own record of defaults and a scratch scope. Images, texts and parse trees made
// in scope.arena are gone after TearDown, so nothing may hold on to them beyond the test.
struct ConfigTest : testing::Test {
  ArenaScope scope;
  AppConfig config;
  void SetUp() override {
    scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    config_set_defaults(&config, 0);
  }
  void TearDown() override { arena_scope_end(scope); }
};

TEST_F(ConfigTest, BinMigrationsByVersion) {
  struct Case {
    const char *name;
    u32 version;
    void (*edit)(AppConfig *);
    void (*check)(const AppConfig &);
  };
  // A case names the version in the header, the edit made before writing and the check on what was
  // read. Edits move a field away from its default so that a reset shows: in the version 4 case
  // speed 2 comes back as 0.5 and opacity 0.9 as 0.25. Versions 13 and 14 with the same edit pin
  // the boundary for the paste question: the first gives 1, the second keeps the stored 0. The
  // column width case is about range, not age: 5 is replaced by 50.
  const Case cases[] = {
    {"v3 springs become 576/48", 3, [](AppConfig *c) { c->panel_spring_stiffness = 900; },
     [](const AppConfig &c) { EXPECT_EQ(c.panel_spring_stiffness, 576.0f); EXPECT_EQ(c.panel_spring_damping, 48.0f); }},
    {"v13 keeps springs", 13, nullptr,
     [](const AppConfig &c) { EXPECT_EQ(c.panel_spring_stiffness, 900.0f); EXPECT_EQ(c.panel_spring_damping, 60.0f); }},
    {"v4 resets the background effect", 4, [](AppConfig *c) { c->bg_effect = 2; c->bg_effect_speed = 2; c->bg_effect_opacity = 0.9f; },
     [](const AppConfig &c) { EXPECT_EQ(c.bg_effect, 0u); EXPECT_EQ(c.bg_effect_speed, 0.5f); EXPECT_EQ(c.bg_effect_opacity, 0.25f); }},
    {"v6 turns particles off", 6, nullptr, [](const AppConfig &c) { EXPECT_EQ(c.cursor_particles, 0u); }},
    {"v8 cursor lengths reset", 8, [](AppConfig *c) { c->cursor_animation_length = 0.4f; },
     [](const AppConfig &c) { EXPECT_FLOAT_EQ(c.cursor_animation_length, 0.15f); EXPECT_FLOAT_EQ(c.cursor_short_animation_length, 0.04f); }},
    {"column width 5 becomes 50", 13, [](AppConfig *c) { c->column_width_percent = 5; },
     [](const AppConfig &c) { EXPECT_EQ(c.column_width_percent, 50.0f); }},
    {"v1 pane spacing and reserved", 1, [](AppConfig *c) { c->pane_spacing = 20; c->reserved_124 = 1; },
     [](const AppConfig &c) { EXPECT_EQ(c.pane_spacing, 6.0f); EXPECT_EQ(c.reserved_120, 14.0f); }},
    {"v13 asks before a multi-line paste", 13, [](AppConfig *c) { c->paste_confirm_multiline = 0; },
     [](const AppConfig &c) { EXPECT_EQ(c.paste_confirm_multiline, 1u); }},
    {"v14 keeps the paste question off", 14, [](AppConfig *c) { c->paste_confirm_multiline = 0; },
     [](const AppConfig &c) { EXPECT_EQ(c.paste_confirm_multiline, 0u); }},
    {"v9 shader name cleared", 9, [](AppConfig *c) { strcpy(c->bg_shader_name, "waves.hlsl"); c->bg_shader_name_len = 10; },
     [](const AppConfig &c) { EXPECT_STREQ(c.bg_shader_name, ""); EXPECT_EQ(c.bg_shader_name_len, 0u); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    ASSERT_TRUE(config_read_bin(bin_image(scope.arena, k.version, k.edit), &c));
    k.check(c);
  }
}

TEST_F(ConfigTest, BinRejectsForeignFilesWhole) {
  // The image carries 20 where the defaults have 13, so a reader that copied anything before
  // refusing would be seen in font_size.
  String8 good = bin_image(scope.arena, 13, [](AppConfig *c) { c->font_size = 20; });
  struct Case { const char *name; String8 data; };
  // The variants are patched in copies, because writing into good itself would damage the image
  // the other cases start from. Version 15 is one past the 14 that a save writes.
  String8 v15 = str8_copy(scope.arena, good);
  u32 fifteen = 15, zero = 0;
  memcpy(v15.str + 4, &fifteen, 4);
  String8 v0 = str8_copy(scope.arena, good);
  memcpy(v0.str + 4, &zero, 4);
  String8 magic = str8_copy(scope.arena, good);
  magic.str[0] = 'X';
  const Case cases[] = {
    {"version 15", v15}, {"version 0", v0}, {"wrong magic", magic},
    {"short", str8_prefix(good, 300)}, {"empty", str8_empty()},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    EXPECT_FALSE(config_read_bin(k.data, &c));
    EXPECT_EQ(c.font_size, 13.0f);
  }
}

TEST_F(ConfigTest, HostileBinIsBoundedAndSane) {
  String8 image = bin_image(scope.arena, 13, [](AppConfig *c) {
    memset(c->font_name, 'A', sizeof(c->font_name));   // no NUL anywhere
    c->font_name_len = 5000;
    // NaN compares false with both ends of a range, so a check written as "below lo or above hi"
    // would let it pass. The reader has to end up with the fresh 13 all the same.
    c->font_size = NAN;
    c->line_spacing = 1e30f;
    c->cursor_shape = 77;
    c->default_shell_name_len = 0xFFFFFFFF;
  });
  AppConfig c;
  config_set_defaults(&c, 0);
  ASSERT_TRUE(config_read_bin(image, &c));
  // The stored count of 5000 must not be believed: the array has 64 bytes, so at most 63
  // characters and a terminator fit. The shell name's count of 0xFFFFFFFF likewise has to come
  // down to 0.
  EXPECT_EQ(c.font_name_len, 63u);
  EXPECT_EQ(c.font_name[63], 0);
  EXPECT_EQ(c.font_size, 13.0f);
  EXPECT_EQ(c.line_spacing, 1.0f);
  EXPECT_EQ(c.cursor_shape, 0u);
  EXPECT_EQ(c.default_shell_name_len, 0u);
}

TEST_F(ConfigTest, JsonKeys) {
  struct Case {
    const char *name;
    const char *json;
    void (*check)(const AppConfig &);
  };
  // These texts are all valid JSON, so only single values can be refused. The long name has 64
  // characters, one more than fit before the terminator. Indexes are unsigned 32-bit values, but
  // negative ones are taken by their bit pattern: -1 becomes 0xFFFFFFFF and -2147483648 becomes
  // 0x80000000, while 4294967296 is one too large and ignored. The name length counts bytes, not
  // letters: the accented letter takes two, which makes 10.
  const Case cases[] = {
    {"font size out of range kept", "{\"font_size\": 40}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 13.0f); }},
    {"font size taken", "{\"font_size\": 15.5}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 15.5f); }},
    {"cursor length fallback", "{\"cursor_animation_length\": 0.9}",
     [](const AppConfig &c) { EXPECT_FLOAT_EQ(c.cursor_animation_length, 0.15f); }},
    {"boolean from 7", "{\"animations\": 7}", [](const AppConfig &c) { EXPECT_EQ(c.animations, 1u); }},
    {"cursor shape 4 ignored", "{\"cursor_shape\": 4}", [](const AppConfig &c) { EXPECT_EQ(c.cursor_shape, 0u); }},
    {"space before colon is JSON", "{\"font_size\" : 20}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 20.0f); }},
    {"long name ignored", "{\"font_name\": \"0123456789012345678901234567890123456789012345678901234567890123\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Maple Mono"); }},
    {"escaped quote and backslash", "{\"default_shell_name\": \"a\\\"b\\\\c\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.default_shell_name, "a\"b\\c"); EXPECT_EQ(c.default_shell_name_len, 5u); }},
    {"column width 5 ignored", "{\"column_width_percent\": 5}", [](const AppConfig &c) { EXPECT_EQ(c.column_width_percent, 50.0f); }},
    {"split mode 2 ignored", "{\"split_shell_mode\": 2}", [](const AppConfig &c) { EXPECT_EQ(c.split_shell_mode, 0u); }},
    {"negative boolean ignored", "{\"show_tabs\": -1}", [](const AppConfig &c) { EXPECT_EQ(c.show_tabs, 1u); }},
    {"boolean from a huge number", "{\"animations\": 2914400443, \"ligatures\": 0}",
     [](const AppConfig &c) { EXPECT_EQ(c.animations, 1u); EXPECT_EQ(c.ligatures, 0u); }},
    {"boolean from true and false", "{\"smooth_scroll\": false, \"cursor_springs\": true}",
     [](const AppConfig &c) { EXPECT_EQ(c.smooth_scroll, 0u); EXPECT_EQ(c.cursor_springs, 1u); }},
    {"indexes of 2^31 and more", "{\"theme_idx\": 2147483648, \"mod_key\": 4294967295, \"default_shell_idx\": 3000000000}",
     [](const AppConfig &c) { EXPECT_EQ(c.theme_idx, 0x80000000u); EXPECT_EQ(c.mod_key, 0xFFFFFFFFu); EXPECT_EQ(c.default_shell_idx, 3000000000u); }},
    {"negative index from older files", "{\"theme_idx\": -1, \"default_shell_idx\": -2147483648}",
     [](const AppConfig &c) { EXPECT_EQ(c.theme_idx, 0xFFFFFFFFu); EXPECT_EQ(c.default_shell_idx, 0x80000000u); }},
    {"index past u32 ignored", "{\"theme_idx\": 4294967296}", [](const AppConfig &c) { EXPECT_EQ(c.theme_idx, 0u); }},
    {"escaped name", "{\"font_name\": \"Caf\\u00e9 Mono\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Caf\xc3\xa9 Mono"); EXPECT_EQ(c.font_name_len, 10u); }},
    {"name with a NUL ignored", "{\"font_name\": \"a\\u0000b\"}", [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Maple Mono"); }},
    {"number where a name goes", "{\"font_name\": 5, \"font_size\": \"15\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Maple Mono"); EXPECT_EQ(c.font_size, 13.0f); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    // A refused value does not refuse the file, so the result is true also for the cases whose key
    // was ignored.
    EXPECT_TRUE(config_read_json(k.json, &c));
    k.check(c);
  }
  // A null text is refused with false instead of being read.
  EXPECT_FALSE(config_read_json(nullptr, &config));
}

TEST_F(ConfigTest, JsonThatIsNotOneObjectIsRefusedWhole) {
  struct Case {
    const char *name, *json;
  };
  // The texts carry a font_size of 20, mostly ahead of the fault. Were values applied while
  // parsing, it would already be in the record when the fault is met; the whole text therefore has
  // to be parsed before any field is set.
  const Case cases[] = {
    {"truncated", "{\r\n  \"font_size\": 20.0,\r\n  \"line_spa"},
    {"missing comma", "{\"font_size\": 20.0 \"theme_idx\": 3}"},
    {"raw quote in a name", "{\"font_size\": 20.0, \"font_name\": \"Fira\"Code\"}"},
    {"trailing comma", "{\"font_size\": 20.0,}"},
    {"not an object", "[{\"font_size\": 20.0}]"},
    {"name that is not UTF-8", "{\"font_size\": 20.0, \"font_name\": \"\xff\"}"},
    {"raw tab in a name", "{\"font_size\": 20.0, \"font_name\": \"a\tb\"}"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    // The buffer is not initialised, so the reader has to fill it itself.
    char problem[160];
    EXPECT_FALSE(config_read_json_text(str8_cstring(k.json), &c, problem, sizeof(problem)));
    EXPECT_NE(problem[0], 0);
    EXPECT_EQ(c.font_size, 13.0f) << "a refused text sets nothing";
  }
}

TEST_F(ConfigTest, JsonKeysThatWereIgnoredAreReported) {
  struct Case {
    const char *name, *json, *problem;
  };
  // These texts load, and the problem text tells what was left out. A refused value is reported
  // whether the field then keeps its earlier value, as font_size does, or falls back to the fresh
  // one, as cursor_animation_length does.
  const Case cases[] = {
    {"clean", "{\"font_size\": 15.0, \"theme_idx\": 2}", ""},
    {"out of range", "{\"font_size\": 40, \"theme_idx\": 2}", "key \"font_size\": value refused"},
    {"cursor length fallback", "{\"cursor_animation_length\": 0.9}", "key \"cursor_animation_length\": value refused"},
    {"typo in a key", "{\"font_sise\": 15.0}", "unknown key \"font_sise\""},
    {"long name", "{\"bg_shader_name\": \"0123456789012345678901234567890123456789012345678901234567890123\"}",
     "key \"bg_shader_name\": value refused"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    char problem[160];
    EXPECT_TRUE(config_read_json_text(str8_cstring(k.json), &c, problem, sizeof(problem)));
    // For the clean case this also requires that the reader writes an empty text, since the buffer
    // starts out with arbitrary bytes.
    EXPECT_STREQ(problem, k.problem);
  }
}

TEST_F(ConfigTest, JsonIsWrittenValidAndLosslessWhateverTheRecordHolds) {
  // Values from 2^31 upwards would turn negative if they were written through a signed 32-bit
  // integer.
  config.theme_idx = 0x80000000u;
  config.mod_key = 0xFFFFFFFFu;
  config.default_shell_idx = 3000000000u;
  config.animations = 2914400443u;
  config.ligatures = 0;
  config.line_spacing = NAN;
  const char shell[] = "pwsh \"x\"\\\n\x01\x7f";
  // sizeof copies the terminator along with the text, while strlen leaves it out of the length.
  // The name mixes quotes, a backslash, a newline and a control byte, which JSON text can hold
  // only in escaped form.
  memcpy(config.default_shell_name, shell, sizeof(shell));
  config.default_shell_name_len = (u32)strlen(shell);
  const char font[] = "Caf\xc3\xa9\xff";      // ends in a byte that is not UTF-8
  memcpy(config.font_name, font, sizeof(font));
  config.font_name_len = (u32)strlen(font);
  String8 text = config_write_json(scope.arena, &config);
  expect_every_json_field_once(text);
  for (u64 i = 0; i < text.size; i += 1) {
    // Line breaks are let through here because the writer puts them between members. One left raw
    // inside a string would not get past the strict parse further down.
    if (text.str[i] < 0x20) {
      ASSERT_TRUE(text.str[i] == '\n' || text.str[i] == '\r') << "control byte at " << i;
    }
  }
  EXPECT_NE(strstr((const char *)text.str, "\"animations\": 1,"), nullptr);
  // Reading back would not be enough to pin this form, because -2147483648 is also read as
  // 0x80000000. The comma at the end makes sure the whole number was matched and not just its
  // first digits.
  EXPECT_NE(strstr((const char *)text.str, "\"theme_idx\": 2147483648,"), nullptr);
  EXPECT_NE(strstr((const char *)text.str, "\"mod_key\": 4294967295,"), nullptr);
  AppConfig back;
  config_set_defaults(&back, 0);
  char problem[160];
  ASSERT_TRUE(config_read_json_text(text, &back, problem, sizeof(problem)));
  EXPECT_STREQ(problem, "");
  EXPECT_EQ(back.theme_idx, 0x80000000u);
  EXPECT_EQ(back.mod_key, 0xFFFFFFFFu);
  EXPECT_EQ(back.default_shell_idx, 3000000000u);
  EXPECT_EQ(back.animations, 1u);
  EXPECT_EQ(back.ligatures, 0u);
  EXPECT_EQ(back.line_spacing, 1.0f);                 // NaN is written as the fresh value
  EXPECT_STREQ(back.default_shell_name, shell);
  // The bytes ef bf bd are U+FFFD in UTF-8. Replacing the stray byte keeps the file readable;
  // written as it was, the reader would refuse the whole text, as it does for a name that is not
  // UTF-8.
  EXPECT_STREQ(back.font_name, "Caf\xc3\xa9\xef\xbf\xbd");   // the stray byte became U+FFFD
}

TEST_F(ConfigTest, BinOnOffFieldsAreZeroOrOne) {
  // Any nonzero word counts as on and is brought down to 1, so 2914400443 and 7 both read as 1.
  // The stored 0 for show_tabs, whose default is 1, shows that an off switch is still taken from
  // the file.
  String8 image = bin_image(scope.arena, 13, [](AppConfig *c) {
    c->animations = 2914400443u;
    c->reverse_wheel = 7;
    c->show_tabs = 0;
  });
  AppConfig c;
  config_set_defaults(&c, 0);
  ASSERT_TRUE(config_read_bin(image, &c));
  EXPECT_EQ(c.animations, 1u);
  EXPECT_EQ(c.reverse_wheel, 1u);
  EXPECT_EQ(c.show_tabs, 0u);
}

TEST_F(ConfigTest, JsonRoundTripWithItsDecimals) {
  config.column_width_percent = 33.33333f;
  config.font_size = 14.0f;
  // The quote and the backslash have to be escaped on writing and restored on reading; left raw,
  // the quote would end the string early.
  strcpy(config.bg_shader_name, "my \"odd\\ shader.hlsl");
  config.bg_shader_name_len = (u32)strlen(config.bg_shader_name);
  config.theme_idx = 7;
  String8 text = config_write_json(scope.arena, &config);
  AppConfig back;
  config_set_defaults(&back, 0);
  ASSERT_TRUE(config_read_json((const char *)text.str, &back));
  // The text may round to four decimals but not to three: 33.3333 is within the tolerance, 33.333
  // would be off by 0.0003.
  EXPECT_NEAR(back.column_width_percent, 33.3333f, 1e-4);
  EXPECT_EQ(back.font_size, 14.0f);
  EXPECT_STREQ(back.bg_shader_name, config.bg_shader_name);
  EXPECT_EQ(back.theme_idx, 7u);
  expect_every_json_field_once(text);
}

// Files as this version wrote them (tests/app/data, written from
// config_fixture_record): they load into that record, and writing the record
// gives the same bytes again, so the stored formats stay what users have.
TEST_F(ConfigTest, StoredFilesLoadAndAreWrittenAgainByteForByte) {
  AppConfig expected;
  config_fixture_record(&expected);
  String8 bin = os_file_read_at_most(scope.arena, str8_lit(VELTO_APP_TEST_DATA "/config.bin"), 4096);
  String8 json = os_file_read_at_most(scope.arena, str8_lit(VELTO_APP_TEST_DATA "/config.json"), 4096);
  // Checked before the load so that a missing or cut file fails with its size instead of as a
  // refused image.
  ASSERT_EQ(bin.size, (u64)CONFIG_BIN_SIZE);
  ASSERT_NE(json.size, 0u);

  AppConfig from_bin;
  config_set_defaults(&from_bin, 0);
  ASSERT_TRUE(config_read_bin(bin, &from_bin));
  // The comparison covers the whole record, including the unused bytes behind the names. It holds
  // only as long as the defaults and the reader leave those bytes the same as the fixture does.
  EXPECT_EQ(memcmp(&from_bin, &expected, sizeof(expected)), 0) << "config.bin loads as written";
  String8 bin_again = config_write_bin(scope.arena, &from_bin);
  // The strings are built with explicit sizes, since the image contains zero bytes that would
  // otherwise end them early.
  EXPECT_EQ(std::string((char *)bin_again.str, bin_again.size), std::string((char *)bin.str, bin.size));

  // config.json lacks the fields only config.bin stores: read over the binary
  // record it must change nothing, and alone it must give the record's keys.
  AppConfig both = from_bin;
  char problem[160];
  ASSERT_TRUE(config_read_json_text(json, &both, problem, sizeof(problem)));
  EXPECT_STREQ(problem, "");
  EXPECT_EQ(memcmp(&both, &expected, sizeof(expected)), 0) << "config.json agrees with config.bin";
  AppConfig json_only;
  // Starting from defaults instead of from_bin shows that the keys alone are enough to write the
  // same text again.
  config_set_defaults(&json_only, 0);
  ASSERT_TRUE(config_read_json_text(json, &json_only, problem, sizeof(problem)));
  String8 json_again = config_write_json(scope.arena, &json_only);
  std::string written((char *)json_again.str, json_again.size), stored((char *)json.str, json.size);
  // Carriage returns are dropped on both sides, so a stored file whose line endings were converted
  // still compares equal. The rest has to match exactly.
  for (std::string *t : {&written, &stored}) t->erase(std::remove(t->begin(), t->end(), '\r'), t->end());
  EXPECT_EQ(written, stored);
}

#if !defined(_WIN32)
// The folder tests use POSIX calls for their temporary folders and sparse files;
// the files' code is the same in both builds.
std::string file_text(const std::string &path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file. Where the
  // difference matters, a test also asks file_exists or looks at the load report.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Existence is read from the modification time: a path with none reported counts as absent.
bool file_exists(const std::string &path) { return os_path_properties(str8_cstring(path.c_str())).modified != 0; }

void file_put(const std::string &path, const std::string &bytes) {
  // ASSERT_TRUE leaves only this helper when it fails. The failure is recorded, but the calling
  // test carries on.
  ASSERT_TRUE(os_file_write_all(str8_cstring(path.c_str()), str8((const u8 *)bytes.data(), bytes.size())));
}

// A configuration folder of its own, with the run log written to a file in it.
struct ConfigFolderTest : ConfigTest {
  std::string dir, folder;
  String8 folder8;
  void SetUp() override {
    // The base goes first because it opens the scratch scope from which the command line below is
    // allocated.
    ConfigTest::SetUp();
    char tmpl[] = "/tmp/velto_config_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    // The configuration sits one level below the temporary folder. Pointing APPDATA at dir
    // therefore makes config_save_if_changed write into this same folder, while the run log stays
    // outside it.
    folder = dir + "/Velto";
    folder8 = str8_cstring(folder.c_str());
    ASSERT_TRUE(os_make_directory_tree(folder.c_str()));
    // Set ahead of log_setup, which opens the log.
    setenv("VELTO_LOG", (dir + "/run.log").c_str(), 1);
    String8Chain args = {};
    str8_chain_append(scope.arena, &args, str8_lit("velto.exe"));
    CommandLine cmdline = cmdline_parse(scope.arena, args);
    log_setup(&cmdline);
  }
  void TearDown() override {
    // The log is closed before its folder is removed. Tests that called run_log have closed it
    // already, so log_shutdown has to accept a second call.
    log_shutdown();
    unsetenv("VELTO_LOG");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
    // Comes last, in the reverse order of SetUp: the scratch scope is closed after the log and the
    // folder are gone.
    ConfigTest::TearDown();
  }
  std::string path(const char *name) { return folder + "/" + name; }
  // Closes the log so that its lines are in the file before it is read. Call it only after the
  // load whose lines are wanted.
  std::string run_log() {
    log_shutdown();
    return file_text(dir + "/run.log");
  }
  ConfigLoadReport load(AppConfig *c) {
    // Left uninitialised, so config_load_from has to fill in the report for both files, also when
    // one of them is absent.
    ConfigLoadReport report;
    config_load_from(folder8, c, &report);
    return report;
  }
  // The fixture's configuration saved, then loaded into *c from defaults with what
  // was stored noted; false when the save failed.
  bool saved_then_loaded(AppConfig *c, ConfigStored *stored) {
    if (!config_save_to(folder8, &config)) return false;
    // Back to defaults first, so that what *c holds afterwards beyond them came from the files.
    config_set_defaults(c, 0);
    ConfigLoadReport report = load(c);
    // The stored note is what config_save_if_changed compares with later. Taken right after a
    // clean load, it matches *c, and the next call finds nothing to write.
    config_stored_after_load(stored, c, &report);
    return true;
  }
};

TEST_F(ConfigFolderTest, SaveThenLoad) {
  AppConfig fresh;
  config_set_defaults(&fresh, 0);
  // An empty folder is no error: the load returns false and leaves the record as the caller set it
  // up.
  EXPECT_FALSE(config_load_from(folder8, &fresh));
  EXPECT_EQ(fresh.panel_spring_stiffness, 900.0f);
  config.font_size = 18;
  config.theme_idx = 3;
  ASSERT_TRUE(config_save_to(folder8, &config));
  std::string bin = file_text(path("config.bin"));
  ASSERT_EQ(bin.size(), (u64)CONFIG_BIN_SIZE);
  // The header is the four-byte mark followed by the version as a little-endian 32-bit number,
  // here 14. The length of 8 is given because the literal contains zeros.
  EXPECT_EQ(memcmp(bin.data(), "GCLV\x0e\0\0\0", 8), 0);
  AppConfig loaded;
  config_set_defaults(&loaded, 0);
  ConfigLoadReport report = load(&loaded);
  EXPECT_TRUE(report.bin.clean && report.json.clean);
  EXPECT_EQ(loaded.font_size, 18.0f);
  EXPECT_EQ(loaded.theme_idx, 3u);
  EXPECT_FALSE(file_exists(path("config.json.bad")));
  EXPECT_FALSE(file_exists(path("config.bin.bad")));
  // Loading sound files must leave no line in the log; such lines are for files that did not load
  // cleanly.
  EXPECT_EQ(run_log().find("[Config]"), std::string::npos);
}

TEST_F(ConfigFolderTest, DamagedJsonSurvivesAsBadWithALogLine) {
  // Writes a sound config.bin beside the file that is damaged next, so the load still has one good
  // source.
  ASSERT_TRUE(config_save_to(folder8, &config));
  const std::string damaged = "{\r\n  \"font_size\": 20.0,\r\n  \"my own note\r\n";   // a hand edit cut short
  file_put(path("config.json"), damaged);
  AppConfig c;
  config_set_defaults(&c, 0);
  ConfigLoadReport report = load(&c);
  EXPECT_TRUE(report.json.found);
  EXPECT_FALSE(report.json.used);
  EXPECT_TRUE(report.json.keep.kept);
  EXPECT_STREQ(report.json.keep.name, "config.json.bad");
  EXPECT_EQ(c.font_size, 13.0f) << "config.bin's value stands";
  EXPECT_EQ(file_text(path("config.json.bad")), damaged);
  // A text that fails to parse is copied and stays in place. That differs from the oversized and
  // foreign files below, which are gone from their old name after the load.
  EXPECT_EQ(file_text(path("config.json")), damaged) << "loading leaves the file alone";
  std::string log = run_log();
  EXPECT_NE(log.find("[Config] config.json did not load cleanly (not valid JSON"), std::string::npos) << log;
  EXPECT_NE(log.find("keeping it as config.json.bad"), std::string::npos) << log;

  // The next save writes a sound file; the copy stays.
  ConfigStored stored;
  config_stored_after_load(&stored, &c, &report);
  // With nothing known about what the files hold, config_save_if_changed cannot skip the next
  // save, even when the record was not edited.
  EXPECT_FALSE(stored.known);
  config_save_to(folder8, &c);
  EXPECT_EQ(file_text(path("config.json.bad")), damaged);
  EXPECT_NE(json_read(scope.arena, str8_cstring(file_text(path("config.json")).c_str()), 65535, 0).root, nullptr);

  // A later damaged file is kept beside the earlier copy, never over it.
  file_put(path("config.json"), "{\"font_size\": 15.0, \"font_sise\": 16.0}");
  config_set_defaults(&c, 0);
  report = load(&c);
  EXPECT_TRUE(report.json.used);
  EXPECT_FALSE(report.json.clean);
  EXPECT_EQ(c.font_size, 15.0f);
  EXPECT_EQ(file_text(path("config.json.bad")), damaged);
  EXPECT_EQ(file_text(path("config.json.bad.2")), "{\"font_size\": 15.0, \"font_sise\": 16.0}");
  EXPECT_STREQ(report.json.keep.name, "config.json.bad.2");
}

TEST_F(ConfigFolderTest, OversizedOrForeignFilesAreMovedAside) {
  struct Case {
    const char *name, *file;
    std::string bytes;
    const char *problem;
  };
  std::string bin_v15(CONFIG_BIN_SIZE, '\0');
  // The right mark and the right size, with only the version one too high, so no other check can
  // be the one that refuses it.
  memcpy(&bin_v15[0], "GCLV\x0f\0\0\0", 8);
  // Valid JSON throughout, but the 70000 characters of padding push it past 65535 bytes. The
  // font_size of 20 inside must therefore not be taken.
  std::string big_json = "{\"font_size\": 20.0, \"pad\": \"" + std::string(70000, 'x') + "\"}";
  const Case cases[] = {
    {"config.bin one byte too long", "config.bin", std::string(CONFIG_BIN_SIZE + 1, '\0'), "513 bytes where a configuration has 512"},
    {"config.bin short", "config.bin", "GCLV", "4 bytes where a configuration has 512"},
    {"config.bin foreign", "config.bin", std::string(CONFIG_BIN_SIZE, 'x'), "not a Velto configuration"},
    {"config.bin from a newer Velto", "config.bin", bin_v15, "unknown version 15"},
    {"config.json over 64 KB", "config.json", big_json, "larger than 65535 bytes"},
    {"config.json empty", "config.json", "", "empty"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string bad = path(k.file) + ".bad";
    // Removes the copy an earlier case left, since otherwise this one would be kept as ".bad.2"
    // and the comparison below would read the old bytes.
    unlink(bad.c_str());
    file_put(path(k.file), k.bytes);
    AppConfig c;
    config_set_defaults(&c, 0);
    ConfigLoadReport report = load(&c);
    ConfigFileNote *note = strcmp(k.file, "config.bin") == 0 ? &report.bin : &report.json;
    EXPECT_TRUE(note->found);
    EXPECT_FALSE(note->used);
    EXPECT_TRUE(note->keep.kept);
    // The size is judged before the content: 513 zero bytes are reported by their length, although
    // they do not start with the right mark either.
    EXPECT_STREQ(note->problem, k.problem);
    EXPECT_EQ(c.font_size, 13.0f);
    EXPECT_EQ(file_text(bad), k.bytes);
    EXPECT_FALSE(file_exists(path(k.file)));
  }
}

// A folder where a file belongs is named at load (the sidebar's notice comes
// from the note) and left as it is; the other file still loads.
TEST_F(ConfigFolderTest, AFolderInPlaceOfAFileIsRefusedAndLeftAlone) {
  AppConfig saved;
  config_set_defaults(&saved, 0);
  // Both files get 20 instead of the default 13, so finding 20 later shows that the remaining file
  // was read.
  saved.font_size = 20.0f;
  ASSERT_TRUE(config_save_to(folder8, &saved));
  for (const char *name : {"config.json", "config.bin"}) {
    SCOPED_TRACE(name);
    std::string other = path(strcmp(name, "config.json") == 0 ? "config.bin" : "config.json");
    // Held back to be written again at the end of the round, because the next round needs this
    // file as its sound one.
    std::string kept = file_text(path(name));
    unlink(path(name).c_str());
    ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
    AppConfig c;
    config_set_defaults(&c, 0);
    ConfigLoadReport report = load(&c);
    ConfigFileNote *note = strcmp(name, "config.bin") == 0 ? &report.bin : &report.json;
    EXPECT_TRUE(note->found);
    // Found is the only mark set: the folder is noticed but not read, and no copy of it is kept.
    EXPECT_FALSE(note->used || note->clean || note->keep.kept);
    EXPECT_STREQ(note->problem, "a folder stands in its place");
    EXPECT_EQ(c.font_size, 20.0f) << "the other file still loads";
    struct stat st;
    EXPECT_TRUE(stat(path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_FALSE(file_exists(path(name) + ".bad"));
    // rmdir removes only an empty folder, so this also shows that the load put nothing inside.
    ASSERT_EQ(rmdir(path(name).c_str()), 0);
    file_put(path(name), kept);
  }
}

TEST_F(ConfigFolderTest, HugeBinIsNotReadWhole) {
  // 1.9 GB with a valid header: only its size is looked at.
  std::string bin = path("config.bin");
  // The length is given explicitly because the header ends in zero bytes. The version is 13, an
  // accepted one, so the refusal has to come from the size.
  file_put(bin, std::string("GCLV\x0d\0\0\0", 8));
  // Growing a file with truncate fills it with zeros that take up no disk blocks on file systems
  // with sparse files, so the test stays quick.
  ASSERT_EQ(truncate(bin.c_str(), 1900ll * 1000 * 1000), 0);
  AppConfig c;
  config_set_defaults(&c, 0);
  ConfigLoadReport report = load(&c);
  EXPECT_FALSE(report.bin.used);
  EXPECT_TRUE(report.bin.keep.kept);
  EXPECT_STREQ(report.bin.problem, "1900000000 bytes where a configuration has 512");
  EXPECT_TRUE(file_exists(bin + ".bad"));
}

TEST_F(ConfigFolderTest, SavesOnlyWhenSomethingChanged) {
  setenv("APPDATA", dir.c_str(), 1);   // config_save writes to %APPDATA%/Velto
  AppConfig c;
  ConfigStored stored;
  ASSERT_TRUE(saved_then_loaded(&c, &stored));
  EXPECT_TRUE(stored.known);
  unlink(path("config.json").c_str());   // a write would bring it back
  EXPECT_FALSE(config_save_if_changed(&c, &stored));
  EXPECT_FALSE(file_exists(path("config.json")));
  c.theme_idx = 4;
  // True means that a save was made. It also brings the stored note up to date, which is why the
  // same call two lines further down returns false.
  EXPECT_TRUE(config_save_if_changed(&c, &stored));
  EXPECT_NE(file_text(path("config.json")).find("\"theme_idx\": 4,"), std::string::npos);
  EXPECT_FALSE(config_save_if_changed(&c, &stored));
  unsetenv("APPDATA");
}

// A folder in place of config.json: the save says which file and why, and every
// later call tries again until the file can be written.
TEST_F(ConfigFolderTest, AnUnwritableFileIsReportedAndTriedAgain) {
  setenv("APPDATA", dir.c_str(), 1);
  AppConfig c;
  ConfigStored stored;
  ASSERT_TRUE(saved_then_loaded(&c, &stored));
  unlink(path("config.json").c_str());
  ASSERT_EQ(mkdir(path("config.json").c_str(), 0755), 0);
  c.theme_idx = 5;
  // The result tells that a save was attempted, not that it worked. Success is read from
  // stored.failed, and stored.problem names the file and the reason.
  EXPECT_TRUE(config_save_if_changed(&c, &stored));
  EXPECT_TRUE(stored.failed);
  EXPECT_STREQ(stored.problem, "config.json: a folder stands in its place");
  EXPECT_TRUE(config_save_if_changed(&c, &stored)) << "unchanged, but the files are not known to hold it";
  ASSERT_EQ(rmdir(path("config.json").c_str()), 0);
  // The record has not changed since the failed attempts, yet it is written now that the path is
  // free. Only this success clears the failed mark and lets the next call return false.
  EXPECT_TRUE(config_save_if_changed(&c, &stored));
  EXPECT_FALSE(stored.failed);
  EXPECT_NE(file_text(path("config.json")).find("\"theme_idx\": 5,"), std::string::npos);
  EXPECT_FALSE(config_save_if_changed(&c, &stored));
  unsetenv("APPDATA");
}
#endif

}  // namespace

#include "app/app_config_workspace.h"

namespace {

TEST(ConfigApply, WorkspaceTakesSpringsAnimationsAndColumnWidth) {
  Arena *arena = arena_alloc();
  Theme theme = {};
  TerminalFont font = {};
  Workspace *ws = workspace_create(arena, &theme, &font, FontTag{});
  // The panel is made before the configuration is applied, so the checks show that existing panels
  // are updated too, not just the values kept for new ones.
  Panel *panel = workspace_new_panel(ws);
  ASSERT_NE(panel, nullptr);
  AppConfig c;
  config_set_defaults(&c, 0);
  c.column_width_percent = 5;          // out of range: 50
  c.panel_animations = 1;
  c.animations = 0;                    // the general switch wins
  c.panel_spring_stiffness = 1200;
  config_apply_to_workspace(&c, ws);
  // The setting is a percentage and the workspace keeps a fraction, so the fallback of 50 arrives
  // as 0.5.
  EXPECT_EQ(ws->column_width_fraction, 0.5f);
  EXPECT_EQ(ws->panel_animations, 0u);
  EXPECT_EQ(ws->panel_stiffness, 1200.0f);
  EXPECT_EQ(panel->position.stiffness, 1200.0f);
  // Damping was not edited, so the default 60 reaches the zoom spring while the stiffness of 1200
  // reaches the position spring.
  EXPECT_EQ(panel->zoom.damping, 60.0f);
  // Either argument may be null, and the call then has to return without touching the other.
  config_apply_to_workspace(nullptr, ws);
  config_apply_to_workspace(&c, nullptr);
  // The workspace was created from this arena, so neither it nor its panel may be used after this.
  arena_destroy(arena);
}

}  // namespace
