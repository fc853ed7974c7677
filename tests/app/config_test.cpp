// AppConfig: config.bin migrations and hostile input, config.json keys, round trips.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include "app/app_config.h"

namespace {

String8 bin_image(Arena *arena, u32 version, void (*edit)(AppConfig *)) {
  AppConfig c;
  config_set_defaults(&c, 0);
  if (edit) edit(&c);
  String8 image = config_write_bin(arena, &c);
  memcpy(image.str + 4, &version, 4);
  return image;
}

struct ConfigTest : testing::Test {
  ArenaScope scope;
  AppConfig config;
  void SetUp() override {
    scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    config_set_defaults(&config, 0);
  }
  void TearDown() override { arena_scope_end(scope); }
};

TEST_F(ConfigTest, FreshDefaultsMatchTheTable) {
  EXPECT_EQ(config.font_size, 13.0f);
  EXPECT_STREQ(config.font_name, "Maple Mono");
  EXPECT_EQ(config.font_name_len, 10u);
  EXPECT_EQ(config.panel_spring_stiffness, 900.0f);
  EXPECT_EQ(config.panel_spring_damping, 60.0f);
  EXPECT_EQ(config.cursor_particles, 1u);
  EXPECT_EQ(config.background_on_close, 1u);
  AppConfig snap;
  config_set_defaults(&snap, 1);
  EXPECT_EQ(snap.panel_animations, 0u);
}

TEST_F(ConfigTest, BinMigrationsByVersion) {
  struct Case {
    const char *name;
    u32 version;
    void (*edit)(AppConfig *);
    void (*check)(const AppConfig &);
  };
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
  String8 good = bin_image(scope.arena, 13, [](AppConfig *c) { c->font_size = 20; });
  struct Case { const char *name; String8 data; };
  String8 v14 = str8_copy(scope.arena, good);
  u32 fourteen = 14, zero = 0;
  memcpy(v14.str + 4, &fourteen, 4);
  String8 v0 = str8_copy(scope.arena, good);
  memcpy(v0.str + 4, &zero, 4);
  String8 magic = str8_copy(scope.arena, good);
  magic.str[0] = 'X';
  const Case cases[] = {
    {"version 14", v14}, {"version 0", v0}, {"wrong magic", magic},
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
    c->font_size = NAN;
    c->line_spacing = 1e30f;
    c->cursor_shape = 77;
    c->default_shell_name_len = 0xFFFFFFFF;
  });
  AppConfig c;
  config_set_defaults(&c, 0);
  ASSERT_TRUE(config_read_bin(image, &c));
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
  const Case cases[] = {
    {"font size out of range kept", "{\"font_size\": 40}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 13.0f); }},
    {"font size taken", "{\"font_size\": 15.5}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 15.5f); }},
    {"cursor length fallback", "{\"cursor_animation_length\": 0.9}",
     [](const AppConfig &c) { EXPECT_FLOAT_EQ(c.cursor_animation_length, 0.22f); }},
    {"boolean from 7", "{\"animations\": 7}", [](const AppConfig &c) { EXPECT_EQ(c.animations, 1u); }},
    {"cursor shape 4 ignored", "{\"cursor_shape\": 4}", [](const AppConfig &c) { EXPECT_EQ(c.cursor_shape, 0u); }},
    {"space before colon ignored", "{\"font_size\" : 20}", [](const AppConfig &c) { EXPECT_EQ(c.font_size, 13.0f); }},
    {"long name ignored", "{\"font_name\": \"0123456789012345678901234567890123456789012345678901234567890123\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Maple Mono"); }},
    {"raw quote cuts the name", "{\"font_name\": \"Fira\"Code\"}", [](const AppConfig &c) { EXPECT_STREQ(c.font_name, "Fira"); }},
    {"escaped quote and backslash", "{\"default_shell_name\": \"a\\\"b\\\\c\"}",
     [](const AppConfig &c) { EXPECT_STREQ(c.default_shell_name, "a\"b\\c"); EXPECT_EQ(c.default_shell_name_len, 5u); }},
    {"column width 5 ignored", "{\"column_width_percent\": 5}", [](const AppConfig &c) { EXPECT_EQ(c.column_width_percent, 50.0f); }},
    {"split mode 2 ignored", "{\"split_shell_mode\": 2}", [](const AppConfig &c) { EXPECT_EQ(c.split_shell_mode, 0u); }},
    {"negative boolean ignored", "{\"show_tabs\": -1}", [](const AppConfig &c) { EXPECT_EQ(c.show_tabs, 1u); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    AppConfig c;
    config_set_defaults(&c, 0);
    EXPECT_TRUE(config_read_json(k.json, &c));
    k.check(c);
  }
  EXPECT_FALSE(config_read_json(nullptr, &config));
}

TEST_F(ConfigTest, JsonRoundTripWithItsDecimals) {
  config.column_width_percent = 33.33333f;
  config.font_size = 14.0f;
  strcpy(config.bg_shader_name, "my \"odd\\ shader.hlsl");
  config.bg_shader_name_len = (u32)strlen(config.bg_shader_name);
  config.theme_idx = 7;
  String8 text = config_write_json(scope.arena, &config);
  AppConfig back;
  config_set_defaults(&back, 0);
  ASSERT_TRUE(config_read_json((const char *)text.str, &back));
  EXPECT_NEAR(back.column_width_percent, 33.3333f, 1e-4);
  EXPECT_EQ(back.font_size, 14.0f);
  EXPECT_STREQ(back.bg_shader_name, config.bg_shader_name);
  EXPECT_EQ(back.theme_idx, 7u);
  int keys = 0;
  for (u64 i = 0; i < text.size; i += 1) keys += text.str[i] == ':';
  EXPECT_EQ(keys, 33);
}

TEST_F(ConfigTest, SaveThenLoadFromFolder) {
  String8 temp = os_get_env(scope.arena, "TEMP");
  if (temp.size == 0) temp = str8_lit("/tmp");
  String8 folder = str8_printf(scope.arena, "%.*s/velto_config_%u_%llu/Velto", str8_varg(temp), os_process_id(),
                               (unsigned long long)os_now_us());
  AppConfig fresh;
  config_set_defaults(&fresh, 0);
  EXPECT_FALSE(config_load_from(folder, &fresh));
  EXPECT_EQ(fresh.panel_spring_stiffness, 900.0f);
  config.font_size = 18;
  config.theme_idx = 3;
  ASSERT_TRUE(config_save_to(folder, &config));
  String8 bin = os_file_read_all(scope.arena, str8_printf(scope.arena, "%.*s/config.bin", str8_varg(folder)));
  ASSERT_EQ(bin.size, (u64)CONFIG_BIN_SIZE);
  EXPECT_EQ(memcmp(bin.str, "GCLV\x0d\0\0\0", 8), 0);
  AppConfig loaded;
  config_set_defaults(&loaded, 0);
  EXPECT_TRUE(config_load_from(folder, &loaded));
  EXPECT_EQ(loaded.font_size, 18.0f);
  EXPECT_EQ(loaded.theme_idx, 3u);
}

}  // namespace

#include "app/app_config_workspace.h"

namespace {

TEST(ConfigApply, WorkspaceTakesSpringsAnimationsAndColumnWidth) {
  Arena *arena = arena_alloc();
  Theme theme = {};
  TerminalFont font = {};
  Workspace *ws = workspace_create(arena, &theme, &font, FontTag{});
  Panel *panel = workspace_new_panel(ws);
  ASSERT_NE(panel, nullptr);
  AppConfig c;
  config_set_defaults(&c, 0);
  c.column_width_percent = 5;          // out of range: 50
  c.panel_animations = 1;
  c.animations = 0;                    // the general switch wins
  c.panel_spring_stiffness = 1200;
  config_apply_to_workspace(&c, ws);
  EXPECT_EQ(ws->column_width_fraction, 0.5f);
  EXPECT_EQ(ws->panel_animations, 0u);
  EXPECT_EQ(ws->panel_stiffness, 1200.0f);
  EXPECT_EQ(panel->position.stiffness, 1200.0f);
  EXPECT_EQ(panel->zoom.damping, 60.0f);
  config_apply_to_workspace(nullptr, ws);
  config_apply_to_workspace(&c, nullptr);
  arena_destroy(arena);
}

}  // namespace
