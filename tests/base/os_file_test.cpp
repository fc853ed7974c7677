// Files through the OS layer (the POSIX backend natively, Windows under Wine):
// bounded reads, moves, and replacing a file while other writers and readers
// work on it.
#include <gtest/gtest.h>
#include <string>
#include "qor_core/base/base_inc.h"
#if defined(_WIN32)
#include <windows.h>
#include <direct.h>
#define test_rmdir _rmdir
#else
#include <unistd.h>
#include "qor_core/posix/base/posix_file_faults.h"
#define test_rmdir rmdir
#endif

namespace {

struct OsFileTest : testing::Test {
  Arena *arena = arena_alloc();
  std::string folder;
  void SetUp() override {
    String8 temp = os_get_env(arena, "TEMP");
    if (temp.size == 0) temp = str8_lit("/tmp");
    String8 name = str8_printf(arena, "%.*s/velto_os_file_%u_%llu", str8_varg(temp), os_process_id(),
                               (unsigned long long)os_now_us());
    folder = std::string((const char *)name.str, name.size);
    ASSERT_TRUE(os_make_directory_tree(folder.c_str()));
  }
  ~OsFileTest() override {
    test_rmdir(folder.c_str());   // each test deletes its files; the folder is left empty
    arena_destroy(arena);
  }
  String8 path(const char *name) { return str8_printf(arena, "%s/%s", folder.c_str(), name); }
  static String8 bytes(const std::string &s) { return str8((const u8 *)s.data(), s.size()); }
};

TEST_F(OsFileTest, ReadAtMostStopsAtTheLimit) {
  String8 p = path("ten.bin");
  ASSERT_TRUE(os_file_write_all(p, str8_lit("0123456789")));
  struct Case {
    u64 max;
    const char *expect;
  };
  const Case cases[] = {{4, "0123"}, {10, "0123456789"}, {11, "0123456789"}, {0, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max);
    String8 got = os_file_read_at_most(arena, p, c.max);
    EXPECT_EQ(std::string((const char *)got.str, got.size), c.expect);
  }
  EXPECT_EQ(os_file_read_at_most(arena, path("missing.bin"), 4).size, 0u);
  os_file_delete(p);
}

TEST_F(OsFileTest, MoveReplacesTheTarget) {
  String8 from = path("a.txt"), to = path("b.txt");
  ASSERT_TRUE(os_file_write_all(from, str8_lit("new")));
  ASSERT_TRUE(os_file_write_all(to, str8_lit("old")));
  ASSERT_TRUE(os_file_move(from, to));
  String8 got = os_file_read_all(arena, to);
  EXPECT_EQ(std::string((const char *)got.str, got.size), "new");
  EXPECT_EQ(os_path_properties(from).modified, 0u);
  EXPECT_FALSE(os_file_move(from, to));
  os_file_delete(to);
}

// Another program holding a file open: without sharing, or sharing only
// delete (so that the file can be moved, but not read).
struct FileHold {
#if defined(_WIN32)
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileHold(Arena *arena, String8 path, bool share_delete) {
    String16 wide = utf16_from_str8(arena, path);
    handle = CreateFileW((WCHAR *)wide.str, GENERIC_READ, share_delete ? FILE_SHARE_DELETE : 0, 0, OPEN_EXISTING, 0, 0);
  }
  bool holds() const { return handle != INVALID_HANDLE_VALUE; }
  void release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
#else
  bool held = false;
  FileHold(Arena *arena, String8 path, bool share_delete) {
    posix_file_hold((const char *)str8_copy(arena, path).str, !share_delete);
    held = true;
  }
  bool holds() const { return held; }
  void release() {
    posix_file_hold(0, 0);
    held = false;
  }
#endif
  ~FileHold() { release(); }
};

// A file another program holds is told from a missing or damaged one by the
// error its read leaves, a read that works leaving none; whatever the holder
// shares, its bytes stay as they were until it lets go.
TEST_F(OsFileTest, AHeldFileIsToldByItsError) {
  String8 p = path("sessions.bin");
  ASSERT_TRUE(os_file_write_all(p, str8_lit("saved")));
  for (bool share_delete : {false, true}) {
    SCOPED_TRACE(share_delete ? "sharing delete" : "sharing nothing");
    {
      FileHold hold(arena, p, share_delete);
      ASSERT_TRUE(hold.holds());
      EXPECT_EQ(os_file_read_at_most(arena, p, 64).size, 0u);
      EXPECT_EQ(os_file_refusal(os_last_error()), OsFileRefusal_Held);
      EXPECT_EQ(os_file_read_all(arena, p).size, 0u);
      EXPECT_EQ(os_file_refusal(os_last_error()), OsFileRefusal_Held);
    }
    String8 got = os_file_read_at_most(arena, p, 64);
    EXPECT_EQ(std::string((const char *)got.str, got.size), "saved");
    EXPECT_EQ(os_last_error(), 0u) << "a read that worked leaves no error behind";
    EXPECT_EQ(os_file_read_at_most(arena, path("missing.bin"), 64).size, 0u);
    EXPECT_EQ(os_file_refusal(os_last_error()), OsFileRefusal_None) << "a missing file is not a held one";
  }
  os_file_delete(p);
}

#if defined(_WIN32)
struct LateRelease {
  FileHold *hold;
  OsHandle moving;   // set by the writer just before its replace
  u32 after_ms;
};

void release_late(void *param) {
  LateRelease *r = (LateRelease *)param;
  os_event_wait(r->moving, 60000);
  os_sleep_ms(r->after_ms);
  r->hold->release();
}

// A replacing write over a held file: a thread that may wait (the default)
// waits out a holder that lets go within its patience; one that must not wait
// fails at once, before the holder lets go (well within the patience it would
// otherwise spend), and leaves no temporary file; its next write, once the
// holder is gone, lands.
TEST_F(OsFileTest, AReplaceOverAHeldFileWaitsOnlyWhereTheThreadMayWait) {
  String8 p = path("config.json");
  struct Case {
    bool may_wait;
    bool written;
  };
  const Case cases[] = {{true, true}, {false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.may_wait ? "may wait" : "must not wait");
    ASSERT_TRUE(os_file_write_all(p, str8_lit("old")));
    FileHold hold(arena, p, false);
    ASSERT_TRUE(hold.holds());
    LateRelease late = {&hold, os_event_alloc(1), 400};
    OsHandle releaser = os_thread_launch("late_release", release_late, &late);
    os_file_patience_set(c.may_wait);
    os_event_signal(late.moving);
    b32 written = os_file_write_replace(p, str8_lit("new"));
    os_file_patience_set(1);
    ASSERT_TRUE(os_thread_join(releaser, 60000));
    os_event_release(late.moving);
    EXPECT_EQ(written != 0, c.written);
    String8 got = os_file_read_all(arena, p);
    EXPECT_EQ(std::string((const char *)got.str, got.size), c.written ? "new" : "old");
    if (!c.written) {
      ASSERT_TRUE(os_file_write_replace(p, str8_lit("next"))) << "written once the holder is gone";
    }
  }
  String8Chain left = os_folder_file_names(arena, str8_cstring(folder.c_str()));
  EXPECT_EQ(left.count, 1u) << "no temporary file is left beside it";
  os_file_delete(p);
}
#endif

// Writers replace one file over and over, each with its own letter, while a
// reader may watch it.
struct ReplaceRace {
  String8 path;
  char letter;
  u32 rounds;
  u32 failed_writes;
  u32 torn_reads;
  volatile u32 *stop;
};

const u64 RACE_FILE_SIZE = 64 * 1024;

void race_writer(void *param) {
  ReplaceRace *r = (ReplaceRace *)param;
  std::string content(RACE_FILE_SIZE, r->letter);
  for (u32 i = 0; i < r->rounds; i += 1) {
    if (!os_file_write_replace(r->path, str8((const u8 *)content.data(), content.size()))) r->failed_writes += 1;
  }
}

void race_reader(void *param) {
  ReplaceRace *r = (ReplaceRace *)param;
  while (!__atomic_load_n(r->stop, __ATOMIC_ACQUIRE)) {
    ArenaScope scratch = scratch_begin(0, 0);
    String8 got = os_file_read_all(scratch.arena, r->path);
    b32 whole = got.size == RACE_FILE_SIZE;
    for (u64 i = 1; whole && i < got.size; i += 1) whole = got.str[i] == got.str[0];
    if (!whole) r->torn_reads += 1;
    scratch_end(scratch);
  }
}

// Runs two writers, and a reader when asked, to the end.
void race_run(ReplaceRace *a, ReplaceRace *b, ReplaceRace *reader) {
  OsHandle ta = os_thread_launch("race_writer", race_writer, a);
  OsHandle tb = os_thread_launch("race_writer", race_writer, b);
  OsHandle tr = reader ? os_thread_launch("race_reader", race_reader, reader) : OsHandle{0};
  ASSERT_TRUE(os_thread_join(ta, 120000));
  ASSERT_TRUE(os_thread_join(tb, 120000));
  __atomic_store_n(a->stop, 1, __ATOMIC_RELEASE);
  if (reader) {
    ASSERT_TRUE(os_thread_join(tr, 120000));
  }
}

TEST_F(OsFileTest, ConcurrentReplacesNeverShareATemporaryFile) {
  String8 p = path("config.json");
  ASSERT_TRUE(os_file_write_replace(p, bytes(std::string(RACE_FILE_SIZE, 'x'))));
  // Two writers alone: every write lands whole.
  volatile u32 stop = 0;
  ReplaceRace a = {p, 'a', 150, 0, 0, &stop}, b = {p, 'b', 150, 0, 0, &stop};
  race_run(&a, &b, nullptr);
  EXPECT_EQ(a.failed_writes + b.failed_writes, 0u);
  String8 last = os_file_read_all(arena, p);
  ASSERT_EQ(last.size, RACE_FILE_SIZE);
  EXPECT_TRUE(last.str[0] == 'a' || last.str[0] == 'b');
  // With a reader holding the file open most of the time, Windows may refuse a
  // replacement; the reader still only ever sees one whole file.
  stop = 0;
  ReplaceRace c = {p, 'c', 150, 0, 0, &stop}, d = {p, 'd', 150, 0, 0, &stop}, reader = {p, 0, 0, 0, 0, &stop};
  race_run(&c, &d, &reader);
  EXPECT_EQ(reader.torn_reads, 0u);
  os_file_delete(p);
}

}  // namespace
