// What the workspace engine calls below and above itself: the pane's process
// session and terminal surface (the terminal layer), the clock, the remote-pane
// open hook and the agent monitor. The product installs a table that forwards
// to ConptySession and TerminalSurface; tests install fakes. Keeping these
// behind one table keeps every Windows type out of the workspace records.
#pragma once
#include "qor_core/base/base_inc.h"

struct ConptySession;
struct TerminalSurface;
struct Theme;
struct Workspace;

// The fields of a session that the workspace reads.
struct PaneSessionStatus {
  b32 running;
  b32 starting;
  b32 closing;
  b32 dehydrated;
  b32 proxied;
  u32 error_code;
  const char *error_text;       // NUL-terminated; never null
  u64 remote_session_id;
  u64 remote_instance_id;
  u32 process_id;               // the shell's process; 0 for a remote session or before it runs
  b32 exit_code_known;          // the process has ended and its exit code could be read
  u32 exit_code;
  u64 input_us;                 // when input was last written to the program (the host's clock); 0 for never
  // The program's input (keys, text, pastes, sends; not the terminal's reports):
  // how many writes, whether the last one left a line open (it did not end with
  // Enter), and how many had been written when output was last read.
  u64 input_writes;
  b32 input_line_open;
  u64 input_writes_at_output;
};

// One display cell as the surface's grid stores it (fixed 56-byte layout).
struct PaneGridCell {
  u32 codepoint;
  f32 fg[4];
  f32 bg[4];
  u32 flags;
  u32 extra[3];
  u8 extra_count;
  u8 pad[3];
};
static_assert(sizeof(PaneGridCell) == 56, "grid cells are 56 bytes");

enum : u32 {
  GridCell_SpacerTail = 0x200,
  GridCell_Invisible = 0x400,
};

struct PaneGridView {
  const PaneGridCell *cells;    // row r, column c at r x stride + c
  u32 cols, rows, stride;
  s32 cursor_y;
  s32 cursor_x;
};

// One process-table reading of a local session's tree.
struct PaneProcReading {
  u64 table_us;        // when the table was taken; 0 before the first one
  u32 rest;            // ProcRest (terminal/proc_pick.h)
  u32 shell_pid;       // the tree's root, the shell
  String8 shell;       // the shell's process name (cmd, pwsh), or empty
  u32 child_pid;       // the shell's last running child; 0 for none
  String8 program;     // the program in front, or empty
};

// Receives the terminal's replies while bytes are fed.
typedef void PanePtyWriter(void *context, const u8 *bytes, u64 length);

struct WorkspaceHost {
  u64 (*now_us)(void);

  // Sessions, as the terminal layer names them.
  ConptySession *(*conpty_spawn_async)(Arena *arena, String8 command, String8 cwd, i32 cols, i32 rows);
  void (*conpty_write)(ConptySession *session, const u8 *bytes, u32 length);
  u32 (*conpty_read)(ConptySession *session, u8 *dst, u32 capacity);
  void (*conpty_resize)(ConptySession *session, u32 cols, u32 rows);
  void (*conpty_close)(ConptySession *session);
  // Waits until a close already under way has freed the session.
  void (*conpty_close_wait)(ConptySession *session);
  void (*conpty_close_async)(ConptySession *session);
  b32 (*conpty_dehydrate)(ConptySession *session);
  b32 (*conpty_rehydrate)(ConptySession *session);
  void (*conpty_dehydrate_poll)(ConptySession *session);
  b32 (*conpty_refresh_snapshot)(ConptySession *session, TerminalSurface *surface, u64 interval_us);
  void (*conpty_status)(ConptySession *session, PaneSessionStatus *out);
  // True while the output ring holds unread bytes (taken under the output lock).
  b32 (*conpty_output_pending)(ConptySession *session);
  // Wakes the frame loop (the process-wide wake event).
  void (*conpty_wake_signal)(void);
  // The process probes: never wait for a snapshot (it is taken on a worker).
  b32 (*conpty_probe)(Arena *arena, ConptySession *session, PaneProcReading *out);
  String8 (*process_folder)(Arena *arena, u32 pid);
  // The program in front of the tree rooted at a process id (the save thread's
  // ask, with no session at hand); never waits for a snapshot.
  String8 (*process_foreground_name)(Arena *arena, u32 pid);

  // Surfaces.
  TerminalSurface *(*surface_create)(Arena *arena, u32 cols, u32 rows, const Theme *theme);
  void (*surface_destroy)(TerminalSurface *surface);
  void (*surface_resize)(TerminalSurface *surface, u32 cols, u32 rows);
  // The cell size in pixels the pane draws with; a call with the size the surface has does nothing.
  void (*surface_set_cell_pixels)(TerminalSurface *surface, u32 cell_w, u32 cell_h);
  // Points the write-to-PTY callback at writer/context, then feeds the bytes.
  void (*surface_feed_conpty)(TerminalSurface *surface, const u8 *bytes, u64 length, PanePtyWriter *writer, void *context);
  void (*surface_set_mirrored)(TerminalSurface *surface, b32 mirrored);
  // A restored screen meets its new process's first output (surface_push_restored_screen).
  u32 (*surface_push_restored)(TerminalSurface *surface);
  b32 (*surface_grid)(TerminalSurface *surface, PaneGridView *out);
  // The terminal's title (OSC 0/2) and reported folder (OSC 7); empty when none.
  String8 (*surface_title)(TerminalSurface *surface);
  String8 (*surface_pwd)(TerminalSurface *surface);
  // The terminal's last progress report: value -1 for none, else a percentage.
  void (*surface_progress)(TerminalSurface *surface, s8 *value, u8 *state);

  // Remote panes: the open hook of the remote client; null when not installed.
  ConptySession *(*remote_pane_open)(Arena *arena, u64 server_id, u64 session_id, u64 instance_id, String8 command,
                                     u32 cols, u32 rows, u32 *error_code, char *error_text, u32 error_capacity);

  // Agents (a higher layer); null hooks are skipped.
  String8 (*agent_kind_display_name)(u32 kind);
  // Pure: the save thread calls it for a pane whose agent the monitor has not named.
  u32 (*agent_detect_kind)(String8 program, String8 title, String8 screen);
  void (*agent_monitor_tick)(Workspace *ws, u32 flags);
  // Resume commands for the session files (they only read files: the save thread calls them).
  String8 (*resume_find_session_id)(Arena *arena, u32 kind, String8 folder, u32 process_id);
  String8 (*resume_command_for_kind)(Arena *arena, u32 kind, String8 id, b32 keep_skip_permissions);
  String8 (*resume_command_drop_stale)(Arena *arena, String8 command, String8 folder);
};

// The installed table. Before anything is installed a table without sessions
// or surfaces is used: panes then fail to start and have no terminal.
WorkspaceHost *workspace_host(void);
void workspace_host_install(WorkspaceHost *host);
u64 workspace_now_us(void);

// Points the surface entries of a table at the terminal layer's TerminalSurface.
void workspace_host_bind_surfaces(WorkspaceHost *host);

#if defined(_WIN32)
// The product's table: ConptySession and TerminalSurface of the terminal layer.
void workspace_host_install_terminal(void);
#endif
