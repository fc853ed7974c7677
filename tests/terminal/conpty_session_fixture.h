// Helpers of the tests that run real ConPTY sessions (cmd.exe as the shell):
// starting a shell, typing into it and reading its output as plain text.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "terminal/conpty_session.h"

// Reads the session's output until `needle` shows up in its text, the child
// ends, or the time is up. The text is the output without its escape sequences
// (Wine's console wraps every update in cursor hiding and writes spaces as moves).
struct OutputPump {
  std::string text;

  std::string plain() const {
    std::string out;
    for (size_t i = 0; i < text.size(); i += 1) {
      if (text[i] != '\x1b') {
        if (text[i] != '\a') out += text[i];
        continue;
      }
      char kind = i + 1 < text.size() ? text[i + 1] : 0;
      i += 1;
      if (kind == '[') {
        while (i + 1 < text.size() && !(text[i + 1] >= 0x40 && text[i + 1] <= 0x7e)) i += 1;
        i += 1;
      } else if (kind == ']') {
        while (i + 1 < text.size() && text[i + 1] != '\a' && text[i + 1] != '\x1b') i += 1;
      }
    }
    return out;
  }

  b32 until(ConptySession *s, const char *needle, u32 timeout_ms = 15000) {
    u64 deadline = GetTickCount64() + timeout_ms;
    u8 buffer[65536];
    for (;;) {
      u32 n = conpty_read(s, buffer, sizeof(buffer));
      text.append((const char *)buffer, n);
      if (needle && plain().find(needle) != std::string::npos) return 1;
      if (!needle && n == 0 && !s->running && !s->starting) return 1;
      if (GetTickCount64() > deadline) return 0;
      if (n == 0) WaitForSingleObject(conpty_wake_event(), 20);
    }
  }
};

// Typed commands are echoed: their output is the second sighting of the word.
inline b32 until_output(OutputPump &pump, ConptySession *s, const char *word) {
  u64 deadline = GetTickCount64() + 15000;
  while (GetTickCount64() < deadline) {
    std::string text = pump.plain();
    size_t seen = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) seen += 1;
    if (seen >= 2) return 1;
    pump.until(s, "\x01never", 100);
  }
  return 0;
}

inline b32 wait_running(ConptySession *s, u32 timeout_ms = 15000) {
  u64 deadline = GetTickCount64() + timeout_ms;
  while (s->starting && GetTickCount64() < deadline) Sleep(5);
  return s->running;
}

// Writes text to the session's input as typed keys.
inline void type_text(ConptySession *s, const char *text) { conpty_write(s, (const u8 *)text, (u32)strlen(text)); }

// cmd's prompt is its folder: the shells start in the drive's root, so that
// their lines stay on one row whatever folder the tests run from.
inline ConptySession *spawn(const char *command, i32 cols = 80, i32 rows = 24) {
  return conpty_spawn_async(0, str8_cstring(command), str8_lit("C:\\"), cols, rows);
}

// Types cmd's command that makes its prompt `length` characters long.
inline void set_prompt_length(ConptySession *s, u32 length) {
  std::string command = "prompt " + std::string(length > 1 ? length - 1 : 0, 'p') + "$G\r";
  type_text(s, command.c_str());
}
