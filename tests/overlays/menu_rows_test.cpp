// The rows of the tab menu, the terminal menu and the launcher.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <string>
#include "overlay_fakes.h"
#include "overlays/menu_rows.h"
#include "app/app_keybindings.h"
#include "font/font_icons.h"

namespace {

std::string text(String8 s) { return std::string((const char *)s.str, s.size); }

// One local profile, cmd.exe, with a badge and no picture.
ShellProfileList *one_profile(void) {
  static ShellProfileList profiles;
  profiles = ShellProfileList{};
  profiles.count = 1;
  profiles.profiles[0].name = str8_lit("cmd.exe");
  profiles.profiles[0].badge = str8_lit("CMD");
  return &profiles;
}

TEST(MenuRows, LauncherHasSixRowsWithOneProfileAndSevenWithTwo) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  ShellProfileList &profiles = *one_profile();
  u32 n = menu_launcher_rows_build(&m, &profiles, 0);
  ASSERT_EQ(n, 6u);
  EXPECT_EQ(m.launcher[0].kind, (u32)MenuKind_Header);
  EXPECT_EQ(text(m.launcher[0].label), "Local");
  EXPECT_EQ(m.launcher[1].id, (u32)Cmd_Launcher_Profile);
  EXPECT_EQ(m.launcher[1].arg, 0u);
  EXPECT_TRUE(m.launcher[1].badge);
  EXPECT_EQ(m.launcher[2].kind, (u32)MenuKind_Separator);
  EXPECT_EQ(text(m.launcher[3].label), "Settings");
  EXPECT_EQ(text(m.launcher[3].shortcut), "Ctrl+,");
  EXPECT_EQ(text(m.launcher[5].label), "About");
  PopupMenu p = {};
  popup_open(&p, Vec2F32{0, 0}, m.launcher, n, n > 8, 360, 420);
  EXPECT_FALSE(popup_shows_filter(&p));
  profiles.count = 2;
  profiles.profiles[1].name = str8_lit("PowerShell");
  n = menu_launcher_rows_build(&m, &profiles, 0);
  EXPECT_EQ(n, 7u);
  popup_open(&p, Vec2F32{0, 0}, m.launcher, n, n > 8, 360, 420);
  EXPECT_TRUE(popup_shows_filter(&p));
}

// Every icon of every menu is one code point of the embedded icon font, never a
// letter standing in for a glyph of a system icon font ("q Settings", "N Command
// palette", "?"); profile badges are the one kind of text beside a row.
TEST(MenuRows, EveryIconIsAGlyphOfTheEmbeddedIconFont) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  static ShellProfileList profiles;
  profiles = ShellProfileList{};
  profiles.count = 1;
  profiles.profiles[0].name = str8_lit("cmd.exe");
  profiles.profiles[0].badge = str8_lit("CMD");
  // The icon texts live in the rows' own buffers: each menu is checked as built.
  u32 icons = 0;
  for (u32 menu = 0; menu < 3; menu += 1) {
    u32 n = menu == 0 ? menu_tab_rows_build(&m) : menu == 1 ? menu_terminal_rows_build(&m, 1, 1) : menu_launcher_rows_build(&m, &profiles, 0);
    MenuItem *rows = menu == 2 ? m.launcher : m.context;
    for (u32 i = 0; i < n; i += 1) {
      const MenuItem &row = rows[i];
      if (row.kind != MenuKind_Item || row.badge) continue;
      SCOPED_TRACE(std::to_string(menu) + ": " + text(row.label));
      // Every row has its icon ("Close Other Tabs" and "Close Tabs to Right" had none).
      ASSERT_GT(row.icon.size, 0u);
      UnicodeDecode d = utf8_decode_one(row.icon.str, row.icon.size);
      EXPECT_EQ(d.advance, row.icon.size);   // one code point
      EXPECT_NE(std::find(std::begin(font_icons_menu), std::end(font_icons_menu), d.codepoint), std::end(font_icons_menu));
      icons += 1;
    }
  }
  EXPECT_EQ(icons, 8u + 10u + 3u);
  // The fixed launcher rows and their icons.
  EXPECT_EQ(text(m.launcher[3].label), "Settings");
  EXPECT_EQ(utf8_decode_one(m.launcher[3].icon.str, m.launcher[3].icon.size).codepoint, (u32)FontIcon_Gear);
  EXPECT_EQ(utf8_decode_one(m.launcher[4].icon.str, m.launcher[4].icon.size).codepoint, (u32)FontIcon_Command);
  EXPECT_EQ(utf8_decode_one(m.launcher[5].icon.str, m.launcher[5].icon.size).codepoint, (u32)FontIcon_Info);
}

// A UI font wider than the one the menus were made for (Segoe UI is missing
// under Wine; here every byte 0.8 x size): each menu grows so that no label,
// description or shortcut is cut while the window has room, at scale 1 and 1.5.
// (The tab menu cut "Split Vertical" to "Split Vert..." in its fixed 240 pixels.)
static f32 wide_measure(FontTag, f32 size, String8 text) { return 0.8f * size * (f32)text.size; }
// The top of a row in the popup's list, unscrolled.
static f32 popup_row_top(PopupMenu *p, const MenuItem *row, f32 s) {
  MenuItem *rows[POPUP_ROW_MAX];
  u32 n = popup_filter(p, rows);
  f32 y = p->list_rect.y;
  for (u32 i = 0; i < n && rows[i] != row; i += 1) y += popup_row_height(rows[i], s);
  return y;
}
TEST(MenuRows, EveryMenuShowsItsTextsWholeInAWideFont) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  static ShellProfileList profiles;
  profiles = ShellProfileList{};
  profiles.count = 2;
  profiles.profiles[0].name = str8_lit("Command Prompt");
  profiles.profiles[0].badge = str8_lit("CMD");
  profiles.profiles[0].shortcut = str8_lit("Ctrl+Shift+1");
  profiles.profiles[1].name = str8_lit("Windows PowerShell");
  profiles.profiles[1].badge = str8_lit("PS");
  profiles.profiles[1].shortcut = str8_lit("Ctrl+Shift+2");
  Theme theme = fake_theme();
  for (f32 s : {1.0f, 1.5f}) {
    for (u32 menu = 0; menu < 3; menu += 1) {
      SCOPED_TRACE(std::to_string(s) + " menu " + std::to_string(menu));
      fakes_install();
      overlay_paint.measure = wide_measure;
      u32 n = menu == 0 ? menu_tab_rows_build(&m) : menu == 1 ? menu_terminal_rows_build(&m, 1, 1) : menu_launcher_rows_build(&m, &profiles, 0);
      MenuItem *rows = menu == 2 ? m.launcher : m.context;
      PopupMenu p = {};
      popup_open(&p, Vec2F32{100, 100}, rows, n, menu == 2 && n > 8, menu == 2 ? 360 : 240, menu == 2 ? 420 : 340);
      Vec4F32 area = {0, 0, 1380 * s, 850 * s};
      popup_draw(&p, area, &theme, fake_fonts(), 1, s);
      for (const FakeText &t : ofake.texts) {
        if (t.icon) continue;
        f32 right = t.x + wide_measure(FontTag{}, t.size, str8((const u8 *)t.text.data(), t.text.size()));
        EXPECT_LE(right, p.rect.z) << t.text;
      }
      // Every row in view shows its label and shortcut whole (none is shortened),
      // and the labels of the rows with glyph icons start at one x.
      f32 label_x = -1;
      for (u32 i = 0; i < n; i += 1) {
        if (rows[i].kind != MenuKind_Item) continue;
        f32 top = popup_row_top(&p, &rows[i], s);
        if (top < p.list_rect.y || top + popup_row_height(&rows[i], s) > p.list_rect.w) continue;
        EXPECT_TRUE(fake_drew(text(rows[i].label).c_str())) << text(rows[i].label);
        if (!rows[i].badge && !rows[i].icon_texture) {
          for (const FakeText &t : ofake.texts) {
            if (t.icon || t.text != text(rows[i].label)) continue;
            if (label_x < 0) label_x = t.x;
            EXPECT_FLOAT_EQ(t.x, label_x) << "the label of " << t.text << " lines up";
          }
        }
        if (rows[i].shortcut.size) {
          EXPECT_TRUE(fake_drew(text(rows[i].shortcut).c_str())) << text(rows[i].shortcut);
        }
      }
    }
  }
}

TEST(MenuRows, LauncherListsTheShellsOfRemoteServers) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  static ShellProfileList profiles;
  profiles = ShellProfileList{};
  profiles.count = 1;
  profiles.profiles[0].name = str8_lit("cmd.exe");
  int first = 0, second = 0;
  MenuRemoteServer servers[2] = {};
  servers[0].name = str8_lit("empty.example");
  servers[0].context = &first;
  servers[1].name = str8_lit("127.0.0.1");
  servers[1].shells[0] = str8_lit("bash");
  servers[1].shells[1] = str8_lit("zsh");
  servers[1].shell_count = 2;
  servers[1].context = &second;
  u32 n = menu_launcher_rows_build(&m, &profiles, servers, 2);
  // Local, the profile, the server with shells (header and two rows), separator, three fixed rows.
  ASSERT_EQ(n, 9u);
  EXPECT_EQ(m.launcher[2].kind, (u32)MenuKind_Header);
  EXPECT_EQ(text(m.launcher[2].label), "127.0.0.1");
  for (u32 i = 0; i < 2; i += 1) {
    const MenuItem &row = m.launcher[3 + i];
    EXPECT_EQ(row.id, (u32)Cmd_Launcher_RemoteShell);
    EXPECT_EQ(row.arg, i);
    EXPECT_EQ(row.context, (void *)&second);
    EXPECT_EQ(text(row.description), "Remote server");
    EXPECT_EQ(text(row.icon), "TERM");
    EXPECT_TRUE(row.badge);
  }
  EXPECT_EQ(text(m.launcher[4].label), "zsh");
  EXPECT_EQ(m.launcher[5].kind, (u32)MenuKind_Separator);
  EXPECT_EQ(text(m.launcher[8].label), "About");

  // A server whose identity changed lists its notice, not its shells, in a row that opens nothing.
  servers[0].notice = str8_lit("Server identity changed");
  servers[0].notice_help = str8_lit("add a new invitation");
  servers[0].shells[0] = str8_lit("bash");
  servers[0].shell_count = 1;
  n = menu_launcher_rows_build(&m, &profiles, servers, 2);
  ASSERT_EQ(n, 11u);
  EXPECT_EQ(m.launcher[2].kind, (u32)MenuKind_Header);
  EXPECT_EQ(text(m.launcher[2].label), "empty.example");
  EXPECT_EQ(text(m.launcher[3].label), "Server identity changed");
  EXPECT_EQ(text(m.launcher[3].description), "add a new invitation");
  EXPECT_TRUE(m.launcher[3].disabled);
  EXPECT_EQ(m.launcher[3].id, (u32)Cmd_None);
  EXPECT_EQ(text(m.launcher[4].label), "127.0.0.1");

  // Many shells stop at the row limit; the fixed rows then give way.
  static MenuRemoteServer many[4];
  for (u32 s = 0; s < 4; s += 1) {
    many[s] = MenuRemoteServer{};
    many[s].name = str8_lit("host");
    many[s].shell_count = MENU_REMOTE_SHELLS;
    for (u32 i = 0; i < MENU_REMOTE_SHELLS; i += 1) many[s].shells[i] = str8_lit("sh");
  }
  n = menu_launcher_rows_build(&m, &profiles, many, 4);
  EXPECT_EQ(n, (u32)MENU_LAUNCHER_ROWS);
}

TEST(MenuRows, HintsComeFromTheBindingsAndLinkRowsOnlyOverALink) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  ASSERT_EQ(menu_tab_rows_build(&m), 9u);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  EXPECT_EQ(text(m.context[2].shortcut), text(keybind_shortcut_text(scope.arena, Cmd_Split_Right)));   // Split Vertical
  EXPECT_EQ(text(m.context[3].shortcut), text(keybind_shortcut_text(scope.arena, Cmd_Split_Down)));
  arena_scope_end(scope);
  EXPECT_EQ(text(m.context[1].shortcut), "");   // Duplicate Tab has no binding
  EXPECT_EQ(menu_terminal_rows_build(&m, 0, 0), 10u);
  EXPECT_EQ(m.context[0].id, (u32)Cmd_Clipboard_Copy);
  EXPECT_TRUE(m.context[0].disabled);
  EXPECT_EQ(text(m.context[4].shortcut), "");   // Select All is unbound
  EXPECT_EQ(menu_terminal_rows_build(&m, 1, 1), 13u);
  EXPECT_EQ(m.context[0].id, (u32)Cmd_Link_Open);
  EXPECT_EQ(text(m.context[0].shortcut), "Ctrl+Click");   // a click, not a binding
  EXPECT_FALSE(m.context[3].disabled);
}

// Each menu is a view of the command table: every row runs a command that has a
// row, shows that row's label, no two rows share a slot, and a separator stands
// only between groups.
TEST(MenuRows, EveryMenuRowRunsATableCommand) {
  keybind_set_defaults(&keybind_table);
  static MenuRows m;
  ShellProfileList *profiles = one_profile();
  for (u32 menu = 0; menu < CommandMenu_COUNT; menu += 1) {
    std::vector<u32> slots;
    for (u32 i = 0; i < command_table_count; i += 1) {
      if (command_table[i].menu_slot[menu]) slots.push_back(command_table[i].menu_slot[menu]);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "two rows share a slot of menu " << menu;
    u32 n = menu == CommandMenu_Tab ? menu_tab_rows_build(&m) : menu == CommandMenu_Terminal ? menu_terminal_rows_build(&m, 1, 1)
                                                                                              : menu_launcher_rows_build(&m, profiles, 0);
    MenuItem *rows = menu == CommandMenu_Launcher ? m.launcher : m.context;
    u32 items = 0;
    for (u32 i = 0; i < n; i += 1) {
      if (rows[i].kind == MenuKind_Separator) {
        EXPECT_TRUE(i > 0 && i + 1 < n && rows[i - 1].kind != MenuKind_Separator) << "menu " << menu << " row " << i;
        continue;
      }
      if (rows[i].kind != MenuKind_Item) continue;
      const CommandRow *command = cmd_row(rows[i].id);
      ASSERT_NE(command, nullptr) << "menu " << menu << ": " << text(rows[i].label);
      if (command->menu_slot[menu]) {
        items += 1;
        EXPECT_EQ(text(rows[i].label), command->menu_label[0] ? command->menu_label : command->title);
      }
    }
    EXPECT_EQ(items, slots.size()) << "menu " << menu;
  }
}

// The right-clicked link is kept in a fixed buffer: whole, or not at all.
TEST(MenuRows, RightClickedLinkIsKeptWholeOrNotAtAll) {
  char buffer[16];
  struct Case {
    const char *link;
    u32 kept;
  } cases[] = {{"", 0}, {"https://a.b/c", 13}, {"https://a.b/cde", 15}, {"https://a.b/cdef", 0}, {"https://a.b/cdefghij", 0}};
  for (const Case &c : cases) {
    memset(buffer, 'x', sizeof(buffer));
    u32 n = menu_link_hold(buffer, sizeof(buffer), str8_cstring(c.link));
    EXPECT_EQ(n, c.kept) << c.link;
    if (n) {
      EXPECT_EQ(std::string(buffer, n), c.link);
    }
  }
}

TEST(MenuRows, CloseOtherTabsAndTabsToRight) {
  Panel panel = {};
  panel.pane_count = 3;
  panel.pane_ids[0] = 4;
  panel.pane_ids[1] = 7;
  panel.pane_ids[2] = 9;
  struct Case {
    u32 pane, item;
    std::vector<u32> closed;
  } cases[] = {
    {7, Cmd_Tab_CloseOthers, {4, 9}}, {7, Cmd_Tab_CloseRight, {9}}, {9, Cmd_Tab_CloseRight, {}}, {4, Cmd_Tab_CloseRight, {7, 9}},
    {42, Cmd_Tab_CloseRight, {}},
  };
  for (const Case &c : cases) {
    u32 out[64];
    u32 n = menu_tabs_to_close(&panel, c.pane, c.item, out, 64);
    EXPECT_EQ(std::vector<u32>(out, out + n), c.closed) << c.pane << " " << c.item;
  }
  panel.pane_count = 1;
  u32 out[64];
  EXPECT_EQ(menu_tabs_to_close(&panel, 4, Cmd_Tab_CloseOthers, out, 64), 0u);
}

}  // namespace
