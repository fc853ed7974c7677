/*
 * Turns one key press into terminal bytes or a copy or paste command, and prepares pasted text for
 * writing. key_encode tests cases from most to least specific: clipboard commands, lone modifiers,
 * keys with a fixed meaning, the escape sequences of key_encode_special, then Alt and Ctrl chords;
 * the first match returns. A key that matches nothing leaves with no bytes. The paste functions
 * share one rule for line breaks, CR LF counting once, and no function here keeps state between
 * calls.
 */
#include "app_key_encoding.h"
#include "qor_core/win32/window_manager/wm_keycodes.h"
#include <stdio.h>

static void key_put(KeyEncoding *e, const char *bytes, u32 size) {
  e->action = KeyAction_Bytes;
  memcpy(e->bytes, bytes, size);
  e->size = size;
}

// Indexes each row by distance from its first key, so the key codes must run in QWERTY order
// within a row.
u8 key_code_letter(u32 key) {
  static const char upper_row[] = "qwertyuiop";
  static const char home_row[] = "asdfghjkl";
  static const char bottom_row[] = "zxcvbnm";
  if (key >= Key_Q && key <= Key_P) return (u8)upper_row[key - Key_Q];
  if (key >= Key_A && key <= Key_L) return (u8)home_row[key - Key_A];
  if (key >= Key_Z && key <= Key_M) return (u8)bottom_row[key - Key_Z];
  return 0;
}

b32 key_encode_special(u32 key, b32 ctrl, b32 alt, b32 shift, KeyEncoding *out) {
  // The xterm modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl. Ctrl+Shift+F5 gives 6
  // and so ESC[15;6~, while plain F5 sends ESC[15~ without the parameter.
  u32 m = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
  char buf[16];
  int n = 0;
  static const char f1_finals[] = "PQRS";
  static const char *f5_codes[] = {"15", "17", "18", "19", "20", "21", "23", "24"};
  const char *code = 0;
  char letter = 0;
  if (key >= Key_F1 && key <= Key_F4) {
    char final = f1_finals[key - Key_F1];
    n = m == 1 ? snprintf(buf, sizeof(buf), "\x1bO%c", final) : snprintf(buf, sizeof(buf), "\x1b[1;%u%c", m, final);
  } else {
    if (key >= Key_F5 && key <= Key_F12) code = f5_codes[key - Key_F5];
    else if (key == Key_Insert) code = "2";
    else if (key == Key_Delete) code = "3";
    else if (key == Key_PageUp) code = "5";
    else if (key == Key_PageDown) code = "6";
    else if (key == Key_Up) letter = 'A';
    else if (key == Key_Down) letter = 'B';
    else if (key == Key_Right) letter = 'C';
    else if (key == Key_Left) letter = 'D';
    else if (key == Key_Home) letter = 'H';
    else if (key == Key_End) letter = 'F';
    if (code) n = m == 1 ? snprintf(buf, sizeof(buf), "\x1b[%s~", code) : snprintf(buf, sizeof(buf), "\x1b[%s;%u~", code, m);
    else if (letter) n = m == 1 ? snprintf(buf, sizeof(buf), "\x1b[%c", letter) : snprintf(buf, sizeof(buf), "\x1b[1;%u%c", m, letter);
  }
  // No table matched: `out` is untouched, so key_encode can go on with the same struct.
  if (n <= 0) return 0;
  key_put(out, buf, (u32)n);
  return 1;
}

KeyEncoding key_encode(KeyEncodeInput in) {
  KeyEncoding e = {};
  u32 key = in.key;
  b32 ctrl = in.ctrl, alt = in.alt, shift = in.shift;
  // Without Shift or a selection, Ctrl+C falls through to the control codes below and sends 0x03.
  // Copy and paste return before `resets_view` is set, so the selection survives for the copy.
  if (ctrl && key == Key_C && (shift || in.has_selection)) {
    e.action = KeyAction_Copy;
    return e;
  }
  if (ctrl && !alt && key == Key_V && in.clipboard_has_text) {
    e.action = KeyAction_Paste;
    return e;
  }
  if (key == Key_Shift || key == Key_Ctrl || key == Key_Alt) return e;
  // Set before the encoding is known, so a printable key that yields no bytes here still resets
  // the view.
  e.resets_view = 1;
  // Keys with a fixed meaning.
  if (key == Key_Enter) {
    if (shift) key_put(&e, "\x1b[13;2u", 7);
    else if (ctrl) key_put(&e, "\x1b[13;5u", 7);
    else key_put(&e, "\r", 1);
    return e;
  }
  if (key == Key_Backspace) {
    if (ctrl) key_put(&e, "\x17", 1);
    else if (alt) key_put(&e, "\x1b\x7f", 2);
    else key_put(&e, "\x7f", 1);
    return e;
  }
  if (key == Key_Tab) {
    if (shift) key_put(&e, "\x1b[Z", 3);
    else key_put(&e, "\t", 1);
    return e;
  }
  if (key == Key_Esc) {
    key_put(&e, "\x1b", 1);
    return e;
  }
  if (key == Key_Space && ctrl) {
    // The size is passed explicitly because this byte is NUL and strlen would count nothing.
    key_put(&e, "\0", 1);
    return e;
  }
  // AltGr reaches Windows programs as Ctrl+Alt on many layouts, so these chords must not become
  // control codes or escape sequences.
  if (ctrl && alt) return e;
  if (key_encode_special(key, ctrl, alt, shift, &e)) return e;
  if (alt && !ctrl) {
    u8 letter = key_code_letter(key);
    char ch = 0;
    if (letter) ch = shift ? (char)(letter - 32) : (char)letter;
    else if (key >= Key_0 && key <= Key_9) ch = (char)('0' + (key - Key_0));
    else if (key == Key_Minus) ch = '-';
    else if (key == Key_LeftBracket) ch = '[';
    else if (key == Key_RightBracket) ch = ']';
    else if (key == Key_Backslash) ch = '\\';
    else if (key == Key_Comma) ch = ',';
    else if (key == Key_Period) ch = '.';
    else if (key == Key_Slash) ch = '/';
    if (ch) {
      char seq[2] = {'\x1b', ch};
      key_put(&e, seq, 2);
    }
    return e;
  }
  if (ctrl && !alt) {
    u8 letter = key_code_letter(key);
    char ch = 0;
    // Maps a..z to 1..26: 'c' becomes 3 and 'v' 22.
    if (letter) ch = (char)(letter - 'a' + 1);
    else if (key == Key_LeftBracket) ch = 0x1b;
    else if (key == Key_Backslash) ch = 0x1c;
    else if (key == Key_RightBracket) ch = 0x1d;
    else if (key == Key_6) ch = 0x1e;
    else if (key == Key_Minus || key == Key_Slash) ch = 0x1f;
    if (ch) key_put(&e, &ch, 1);
  }
  return e;
}

String8 paste_frame(Arena *arena, String8 text, b32 bracketed) {
  // Room for two 6-byte markers and the final NUL; the loop writes at most one byte per input
  // byte.
  u8 *out = push_array_no_zero(arena, u8, text.size + 13);
  u64 n = 0;
  if (bracketed) {
    memcpy(out, "\x1b[200~", 6);
    n = 6;
  }
  for (u64 i = 0; i < text.size; i += 1) {
    u8 c = text.str[i];
    if (c == 0x1b) continue;
    // Enter is CR to a terminal: a CR LF pair is one line break, a lone LF too.
    if (c == '\n') {
      // The CR before it was already written: "a\r\nb\n" becomes "a\rb\r".
      if (i > 0 && text.str[i - 1] == '\r') continue;
      c = '\r';
    }
    out[n++] = c;
  }
  if (bracketed) {
    memcpy(out + n, "\x1b[201~", 6);
    n += 6;
  }
  out[n] = 0;
  return str8(out, n);
}

u32 paste_line_count(String8 text) {
  if (text.size == 0) return 0;
  u32 breaks = 0;
  for (u64 i = 0; i < text.size; i += 1) {
    u8 c = text.str[i];
    // In "a\r\nb" only the CR counts, giving one break; the unfinished last line adds one, so the
    // result is 2.
    breaks += c == '\r' || (c == '\n' && !(i > 0 && text.str[i - 1] == '\r'));
  }
  u8 last = text.str[text.size - 1];
  return breaks + (last == '\r' || last == '\n' ? 0 : 1);
}

b32 paste_is_multiline(String8 text) {
  // Trailing breaks are cut first, so "ls\r\n" is one line and "a\nb\n" is still multiline.
  u64 end = text.size;
  while (end > 0 && (text.str[end - 1] == '\r' || text.str[end - 1] == '\n')) end -= 1;
  for (u64 i = 0; i < end; i += 1) {
    if (text.str[i] == '\r' || text.str[i] == '\n') return 1;
  }
  return 0;
}

String8 focus_report(b32 gained) { return gained ? str8_lit("\x1b[I") : str8_lit("\x1b[O"); }
