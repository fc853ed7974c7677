// The window's side of the terminal finder, the telemetry panel and the About
// card: start-up, routing, commands, painting and what they ask of the window.
#include "velto_main/app_views.h"
#include "velto_main/app_draw.h"
#include "velto_main/app_chrome.h"
#include "velto_main/app_pane.h"
#include "agents/git_jobs.h"
#include "app/app_links.h"
#include "app/app_frame_idle.h"
#include "qor_core/win32/window_manager/wm_window.h"
#include <windows.h>

// A shell picture fitted in a box (the chrome's; 0 when nothing was drawn).
#include "session/profile_icon.h"

// The box arrives as a RectF32 and leaves as its four edges: a 16 by 16 box at (10, 20) is passed
// as {10, 20, 26, 36}, not as a position with a size.
static void app_finder_profile_icon(u64 texture, s32 width, s32 height, RectF32 r, f32 alpha) {
  profile_icon_draw(texture, (u32)width, (u32)height, Vec4F32{r.x0, r.y0, r.x1, r.y1}, alpha);
}

// A folder's branch for the finder: never on a network drive, whose answer
// could keep the window waiting.
static String8 app_finder_branch(String8 folder, char buffer[FINDER_BRANCH_CAPACITY]) {
  // GetDriveTypeW wants a drive's root with its closing backslash, so "Z:\src" is tested as "Z:\".
  // A mapped network drive returns here, before git is asked anything.
  if (folder.size >= 2 && folder.str[1] == ':') {
    wchar_t root[4] = {(wchar_t)folder.str[0], L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_REMOTE) return str8_empty();
  }
  // This array ends with the call, so the name is copied and the returned string points into the
  // caller's buffer, valid as long as that buffer is.
  char branch[64];
  String8 b = git_branch_for_folder(folder, branch);
  // One byte is kept for the closing zero, which the returned size leaves out; a longer name is
  // cut at that byte count.
  u64 n = b.size < FINDER_BRANCH_CAPACITY - 1 ? b.size : FINDER_BRANCH_CAPACITY - 1;
  memcpy(buffer, b.str, n);
  buffer[n] = 0;
  return str8((const u8 *)buffer, n);
}

// Runs from app_main_create_state, before the configuration, fonts, window and sessions exist, so
// nothing added here may use them.
void app_views_startup(AppState *app) {
  finder_init(&app->finder);
  app->finder.hooks.branch_for_folder = app_finder_branch;
  app->finder.hooks.draw_thumbnail = pane_draw_thumbnail_readable;
  app->finder.hooks.draw_profile_icon = app_finder_profile_icon;
  // The panel starts hidden: its first shown sample takes the CPU baseline.
  hud_begin(&app->hud, app_now_us(), 0);
  app->hud_shown = 0;
  about_init(&app->about);
}

static RectF32 app_rect_of(Rng2F32 r) { return rect_make(r.p0.x, r.p0.y, r.p1.x, r.p1.y); }

//- About

b32 app_about_event(AppState *app, WindowEvent *e, f32 scale) {
  if (!about_visible(&app->about)) return 0;
  u32 action = 0;
  // An event the card takes without choosing a link or the check leaves action at 0; it is still
  // consumed below.
  if (!about_handle_event(&app->about, e, scale, &action)) return 0;
  if (action == AboutAction_Website) app_open_link(str8_lit(VELTO_WEBSITE_URL));
  else if (action == AboutAction_SourcePage) app_open_link(str8_lit(VELTO_SOURCE_URL));
  else if (action == AboutAction_CheckUpdates) {
    // A refused check is only logged; what the card says comes from app_about_paint, which reads
    // the update state anew.
    if (!update_check_now(&app->update)) log_printf("[update] a check is already running or no endpoint is set\n");
  }
  return 1;
}

void app_about_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  if (about_visible(&app->about)) {
    UpdateState *u = &app->update;
    char line[256];
    String8 text = update_status_text(u, line, sizeof(line));
    // The outcome counts only once a check has posted it.
    b32 failed = u->posted && u->outcome == UpdateOutcome_Failed;
    if (!u->endpoint_ok && app->about.update_asked) {
      text = str8_lit("This build names no update server to check.");
      failed = 1;
    }
    // Painting repeats, so the log line hangs on the setter's answer instead of being written at
    // every paint.
    if (about_set_update_line(&app->about, text, failed) && text.size) log_printf("[about] update check: %.*s\n", str8_varg(text));
  }
  // Stands outside the visibility test: about_draw is called, with dt, for a hidden card too.
  about_draw(&app->about, app_rect_of(client), &app->theme, app->ui_font_semibold_tag, app->icon_font_tag, scale, dt,
             app->pointer.position);
}

//- Finder

void app_finder_open(AppState *app) {
  if (!app->sessions) return;
  finder_open(&app->finder, app->sessions, &app->profiles);
}

void app_finder_rename_focused(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (!mgr || !mgr->count) return;
  // The active index may lie past the end: with 3 sessions, an index of 3 becomes 2. The empty
  // list has returned above, so count - 1 cannot wrap.
  if (mgr->active >= mgr->count) mgr->active = mgr->count - 1;
  Session *active = &mgr->sessions[mgr->active];
  Pane *focused = active->workspace ? workspace_focused_pane(active->workspace) : 0;
  if (!focused) return;
  FinderState *f = &app->finder;
  finder_open(f, mgr, &app->profiles);
  // The rows exist only after finder_open. A negative row means the pane is not listed; the finder
  // then stays open without a rename.
  s32 row = finder_row_index(f, active->id, focused->id);
  if (row < 0) return;
  // Selected first, because finder_begin_rename is given no row of its own.
  f->selected = (u32)row;
  finder_begin_rename(f);
  f->rename_only = 1;
}

b32 app_finder_press(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, b32 ctrl, b32 alt, b32 shift) {
  FinderState *f = &app->finder;
  if (!f->open) return 0;
  b32 taken = 1;
  // The left button is consumed wherever it lands; other keys only when finder_key takes them, so
  // the rest can still reach the window's own handling.
  if (e->key == Key_LeftMouseButton) finder_mouse(f, app->sessions, e->position, 1, 0, app_rect_of(client), scale);
  else taken = finder_key(f, app->sessions, e->key, ctrl, alt, shift);
  app_follow_active_session(app);   // a jump, a step or a drop may change it
  return taken;
}

b32 app_finder_release(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale) {
  FinderState *f = &app->finder;
  if (!f->open || e->key != Key_LeftMouseButton) return 0;
  finder_mouse(f, app->sessions, e->position, 0, 1, app_rect_of(client), scale);
  app_follow_active_session(app);   // a jump, a step or a drop may change it
  return 0;   // the release goes on: drags and selections of the panes end as usual
}

b32 app_finder_wheel(AppState *app, WindowEvent *e, b32 shift) {
  FinderState *f = &app->finder;
  if (!f->open) return 0;
  finder_wheel(f, app->sessions, e->position, e->delta, shift);
  return 1;
}

b32 app_finder_text(AppState *app, WindowEvent *e) {
  FinderState *f = &app->finder;
  if (!f->open) return 0;
  finder_char(f, app->sessions, e->character);
  return 1;
}

b32 app_finder_cursor(AppState *app) {
  FinderState *f = &app->finder;
  if (!f->open) return 0;
  // Resizing is tested first, so its arrows win over the hand of a strip drag.
  if (f->resizing || f->resize_hovered) wm_set_cursor(CursorShape_WestEast);
  else if (f->strip_drag) wm_set_cursor(CursorShape_Hand);
  else wm_set_cursor(CursorShape_Arrow);
  return 1;
}

b32 app_finder_covers_workspace(AppState *app) { return finder_visible(&app->finder); }

void app_finder_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  FinderState *f = &app->finder;
  // Either no effect or one too faint to see counts as plain: an opacity of 0.0005 does, 0.5 with
  // an effect chosen does not.
  f->backdrop_plain = !app->config.bg_effect || app->config.bg_effect_opacity <= 0.001f;
  // Animated before it is drawn, so this frame already shows the new positions.
  finder_animate(f, app->sessions, dt);
  finder_draw(f, app->sessions, app_rect_of(client), &app->theme, app->ui_font_tag, app->icon_font_tag, scale, app_cursor_pulse_clock(app),
              app->pointer.position);
}

//- Telemetry panel

void app_hud_paint(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  // Sampled while hidden too, with the shown flag passed along; only the drawing depends on it.
  hud_sample(&app->hud, app->workspace, dt, app->hud_shown);
  if (app->hud_shown) hud_draw(app_rect_of(client), app->ui_font_tag, scale, &app->hud);
}

void app_hud_startup_presented(AppState *app, u64 now_us) {
  // Microseconds to milliseconds: 250000 gives 250.0. The subtraction is unsigned, so now_us must
  // not precede start_us.
  app->hud.startup_ms = (f32)((f64)(now_us - app->start_us) / 1000.0);
}

//- Idle

b32 app_views_shown(AppState *app) { return finder_visible(&app->finder) || about_visible(&app->about); }

b32 app_views_moving(AppState *app) {
  // An animation counts only while its view is visible, so a hidden one cannot report movement.
  return (finder_visible(&app->finder) && finder_is_animating(&app->finder)) ||
         (about_visible(&app->about) && about_is_animating(&app->about));
}

// The finder draws every session's panes live; About its update line.
u64 app_views_view_key(AppState *app, u64 key) {
  // These flags enter the key whether or not a view is visible, so opening or closing one changes
  // it by itself.
  u32 state[3] = {app->hud_shown, app->finder.open, app->about.open};
  key = frame_key_bytes(key, state, sizeof(state));
  if (finder_visible(&app->finder) && app->sessions) {
    // Each result seeds the next call, so a change in any session's panes reaches the final key.
    for (u32 i = 0; i < app->sessions->count; i += 1) key = workspace_panes_key(app->sessions->sessions[i].workspace, key);
  }
  if (about_visible(&app->about)) {
    char line[256];
    String8 text = update_status_text(&app->update, line, sizeof(line));
    // app_about_paint swaps in its own sentence depending on these two, which the status text
    // alone would not reveal; without them the key could stay the same while the card's line
    // changed.
    u32 asked[2] = {(u32)app->about.update_asked, (u32)app->update.endpoint_ok};
    key = frame_key_bytes(frame_key_bytes(key, text.str, text.size), asked, sizeof(asked));
  }
  return key;
}
