// One frame of the window process: background work, the frame time, event
// routing, layout, painting when the display is due, and the idle decision.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_draw.h"
#include "velto_main/app_agents.h"
#include "velto_main/app_files.h"
#include "velto_main/app_chrome.h"
#include "velto_main/app_overlays.h"
#include "velto_main/app_views.h"
#include "velto_main/app_overlay_watch.h"
#include "app/app_frame_time.h"
#include "app/app_frame_idle.h"
#include "app/app_config_workspace.h"
#include "app/app_default_shell.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/ui/ui_spring.h"
#include "qor_core/ui/ui_text_field.h"
#include "session/session_store.h"
#include "session/profile_icon.h"
#include "workspace/workspace_tabs.h"
#include <math.h>
#include <stdio.h>

static_assert((u32)FRAME_WAIT_FOREVER == (u32)R_PACE_WAIT_FOREVER && (u32)FRAME_WAIT_DISPLAY == 0,
              "the frame's waits are the pace wait's");

// Scrollback rows encoded ahead of a save per idle frame (about a millisecond),
// and the pause before the next slice.
enum : u32 { APP_SAVE_PREPARE_ROWS = 2000, APP_SAVE_PREPARE_PAUSE_US = 20000 };

static f32 app_ui_scale(AppState *app) { return app->font.ui_scale > 0 ? app->font.ui_scale : 1.0f; }

static f32 app_title_bar_height(AppState *app) {
  if (wm_window_is_fullscreen(app->window) || !(app->config.show_tabs || app->config.show_window_controls)) return 0;
  return floorf(32.0f * app_ui_scale(app));
}

static RectF32 app_rect(Rng2F32 r) { return rect_make(r.p0.x, r.p0.y, r.p1.x, r.p1.y); }

// Every workspace gets the fonts, the scale and the configuration; a session
// made later starts from the same theme and fonts.
static void app_refresh_workspaces(AppState *app) {
  session_manager_take_style(app->sessions, &app->theme, &app->font, app->font_tag);
  for (u32 i = 0; i < app->sessions->count; i += 1) {
    Session *s = &app->sessions->sessions[i];
    Workspace *ws = s->workspace;
    if (!ws) continue;
    ws->session_id = s->id;
    ws->alerts = &app->alerts;
    ws->font = app->font;
    ws->font_tag = app->font_tag;
    ws->tab_font_tag = app->ui_font_tag;
    ws->frame_ui_scale = app_ui_scale(app);
    config_apply_to_workspace(&app->config, ws);
  }
}

// Time this frame spent in save requests (building a job encodes every pane
// that changed), for the split diagnostics.
static u64 app_frame_save_us;

// A finished background save, and saves asked for by idle frames.
b32 app_request_session_save(void) {
  AppState *app = app_state;
  if (!app || !app->sessions) return 0;
  u64 start = app_now_us();
  b32 started = session_save_request(app->sessions);
  if (!started && app->workspace) app->workspace->save_needed = 1;
  app_frame_save_us += app_now_us() - start;
  return started;
}

// The idle test: something on screen moves by itself.
static b32 app_frame_is_busy(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (session_is_animating(mgr)) return 1;
  if (app->workspace && (workspace_is_animating(app->workspace) || app->workspace->deferred_grid_count)) return 1;
  if (app->bench_mode) return 1;
  if (app_agents_busy(app)) return 1;
  if (app_files_busy(app)) return 1;
  if (findbar_busy(&app->findbar) && !spring_is_settled(&app->findbar.appear, 0.002f)) return 1;
  if (cursor_trail_moving(&app->cursor_trail, app->workspace)) return 1;
  // Discovered profile pictures become textures one per painted frame.
  if (profile_icons_pending(&app->profiles)) return 1;
  if (app->config.bg_effect && app->config.bg_effect_opacity > 0.001f && !app->hidden) return 1;
  return app->painted_animation;
}

// What the frame would draw, as one digest: the workspace's panes and what the
// frame itself adds (window size, fonts, theme, configuration, the link under
// the pointer, the sessions' names and the active one).
static u64 app_view_key(AppState *app, Rng2F32 client, f32 title_h) {
  u64 key = workspace_view_key(app->workspace, 0);
  key = frame_key_bytes(key, &client, sizeof(client));
  key = frame_key_bytes(key, &title_h, sizeof(title_h));
  key = frame_key_bytes(key, &app->theme, sizeof(app->theme));
  key = frame_key_bytes(key, &app->config, sizeof(app->config));
  f32 cell[2] = {app->font.cell_width, app->font.cell_height};
  key = frame_key_bytes(key, cell, sizeof(cell));
  FontTag tags[6] = {app->font_tag, app->font_tag_bold, app->font_tag_italic, app->font_tag_bold_italic, app->ui_font_tag,
                     app->icon_font_tag};
  key = frame_key_bytes(key, tags, sizeof(tags));
  AppPointerState *p = &app->pointer;
  u64 link[7] = {p->link_active, p->link_pane_id, p->link_row, p->link_start_col, p->link_end_col, p->link_length,
                 p->link_active && app_link_strong(app)};
  key = frame_key_bytes(key, link, sizeof(link));
  u64 where[3] = {(u64)(uintptr_t)app->workspace, app->hidden, app_chrome_hover_key(app, client, app_ui_scale(app), title_h)};
  key = frame_key_bytes(key, where, sizeof(where));
  key = sessions_view_key(app->sessions, key);
  // The find bar's query and its count of matches (hover and typing paint as input).
  FindBarState *bar = &app->findbar;
  u32 find[4] = {bar->open, bar->pane_id, bar->total, bar->selected};
  key = frame_key_bytes(frame_key_bytes(key, find, sizeof(find)), bar->query, min_of(bar->query_length, (u32)sizeof(bar->query)));
  key = app_views_view_key(app, key);
  return app_files_view_key(app, app_agents_view_key(app, key));
}

// The paint's own step: the interval since the last paint, snapped to display
// periods. The overlays' open and close follow the wall clock when frames are
// slow (a software renderer under load): past 100 ms they take the whole
// interval, up to a second, and step their springs exactly.
struct PaintClock {
  f32 dt, overlay_dt;
};

static PaintClock app_paint_clock(AppState *app, u64 now, u64 period, f32 frame_dt) {
  PaintClock c = {frame_dt, frame_dt};
  if (app->last_paint_us) {
    c.dt = frame_dt_snap(&app->paint_remainder_us, now - app->last_paint_us, period);
    f32 slow = frame_slow_dt(now - app->last_paint_us);
    c.overlay_dt = slow > 0 ? slow : c.dt;
  }
  app->last_paint_us = now;
  if (app->bench_mode && app->first_frame_presented && app->bench_sample_count < APP_BENCH_SAMPLES) {
    app->bench_samples[app->bench_sample_count++] = c.dt * 1000.0f;
  }
  return c;
}

// The frame's draw lists, bottom to top. What is drawn later lies on top, in the
// order presses are offered (app_route_event): the toast and sidebar take a press
// only after Settings, the popups, the picker and the finder, so they lie under
// them; the diff view takes one after About, so it lies under About.
static void app_paint_layers(AppState *app, PaintClock clock, Rng2F32 client) {
  Vec4F32 clip = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  draw_push_clip(clip);
  Vec4F32 bg = app->theme.bg;
  bg.w = app->config.background_opacity;
  draw_rect(clip, bg, 0, 0, 0);
  app_draw_background_effect(app, clock.dt, client);
  f32 scale = app_ui_scale(app);
  app_cell_painter_refresh(app);
  // The open finder covers the whole window.
  if (!app_finder_covers_workspace(app)) app_draw_workspaces(app, clock.dt, client, scale);
  app_draw_title_bar(app, client, scale, app_title_bar_height(app));
  app_agents_draw(app, client, scale);
  // Settings and Commands, the launcher and context menus, the session picker.
  app->settings.caret_clock = app_cursor_pulse_clock(app);
  u64 overlays_start = app_now_us();
  app_overlays_draw(app, client, scale, clock.overlay_dt);
  app->overlays_draw_us = app_now_us() - overlays_start;
  app_finder_paint(app, client, scale, clock.dt);
  app_hud_paint(app, client, scale, clock.dt);
  app_draw_drag_overlay(app, scale);
  app_preview_paint(app, client, scale, clock.dt);
  app_about_paint(app, client, scale, clock.dt);
  app_draw_session_label(app, client, scale);
  app_files_draw(app, client, scale, clock.dt);
  draw_pop_clip();
}

// Start-up's marks of the first frame, and the window shown once it has one.
static void app_paint_first_presented(AppState *app) {
  if (app->frame_counter == 1) {
    app_startup_mark(app->start_us, "first-frame renderer submit complete");
    if (!app->hidden) {
      wm_window_first_show(app->window);
      app_startup_shown(app->start_us);
    }
  }
  if (app->first_frame_presented) return;
  app->first_frame_presented = 1;
  app_startup_mark(app->start_us, "first restored frame presented");
  app_hud_startup_presented(app, app_now_us());
  if (log_measure_startup()) {
    printf("[startup] === Total startup time to first frame: %.2f ms ===\n", (f64)(app_now_us() - app->start_us) / 1000.0);
    fflush(stdout);
  }
}

// Where a paint's time went, for the split diagnostics and the split benchmark.
struct PaintTimes {
  f32 paint_ms;
  u64 draw_start, submit_start, present_start, finish_start, finish_end;
};

static void app_paint_log_breakdown(AppState *app, const PaintTimes *t) {
  Workspace *ws = app->workspace;
  b32 diagnose = (log_measure_splits() || app->bench_mode) && app->first_frame_presented && ws &&
                 (app->bench_mode || workspace_is_animating(ws) || ws->pane_count >= 2);
  if (!diagnose) return;
  log_printf("[split.frame_breakdown] frame=%llu | dt=%.2f ms | layout=%.2f ms | draw=%.2f ms | submit=%.2f ms | vsync=%.2f ms | "
             "overlays=%.3f ms (panes=%u)\n",
             (unsigned long long)app->frame_counter, t->paint_ms, (f64)app->layout_us / 1000.0,
             (f64)(t->submit_start - t->draw_start) / 1000.0, (f64)(t->present_start - t->submit_start) / 1000.0,
             (f64)(t->finish_end - t->present_start) / 1000.0, (f64)app->overlays_draw_us / 1000.0, ws->pane_count);
  RWindowTimings w = r_window_timings(app->equip);
  RPaceState *pace = r_window_pace(app->equip);
  log_printf("[split.present_detail] frame=%llu | finalize=%.3f ms | present=%.3f ms | clear=%.3f ms | retire=%.3f ms | pace=%.3f ms | "
             "period=%.3f ms | result=0x%08lx | deferred=%llu\n",
             (unsigned long long)app->frame_counter, (f64)w.finalize_us / 1000.0, (f64)w.present_us / 1000.0, (f64)w.clear_us / 1000.0,
             (f64)(t->finish_end - t->finish_start) / 1000.0, pace ? (f64)pace->last_wait_us / 1000.0 : 0.0,
             pace ? (f64)pace->period_us / 1000.0 : 0.0, (unsigned long)(u32)w.present_result,
             pace ? (unsigned long long)pace->deferred_frames : 0ull);
}

// One paint: the draw lists built, run and presented.
static void app_paint(AppState *app, u64 now, u64 period, f32 frame_dt, Rng2F32 client) {
  PaintClock clock = app_paint_clock(app, now, period, frame_dt);
  PaintTimes t = {};
  t.paint_ms = clock.dt * 1000.0f;
  t.draw_start = app_now_us();
  app->painted_blink = 0;
  app->painted_animation = 0;
  app->cursor_trail.particles = app->config.animations && app->config.cursor_particles;
  app->cursor_trail.springs = app->config.animations && app->config.cursor_springs;
  r_frame_start();
  u64 begin_start = app_now_us();
  r_window_frame_start(app->window, app->equip);
  u64 renderer_begin_us = app_now_us() - begin_start;
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame renderer begin complete");
  profile_upload_pending_icon(&app->profiles);

  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  textedit_carets_take();
  app_paint_layers(app, clock, client);
  app->painted_caret = textedit_carets_take() > 0;
  draw_bucket_pop();
  t.submit_start = app_now_us();
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame draw lists built");
  r_window_run_passes(app->window, app->equip, &bucket->passes);
  t.present_start = app_now_us();
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame passes run");
  r_window_present(app->window, app->equip);
  film_capture_frame(app->window);
  app_paint_first_presented(app);
  t.finish_start = app_now_us();
  r_frame_finish();
  t.finish_end = app_now_us();
  app_paint_log_breakdown(app, &t);
  app->frame_painted = 1;
  app->painted_cursor = app->cursor_trail.drawn;
  app->painted_pulse_resting = app->pulse_resting;
  app->renderer_begin_us = renderer_begin_us;
}

// What one frame works with: its clock, the window's client rectangle and the
// events it routed, decided by the early steps and read by the later ones.
struct FrameContext {
  u64 entry_us, now, raw_us, period_us;
  f32 dt;
  Rng2F32 client;
  f32 scale, title_h;
  u32 event_count;
  b32 focused, focus_changed;
  b32 animating;
  FrameIdleInput idle;
};

// A frame that follows a paced one late was held up (the split diagnostics
// measure how long a split or a pane start holds the UI thread this way).
static void app_frame_enter(AppState *app, FrameContext *f) {
  app->frame_counter += 1;
  app->in_frame = 1;
  app->idle_wait_ms = 0;
  app->frame_painted = 0;
  app->renderer_begin_us = 0;
  app_frame_save_us = 0;
  f->entry_us = app_now_us();
  if (log_measure_splits() && app->last_wait_paced && f->entry_us - app->last_entry_us > 100000) {
    log_printf("[split.gap] frame=%llu | gap=%.3f ms\n", (unsigned long long)app->frame_counter,
               (f64)(f->entry_us - app->last_entry_us) / 1000.0);
  }
  app->last_entry_us = f->entry_us;
  app->last_wait_paced = 0;
}

// Work that goes on whether the window is shown or hidden in the tray.
static void app_frame_background(AppState *app) {
  // What start-up held back for the first frame runs once it was shown.
  app_startup_frame_step(app);
  // A failed save is asked for again; the sessions' retry clock says when.
  if (session_save_job_poll(app->sessions) < 0 && app->workspace) app->workspace->save_needed = 1;
  uipipe_drain_requests();
  guicmd_lookups_pump(str8_empty());
  remote_events_drain(&app->remote);
  app_remote_reconnect_tick(app);
}

// Frame time, snapped to display periods and clamped while the workspace animates.
static void app_frame_clock(AppState *app, FrameContext *f) {
  f->now = app_now_us();
  f->raw_us = f->now - app->last_frame_us;
  f->period_us = r_pace_frame_interval(app->equip);
  f32 dt = frame_dt_snap(&app->frame_remainder_us, f->raw_us, f->period_us);
  if (app->workspace && workspace_is_animating(app->workspace)) dt = frame_dt_clamp(dt, f->period_us);
  f->dt = film_frame_dt(dt, 1);   // a fixed step while the frame recorder runs
  app->last_frame_us = f->now;
}

// Shell profiles found by the discovery thread.
static void app_frame_take_profiles(AppState *app) {
  if (!app->discovery_started || app->frame_counter <= 1 || !profile_discovery_poll(&app->discovery, &app->profiles)) return;
  app->discovery_started = 0;
  // Kept in the configuration; written with its next save.
  app_default_shell_resolve(&app->config, &app->profiles, &app->default_shell);
  app_lists_rebuild_shells();
  app_startup_mark(app->start_us, "shell profiles ready (async)");
}

// The active session's workspace becomes the frame's. When its only pane has
// ended, the session (or, with no other session, the program) ends; returns 0
// when the program ends.
static b32 app_frame_follow_active_session(AppState *app) {
  Session *active = session_active(app->sessions);
  if (active && active->workspace) {
    Workspace *ws = active->workspace;
    // A pane kept with its exit line waits for the user instead.
    if (ws->pane_count <= 1 && ws->pane_count && ws->panes[0].start_state == PaneStart_Exited && !ws->panes[0].exit_shown) {
      log_printf("[Velto] the last pane's process ended: %s\n", app->sessions->count <= 1 ? "the window closes" : "its session closes");
      if (app->sessions->count <= 1) {
        app_quit_request(app, QuitSource_LastPane);
        app_quit_settle(app);
        if (!app->running) return 0;
        // Cancelled: the pane stays with its exit line (Esc closes it and asks again).
        if (!ws->panes[0].exit_shown) workspace_pane_show_exit(ws, &ws->panes[0], ws->panes[0].exit_code);
      } else {
        session_close(app->sessions, app->sessions->active);
        active = session_active(app->sessions);
      }
    }
  }
  app->workspace = active ? active->workspace : 0;
  if (app->workspace) app->workspace->style = app->theme;
  return 1;
}

// Springs of the session manager: the slide between sessions and the label.
static void app_frame_step_sessions(AppState *app, FrameContext *f) {
  SessionManager *mgr = app->sessions;
  session_slide_step(mgr, f->dt);
  // The label is shown for a time on the wall clock; when frames are slow (a
  // software renderer under load) its spring steps the whole interval exactly,
  // as the overlays' do, or it would stay faint until its time is up.
  session_label_step(mgr, f->now, f->dt, frame_slow_dt(f->raw_us));
  app->anim_clock += frame_clock_step(f->dt, f->raw_us);
}

// Fonts, the workspaces' shared settings and the custom frame's title bar.
static void app_frame_chrome(AppState *app, FrameContext *f) {
  font_cell_metrics(&app->font, app->font_tag, wm_window_dpi(app->window), app->config.line_spacing);
  app_refresh_workspaces(app);
  f->scale = app_ui_scale(app);
  f->title_h = app_title_bar_height(app);
  f->client = wm_window_client_rect(app->window);
  wm_window_clear_title_bar_client_areas(app->window);
  app->title_buttons = frame_titlebar_buttons(f->client, f->scale, f->title_h);
  if (f->title_h <= 0) return;
  wm_window_set_title_bar_height(app->window, f->title_h);
  wm_window_set_border_thickness(app->window, 4 * f->scale);
  app_chrome_hit_regions(app, f->client, f->scale, f->title_h);
}

// Routes the window's events; focus reporting (mode 1004) wants both edges: the
// loss arrives as an event, the gain is seen here.
static void app_frame_route_events(AppState *app, FrameContext *f, Arena *scratch) {
  fc_frame_start();
  draw_frame_start(app->ui_font_tag);
  WindowEventList events = wm_poll_events(scratch);
  for (WindowEvent *e = events.first; e && app->running; e = e->next) app_route_event(e, f->client, f->scale);
  f->event_count = events.count;
  f->focused = wm_window_is_focused(app->window);
  if (f->focused && !app->had_focus) app_focus_report(1);
  f->focus_changed = f->focused != (b32)app->had_focus;
  app->had_focus = f->focused;
}

// Layout of the visible workspace (and of the previous one during a slide); the
// events may have resized the window or hidden the title bar. A minimised
// window is laid out as it was last shown: no terminal is told it shrank.
static void app_frame_layout(AppState *app, FrameContext *f) {
  f->client = wm_window_client_rect(app->window);
  f->title_h = app_title_bar_height(app);
  Rng2F32 fallback = {};
  if (app->sessions) {
    RectF32 r = app->sessions->layout_rect;
    fallback = rng2f32_make(vec2_make(r.x0, r.y0), vec2_make(r.x1, r.y1));
  }
  b32 was_held = app->viewport.held;
  b32 minimised = wm_window_is_minimized(app->window);
  FrameViewportStep viewport = frame_viewport_step(&app->viewport, f->client, minimised, fallback);
  if (viewport.held && !was_held) {
    log_printf("[window] %s (client %.0fx%.0f): the terminals keep their size\n", minimised ? "minimised" : "too small to lay out",
               (f64)(f->client.p1.x - f->client.p0.x), (f64)(f->client.p1.y - f->client.p0.y));
  }
  // The picture of the minimised window is not the one to show again: coming
  // back paints at once, whatever changed meanwhile.
  if (viewport.came_back) {
    app->repaint_requested = 1;
    log_printf("[window] shown again (client %.0fx%.0f)\n", (f64)(f->client.p1.x - f->client.p0.x),
               (f64)(f->client.p1.y - f->client.p0.y));
  }
  if (app->workspace) {
    Workspace *ws = app->workspace;
    ws->top_inset = f->title_h;
    ws->show_tab_bar = app->config.show_tabs;
    u64 layout_start = app_now_us();
    workspace_pump(ws);
    workspace_layout_frame(ws, app_rect(viewport.layout), f->dt);
    app_layout_slide_previous(app, viewport.layout, f->dt, f->title_h);
    app->layout_us = app_now_us() - layout_start;
  }
  if (app->frame_counter == 1) {
    app_startup_mark(app->start_us, "first visible workspace synchronized");
    if (trace_is_enabled()) trace_write_csv(trace_path());
  }
}

// Auto-save when due (not before the restored screens held back for the first
// frame are back: building a save would decode them first). Returns whether a
// slice of long restored scrollback was encoded for the next save.
static b32 app_frame_autosave(AppState *app, FrameContext *f) {
  b32 save_needed = app->workspace && app->workspace->save_needed;
  if (app->startup_released && frame_save_due(&app->save_clock, f->now, save_needed, f->animating) &&
      session_save_retry_due(&app->sessions->save_retry, f->now)) {
    frame_save_started(&app->save_clock, f->now);
    if (app_request_session_save() && app->workspace) app->workspace->save_needed = 0;
    // Settings and key bindings that could not be written are tried again with the sessions.
    if (app->config_stored.failed) config_save_if_changed(&app->config, &app->config_stored);
    if (keybind_save_state.failed) keybind_save();
  }
  // Long restored scrollbacks are encoded a slice per idle frame.
  return !f->animating && session_store_prepare(app->sessions, APP_SAVE_PREPARE_ROWS) > 0;
}

// What the idle decision reads: what changed, what is drawn that changes by
// itself, and the times of the next timed changes.
static void app_frame_idle_input(AppState *app, FrameContext *f, u64 view_key, b32 save_prepared) {
  FrameIdleInput *idle = &f->idle;
  u64 now = f->now;
  idle->now_us = now;
  idle->first_frame = app->frame_counter == 1;
  idle->event_count = f->event_count;
  idle->repaint_requested = app->repaint_requested;
  idle->focus_changed = f->focus_changed;
  idle->focused = f->focused;
  // A running recorder draws and presents every frame, idle or not.
  idle->animating = f->animating || film_is_active();
  idle->view_changed = view_key != app->painted_view_key;
  idle->blink_drawn = app->painted_blink;
  idle->pulse_drawn = app->painted_cursor;
  idle->clock_painted = app->painted_clock;
  idle->clock = app->anim_clock;
  idle->paint_cost_us = app->last_paint_cost_us;
  const SessionSaveRetry *retry = &app->sessions->save_retry;
  idle->wake_at_us[0] = frame_save_wake_us(&app->save_clock, now, retry->failures ? retry->next_us : 0);
  if (save_prepared) idle->wake_at_us[0] = min_of(idle->wake_at_us[0], now + APP_SAVE_PREPARE_PAUSE_US);
  idle->wake_at_us[1] = session_label_wake_us(app->sessions, now);
  idle->wake_at_us[3] = app_update_tick(app, now);
  // For a while after input or output the pane monitor's next reading is a timed
  // change too: a pane's folder, program and rest follow within seconds (a reading
  // newer than the output takes up to two probes and a process-table refresh).
  if (f->event_count || idle->view_changed) app->last_activity_us = now;
  // The pulse rests after a quiet while and wakes with input or output (or the
  // focus); the change either way is painted once.
  app->pulse_resting = frame_pulse_resting(f->focused, idle->animating, now, app->last_activity_us);
  if (app->painted_cursor && app->pulse_resting != app->painted_pulse_resting) idle->repaint_requested = 1;
  if (app->pulse_resting) idle->pulse_drawn = 0;
  if (app->workspace && now - app->last_activity_us < APP_SETTLE_US) {
    idle->wake_at_us[2] = workspace_monitor_due_us(app->workspace);
  }
  // A toast shown whole is still; its time running out is a timed change.
  SidebarState *sb = &app->sidebar;
  if (sb->toast_present && sb->toast_expiry_us > now) idle->wake_at_us[4] = sb->toast_expiry_us;
  idle->painted_us = app->last_paint_us;
  FrameOverlayIdle overlays = {};
  overlays.shown = app_overlays_visible(app) || findbar_busy(&app->findbar);
  overlays.views_shown = app_views_shown(app);
  overlays.moving = app_overlays_animating(app) || app_views_moving(app);
  overlays.caret_drawn = app->painted_caret;
  overlays.caret_resting = app->pulse_resting;
  overlays.caret_painted_resting = app->painted_pulse_resting;
  overlays.hud_shown = app->hud_shown;
  frame_idle_add_overlays(idle, &overlays);
}

// Paints when the decision asks and the display is due; otherwise the repaint
// waits for the next frame. Returns whether it painted.
static b32 app_frame_paint(AppState *app, FrameContext *f, FrameIdleDecision decision, u64 view_key) {
  if (!decision.paint) return 0;
  if (!r_pace_should_render(app->equip) && app->frame_counter != 1 && !film_is_active()) {
    app->repaint_requested = 1;
    return 0;
  }
  u64 paint_start_us = app_now_us();
  app_paint(app, f->now, f->period_us, f->dt, f->client);
  app->last_paint_cost_us = app_now_us() - paint_start_us;
  app->repaint_requested = 0;
  app->painted_view_key = view_key;
  app->painted_clock = app->anim_clock;
  return 1;
}

// The split diagnostics' account of the frame, and how long to sleep after it.
static void app_frame_leave(AppState *app, FrameContext *f, FrameIdleDecision decision, u64 interactive_us) {
  if (log_measure_splits()) {
    log_printf("[split.tick_detail] frame=%llu | interactive=%.3f ms | renderer_begin=%.3f ms | save=%.3f ms | work=%.3f ms | painted=%d\n",
               (unsigned long long)app->frame_counter, (f64)interactive_us / 1000.0, (f64)app->renderer_begin_us / 1000.0,
               (f64)app_frame_save_us / 1000.0, (f64)(app_now_us() - f->entry_us) / 1000.0, (int)app->frame_painted);
  }
  app->window_focused = f->focused;
  app->idle_wait_ms = app->repaint_requested ? FRAME_WAIT_DISPLAY : decision.wait_ms;
  app->last_wait_paced = app->idle_wait_ms == FRAME_WAIT_DISPLAY;
  if (!f->idle.animating && f->event_count == 0) app_tray_idle_frame(app, f->focused);
  app->in_frame = 0;
}

// The program ends on this frame.
static u32 app_frame_stop(AppState *app, ArenaScope scope) {
  arena_scope_end(scope);
  app->in_frame = 0;
  return 0;
}

u32 app_frame(void) {
  AppState *app = app_state;
  if (!app || !app->running) return 0;
  if (!app->initialised) return 1;
  if (app->in_frame) return app->running;
  FrameContext f = {};
  app_frame_enter(app, &f);
  app_frame_background(app);
  if (app->hidden) {
    // Not laid out while hidden in the tray; coming back paints at once, as from minimised.
    app->viewport.held = 1;
    return app_frame_hidden(app);
  }
  app_remote_pages(app);

  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  app_frame_clock(app, &f);
  app_frame_take_profiles(app);
  session_tick_background(app->sessions, f.dt);
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame terminal sync complete");
  if (!app_frame_follow_active_session(app)) return app_frame_stop(app, scope);
  app_frame_step_sessions(app, &f);
  app_frame_chrome(app, &f);
  app_frame_route_events(app, &f, scratch);
  app_frame_layout(app, &f);
  app_agents_frame(app, f.dt, f.now);
  u64 interactive_us = app_now_us() - f.entry_us;

  // Paint only what is new; then sleep until input, output or the next timed change.
  f.animating = app_frame_is_busy(app);
  b32 save_prepared = app_frame_autosave(app, &f);
  u64 view_key = app_view_key(app, f.client, f.title_h);
  app_frame_idle_input(app, &f, view_key, save_prepared);
  FrameIdleDecision decision = frame_idle_decide(&f.idle);
  app_overlay_watch(app, app_frame_paint(app, &f, decision, view_key));
  app_quit_settle(app);   // a question shows over what this frame drew
  if (!app_bench_step(app)) return app_frame_stop(app, scope);
  arena_scope_end(scope);
  app_frame_leave(app, &f, decision, interactive_us);
  return app->running;
}
