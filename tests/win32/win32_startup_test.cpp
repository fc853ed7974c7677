// Start-up end to end: the probe runs through wWinMain and the product's
// start-up; its run log, trace CSV and thread name are checked on disk, with
// paths outside the ANSI code page.
#include <gtest/gtest.h>
#include "win32_test_util.h"

namespace {

// The run log is a text-mode file: lines end in CRLF on Windows.
std::string read_log(const std::wstring &path) {
  std::string text = read_file_utf8(path), out;
  for (size_t i = 0; i < text.size(); i += 1) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir(L"startup");
    SetEnvironmentVariableW(L"APPDATA", (dir_ + L"\\appdata").c_str());
    for (const wchar_t *v : {L"VELTO_LOG", L"VELTO_TRACE", L"VELTO_MEASURE_STARTUP", L"VELTO_MEASURE_SPLITS"}) {
      SetEnvironmentVariableW(v, 0);
    }
  }
  void TearDown() override { remove_tree(dir_); }
  std::wstring dir_;
};

TEST_F(StartupTest, LogTraceAndThreadNameUnderWidePaths) {
  // Greek, Japanese and Cyrillic folder names: outside any single ANSI code page.
  std::wstring folder = dir_ + L"\\\u03a9mega\\\u65e5\u672c\u8a9e\\\u0416";
  std::wstring log = folder + L"\\run.log";
  std::wstring trace = folder + L"\\trace\\t.csv";
  ProbeRun run = run_probe(L"\"--log_file=" + log + L"\" \"--trace_file=" + trace + L"\" --probe_log=hello");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0u);
  std::string text = read_log(log);
  EXPECT_NE(text.find("[probe] quiet=0 quiet_option=0 args=4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[probe] hello\n"), std::string::npos) << text;
  // Wine 8 has SetThreadDescription; where it is missing there is nothing to read.
  if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")) {
    EXPECT_NE(text.find("[probe] thread name: main_thread\n"), std::string::npos) << text;
  }
  std::string csv = read_file_utf8(trace);
  EXPECT_EQ(csv.rfind("start_us,event,duration_us,duration_ms,process_id\n", 0), 0u) << csv;
  EXPECT_NE(csv.find(",probe.event,"), std::string::npos) << csv;
  EXPECT_FALSE(dir_exists(dir_ + L"\\appdata\\Velto"));   // explicit files: no default folder
}

TEST_F(StartupTest, DefaultLogFolderUnderWideAppData) {
  std::wstring appdata = dir_ + L"\\\u00fcser \u4e2d\u6587";
  SetEnvironmentVariableW(L"APPDATA", appdata.c_str());
  ProbeRun run = run_probe(L"--log --probe_log=default");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0u);
  std::string text = read_log(appdata + L"\\Velto\\logs\\velto_run.log");
  EXPECT_NE(text.find("[probe] default\n"), std::string::npos) << text;
}

TEST_F(StartupTest, NoSwitchesCreateNoLogsFolder) {
  wchar_t old_dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old_dir);
  SetCurrentDirectoryW(dir_.c_str());
  ProbeRun run = run_probe(L"--probe_log=nothing");
  SetCurrentDirectoryW(old_dir);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_FALSE(dir_exists(dir_ + L"\\appdata"));
  EXPECT_FALSE(file_exists(dir_ + L"\\velto_run.log"));
}

TEST_F(StartupTest, LogLocalWritesTheCurrentFolder) {
  wchar_t old_dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old_dir);
  std::wstring cwd = dir_ + L"\\\u00e9t\u00e9";
  CreateDirectoryW(cwd.c_str(), 0);
  SetCurrentDirectoryW(cwd.c_str());
  ProbeRun run = run_probe(L"--log_local --trace_local");
  SetCurrentDirectoryW(old_dir);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_NE(read_file_utf8(cwd + L"\\velto_run.log").find("[probe] quiet=0"), std::string::npos);
  EXPECT_TRUE(file_exists(cwd + L"\\velto_conpty_trace.csv"));
}

// The switches that act before parsing are whole arguments, any case; they
// still reach the command line as options.
TEST_F(StartupTest, QuietSwitchSpellings) {
  struct Case {
    const wchar_t *arg;
    const char *expect;
  } cases[] = {
      {L"--QUIET", "quiet=1 quiet_option=0"},     // the option is named "QUIET"
      {L"-Quiet", "quiet=1 quiet_option=0"},
      {L"--quiet", "quiet=1 quiet_option=1"},
      {L"--quiet=1", "quiet=0 quiet_option=1"},
      {L"--quieter", "quiet=0 quiet_option=0"},
  };
  std::wstring log = dir_ + L"\\q.log";
  for (const Case &c : cases) {
    ProbeRun run = run_probe(L"\"--log_file=" + log + L"\" " + c.arg);
    ASSERT_TRUE(run.finished) << utf8(c.arg);
    EXPECT_EQ(run.exit_code, 0u);
    std::string text = read_log(log);
    EXPECT_NE(text.find(std::string("[probe] ") + c.expect), std::string::npos) << utf8(c.arg) << ": " << text;
  }
}

// Large pages fail under Wine (and without the lock-memory privilege on
// Windows): the first large-page arena ends the process with exit code 1.
// Once app_main has returned the process ends, even when another thread still
// holds a lock that the libraries' own shutdown would wait for (a reader or a
// drawing thread caught inside a library at that moment).
TEST_F(StartupTest, ReturnEndsTheProcessWhileAThreadHoldsTheLoaderLock) {
  std::wstring log = dir_ + L"\\held.log";
  ProbeRun run = run_probe(L"\"--log_file=" + log + L"\" --return_holding_loader_lock");
  ASSERT_TRUE(run.finished) << "the process did not end after app_main returned";
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_NE(read_file_utf8(log).find("[probe] quiet=0"), std::string::npos);
}

TEST_F(StartupTest, LargePagesWithoutPrivilegeEndWithExitCode1) {
  ProbeRun run = run_probe(L"--large_pages");
  ASSERT_TRUE(run.finished);
  if (run.exit_code == 0) GTEST_SKIP() << "large pages are available here";
  EXPECT_EQ(run.exit_code, 1u);
}

}  // namespace
