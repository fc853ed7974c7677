// Process probes against a real cmd.exe session.
#include <gtest/gtest.h>
#include "terminal/proc_probe.h"

TEST(ProcProbe, ForegroundOfACmdSessionIsCmd) {
  ConptySession *s = conpty_spawn_async(0, str8_lit("cmd.exe"), str8_empty(), 80, 24);
  ASSERT_NE(s, nullptr);
  u64 deadline = GetTickCount64() + 15000;
  while (s->starting && GetTickCount64() < deadline) Sleep(5);
  ASSERT_EQ(s->running, 1);
  Arena *arena = arena_alloc();
  // The first answer may come before any snapshot; a refresh is queued, never awaited.
  String8 name = proc_foreground_name(arena, s);
  deadline = GetTickCount64() + 10000;
  while (!name.size && GetTickCount64() < deadline) {
    Sleep(50);
    name = proc_foreground_name(arena, s);
  }
  EXPECT_EQ(std::string((char *)name.str, name.size), "cmd");
  conpty_close(s);
  arena_destroy(arena);
}

TEST(ProcProbe, CurrentDirectoryOfThisProcess) {
  Arena *arena = arena_alloc();
  SetCurrentDirectoryW(L"C:\\windows\\");
  String8 dir = proc_current_directory(arena, GetCurrentProcessId());
  EXPECT_EQ(std::string((char *)dir.str, dir.size), "C:\\windows");
  SetCurrentDirectoryW(L"C:\\");
  dir = proc_current_directory(arena, GetCurrentProcessId());
  EXPECT_EQ(std::string((char *)dir.str, dir.size), "C:\\");
  EXPECT_EQ(proc_current_directory(arena, 0).size, 0u);
  arena_destroy(arena);
}
