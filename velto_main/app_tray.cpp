// Tray mode: hiding the window to the notification area and bringing it back,
// the tray icon and its menu, the frame's reduced loop while hidden, and the
// desktop attention an alert raises (flash, beep, balloon). UI thread only.
#include "velto_main/app_agents.h"
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "app/app_tray_text.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include "terminal/conpty_session.h"
#include <windows.h>

// 1 from a successful NIM_ADD until the removal.
static u32 tray_icon_shown;

static const u32 TRAY_HIDDEN_WAIT_MS = 2000;
static_assert((u32)TRAY_CALLBACK_MESSAGE == (u32)WM_TRAY_CALLBACK, "the window manager hands this message to the tray hooks");

void tray_icon_add(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (tray_icon_shown || !hwnd) return;
  if (tray_shell_add(hwnd)) {
    tray_icon_shown = 1;
    log_printf("[tray] icon added\n");
  } else {
    log_printf("[tray] Shell_NotifyIconW(NIM_ADD) failed (error %lu); tried again at the next hide or alert\n",
               (unsigned long)GetLastError());
  }
}

void tray_icon_remove(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (!tray_icon_shown) return;
  if (hwnd) tray_shell_delete(hwnd);
  tray_icon_shown = 0;
}

// The pointer leaves with the window (a click on × hides it while over ×) and
// comes back wherever it is: until the next move over the window nothing is
// hovered, or × would stay drawn hovered after the restore.
static void tray_pointer_forget(AppState *app) { app->pointer.position = Vec2F32{-1, -1}; }

void app_hide_to_tray(WmWindow *window) {
  AppState *app = app_state;
  if (!app) return;
  tray_pointer_forget(app);
  u64 t0 = trace_now_us();
  u32 slept = 0;
  if (app->sessions) {
    app_request_session_save();
    u64 now = workspace_now_us();
    for (u32 i = 0; i < app->sessions->count; i += 1) {
      Session *s = &app->sessions->sessions[i];
      if (s->live && s->workspace) slept += workspace_hide_sleep(s->workspace, now);
    }
  }
  trace_record("app.hide.capture_and_sleep", t0, slept);
  HWND hwnd = wm_hwnd_from_window(window);
  if (hwnd) {
    u64 t = trace_now_us();
    ShowWindow(hwnd, SW_HIDE);
    trace_record("app.hide.window", t, 0);
    t = trace_now_us();
    tray_icon_add(window);
    trace_record("app.hide.tray", t, tray_icon_shown);
  }
  app->hidden = 1;
  log_printf("[app.hide] hidden to the tray; %u idle pane(s) put to sleep\n", slept);
}

// Windows lets only the foreground thread hand the foreground on, so the input
// of that thread is borrowed for the call.
static void tray_bring_to_front(HWND hwnd) {
  HWND front = GetForegroundWindow();
  DWORD front_thread = front ? GetWindowThreadProcessId(front, 0) : 0;
  DWORD self = GetCurrentThreadId();
  if (!front_thread || front_thread == self) {
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    return;
  }
  AttachThreadInput(self, front_thread, TRUE);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  AttachThreadInput(self, front_thread, FALSE);
}

void app_restore_from_tray(WmWindow *window) {
  AppState *app = app_state;
  if (!app) return;
  HWND hwnd = wm_hwnd_from_window(window);
  if (hwnd) {
    u64 t = trace_now_us();
    // A window hidden since the start (--background) gets its first show here:
    // the custom frame applied, a maximise asked for meanwhile honoured.
    if (!window->first_show_done) wm_window_first_show(window);
    ShowWindow(hwnd, SW_SHOW);
    // Only a minimised window is restored: SW_RESTORE would also take a
    // maximised window back to its normal size.
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    trace_record("app.restore.window", t, 0);
    t = trace_now_us();
    tray_bring_to_front(hwnd);
    trace_record("app.restore.focus", t, 0);
  }
  u64 t = trace_now_us();
  tray_icon_remove(window);
  trace_record("app.restore.tray", t, 0);
  // Only the focused pane of the active session wakes now; the others wake on
  // input, on a resize or when their panel becomes active.
  t = trace_now_us();
  SessionManager *mgr = app->sessions;
  if (mgr && mgr->count) {
    if (mgr->active >= mgr->count) mgr->active = mgr->count - 1;
    Session *s = &mgr->sessions[mgr->active];
    Pane *pane = s->live && s->workspace ? workspace_focused_pane(s->workspace) : 0;
    if (pane && pane->session && !conpty_is_proxied(pane->session)) {
      conpty_dehydrate_poll(pane->session);
      if (pane->session->dehydrated) conpty_rehydrate(pane->session);
    }
  }
  trace_record("app.restore.wake", t, 0);
  tray_pointer_forget(app);
  app->hidden = 0;
  log_printf("[app.restore] restored from the tray\n");
}

static void app_tray_quit(AppState *app, u32 source) { app_quit_request(app, source); }

// The tray menu: "Open Velto" restores, "Quit" ends the program.
static void app_tray_menu(WmWindow *window) {
  AppState *app = app_state;
  HWND hwnd = wm_hwnd_from_window(window);
  if (!app || !hwnd) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, 1, L"Open Velto");
  AppendMenuW(menu, MF_SEPARATOR, 0, 0);
  AppendMenuW(menu, MF_STRING, 2, L"Quit");
  POINT at = {};
  GetCursorPos(&at);
  SetForegroundWindow(hwnd);
  UINT chosen = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, hwnd, 0);
  DestroyMenu(menu);
  if (chosen == 1) app_restore_from_tray(window);
  else if (chosen == 2) app_tray_quit(app, QuitSource_Tray);
}

static void app_tray_restore_hook(WmWindow *window) {
  if (app_state && window && window == app_state->window) app_restore_from_tray(window);
}

static void app_tray_menu_hook(WmWindow *window) {
  if (app_state && window && window == app_state->window) app_tray_menu(window);
}

void app_tray_install(void) {
  WmTrayHooks hooks = {};
  hooks.restore = app_tray_restore_hook;
  hooks.menu = app_tray_menu_hook;
  wm_set_tray_hooks(&hooks);
}

u32 app_frame_hidden(AppState *app) {
  HWND hwnd = wm_hwnd_from_window(app->window);
  // The window manager's pump: the tray's callback reaches app_restore_from_tray
  // or the menu through the window procedure's table, however it was delivered.
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  WindowEventList events = wm_poll_events(scope.arena);
  for (WindowEvent *e = events.first; e; e = e->next) {
    if (e->kind != WindowEventKind_WindowClose) continue;
    // WM_QUIT (no window) always asks to quit; closing the hidden window asks
    // when closing does not mean hiding.
    if (!e->window || !app->config.background_on_close) {
      app_tray_quit(app, e->window ? QuitSource_WindowClose : QuitSource_SystemQuit);
      break;
    }
  }
  arena_scope_end(scope);
  // A question brings the window out of the tray first.
  app_quit_settle(app);
  // Shown by any path (a restore, a window command): the next frame draws it.
  if (app->hidden && hwnd && IsWindowVisible(hwnd)) app->hidden = 0;
  if (!app->hidden || !app->running) {
    app->in_frame = 0;
    return app->running;
  }
  session_tick_all(app->sessions, 0.05f);
  app_agents_hidden(app);
  HANDLE handles[2];
  DWORD count = 0;
  if (HANDLE wake = conpty_wake_event()) handles[count++] = wake;
  if (HANDLE pipe = (HANDLE)uipipe_event()) handles[count++] = pipe;
  DWORD r = MsgWaitForMultipleObjectsEx(count, handles, TRAY_HIDDEN_WAIT_MS, QS_ALLINPUT | QS_POINTER | QS_TOUCH, MWMO_ALERTABLE);
  if (r == WAIT_FAILED) MsgWaitForMultipleObjectsEx(count, handles, TRAY_HIDDEN_WAIT_MS, QS_ALLINPUT, MWMO_ALERTABLE);
  app->in_frame = 0;
  return app->running;
}

void app_tray_idle_frame(AppState *app, b32 focused) {
  if (focused && !app->hidden && tray_icon_shown) tray_icon_remove(app->window);
}

void tray_notify(WmWindow *window, const TrayAlert *alert) {
  AppState *app = app_state;
  HWND hwnd = wm_hwnd_from_window(window);
  if (!app || !hwnd || !alert) return;
  u32 beep = tray_beep_type(alert->kind);
  b32 in_front = GetForegroundWindow() == hwnd && !IsIconic(hwnd) && !app->hidden;
  if (in_front) {
    Pane *focused = app->workspace ? workspace_focused_pane(app->workspace) : 0;
    if (focused && focused->id == alert->pane_id && app->workspace->session_id == alert->session_id) return;
    if (beep) MessageBeep(beep);
    return;
  }
  FLASHWINFO flash = {};
  flash.cbSize = sizeof(flash);
  flash.hwnd = hwnd;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  flash.uCount = 4;
  FlashWindowEx(&flash);
  if (beep) MessageBeep(beep);
  if (!tray_icon_shown) tray_icon_add(window);
  WorkspaceHost *host = workspace_host();
  String8 agent = host->agent_kind_display_name ? host->agent_kind_display_name(alert->agent_kind) : str8_empty();
  tray_shell_balloon(hwnd, alert, agent);
}
