// The settings and palette tables, their filter, resetting and the number entry.
#include <gtest/gtest.h>
#include "overlay_fakes.h"

namespace {

struct RowsFixture : ::testing::Test {
  AppConfig config = {};
  SettingsLists lists = {};
  SettingsSource source = {};
  void SetUp() override {
    fakes_install();
    config_set_defaults(&config, 0);
    source.config = &config;
    source.lists = &lists;
  }
};

TEST_F(RowsFixture, ThirtyNineRowsWithoutServersSeventyOneWithSixteen) {
  SettingRow rows[SETTINGS_ROW_MAX];
  EXPECT_EQ(settings_rows_build(&source, rows), 39u);
  EXPECT_EQ(std::string((char *)rows[38].title.str, rows[38].title.size), "Open Shaders Folder");
  source.server_count = 16;
  for (u32 i = 0; i < 16; i += 1) source.servers[i] = SettingsServer{str8_lit("box"), str8_lit("10.0.0.1"), 7000 + i, i % 6};
  EXPECT_EQ(settings_rows_build(&source, rows), 71u);
  EXPECT_EQ(std::string((char *)rows[37].title.str, rows[37].title.size), "Remote server: box");
  EXPECT_EQ(std::string((char *)rows[37].description.str, rows[37].description.size), "10.0.0.1:7000 \xC2\xB7 Disconnected");
  EXPECT_EQ(rows[37].command, 9000u);
  EXPECT_EQ(rows[38].command, 9100u);
  EXPECT_EQ(std::string((char *)rows[39].description.str, rows[39].description.size), "10.0.0.1:7001 \xC2\xB7 Connecting");
}

TEST_F(RowsFixture, PaletteFilterKeepsTableOrder) {
  CommandEntry out[SETTINGS_COMMAND_MAX];
  EXPECT_EQ(settings_commands_filter(str8_empty(), out), 46u);
  struct Case {
    const char *query;
    std::vector<u32> ids;
  } cases[] = {
    {"zoom", {32, 38, 39, 40}},
    {"ZOOM", {32, 38, 39, 40}},
    {"clipboard", {41, 42, 43}},
    {"\xC3\x89", {}},   // an accented capital matches only its own bytes
  };
  for (const Case &c : cases) {
    u32 n = settings_commands_filter(str8_cstring(c.query), out);
    std::vector<u32> ids;
    for (u32 i = 0; i < n; i += 1) ids.push_back(out[i].id);
    EXPECT_EQ(ids, c.ids) << c.query;
  }
  EXPECT_TRUE(settings_query_matches(str8_lit("\xC3\xA9"), str8_lit("caf\xC3\xA9")));
  EXPECT_FALSE(settings_query_matches(str8_lit("\xC3\x89"), str8_lit("caf\xC3\xA9")));
}

TEST_F(RowsFixture, ResettingRows) {
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  config.show_tabs = 0;
  config.panel_spring_stiffness = 900;
  config.default_shell_idx = 3;
  memcpy(source.invitation, "velto://x", 9);
  source.invitation_length = 9;
  for (u32 i = 0; i < n; i += 1) {
    String8 t = rows[i].title;
    std::string title((char *)t.str, t.size);
    if (title == "Show Tab Bar" || title == "Panel Motion Curve" || title == "Default Shell" || title == "Remote servers" ||
        title == "Quit Velto") {
      settings_row_apply(&source, &rows[i]);
    }
  }
  EXPECT_EQ(config.show_tabs, 1u);
  EXPECT_EQ(config.panel_spring_stiffness, 576.0f);
  EXPECT_EQ(config.panel_spring_damping, 48.0f);
  EXPECT_EQ(config.default_shell_idx, 0u);
  ASSERT_EQ(ofake.default_profiles.size(), 1u);
  EXPECT_EQ(ofake.default_profiles[0], 0u);
  EXPECT_EQ(source.invitation_length, 0u);
  // Every reset, the action row's too, applies and saves.
  EXPECT_EQ(ofake.applies_saved, 5u);
}

TEST(SettingsNumberEntry, LongestLeadingNumberClamped) {
  struct Case {
    const char *text;
    f32 value;
  } cases[] = {{"40", 36}, {"3", 7}, {"-", 7}, {"abc", 7}, {"12.5x", 12.5f}, {"-20", 7}, {"0x20", 7}, {"1e3", 7}, {"36.", 36}};
  for (const Case &c : cases) EXPECT_EQ(settings_number_entry_value(str8_cstring(c.text), 7, 36), c.value) << c.text;
}

TEST(SettingsChoices, ListsStopAtTheirCapacities) {
  SettingsLists lists = {};
  Theme themes[32] = {};
  for (u32 i = 0; i < 32; i += 1) themes[i].name = str8_lit("user");
  settings_theme_choices_build(&lists, themes, 32);
  EXPECT_EQ(lists.theme_count, 44u);
  EXPECT_EQ(lists.themes[43].value, 43u);
  String8 names[40];
  for (u32 i = 0; i < 40; i += 1) names[i] = str8_lit("shader");
  settings_effect_choices_build(&lists, names, names, 40);
  EXPECT_EQ(lists.effect_count, 36u);
  EXPECT_EQ(lists.effects[35].value, 35u);
}

}  // namespace
