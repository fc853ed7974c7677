// The clear command's choice by the program in front of a pane.
#include "app/app_clear.h"

// Shells and line editors that clear the screen on Ctrl+L (PSReadLine, readline,
// zle, fish, reedline) and the remote shells behind wsl and ssh.
static const char *const app_clear_on_form_feed[] = {
  "pwsh", "powershell", "bash", "sh", "zsh", "fish", "nu", "wsl", "ssh",
};

static u8 lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

AppClearAction app_clear_action(String8 program, b32 cmd_line_empty) {
  // The leaf of the path, without ".exe", lower case.
  u64 start = program.size;
  while (start > 0 && program.str[start - 1] != '\\' && program.str[start - 1] != '/') start -= 1;
  String8 leaf = str8_skip(program, start);
  if (leaf.size > 4 && str8_matches(str8_skip(leaf, leaf.size - 4), str8_lit(".exe"), StringMatchFlag_CaseInsensitive)) {
    leaf.size -= 4;
  }
  char name[32];
  if (leaf.size == 0 || leaf.size >= sizeof(name)) return AppClear_ViewOnly;
  for (u64 i = 0; i < leaf.size; i += 1) name[i] = (char)lower(leaf.str[i]);
  name[leaf.size] = 0;
  for (const char *row : app_clear_on_form_feed) {
    if (strcmp(row, name) == 0) return AppClear_FormFeed;
  }
  if (strcmp(name, "cmd") == 0 && cmd_line_empty) return AppClear_Cls;
  return AppClear_ViewOnly;
}
