// Writing a save in its three steps, each run on its own: the plan of a small
// manager, the compare that leaves unchanged files alone, and the write that,
// failing half-way, leaves every file whole and says it failed. Then the files
// an earlier Velto wrote, which must still load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include "qor_core/posix/base/posix_file_faults.h"
#include "session/session_save_plan.h"
#include "tests/session/session_store_fixture.h"

namespace {

// Reads the whole file in binary mode. A file that is missing or can't be opened gives an empty
// string, the same as an empty file, so callers that care about existence need another check.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's whole content. The temporary stream is destroyed at the end of the
// statement, which flushes and closes it, so the bytes can be read back as soon as this returns.
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Copies by size rather than up to a terminator, so zero bytes inside the file contents held by a
// plan survive.
std::string as_string(String8 s) { return std::string((const char *)s.str, s.size); }

// Gives -1 when stat fails, so a file missing both before and after a write compares as equal. A
// file replaced by a new one shows up as a different inode even if its bytes are the same, which a
// comparison of contents would miss.
long long inode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long long)st.st_ino : -1ll;
}

struct SavePlanTest : SessionStoreFixture {
  std::string path(const char *name) { return dir + "/" + name; }
  void TearDown() override {
    // Turns off the injected failure for each step before the base class runs. The base TearDown
    // saves and closes managers that are still open, and a failure left armed by an ASSERT that
    // returned early would otherwise hit that save.
    for (u32 s = 0; s < PosixFileStep_COUNT; s += 1) posix_file_fail_at((PosixFileStep)s, 0);
    SessionStoreFixture::TearDown();
  }
  // Edits the first session in place, so it must exist. The name is kept as text plus a length,
  // and both have to change together.
  void rename(SessionManager *mgr, const char *name) {
    snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "%s", name);
    mgr->sessions[0].name_len = (u32)strlen(name);
  }
};

TEST_F(SavePlanTest, ThePlanListsEveryFileWithItsNewBytes) {
  SessionManager *mgr = two_panes("Plan");
  // Pane ids are read from the manager because they are part of the expected file names; the
  // session id is taken to be 1, that of the first session made in a fresh folder.
  u32 pane_ids[2] = {mgr->sessions[0].workspace->panes[0].id, mgr->sessions[0].workspace->panes[1].id};
  SessionSaveJob *job = session_save_job_create(mgr);
  SavePlan plan = save_plan_build(arena, job);

  // An ASSERT, because the code below indexes want, files[4] and files[5] on the strength of this
  // count.
  ASSERT_EQ(plan.count, 6u);
  // The order counts as well as the content: preview then snapshot for each tab, then the two
  // session files. The checks after the loop rely on it, taking index 4 as sessions.bin and 5 as
  // sessions.json.
  const struct { SaveFileKind kind; std::string name; } want[] = {
    {SaveFile_Preview, "snapshots/preview_1_" + std::to_string(pane_ids[0]) + ".bin"},
    {SaveFile_Snapshot, "snapshots/snap_1_" + std::to_string(pane_ids[0]) + ".bin"},
    {SaveFile_Preview, "snapshots/preview_1_" + std::to_string(pane_ids[1]) + ".bin"},
    {SaveFile_Snapshot, "snapshots/snap_1_" + std::to_string(pane_ids[1]) + ".bin"},
    {SaveFile_Sessions, "sessions.bin"},
    {SaveFile_Json, "sessions.json"},
  };
  for (u32 i = 0; i < plan.count; i += 1) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(plan.files[i].kind, want[i].kind);
    EXPECT_EQ(as_string(plan.files[i].path), path(want[i].name.c_str()));
    EXPECT_FALSE(plan.files[i].changed);   // the plan reads no file: the compare marks them
    if (want[i].kind == SaveFile_Snapshot) {
      // A snapshot entry is checked by its pointer into the job's slots, session 0 and the entry's
      // tab, not by its bytes. The plan thus refers to memory of the job, which must be freed
      // after the last use of the plan.
      EXPECT_EQ(plan.files[i].slot, &job->slots[0][plan.files[i].tab]);
    } else {
      EXPECT_GT(plan.files[i].bytes.size, 0u);
    }
  }
  SessionsFileDecoded decoded;
  const char *reason = 0;
  ASSERT_TRUE(sessions_file_decode(arena, plan.files[4].bytes, &decoded, &reason)) << reason;
  ASSERT_EQ(decoded.count, 1u);
  EXPECT_STREQ(decoded.records[0].name, "Plan");
  EXPECT_EQ(decoded.records[0].tab_count, 2u);
  EXPECT_NE(as_string(plan.files[5].bytes).find("\"Plan\""), std::string::npos);
  u32 cols = 0, rows = 0;
  const u8 *cells = 0;
  EXPECT_TRUE(preview_file_decode(plan.files[0].bytes, &cols, &rows, &cells, &reason)) << reason;
  EXPECT_FALSE(access(path("sessions.bin").c_str(), F_OK) == 0) << "planning writes nothing";
  session_save_job_free(job);
}

// After a save, each change marks exactly the files it touches; the write then
// replaces those and leaves the others as they are (same inode).
TEST_F(SavePlanTest, TheCompareMarksOnlyTheFilesThatDiffer) {
  // Short labels in plan order, so all[i] names plan.files[i] and the expected lists can be
  // written without pane ids.
  const char *all[] = {"preview 1", "snap 1", "preview 2", "snap 2", "sessions.bin", "sessions.json"};
  struct Case {
    const char *change;
    // A plain function pointer, so the lambdas can't capture; the fixture and the manager are
    // passed in instead.
    void (*apply)(SavePlanTest *t, SessionManager *mgr);
    std::vector<std::string> changed;
  };
  const Case cases[] = {
    {"nothing", [](SavePlanTest *, SessionManager *) {}, {}},
    {"a new name", [](SavePlanTest *t, SessionManager *mgr) { t->rename(mgr, "Renamed"); }, {"sessions.bin", "sessions.json"}},
    {"output in the second tab",
     [](SavePlanTest *, SessionManager *mgr) { fake_feed(&mgr->sessions[0].workspace->panes[1], "MARKER_C\r\n"); },
     {"preview 2", "snap 2"}},
    {"sessions.json gone from the disk",
     [](SavePlanTest *t, SessionManager *) { unlink(t->path("sessions.json").c_str()); }, {"sessions.json"}},
    {"sessions.json changed on the disk, same size",
     [](SavePlanTest *t, SessionManager *mgr) {
       // Overwrites the P of "Plan" with a Q, giving "Qlan": the length stays the same, so a
       // compare of sizes alone would not notice.
       std::string json = slurp(t->path("sessions.json"));
       json[json.find("Plan")] = 'Q';
       spit(t->path("sessions.json"), json);
       mgr->written_digest = 0;   // as after a restart: the bytes are compared
     },
     {"sessions.json"}},
    {"the backup gone", [](SavePlanTest *t, SessionManager *) { unlink(t->path("sessions.bin.bak").c_str()); }, {"sessions.bin"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.change);
    SessionManager *mgr = two_panes("Plan");
    ASSERT_TRUE(session_save(mgr));
    ASSERT_TRUE(session_save(mgr));   // with the backup
    c.apply(this, mgr);
    SessionSaveJob *job = session_save_job_create(mgr);
    SavePlan plan = save_plan_build(arena, job);
    ASSERT_EQ(plan.count, 6u);
    std::vector<long long> before;
    // Inodes are taken before the write, as the baseline that shows afterwards which files were
    // replaced.
    for (u32 i = 0; i < plan.count; i += 1) before.push_back(inode_of(as_string(plan.files[i].path)));
    EXPECT_EQ(save_plan_compare(arena, &plan, mgr->written_digest), (u32)c.changed.size());
    std::vector<std::string> changed;
    for (u32 i = 0; i < plan.count; i += 1) {
      if (plan.files[i].changed) changed.push_back(all[i]);
    }
    EXPECT_EQ(changed, c.changed);
    // The "nothing" case stops at the compare; the others go on to the write.
    if (!c.changed.empty()) {
      EXPECT_TRUE(save_plan_write(arena, &plan, job));
      for (u32 i = 0; i < plan.count; i += 1) {
        if (!plan.files[i].changed) {
          EXPECT_EQ(inode_of(as_string(plan.files[i].path)), before[i]) << all[i] << " was written again";
        } else {
          EXPECT_EQ(plan.files[i].result, SaveFileResult_Written) << all[i];
        }
      }
    }
    session_save_job_free(job);
    // Dropping clears the manager's arena pointer, so the drop in TearDown skips it. It comes
    // before the folder is emptied, so the closing manager can't leave files behind for the next
    // case.
    drop_without_saving(mgr);
    EXPECT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
  }
}

// Each write of a save that changes every file fails in turn, a full disk
// leaving half of the bytes behind: the write says it failed, names a file,
// and every file on disk holds its old bytes or its new ones, never a part.
TEST_F(SavePlanTest, AWriteFailingHalfWayLeavesEveryFileWholeAndFails) {
  SessionManager *mgr = two_panes("Plan");
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(session_save(mgr));
  // The copy sits beside the test folder, not in it, so it survives the removal of that folder in
  // each round. The fixture doesn't know about it, hence the removal at the end of the test.
  std::string saved = dir + ".saved";
  ASSERT_EQ(system(("rm -rf '" + saved + "' && cp -a '" + dir + "' '" + saved + "'").c_str()), 0);
  u32 failures_met = 0;
  // No upper bound is given: the loop ends at the first nth that the save never reaches. If a save
  // made 6 writes, rounds 1 to 6 would each fail one of them and round 7 would run through and
  // break.
  for (u32 nth = 1;; nth += 1) {
    SCOPED_TRACE("write " + std::to_string(nth));
    // Each round starts from the same saved files. The folder is removed first because cp -a onto
    // an existing folder would put the copy inside it.
    ASSERT_EQ(system(("rm -rf '" + dir + "' && cp -a '" + saved + "' '" + dir + "'").c_str()), 0);
    // The new name changes both session files, and the output fed below changes the preview and
    // snapshot of both panes, so all six files differ from the saved ones.
    rename(mgr, ("Round " + std::to_string(nth)).c_str());
    for (u32 p = 0; p < 2; p += 1) fake_feed(&mgr->sessions[0].workspace->panes[p], "more\r\n");
    SessionSaveJob *job = session_save_job_create(mgr);
    SavePlan plan = save_plan_build(arena, job);
    ASSERT_EQ(save_plan_compare(arena, &plan, 0), plan.count);
    std::vector<std::string> old_bytes;
    for (u32 i = 0; i < plan.count; i += 1) old_bytes.push_back(slurp(as_string(plan.files[i].path)));

    // The counter keeps running across rounds, so its value beforehand is subtracted below. With
    // nth 3, a difference of 3 or more means the third write was reached and made to fail.
    u32 uses = posix_file_step_uses(PosixFileStep_Write);
    posix_file_fail_at(PosixFileStep_Write, nth);
    b32 ok = save_plan_write(arena, &plan, job);
    // Disarmed right after the write under test, so that no later save, such as the one when the
    // manager is closed, meets the failure.
    posix_file_fail_at(PosixFileStep_Write, 0);
    b32 failed = posix_file_step_uses(PosixFileStep_Write) - uses >= nth;
    for (u32 i = 0; i < plan.count; i += 1) {
      std::string now = slurp(as_string(plan.files[i].path));
      b32 is_new = plan.files[i].kind == SaveFile_Snapshot ? now != old_bytes[i] : now == as_string(plan.files[i].bytes);
      EXPECT_TRUE(now == old_bytes[i] || is_new) << as_string(plan.files[i].path) << " is neither the old file nor the new one";
    }
    // Both are copied out because the job is freed before they are checked.
    u32 failed_files = job->failed_files;
    std::string failure = job->failure;
    session_save_job_free(job);
    if (!failed) {
      EXPECT_TRUE(ok) << "no failure met: the save is whole";
      break;
    }
    failures_met += 1;
    EXPECT_FALSE(ok) << "a failed write is never reported as saved";
    EXPECT_GT(failed_files, 0u);
    EXPECT_FALSE(failure.empty());
  }
  EXPECT_GE(failures_met, 5u) << "each file of the plan was written";
  EXPECT_EQ(system(("rm -rf '" + saved + "'").c_str()), 0);
}

// The files an earlier Velto wrote (the fuzz corpus: a version 6 and a version 1
// sessions.bin, a preview) load as they are, without a refusal.
TEST_F(SavePlanTest, FilesWrittenBeforeStillLoad) {
  // If a corpus file is missing, slurp gives an empty string and substr(1) throws, so the test
  // fails instead of going on with no data.
  auto corpus = [](const char *name) { return slurp(std::string(VELTO_SESSION_CORPUS "/") + name).substr(1); };   // after the codec selector
  for (const char *version : {"sessions_v6", "sessions_v1"}) {
    SCOPED_TRACE(version);
    // Empties the folder so that the second version can't load anything left by the first.
    EXPECT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
    std::string bin = corpus(version);
    SessionsFileDecoded decoded;
    const char *reason = 0;
    // The file is decoded here first to learn the session and pane ids, which the name of the
    // preview file must carry for the load to find it.
    ASSERT_TRUE(sessions_file_decode(arena, str8((const u8 *)bin.data(), bin.size()), &decoded, &reason)) << reason;
    ASSERT_GT(decoded.records[0].tab_count, 0u);
    spit(path("sessions.bin"), bin);
    mkdir(path("snapshots").c_str(), 0700);
    u32 session_id = decoded.records[0].id, pane_id = decoded.records[0].tabs[0].pane_id;
    std::string preview = "snapshots/preview_" + std::to_string(session_id) + "_" + std::to_string(pane_id) + ".bin";
    spit(path(preview.c_str()), corpus("preview"));

    // Made after the files are in place, so the load starts from a folder that looks like one left
    // by an earlier run.
    SessionManager *mgr = manager();
    ASSERT_TRUE(session_load(mgr));
    EXPECT_TRUE(session_load_restored_any(mgr));
    ASSERT_EQ(mgr->count, decoded.count);
    EXPECT_EQ(mgr->sessions[0].id, session_id);
    Pane *pane = workspace_find_pane(mgr->sessions[0].workspace, pane_id);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->preview_captured);
    // Starts out empty, so the failure message prints the notice text if the load did raise one.
    char told[FILE_NOTICE_CAPACITY] = "";
    EXPECT_FALSE(file_notice_take(&mgr->notices, told, sizeof(told))) << told;
    // Checked before the manager is dropped, so it shows that loading by itself leaves the old
    // preview file as it was.
    EXPECT_EQ(slurp(path(preview.c_str())), corpus("preview"));
    drop_without_saving(mgr);
  }
}

}  // namespace
