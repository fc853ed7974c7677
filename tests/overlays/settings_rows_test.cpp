// The settings and palette tables, their filter, resetting and the number entry.
#include <gtest/gtest.h>
#include "qor_core/base/base_fuzzy_rank.h"
#include "overlay_fakes.h"
#include "app/app_config_fields.h"
#include <set>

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

// After the fixed rows, two rows per remote server in list order, and the two
// folder rows last; with the most servers every row still fits.
TEST_F(RowsFixture, ServerRowsComeBetweenTheFixedRowsAndTheFolderRows) {
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 without = settings_rows_build(&source, rows);
  ASSERT_GE(without, 2u);
  EXPECT_EQ(str(rows[without - 3].title), "Reconnect remote servers");
  EXPECT_EQ(rows[without - 2].command, (u32)Cmd_Open_ThemesFolder);
  EXPECT_EQ(std::string((char *)rows[without - 1].title.str, rows[without - 1].title.size), "Open Shaders Folder");
  source.server_count = SETTINGS_SERVER_MAX;
  for (u32 i = 0; i < SETTINGS_SERVER_MAX; i += 1) source.servers[i] = SettingsServer{str8_lit("box"), str8_lit("10.0.0.1"), 7000 + i, i % 6};
  u32 with = settings_rows_build(&source, rows);
  ASSERT_EQ(with, without + 2 * SETTINGS_SERVER_MAX);
  u32 first = without - 2;
  EXPECT_EQ(std::string((char *)rows[first].title.str, rows[first].title.size), "Remote server: box");
  EXPECT_EQ(std::string((char *)rows[first].description.str, rows[first].description.size), "10.0.0.1:7000 \xC2\xB7 Disconnected");
  EXPECT_EQ(rows[first].command, (u32)Cmd_Remote_Reconnect_First);
  EXPECT_EQ(rows[first + 1].command, (u32)Cmd_Remote_Remove_First);
  EXPECT_EQ(std::string((char *)rows[first + 2].description.str, rows[first + 2].description.size), "10.0.0.1:7001 \xC2\xB7 Connecting");
  EXPECT_EQ(rows[with - 1].command, (u32)Cmd_Open_ShadersFolder);
}

// The rows follow the servers list as it is at each build: a server enrolled
// or removed since the last build shows at once.
TEST_F(RowsFixture, ServerRowsAreReadFromTheListAtEachBuild) {
  host_servers = {{str8_lit("lab"), str8_lit("lab.example"), 7443, 2, 11}, {str8_lit("nas"), str8_lit("10.1.2.3"), 9000, 3, 12}};
  overlay_host.remote_servers = fake_remote_servers;
  SettingRow rows[SETTINGS_ROW_MAX];
  ASSERT_EQ(settings_rows_build(&source, rows), 43u);
  struct Case {
    u32 row;
    const char *title, *description;
    u32 command;
  } cases[] = {
    {37, "Remote server: lab", "lab.example:7443 \xC2\xB7 Connected", 9000},
    // Each remove row names its server (two servers gave two identical rows).
    {38, "Remove remote server: lab", "lab.example:7443 \xC2\xB7 server id 11", 9100},
    {39, "Remote server: nas", "10.1.2.3:9000 \xC2\xB7 Server identity changed: remove it and add a new invitation", 9001},
    {40, "Remove remote server: nas", "10.1.2.3:9000 \xC2\xB7 server id 12", 9101},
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

// The configuration field a row edits, found by where its value lives; 0 for
// rows that edit none.
const ConfigField *row_field(const AppConfig &config, const SettingRow &row) {
  const void *value = row.toggle_value ? (const void *)row.toggle_value : row.slider_value ? (const void *)row.slider_value
                    : row.stepper_value ? (const void *)row.stepper_value : row.choice_value ? (const void *)row.choice_value
                    : (const void *)row.curve_stiffness;
  if (!value) return 0;
  return config_field_at((u32)((const u8 *)value - (const u8 *)&config));
}

// Every row that edits a configuration field is that field's Settings row in the
// field table, and every field the table gives a row has one. config.json takes
// exactly what the row's slider or stepper can reach.
TEST_F(RowsFixture, RowsAndConfigJsonShareTheFieldsLimits) {
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  std::set<std::string> edited;
  for (u32 i = 0; i < n; i += 1) {
    const SettingRow &r = rows[i];
    b32 edits = r.toggle_value || r.slider_value || r.stepper_value || r.choice_value || r.curve_stiffness;
    if (!edits) continue;
    SCOPED_TRACE(str(r.title));
    const ConfigField *f = row_field(config, r);
    ASSERT_NE(f, nullptr) << "the row edits no field of the table";
    ASSERT_NE(f->settings_title, nullptr);
    EXPECT_EQ(str(r.title), f->settings_title);
    edited.insert(f->name);
    if (r.curve_damping) edited.insert(config_field_at((u32)((const u8 *)r.curve_damping - (const u8 *)&config))->name);
    f32 lo = r.slider_value ? r.slider_min : r.stepper_min, hi = r.slider_value ? r.slider_max : r.stepper_max;
    if (!(r.slider_value || r.stepper_value) || !(f->flags & ConfigFieldFlag_Json)) continue;
    struct Probe { double value; b32 taken; };
    const Probe probes[] = {{lo, 1}, {hi, 1}, {lo - (hi - lo) / 100, 0}, {hi + (hi - lo) / 100, 0}};
    for (const Probe &p : probes) {
      AppConfig c;
      config_set_defaults(&c, 0);
      char json[160], problem[160];
      snprintf(json, sizeof(json), "{\"%s\": %.6f}", f->name, p.value);
      config_read_json_text(str8_cstring(json), &c, problem, sizeof(problem));
      EXPECT_EQ(problem[0] == 0, (bool)p.taken) << json << (p.taken ? " is on the row's scale" : " is off the row's scale");
    }
  }
  for (u32 i = 0; i < config_field_count; i += 1) {
    if (config_fields[i].settings_title) {
      EXPECT_TRUE(edited.count(config_fields[i].name)) << config_fields[i].name << " has no row";
    }
  }
}

// A fresh configuration shows no reset arrow; after every row was moved away
// from it, resetting each row gives back exactly the fresh configuration.
TEST_F(RowsFixture, EveryResetRestoresTheFreshValue) {
  AppConfig initial = config;
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  for (u32 i = 0; i < n; i += 1) EXPECT_FALSE(settings_row_differs(&rows[i])) << str(rows[i].title);
  for (u32 i = 0; i < n; i += 1) {
    SettingRow &r = rows[i];
    if (r.toggle_value) *r.toggle_value = !r.toggle_default;
    if (r.slider_value) *r.slider_value = r.slider_default != r.slider_max ? r.slider_max : r.slider_min;
    if (r.stepper_value) *r.stepper_value = r.stepper_default != r.stepper_max ? r.stepper_max : r.stepper_min;
    if (r.choice_value) *r.choice_value = r.choice_default + 1;
    if (r.curve_stiffness) *r.curve_stiffness = 200, *r.curve_damping = 20;
    if (r.kind != SettingKind_Action && r.kind != SettingKind_Text) {
      EXPECT_TRUE(settings_row_differs(&r)) << str(r.title);
    }
  }
  for (u32 i = 0; i < n; i += 1) settings_row_apply(&source, &rows[i]);
  for (u32 i = 0; i < config_field_count; i += 1) {
    const ConfigField *f = &config_fields[i];
    EXPECT_EQ(memcmp((u8 *)&config + f->offset, (u8 *)&initial + f->offset, f->size), 0) << f->name << " was not reset";
  }
}

// Without a query every command shows in table order; a query keeps every
// match, ranked, and equal ranks keep table order.
TEST_F(RowsFixture, PaletteFilterKeepsEveryMatchAndTableOrderForTies) {
  CommandEntry out[SETTINGS_COMMAND_MAX];
  u32 all = settings_commands_filter(str8_empty(), out);
  std::vector<u32> palette, listed;
  for (u32 i = 0; i < command_table_count; i += 1) {
    if (command_table[i].palette) palette.push_back(command_table[i].id);
  }
  for (u32 i = 0; i < all; i += 1) listed.push_back(out[i].id);
  EXPECT_EQ(listed, palette) << "every palette command of the table, in table order";
  EXPECT_EQ(out[0].id, (u32)Cmd_Tab_New);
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
    // Words a row is known by, from Settings too: the command, not a row whose
    // description happens to hold the letters.
    {1, "find", "Find in Buffer (Search)"},
    {0, "git", "Toggle Notification Center"},
    {1, "git", "Toggle Notification Center"},
    {0, "agent", "Toggle Notification Center"},
    {1, "agent", "Run in Background on Close"},   // "agent tasks" keep running
    {0, "alert", "Toggle Notification Center"},
    {1, "alert", "Toggle Notification Center"},
    {0, "fullscreen", "Toggle Window Fullscreen"},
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
  config.panel_spring_stiffness = 576;
  config.panel_spring_damping = 48;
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
  EXPECT_EQ(config.panel_spring_stiffness, 900.0f);
  EXPECT_EQ(config.panel_spring_damping, 60.0f);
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
