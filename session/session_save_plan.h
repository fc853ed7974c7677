// Writing a save job, in three steps that each run on their own: the plan
// (every file the save writes, with its new bytes), the compare (which of
// them differ from what is on disk) and the write (each differing file
// through a temporary file, checked, then moved over the old one).
#pragma once
#include "session/session_store.h"

enum SaveFileKind : u32 {
  SaveFile_Preview,
  SaveFile_Snapshot,
  SaveFile_Sessions,   // sessions.bin
  SaveFile_Json,       // sessions.json
};

// What a save left on disk for one file.
enum SaveFileResult : u32 {
  SaveFileResult_None,           // nothing: the pane has no such file now
  SaveFileResult_Written,        // the file holds this save's bytes (also when it already did)
  SaveFileResult_KeptPrevious,   // not written; the last save's file stands for the pane
};

struct SavePlanFile {
  SaveFileKind kind;
  u32 session, tab;          // the pane's place in the job (pane files)
  String8 path;
  String8 bytes;             // the new bytes; a snapshot's are in its slot, finished only when written
  SaveSlot *slot;            // a snapshot's
  b32 changed;               // differs from the disk (save_plan_compare)
  SaveFileResult result;     // save_plan_write's
};

struct SavePlan {
  String8 dir;
  SavePlanFile *files;       // each pane's preview and snapshot in tab order, then sessions.bin, sessions.json
  u32 count;
  u64 digest;                // of every byte but the snapshots' (their cache entries know what they wrote)
};

// Every file the job writes and its bytes (the agents' resume commands are
// looked up first: they go into the records). Reads no file but the agents'.
SavePlan save_plan_build(Arena *arena, SessionSaveJob *job);
// Marks each file that differs from the disk; returns how many do. With the
// digest of the last save equal to the plan's, a file at its size is taken as
// unchanged unread; otherwise its bytes are compared.
u32 save_plan_compare(Arena *arena, SavePlan *plan, u64 last_digest);
// Writes the changed files: the pane files, then sessions.bin (flushed, the
// old one kept as ".bak" or set aside when refused), then the pane files no
// tab names any more are deleted and sessions.json written. 1 when every file
// holds its new bytes; otherwise the failures are in job (failed_files,
// failure, notices) and the previous files stand.
b32 save_plan_write(Arena *arena, SavePlan *plan, SessionSaveJob *job);

// The agents' resume commands into the job's records (reads the agents' own
// files, so it runs on the save thread, never while a job is built).
void save_resume_commands(Arena *arena, SessionSaveJob *job);
