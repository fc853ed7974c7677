// The session daemon's records (Windows): the server, its sessions, the control
// pipe's clients and the Output lane's clients, and the functions the daemon's
// files share. Everything a client sends is outside input; see veltod_frame.h,
// veltod_assembler.h and veltod_shm.h for the checks.
#pragma once
#if defined(_WIN32)
#include <windows.h>
#include "server/veltod_frame.h"
#include "server/veltod_assembler.h"
#include "server/veltod_rules.h"
#include "server/veltod_shm.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"

#define VELTOD_CONTROL_PIPE L"\\\\.\\pipe\\Velto.SessionServer.v1"
#define VELTOD_INPUT_PIPE L"\\\\.\\pipe\\Velto.SessionServer.Input.v1"
#define VELTOD_OUTPUT_PIPE L"\\\\.\\pipe\\Velto.SessionServer.Output.v1"
#define VELTOD_SHM_NAME L"Local\\Velto.SharedMemory.v1"
#define VELTOD_MUTEX_NAME L"Local\\Velto.SessionServer.v1"

enum : u64 {
  VELTOD_SPAWN_WAIT_US = 30000000,         // a Spawn's reply waits this long for its program to start
};

enum : u32 {
  VELTOD_CONTROL_CLIENTS_MAX = 8,
  // Replies a control client has not read yet: the pipe's outgoing buffer
  // holds this much; past it a reply waits, and one not taken within 5 s
  // drops its client.
  VELTOD_CONTROL_UNREAD_MAX = 256u << 10,
  // When every place is taken, a client gives its place to a newcomer once it
  // has been connected this long, or has left a frame incomplete this long (a
  // controller writes its whole request at once and leaves after one reply).
  VELTOD_YIELD_CONNECTED_US = 1000000,
  VELTOD_YIELD_PARTIAL_US = 100000,
  VELTOD_OUTPUT_CLIENTS_MAX = 16,
  // Input-lane clients served side by side, each on its own thread; the lane
  // makes no more pipe instances than this, so one more client cannot connect.
  VELTOD_INPUT_CLIENTS_MAX = 16,
  VELTOD_OUTPUT_BACKLOG_MAX = 4u << 20,    // a client further behind is dropped
  VELTOD_PIECE = 65536,
  VELTOD_STEP_BUDGET = 1u << 20,           // output bytes per session per step
  VELTOD_OUTPUT_RECORD_SIZE = 16,
  VELTOD_INPUT_READ = 256u << 10,          // bytes the Input lane asks of its pipe at once
  // Input waiting for a shell to take it: beyond this the input ring and the
  // Input lane hold back (their clients' writes wait) instead of queueing more.
  VELTOD_INPUT_BACKLOG_MAX = 4u << 20,
};

struct VeltodSession {
  u64 id;
  volatile LONG64 sequence;
  Arena *arena;                            // the terminal surface; released while hibernated
  ConptySession *conpty;
  TerminalSurface *surface;                // 0 while hibernated
  i32 slot;
  HANDLE in_event, out_event;
  u32 cols, rows;
  char command[VELTOD_COMMAND_MAX + 1];
  u32 command_length;
  b32 hibernated;
  b32 ended_reported;                      // the slot knows the child ended
  b32 start_awaited;                       // a Spawn's client waits for its start: kept until told
  u64 last_activity_us;
  char snapshot_path[VELTOD_PATH_MAX];
  // Facts for the hibernation rule.
  u64 cpu_mark_100ns, cpu_mark_us;
  b32 cpu_read;                            // its tree's CPU time has been read once
};

struct VeltodServer {
  Arena *arena;
  Theme theme;
  u64 start_filetime;
  u64 next_id;
  u64 quiet_us;
  u64 lane_frame_limit_us;                 // an Input-lane frame left incomplete this long drops its client
  u64 facts_due_us;                        // the hibernation rule's next reading of every session
  VeltodSession *sessions[VELTOD_SESSION_MAX];
  u32 count;
  u8 *shm;                                 // the mapped arena; 0 when there is none
  HANDLE shm_mapping;
  CRITICAL_SECTION lock;                   // the session table and every session
  SECURITY_ATTRIBUTES owner_only;          // the token user's SID only
  PSID user_sid;
  char temp_folder[VELTOD_PATH_MAX];
  // A test writer for snapshot files (faults injected by VELTOD_TEST_SHORT_SNAPSHOT).
  VeltodFileOps file_ops;
};

extern VeltodServer *veltod_server;

//- Sessions (veltod_session_win32.cpp); the caller holds the lock.
VeltodSession *veltod_session_find(VeltodServer *server, u64 id);
b32 veltod_session_spawn(VeltodServer *server, String8 command, String8 folder, u32 cols, u32 rows, u64 *out_id);
void veltod_session_remove(VeltodServer *server, u64 id);
b32 veltod_session_hibernate(VeltodServer *server, VeltodSession *session);
b32 veltod_session_restore(VeltodServer *server, VeltodSession *session);
void veltod_session_resize(VeltodServer *server, VeltodSession *session, u32 cols, u32 rows);
void veltod_session_input(VeltodServer *server, VeltodSession *session, const u8 *bytes, u32 length);
b32 veltod_session_running(VeltodSession *session);
u32 veltod_session_pid(VeltodSession *session);
// One step each; return the bytes moved (0 when nothing moved).
u64 veltod_pump_output(VeltodServer *server);
u64 veltod_pump_input(VeltodServer *server);

//- Process facts for the hibernation rule (veltod_tree_win32.cpp). One table of
// the system's processes is taken for a step; the facts of each session read
// in that step come from it: the shell's descendants and the CPU time of its
// whole tree (100 ns units).
b32 veltod_process_table_take(void);
void veltod_tree_facts(u32 shell_pid, u32 *children, u64 *cpu_100ns);

//- Lanes (veltod_lanes_win32.cpp).
b32 veltod_lanes_start(VeltodServer *server, DWORD *error);
void veltod_output_broadcast(u64 session_id, u32 pid, const u8 *bytes, u32 length);
// Moves queued Output-lane bytes on without blocking; drops clients that fell too far behind.
void veltod_output_flush(void);

//- Security (veltod_security_win32.cpp).
b32 veltod_security_init(VeltodServer *server);
// The pipe's client runs on this machine as this user.
b32 veltod_client_is_owner(VeltodServer *server, HANDLE pipe);
u64 veltod_now_us(void);
#endif
