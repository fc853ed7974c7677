// The window command interpreter: runs one window-pipe line on the UI thread
// against the AppState (its workspace, sessions, window and frame recorder)
// and writes exactly one reply.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_pane.h"
#include "app/app_links.h"
#include "server/guicmd.h"
#include "server/film.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <initializer_list>

// Turns one command line into an action on panes, workspaces, the window or the application, and
// leaves the answer as text in the caller's buffer. guicmd_execute matches the line to a word,
// lets guicmd_refusal reject malformed arguments, makes sure that commands working on panes have a
// workspace, then switches to the handler. The handlers keep no state of their own: they read and
// change the AppState and its workspace, and usually report what is stored afterwards rather than
// what was asked. Split and spawn go on to guicmd_split and guicmd_spawn, whose real answer may
// follow later from guicmd_lookups_pump; quit can be answered later too.
static const char guicmd_help_text[] =
    "Velto Window & Plex Commands:\n"
    "  split [right|down|left|up] [cmd]     Split active pane\n"
    "  focus [left|right|up|down|next|prev|id|title] Shift keyboard focus\n"
    "  close [id]                           Close focused or specified pane\n"
    "  zoom                                 Toggle zoom on active pane\n"
    "  pane list                            List all panes in active workspace\n"
    "  pane rename [id] <title>             Rename pane tab\n"
    "  send-keys [id] <text>                Send keystrokes to pane\n"
    "                                       (\\n or \\r Enter, \\t Tab, \\e Esc, \\xHH a byte, \\\\ a backslash)\n"
    "  workspace new [name]                 Create and switch to new workspace\n"
    "  workspace list                       List all workspaces\n"
    "  workspace select / switch <idx|name> Switch workspace by index or name\n"
    "  workspace rename <name>              Rename active workspace\n"
    "  workspace next / prev                Cycle workspaces\n"
    "  remote add <invite>                  Enroll remote server\n"
    "  remote list                          List remote servers\n"
    "  spawn [--silent] <cmd>               Spawn tab or background process\n"
    "  ping                                 Check GUI responsiveness\n"
    "  restore / show                       Restore window from background sleep\n"
    "  hide                                 Send window to background sleep\n"
    "  quit / exit                          Exit application completely\n";

// The "none" fallback lets replies print a title without testing for a missing focused pane first.
static String8 guicmd_title(Pane *pane) { return pane ? pane->display_title : str8_lit("none"); }

// An empty needle matches nothing, so blank text can't select the first pane or workspace in a
// substring search. A find result at or past hay.size counts as no match.
static b32 guicmd_contains_ci(String8 hay, String8 needle) {
  return needle.size && str8_find(hay, 0, needle, StringMatchFlag_CaseInsensitive) < hay.size;
}

// Tries the argument as a direction, then as next or prev, then as a pane id, then as a title or
// program; done stops the later attempts. Without an argument it reports the focus and changes
// nothing.
static void guicmd_focus(Workspace *ws, const char *args, char *reply, u32 cap) {
  if (!*args) {
    Pane *p = workspace_focused_pane(ws);
    guicmd_reply(reply, cap, "OK active pane_id=%u title='%.*s'\n", p ? p->id : 0, str8_varg(guicmd_title(p)));
    return;
  }
  // The numbers are the direction codes workspace_focus_neighbor takes. They don't follow the
  // order of the words, so keep each pair together.
  static const struct { const char *word; u32 direction; } neighbours[] = {{"left", 0}, {"right", 3}, {"up", 2}, {"down", 1}};
  b32 done = 0;
  for (auto &n : neighbours) {
    u64 len = strlen(n.word);
    // The word must end at the terminator, a space or a tab, so "leftover" is still looked up as a
    // title. Text after the word is ignored. A match of len characters also guarantees that
    // args[len] lies within the string.
    if (_strnicmp(args, n.word, len) == 0 && (args[len] == 0 || args[len] == ' ' || args[len] == '\t')) {
      workspace_focus_neighbor(ws, n.direction);
      // Set whether or not the focus moved: a direction word never falls through to the title
      // search.
      done = 1;
    }
  }
  for (s32 step : {1, -1}) {
    const char *word = step > 0 ? "next" : "prev";
    // Both words are four letters long, hence the fixed 4 and the test of args[4].
    if (done || _strnicmp(args, word, 4) != 0 || (args[4] && args[4] != ' ' && args[4] != '\t')) continue;
    done = 1;
    // With fewer than two panes there is nowhere to go, and leaving here also keeps a count of
    // zero out of the modulo below. As done is already set, the reply names the current focus.
    if (ws->pane_count < 2) break;
    // Stays 0 when no pane has the focused id, so the step is then taken from the first pane.
    u32 at = 0;
    for (u32 i = 0; i < ws->pane_count; i += 1) {
      if (ws->panes[i].id == ws->focused_pane_id) at = i;
    }
    // The cast turns -1 into the largest u32, and the unsigned sum wraps back to the right value.
    // With 3 panes and at 0, prev gives 0 + 3 - 1 = 2, the last pane; next from 2 gives 6 % 3 = 0,
    // the first.
    Pane *next = &ws->panes[(at + ws->pane_count + (u32)step) % ws->pane_count];
    workspace_focus_pane(ws, next->panel_id, next->id);
  }
  if (!done) {
    char wanted[256];
    app_trim_unquote(args, wanted, sizeof(wanted));
    String8 text = str8_cstring(wanted);
    // A whole number in range names a pane; any other text (a number that
    // names none among them) is looked for in the titles.
    u64 id = 0;
    b32 number = cmdarg_number_read(text, guicmd_pane_id_arg.min, guicmd_pane_id_arg.max, &id) == CmdArg_Ok;
    Pane *by_id = number ? workspace_find_pane(ws, (u32)id) : 0;
    // A pane that is already closing can't take the focus; the number is then tried as a title
    // like any other text.
    if (by_id && !by_id->closing) {
      workspace_focus_pane_by_id(ws, (u32)id);
      done = 1;
    }
    // The first pass wants a whole title or program name, the second accepts a part of one. With
    // tabs "build-log" and "build" in that order, "focus build" picks the second, which a single
    // substring pass would miss.
    for (u32 pass = 0; pass < 2 && !done; pass += 1) {
      for (u32 i = 0; i < ws->pane_count && !done; i += 1) {
        Pane *p = &ws->panes[i];
        if (p->closing) continue;
        String8 program = str8((const u8 *)p->program, p->program_len);
        b32 hit = pass == 0 ? (str8_matches(p->display_title, text, StringMatchFlag_CaseInsensitive) ||
                               str8_matches(program, text, StringMatchFlag_CaseInsensitive))
                            : (guicmd_contains_ci(p->display_title, text) || guicmd_contains_ci(program, text));
        if (hit) {
          workspace_focus_pane(ws, p->panel_id, p->id);
          done = 1;
        }
      }
    }
    if (!done) {
      guicmd_reply(reply, cap, "ERR no pane matching '%s' found (use left|right|up|down|next|prev, pane id, or title)\n", wanted);
      return;
    }
  }
  // Read again after the move, so the reply names the pane that really has the focus, even where a
  // direction led nowhere.
  Pane *p = workspace_focused_pane(ws);
  guicmd_reply(reply, cap, "OK focused pane_id=%u title='%.*s'\n", p ? p->id : 0, str8_varg(guicmd_title(p)));
}

// Closes the pane named by id, or without one the focused pane, which is the
// table's Tab_Close.
static void guicmd_close(Workspace *ws, const char *args, char *reply, u32 cap) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  u32 id = 0;
  String8 cause;
  b32 read = guicmd_close_target(scope.arena, args, ws->focused_pane_id, &id, &cause);
  // The cause may lie in the scratch arena, so it is copied into the reply before the scope ends.
  if (!read) guicmd_reply(reply, cap, "ERR close: %.*s\n", str8_varg(cause));
  arena_scope_end(scope);
  if (!read) return;
  // Tells an explicit target from a bare "close"; by now id is filled in either way.
  b32 named = *args != 0;
  Pane *p = workspace_find_pane(ws, id);
  // A pane still playing its closing animation counts as gone, so a second close of the same id
  // gets an error instead of starting over.
  if (!p || p->closing) {
    guicmd_reply(reply, cap, "ERR pane id %u not found\n", id);
    return;
  }
  if (named) workspace_close_pane_animated(ws, id);
  else cmd_execute(Cmd_Tab_Close);
  // Prints the local id and doesn't read p again, so the reply doesn't depend on what the close
  // did to the pane.
  guicmd_reply(reply, cap, "OK closed pane_id=%u\n", id);
}

static void guicmd_rename(Workspace *ws, const char *args, char *reply, u32 cap) {
  // id and rest are preset for a line without a leading id: the whole text is then the title, and
  // the focused pane gets it.
  u32 id = ws->focused_pane_id;
  const char *rest = args;
  guicmd_leading_id(args, &id, &rest);
  char title[256];
  app_trim_unquote(rest, title, sizeof(title));
  if (!title[0]) {
    guicmd_reply(reply, cap, "ERR missing new pane title\n");
    return;
  }
  // Besides refusing an unknown id, this check is what lets the reply below use its second lookup
  // without a null test.
  if (!workspace_find_pane(ws, id)) {
    guicmd_reply(reply, cap, "ERR pane id %u not found\n", id);
    return;
  }
  pane_rename(ws, id, str8_cstring(title));
  // The title as stored: a long one is cut to what a tab keeps.
  Pane *pane = workspace_find_pane(ws, id);
  guicmd_reply(reply, cap, "OK renamed pane %u to '%.*s'\n", id, (int)pane->manual_title_len, pane->manual_title);
}

// Picks the pane subcommand from the first word of the arguments; no argument at all means list.
static void guicmd_pane(Workspace *ws, GuiCmdMatch m, char *reply, u32 cap) {
  const char *args = m.args;
  // This spelling already names the action, so its whole argument goes to the rename with no
  // subcommand to strip.
  if (strcmp(m.matched, "rename-pane") == 0) return guicmd_rename(ws, args, reply, cap);
  auto word_is = [&](const char *w) {
    u64 n = strlen(w);
    return _strnicmp(args, w, n) == 0 && (args[n] == 0 || args[n] == ' ' || args[n] == '\t');
  };
  // Skips n characters and the blanks behind them. Call it only once word_is has matched a word of
  // that length, or the offset may pass the end of the string.
  auto after = [&](u64 n) {
    const char *p = args + n;
    while (*p == ' ' || *p == '\t') p += 1;
    return p;
  };
  if (word_is("rename")) return guicmd_rename(ws, after(6), reply, cap);
  // "pane close" without an id passes on an empty string, which guicmd_close takes as the focused
  // pane.
  if (word_is("close")) return guicmd_close(ws, after(5), reply, cap);
  if (*args && !word_is("list")) {
    guicmd_reply(reply, cap, "ERR unknown pane command (use list|rename|close)\n");
    return;
  }
  u32 used = 0;
  int n = snprintf(reply, cap, "Panes in active workspace (%u total, active=%u%s):\n", ws->pane_count, ws->focused_pane_id,
                   ws->zoomed_pane_id ? " [ZOOMED]" : "");
  // snprintf returns the length it wanted, not what it wrote. The clamp keeps used on the
  // terminator at worst, so cap - used can't wrap below zero.
  used = n > 0 ? min_of((u32)n, cap - 1) : 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *p = &ws->panes[i];
    if (p->closing) continue;
    // Ends the list while a usual row still fits, rather than printing a stub. A row with a very
    // long title can still be cut.
    if (cap - used < 160) break;
    // The terminal surface's size is preferred; a pane without a surface shows the size kept in
    // the pane itself.
    u32 cols = p->surface ? p->surface->cols : p->cols, rows = p->surface ? p->surface->rows : p->rows;
    unsigned long pid = p->session ? (unsigned long)conpty_shell_process_id(p->session) : 0;
    n = snprintf(reply + used, cap - used, "  [%u] %s panel=%u size=%ux%u pid=%lu title='%.*s'%s\n", p->id,
                 p->id == ws->focused_pane_id ? "*" : " ", p->panel_id, cols, rows, pid, str8_varg(p->display_title),
                 p->id == ws->zoomed_pane_id ? " (zoomed)" : "");
    // With cap 1024 and used 860, a row wanting 200 bytes would give 1060; the clamp makes it 1023
    // and the next pass stops.
    if (n > 0) used = min_of(used + (u32)n, cap - 1);
  }
}

// Finds the target pane, decodes the escapes in the text and writes the resulting bytes to its
// terminal. The reply counts decoded bytes, not typed characters.
static void guicmd_send_keys(Workspace *ws, const char *args, char *reply, u32 cap) {
  u32 id = 0;
  const char *rest = args;
  guicmd_send_keys_target(args, ws->focused_pane_id, &id, &rest);
  char text[1024];
  app_trim_unquote(rest, text, sizeof(text));
  if (!text[0]) {
    guicmd_reply(reply, cap, "ERR missing text to send\n");
    return;
  }
  Pane *p = workspace_find_pane(ws, id);
  if (!p) {
    guicmd_reply(reply, cap, "ERR pane id %u not found\n", id);
    return;
  }
  // A pane can exist without a terminal session, and conpty_write needs one.
  if (!p->session) {
    guicmd_reply(reply, cap, "ERR pane %u has no active terminal\n", id);
    return;
  }
  u8 bytes[GUICMD_KEYS_MAX];
  const char *bad = 0;
  u32 n = guicmd_decode_keys(text, bytes, sizeof(bytes), &bad);
  // The whole text is decoded before anything is written, so a bad escape near its end leaves the
  // program with no half-typed input.
  if (bad) {
    guicmd_reply_bad_escape(reply, cap, bad);
    return;
  }
  // A refusal (the program ended, or stopped reading its input) is told, not answered OK.
  if (!conpty_write(p->session, bytes, n)) {
    guicmd_reply(reply, cap, "ERR pane %u did not take the %u bytes: its program has ended or stopped reading its input\n",
                 id, n);
    return;
  }
  guicmd_reply(reply, cap, "OK sent %u bytes to pane %u\n", n, id);
}

// Switches the session and then brings the app along; the workspace commands that change the
// active session go through here, so that neither step is forgotten.
static void guicmd_switch_session(AppState *app, u32 index) {
  SessionManager *mgr = app->sessions;
  // A slide_dir of at least 0.01 in size is kept as it is. Otherwise the indexes decide: from 2 to
  // 0 gives -1, from 0 to 2 gives 1. A "next" that wraps from the last workspace to the first
  // therefore gives -1.
  f32 direction = fabsf(mgr->slide_dir) >= 0.01f ? mgr->slide_dir : (index < mgr->active ? -1.0f : 1.0f);
  session_switch(mgr, index, direction);
  // Must follow session_switch, since it goes by the session that is active by then.
  app_follow_active_session(app);
}

// Works on the session manager and not on the current workspace, so it can list or create
// workspaces while none is active.
static void guicmd_workspace(AppState *app, const char *args, char *reply, u32 cap) {
  SessionManager *mgr = app->sessions;
  if (!mgr) {
    guicmd_reply(reply, cap, "ERR no session manager\n");
    return;
  }
  auto word_is = [&](const char *w) {
    u64 n = strlen(w);
    return _strnicmp(args, w, n) == 0 && (args[n] == 0 || args[n] == ' ' || args[n] == '\t');
  };
  // Valid only after word_is has matched the same word, as it steps over that many characters
  // unchecked.
  auto after = [&](const char *w) {
    const char *p = args + strlen(w);
    while (*p == ' ' || *p == '\t') p += 1;
    return p;
  };
  char text[256];
  if (word_is("new")) {
    app_trim_unquote(after("new"), text, sizeof(text));
    if (!text[0]) snprintf(text, sizeof(text), "Workspace");
    u32 id = session_create(mgr, str8_cstring(text), conpty_default_shell(), str8_empty());
    // The count is tested along with the id because count - 1 is used as an index below and would
    // wrap at zero.
    if (!id || !mgr->count) {
      guicmd_reply(reply, cap, "ERR failed to create workspace\n");
      return;
    }
    // Relies on session_create adding the new session at the end of the array.
    guicmd_switch_session(app, mgr->count - 1);
    Session *s = &mgr->sessions[mgr->count - 1];
    guicmd_reply(reply, cap, "OK workspace created id=%u name='%.*s'\n", s->id, (int)s->name_len, s->name);
  } else if (word_is("list")) {
    int n = snprintf(reply, cap, "Workspaces (%u total):\n", mgr->count);
    u32 used = n > 0 ? min_of((u32)n, cap - 1) : 0;
    // Stops with under 128 bytes left, so that a usual row is not cut; the clamp in the loop
    // covers a longer one.
    for (u32 i = 0; i < mgr->count && cap - used >= 128; i += 1) {
      Session *s = &mgr->sessions[i];
      n = snprintf(reply + used, cap - used, "  [%u] %s id=%u name='%.*s' (panes=%u)\n", i, i == mgr->active ? "*" : " ", s->id,
                   (int)s->name_len, s->name, s->workspace ? s->workspace->pane_count : 0);
      if (n > 0) used = min_of(used + (u32)n, cap - 1);
    }
  } else if (word_is("select") || word_is("switch")) {
    app_trim_unquote(after(word_is("select") ? "select" : "switch"), text, sizeof(text));
    if (!text[0]) {
      guicmd_reply(reply, cap, "ERR missing workspace name or index\n");
      return;
    }
    // An index in range switches to it; any other text is looked for in the names.
    u64 index = 0;
    // This value means "nothing found yet" and also ends both search loops once it is replaced.
    u32 found = 0xFFFFFFFFu;
    String8 wanted = str8_cstring(text);
    // Indexes count from 0, as the list prints them. The count is tested first because count - 1
    // would wrap to a huge upper bound with no sessions. With 3 workspaces, "2" is the last one,
    // while "5" is out of range and is searched for as a name.
    if (mgr->count && cmdarg_number_read(wanted, 0, mgr->count - 1, &index) == CmdArg_Ok) found = (u32)index;
    for (u32 pass = 0; pass < 2 && found == 0xFFFFFFFFu; pass += 1) {
      for (u32 i = 0; i < mgr->count && found == 0xFFFFFFFFu; i += 1) {
        String8 name = str8((const u8 *)mgr->sessions[i].name, mgr->sessions[i].name_len);
        // Whole names win over partial ones, as in the pane search: "dev" reaches a workspace
        // called "dev" even when "dev-old" stands before it.
        if (pass == 0 ? str8_matches(name, wanted, StringMatchFlag_CaseInsensitive) : guicmd_contains_ci(name, wanted)) found = i;
      }
    }
    if (found == 0xFFFFFFFFu) {
      guicmd_reply(reply, cap, "ERR workspace '%s' not found (count=%u)\n", text, mgr->count);
      return;
    }
    guicmd_switch_session(app, found);
    Session *s = &mgr->sessions[found];
    guicmd_reply(reply, cap, "OK switched to workspace %u ('%.*s')\n", found, (int)s->name_len, s->name);
  } else if (word_is("rename")) {
    app_trim_unquote(after("rename"), text, sizeof(text));
    if (!text[0]) {
      guicmd_reply(reply, cap, "ERR missing new workspace name\n");
      return;
    }
    Session *s = session_active(mgr);
    if (!s) {
      guicmd_reply(reply, cap, "ERR no active workspace\n");
      return;
    }
    session_name_set(s, str8_cstring(text));
    // Flags the workspace so that the new name is saved; a session may have no workspace to flag.
    if (s->workspace) s->workspace->save_needed = 1;
    // The name as stored: a long one is cut to what a session keeps.
    guicmd_reply(reply, cap, "OK renamed workspace %u to '%.*s'\n", mgr->active, (int)s->name_len, s->name);
  } else if (word_is("next") || word_is("prev")) {
    // Answered with OK, since there is simply nowhere to cycle to. It also keeps a count of zero
    // out of the modulo below.
    if (mgr->count < 2) {
      guicmd_reply(reply, cap, "OK only 1 workspace active\n");
      return;
    }
    // Adding the count before taking 1 away avoids going below zero: with 3 workspaces and the
    // first active, prev gives (0 + 3 - 1) % 3 = 2.
    u32 index = word_is("next") ? (mgr->active + 1) % mgr->count : (mgr->active + mgr->count - 1) % mgr->count;
    guicmd_switch_session(app, index);
    guicmd_reply(reply, cap, "OK switched to workspace %u\n", index);
  } else {
    // An empty argument ends here as well; unlike "pane", a bare "workspace" has no default
    // action.
    guicmd_reply(reply, cap, "ERR unknown workspace command (use new|list|select|switch|rename|next|prev)\n");
  }
}

// remote add <invitation> | remote list
static void guicmd_remote(const char *args, char *reply, u32 cap) {
  const char *a = args;
  auto word_is = [&](const char *w) {
    u64 n = strlen(w);
    return _strnicmp(a, w, n) == 0 && (a[n] == 0 || a[n] == ' ' || a[n] == '\t');
  };
  if (word_is("add")) {
    // 3 is the length of "add"; the rest after the blanks is passed on as it stands, without
    // unquoting.
    const char *invite = a + 3;
    while (*invite == ' ' || *invite == '\t') invite += 1;
    if (!*invite) guicmd_reply(reply, cap, "ERR missing invite token/URI\n");
    else guicmd_remote_add(invite, reply, cap);
  } else if (word_is("list")) {
    guicmd_remote_list(reply, cap);
  } else {
    guicmd_reply(reply, cap, "ERR unknown remote command (use add|list)\n");
  }
}

// Accepts a null workspace and a null app, so a status can be given before either exists.
static void guicmd_status(AppState *app, Workspace *ws, char *reply, u32 cap) {
  if (ws) {
    Pane *p = workspace_focused_pane(ws);
    String8 pwd = str8_empty();
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    // The folder the shell reported comes first, converted from its URL form; until one is
    // reported, the folder the pane started in is shown. The converted text may lie in the scratch
    // arena, so the reply is written before the scope ends.
    if (p) pwd = p->cwd_len ? pane_cwd_from_url(scope.arena, str8((const u8 *)p->cwd, p->cwd_len)) : p->start_dir;
    guicmd_reply(reply, cap, "Velto GUI (pid=%lu, active_pane=%u, title='%.*s', panes=%u, pwd='%.*s')\n",
                 (unsigned long)GetCurrentProcessId(), ws->focused_pane_id, str8_varg(guicmd_title(p)), ws->pane_count,
                 str8_varg(pwd));
    arena_scope_end(scope);
  } else {
    guicmd_reply(reply, cap, "Velto GUI ready (pid=%lu, frame=%llu, no active workspace)\n", (unsigned long)GetCurrentProcessId(),
                 (unsigned long long)(app ? app->frame_counter : 0));
  }
}

// The order matters: refusals come before the workspace check, and both come before a handler may
// act. app may be null here, and the commands that need it test for that themselves or through ws
// or hwnd.
void guicmd_execute(const char *line, char *reply, u32 cap) {
  AppState *app = app_state;
  if (!reply || cap == 0) return;
  // Cleared first because a non-empty reply is the sign, further down, that the line was refused.
  reply[0] = 0;
  GuiCmdMatch m = guicmd_match(line);
  {
    // A malformed argument is refused the same way by every command, before it acts.
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 refused = guicmd_refusal(scope.arena, line);
    if (refused.size) guicmd_reply(reply, cap, "%.*s", str8_varg(refused));
    arena_scope_end(scope);
    if (reply[0]) return;
  }
  // The handlers for these words use ws without testing it, so a new command that does the same
  // must be added here. A non-null ws also proves that app is set, which split and zoom rely on.
  b32 needs_workspace = m.word == GuiCmd_Split || m.word == GuiCmd_Focus || m.word == GuiCmd_Close || m.word == GuiCmd_Zoom ||
                        m.word == GuiCmd_Pane || m.word == GuiCmd_SendKeys;
  Workspace *ws = app ? app->workspace : 0;
  if (needs_workspace && !ws) {
    guicmd_reply(reply, cap, "ERR no active workspace\n");
    return;
  }
  // Null without an app, so the hwnd tests below also guard app->window.
  HWND hwnd = app ? wm_hwnd_from_window(app->window) : 0;
  // A word that is a command of the table runs through the executor, as its key would.
  CommandId command = cmd_from_pipe_word(str8_cstring(m.matched));
  switch (m.word) {
    case GuiCmd_Film: film_command(&film_recorder, m.args, reply, cap); break;
    case GuiCmd_Help: guicmd_reply(reply, cap, "%s", guicmd_help_text); break;
    case GuiCmd_Ping:
      guicmd_pong(reply, cap, (u32)GetCurrentProcessId(), app ? app->frame_counter : 0);
      break;
    case GuiCmd_Restore:
      if (!hwnd) guicmd_reply(reply, cap, "ERR window not available\n");
      else {
        app_restore_from_tray(app->window);
        guicmd_reply(reply, cap, "OK window restored\n");
      }
      break;
    case GuiCmd_Hide:
      if (!hwnd) guicmd_reply(reply, cap, "ERR window not available\n");
      else {
        app_hide_to_tray(app->window);
        guicmd_reply(reply, cap, "OK window hidden (background sleep)\n");
      }
      break;
    case GuiCmd_Quit:
      if (!app) guicmd_reply(reply, cap, "ERR app not initialized\n");
      else {
        // Answered once the frame settles the quit, after its own save: what the
        // last save found is not what the quit will do.
        UiPipeLater *later = uipipe_reply_later(UIPIPE_REQUEST_TIMEOUT_MS);
        app_quit_request(app, QuitSource_Pipe);
        if (later) {
          app_quit_answer_later(later);
          // Stands as the answer for when the wait runs out; a settled quit is answered through
          // later instead.
          guicmd_reply(reply, cap, "OK quit requested; the window had not settled it within %u s\n", UIPIPE_REQUEST_TIMEOUT_MS / 1000);
        } else {
          // With no later reply to be had, the client is told at once what the quit still has to
          // ask about; empty pending text means there is no question.
          ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
          String8 pending = app_quit_pending_text(app, scope.arena);
          if (pending.size) guicmd_reply(reply, cap, "OK asking the user first: %.*s\n", str8_varg(pending));
          else guicmd_reply(reply, cap, "OK shutting down Velto\n");
          arena_scope_end(scope);
        }
      }
      break;
    // The reply may be provisional on return: while a program is being looked up, it holds the
    // text for a lookup that takes too long.
    case GuiCmd_Split: guicmd_split(app, ws, m.args, reply, cap); break;
    case GuiCmd_Focus: guicmd_focus(ws, m.args, reply, cap); break;
    case GuiCmd_Close: guicmd_close(ws, m.args, reply, cap); break;
    case GuiCmd_Zoom: {
      cmd_execute(command);
      // Read again after the command has run, so that the reply shows the resulting zoom state: a
      // zero zoomed_pane_id means nothing is zoomed.
      ws = app->workspace;
      if (ws->zoomed_pane_id) guicmd_reply(reply, cap, "OK zoomed pane_id=%u\n", ws->zoomed_pane_id);
      else guicmd_reply(reply, cap, "OK unzoomed pane_id=%u\n", ws->focused_pane_id);
    } break;
    case GuiCmd_Pane: guicmd_pane(ws, m, reply, cap); break;
    case GuiCmd_SendKeys: guicmd_send_keys(ws, m.args, reply, cap); break;
    case GuiCmd_Workspace:
      if (!app) guicmd_reply(reply, cap, "ERR no session manager\n");
      else guicmd_workspace(app, m.args, reply, cap);
      break;
    case GuiCmd_Remote:
      if (!app) guicmd_reply(reply, cap, "ERR app not initialized\n");
      else guicmd_remote(m.args, reply, cap);
      break;
    case GuiCmd_Status: guicmd_status(app, ws, reply, cap); break;
    case GuiCmd_Spawn:
      // Tests just the app, because guicmd_spawn checks for a workspace itself and a silent spawn
      // can do without one.
      if (!app) guicmd_reply(reply, cap, "ERR no active workspace\n");
      else guicmd_spawn(app, m.args, reply, cap);
      break;
    case GuiCmd_Unknown:
      guicmd_reply(reply, cap,
                   "ERR unknown command '%s' (try: ping, split, focus, close, zoom, pane, send-keys, workspace, remote, spawn, tab, status)\n",
                   line);
      break;
  }
}
