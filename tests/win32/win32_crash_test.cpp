// Crash reports: exit code 1, quiet mode, the report's text and stack, the
// minidump on the desktop, a stack overflow, a crash on another thread, and the
// thread-naming exception that must never be treated as a crash.
#include <gtest/gtest.h>
#include "win32_test_util.h"

namespace {

// Starts a probe program with a chosen fault and checks how it ends and what it leaves behind.
// Tests go through run_report, which runs the probe, passes back its exit code and returns the
// report's text; empty text stands for no report. Reports and logs live in a temporary directory
// made for each test, but the dump has a fixed name on the desktop, so the tests that look for it
// delete it before and after. Report text is narrowed to ASCII for failure messages, with ? for
// other characters.
std::string narrow(const std::wstring &w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? (char)c : '?';
  return s;
}

class CrashTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir(L"crash");
    report_ = dir_ + L"\\report.txt";
  }
  void TearDown() override { remove_tree(dir_); }
  std::wstring run_report(const std::wstring &args, DWORD *exit_code) {
    // A test may run the probe twice, and a report left from the first run would be taken for the
    // second's.
    DeleteFileW(report_.c_str());
    // The quotes enclose the whole argument, so a temporary path with spaces stays in one piece.
    ProbeRun run = run_probe(args + L" \"--crash_report=" + report_ + L"\"");
    // EXPECT rather than ASSERT, since gtest's ASSERT can only be used in functions returning
    // void.
    EXPECT_TRUE(run.finished) << narrow(args) << " (start error " << run.start_error << ", wait " << run.wait_result << ")";
    *exit_code = run.exit_code;
    return read_file_utf16(report_);
  }
  std::wstring dir_, report_;
};

TEST_F(CrashTest, QuietEndsWithExitCode1AndNoReport) {
  DWORD code = 0;
  std::wstring report = run_report(L"--quiet --fault=write --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(report.empty());
}

TEST_F(CrashTest, QuietStackOverflowEndsWithExitCode1) {
  DWORD code = 0;
  // Single dash and capitals on purpose: this spelling must silence the report just like --quiet.
  std::wstring report = run_report(L"-QUIET --fault=stack --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(report.empty());
}

TEST_F(CrashTest, TwoThreadsCrashingTogetherGiveOneReport) {
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=two_threads --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  size_t first = report.find(L"A fatal exception");
  ASSERT_NE(first, std::wstring::npos) << narrow(report);
  // Searching from first + 1 skips the match already found, so any hit is a second report.
  EXPECT_EQ(report.find(L"A fatal exception", first + 1), std::wstring::npos) << narrow(report);
}

TEST_F(CrashTest, ReportNamesTheCodeAndVersion) {
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=write --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test. 0xc0000005
  // is the Windows access violation code.
  EXPECT_EQ(report.rfind(L"A fatal exception (code 0xc0000005) occurred. The process is terminating.\n", 0), 0u)
      << narrow(report);
  // The version is spelled out here and has to change together with the program's.
  EXPECT_NE(report.find(L"\nVersion: 0.9.28"), std::wstring::npos) << narrow(report);
}

// A call through a null pointer starts the stack with "1. [NULL]" and the caller.
TEST_F(CrashTest, NullCallStackStartsWithNull) {
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=null --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  // Without symbols there is no stack section to check; the exit code has been verified by then.
  if (report.find(L"Call stack:\n") == std::wstring::npos) GTEST_SKIP() << "no symbols: " << narrow(report);
  EXPECT_NE(report.find(L"Call stack:\n1. [NULL]\n2. [0x"), std::wstring::npos) << narrow(report);
  EXPECT_NE(report.find(L"2. [0x"), std::wstring::npos) << narrow(report);
  EXPECT_NE(report.find(L"app_main"), std::wstring::npos) << narrow(report);
}

TEST_F(CrashTest, DeepStackListsThirtyTwoFramesThenEllipsis) {
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=deep --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  if (report.find(L"Call stack:\n") == std::wstring::npos) GTEST_SKIP() << "no symbols: " << narrow(report);
  // The leading newline ties the number to the start of a line. Frame 32 must be there, frame 33
  // must not, and the dots mark the cut.
  EXPECT_NE(report.find(L"\n32. [0x"), std::wstring::npos) << narrow(report);
  EXPECT_EQ(report.find(L"\n33. [0x"), std::wstring::npos) << narrow(report);
  EXPECT_NE(report.find(L"..."), std::wstring::npos) << narrow(report);
  // The faulting function must be among the listed frames, so the cut has to drop the outer
  // callers, not the innermost ones.
  EXPECT_NE(report.find(L"probe_write_fault"), std::wstring::npos) << narrow(report);
}

// A stack overflow leaves no stack for the report on the faulting thread; it is
// built on a fresh one, and the requested dump lands on the desktop.
TEST_F(CrashTest, StackOverflowStillReportsAndDumps) {
  std::wstring dump = desktop_folder() + L"\\qordbg_crash_dump.dmp";
  // With an empty folder the path would point at the root of the current drive, so stop before
  // deleting anything.
  ASSERT_FALSE(desktop_folder().empty());
  DeleteFileW(dump.c_str());
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=stack --crash_choice=dump", &code);
  EXPECT_EQ(code, 1u);
  // 0xc00000fd is the Windows stack overflow code.
  EXPECT_EQ(report.rfind(L"A fatal exception (code 0xc00000fd)", 0), 0u) << narrow(report);
  EXPECT_TRUE(file_exists(dump));
  std::string bytes = read_file_utf8(dump);
  // Minidump files begin with the signature MDMP, so this rules out an empty or foreign file.
  EXPECT_EQ(bytes.substr(0, 4), "MDMP");
  DeleteFileW(dump.c_str());
}

TEST_F(CrashTest, DumpOnlyWhenRequested) {
  std::wstring dump = desktop_folder() + L"\\qordbg_crash_dump.dmp";
  DeleteFileW(dump.c_str());
  DWORD code = 0;
  // The run without a dump comes first, right after the delete, so a file found afterwards can
  // only come from that run.
  run_report(L"--fault=write --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(file_exists(dump));
  run_report(L"--fault=write --crash_choice=dump", &code);
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(file_exists(dump));
  DeleteFileW(dump.c_str());
}

TEST_F(CrashTest, CrashOnWorkerThread) {
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=thread --crash_choice=close", &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(report.rfind(L"A fatal exception (code 0xc0000005)", 0), 0u) << narrow(report);
}

TEST_F(CrashTest, ThreadNameExceptionIsNotACrash) {
  std::wstring log = dir_ + L"\\n.log";
  DWORD code = 0;
  std::wstring report = run_report(L"--fault=name_exception --crash_choice=close \"--log_file=" + log + L"\"", &code);
  // 0 rather than 1: the probe went on after the exception and ended normally.
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(report.empty()) << narrow(report);
  // The probe's own log line shows that execution continued past the raise.
  EXPECT_NE(read_file_utf8(log).find("[probe] survived name_exception"), std::string::npos);
}

}  // namespace
