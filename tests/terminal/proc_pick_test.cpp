// The foreground-program choice over a process table.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "terminal/proc_pick.h"

// The zeroed entry leaves created at 0, an unknown age, so tables built with this helper are
// linked by parent id alone. The name is copied without a terminator and its length is not
// checked, so it has to fit the array.
static ProcEntry entry(u32 pid, u32 parent, const char *name) {
  ProcEntry e = {};
  e.pid = pid;
  e.parent_pid = parent;
  e.name_length = (u32)strlen(name);
  memcpy(e.name, name, e.name_length);
  return e;
}

TEST(ProcPick, ForegroundProgramOfATree) {
  // A known agent wins over the tool above it, and among sibling tools the first in the table
  // wins. With only unknown programs a leaf is taken: b and c both qualify, and c, later in the
  // table, is expected although b sits deeper. Anything under a console host is ignored, so vim
  // there leaves cmd as the answer.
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
    {"a service Wine started from the shell", {entry(10, 1, "cmd"), entry(11, 10, "rpcss")}, 10, "cmd"},
    {"a program beside a service", {entry(10, 1, "cmd"), entry(11, 10, "ping"), entry(12, 10, "rpcss")}, 10, "ping"},
  };
  for (const Case &c : cases) {
    char out[PROC_NAME_MAX];
    // A missing root gives length 0, which makes the string empty without reading the unfilled
    // buffer.
    u32 n = proc_pick_foreground(c.table.data(), (u32)c.table.size(), c.root, out);
    EXPECT_EQ(std::string(out, n), c.expected) << c.name;
  }
}

TEST(ProcPick, NamesFromExecutables) {
  // Only one .exe suffix is removed, in any case, so a.exe.exe keeps its inner one. The rest of
  // the name is lowercased.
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
  // A name of 100 characters is cut to 63, and the returned length is the cut one, so callers can
  // use it directly as the size of the output.
  EXPECT_EQ(proc_name_from_exe((const u16 *)long_name.data(), long_name.size(), out), 63u);
  EXPECT_TRUE(proc_is_console_host(str8_lit("OpenConsole")));
  EXPECT_FALSE(proc_is_console_host(str8_lit("cmd")));
}

TEST(ProcPick, RestOfATree) {
  // One program that is not a shell makes the tree a LoneProgram, and a second process under it
  // makes it Busy, even if that is a shell. For example, ninja with cc1plus below it is Busy,
  // while timeout alone is not. wsl is Busy by itself, as the root too. Unlike the foreground
  // choice, this count does look below console hosts: vim under conhost gives LoneProgram. Entries
  // may come in any order, and ping ten levels below the root is still found.
  struct Case { const char *name; std::vector<ProcEntry> table; u32 root; u32 expected; } cases[] = {
    {"shell alone", {entry(10, 1, "cmd")}, 10, ProcRest_ShellsOnly},
    {"shells and console hosts", {entry(10, 1, "pwsh"), entry(11, 10, "conhost"), entry(12, 10, "cmd")}, 10,
     ProcRest_ShellsOnly},
    {"root missing", {entry(11, 10, "cmd")}, 10, ProcRest_Unknown},
    {"no root", {entry(10, 1, "cmd")}, 0, ProcRest_Unknown},
    {"a timer waits", {entry(10, 1, "cmd"), entry(11, 10, "timeout")}, 10, ProcRest_LoneProgram},
    {"a build below a nested shell", {entry(10, 1, "pwsh"), entry(11, 10, "cmd"), entry(12, 11, "ninja"),
                                      entry(13, 12, "cc1plus")}, 10, ProcRest_Busy},
    {"a server with a worker", {entry(10, 1, "pwsh"), entry(11, 10, "node"), entry(12, 11, "node")}, 10,
     ProcRest_Busy},
    {"a program that runs a shell", {entry(10, 1, "pwsh"), entry(11, 10, "claude"), entry(12, 11, "bash")}, 10,
     ProcRest_Busy},
    {"wsl hides its programs", {entry(10, 1, "pwsh"), entry(11, 10, "wsl")}, 10, ProcRest_Busy},
    {"wsl as the root", {entry(10, 1, "wsl")}, 10, ProcRest_Busy},
    {"a program below a console host", {entry(10, 1, "cmd"), entry(11, 10, "conhost"), entry(12, 11, "vim")}, 10,
     ProcRest_LoneProgram},
    {"deeper than eight levels", {entry(10, 1, "cmd"), entry(11, 10, "cmd"), entry(12, 11, "cmd"), entry(13, 12, "cmd"),
                                  entry(14, 13, "cmd"), entry(15, 14, "cmd"), entry(16, 15, "cmd"), entry(17, 16, "cmd"),
                                  entry(18, 17, "cmd"), entry(19, 18, "cmd"), entry(20, 19, "ping")}, 10,
     ProcRest_LoneProgram},
    {"children listed before their parent", {entry(12, 11, "ping"), entry(10, 1, "cmd"), entry(11, 10, "cmd")}, 10,
     ProcRest_LoneProgram},
    {"other trees do not count", {entry(10, 1, "cmd"), entry(20, 1, "node"), entry(21, 20, "node")}, 10,
     ProcRest_ShellsOnly},
    {"the root is the program", {entry(10, 1, "claude")}, 10, ProcRest_LoneProgram},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(proc_tree_rest(c.table.data(), (u32)c.table.size(), c.root), c.expected) << c.name;
  }
}

TEST(ProcPick, LastRunningChildOfTheRoot) {
  std::vector<ProcEntry> table = {entry(10, 1, "cmd"), entry(11, 10, "ping"), entry(12, 10, "conhost"),
                                  entry(13, 11, "sub")};
  // The result is a process id, and 0 stands for no child. Here conhost (12) comes later in the
  // table than ping (11) but is passed over, and sub (13) belongs to ping, so 11 remains.
  EXPECT_EQ(proc_last_child(table.data(), (u32)table.size(), 10), 11u) << "console hosts and grandchildren skipped";
  table.push_back(entry(14, 10, "node"));
  // Among several direct children the one latest in the table wins, so appending 14 replaces 11.
  EXPECT_EQ(proc_last_child(table.data(), (u32)table.size(), 10), 14u);
  EXPECT_EQ(proc_last_child(table.data(), (u32)table.size(), 99), 0u);
  // A service Wine started from the shell is not where the user works.
  table.push_back(entry(15, 10, "rpcss"));
  EXPECT_EQ(proc_last_child(table.data(), (u32)table.size(), 10), 14u);
}

// What Ctrl+C ends under Wine while programs run: every program of the tree, the
// root too when it is not a shell; never a shell, a console host or a service.
TEST(ProcPick, ProgramsOfATree) {
  // The expected ids are compared in order, so a parent such as 11 has to come before its child
  // 12. A console host cuts off what is below it: vim (13) under conhost (12) is left out, though
  // the rest check above counts such a program.
  struct Case { const char *name; std::vector<ProcEntry> table; u32 root; std::vector<u32> expected; } cases[] = {
    {"shell at its prompt", {entry(10, 1, "cmd"), entry(11, 10, "conhost")}, 10, {}},
    {"a ping", {entry(10, 1, "cmd"), entry(11, 10, "ping")}, 10, {11}},
    {"a program and its child", {entry(10, 1, "cmd"), entry(11, 10, "python"), entry(12, 11, "python")}, 10, {11, 12}},
    {"below a nested shell", {entry(10, 1, "pwsh"), entry(11, 10, "cmd"), entry(12, 11, "ping")}, 10, {12}},
    {"services and console hosts stay", {entry(10, 1, "cmd"), entry(11, 10, "rpcss"), entry(12, 10, "conhost"),
                                         entry(13, 12, "vim"), entry(14, 10, "ping")}, 10, {14}},
    {"the root is the program", {entry(10, 1, "ping")}, 10, {10}},
    {"root missing", {entry(11, 10, "ping")}, 10, {}},
    {"other trees stay", {entry(10, 1, "cmd"), entry(20, 1, "node")}, 10, {}},
  };
  for (const Case &c : cases) {
    u32 out[8];
    u32 n = proc_tree_programs(c.table.data(), (u32)c.table.size(), c.root, out, 8);
    EXPECT_EQ(std::vector<u32>(out, out + n), c.expected) << c.name;
  }
  std::vector<ProcEntry> many = {entry(10, 1, "cmd")};
  for (u32 i = 0; i < 20; i += 1) many.push_back(entry(100 + i, 10, "worker"));
  u32 out[4];
  // Twenty workers match but out holds four, so the return value is the number written, not the
  // number found.
  EXPECT_EQ(proc_tree_programs(many.data(), (u32)many.size(), 10, out, 4), 4u) << "bounded by the capacity";
}

// Process ids are reused. Wine's first processes (services.exe and the services
// it starts) name a parent id that ended long ago; a later shell can be given
// that id. Those older processes are not the shell's: Ctrl+C must not end them,
// and they must not keep the shell from counting as at rest.
TEST(ProcPick, OlderProcessesNamingAReusedIdAreNotChildren) {
  // Sets the age that entry() leaves at 0. A larger value means a later start.
  auto aged = [](u32 pid, u32 parent, const char *name, u64 created) {
    ProcEntry e = entry(pid, parent, name);
    e.created = created;
    return e;
  };
  // Entries 56 and 64 name 40 as their parent but were created at 100 and 120, before the shell's
  // 500, so neither is its child. Entry 76 is a real child of 56 and drops out along with it.
  std::vector<ProcEntry> table = {
      aged(56, 40, "services", 100), aged(76, 56, "winedevice", 110), aged(64, 40, "explorer", 120),
      aged(40, 30, "cmd", 500),   // the shell, given the id of a process that ended
  };
  const u32 n = (u32)table.size();
  char name[PROC_NAME_MAX];
  u32 out[8];
  EXPECT_EQ(proc_tree_programs(table.data(), n, 40, out, 8), 0u) << "Ctrl+C ends none of them";
  EXPECT_EQ(proc_tree_rest(table.data(), n, 40), (u32)ProcRest_ShellsOnly);
  EXPECT_EQ(proc_last_child(table.data(), n, 40), 0u);
  EXPECT_EQ(proc_tree_descendants(table.data(), n, 40, out, 8), 0u) << "idle suspension leaves them alone";
  // The call fills name before the string is built, since both arguments are evaluated first. The
  // same holds for the vectors built from out below.
  EXPECT_EQ(std::string(name, proc_pick_foreground(table.data(), n, 40, name)), "cmd");

  // A program the shell starts is younger than the shell and counts, and so
  // does one whose age could not be read.
  table.push_back(aged(90, 40, "ping", 600));
  // n was fixed before these two entries were added, so the calls below pass n + 2. They also
  // fetch table.data() again, because push_back may move the storage.
  table.push_back(aged(91, 90, "child", 0));
  EXPECT_EQ(std::vector<u32>(out, out + proc_tree_programs(table.data(), n + 2, 40, out, 8)), (std::vector<u32>{90, 91}));
  EXPECT_EQ(proc_tree_rest(table.data(), n + 2, 40), (u32)ProcRest_Busy);
  // The child (91) is a grandchild of the shell, so the last direct child is ping (90), while the
  // foreground choice below goes down to the leaf.
  EXPECT_EQ(proc_last_child(table.data(), n + 2, 40), 90u);
  EXPECT_EQ(std::vector<u32>(out, out + proc_tree_descendants(table.data(), n + 2, 40, out, 8)), (std::vector<u32>{90, 91}));
  EXPECT_EQ(std::string(name, proc_pick_foreground(table.data(), n + 2, 40, name)), "child");
}

// The orphan rule itself: an entry is a child of the entry holding its parent id
// unless it is older than that holder (the id was reused after its parent
// ended). Ages read as 0 are unknown and never make an orphan.
TEST(ProcPick, ChildOfAReusedIdIsDecidedByAge) {
  auto aged = [](u32 pid, u32 parent, const char *name, u64 created) {
    ProcEntry e = entry(pid, parent, name);
    e.created = created;
    return e;
  };
  // Only a strictly older child is refused: 300 against 500 fails, but 500 against 500 passes,
  // since two starts can fall in one tick. The age matters only once the parent id matches, and an
  // entry naming itself is never its own child.
  struct Case { const char *name; ProcEntry child, parent; b32 want; } cases[] = {
      {"younger than the holder", aged(41, 40, "ping", 600), aged(40, 1, "cmd", 500), 1},
      {"older than the holder: an orphan", aged(41, 40, "hostname", 300), aged(40, 1, "cmd", 500), 0},
      {"started in the holder's tick", aged(41, 40, "ping", 500), aged(40, 1, "cmd", 500), 1},
      {"its own age unknown", aged(41, 40, "ping", 0), aged(40, 1, "cmd", 500), 1},
      {"the holder's age unknown", aged(41, 40, "ping", 300), aged(40, 1, "cmd", 0), 1},
      {"names another parent", aged(41, 39, "ping", 600), aged(40, 1, "cmd", 500), 0},
      {"names itself", aged(40, 40, "cmd", 500), aged(40, 1, "cmd", 500), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(proc_is_child_of(&c.child, &c.parent), c.want) << c.name;

  // An orphan a suspended program left, its parent's id now held by a new
  // shell, in every reading of the tree.
  struct Tree { const char *name; std::vector<ProcEntry> table; u32 programs, rest; } trees[] = {
      {"the orphan alone", {aged(41, 40, "hostname", 300), aged(40, 1, "cmd", 500)}, 0, ProcRest_ShellsOnly},
      {"the orphan beside the shell's own ping",
       {aged(41, 40, "hostname", 300), aged(40, 1, "cmd", 500), aged(42, 40, "ping", 700)}, 1, ProcRest_LoneProgram},
      {"the orphan's own child", {aged(41, 40, "hostname", 300), aged(43, 41, "sub", 350), aged(40, 1, "cmd", 500)}, 0,
       ProcRest_ShellsOnly},
  };
  for (const Tree &t : trees) {
    u32 out[8];
    u32 n = (u32)t.table.size();
    EXPECT_EQ(proc_tree_programs(t.table.data(), n, 40, out, 8), t.programs) << t.name;
    EXPECT_EQ(proc_tree_rest(t.table.data(), n, 40), t.rest) << t.name;
    // Both counts can share one expected number because ping is the only entry really below the
    // root in these trees, and the root itself, a shell, is in neither list.
    EXPECT_EQ(proc_tree_descendants(t.table.data(), n, 40, out, 8), t.programs) << t.name;
    char name[PROC_NAME_MAX];
    // A nonzero program count occurs only in the tree with ping, so it also selects the expected
    // name. In the others the choice falls back to the shell.
    EXPECT_EQ(std::string(name, proc_pick_foreground(t.table.data(), n, 40, name)), t.programs ? "ping" : "cmd")
        << t.name;
  }
}
