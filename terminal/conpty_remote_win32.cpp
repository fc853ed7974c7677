// ConptySession of a remote pane: the screen and history come through the
// remote pane hooks.
#include "terminal/conpty_session.h"

b32 conpty_refresh_snapshot(ConptySession *session, TerminalSurface *surface, u64 interval_us) {
  if (!session || !session->proxied || !surface) return 0;
  if (!session->remote_session || !remote_pane_hooks.take_screen) return 0;
  return remote_pane_hooks.take_screen(session->remote_session, surface);
}

b32 conpty_remote_history(ConptySession *session, RemoteHistoryPage *page) {
  if (!session || !session->remote_session || !page) return 0;
  if (!remote_pane_hooks.read_history || !remote_history_scratch) return 0;
  return remote_pane_hooks.read_history(session->remote_session, page, remote_history_scratch, remote_history_scratch_capacity);
}
