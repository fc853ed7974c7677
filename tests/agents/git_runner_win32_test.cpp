// The Windows git runner under Wine, against a stand-in git.exe that replays what
// Debian's git answered on the same repositories (tests/agents/git_runner_wine.sh
// makes them and the replay table, then runs this with VELTO_GIT_FIXTURES set).
// Also the presence-lock test of the resume lookups, with a lock held by another process.
#include "agents/diff_view.h"
#include "agents/git_jobs.h"
#include "agents/resume.h"
#include "tests/agents/git_status_expect.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

std::string env(const char *name) {
  char buffer[8192];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return n && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

std::string read_text(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

const char *const kFixed = "--no-pager|--no-optional-locks|--literal-pathspecs|-c|core.quotepath=false|-c|core.fsmonitor=false";

struct GitRunnerTest : ::testing::Test {
  std::string fixtures, standin, bin, path_before, log;
  void SetUp() override {
    fixtures = env("VELTO_GIT_FIXTURES");
    if (fixtures.empty()) GTEST_SKIP() << "needs tests/agents/git_runner_wine.sh (VELTO_GIT_FIXTURES)";
    standin = fixtures + "\\standin";
    bin = fixtures + "\\bin";
    log = standin + "\\calls.log";
    path_before = env("PATH");
    SetEnvironmentVariableA("VELTO_GIT_STANDIN", standin.c_str());
    SetEnvironmentVariableA("VELTO_GIT_STANDIN_MODE", 0);
    use_path(bin + ";" + path_before);
    DeleteFileA(log.c_str());
    // The runner's own limit is the subject of AHangingGitIsEndedInTime only; the
    // other cases must not race it with a loaded machine's slow git.exe starts.
    git_run_limit_ms = 120000;
  }
  void TearDown() override {
    git_run_limit_ms = GIT_RUN_LIMIT_MS;
    if (fixtures.empty()) return;
    use_path(path_before);
    SetEnvironmentVariableA("VELTO_GIT_STANDIN_MODE", 0);
  }
  void use_path(const std::string &p) { SetEnvironmentVariableA("PATH", p.c_str()); }
  void mode(const char *m) { SetEnvironmentVariableA("VELTO_GIT_STANDIN_MODE", m); }
  std::string repo(const char *name) { return fixtures + "\\" + name; }
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const std::string &l : lines(read_text(log))) {
      if (l.rfind("pid ", 0) != 0) out.push_back(l);
    }
    return out;
  }
};

// A folder compared the way git.exe sees its current folder.
std::string folder_key(std::string f) {
  for (char &c : f) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  }
  while (f.size() > 3 && f.back() == '\\') f.pop_back();
  return f;
}

TEST_F(GitRunnerTest, StatusJobRunsFourCommandsInOrder) {
  static GitStatus s;
  git_repo_summary(str8_cstring(repo("r\\sub").c_str()), &s, 0);
  ASSERT_TRUE(s.found);
  ASSERT_FALSE(s.failed);
  EXPECT_EQ(folder_key(s.top_level), folder_key(repo("r")));
  EXPECT_EQ(std::string(s.branch, s.branch_length), "feature/x");
  std::vector<std::string> c = calls();
  ASSERT_EQ(c.size(), 4u);
  const char *const want[4] = {
    "rev-parse|--show-toplevel",
    "symbolic-ref|--short|HEAD",
    "diff|--no-ext-diff|--no-textconv|--no-renames|--numstat|-z|HEAD|--",
    "status|--porcelain=v1|-z|--untracked-files=all",
  };
  for (u32 i = 0; i < 4; i += 1) {
    size_t tab = c[i].find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(c[i].substr(tab + 1), std::string(kFixed) + "|" + want[i]) << i;
    EXPECT_EQ(folder_key(c[i].substr(0, tab)), folder_key(i == 0 ? repo("r\\sub") : repo("r"))) << i;
  }
  ASSERT_NO_FATAL_FAILURE(expect_feature_branch_rows(s));
  // A repository without commits falls back to the empty tree; a detached HEAD says so.
  git_repo_summary(str8_cstring(repo("fresh").c_str()), &s, 0);
  ASSERT_TRUE(s.found && !s.failed);
  ASSERT_TRUE(git_status_row(s, "staged.txt"));
  EXPECT_EQ(git_status_row(s, "staged.txt")->status, 'A');
  git_repo_summary(str8_cstring(repo("detached").c_str()), &s, 0);
  EXPECT_EQ(std::string(s.branch, s.branch_length), "Detached HEAD");
}

TEST_F(GitRunnerTest, WarningsOnStderrNeverReachTheRecords) {
  // A megabyte of warnings before the answer: drained apart, so git never blocks
  // on a full pipe and no warning lands in a path. A git blocked on its pipe
  // would run into the runner's time limit and the summary would be a failure;
  // how long the run took is the machine's load, not this test's business.
  mode("stderr");
  static GitStatus s;
  git_repo_summary(str8_cstring(repo("r").c_str()), &s, 0);
  ASSERT_TRUE(s.found && !s.failed);
  EXPECT_EQ(s.row_count, 6u);
  for (u32 i = 0; i < s.row_count; i += 1) EXPECT_EQ(strstr(s.rows[i].path, "warning"), nullptr) << s.rows[i].path;
}

TEST_F(GitRunnerTest, FileDiffsAndTheAlertSummary) {
  u8 *text = 0;
  u64 len = 0;
  u32 truncated = 0;
  ASSERT_TRUE(git_file_diff(repo("r").c_str(), "a.txt", &text, &len, &truncated, 0));
  EXPECT_NE(std::string((char *)text, len).find("+B"), std::string::npos);
  free(text);
  // Untracked: the no-index comparison whose exit code 1 is success; the name with a blank
  // and the non-ASCII one arrive whole through the command line.
  const char *const untracked[] = {"new file.txt", "\xC3\xB1" "ame.txt"};
  for (const char *p : untracked) {
    ASSERT_TRUE(git_file_diff(repo("r").c_str(), p, &text, &len, &truncated, 0)) << p;
    EXPECT_NE(std::string((char *)text, len).find("+n"), std::string::npos) << p;
    free(text);
  }
  AlertChanges c;
  git_alert_summary(repo("r").c_str(), &c);
  EXPECT_EQ(std::string(c.branch, c.branch_length), "feature/x");
  // Counted as the Changes tab counts, untracked files included.
  static GitStatus tab;
  git_repo_summary(str8_cstring(repo("r").c_str()), &tab, 0);
  EXPECT_EQ(c.file_count, tab.changed_files);
  EXPECT_EQ(c.lines_added, tab.lines_added);
  EXPECT_EQ(c.lines_deleted, tab.lines_deleted);
  EXPECT_GT(c.file_count, 4) << "the untracked files are counted";
  // A quote in the path starts no git.
  u64 started = git_run_started_count();
  EXPECT_FALSE(git_file_diff(repo("r").c_str(), "x\"y", &text, &len, 0, 0));
  EXPECT_EQ(git_run_started_count(), started);
}

TEST_F(GitRunnerTest, ALargeDiffKeepsItsFirstTwoMegabytes) {
  diff_view_install();
  mode("flood");
  static PreviewState preview;
  diff_view_open(&preview, str8_cstring(repo("r").c_str()), "big.txt");
  // The diff's job starts git (seconds under a loaded Wine): the ceiling only ends a hang.
  for (u64 end = GetTickCount64() + 120000; diff_view_job_running(&preview) && GetTickCount64() < end;) {
    Sleep(5);
    preview_update(&preview, 0.016f);
  }
  ASSERT_FALSE(diff_view_job_running(&preview));
  EXPECT_TRUE(preview.diff.truncated);
  EXPECT_FALSE(preview.diff.failed);
  EXPECT_EQ(preview.file_size, 2u * 1024 * 1024);
  EXPECT_GT(preview.diff.added_count, 30000u);
  String8 footer = diff_view_footer_text(&preview);
  EXPECT_EQ(std::string((char *)footer.str, footer.size), "Large diff: showing the first 2 MB");
  diff_view_release(&preview);
}

// CJK lines over the limit: the limit falls on the last byte but one of a
// three-byte character, which is dropped whole; the rows show and the footer
// says the diff was cut.
TEST_F(GitRunnerTest, ALargeDiffOfCjkLinesIsCutBeforeACharacter) {
  diff_view_install();
  mode("flood-cjk");
  static PreviewState preview;
  diff_view_open(&preview, str8_cstring(repo("r").c_str()), "big.txt");
  // The diff's job starts git (seconds under a loaded Wine): the ceiling only ends a hang.
  for (u64 end = GetTickCount64() + 120000; diff_view_job_running(&preview) && GetTickCount64() < end;) {
    Sleep(5);
    preview_update(&preview, 0.016f);
  }
  ASSERT_FALSE(diff_view_job_running(&preview));
  EXPECT_TRUE(preview.diff.truncated);
  EXPECT_FALSE(preview.diff.failed);
  EXPECT_EQ(preview.file_size, 2u * 1024 * 1024 - 2);
  EXPECT_TRUE(utf8_is_text((const u8 *)preview.diff.text, preview.diff.text_length));
  String8 first, second;
  EXPECT_FALSE(diff_view_message(&preview, &first, &second)) << std::string((char *)first.str, first.size);
  EXPECT_GT(preview.diff.added_count, 30000u);
  String8 footer = diff_view_footer_text(&preview);
  EXPECT_EQ(std::string((char *)footer.str, footer.size), "Large diff: showing the first 2 MB");
  diff_view_release(&preview);
}

// Through git.exe as through Debian's git: a file kept in UTF-16 shows the rows
// git prints as UTF-8 text, and one converted from UTF-16 to UTF-8 shows its new
// text whole, says what the old file was, and is listed as modified.
TEST_F(GitRunnerTest, TextGitPrintsShowsAndAConversionShowsItsNewText) {
  diff_view_install();
  static PreviewState preview;
  struct Case { const char *file; u32 added, deleted; const char *note; };
  const Case cases[] = {
    {"w.txt", 2, 1, ""},
    {"conv.dat", 3, 0, "the old file is UTF-16 text"},
  };
  for (const Case &c : cases) {
    diff_view_open(&preview, str8_cstring(repo("enc").c_str()), c.file);
    for (u64 deadline = GetTickCount64() + 120000; diff_view_job_running(&preview) && GetTickCount64() < deadline;) {
      Sleep(5);
      preview_update(&preview, 0.016f);
    }
    ASSERT_FALSE(diff_view_job_running(&preview)) << c.file;
    String8 first, second;
    EXPECT_FALSE(diff_view_message(&preview, &first, &second)) << c.file << ": " << std::string((char *)first.str, first.size);
    EXPECT_EQ(preview.diff.added_count, c.added) << c.file;
    EXPECT_EQ(preview.diff.deleted_count, c.deleted) << c.file;
    String8 note = diff_view_before_note(&preview);
    EXPECT_EQ(std::string((char *)note.str, note.size), c.note) << c.file;
  }
  EXPECT_NE(std::string(preview.diff.text, preview.diff.text_length).find("+three"), std::string::npos);
  diff_view_release(&preview);
  static GitStatus tab;
  git_repo_summary(str8_cstring(repo("enc").c_str()), &tab, 0);
  ASSERT_EQ(tab.row_count, 2u);
  for (u32 i = 0; i < tab.row_count; i += 1) EXPECT_EQ(tab.rows[i].status, 'M') << tab.rows[i].path;
}

// The stand-in's process id, from its log, and whether that process still runs.
b32 process_gone(const std::string &log) {
  for (const std::string &l : lines(read_text(log))) {
    if (l.rfind("pid ", 0) != 0) continue;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)atoi(l.c_str() + 4));
    if (!h) return 1;
    b32 gone = WaitForSingleObject(h, 2000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
  }
  return 0;
}

TEST_F(GitRunnerTest, AHangingGitIsEndedInTime) {
  mode("sleep");
  // The stand-in hangs 60 s: a run that ends well before that was ended by its limit. The
  // upper bound only tells the two apart, so a loaded machine's slow start cannot fail it.
  struct Case { const char *name; b32 summary; f64 low, high; };
  const Case cases[] = {{"a job's run: 5 s", 0, 4.9, 30.0}, {"an alert summary: 3 s", 1, 2.9, 30.0}};
  git_run_limit_ms = GIT_RUN_LIMIT_MS;
  for (const Case &c : cases) {
    DeleteFileA(log.c_str());
    u64 start = os_now_us();
    if (c.summary) {
      AlertChanges changes;
      git_alert_summary(repo("r").c_str(), &changes);
      EXPECT_EQ(std::string(changes.branch, changes.branch_length), "feature/x") << "the branch comes from HEAD";
      EXPECT_EQ(changes.file_count, 0);
      EXPECT_TRUE(changes.partial) << "git was ended before it listed anything";
    } else {
      u8 *text = 0;
      u64 len = 0;
      EXPECT_FALSE(git_file_diff(repo("r").c_str(), "a.txt", &text, &len, 0, 0));
    }
    f64 took = (f64)(os_now_us() - start) / 1e6;
    EXPECT_GE(took, c.low) << c.name;
    EXPECT_LE(took, c.high) << c.name;
    EXPECT_TRUE(process_gone(log)) << c.name << ": git was left running";
  }
}

struct CancelRun {
  const char *folder;
  volatile i32 cancel;
  b32 ok;
  u64 ended_us;
};

void cancel_run_thread(void *param) {
  CancelRun *r = (CancelRun *)param;
  const char *args[] = {"status"};
  u8 *out = 0;
  u64 len = 0;
  r->ok = git_run(r->folder, args, 1, &out, &len, 0, &r->cancel, 0);
  free(out);
  r->ended_us = os_now_us();
}

TEST_F(GitRunnerTest, CancelEndsARunWithinAPoll) {
  mode("sleep");
  std::string folder = repo("r");
  CancelRun run = {folder.c_str(), 0, 1, 0};
  OsHandle t = os_thread_launch("cancel_run", cancel_run_thread, &run);
  ASSERT_FALSE(os_handle_is_zero(t));
  for (u64 end = GetTickCount64() + 120000; calls().empty() && GetTickCount64() < end;) Sleep(5);
  Sleep(200);
  u64 cancelled = os_now_us();
  InterlockedExchange((volatile LONG *)&run.cancel, 1);
  ASSERT_TRUE(os_thread_join(t, 5000));
  EXPECT_FALSE(run.ok);
  // Without a look at the flag the run would go on to the stand-in's end (60 s) or
  // the raised limit; 2.5 s leaves a loaded machine room to end the process.
  EXPECT_LT(run.ended_us - cancelled, 2500000u) << "the runner looks at the flag every few milliseconds";
  EXPECT_TRUE(process_gone(log));
}

TEST_F(GitRunnerTest, OnlyASafelyFoundGitRuns) {
  // No git.exe on PATH: nothing runs, the status fails ("Unable to read repository").
  use_path(path_before);
  static GitStatus s;
  u64 started = git_run_started_count();
  git_repo_summary(str8_cstring(repo("r").c_str()), &s, 0);
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(s.found);
  EXPECT_EQ(git_run_started_count(), started);

  // A git.exe beside this program and one in the current folder, both on PATH, never run.
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(0, self, MAX_PATH);
  std::string own(self, n);
  own = own.substr(0, own.find_last_of("\\/"));
  std::string planted_own = own + "\\git.exe", planted_cwd = repo("r") + "\\git.exe";
  ASSERT_TRUE(CopyFileA((bin + "\\git.exe").c_str(), planted_own.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((bin + "\\git.exe").c_str(), planted_cwd.c_str(), FALSE));
  char cwd_before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd_before);
  SetCurrentDirectoryA(repo("r").c_str());
  use_path(own + ";.;" + repo("r") + ";" + path_before);
  git_repo_summary(str8_lit("."), &s, 0);
  u8 *text = 0;
  u64 len = 0;
  b32 diffed = git_file_diff(repo("r").c_str(), "a.txt", &text, &len, 0, 0);
  SetCurrentDirectoryA(cwd_before);
  DeleteFileA(planted_own.c_str());
  DeleteFileA(planted_cwd.c_str());
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(diffed);
  EXPECT_TRUE(calls().empty()) << "a planted git.exe ran";
  EXPECT_EQ(git_run_started_count(), started);
}

TEST_F(GitRunnerTest, APresenceLockHeldByAnotherProcess) {
  std::string home = fixtures + "\\lockhome";
  std::string presence = home + "\\.gemini\\antigravity-cli\\presence";
  std::string brain = home + "\\.gemini\\antigravity-cli\\brain";
  auto put = [](const std::string &path, const char *text) {
    std::string dir = path.substr(0, path.find_last_of('\\'));
    os_make_directory_tree(dir.c_str());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(text, f);
    fclose(f);
  };
  put(presence + "\\held-1.lock", "");
  put(presence + "\\free-2.lock", "");
  put(brain + "\\held-1\\.system_generated\\logs\\transcript.jsonl", "{\"cwd\":\"C:\\Work\\App\"}");
  Sleep(1100);   // the other transcript is written later: the folder scan would pick it
  put(brain + "\\free-2\\.system_generated\\logs\\transcript.jsonl", "{\"cwd\":\"C:\\Work\\App\"}");
  EXPECT_FALSE(resume_file_held(str8_cstring((presence + "\\held-1.lock").c_str())));
  EXPECT_FALSE(resume_file_held(str8_cstring((presence + "\\missing.lock").c_str())));

  // A helper process opens the lock without sharing and keeps it.
  std::string cmd = "\"" + bin + "\\git.exe\" --velto-hold-lock \"" + presence + "\\held-1.lock\" 20";
  SECURITY_ATTRIBUTES sa = {sizeof(sa), 0, TRUE};
  HANDLE rd = 0, wr = 0;
  ASSERT_TRUE(CreatePipe(&rd, &wr, &sa, 0));
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = wr;
  si.hStdError = wr;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(0, &cmd[0], 0, 0, TRUE, CREATE_NO_WINDOW, 0, 0, &si, &pi));
  CloseHandle(wr);
  char said[8] = {};
  DWORD got = 0;
  ReadFile(rd, said, 4, &got, 0);
  EXPECT_EQ(std::string(said, got), "held");
  EXPECT_TRUE(resume_file_held(str8_cstring((presence + "\\held-1.lock").c_str())));
  EXPECT_FALSE(resume_file_held(str8_cstring((presence + "\\free-2.lock").c_str())));
  SetEnvironmentVariableA("USERPROFILE", home.c_str());
  Arena *arena = arena_alloc();
  String8 id = resume_find_session_id(arena, AgentKind_Antigravity, str8_lit("C:\\Work\\App"), 0);
  EXPECT_EQ(std::string((char *)id.str, id.size), "held-1") << "the running conversation, not the newest transcript";
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(rd);
  id = resume_find_session_id(arena, AgentKind_Antigravity, str8_lit("C:\\Work\\App"), 0);
  EXPECT_EQ(std::string((char *)id.str, id.size), "free-2") << "once released, the newest transcript";
  arena_destroy(arena);
}

}  // namespace
