// The daemon's session rules that need no OS: the one terminal size every part
// of a session uses, when a quiet session may be hibernated, where its snapshot
// file goes and how it is written so that no terminal is lost.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  VELTOD_SESSION_MAX = 128,
  VELTOD_COMMAND_MAX = 1023,           // bytes, without the NUL
  VELTOD_FOLDER_MAX = 259,
  VELTOD_PATH_MAX = 260,
  // What the terminal surface supports; the child, the surface, the slot and
  // List all use the size clamped once to this.
  VELTOD_COLS_MIN = 10, VELTOD_COLS_MAX = 256,
  VELTOD_ROWS_MIN = 4, VELTOD_ROWS_MAX = 128,
  VELTOD_TREE_MAX = 64,                // processes of one session's tree read, the shell among them
};

enum : u64 {
  VELTOD_QUIET_US_DEFAULT = 60000000,  // a minute without output, input or requests
  VELTOD_FIRST_READING_US = 2000000,   // a session's first reading, after its spawn
};

// cols 0 means 80 and rows 0 means 24, then both are clamped.
void veltod_size_clamp(u32 cols, u32 rows, u32 *cols_out, u32 *rows_out);

// What the daemon knows of a session when it asks whether to hibernate it.
struct VeltodIdleFacts {
  u64 now_us;
  u64 last_activity_us;          // output, input or a request
  u64 quiet_us;                  // VELTOD_QUIET_US_DEFAULT unless a test shortens it
  b32 child_running;
  b32 hibernated;
  b32 has_surface;
  u32 shell_children;            // processes the shell started (0: it waits at its prompt)
  u64 tree_cpu_100ns;            // CPU time of the whole tree now
  u64 cpu_mark_100ns;            // the tree's CPU time when it was last seen in use...
  u64 cpu_mark_us;               // ...and when that was
  b32 first_reading;             // the session's first: its CPU time so far (the shell's
                                 // start-up, read within seconds of the spawn) is the
                                 // baseline, and the mark stays at the spawn
};

// Moves the mark (when the tree was last seen in use) to now when the shell has
// a child or the tree used more than 0.5% of a core's time over the quiet
// period since the mark, then answers whether the session may be hibernated
// now: quiet for the whole period, no child of the shell at any reading in it,
// and no CPU time used by the tree in it.
b32 veltod_idle_check(VeltodIdleFacts *facts);

// The descendants of `root` in a process table (ids, parent ids and creation
// times, 0 where unknown, as a system snapshot lists them), at most `capacity`;
// the root itself is not among them. A parent id names a process even after it
// ended, and ids are reused, so a chain is followed only through processes in
// the table, never back to one already taken, and never from a process to one
// older than itself that now holds its parent's id.
u32 veltod_tree_descendants(const u32 *ids, const u32 *parents, const u64 *created, u32 count, u32 root, u32 *out,
                            u32 capacity);

// "<temp>veltod_<start>_<id>.snap"; an empty temporary folder gives ".\". 0 when
// the path does not fit VELTOD_PATH_MAX bytes with its NUL.
b32 veltod_snapshot_path(char out[VELTOD_PATH_MAX], String8 temp_folder, u64 start_filetime, u64 session_id);

// How the snapshot file is written; tests replace the writer to inject faults.
typedef b32 VeltodFileWriteFn(String8 path, String8 data);     // writes and flushes
typedef u64 VeltodFileSizeFn(String8 path);                    // size on disk, 0 when missing
typedef b32 VeltodFileMoveFn(String8 from, String8 to);
struct VeltodFileOps {
  VeltodFileWriteFn *write_flushed;
  VeltodFileSizeFn *size;
  VeltodFileMoveFn *move;
  b32 (*remove)(String8 path);
};
VeltodFileOps veltod_file_ops_os(void);

// Writes `path`.tmp, checks its full size on disk, moves it over `path`. On any
// failure nothing is left behind and 0 comes back with the reason in `why`.
b32 veltod_snapshot_store(VeltodFileOps *ops, String8 path, String8 bytes, const char **why);
