// Outside Windows there is no shell to discover: the sources add nothing and
// discovery ends with the two fallback profiles.
#include "session/shell_profiles.h"

void profile_import_windows_terminal(Arena *, ShellProfileList *) {}
void profile_add_wsl(Arena *, ShellProfileList *) {}
void profile_add_installed(Arena *, ShellProfileList *) {}
b32 profile_platform_thread_begin(void) { return 0; }
void profile_platform_thread_end(b32) {}
