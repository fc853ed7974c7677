// The clear command's choice by the program in front of a pane.
#include "app/app_clear.h"
#include "qor_core/base/base_fuzzy.h"
#include "workspace/workspace_text.h"

// Shells and line editors that clear the screen on Ctrl+L (PSReadLine, readline,
// zle, fish, reedline) and the remote shells behind wsl and ssh.
static const char *const app_clear_on_form_feed[] = {
  "pwsh", "powershell", "bash", "sh", "zsh", "fish", "nu", "wsl", "ssh",
};

AppClearAction app_clear_action(String8 program, b32 cmd_line_empty) {
  String8 name = agent_path_leaf(program);
  if (name.size >= 4 && text_equal_nocase(str8_skip(name, name.size - 4), str8_lit(".exe"))) name.size -= 4;
  for (const char *row : app_clear_on_form_feed) {
    if (text_equal_nocase(name, str8_cstring(row))) return AppClear_FormFeed;
  }
  if (cmd_line_empty && text_equal_nocase(name, str8_lit("cmd"))) return AppClear_Cls;
  return AppClear_ViewOnly;
}
