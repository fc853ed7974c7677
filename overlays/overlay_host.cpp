/*
 * Forwards two overlay requests through one shared table, dropping those whose entry is null.
 */
#include "overlays/overlay_host.h"

OverlayHost overlay_host;

void host_cmd_execute(u32 id) {
  if (overlay_host.cmd_execute) overlay_host.cmd_execute(id);
}
void host_settings_apply(b32 save) {
  if (overlay_host.settings_apply) overlay_host.settings_apply(save);
}
