// The process-wide default shell command and its one fallback.
#include "terminal/conpty_default_shell.h"

// The platform's probes (conpty_default_shell_win32.cpp, conpty_default_shell_posix.cpp).
extern const ConptyShellProbes conpty_shell_probes_platform;

// Only the pointer is kept, so an installed table must outlive its use.
static const ConptyShellProbes *conpty_shell_probes_installed;
static char default_shell_buffer[DEFAULT_SHELL_COMMAND_CAPACITY];
// A view into default_shell_buffer: text handed out earlier changes with the next set.
static String8 default_shell_command;

void conpty_shell_probes_install(const ConptyShellProbes *probes) { conpty_shell_probes_installed = probes; }

const ConptyShellProbes *conpty_shell_probes(void) {
  return conpty_shell_probes_installed ? conpty_shell_probes_installed : &conpty_shell_probes_platform;
}

void conpty_default_shell_set(String8 command) {
  // One byte stays free for the NUL, so a 3000-byte command is cut to 2047.
  u64 n = min_of(command.size, (u64)DEFAULT_SHELL_COMMAND_CAPACITY - 1);
  // The text may be a view of the buffer itself.
  if (n) memmove(default_shell_buffer, command.str, n);
  default_shell_buffer[n] = 0;
  default_shell_command = str8((u8 *)default_shell_buffer, n);
}

String8 conpty_default_shell_chosen(void) { return default_shell_command; }

String8 conpty_fallback_shell_rule(b32 has_pwsh, b32 powershell_is_stub) {
  if (has_pwsh) return str8_lit("pwsh.exe");
  if (powershell_is_stub) return str8_lit("cmd.exe");
  return str8_lit("powershell.exe");
}

// A null probe counts as no: a table of two nulls makes the fallback "powershell.exe".
static b32 probe_answer(b32 (*probe)(void)) { return probe ? probe() : 0; }

String8 conpty_fallback_shell(void) {
  const ConptyShellProbes *p = conpty_shell_probes();
  b32 pwsh = probe_answer(p->has_pwsh);
  // The stub probe runs only without pwsh, since the rule ignores its answer otherwise.
  return conpty_fallback_shell_rule(pwsh, !pwsh && probe_answer(p->powershell_is_stub));
}

String8 conpty_default_shell(void) {
  return default_shell_command.size ? default_shell_command : conpty_fallback_shell();
}

b32 conpty_powershell_usable(void) {
  const ConptyShellProbes *p = conpty_shell_probes();
  // With both probes answering no this is still 1, matching the fallback's choice of
  // "powershell.exe".
  return probe_answer(p->has_pwsh) || !probe_answer(p->powershell_is_stub);
}
