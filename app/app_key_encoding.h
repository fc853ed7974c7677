// What a key press on a pane means for the terminal: the byte sequence a terminal
// application expects, or the copy or paste command. Pure functions; pane input
// writes the result to the pane's pseudo console.
#pragma once
#include "qor_core/base/base_inc.h"

enum KeyAction : u32 {
  KeyAction_None = 0,         // nothing to send (modifier alone, printable key, Ctrl+Alt chord)
  KeyAction_Bytes = 1,        // send `bytes`
  KeyAction_Copy = 2,         // run the copy command, send nothing
  KeyAction_Paste = 3,        // run the paste command (the clipboard has text)
};

struct KeyEncoding {
  KeyAction action;
  b32 resets_view;            // scroll to the live screen and clear the selection
  u32 size;
  u8 bytes[16];
};

struct KeyEncodeInput {
  u32 key;                    // KeyCode
  b32 ctrl, alt, shift;
  b32 has_selection;          // the surface has an active selection
  b32 clipboard_has_text;
};

KeyEncoding key_encode(KeyEncodeInput in);
// Function, editing and arrow keys: 1 with the sequence in `out`, else 0.
b32 key_encode_special(u32 key, b32 ctrl, b32 alt, b32 shift, KeyEncoding *out);
// The lower-case ASCII letter of a letter key, 0 for any other key.
u8 key_code_letter(u32 key);

// Pasted text ready to write: with bracketed paste, the text framed by ESC[200~
// and ESC[201~. ESC bytes are removed from the text first so that pasted text can
// never end the bracket early and run as typed commands. Line breaks (CR LF, LF)
// become CR, the Enter key's byte, inside brackets too.
String8 paste_frame(Arena *arena, String8 text, b32 bracketed);
// 1 when the text holds more than one line: a line break with more text after it
// (line breaks that only end the text do not count).
b32 paste_is_multiline(String8 text);
// The number of lines the text holds (a CR LF pair is one break; a final break ends the last line).
u32 paste_line_count(String8 text);
// Focus report of mode 1004: ESC[I when the window gains focus, ESC[O when it loses it.
String8 focus_report(b32 gained);
