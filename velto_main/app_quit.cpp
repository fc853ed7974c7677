// Quitting. Every way out (the close button without run-in-background, the
// quit command, the tray menu, the last pane's end, the window pipe, WM_QUIT,
// Windows ending the session) only asks to quit; the frame then settles the
// request: the sessions are saved at once, then what a quit would lose (the
// viewer's edits, key bindings, settings or a layout that could not be
// written) is asked about first in a task dialog over the window, brought out
// of the tray for it (app/app_quit.h decides). The dialog is modal like any
// other: the frame waits for its answer, and the window pipe is answered
// meanwhile (app_question_pipe.cpp).
#include "velto_main/app_services.h"
#include "app/app_quit.h"
#include "app/app_keybindings.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include "session/session_store.h"
#include <windows.h>
#include <commctrl.h>

typedef HRESULT WINAPI QuitTaskDialogFn(const TASKDIALOGCONFIG *, int *, int *, BOOL *);
typedef BOOL WINAPI QuitBlockReasonCreateFn(HWND, LPCWSTR);
typedef BOOL WINAPI QuitBlockReasonDestroyFn(HWND);

enum : int { QUIT_BUTTON_KEEP = 100, QUIT_BUTTON_DROP = 101 };

// The window pipe's quit commands waiting for what the quit does: answered
// once it is settled, after the quit's own save, when the question shows or
// the window goes.
static UiPipeLater *quit_pipe_replies[UIPIPE_CLIENT_MAX];
static u32 quit_pipe_reply_count;

static void quit_pipe_answer(const char *text) {
  for (u32 i = 0; i < quit_pipe_reply_count; i += 1) uipipe_answer(quit_pipe_replies[i], text);
  quit_pipe_reply_count = 0;
}

static wchar_t *quit_wide(Arena *arena, String8 text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, (const char *)text.str, (int)text.size, 0, 0);
  wchar_t *out = push_array(arena, wchar_t, (u64)max_of(n, 0) + 1);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, (const char *)text.str, (int)text.size, out, n);
  out[max_of(n, 0)] = 0;
  return out;
}

// A button label without its access-key mark.
static String8 quit_plain_label(Arena *arena, String8 label) {
  u8 *out = push_array(arena, u8, label.size + 1);
  u64 n = 0;
  for (u64 i = 0; i < label.size; i += 1) {
    if (label.str[i] != '&') out[n++] = label.str[i];
  }
  return str8(out, n);
}

static QuitTaskDialogFn *quit_task_dialog(void) {
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
  return comctl ? (QuitTaskDialogFn *)(void *)GetProcAddress(comctl, "TaskDialogIndirect") : 0;
}

// The window in front for the question: out of the tray, not minimised.
static HWND quit_show_window(AppState *app) {
  HWND hwnd = wm_hwnd_from_window(app->window);
  if (!hwnd) return 0;
  if (app->hidden) app_restore_from_tray(app->window);
  else if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
  return hwnd;
}

// The dialog is centred over the window itself (the dialog's own placement can
// follow a window that has only just come out of the tray).
static HRESULT CALLBACK quit_dialog_callback(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  HWND owner = (HWND)data;
  RECT o, d;
  if (notification == TDN_CREATED && owner && GetWindowRect(owner, &o) && GetWindowRect(dialog, &d)) {
    int w = d.right - d.left, h = d.bottom - d.top;
    SetWindowPos(dialog, 0, o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

// A task dialog with the question's buttons (or OK alone for a notice), else a
// message box with Yes / No / Cancel. Anything that cannot be shown answers Cancel.
static u32 quit_dialog(AppState *app, const QuitQuestion *q, b32 notice) {
  HWND hwnd = quit_show_window(app);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  wchar_t *title = quit_wide(scope.arena, q->title), *instruction = quit_wide(scope.arena, q->instruction);
  wchar_t *content = quit_wide(scope.arena, q->content);
  TASKDIALOG_BUTTON buttons[2] = {{QUIT_BUTTON_KEEP, quit_wide(scope.arena, q->keep_label)},
                                  {QUIT_BUTTON_DROP, quit_wide(scope.arena, q->drop_label)}};
  u32 answer = QuitAnswer_Cancel;
  int chosen = 0;
  HRESULT hr = E_FAIL;
  app_question_begin(q->instruction);
  if (QuitTaskDialogFn *task_dialog = quit_task_dialog()) {
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = hwnd;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title;
    config.pszMainIcon = notice ? TD_ERROR_ICON : TD_WARNING_ICON;
    config.pszMainInstruction = instruction;
    config.pszContent = content;
    config.dwCommonButtons = notice ? TDCBF_OK_BUTTON : TDCBF_CANCEL_BUTTON;
    config.pfCallback = quit_dialog_callback;
    config.lpCallbackData = (LONG_PTR)hwnd;
    if (!notice) {
      config.cButtons = 2;
      config.pButtons = buttons;
      config.nDefaultButton = QUIT_BUTTON_KEEP;
    }
    hr = task_dialog(&config, &chosen, 0, 0);
  }
  if (FAILED(hr)) {
    String8 text = str8_printf(scope.arena, "%.*s\n\n%.*s", str8_varg(q->instruction), str8_varg(q->content));
    if (!notice) {
      text = str8_printf(scope.arena, "%.*s\n\nYes: %.*s.  No: %.*s.  Cancel keeps Velto open.", str8_varg(text),
                         str8_varg(quit_plain_label(scope.arena, q->keep_label)), str8_varg(quit_plain_label(scope.arena, q->drop_label)));
    }
    int box = MessageBoxW(hwnd, quit_wide(scope.arena, text), title,
                          notice ? (MB_OK | MB_ICONERROR) : (MB_YESNOCANCEL | MB_ICONWARNING));
    chosen = box == IDYES ? QUIT_BUTTON_KEEP : box == IDNO ? QUIT_BUTTON_DROP : IDCANCEL;
    log_printf("[quit] task dialog unavailable (0x%08lx); asked with a message box\n", (unsigned long)hr);
  }
  app_question_end();
  if (chosen == QUIT_BUTTON_KEEP) answer = QuitAnswer_Keep;
  else if (chosen == QUIT_BUTTON_DROP) answer = QuitAnswer_Drop;
  arena_scope_end(scope);
  return answer;
}

static const char *quit_answer_name(u32 answer) {
  return answer == QuitAnswer_Keep ? "keep" : answer == QuitAnswer_Drop ? "drop" : "cancel";
}

static void quit_gather(void *user, Arena *arena, QuitPending *out) {
  AppState *app = (AppState *)user;
  ViewerState *v = &app->viewer;
  if (viewer_has_unsaved_edits(v)) {
    out->lost[QuitItem_ViewerEdits] = 1;
    out->viewer_name = str8_copy(arena, str8_cstring(v->name));
    out->viewer_path = str8_copy(arena, str8_cstring(v->path));
  }
  if (keybind_save_state.failed) {
    out->lost[QuitItem_KeyBindings] = 1;
    String8 path = keybind_file_path(arena);
    u64 folder = path.size;
    while (folder > 0 && path.str[folder - 1] != '\\' && path.str[folder - 1] != '/') folder -= 1;
    out->keys_folder = str8_prefix(path, folder ? folder - 1 : 0);
    out->keys_problem = str8_copy(arena, str8_cstring(keybind_save_state.problem));
  }
  if (app->config_stored.failed) {
    out->lost[QuitItem_Settings] = 1;
    out->settings_folder = config_folder(arena);
    out->settings_problem = str8_copy(arena, str8_cstring(app->config_stored.problem));
  }
  if (app->sessions && app->sessions->layout_unsaved) {
    out->lost[QuitItem_Layout] = 1;
    out->layout_folder = str8_copy(arena, str8_cstring(app->sessions->data_dir));
    out->layout_problem = str8_copy(arena, str8_cstring(app->sessions->layout_problem));
  }
}

static u32 quit_ask(void *user, const QuitQuestion *q) {
  AppState *app = (AppState *)user;
  log_printf("[quit] asking: %.*s\n", str8_varg(q->instruction));
  if (quit_pipe_reply_count) {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 pending = app_quit_pending_text(app, scope.arena);
    String8 text = str8_printf(scope.arena, "OK asking the user first: %.*s\n",
                               str8_varg(pending.size ? pending : q->instruction));
    quit_pipe_answer((const char *)text.str);
    arena_scope_end(scope);
  }
  u32 answer = quit_dialog(app, q, 0);
  log_printf("[quit] answer: %s\n", quit_answer_name(answer));
  return answer;
}

static b32 quit_save(void *user, QuitItem item, Arena *arena, String8 *reason) {
  AppState *app = (AppState *)user;
  switch (item) {
    case QuitItem_ViewerEdits: {
      ViewerState *v = &app->viewer;
      if (viewer_save(v)) return 1;
      if (v->prompt == ViewerPrompt_ChangedOnDisk) {
        *reason = str8_lit("The file changed on disk since it was opened; the viewer asks before overwriting it "
                           "(Ctrl+S again).");
      } else {
        *reason = str8_copy(arena, str8_cstring(v->message[0] ? v->message : "Could not save"));
      }
      return 0;
    }
    case QuitItem_KeyBindings:
      keybind_save();
      return !keybind_save_state.failed;
    case QuitItem_Layout:
      session_save_now(app->sessions);
      return !app->sessions->layout_unsaved;
    case QuitItem_Settings:
    default:
      config_save_if_changed(&app->config, &app->config_stored);
      return !app->config_stored.failed;
  }
}

static void quit_tell(void *user, const QuitQuestion *q) {
  log_printf("[quit] told: %.*s: %.*s\n", str8_varg(q->instruction), str8_varg(q->content));
  quit_dialog((AppState *)user, q, 1);
}

// The text Windows shows for a blocked session end names what Velto asks about.
static void quit_block_reason(AppState *app, b32 on, String8 pending) {
  HWND hwnd = wm_hwnd_from_window(app->window);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!hwnd || !user32) return;
  if (on) {
    QuitBlockReasonCreateFn *create = (QuitBlockReasonCreateFn *)(void *)GetProcAddress(user32, "ShutdownBlockReasonCreate");
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 reason = pending.size ? str8_printf(scope.arena, "Velto asks before it quits: %.*s", str8_varg(pending))
                                  : str8_lit("Velto asks what to do with what is not saved");
    if (create) create(hwnd, quit_wide(scope.arena, reason));
    arena_scope_end(scope);
  } else {
    QuitBlockReasonDestroyFn *destroy = (QuitBlockReasonDestroyFn *)(void *)GetProcAddress(user32, "ShutdownBlockReasonDestroy");
    if (destroy) destroy(hwnd);
  }
}

void app_quit_answer_later(UiPipeLater *later) {
  if (!later) return;
  if (quit_pipe_reply_count < array_count(quit_pipe_replies)) quit_pipe_replies[quit_pipe_reply_count++] = later;
  else uipipe_answer(later, "OK quit requested; the window says nothing more (too many quit commands at once)\n");
}

void app_quit_request(AppState *app, u32 source) {
  if (quit_request(&app->quit, source)) log_printf("[quit] requested by the %s\n", quit_source_name(source));
  else log_printf("[quit] the %s joins the quit already under way\n", quit_source_name(source));
}

String8 app_quit_pending_text(AppState *app, Arena *arena) {
  QuitPending pending = {};
  quit_gather(app, arena, &pending);
  if (pending.lost[QuitItem_ViewerEdits]) return str8_printf(arena, "the file viewer holds unsaved edits to %.*s", str8_varg(pending.viewer_name));
  if (pending.lost[QuitItem_KeyBindings]) return str8_lit("key bindings could not be saved");
  if (pending.lost[QuitItem_Settings]) return str8_lit("settings could not be saved");
  if (pending.lost[QuitItem_Layout]) return str8_lit("the layout (sessions.bin) could not be saved");
  return str8_empty();
}

void app_quit_settle(AppState *app) {
  QuitFlow *flow = &app->quit;
  if (!app->running) quit_pipe_answer("OK shutting down Velto\n");
  if (flow->source == QuitSource_None || flow->asking || !app->running) return;
  u32 source = flow->source;
  // Settings and key bindings that failed earlier get one more try before anything is asked,
  // and the sessions are saved now: when that writes sessions.bin, nothing is asked about
  // the layout (a save that failed while the user worked is only then a loss).
  if (keybind_save_state.failed) keybind_save();
  if (app->config_stored.failed) config_save_if_changed(&app->config, &app->config_stored);
  // (Before the first frame let the start-up go, nothing was saved yet: the shutdown saves.)
  if (app->sessions && app->startup_released) session_save_now(app->sessions);
  // A question is asked over the drawn window: a hidden one comes out of the
  // tray first, and the next frame, once it has drawn, asks.
  if (app->hidden) {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    b32 ask = app_quit_pending_text(app, scope.arena).size != 0;
    arena_scope_end(scope);
    if (ask) {
      log_printf("[quit] the window comes out of the tray for the question\n");
      app_restore_from_tray(app->window);
      app->repaint_requested = 1;
      return;
    }
  }
  QuitHooks hooks = {app, quit_gather, quit_ask, quit_save, quit_tell};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 quit = quit_run(flow, &hooks, scope.arena);
  arena_scope_end(scope);
  if (quit) {
    log_printf("[quit] quitting (%s)\n", quit_source_name(source));
    quit_pipe_answer("OK shutting down Velto\n");
    tray_icon_remove(app->window);
    // The save above (or the answer's retry) stands; the shutdown saves once more anyway.
    app->running = 0;
    return;
  }
  log_printf("[quit] cancelled: the window stays (%s)\n", quit_source_name(source));
  // (Every way to a cancel asks first, which answered the pipe; this is a guard.)
  quit_pipe_answer("OK the quit was cancelled: the window stays\n");
  if (source == QuitSource_EndSession) quit_block_reason(app, 0, str8_empty());
}

// Windows asks whether the session may end: not while something would be lost.
// The answer must come at once, so nothing is written here (the sessions are
// saved at WM_ENDSESSION): a layout counts as lost when the last save could
// not write it. The block names why; the frame then saves the sessions and
// asks the user what is still lost (the same question as any quit). Windows
// has cancelled the session end by then; the user ends it again once answered.
static b32 app_quit_query_end_session(WmWindow *window) {
  AppState *app = app_state;
  if (!app || window != app->window) return 1;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 pending = app_quit_pending_text(app, scope.arena);
  b32 block = pending.size || app->quit.asking;
  if (block) {
    log_printf("[quit] Windows asks to end the session: blocked until the user answers\n");
    quit_block_reason(app, 1, pending);
    app_quit_request(app, QuitSource_EndSession);
  }
  arena_scope_end(scope);
  return !block;
}

// The session ends (the process may be stopped once this returns): the
// sessions, settings and key bindings are written now. Edits the user was not
// asked about stay unsaved; the block reason named them.
static void app_quit_end_session(WmWindow *window, b32 ending) {
  AppState *app = app_state;
  if (!app || window != app->window) return;
  if (!ending) {
    log_printf("[quit] the session end was cancelled\n");
    quit_block_reason(app, 0, str8_empty());
    return;
  }
  log_printf("[quit] the session ends: saving sessions and settings now\n");
  if (app->sessions) session_save_now(app->sessions);
  config_save_if_changed(&app->config, &app->config_stored);
  if (keybind_save_state.failed) keybind_save();
  if (viewer_has_unsaved_edits(&app->viewer)) log_printf("[quit] the session ended with unsaved edits in %s\n", app->viewer.path);
  if (app->sessions && app->sessions->layout_unsaved) {
    log_printf("[quit] the session ended with the layout unsaved: %s\n", app->sessions->layout_problem);
  }
}

void app_quit_install(void) {
  WmSessionEndHooks hooks = {};
  hooks.query = app_quit_query_end_session;
  hooks.ending = app_quit_end_session;
  wm_set_session_end_hooks(&hooks);
}
