// The portable steps of settings_apply.
#include <gtest/gtest.h>
#include "overlays/settings_apply_parts.h"
#include <string>

namespace {

// Indices past the built-in themes are the user's themes; one that no longer
// exists (its file was removed) gives the default theme, not garbage.
TEST(SettingsApplyParts, ThemeIndexPastTheBuiltInsIsAUserThemeElseTheDefault) {
  Theme user[1] = {};
  user[0].name = str8_lit("Mine");
  user[0].bg = Vec4F32{0.1f, 0.2f, 0.3f, 1};
  Theme gruvbox = {}, t = {};
  theme_init_gruvbox_dark(&gruvbox);
  settings_theme_for_index(&t, 12, user, 0);
  EXPECT_EQ(std::string((char *)t.name.str, t.name.size), std::string((char *)gruvbox.name.str, gruvbox.name.size));
  settings_theme_for_index(&t, 12, user, 1);
  EXPECT_EQ(std::string((char *)t.name.str, t.name.size), "Mine");
  settings_theme_for_index(&t, 6, user, 1);
  EXPECT_EQ(std::string((char *)t.name.str, t.name.size), "Monokai Pro");
}

TEST(SettingsApplyParts, ShadersAreKeptByFileName) {
  BgShaderEntry shaders[3] = {};
  const char *files[3] = {"aaa.hlsl", "blue.hlsl", "red.hlsl"};
  const char *names[3] = {"Aaa [HLSL]", "Blue [HLSL]", "Red [HLSL]"};
  for (u32 i = 0; i < 3; i += 1) {
    shaders[i].file_name = str8_cstring(files[i]);
    shaders[i].display_name = str8_cstring(names[i]);
  }
  AppConfig c = {};
  c.bg_effect = 4;
  String8 chosen = settings_shader_for_effect(&c, shaders, 3);
  EXPECT_EQ(std::string((char *)chosen.str, chosen.size), "blue.hlsl");
  EXPECT_EQ(std::string(c.bg_shader_name, c.bg_shader_name_len), "blue.hlsl");
  // Out of range keeps the name; below 3 empties it.
  c.bg_effect = 9;
  EXPECT_EQ(settings_shader_for_effect(&c, shaders, 3).size, 0u);
  EXPECT_EQ(std::string(c.bg_shader_name, c.bg_shader_name_len), "blue.hlsl");
  // Start-up: a list that gained a file sorting first still finds blue by file name,
  // and a display name saved by an earlier build is found and turned into the file name.
  struct Case {
    const char *saved;
    u32 effect;
  } cases[] = {{"blue.hlsl", 4}, {"Blue [HLSL]", 4}, {"red.hlsl", 5}};
  for (const Case &k : cases) {
    c.bg_effect = 3;
    c.bg_shader_name_len = (u32)strlen(k.saved);
    memset(c.bg_shader_name, 0, sizeof(c.bg_shader_name));
    memcpy(c.bg_shader_name, k.saved, c.bg_shader_name_len);
    EXPECT_TRUE(settings_shader_match_saved(&c, shaders, 3)) << k.saved;
    EXPECT_EQ(c.bg_effect, k.effect) << k.saved;
    EXPECT_EQ(std::string(c.bg_shader_name, c.bg_shader_name_len), files[k.effect - 3]) << k.saved;
  }
  c.bg_effect = 1;
  settings_shader_for_effect(&c, shaders, 3);
  EXPECT_EQ(c.bg_shader_name_len, 0u);
}

// The user themes read again (a file added before the chosen one, or the chosen
// one removed): the chosen theme is found by its name, never by its old index.
TEST(SettingsApplyParts, ThemeIndexFollowsItsThemeAfterAReload) {
  Theme after[3] = {};
  after[0].name = str8_lit("Added First");
  after[1].name = str8_lit("Rose Pine");
  after[2].name = str8_lit("Ocean");
  struct Case { u32 index; const char *name; u32 want; };
  const Case cases[] = {
    {12, "Rose Pine", 13},   // it moved down one place
    {13, "Ocean", 14},
    {12, "Gone", 0},         // removed: the default, not whatever took its place
    {5, "", 5},              // built-in themes are not in the list
  };
  for (const Case &c : cases) {
    EXPECT_EQ(settings_theme_index_after_reload(c.index, str8_cstring(c.name), after, 3), c.want) << c.name;
  }
}

}  // namespace
