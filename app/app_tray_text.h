// What the tray's attention for an alert says and sounds like: the balloon's
// title and text (UTF-16, cut to the notification area's fields), its icon
// flag and the beep, by the alert's kind. Portable, tested natively; the
// Windows calls are in velto_main/app_tray.cpp.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  TRAY_BALLOON_TITLE_UNITS = 64,    // szInfoTitle, NUL included
  TRAY_BALLOON_TEXT_UNITS = 256,    // szInfo, NUL included
  TRAY_TIP_UNITS = 128,             // szTip, NUL included
};

enum TrayAlertKind : u32 {
  TrayAlert_WaitingForInput = 1,
  TrayAlert_TaskCompleted = 2,
};

// The fields of an alert that the tray reads.
struct TrayAlert {
  u32 kind;             // TrayAlertKind, or another kind
  u32 pane_id;
  u32 agent_kind;
  String8 title;
  String8 body;
  u32 session_id;       // pane ids are per session
};

struct TrayBalloonText {
  u16 title[TRAY_BALLOON_TITLE_UNITS];
  u16 text[TRAY_BALLOON_TEXT_UNITS];
  u32 info_flags;       // NIIF_WARNING (2) for kind 1, NIIF_INFO (1) otherwise
};

// Title "Velto — <agent> (<title>)", or "Velto — <agent>" without a title (just
// "Velto" without an agent name); text the body, else the kind's default. Each is
// cut to its field (63 and 255 units), never inside a surrogate pair, and NUL-terminated.
void tray_balloon_text(const TrayAlert *alert, String8 agent_name, TrayBalloonText *out);
// The MessageBeep type for a kind: MB_ICONWARNING (0x30) for kind 1,
// MB_ICONINFORMATION (0x40) for kind 2, 0 (no beep) for the others.
u32 tray_beep_type(u32 kind);
// Copies UTF-8 text into a UTF-16 field of `units` units (NUL included), cut
// at a code point boundary; returns the units written before the NUL.
u32 tray_utf16_field(String8 text, u16 *field, u32 units);

//- Windows (app_tray_win32.cpp): the notification area's calls, icon id 1

enum : u32 { TRAY_CALLBACK_MESSAGE = 0x465 };   // WM_USER + 101, the icon's callback

// NIM_ADD with the window's class icon (else IDI_APPLICATION), the callback
// message and the tip "Velto (Running in background)"; 1 on success.
b32 tray_shell_add(void *hwnd);
// NIM_DELETE.
void tray_shell_delete(void *hwnd);
// NIM_MODIFY with the alert's balloon (tray_balloon_text); 1 on success.
b32 tray_shell_balloon(void *hwnd, const TrayAlert *alert, String8 agent_name);
