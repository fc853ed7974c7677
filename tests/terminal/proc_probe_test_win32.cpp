// Process probes against a real cmd.exe session.
#include <gtest/gtest.h>
#include <string>
#include <vector>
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

static PROCESS_INFORMATION start_suspended(const wchar_t *line, HANDLE parent) {
  std::wstring text = line;
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof(si);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(0, 1, 0, &size);
  std::vector<u8> list(size);
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = parent ? (LPPROC_THREAD_ATTRIBUTE_LIST)list.data() : 0;
  if (attributes) {
    InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof(parent), 0, 0);
    si.lpAttributeList = attributes;
  }
  PROCESS_INFORMATION pi = {};
  DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | (attributes ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!CreateProcessW(0, &text[0], 0, 0, FALSE, flags, 0, 0, &si.StartupInfo, &pi)) pi = PROCESS_INFORMATION{};
  if (attributes) DeleteProcThreadAttributeList(attributes);
  return pi;
}

static void end_process(PROCESS_INFORMATION *pi) {
  if (!pi->hProcess) return;
  TerminateProcess(pi->hProcess, 0);
  WaitForSingleObject(pi->hProcess, 5000);
  CloseHandle(pi->hProcess);
  CloseHandle(pi->hThread);
  *pi = PROCESS_INFORMATION{};
}

// Process ids are reused (under Wine after a few hundred starts). A program
// left by an ended process still names that process's id as its parent; when a
// new shell is given the id, the program is not the shell's: Ctrl+C must not
// end it and it must not keep the shell from resting.
TEST(ProcProbe, AnOrphanNamingAReusedIdIsNotTheNewHoldersChild) {
  PROCESS_INFORMATION ended = start_suspended(L"C:\\windows\\system32\\cmd.exe /c exit", 0);
  ASSERT_NE(ended.hProcess, nullptr);
  PROCESS_INFORMATION orphan = start_suspended(L"C:\\windows\\system32\\hostname.exe", ended.hProcess);
  ASSERT_NE(orphan.hProcess, nullptr);
  u32 reused = ended.dwProcessId;
  end_process(&ended);
  PROCESS_INFORMATION holder = {};
  for (u32 tries = 0; tries < 5000 && !holder.hProcess; tries += 1) {
    PROCESS_INFORMATION next = start_suspended(L"C:\\windows\\system32\\cmd.exe /c exit", 0);
    if (next.dwProcessId == reused) holder = next;
    else end_process(&next);
  }
  if (!holder.hProcess) {
    end_process(&orphan);
    GTEST_SKIP() << "process id " << reused << " was not given out again in 5000 starts";
  }
  u32 programs[8];
  u32 rest = ProcRest_Unknown;
  u32 n = proc_tree_programs_now(reused, programs, 8, &rest);
  EXPECT_EQ(n, 0u) << "the orphan (pid " << orphan.dwProcessId << ") is not among the new shell's programs";
  EXPECT_EQ(rest, (u32)ProcRest_ShellsOnly);
  end_process(&holder);
  end_process(&orphan);
}
