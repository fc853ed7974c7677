/*
 * Holds the application's commands as one constant table and answers lookups into it by id, by
 * name and by pipe word. A row carries what the palette, the key chords, the menus and the pipe
 * need to know about a command, so those properties are changed in one place. The compiler checks
 * that ids and rows match one to one, then builds an index from id to table position. Lookups by
 * id go through that index, while names and pipe words are searched in table order. Nothing here
 * runs a command: the lookups give back an id, a row or a text.
 */
#include "app_commands.h"
#include "app_keybindings.h"
#include "font/font_icons.h"

// The one-letter modifier names exist only to keep the rows short. They are undefined right after
// the table, because as macros they would replace any later identifier spelled C, S or A.
#define C KeyMod_Ctrl
#define S KeyMod_Shift
#define A KeyMod_Alt
// Takes variable arguments because the preprocessor splits at the commas inside braces: {C, Key_T}
// arrives as two arguments, and __VA_ARGS__ joins them again. It also lets one row list several
// chords, as the session picker does with three.
#define CHORDS(...) {__VA_ARGS__}
#define NO_CHORD {}
// The three numbers are the row's slots in the tab, terminal and launcher menus, in that order,
// and 0 means the command is absent from that menu.
#define NO_MENU {0, 0, 0}
// This and the next two macros fit a command that appears in one menu only. A command in several
// writes the braces itself: Split Right has {13, 41, 0}, slot 13 in the tab menu and slot 41 in
// the terminal menu.
#define TAB_MENU(slot) {slot, 0, 0}
#define TERM_MENU(slot) {0, slot, 0}
#define LAUNCHER(slot) {0, 0, slot}

// The palette lists its rows in this order (categories together); the rows after
// the palette's run only from keys, menus, Settings or the pipe.
constexpr CommandRow command_table[] = {
  // id, name, aliases, any case, palette, category, title, description, keywords, chords, menu label, icon, hint, menus, pipe
  {Cmd_Tab_New, "Tab_New", "", 0, 1, CommandCategory_Quick, "New Tab in Focused Panel", "Create a new terminal tab in active panel",
   "add open shell terminal", CHORDS({C, Key_T}), "New Tab to Right", FontIcon_Plus, "", TAB_MENU(11), ""},
  {Cmd_Tab_Close, "Tab_Close", "", 0, 1, CommandCategory_Quick, "Close Active Tab / Panel", "Close current tab and collapse panel if empty",
   "remove kill exit pane", CHORDS({C | S, Key_W}), "Close Tab", FontIcon_Close, "", TAB_MENU(21), "close close-pane"},
  {Cmd_Split_Right, "Split_VerticalPowerShell", "Split_Right", 0, 1, CommandCategory_Quick, "Split Right",
   "Split focused panel vertically to the right", "vertical column side pane", CHORDS({C | S, Key_D}), "Split Vertical", FontIcon_Columns,
   "", {13, 41, 0}, ""},
  {Cmd_Split_Down, "Split_HorizontalPowerShell", "Split_Down", 0, 1, CommandCategory_Quick, "Split Down",
   "Split focused panel horizontally downwards", "horizontal below stacked pane", CHORDS({C | S, Key_E}), "Split Horizontal",
   FontIcon_Rows, "", {14, 42, 0}, ""},
  {Cmd_Settings_DefaultShell, "", "", 0, 1, CommandCategory_Quick, "Select Default Shell",
   "Choose the default shell profile for new tabs and sessions", "profile powershell cmd wsl bash", NO_CHORD, "", 0, "", NO_MENU, ""},
  {Cmd_Pane_ToggleZoom, "Panel_ToggleFullscreen", "Pane_ToggleZoom", 0, 1, CommandCategory_Quick, "Toggle Pane Zoom (Maximize)",
   "Zoom active pane to fill entire workspace", "", CHORDS({C | S, Key_Z}), "", 0, "", NO_MENU, "zoom toggle-zoom"},
  {Cmd_Clipboard_Copy, "Clipboard_Copy", "", 0, 1, CommandCategory_Quick, "Copy Selection", "Copy highlighted terminal text to system clipboard",
   "", CHORDS({C | S, Key_C}), "Copy", FontIcon_Copy, "", TERM_MENU(21), ""},
  {Cmd_Clipboard_Paste, "Clipboard_Paste", "", 0, 1, CommandCategory_Quick, "Paste Clipboard Text",
   "Paste clipboard text directly into focused terminal", "insert", CHORDS({C | S, Key_V}), "Paste", FontIcon_ClipboardText, "",
   TERM_MENU(22), ""},
  {Cmd_Session_Picker, "Session_Picker", "", 0, 1, CommandCategory_Quick, "Switch Workspace Session", "Open the 3D cylindrical drum session switcher",
   "sessions workspaces", CHORDS({C | A, Key_S}, {C | S, Key_S}, {A, Key_S}), "", 0, "", NO_MENU, ""},
  {Cmd_Notifications_Toggle, "Notifications_Toggle", "", 0, 1, CommandCategory_Quick, "Toggle Notification Center",
   "Open notification drawer with agent and terminal alerts", "sidebar alerts agents git changes diff files bell",
   CHORDS({C | S, Key_N}, {A, Key_N}), "", 0, "", NO_MENU, ""},
  {Cmd_About_Toggle, "About_Toggle", "", 0, 1, CommandCategory_Quick, "About Velto", "Show version, build details and project links",
   "version licenses help", NO_CHORD, "About", FontIcon_Info, "", LAUNCHER(13), ""},
  {Cmd_Terminal_Launcher, "Terminal_Launcher", "Terminal_Picker Shell_Menu", 1, 1, CommandCategory_Tabs, "Terminal Profile Launcher",
   "Open shell picker to select and spawn terminal profiles (Bash, Zsh, SSH...)", "new tab shell menu", CHORDS({C | S, Key_T}), "", 0,
   "", NO_MENU, ""},
  {Cmd_TabBar_Toggle, "TabBar_Toggle", "", 0, 1, CommandCategory_Tabs, "Toggle Tab Bar", "Show or hide the tab strip across terminal panels",
   "tabs strip", CHORDS({C | S, Key_B}), "", 0, "", NO_MENU, ""},
  {Cmd_WindowControls_Toggle, "WindowControls_Toggle", "", 0, 1, CommandCategory_Tabs, "Toggle Window Controls",
   "Show or hide minimize, maximize and close buttons", "title bar buttons", NO_CHORD, "", 0, "", NO_MENU, ""},
  {Cmd_Tab_Picker, "Tab_Picker", "", 0, 1, CommandCategory_Tabs, "Find Any Tab (Fuzzy Search)", "Fuzzy search and switch tabs across all sessions",
   "finder terminals panes switch", CHORDS({C | A, Key_T}), "", 0, "", NO_MENU, ""},
  {Cmd_Tab_Rename, "Tab_Rename", "", 0, 1, CommandCategory_Tabs, "Rename Active Tab", "Set a persistent manual title for the current tab",
   "title name", CHORDS({0, Key_F2}), "Rename Tab...", FontIcon_Pencil, "", TAB_MENU(15), ""},
  {Cmd_Tab_ResetAutoTitle, "Tab_ResetAutoTitle", "", 0, 1, CommandCategory_Tabs, "Reset Automatic Tab Title",
   "Remove manual name and restore automatic process title", "rename", CHORDS({C | S, Key_R}), "", 0, "", NO_MENU, ""},
  {Cmd_Split_VerticalWSL, "Split_VerticalWSL", "", 0, 1, CommandCategory_Splits, "Split Vertical (WSL2 Linux)",
   "Split focused panel vertically with WSL Linux bash", "ubuntu", CHORDS({C | S, Key_L}), "", 0, "", NO_MENU, ""},
  {Cmd_Panel_FocusLeft, "Panel_FocusLeft", "Panel_FocusPrev", 0, 1, CommandCategory_Splits, "Focus Panel Left",
   "Move focus to the panel left of the active panel", "move navigate", CHORDS({A, Key_H}), "", 0, "", NO_MENU, ""},
  {Cmd_Panel_FocusDown, "Panel_FocusDown", "", 0, 1, CommandCategory_Splits, "Focus Panel Down", "Move focus to the panel below the active panel",
   "move navigate", CHORDS({A, Key_J}), "", 0, "", NO_MENU, ""},
  {Cmd_Panel_FocusUp, "Panel_FocusUp", "", 0, 1, CommandCategory_Splits, "Focus Panel Up", "Move focus to the panel above the active panel",
   "move navigate", CHORDS({A, Key_K}), "", 0, "", NO_MENU, ""},
  {Cmd_Panel_FocusRight, "Panel_FocusRight", "Panel_FocusNext", 0, 1, CommandCategory_Splits, "Focus Panel Right",
   "Move focus to the panel right of the active panel", "move navigate", CHORDS({A, Key_L}), "", 0, "", NO_MENU, ""},
  {Cmd_Window_ToggleFullscreen, "Window_ToggleFullscreen", "", 0, 1, CommandCategory_Splits, "Toggle Window Fullscreen",
   "Enter borderless Windows fullscreen without changing layout", "maximize", CHORDS({0, Key_F11}), "Toggle Fullscreen", FontIcon_ArrowsOut,
   "", TERM_MENU(43), ""},
  {Cmd_Scrollback_Find, "Scrollback_Find", "", 0, 1, CommandCategory_Terminal, "Find in Buffer (Search)",
   "Search scrollback history and viewport text (Find Bar)", "find search text next match", CHORDS({C | S, Key_F}), "", 0, "", NO_MENU, ""},
  {Cmd_Terminal_Clear, "Terminal_Clear", "", 0, 1, CommandCategory_Terminal, "Clear Terminal Screen",
   "Clear the view; sends Ctrl+L or cls when the shell can clear itself", "reset cls", NO_CHORD, "Clear Buffer", FontIcon_Eraser, "",
   TERM_MENU(32), ""},
  {Cmd_Quake_Toggle, "Quake_Toggle", "", 0, 1, CommandCategory_Terminal, "Toggle Quake Console",
   "Switch the workspace's quake flag; no drop-down console is drawn", "drop down", CHORDS({0, Key_F12}, {C, Key_Grave}), "", 0, "", NO_MENU, ""},
  {Cmd_PerfHud_Toggle, "PerfHud_Toggle", "", 0, 1, CommandCategory_Terminal, "Toggle Performance Telemetry",
   "Show real-time FPS, frame latency and CPU HUD (F3)", "fps stats", CHORDS({0, Key_F3}), "", 0, "", NO_MENU, ""},
  {Cmd_Font_ZoomIn, "Font_ZoomIn", "", 0, 1, CommandCategory_Terminal, "Font Zoom In", "Increase font point size and terminal UI scale",
   "bigger larger text size", CHORDS({C, Key_Equal}), "", 0, "", NO_MENU, ""},
  {Cmd_Font_ZoomOut, "Font_ZoomOut", "", 0, 1, CommandCategory_Terminal, "Font Zoom Out", "Decrease font point size and terminal UI scale",
   "smaller text size", CHORDS({C, Key_Minus}), "", 0, "", NO_MENU, ""},
  {Cmd_Font_ZoomReset, "Font_ZoomReset", "", 0, 1, CommandCategory_Terminal, "Font Zoom Reset",
   "Reset font size and UI scaling back to 13pt default", "text size", CHORDS({C, Key_0}), "", 0, "", NO_MENU, ""},
  {Cmd_Clipboard_PasteImage, "Clipboard_PasteImage", "", 0, 1, CommandCategory_Clipboard, "Paste Clipboard Image",
   "Save image from clipboard to disk and paste path", "picture screenshot png", NO_CHORD, "Paste Image", FontIcon_Image, "",
   TERM_MENU(23), ""},
  {Cmd_Session_New, "Session_New", "", 0, 1, CommandCategory_Session, "Create New Session", "Spawn a new isolated workspace multiplexer session",
   "add", CHORDS({C | A, Key_N}), "", 0, "", NO_MENU, ""},
  {Cmd_Session_Next, "Session_Next", "", 0, 1, CommandCategory_Session, "Next Workspace Session",
   "Cycle focus to the next persistent workspace session", "switch", CHORDS({C | A, Key_Right}, {C | S, Key_Right}, {C | S, Key_Down}), "", 0,
   "", NO_MENU, ""},
  {Cmd_Session_Prev, "Session_Prev", "", 0, 1, CommandCategory_Session, "Previous Workspace Session",
   "Cycle focus to the previous persistent workspace session", "switch", CHORDS({C | A, Key_Left}, {C | S, Key_Left}, {C | S, Key_Up}), "",
   0, "", NO_MENU, ""},
  {5, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Gruvbox Dark", "Default retro groove warm dark palette", "colour color scheme",
   NO_CHORD, "", 0, "", NO_MENU, ""},
  {13, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Just Black (OLED)", "Switch to pure OLED #000000 Just Black theme",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {14, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Vesper Black", "Switch to minimalist OLED black with warm amber accents",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {15, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Abyss OLED", "Switch to high-contrast neon cyan OLED black theme",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {16, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Gruvbox Pitch Black", "Retro Gruvbox palette on pure #000000 background",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {6, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Tokyo Night", "Vibrant Tokyo Night blue/purple aesthetic", "colour color scheme",
   NO_CHORD, "", 0, "", NO_MENU, ""},
  {7, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Catppuccin Mocha", "Soothing pastel dark aesthetic", "colour color scheme", NO_CHORD,
   "", 0, "", NO_MENU, ""},
  {8, "", "", 0, 1, CommandCategory_Themes, "Set Theme: One Dark Pro", "The well-loved dark syntax palette of code editors",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {9, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Nord Dark", "Arctic, north-bluish clean dark palette", "colour color scheme", NO_CHORD,
   "", 0, "", NO_MENU, ""},
  {10, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Solarized Dark", "Precision colors designed for terminal contrast",
   "colour color scheme", NO_CHORD, "", 0, "", NO_MENU, ""},
  {11, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Monokai Pro", "Refined vibrant Monokai Pro palette", "colour color scheme", NO_CHORD,
   "", 0, "", NO_MENU, ""},
  {12, "", "", 0, 1, CommandCategory_Themes, "Set Theme: Cyberpunk Neon", "High-energy cyber neon aesthetic", "colour color scheme",
   NO_CHORD, "", 0, "", NO_MENU, ""},
  // Not in the palette.
  {Cmd_Palette_Toggle, "Palette_Toggle", "", 0, 0, CommandCategory_Quick, "Command Palette", "Search and run any command",
   "commands", CHORDS({C | S, Key_P}, {0, Key_F1}), "Command palette", FontIcon_Command, "", LAUNCHER(12), ""},
  {Cmd_Settings_Toggle, "Settings_Toggle", "", 0, 0, CommandCategory_Quick, "Settings", "Open the settings", "preferences options",
   CHORDS({C, Key_Comma}), "", FontIcon_Gear, "", LAUNCHER(11), ""},
  {Cmd_Open_ThemesFolder, "", "", 0, 0, CommandCategory_Quick, "Open Theme Folder", "Open the themes folder", "", NO_CHORD, "", 0, "",
   NO_MENU, ""},
  {Cmd_Open_ShadersFolder, "", "", 0, 0, CommandCategory_Quick, "Open Shaders Folder", "Open the shaders folder", "", NO_CHORD, "", 0, "",
   NO_MENU, ""},
  {Cmd_Remote_AddInvitation, "", "", 0, 0, CommandCategory_Quick, "Add remote server", "Enroll the invitation of the settings", "",
   NO_CHORD, "", 0, "", NO_MENU, ""},
  {Cmd_Remote_ReconnectAll, "", "", 0, 0, CommandCategory_Quick, "Reconnect remote servers", "Reconnect every remote server", "",
   NO_CHORD, "", 0, "", NO_MENU, ""},
  {Cmd_App_Quit, "App_Quit", "", 0, 0, CommandCategory_Quick, "Quit Velto", "Completely exit the application", "exit close",
   CHORDS({C | S, Key_Q}), "", 0, "", NO_MENU, "quit exit"},
  {Cmd_Tab_Duplicate, "", "", 0, 0, CommandCategory_Menu, "Duplicate Tab", "A new tab with this tab's shell in its folder", "", NO_CHORD,
   "", FontIcon_Copy, "", TAB_MENU(12), ""},
  {Cmd_Tab_CloseOthers, "", "", 0, 0, CommandCategory_Menu, "Close Other Tabs", "Close the panel's other tabs", "", NO_CHORD, "",
   FontIcon_CloseSquare, "", TAB_MENU(22), ""},
  {Cmd_Tab_CloseRight, "", "", 0, 0, CommandCategory_Menu, "Close Tabs to Right", "Close the tabs after this one", "", NO_CHORD, "",
   FontIcon_ArrowLineRight, "", TAB_MENU(23), ""},
  {Cmd_Terminal_SelectAll, "", "", 0, 0, CommandCategory_Menu, "Select All", "Select the whole visible screen", "", NO_CHORD, "",
   FontIcon_SelectionDashed, "", TERM_MENU(31), ""},
  {Cmd_Link_Open, "", "", 0, 0, CommandCategory_Menu, "Open Link", "Open the link under the pointer", "", NO_CHORD, "", FontIcon_OpenOut,
   "Ctrl+Click", TERM_MENU(11), ""},
  {Cmd_Link_CopyAddress, "", "", 0, 0, CommandCategory_Menu, "Copy Link Address", "Copy the link under the pointer", "", NO_CHORD, "",
   FontIcon_Link, "", TERM_MENU(12), ""},
  {Cmd_Launcher_Profile, "", "", 0, 0, CommandCategory_Menu, "Open Shell Profile", "A new tab with a shell profile", "", NO_CHORD, "", 0,
   "", NO_MENU, ""},
  {Cmd_Launcher_RemoteShell, "", "", 0, 0, CommandCategory_Menu, "Open Remote Shell", "A new tab with a remote server's shell", "",
   NO_CHORD, "", 0, "", NO_MENU, ""},
};
// Taken from the array itself, so a new row needs no edit here.
const u32 command_table_count = array_count(command_table);

#undef C
#undef S
#undef A

// Every id from 1 to Cmd_LAST has exactly one row, so an id can be added only
// with its row and a lookup always finds it.
static constexpr b32 command_table_covers_every_id(void) {
  // Compares every id with every row. The quadratic cost is paid by the compiler only, since the
  // function is used in nothing but the static_assert.
  for (CommandId id = 1; id <= Cmd_LAST; id += 1) {
    u32 rows = 0;
    // The comparison adds 1 for a match and 0 otherwise, so a missing id leaves 0 and a duplicated
    // one leaves 2 or more; both fail the test below.
    for (const CommandRow &row : command_table) rows += row.id == id;
    if (rows != 1) return 0;
  }
  // Catches rows the loop cannot see, those with id 0 or an id above Cmd_LAST. If Cmd_LAST were 3
  // and the rows had ids 1, 2, 3 and 7, each id would be found once, but 4 rows are not 3.
  return array_count(command_table) == Cmd_LAST;
}
// The theme rows write their ids as the plain numbers 5 to 16, so a named command that took one of
// those values would be a duplicate and stop the build here. cmd_row depends on this check: an id
// without a row would have index 0 and lead to position -1.
static_assert(command_table_covers_every_id(), "each CommandId from 1 to Cmd_LAST needs exactly one row in command_table");

// Maps an id straight to its row, so the table can stay in palette order whatever the ids are.
// Moving a row needs no change here, because the index is built again with each compilation.
struct CommandIndex {
  // One byte holds positions up to 254 plus the added 1, so the table must stay at 255 rows or
  // fewer; with more, the stored value would wrap and point to a wrong row.
  u8 row[Cmd_LAST + 1];   // table position + 1; 0 for id 0
};
static constexpr CommandIndex command_index_build(void) {
  CommandIndex index = {};
  // The Gruvbox Dark row has id 5 and stands at position 34, so row[5] becomes 35. An id above
  // Cmd_LAST would write outside the array, which the compiler rejects while it evaluates a
  // constant.
  for (u32 i = 0; i < array_count(command_table); i += 1) index.row[command_table[i].id] = (u8)(i + 1);
  return index;
}
// Being a compile-time constant, the index needs no setup call and is ready even for code that
// runs before main.
static constexpr CommandIndex command_index = command_index_build();

// Returns null for 0 and for ids above Cmd_LAST, so a caller with an unchecked id must test the
// result. A row that is returned lives in the constant table for the whole run and is never freed.
const CommandRow *cmd_row(CommandId id) {
  if (id == 0 || id > Cmd_LAST) return 0;
  // Takes off the 1 added when the index was built: id 5 reads 35 and gives the row at position
  // 34. The range test above must come first, as it keeps the read inside the index.
  return &command_table[command_index.row[id] - 1];
}

// An unknown id and a command without a name, such as a theme or Duplicate Tab, both give an empty
// string. The result can be printed without a null test, but it does not tell the two cases apart;
// cmd_row does.
const char *cmd_name(CommandId id) {
  const CommandRow *row = cmd_row(id);
  return row ? row->name : "";
}

// Looks for the word among the items of a list separated by spaces, without copying either. A null
// or empty list and an empty word give 0, so callers can pass a row's blank aliases or pipe words
// as they are.
b32 cmd_word_in_list(const char *list, String8 word, b32 any_case) {
  if (!list || !word.size) return 0;
  String8 rest = str8_cstring(list);
  while (rest.size) {
    // In "close close-pane" the first space is at 5, so the first item is "close" and the rest
    // starts at 6. The last item has no space after it and runs to the end of the list.
    u64 end = str8_find(rest, 0, str8_lit(" "), 0);
    String8 item = str8_prefix(rest, end);
    // Two spaces in a row yield an empty item, which is passed over and not compared.
    if (item.size && str8_matches(word, item, any_case ? (u32)StringMatchFlag_CaseInsensitive : 0u)) return 1;
    // Steps over the space as well, so the loop moves on even when a space comes first and end is
    // 0. Without a space the whole rest is dropped and the loop ends.
    rest = str8_skip(rest, end < rest.size ? end + 1 : end);
  }
  return 0;
}

// Tries the names of all rows before the aliases of any, so an alias can never take over another
// command's name, wherever the rows stand. "Split_Down" is no row's name; the second pass finds it
// as an alias and returns Cmd_Split_Down. An empty or unknown name gives 0, which no command uses.
CommandId cmd_from_name(String8 name) {
  if (!name.size) return 0;
  for (const CommandRow &row : command_table) {
    // Many rows, such as the themes, have no name and are skipped in this pass. The comparison
    // passes no flags, so the case must match.
    if (row.name[0] && str8_matches(name, str8_cstring(row.name), 0)) return row.id;
  }
  for (const CommandRow &row : command_table) {
    // The row decides whether its aliases ignore case. Only the terminal launcher sets this, so
    // "shell_menu" finds it, while "split_right" finds nothing.
    if (cmd_word_in_list(row.aliases, name, row.aliases_any_case)) return row.id;
  }
  return 0;
}

// Pipe words are a vocabulary of their own, in which case is ignored: "CLOSE-PANE" gives
// Cmd_Tab_Close, but the name "Tab_Close" is not accepted here. If two rows listed the same word,
// the earlier row would win. An empty or unknown word gives 0.
CommandId cmd_from_pipe_word(String8 word) {
  for (const CommandRow &row : command_table) {
    if (cmd_word_in_list(row.pipe_words, word, 1)) return row.id;
  }
  return 0;
}
