// The elevated relaunch's parameters, read back the way the new process reads
// them: CommandLineToArgvW, UTF-8, then the program's option parser.
#include <gtest/gtest.h>
#include "app/app_links.h"
#include <windows.h>
#include <shellapi.h>
#include <string>

// Packs a command and a folder into a relaunch parameter string and checks that both come back
// unchanged. Each table case goes through app_relaunch_parameters, then parse_back splits the
// line, converts it to UTF-8 and copies the options into a Parsed. The input count must be zero,
// so a quoting slip that lets part of a command escape as a loose word also fails.
struct Parsed {
  b32 new_window;
  std::string shell, dir;
  u64 inputs;
};

static Parsed parse_back(Arena *arena, String8 parameters) {
  // CommandLineToArgvW reads the first token as a program name, where backslashes escape nothing.
  // A quoted path with a space fills that place, so the parameters under test start at the second
  // token.
  String8 line = str8_printf(arena, "\"C:\\Program Files\\Velto\\velto.exe\" %.*s", str8_varg(parameters));
  String16 wide = utf16_from_str8(arena, line);
  int argc = 0;
  WCHAR **argv = CommandLineToArgvW((WCHAR *)wide.str, &argc);
  String8Chain args = {};
  for (int i = 0; i < argc; i += 1) {
    str8_chain_append(arena, &args, str8_from_utf16(arena, String16{(u16 *)argv[i], wcslen(argv[i])}));
  }
  // The pointers and their strings share one block, so it can go only after the loop has converted
  // each argument onto the arena.
  LocalFree(argv);
  CommandLine cl = cmdline_parse(arena, args);
  Parsed p = {};
  p.new_window = cmdline_has(&cl, "new-window");
  CommandLineOption *shell = cmdline_find(&cl, str8_lit("shell"));
  CommandLineOption *dir = cmdline_find(&cl, str8_lit("dir"));
  if (shell) p.shell.assign((const char *)shell->value.str, shell->value.size);
  // A missing option leaves the string empty, so the "no folder" case holds whether dir is left
  // out or passed empty.
  if (dir) p.dir.assign((const char *)dir->value.str, dir->value.size);
  p.inputs = cl.inputs.count;
  return p;
}

TEST(RelaunchArgs, CommandAndFolderSurviveTheNewProcessesParsers) {
  const struct {
    const char *name, *command, *folder;
  } cases[] = {
      {"plain", "cmd.exe", "C:\\w"},
      {"spaces", "cmd.exe /k echo ELEVATED_OK", "C:\\Program Files\\My Dir"},
      {"quotes", "cmd /c \"C:\\Program Files\\x.exe\" \"a b\"", "C:\\x"},
      {"a lone quote", "echo \"", "C:\\x"},
      {"trailing backslash", "dir C:\\tools\\", "C:\\tools\\"},
      {"backslashes before quotes", "echo \\\"q\\\\\" end\\\\", "C:\\a\\\\b"},
      {"commas", "cmd /c echo a,b, c", "C:\\a,b"},
      {"equals and colons", "set X=1&& echo %X%:y", "D:\\"},
      {"non-ASCII", "cmd /k echo h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "C:\\Users\\Ren\xC3\xA9\\\xE6\x97\xA5"},
      {"leading dash", "-x --y", "C:\\-z"},
      {"no folder", "pwsh -NoLogo", ""},
  };
  Arena *arena = arena_alloc();
  for (auto &c : cases) {
    String8 parameters = app_relaunch_parameters(arena, str8_cstring(c.command), str8_cstring(c.folder));
    Parsed p = parse_back(arena, parameters);
    SCOPED_TRACE(std::string(c.name) + ": " + std::string((const char *)parameters.str, parameters.size));
    EXPECT_TRUE(p.new_window);
    EXPECT_EQ(p.shell, c.command);
    EXPECT_EQ(p.dir, c.folder);
    EXPECT_EQ(p.inputs, 0u);
  }
  arena_destroy(arena);
}

// Wine 8 reports every token as elevated (this prints 1 there), and its "runas"
// starts the program at once without a prompt; on Windows it depends on the account.
TEST(RelaunchArgs, ElevationIsReadFromTheToken) {
  u32 elevated = app_is_elevated();
  EXPECT_LE(elevated, 1u);
  printf("app_is_elevated() = %u\n", elevated);
}
