// Seams of the parts of the window process that are not built yet. Each does
// nothing visible; requests report failure, so no caller takes them as done.
#include "velto_main/app_services.h"

// The controller face is not built. The daemon is chosen by its file name
// ("veltod") or its first word (daemon, --daemon, -d, server, --server, -s).
b32 ctl_is_daemon_mode(CommandLine *cmdline) {
  if (cmdline->program_name.size && str8_find(cmdline->program_name, 0, str8_lit("veltod"), StringMatchFlag_CaseInsensitive) < cmdline->program_name.size) return 1;
  if (cmdline->argc < 2 || !cmdline->argv[1]) return 0;
  const char *words[] = {"daemon", "--daemon", "-d", "server", "--server", "-s"};
  for (u32 i = 0; i < array_count(words); i += 1) {
    if (strcmp(cmdline->argv[1], words[i]) == 0) return 1;
  }
  return 0;
}
b32 ctl_is_controller_mode(CommandLine *cmdline) { return 0; }
int ctl_main(CommandLine *cmdline) { return 1; }

// Without the window pipe no running window answers, so a start always opens
// its own window.
b32 uipipe_send_request(const char *request, char *reply, u32 reply_capacity) { return 0; }
void uipipe_server_start(void) {}
void uipipe_drain_requests(void) {}
void *uipipe_event(void) { return 0; }
