// Outside Windows no shell of the fallback is installed.
#include "terminal/conpty_default_shell.h"

extern const ConptyShellProbes conpty_shell_probes_platform = {0, 0};
