// Stand-in for the remote servers' window commands until remote panes land:
// enrolment is refused and the list is empty.
#include "velto_main/app_services.h"
#include <stdio.h>

b32 guicmd_remote_add(const char *invite, char *error, u32 capacity) {
  log_printf("[remote] window command remote add: remote servers are not available in this build\n");
  snprintf(error, capacity, "remote servers are not available in this build");
  return 0;
}

void guicmd_remote_list(char *reply, u32 capacity) { snprintf(reply, capacity, "Remote servers (0 registered):\n"); }
