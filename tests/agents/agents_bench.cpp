// Not a test: prints what the agent work of a frame costs. A monitor tick over
// 32 panes (the pane duties, then detection, classification and the state
// machine on each pane's last rows; half the panes run agents with full
// screens), parsing 2 MiB of git status output (numstat and porcelain
// records), and parsing a 2 MiB diff into the diff view's rows.
// Sessions are the workspace tests' fakes; the surfaces are real.
#include "agents/agent_monitor.h"
#include "agents/diff_view.h"
#include "agents/git_status.h"
#include "tests/workspace/workspace_fake_host.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// GoogleTest leaves TestBody pure virtual, so the empty override is what lets a bench create the
// workspace fixture as a plain local object. No test runner drives it: SetUp and TearDown have to
// be called by hand.
struct BenchFixture : WorkspaceFixture {
  void TestBody() override {}
};

// The clock is steady, so a change of the system time cannot bend a measurement. Only the
// difference of two readings means anything.
static double now_ms(void) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts the caller's samples in place and needs at least one of them, since it divides by the size
// and reads the last element. The p99 index is size * 99 / 100: 1980 for 2000 runs, but 19 for 20
// runs, which is the last sample, so there p99 equals the maximum.
static void report(const char *what, std::vector<double> &ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  printf("%s: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms (%zu runs)\n", what, sum / ms.size(), ms[ms.size() / 2],
         ms[ms.size() * 99 / 100], ms.back(), ms.size());
}

static void bench_monitor(void) {
  BenchFixture f;
  f.SetUp();
  Workspace *ws = f.ws;
  AlertStore store;
  alert_store_init(&store);
  ws->alerts = &store;
  RectF32 client = {0, 0, 1380, 850};
  f.first_pane();
  // The splits alternate direction to build a grid, and tabs then fill up to 32 panes, so the tick
  // meets panes in view as well as panes behind others.
  for (int i = 0; i < 15; i += 1) workspace_split(ws, i % 2 ? Split_Horizontal : Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  while (ws->pane_count < 32) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  f.settle(client);
  const char *programs[4] = {"claude", "codex", "pwsh", "node"};
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *p = &ws->panes[i];
    FakeSession *s = fake_session(p);
    s->starting = 0;
    s->running = 1;
    s->program = programs[i % 4];
    // The name is copied without its terminating zero, so program_len has to be set along with it.
    u32 n = (u32)strlen(programs[i % 4]);
    memcpy(p->program, programs[i % 4], n);
    p->program_len = n;
    // Clearing the screen and homing the cursor first puts the 28 filler rows at the top. The text
    // that decides the agent's state follows them and so lands in the last rows written.
    std::string screen = "\x1b[2J\x1b[H";
    for (u32 row = 0; row < 28; row += 1) screen += "  src/module_" + std::to_string(row) + ".c | 12 ++++++------ compiled in 0.4 s\r\n";
    screen += (i % 4 == 0) ? "* Thinking... (esc to interrupt)\r\n> " : (i % 4 == 1) ? "Do you want to proceed?\r\n 1. Yes\r\n" : "PS C:\\work> ";
    fake_feed(p, screen.c_str());
  }
  std::vector<double> ms;
  for (u32 k = 0; k < 2000; k += 1) {
    // The fake clock moves one 60 Hz frame per run, outside the timed stretch. 2000 runs pass
    // about 33 s of fake time, so time-based rules advance as they would in use, without sleeping.
    fake.now += 16667;
    double t0 = now_ms();
    agent_monitor_tick(ws, 0);
    ms.push_back(now_ms() - t0);
  }
  report("monitor tick, 32 panes", ms);
  ms.clear();
  // This loop goes on with the same workspace and clock, so it measures panes whose agents the
  // first loop has already detected.
  for (u32 k = 0; k < 2000; k += 1) {
    fake.now += 16667;
    double t0 = now_ms();
    agent_monitor_panes(ws, workspace_now_us());
    ms.push_back(now_ms() - t0);
  }
  report("  of which the agent duties", ms);
  // The store lives on this stack frame, so outstanding summary jobs are adopted before it goes
  // away. The wait ends after 500 rounds of 10 ms, about 5 s.
  for (u32 i = 0; i < 500 && store.pending; i += 1) {
    alert_store_adopt_changes(&store);
    os_sleep_ms(10);
  }
  f.TearDown();
}

static void bench_status(void) {
  std::string numstat, porcelain;
  for (u32 i = 0; numstat.size() < 2u * 1024 * 1024; i += 1) {
    std::string path = "src/components/feature_" + std::to_string(i % 997) + "/module_" + std::to_string(i) + ".tsx";
    numstat += std::to_string(i % 300) + "\t" + std::to_string(i % 170) + "\t" + path;
    // The NUL ends the record and has to be pushed as a character: appending the literal "\0"
    // would add nothing.
    numstat.push_back('\0');
    porcelain += (i % 5 == 0 ? "?? " : " M ") + path;
    porcelain.push_back('\0');
  }
  // The cut can fall inside a record, so the parser may also meet a last record without its NUL.
  numstat.resize(2u * 1024 * 1024);
  // The minimum keeps resize from growing the string, which would pad it with NULs, the record
  // separator.
  porcelain.resize(std::min<size_t>(porcelain.size(), 2u * 1024 * 1024));
  static GitStatus status;
  std::vector<double> ms;
  for (u32 k = 0; k < 40; k += 1) {
    // Each run starts from a zeroed status, and the clearing is not timed. The counts printed
    // below are therefore those of one run, not the sum of 40.
    memset(&status, 0, sizeof(status));
    double t0 = now_ms();
    git_parse_status(str8((const u8 *)numstat.data(), numstat.size()), &status);
    git_parse_porcelain(str8((const u8 *)porcelain.data(), porcelain.size()), &status);
    ms.push_back(now_ms() - t0);
  }
  printf("(%d files counted, %u rows kept)\n", status.changed_files, status.row_count);
  report("parse 2 MiB of status (numstat) + 2 MiB of porcelain records", ms);
}

static void bench_diff(void) {
  std::string diff = "diff --git a/src/big.cpp b/src/big.cpp\n--- a/src/big.cpp\n+++ b/src/big.cpp\n";
  for (u32 h = 0; diff.size() < 2u * 1024 * 1024; h += 1) {
    diff += "@@ -" + std::to_string(h * 40 + 1) + ",12 +" + std::to_string(h * 40 + 1) + ",13 @@ void function_" + std::to_string(h) + "()\n";
    for (u32 i = 0; i < 4; i += 1) diff += "   int value_" + std::to_string(i) + " = compute(argument, " + std::to_string(i) + ");\n";
    for (u32 i = 0; i < 4; i += 1) diff += "-  old_call(" + std::to_string(i) + ", \"text that was here\");\n";
    for (u32 i = 0; i < 5; i += 1) diff += "+  new_call(" + std::to_string(i) + ", \"text that is here now\", flags);\n";
    for (u32 i = 0; i < 4; i += 1) diff += "   return value_" + std::to_string(i) + ";\n";
  }
  diff.resize(2u * 1024 * 1024);
  // One preview takes the 20 parses without being cleared in between, so later runs parse over an
  // earlier result.
  static PreviewState preview;
  std::vector<double> ms;
  for (u32 k = 0; k < 20; k += 1) {
    double t0 = now_ms();
    diff_view_parse_text(&preview, "src/big.cpp", str8((const u8 *)diff.data(), diff.size()), 0);
    ms.push_back(now_ms() - t0);
  }
  printf("(%u rows, %u hunks)\n", preview.diff.row_count, preview.diff.hunk_count);
  report("parse a 2 MiB diff into the diff view's rows", ms);
  // What one frame of the card decodes: the rows of a full page (40), both sides,
  // of code, and of CJK text with emoji.
  static DiffTextLine line;
  const char *page_texts[2] = {"  new_call(3, \"text that is here now\", flags); // 34 bytes of comment here",
                               "\xE4\xB8\xAD\xE6\x96\x87\xE7\x9A\x84\xE8\xA1\x8C \xF0\x9F\x98\x80 mixed with ASCII \xE2\x9C\x85 and more"};
  const char *page_names[2] = {"decode a page of code rows (40 rows, both sides)", "decode a page of CJK and emoji rows (40 rows, both sides)"};
  for (u32 t = 0; t < 2; t += 1) {
    ms.clear();
    for (u32 k = 0; k < 200; k += 1) {
      double t0 = now_ms();
      // One sample is the whole page, 40 rows times two sides, decoded into the same line buffer.
      for (u32 r = 0; r < 80; r += 1) diff_view_text_line(page_texts[t], strlen(page_texts[t]), ".cpp", &line);
      ms.push_back(now_ms() - t0);
    }
    report(page_names[t], ms);
  }
}

int main(void) {
  tctx_set(tctx_create());
  bench_monitor();
  bench_status();
  bench_diff();
  return 0;
}
