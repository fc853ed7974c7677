// Ctrl+C under Wine with cmd.exe: what the shim tells of the console, and what
// reaches the shell. The choice itself is tested natively (conpty_ctrl_c_test).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include "tests/terminal/conpty_session_fixture.h"

namespace {

// The shim's answer about the console's input, asked until `want_reading`
// shows or the time is up. Only while no Ctrl+C is under way (the writer
// asks the same questions then).
b32 until_reading(ConptySession *s, u32 want_reading, u32 *keys, u32 timeout_ms = 15000) {
  u64 deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    u32 reading = 2;
    if (conpty_shim_keys_unread(s, 1000, keys, &reading) && reading == want_reading) return 1;
    if (GetTickCount64() > deadline) return 0;
    Sleep(20);
  }
}

void type_keys(ConptySession *s, const char *keys) {
  for (const char *key = keys; *key; key += 1) conpty_write(s, (const u8 *)key, 1);
}

// Words that only a command that ran prints: the echo of a typed line shows
// the variable's name.
struct Words {
  Words() {
    SetEnvironmentVariableA("VELTO_T_ALIVE", "alive");
    SetEnvironmentVariableA("VELTO_T_DROPPED", "dropped");
  }
};

}  // namespace

// One cmd.exe under Wine, Ctrl+C in each of its states:
// - the shim tells whether the shell waits on a read of its console: at its
//   prompt it does; while a program runs it does not, however often it is asked
//   (the probe is never left behind as a key: the next line runs as typed);
// - after a line that starts no program, Ctrl+C drops the typed line at once
//   and the keys typed after it reach the shell whole and in order (prints how
//   long the next line took to show its output, beside the same line typed
//   without Ctrl+C);
// - with Ctrl+C in the same write as a line that starts a program, the program
//   is waited for and ended, not the line dropped behind it (the ping would run
//   for minutes).
TEST(ConptyCtrlCWine, CmdUnderCtrlC) {
  if (!conpty_running_under_wine()) GTEST_SKIP() << "the console shim runs only under Wine";
  Words words;
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  u32 keys = 0;
  EXPECT_TRUE(until_reading(s, 1, &keys)) << "the shell at its prompt is not seen reading";
  EXPECT_EQ(keys, 0u);

  type_text(s, "ping -n 300 127.0.0.1\r");
  ASSERT_TRUE(pump.until(s, "Reply", 15000)) << pump.text;
  for (u32 i = 0; i < 5; i += 1) {
    u32 reading = 2;
    ASSERT_TRUE(conpty_shim_keys_unread(s, 5000, &keys, &reading));
    EXPECT_EQ(reading, 0u) << "look " << i << ": the shell is seen reading while ping runs";
  }
  // Keys typed ahead of a program wait in the console once the writer and the
  // console host have passed them on.
  type_text(s, "echo %VELTO_T_ALIVE%-r1\r");
  u64 deadline = GetTickCount64() + 15000;
  keys = 0;
  while (keys == 0 && GetTickCount64() < deadline) {
    u32 reading = 2;
    ASSERT_TRUE(conpty_shim_keys_unread(s, 5000, &keys, &reading));
    EXPECT_EQ(reading, 0u) << "the shell is seen reading while ping runs";
    if (keys == 0) Sleep(20);
  }
  EXPECT_GT(keys, 0u) << "keys typed ahead of a program are not seen unread";
  type_text(s, "\x03");
  ASSERT_TRUE(pump.until(s, "\nalive-r1\r", 30000)) << "the line typed ahead did not run as typed: " << pump.text;
  EXPECT_TRUE(until_reading(s, 1, &keys)) << "the shell back at its prompt is not seen reading";

  const char *lines[] = {"cd", "", "echo %VELTO_T_ALIVE%-e", "set VELTO_T_UNUSED=1"};
  u32 n = 0;
  for (const char *line : lines) {
    for (b32 with_ctrl_c = 0; with_ctrl_c < 2; with_ctrl_c += 1) {
      n += 1;
      char next[64], seen[64];
      snprintf(next, sizeof(next), "echo %%VELTO_T_ALIVE%%-%u\r", n);
      snprintf(seen, sizeof(seen), "\nalive-%u\r", n);
      type_keys(s, line);
      type_keys(s, "\r");
      // A line typed and never entered is what Ctrl+C drops.
      if (with_ctrl_c) type_keys(s, "echo %VELTO_T_DROPPED%-x");
      u64 t0 = GetTickCount64();
      if (with_ctrl_c) type_keys(s, "\x03");
      type_keys(s, next);
      ASSERT_TRUE(pump.until(s, seen, 15000)) << "'" << line << "': the next line was lost: " << pump.text;
      printf("[figure] '%s' Enter%s, then a line: its output after %llu ms\n", line, with_ctrl_c ? ", Ctrl+C" : "",
             (unsigned long long)(GetTickCount64() - t0));
    }
  }
  type_keys(s, "echo %VELTO_T_ALIVE%-a\r\x03" "echo %VELTO_T_ALIVE%-b\r" "echo %VELTO_T_ALIVE%-c\r");
  ASSERT_TRUE(pump.until(s, "\nalive-c\r", 15000)) << pump.text;
  std::string text = pump.plain();
  size_t a = text.find("\nalive-a\r"), b = text.find("\nalive-b\r"), c = text.find("\nalive-c\r");
  EXPECT_NE(a, std::string::npos) << text;
  EXPECT_NE(b, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(text.find("dropped-x"), std::string::npos) << "a dropped line ran: " << text;

  type_text(s, "ping -n 300 127.0.0.1\r\x03");
  type_keys(s, "echo %VELTO_T_ALIVE%-p\r");
  EXPECT_TRUE(pump.until(s, "\nalive-p\r", 60000)) << "the ping was not ended: " << pump.text;
  EXPECT_EQ(s->running, 1);
  conpty_close(s);
}
