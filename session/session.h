// Sessions: isolated environments of the window, each a name, a colour and one
// Workspace on its own arena. The SessionManager holds up to 32, knows the active
// one, creates, switches (with a vertical slide) and closes them. UI thread only.
#pragma once
#include "workspace/workspace.h"
#include "session/file_notices.h"
#include "session/session_save_retry.h"

enum : u32 {
  SESSION_MAX = 32,
  SESSION_NAME_CAPACITY = 64,
  SESSION_DATA_DIR_CAPACITY = 260,
};

// The name of the session a first start makes.
#define SESSION_FIRST_NAME "Main Workspace"

struct SessionSaveJob;
struct SessionSnapshotCache;

// A pane's saved screen that the load left in the snapshots folder with no
// pane of its own: its ids are never handed out while it is there.
struct SessionHeldScreen {
  u32 session_id, pane_id;
};

struct Session {
  u32 id;
  char name[SESSION_NAME_CAPACITY];
  u32 name_len;
  Workspace *workspace;
  u64 activated_us;
  Vec4F32 colour;
  u32 live;
};

// Screens the last load restored from a snapshot older than their save.
struct SessionOlderScreens {
  u32 count;
  char names[80];              // their panes' titles, quoted, ", "-separated
  b32 cut;                     // more titles than fit
  b32 told;
};

struct SessionManager {
  Arena *arena;
  Theme style;
  TerminalFont fonts;
  FontTag font_tag;
  Session sessions[SESSION_MAX];
  u32 count;
  u32 active;
  u32 next_id;
  char data_dir[SESSION_DATA_DIR_CAPACITY];
  RectF32 layout_rect;
  u32 prev_index;
  Spring slide;                // the switch animation: 1 -> 0, stepped by session_slide_step
  u32 sliding;
  f32 slide_dir;
  Spring label;
  u64 slide_end_us;
  SessionSaveJob *save_job;
  SessionSaveRetry save_retry; // failing background saves wait on this clock, whoever asks for one
  u32 writer;                  // 0 not asked yet, 1 this process writes data_dir, 2 another does
  OsHandle writer_mutex;
  u32 restored;                // the last load brought back saved sessions
  u32 defer_screens;           // set before session_load: saved screens wait for session_load_deferred_screens
  u32 screens_pending;         // panes whose saved screen waits
  SessionSnapshotCache *snapshot_cache;   // the session store's; see session_store.h
  FileNotices notices;         // refused or unwritable session files, for the user (UI thread)
  SessionOlderScreens older_screens;
  struct OlderScreenMark *older_marks;   // screens a save could not replace, marked outside the data folder
  u32 older_mark_count;
  u32 unnamed_screens_stay;    // the load could not keep aside screens no pane names: saves delete no pane file
  SessionHeldScreen *held_screens;   // those screens (on the manager's arena): no new session or pane takes their ids
  u32 held_screen_count;
  u64 written_digest;          // the last save that reached the disk: an idle window's saves write nothing
  // The last save could not write sessions.bin: the sessions, panels and tabs
  // on disk are older than the window's, and a quit asks before they are lost.
  u32 layout_unsaved;
  char layout_problem[128];    // "sessions.bin: <why>"
};

SessionManager *session_manager_create(Arena *arena, const Theme *style, const TerminalFont *fonts, FontTag font_tag,
                                       String8 data_dir);
// The theme and fonts in force, from which sessions made later are built.
void session_manager_take_style(SessionManager *mgr, const Theme *style, const TerminalFont *fonts, FontTag font_tag);
Session *session_active(SessionManager *mgr);
Session *session_find(SessionManager *mgr, u32 id);
u32 session_create(SessionManager *mgr, String8 name, String8 command, String8 cwd);
// The session's name becomes at most SESSION_NAME_CAPACITY - 1 bytes of `name`,
// cut before a character that does not fit whole (never inside a UTF-8 sequence).
void session_name_set(Session *session, String8 name);
b32 session_switch(SessionManager *mgr, u32 index, f32 direction);
// Advances a running switch slide by dt seconds (the critically damped
// approach, which never overshoots) and ends it once it settles.
void session_slide_step(SessionManager *mgr, f32 dt);
// Advances the session label shown by a switch: it stays until slide_end_us and
// then fades out. `slow_dt` above 0 (a slow frame) steps that whole interval exactly.
void session_label_step(SessionManager *mgr, u64 now_us, f32 dt, f32 slow_dt);
// The slide or the label moves by itself (the label waiting out its time does not:
// session_label_wake_us says when it starts to fade).
b32 session_is_animating(SessionManager *mgr);
u64 session_label_wake_us(SessionManager *mgr, u64 now_us);
b32 session_close(SessionManager *mgr, u32 index);
// session_close for the user's close of a session: when it is the only one, a
// fresh session as at a first start (SESSION_FIRST_NAME, with `command` and
// `cwd`) takes its place and is shown, so the window always has one to show and
// to take keys. Returns 0 as session_close does.
b32 session_close_keep_one(SessionManager *mgr, u32 index, String8 command, String8 cwd);
String8 session_subtitle(Arena *arena, Session *session);
void session_tick_background(SessionManager *mgr, f32 dt);
void session_tick_all(SessionManager *mgr, f32 dt);
Vec4F32 session_colour_for_id(u32 id);
// The arena and workspace of a new entry, laid out in the manager's rectangle (no panels yet).
Workspace *session_build_workspace(SessionManager *mgr, Session *s);
