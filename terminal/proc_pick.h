// The foreground-program choice over a process table: which program is in front
// in a shell's process tree. Portable; the table is filled by the process probes.
#pragma once
#include "qor_core/base/base_string.h"

enum : u32 {
  PROC_TABLE_MAX = 1024,
  PROC_NAME_MAX = 64,
};

struct ProcEntry {
  u32 pid;
  u32 parent_pid;
  u64 created;                  // creation time (100 ns units), 0 when unknown
  char name[PROC_NAME_MAX];     // lower-case executable name without ".exe", NUL-terminated
  u32 name_length;
};

// Executable file name (UTF-16) to a table name: low bytes, ASCII lower-cased,
// a final ".exe" removed, at most 63 bytes.
u32 proc_name_from_exe(const u16 *exe, u64 length, char out[PROC_NAME_MAX]);
b32 proc_is_console_host(String8 name);
b32 proc_is_system_service(String8 name);
b32 proc_is_agent_or_editor(String8 name);
b32 proc_is_tool(String8 name);
b32 proc_is_shell(String8 name);
// A shell whose cd moves its process's current folder (cmd's does; PowerShell's
// does not): the process folder of such a shell is where it stands.
b32 proc_shell_cd_moves_folder(String8 name);
// Whether `child` is a child of `parent`. Process ids are reused: an entry
// naming a parent id that now belongs to a process younger than itself is an
// orphan whose parent ended, not a child of the new holder of the id.
b32 proc_is_child_of(const ProcEntry *child, const ProcEntry *parent);
// Writes the chosen name (at most 63 bytes and a NUL) and returns its length, 0 for none.
u32 proc_pick_foreground(const ProcEntry *table, u32 count, u32 root_pid, char out[PROC_NAME_MAX]);

// What a shell's process tree shows about its rest: whether anything but the
// shell itself runs in it. Only an at-rest tree may be suspended.
enum ProcRest : u32 {
  ProcRest_Unknown = 0,     // the root is not in the table
  ProcRest_Busy = 1,        // programs run, or wsl hides what runs
  ProcRest_ShellsOnly = 2,  // the root is a shell; below it only shells and console hosts
  ProcRest_LoneProgram = 3, // one program besides shells and console hosts, without children
};
// The whole tree counts, console hosts' children included. A tree holding "wsl"
// is busy: the programs it runs inside Linux are not in the table.
u32 proc_tree_rest(const ProcEntry *table, u32 count, u32 root_pid);
// The programs of a tree: the processes under root_pid (the root too) that are
// not shells, leaving out console hosts and system services with what runs
// below them. Writes at most `capacity` process ids; returns their number.
u32 proc_tree_programs(const ProcEntry *table, u32 count, u32 root_pid, u32 *out, u32 capacity);
// Every process below root_pid, console hosts included (not the root itself).
// Writes at most `capacity` process ids; returns their number.
u32 proc_tree_descendants(const ProcEntry *table, u32 count, u32 root_pid, u32 *out, u32 capacity);
// The root's last direct child in table order that is not a console host; 0 for none.
u32 proc_last_child(const ProcEntry *table, u32 count, u32 root_pid);
