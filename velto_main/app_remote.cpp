// Remote access in the window process: the servers list started with the
// window (and an invitation from the command line enrolled), the remote pane
// hooks installed, and everything stopped at shutdown.
#include "velto_main/app_services.h"
#include "remote/remote_tls.h"
#include <stdio.h>

void app_remote_startup(AppState *app, String8 invitation) {
  remote_platform_install();
  remote_manager_start(&app->remote);
  remote_manager = &app->remote;
  if (invitation.size && !remote_add_invitation(&app->remote, invitation)) {
    log_printf("[remote] failed to enroll invite: %s\n", app->remote.last_error);
  }
  // The command line's copy of the token is not needed again.
  if (invitation.size) remote_secure_zero(invitation.str, invitation.size);
}

void app_remote_shutdown(AppState *app) {
  remote_manager = 0;
  remote_manager_stop(&app->remote);
}

// The window commands "remote add" and "remote list".
b32 guicmd_remote_add(const char *invite, char *error, u32 capacity) {
  AppState *app = app_state;
  if (app && remote_add_invitation(&app->remote, str8_cstring(invite))) return 1;
  snprintf(error, capacity, "%s", app ? app->remote.last_error : "app not initialized");
  return 0;
}

void guicmd_remote_list(char *reply, u32 capacity) {
  AppState *app = app_state;
  RemoteManager *m = &app->remote;
  u32 at = (u32)snprintf(reply, capacity, "Remote servers (%u registered):\n", m->count);
  for (u32 i = 0; i < m->count && at < capacity && capacity - at >= 128; i += 1) {
    RemoteServer *s = &m->servers[i];
    int n = snprintf(reply + at, capacity - at, "  [%u] id=%llu name='%.*s' endpoint='%.*s' state=%d\n", i,
                     (unsigned long long)s->server_id, (int)s->name_length, s->name, (int)s->host_length, s->host, (int)s->state);
    if (n < 0) break;
    at += (u32)n;
  }
}
