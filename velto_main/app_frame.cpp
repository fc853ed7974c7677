// One frame of the window process: background work, the frame time, event
// routing, layout, painting when the display is due, and the idle decision.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "velto_main/app_draw.h"
#include "velto_main/app_agents.h"
#include "agents/diff_view.h"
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

// Every workspace gets the fonts, the scale and the configuration.
static void app_refresh_workspaces(AppState *app) {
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

// A finished background save, and saves asked for by idle frames.
b32 app_request_session_save(void) {
  AppState *app = app_state;
  if (!app || !app->sessions) return 0;
  b32 started = session_save_request(app->sessions);
  if (!started && app->workspace) app->workspace->save_needed = 1;
  return started;
}

// The split benchmark: four splits and four closes on painted frames, then a
// report of the paint intervals. Returns 0 when the report ended the program.
static b32 app_bench_step(AppState *app) {
  if (!app->bench_mode || !app->first_frame_presented || app->last_paint_us == app->bench_last_paint_us) return 1;
  app->bench_last_paint_us = app->last_paint_us;
  app->bench_step += 1;
  Workspace *ws = app->workspace;
  struct BenchAction { u32 step; const char *line; u32 kind; };
  static const BenchAction actions[] = {
    {2, "[bench.step 1/8] Rapid Split 1: Vertical (Ctrl+Shift+D)...\n", 1},
    {4, "[bench.step 2/8] Rapid Split 2: Horizontal (Ctrl+Shift+E)...\n", 2},
    {6, "[bench.step 3/8] Rapid Split 3: Vertical (Ctrl+Shift+D)...\n", 1},
    {8, "[bench.step 4/8] Rapid Split 4: Horizontal (Ctrl+Shift+E)...\n", 2},
    {30, "[bench.step 5/8] Rapid Close 1 (Ctrl+W)...\n", 0},
    {32, "[bench.step 6/8] Rapid Close 2 (Ctrl+W)...\n", 0},
    {34, "[bench.step 7/8] Rapid Close 3 (Ctrl+W)...\n", 0},
    {36, "[bench.step 8/8] Rapid Close 4 (Ctrl+W)...\n", 0},
  };
  for (const BenchAction &a : actions) {
    if (a.step != app->bench_step || !ws) continue;
    log_printf("%s", a.line);
    if (a.kind) workspace_split_with_shell(ws, &app->profiles, &app->default_shell, a.kind);
    else workspace_close_focused_pane(ws);
  }
  if (app->bench_step < 60) return 1;
  u32 n = app->bench_sample_count, over_17 = 0, over_21 = 0;
  f32 lo = 999, hi = 0, sum = 0;
  for (u32 i = 0; i < n; i += 1) {
    f32 v = app->bench_samples[i];
    lo = min_of(lo, v);
    hi = max_of(hi, v);
    sum += v;
    over_17 += v > 17.5f;
    over_21 += v > 21.0f;
  }
  char report[1024];
  const char *rule = "============================================================";
  snprintf(report, sizeof(report),
           "\n%s\n           VELTO SPLIT PERFORMANCE BENCHMARK REPORT         \n%s\n"
           "Total Animation Frames: %u\nFrame Time:             Min: %.2f ms | Avg: %.2f ms | Max: %.2f ms\n"
           "Frame Intervals >17.5ms: %u (%.1f%% of frames)\nFrame Intervals >21ms: %u (%.1f%% of frames)\n"
           "Final Live Panes:       %u (Panels: %u)\n%s\n\n",
           rule, rule, n, lo, n ? sum / (f32)n : 0.0f, hi, over_17, n ? over_17 * 100.0f / (f32)n : 0.0f, over_21,
           n ? over_21 * 100.0f / (f32)n : 0.0f, ws ? ws->pane_count : 0, ws ? ws->panel_count : 0, rule);
  fputs(report, stdout);
  fflush(stdout);
  log_printf("%s", report);
  app->running = 0;
  return 0;
}

// The session label stands still while it waits for its end time; only its
// moving counts as animation, and its end is a timed wake.
static b32 app_label_moving(SessionManager *mgr) {
  Spring *l = &mgr->label;
  return fabsf(l->position - l->target) > 0.005f || fabsf(l->velocity) > 0.005f;
}

static u64 app_label_end_us(SessionManager *mgr, u64 now) {
  b32 waiting = mgr->label.target > 0.005f && !mgr->sliding && now < mgr->slide_end_us;
  return waiting ? mgr->slide_end_us : 0;
}

// The animated cursor moves: its corners have not reached their places, or
// sparks of the pane that owns it are still flying.
static b32 app_cursor_moving(AppState *app) {
  CursorTrail *trail = &app->cursor_trail;
  if (!trail->pane_id || !app->workspace) return 0;
  if (trail->springs && frame_springs_moving(trail->corners)) return 1;
  return trail->particles && cursor_sparks_alive(workspace_find_pane(app->workspace, trail->pane_id));
}

// The idle test: something on screen moves by itself.
static b32 app_frame_is_busy(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (mgr->sliding || app_label_moving(mgr)) return 1;
  if (app->workspace && (workspace_is_animating(app->workspace) || app->workspace->deferred_grid_count)) return 1;
  if (app->bench_mode) return 1;
  if (app_agents_busy(app)) return 1;
  if (app_views_busy(app)) return 1;
  if (app_files_busy(app)) return 1;
  if (findbar_busy(&app->findbar)) return 1;
  if (app_cursor_moving(app)) return 1;
  // Discovered profile pictures become textures one per painted frame.
  if (profile_icons_pending(&app->profiles)) return 1;
  if (app->config.bg_effect && app->config.bg_effect_opacity > 0.001f && !app->hidden) return 1;
  if (app_overlays_animating(app)) return 1;
  return app->painted_animation;
}

// What the frame would draw, as one digest: the workspace's panes and what the
// frame itself adds (window size, fonts, theme, configuration, the link under
// the pointer, the active session).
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
  u64 where[5] = {(u64)(uintptr_t)app->workspace, app->sessions->active, app->sessions->count, app->hidden,
                  app_chrome_hover_key(app, client, app_ui_scale(app), title_h)};
  key = frame_key_bytes(key, where, sizeof(where));
  key = app_views_view_key(app, key);
  return app_files_view_key(app, app_agents_view_key(app, key));
}

static void app_paint(AppState *app, u64 now, u64 period, f32 frame_dt, Rng2F32 client) {
  f32 paint_dt = frame_dt;
  // The overlays' open and close follow the wall clock when frames are slow (a
  // software renderer under load): past 100 ms they take the whole interval, up to a
  // second, and step their springs exactly.
  f32 overlay_dt = paint_dt;
  if (app->last_paint_us) {
    paint_dt = frame_dt_snap(&app->paint_remainder_us, now - app->last_paint_us, period);
    u64 raw_us = now - app->last_paint_us;
    overlay_dt = raw_us >= 100000 ? (f32)min_of(raw_us, (u64)1000000) / 1000000.0f : paint_dt;
  }
  app->last_paint_us = now;
  f32 paint_ms = paint_dt * 1000.0f;
  if (app->bench_mode && app->first_frame_presented && app->bench_sample_count < APP_BENCH_SAMPLES) {
    app->bench_samples[app->bench_sample_count++] = paint_ms;
  }
  u64 draw_start = app_now_us();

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
  Vec4F32 clip = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  draw_push_clip(clip);

  Vec4F32 bg = app->theme.bg;
  bg.w = app->config.background_opacity;
  draw_rect(clip, bg, 0, 0, 0);
  app_draw_background_effect(app, paint_dt, client);
  f32 scale = app_ui_scale(app);
  app_cell_painter_refresh(app);
  // The open finder covers the whole window.
  if (!app_finder_covers_workspace(app)) app_draw_workspaces(app, paint_dt, client, scale);
  app_draw_title_bar(app, client, scale, app_title_bar_height(app));
  // What is drawn later lies on top, in the order presses are offered
  // (app_route_event): the toast and sidebar take a press only after Settings,
  // the popups, the picker and the finder, so they lie under them; the diff
  // view takes one after About, so it lies under About.
  app_agents_draw(app, client, scale);
  // Settings and Commands, the launcher and context menus, the session picker.
  app->settings.caret_clock = app->anim_clock;
  u64 overlays_start = app_now_us();
  app_overlays_draw(app, client, scale, overlay_dt);
  app->overlays_draw_us = app_now_us() - overlays_start;
  app_finder_paint(app, client, scale, paint_dt);
  app_hud_paint(app, client, scale, paint_dt);
  app_draw_drag_overlay(app, scale);
  app_preview_paint(app, client, scale, paint_dt);
  app_about_paint(app, client, scale, paint_dt);
  app_draw_session_label(app, client, scale);
  app_files_draw(app, client, scale, paint_dt);

  draw_pop_clip();
  draw_bucket_pop();
  u64 submit_start = app_now_us();
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame draw lists built");
  r_window_run_passes(app->window, app->equip, &bucket->passes);
  u64 present_start = app_now_us();
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame passes run");
  r_window_present(app->window, app->equip);
  film_capture_frame(app->window);

  if (app->frame_counter == 1) {
    app_startup_mark(app->start_us, "first-frame renderer submit complete");
    if (!app->hidden) {
      wm_window_first_show(app->window);
      app_startup_shown(app->start_us);
    }
  }
  if (!app->first_frame_presented) {
    app->first_frame_presented = 1;
    app_startup_mark(app->start_us, "first restored frame presented");
    app_hud_startup_presented(app, app_now_us());
    if (log_measure_startup()) {
      printf("[startup] === Total startup time to first frame: %.2f ms ===\n", (f64)(app_now_us() - app->start_us) / 1000.0);
      fflush(stdout);
    }
  }
  u64 finish_start = app_now_us();
  r_frame_finish();
  u64 finish_end = app_now_us();
  Workspace *ws = app->workspace;
  b32 diagnose = (log_measure_splits() || app->bench_mode) && app->first_frame_presented && ws &&
                 (app->bench_mode || workspace_is_animating(ws) || ws->pane_count >= 2);
  if (diagnose) {
    log_printf("[split.frame_breakdown] frame=%llu | dt=%.2f ms | layout=%.2f ms | draw=%.2f ms | submit=%.2f ms | vsync=%.2f ms | "
               "overlays=%.3f ms (panes=%u)\n",
               (unsigned long long)app->frame_counter, paint_ms, (f64)app->layout_us / 1000.0, (f64)(submit_start - draw_start) / 1000.0,
               (f64)(present_start - submit_start) / 1000.0, (f64)(finish_end - present_start) / 1000.0,
               (f64)app->overlays_draw_us / 1000.0, ws->pane_count);
    RWindowTimings t = r_window_timings(app->equip);
    RPaceState *pace = r_window_pace(app->equip);
    log_printf("[split.present_detail] frame=%llu | finalize=%.3f ms | present=%.3f ms | clear=%.3f ms | retire=%.3f ms | pace=%.3f ms | "
               "period=%.3f ms | result=0x%08lx | deferred=%llu\n",
               (unsigned long long)app->frame_counter, (f64)t.finalize_us / 1000.0, (f64)t.present_us / 1000.0, (f64)t.clear_us / 1000.0,
               (f64)(finish_end - finish_start) / 1000.0, pace ? (f64)pace->last_wait_us / 1000.0 : 0.0,
               pace ? (f64)pace->period_us / 1000.0 : 0.0, (unsigned long)(u32)t.present_result,
               pace ? (unsigned long long)pace->deferred_frames : 0ull);
  }
  app->frame_painted = 1;
  app->painted_cursor = app->cursor_trail.drawn;
  app->painted_pulse_resting = app->pulse_resting;
  app->renderer_begin_us = renderer_begin_us;
}

u32 app_frame(void) {
  AppState *app = app_state;
  if (!app || !app->running) return 0;
  if (!app->initialised) return 1;
  if (app->in_frame) {
    app->frame_wanted = 1;
    return app->running;
  }
  app->frame_counter += 1;
  app->in_frame = 1;
  app->idle_wait_ms = 0;
  app->frame_painted = 0;
  app->renderer_begin_us = 0;
  u64 entry_us = app_now_us();
  // A frame that follows a paced one late was held up (the split diagnostics
  // measure how long a split or a pane start holds the UI thread this way).
  if (log_measure_splits() && app->last_wait_paced && entry_us - app->last_entry_us > 100000) {
    log_printf("[split.gap] frame=%llu | gap=%.3f ms\n", (unsigned long long)app->frame_counter,
               (f64)(entry_us - app->last_entry_us) / 1000.0);
  }
  app->last_entry_us = entry_us;
  app->last_wait_paced = 0;

  // What start-up held back for the first frame runs once it was shown.
  app_startup_frame_step(app);

  // A failed save is asked for again; the sessions' retry clock says when.
  if (session_save_job_poll(app->sessions) < 0 && app->workspace) app->workspace->save_needed = 1;
  uipipe_drain_requests();
  remote_events_drain(&app->remote);
  app_remote_reconnect_tick(app);
  if (app->hidden) return app_frame_hidden(app);
  app_remote_pages(app);

  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  u64 now = app_now_us();

  // Frame time, snapped to display periods and clamped while the workspace animates.
  u64 raw = now - app->last_frame_us;
  u64 period = r_pace_frame_interval(app->equip);
  f32 dt = frame_dt_snap(&app->frame_remainder_us, raw, period);
  if (app->workspace && workspace_is_animating(app->workspace)) dt = frame_dt_clamp(dt, period);
  dt = film_frame_dt(dt, 1);   // a fixed step while the frame recorder runs
  app->last_frame_us = now;

  // Shell profiles found by the discovery thread.
  if (app->discovery_started && app->frame_counter > 1 && profile_discovery_poll(&app->discovery, &app->profiles)) {
    app->discovery_started = 0;
    // Kept in the configuration; written with its next save.
    app_default_shell_resolve(&app->config, &app->profiles, &app->default_shell);
    app_lists_rebuild_shells();
    app_startup_mark(app->start_us, "shell profiles ready (async)");
  }

  session_tick_background(app->sessions, dt);
  if (app->frame_counter == 1) app_startup_mark(app->start_us, "first-frame terminal sync complete");

  // The active session; when its only pane has ended, the session (or the program) ends.
  Session *active = session_active(app->sessions);
  if (active && active->workspace) {
    Workspace *ws = active->workspace;
    // A pane kept with its exit line waits for the user instead.
    if (ws->pane_count <= 1 && ws->pane_count && ws->panes[0].start_state == PaneStart_Exited && !ws->panes[0].exit_shown) {
      log_printf("[Velto] the last pane's process ended: %s\n", app->sessions->count <= 1 ? "the window closes" : "its session closes");
      if (app->sessions->count <= 1) {
        app->running = 0;
        arena_scope_end(scope);
        app->in_frame = 0;
        return 0;
      }
      session_close(app->sessions, app->sessions->active);
      active = session_active(app->sessions);
    }
  }
  app->workspace = active ? active->workspace : 0;
  if (app->workspace) {
    app->workspace->style = app->theme;
  }

  // Springs of the session manager.
  SessionManager *mgr = app->sessions;
  session_slide_step(mgr, dt);
  if (mgr->label.position > 0.005f || mgr->label.target > 0.005f) {
    if (now >= mgr->slide_end_us && !mgr->sliding) mgr->label.target = 0;
    spring_step(&mgr->label, dt);
  }
  app->anim_clock += frame_clock_step(dt, raw);

  // Fonts and the custom frame.
  font_cell_metrics(&app->font, app->font_tag, wm_window_dpi(app->window), app->config.line_spacing);
  app_refresh_workspaces(app);
  f32 scale = app_ui_scale(app);
  f32 title_h = app_title_bar_height(app);
  Rng2F32 client = wm_window_client_rect(app->window);
  wm_window_clear_title_bar_client_areas(app->window);
  app->title_buttons = frame_titlebar_buttons(client, scale, title_h);
  if (title_h > 0) {
    wm_window_set_title_bar_height(app->window, title_h);
    wm_window_set_border_thickness(app->window, 4 * scale);
    // The window buttons, every tab-strip control and the band next to the left
    // edge stay client area; the rest of the title bar drags the window.
    app_chrome_hit_regions(app, client, scale, title_h);
    wm_window_push_title_bar_client_area(app->window, Rng2F32{{client.p0.x + 80 * scale, client.p0.y},
                                                             {client.p0.x + 260 * scale, client.p0.y + title_h}});
    // Clicks on the sidebar and the toast are theirs, not a drag of the window.
    SidebarState *sb = &app->sidebar;
    RectF32 area = app_rect(client);
    if (sb->open || sb->slide.position > 0.01f) {
      RectF32 r = sidebar_rect(sb, area, scale);
      wm_window_push_title_bar_client_area(app->window, Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}});
    }
    if (toast_is_showing(sb)) {
      RectF32 r = toast_rect(area, scale);
      wm_window_push_title_bar_client_area(app->window, Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}});
    }
    PreviewState *pv = &app->preview;
    if (pv->kind == FileKind_GitDiff && (pv->open || pv->opacity.position > 0.01f)) {
      diff_view_layout(pv, area, scale, app_sidebar_rect_open(app, client, scale));
      wm_window_push_title_bar_client_area(app->window, pv->diff.panel);
    }
    // The finder and the About card cover the title bar: clicks there are theirs.
    if (app_views_busy(app)) wm_window_push_title_bar_client_area(app->window, client);
  }

  // Events.
  fc_frame_start();
  draw_frame_start(app->ui_font_tag);
  WindowEventList events = wm_poll_events(scratch);
  for (WindowEvent *e = events.first; e && app->running; e = e->next) app_route_event(e, client, scale);
  // Focus reporting (mode 1004) wants both edges: the loss arrives as an event,
  // the gain is seen here.
  b32 focused = wm_window_is_focused(app->window);
  if (focused && !app->had_focus) app_focus_report(1);
  b32 focus_changed = focused != (b32)app->had_focus;
  app->had_focus = focused;

  // Layout and the per-frame pump of the visible workspace.
  client = wm_window_client_rect(app->window);
  title_h = app_title_bar_height(app);
  if (app->workspace) {
    Workspace *ws = app->workspace;
    ws->top_inset = title_h;
    ws->show_tab_bar = app->config.show_tabs;
    u64 layout_start = app_now_us();
    workspace_pump(ws);
    workspace_layout_frame(ws, app_rect(client), dt);
    app_layout_slide_previous(app, client, dt, title_h);
    app->layout_us = app_now_us() - layout_start;
  }
  if (app->frame_counter == 1) {
    app_startup_mark(app->start_us, "first visible workspace synchronized");
    if (trace_is_enabled()) trace_write_csv(trace_path());
  }

  app_agents_frame(app, dt, now);

  u64 interactive_us = app_now_us() - entry_us;

  // Idle test and auto-save (not before the restored screens held back for the
  // first frame are back: building a save would decode them first).
  b32 animating = app_frame_is_busy(app);
  b32 save_needed = app->workspace && app->workspace->save_needed;
  if (app->startup_released && frame_save_due(&app->save_clock, now, save_needed, animating) &&
      session_save_retry_due(&app->sessions->save_retry, now)) {
    frame_save_started(&app->save_clock, now);
    if (app_request_session_save() && app->workspace) app->workspace->save_needed = 0;
    // Settings that could not be written are tried again with the sessions.
    if (app->config_stored.failed) config_save_if_changed(&app->config, &app->config_stored);
  }
  // Long restored scrollbacks are encoded for the next save a slice per idle frame.
  b32 save_prepared = !animating && session_store_prepare(app->sessions, APP_SAVE_PREPARE_ROWS) > 0;

  // Paint only what is new; then sleep until input, output or the next timed change.
  u64 view_key = app_view_key(app, client, title_h);
  FrameIdleInput idle = {};
  idle.now_us = now;
  idle.first_frame = app->frame_counter == 1;
  idle.event_count = events.count;
  idle.repaint_requested = app->repaint_requested;
  idle.focus_changed = focus_changed;
  idle.focused = focused;
  // A running recorder draws and presents every frame, idle or not.
  idle.animating = animating || film_is_active();
  idle.view_changed = view_key != app->painted_view_key;
  idle.blink_drawn = app->painted_blink;
  idle.pulse_drawn = app->painted_cursor;
  idle.clock_painted = app->painted_clock;
  idle.clock = app->anim_clock;
  idle.paint_cost_us = app->last_paint_cost_us;
  idle.wake_at_us[0] = frame_save_next_us(&app->save_clock);
  if (save_prepared) idle.wake_at_us[0] = min_of(idle.wake_at_us[0], now + APP_SAVE_PREPARE_PAUSE_US);
  const SessionSaveRetry *retry = &app->sessions->save_retry;
  if (retry->failures && retry->next_us > now) idle.wake_at_us[0] = min_of(idle.wake_at_us[0], retry->next_us);
  idle.wake_at_us[1] = app_label_end_us(app->sessions, now);
  idle.wake_at_us[3] = app_update_tick(app, now);
  // For a while after input or output the pane monitor's next reading is a timed
  // change too: a pane's folder, program and rest follow within seconds (a reading
  // newer than the output takes up to two probes and a process-table refresh).
  if (events.count || idle.view_changed) app->last_activity_us = now;
  // The pulse rests after a quiet while and wakes with input or output (or the
  // focus); the change either way is painted once.
  app->pulse_resting = frame_pulse_resting(focused, idle.animating, now, app->last_activity_us);
  if (app->painted_cursor && app->pulse_resting != app->painted_pulse_resting) idle.repaint_requested = 1;
  if (app->pulse_resting) idle.pulse_drawn = 0;
  if (app->workspace && now - app->last_activity_us < APP_SETTLE_US) {
    idle.wake_at_us[2] = workspace_monitor_due_us(app->workspace);
  }
  // Input to a shown overlay changes what it draws; a shown text field's caret
  // blinks every half second.
  if (app_overlays_visible(app)) {
    if (events.count) idle.repaint_requested = 1;
    if (app->settings.overlay.open || app->picker.open) idle.wake_at_us[3] = app->last_paint_us + 500000;
  }
  FrameIdleDecision decision = frame_idle_decide(&idle);
  b32 painted = 0;
  if (decision.paint) {
    if (r_pace_should_render(app->equip) || app->frame_counter == 1 || film_is_active()) {
      painted = 1;
      u64 paint_start_us = app_now_us();
      app_paint(app, now, period, dt, client);
      app->last_paint_cost_us = app_now_us() - paint_start_us;
      app->repaint_requested = 0;
      app->painted_view_key = view_key;
      app->painted_clock = app->anim_clock;
    } else {
      app->repaint_requested = 1;
    }
  }
  app_overlay_watch(app, painted);
  if (!app_bench_step(app)) {
    arena_scope_end(scope);
    app->in_frame = 0;
    return 0;
  }

  if (log_measure_splits()) {
    log_printf("[split.tick_detail] frame=%llu | interactive=%.3f ms | renderer_begin=%.3f ms | save=%.3f ms | work=%.3f ms | painted=%d\n",
               (unsigned long long)app->frame_counter, (f64)interactive_us / 1000.0, (f64)app->renderer_begin_us / 1000.0, 0.0,
               (f64)(app_now_us() - entry_us) / 1000.0, (int)app->frame_painted);
  }
  arena_scope_end(scope);
  app->window_focused = focused;
  app->idle_wait_ms = app->repaint_requested ? FRAME_WAIT_DISPLAY : decision.wait_ms;
  app->last_wait_paced = app->idle_wait_ms == FRAME_WAIT_DISPLAY;
  if (!idle.animating && events.count == 0) app_tray_idle_frame(app, focused);
  app->in_frame = 0;
  return app->running;
}
