// What both git status tests expect of their "r" repository (branch feature/x
// off main: a.txt edited, b.txt deleted, bin.dat binary, two new files, crlf.txt
// edited under core.autocrlf), and a status row found by its path.
#pragma once
#include "agents/git_jobs.h"
#include <gtest/gtest.h>

inline const GitStatusRow *git_status_row(const GitStatus &s, const char *path) {
  i32 r = git_status_find_row(&s, str8_cstring(path));
  return r < 0 ? nullptr : &s.rows[r];
}

// The letter and line counts of each changed file of "r"; call through
// ASSERT_NO_FATAL_FAILURE.
inline void expect_feature_branch_rows(const GitStatus &s) {
  struct Want { const char *path; char status; i32 added, deleted; };
  const Want wants[] = {
    {"a.txt", 'M', 3, 1},
    {"b.txt", 'D', 0, 1},
    {"bin.dat", 'B', 0, 0},
    {"new file.txt", '?', 0, 0},
    {"\xC3\xB1" "ame.txt", '?', 0, 0},
    {"crlf.txt", 'M', 1, 0},                     // the status list decides the letter
  };
  for (const Want &w : wants) {
    const GitStatusRow *r = git_status_row(s, w.path);
    ASSERT_TRUE(r) << w.path;
    EXPECT_EQ(r->status, w.status) << w.path;
    EXPECT_EQ(r->added, w.added) << w.path;
    EXPECT_EQ(r->deleted, w.deleted) << w.path;
  }
}
