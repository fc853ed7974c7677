// The run log as the MinGW runtime builds it: wide file names, the cut of long
// lines and the non-blocking ring under the Windows locks.
#include <gtest/gtest.h>
#include "qor_core/base/base_inc.h"
#include "win32_test_util.h"

namespace {

class Win32Log : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir(L"log");
    log_ = dir_ + L"\\\u65e5\u672c\\run.log";
    arena_ = arena_alloc();
    std::string arg = "--log_file=" + utf8(log_);
    String8Chain chain = {};
    str8_chain_append(arena_, &chain, str8_lit("velto.exe"));
    str8_chain_append(arena_, &chain, str8_copy(arena_, str8((const u8 *)arg.data(), arg.size())));
    cmdline_ = cmdline_parse(arena_, chain);
  }
  void TearDown() override {
    log_shutdown();
    arena_destroy(arena_);
    remove_tree(dir_);
  }
  std::wstring dir_, log_;
  Arena *arena_;
  CommandLine cmdline_;
};

TEST_F(Win32Log, LongLineIsCutAndEndsInNewline) {
  log_setup(&cmdline_);
  std::string line(3000, 'w');
  log_printf("%s", line.c_str());
  log_shutdown();
  std::string text = read_file_utf8(log_);
  // 2046 bytes of text and the newline, which the text-mode file writes as CRLF.
  ASSERT_EQ(text.size(), 2048u);
  EXPECT_EQ(text.substr(0, 2046), line.substr(0, 2046));
  EXPECT_EQ(text.substr(2046), "\r\n");
}

TEST_F(Win32Log, FullRingDropsAndReportsOnce) {
  log_setup(&cmdline_);
  log_test_hold_file_lock(1);
  // The writer takes the first record and then waits for the file: from then on it
  // never holds the ring's lock, so only the full ring drops records, however
  // loaded the machine is.
  log_printf("[Test] line %d\n", 0);
  for (u64 end = GetTickCount64() + 60000; log_test_pending_records() != 0 && GetTickCount64() < end;) Sleep(1);
  for (int i = 1; i < 300; i += 1) log_printf("[Test] line %d\n", i);
  Sleep(50);
  log_test_hold_file_lock(0);
  log_shutdown();
  std::string text = read_file_utf8(log_);
  int written = 0, skip_lines = 0;
  long long skipped = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string l = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    long long k;
    if (l.rfind("[Test] line ", 0) == 0) written += 1;
    else if (sscanf(l.c_str(), "[Log] skipped %lld diagnostic records (writer busy)", &k) == 1) {
      skipped += k;
      skip_lines += 1;
    }
  }
  EXPECT_GE(written, 255);
  EXPECT_LE(written, 256);
  EXPECT_EQ(skip_lines, 1);
  EXPECT_EQ(written + skipped, 300);
}

TEST_F(Win32Log, TraceCsvToWidePath) {
  std::wstring csv = dir_ + L"\\\u00fc\u00f1\u00ee.csv";
  trace_reset_for_test();
  trace_record("conpty.resize", trace_now_us(), 7);
  trace_write_csv(utf8(csv).c_str());
  std::string text = read_file_utf8(csv);
  EXPECT_EQ(text.rfind("start_us,event,duration_us,duration_ms,process_id\n", 0), 0u);
  EXPECT_NE(text.find(",conpty.resize,"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), ",7\n");   // binary mode: no CR
}

}  // namespace
