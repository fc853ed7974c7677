// The foreground-program choice over a process table.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "terminal/proc_pick.h"

static ProcEntry entry(u32 pid, u32 parent, const char *name) {
  ProcEntry e = {};
  e.pid = pid;
  e.parent_pid = parent;
  e.name_length = (u32)strlen(name);
  memcpy(e.name, name, e.name_length);
  return e;
}

TEST(ProcPick, ForegroundProgramOfATree) {
  struct Case { const char *name; std::vector<ProcEntry> table; u32 root; const char *expected; } cases[] = {
    {"agent under a tool", {entry(10, 1, "pwsh"), entry(11, 10, "node"), entry(12, 11, "claude")}, 10, "claude"},
    {"first tool in table order", {entry(10, 1, "pwsh"), entry(20, 10, "less"), entry(21, 10, "git")}, 10, "less"},
    {"tool below a shell", {entry(10, 1, "pwsh"), entry(11, 10, "cmd"), entry(12, 11, "cargo")}, 10, "cargo"},
    {"shell alone", {entry(10, 1, "pwsh"), entry(11, 10, "conhost")}, 10, "pwsh"},
    {"only shells below", {entry(10, 1, "pwsh"), entry(11, 10, "cmd")}, 10, "pwsh"},
    {"leaf of unknown programs", {entry(10, 1, "cmd"), entry(11, 10, "a"), entry(12, 11, "b"), entry(13, 10, "c")}, 10, "c"},
    {"editor prefix", {entry(10, 1, "bash"), entry(11, 10, "muse-bin-x86")}, 10, "muse-bin-x86"},
    {"root missing", {entry(11, 10, "cmd")}, 99, ""},
    {"console hosts are not children", {entry(10, 1, "cmd"), entry(11, 10, "conhost"), entry(12, 11, "vim")}, 10, "cmd"},
  };
  for (const Case &c : cases) {
    char out[PROC_NAME_MAX];
    u32 n = proc_pick_foreground(c.table.data(), (u32)c.table.size(), c.root, out);
    EXPECT_EQ(std::string(out, n), c.expected) << c.name;
  }
}

TEST(ProcPick, NamesFromExecutables) {
  struct Case { const char *exe; const char *name; } cases[] = {
    {"CMD.EXE", "cmd"}, {"pwsh.exe", "pwsh"}, {"node", "node"}, {"a.exe.exe", "a.exe"},
    {"Muse-Bin-X.Exe", "muse-bin-x"},
  };
  for (const Case &c : cases) {
    std::u16string w;
    for (const char *p = c.exe; *p; p += 1) w.push_back((char16_t)*p);
    char out[PROC_NAME_MAX];
    u32 n = proc_name_from_exe((const u16 *)w.data(), w.size(), out);
    EXPECT_EQ(std::string(out, n), c.name);
  }
  std::u16string long_name(100, u'x');
  char out[PROC_NAME_MAX];
  EXPECT_EQ(proc_name_from_exe((const u16 *)long_name.data(), long_name.size(), out), 63u);
  EXPECT_TRUE(proc_is_console_host(str8_lit("OpenConsole")));
  EXPECT_FALSE(proc_is_console_host(str8_lit("cmd")));
}
