#include "app_commands.h"

const char *cmd_name(CommandId id) {
  static const char *names[Cmd_LAST + 1] = {
    "", "Session_Picker", "Session_New", "Session_Next", "Session_Prev",
    "", "", "", "", "", "", "", "", "", "", "", "",
    "Split_VerticalPowerShell", "Split_HorizontalPowerShell", "Split_VerticalWSL", "Tab_New", "Tab_Close",
    "Tab_Picker", "Tab_Rename", "Tab_ResetAutoTitle", "Terminal_Launcher", "TabBar_Toggle",
    "WindowControls_Toggle", "Panel_FocusLeft", "Panel_FocusDown", "Panel_FocusUp", "Panel_FocusRight",
    "Panel_ToggleFullscreen", "Window_ToggleFullscreen", "Quake_Toggle", "Palette_Toggle", "Settings_Toggle",
    "PerfHud_Toggle", "Font_ZoomIn", "Font_ZoomOut", "Font_ZoomReset", "Clipboard_Copy", "Clipboard_Paste",
    "Clipboard_PasteImage", "Terminal_Clear", "Scrollback_Find", "", "", "Notifications_Toggle", "",
    "About_Toggle", "", "", "App_Quit",
  };
  return id <= Cmd_LAST ? names[id] : "";
}
