// The notification area's calls for the tray icon and its balloon.
#include "app/app_tray_text.h"
#include <windows.h>
#include <shellapi.h>

// Adds, updates and removes the tray icon. Each call fills a new record through tray_data_init,
// and the window handle together with uID 1 names the same icon in all of them. tray_shell_add has
// to succeed first, since the other two act on an existing icon.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "the tray record of this Windows API level");
static_assert(TRAY_CALLBACK_MESSAGE == WM_USER + 101, "the icon's callback message");

static void tray_data_init(NOTIFYICONDATAW *data, void *hwnd) {
  // Clearing the whole record keeps stack leftovers out of the fields that a call does not set.
  memset(data, 0, sizeof(*data));
  data->cbSize = sizeof(*data);
  data->hWnd = (HWND)hwnd;
  data->uID = 1;
}

b32 tray_shell_add(void *hwnd) {
  NOTIFYICONDATAW data;
  tray_data_init(&data, hwnd);
  // The shell reads the message, icon and tip fields only when their flags are set.
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
  // The small icon is the one drawn at the notification area's size.
  HICON icon = (HICON)GetClassLongPtrW((HWND)hwnd, GCLP_HICONSM);
  if (!icon) icon = (HICON)GetClassLongPtrW((HWND)hwnd, GCLP_HICON);
  data.hIcon = icon ? icon : LoadIconW(0, IDI_APPLICATION);
  tray_utf16_field(str8_lit("Velto (Running in background)"), (u16 *)data.szTip, TRAY_TIP_UNITS);
  return Shell_NotifyIconW(NIM_ADD, &data) ? 1 : 0;
}

void tray_shell_delete(void *hwnd) {
  NOTIFYICONDATAW data;
  tray_data_init(&data, hwnd);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

b32 tray_shell_balloon(void *hwnd, const TrayAlert *alert, String8 agent_name) {
  TrayBalloonText text;
  tray_balloon_text(alert, agent_name, &text);
  NOTIFYICONDATAW data;
  tray_data_init(&data, hwnd);
  // With NIF_INFO alone, the icon, tip and callback message set by the add stay as they are.
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = text.info_flags;
  // Equal sizes let the copies below take each whole field, its NUL included.
  static_assert(sizeof(data.szInfoTitle) == sizeof(text.title) && sizeof(data.szInfo) == sizeof(text.text), "balloon fields");
  memcpy(data.szInfoTitle, text.title, sizeof(text.title));
  memcpy(data.szInfo, text.text, sizeof(text.text));
  return Shell_NotifyIconW(NIM_MODIFY, &data) ? 1 : 0;
}
