// The rows of the window's menus: the tab menu, the terminal menu and the new-tab
// launcher, and which tabs "Close Other Tabs" and "Close Tabs to Right" close.
// The menus are views of the command table: a row's id is the CommandId it runs
// (its `arg` and `context` the command's argument), its label, icon and place
// come from the table, and its shortcut hint from the key-binding table (the
// row's fixed hint, or empty, when unbound).
#pragma once
#include "overlays/popup_menu.h"
#include "session/shell_profiles.h"
#include "workspace/workspace.h"
#include "app/app_commands.h"

enum : u32 {
  MENU_CONTEXT_ROWS = 16,
  MENU_LAUNCHER_ROWS = 64,
  MENU_HINT_CAPACITY = 40,
  MENU_ICON_CAPACITY = 8,     // one icon code point as UTF-8
};

// A Connected remote server's shells as the launcher lists them; the window
// fills these from its servers list. `context` comes back in the rows. A
// server that cannot be used has a notice in place of shells (one row that
// says why and how to mend it).
enum : u32 { MENU_REMOTE_SHELLS = 16 };
struct MenuRemoteServer {
  String8 name;
  String8 shells[MENU_REMOTE_SHELLS];   // display names, catalogue order
  u32 shell_count;
  String8 notice, notice_help;
  void *context;
};

// The menus' rows and the hint and icon texts they point at, kept while a menu
// is open. Row icons are code points of the embedded icon font (font_icons.h).
struct MenuRows {
  MenuItem context[MENU_CONTEXT_ROWS];
  char context_hints[MENU_CONTEXT_ROWS][MENU_HINT_CAPACITY];
  char context_icons[MENU_CONTEXT_ROWS][MENU_ICON_CAPACITY];
  MenuItem launcher[MENU_LAUNCHER_ROWS];
  char launcher_hints[MENU_LAUNCHER_ROWS][MENU_HINT_CAPACITY];
  char launcher_icons[MENU_LAUNCHER_ROWS][MENU_ICON_CAPACITY];
};

u32 menu_tab_rows_build(MenuRows *m);
// The link rows come first when a link is under the pointer; Copy is disabled
// without a selection.
u32 menu_terminal_rows_build(MenuRows *m, b32 over_link, b32 has_selection);
// Local profiles (Cmd_Launcher_Profile, arg the profile index), then a header and
// a row per shell of each remote server given (Cmd_Launcher_RemoteShell, arg the
// catalogue index), then the table's launcher rows.
u32 menu_launcher_rows_build(MenuRows *m, ShellProfileList *profiles, const MenuRemoteServer *servers = 0,
                             u32 server_count = 0);
// Keeps a right-clicked link for the terminal menu in `buffer`: its length, or 0
// (no link rows) when there is none or it does not fit whole, since a cut
// address would open another page.
u32 menu_link_hold(char *buffer, u32 capacity, String8 link);
// The tabs (pane ids, tab order) that Cmd_Tab_CloseOthers or Cmd_Tab_CloseRight closes for the tab `pane_id`.
u32 menu_tabs_to_close(Panel *panel, u32 pane_id, CommandId command, u32 *out, u32 capacity);
