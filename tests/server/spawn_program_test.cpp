// Which word of a new pane's command the window looks for before making the
// pane: a program, never one of cmd's own commands or the shell's syntax.
#include <gtest/gtest.h>
#include "server/spawn_program.h"
#include <string>

TEST(SpawnProgram, TheWordToLookFor) {
  struct Case {
    const char *command;
    const char *want;   // "" when there is nothing to look for
  } cases[] = {
      {"nosuch.exe", "nosuch.exe"},
      {"vim notes.txt", "vim"},
      {"  ping -n 3 host", "ping"},
      {"\"C:\\Program Files\\Git\\bin\\bash.exe\" -l", "C:\\Program Files\\Git\\bin\\bash.exe"},
      {"tools\\build.cmd --fast", "tools\\build.cmd"},
      {"python3 -m http.server", "python3"},
      {"cd2", "cd2"},                                // not cmd's cd
      {"", ""},
      {"dir /s", ""},
      {"DIR", ""},
      {"echo.", ""},
      {"echo hi > out.txt", ""},
      {"cd\\", ""},
      {"cd..", ""},
      {"set X=1", ""},
      {"start notepad", ""},
      {"type file.txt", ""},
      {"D:", ""},
      {"%COMSPEC% /c dir", ""},
      {"\"%ProgramFiles%\\x.exe\"", ""},
      {"!tool!", ""},
      {"@vim", ""},
      {"(vim)", ""},
      {"a&b", ""},
      {"a|b", ""},
  };
  for (const Case &c : cases) {
    Arena *arena = arena_alloc();
    String8 word = spawn_program_word(arena, str8_cstring(c.command));
    EXPECT_EQ(std::string((const char *)word.str, word.size), c.want) << c.command;
    arena_destroy(arena);
  }
}
