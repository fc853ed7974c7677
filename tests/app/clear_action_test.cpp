// The clear command's choice: a form feed only to programs that clear on it,
// `cls` only to cmd waiting with an empty line, Velto's view otherwise.
#include <gtest/gtest.h>
#include "app/app_clear.h"

namespace {

TEST(ClearAction, FormFeedOnlyWhereItClears) {
  struct ClearCase { const char *program; bool line_empty; AppClearAction want; };
  const ClearCase cases[] = {
    {"pwsh", false, AppClear_FormFeed},
    {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", true, AppClear_FormFeed},
    {"powershell.EXE", false, AppClear_FormFeed},
    {"bash", false, AppClear_FormFeed},
    {"wsl.exe", true, AppClear_FormFeed},
    {"/usr/bin/zsh", false, AppClear_FormFeed},
    {"ssh", false, AppClear_FormFeed},
    // cmd keeps a form feed in its line: `cls` at an empty prompt, else nothing written.
    {"cmd", true, AppClear_Cls},
    {"C:\\windows\\system32\\CMD.exe", true, AppClear_Cls},
    {"cmd", false, AppClear_ViewOnly},
    // Programs not known to clear on Ctrl+L, and names that only look like a shell.
    {"python", true, AppClear_ViewOnly},
    {"node.exe", false, AppClear_ViewOnly},
    {"bashful.exe", false, AppClear_ViewOnly},
    {"cmd.exe.bak", true, AppClear_ViewOnly},
    {"C:\\tools\\", true, AppClear_ViewOnly},
    {"", true, AppClear_ViewOnly},
  };
  for (const ClearCase &c : cases) {
    EXPECT_EQ(app_clear_action(str8_cstring(c.program), c.line_empty), c.want) << c.program << " " << c.line_empty;
  }
}

}  // namespace
