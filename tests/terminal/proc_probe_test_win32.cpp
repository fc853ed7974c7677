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

// Ends a process and waits for its end (the ceiling only ends a hang).
static void end_process(PROCESS_INFORMATION *pi) {
  if (!pi->hProcess) return;
  TerminateProcess(pi->hProcess, 0);
  EXPECT_EQ(WaitForSingleObject(pi->hProcess, 120000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(pi->hProcess);
  CloseHandle(pi->hThread);
  *pi = PROCESS_INFORMATION{};
}

static const ProcEntry *find_entry(const std::vector<ProcEntry> &table, u32 pid) {
  for (const ProcEntry &e : table) if (e.pid == pid) return &e;
  return 0;
}

// Process ids are reused (under Wine after hundreds of starts): a program left
// by an ended process still names that process's id as its parent, and a new
// shell given the id must not take it for its own (Ctrl+C must not end it, and
// it must not keep the shell from resting). That rule is a table of facts,
// tested natively (ProcPick.*ReusedId*). This real check shows what the rule
// reads from a real table: a real child counts, its age and its ended parent's
// id stay readable, and a process started after the parent ended (as a later
// holder of its id would be) is younger than the orphan, so is not its parent.
// Its waits are for process ends; no id is waited for.
TEST(ProcProbe, ARealTableGivesTheAgesThatKeepAnOrphanFromALaterHolderOfItsParentsId) {
  PROCESS_INFORMATION parent = start_suspended(L"C:\\windows\\system32\\cmd.exe /c exit", 0);
  ASSERT_NE(parent.hProcess, nullptr);
  PROCESS_INFORMATION orphan = start_suspended(L"C:\\windows\\system32\\hostname.exe", parent.hProcess);
  ASSERT_NE(orphan.hProcess, nullptr);
  u32 programs[8];
  u32 rest = ProcRest_Unknown;
  u32 n = proc_tree_programs_now(parent.dwProcessId, programs, 8, &rest);
  ASSERT_EQ(n, 1u) << "the child is its parent's while the parent lives";
  EXPECT_EQ(programs[0], orphan.dwProcessId);
  EXPECT_EQ(rest, (u32)ProcRest_LoneProgram);

  u32 reused = parent.dwProcessId;
  end_process(&parent);
  PROCESS_INFORMATION later = start_suspended(L"C:\\windows\\system32\\cmd.exe /c exit", 0);
  ASSERT_NE(later.hProcess, nullptr);
  std::vector<ProcEntry> table(PROC_TABLE_MAX);
  table.resize(proc_table_read(table.data(), PROC_TABLE_MAX));
  const ProcEntry *o = find_entry(table, orphan.dwProcessId);
  const ProcEntry *l = find_entry(table, later.dwProcessId);
  ASSERT_TRUE(o && l) << "both are in the table";
  EXPECT_EQ(o->parent_pid, reused) << "the orphan still names its ended parent";
  EXPECT_NE(o->created, 0u);
  EXPECT_NE(l->created, 0u);
  EXPECT_LT(o->created, l->created) << "a process started later is younger";

  // The same table with the later process holding the ended parent's id.
  if (l->pid != reused) {
    for (ProcEntry &e : table) if (e.pid == reused) e.pid = 0;   // another process given the id meanwhile
    for (ProcEntry &e : table) if (e.pid == later.dwProcessId) e.pid = reused;
  }
  n = proc_tree_programs(table.data(), (u32)table.size(), reused, programs, 8);
  EXPECT_EQ(n, 0u) << "the orphan (pid " << orphan.dwProcessId << ") is not among the new holder's programs";
  EXPECT_EQ(proc_tree_rest(table.data(), (u32)table.size(), reused), (u32)ProcRest_ShellsOnly);
  end_process(&later);
  end_process(&orphan);
}
