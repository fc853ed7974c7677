// veltoctl.exe: the controller as a console program. The shell waits for it,
// its output lands before the next prompt and its exit code reaches
// %errorlevel% and $LASTEXITCODE. It runs the same controller code as
// `velto.exe ctl`, which stays a window program (no console flashes when the
// window starts) and borrows its parent's console instead.
#include "server/ctl.h"
#include "server/ctl_face.h"
#include <windows.h>

int wmain(int argc, wchar_t **wargv) {
  tctx_set(tctx_create());
  Arena *arena = arena_alloc();
  char **argv = push_array(arena, char *, (u64)argc + 1);
  for (int i = 0; i < argc; i += 1) {
    String16 wide = {(u16 *)wargv[i], wargv[i] ? (u64)wcslen(wargv[i]) : 0};
    String8 arg = str8_from_utf16(arena, wide);
    if (!arg.str) arg = str8_copy(arena, str8_empty());
    argv[i] = (char *)arg.str;
  }
  // `veltoctl ctl ping` is `veltoctl ping`, as `velto ctl ping` is.
  if (argc >= 2 && strcmp(argv[1], "ctl") == 0) {
    argv[1] = argv[0];
    return ctl_main(argc - 1, argv + 1);
  }
  return ctl_main(argc, argv);
}
