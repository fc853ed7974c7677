// The window commands that open a program: split, spawn and its silent form.
// A program named by the command is looked for before anything is made, on a
// worker (a folder of PATH on a slow share may take seconds): the controller's
// reply waits for the lookup, the window does not. A lookup that outlasts the
// controller's wait is given up: what it finds then never opens, since the
// controller was told so. A lookup that ends while the window asks a question
// is answered from the question's loop; a pane opens once it is answered. A
// pane that cannot start its terminal is taken away again and leaves the
// focus as it was.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_pane.h"
#include "server/guicmd.h"
#include "server/spawn_folder.h"
#include "server/spawn_program.h"
#include "terminal/conpty_session.h"
#include <windows.h>
#include <stdio.h>

enum : u32 {
  GUICMD_LOOKUPS_MAX = 8,                // lookups under way at once
  GUICMD_LOOKUP_ANSWER_MS = 10000,       // the controller waits this long for one
};

enum GuiCmdOpenKind : u32 {
  GuiCmdOpen_Split,
  GuiCmdOpen_Tab,
  GuiCmdOpen_Silent,
};

// One command that opens a program, as it runs once its program is found.
struct GuiCmdOpen {
  GuiCmdOpenKind kind;
  const char *what;                      // "split" or "spawn", for the replies
  u32 direction;                         // split: GuiCmdDirection_*
  GuiCmdOptions options;
  String8 command;                       // as given
  String8 line;                          // the pane's command line (split, tab)
  String8 folder;
};

// A command waiting for its program's lookup; its texts live in its arena.
struct GuiCmdLookup {
  Arena *arena;
  GuiCmdOpen open;
  String8 program;
  SpawnLookupJob *job;
  UiPipeLater *later;
  Workspace *ws;                         // the workspace it was given in, and its session
  u32 session_id;
  b32 promised;                          // answered while a question was open: opens once it is answered
};

static GuiCmdLookup guicmd_lookups[GUICMD_LOOKUPS_MAX];
static u32 guicmd_lookup_count;

// A --dir that is not there is refused with its cause ("ERR folder not found:
// ..."): the program would start in another folder without a word. 1 when the
// command may go on.
static b32 guicmd_folder_usable(Arena *arena, GuiCmdOptions *o, char *reply, u32 cap) {
  if (!o->has_folder || !o->folder[0]) return 1;
  char why[700];
  if (spawn_folder_check(pane_cwd_from_url(arena, str8_cstring(o->folder)), why, sizeof why)) return 1;
  guicmd_reply(reply, cap, "ERR %s\n", why);
  return 0;
}

// The folder for a new pane: --dir, else the focused pane's reported folder, else its starting folder.
// A remote pane's reported folder is on its server: a program started here
// starts in the pane's own folder on this machine.
static String8 guicmd_folder(Arena *arena, Workspace *ws, GuiCmdOptions *o) {
  if (o->has_folder && o->folder[0]) return pane_cwd_from_url(arena, str8_cstring(o->folder));
  Pane *focused = ws ? workspace_focused_pane(ws) : 0;
  if (!focused) return str8_empty();
  if (focused->cwd_len && !focused->remote_server_id) {
    return pane_cwd_from_url(arena, str8((const u8 *)focused->cwd, focused->cwd_len));
  }
  return focused->start_dir;
}

// A pane whose terminal could not start at once (a remote server that is not
// connected or whose identity changed, a program that could not be started)
// is taken away again, the focus, front tabs and zoom put back as `mark`
// holds them, and the caller answers with its cause. 1 when it started.
static b32 guicmd_pane_started(Workspace *ws, Pane *made, const WorkspaceFocusMark *mark, const char *what, char *reply,
                               u32 cap) {
  if (made->start_state != PaneStart_Failed) return 1;
  char why[PANE_ERROR_TEXT_SIZE];
  snprintf(why, sizeof why, "%s", made->error_text[0] ? made->error_text : "the terminal could not be started");
  workspace_withdraw_pane(ws, made->id, mark);
  guicmd_reply(reply, cap, "ERR %s: terminal failed to start: %s\n", what, why);
  return 0;
}

// A silent process: no window, no inherited handles; a program that is not
// found runs through cmd.exe /c.
static void guicmd_spawn_silent(String8 command, String8 folder, char *reply, u32 cap) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String16 line = utf16_from_str8(scope.arena, command);
  String16 dir = folder.size >= 1 && folder.size <= 259 ? utf16_from_str8(scope.arena, folder) : String16{};
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  BOOL ok = CreateProcessW(0, (WCHAR *)line.str, 0, 0, FALSE, CREATE_NO_WINDOW, 0, dir.size ? (WCHAR *)dir.str : 0, &si, &pi);
  DWORD error = ok ? 0 : GetLastError();
  if (!ok && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
    String8 wrapped = str8_printf(scope.arena, "cmd.exe /c \"%.*s\"", str8_varg(command));
    String16 wide = utf16_from_str8(scope.arena, wrapped);
    ok = CreateProcessW(0, (WCHAR *)wide.str, 0, 0, FALSE, CREATE_NO_WINDOW, 0, dir.size ? (WCHAR *)dir.str : 0, &si, &pi);
    error = ok ? 0 : GetLastError();
  }
  if (ok) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    guicmd_reply(reply, cap, "OK spawned silent process pid=%lu\n", (unsigned long)pi.dwProcessId);
  } else {
    guicmd_reply(reply, cap, "ERR CreateProcess failed (%lu)\n", (unsigned long)error);
  }
  arena_scope_end(scope);
}

// Makes what the command asks for, its program found (or not looked for).
static void guicmd_open_act(Workspace *ws, const GuiCmdOpen *o, char *reply, u32 cap) {
  if (o->kind == GuiCmdOpen_Silent) {
    guicmd_spawn_silent(o->command, o->folder, reply, cap);
    return;
  }
  WorkspaceFocusMark mark = workspace_focus_mark(ws);
  if (o->kind == GuiCmdOpen_Split) {
    const char *kind = o->direction == GuiCmdDirection_Stacked ? "horizontal" : "vertical";
    u32 pane_id = workspace_split(ws, o->direction, o->line, o->folder, 0, str8_empty());
    Pane *made = pane_id ? workspace_find_pane(ws, pane_id) : 0;
    if (!made) {
      guicmd_reply(reply, cap, "ERR split failed\n");
    } else if (guicmd_pane_started(ws, made, &mark, "split", reply, cap)) {
      if (o->options.has_title) pane_rename(ws, pane_id, str8_cstring(o->options.title));
      guicmd_reply(reply, cap, "OK split created pane_id=%u kind=%s cmd='%.*s' dir='%.*s' title='%.*s'\n", pane_id, kind,
                   str8_varg(o->command), str8_varg(o->folder), str8_varg(made->display_title));
    }
    return;
  }
  Panel *panel = workspace_active_panel(ws);
  if (!panel && ws->panel_count) panel = &ws->panels[0];
  u32 pane_id = panel ? workspace_add_pane(ws, panel, o->line, o->folder) : 0;
  Pane *made = pane_id ? workspace_find_pane(ws, pane_id) : 0;
  if (!made) {
    guicmd_reply(reply, cap, "ERR spawn failed\n");
  } else if (guicmd_pane_started(ws, made, &mark, "spawn", reply, cap)) {
    if (o->options.has_title && o->options.title[0]) pane_rename(ws, pane_id, str8_cstring(o->options.title));
    workspace_focus_pane(ws, made->panel_id, pane_id);
    guicmd_reply(reply, cap, "OK spawned tab_id=%u panel_id=%u cmd='%.*s'\n", pane_id, made->panel_id, str8_varg(o->command));
  }
}

// The program the command's line asks cmd.exe (or the process launch) to
// find; empty when there is nothing to look for: no command, a line another
// shell runs, one of cmd's own commands.
static String8 guicmd_program_to_find(Arena *arena, const GuiCmdOpen *o, b32 *out_direct) {
  *out_direct = o->kind == GuiCmdOpen_Silent;
  if (!o->command.size) return str8_empty();
  if (o->kind != GuiCmdOpen_Silent) {
    b32 cmd_runs_it = shell_kind_of_command(o->line) == ShellKind_Cmd;
    if (!cmd_runs_it && !str8_matches(o->line, o->command, 0)) return str8_empty();
    // A program line is started by the launch itself, then by cmd.
    *out_direct = !cmd_runs_it;
  }
  return spawn_program_word(arena, o->command);
}

// The shell a new local pane runs its program in: the focused pane's, as the
// split-shell setting says; a remote pane's shell is its server's, so a
// program named from it runs in this machine's default shell, as from a new pane.
static String8 guicmd_local_shell(AppState *app, Workspace *ws) {
  Pane *focused = ws ? workspace_focused_pane(ws) : 0;
  if (focused && focused->remote_server_id) focused = 0;
  return profile_default_command(&app->profiles, &app->default_shell, focused);
}

static String8 guicmd_copy(Arena *arena, String8 s) { return s.size ? str8_copy(arena, s) : str8_empty(); }

// Runs the command at once when there is no program to look for; otherwise
// starts the lookup and leaves the reply to guicmd_lookups_pump.
static void guicmd_open(AppState *app, Workspace *ws, GuiCmdOpen *o, char *reply, u32 cap) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 direct = 0;
  String8 program = guicmd_program_to_find(scope.arena, o, &direct);
  if (!program.size) {
    guicmd_open_act(ws, o, reply, cap);
    arena_scope_end(scope);
    return;
  }
  if (guicmd_lookup_count >= GUICMD_LOOKUPS_MAX) {
    guicmd_reply(reply, cap, "ERR %s: %u program lookups are under way; try again when they end\n", o->what, GUICMD_LOOKUPS_MAX);
    arena_scope_end(scope);
    return;
  }
  SpawnLookup lookup = {};
  lookup.program = program;
  lookup.folder = o->folder;
  lookup.direct = direct;
  spawn_lookup_environment(scope.arena, &lookup);
  SpawnLookupJob *job = spawn_lookup_start(&lookup, conpty_wake_event());
  if (!job) {
    guicmd_reply(reply, cap, "ERR %s: the program lookup could not start\n", o->what);
    arena_scope_end(scope);
    return;
  }
  GuiCmdLookup *w = &guicmd_lookups[guicmd_lookup_count++];
  *w = GuiCmdLookup{};
  w->arena = arena_alloc();
  w->open = *o;
  w->open.command = guicmd_copy(w->arena, o->command);
  w->open.line = guicmd_copy(w->arena, o->line);
  w->open.folder = guicmd_copy(w->arena, o->folder);
  w->program = guicmd_copy(w->arena, program);
  w->job = job;
  w->later = uipipe_reply_later(GUICMD_LOOKUP_ANSWER_MS);
  w->ws = ws;
  Session *s = app && app->sessions ? session_active(app->sessions) : 0;
  w->session_id = s && s->workspace == ws ? s->id : 0;
  log_printf("[guicmd] %s: looking for %.*s\n", o->what, str8_varg(program));
  // What the controller hears when the lookup outlasts its wait: it is given up then.
  guicmd_reply(reply, cap, "ERR %s: still looking for %.*s after %u s; given up, nothing opens (a slow folder on PATH?)\n",
               o->what, str8_varg(program), GUICMD_LOOKUP_ANSWER_MS / 1000);
  arena_scope_end(scope);
}

// The workspace a lookup was started in, when it is still there.
static Workspace *guicmd_lookup_workspace(AppState *app, GuiCmdLookup *w) {
  if (w->open.kind == GuiCmdOpen_Silent) return w->ws;
  if (!app) return 0;
  if (!app->sessions || !w->session_id) return app->workspace == w->ws ? w->ws : 0;
  for (u32 i = 0; i < app->sessions->count; i += 1) {
    Session *s = &app->sessions->sessions[i];
    if (s->id == w->session_id && s->workspace == w->ws) return w->ws;
  }
  return 0;
}

void guicmd_lookups_pump(String8 question) {
  AppState *app = app_state;
  b32 asking = question.size != 0 || app_question_open();
  for (u32 i = 0; i < guicmd_lookup_count;) {
    GuiCmdLookup *w = &guicmd_lookups[i];
    GuiCmdLookupState state = {};
    state.done = spawn_lookup_done(w->job);
    if (!state.done) {
      i += 1;
      continue;
    }
    Workspace *ws = guicmd_lookup_workspace(app, w);
    state.found = spawn_lookup_found(w->job);
    state.opens_pane = w->open.kind != GuiCmdOpen_Silent;
    state.workspace_there = ws != 0;
    state.question_open = asking;
    state.promised = w->promised;
    // Whatever comes next is answered: the controller, unless told already, waits for it.
    state.client_waiting = uipipe_answer_claim(w->later);
    GuiCmdLookupStep step = guicmd_lookup_step(&state);
    if (step == GuiCmdLookupStep_Wait) {
      i += 1;
      continue;
    }
    char reply[UIPIPE_REPLY_CAPACITY];
    reply[0] = 0;
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    switch (step) {
      case GuiCmdLookupStep_NotFound:
        guicmd_reply(reply, sizeof reply, "ERR %s: %.*s\n", w->open.what, str8_varg(spawn_program_missing(scope.arena, w->program)));
        break;
      case GuiCmdLookupStep_Gone:
        guicmd_reply(reply, sizeof reply, "ERR %s: its workspace was closed while %.*s was looked for\n", w->open.what,
                     str8_varg(w->program));
        break;
      case GuiCmdLookupStep_Promise:
        guicmd_lookup_promise_reply(reply, sizeof reply, w->open.what, w->program, question);
        break;
      case GuiCmdLookupStep_Drop:
        guicmd_reply(reply, sizeof reply, "given up after %u s (its controller was told so): nothing opens\n",
                     GUICMD_LOOKUP_ANSWER_MS / 1000);
        break;
      default: guicmd_open_act(ws, &w->open, reply, sizeof reply); break;
    }
    arena_scope_end(scope);
    log_printf("[guicmd] %s of %.*s: %s", w->open.what, str8_varg(w->program), reply);
    UiPipeLater *later = w->later;
    w->later = 0;
    if (later) uipipe_answer(later, step == GuiCmdLookupStep_Drop ? "" : reply);
    if (step == GuiCmdLookupStep_Promise) {
      // Kept, answered; it opens in the first frame after the question.
      w->promised = 1;
      i += 1;
      continue;
    }
    spawn_lookup_release(w->job);
    arena_destroy(w->arena);
    guicmd_lookups[i] = guicmd_lookups[--guicmd_lookup_count];
  }
}

void guicmd_split(AppState *app, Workspace *ws, const char *args, char *reply, u32 cap) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  GuiCmdPaneLine parsed = guicmd_parse_split(scope.arena, args);
  GuiCmdOpen o = {};
  o.kind = GuiCmdOpen_Split;
  o.what = "split";
  o.options = parsed.options;
  o.direction = parsed.direction;
  o.command = parsed.command;
  if (!guicmd_folder_usable(scope.arena, &o.options, reply, cap)) {
    arena_scope_end(scope);
    return;
  }
  o.folder = guicmd_folder(scope.arena, ws, &o.options);
  String8 title = o.options.has_title ? str8_cstring(o.options.title) : str8_empty();
  Pane *focused = workspace_focused_pane(ws);
  if (focused && focused->remote_server_id && !o.command.size) {
    // Another shell on the focused pane's server.
    const char *kind = o.direction == GuiCmdDirection_Stacked ? "horizontal" : "vertical";
    WorkspaceFocusMark mark = workspace_focus_mark(ws);
    u32 pane_id = workspace_split(ws, o.direction, focused->command, str8_empty(), focused->remote_server_id,
                                  title.size ? title : str8_lit("Remote shell"));
    Pane *made = pane_id ? workspace_find_pane(ws, pane_id) : 0;
    if (!made) guicmd_reply(reply, cap, "ERR split failed\n");
    else if (guicmd_pane_started(ws, made, &mark, "split", reply, cap)) {
      guicmd_reply(reply, cap, "OK split created pane_id=%u kind=%s cmd='remote' dir='' title='%.*s'\n", pane_id, kind,
                   str8_varg(made->display_title));
    }
    arena_scope_end(scope);
    return;
  }
  o.line = profile_wrap_command(scope.arena, &app->profiles, guicmd_local_shell(app, ws), o.command, o.options.close_on_exit);
  guicmd_open(app, ws, &o, reply, cap);
  arena_scope_end(scope);
}

void guicmd_spawn(AppState *app, const char *args, char *reply, u32 cap) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  GuiCmdPaneLine parsed = guicmd_parse_spawn(scope.arena, args);
  GuiCmdOpen o = {};
  o.kind = parsed.silent ? GuiCmdOpen_Silent : GuiCmdOpen_Tab;
  o.what = "spawn";
  o.options = parsed.options;
  o.command = parsed.command;
  Workspace *ws = app->workspace;
  if (!guicmd_folder_usable(scope.arena, &o.options, reply, cap)) {
    arena_scope_end(scope);
    return;
  }
  if (parsed.silent) {
    if (!o.command.size) guicmd_reply(reply, cap, "ERR missing command to spawn\n");
    else {
      o.folder = guicmd_folder(scope.arena, ws, &o.options);
      // cmd.exe /c stands in for what is no program (its own commands); a
      // program that is not there is refused, not run by a cmd that fails unseen.
      guicmd_open(app, ws, &o, reply, cap);
    }
    arena_scope_end(scope);
    return;
  }
  if (!ws) {
    guicmd_reply(reply, cap, "ERR no active workspace\n");
    arena_scope_end(scope);
    return;
  }
  o.folder = guicmd_folder(scope.arena, ws, &o.options);
  o.line = profile_wrap_command(scope.arena, &app->profiles, guicmd_local_shell(app, ws), o.command, o.options.close_on_exit);
  guicmd_open(app, ws, &o, reply, cap);
  arena_scope_end(scope);
}
