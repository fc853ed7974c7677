// Balloon texts and beeps of the tray's attention.
#include "app/app_tray_text.h"

// Words an alert's balloon and picks its icon flag and beep by kind. tray_balloon_text chooses the
// title and text as UTF-8, then tray_utf16_field converts each into a fixed array of the caller's
// record, so the result does not depend on the scratch arena after it ends.
u32 tray_utf16_field(String8 text, u16 *field, u32 units) {
  if (!field || units == 0) return 0;
  u32 n = 0;
  for (u64 i = 0; i < text.size;) {
    UnicodeDecode d = utf8_decode_one(text.str + i, text.size - i);
    u32 cp = d.codepoint > 0x10FFFF ? 0xFFFD : d.codepoint;
    i += d.advance;
    u32 need = cp >= 0x10000 ? 2 : 1;
    // One unit stays reserved for the NUL, and a pair goes in whole or not at all: in a field of
    // 64 with 62 written, a pair would need 64 of the 63 usable units, so copying stops.
    if (n + need > units - 1) break;
    if (need == 2) {
      // U+1F600 leaves 0xF600 here, which gives the pair 0xD83D, 0xDE00.
      cp -= 0x10000;
      field[n++] = (u16)(0xD800 + (cp >> 10));
      field[n++] = (u16)(0xDC00 + (cp & 0x3FF));
    } else {
      field[n++] = (u16)cp;
    }
  }
  field[n] = 0;
  return n;
}

void tray_balloon_text(const TrayAlert *alert, String8 agent_name, TrayBalloonText *out) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 title;
  if (!agent_name.size) title = str8_lit("Velto");
  else if (alert->title.size) {
    title = str8_printf(scope.arena, "Velto \xE2\x80\x94 %.*s (%.*s)", str8_varg(agent_name), str8_varg(alert->title));
  } else {
    title = str8_printf(scope.arena, "Velto \xE2\x80\x94 %.*s", str8_varg(agent_name));
  }
  String8 text = alert->body;
  if (!text.size) {
    text = alert->kind == TrayAlert_TaskCompleted     ? str8_lit("Task finished successfully")
           : alert->kind == TrayAlert_WaitingForInput ? str8_lit("Waiting for user input")
                                                      : str8_lit("Notification alert");
  }
  tray_utf16_field(title, out->title, TRAY_BALLOON_TITLE_UNITS);
  tray_utf16_field(text, out->text, TRAY_BALLOON_TEXT_UNITS);
  out->info_flags = alert->kind == TrayAlert_WaitingForInput ? 2 : 1;
  arena_scope_end(scope);
}

u32 tray_beep_type(u32 kind) {
  if (kind == TrayAlert_WaitingForInput) return 0x30;
  if (kind == TrayAlert_TaskCompleted) return 0x40;
  return 0;
}
