// What git tells about a folder: the change summary of an alert, the status of
// a repository for the Changes tab, and the parsers of git's numstat and
// porcelain output (outside input: every field is bounded and checked).
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  GIT_PATH_MAX = 260,            // path buffers, NUL included
  GIT_STATUS_ROWS = 64,
  GIT_SUMMARY_FILES = 4,
  GIT_OUTPUT_MAX = 2u * 1024 * 1024,
};

struct AlertChangesFile {
  char path[GIT_PATH_MAX];
  u16 path_length;
  char status;                   // as a GitStatusRow's
  u16 added, deleted;            // capped at 32767
};

struct AlertChanges {
  char folder[GIT_PATH_MAX];     // the repository's top folder (the asked folder when none was found)
  char branch[64];
  u16 branch_length;
  u16 file_count;
  i32 lines_added;
  i32 lines_deleted;
  AlertChangesFile files[GIT_SUMMARY_FILES];
  u8 files_kept;
  u8 partial;                    // git was ended before it had listed everything: the counts are lower bounds
};

struct GitStatusRow {
  char path[GIT_PATH_MAX];
  u16 path_length;
  char status;                   // 'A' 'D' 'M' 'B' 'R' 'U' '?'
  i32 added, deleted;
};

struct GitStatus {
  char branch[64];
  u16 branch_length;
  i32 changed_files;
  i32 lines_added, lines_deleted;
  GitStatusRow rows[GIT_STATUS_ROWS];
  u32 row_count;
  char top_level[GIT_PATH_MAX];
  i32 found;
  i32 failed;
  u32 truncated;
  char error[192];               // why it failed, for the user; empty when it did not
  i32 not_repository;            // git said the folder is in no repository (error holds a plain line)
};

// "--numstat" text (lines of added, tab, deleted, tab, path) into a summary; the branch stays.
void git_parse_numstat(String8 text, AlertChanges *out);
// "--numstat -z" text (NUL-separated, or line-separated without a NUL) added to a status.
void git_parse_status(String8 text, GitStatus *status);
// "status --porcelain=v1 -z" records merged into a status's rows.
void git_parse_porcelain(String8 text, GitStatus *status);
// An alert's summary from a status: the same file count and line totals the
// Changes tab shows, and its first rows.
void git_alert_changes_from_status(const GitStatus *status, AlertChanges *out);
// 1 when a line of git's stderr says the folder belongs to no repository.
b32 git_error_not_repository(const char *error_line);
#define GIT_NOT_REPOSITORY_TEXT "This folder is not a git repository"

// The index of the row with exactly this path, or -1.
i32 git_status_find_row(const GitStatus *status, String8 path);
