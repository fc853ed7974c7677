// Agent awareness in the window: hooks, announcing alerts, the sidebar's and
// the toast's input and drawing, and activating an alert.
#include "velto_main/app_agents.h"
#include "velto_main/app_services.h"
#include "velto_main/app_files.h"
#include "agents/sidebar_files_draw.h"
#include "agents/agent_monitor.h"
#include "agents/diff_view.h"
#include "agents/resume.h"
#include "agents/sidebar_colors.h"
#include "app/app_frame_idle.h"
#include "app/app_tray_text.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include <math.h>
#include <stdio.h>

// Gives 0 for empty text or a zero font tag. The 0 and 4 passed here are the same values text_at
// gives draw_text; keep the two calls alike, or right-aligned and centred text will drift from its
// measured place.
static f32 app_measure(FontTag tag, f32 size_px, String8 text) {
  if (!text.size || font_tag_is_zero(tag)) return 0;
  return fc_text_size(tag, size_px, 0, 4, text).x;
}

// An agent the user cannot see alerts: only the shown session's workspace is
// drawn, and nothing is while the window sits in the tray or is minimised.
static AgentScreen app_agent_screen(void) {
  // The monitor calls this through a pointer without arguments, so the state comes from the
  // global. Before the global is set, a zeroed screen goes back.
  AppState *app = app_state;
  AgentScreen screen = {};
  if (!app) return screen;
  Session *active = session_active(app->sessions);
  // Without an active session, or with one that has no workspace, the app's own workspace stands
  // in.
  screen.drawn = active && active->workspace ? active->workspace : app->workspace;
  // The tray is tested first, so a window that is both hidden and minimised reports Tray.
  screen.window = app->hidden                             ? AgentWindow_Tray
                  : wm_window_is_minimized(app->window) ? AgentWindow_Minimised
                                                        : AgentWindow_Shown;
  return screen;
}

// Connects the agent functions to the workspace host through function pointers, and gives the
// sidebar app_measure so that its own layout code measures text as the drawing here does. The
// alert store and the sidebar are initialised here too, so this has to run before the frame, input
// and drawing functions below.
void app_agents_install(AppState *app) {
  WorkspaceHost *host = workspace_host();
  agent_monitor_set_screen(app_agent_screen);
  host->agent_monitor_tick = agent_monitor_tick;
  host->agent_kind_display_name = agent_kind_display_name;
  host->agent_detect_kind = agent_detect_kind;
  host->resume_find_session_id = resume_find_session_id;
  host->resume_command_for_kind = resume_command_for_kind;
  host->resume_command_drop_stale = resume_command_drop_stale;
  sidebar_set_measure(app_measure);
  alert_store_init(&app->alerts);
  sidebar_init(&app->sidebar);
  diff_view_install();
  app->preview.opacity.stiffness = 280;
  app->preview.opacity.damping = 26;
}

static RectF32 app_rectf(Rng2F32 r) { return rect_make(r.p0.x, r.p0.y, r.p1.x, r.p1.y); }

// The sidebar and the toast live below the title bar: the window's buttons stay
// visible and clickable while the sidebar is open.
RectF32 app_sidebar_area(AppState *app, Rng2F32 client) {
  RectF32 area = app_rectf(client);
  // A client area from 0 to 800 with the close button ending at 40 gives an area from 40 to 800.
  // If the button's bottom lies outside the client area, as it does while its rectangle is still
  // zero, the whole client area is kept.
  f32 title_bottom = app->title_buttons.close.p1.y;
  if (title_bottom > area.y0 && title_bottom < area.y1) area.y0 = title_bottom;
  return area;
}

// The title and body strings point into the alert passed in, so it must stay unchanged until
// tray_notify returns.
static void app_tray_alert(AppState *app, const Alert *a) {
  TrayAlert t = {};
  t.kind = a->kind;
  t.pane_id = a->pane_id;
  t.session_id = a->session_id;
  t.agent_kind = a->agent;
  t.title = str8((u8 *)a->title, a->title_length);
  t.body = str8((u8 *)a->body, a->body_length);
  if (app->window) tray_notify(app->window, &t);
}

// Hands out the alert in slot 0 once: its id is remembered, so a second call returns 0 until
// another alert takes that slot. Several alerts that arrived between two calls therefore give one
// announcement. The pointer leads into the store, which is why both callers copy the alert before
// they pass it on.
static const Alert *app_new_alert(AppState *app) {
  if (!app->alerts.count || app->alerts.alerts[0].id == app->announced_alert_id) return 0;
  app->announced_alert_id = app->alerts.alerts[0].id;
  return &app->alerts.alerts[0];
}

// The overlays drawn over the toast that stay up until the user closes them; a
// toast raised under one waits for it. (The telemetry panel is left out: it may
// stay up all day.)
static b32 app_toast_covered(AppState *app) {
  return app->viewer.open || app->preview.open || app->settings.overlay.open || app->finder.open || app->picker.open ||
         app->about.open || app->launcher.open || app->context_menu.open;
}

// The per-frame path while the window is drawn: the sidebar's springs and the notices go first, so
// an alert added by app_notices_frame is picked up in the same frame by app_new_alert.
void app_agents_frame(AppState *app, f32 dt, u64 now_us) {
  SidebarState *sb = &app->sidebar;
  sb->reduced_motion = !app->config.animations || app->reduced_motion;
  sidebar_update(sb, dt, now_us);
  app_notices_frame(app, now_us);
  const Alert *a = app_new_alert(app);
  // toast_announce receives the store as well as the alert. The copy keeps the alert's contents
  // steady for it and for the tray call after it, whatever happens to the store's slots.
  Alert copy = a ? *a : Alert{};
  // The id on show before the call, or 0 for none. Comparing it afterwards logs a toast when it
  // really appears, including one that had been waiting under an overlay.
  u32 toasted = sb->toast_present ? sb->toast_alert.id : 0;
  toast_announce(sb, &app->alerts, a ? &copy : 0, app_toast_covered(app), now_us);
  if (sb->toast_present && sb->toast_alert.id != toasted) {
    log_printf("[agents] toast alert id=%u kind=%u\n", sb->toast_alert.id, sb->toast_alert.kind);
  }
  // The tray is told even when an overlay holds the toast back.
  if (a) app_tray_alert(app, &copy);
}

// Announces to the tray alone, without a toast. It shares announced_alert_id with
// app_agents_frame, so an alert reported here is not announced again when frames resume.
void app_agents_hidden(AppState *app) {
  if (const Alert *a = app_new_alert(app)) {
    Alert copy = *a;
    app_tray_alert(app, &copy);
  }
}

b32 app_agents_busy(AppState *app) { return sidebar_is_animating(&app->sidebar) || preview_is_animating(&app->preview); }

// Mixes the state that the sidebar, toast and preview are drawn from into the caller's key, so
// that a change in it gives a different key. When the drawing starts to depend on another value,
// add that value here, or a change in it alone will leave the key as it was.
u64 app_agents_view_key(AppState *app, u64 key) {
  SidebarState *sb = &app->sidebar;
  // Widening each value to u64 leaves no padding bytes in the array; stray padding would make
  // equal states hash differently.
  u64 v[10] = {app->alerts.count, app->alerts.unread, app->alerts.next_id, sb->open, (u64)sb->tab, sb->alerts_selection,
               sb->changes_selection, sb->status.row_count, (u64)(uintptr_t)sb->status_job, sidebar_clock_key(sb)};
  key = frame_key_bytes(key, v, sizeof(v));
  // Up to eight alerts are hashed in full: 3 alerts hash 3 entries, 30 hash the first 8. Those
  // further down count through the totals and next_id above.
  key = frame_key_bytes(key, app->alerts.alerts, sizeof(Alert) * min_of(app->alerts.count, 8u));
  PreviewState *pv = &app->preview;
  f32 diff[8] = {pv->opacity.position, pv->scroll_position, (f32)pv->diff.row_count, (f32)pv->diff.loading, (f32)pv->diff.failed,
                 pv->diff.scroll_x, pv->diff.pointer.x, pv->diff.pointer.y};
  key = frame_key_bytes(key, diff, sizeof(diff));
  // Hover tints, the dismiss button and the footer's hint follow the pointer, so its position
  // belongs in the key.
  return frame_key_bytes(key, &app->pointer.position, sizeof(Vec2F32));
}

//- Activation

void app_notification_activate(const Alert *alert) {
  // Brings the user to what the alert is about: a link for an update, otherwise the pane that
  // raised it. The session has to be switched before the pane is looked up, because the lookup
  // searches app->workspace.
  AppState *app = app_state;
  if (!app || !alert) return;
  SessionManager *mgr = app->sessions;
  // An update alert opens the release's page (an https address the update check has checked),
  // or the site's own download page when the check brought none.
  if (alert->kind == AlertKind_Update) {
    app_open_link(update_alert_url(&app->update));
  } else if (alert->pane_id && mgr) {
    // If no session has the alert's id, the loop changes nothing and the pane is looked for in the
    // active session.
    for (u32 i = 0; i < mgr->count; i += 1) {
      if (mgr->sessions[i].id != alert->session_id) continue;
      // Keep sliding the way the last slide went; a first slide goes by the sessions' order.
      f32 dir = mgr->slide_dir;
      // A direction within 0.01 of zero counts as unset. Going from session 2 to session 0 then
      // slides with -1, and from 1 to 3 with 1.
      if (dir > -0.01f && dir < 0.01f) dir = i < mgr->active ? -1.f : 1.f;
      if (i != mgr->active) session_switch(mgr, i, dir);
      break;
    }
    // Keeps the active index inside the list before session_active uses it.
    if (mgr->count && mgr->active >= mgr->count) mgr->active = mgr->count - 1;
    Session *s = session_active(mgr);
    // Keeps the app's workspace in step with the session just chosen; without a session the old
    // one stays.
    app->workspace = s ? s->workspace : app->workspace;
    if (app->workspace) {
      // A pane that has been closed since gives null here, and the alert is still marked read
      // below.
      if (Pane *p = workspace_focus_pane_by_id(app->workspace, alert->pane_id)) pane_clear_alerts(p);
    }
  }
  // Reached for update alerts and missing panes too, so an activated alert does not stay unread.
  alert_mark_read(&app->alerts, alert->id);
  log_printf("[agents] activated alert id=%u pane=%u\n", alert->id, alert->pane_id);
}

//- Folder of the focused pane

static String8 app_focused_folder(AppState *app, Arena *arena) {
  // Tries the pane's current folder, then the folder it started in, then ".", so the caller gets a
  // folder that is not empty. The result may point into the pane or the arena; use it before
  // either goes away.
  Pane *p = app->workspace ? workspace_focused_pane(app->workspace) : 0;
  if (!p) return str8_lit(".");
  String8 folder = p->cwd_len ? str8((u8 *)p->cwd, p->cwd_len) : p->start_dir;
  if (!folder.size) return str8_lit(".");
  // The stored folder may be in URL form. A conversion that yields nothing falls back to "." as
  // well.
  folder = pane_cwd_from_url(arena, folder);
  return folder.size ? folder : str8_lit(".");
}

// Closes the sidebar if Alerts is already the open tab; from another tab, or from closed, it
// switches to Alerts. The preview is closed in both cases.
void app_sidebar_toggle_alerts(AppState *app) {
  SidebarState *sb = &app->sidebar;
  if (app->preview.open) preview_close(&app->preview);
  if (sb->open && sb->tab == SidebarTab_Alerts) {
    sidebar_close(sb);
    return;
  }
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  explorer_open_at_pane_cwd(scope.arena);
  String8 folder = app_focused_folder(app, scope.arena);
  // Setting the folder is skipped when it equals the repository root already loaded. The
  // comparison is of the whole text, so a pane in a subfolder of that root still sets the folder
  // again.
  if (!str8_matches(folder, str8_cstring(sb->status.top_level), 0)) sidebar_changes_set_folder(sb, folder);
  arena_scope_end(scope);
  sidebar_open(sb, SidebarTab_Alerts);
}

// Opens the sidebar on the tab it last had, unlike the Alerts toggle, or closes it whichever tab
// is showing.
void explorer_toggle(Arena *scratch) {
  AppState *app = app_state;
  SidebarState *sb = &app->sidebar;
  preview_close(&app->preview);
  if (sb->open) {
    sidebar_close(sb);
    return;
  }
  explorer_open_at_pane_cwd(scratch);
  // The Files panel's folder wins over the focused pane's. It is read after
  // explorer_open_at_pane_cwd, so a folder set by that call is the one used.
  String8 base = str8_cstring(sb->files.base_folder);
  String8 folder = base.size ? base : app_focused_folder(app, scratch);
  // On the Changes tab the folder is set even when it is unchanged, because its list is what the
  // user is about to see; on other tabs it is set only on a difference.
  if (sb->tab == SidebarTab_Changes || !str8_matches(folder, str8_cstring(sb->status.top_level), 0)) {
    sidebar_changes_set_folder(sb, folder);
  }
  sidebar_open(sb, sb->tab);
}

//- Input

static b32 app_chord(WindowEvent *e, KeyCode key, b32 ctrl, b32 shift, b32 alt) {
  return e->key == key && ((ctrl && shift && !alt) || (alt && !ctrl && !shift));
}

// Returns 1 when the press is used up here. The G chord comes first because it must work with the
// sidebar closed; then come keys for an open sidebar, and last the left mouse button on the
// sidebar, the toast or the title bar's button.
b32 app_agents_press(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 shift, b32 alt) {
  SidebarState *sb = &app->sidebar;
  if (app_chord(e, Key_G, ctrl, shift, alt)) {
    // A preview that is not pinned is left alone here.
    if (app->preview.pinned) preview_close(&app->preview);
    if (sb->open && sb->tab == SidebarTab_Changes) {
      sidebar_close(sb);
      return 1;
    }
    // The folder string lives in the scratch arena, so the scope must stay open until
    // sidebar_changes_set_folder has taken it.
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    sidebar_changes_set_folder(sb, app_focused_folder(app, scope.arena));
    explorer_open_at_pane_cwd(scope.arena);
    arena_scope_end(scope);
    sidebar_open(sb, SidebarTab_Changes);
    return 1;
  }
  // Relies on the mouse buttons standing next to one another in KeyCode, with left first and right
  // last.
  b32 mouse = e->key >= Key_LeftMouseButton && e->key <= Key_RightMouseButton;
  if (sb->open && !mouse) {
    if (app_chord(e, Key_N, ctrl, shift, alt)) {
      app_sidebar_toggle_alerts(app);
      return 1;
    }
    Alert out = {};
    // A key the sidebar does not use returns 0 below, so the caller can still treat it as a
    // shortcut.
    if (sidebar_key(sb, &app->alerts, (KeyCode)e->key, ctrl, shift, alt, &out, &app->preview)) {
      // A non-zero id means that the key chose an alert. It is handed over as a copy in out, so
      // activation does not depend on the store's slots.
      if (out.id) app_notification_activate(&out);
      return 1;
    }
    return 0;
  }
  if (e->key != Key_LeftMouseButton) return 0;
  // Taken before sidebar_mouse runs, since that call can close the sidebar and still leave the
  // click to the code below. Without the old value, the title bar's button would open the sidebar
  // again at once.
  b32 was_open = sb->open;
  // A toast can be clicked while the sidebar is closed, so either one is enough to try the click.
  if (sb->open || sb->toast_present) {
    Alert out = {};
    if (sidebar_mouse(sb, &app->alerts, app_sidebar_area(app, client), scale, e->position, 1, &out, &app->preview)) {
      // The press was used here, so its release must not reach what lies beneath;
      // app_agents_release takes it.
      app->swallow_release = 1;
      explorer_open_selected_file();
      if (out.id) app_notification_activate(&out);
      return 1;
    }
  }
  TitlebarButtons *b = &app->title_buttons;
  Vec2F32 p = e->position;
  // The first test rules out a button rectangle without height. Left and top edges count as
  // inside, right and bottom edges do not.
  if (b->sidebar.p1.y > b->sidebar.p0.y && p.x >= b->sidebar.p0.x && p.x < b->sidebar.p1.x && p.y >= b->sidebar.p0.y &&
      p.y < b->sidebar.p1.y) {
    // The sidebar's own button: a click that has just closed the sidebar is done.
    if (!(was_open && !sb->open)) {
      ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
      explorer_toggle(scope.arena);
      arena_scope_end(scope);
    }
    // Set even when the click did not toggle anything, because the press is still reported as
    // taken.
    app->swallow_release = 1;
    return 1;
  }
  return 0;
}

// Takes the one left-button release that a handled press owes. Releases of other buttons pass
// through and leave the flag set.
b32 app_agents_release(AppState *app, WindowEvent *e) {
  if (e->key != Key_LeftMouseButton || !app->swallow_release) return 0;
  app->swallow_release = 0;
  return 1;
}

// The wheel's delta as the window reports it: positive towards the end of a list.
b32 app_agents_wheel(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale) {
  return sidebar_wheel(&app->sidebar, &app->alerts, app_sidebar_area(app, client), scale, e->position, e->delta.y);
}

void app_agents_pointer(AppState *app, Vec2F32 position, Rng2F32 client, f32 scale) {
  // The same call as for a click, but with 0 for the press and no alert to fill in, so moving the
  // pointer cannot activate an alert.
  sidebar_mouse(&app->sidebar, &app->alerts, app_sidebar_area(app, client), scale, position, 0, 0, &app->preview);
}

b32 app_agents_text(AppState *app, WindowEvent *e) {
  // While the sidebar is open typed text never reaches a terminal.
  return app->sidebar.open;
}

b32 app_agents_diff_event(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 shift, b32 alt) {
  // The G and N chords are given back untouched, so they can still switch the sidebar while the
  // diff view is taking input.
  if (e->kind == WindowEventKind_Press && (app_chord(e, Key_G, ctrl, shift, alt) || app_chord(e, Key_N, ctrl, shift, alt))) return 0;
  b32 taken = diff_view_input(&app->preview, e, app_rectf(client), scale, app_sidebar_rect_open(app, client, scale));
  // The one release a handled click owes has been taken here.
  if (taken && e->kind == WindowEventKind_Release && e->key == Key_LeftMouseButton) app->swallow_release = 0;
  return taken;
}

//- Drawing

static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }

// Baseline that centres a line between y0 and y1. From 0 to 40 with ascent 12 and descent 4 it is
// 20 + 4 = 24, so the text covers 12 to 28. The descent has to be a positive distance for this,
// and floorf puts the baseline on a whole pixel.
static f32 app_baseline(FontTag font, f32 size, f32 y0, f32 y1) {
  FontMetrics m = fc_font_metrics(font, size);
  return floorf((y0 + y1) / 2 + (m.ascent - m.descent) / 2);
}

static void text_at(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text) {
  if (text.size) draw_text(font, size, 0, 4, 0, Vec2F32{x, baseline}, color, text);
}

// The shortened text may lie in the local buffer, so it is drawn before this function returns.
static void text_fit(FontTag font, f32 size, f32 x, f32 baseline, f32 width, Vec4F32 color, String8 text) {
  char buffer[256];
  text_at(font, size, x, baseline, color, sidebar_text_ellipsize(font, size, text, width, buffer));
}

static void text_right(FontTag font, f32 size, f32 right, f32 baseline, Vec4F32 color, String8 text) {
  text_at(font, size, right - app_measure(font, size, text), baseline, color, text);
}

static void icon_centered(AppState *app, u32 codepoint, f32 size, RectF32 r, Vec4F32 color) {
  // Four bytes hold the longest UTF-8 sequence. There is no terminator, so the length n has to
  // travel with the bytes.
  u8 utf8[4];
  u32 n = utf8_encode_one(utf8, codepoint);
  String8 t = str8(utf8, n);
  f32 w = app_measure(app->icon_font_tag, size, t);
  draw_text(app->icon_font_tag, size, 0, 4, FcRaster_Symmetric, Vec2F32{(r.x0 + r.x1 - w) / 2, app_baseline(app->icon_font_tag, size, r.y0, r.y1)},
            color, t);
}

// Writes the colour on every path, the default included, so callers may pass an unset variable.
// They apply the fade themselves.
static u32 alert_kind_icon(u32 kind, const Theme *t, Vec4F32 *color) {
  switch (kind) {
    case AlertKind_Waiting: *color = t->ansi[3]; return 0xE4E0;
    case AlertKind_Finished: *color = t->ansi[2]; return 0xE182;
    case AlertKind_Bell: *color = t->ansi[3]; return 0xE0CE;
    case AlertKind_Update: *color = t->ansi[2]; return 0xE2CE;
    default: *color = t->ansi[6]; return 0xE18A;
  }
}

static String8 alert_kind_phrase(u32 kind) {
  return kind == AlertKind_Finished ? str8_lit("Task completed") : kind == AlertKind_Waiting ? str8_lit("Waiting for input") : str8_lit("Notification");
}

// Points into the alert when it has a body. The fallback phrase means that there is text to wrap
// even for an alert without one.
static String8 alert_body(const Alert *a) {
  return a->body_length ? str8((u8 *)a->body, a->body_length) : alert_kind_phrase(a->kind);
}

// With no title the agent's name takes its place; callers then compare the two with same_letters
// so the name is not shown twice.
static String8 alert_title(const Alert *a) {
  return a->title_length ? str8((u8 *)a->title, a->title_length) : agent_kind_display_name(a->agent);
}

static b32 same_letters(String8 a, String8 b) { return str8_matches(a, b, StringMatchFlag_CaseInsensitive); }

static void draw_toast(AppState *app, RectF32 area, f32 s) {
  SidebarState *sb = &app->sidebar;
  if (!toast_is_showing(sb)) return;
  const Theme *t = &app->theme;
  f32 o = clamp_of(0.f, sb->toast_opacity.position, 1.f);
  const Alert *a = &sb->toast_alert;
  // The body wraps (a notice says where its files went); the card grows for its lines.
  RectF32 base = toast_rect(area, s);
  // The text column starts 44 units in, right of the icon, and ends 16 before the card's edge: a
  // card 300 wide at scale 1 leaves 240 for text.
  f32 x = base.x0 + 44 * s, w = base.x1 - 16 * s - x;
  String8 body = alert_body(a);
  String8 lines[ALERT_BODY_LINES_MAX];
  char cut[256];
  u32 n = sidebar_text_wrap(app->ui_font_tag, 11 * s, body, w, lines, ALERT_BODY_LINES_MAX, cut);
  // Stored before toast_card_rect is asked for the card, which reads the sidebar's state. At least
  // 1 is kept, because the count is unsigned and subtracting 1 from 0 on the next line would wrap
  // to a huge height.
  sb->toast_body_lines = max_of(n, 1u);
  // The base card has room for one line, so three lines add two line heights.
  f32 extra = (sb->toast_body_lines - 1) * ALERT_BODY_LINE * s;
  RectF32 c = toast_card_rect(sb, area, s);
  // The shadow reaches 4 units past the card on the sides and is shifted down by 6. It has to be
  // drawn before the card that covers its middle.
  draw_rect(Vec4F32{c.x0 - 4 * s, c.y0 - 4 * s + 6 * s, c.x1 + 4 * s, c.y1 + 4 * s + 6 * s}, Vec4F32{0, 0, 0, o * 0.3f}, 12 * s, 0, 14 * s);
  // Tested against the grown card, so the added lines react to the pointer as well.
  b32 hover = rect_holds(c, app->pointer.position);
  Vec4F32 card = hover ? sidebar_panel_tint(t, 1, o) : sidebar_alpha(sidebar_panel_color(t), o);
  draw_rect(v4(c), card, 12 * s, 0, 0);
  draw_push_clip(v4(c));
  Vec4F32 kc;
  u32 icon = alert_kind_icon(a->kind, t, &kc);
  icon_centered(app, icon, 14 * s, rect_make(c.x0 + 12 * s, c.y0 + 12 * s, c.x0 + 36 * s, c.y0 + 36 * s), sidebar_alpha(kc, o));
  String8 title = alert_title(a);
  text_fit(app->ui_font_semibold_tag, 12 * s, x, c.y0 + 26 * s, w, sidebar_alpha(t->fg, o), title);
  for (u32 k = 0; k < n; k += 1) text_at(app->ui_font_tag, 11 * s, x, c.y0 + (47 + k * ALERT_BODY_LINE) * s, sidebar_alpha(t->fg, o), lines[k]);
  // Under the pointer the last line says what a click will do; otherwise it names the agent, and
  // is left out when the title already says the same.
  String8 third = hover ? (a->kind == AlertKind_Update ? str8_lit("Open update") : str8_lit("Focus terminal")) : agent_kind_display_name(a->agent);
  if (hover || !same_letters(title, third)) {
    text_fit(app->ui_font_tag, 10 * s, x, c.y0 + 68 * s + extra, w, sidebar_text_color(t, o), third);
  }
  draw_pop_clip();
  // Marks the frame as containing motion, so the fade can go on in later frames.
  if (toast_is_fading(sb)) app->painted_animation = 1;
}

static void draw_list_thumb(RectF32 list, f32 content, f32 position, Vec4F32 color, f32 s) {
  // m is the furthest scroll position. When the content fits, there is no thumb, which also keeps
  // the division by m below from meeting zero.
  f32 h = list.y1 - list.y0, m = max_of(0.f, content - h);
  if (m <= 0) return;
  // The thumb's share of the list equals the visible share of the content, but is at least 24
  // units. A list 200 high with 800 of content gives 50; at position 300 of 600 its top is 150 / 2
  // = 75 below the list's top, and at 600 it ends exactly at the bottom.
  f32 th = max_of(24 * s, h * h / content);
  f32 top = list.y0 + (h - th) * position / m;
  draw_rect(Vec4F32{list.x1 + 10 * s - 4 * s, top, list.x1 + 10 * s - 2 * s, top + th}, color, 2 * s, 0, 0);
}

// The keep-visible request, the clamp and the spring's position; returns the list's top.
static f32 list_scroll(SidebarState *sb, u32 *keep, f32 sel_top, f32 sel_bottom, f32 content, RectF32 list, u32 count) {
  f32 h = list.y1 - list.y0, m = max_of(0.f, content - h);
  // The request to show the selection is used once and then cleared, so the wheel can move away
  // from it afterwards. In a list 200 high scrolled to 0, a row from 280 to 332 moves the target
  // to 132, just enough to show its bottom.
  if (*keep && count) {
    if (sb->scroll_target > sel_top) sb->scroll_target = sel_top;
    else if (sel_bottom > sb->scroll_target + h) sb->scroll_target = sel_bottom - h;
  }
  *keep = 0;
  // Target and spring position are both clamped, so a list that has become shorter is not drawn
  // past its end while the spring settles.
  sb->scroll_target = clamp_of(0.f, sb->scroll_target, m);
  sb->scroll.target = sb->scroll_target;
  sb->scroll.position = clamp_of(0.f, sb->scroll.position, m);
  return list.y0 - sb->scroll.position;
}

// The header button under the pointer replaces the tab's own hint with its label, so the footer
// doubles as a tooltip.
static void draw_footer(AppState *app, RectF32 r, f32 s, SidebarHeaderLayout *h, String8 hint, f32 alpha) {
  Vec2F32 p = app->pointer.position;
  SidebarState *sb = &app->sidebar;
  if (rect_holds(h->close, p)) hint = str8_lit("Close sidebar");
  else if (rect_holds(h->tabs[0], p)) hint = str8_lit("Alerts");
  else if (rect_holds(h->tabs[1], p)) hint = str8_lit("Changes");
  else if (rect_holds(h->tabs[2], p)) hint = str8_lit("Files");
  else if (rect_holds(h->action, p)) {
    // The action button changes with the tab; 0 is Alerts and 1 is Changes, in the order of the
    // header's tabs.
    hint = sb->tab == 0 ? str8_lit("Clear all alerts") : sb->tab == 1 ? str8_lit("Refresh changes") : str8_lit("Refresh files");
  }
  f32 base = app_baseline(app->ui_font_tag, 10 * s, r.y1 - 38 * s, r.y1 - 4 * s);
  text_fit(app->ui_font_tag, 10 * s, r.x0 + 20 * s, base, r.x1 - r.x0 - 40 * s, sidebar_text_color(&app->theme, alpha), hint);
}

// A failure of the status read names its cause (git missing, or git's exit code
// and first error line): its head before ": ", and the rest.
struct ChangesCause {
  // Set only when no read is running, the last one failed and it left an error text.
  b32 shown;
  String8 head, rest;
};

static ChangesCause changes_cause(SidebarState *sb) {
  GitStatus *st = &sb->status;
  ChangesCause c = {};
  String8 cause = str8_cstring(st->error);
  // Without a ": " the whole text is the head and the rest stays empty. "git exit 128: not a
  // repository" splits at 12 into "git exit 128" and, after skipping two characters, "not a
  // repository". Both parts point into the status's error text, so they hold only until that
  // changes.
  c.head = cause;
  u64 colon = str8_find(cause, 0, str8_lit(": "), 0);
  if (colon < cause.size) c.head = str8_prefix(cause, colon), c.rest = str8_skip(cause, colon + 2);
  c.shown = !sb->status_job && st->failed && cause.size;
  return c;
}

// The repository's name and branch, and the summary line: the count of changed
// files with the lines deleted and added, or the cause's head in place of a
// count that would claim a clean tree.
static void draw_changes_header(AppState *app, RectF32 r, f32 s, f32 a, ChangesCause cause) {
  SidebarState *sb = &app->sidebar;
  const Theme *t = &app->theme;
  Vec4F32 T = sidebar_text_color(t, a), fg = sidebar_alpha(t->fg, a);
  GitStatus *st = &sb->status;
  String8 name = agent_path_leaf(str8_cstring(st->top_level));
  if (!name.size) name = str8_lit("Repository");
  f32 w = r.x1 - r.x0;
  text_fit(app->ui_font_semibold_tag, 18 * s, r.x0 + 20 * s, r.y0 + 96 * s, w - 40 * s, fg, name);
  icon_centered(app, 0xE278, 11 * s, rect_make(r.x0 + 18 * s, r.y0 + 104 * s, r.x0 + 34 * s, r.y0 + 126 * s), T);
  String8 branch = st->branch_length ? str8((u8 *)st->branch, st->branch_length) : str8_lit("Working tree");
  text_fit(app->ui_font_tag, 11 * s, r.x0 + 40 * s, r.y0 + 120 * s, w - 64 * s, T, branch);
  if (cause.shown) {
    // A folder outside any repository is no failure: its line is plain text.
    Vec4F32 color = st->not_repository ? T : sidebar_alpha(t->ansi[1], a);
    text_fit(app->ui_font_tag, 11 * s, r.x0 + 20 * s, r.y0 + 147 * s, w - 40 * s, color, cause.head);
    return;
  }
  char line[96];
  // While a read is running the count gives way to this text; the totals on the right still show
  // the status held so far.
  if (sb->status_job) snprintf(line, sizeof(line), "Updating changes...");
  else snprintf(line, sizeof(line), "%u changed file%s", (u32)st->changed_files, st->changed_files == 1 ? "" : "s");
  text_at(app->ui_font_tag, 11 * s, r.x0 + 20 * s, r.y0 + 147 * s, T, str8_cstring(line));
  char del[32], add[32];
  // Both totals are drawn even at zero, as -0 and +0, whereas a file's row leaves a zero out.
  snprintf(del, sizeof(del), "%c%d", '-', st->lines_deleted);
  snprintf(add, sizeof(add), "%c%d", '+', st->lines_added);
  // The additions end 12 units left of the deletions, so the width of the deletions has to be
  // known first.
  f32 del_w = app_measure(app->ui_font_tag, 11 * s, str8_cstring(del));
  text_right(app->ui_font_tag, 11 * s, r.x1 - 20 * s, r.y0 + 147 * s, sidebar_alpha(t->ansi[1], a), str8_cstring(del));
  text_right(app->ui_font_tag, 11 * s, r.x1 - 20 * s - del_w - 12 * s, r.y0 + 147 * s, sidebar_alpha(t->ansi[2], a), str8_cstring(add));
}

// The list without rows: what the state is (no repository, reading, failed,
// clean), or a failure's whole cause on up to two lines broken at a blank.
static void draw_changes_empty(AppState *app, RectF32 r, RectF32 list, f32 s, f32 a, ChangesCause cause) {
  SidebarState *sb = &app->sidebar;
  const Theme *t = &app->theme;
  Vec4F32 T = sidebar_text_color(t, a), fg = sidebar_alpha(t->fg, a);
  GitStatus *st = &sb->status;
  f32 w = r.x1 - r.x0;
  // The first matching state wins: a running read hides an earlier failure, and a failure comes
  // before a clean tree. The texts set here remain when none applies.
  const char *title = "No repository selected", *sub = "Open Changes from a repository terminal.";
  if (sb->status_job) title = "Reading repository...", sub = "";
  else if (st->failed) title = "Unable to read repository", sub = "Open a Git repository, then refresh.";
  else if (st->found) title = "Working tree is clean", sub = "Your changes will appear here.";
  // The text sits 90 units below the list's top, or at its middle when the list is shorter than
  // 180.
  f32 by = min_of(list.y0 + 90 * s, (list.y0 + list.y1) / 2);
  String8 ts = str8_cstring(title), ss = str8_cstring(sub), ss2 = str8_empty();
  // Declared outside the block below because ss or ss2 may point into it until the last text_at.
  char sub_fit[256];
  if (cause.shown) {
    ts = cause.head;
    ss = cause.rest;
    f32 room = w - 40 * s;
    if (app_measure(app->ui_font_tag, 10 * s, ss) > room) {
      u64 cut = 0;
      // Finds the last blank before which the text still fits. Starting at 1 keeps the first line
      // from being empty.
      for (u64 i = 1; i < ss.size; i += 1) {
        if (ss.str[i] == ' ' && app_measure(app->ui_font_tag, 10 * s, str8_prefix(ss, i)) <= room) cut = i;
      }
      if (cut) {
        // The blank at the break is skipped, and whatever does not fit on the second line ends in
        // an ellipsis.
        ss2 = sidebar_text_ellipsize(app->ui_font_tag, 10 * s, str8_skip(ss, cut + 1), room, sub_fit);
        ss = str8_prefix(ss, cut);
      } else {
        // No blank lies within the room, as with one long path, so the cause stays on one
        // shortened line.
        ss = sidebar_text_ellipsize(app->ui_font_tag, 10 * s, ss, room, sub_fit);
      }
    }
  }
  text_at(app->ui_font_tag, 12 * s, (r.x0 + r.x1 - app_measure(app->ui_font_tag, 12 * s, ts)) / 2, by, fg, ts);
  text_at(app->ui_font_tag, 10 * s, (r.x0 + r.x1 - app_measure(app->ui_font_tag, 10 * s, ss)) / 2, by + 24 * s, T, ss);
  // Usually empty, in which case text_at draws nothing.
  text_at(app->ui_font_tag, 10 * s, (r.x0 + r.x1 - app_measure(app->ui_font_tag, 10 * s, ss2)) / 2, by + 40 * s, T, ss2);
}

// The word and colour of a changed file's status letter.
static const char *change_status_word(u8 status, const Theme *t, f32 a, Vec4F32 *color) {
  // Copied, renamed, conflicting, binary and modified files leave the colour as it was, so the
  // caller has to set one beforehand.
  switch (status) {
    case '?': *color = sidebar_alpha(t->ansi[2], a); return "Untracked";
    case 'A': *color = sidebar_alpha(t->ansi[2], a); return "Added";
    case 'C': return "Copied";
    case 'D': *color = sidebar_alpha(t->ansi[1], a); return "Deleted";
    case 'R': return "Renamed";
    case 'U': return "Conflict";
    case 'B': return "Binary";
  }
  return "Modified";
}

// One changed file's row between t0 and t1: its name, folder, status word and
// the lines it deleted and added.
static void draw_change_row(AppState *app, RectF32 r, RectF32 list, f32 s, f32 a, GitStatusRow *row, b32 selected, f32 t0) {
  const Theme *t = &app->theme;
  Vec4F32 T = sidebar_text_color(t, a), fg = sidebar_alpha(t->fg, a);
  f32 t1 = t0 + 52 * s;
  RectF32 rr = rect_make(r.x0 + 10 * s, t0, r.x1 - 10 * s, t1);
  // Rows at the list's edge reach outside it, so the pointer must be inside both the row and the
  // list.
  b32 hover = rect_holds(rr, app->pointer.position) && rect_holds(list, app->pointer.position);
  // The tint needs at least 12 units of the row in view; a row with 10 left at the edge gets none.
  if ((selected || hover) && min_of(t1, list.y1) - max_of(t0, list.y0) >= 12 * s) draw_rect(v4(rr), sidebar_panel_tint(t, selected, a), 8 * s, 0, 0);
  icon_centered(app, 0xE230, 14 * s, rect_make(r.x0 + 20 * s, t0, r.x0 + 34 * s, t1), T);
  Vec4F32 wc = T;
  String8 word = str8_cstring(change_status_word((u8)row->status, t, a, &wc));
  f32 word_w = app_measure(app->ui_font_tag, 10 * s, word);
  text_right(app->ui_font_tag, 10 * s, r.x1 - 20 * s, t0 + 23 * s, wc, word);
  String8 path = str8((u8 *)row->path, row->path_length);
  String8 leaf = agent_path_leaf(path);
  // The leaf must be a slice of path for this subtraction to hold. In "src/app/main.c" it starts
  // at 8, so the folder is the first 7 characters, "src/app"; a file at the root has 0 and shows
  // "/".
  u64 sep = leaf.size ? (u64)(leaf.str - path.str) : 0;
  f32 x = r.x0 + 46 * s, room = (r.x1 - 10 * s) - x;
  // The name shares its line with the status word, so that word's width is taken off first; a very
  // narrow sidebar gives 0 rather than a negative width.
  text_fit(app->ui_font_semibold_tag, 12 * s, x, t0 + 23 * s, max_of(0.f, room - word_w - 26 * s), fg, leaf);
  String8 dir = sep > 1 ? str8_prefix(path, sep - 1) : str8_lit("/");
  text_fit(app->ui_font_tag, 10 * s, x, t0 + 42 * s, room - 100 * s, T, dir);
  f32 right = r.x1 - 20 * s;
  char num[32];
  if (row->deleted) {
    snprintf(num, sizeof(num), "-%d", row->deleted);
    text_right(app->ui_font_tag, 10 * s, right, t0 + 42 * s, sidebar_alpha(t->ansi[1], a), str8_cstring(num));
    // Moves the edge left for the added count. Without deletions the added count takes the right
    // edge itself.
    right -= app_measure(app->ui_font_tag, 10 * s, str8_cstring(num)) + 8 * s;
  }
  if (row->added) {
    snprintf(num, sizeof(num), "+%d", row->added);
    text_right(app->ui_font_tag, 10 * s, right, t0 + 42 * s, sidebar_alpha(t->ansi[2], a), str8_cstring(num));
  }
}

// The Changes tab: the repository's header, then its changed files or what the
// empty list means.
static void draw_changes(AppState *app, RectF32 r, f32 s, f32 a) {
  SidebarState *sb = &app->sidebar;
  const Theme *t = &app->theme;
  GitStatus *st = &sb->status;
  u32 n = st->row_count;
  // A refresh may shorten the list: selection 5 in a list of 3 becomes 2. The empty case is
  // separate because n - 1 would wrap.
  sb->changes_selection = n ? min_of(sb->changes_selection, n - 1) : 0;
  ChangesCause cause = changes_cause(sb);
  draw_changes_header(app, r, s, a, cause);
  RectF32 list = sidebar_list_rect(r, s, SidebarTab_Changes);
  // Height and scale are recorded before the early return, so they are current for an empty list
  // too.
  sb->changes_list_height = list.y1 - list.y0;
  sb->list_scale = s;
  if (!n) {
    draw_changes_empty(app, r, list, s, a, cause);
    return;
  }
  // Rows are 52 high with a gap of 4. Ten rows make 560 at scale 1, and row 3 runs from 168 to
  // 220.
  f32 content = n * 56 * s;
  f32 y = list_scroll(sb, &sb->changes_keep_visible, sb->changes_selection * 56 * s, sb->changes_selection * 56 * s + 52 * s, content, list, n);
  draw_push_clip(v4(list));
  for (u32 k = 0; k < n; k += 1) {
    f32 t0 = y + k * 56 * s, t1 = t0 + 52 * s;
    // Rows wholly outside the list are skipped; those partly inside are cut by the clip.
    if (t1 < list.y0 || t0 > list.y1) continue;
    draw_change_row(app, r, list, s, a, &st->rows[k], k == sb->changes_selection, t0);
  }
  draw_pop_clip();
  draw_list_thumb(list, content, sb->scroll.position, sidebar_alpha(t->fg_dim, a * 0.4f), s);
}

// Each listed alert's body wrapped at the open sidebar's width, so rows keep
// their heights while it slides; a body is measured once per width.
static void alerts_wrap_refresh(AppState *app, f32 width, f32 s) {
  SidebarState *sb = &app->sidebar;
  AlertStore *store = &app->alerts;
  // Line counts hold for one width only, so a new width drops them and the loop below measures
  // afresh.
  if (sb->alert_wrap_width != width) sb->alert_wrap_count = 0;
  // Built apart from the old table, since alerts change slots and a count is looked up by id while
  // the new order is written. Alerts that have left the store drop out this way. The store's count
  // must not exceed ALERT_STORE_MAX.
  SidebarAlertWrap next[ALERT_STORE_MAX];
  for (u32 k = 0; k < store->count; k += 1) {
    const Alert *al = &store->alerts[k];
    // 0 means not found; measured counts are raised to at least 1, so a stored count is never
    // mistaken for a missing one.
    u32 lines = 0;
    for (u32 j = 0; j < sb->alert_wrap_count && !lines; j += 1) {
      if (sb->alert_wraps[j].alert_id == al->id) lines = sb->alert_wraps[j].lines;
    }
    if (!lines) {
      String8 wrapped[ALERT_BODY_LINES_MAX];
      char cut[256];
      lines = max_of(1u, sidebar_text_wrap(app->ui_font_tag, 11 * s, alert_body(al), width, wrapped, ALERT_BODY_LINES_MAX, cut));
    }
    next[k] = SidebarAlertWrap{al->id, lines};
  }
  memcpy(sb->alert_wraps, next, sizeof(next[0]) * store->count);
  sb->alert_wrap_count = store->count;
  sb->alert_wrap_width = width;
}

// open_width is the width of the fully open sidebar, used for wrapping, while r is where the
// sidebar is now and sets the positions.
static void draw_alerts(AppState *app, RectF32 r, f32 s, f32 a, f32 open_width) {
  SidebarState *sb = &app->sidebar;
  AlertStore *store = &app->alerts;
  const Theme *t = &app->theme;
  Vec4F32 T = sidebar_text_color(t, a), fg = sidebar_alpha(t->fg, a);
  u32 c = store->count;
  text_at(app->ui_font_semibold_tag, 18 * s, r.x0 + 20 * s, r.y0 + 96 * s, fg, str8_lit("Activity"));
  char line[96];
  if (c) snprintf(line, sizeof(line), "%u alert%s \xC2\xB7 %u unread", c, c == 1 ? "" : "s", store->unread);
  else snprintf(line, sizeof(line), "No new alerts");
  text_at(app->ui_font_tag, 11 * s, r.x0 + 20 * s, r.y0 + 120 * s, T, str8_cstring(line));
  sb->alerts_selection = c ? min_of(sb->alerts_selection, c - 1) : 0;
  RectF32 list = sidebar_list_rect(r, s, SidebarTab_Alerts);
  sb->alerts_list_height = list.y1 - list.y0;
  sb->list_scale = s;
  if (!c) {
    f32 m = min_of(list.y0 + 90 * s, (list.y0 + list.y1) / 2);
    icon_centered(app, 0xE0D0, 20 * s, rect_make(r.x0, m - 32 * s, r.x1, m - 8 * s), T);
    String8 a1 = str8_lit("All caught up"), a2 = str8_lit("New alerts will appear here.");
    text_at(app->ui_font_semibold_tag, 12 * s, (r.x0 + r.x1 - app_measure(app->ui_font_semibold_tag, 12 * s, a1)) / 2, m + 16 * s, fg, a1);
    text_at(app->ui_font_tag, 10 * s, (r.x0 + r.x1 - app_measure(app->ui_font_tag, 10 * s, a2)) / 2, m + 40 * s, T, a2);
    return;
  }
  // Has to come before the row heights are asked for, as they depend on the stored line counts.
  // The 68 is the 46 left of the text, the 10 beside the row and 12 inside it: 384 at scale 1
  // leaves 316.
  alerts_wrap_refresh(app, max_of(0.f, open_width - 68 * s), s);
  // Rows differ in height, so a first pass adds them up and notes where the selected one lies.
  // Heights of 100 and 114 with gaps of 4 put the second at 104 to 218 and make the content 222.
  f32 content = 0, sel_top = 0, sel_bottom = 0;
  for (u32 k = 0; k < c; k += 1) {
    f32 h = sidebar_alert_row_height(sb, &store->alerts[k], s);
    if (k == sb->alerts_selection) sel_top = content, sel_bottom = content + h;
    content += h + 4 * s;
  }
  f32 y = list_scroll(sb, &sb->alerts_keep_visible, sel_top, sel_bottom, content, list, c);
  draw_push_clip(v4(list));
  for (u32 k = 0; k < c; k += 1) {
    Alert *al = &store->alerts[k];
    f32 h = sidebar_alert_row_height(sb, al, s);
    f32 extra = (sidebar_alert_body_lines(sb, al->id) - 1) * ALERT_BODY_LINE * s;
    f32 t0 = y, t1 = y + h;
    // Moved on before the visibility test, so a skipped row still takes up its space.
    y += h + 4 * s;
    if (t1 < list.y0 || t0 > list.y1) continue;
    f32 R = r.x1 - 10 * s, X = r.x0 + 46 * s, W = max_of(0.f, R - X - 12 * s);
    RectF32 rr = rect_make(r.x0 + 10 * s, t0, R, t1);
    b32 hover = rect_holds(rr, app->pointer.position) && rect_holds(list, app->pointer.position);
    b32 selected = k == sb->alerts_selection;
    if ((selected || hover) && min_of(t1, list.y1) - max_of(t0, list.y0) >= 12 * s) draw_rect(v4(rr), sidebar_panel_tint(t, selected, a), 8 * s, 0, 0);
    Vec4F32 kc;
    u32 icon = alert_kind_icon(al->kind, t, &kc);
    icon_centered(app, icon, 14 * s, rect_make(r.x0 + 18 * s, t0 + 8 * s, r.x0 + 36 * s, t0 + 28 * s), sidebar_alpha(kc, a));
    String8 title = alert_title(al);
    // Semibold marks an unread alert and also the selected one.
    text_fit(!al->read || selected ? app->ui_font_semibold_tag : app->ui_font_tag, 12 * s, X, t0 + 23 * s, W - 66 * s, fg, title);
    char age[32];
    // Ends 36 units before the row's edge, leaving the corner to the dismiss button whether or not
    // it is showing.
    text_right(app->ui_font_tag, 10 * s, R - 36 * s, t0 + 23 * s, T, sidebar_age_text(sb->now_us, al->time_us, age));
    if (selected || hover) {
      RectF32 d = rect_make(R - 28 * s, t0 + 4 * s, R - 4 * s, t0 + 28 * s);
      b32 on = hover && rect_holds(d, app->pointer.position);
      if (on) draw_rect(v4(d), sidebar_alpha(t->bg_light, a * 0.8f), 6 * s, 0, 0);
      icon_centered(app, 0xE4F6, 10 * s, d, on ? fg : T);
    }
    String8 lines[ALERT_BODY_LINES_MAX];
    char cut[256];
    // Uses the same width and limit as alerts_wrap_refresh, so the lines drawn match the height
    // reserved for them.
    u32 n = sidebar_text_wrap(app->ui_font_tag, 11 * s, alert_body(al), max_of(0.f, open_width - 68 * s), lines, ALERT_BODY_LINES_MAX, cut);
    for (u32 i = 0; i < n; i += 1) text_at(app->ui_font_tag, 11 * s, X, t0 + (46 + i * ALERT_BODY_LINE) * s, fg, lines[i]);
    String8 agent = agent_kind_display_name(al->agent);
    String8 branch = str8((u8 *)al->changes.branch, al->changes.branch_length);
    // When the title is already the agent's name, this line shows just the branch; the middle dot
    // appears only with a branch after a name.
    b32 same = same_letters(title, agent);
    char ctx[160];
    // The strings carry lengths and need not end in a zero byte, hence "%.*s". A longer line is
    // cut to fit ctx.
    snprintf(ctx, sizeof(ctx), "%.*s%s%.*s", same ? 0 : (int)agent.size, (char *)agent.str, (!same && branch.size) ? " \xC2\xB7 " : "",
             (int)branch.size, (char *)branch.str);
    text_fit(app->ui_font_tag, 10 * s, X, t0 + 67 * s + extra, W, T, str8_cstring(ctx));
    // sidebar_alert_row_height decides whether there is a line of changes: a row taller than 90
    // units without its extra body lines has room for it.
    if (h - extra > 90 * s) {
      f32 ty = t0 + extra + 90 * s;
      char buffer[32];
      String8 files = sidebar_alert_files_text(&al->changes, buffer);
      text_at(app->ui_font_tag, 10 * s, X, ty, T, files);
      // The figures follow the file text after a gap of 12, or start at the left when there is
      // none.
      f32 x = files.size ? X + app_measure(app->ui_font_tag, 10 * s, files) + 12 * s : X;
      char num[32];
      if (al->changes.lines_added) {
        snprintf(num, sizeof(num), "%c%d", '+', al->changes.lines_added);
        text_fit(app->ui_font_tag, 10 * s, x, ty, R - 12 * s - x, sidebar_alpha(t->ansi[2], a), str8_cstring(num));
        x += app_measure(app->ui_font_tag, 10 * s, str8_cstring(num)) + 10 * s;
      }
      if (al->changes.lines_deleted) {
        snprintf(num, sizeof(num), "%c%d", '-', al->changes.lines_deleted);
        text_fit(app->ui_font_tag, 10 * s, x, ty, R - 12 * s - x, sidebar_alpha(t->ansi[1], a), str8_cstring(num));
      }
    }
  }
  draw_pop_clip();
  draw_list_thumb(list, content, sb->scroll.position, sidebar_alpha(t->fg_dim, a * 0.4f), s);
}

static void draw_sidebar(AppState *app, RectF32 area, f32 s) {
  SidebarState *sb = &app->sidebar;
  // The sidebar is skipped once its closing spring is this close to zero.
  if (sb->visibility.position <= 0.01f) return;
  const Theme *t = &app->theme;
  f32 alpha = clamp_of(0.f, sb->visibility.position, 1.f);
  // The contents fade on a tab change but keep at least 65 percent of the panel's own opacity: a
  // fade of 0.2 on a half-open panel gives 0.65 * 0.5 = 0.325.
  f32 a = clamp_of(0.65f, sb->content_fade.value, 1.f) * alpha;
  RectF32 r = sidebar_rect(sb, area, s);
  draw_push_clip(v4(r));
  Vec4F32 P0 = sidebar_panel_color(t);
  draw_rect(v4(r), sidebar_alpha(P0, alpha), 0, 0, 0);
  draw_rect(Vec4F32{r.x0, r.y0, r.x0 + 1, r.y1}, sidebar_alpha(t->border_inactive, alpha * 0.45f), 0, 0, 0);
  SidebarHeaderLayout h = sidebar_header_layout(r, s);
  draw_rect(v4(h.strip), sidebar_alpha(sidebar_mix(P0, t->fg, 0.028f), alpha), 10 * s, 0, 0);
  // The indicator's value counts tabs: 0 is the first, 2 the last, and 1.5 lies halfway between
  // the second and third. The distance between the first two tabs serves for both steps.
  f32 shift = (h.tabs[1].x0 - h.tabs[0].x0) * clamp_of(0.f, sb->tab_indicator.value, 2.f);
  draw_rect(Vec4F32{h.tabs[0].x0 + shift, h.tabs[0].y0, h.tabs[0].x1 + shift, h.tabs[0].y1},
            sidebar_alpha(sidebar_mix(P0, t->fg, 0.105f), alpha), 7 * s, 0, 0);
  Vec4F32 T = sidebar_text_color(t, alpha);
  // Indexed by tab number, so the order must match the header's tabs and the labels in
  // draw_footer.
  static const u32 tab_icons[3] = {0xE0D0, 0xE27C, 0xE256};
  for (i32 k = 0; k < 3; k += 1) {
    b32 current = k == sb->tab;
    if (!current && rect_holds(h.tabs[k], app->pointer.position)) {
      draw_rect(v4(h.tabs[k]), sidebar_alpha(sidebar_mix(P0, t->fg, 0.055f), alpha * 0.6f), 7 * s, 0, 0);
    }
    icon_centered(app, tab_icons[k], 15 * s, h.tabs[k], current ? sidebar_alpha(t->fg, alpha) : T);
  }
  if (app->alerts.unread) {
    f32 cx = (h.tabs[0].x0 + h.tabs[0].x1) / 2 + 9 * s, cy = h.tabs[0].y0 + 5 * s;
    draw_rect(Vec4F32{cx, cy, cx + 4 * s, cy + 4 * s}, sidebar_alpha(t->ansi[3], alpha), 2 * s, 0, 0);
  }
  b32 trash = sb->tab == SidebarTab_Alerts;
  // With no alerts there is nothing to clear, so that button is dimmed and ignores the pointer.
  // The close button, k == 1 below, stays live.
  b32 live = !trash || app->alerts.count;
  RectF32 buttons[2] = {h.action, h.close};
  u32 icons[2] = {trash ? 0xE4A6u : 0xE038u, 0xE4F6u};
  for (u32 k = 0; k < 2; k += 1) {
    b32 is_live = k == 1 || live;
    b32 on = is_live && rect_holds(buttons[k], app->pointer.position);
    if (on) draw_rect(v4(buttons[k]), sidebar_alpha(sidebar_mix(P0, t->fg, 0.075f), alpha), 8 * s, 0, 0);
    Vec4F32 ic = on ? sidebar_alpha(t->fg, alpha) : is_live ? T : sidebar_text_color(t, alpha * 0.35f);
    icon_centered(app, icons[k], 12 * s, buttons[k], ic);
  }
  String8 hint = str8_empty();
  if (sb->tab == SidebarTab_Changes) {
    draw_changes(app, r, s, a);
    hint = sb->status.truncated ? str8_lit("Showing the first 64 files") : str8_lit("Select a file to compare changes");
  } else if (sb->tab == SidebarTab_Alerts) {
    // Passes the full width, 384 units or the area's width if that is smaller, instead of the
    // width at this moment of the slide.
    draw_alerts(app, r, s, a, min_of(384 * s, area.x1 - area.x0));
    if (app->alerts.count) hint = str8_lit("Select an alert to focus its terminal");
  } else {
    FilesPanelFonts fonts = {app->ui_font_tag, app->ui_font_semibold_tag, app->icon_font_tag};
    hint = files_panel_draw(sb, r, s, app->pointer.position, t, fonts);
  }
  // Drawn after the tab because the tab supplies the hint, and before the clip is popped so the
  // footer stays inside the panel.
  draw_footer(app, r, s, &h, hint, alpha);
  draw_pop_clip();
  if (sidebar_is_animating(sb)) app->painted_animation = 1;
}

void app_agents_draw(AppState *app, Rng2F32 client, f32 scale) {
  RectF32 area = app_sidebar_area(app, client);
  // The toast goes first, so an open sidebar covers it where the two overlap.
  draw_toast(app, area, scale);
  draw_sidebar(app, area, scale);
}
