// The program's main function: picks the face of the process, builds the one
// AppState and the window's services in a fixed order, runs the main loop
// around app_frame and tears everything down in a fixed order.
#include "velto_main/app_agents.h"
#include "velto_main/app_chrome.h"
#include "velto_main/app_files.h"
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_overlays.h"
#include "velto_main/app_views.h"
#include "app/app_config_workspace.h"
#include "app/app_keybindings.h"
#include "qor_core/ui/ui_core.h"
#include "qor_core/ui/ui_text_field.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include "qor_core/font_cache/font_cache.h"
#include "font/font_symbols.h"
#include "session/session_store.h"
#include "terminal/conpty_session.h"
#include "ghostty/vt.h"
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

AppState *app_state;


u64 app_now_us(void) { return os_now_us(); }

void app_startup_mark(u64 start_us, const char *text) {
  if (!log_measure_startup() && !log_is_enabled()) return;
  f64 ms = (f64)(app_now_us() - start_us) / 1000.0;
  if (log_measure_startup()) {
    printf("[startup] +%7.2f ms  %s\n", ms, text);
    fflush(stdout);
  }
  if (log_is_enabled()) log_printf("[startup] +%.3f ms  %s\n", ms, text);
}

// Milliseconds since Windows created this process (its creation time, which a
// launcher's own start-up precedes), 0 when unknown.
static f64 app_ms_since_process_creation(void) {
  FILETIME created, ended, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  u64 c = ((u64)created.dwHighDateTime << 32) | created.dwLowDateTime;
  u64 n = ((u64)now.dwHighDateTime << 32) | now.dwLowDateTime;
  return n > c ? (f64)(n - c) / 10000.0 : 0;
}

void app_startup_shown(u64 start_us) {
  app_startup_mark(start_us, "window shown with its first frame");
  f64 since_creation = app_ms_since_process_creation();
  if (log_measure_startup()) {
    printf("[startup] window shown with its first frame %.2f ms after the process was created\n", since_creation);
    fflush(stdout);
  }
  log_printf("[startup] window shown with its first frame %.3f ms after the process was created\n", since_creation);
}

static b32 app_path_exists(Arena *scratch, String8 path) {
  String16 wide = utf16_from_str8(scratch, path);
  return GetFileAttributesW((WCHAR *)wide.str) != INVALID_FILE_ATTRIBUTES;
}

String8 app_resolve_resource_path(Arena *arena, String8 relative) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8 result = relative;
  if (!app_path_exists(scope.arena, relative)) {
    WCHAR module[MAX_PATH];
    DWORD n = GetModuleFileNameW(0, module, MAX_PATH);
    String8 exe = str8_from_utf16(scope.arena, String16{(u16 *)module, n});
    u64 cut = exe.size;
    while (cut > 0 && exe.str[cut - 1] != '\\') cut -= 1;
    if (cut == 0) {
      cut = exe.size;
      while (cut > 0 && exe.str[cut - 1] != '/') cut -= 1;
    }
    String8 folder = str8_prefix(exe, cut ? cut - 1 : 0);
    const char *forms[] = {"%.*s/%.*s", "%.*s/../%.*s", "%.*s/../../%.*s"};
    for (const char *form : forms) {
      String8 candidate = str8_printf(scope.arena, form, str8_varg(folder), str8_varg(relative));
      if (app_path_exists(scope.arena, candidate)) {
        result = str8_copy(arena, candidate);
        break;
      }
    }
  }
  arena_scope_end(scope);
  return result;
}

// The invitation of `velto remote add --invite <text>`.
static String8 app_invitation_text(CommandLine *cmdline) {
  b32 remote_add = 0;
  for (u64 i = 1; i + 1 < cmdline->argc; i += 1) {
    if (strcmp(cmdline->argv[i], "remote") == 0 && strcmp(cmdline->argv[i + 1], "add") == 0) remote_add = 1;
  }
  if (!remote_add) return str8_empty();
  CommandLineOption *invite = cmdline_find(cmdline, str8_lit("invite"));
  if (invite && invite->value.size) return invite->value;
  for (u64 i = 1; i + 1 < cmdline->argc; i += 1) {
    if (strcmp(cmdline->argv[i], "--invite") == 0 || strcmp(cmdline->argv[i], "-invite") == 0) {
      return str8_cstring(cmdline->argv[i + 1]);
    }
  }
  return str8_empty();
}

// The VT library must provide the render-state API and target this platform.
static b32 app_vt_library_ok(void) {
  const char *abi = ghostty_type_json();
  return abi && strstr(abi, "GhosttyRenderState") && strstr(abi, "windows");
}

static void app_load_font_families(AppState *app) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  app->font_family_count = 0;
  u64 user_time = font_dir_write_time(font_user_font_folder(scope.arena));
  u64 system_time = font_dir_write_time(font_system_font_folder());
  u32 count = 0;
  if (font_scan_cache_load(app->arena, app->font_families, user_time, system_time, &count)) {
    app->font_family_count = count;
    app_startup_mark(app->start_us, "installed fonts cache hit");
  } else {
    app->font_family_count = font_scan_families(app->arena, app->font_families);
    font_scan_cache_save(app->font_families, app->font_family_count, user_time, system_time);
    app_startup_mark(app->start_us, "installed fonts enumerated");
  }
  app->config.font_choice_index = 0;
  app->font_stand_in_index = 0;
  String8 configured = str8((const u8 *)app->config.font_name, app->config.font_name_len);
  for (u32 i = 0; i < app->font_family_count; i += 1) {
    if (str8_matches(app->font_families[i].name, configured, StringMatchFlag_CaseInsensitive)) {
      app->config.font_choice_index = i;
      app->font_stand_in_index = UINT32_MAX;
      break;
    }
  }
  if (app->font_stand_in_index != UINT32_MAX && app->font_family_count > 0) {
    log_printf("[fonts] the configured font \"%.*s\" is not installed; drawing with \"%.*s\", the configuration keeps \"%.*s\"\n",
               str8_varg(configured), str8_varg(app->font_families[0].name), str8_varg(configured));
  }
  arena_scope_end(scope);
}

static void app_open_main_window(AppState *app) {
  app->window = wm_window_open(Rng2F32{{0, 0}, {1380, 850}}, str8_lit("Velto"));
  HWND hwnd = wm_hwnd_from_window(app->window);
  if (hwnd) {
    wm_window_set_backdrop(app->window, 4, 1);   // dark mode, system backdrop, frame over the client area
    DragAcceptFiles(hwnd, TRUE);
  }
}

// The shells' consoles are closed before the process ends, so that the exit kills no reader or
// writer thread in the middle of a call: under Wine a thread killed while it holds one of Wine's
// own locks leaves the process hanging in its exit with the window still shown. The closes run
// side by side and are waited for a bounded time; the shells end with the window either way.
static const u32 APP_EXIT_CONSOLE_WAIT_MS = 3000;

// Waits for a batch of closes until the deadline and lets go of their handles; 1 when all ended.
static b32 app_close_wait(HANDLE *done, u32 count, u64 deadline) {
  if (!count) return 1;
  u64 now = app_now_us();
  DWORD w = WaitForMultipleObjects(count, done, TRUE, now < deadline ? (DWORD)((deadline - now) / 1000) : 0);
  for (u32 k = 0; k < count; k += 1) CloseHandle(done[k]);
  return w != WAIT_TIMEOUT;
}

static void app_close_consoles(SessionManager *mgr) {
  if (!mgr) return;
  HANDLE done[MAXIMUM_WAIT_OBJECTS];
  u32 waiting = 0, closed = 0;
  b32 all_ended = 1;
  u64 start = app_now_us(), deadline = start + (u64)APP_EXIT_CONSOLE_WAIT_MS * 1000;
  for (u32 s = 0; s < mgr->count; s += 1) {
    Workspace *ws = mgr->sessions[s].workspace;
    for (u32 i = 0; ws && i < ws->pane_count; i += 1) {
      ConptySession *session = ws->panes[i].session;
      if (!session || conpty_is_proxied(session)) continue;   // remote and daemon panes live on elsewhere
      HANDLE handle = 0;
      conpty_close_async(session, &handle);
      ws->panes[i].session = 0;
      closed += 1;
      if (!handle) continue;
      if (waiting == MAXIMUM_WAIT_OBJECTS) {   // a full batch is waited for before more are started
        all_ended &= app_close_wait(done, waiting, deadline);
        waiting = 0;
      }
      done[waiting++] = handle;
    }
  }
  all_ended &= app_close_wait(done, waiting, deadline);
  log_printf("[Velto] Closed %u consoles in %.1f ms%s\n", closed, (app_now_us() - start) / 1000.0,
             all_ended ? "" : " (some still closing at the time limit)");
}

static void app_shutdown(AppState *app) {
  bgshader_shutdown();
  tray_icon_remove(app->window);
  if (trace_is_enabled()) {
    trace_write_csv(trace_path());
    log_printf("[Velto] ConPTY trace written to: %s\n", trace_path());
  }
  log_printf("[Velto] Exited main loop after %llu frames. running=%d\n", (unsigned long long)app->frame_counter, (int)app->running);
  app_startup_shutdown(app);   // restored screens still on disk are decoded before the save
  session_save_now(app->sessions);   // waits for a background save first: both would write the same ".tmp"
  session_store_shutdown(app->sessions);
  config_save_if_changed(&app->config, &app->config_stored);
  if (keybind_save_state.failed) keybind_save();
  profile_discovery_join(&app->discovery);
  app_remote_shutdown(app);
  uipipe_server_stop();
  film_stop(&film_recorder);
  app_files_shutdown(app);
  sidebar_shutdown(&app->sidebar);   // a git status job still running is cancelled
  app_close_consoles(app->sessions);
  log_printf("[Velto] Shutdown finished.\n");   // a process that lingers after this line is stuck in its exit
  log_shutdown();
}

// Under Wine each shell is started through velto.exe itself acting as a small
// console shim; that process does nothing else and starts no window services.
// The controller and the daemon, and a second window start handing over, are
// decided there too (app_face.cpp): none of them needs the renderer.
int app_face_early(int argc, wchar_t **argv);

int app_early_process_face(int argc, wchar_t **argv) {
  if (argc >= 2 && wcscmp(argv[1], CONPTY_SHIM_ARG) == 0) return conpty_shim_main(argc, argv);
  return app_face_early(argc, argv);
}

// Logging and the start time.
static u64 app_main_begin_log(CommandLine *cmdline) {
  log_setup(cmdline);
  if (log_measure_startup() || log_measure_splits()) AttachConsole(ATTACH_PARENT_PROCESS);
  if (log_measure_startup()) {
    printf("[startup] === Velto Startup Time Profiler ===\n");
    fflush(stdout);
  }
  u64 start_us = app_now_us();
  log_printf("[Velto] %s starting (PID: %lu)...\n", "Velto", (unsigned long)GetCurrentProcessId());
  if (trace_is_enabled()) log_printf("[Velto] ConPTY trace output: %s\n", trace_path());
  return start_us;
}

// The VT library is Velto's own and must target this platform; a mismatch is fatal.
static void app_main_check_vt_library(u64 start_us) {
  if (!app_vt_library_ok()) {
    char message[256];
    snprintf(message, sizeof(message), "The built-in VT library does not match this build or platform; rebuild Velto.");
    log_printf("[Velto] Fatal: VT library check failed: %s\n", message);
    log_shutdown();
    MessageBoxA(0, message, "Velto cannot start", MB_OK | MB_ICONERROR);
    ExitProcess(1);
  }
  app_startup_mark(start_us, "VT library ready");
}

// The application record on its own arena.
static AppState *app_main_create_state(CommandLine *cmdline, u64 start_us) {
  ArenaConfig arena_config = {arena_default_flags, arena_default_reserve_size, arena_default_commit_size, "velto_main", 0};
  Arena *arena = arena_create(&arena_config);
  AppState *app = push_struct(arena, AppState);
  app_state = app;
  findbar_init(&app->findbar);
  app->arena = arena;
  app->start_us = start_us;
  app_views_startup(app);
  app->running = 1;
  app->bench_mode = cmdline_has(cmdline, "bench-splits") || cmdline_has(cmdline, "bench_splits");
  if (cmdline_has(cmdline, "no-vsync") || cmdline_has(cmdline, "disable-vsync")) r_set_vsync(0);
  return app;
}

// Theme, terminal font, configuration; the themes folder with its example file,
// the lists of the settings and the saved shader.
static void app_main_load_configuration(AppState *app, CommandLine *cmdline) {
  theme_init_gruvbox_dark(&app->theme);
  app->font = font_terminal_font_default();
  app->font.family = str8_lit("Cascadia Code");
  b32 no_anim = cmdline_has(cmdline, "no-anim") || cmdline_has(cmdline, "no-animations") || cmdline_has(cmdline, "snap-splits");
  config_set_defaults(&app->config, no_anim);
  ConfigLoadReport config_report = {};
  config_load(&app->config, &config_report);
  config_stored_after_load(&app->config_stored, &app->config, &config_report);
  app_notices_config_loaded(app, &config_report);
  app_startup_mark(app->start_us, "configuration loaded");

  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 themes = theme_user_folder(scope.arena);
  os_make_directory_tree((const char *)str8_copy(scope.arena, themes).str);
  theme_write_example_file(themes);
  arena_scope_end(scope);
  app_overlays_arenas(app);
  app->user_theme_count = theme_load_user_themes(app->themes_arena, app->user_themes);
  bgshader_write_defaults();
  app->shader_count = bgshader_list(app->shaders_arena, app->shaders);
  // The saved shader by file name, else by display name (earlier builds saved that).
  settings_shader_match_saved(&app->config, app->shaders, app->shader_count);
}

// With both Segoe UI weights installed, body text and headings use each its own.
static void app_main_pick_ui_weights(AppState *app) {
  WCHAR windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  char folder[MAX_PATH * 3];
  if (!n || n >= MAX_PATH || WideCharToMultiByte(CP_UTF8, 0, windows, -1, folder, sizeof(folder), 0, 0) <= 0) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 regular = str8_printf(scope.arena, "%s/Fonts/segoeui.ttf", folder);
  String8 semibold = str8_printf(scope.arena, "%s/Fonts/seguisb.ttf", folder);
  PathProperties r = os_path_properties(regular), b = os_path_properties(semibold);
  b32 both = r.size && b.size && !(r.flags & PathFlag_Directory) && !(b.flags & PathFlag_Directory);
  if (both) {
    FontTag regular_tag = fc_font_tag_for_path(regular), semibold_tag = fc_font_tag_for_path(semibold);
    if (!font_tag_is_zero(regular_tag) && !font_tag_is_zero(semibold_tag)) {
      app->ui_font_regular_tag = regular_tag;
      app->ui_font_semibold_tag = semibold_tag;
    }
  }
  arena_scope_end(scope);
}

// The terminal, interface and icon fonts, each with its fallbacks.
static void app_main_load_fonts(AppState *app) {
  app_load_font_families(app);
  settings_take_effect();   // start-up writes nothing: the files change when the settings do, and at exit
  if (font_tag_is_zero(app->font_tag)) app->font_tag = fc_font_tag_for_path(str8_lit("C:/Windows/Fonts/cascadia.ttf"));
  if (font_tag_is_zero(app->font_tag)) app->font_tag = fc_font_tag_for_path(str8_lit("C:/Windows/Fonts/consola.ttf"));
  app->ui_font_tag = fc_font_tag_for_path(str8_lit("C:/Windows/Fonts/seguisb.ttf"));
  if (font_tag_is_zero(app->ui_font_tag)) app->ui_font_tag = fc_font_tag_for_path(str8_lit("C:/Windows/Fonts/segoeui.ttf"));
  if (font_tag_is_zero(app->ui_font_tag)) app->ui_font_tag = app->font_tag;
  app->ui_font_regular_tag = app->ui_font_semibold_tag = app->ui_font_tag;
  app_main_pick_ui_weights(app);
  BOOL client_animation = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &client_animation, 0)) app->reduced_motion = !client_animation;
  String8 *icons = font_icons_data();
  if (icons) app->icon_font_tag = fc_font_tag_for_memory(icons);
  if (font_tag_is_zero(app->icon_font_tag)) {
    app->icon_font_tag = fc_font_tag_for_path(app_resolve_resource_path(app->arena, str8_lit("data/icons.ttf")));
  }
  if (font_tag_is_zero(app->icon_font_tag)) app->icon_font_tag = app->font_tag;
}

// Window, renderer, background effect (its shaders compile when an effect is chosen).
static void app_main_open_window(AppState *app) {
  app_open_main_window(app);
  ui_state_set(ui_state_create());
  textedit_set_clipboard(TextFieldClipboard{wm_clipboard_set_text, wm_clipboard_get_text});
  app->equip = r_window_equip(app->window);
  app_startup_mark(app->start_us, "window and renderer ready");
  if (log_measure_startup() || log_is_enabled()) {
    // The renderer started before the main function: its two parts, for the profile.
    RStartupTimings r = r_startup_timings();
    char text[160];
    snprintf(text, sizeof(text), "renderer before the main function: device %.1f ms, built-in shaders %.1f ms",
             (f64)r.device_us / 1000.0, (f64)r.shaders_us / 1000.0);
    app_startup_mark(app->start_us, text);
  }
  bgshader_select(app->config.bg_effect, app->config.bg_effect >= 3
                                             ? str8((const u8 *)app->config.bg_shader_name, app->config.bg_shader_name_len)
                                             : str8_empty());
}

// Sessions, whose panes reach their processes and terminals through the host
// table; shells and saved screens wait until the first frame was shown.
static void app_main_load_sessions(AppState *app) {
  workspace_host_install_terminal();
  app_agents_install(app);
  app_files_install(app);
  Rng2F32 client = wm_window_client_rect(app->window);
  font_cell_metrics(&app->font, app->font_tag, wm_window_dpi(app->window), app->config.line_spacing);
  app->sessions = session_manager_create(app->arena, &app->theme, &app->font, app->font_tag, str8_empty());
  if (client.p1.x - client.p0.x > 50 && client.p1.y - client.p0.y > 50) {
    app->sessions->layout_rect = rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y);
  }
  app_startup_hold(app);
  session_load(app->sessions);
  app_startup_mark(app->start_us, session_load_restored_any(app->sessions) ? "sessions restored" : "fresh session created");
  u32 restored_panes = 0;
  for (u32 i = 0; i < app->sessions->count; i += 1) {
    if (app->sessions->sessions[i].workspace) restored_panes += app->sessions->sessions[i].workspace->pane_count;
  }
  log_printf("[startup] restored %u session(s), %u pane(s)\n", app->sessions->count, restored_panes);
  log_printf("[startup] active session %u\n", app->sessions->active);
  app_remote_reconnect_restored(app);
}

// Every workspace takes the configuration; --shell (with --dir) adds a first pane
// to the active one.
static void app_main_prepare_workspaces(AppState *app, CommandLine *cmdline) {
  for (u32 i = 0; i < app->sessions->count; i += 1) {
    Workspace *ws = app->sessions->sessions[i].workspace;
    if (!ws) continue;
    ws->session_id = app->sessions->sessions[i].id;
    config_apply_to_workspace(&app->config, ws);
  }
  Session *active = session_active(app->sessions);
  app->workspace = active ? active->workspace : 0;
  CommandLineOption *shell = cmdline_find(cmdline, str8_lit("shell"));
  if (app->workspace && shell && shell->value.size && app->workspace->panel_count) {
    CommandLineOption *dir = cmdline_find(cmdline, str8_lit("dir"));
    u32 pane_id = workspace_add_pane(app->workspace, &app->workspace->panels[0], shell->value, dir ? dir->value : str8_empty());
    if (pane_id) workspace_focus_pane_by_id(app->workspace, pane_id);
  }
}

// The main loop: a frame, then sleep until input, output or the next timed change.
static void app_main_loop(AppState *app) {
  app->last_frame_us = app_now_us();
  app->initialised = 1;
  // The window procedure runs a frame when the window must be drawn again (it
  // was uncovered or resized); that frame paints whether or not its content changed.
  wm_set_frame_hook([] {
    if (app_state) app_state->repaint_requested = 1;
    app_frame();
  });
  b32 first = 1;
  while (app->running) {
    if (!app->hidden) {
      if (first) r_pace_refresh_update(app->window, app->equip);
      else r_pace_wait(app->window, app->equip, app->idle_wait_ms, (void *)conpty_wake_event(), uipipe_event());
    }
    first = 0;
    if (!app_frame() || !app->running) break;
  }
}

void app_main(CommandLine *cmdline) {
  // This is the UI thread: a file another program holds is never waited out
  // here. A save refused now fails at once and is written by the next one;
  // the background saves keep their patience.
  os_file_patience_set(0);
  u64 start_us = app_main_begin_log(cmdline);
  app_main_check_vt_library(start_us);
  AppState *app = app_main_create_state(cmdline, start_us);
  app_main_load_configuration(app, cmdline);
  app_main_load_fonts(app);
  app_main_open_window(app);

  // Remote access, an invitation on the command line, the window pipe (its
  // launcher files are made after the first frame).
  app_remote_startup(app, app_invitation_text(cmdline));
  app_startup_mark(start_us, "remote access ready");
  uipipe_setup_environment();
  uipipe_server_start(guicmd_execute);
  app_startup_mark(start_us, "gui ipc server ready");

  app_main_load_sessions(app);
  // Shell discovery runs on its own thread (it decodes the profiles' icons too),
  // started once the first frame was shown (app_startup.cpp).
  app_profile_icons_install();
  keybind_set_defaults(&keybind_table);
  keybind_load();
  app_overlays_startup(app);
  app_main_prepare_workspaces(app, cmdline);
  app_update_begin(app, cmdline);
  log_printf("[Velto] Initialized successfully. Starting loop...\n");
  app_tray_install();
  app_quit_install();
  if (cmdline_has(cmdline, "background") || cmdline_has(cmdline, "b")) app_hide_to_tray(app->window);
  app_main_loop(app);
  app_shutdown(app);
}
