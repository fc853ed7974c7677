// CommandId: every user command of the window, run by one executor.
#pragma once
#include "qor_core/base/base_inc.h"

typedef u32 CommandId;

enum : CommandId {
  Cmd_None = 0,
  Cmd_Session_Picker = 1,
  Cmd_Session_New = 2,
  Cmd_Session_Next = 3,
  Cmd_Session_Prev = 4,
  Cmd_Theme_First = 5,          // 5..16: built-in themes 0..11
  Cmd_Theme_Last = 16,
  Cmd_Split_VerticalPowerShell = 17,
  Cmd_Split_HorizontalPowerShell = 18,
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
  Cmd_Panel_ToggleFullscreen = 32,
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
  Cmd_LAST = 53,
  Cmd_Remote_Reconnect_First = 9000,   // + server index, up to 9015
  Cmd_Remote_Remove_First = 9100,      // + server index, up to 9115
};

// The binding name under which a command is written to keybindings.json; "" when none.
const char *cmd_name(CommandId id);
