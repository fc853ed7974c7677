// The command executor: every user command of the window is a CommandId and
// ends here (key bindings, menus, the copy and paste keys of a pane).
#include "velto_main/app_agents.h"
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_pane.h"
#include "velto_main/app_overlays.h"
#include "velto_main/app_views.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include "app/app_clear.h"
#include "app/app_commands.h"
#include "app/app_key_encoding.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include "ui/filetype.h"
#include "workspace/workspace_prompt_line.h"
#include <windows.h>
#include <shellapi.h>
#include <math.h>

// The default profile's command and folder, else the default shell.
AppShellChoice app_default_shell(AppState *app) {
  ShellProfile *profile = profile_current_default(&app->profiles);
  if (profile && profile->command.size) return AppShellChoice{profile->command, profile->start_dir};
  return AppShellChoice{conpty_default_shell(), str8_empty()};
}

// Back to the live screen for input: the cursor in view (restored lines above it stay),
// smooth scroll and selection cleared.
void app_pane_to_live_screen(Pane *pane) {
  if (!pane || !pane->surface) return;
  surface_scroll_for_input(pane->surface);
  pane->smooth_scroll.position = pane->smooth_scroll.target = (f32)pane->surface->rows_scrolled_back;
  pane->smooth_scroll.velocity = 0;
  pane->wheel_remainder = 0;
  surface_selection_clear(pane->surface);
}

static void app_font_zoom(AppState *app, CommandId id) {
  TerminalFont *f = &app->font;
  if (id == Cmd_Font_ZoomIn && f->size < f->max_size && f->size + 1 >= f->min_size && f->size + 1 <= f->max_size) f->size += 1;
  if (id == Cmd_Font_ZoomOut && f->size > f->min_size && f->size - 1 >= f->min_size && f->size - 1 <= f->max_size) f->size -= 1;
  if (id == Cmd_Font_ZoomReset && f->default_size >= f->min_size && f->default_size <= f->max_size) f->size = f->default_size;
  // The cells follow the new size at once (the glyphs read the same record), so
  // this frame's layout and drawing agree with each other.
  font_cell_metrics(f, app->font_tag, app->window ? wm_window_dpi(app->window) : 96.0f, app->config.line_spacing);
  if (app->workspace) app->workspace->font = *f;
  app->config.font_size = f->size;
  config_save_if_changed(&app->config, &app->config_stored);
}

static void app_copy(AppState *app) {
  Workspace *ws = app->workspace;
  if (!ws) return;
  Pane *pane = workspace_find_pane(ws, app->pointer.last_selection_pane_id);
  if (!pane || !pane->surface || !(pane->surface)->selection_active) pane = workspace_focused_pane(ws);
  if (!pane || !pane->surface) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = surface_selection_text(scope.arena, pane->surface);
  if (text.size) wm_clipboard_set_text(text);
  // A selection of blanks copies nothing: it is dropped so that the next Ctrl+C interrupts again.
  else surface_selection_clear(pane->surface);
  arena_scope_end(scope);
}

// Paste: bracketed when the application asked for it, with ESC bytes removed so
// the pasted text can never end the bracket early.
void app_paste_text(Pane *pane, String8 text) {
  if (!pane || !pane->session || text.size == 0) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 bracketed = pane->surface && surface_bracketed_paste_on(pane->surface);
  String8 framed = paste_frame(scope.arena, text, bracketed);
  conpty_write(pane->session, framed.str, (u32)framed.size);
  arena_scope_end(scope);
}

static void app_paste(AppState *app) {
  Pane *pane = app->workspace ? workspace_focused_pane(app->workspace) : 0;
  if (!pane || !pane->session) return;
  workspace_reveal_focus(app->workspace);
  app_pane_to_live_screen(pane);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  app_paste_offer(app, pane, wm_clipboard_get_text(scope.arena));
  arena_scope_end(scope);
}

// Paste Image: the clipboard's bitmap is saved as a PNG in the temporary
// folder and its path pasted as text, in double quotes when it holds a space.
static void app_paste_image(AppState *app) {
  Pane *pane = app->workspace ? workspace_focused_pane(app->workspace) : 0;
  if (!pane || !pane->session) return;
  app_pane_to_live_screen(pane);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 path = str8_empty();
  ClipImageResult result = surface_clipboard_image_to_file(scope.arena, &path);
  if (result == ClipImage_Saved && path.size) {
    log_printf("[paste] the clipboard image was saved as %.*s\n", str8_varg(path));
    if (str8_find(path, 0, str8_lit(" "), 0) < path.size) path = str8_printf(scope.arena, "\"%.*s\"", str8_varg(path));
    app_paste_text(pane, path);
  } else {
    log_printf("[paste] %s; nothing pasted\n", clip_image_result_text(result));
    // An empty clipboard is the user's to see; a failure to save is told.
    if (result != ClipImage_NoImage) file_notice_addf(&app->file_notices, "Image not pasted\n%s", clip_image_result_text(result));
  }
  arena_scope_end(scope);
}

static void app_toggle_window_fullscreen(AppState *app) {
  HWND hwnd = wm_hwnd_from_window(app->window);
  if (!hwnd) return;
  static WINDOWPLACEMENT saved = {sizeof(WINDOWPLACEMENT)};
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (style & 0x00CF0000) {
    GetWindowPlacement(hwnd, &saved);
    MONITORINFO info = {sizeof(info)};
    if (GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info)) {
      SetWindowLongPtrW(hwnd, GWL_STYLE, style & 0xFF30FFFF);
      RECT r = info.rcMonitor;
      SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
  } else {
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | 0x00CF0000);
    SetWindowPlacement(hwnd, &saved);
    SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

static void app_open_config_subfolder(const char *name) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 folder = str8_printf(scope.arena, "%.*s\\%s", str8_varg(config_folder(scope.arena)), name);
  os_make_directory_tree((const char *)folder.str);
  filetype_shell_hand_off((const char *)folder.str, FileKind_Folder, 0);
  arena_scope_end(scope);
}

// The events after a session change in the same frame act on the session now
// active (a closed session's workspace is freed at once).
void app_follow_active_session(AppState *app) {
  Session *active = session_active(app->sessions);
  app->workspace = active ? active->workspace : 0;
}

static void cmd_session_new(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (!mgr) return;
  AppShellChoice shell = app_default_shell(app);
  if (!session_create(mgr, str8_lit("New Session"), shell.command, shell.folder)) return;
  u32 index = mgr->count - 1;
  f32 dir = fabsf(mgr->slide_dir) >= 0.01f ? mgr->slide_dir : (index >= mgr->active ? 1.0f : -1.0f);
  session_switch(mgr, index, dir);
}

static void cmd_session_step(AppState *app, b32 next) {
  SessionManager *mgr = app->sessions;
  if (!mgr || mgr->count < 2) return;
  if (next) session_switch(mgr, (mgr->active + 1) % mgr->count, 1);
  else session_switch(mgr, mgr->active == 0 ? mgr->count - 1 : mgr->active - 1, -1);
}

static void cmd_split(AppState *app, CommandId id) {
  Workspace *ws = app->workspace;
  if (!ws) return;
  if (id == Cmd_Split_VerticalWSL) workspace_split(ws, Split_Vertical, str8_lit("wsl.exe"), str8_empty(), 0, str8_empty());
  else workspace_split_with_shell(ws, &app->profiles, &app->default_shell, id == Cmd_Split_Right ? Split_Vertical : Split_Horizontal);
}

static void cmd_tab_new(AppState *app) {
  Workspace *ws = app->workspace;
  Panel *panel = ws ? workspace_find_panel(ws, ws->active_panel_id) : 0;
  if (!panel) return;
  AppShellChoice shell = app_default_shell(app);
  workspace_add_pane(ws, panel, shell.command, shell.folder);
}

static void cmd_toggle_config(u32 *flag) {
  *flag = !*flag;
  settings_apply();
}

// Only the workspace's flag and its spring change: nothing draws a console from
// them, so the user is told instead of seeing nothing, at every toggle: the
// newest notice is the state that holds, and it replaces the one before.
static void cmd_quake_toggle(AppState *app, Workspace *ws) {
  if (!ws) return;
  ws->quake_on = !ws->quake_on;
  ws->quake.target = ws->quake_on ? 1.0f : 0.0f;
  log_printf("[quake] quake flag %s; no console is drawn\n", ws->quake_on ? "on" : "off");
  file_notice_restate(&app->file_notices, str8_lit("Quake console"),
                      ws->quake_on ? str8_lit("Quake console on\nNo drop-down console is drawn")
                                   : str8_lit("Quake console off\nNo drop-down console is drawn"));
}

// Opens the find bar on the focused pane, or selects the next match while it is open there.
static void cmd_find(AppState *app, Pane *pane) {
  FindBarState *bar = &app->findbar;
  if (pane && bar->open && bar->pane_id == pane->id) findbar_step(bar, pane, 0);
  else if (pane) findbar_open(bar, pane, tctx_scratch_pick(0, 0));
}

// Clear: the screen is cleared by the program when it can do so itself (a form
// feed to a shell that clears on Ctrl+L, `cls` to cmd waiting at its own prompt
// with nothing typed), so the console host's buffer and cursor agree with the
// view; Velto drops its scrollback. Otherwise nothing is written to the program,
// whose line it would spoil, and Velto blanks the rows above the cursor in its
// view only.
static void cmd_terminal_clear(Pane *pane) {
  if (!pane) return;
  if (pane->surface) app_pane_to_live_screen(pane);
  String8 program = pane->program_len ? str8((const u8 *)pane->program, pane->program_len) : command_program_leaf(pane->command);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 asks_line = pane->session && app_clear_action(program, 1) == AppClear_Cls;
  PaneLine line = asks_line ? pane_prompt_line(scope.arena, pane) : PaneLine_Unknown;
  arena_scope_end(scope);
  AppClearAction action = pane->session ? app_clear_action(program, line == PaneLine_Empty) : AppClear_ViewOnly;
  if (pane->surface) surface_clear_history(pane->surface, action == AppClear_ViewOnly);
  // The program's clear comes a moment later, after the line its Enter pushed up.
  if (pane->surface && action != AppClear_ViewOnly) surface_clear_history_after_erase(pane->surface, 5000000);
  if (action == AppClear_FormFeed) conpty_write(pane->session, (const u8 *)"\x0c", 1);
  if (action == AppClear_Cls) conpty_write(pane->session, (const u8 *)"cls\r", 4);
  static const char *const names[] = {"in the view only", "by a form feed", "by cls"};
  log_printf("[clear] pane %u (%.*s): cleared %s%s%s%s\n", pane->id, (int)program.size, (const char *)program.str,
             names[action], asks_line ? " (" : "", asks_line ? pane_prompt_line_text(line) : "", asks_line ? ")" : "");
}

static void cmd_quit(AppState *app) { app_quit_request(app, QuitSource_Command); }

static void cmd_remote_add_invitation(AppState *app) {
  String8 text = str8((const u8 *)app->remote_invitation, min_of(app->remote_invitation_length, (u32)REMOTE_INVITATION_MAX));
  if (remote_add_invitation(&app->remote, text)) app->remote_invitation_length = 0;
  else {
    log_printf("[remote] failed to enroll invite: %s\n", app->remote.last_error);
    file_notice_addf(&app->file_notices, "Remote server not added\n%s", app->remote.last_error);
  }
  if (!app->remote_invitation_length) remote_secure_zero(app->remote_invitation, sizeof app->remote_invitation);
}

// The ranges that carry a server index: reconnect or remove server n. 1 when the id was one of them.
static b32 cmd_remote_server(AppState *app, CommandId id) {
  b32 reconnect = id >= Cmd_Remote_Reconnect_First && id < (u32)Cmd_Remote_Reconnect_First + (u32)REMOTE_SERVERS_MAX;
  b32 remove = id >= Cmd_Remote_Remove_First && id < (u32)Cmd_Remote_Remove_First + (u32)REMOTE_SERVERS_MAX;
  if (!reconnect && !remove) return 0;
  u32 n = id - (reconnect ? Cmd_Remote_Reconnect_First : Cmd_Remote_Remove_First);
  if (n >= app->remote.count) return 1;
  if (reconnect) remote_start_reconnection(&app->remote, app->remote.servers[n].server_id);
  else remote_server_remove(&app->remote, app->remote.servers[n].server_id);
  return 1;
}

// One command of the table; each case is a short handler.
static void cmd_run(AppState *app, CommandId id, CommandArg arg) {
  Workspace *ws = app->workspace;
  Pane *focused = ws ? workspace_focused_pane(ws) : 0;
  switch (id) {
    case Cmd_Session_Picker: app_picker_open(app); break;
    case Cmd_Session_New: cmd_session_new(app); break;
    case Cmd_Session_Next: cmd_session_step(app, 1); break;
    case Cmd_Session_Prev: cmd_session_step(app, 0); break;
    case Cmd_Split_Right:
    case Cmd_Split_Down:
    case Cmd_Split_VerticalWSL: cmd_split(app, id); break;
    case Cmd_Tab_New: cmd_tab_new(app); break;
    case Cmd_Tab_Close: if (ws) workspace_close_focused_pane(ws); break;
    case Cmd_Tab_Picker: app_finder_open(app); break;
    case Cmd_Tab_Rename: app_finder_rename_focused(app); break;
    case Cmd_Tab_ResetAutoTitle: if (ws && focused) pane_rename_clear(ws, focused->id); break;
    case Cmd_Terminal_Launcher: app_launcher_toggle(app); break;
    case Cmd_TabBar_Toggle: cmd_toggle_config(&app->config.show_tabs); break;
    case Cmd_WindowControls_Toggle: cmd_toggle_config(&app->config.show_window_controls); break;
    case Cmd_Panel_FocusLeft:
    case Cmd_Panel_FocusDown:
    case Cmd_Panel_FocusUp:
    case Cmd_Panel_FocusRight: if (ws) workspace_focus_neighbor(ws, id - Cmd_Panel_FocusLeft); break;
    case Cmd_Pane_ToggleZoom: if (ws) workspace_toggle_zoom(ws); break;
    case Cmd_Window_ToggleFullscreen: app_toggle_window_fullscreen(app); break;
    case Cmd_Quake_Toggle: cmd_quake_toggle(app, ws); break;
    case Cmd_Palette_Toggle: settings_toggle_mode(&app->settings, SettingsMode_Commands); break;
    case Cmd_Settings_Toggle: settings_toggle_mode(&app->settings, SettingsMode_Settings); break;
    case Cmd_PerfHud_Toggle: app->hud_shown = !app->hud_shown; break;
    case Cmd_Font_ZoomIn:
    case Cmd_Font_ZoomOut:
    case Cmd_Font_ZoomReset: app_font_zoom(app, id); break;
    case Cmd_Clipboard_Copy: app_copy(app); break;
    case Cmd_Clipboard_Paste: app_paste(app); break;
    case Cmd_Clipboard_PasteImage: app_paste_image(app); break;
    case Cmd_Terminal_Clear: cmd_terminal_clear(focused); break;
    case Cmd_Scrollback_Find: cmd_find(app, focused); break;
    case Cmd_Open_ThemesFolder: app_open_config_subfolder("themes"); break;
    case Cmd_Open_ShadersFolder: app_open_config_subfolder("shaders"); break;
    case Cmd_Notifications_Toggle: app_sidebar_toggle_alerts(app); break;
    case Cmd_Settings_DefaultShell: settings_open_default_shell(&app->settings); break;
    case Cmd_About_Toggle: about_toggle(&app->about); break;
    case Cmd_Remote_AddInvitation: cmd_remote_add_invitation(app); break;
    case Cmd_Remote_ReconnectAll:
      for (u32 i = 0; i < app->remote.count; i += 1) remote_start_reconnection(&app->remote, app->remote.servers[i].server_id);
      break;
    case Cmd_App_Quit: cmd_quit(app); break;
    case Cmd_Tab_Duplicate: app_tab_duplicate(app); break;
    case Cmd_Tab_CloseOthers:
    case Cmd_Tab_CloseRight: app_tabs_close_around(app, id); break;
    case Cmd_Terminal_SelectAll: app_select_all(focused); break;
    case Cmd_Link_Open:
    case Cmd_Link_CopyAddress: app_held_link_command(app, id); break;
    case Cmd_Launcher_Profile: app_launcher_open_profile(app, arg); break;
    case Cmd_Launcher_RemoteShell: app_launcher_open_remote(app, arg); break;
    default:
      if (id >= Cmd_Theme_First && id <= Cmd_Theme_Last) {
        app->config.theme_idx = id - Cmd_Theme_First;
        settings_apply();
      }
      break;
  }
}

void cmd_execute(CommandId id) {
  // The menus' own commands need their row's argument and come only from the menus.
  if (id >= Cmd_MenuOnly_First && id <= Cmd_LAST) return;
  cmd_execute_with(id, CommandArg{});
}

void cmd_execute_with(CommandId id, CommandArg arg) {
  AppState *app = app_state;
  if (!app) return;
  if (!cmd_remote_server(app, id)) cmd_run(app, id, arg);
  // New, Next and Previous Session switch here, from a binding, the palette or a menu.
  app_follow_active_session(app);
}
