// Start-up work that the window's first frame does not need. The main function
// holds it back (shells wait at the spawn gate, restored screens stay on disk,
// shell discovery and the launcher files wait); the frame after the first shown
// one (or the first frame of a window that starts hidden) lets it go, and
// shutdown lets go whatever is still held, so that nothing restored is lost.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "session/session_store.h"
#include "terminal/conpty_session.h"

static void app_launchers_thread(void *) { uipipe_make_own_launchers(); }

void app_startup_hold(AppState *app) {
  conpty_spawn_hold();
  app->sessions->defer_screens = 1;
}

// Saved screens first: a restored pane must hold its screen before its new
// shell writes. Then the shells.
static void app_startup_release_sessions(AppState *app) {
  u32 restored = session_load_deferred_screens(app->sessions);
  if (restored) app_startup_mark(app->start_us, "restored screens decoded");
  conpty_spawn_release();
  app_startup_mark(app->start_us, "shells released");
}

static void app_startup_release(AppState *app) {
  app->startup_released = 1;
  app_startup_release_sessions(app);
  // Shell discovery reads the registry and settings files and decodes the
  // profiles' pictures: work the first frame does not show.
  profile_discovery_start(&app->discovery);
  app->discovery_started = !os_handle_is_zero(app->discovery.thread);
  if (!app->discovery_started) log_printf("[startup] shell discovery worker unavailable\n");
  // The launchers beside the executable are files for the user's commands, not
  // for the frame: they are made on a thread of their own.
  app->launchers_thread = os_thread_launch("startup_launchers", app_launchers_thread, 0);
  if (os_handle_is_zero(app->launchers_thread)) uipipe_make_own_launchers();
}

void app_startup_frame_step(AppState *app) {
  if (app->startup_released) return;
  if (app->first_frame_presented || app->hidden) app_startup_release(app);
}

// A window closed before anything was let go still brings its saved screens
// back, so that the last save writes them again.
void app_startup_shutdown(AppState *app) {
  if (!app->startup_released) {
    app->startup_released = 1;
    app_startup_release_sessions(app);
  }
  if (!os_handle_is_zero(app->launchers_thread)) {
    if (!os_thread_join(app->launchers_thread, 5000)) os_thread_detach(app->launchers_thread);
    app->launchers_thread = OsHandle{};
  }
}
