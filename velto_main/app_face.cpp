// The face of a velto.exe process, decided before any core layer starts: the
// daemon and the controller run in the console of the shell that started them
// and end the process; a second window start hands over to the running window.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include <windows.h>

// Window options that always open a window of their own.
static const char *app_own_window_options[] = {"new-window", "multi", "bench-splits", "bench_splits", "measure-startup",
                                                "measure_startup", "measure-splits", "measure_splits", "startup"};

enum : u32 { APP_HANDOVER_WAIT_MS = 5000 };

static b32 app_hand_over(void) {
  char reply[256];
  return uipipe_send_request("restore", reply, sizeof(reply));
}

int app_face_early(int argc, wchar_t **wargv) {
  tctx_set(tctx_create());
  Arena *arena = arena_alloc();
  char **argv = push_array(arena, char *, (u64)argc + 1);
  String8Chain args = {};
  for (int i = 0; i < argc; i += 1) {
    String16 wide = {(u16 *)wargv[i], wargv[i] ? (u64)wcslen(wargv[i]) : 0};
    String8 arg = str8_from_utf16(arena, wide);
    if (!arg.str) arg = str8_copy(arena, str8_empty());
    argv[i] = (char *)arg.str;
    str8_chain_append(arena, &args, arg);
  }
  CommandLine cmdline = cmdline_parse(arena, args);
  cmdline.argc = (u64)argc;
  cmdline.argv = argv;

  CtlFace face = ctl_face_of_process(argc, argv);
  if (face == CtlFace_Daemon) {
    ctl_console_attach();
    // The same log switches as the window; its own file name by default, so
    // a window and the daemon never write one file.
    log_setup(&cmdline, "veltod_run.log");
    log_printf("[veltod] starting (PID: %lu)\n", (unsigned long)GetCurrentProcessId());
    int code = veltod_main(&cmdline);
    log_shutdown();
    ctl_console_detach();
    return code;
  }
  if (face == CtlFace_Controller) {
    ctl_console_attach();
    int code;
    if (argc >= 2 && strcmp(argv[1], "ctl") == 0) {
      argv[1] = argv[0];
      code = ctl_main(argc - 1, argv + 1);
    } else {
      code = ctl_main(argc, argv);
    }
    ctl_console_detach();
    return code;
  }

  b32 own_window = 0;
  for (const char *name : app_own_window_options) own_window |= cmdline_has(&cmdline, name);
  if (!own_window) {
    AllowSetForegroundWindow(ASFW_ANY);
    if (app_hand_over()) return 0;
    // Another window holds the window mutex but does not answer yet: it is
    // still starting. Wait for its pipe a while rather than open a second window.
    if (!uipipe_claim_default_name()) {
      u64 until = os_now_us() + (u64)APP_HANDOVER_WAIT_MS * 1000;
      while (os_now_us() < until) {
        if (app_hand_over()) return 0;
        Sleep(50);
      }
    }
  } else {
    uipipe_claim_default_name();
  }
  // The window's run log starts before its layers do: a window that cannot
  // open says why there.
  log_setup(&cmdline);
  arena_destroy(arena);
  return -1;
}
