// The session rules: one clamped size, the hibernation rule over a fake clock
// and fake process facts, the snapshot path, and a snapshot store that leaves
// nothing behind when a write, a size check or a move fails.
#include <gtest/gtest.h>
#include "server/veltod_rules.h"
#include <map>
#include <vector>
#include <string>

TEST(VeltodRules, SizeClampsOnceToWhatTheSurfaceHolds) {
  struct Case { u32 cols, rows, want_cols, want_rows; } cases[] = {
      {0, 0, 80, 24}, {5, 3, 10, 4}, {600, 300, 256, 128}, {120, 40, 120, 40},
      {257, 129, 256, 128}, {10, 4, 10, 4}, {512, 256, 256, 128},
  };
  for (const Case &c : cases) {
    u32 cols = 0, rows = 0;
    veltod_size_clamp(c.cols, c.rows, &cols, &rows);
    EXPECT_EQ(cols, c.want_cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(rows, c.want_rows) << c.cols << "x" << c.rows;
  }
}

TEST(VeltodRules, HibernatesOnlyAQuietShellAtItsPrompt) {
  const u64 S = 1000000, Q = 60 * S;
  struct Case {
    const char *name;
    u64 now, last_activity;
    b32 running, hibernated, surface;
    u32 children;
    u64 cpu_now, cpu_mark, cpu_mark_us;
    b32 want;
  } cases[] = {
      {"idle prompt for 61 s", 100 * S, 39 * S, 1, 0, 1, 0, 50, 50, 10 * S, 1},
      {"quiet for 59 s", 100 * S, 41 * S, 1, 0, 1, 0, 50, 50, 10 * S, 0},
      {"quiet build with a child", 100 * S, 10 * S, 1, 0, 1, 1, 50, 50, 10 * S, 0},
      {"quiet but the tree used 1 s of CPU just now", 100 * S, 10 * S, 1, 0, 1, 0, 10000050, 50, 10 * S, 0},
      {"background noise below 0.5%", 100 * S, 10 * S, 1, 0, 1, 0, 50 + 100000, 50, 10 * S, 1},
      {"CPU used 30 s ago", 100 * S, 10 * S, 1, 0, 1, 0, 50, 50, 70 * S, 0},
      {"child ended", 100 * S, 10 * S, 0, 0, 1, 0, 50, 50, 10 * S, 0},
      {"already hibernated", 100 * S, 10 * S, 1, 1, 0, 0, 50, 50, 10 * S, 0},
      {"no surface", 100 * S, 10 * S, 1, 0, 0, 0, 50, 50, 10 * S, 0},
      {"clock behind the activity", 5 * S, 10 * S, 1, 0, 1, 0, 50, 50, 1 * S, 0},
  };
  for (const Case &c : cases) {
    VeltodIdleFacts f = {c.now, c.last_activity, Q, c.running, c.hibernated, c.surface, c.children,
                         c.cpu_now, c.cpu_mark, c.cpu_mark_us};
    EXPECT_EQ(veltod_idle_check(&f), c.want) << c.name;
  }
}

TEST(VeltodRules, CpuMarkMovesWithUseSoABusyTimerWaitsAFullQuietPeriod) {
  const u64 S = 1000000;
  VeltodIdleFacts f = {};
  f.quiet_us = 60 * S;
  f.child_running = 1;
  f.has_surface = 1;
  f.last_activity_us = 0;
  u64 cpu = 0;
  // A timer that wakes every 10 s and uses CPU without output.
  for (u64 t = 10; t <= 120; t += 10) {
    f.now_us = t * S;
    cpu += 10000000;   // 1 s of CPU each time
    f.tree_cpu_100ns = cpu;
    EXPECT_FALSE(veltod_idle_check(&f)) << t;
  }
  EXPECT_EQ(f.cpu_mark_us, 120 * S);
  // It stops; a minute later it may sleep.
  f.now_us = 170 * S;
  EXPECT_FALSE(veltod_idle_check(&f));
  f.now_us = 181 * S;
  EXPECT_TRUE(veltod_idle_check(&f));
}

// A shell's start-up CPU time, read at the first reading two seconds after the
// spawn, is its baseline: an idle prompt sleeps a quiet period after its last
// output. The same CPU time seen at a later reading is use.
TEST(VeltodRules, FirstReadingIsTheBaselineSoAnIdlePromptSleepsAQuietPeriodAfterItsOutput) {
  const u64 S = 1000000;
  for (b32 first : {1, 0}) {
    VeltodIdleFacts f = {};
    f.quiet_us = 60 * S;
    f.child_running = 1;
    f.has_surface = 1;
    f.cpu_mark_us = 0;                 // the spawn
    f.last_activity_us = 1 * S;        // the prompt
    f.now_us = 2 * S;
    f.tree_cpu_100ns = 5000000;        // 0.5 s of start-up
    f.first_reading = first;
    EXPECT_FALSE(veltod_idle_check(&f));
    EXPECT_EQ(f.first_reading, 0);
    for (u64 t = 12; t <= 52; t += 10) {
      f.now_us = t * S;
      EXPECT_FALSE(veltod_idle_check(&f)) << t;
    }
    f.now_us = 61 * S;
    EXPECT_EQ(veltod_idle_check(&f), first) << (first ? "the start-up is not use" : "CPU seen at 2 s is use");
    f.now_us = 62 * S;
    EXPECT_TRUE(veltod_idle_check(&f));
  }
}

TEST(VeltodRules, AChildSeenAtAnyReadingKeepsTheSessionAwakeAFullQuietPeriod) {
  const u64 S = 1000000;
  VeltodIdleFacts f = {};
  f.quiet_us = 60 * S;
  f.child_running = 1;
  f.has_surface = 1;
  f.tree_cpu_100ns = 50;
  f.cpu_mark_100ns = 50;
  // A script that runs short quiet programs: a child at the readings of 10 s
  // to 60 s, none from 70 s on, and the shell's own CPU time unchanged.
  for (u64 t = 10; t <= 60; t += 10) {
    f.now_us = t * S;
    f.shell_children = 1;
    EXPECT_FALSE(veltod_idle_check(&f)) << t;
  }
  f.shell_children = 0;
  for (u64 t = 70; t < 120; t += 10) {
    f.now_us = t * S;
    EXPECT_FALSE(veltod_idle_check(&f)) << t << ": a child was seen less than a minute ago";
  }
  f.now_us = 120 * S;
  EXPECT_TRUE(veltod_idle_check(&f));
}

// The child rule over a session's readings, from its spawn at 0 s and the
// console's first output at 1 s, the tree's CPU time unchanged: a shell with a
// child at a reading is never hibernated, however long the quiet; it may sleep
// a quiet period after the last reading that saw one. A child not yet in the
// table is not seen (the daemon's own quiet minute covers a slow start; a test
// with a shortened period waits until the child shows).
TEST(VeltodRules, AShellWithALiveChildIsNeverHibernated) {
  const u64 S = 1000000;
  struct Reading { u64 t; u32 children; b32 want; };
  struct Case { const char *name; u64 quiet_s; std::vector<Reading> readings; } cases[] = {
      {"a silent ping of three quiet periods", 3,
       {{2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {8, 1, 0}, {10, 1, 0}, {12, 1, 0},
        {13, 0, 0}, {14, 0, 0}, {15, 0, 1}}},
      {"a child seen at every reading for an hour", 60,
       {{2, 1, 0}, {10, 1, 0}, {600, 1, 0}, {1800, 1, 0}, {3600, 1, 0}, {3610, 0, 0}, {3659, 0, 0}, {3660, 0, 1}}},
      {"a child seen at sparse readings", 60, {{2, 0, 0}, {50, 1, 0}, {109, 0, 0}, {110, 0, 1}}},
      {"a child not yet in the table", 3, {{2, 0, 0}, {3, 0, 0}, {4, 0, 1}}},
  };
  for (const Case &c : cases) {
    VeltodIdleFacts f = {};
    f.quiet_us = c.quiet_s * S;
    f.child_running = 1;
    f.has_surface = 1;
    f.last_activity_us = 1 * S;
    f.cpu_mark_us = 0;
    f.tree_cpu_100ns = 5000000;
    f.first_reading = 1;
    for (const Reading &r : c.readings) {
      f.now_us = r.t * S;
      f.shell_children = r.children;
      EXPECT_EQ(veltod_idle_check(&f), r.want) << c.name << ", the reading at " << r.t << " s";
    }
  }
}

TEST(VeltodRules, TreeDescendantsFollowParentsThroughTheTableOnly) {
  struct Proc { u32 id, parent; u64 created; };
  struct Case {
    const char *name;
    std::vector<Proc> table;
    u32 root, capacity;
    std::vector<u32> want;
  } cases[] = {
      {"a shell at its prompt", {{4, 1}, {10, 4}, {11, 4}}, 10, 64, {}},
      {"children and grandchildren", {{10, 4}, {20, 10}, {21, 10}, {30, 20}, {40, 7}}, 10, 64, {20, 21, 30}},
      {"an orphan still names its ended parent", {{10, 4}, {30, 20}}, 20, 64, {30}},
      {"ids reused into a cycle", {{10, 20}, {20, 10}}, 10, 64, {20}},
      {"a process naming itself", {{10, 4}, {50, 50}, {51, 10}}, 10, 64, {51}},
      {"id 0 is nobody", {{0, 10}, {10, 4}}, 10, 64, {}},
      {"no root", {{10, 0}}, 0, 64, {}},
      {"capacity", {{10, 4}, {20, 10}, {21, 10}, {22, 10}}, 10, 2, {20, 21}},
      // Wine's services named a parent id that ended; the shell was given it later.
      {"older processes naming a reused id", {{56, 40, 100}, {76, 56, 110}, {40, 30, 500}, {90, 40, 600}}, 40, 64, {90}},
      {"an older grandchild is an orphan too", {{40, 30, 500}, {90, 40, 600}, {91, 90, 550}, {92, 90, 0}}, 40, 64, {90, 92}},
      {"unknown ages count", {{40, 30, 0}, {56, 40, 100}}, 40, 64, {56}},
  };
  for (const Case &c : cases) {
    std::vector<u32> ids, parents;
    std::vector<u64> created;
    for (const Proc &p : c.table) ids.push_back(p.id), parents.push_back(p.parent), created.push_back(p.created);
    u32 out[64];
    u32 n = veltod_tree_descendants(ids.data(), parents.data(), created.data(), (u32)ids.size(), c.root, out, c.capacity);
    EXPECT_EQ(std::vector<u32>(out, out + n), c.want) << c.name;
  }
}

TEST(VeltodRules, SnapshotPath) {
  char path[VELTOD_PATH_MAX];
  ASSERT_TRUE(veltod_snapshot_path(path, str8_lit("C:\\users\\me\\Temp\\"), 133, 7));
  EXPECT_STREQ(path, "C:\\users\\me\\Temp\\veltod_133_7.snap");
  ASSERT_TRUE(veltod_snapshot_path(path, str8_empty(), 133, 7));
  EXPECT_STREQ(path, ".\\veltod_133_7.snap") << "the fallback is the current folder, not a dotted name";
  std::string long_folder(250, 'a');
  EXPECT_FALSE(veltod_snapshot_path(path, str8((const u8 *)long_folder.data(), long_folder.size()), 133, 7));
  EXPECT_STREQ(path, "");
}

// An in-memory disk whose writes can be cut short.
static std::map<std::string, std::string> fake_disk;
static u64 fake_short_by;
static b32 fake_fail_move;
static std::string key(String8 s) { return std::string((const char *)s.str, s.size); }
static b32 fake_write(String8 path, String8 data) {
  fake_disk[key(path)] = std::string((const char *)data.str, data.size - min_of(fake_short_by, data.size));
  return 1;
}
static u64 fake_size(String8 path) {
  auto it = fake_disk.find(key(path));
  return it == fake_disk.end() ? 0 : it->second.size();
}
static b32 fake_move(String8 from, String8 to) {
  if (fake_fail_move) return 0;
  auto it = fake_disk.find(key(from));
  if (it == fake_disk.end()) return 0;
  fake_disk[key(to)] = it->second;
  fake_disk.erase(it);
  return 1;
}
static b32 fake_remove(String8 path) { return fake_disk.erase(key(path)) != 0; }

TEST(VeltodRules, SnapshotStoreLeavesNothingHalfWritten) {
  struct Case { const char *name; u64 short_by; b32 fail_move; u64 size; b32 want; } cases[] = {
      {"whole", 0, 0, 5000, 1},
      {"short write", 1, 0, 5000, 0},
      {"move fails", 0, 1, 5000, 0},
      {"empty snapshot", 0, 0, 0, 0},
  };
  VeltodFileOps ops = {fake_write, fake_size, fake_move, fake_remove};
  for (const Case &c : cases) {
    fake_disk.clear();
    fake_short_by = c.short_by;
    fake_fail_move = c.fail_move;
    std::string bytes(c.size, 's');
    const char *why = 0;
    b32 ok = veltod_snapshot_store(&ops, str8_lit("T\\veltod_1_2.snap"), str8((const u8 *)bytes.data(), bytes.size()), &why);
    EXPECT_EQ(ok, c.want) << c.name;
    if (ok) {
      ASSERT_EQ(fake_disk.size(), 1u) << c.name;
      EXPECT_EQ(fake_disk["T\\veltod_1_2.snap"], bytes) << c.name;
    } else {
      EXPECT_TRUE(why && *why) << c.name;
      EXPECT_TRUE(fake_disk.empty()) << c.name << ": no temporary or partial file is left";
    }
  }
}
