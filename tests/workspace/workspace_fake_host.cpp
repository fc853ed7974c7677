/*
 * Answers the workspace's calls to its host from plain fields and records each request, so tests
 * need neither real processes nor a real clock. A test sets fields on `fake` or on a pane's
 * session, drives the workspace through pump and layout, then reads the counters and captured
 * input back. Surfaces are the exception: the table binds the real ones. All of this shares the
 * global `fake`, so the fixture resets it before a workspace is created and again once the old one
 * is destroyed.
 */
#include "workspace_fake_host.h"
#include "terminal/surface.h"

FakeHostState fake;

// Returns the time from before the tick: with now at 1000000 and tick_us at 5, two reads give
// 1000000 and 1000005. With tick_us 0 the clock moves only when a test moves it.
static u64 fake_now(void) {
  u64 t = fake.now;
  fake.now += fake.tick_us;
  return t;
}

// The record lives on the heap, not on the arena passed in, and `fake.sessions` owns it until
// fake_host_reset. It begins as starting, not running; a test flips those flags itself. A null
// return stands for a failed spawn.
static ConptySession *fake_spawn(Arena *arena, String8 command, String8 cwd, i32 cols, i32 rows) {
  if (fake.spawn_fails) return 0;
  FakeSession *s = new FakeSession();
  s->command.assign((const char *)command.str, command.size);
  s->cwd.assign((const char *)cwd.str, cwd.size);
  s->cols = (u32)cols;
  s->rows = (u32)rows;
  fake.sessions.push_back(s);
  return (ConptySession *)s;
}

static b32 fake_rehydrate(ConptySession *session);

// As conpty_write: a sleeping tree wakes, and the time of the input is kept.
static void fake_write(ConptySession *session, const u8 *bytes, u32 length) {
  FakeSession *s = (FakeSession *)session;
  // Reads the clock field directly, since fake_now would also advance it by a tick.
  s->input_us = fake.now;
  fake_rehydrate(session);
  s->input.append((const char *)bytes, length);
}

// Hands out the smallest of the capacity, the unread output and read_chunk. With 10000 bytes
// waiting and a large buffer, the default chunk of 4096 gives reads of 4096, 4096 and 1808, then
// 0.
static u32 fake_read(ConptySession *session, u8 *dst, u32 capacity) {
  FakeSession *s = (FakeSession *)session;
  u32 n = (u32)std::min<u64>({(u64)capacity, (u64)s->output.size(), (u64)fake.read_chunk});
  memcpy(dst, s->output.data(), n);
  s->output.erase(0, n);
  // Notes how many writes came before this output. An empty read must leave the mark alone, or it
  // would claim output that never arrived.
  if (n) s->input_writes_at_output = s->input_writes;
  return n;
}

static void fake_resize(ConptySession *session, u32 cols, u32 rows) {
  FakeSession *s = (FakeSession *)session;
  s->cols = cols;
  s->rows = rows;
  s->resizes += 1;
}

// Only marks the session; the record stays allocated, so a test can still inspect it after its
// pane closes.
static void fake_close_async(ConptySession *session) {
  FakeSession *s = (FakeSession *)session;
  s->closed_async = 1;
  s->closing = 1;
}

static b32 fake_dehydrate(ConptySession *session) {
  FakeSession *s = (FakeSession *)session;
  // Counts each call, even on a session already asleep, so a repeated request shows up as a second
  // one.
  s->dehydrates += 1;
  s->dehydrated = 1;
  return 1;
}

// Returns whether the session was asleep and counts only those wakes, so writes to a running
// session leave `rehydrates` unchanged.
static b32 fake_rehydrate(ConptySession *session) {
  FakeSession *s = (FakeSession *)session;
  b32 was = s->dehydrated;
  if (was) s->rehydrates += 1;
  s->dehydrated = 0;
  return was;
}

static void fake_dehydrate_poll(ConptySession *) {}

static b32 fake_refresh(ConptySession *session, TerminalSurface *, u64) {
  ((FakeSession *)session)->refreshes += 1;
  return 0;
}

static void fake_status(ConptySession *session, PaneSessionStatus *out) {
  FakeSession *s = (FakeSession *)session;
  out->running = s->running;
  out->starting = s->starting;
  out->closing = s->closing;
  out->dehydrated = s->dehydrated;
  out->proxied = s->proxied;
  out->error_code = s->error_code;
  // Borrowed from the session's string: the pointer holds only until error_text changes or the
  // session is deleted.
  out->error_text = s->error_text.c_str();
  out->remote_session_id = s->remote_session_id;
  out->remote_instance_id = s->remote_instance_id;
  // A proxied session reports process id 0 whatever shell_pid holds.
  out->process_id = s->proxied ? 0 : s->shell_pid;
  out->exit_code_known = s->exit_code_known;
  out->exit_code = s->exit_code;
  out->input_us = s->input_us;
  out->input_writes = s->input_writes;
  out->input_line_open = s->input_line_open;
  out->input_writes_at_output = s->input_writes_at_output;
}

static b32 fake_output_pending(ConptySession *session) { return !((FakeSession *)session)->output.empty(); }
static b32 fake_has_pwsh(void) { return fake.has_pwsh; }
static b32 fake_powershell_is_stub(void) { return fake.powershell_is_stub; }
static const ConptyShellProbes fake_probes = {fake_has_pwsh, fake_powershell_is_stub};
static void fake_wake(void) { fake.wakes += 1; }

static String8 fake_agent_name(u32 kind) {
  if (kind == 1) return str8_lit("Claude");
  if (kind == 3) return str8_lit("Codex");
  return str8_lit("Terminal");
}

// The product's monitor with fake process readings.
static void fake_agent_tick(Workspace *ws, u32 flags) {
  fake.agent_ticks += 1;
  workspace_monitor_panes(ws, flags);
}

// Succeeds even with no process table yet; the caller sees that from table_us being 0. The names
// are copied to the arena, so a later change to the session does not alter a reading already
// taken.
static b32 fake_probe(Arena *arena, ConptySession *session, PaneProcReading *out) {
  FakeSession *s = (FakeSession *)session;
  s->probes += 1;
  out->table_us = s->table_us;
  out->rest = s->rest;
  out->shell_pid = s->shell_pid;
  out->child_pid = s->child_pid;
  out->shell = str8_copy(arena, str8((u8 *)s->shell.data(), s->shell.size()));
  out->program = str8_copy(arena, str8((u8 *)s->program.data(), s->program.size()));
  return 1;
}

static String8 fake_process_folder(Arena *arena, u32 pid) {
  // Counted before the lookup, so a process without a known folder still counts as a read.
  fake.folder_reads += 1;
  auto it = fake.folders.find(pid);
  if (it == fake.folders.end()) return str8_empty();
  return str8_copy(arena, str8((u8 *)it->second.data(), it->second.size()));
}

static WorkspaceHost fake_table_make(void) {
  WorkspaceHost t = {};
  t.now_us = fake_now;
  t.conpty_spawn_async = fake_spawn;
  t.conpty_write = fake_write;
  t.conpty_read = fake_read;
  t.conpty_resize = fake_resize;
  t.conpty_close_async = fake_close_async;
  t.conpty_dehydrate = fake_dehydrate;
  t.conpty_rehydrate = fake_rehydrate;
  t.conpty_dehydrate_poll = fake_dehydrate_poll;
  t.conpty_refresh_snapshot = fake_refresh;
  t.conpty_status = fake_status;
  t.conpty_output_pending = fake_output_pending;
  t.conpty_wake_signal = fake_wake;
  t.conpty_probe = fake_probe;
  t.process_folder = fake_process_folder;
  // Fills in the surface entries, among them the surface_feed_conpty that fake_feed calls.
  workspace_host_bind_surfaces(&t);
  t.agent_kind_display_name = fake_agent_name;
  t.agent_monitor_tick = fake_agent_tick;
  return t;
}
static WorkspaceHost fake_table = fake_table_make();

void fake_host_install(void) {
  workspace_host_install(&fake_table);
  conpty_shell_probes_install(&fake_probes);
}

// Sessions are deleted first, because the assignment below drops the only list of them. Session
// pointers still held by panes dangle afterwards. The default shell is kept outside `fake`, so it
// is cleared separately.
void fake_host_reset(void) {
  for (FakeSession *s : fake.sessions) delete s;
  fake = FakeHostState();
  conpty_default_shell_set(str8_empty());
}

// The hook and the pane let the terminal answer back: replies to queries, such as size reports,
// end up in the session's input.
void fake_feed(Pane *pane, const char *text) {
  workspace_host()->surface_feed_conpty(pane->surface, (const u8 *)text, strlen(text), pane_write_pty_hook, pane);
}

void fake_type(Pane *pane, const char *text) {
  FakeSession *s = fake_session(pane);
  u32 n = (u32)strlen(text);
  if (!n) return;
  s->input_writes += 1;
  // The line counts as open unless the text ends in a carriage return: "dir" leaves it open,
  // "dir\r" closes it. The check for empty text above keeps this index in range.
  s->input_line_open = text[n - 1] != '\r';
  fake_write(pane->session, (const u8 *)text, n);
}

std::string fake_wrapped_redirect_screen(u32 cols, b32 ps) {
  std::string head = std::string(ps ? "PS " : "") + "Z:\\tmp\\w\\tree>" + (ps ? " " : "") + "Z:\\";
  // The 'd' run pads the row to exactly `cols`: at 80 columns the cmd form has 17 characters of
  // head and 16 of tail, leaving 47. The subtraction is unsigned, so cols must be at least 33, or
  // 37 with `ps`.
  std::string tail = "\\tool.exe size >";
  std::string row = head + std::string(cols - head.size() - tail.size(), 'd') + tail;
  std::string typed_prompt = ps ? "PS Z:\\tmp\\w\\tree> function prompt { '> ' }" : "Z:\\tmp\\w\\tree>prompt $g";
  return "Microsoft Windows\r\n\r\n" + row + " Z:\\tmp\\w\\size.txt\r\n\r\n" + typed_prompt + "\r\n\r\n> ";
}

void WorkspaceFixture::make(f32 scale, f32 cell_w, f32 cell_h) {
  // SetUp has already built a workspace when a test calls this for another scale or a clean start,
  // so the old one goes first.
  if (arena) TearDown();
  fake_host_reset();
  fake_host_install();
  arena = arena_alloc();
  TerminalFont font = {};
  font.ui_scale = scale;
  font.cell_width = cell_w;
  font.cell_height = cell_h;
  FontTag tag = {};
  ws = workspace_create(arena, 0, &font, tag);
  // Tests that watch panels move turn this back on.
  ws->panel_animations = 0;
}

void WorkspaceFixture::TearDown() {
  // The arena pointer tells whether a workspace exists, which makes a second call harmless.
  if (!arena) return;
  // Surfaces and pane arenas are released while `ws`, which lives on the fixture's arena, can
  // still be read.
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    if (ws->panes[i].surface) surface_destroy(ws->panes[i].surface);
    if (ws->panes[i].arena) arena_destroy(ws->panes[i].arena);
  }
  arena_destroy(arena);
  arena = 0;
  fake_host_reset();
}

u32 WorkspaceFixture::first_pane(void) {
  Panel *panel = workspace_new_panel(ws);
  // The pane is added before activation, because a panel without panes is not activated.
  u32 id = workspace_add_pane(ws, panel, str8_lit("pwsh.exe"), str8_lit("C:\\work"));
  workspace_normalize_columns(ws);
  workspace_activate_panel(ws, panel);
  return id;
}

void WorkspaceFixture::settle(RectF32 v, u32 n, f32 dt) {
  for (u32 i = 0; i < n; i += 1) {
    fake.now += (u64)(dt * 1e6f);
    workspace_pump(ws);
    workspace_layout_frame(ws, v, dt);
    // At least three frames run, if n allows, so a change that starts moving only after the first
    // frame is not missed.
    if (!workspace_is_animating(ws) && i > 1) break;
  }
}

RectF32 WorkspaceFixture::panel_rect(u32 panel_id) {
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    if (ws->layout.panels[i].panel_id == panel_id) return ws->layout.panels[i].rect;
  }
  // No laid-out panel matches; the negative rectangle makes a comparison in the test fail visibly.
  return RectF32{-1, -1, -1, -1};
}

// Points into ws->layout, so look it up again after another frame. Null when the pane is not laid
// out.
const LayoutPaneEntry *WorkspaceFixture::entry(u32 pane_id) {
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    if (ws->layout.panes[i].pane_id == pane_id) return &ws->layout.panes[i];
  }
  return 0;
}
