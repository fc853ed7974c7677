// Process probes of a session: the program in front in its process tree and the
// current folder of a process. Windows only (the answers come from the system).
#pragma once
#if defined(_WIN32)
#include "terminal/conpty_session.h"
#include "terminal/proc_pick.h"

// The name of the program in front, or empty (no session or process yet, no
// snapshot yet, or the root is not in the table). Never waits for a snapshot: a
// refresh is queued on the thread pool at most every 1.5 s.
String8 proc_foreground_name(Arena *arena, ConptySession *session);
// The same for the tree rooted at a process id (the shell's), where no session
// record is at hand (the save thread).
String8 proc_foreground_name_of_pid(Arena *arena, u32 pid);

// One look at a session's process tree in the cached table.
struct ProcTreeReading {
  u64 table_us;        // when the table was taken; 0 before the first snapshot
  u32 shell_pid;       // the tree's root: the shell, not the Wine console shim
  String8 shell;       // the root's table name (cmd, pwsh), or empty
  u32 child_pid;       // the shell's last running child (no console host); 0 for none
  u32 rest;            // ProcRest
  String8 program;     // the program in front, or empty
};
// Like proc_foreground_name: never waits, queues a refresh when the table is old.
ProcTreeReading proc_read_tree(Arena *arena, ConptySession *session);
// From a snapshot taken now: the tree's rest (ProcRest) and its programs
// (proc_tree_programs). Waits for the snapshot (a few milliseconds): never call
// it on the UI thread.
u32 proc_tree_programs_now(u32 root_pid, u32 *out, u32 capacity, u32 *rest);
// A snapshot of the system's processes taken now into `out`; returns the number
// of entries, 0 when no snapshot was had.
u32 proc_table_read(ProcEntry *out, u32 capacity);
// A process's creation time (100 ns units), 0 when it cannot be read. Process
// ids are reused: a child is never older than its parent.
u64 proc_creation_time(u32 pid);
// A process's current folder as UTF-8, or empty.
String8 proc_current_directory(Arena *arena, u32 pid);
// Microseconds of the table in use (0 before the first snapshot).
u64 proc_snapshot_time_us(void);
#endif
