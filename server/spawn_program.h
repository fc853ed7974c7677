// The program a new pane's command starts, found before the pane is made: a
// spawn or split of a program that is not there is refused with its cause,
// as the daemon refuses one, instead of a pane that only says so. Only a
// command that cmd.exe runs (or that is a program line itself) is checked:
// cmd's own commands, variables and operators are the shell's to decide.
#pragma once
#include "qor_core/base/base_inc.h"

// The first word of `command` when it names a program to look for; empty when
// there is nothing to check: no command, one of cmd's internal commands
// ("dir", "echo.", "cd\"), a drive switch, or a word holding a variable or an
// operator (% ! ^ & | < > ( ) @).
String8 spawn_program_word(Arena *arena, String8 command);

// Where a program is looked for. Every text is a copy the caller keeps alive.
struct SpawnLookup {
  String8 program;          // the word spawn_program_word gave
  String8 folder;           // the folder the program starts in (the pane's)
  String8 path;             // PATH: folders separated by ';' (a folder may be quoted)
  String8 pathext;          // PATHEXT; empty stands for .COM;.EXE;.BAT;.CMD
  // The process launch itself (CreateProcess with no application name): the
  // folders it tries before PATH, in its order (the executable's folder, the
  // window's current folder, the system folders), and the folder a relative
  // path is taken from (the window's own current folder, not the pane's).
  String8 launch_folders;
  String8 launch_cwd;
  b32 direct;               // the launch runs the line first (a silent process, a program line); cmd after it
};

// 1 when `path` names a file that is not a folder.
typedef b32 SpawnFileQuery(void *user, String8 path);

// 1 when the program would be found, *out_path (when given) the file. The
// rule is cmd.exe's: a name with a folder in it is taken against `folder`
// when relative ("." and ".\sub" included), as given when absolute; a bare
// name in `folder`, then in each folder of PATH; each as it is when its leaf
// has an extension, then with each extension of PATHEXT. With `direct` what
// the process launch finds counts too: a bare name in the launch folders,
// then PATH; a relative path against launch_cwd; ".exe" added to a leaf with
// no extension.
b32 spawn_program_lookup(Arena *arena, const SpawnLookup *lookup, SpawnFileQuery *is_file, void *user, String8 *out_path);
// The refusal's cause: "program not found: <program> (looked in the pane's folder and PATH)".
String8 spawn_program_missing(Arena *arena, String8 program);

// A lookup that runs off the UI thread (spawn_program_win32.cpp): started
// with copies of everything it reads, polled by its owner, released once.
struct SpawnLookupJob;
// Fills PATH, PATHEXT and the launch folders of this process into `lookup`.
void spawn_lookup_environment(Arena *arena, SpawnLookup *lookup);
// Starts the lookup on a worker thread; `wake` (may be null) is set when it is
// done. 0 when no thread could be started (the caller looks on its own).
SpawnLookupJob *spawn_lookup_start(const SpawnLookup *lookup, void *wake);
b32 spawn_lookup_done(SpawnLookupJob *job);
// Once done: whether it was found.
b32 spawn_lookup_found(SpawnLookupJob *job);
// Drops the owner's hold; a job still running frees itself when it ends.
void spawn_lookup_release(SpawnLookupJob *job);
// The lookup with the system's file query, on the calling thread.
b32 spawn_program_find_now(const SpawnLookup *lookup);
