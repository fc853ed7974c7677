// Windows OS services: directory trees (wide and over-long paths), thread
// names, and the SyncEntity pool.
#include <gtest/gtest.h>
#include <set>
#include "qor_core/base/base_inc.h"
#include "qor_core/win32/base/win32_sync.h"
#include "win32_test_util.h"

namespace {

class DirectoryTree : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(L"dirs"); }
  void TearDown() override { remove_tree(dir_); }
  std::wstring dir_;
};

TEST_F(DirectoryTree, CreatesWideNestedFolders) {
  std::wstring target = dir_ + L"\\\u03a9\\\u65e5\u672c/\u0416\u0416";
  EXPECT_TRUE(os_make_directory_tree(utf8(target).c_str()));
  EXPECT_TRUE(dir_exists(dir_ + L"\\\u03a9\\\u65e5\u672c\\\u0416\u0416"));
  EXPECT_TRUE(os_make_directory_tree(utf8(target).c_str()));   // existing: success
  EXPECT_FALSE(os_make_directory_tree(""));
  EXPECT_FALSE(os_make_directory_tree(nullptr));
}

TEST_F(DirectoryTree, RelativePathInCurrentFolder) {
  wchar_t old_dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, old_dir);
  SetCurrentDirectoryW(dir_.c_str());
  EXPECT_TRUE(os_make_directory_tree("a/b/c"));
  SetCurrentDirectoryW(old_dir);
  EXPECT_TRUE(dir_exists(dir_ + L"\\a\\b\\c"));
}

// An over-long path is never cut to a shorter folder that is then reported as
// made: beyond what the system supports it fails, and a long path the system
// accepts is made whole.
TEST_F(DirectoryTree, OverLongPathIsNeverCut) {
  std::wstring longer = dir_ + L"\\";
  while (longer.size() < 300) longer += L"abcdefghij\\";
  longer += L"leaf";
  if (os_make_directory_tree(utf8(longer).c_str())) {
    EXPECT_TRUE(dir_exists(longer));
  }
  std::wstring cut = longer.substr(0, 259);
  while (!cut.empty() && cut.back() == L'\\') cut.pop_back();
  if (!dir_exists(longer)) {
    EXPECT_FALSE(dir_exists(cut)) << "a truncated folder was created";
  }

  std::wstring over = dir_ + L"\\" + std::wstring(33000, L'x');
  EXPECT_FALSE(os_make_directory_tree(utf8(over).c_str()));
  EXPECT_FALSE(dir_exists(over.substr(0, 259)));
}

TEST_F(DirectoryTree, ParentOfFile) {
  std::wstring file = dir_ + L"\\p\\q\\file.txt";
  os_make_parent_directories(utf8(file).c_str());
  EXPECT_TRUE(dir_exists(dir_ + L"\\p\\q"));
  EXPECT_FALSE(dir_exists(file));
  os_make_parent_directories("no_separator.txt");   // nothing to do
}

typedef HRESULT WINAPI GetThreadDescriptionFunction(HANDLE, PWSTR *);

// The file calls of the session store: wide names, copy over, move over, listing.
TEST_F(DirectoryTree, CopyMoveAndListWideFiles) {
  std::string dir = utf8(dir_ + L"\\donn\u00e9es");
  ASSERT_TRUE(os_make_directory_tree(dir.c_str()));
  std::string pa = dir + "\\a\u00e9.bin", pb = dir + "\\b.bin", pc = dir + "\\c.bin";
  String8 a = str8_cstring(pa.c_str()), b = str8_cstring(pb.c_str()), c = str8_cstring(pc.c_str());
  ASSERT_TRUE(os_file_write_flushed(a, str8_lit("first")));
  ASSERT_TRUE(os_file_write_all(b, str8_lit("old")));
  EXPECT_TRUE(os_file_copy(a, b));                     // replaces
  EXPECT_TRUE(os_file_move(b, c));
  EXPECT_TRUE(os_file_move(a, c));                     // replaces
  EXPECT_FALSE(os_file_move(a, c));                    // a is gone
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  EXPECT_EQ(std::string((char *)os_file_read_all(scope.arena, c).str), "first");
  std::set<std::string> names;
  String8Chain list = os_folder_file_names(scope.arena, str8_cstring(dir.c_str()));
  for (String8ChainNode *n = list.first; n; n = n->next) names.insert(std::string((char *)n->string.str, n->string.size));
  EXPECT_EQ(names, (std::set<std::string>{"c.bin"}));
  arena_scope_end(scope);
}

// One process at a time holds a named mutex; another process cannot take it until it is released.
TEST(NamedMutex, HeldByOneProcess) {
  String8 name = str8_lit("Local\\VeltoTestMutex-os-test");
  OsHandle held = os_named_mutex_try_take(name);
  ASSERT_FALSE(os_handle_is_zero(held));
  ProbeRun other = run_probe(L"--try_named_mutex=Local\\VeltoTestMutex-os-test");
  ASSERT_TRUE(other.finished);
  EXPECT_EQ(other.exit_code, 3u);
  os_named_mutex_release(held);
  other = run_probe(L"--try_named_mutex=Local\\VeltoTestMutex-os-test");
  EXPECT_EQ(other.exit_code, 0u);
}

TEST(ThreadName, SetsDescriptionWithoutRaising) {
  // Without a debugger the naming exception is never raised, so nothing can
  // reach an unhandled-exception filter.
  ASSERT_FALSE(IsDebuggerPresent());
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter([](EXCEPTION_POINTERS *) -> LONG {
    ADD_FAILURE() << "the thread-name exception reached the crash filter";
    return EXCEPTION_CONTINUE_EXECUTION;
  });
  struct Ctx {
    std::wstring name;
  } ctx;
  OsHandle t = os_thread_launch(
      "launched",
      [](void *p) {
        tctx_set_thread_name_fmt("worker_%d", 7);
        auto get = (GetThreadDescriptionFunction *)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                                         "GetThreadDescription");
        PWSTR name = 0;
        if (get && SUCCEEDED(get(GetCurrentThread(), &name)) && name) {
          ((Ctx *)p)->name = name;
          LocalFree(name);
        }
      },
      &ctx);
  ASSERT_TRUE(os_thread_join(t, 10000));
  SetUnhandledExceptionFilter(previous);
  if (!GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")) GTEST_SKIP();
  EXPECT_EQ(ctx.name, L"worker_7");
}

// What an entry finds on its thread: its context with two distinct scratch
// arenas that take memory, and the name it was started with.
struct ThreadFinds {
  b32 context = 0;
  b32 scratch_works = 0;
  std::wstring name;
  OsHandle done = {};
};

static void thread_look(void *p) {
  ThreadFinds *f = (ThreadFinds *)p;
  ThreadContext *tctx = tctx_get();
  f->context = tctx && tctx->scratch[0] && tctx->scratch[1] && tctx->scratch[0] != tctx->scratch[1];
  if (f->context) {
    ArenaScope scope = scratch_begin(0, 0);
    String8 text = str8_printf(scope.arena, "scratch %d", 42);
    f->scratch_works = str8_matches(text, str8_lit("scratch 42"), 0);
    scratch_end(scope);
  }
  auto get = (GetThreadDescriptionFunction *)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  PWSTR name = 0;
  if (get && SUCCEEDED(get(GetCurrentThread(), &name)) && name) {
    f->name = name;
    LocalFree(name);
  }
  if (f->done.v) os_event_signal(f->done);
}

// Every thread the program starts, and every work item it queues, has its
// scratch memory (a thread without it faulted on its first scratch use).
TEST(ThreadLaunch, EntriesHaveTheirContextAndName) {
  ThreadFinds plain, small;
  OsHandle a = os_thread_launch("lane_thread", thread_look, &plain);
  OsHandle b = os_thread_launch("small_stack", thread_look, &small, 64 * 1024);
  ASSERT_TRUE(os_thread_join(a, 10000));
  ASSERT_TRUE(os_thread_join(b, 10000));
  ThreadFinds work;
  work.done = os_event_alloc(1);
  ASSERT_TRUE(os_work_submit(thread_look, &work));
  ASSERT_TRUE(os_event_wait(work.done, 10000));
  os_event_release(work.done);
  for (ThreadFinds *f : {&plain, &small, &work}) {
    EXPECT_TRUE(f->context);
    EXPECT_TRUE(f->scratch_works);
  }
  if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")) {
    EXPECT_EQ(plain.name, L"lane_thread");
    EXPECT_EQ(small.name, L"small_stack");
  }
  // The caller's own context is not touched by a thread it starts.
  EXPECT_NE(tctx_get(), nullptr);
}

TEST(ThreadName, WorksWithoutThreadContext) {
  struct Ctx {
    std::wstring name;
  } ctx;
  OsHandle t = os_thread_launch(
      "unnamed",
      [](void *p) {
        ThreadContext *kept = tctx_get();
        tctx_set(0);
        os_thread_set_name(str8_lit("reader_\xce\xa9"));   // no ThreadContext at this point
        tctx_set(kept);
        auto get = (GetThreadDescriptionFunction *)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                                         "GetThreadDescription");
        PWSTR name = 0;
        if (get && SUCCEEDED(get(GetCurrentThread(), &name)) && name) {
          ((Ctx *)p)->name = name;
          LocalFree(name);
        }
      },
      &ctx);
  ASSERT_TRUE(os_thread_join(t, 10000));
  if (!GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")) GTEST_SKIP();
  EXPECT_EQ(ctx.name, L"reader_\u03a9");
}

// The telemetry panel's memory figures: the private commit is the process's own
// committed memory (Wine's PrivateUsage reads 0; the panel showed "0.0 MB"), and
// it grows by what the process commits. Under Wine the figure comes from a walk on
// the thread pool, so a call gives the last finished walk: the checks ask again
// until the figure they wait for arrives (the limit only ends a hang).
static OsProcessUsage usage_once_commit_reaches(u64 at_least) {
  OsProcessUsage u = os_process_usage();
  for (u32 i = 0; i < 3000 && !(u.memory_ok && u.private_commit >= at_least); i += 1) {
    Sleep(10);
    u = os_process_usage();
  }
  return u;
}

TEST(ProcessUsage, PrivateCommitIsRealAndFollowsCommits) {
  OsProcessUsage before = usage_once_commit_reaches(1ull << 20);
  ASSERT_TRUE(before.memory_ok);
  EXPECT_GT(before.private_commit, 1ull << 20);
  EXPECT_GT(before.working_set, 0u);
  const u64 size = 64ull << 20;
  u8 *block = (u8 *)VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  for (u64 i = 0; i < size; i += 4096) block[i] = 1;
  OsProcessUsage after = usage_once_commit_reaches(before.private_commit + size - (4ull << 20));
  EXPECT_GE(after.private_commit, before.private_commit + size - (4ull << 20));
  VirtualFree(block, 0, MEM_RELEASE);
  EXPECT_TRUE(after.times_ok);
  EXPECT_GE(after.processors, 1u);
}

TEST(SyncPool, RecordsAreZeroedTypedAndDistinct) {
  SyncEntity *a = os_sync_entity_new(SyncEntityKind_RWLock);
  EXPECT_EQ(a->kind, (u32)SyncEntityKind_RWLock);
  InitializeSRWLock(&a->rw_lock);
  AcquireSRWLockExclusive(&a->rw_lock);
  ReleaseSRWLockExclusive(&a->rw_lock);

  static SyncEntity *made[4][250];
  OsHandle threads[4];
  static int ids[4] = {0, 1, 2, 3};
  for (int t = 0; t < 4; t += 1) {
    threads[t] = os_thread_launch(
        "sync_pool",
        [](void *p) {
          int id = *(int *)p;
          for (int i = 0; i < 250; i += 1) made[id][i] = os_sync_entity_new(SyncEntityKind_Mutex);
        },
        &ids[t]);
  }
  for (OsHandle t : threads) os_thread_join(t, 0xFFFFFFFFull);
  std::set<SyncEntity *> seen = {a};
  static const u8 zero[sizeof(CRITICAL_SECTION)] = {};
  for (auto &row : made) {
    for (SyncEntity *e : row) {
      EXPECT_TRUE(seen.insert(e).second);
      EXPECT_EQ(e->kind, (u32)SyncEntityKind_Mutex);
      EXPECT_EQ(memcmp(&e->mutex, zero, sizeof(zero)), 0);
    }
  }
}

}  // namespace
