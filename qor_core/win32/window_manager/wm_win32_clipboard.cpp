// Clipboard text as UTF-8 over CF_UNICODETEXT.
#include "wm_win32_internal.h"

// The clipboard is opened with the program's window as owner: opened without
// one, EmptyClipboard leaves no owner and SetClipboardData fails.
static HWND wm_clipboard_owner(void) {
  return wm_state && wm_state->first_window ? (HWND)wm_state->first_window->hwnd : 0;
}

void wm_clipboard_set_text(String8 text) {
  ArenaScope scratch = scratch_begin(0, 0);
  String16 units = utf16_from_str8(scratch.arena, text);
  // Allocate and fill before touching the clipboard, so a failure leaves its
  // content as it was.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)(units.size + 1) * sizeof(u16));
  if (block) {
    u16 *dst = (u16 *)GlobalLock(block);
    if (dst) {
      if (units.size) memcpy(dst, units.str, units.size * sizeof(u16));
      dst[units.size] = 0;
      GlobalUnlock(block);
      if (OpenClipboard(wm_clipboard_owner())) {
        EmptyClipboard();
        if (SetClipboardData(CF_UNICODETEXT, block)) block = 0;   // the clipboard owns it now
        CloseClipboard();
      }
    }
    if (block) GlobalFree(block);
  }
  scratch_end(scratch);
}

String8 wm_clipboard_get_text(Arena *arena) {
  String8 result = {};
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(wm_clipboard_owner())) return result;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data) {
    const u16 *units = (const u16 *)GlobalLock(data);
    if (units) {
      // Bounded by the block's size: text put there without a terminating zero
      // must not be read past its end.
      u64 capacity = (u64)GlobalSize(data) / sizeof(u16);
      u64 count = 0;
      while (count < capacity && units[count]) count += 1;
      result = str8_from_utf16(arena, String16{(u16 *)units, count});
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

String8 wm_clipboard_get_text_copy(Arena *arena) { return wm_clipboard_get_text(arena); }
