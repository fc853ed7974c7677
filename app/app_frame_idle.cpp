#include "app/app_frame_idle.h"
#include "workspace/workspace.h"
#include "session/session.h"
#include "workspace/cursor_trail.h"
#include "terminal/surface.h"
#include <math.h>
#include <string.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

b32 frame_blink_phase(f32 clock) { return ((s32)(clock * 2) & 1) != 0; }

u64 frame_blink_wait_us(f32 clock) {
  f64 c = (f64)clock;
  f64 next = (floor(c * 2) + 1) / 2;
  f64 us = ceil((next - c) * 1000000.0);
  return us < 1 ? 1 : (u64)us;
}

u32 frame_pulse_step(f32 clock) { return (u32)floor((f64)clock * CURSOR_PULSE_STEPS_PER_SECOND); }

u64 frame_pulse_wait_us(f32 clock) {
  f64 c = (f64)clock;
  f64 next = (floor(c * CURSOR_PULSE_STEPS_PER_SECOND) + 1) / CURSOR_PULSE_STEPS_PER_SECOND;
  f64 us = ceil((next - c) * 1000000.0);
  return us < 1 ? 1 : (u64)us;
}

f32 frame_clock_step(f32 dt, u64 raw_us) { return raw_us >= 100000 ? (f32)((f64)raw_us / 1000000.0) : dt; }

FrameIdleDecision frame_idle_decide(const FrameIdleInput *in) {
  FrameIdleDecision d = {};
  b32 blink_changed = in->blink_drawn && frame_blink_phase(in->clock_painted) != frame_blink_phase(in->clock);
  // The cursor's pulse is a timed change like the blink, drawn in steps.
  b32 pulse_changed = in->pulse_drawn && frame_pulse_step(in->clock_painted) != frame_pulse_step(in->clock);
  // Input paints through what it changes (the view key): a typed key shows with
  // its echo, which would otherwise wait behind a paint of the unchanged picture.
  b32 moved = in->first_frame || in->repaint_requested || in->focus_changed || in->animating || in->view_changed;
  u64 figures_period = in->figures_period_us ? in->figures_period_us : (u64)FRAME_FIGURES_REFRESH_US;
  b32 figures_due = in->figures_drawn && in->now_us >= in->painted_us + figures_period;
  d.paint = moved || blink_changed || pulse_changed || figures_due;
  // After input or a paint of something new the display paces one more frame,
  // which finds whether anything still moves; only a frame that finds nothing
  // new lets the loop sleep.
  if (moved || in->event_count) {
    d.wait_ms = FRAME_WAIT_DISPLAY;
    return d;
  }
  // Nothing moves: a paint for a blink or pulse step alone is an idle frame too.
  // The next step is slept for, and at least the idle wait and as long as the
  // last paint took, so that where painting is slow (software rendering) the
  // steps come further apart and an idle window paints at most half the time.
  u64 timed = 0;
  if (in->blink_drawn) timed = frame_blink_wait_us(in->clock);
  if (in->pulse_drawn) {
    u64 pulse = frame_pulse_wait_us(in->clock);
    if (!timed || pulse < timed) timed = pulse;
  }
  if (in->figures_drawn) {
    // Counted from this frame's paint when it paints them.
    u64 figures = figures_due ? figures_period : in->painted_us + figures_period - in->now_us;
    if (!timed || figures < timed) timed = figures;
  }
  u64 next = 0;
  if (timed) {
    u64 least = (u64)(in->focused ? FRAME_IDLE_WAIT_FOCUSED_MS : FRAME_IDLE_WAIT_UNFOCUSED_MS) * 1000;
    least = max_of(least, min_of(in->paint_cost_us, (u64)FRAME_IDLE_WAIT_SLOW_PAINT_MS * 1000));
    next = in->now_us + max_of(timed, least);
  }
  // A wake time that has passed is handled by this frame (its owner ran before
  // the decision); waiting for it again would turn the loop into a run of
  // short waits that each find nothing to do.
  for (u64 at : in->wake_at_us) {
    if (at > in->now_us && (!next || at < next)) next = at;
  }
  if (!next) {
    d.wait_ms = FRAME_WAIT_FOREVER;
    return d;
  }
  u64 ms = (next - in->now_us + 999) / 1000;
  d.wait_ms = (u32)clamp_of((u64)1, ms, (u64)FRAME_WAIT_FOREVER - 1);
  return d;
}

void frame_idle_add_overlays(FrameIdleInput *in, const FrameOverlayIdle *o) {
  if (o->moving) in->animating = 1;
  // What the pointer hovers and what is typed are not in the view key: input to
  // a shown overlay paints it.
  if ((o->shown || o->views_shown) && in->event_count) in->repaint_requested = 1;
  // A caret blinks in the rhythm of blinking cells; coming to rest or waking,
  // it is painted once.
  if (o->caret_drawn) {
    if (o->caret_resting != o->caret_painted_resting) in->repaint_requested = 1;
    if (!o->caret_resting) in->blink_drawn = 1;
  }
  if (o->hud_shown) {
    in->figures_drawn = 1;
    in->figures_period_us = o->caret_resting ? FRAME_FIGURES_REST_US : FRAME_FIGURES_REFRESH_US;
  }
}

b32 frame_pulse_resting(b32 focused, b32 animating, u64 now_us, u64 last_activity_us) {
  if (animating) return 0;
  if (!focused) return 1;
  return now_us >= last_activity_us && now_us - last_activity_us >= FRAME_PULSE_REST_US;
}

//- The auto-save clock

b32 frame_save_due(FrameSaveClock *clock, u64 now_us, b32 save_needed, b32 animating) {
  b32 wanted = save_needed || now_us - clock->last_save_us >= FRAME_SAVE_INTERVAL_US;
  if (!wanted) {
    clock->wanted = 0;
    return 0;
  }
  if (!clock->wanted) {
    clock->wanted = 1;
    clock->wanted_since_us = now_us;
  }
  return !animating || now_us - clock->wanted_since_us >= FRAME_SAVE_HOLD_MAX_US;
}

void frame_save_started(FrameSaveClock *clock, u64 now_us) {
  clock->last_save_us = now_us;
  clock->wanted = 0;
}

u64 frame_save_next_us(const FrameSaveClock *clock) { return clock->last_save_us + FRAME_SAVE_INTERVAL_US; }

u64 frame_save_wake_us(const FrameSaveClock *clock, u64 now_us, u64 retry_at_us) {
  // While a failing save waits for its retry, nothing starts a save before
  // then: the periodic time (long past by then) would wake every frame.
  if (retry_at_us > now_us) return retry_at_us;
  return frame_save_next_us(clock);
}

//- The view key

u64 frame_key_bytes(u64 seed, const void *bytes, u64 size) { return XXH3_64bits_withSeed(bytes, (size_t)size, seed); }

// Fields gathered as 32-bit words, so that no padding reaches the digest.
struct ViewKeyWords {
  u32 words[64];
  u32 count;
};
static void key_u32(ViewKeyWords *k, u32 v) {
  if (k->count < array_count(k->words)) k->words[k->count++] = v;
}
static void key_u64(ViewKeyWords *k, u64 v) {
  key_u32(k, (u32)v);
  key_u32(k, (u32)(v >> 32));
}
static void key_f32(ViewKeyWords *k, f32 v) {
  u32 bits;
  memcpy(&bits, &v, sizeof(bits));
  key_u32(k, bits);
}
static void key_rect(ViewKeyWords *k, RectF32 r) {
  key_f32(k, r.x0);
  key_f32(k, r.y0);
  key_f32(k, r.x1);
  key_f32(k, r.y1);
}
static u64 key_words(u64 seed, ViewKeyWords *k) { return frame_key_bytes(seed, k->words, k->count * sizeof(u32)); }

static u64 surface_view_key(TerminalSurface *s, u64 seed) {
  ViewKeyWords k = {};
  key_u64(&k, s->change_count);
  key_u32(&k, s->cols);
  key_u32(&k, s->rows);
  key_u32(&k, (u32)s->cursor_x);
  key_u32(&k, (u32)s->cursor_y);
  key_u32(&k, (u32)s->cursor_visible);
  key_u32(&k, (u32)s->cursor_shape);
  key_u32(&k, (u32)s->selection_active);
  key_u32(&k, s->selection_anchor_col);
  key_u32(&k, s->selection_anchor_row);
  key_u32(&k, s->selection_end_col);
  key_u32(&k, s->selection_end_row);
  key_u32(&k, (u32)s->rows_scrolled_back);
  key_u32(&k, s->scrollback_rows);
  key_u64(&k, s->frame_sequence);
  key_u64(&k, s->history_sequence);
  return key_words(seed, &k);
}

u64 workspace_view_key(Workspace *ws, u64 seed) {
  if (!ws) return frame_key_bytes(seed, "none", 4);
  ViewKeyWords k = {};
  key_u32(&k, ws->focused_pane_id);
  key_u32(&k, ws->active_panel_id);
  key_u32(&k, ws->zoomed_pane_id);
  key_f32(&k, ws->layout.ui_scale);
  key_u32(&k, ws->layout.panel_count);
  key_u32(&k, ws->layout.pane_count);
  u64 key = key_words(seed, &k);
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    LayoutPanelEntry *e = &ws->layout.panels[i];
    Panel *panel = workspace_find_panel(ws, e->panel_id);
    k = ViewKeyWords{};
    key_u32(&k, e->panel_id);
    key_rect(&k, e->rect);
    key_f32(&k, panel ? panel->visibility.value : -1.0f);
    key = key_words(key, &k);
  }
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    LayoutPaneEntry *e = &ws->layout.panes[i];
    k = ViewKeyWords{};
    key_u32(&k, e->pane_id);
    key_u32(&k, e->visible);
    if (!e->visible) {
      key = key_words(key, &k);
      continue;
    }
    key_u32(&k, e->panel_id);
    key_rect(&k, e->rect);
    key_u32(&k, e->cols);
    key_u32(&k, e->rows);
    Pane *pane = workspace_find_pane(ws, e->pane_id);
    if (pane) {
      key_f32(&k, pane->opacity.value);
      key_u32(&k, pane->start_state);
      key_u32(&k, pane->closing);
      key_u32(&k, pane->session != 0);
      key_u32(&k, pane->surface != 0);
      key_f32(&k, pane->alert_flash.position);
    }
    key = key_words(key, &k);
    if (!pane) continue;
    key = frame_key_bytes(key, pane->display_title.str, pane->display_title.size);
    key = frame_key_bytes(key, pane->error_text, strnlen(pane->error_text, sizeof(pane->error_text)));
    if (pane->surface) key = surface_view_key(pane->surface, key);
  }
  // The tabs of panes not shown still draw their titles.
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (pane->visible) continue;
    key = frame_key_bytes(key, &pane->id, sizeof(pane->id));
    key = frame_key_bytes(key, pane->display_title.str, pane->display_title.size);
  }
  return key;
}

u64 workspace_panes_key(Workspace *ws, u64 seed) {
  if (!ws) return seed;
  u64 key = frame_key_bytes(seed, &ws->pane_count, sizeof(ws->pane_count));
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    key = frame_key_bytes(key, &pane->id, sizeof(pane->id));
    key = frame_key_bytes(key, pane->display_title.str, pane->display_title.size);
    if (pane->surface) key = surface_view_key(pane->surface, key);
  }
  return key;
}

u64 sessions_view_key(SessionManager *mgr, u64 seed) {
  if (!mgr) return frame_key_bytes(seed, "none", 4);
  ViewKeyWords k = {};
  key_u32(&k, mgr->count);
  key_u32(&k, mgr->active);
  u64 key = key_words(seed, &k);
  for (u32 i = 0; i < mgr->count && i < SESSION_MAX; i += 1) {
    Session *s = &mgr->sessions[i];
    k = ViewKeyWords{};
    key_u32(&k, s->id);
    key_u32(&k, s->name_len);
    key_f32(&k, s->colour.x);
    key_f32(&k, s->colour.y);
    key_f32(&k, s->colour.z);
    key_f32(&k, s->colour.w);
    key = key_words(key, &k);
    key = frame_key_bytes(key, s->name, min_of((u64)s->name_len, (u64)sizeof(s->name)));
  }
  return key;
}
