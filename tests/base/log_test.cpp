// Run-log switches and files, the non-blocking ring with its skipped-records
// line, and the trace ring's CSV. Each test runs in a fresh temporary folder
// with the environment variables cleared.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "qor_core/base/base_inc.h"

namespace {

// Checks the run log and the trace ring from their switches to the files they leave behind. A test
// sets options or environment variables, calls log_setup, prints records and then reads the file
// back; log_shutdown has to come before that read so that pending lines are in the file. Trace
// records are written out on request by trace_write_csv. The log, the environment and the working
// folder belong to the whole process, so the fixture sets them up anew for each test and shuts the
// log down afterwards.
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// True for folders as well as files, which the tests use to show that no log folder was created.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// getline drops the newline, and a final newline adds no empty entry, so the number of entries
// equals the number of lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/velto_log_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    old_cwd_ = cwd;
    // Relative names such as "a.log" land in the temporary folder only because the process moves
    // there first.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Variables inherited from the shell would switch logging on in tests that expect it off.
    for (const char *v : {"VELTO_LOG", "VELTO_TRACE", "VELTO_MEASURE_STARTUP", "VELTO_MEASURE_SPLITS"}) unsetenv(v);
    // The default log path is built from APPDATA, so this keeps the tests out of the real folder.
    // The folder is not created here; the log has to do that itself.
    setenv("APPDATA", (dir_ + "/appdata").c_str(), 1);
    arena_ = arena_alloc();
  }
  void TearDown() override {
    // Runs even when a test stopped at a failed ASSERT. Most tests have already shut the log down
    // by then, so a second call must do no harm.
    log_shutdown();
    arena_destroy(arena_);
    (void)!chdir(old_cwd_.c_str());
    // The process has already gone back to its old folder, so it is not standing in the one being
    // removed.
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!system(cmd.c_str());
  }
  // The result lives in the fixture's arena, not on the stack, so its pointer can go straight into
  // log_setup and stays valid until TearDown.
  CommandLine *parse(std::vector<const char *> args) {
    String8Chain chain = {};
    str8_chain_append(arena_, &chain, str8_lit("velto.exe"));
    for (const char *a : args) str8_chain_append(arena_, &chain, str8_cstring(a));
    CommandLine *cl = push_array(arena_, CommandLine, 1);
    *cl = cmdline_parse(arena_, chain);
    return cl;
  }
  std::string default_log() { return dir_ + "/appdata/Velto/logs/velto_run.log"; }

  std::string dir_, old_cwd_;
  Arena *arena_;
};

TEST_F(LogTest, NoSwitchesCreateNothing) {
  log_setup(parse({"--quiet"}));
  EXPECT_FALSE(log_is_enabled());
  EXPECT_FALSE(trace_is_enabled());
  // Printing with the log off is allowed and leaves no file, so callers need not test
  // log_is_enabled first.
  log_printf("[Test] dropped\n");
  log_shutdown();
  EXPECT_FALSE(exists(dir_ + "/appdata"));
  EXPECT_FALSE(exists(dir_ + "/velto_run.log"));
}

TEST_F(LogTest, PathChoiceTable) {
  struct Case {
    const char *label;
    std::vector<const char *> args;
    // Null and an empty string differ: null removes the variable, while a variable set to an empty
    // string switches the log off.
    const char *env_log;   // null: unset
    std::string expect_file;
  } cases[] = {
      {"explicit file wins over local", {"--log_file=a.log", "--log_local"}, 0, "a.log"},
      {"dash spelling", {"--log-file=b.log"}, 0, "b.log"},
      {"log with value", {"--log=c.log"}, 0, "c.log"},
      {"local", {"--log_local"}, 0, "velto_run.log"},
      {"env off still logs with --log", {"--log"}, "off", "appdata/Velto/logs/velto_run.log"},
      {"env path", {}, "env.log", "env.log"},
      {"env yes means default", {}, "yes", "appdata/Velto/logs/velto_run.log"},
      {"nested file folders are created", {"--log_file=deep/er/run.log"}, 0, "deep/er/run.log"},
  };
  for (const Case &c : cases) {
    // Set or removed for every row, since a value left by the row before would still be in force.
    if (c.env_log) setenv("VELTO_LOG", c.env_log, 1);
    else unsetenv("VELTO_LOG");
    log_setup(parse(c.args));
    EXPECT_TRUE(log_is_enabled()) << c.label;
    // The label goes into the line, so a file left by another row can't pass for this one.
    log_printf("[Test] %s\n", c.label);
    log_shutdown();
    std::string path = dir_ + "/" + c.expect_file;
    EXPECT_EQ(read_file(path), std::string("[Test] ") + c.label + "\n") << c.label;
    // Two rows expect the same default file, so each row removes its own before the next one runs.
    unlink(path.c_str());
  }
  // The "local" row deleted this file, so finding it here would mean that a later row also wrote
  // to the working folder.
  EXPECT_FALSE(exists(dir_ + "/velto_run.log"));
}

TEST_F(LogTest, EnvironmentOffValues) {
  // Upper-case "OFF" shows that case is ignored, and the last value shows that set but empty means
  // off rather than the default path.
  for (const char *off : {"0", "false", "OFF", ""}) {
    setenv("VELTO_LOG", off, 1);
    log_setup(parse({}));
    EXPECT_FALSE(log_is_enabled()) << "VELTO_LOG=" << off;
    log_shutdown();
  }
}

TEST_F(LogTest, SplitTimingGetsItsOwnFileOnlyWithoutRunLog) {
  log_setup(parse({"--splits"}));
  EXPECT_TRUE(log_measure_splits());
  log_printf("[split.open] 1\n");
  log_shutdown();
  EXPECT_EQ(read_file(dir_ + "/velto_splits.log"), "[split.open] 1\n");
  unlink((dir_ + "/velto_splits.log").c_str());

  // With both switches the split lines go to the run log and no second file appears. This also
  // relies on log_setup working again after a shutdown.
  log_setup(parse({"--splits", "--log"}));
  log_printf("[split.open] 2\n");
  log_shutdown();
  EXPECT_FALSE(exists(dir_ + "/velto_splits.log"));
  EXPECT_EQ(read_file(default_log()), "[split.open] 2\n");
}

TEST_F(LogTest, TimingFlags) {
  log_setup(parse({"--time-startup"}));
  EXPECT_TRUE(log_measure_startup());
  EXPECT_FALSE(log_measure_splits());
  log_shutdown();
  // Shutdown clears the timing switches too, so one setup doesn't leak into the next.
  EXPECT_FALSE(log_measure_startup());
  setenv("VELTO_MEASURE_STARTUP", "1", 1);
  log_setup(parse({}));
  EXPECT_TRUE(log_measure_startup());
}

TEST_F(LogTest, LongLineIsCutTo2047BytesEndingInNewline) {
  log_setup(parse({"--log_local"}));
  std::string long_line(3000, 'x');
  log_printf("%s", long_line.c_str());
  log_shutdown();
  std::string text = read_file(dir_ + "/velto_run.log");
  // The limit includes the newline: 2046 characters of the text are kept and the last byte ends
  // the line, although the caller passed no newline.
  ASSERT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 2046), long_line.substr(0, 2046));
}

// With the writer stalled on the file, producers must not wait: the ring keeps
// at most 255 lines and the rest are counted and reported in one line.
TEST_F(LogTest, FullRingDropsAndReportsOnce) {
  log_setup(parse({"--log_local"}));
  log_test_hold_file_lock(1);   // a producer that waited for the writer would hang here
  // 300 lines are more than the ring holds, so with 255 kept 45 are skipped, or 44 if the writer
  // had already taken one.
  for (int i = 0; i < 300; i += 1) log_printf("[Test] line %d\n", i);
  os_sleep_ms(50);
  // Released before the shutdown, so that the writer can reach the file and empty the ring.
  log_test_hold_file_lock(0);
  log_shutdown();

  std::vector<std::string> lines = lines_of(read_file(dir_ + "/velto_run.log"));
  int written = 0, skip_lines = 0;
  long long skipped = 0;
  int last = -1;
  for (const std::string &l : lines) {
    int n;
    long long k;
    if (sscanf(l.c_str(), "[Test] line %d", &n) == 1) {
      // Dropping may leave gaps in the numbers but must not reorder the lines that remain.
      EXPECT_GT(n, last);   // in order
      last = n;
      written += 1;
    } else if (sscanf(l.c_str(), "[Log] skipped %lld diagnostic records (writer busy)", &k) == 1) {
      skipped += k;
      skip_lines += 1;
    } else {
      ADD_FAILURE() << "unexpected line: " << l;
    }
  }
  EXPECT_LE(written, 256);   // 255 in the ring, at most one in the writer's hands
  EXPECT_GE(written, 255);
  EXPECT_EQ(skip_lines, 1);
  // No line may vanish without being counted: what was written and what was reported as skipped
  // add up to all 300.
  EXPECT_EQ(written + skipped, 300);
}

TEST_F(LogTest, ProducersOnManyThreads) {
  log_setup(parse({"--log_local"}));
  // The contexts sit on this function's stack; the threads may point to them because all are
  // joined before it returns.
  struct Ctx {
    int id;
  } ctx[4] = {{0}, {1}, {2}, {3}};
  OsHandle threads[4];
  for (int t = 0; t < 4; t += 1) {
    threads[t] = os_thread_launch(
        "log_producer",
        [](void *p) {
          int id = ((Ctx *)p)->id;
          for (int i = 0; i < 200; i += 1) {
            log_printf("[T%d] %d\n", id, i);
            // Four pauses per thread give the writer time to drain the ring while the other
            // producers go on printing.
            if (i % 50 == 0) os_sleep_ms(30);
          }
        },
        &ctx[t]);
  }
  // The joins come before the shutdown, so no producer is still printing while the log closes.
  for (OsHandle t : threads) os_thread_join(t, 0xFFFFFFFFull);
  log_shutdown();
  long long total = 0;
  for (const std::string &l : lines_of(read_file(dir_ + "/velto_run.log"))) {
    long long k;
    // A skip line stands for the number it reports and any other line for one, so the sum is 4 *
    // 200 = 800 whether or not the ring overflowed.
    if (sscanf(l.c_str(), "[Log] skipped %lld", &k) == 1) total += k;
    else total += 1;
  }
  EXPECT_EQ(total, 800);
}

TEST_F(LogTest, TraceCsvKeepsNewest4096OldestFirst) {
  log_setup(parse({"--trace_local"}));
  ASSERT_TRUE(trace_is_enabled());
  EXPECT_STREQ(trace_path(), "velto_conpty_trace.csv");
  // The trace switch is separate and does not turn the run log on.
  EXPECT_FALSE(log_is_enabled());
  // Clears records from earlier tests, since the row arithmetic below assumes an empty ring.
  trace_reset_for_test();
  static const char *names[] = {"surface.create", "conpty.resize"};
  // The loop index serves as both start time and process id, so each row shows which record it
  // was. Of 5000 records the ring keeps 4096, and the oldest one left is 5000 - 4096 = 904.
  for (u64 i = 0; i < 5000; i += 1) trace_record(names[i % 2], i, (u32)i);
  trace_write_csv(trace_path());
  std::vector<std::string> lines = lines_of(read_file(dir_ + "/velto_conpty_trace.csv"));
  ASSERT_EQ(lines.size(), 4097u);
  EXPECT_EQ(lines[0], "start_us,event,duration_us,duration_ms,process_id");
  for (u64 row = 0; row < 4096; row += 1) {
    unsigned long long start, duration;
    char name[64];
    double ms;
    unsigned long pid;
    // The width 63 leaves room for the terminator in name, and the set stops at the comma.
    ASSERT_EQ(sscanf(lines[row + 1].c_str(), "%llu,%63[^,],%llu,%lf,%lu", &start, name, &duration, &ms, &pid), 5);
    EXPECT_EQ(start, 904 + row);
    EXPECT_STREQ(name, names[(904 + row) % 2]);
    EXPECT_EQ(pid, 904 + row);
    if (row > 0) break;
  }
  unsigned long long start_last;
  sscanf(lines.back().c_str(), "%llu", &start_last);
  EXPECT_EQ(start_last, 4999u);
}

TEST_F(LogTest, TraceDurationAndMilliseconds) {
  trace_reset_for_test();
  u64 start = trace_now_us();
  os_sleep_ms(3);
  // Only the start is passed in; the duration is measured when the record is made, so the sleep
  // has to come between the two calls.
  trace_record("spawn.ttfb", start, 42);
  trace_write_csv("t.csv");
  std::vector<std::string> lines = lines_of(read_file(dir_ + "/t.csv"));
  ASSERT_EQ(lines.size(), 2u);
  unsigned long long s, d;
  double ms;
  unsigned long pid;
  ASSERT_EQ(sscanf(lines[1].c_str(), "%llu,spawn.ttfb,%llu,%lf,%lu", &s, &d, &ms, &pid), 4);
  EXPECT_EQ(s, start);
  // 3 ms is 3000 us. There is no upper bound, because a busy machine may sleep longer.
  EXPECT_GE(d, 3000u);
  // The tolerance is smaller than one microsecond, or 0.001 ms, so a value that is off by one
  // would fail.
  EXPECT_NEAR(ms, d / 1000.0, 0.0006);
  EXPECT_EQ(pid, 42u);
  trace_write_csv(nullptr);   // nothing, no crash
}

TEST_F(LogTest, DefaultPathTooLongIsRefused) {
  std::string long_appdata(300, 'a');
  setenv("APPDATA", long_appdata.c_str(), 1);
  char buf[260];
  // 300 characters can't fit in 260, and the buffer must then be left empty rather than hold the
  // front part of a path.
  EXPECT_FALSE(log_default_path(buf));
  EXPECT_STREQ(buf, "");
  // An empty APPDATA falls back to the current folder. The result is a folder without a file name.
  setenv("APPDATA", "", 1);
  EXPECT_TRUE(log_default_path(buf));
  EXPECT_STREQ(buf, "./Velto/logs");
}

TEST_F(LogTest, OverLongExplicitPathIsNotCut) {
  std::string long_name = "--log_file=" + std::string(300, 'n') + ".log";
  log_setup(parse({long_name.c_str()}));
  EXPECT_TRUE(log_is_enabled());   // enabled, but without a file
  log_printf("[Test] nowhere\n");
  log_shutdown();
  // 259 characters are what a 260-byte buffer would keep of the name, so a file called that would
  // show that the path had been cut.
  std::string cut(259, 'n');
  EXPECT_FALSE(exists(dir_ + "/" + cut));
}

}  // namespace
