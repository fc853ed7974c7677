// Shell profiles: the Windows Terminal reader, the list rules, the default
// shell and the wrapping of commands for each kind of shell.
#include "session/shell_profiles.h"
#include <gtest/gtest.h>
#include <string>

// These tests drive the shell profile functions on lists that live in an arena: importing settings
// text, adding and matching profiles, resolving the default, and wrapping a command for a shell.
// The fixture gives each test a new arena and list, and its add() helper goes through the same
// profile_add whose refusals are under test. The default shell is state shared beyond the list, so
// the fixture clears it before and after each test. Most rules are checked through tables of input
// and exact expected text, so a change in spacing or quoting shows up as a failure.
static std::string text8(String8 s) { return std::string((const char *)s.str, s.size); }
// Given to the importer as its expand callback. It returns the text unchanged, so the expected
// commands do not depend on the machine's environment.
static String8 identity_expand(Arena *arena, String8 text) { return str8_copy(arena, text); }

struct ProfilesTest : ::testing::Test {
  Arena *arena = 0;
  ShellProfileList *list = 0;
  void SetUp() override {
    arena = arena_alloc();
    list = push_struct(arena, ShellProfileList);
    // The default shell is not part of the arena or the list, so a new list alone would not keep
    // one test's default from reaching the next.
    shell_default_set(str8_empty());
  }
  void TearDown() override {
    arena_destroy(arena);
    shell_default_set(str8_empty());
  }
  // Returns the entry just appended, or nullptr when profile_add refuses it, so tests can check
  // acceptance with the result alone.
  ShellProfile *add(const char *name, const char *command) {
    ShellProfile p = {};
    p.name = str8_cstring(name);
    p.command = str8_cstring(command);
    return profile_add(arena, list, &p) ? &list->profiles[list->count - 1] : nullptr;
  }
};

TEST_F(ProfilesTest, JsonReadStringDecodesEscapesAndCuts) {
  // An exact fit: the decoded value has seven characters (the unknown escape \q gives a plain q)
  // and the zero byte takes the eighth.
  char out[8];
  String8 text = str8_lit("{\"a\" :\n \"x\\\"y\\\\z\\n\\q\", \"b\": 3}");
  ASSERT_TRUE(json_read_string(text, "a", out, sizeof(out)));
  EXPECT_STREQ(out, "x\"y\\z\nq");
  EXPECT_FALSE(json_read_string(text, "b", out, sizeof(out))) << "not a string";
  // Room for three characters and the zero byte. The cut counts decoded characters, so the escaped
  // quotation mark takes one place, not two.
  char tiny[4];
  json_read_string(text, "a", tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "x\"y");
  // The result is the offset just past the matching bracket. The brace at offset 2 is inside a
  // string and does not count, the pair at 5 and 6 nests, and the one at 7 closes, giving 8.
  EXPECT_EQ(json_skip_bracketed(str8_lit("{\"}\" {}} tail"), '{', '}'), 8);
  EXPECT_EQ(json_skip_bracketed(str8_lit("{ \"open"), '{', '}'), -1);
}

// Each entry tests one rule. A, B and F are imported; C is hidden, D is named "Defaults", E has no
// name, and G has neither a command line nor a source to build one from. The inner "name" in F
// must not replace "Tools".
static const char *kSettings = R"({
  "defaultProfile": "{B}",
  "profiles": {
    "defaults": { "font": { "face": "x" } },
    "list": [
      { "guid": "{A}", "name": "Windows PowerShell", "commandline": "powershell.exe" },
      { "guid": "{B}", "name": "Ubuntu", "source": "Windows.Terminal.Wsl", "hidden": false },
      { "guid": "{C}", "name": "Azure Cloud Shell", "hidden": true },
      { "guid": "{D}", "name": "Defaults", "commandline": "x.exe" },
      { "guid": "{E}", "commandline": "noname.exe" },
      { "guid": "{F}", "name": "Tools", "commandline": "tools.exe", "nested": { "name": "inner" } },
      { "guid": "{G}", "name": "Anaconda" }
    ]
  }
})";

TEST_F(ProfilesTest, WindowsTerminalImportSkipsHiddenNamelessAndCommandless) {
  profile_import_windows_terminal_text(arena, list, str8_cstring(kSettings), identity_expand);
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(text8(list->profiles[0].name), "Windows PowerShell");
  EXPECT_EQ(list->profiles[0].kind, (u32)ShellProfile_WindowsPowerShell);
  // B has no command line, so its command is built from its source and its name.
  EXPECT_EQ(text8(list->profiles[1].command), "wsl.exe -d Ubuntu --cd ~");
  EXPECT_EQ(text8(list->profiles[1].start_dir), "~");
  EXPECT_EQ(list->profiles[1].wsl, 1u);
  EXPECT_EQ(text8(list->profiles[2].name), "Tools");
  EXPECT_EQ(text8(list->profiles[2].badge), "TERM");
  EXPECT_EQ(list->default_index, 1u) << "the guid of defaultProfile";
  EXPECT_EQ(text8(list->profiles[0].shortcut), "Ctrl+Shift+1");

  // A profile list given directly as an array imports nothing.
  ShellProfileList *other = push_struct(arena, ShellProfileList);
  profile_import_windows_terminal_text(arena, other, str8_lit("{\"profiles\": [{\"name\": \"cmd\"}]}"), identity_expand);
  EXPECT_EQ(other->count, 0u);
}

TEST_F(ProfilesTest, DuplicatesAndLimitsAndShortcuts) {
  ASSERT_TRUE(add("Ubuntu", "wsl.exe -d Ubuntu --cd ~"));
  // Letter case, folder and arguments are all ignored here: the path to WSL.EXE counts as wsl.exe,
  // and the absent --cd ~ makes no difference.
  EXPECT_FALSE(add("ubuntu", "C:\\Windows\\System32\\WSL.EXE -d Ubuntu")) << "same name, same program file";
  EXPECT_TRUE(add("Ubuntu", "bash.exe"));
  // The loop runs on the list's count, not on i, because two profiles are already in. A refused
  // add ends the test through ASSERT_TRUE; otherwise the count would stop growing and the loop
  // would never end.
  for (int i = 0; list->count < SHELL_PROFILE_MAX; i += 1) {
    char name[32];
    snprintf(name, sizeof(name), "p%d", i);
    // The buffer is reused in each round, so every profile gets its own copy that lasts as long as
    // the arena. add() takes a C string, so this relies on str8_copy ending the copy with a zero
    // byte.
    ASSERT_TRUE(add((const char *)str8_copy(arena, str8_cstring(name)).str, "x.exe"));
  }
  EXPECT_FALSE(add("one more", "y.exe"));
  // Shortcuts follow the position in the list: index 7 gets the digit 8, and index 8 gets none.
  EXPECT_EQ(text8(list->profiles[7].shortcut), "Ctrl+Shift+8");
  EXPECT_EQ(list->profiles[8].shortcut.size, 0u);
}

TEST_F(ProfilesTest, MatchCommandPrefersExactThenUniqueBestProgram) {
  add("PowerShell 7", "\"C:\\Program Files\\PowerShell\\7\\pwsh.exe\"");
  add("pwsh nologo", "pwsh.exe -NoLogo");
  // The whole command line is equal apart from letter case, so this profile wins over the other
  // pwsh entry.
  EXPECT_EQ(text8(profile_match_command(list, str8_lit("PWSH.EXE -nologo"))->name), "pwsh nologo");
  EXPECT_EQ(text8(profile_match_command(list, str8_lit("pwsh.exe -Command x"))->name), "pwsh nologo") << "full program 2 beats leaf 1";
  add("Other pwsh", "\"D:\\pwsh.exe\"");
  EXPECT_EQ(text8(profile_match_command(list, str8_lit("\"E:\\tools\\pwsh.exe\" -x"))->name), "pwsh nologo")
      << "two full paths never match; a bare program name does";
  add("cmd a", "cmd.exe /k a");
  add("cmd b", "cmd.exe /k b");
  EXPECT_EQ(profile_match_command(list, str8_lit("cmd.exe /c dir")), nullptr) << "equal scores give none";
  EXPECT_EQ(profile_match_command(list, str8_lit("   ")), nullptr);
}

TEST_F(ProfilesTest, DefaultResolvesByNameThenIndex) {
  add("Command Prompt", "cmd.exe");
  add("powershell", "powershell.exe");
  add("Ubuntu", "wsl.exe -d Ubuntu");
  list->default_index = 2;
  ShellDefaultChoice choice = {};
  // The index points at Command Prompt while the name says PowerShell, so the result shows that
  // the name wins. It also matches "powershell" despite the letter case.
  choice.index = 0;
  memcpy(choice.name, "PowerShell", 10);
  choice.name_len = 10;
  profile_resolve_default(list, &choice);
  EXPECT_EQ(list->default_index, 1u);
  EXPECT_EQ(text8(shell_default_command()), "powershell.exe");
  memcpy(choice.name, "Missing", 7);
  // The name is bytes with a length, not a C string: the buffer now holds "Missingell" and only
  // the length cuts it to "Missing".
  choice.name_len = 7;
  // The call before set this to 1, so it is put back to tell a kept default from a changed one.
  list->default_index = 2;
  profile_resolve_default(list, &choice);
  EXPECT_EQ(list->default_index, 2u) << "an unmatched name keeps the list's default, not the stored index";
  choice.name_len = 0;
  choice.index = 0;
  profile_resolve_default(list, &choice);
  EXPECT_EQ(list->default_index, 0u);
  // 99 is past the three profiles. The choice must still end up naming a real one, with its name
  // filled in again after the length was set to 0.
  profile_set_default(list, &choice, 99);
  EXPECT_EQ(choice.index, 0u);
  EXPECT_EQ(text8(str8((u8 *)choice.name, choice.name_len)), "Command Prompt");
  ShellProfileList *empty = push_struct(arena, ShellProfileList);
  // An empty list must also clear the shared default command, or the one from the earlier list
  // would stay in use.
  profile_resolve_default(empty, &choice);
  EXPECT_EQ(shell_default_command().size, 0u);
}

// The kind comes from the program's file name alone: quotation marks, folder, .exe and arguments
// do not affect it, and a blank command is Other.
TEST(ShellKind, OfCommand) {
  const struct {
    const char *command;
    u32 kind;
  } cases[] = {
    {"\"C:\\Program Files\\PowerShell\\7\\pwsh.exe\" -NoLogo", ShellKind_PowerShell7},
    {"cmd.exe /k dir", ShellKind_Cmd},
    {"wsl.exe -d Ubuntu", ShellKind_Wsl},
    {"notepad.exe", ShellKind_Other},
    {"nu", ShellKind_Nushell},
    {"/usr/bin/fish -l", ShellKind_Fish},
    {"sh.exe", ShellKind_Sh},
    {"   ", ShellKind_Other},
  };
  for (auto c : cases) EXPECT_EQ(shell_kind_of_command(str8_cstring(c.command)), c.kind) << c.command;
}

TEST_F(ProfilesTest, WrapGivesTheShellsCommandLines) {
  const struct {
    const char *shell, *text;
    // 1 lets the shell end after the command, 0 keeps it open. For cmd that is /c or /k, for nu -c
    // or -e, and bash is kept open by an exec of itself at the end of the script.
    b32 close;
    const char *want;
  } cases[] = {
    {"cmd.exe", "git status", 0, "cmd.exe /k \"git status\""},
    {"cmd.exe /k old", "dir", 1, "cmd.exe /c \"dir\""},
    {"pwsh.exe", "git status", 1, "pwsh.exe -NoLogo -Command \"git status\""},
    {"pwsh.exe -NoLogo -NoExit", "echo \"hi\"", 0, "pwsh.exe -NoLogo -NoExit -Command \"echo \\\"hi\\\"\""},
    {"powershell.exe", "Write-Host \"a b\"", 1, "powershell.exe -Command \"Write-Host \\\"a b\\\"\""},
    {"bash.exe", "make", 0, "bash.exe -c \"make; exec bash.exe\""},
    {"bash.exe -i", "make", 1, "bash.exe -i -c \"make\""},
    // A quoted shell path stays one word inside the script it execs.
    {"\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l", "ls", 0,
     "\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l -c \"ls; exec 'C:\\Program Files\\Git\\bin\\bash.exe' -i -l\""},
    {"fish.exe", "echo \"x\"", 0, "fish.exe -C \"echo \\\"x\\\"\""},
    {"nu.exe", "ls | where size > 1kb", 1, "nu.exe -c \"ls | where size > 1kb\""},
    {"nu.exe", "print \"q\"", 0, "nu.exe -e \"print \\\"q\\\"\""},
    {"cmd.exe", "  'quoted text'  ", 1, "cmd.exe /c \"quoted text\""},
    {"cmd.exe", "bash -lc 'make'", 0, "bash -lc 'make'"},
    {"cmd.exe", "   ", 0, "cmd.exe"},
    // A trailing backslash is doubled so it cannot escape the closing quotation mark.
    {"pwsh.exe", "dir C:\\temp\\", 1, "pwsh.exe -NoLogo -Command \"dir C:\\temp\\\\\""},
  };
  for (auto c : cases) {
    EXPECT_EQ(text8(profile_wrap_command(arena, list, str8_cstring(c.shell), str8_cstring(c.text), c.close)), c.want)
        << c.shell << " | " << c.text;
  }
}

// A shell of no known kind runs the text inside the fallback shell, which is
// never Wine's PowerShell stub.
TEST_F(ProfilesTest, WrapForAnUnknownShellUsesTheFallbackShell) {
  // Static, because lambdas that become plain function pointers cannot capture locals. Each round
  // changes these values and the probes read them when called.
  static b32 pwsh, stub;
  static const ConptyShellProbes probes = {[]() -> b32 { return pwsh; }, []() -> b32 { return stub; }};
  conpty_shell_probes_install(&probes);
  const struct {
    b32 pwsh, stub;
    const char *want;
  } cases[] = {
    {0, 0, "powershell.exe -Command \"dir\""},
    {1, 1, "pwsh.exe -NoLogo -Command \"dir\""},
    {0, 1, "cmd.exe /c \"dir\""},
  };
  for (auto c : cases) {
    pwsh = c.pwsh;
    stub = c.stub;
    EXPECT_EQ(text8(profile_wrap_command(arena, list, str8_lit("notepad.exe"), str8_lit("dir"), 1)), c.want);
  }
  // Takes the probes out again for later tests. The loop uses EXPECT, so a mismatch still reaches
  // this line.
  conpty_shell_probes_install(0);
}

TEST_F(ProfilesTest, WrapCutNeverLeavesADanglingEscape) {
  // The cut is tried where it hurts: one text ends in a backslash and a quotation mark, the other
  // is all quotation marks, which can double to 2046 characters once escaped.
  std::string text(1023, 'a');
  text[1021] = '\\';
  text[1022] = '"';
  std::string quotes(1023, '"');
  for (const std::string &t : {text, quotes}) {
    String8 out = profile_wrap_command(arena, list, str8_lit("pwsh.exe"), str8((u8 *)t.data(), t.size()), 1);
    std::string s = text8(out);
    ASSERT_LE(s.size(), 2048u + 32u);
    ASSERT_EQ(s.back(), '"');
    size_t backslashes = 0;
    // Counts the backslashes right before the closing mark. An even run is made of escaped pairs
    // and leaves the mark alone; with an odd run the last one would escape it.
    for (size_t i = s.size() - 1; i > 0 && s[i - 1] == '\\'; i -= 1) backslashes += 1;
    EXPECT_EQ(backslashes % 2, 0u) << "the closing quotation mark stays unescaped";
  }
}

TEST_F(ProfilesTest, DiscoveryThreadEndsWithFallbacksOffWindows) {
  ShellDiscovery *d = push_struct(arena, ShellDiscovery);
  ShellProfileList *dst = push_struct(arena, ShellProfileList);
  profile_discovery_start(d);
  // Waits about two seconds at most. If the worker does not finish by then, the list is still
  // empty and the next check fails.
  for (int i = 0; i < 2000 && !profile_discovery_poll(d, dst); i += 1) os_sleep_ms(1);
  ASSERT_GE(dst->count, 1u);
  EXPECT_EQ(dst->defer_icons, 1u);
#if !defined(_WIN32)
  // The exact list is fixed only here; on Windows it depends on the shells installed.
  ASSERT_EQ(dst->count, 2u);
  EXPECT_EQ(text8(dst->profiles[0].name), "PowerShell");
  EXPECT_EQ(text8(dst->profiles[1].command), "cmd.exe");
#endif
}

// A distribution name comes from another program's settings: it names the
// distribution and nothing else, however it is spelled.
TEST_F(ProfilesTest, WslNameStaysOneArgument) {
  const struct {
    // json_name is pasted into the JSON as it is, so it must already be escaped for JSON. In the
    // last case the importer decodes \" to a bare quotation mark and must escape it again for the
    // command line.
    const char *json_name, *want;
  } cases[] = {
    {"Ubuntu-22.04", "wsl.exe -d Ubuntu-22.04 --cd ~"},
    {"x --exec rm -rf ~ #", "wsl.exe -d \"x --exec rm -rf ~ #\" --cd ~"},
    {"a\\\" --exec calc \\\"", "wsl.exe -d \"a\\\" --exec calc \\\"\" --cd ~"},
  };
  for (auto c : cases) {
    ShellProfileList *l = push_struct(arena, ShellProfileList);
    std::string json = std::string("{\"profiles\": {\"list\": [{\"name\": \"") + c.json_name +
                       "\", \"source\": \"Windows.Terminal.Wsl\"}]}}";
    profile_import_windows_terminal_text(arena, l, str8((u8 *)json.data(), json.size()), identity_expand);
    ASSERT_EQ(l->count, 1u) << c.json_name;
    EXPECT_EQ(text8(l->profiles[0].command), c.want);
  }
}
