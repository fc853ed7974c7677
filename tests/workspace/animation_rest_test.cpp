// A window at rest after every way a pane, tab, panel or session ends: driven
// as the frame drives it (sessions' slide, pump and layout of the shown
// workspace and of the one sliding out, the cursor trail's step, the hidden
// sessions' tick) on a simulated clock, each animation setting on and off,
// the workspace must stop reporting motion within a few simulated seconds and
// stay at rest while frames keep coming. The cursor jumps just before each
// close, so its trail and sparks are in flight when the pane goes; the pane
// that takes over may hide its cursor (a full-screen program).
#include "workspace_fake_host.h"
#include "../session/session_fake_manager.h"
#include "workspace/cursor_trail.h"
#include "terminal/surface.h"
#include <math.h>
#include <string>

namespace {

const RectF32 kClient = {0, 0, 1380, 850};

// The animation settings as the window applies them to a workspace and the trail.
struct Settings {
  const char *name;
  b32 particles, springs, panels, quake;
};
const Settings kSettings[] = {
  {"all on", 1, 1, 1, 1},
  {"particles off", 0, 1, 1, 1},
  {"cursor springs off", 1, 0, 1, 1},
  {"particles and springs off", 0, 0, 1, 1},
  {"panel springs off (no-anim)", 1, 1, 0, 1},
  {"quake animation off", 1, 1, 1, 0},
  {"animations off", 0, 0, 0, 0},
};

enum Close : u32 {
  Close_Pane,          // split to the right, focus back left, close it
  Close_Tab,           // a second tab of the panel closed
  Close_Panel,         // a panel below closed with its only tab
  Close_Exit,          // the left pane's process ends
  Close_Session,       // the session that was split is closed
  Close_Hidden,        // a pane's process ends while its session is not shown
  Close_Count,
};
// Where the window is once the close is done.
enum Where : u32 { Where_Front, Where_FrontCursorHidden, Where_Switched, Where_Count };
const char *const kWhereNames[Where_Count] = {"", ", the next pane's cursor hidden", ", after a switch"};

const char *const kCloseNames[Close_Count] = {"close pane", "close tab", "close panel", "process exit", "close session",
                                              "exit in a hidden session"};

struct RestFixture : ::testing::Test {
  Arena *arena = 0;
  SessionManager *mgr = 0;
  CursorTrail trail = {};
  Settings settings = {};
  f32 clock = 0;
  f32 dt = 1.f / 60;

  void SetUp() override {
    arena = arena_alloc();
    mgr = fake_session_manager(arena, "/tmp/velto-rest-test");
  }
  void TearDown() override { fake_session_manager_end(mgr, arena); }
  Workspace *front(void) { return session_active(mgr)->workspace; }
  void apply(Workspace *ws) {
    ws->panel_animations = settings.panels;
    ws->quake_animation = settings.quake;
  }
  // Every pane's shell runs and has printed a prompt.
  void run_shells(void) {
    for (u32 s = 0; s < mgr->count; s += 1) {
      Workspace *ws = mgr->sessions[s].workspace;
      apply(ws);
      for (u32 i = 0; i < ws->pane_count; i += 1) {
        FakeSession *f = fake_session(&ws->panes[i]);
        if (!f || f->running || !f->starting) continue;
        f->running = 1;
        f->starting = 0;
        f->output = "C:\\work> ";
      }
    }
  }
  Workspace *sliding_out(void) {
    if (!mgr->sliding || mgr->prev_index == mgr->active || mgr->prev_index >= mgr->count) return 0;
    return mgr->sessions[mgr->prev_index].workspace;
  }
  // One frame as the window runs it.
  void frame(void) {
    fake.now += (u64)(dt * 1e6f);
    run_shells();
    session_slide_step(mgr, dt);
    session_label_step(mgr, fake.now, dt, 0);
    Workspace *ws = front();
    workspace_pump(ws);
    workspace_layout_frame(ws, kClient, dt);
    Workspace *prev = sliding_out();
    if (prev && prev != ws) {
      workspace_pump(prev);
      workspace_layout_frame(prev, kClient, dt);
    }
    CursorTrailFrame f = {};
    f.clip = Vec4F32{kClient.x0, kClient.y0, kClient.x1, kClient.y1};
    f32 dir = fabsf(mgr->slide_dir) < 0.01f ? 1.f : mgr->slide_dir;
    f.offset_y = prev && prev != ws ? mgr->slide.position * (rect_h(kClient) + 24) * dir : 0;
    f.scale = 1;
    f.step.cell_width = 9;
    f.step.cell_height = 18;
    f.step.dt = dt;
    f.step.now_us = fake.now;
    f.step.animation_length = 0.15f;
    f.step.short_animation_length = 0.04f;
    f.step.trail_size = 1;
    f.step.clock = &clock;
    trail.particles = settings.particles;
    trail.springs = settings.springs;
    cursor_trail_frame_step(&trail, ws, &f);
    session_tick_background(mgr, dt);
  }
  void frames(f32 seconds) {
    for (f32 t = 0; t < seconds; t += dt) frame();
  }
  // What the frame's idle test reads of the sessions, the shown workspace and the trail.
  b32 animating(void) {
    return session_is_animating(mgr) || workspace_is_animating(front()) || cursor_trail_moving(&trail, front());
  }
  // Simulated seconds until the window rests (frames keep coming meanwhile), or -1.
  f32 seconds_to_rest(f32 limit) {
    for (f32 t = 0; t < limit; t += dt) {
      if (!animating()) return t;
      frame();
    }
    return animating() ? -1 : limit;
  }
  void new_session(void) {
    u32 index = mgr->count;
    ASSERT_NE(session_create(mgr, str8_lit("New Session"), str8_lit("pwsh.exe"), str8_empty()), 0u);
    session_switch(mgr, index, 1);
    frames(1.5f);
  }
  void switch_to(u32 index) {
    session_switch(mgr, index, index > mgr->active ? 1.f : -1.f);
    frames(1.5f);
  }
  Pane *pane(u32 id) { return workspace_find_pane(front(), id); }
  void end_process(Workspace *ws, u32 pane_id) {
    FakeSession *f = fake_session(workspace_find_pane(ws, pane_id));
    ASSERT_NE(f, nullptr);
    f->running = 0;
    f->starting = 0;
  }
  // Every pane but the one kept hides its cursor, as a full-screen program does.
  void hide_cursors_but(u32 keep) {
    for (u32 s = 0; s < mgr->count; s += 1) {
      Workspace *ws = mgr->sessions[s].workspace;
      for (u32 i = 0; i < ws->pane_count; i += 1) {
        if (ws != front() || ws->panes[i].id != keep) fake_feed(&ws->panes[i], "\x1b[?25l");
      }
    }
  }
  // The focused pane's cursor jumps far (the trail sets off, sparks fly), then
  // the close follows a frame later.
  void jump_cursor(void) {
    fake_feed(workspace_focused_pane(front()), "\x1b[20;60H");
    frame();
  }
  // The user's steps for one kind of close, in a new session (the second).
  void close_by(u32 kind, b32 hide) {
    new_session();
    Workspace *ws = front();
    u32 left = ws->focused_pane_id;
    switch (kind) {
      case Close_Pane:
      case Close_Exit:
      case Close_Session:
        workspace_split(ws, 1, str8_lit("pwsh.exe"), str8_empty(), 0, str8_empty());
        frames(0.4f);
        workspace_focus_neighbor(ws, 0);
        frames(0.4f);
        ASSERT_EQ(ws->focused_pane_id, left);
        if (hide) hide_cursors_but(left);
        jump_cursor();
        if (kind == Close_Pane) workspace_close_focused_pane(ws);
        if (kind == Close_Exit) end_process(ws, left);
        if (kind == Close_Session) {
          session_close(mgr, mgr->active);
          session_switch(mgr, 0, -1);
        }
        break;
      case Close_Tab:
        workspace_split(ws, 0, str8_lit("pwsh.exe"), str8_empty(), 0, str8_empty());
        frames(0.4f);
        if (hide) hide_cursors_but(ws->focused_pane_id);
        jump_cursor();
        workspace_close_focused_pane(ws);
        break;
      case Close_Panel:
        workspace_split(ws, 2, str8_lit("pwsh.exe"), str8_empty(), 0, str8_empty());
        frames(0.4f);
        if (hide) hide_cursors_but(ws->focused_pane_id);
        jump_cursor();
        workspace_close_focused_pane(ws);
        break;
      case Close_Hidden: {
        u32 right = workspace_split(ws, 1, str8_lit("pwsh.exe"), str8_empty(), 0, str8_empty());
        frames(0.4f);
        if (hide) hide_cursors_but(right);
        jump_cursor();
        switch_to(0);
        end_process(ws, right);
        frames(0.5f);
        switch_to(1);
        break;
      }
    }
  }
};

// Item: a table over the settings, the kinds of close and where the window is
// afterwards (the session the close happened in, or another one switched to).
TEST_F(RestFixture, EveryCloseComesToRestUnderEverySetting) {
  for (const Settings &s : kSettings) {
    for (u32 kind = 0; kind < Close_Count; kind += 1) {
      for (u32 where = 0; where < Where_Count; where += 1) {
        for (f32 step : {1.f / 60, 1.f / 8}) {
          TearDown();
          SetUp();
          settings = s;
          dt = step;
          ASSERT_NE(session_create(mgr, str8_empty(), str8_lit("pwsh.exe"), str8_empty()), 0u);
          frames(1);
          close_by(kind, where == Where_FrontCursorHidden);
          if (where == Where_Switched && mgr->count > 1) switch_to(mgr->active == 0 ? 1 : 0);
          std::string what = std::string(s.name) + ", " + kCloseNames[kind] + kWhereNames[where] +
                             (step > 0.1f ? ", 125 ms frames" : ", 16 ms frames");
          f32 rest = seconds_to_rest(5);
          EXPECT_GE(rest, 0) << what << ": still animating 5 simulated seconds after the close";
          if (rest < 0) continue;
          // Frames that come later (a blink, output elsewhere) find it still at rest.
          for (u32 i = 0; i < 120 && !animating(); i += 1) frame();
          EXPECT_FALSE(animating()) << what << ": moving again after it came to rest";
        }
      }
    }
  }
}

// A drag under way when its session is switched away never sees its button's
// release (that goes to the session shown): coming back finds it ended.
TEST_F(RestFixture, ADragLeftBehindBySessionSwitchEnds) {
  for (b32 tab : {1, 0}) {
    TearDown();
    SetUp();
    settings = kSettings[0];
    ASSERT_NE(session_create(mgr, str8_empty(), str8_lit("pwsh.exe"), str8_empty()), 0u);
    frames(1);
    new_session();
    Workspace *ws = front();
    workspace_split(ws, 1, str8_lit("pwsh.exe"), str8_empty(), 0, str8_empty());
    frames(0.5f);
    ASSERT_GT(ws->divider_count, 0u);
    if (tab) tabs_drag_begin(ws, ws->focused_pane_id);
    else workspace_divider_drag_begin(ws, &ws->dividers[0], Vec2F32{ws->dividers[0].line.x0, 300});
    ASSERT_TRUE(workspace_is_animating(ws));
    switch_to(0);
    switch_to(1);
    EXPECT_GE(seconds_to_rest(5), 0) << (tab ? "tab drag" : "divider drag");
  }
}

}  // namespace
