// The default shell: the one command line a pane runs when it names none. The
// profile code sets it to the chosen profile's command; while it is empty the
// fallback answers from what the machine offers. Kept here, below the
// workspace, so that panes, sessions and the pseudo-console spawn read the same
// text. The command is set and read on the UI thread; the probes answer on any.
#pragma once
#include "qor_core/base/base_string.h"

enum : u32 { DEFAULT_SHELL_COMMAND_CAPACITY = 2048 };   // bytes, including the NUL

// What the fallback needs to know about the machine. The Windows layer answers
// from the file system (each answer looked up once); elsewhere nothing is
// installed, and tests install their own answers.
struct ConptyShellProbes {
  b32 (*has_pwsh)(void);              // PowerShell 7 is installed
  b32 (*powershell_is_stub)(void);    // under Wine: Windows PowerShell is Wine's stub (it exits at once) or missing
};

// Replaces the probes; 0 puts the platform's own back.
void conpty_shell_probes_install(const ConptyShellProbes *probes);
const ConptyShellProbes *conpty_shell_probes(void);

// Sets the default shell command (copied, cut to the capacity); empty clears it.
void conpty_default_shell_set(String8 command);
// The command set last; empty until the profile code sets one.
String8 conpty_default_shell_chosen(void);
// The command a pane without one runs: the command set last, else the fallback.
String8 conpty_default_shell(void);
// The fallback rule: "pwsh.exe" with PowerShell 7 installed, else "cmd.exe"
// where Windows PowerShell is Wine's stub, else "powershell.exe".
String8 conpty_fallback_shell_rule(b32 has_pwsh, b32 powershell_is_stub);
// The fallback rule applied to this machine (the probes' answers).
String8 conpty_fallback_shell(void);
// True when PowerShell, the shell a command the system cannot find is retried
// in, is worth starting: PowerShell 7, or a Windows PowerShell that is not the stub.
b32 conpty_powershell_usable(void);
