// Fake sessions and clock for the workspace tests, with the terminal layer's
// real surfaces. Sessions are plain heap records whose flags the tests set.
// The fixture allocates the workspace on an arena.
#pragma once
#include "terminal/proc_pick.h"
#include "workspace/workspace.h"
#include "workspace/workspace_tabs.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

struct FakeSession {
  b32 running = 0, starting = 1, closing = 0, dehydrated = 0, proxied = 0;
  u32 error_code = 0;
  std::string error_text;
  b32 exit_code_known = 0;       // the ended process's code, as the host reads it
  u32 exit_code = 0;
  std::string output;            // not yet read
  std::string input;             // written by the workspace
  u64 input_us = 0;              // the fake clock at the last write
  // The input record conpty_write keeps (fake_type); the reads of output mark it.
  u64 input_writes = 0;
  b32 input_line_open = 0;
  u64 input_writes_at_output = 0;
  u32 cols = 0, rows = 0;
  u32 resizes = 0;
  u32 dehydrates = 0, rehydrates = 0;
  u32 refreshes = 0;
  b32 closed_async = 0;
  u64 remote_session_id = 0, remote_instance_id = 0;
  std::string command, cwd;
  // What the process probes read: table_us 0 means no process table yet.
  u64 table_us = 0;
  u32 rest = 0;                  // ProcRest
  std::string program;
  std::string shell;             // the root's process name (cmd, pwsh)
  u32 shell_pid = 100, child_pid = 0;
  u32 probes = 0;
};

struct FakeHostState {
  u64 now = 1000000;
  u64 tick_us = 0;               // added to the clock on every read of it
  std::vector<FakeSession *> sessions;
  b32 spawn_fails = 0;
  u32 agent_ticks = 0;
  u32 wakes = 0;
  b32 has_pwsh = 0;
  b32 powershell_is_stub = 0;    // Windows PowerShell is Wine's stub
  u32 read_chunk = 4096;         // the most one conpty_read returns
  std::map<u32, std::string> folders;  // process id -> current folder
  u32 folder_reads = 0;
};

extern FakeHostState fake;
void fake_host_install(void);
void fake_host_reset(void);
inline FakeSession *fake_session(Pane *pane) { return (FakeSession *)pane->session; }
// Feeds text to a pane's real terminal surface as the pump would.
void fake_feed(Pane *pane, const char *text);
// Input the window writes to a pane's program (keys, pastes, sends), kept in
// the session's input record as conpty_write keeps it.
void fake_type(Pane *pane, const char *text);
// A screen COLS wide where a typed redirect fills its row up to the '>' and the
// file name wraps to the next row, "Z:\tmp\w\tree>Z:\ddd\tool.exe size >", then
// a short prompt (cmd's `prompt $g`, or a PowerShell prompt function) with the
// cursor at its bare '>'. `ps` prefixes the typed row with "PS ".
std::string fake_wrapped_redirect_screen(u32 cols, b32 ps);

// A workspace on its own arena, with a 9 x 18 cell font at the given scale.
struct WorkspaceFixture : ::testing::Test {
  Arena *arena = 0;
  Workspace *ws = 0;
  void SetUp() override { make(1.0f, 9, 18); }
  void TearDown() override;
  void make(f32 scale, f32 cell_w, f32 cell_h);
  // One panel with one pane, as a session starts.
  u32 first_pane(void);
  // Runs frames (pump, then layout) until nothing moves (at most n frames of dt).
  void settle(RectF32 viewport, u32 n = 200, f32 dt = 1.f / 60);
  RectF32 panel_rect(u32 panel_id);
  const LayoutPaneEntry *entry(u32 pane_id);
};
