// Remote access in the window process: the servers list started with the
// window (and an invitation from the command line enrolled), the remote pane
// hooks installed, and everything stopped at shutdown.
#include "velto_main/app_services.h"
#include "remote/remote_tls.h"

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
