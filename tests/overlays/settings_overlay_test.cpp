// The Settings and Commands overlay driven by events, against the fake host.
#include <gtest/gtest.h>
#include "overlay_fakes.h"
#include "overlays/settings_widgets.h"
#include <math.h>
#include <string>

namespace {

const Vec4F32 kWindow = {0, 0, 1400, 900};

struct OverlayFixture : ::testing::Test {
  AppConfig config = {};
  SettingsLists lists = {};
  SettingsSource source = {};
  SettingsUi ui;
  Theme user_themes[1];

  void SetUp() override {
    fakes_install();
    config_set_defaults(&config, 0);
    source.config = &config;
    source.lists = &lists;
    settings_theme_choices_build(&lists, user_themes, 0);
    String8 shells[2] = {str8_lit("cmd.exe"), str8_lit("PowerShell")};
    settings_shell_choices_build(&lists, shells, 2);
    String8 shaders[2] = {str8_lit("Blue [HLSL]"), str8_lit("Red [HLSL]")};
    String8 files[2] = {str8_lit("blue.hlsl"), str8_lit("red.hlsl")};
    settings_effect_choices_build(&lists, shaders, files, 2);
    keybind_set_defaults(&keybind_table);
    settings_ui_init(&ui, &source, &keybind_table);
    ofake.ui = &ui;
  }
  void TearDown() override { ofake.ui = 0; }

  b32 send(WindowEvent e) { return settings_handle_event(&ui, &e, kWindow, 1, fake_fonts()); }
  // As Windows delivers typing: the key's press, then its character.
  void type(const char *text) {
    for (const char *p = text; *p; p += 1) {
      char c = *p;
      u32 key = 0;
      if (c >= '0' && c <= '9') key = Key_0 + (u32)(c - '0');
      else if (c >= 'a' && c <= 'z') key = keybind_key_from_name(str8((const u8 *)p, 1));
      else if (c == ' ') key = Key_Space;
      else if (c == '-') key = Key_Minus;
      if (key) send(ev_key(key));
      send(ev_char((u8)c));
    }
  }
  void draw() { settings_draw(&ui, kWindow, 1, 0.016f, &theme, fake_fonts(), Vec2F32{-1, -1}); }
  Theme theme = fake_theme();
  // The centre of row `index` as laid out now (the list scrolled to show it).
  Vec2F32 row_point(u32 index, f32 x_from_left) {
    SettingsLayout l = settings_layout(&ui, kWindow, 1, 1);
    ui.overlay.scroll = fminf((f32)index * l.row_h, l.max_scroll);
    return Vec2F32{l.list.x + x_from_left, l.list.y + (f32)index * l.row_h - ui.overlay.scroll + l.row_h / 2};
  }
};

// A row's title and description end before everything drawn at its right: the
// widget, the reset arrow and, for the column width, its percent value, with a
// UI font wider than the one the panel was made for, at scale 1 and 1.5. (The
// description of "Vertical Split Width" ran under its "50%".)
static f32 wide_measure(FontTag, f32 size, String8 text) { return 0.8f * size * (f32)text.size; }
TEST_F(OverlayFixture, RowTextsEndBeforeTheirWidgets) {
  overlay_paint.measure = wide_measure;
  config.column_width_percent = 100;
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_build(&source, rows);
  u32 labelled = 0;
  for (f32 s : {1.0f, 1.5f}) {
    Vec4F32 box = {20 * s, 100, 20 * s + 600 * s, 100 + 44 * s};
    for (u32 i = 0; i < n; i += 1) {
      SettingRow *row = &rows[i];
      SCOPED_TRACE(std::string((const char *)row->title.str, row->title.size) + " at " + std::to_string(s));
      SettingsRowGeometry g = settings_row_geometry(row, box, s, fake_font());
      b32 has_widget = g.widget.z > g.widget.x && !(row->kind == SettingKind_Text && !row->text_buffer);   // an empty text row draws none
      if (has_widget) {
        EXPECT_LE(g.text_right, g.widget.x);
      }
      if (settings_row_differs(row)) {
        EXPECT_LE(g.text_right, g.reset.x);
      }
      if (row->slider_shows_value) {
        labelled += 1;
        EXPECT_LE(g.text_right, g.value_label_x);
        EXPECT_LE(g.reset.z, g.value_label_x);
      }
    }
  }
  EXPECT_EQ(labelled, 2u);
}

TEST_F(OverlayFixture, FontSizeNumberEntryClampsAndSavesOnce) {
  struct Case {
    const char *typed;
    f32 stored;
  } cases[] = {{"40", 36}, {"3", 7}, {"-", 7}, {"20", 20}, {"abc", 13}};
  for (const Case &c : cases) {
    config.font_size = 13;
    ofake.applies_saved = 0;
    settings_toggle_mode(&ui, SettingsMode_Settings);
    ASSERT_TRUE(ui.overlay.open);
    type("font size");
    send(ev_key(Key_Enter));
    ASSERT_TRUE(ui.entry_active) << c.typed;
    send(ev_char('\r'));                    // the Enter key's own character
    send(ev_key(Key_Backspace));
    send(ev_char(8));
    send(ev_key(Key_Backspace));
    send(ev_char(8));
    EXPECT_TRUE(ui.entry_active) << c.typed;
    type(c.typed);
    send(ev_key(Key_Enter));
    EXPECT_FALSE(ui.entry_active);
    EXPECT_EQ(config.font_size, c.stored) << c.typed;
    // An empty entry (letters are refused) stores nothing.
    EXPECT_EQ(ofake.applies_saved, strcmp(c.typed, "abc") ? 1u : 0u) << c.typed;
    settings_close(&ui);
  }
}

TEST_F(OverlayFixture, EveryPaletteEntryRunsItsCommandByEnterAndByClick) {
  CommandEntry entries[SETTINGS_COMMAND_MAX];
  u32 n = settings_commands_build(entries);
  ASSERT_GT(n, 0u);
  for (u32 way = 0; way < 2; way += 1) {
    for (u32 i = 0; i < n; i += 1) {
      if (ui.overlay.open) settings_close(&ui);
      settings_toggle_mode(&ui, SettingsMode_Commands);
      ofake.commands.clear();
      if (way == 0) {
        for (u32 k = 0; k < i; k += 1) send(ev_key(Key_Down));
        send(ev_key(Key_Enter));
      } else {
        Vec2F32 p = row_point(i, 120);
        send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, p.x, p.y));
      }
      ASSERT_EQ(ofake.commands.size(), 1u) << "entry " << i << " way " << way;
      EXPECT_EQ(ofake.commands[0], entries[i].id) << "entry " << i << " way " << way;
      b32 switches = entries[i].id == Cmd_Settings_Toggle || entries[i].id == Cmd_Settings_DefaultShell;
      EXPECT_EQ((b32)ui.overlay.open, switches) << "entry " << i;
      if (switches) {
        EXPECT_EQ(ui.overlay.mode, (u32)SettingsMode_Settings);
      }
    }
  }
}

TEST_F(OverlayFixture, ColorSchemeDropdownChoosesByFilterKeepsThemeForFolderAndIgnoresRightButton) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("color scheme");
  send(ev_key(Key_Enter));
  ASSERT_TRUE(ui.dropdown.open);
  EXPECT_EQ(ofake.theme_reloads, 1u);
  // 12 themes, a separator and the folder row; the current theme is checked.
  ASSERT_EQ(ui.dropdown.row_count, 14u);
  EXPECT_TRUE(ui.dropdown_items[0].checked);
  EXPECT_EQ(ui.dropdown_items[12].kind, (u32)MenuKind_Separator);
  EXPECT_EQ(ui.dropdown_items[13].id, (u32)SETTINGS_DROPDOWN_THEMES_ID);
  draw();
  // A right-button press hands the row back marked; it is not applied.
  MenuItem *rows[POPUP_ROW_MAX];
  popup_filter(&ui.dropdown, rows);
  f32 y = ui.dropdown.list_rect.y + 6 * 28 + 14;
  send(ev_mouse(WindowEventKind_Press, Key_RightMouseButton, ui.dropdown.list_rect.x + 40, y));
  EXPECT_EQ(config.theme_idx, 0u);
  EXPECT_TRUE(ui.dropdown.open);
  type("monokai");
  send(ev_key(Key_Enter));
  EXPECT_FALSE(ui.dropdown.open);
  EXPECT_EQ(config.theme_idx, 6u);
  EXPECT_EQ(ofake.applies_saved, 1u);
  // "Open Theme Folder" runs command 46 and leaves the theme as it is.
  send(ev_key(Key_Enter));
  ASSERT_TRUE(ui.dropdown.open);
  send(ev_key(Key_PageDown));
  send(ev_key(Key_Enter));
  EXPECT_EQ(ofake.commands.back(), (u32)Cmd_Open_ThemesFolder);
  EXPECT_EQ(config.theme_idx, 6u);
}

// Removing a remote server asks first: Enter on its row opens a question whose
// first answer keeps the server; only "Remove" runs the removal, of the server
// the row named even when the list changed meanwhile.
TEST_F(OverlayFixture, RemovingARemoteServerAsksFirst) {
  source.server_count = 2;
  source.servers[0] = SettingsServer{str8_lit("lab"), str8_lit("lab.example"), 7443, 2, 11};
  source.servers[1] = SettingsServer{str8_lit("nas"), str8_lit("10.1.2.3"), 9000, 4, 12};
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("remove remote server nas");
  send(ev_key(Key_Enter));
  EXPECT_TRUE(ofake.commands.empty()) << "removed without a question";
  ASSERT_TRUE(ui.dropdown.open);
  draw();
  EXPECT_TRUE(fake_drew("Remove nas (10.1.2.3:9000)?"));
  send(ev_key(Key_Enter));   // the first answer keeps it
  EXPECT_FALSE(ui.dropdown.open);
  EXPECT_TRUE(ofake.commands.empty());
  send(ev_key(Key_Enter));
  ASSERT_TRUE(ui.dropdown.open);
  // The list changed while the question was open: "nas" is now first.
  source.servers[0] = source.servers[1];
  source.server_count = 1;
  send(ev_key(Key_Down));
  send(ev_key(Key_Enter));
  ASSERT_EQ(ofake.commands.size(), 1u);
  EXPECT_EQ(ofake.commands[0], (u32)Cmd_Remote_Remove_First);
  // A server gone meanwhile is not replaced by another.
  source.servers[0] = SettingsServer{str8_lit("lab"), str8_lit("lab.example"), 7443, 2, 11};
  source.servers[1] = SettingsServer{str8_lit("nas"), str8_lit("10.1.2.3"), 9000, 4, 12};
  source.server_count = 2;
  send(ev_key(Key_Enter));
  ASSERT_TRUE(ui.dropdown.open);
  source.server_count = 1;
  send(ev_key(Key_Down));
  send(ev_key(Key_Enter));
  EXPECT_EQ(ofake.commands.size(), 1u);
}

TEST_F(OverlayFixture, EffectDropdownStoresTheShaderFileName) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("animated background");
  send(ev_key(Key_Enter));
  ASSERT_TRUE(ui.dropdown.open);
  EXPECT_EQ(ofake.shader_reloads, 1u);
  type("blue");
  send(ev_key(Key_Enter));
  EXPECT_EQ(config.bg_effect, 3u);
  EXPECT_EQ(std::string(config.bg_shader_name, config.bg_shader_name_len), "blue.hlsl");
}

TEST_F(OverlayFixture, SliderDragAppliesLiveAndSavesOnceOnRelease) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("pane spacing");
  draw();
  SettingsLayout l = settings_layout(&ui, kWindow, 1, 1);
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_filter(&source, str8_lit("pane spacing"), rows);
  Vec4F32 box = {l.list.x + 2, l.list.y + 1, l.list.z - 2, l.list.y + l.row_h - 1};
  SettingsRowGeometry g = settings_row_geometry(&rows[0], box, 1, fake_font());
  f32 cy = (g.widget.y + g.widget.w) / 2;
  send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, g.widget.x, cy));
  EXPECT_EQ(config.pane_spacing, 0.0f);
  send(ev_mouse(WindowEventKind_MouseMove, 0, g.widget.z, cy));
  EXPECT_EQ(config.pane_spacing, 32.0f);
  send(ev_mouse(WindowEventKind_MouseMove, 0, (g.widget.x + g.widget.z) / 2, cy));
  EXPECT_EQ(config.pane_spacing, 16.0f);
  EXPECT_EQ(ofake.applies_live, 3u);
  EXPECT_EQ(ofake.applies_saved, 0u);
  send(ev_mouse(WindowEventKind_Release, Key_LeftMouseButton, 0, 0));
  EXPECT_EQ(ofake.applies_saved, 1u);
  send(ev_mouse(WindowEventKind_Release, Key_LeftMouseButton, 0, 0));
  EXPECT_EQ(ofake.applies_saved, 1u);
}

TEST_F(OverlayFixture, ResetArrowPutsTheTabBarBack) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("tab bar");
  send(ev_key(Key_Enter));
  EXPECT_EQ(config.show_tabs, 0u);
  SettingsLayout l = settings_layout(&ui, kWindow, 1, 1);
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_filter(&source, str8_lit("tab bar"), rows);
  Vec4F32 box = {l.list.x + 2, l.list.y + 1, l.list.z - 2, l.list.y + l.row_h - 1};
  SettingsRowGeometry g = settings_row_geometry(&rows[0], box, 1, fake_font());
  send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, (g.reset.x + g.reset.z) / 2, (g.reset.y + g.reset.w) / 2));
  EXPECT_EQ(config.show_tabs, 1u);
  EXPECT_EQ(ofake.applies_saved, 2u);
}

// The width row writes its percentage left of its slider: the reset button sits
// left of the number, never over it, and a click on the number resets nothing.
TEST_F(OverlayFixture, TheWidthRowsResetButtonLeavesItsPercentageAlone) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  config.column_width_percent = 70;
  type("vertical split width");
  draw();
  SettingsLayout l = settings_layout(&ui, kWindow, 1, 1);
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_filter(&source, str8_lit("vertical split width"), rows);
  ASSERT_TRUE(rows[0].slider_shows_value);
  Vec4F32 box = {l.list.x + 2, l.list.y + 1, l.list.z - 2, l.list.y + l.row_h - 1};
  SettingsRowGeometry g = settings_row_geometry(&rows[0], box, 1, fake_font());
  EXPECT_LE(g.reset.z, g.value_label_x) << "the reset button ends before the percentage begins";
  f32 cy = (g.reset.y + g.reset.w) / 2;
  send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, g.value_label_x + 2, cy));
  send(ev_mouse(WindowEventKind_Release, Key_LeftMouseButton, g.value_label_x + 2, cy));
  EXPECT_EQ(config.column_width_percent, 70.0f) << "a click on the percentage";
  send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, (g.reset.x + g.reset.z) / 2, cy));
  EXPECT_EQ(config.column_width_percent, 50.0f) << "the reset button";
  // Other sliders show no number and keep their button beside the slider.
  settings_rows_filter(&source, str8_lit("pane spacing"), rows);
  EXPECT_FALSE(rows[0].slider_shows_value);
  SettingsRowGeometry spacing = settings_row_geometry(&rows[0], box, 1, fake_font());
  EXPECT_FLOAT_EQ(spacing.reset.z, spacing.widget.x - 12);
}

TEST_F(OverlayFixture, HotkeyCaptureFromThePalette) {
  settings_toggle_mode(&ui, SettingsMode_Commands);
  type("split right");
  send(ev_key(Key_F2));
  ASSERT_TRUE(ui.overlay.capturing);
  EXPECT_EQ(ui.overlay.capture_command, 17u);
  draw();
  EXPECT_TRUE(fake_drew("Key combo"));
  EXPECT_TRUE(fake_drew("to bind"));
  // Ctrl+V pastes into the search while the capture goes on.
  ofake.clipboard = "x";
  send(ev_key(Key_V, WmModifier_Ctrl));
  EXPECT_TRUE(ui.overlay.capturing);
  EXPECT_EQ(std::string((char *)ui.overlay.search, ui.overlay.search_length), "split rightx");
  send(ev_key(Key_A));                     // no Ctrl or Alt: refused
  EXPECT_TRUE(ui.overlay.capturing);
  send(ev_key(Key_X, WmModifier_Ctrl | WmModifier_Alt));
  EXPECT_FALSE(ui.overlay.capturing);
  EXPECT_EQ(ofake.keybind_saves, 1u);
  KeyBinding *b = keybind_find(&keybind_table, KeyMod_Ctrl | KeyMod_Alt, Key_X);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->command, 17u);
  // A command without a binding name starts no capture.
  settings_close(&ui);
  settings_toggle_mode(&ui, SettingsMode_Commands);
  type("monokai");
  send(ev_key(Key_F2));
  EXPECT_FALSE(ui.overlay.capturing);
}

// Ctrl+V alone pastes, also during a capture. Ctrl+Shift+V and Ctrl+Alt+V
// (AltGr+V) are chords of their own: a capture takes them as the new binding
// and nothing is pasted; keys without Ctrl or Alt are refused as before.
TEST_F(OverlayFixture, OnlyCtrlVPastesWhileCapturing) {
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  const struct { u32 mods; b32 pastes, binds; } cases[] = {
    {ctrl, 1, 0}, {ctrl | shift, 0, 1}, {ctrl | alt, 0, 1}, {ctrl | shift | alt, 0, 1},
    {alt, 0, 1}, {shift | alt, 0, 1}, {shift, 0, 0}, {0, 0, 0},
  };
  ofake.clipboard = "x";
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "modifiers " << c.mods);
    keybind_set_defaults(&keybind_table);
    settings_close(&ui);
    settings_toggle_mode(&ui, SettingsMode_Commands);
    ASSERT_EQ(ui.overlay.search_length, 0u);
    type("split right");
    send(ev_key(Key_F2));
    ASSERT_TRUE(ui.overlay.capturing);
    EXPECT_TRUE(send(ev_key(Key_V, c.mods)));
    EXPECT_EQ(std::string((char *)ui.overlay.search, ui.overlay.search_length), c.pastes ? "split rightx" : "split right");
    EXPECT_EQ(ui.overlay.capturing, c.binds ? 0u : 1u);
    u32 keymods = ((c.mods & ctrl) ? (u32)KeyMod_Ctrl : 0u) | ((c.mods & shift) ? (u32)KeyMod_Shift : 0u) |
                  ((c.mods & alt) ? (u32)KeyMod_Alt : 0u);
    KeyBinding *b = keybind_find(&keybind_table, keymods, Key_V);
    EXPECT_EQ(b && b->command == 17u, c.binds != 0);
  }
}

TEST_F(OverlayFixture, ModeCommandsOpenSwitchAndClose) {
  settings_toggle_mode(&ui, SettingsMode_Settings);
  type("abc");
  settings_toggle_mode(&ui, SettingsMode_Commands);
  EXPECT_TRUE(ui.overlay.open);
  EXPECT_EQ(ui.overlay.mode, (u32)SettingsMode_Commands);
  EXPECT_EQ(ui.overlay.search_length, 0u);
  settings_toggle_mode(&ui, SettingsMode_Commands);
  EXPECT_FALSE(ui.overlay.open);
  settings_open_default_shell(&ui);
  EXPECT_EQ(std::string((char *)ui.overlay.search, ui.overlay.search_length), "Default Shell");
  SettingRow rows[SETTINGS_ROW_MAX];
  ASSERT_GE(settings_rows_filter(&source, str8_lit("Default Shell"), rows), 1u);
  EXPECT_EQ(std::string((char *)rows[0].title.str, rows[0].title.size), "Default Shell");
  // Command 49 while Settings is open shows the Default Shell row again.
  type("x");
  ui.overlay.selected = 2;
  settings_open_default_shell(&ui);
  EXPECT_TRUE(ui.overlay.open);
  EXPECT_EQ(ui.overlay.mode, (u32)SettingsMode_Settings);
  EXPECT_EQ(std::string((char *)ui.overlay.search, ui.overlay.search_length), "Default Shell");
  EXPECT_EQ(ui.overlay.selected, 0u);
}

// A command run from the Settings search that puts its result in Settings
// ("Select Default Shell" shows the Default Shell row) leaves the overlay open
// on that result, by Enter and by a click; another command closes it.
TEST_F(OverlayFixture, ACommandRunFromSettingsSearchShowsItsResultThere) {
  const struct {
    const char *query;
    u32 command;
    b32 by_click;
    b32 stays_open;
  } cases[] = {
    {"select default shell", Cmd_Settings_DefaultShell, 0, 1},
    {"select default shell", Cmd_Settings_DefaultShell, 1, 1},
    {"quit velto", Cmd_App_Quit, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    if (ui.overlay.open) settings_close(&ui);
    settings_toggle_mode(&ui, SettingsMode_Settings);
    type(c.query);
    SettingRow rows[SETTINGS_ROW_MAX];
    ASSERT_GE(settings_rows_filter(&source, str8((const u8 *)ui.overlay.search, ui.overlay.search_length), rows), 1u);
    ASSERT_EQ(rows[0].kind, (u32)SettingKind_Action);
    ASSERT_EQ(rows[0].command, c.command);
    ofake.commands.clear();
    if (c.by_click) {
      Vec2F32 p = row_point(0, 120);
      send(ev_mouse(WindowEventKind_Press, Key_LeftMouseButton, p.x, p.y));
    } else {
      send(ev_key(Key_Enter));
    }
    ASSERT_EQ(ofake.commands, std::vector<u32>{c.command});
    EXPECT_EQ((b32)ui.overlay.open, c.stays_open);
    if (!c.stays_open) continue;
    EXPECT_EQ(ui.overlay.mode, (u32)SettingsMode_Settings);
    EXPECT_EQ(std::string((char *)ui.overlay.search, ui.overlay.search_length), "Default Shell");
    u32 n = settings_rows_filter(&source, str8_lit("Default Shell"), rows);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(std::string((char *)rows[ui.overlay.selected].title.str, rows[ui.overlay.selected].title.size), "Default Shell");
  }
}

// A search that finds nothing says so, in both modes; one that finds rows does not.
TEST_F(OverlayFixture, AnEmptyResultSaysNothingMatched) {
  struct Case {
    u32 mode;
    const char *query, *line;
    bool shown;
  } cases[] = {
    {SettingsMode_Commands, "qqqzzz", "No matching commands", true},
    {SettingsMode_Settings, "qqqzzz", "No matching settings", true},
    {SettingsMode_Commands, "zoom", "No matching commands", false},
    {SettingsMode_Settings, "", "No matching settings", false},
  };
  for (const Case &c : cases) {
    if (ui.overlay.open) settings_close(&ui);
    settings_toggle_mode(&ui, c.mode);
    type(c.query);
    ofake.texts.clear();
    draw();
    EXPECT_EQ(fake_drew(c.line), c.shown) << c.query;
  }
}

// Down and Up bring the selected row wholly into view, in a window as tall as
// the panel and in windows lower than it (the panel ran past the window's
// bottom edge and left the selected row half hidden there), in both modes.
TEST_F(OverlayFixture, MovingTheSelectionShowsTheRowWhole) {
  config.smooth_scroll = 0;
  for (u32 mode : {(u32)SettingsMode_Settings, (u32)SettingsMode_Commands}) {
    for (f32 height : {900.f, 560.f, 420.f}) {
      SCOPED_TRACE(std::to_string(mode) + " in a window " + std::to_string((int)height) + " high");
      const Vec4F32 window = {0, 0, 1400, height};
      settings_toggle_mode(&ui, mode);
      ASSERT_TRUE(ui.overlay.open);
      settings_draw(&ui, window, 1, 0.5f, &theme, fake_fonts(), Vec2F32{-1, -1});
      SettingsLayout l = settings_layout(&ui, window, 1, 1);
      ASSERT_GT(l.max_scroll, 0.f);
      EXPECT_LE(l.list.w, window.w) << "the list ends inside the window";
      for (u32 step = 0; step < 2 * l.count; step += 1) {
        WindowEvent e = ev_key(step < l.count ? Key_Down : Key_Up);
        settings_handle_event(&ui, &e, window, 1, fake_fonts());
        settings_draw(&ui, window, 1, 0.5f, &theme, fake_fonts(), Vec2F32{-1, -1});
        f32 top = l.list.y + (f32)ui.overlay.selected * l.row_h - ui.overlay.scroll_spring.position;
        EXPECT_GE(top, l.list.y) << "row " << ui.overlay.selected;
        EXPECT_LE(top + l.row_h, l.list.w) << "row " << ui.overlay.selected;
        EXPECT_LE(top + l.row_h, window.w) << "row " << ui.overlay.selected;
      }
      settings_toggle_mode(&ui, mode);
    }
  }
}

}  // namespace
