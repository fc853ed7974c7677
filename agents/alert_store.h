// The alert list of the application: waiting, finished, bell, notification and
// update alerts, newest first, with the git change summaries that background
// jobs deliver later. UI thread only, except the summary jobs' own records.
#pragma once
#include "agents/agent_detect.h"
#include "agents/git_status.h"

enum : u32 {
  ALERT_STORE_MAX = 64,
  ALERT_MERGE_US = 999999,
  ALERT_BODY_CAPACITY = 512,   // a notice about the user's files is kept whole (it ends by saying where they went)
};

enum AlertKindValue : u32 {
  AlertKind_Waiting = 1,
  AlertKind_Finished = 2,
  AlertKind_Bell = 3,
  AlertKind_Notification = 4,
  AlertKind_Update = 5,
};
typedef u32 AlertKind;

struct Alert {
  u32 id;
  u64 state;                   // which state it tells (the Quake console), 0 for an event
  u32 session_id, panel_id, pane_id;
  AlertKind kind;
  AgentKind agent;
  char title[64];
  u32 title_length;
  char body[ALERT_BODY_CAPACITY];
  u32 body_length;
  u64 time_us;
  u32 read;
  AlertChanges changes;
};

// One summary job: the worker writes only `result` and then `done` (release);
// the UI thread reads `result` after seeing `done` (acquire) and frees it.
struct AlertChangesRequest {
  u32 alert_id;
  char folder[GIT_PATH_MAX];
  AlertChanges result;
  i32 done;
  AlertChangesRequest *next;
};

struct AlertStore {
  Alert alerts[ALERT_STORE_MAX];
  u32 count;
  u32 unread;
  u32 next_id;
  AlertChangesRequest *pending;
};

void alert_store_init(AlertStore *store);
// The id of the alert that now stands for the event (a new one, or the head when
// the same pane of the same session raised the same kind within a second, and,
// unless it is an agent's question, finished work or a bell, with the same title
// and body); 0 without a store.
u32 alert_push(AlertStore *store, u32 session_id, u32 panel_id, u32 pane_id, AlertKind kind, AgentKind agent, String8 title,
               String8 body, u64 now_us);
// A state told again (the Quake console on or off): `state` names it, never 0,
// and the alert replaces every earlier one of the same state instead of adding
// to the list. Returns the new alert's id; 0 without a store.
u32 alert_push_state(AlertStore *store, u64 state, u32 session_id, u32 panel_id, u32 pane_id, AlertKind kind,
                     AgentKind agent, String8 title, String8 body, u64 now_us);
void alert_mark_read(AlertStore *store, u32 id);
void alert_remove(AlertStore *store, u32 id);
Alert *alert_find(AlertStore *store, u32 id);
// Removes every alert (the next id stays).
void alert_store_clear(AlertStore *store);
// Writes the cleaned text with a NUL into dst (capacity bytes) and returns it.
String8 alert_sanitize_text(char *dst, u32 capacity, String8 text);
// Copies finished summaries into their alerts and frees those requests.
void alert_store_adopt_changes(AlertStore *store);
// Starts a summary job for an alert's folder; 0 when it could not start.
b32 alert_store_request_changes(AlertStore *store, u32 alert_id, String8 folder);
