#include "session/session.h"
#include <math.h>
#include <stdio.h>

static const Vec4F32 session_palette[8] = {
  {0.98f, 0.60f, 0.18f, 1}, {0.30f, 0.78f, 0.98f, 1}, {0.65f, 0.89f, 0.63f, 1}, {0.85f, 0.45f, 0.95f, 1},
  {0.95f, 0.82f, 0.35f, 1}, {0.40f, 0.65f, 0.98f, 1}, {0.95f, 0.45f, 0.40f, 1}, {0.55f, 0.80f, 0.70f, 1},
};

Vec4F32 session_colour_for_id(u32 id) { return session_palette[id & 7]; }

SessionManager *session_manager_create(Arena *arena, const Theme *style, const TerminalFont *fonts, FontTag font_tag,
                                       String8 data_dir) {
  SessionManager *mgr = push_struct(arena, SessionManager);
  mgr->arena = arena;
  mgr->style = *style;
  mgr->fonts = *fonts;
  mgr->font_tag = font_tag;
  mgr->next_id = 1;
  mgr->layout_rect = rect_make(0, 0, 1380, 850);
  mgr->label.stiffness = 380;
  mgr->label.damping = 28;
  // A folder that does not fit is left empty (the session store refuses it), never cut.
  if (data_dir.size) {
    if (data_dir.size < SESSION_DATA_DIR_CAPACITY) memcpy(mgr->data_dir, data_dir.str, data_dir.size);
  } else {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&arena, 1));
    String8 appdata = os_get_env(scope.arena, "APPDATA");
#if defined(_WIN32)
    int n = snprintf(mgr->data_dir, sizeof(mgr->data_dir), "%.*s\\Velto", str8_varg(appdata.size ? appdata : str8_lit(".")));
#else
    int n = snprintf(mgr->data_dir, sizeof(mgr->data_dir), "%.*s/Velto", str8_varg(appdata.size ? appdata : str8_lit(".")));
#endif
    if (n < 0 || n >= (int)sizeof(mgr->data_dir)) mgr->data_dir[0] = 0;
    arena_scope_end(scope);
  }
  return mgr;
}

void session_manager_take_style(SessionManager *mgr, const Theme *style, const TerminalFont *fonts, FontTag font_tag) {
  if (!mgr) return;
  if (style) mgr->style = *style;
  if (fonts) mgr->fonts = *fonts;
  mgr->font_tag = font_tag;
}

Session *session_active(SessionManager *mgr) {
  if (!mgr || mgr->count == 0) return 0;
  if (mgr->active >= mgr->count) mgr->active = mgr->count - 1;
  return &mgr->sessions[mgr->active];
}

Session *session_find(SessionManager *mgr, u32 id) {
  if (!mgr) return 0;
  for (u32 i = 0; i < mgr->count; i += 1) {
    if (mgr->sessions[i].id == id) return &mgr->sessions[i];
  }
  return 0;
}

Workspace *session_build_workspace(SessionManager *mgr, Session *s) {
  Arena *arena = arena_alloc();
  Workspace *ws = workspace_create(arena, &mgr->style, &mgr->fonts, mgr->font_tag);
  s->workspace = ws;
  RectF32 r = mgr->layout_rect;
  f32 scale = mgr->fonts.ui_scale > 0 ? mgr->fonts.ui_scale : 1.0f;
  if (rect_w(r) > 50 && rect_h(r) > 50) {
    ws->viewport = r;
  } else {
    ws->viewport = rect_make(0, 0, 1380, 850);
  }
  ws->frame_ui_scale = scale;
  ws->top_inset = floorf(32.0f * scale);
  ws->font = mgr->fonts;
  return ws;
}

static b32 session_id_held(SessionManager *mgr, u32 id) {
  for (u32 i = 0; i < mgr->held_screen_count; i += 1) {
    if (mgr->held_screens[i].session_id == id) return 1;
  }
  return 0;
}

// The next id of the counter that no session carries and no saved screen
// left on disk holds, never 0 or the top of the range. A counter raised by a
// stored id near the top wraps past it onto low ids: those in use or named by
// a screen on disk are skipped, so a save never writes one session's screens
// under another's names.
static u32 session_take_id(SessionManager *mgr) {
  for (;;) {
    u32 id = mgr->next_id++;
    if (id == 0 || id == WORKSPACE_ID_TOP) continue;
    if (!session_find(mgr, id) && !session_id_held(mgr, id)) return id;
  }
}

u32 session_create(SessionManager *mgr, String8 name, String8 command, String8 cwd) {
  if (!mgr || mgr->count >= SESSION_MAX) return 0;
  u32 id = session_take_id(mgr);
  Session *s = &mgr->sessions[mgr->count++];
  memset(s, 0, sizeof(*s));
  s->id = id;
  s->colour = session_colour_for_id(s->id);
  s->live = 1;
  if (name.size == 0) {
    snprintf(s->name, sizeof(s->name), "Session %u", s->id);
    s->name_len = (u32)strlen(s->name);
  } else {
    session_name_set(s, name);
  }

  Workspace *ws = session_build_workspace(mgr, s);
  Panel *panel = workspace_new_panel(ws);
  if (panel) {
    ws->columns[0].panel_ids[0] = panel->id;
    ws->columns[0].panel_count = 1;
    ws->column_count = 1;
    Spring *w = &ws->columns[0].width_spring;
    w->position = w->target = rect_w(ws->viewport);
    w->velocity = 0;
    w->stiffness = 280;
    w->damping = 24;
  }
  Panel *target = panel ? workspace_find_panel(ws, panel->id) : 0;
  if (!target) target = workspace_active_panel(ws);
  workspace_add_pane(ws, target, command, cwd);
  return s->id;
}

// The bytes of a UTF-8 sequence its lead byte announces (1 for a stray byte,
// which then stands alone as before).
static u32 session_utf8_sequence_length(u8 lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

void session_name_set(Session *session, String8 name) {
  u64 n = min_of(name.size, (u64)SESSION_NAME_CAPACITY - 1);
  // The last character of the kept bytes goes when it does not end inside them:
  // it straddled the limit, or a name stored by an older build was cut in it.
  u64 after_lead = n;   // one past the last character's lead byte
  while (after_lead > 0 && n - after_lead < 3 && (name.str[after_lead - 1] & 0xC0) == 0x80) after_lead -= 1;
  if (after_lead > 0 && after_lead - 1 + session_utf8_sequence_length(name.str[after_lead - 1]) > n) n = after_lead - 1;
  if (n) memcpy(session->name, name.str, n);
  session->name[n] = 0;
  session->name_len = (u32)n;
}

// Panes restored from disk are created unstarted; the visible tab of each
// panel gets its process when its session is shown.
static void session_start_visible(Session *s) {
  Workspace *ws = s->workspace;
  if (!ws) return;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (panel->pane_count == 0) continue;
    u32 tab = min_of(panel->active_tab, panel->pane_count - 1);
    workspace_start_pane(ws, panel->pane_ids[tab]);
  }
}

b32 session_switch(SessionManager *mgr, u32 index, f32 direction) {
  if (!mgr || index >= mgr->count) return 0;
  if (index == mgr->active) return 1;
  mgr->prev_index = mgr->active;
  mgr->active = index;
  mgr->sliding = 1;
  if (fabsf(direction) < 0.01f) direction = index > mgr->prev_index ? 1.0f : -1.0f;
  mgr->slide_dir = direction;
  mgr->slide = Spring{1, 0, 0, 1000, 63.25f};   // critically damped: 2 x sqrt(1000)
  mgr->label.target = 1;
  u64 now = workspace_now_us();
  mgr->slide_end_us = now + 1200000;
  Session *s = &mgr->sessions[index];
  s->activated_us = now;
  // The active session is part of what is saved: a crash after a switch must
  // bring back the session switched to, so the next idle frame saves.
  if (s->workspace) s->workspace->save_needed = 1;
  session_start_visible(s);
  return 1;
}

void session_slide_step(SessionManager *mgr, f32 dt) {
  if (!mgr || !mgr->sliding) return;
  SpringApproach approach = {mgr->slide.position, mgr->slide.target, mgr->slide.velocity, mgr->slide.stiffness};
  spring_approach(&approach, dt);
  mgr->slide.position = approach.value;
  mgr->slide.velocity = approach.velocity;
  if (spring_is_settled(&mgr->slide, 0.002f)) {
    mgr->sliding = 0;
    mgr->slide.position = 0;
  }
}

// The label rests once near its target and slow: stepped only while it is
// visible, an underdamped fade would stop just below zero, still moving, and
// keep the window drawing for good.
void session_label_step(SessionManager *mgr, u64 now_us, f32 dt, f32 slow_dt) {
  if (!mgr) return;
  Spring *label = &mgr->label;
  if (now_us >= mgr->slide_end_us && !mgr->sliding) label->target = 0;
  if (!spring_is_settled(label, 0.005f)) {
    if (slow_dt > 0) spring_step_exact(label, slow_dt);
    else spring_step(label, dt);
  }
  if (spring_is_settled(label, 0.005f)) {
    label->position = label->target;
    label->velocity = 0;
  }
}

b32 session_is_animating(SessionManager *mgr) {
  if (!mgr) return 0;
  return mgr->sliding || !spring_is_settled(&mgr->label, 0.005f);
}

u64 session_label_wake_us(SessionManager *mgr, u64 now_us) {
  b32 waiting = mgr && mgr->label.target > 0.005f && !mgr->sliding && now_us < mgr->slide_end_us;
  return waiting ? mgr->slide_end_us : 0;
}

// Closes every pane's process and terminal and gives back the pane's memory.
static void session_release_pane(Pane *pane) {
  WorkspaceHost *host = workspace_host();
  if (pane->session) {
    PaneSessionStatus status = {};
    if (host->conpty_status) host->conpty_status(pane->session, &status);
    if (status.proxied) {
      if (host->conpty_close_async) host->conpty_close_async(pane->session);
    } else if (status.closing) {
      // Another close is under way and frees the record: wait for it, never close twice.
      if (host->conpty_close_wait) host->conpty_close_wait(pane->session);
    } else if (host->conpty_close) {
      host->conpty_close(pane->session);
    }
    pane->session = 0;
  }
  if (pane->surface) {
    if (host->surface_destroy) host->surface_destroy(pane->surface);
    pane->surface = 0;
  }
  if (pane->arena) {
    arena_destroy(pane->arena);
    pane->arena = 0;
  }
}

b32 session_close(SessionManager *mgr, u32 index) {
  if (!mgr || index >= mgr->count) return 0;
  Session *s = &mgr->sessions[index];
  Workspace *ws = s->workspace;
  if (ws) {
    for (u32 i = 0; i < ws->pane_count; i += 1) session_release_pane(&ws->panes[i]);
    arena_destroy(ws->arena);
  }
  for (u32 i = index; i + 1 < mgr->count; i += 1) mgr->sessions[i] = mgr->sessions[i + 1];
  mgr->count -= 1;
  memset(&mgr->sessions[mgr->count], 0, sizeof(Session));
  // The active index stays: closing the shown session, or an earlier one,
  // shows the session that moved into its place (the last one when none did),
  // whose visible panes start now.
  b32 shown_changed = index <= mgr->active;
  if (mgr->count && mgr->active >= mgr->count) mgr->active = mgr->count - 1;
  if (shown_changed && mgr->count) session_start_visible(&mgr->sessions[mgr->active]);
  return 1;
}

b32 session_close_keep_one(SessionManager *mgr, u32 index, String8 command, String8 cwd) {
  if (!mgr || index >= mgr->count) return 0;
  if (mgr->count == 1 && !session_create(mgr, str8_lit(SESSION_FIRST_NAME), command, cwd)) return 0;
  return session_close(mgr, index);
}

String8 session_subtitle(Arena *arena, Session *session) {
  Workspace *ws = session ? session->workspace : 0;
  if (!ws) return str8_empty();
  u32 n = ws->pane_count;
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8Chain parts = {};
  str8_chain_append(scope.arena, &parts, str8_printf(scope.arena, "%u tab%s", n, n == 1 ? "" : "s"));
  for (u32 i = 0; i < n && i < 4; i += 1) {
    Pane *pane = &ws->panes[i];
    String8 label = pane->display_title.size ? pane->display_title : pane->command.size ? pane->command : str8_lit("shell");
    str8_chain_append(scope.arena, &parts, i == 0 ? str8_lit(": ") : str8_lit(" \xE2\x80\xA2 "));
    str8_chain_append(scope.arena, &parts, label);
  }
  if (n > 4) str8_chain_append(scope.arena, &parts, str8_lit(" \xE2\x80\xA6"));
  String8 result = str8_chain_join(arena, &parts, 0);
  arena_scope_end(scope);
  return result;
}

// Sessions not shown keep reading their terminals and come to rest: nothing
// draws them, so their animations end at once (the one a running slide leaves
// is still drawn, and laid out by the frame).
void session_tick_background(SessionManager *mgr, f32 dt) {
  if (!mgr) return;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Session *s = &mgr->sessions[i];
    if (i == mgr->active || !s->live || !s->workspace) continue;
    if (!(mgr->sliding && i == mgr->prev_index)) workspace_rest(s->workspace);
    s->workspace->frame_dt = dt;
    workspace_tick(s->workspace, 0);
  }
}

void session_tick_all(SessionManager *mgr, f32 dt) {
  if (!mgr) return;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Session *s = &mgr->sessions[i];
    if (!s->live || !s->workspace) continue;
    workspace_rest(s->workspace);
    s->workspace->frame_dt = dt;
    workspace_tick(s->workspace, 0);
  }
}
