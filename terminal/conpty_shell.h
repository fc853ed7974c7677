// Command-line and folder text rules of a ConptySession that need no Windows:
// which shell a command line names, which commands are never wrapped in
// PowerShell, the wrapped form, and the clean-up of a working-folder text.
#pragma once
#include "qor_core/base/base_string.h"

enum ConptyShellKind : u32 {
  ConptyShellKind_None = 0,
  ConptyShellKind_Pwsh,
  ConptyShellKind_Wsl,
  ConptyShellKind_WindowsPowerShell,
  ConptyShellKind_Cmd,
};

// The executable a command line names, by the rules of conpty_app_path: leading
// blanks and one opening quote skipped, names compared ignoring case and followed
// by the end, a blank or (for a quoted line) the closing quote.
ConptyShellKind conpty_shell_kind_w(const u16 *line, u64 length);

// The first token of a command line (after blanks, tabs and one opening quote; up
// to a blank, a tab or the closing quote).
String16 conpty_first_token_w(const u16 *line, u64 length);

// The text of a start that CreateProcessW refused: "<program> not found;
// CreateProcess failed" when the system found no such file or path (errors 2
// and 3), with the command line's first token (UTF-8, cut at 120 bytes), else
// "CreateProcess failed". Writes it NUL-terminated; returns its length.
u32 conpty_start_failure_text(String8 command, u32 error, char *out, u32 capacity);

// 1 when a command that CreateProcessW cannot find must fail as it is instead of
// being retried inside PowerShell: its whole first token (with or without ".exe")
// is pwsh, powershell, cmd, nu, fish or wsl.
b32 conpty_wrap_exempt_w(const u16 *line, u64 length);

// Writes the PowerShell-wrapped form of a command line into out (NUL-terminated):
// "pwsh.exe -NoLogo -NoExit -Command \"...\"" or "powershell.exe -NoExit -Command
// \"...\"", each double quote of the line written as \". Returns the length.
u32 conpty_wrap_command_w(const u16 *line, u64 length, b32 use_pwsh, u16 *out, u32 capacity);

// Working-folder text before environment expansion: nothing (0) for an empty
// text or one that begins with '/' or '~'; a "file://host/C:/..." URL becomes its
// drive path. Writes the remaining text (UTF-8) to out.
b32 conpty_cwd_strip_prefix(String8 text, u8 *out, u32 capacity, u32 *out_length);

// Working-folder text after environment expansion: "%XX" escapes decode to bytes,
// the bytes are then read as UTF-8 (invalid bytes become '?'), '/' becomes '\',
// trailing '\' and blanks go while more than 3 characters remain. Output is UTF-16,
// at most capacity - 1 units and a NUL; returns the length.
u32 conpty_cwd_decode_w(String8 expanded, u16 *out, u32 capacity);
