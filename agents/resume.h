// Resume commands of coding agents. A pane that runs an agent is saved with the
// command that resumes its conversation: the conversation's id is found in the
// files the agent itself keeps under the user's home folder (USERPROFILE, else
// HOME), and when sessions load again a resume option whose conversation is gone
// is dropped. Those files are outside input: only the named keys are looked for
// in bounded reads, never parsed as JSON. Everything here only reads files and
// runs on the thread that saves or loads sessions; results go on the caller's arena.
#pragma once
#include "agents/agent_detect.h"

enum : u32 {
  RESUME_ID_MAX = 127,                  // longest id kept (they become command lines)
  RESUME_FOLDER_MAX = 259,
  RESUME_TREE_MAX = 64,
};

// The conversation id of an agent of kind 1, 2, 3 or 7 running in the folder,
// as the newest matching conversation; empty when none. process_id is the pane's
// root process (0 when unknown): conversations older than the newest process of
// its tree (less 3 s) are passed over. An id is 1-127 bytes of [A-Za-z0-9._-].
String8 resume_find_session_id(Arena *arena, AgentKind kind, String8 folder, u32 process_id);
// The command line that resumes a conversation; empty for an empty or unusable
// id or a kind without a resume form. keep_skip_permissions (Claude only) keeps
// "--dangerously-skip-permissions".
String8 resume_command_for_kind(Arena *arena, AgentKind kind, String8 id, b32 keep_skip_permissions);
// 1 when the conversation's file still exists (kinds without a finder: always 1).
b32 resume_session_exists(AgentKind kind, String8 folder, String8 id);
// The stored command, or the command without its resume option and id when that
// conversation no longer exists (the agent's name when nothing else is left).
String8 resume_command_drop_stale(Arena *arena, String8 command, String8 folder);

// The pieces, for the tests and the fuzz target.
// The string value of "key" (as "key":"value"), or empty when the key is not there.
b32 resume_json_string(String8 text, const char *key, String8 *value);
// The first run of digits after "key": as a number; 0 when the key is not there.
b32 resume_json_number(String8 text, const char *key, u64 *value);
// ASCII lower case, '\' as '/', at most 259 bytes, no trailing '/'.
String8 resume_folder_normalize(Arena *arena, String8 folder);
// A folder value as a file stores it: up to the next '"', each "\\" read as one '\', then normalised.
String8 resume_folder_from_value(Arena *arena, String8 value);
// Claude's project folder name: ':', '\' and '/' turned into '-', at most 259 bytes.
String8 resume_project_folder_name(Arena *arena, String8 folder);
// 1 when the id may stand on a command line.
b32 resume_id_is_clean(String8 id);

// Platform (resume_os_*.cpp).
// 1 when another process holds the file open (a sharing violation on a read-only,
// unshared open of the existing file). The open test never keeps the file.
b32 resume_file_held(String8 path);
// The process and its descendants (just the process when none are found); count.
u32 resume_process_tree(u32 root_pid, u32 out_ids[RESUME_TREE_MAX]);
// A process's creation time in ms since 1970-01-01 (UTC); 0 when unknown.
u64 resume_process_created_ms(u32 pid);
// Today's local date.
void resume_local_date(u32 *year, u32 *month, u32 *day);
