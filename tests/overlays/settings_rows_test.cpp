// The settings and palette tables, their filter, resetting and the number entry.
#include <gtest/gtest.h>
#include "qor_core/base/base_fuzzy_rank.h"
#include "overlay_fakes.h"

namespace {

struct RowsFixture : ::testing::Test {
  AppConfig config = {};
  SettingsLists lists = {};
  SettingsSource source = {};
  char invitation[SETTINGS_INVITATION_CAPACITY] = {};
  u32 invitation_length = 0;
  void SetUp() override {
    fakes_install();
    config_set_defaults(&config, 0);
    source.config = &config;
    source.lists = &lists;
    source.invitation = invitation;
    source.invitation_length = &invitation_length;
  }
};

std::string str(String8 s) { return std::string((const char *)s.str, s.size); }

// The servers list the fake host offers the settings rows.
std::vector<SettingsServer> host_servers;
u32 fake_remote_servers(SettingsServer *out, u32 capacity) {
  u32 n = 0;
  for (const SettingsServer &s : host_servers) {
    if (n < capacity) out[n++] = s;
  }
  return n;
}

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

// The rows follow the servers list as it is at each build: a server enrolled
// or removed since the last build shows at once.
TEST_F(RowsFixture, ServerRowsAreReadFromTheListAtEachBuild) {
  host_servers = {{str8_lit("lab"), str8_lit("lab.example"), 7443, 2}, {str8_lit("nas"), str8_lit("10.1.2.3"), 9000, 3}};
  overlay_host.remote_servers = fake_remote_servers;
  SettingRow rows[SETTINGS_ROW_MAX];
  ASSERT_EQ(settings_rows_build(&source, rows), 43u);
  struct Case {
    u32 row;
    const char *title, *description;
    u32 command;
  } cases[] = {
    {37, "Remote server: lab", "lab.example:7443 \xC2\xB7 Connected", 9000},
    {38, "Remove remote server", "Remote server: lab", 9100},
    {39, "Remote server: nas", "10.1.2.3:9000 \xC2\xB7 Server identity changed: remove it and add a new invitation", 9001},
    {40, "Remove remote server", "Remote server: nas", 9101},
    {41, "Open Theme Folder", "Open the themes folder to add or edit custom JSON color schemes.", 46},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(str(rows[c.row].title), c.title) << c.row;
    EXPECT_EQ(str(rows[c.row].description), c.description) << c.row;
    EXPECT_EQ(rows[c.row].command, c.command) << c.row;
    EXPECT_EQ(rows[c.row].kind, (u32)SettingKind_Action) << c.row;
  }
  host_servers.erase(host_servers.begin());
  ASSERT_EQ(settings_rows_build(&source, rows), 41u);
  EXPECT_EQ(str(rows[37].title), "Remote server: nas");
  EXPECT_EQ(rows[37].command, 9000u);
  host_servers.clear();
  EXPECT_EQ(settings_rows_build(&source, rows), 39u);
}

// The "Remote servers" row edits the buffer the source names (the one the
// "Add remote server" command enrols), not a copy of its own.
TEST_F(RowsFixture, InvitationRowEditsTheSourcesBuffer) {
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_build(&source, rows);
  SettingRow *row = &rows[34];
  ASSERT_EQ(str(row->title), "Remote servers");
  EXPECT_EQ(row->text_buffer, invitation);
  EXPECT_EQ(row->text_length, &invitation_length);
  EXPECT_EQ(row->text_capacity, (u32)SETTINGS_INVITATION_CAPACITY);
  source.invitation = 0;
  source.invitation_length = 0;
  settings_rows_build(&source, rows);
  EXPECT_EQ(rows[34].text_buffer, nullptr);
  EXPECT_FALSE(settings_row_differs(&rows[34]));
}

// A fresh configuration starts with particle trails on and springs of 900 and
// 60, while the rows' reset values are off and 576 and 48 (the configuration's
// fresh values and its rows' defaults differ on purpose): exactly those two rows
// show the reset arrow.
TEST_F(RowsFixture, FreshConfigurationDiffersFromTheRowDefaultsInTwoRows) {
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  std::vector<std::string> differ;
  for (u32 i = 0; i < n; i += 1) {
    if (settings_row_differs(&rows[i])) differ.push_back(str(rows[i].title));
  }
  EXPECT_EQ(differ, (std::vector<std::string>{"Cursor Particle Trails", "Panel Motion Curve"}));
  EXPECT_EQ(config.cursor_particles, 1u);
  EXPECT_EQ(config.panel_spring_stiffness, 900.0f);
  EXPECT_EQ(config.panel_spring_damping, 60.0f);
}

// Without a query every command shows in table order; a query keeps every
// match, ranked, and equal ranks keep table order.
TEST_F(RowsFixture, PaletteFilterKeepsEveryMatchAndTableOrderForTies) {
  CommandEntry out[SETTINGS_COMMAND_MAX];
  EXPECT_EQ(settings_commands_filter(str8_empty(), out), 46u);
  EXPECT_EQ(out[0].id, 20u);
  struct Case {
    const char *query;
    std::vector<u32> ids;
  } cases[] = {
    {"zoom", {32, 38, 39, 40}},      // the word in the title and its description first, then by place
    {"ZOOM", {32, 38, 39, 40}},
    {"clipboard", {42, 43, 41}},     // title and description, then the description alone
    {"\xC3\x89", {}},   // an accented capital matches only its own bytes
  };
  for (const Case &c : cases) {
    u32 n = settings_commands_filter(str8_cstring(c.query), out);
    std::vector<u32> ids;
    for (u32 i = 0; i < n; i += 1) ids.push_back(out[i].id);
    EXPECT_EQ(ids, c.ids) << c.query;
  }
}

// What a user types first, and the row that must come first: the palette's
// commands and the Settings rows, through the one ranking of every list.
TEST_F(RowsFixture, ObviousRowComesFirst) {
  struct Case {
    b32 settings;
    const char *query, *first;
  } cases[] = {
    {0, "find", "Find in Buffer (Search)"},
    {0, "theme", "Set Theme: "},
    {0, "split", "Split Right"},
    {0, "paste", "Paste Clipboard Text"},
    {0, "zoom in", "Font Zoom In"},
    {0, "nt", "New Tab in Focused Panel"},
    {0, "copy", "Copy Selection"},
    {0, "about", "About Velto"},
    {1, "theme", "Color Scheme"},
    {1, "font", "Font"},
    {1, "font size", "Font Size"},
    {1, "shell", "Default Shell"},
    {1, "opacity", "Background Opacity"},
    {1, "quit", "Quit Velto"},
  };
  for (const Case &c : cases) {
    std::string first;
    if (c.settings) {
      SettingRow rows[SETTINGS_ROW_MAX];
      ASSERT_GT(settings_rows_filter(&source, str8_cstring(c.query), rows), 0u) << c.query;
      first = str(rows[0].title);
    } else {
      CommandEntry out[SETTINGS_COMMAND_MAX];
      ASSERT_GT(settings_commands_filter(str8_cstring(c.query), out), 0u) << c.query;
      first = str(out[0].title);
    }
    EXPECT_EQ(first.substr(0, strlen(c.first)), c.first) << (c.settings ? "Settings: " : "palette: ") << c.query;
  }
}

TEST_F(RowsFixture, ResettingRows) {
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  config.show_tabs = 0;
  config.panel_spring_stiffness = 900;
  config.default_shell_idx = 3;
  memcpy(invitation, "velto://x", 9);
  invitation_length = 9;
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
  EXPECT_EQ(invitation_length, 0u);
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
