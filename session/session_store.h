// Persistence of sessions: saving every session, layout and terminal to the
// data folder (sessions.bin, sessions.json, the snapshots folder) and loading
// them at start-up. A save normally runs on a thread of its own over a job
// built on the UI thread, so a frame never waits for the disk; at exit it runs
// synchronously. One process writes a data folder: the first to take its
// named mutex; any other starts fresh and never saves.
#pragma once
#include "session/session.h"
#include "session/session_files.h"
#include "session/file_keep.h"
#include "ghostty/vt.h"

static_assert((u32)SESSIONS_FILE_ID_TOP == (u32)WORKSPACE_ID_TOP, "the files refuse the id no counter hands out");

// One pane's share of a save job. Its snapshot is either bytes encoded on the
// UI thread (remote mirrors) or a captured encoder of the manager's cache,
// which the save thread finishes into bytes.
struct SaveSlot {
  u8 *snapshot;                // the VT library's encoding, freed through it
  u64 snapshot_len;            // also set by the save thread when it finished an encoder
  struct SessionSnapshotCacheEntry *cache_entry;   // the cache entry whose encoder holds the snapshot
  SurfaceScrollState scroll;
  u32 encode_failed;           // the pane has a terminal but its snapshot could not be encoded
  u32 pid;                     // the pane's shell process, for the agent conversation lookup
  u32 skip_permissions;
  u32 agent_kind;              // the pane's agent as the monitor named it; 0 for none
  String8 program, title;      // the pane's program command and display title (job's arena)
  void *preview;               // rows x 256 cells of 56 bytes on the job's arena
  u32 preview_cols, preview_rows;
};

// A save, prepared on the UI thread: every record and text the files need and
// every terminal's snapshot, so the save thread touches nothing live. The job
// owns its arena and its snapshots.
struct SessionSaveJob {
  Arena *arena;
  char data_dir[SESSION_DATA_DIR_CAPACITY];
  u32 active;
  u32 count;
  SessionRecord *records;                      // count of them
  SessionsJsonSession json[SESSION_MAX];
  SaveSlot slots[SESSION_MAX][SESSIONS_FILE_MAX_TABS];   // by session and tab position
  u32 result;                                  // 1 written (or already on disk), 0 failed
  u64 digest;                                  // of every byte this save writes; the manager's last one on creation
  u32 unchanged;                               // the files already held exactly this save: nothing was written
  u32 failed_files;                            // files this save could not write (0: the save is whole)
  u32 keep_unnamed;                            // the start left screens no pane names: no pane file is deleted
  char failure[128];                           // the first of them and why, for the save's log line
  char layout_failure[128];                    // sessions.bin had to change and could not ("sessions.bin: why"); empty otherwise
  FileNotices notices;                         // the save thread's, merged into the manager's when the job ends
  OsHandle thread;
  // Set by the UI thread before it waits for the job: from the next file on,
  // a file another program holds is not waited out (the job's retry writes it).
  volatile u32 hurry;
};

// Every pane's snapshot encoder, kept between saves: it holds the encoded
// scrollback, so building a job encodes only what changed since the last save
// (the rows added and the screen) and the save thread joins the snapshot.
// Encoders are captured only while no job exists; a job's thread only reads them.
struct SessionSnapshotCacheEntry {
  u32 used;                     // 0: a free entry
  u32 session_id, pane_id;
  const void *surface;          // compared, never followed
  u64 sequence;                 // the surface's content_sequence at the last capture
  GhosttySnapshotEncoder encoder;
  u32 captured;                 // the encoder holds a capture of this surface
  u32 seen;
  // Set by the save thread once the captured snapshot is in the pane's file
  // with this scroll state, so an idle save does not write it again.
  u32 written;
  u64 written_length;
  SurfaceScrollState written_scroll;
};

struct SessionSnapshotCache {
  SessionSnapshotCacheEntry entries[(u32)SESSION_MAX * (u32)SESSIONS_FILE_MAX_TABS];
  u32 count;
};

//- Saving

// Builds a job from the live sessions (UI thread; captures every terminal
// that changed since the last job, which costs the rows added since).
SessionSaveJob *session_save_job_create(SessionManager *mgr);
void session_save_job_free(SessionSaveJob *job);
// Encodes up to max_rows scrollback rows of the terminals ahead of the next
// job (UI thread, while no job runs), so that a first save after start-up does
// not encode long restored scrollbacks in one frame. Returns the rows encoded
// (0 when every terminal's scrollback is already held).
u32 session_store_prepare(SessionManager *mgr, u32 max_rows);
// Writes every file from the live sessions now (encoding each terminal on this
// thread). 1 on success; 0 also when this process never saves.
b32 session_save(SessionManager *mgr);
// Writes every file from a job (the save thread's work; no live record is
// read). 1 on success.
b32 session_save_job_write(SessionSaveJob *job);
// Starts a background save when none runs; 1 when one was started (or when
// this process never saves, so that nobody retries).
b32 session_save_request(SessionManager *mgr);
// 0 while no job runs or it has not ended; 1 when it wrote, -1 when it failed.
s32 session_save_job_poll(SessionManager *mgr);
// Waits for a running job, frees it, then saves synchronously.
b32 session_save_now(SessionManager *mgr);
// Waits for a running job and frees it (nothing when none runs).
void session_save_job_finish(SessionManager *mgr);
// What a save that ended leaves in the manager whoever ran it: whether the
// layout on disk is the window's (layout_unsaved and its cause).
void session_save_note_layout(SessionManager *mgr, const SessionSaveJob *job);
// Gives back what the store holds for the manager: the snapshot cache and the
// data folder's mutex. After the last save.
void session_store_shutdown(SessionManager *mgr);

//- Loading

// Loads every saved session at start-up; with nothing usable, one fresh
// "Main Workspace". Saved screens that no loaded pane names are moved into
// "snapshots.refused" and named to the user, never left for a save to delete.
// Returns 1 (0 only without a manager).
b32 session_load(SessionManager *mgr);
// 1 when the last session_load brought back saved sessions.
b32 session_load_restored_any(SessionManager *mgr);
// With defer_screens set, session_load builds every pane but leaves its saved
// screen and scrollback on disk; this decodes them (UI thread) and clears
// defer_screens. Building a save calls it first, so a screen still waiting is
// never written over. Returns the screens restored.
u32 session_load_deferred_screens(SessionManager *mgr);
// Reads (write 0) or writes (write 1) one pane's preview file.
void session_preview_file(String8 data_dir, u32 session_id, Pane *pane, b32 write, FileNotices *notices = 0);
// Restores a pane's terminal from its snapshot file; 1 when restored. A file
// that is refused is logged, set aside as "<name>.refused" (the next save writes
// a fresh one) and named in `notices` when given.
// Without the pane's snapshot file its ".older" one is read; *older (when given)
// says so.
b32 session_load_snapshot(String8 data_dir, u32 session_id, u32 pane_id, TerminalSurface *surface,
                          FileNotices *notices = 0, b32 *older = 0);

//- The data folder

// 1 when this process may write the manager's data folder: the folder fits
// its paths and this process holds its named mutex (taken on first call).
// Logs once when it may not.
b32 session_store_is_writer(SessionManager *mgr);
// 1 when the folder and its longest file path fit the OS layer's paths; logs once when not.
b32 session_store_folder_usable(String8 data_dir);
// A pane's snapshot that a save could not replace is kept as "<name>.older":
// it still brings the pane back, and the start that reads it says the screen
// is older than its save.
String8 session_store_older_path(Arena *arena, String8 snapshot_path);
// The path of one file of the data folder ("%s\name"), or of the snapshots folder.
String8 session_store_path(Arena *arena, String8 data_dir, const char *name);
String8 session_store_pane_path(Arena *arena, String8 data_dir, const char *kind, u32 session_id, u32 pane_id);
// The folder's path hashed, ASCII case folded and either separator alike: a
// name for what belongs to the folder but lives elsewhere.
u64 session_store_folder_hash(String8 data_dir);
// The marks of screens older than their save that the data folder itself could
// not take (OlderScreenMark): kept in "%LOCALAPPDATA%\Velto", else in
// "%TEMP%\Velto", which a read-only data folder does not block. Read at
// start-up (0 marks when there are none or the file is refused, which is
// logged); written by each save that reached the pane files, with the
// snapshots it kept under their own names (none: the marks go).
u32 session_older_marks_read(Arena *arena, String8 data_dir, OlderScreenMark **marks);
void session_older_marks_write(Arena *arena, String8 data_dir, const OlderScreenMark *marks, u32 count);
// 1 when name is exactly a pane's snapshot or preview file ("snap_<s>_<p>.bin",
// "preview_<s>_<p>.bin"), with its session and pane ids.
b32 session_pane_file_name_parse(String8 name, u32 *session_id, u32 *pane_id);
