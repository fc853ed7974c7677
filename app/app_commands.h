// CommandId: every user command of the window, run by one executor, and the
// command table that describes each one once: its keybindings.json name (and the
// older names still read), its palette title, description and search words, its
// category, its default chords, where the menus show it and the window-pipe
// words that run it. The name lookup, the palette, the menus' rows and the
// default key bindings are views of this table.
//
// A new command is its id below (Cmd_LAST moves to it), its row in command_table
// (app_commands.cpp; a static_assert refuses an id without exactly one row), its
// case in cmd_run (velto_main/app_exec.cpp) and a test of what it does.
#pragma once
#include "qor_core/base/base_inc.h"

typedef u32 CommandId;

// Ids are stable: keybindings.json stores names, but copy (41) and paste (42)
// are sent by pane input and the settings rows and pipe refer to these values.
enum : CommandId {
  Cmd_None = 0,
  Cmd_Session_Picker = 1,
  Cmd_Session_New = 2,
  Cmd_Session_Next = 3,
  Cmd_Session_Prev = 4,
  Cmd_Theme_First = 5,          // 5..16: built-in themes 0..11
  Cmd_Theme_Last = 16,
  Cmd_Split_Right = 17,         // a new column, with the shell the split-shell setting picks
  Cmd_Split_Down = 18,          // a new panel below, the same way
  Cmd_Split_VerticalWSL = 19,
  Cmd_Tab_New = 20,
  Cmd_Tab_Close = 21,
  Cmd_Tab_Picker = 22,
  Cmd_Tab_Rename = 23,
  Cmd_Tab_ResetAutoTitle = 24,
  Cmd_Terminal_Launcher = 25,
  Cmd_TabBar_Toggle = 26,
  Cmd_WindowControls_Toggle = 27,
  Cmd_Panel_FocusLeft = 28,
  Cmd_Panel_FocusDown = 29,
  Cmd_Panel_FocusUp = 30,
  Cmd_Panel_FocusRight = 31,
  Cmd_Pane_ToggleZoom = 32,
  Cmd_Window_ToggleFullscreen = 33,
  Cmd_Quake_Toggle = 34,
  Cmd_Palette_Toggle = 35,
  Cmd_Settings_Toggle = 36,
  Cmd_PerfHud_Toggle = 37,
  Cmd_Font_ZoomIn = 38,
  Cmd_Font_ZoomOut = 39,
  Cmd_Font_ZoomReset = 40,
  Cmd_Clipboard_Copy = 41,
  Cmd_Clipboard_Paste = 42,
  Cmd_Clipboard_PasteImage = 43,
  Cmd_Terminal_Clear = 44,
  Cmd_Scrollback_Find = 45,
  Cmd_Open_ThemesFolder = 46,
  Cmd_Open_ShadersFolder = 47,
  Cmd_Notifications_Toggle = 48,
  Cmd_Settings_DefaultShell = 49,
  Cmd_About_Toggle = 50,
  Cmd_Remote_AddInvitation = 51,
  Cmd_Remote_ReconnectAll = 52,
  Cmd_App_Quit = 53,
  // The menus' own commands act on the focused pane (a menu focuses its pane first).
  // They are run only from their menu rows through cmd_execute_with: an id a key
  // binding, a stored file or a peer gives cmd_execute is 1 to 53 or a remote range,
  // and cmd_execute ignores every other value, these included.
  Cmd_MenuOnly_First = 54,
  Cmd_Tab_Duplicate = 54,
  Cmd_Tab_CloseOthers = 55,
  Cmd_Tab_CloseRight = 56,
  Cmd_Terminal_SelectAll = 57,
  Cmd_Link_Open = 58,           // the link held by the terminal menu
  Cmd_Link_CopyAddress = 59,
  Cmd_Launcher_Profile = 60,    // argument: the profile index
  Cmd_Launcher_RemoteShell = 61,   // argument: the catalogue index; context: the server
  Cmd_LAST = 61,
  Cmd_Remote_Reconnect_First = 9000,   // + server index, up to 9015
  Cmd_Remote_Remove_First = 9100,      // + server index, up to 9115
};

enum : u32 {
  CommandCategory_Quick = 0,
  CommandCategory_Tabs,
  CommandCategory_Splits,
  CommandCategory_Terminal,
  CommandCategory_Clipboard,
  CommandCategory_Session,
  CommandCategory_Themes,
  CommandCategory_Menu,         // shown only in a menu
};

// The menus a command can appear in; a row's slot in each is group * 10 + place
// (0: not in that menu). Rows are shown by slot, and a new group is set off by
// a separator.
enum : u32 {
  CommandMenu_Tab = 0,
  CommandMenu_Terminal,
  CommandMenu_Launcher,
  CommandMenu_COUNT,
  COMMAND_MENU_LINK_GROUP = 1,   // the terminal menu's group shown only over a link
};

enum : u32 { COMMAND_CHORDS_MAX = 3 };

// A default chord: KeyMod bits (app_keybindings.h) and a KeyCode; key 0 ends the list.
struct CommandChord {
  u32 modifiers;
  u32 key;
};

struct CommandRow {
  CommandId id;
  const char *name;          // keybindings.json name, written and read byte for byte; "" none
  const char *aliases;       // older names also read, separated by spaces; "" none
  b32 aliases_any_case;      // the aliases compare ASCII case-insensitively
  b32 palette;               // listed in the command palette
  u32 category;
  const char *title;
  const char *description;
  const char *keywords;      // other words the row is found by (never drawn)
  CommandChord chords[COMMAND_CHORDS_MAX];
  const char *menu_label;    // "" : the title
  u32 icon;                  // a FontIcon code point for menus; 0 none
  const char *hint;          // a menu hint when no key binding gives one ("Ctrl+Click")
  u8 menu_slot[CommandMenu_COUNT];
  const char *pipe_words;    // window-pipe words that run this command, separated by spaces
};

// What a command acts on beyond the focused pane: a menu row's argument.
struct CommandArg {
  u32 index;         // a profile or catalogue index
  void *context;     // a remote server record
  b32 ctrl;          // chosen with Ctrl held (a profile starts elevated)
};

extern const CommandRow command_table[];
extern const u32 command_table_count;

// The row of a command; null for ids without one (0, the remote ranges, unknown ids).
const CommandRow *cmd_row(CommandId id);
// The binding name under which a command is written to keybindings.json; "" when none.
const char *cmd_name(CommandId id);
// A keybindings.json name (or an older alias) to its command; 0 when unknown.
CommandId cmd_from_name(String8 name);
// The command a window-pipe word runs; 0 when the word is not a table command.
CommandId cmd_from_pipe_word(String8 word);
// 1 when `word` is one of the words in the space-separated list.
b32 cmd_word_in_list(const char *list, String8 word, b32 any_case);
