// A remote pane's session on Windows: four TLS lanes to the server, the
// attach thread that sets them up, one thread per lane, the double-buffered
// screen mirror and the history page. The pane's ConptySession carries it as
// an opaque pointer and reaches it only through the remote pane hooks.
//
//   remote_session_win32.cpp  the session table, creation, the close routine
//   remote_attach_win32.cpp   the attach thread
//   remote_lanes_win32.cpp    the Input, Screen, Control and history threads
//   remote_hooks_win32.cpp    the seven hooks and the history prefetch
//
// Locks (no thread holds two at once): control (the pending resize, the
// request counter and every Control request after attach), input (the
// queue), screen (both mirrors and their grids), history (the request and
// the page), and the table's SRW lock.
#pragma once
#if defined(_WIN32)
#include "remote/remote_tls.h"
#include "remote/remote_pane.h"
#include "remote/remote_servers.h"
#include "terminal/conpty_session.h"

enum : u32 {
  REMOTE_SESSION_SLOTS = 128,
  REMOTE_LANE_WAIT_MS = 50,        // the Screen lane's readability wait
  REMOTE_HISTORY_BUFFER = RWIRE_HISTORY_MAX,
};

struct RemoteSession {
  // Identity.
  Arena *owner;
  RemoteManager *manager;
  ConptySession *conpty;
  u64 server_id;
  u64 remote_session_id;
  u64 epoch;
  u64 pane_serial;               // the manager's number for this session (remote_pane_serial_take)
  u32 capabilities;
  u8 token_a[16];
  u8 token_b[16];
  // Copies from the server record.
  char host[REMOTE_HOST_MAX + 1];
  u16 port;
  char pin[REMOTE_HEX64 + 1];
  char cert_hash[REMOTE_HEX64 + 1];
  char shell[REMOTE_SHELL_CAP];
  u32 cols;
  u32 rows;

  // Control lane.
  RemoteConnection *control;
  CRITICAL_SECTION control_lock;
  u64 next_request_id;
  HANDLE control_event;
  HANDLE control_thread;
  u32 resize_pending;
  u32 resize_cols;
  u32 resize_rows;

  // Input lane.
  RemoteConnection *input;
  CRITICAL_SECTION input_lock;
  HANDLE input_event;
  RemoteInputQueue input_queue;
  HANDLE input_thread;

  // Screen lane.
  RemoteConnection *screen;
  CRITICAL_SECTION screen_lock;
  RemoteMirrors mirrors;
  RemoteCell *grid_a;
  RemoteCell *grid_b;
  HANDLE screen_thread;

  // SnapshotHistory lane (no socket when the server offers none).
  RemoteConnection *history;
  CRITICAL_SECTION history_lock;
  HANDLE history_event;
  HANDLE history_thread;
  u32 history_lane;              // the lane is open and bound (set before its thread starts)
  RemoteHistoryState history_state;

  // Life.
  HANDLE attach_thread;
  HANDLE stop_event;             // manual-reset
  volatile LONG stop;            // also the close-once guard
  volatile LONG lost_posted;     // the server's lost connection was reported
  u32 first_screen_taken;
  u32 send_detach;
  u32 winsock_started;
  u32 locks_ready;
};

// remote_session_win32.cpp
ConptySession *remote_session_create(RemoteManager *manager, Arena *owner, u64 server_id, u64 remote_session_id,
                                     u64 epoch, const char *shell, u32 shell_length, u32 cols, u32 rows);
// The close routine: waits for the attach, sends Detach when asked, stops and
// joins every thread, frees the session and its ConptySession.
void remote_session_close_routine(RemoteSession *s);
b32 remote_session_stopping(RemoteSession *s);
// Sessions in the table (for checks of the close).
u32 remote_session_live_count(void);

// remote_attach_win32.cpp
void remote_attach_thread(void *parameter);
// Opens one lane (same host, port, certificate and pin) with the lane socket options.
b32 remote_lane_open(RemoteSession *s, RemoteConnection *c, PCCERT_CONTEXT cert);

// remote_lanes_win32.cpp
void remote_screen_lane_thread(void *parameter);
void remote_input_lane_thread(void *parameter);
void remote_control_lane_thread(void *parameter);
void remote_history_lane_thread(void *parameter);
// A lane that failed while not stopping: the pane shows the disconnection;
// when its connection broke, the loss is posted once per session, and the UI
// thread marks the server lost ("Connection lost") unless a later connection
// to it is known.
void remote_session_lost(RemoteSession *s, b32 connection_lost);

// remote_hooks_win32.cpp: the hooks, installed by the main function at start-up.
struct Pane;
void remote_pane_hooks_install(void);
// The frame's step for a remote pane of the active workspace: asks the surface
// for the next missing history rows and queues the request.
void remote_pane_prefetch_history(Pane *pane);
void remote_pane_write_input(void *session, const u8 *bytes, u32 length);
void remote_pane_resize(void *session, i32 cols, i32 rows);
b32 remote_pane_take_screen(void *session, TerminalSurface *surface);
b32 remote_pane_request_history(void *session, u64 generation, u32 start_row, u32 row_count);
b32 remote_pane_read_history(void *session, RemoteHistoryPage *page, RemoteCell *cells, u64 capacity);
void remote_pane_close(void *session);
ConptySession *remote_pane_open(Arena *owner, u64 server_id, u64 remote_session_id, u64 epoch, const u8 *shell,
                                u64 shell_size, u32 cols, u32 rows, u32 *error_code, char *error_text, u32 error_capacity);
#endif
