// The default shell choice reaches the configuration: resolved against the
// profiles, stored in the record and written with it.
#include <gtest/gtest.h>
#include <string>
#include "app/app_default_shell.h"

namespace {

// Copies exactly size bytes, so the text needs no terminating zero.
std::string text8(String8 s) { return std::string((const char *)s.str, s.size); }

struct DefaultShellConfigTest : testing::Test {
  Arena *arena = 0;
  ShellProfileList *list = 0;
  AppConfig config;
  ShellDefaultChoice choice = {};
  void SetUp() override {
    arena = arena_alloc();
    list = push_struct(arena, ShellProfileList);
    config_set_defaults(&config, 0);
    // The chosen command outlives the fixture object, so it is cleared here and again in TearDown
    // to keep one test's shell out of the next.
    conpty_default_shell_set(str8_empty());
  }
  void TearDown() override {
    conpty_default_shell_set(str8_empty());
    arena_destroy(arena);
  }
  void add(const char *name, const char *command) {
    ShellProfile p = {};
    p.name = str8_cstring(name);
    p.command = str8_cstring(command);
    profile_add(arena, list, &p);
  }
  void store_name(const char *name, u32 index) {
    // The whole buffer is cleared first because the name is compared as a C string: a shorter "git
    // bash" written over "Command Prompt" would otherwise keep the old tail. The name must be
    // shorter than the buffer.
    memset(config.default_shell_name, 0, sizeof(config.default_shell_name));
    memcpy(config.default_shell_name, name, strlen(name));
    config.default_shell_name_len = (u32)strlen(name);
    config.default_shell_idx = index;
  }
};

TEST_F(DefaultShellConfigTest, TheResolvedChoiceIsStoredAndWritten) {
  add("Command Prompt", "\"C:\\windows\\system32\\cmd.exe\"");
  add("Git Bash", "\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l");
  // An empty name defers to the index, but a name without a match does not: PowerShell with index
  // 1 ends at Command Prompt, index 0, while an empty name with index 1 gives Git Bash.
  const struct {
    const char *name;
    const char *stored_name;
    u32 stored_index;
    const char *chosen;
    u32 index;
  } cases[] = {
    {"nothing stored takes the list's default", "", 0, "Command Prompt", 0},
    {"a name found again, case aside", "git bash", 0, "Git Bash", 1},
    {"an index without a name", "", 1, "Git Bash", 1},
    {"a name no profile has", "PowerShell", 1, "Command Prompt", 0},
  };
  for (auto c : cases) {
    list->default_index = 0;   // as discovery hands the list over
    store_name(c.stored_name, c.stored_index);
    // True means the record changed. Each row qualifies, since its stored name differs from the
    // chosen one, if only in case.
    EXPECT_TRUE(app_default_shell_resolve(&config, list, &choice)) << c.name;
    EXPECT_STREQ(config.default_shell_name, c.chosen) << c.name;
    EXPECT_EQ(config.default_shell_name_len, (u32)strlen(c.chosen)) << c.name;
    EXPECT_EQ(config.default_shell_idx, c.index) << c.name;
    EXPECT_EQ(text8(conpty_default_shell()), text8(list->profiles[c.index].command)) << c.name;
    EXPECT_FALSE(app_default_shell_resolve(&config, list, &choice)) << c.name << ": resolving again changes nothing";
    // What the next save writes reads back as the choice.
    String8 json = config_write_json(arena, &config);
    AppConfig read;
    config_set_defaults(&read, 0);
    // Asserted rather than expected: the comparisons below mean nothing if the text did not parse.
    ASSERT_TRUE(config_read_json((const char *)json.str, &read));
    EXPECT_STREQ(read.default_shell_name, c.chosen) << c.name;
    EXPECT_EQ(read.default_shell_idx, c.index) << c.name;
  }
}

TEST_F(DefaultShellConfigTest, AnEmptyListKeepsTheStoredChoice) {
  store_name("Git Bash", 1);
  // A command is set beforehand so that the last check can tell that resolving against an empty
  // list cleared it.
  conpty_default_shell_set(str8_lit("cmd.exe"));
  EXPECT_FALSE(app_default_shell_resolve(&config, list, &choice));
  EXPECT_STREQ(config.default_shell_name, "Git Bash");
  EXPECT_EQ(config.default_shell_idx, 1u);
  EXPECT_EQ(conpty_default_shell_chosen().size, 0u) << "no profile, no chosen command: the fallback answers";
}

}  // namespace
