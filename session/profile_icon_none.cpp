// Profile icons outside Windows: there are no resources and no program icons.
#include "session/profile_icon.h"

b32 icon_load_builtin(Arena *, ShellProfile *) { return 0; }
b32 icon_load_exe(Arena *, ShellProfile *, String8) { return 0; }
