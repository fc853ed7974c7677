// The rows of the window's menus: the tab menu, the terminal menu and the new-tab
// launcher, and which tabs "Close Other Tabs" and "Close Tabs to Right" close.
// Shortcut hints come from the key-binding table (empty when unbound).
#pragma once
#include "overlays/popup_menu.h"
#include "session/shell_profiles.h"
#include "workspace/workspace.h"

enum : u32 {
  MENU_CONTEXT_ROWS = 16,
  MENU_LAUNCHER_ROWS = 64,
  MENU_HINT_CAPACITY = 40,
  MENU_ICON_CAPACITY = 8,     // one icon code point as UTF-8
  MenuId_Launcher_Settings = 1,
  MenuId_Launcher_Palette = 2,
  MenuId_Launcher_About = 3,
  MenuId_Launcher_Profile = 1000,
  MenuId_Launcher_Remote = 2000,
  MenuId_Tab_New = 101,
  MenuId_Tab_Duplicate = 102,
  MenuId_Tab_SplitVertical = 103,
  MenuId_Tab_SplitHorizontal = 104,
  MenuId_Tab_Rename = 105,
  MenuId_Tab_Close = 106,
  MenuId_Tab_CloseOthers = 107,
  MenuId_Tab_CloseRight = 108,
  MenuId_Term_OpenLink = 201,
  MenuId_Term_CopyLink = 202,
  MenuId_Term_Copy = 203,
  MenuId_Term_Paste = 204,
  MenuId_Term_PasteImage = 205,
  MenuId_Term_SelectAll = 206,
  MenuId_Term_Clear = 207,
  MenuId_Term_SplitVertical = 208,
  MenuId_Term_SplitHorizontal = 209,
  MenuId_Term_Fullscreen = 210,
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
// Local profiles, then a header and a row per shell of each remote server
// given (id 2000 + catalogue index), then the fixed rows.
u32 menu_launcher_rows_build(MenuRows *m, ShellProfileList *profiles, const MenuRemoteServer *servers = 0,
                             u32 server_count = 0);
// Keeps a right-clicked link for the terminal menu in `buffer`: its length, or 0
// (no link rows) when there is none or it does not fit whole, since a cut
// address would open another page.
u32 menu_link_hold(char *buffer, u32 capacity, String8 link);
// The tabs (pane ids, tab order) that 107 or 108 closes for the tab `pane_id`.
u32 menu_tabs_to_close(Panel *panel, u32 pane_id, u32 item_id, u32 *out, u32 capacity);
