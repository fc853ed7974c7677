/*
 * Defines the shared hook table and history scratch, zero until assigned.
 */
#include "terminal/remote_pane_hooks.h"

RemotePaneHooks remote_pane_hooks;
RemoteCell *remote_history_scratch;
u64 remote_history_scratch_capacity;
