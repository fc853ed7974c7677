/*
 * Checks the text handling around starting a shell: naming the shell from a command line, deciding
 * which lines run unwrapped, wrapping the others, and turning a reported working folder into a
 * Windows path. The tables go through two small converters because the functions under test take
 * UTF-16 units with a length, not a terminated string. A folder text passes two stages in order,
 * and the decoder sees only what the prefix step accepted.
 */
#include <gtest/gtest.h>
#include <string>
#include "terminal/conpty_shell.h"

// Each byte goes through u8 first, so one above 0x7F becomes a unit from 0x80 to 0xFF and is not
// sign-extended. No UTF-8 is decoded, so the tables keep these lines ASCII.
static std::u16string w(const char *s) { std::u16string r; while (*s) r.push_back((char16_t)(u8)*s++); return r; }
static std::string n(const u16 *s, u32 len) { std::string r; for (u32 i = 0; i < len; i += 1) r.push_back((char)s[i]); return r; }

TEST(ConptyShell, ShellKindByName) {
  // The bare name counts for pwsh and wsl, but powershell and cmd are recognised only with .exe.
  // Leading blanks, quotes and case are ignored, while a full path gives None.
  struct Case { const char *line; ConptyShellKind kind; } cases[] = {
    {"pwsh", ConptyShellKind_Pwsh},
    {"  PWSH.EXE -NoLogo", ConptyShellKind_Pwsh},
    {"\"pwsh.exe\" -c x", ConptyShellKind_Pwsh},
    {"pwshx", ConptyShellKind_None},
    {"wsl -d Ubuntu", ConptyShellKind_Wsl},
    {"powershell.exe", ConptyShellKind_WindowsPowerShell},
    {"powershell", ConptyShellKind_None},
    {"cmd.exe /k", ConptyShellKind_Cmd},
    {"cmd /k", ConptyShellKind_None},
    {"C:\\tools\\pwsh.exe", ConptyShellKind_None},
  };
  for (const Case &c : cases) {
    std::u16string line = w(c.line);
    EXPECT_EQ(conpty_shell_kind_w((const u16 *)line.data(), line.size()), c.kind) << c.line;
  }
}

TEST(ConptyShell, WrapExemptionComparesWholeFirstTokens) {
  // A bare cmd is exempt here although its shell kind above is None, so the two answers can't be
  // derived from each other.
  struct Case { const char *line; b32 exempt; } cases[] = {
    {"nu", 1}, {"nu -c ls", 1}, {"numpy", 0}, {"fish", 1}, {"fisherman", 0},
    {"cmd /c dir", 1}, {"cmd.exe", 1}, {"cmdlet", 0}, {"\"pwsh.exe\" -NoLogo", 1},
    {"  wsl.exe ~", 1}, {"powershell.exe", 1}, {"claude", 0}, {"", 0},
  };
  for (const Case &c : cases) {
    std::u16string line = w(c.line);
    EXPECT_EQ(conpty_wrap_exempt_w((const u16 *)line.data(), line.size()), c.exempt) << c.line;
  }
}

TEST(ConptyShell, WrappedCommandEscapesQuotes) {
  std::u16string line = w("ll \"a b\"");
  u16 out[4097];
  u32 len = conpty_wrap_command_w((const u16 *)line.data(), line.size(), 1, out, 4097);
  EXPECT_EQ(n(out, len), "pwsh.exe -NoLogo -NoExit -Command \"ll \\\"a b\\\"\"");
  len = conpty_wrap_command_w((const u16 *)line.data(), line.size(), 0, out, 4097);
  EXPECT_EQ(n(out, len), "powershell.exe -NoExit -Command \"ll \\\"a b\\\"\"");
}

TEST(ConptyShell, WorkingFolderTexts) {
  struct Case { const char *text; b32 ok; const char *folder; } cases[] = {
    {"file://host/C:/work/dir/", 1, "C:\\work\\dir"},
    {"file://localhost//C:/x", 1, "C:\\x"},
    {"file://host/work", 0, ""},
    {"file:///C:/Users/me", 1, "C:\\Users\\me"},
    {"/home/me", 0, ""},
    {"~/src", 0, ""},
    {"   ", 0, ""},
    {"C:\\", 1, "C:\\"},
    {"C:\\work\\ \\", 1, "C:\\work"},
    {"C:/a%20b", 1, "C:\\a b"},
    // Percent escapes are bytes of UTF-8: %C3%A9 is one character.
    {"C:/caf%C3%A9", 1, "C:\\caf\xC3\xA9"},
    {"C:/bad%FFx", 1, "C:\\bad?x"},
  };
  for (const Case &c : cases) {
    u8 stripped[1040];
    u32 len = 0;
    // The length in len is read only after success; refused texts such as /home/me skip the
    // decoder.
    b32 ok = conpty_cwd_strip_prefix(str8_cstring(c.text), stripped, sizeof(stripped), &len);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    u16 out[260];
    u32 units = conpty_cwd_decode_w(str8(stripped, len), out, 260);
    std::string utf8;
    for (u32 i = 0; i < units; i += 1) {
      u8 buf[4];
      // Units are encoded one at a time, which is right only outside surrogate pairs. The table
      // stays within that range.
      u32 k = utf8_encode_one(buf, out[i]);
      utf8.append((const char *)buf, k);
    }
    EXPECT_EQ(utf8, c.folder) << c.text;
  }
}

// A start the system refused names the missing program, so a pane whose program
// is not installed (a WSL split without WSL) says what to install.
TEST(ConptyShell, StartFailureNamesAMissingProgram) {
  std::string long_name(200, 'p');
  struct Case { std::string command; u32 error; std::string want; } cases[] = {
    {"wsl.exe", 2, "wsl.exe not found; CreateProcess failed"},
    {"  \"C:\\Program Files\\x\\tool.exe\" -a", 3, "C:\\Program Files\\x\\tool.exe not found; CreateProcess failed"},
    {"nu -l", 2, "nu not found; CreateProcess failed"},
    {"cmd.exe", 5, "CreateProcess failed"},
    {"", 2, "CreateProcess failed"},
    {"\"\"", 2, "CreateProcess failed"},
    {long_name, 2, std::string(120, 'p') + " not found; CreateProcess failed"},
    {std::string(119, 'a') + "\xC3\xA9" + "b", 2, std::string(119, 'a') + " not found; CreateProcess failed"},
  };
  for (const Case &c : cases) {
    char out[256];
    // A name is cut at 120 bytes without splitting a character: 119 letters plus a two-byte one
    // would need 121, so the whole character goes.
    u32 n = conpty_start_failure_text(String8{(u8 *)c.command.data(), c.command.size()}, c.error, out, sizeof(out));
    EXPECT_EQ(std::string(out, n), c.want) << c.command;
    EXPECT_STREQ(out, c.want.c_str()) << c.command;
  }
  char small[8];
  // Eight bytes hold seven characters and the terminator, and the returned length leaves the
  // terminator out.
  EXPECT_EQ(conpty_start_failure_text(str8_lit("wsl.exe"), 2, small, sizeof(small)), 7u);
  EXPECT_STREQ(small, "wsl.exe");
}
