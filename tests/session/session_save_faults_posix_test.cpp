// Saves that fail: every file step (write, flush, move, the backups' own) made
// to fail in turn through the POSIX file layer, as a full disk or a held file
// would; and the retry clock that keeps a save failing again and again from
// costing anything between its retries.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>
#include "qor_core/posix/base/posix_file_faults.h"
#include "terminal/surface.h"
#include "tests/session/session_store_fixture.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void spit(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    for (struct dirent *e = readdir(d); e; e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

bool sessions_file_good(Arena *arena, const std::string &bytes) {
  SessionsFileDecoded decoded;
  const char *reason = 0;
  return sessions_file_decode(arena, str8((const u8 *)bytes.data(), bytes.size()), &decoded, &reason) == 1;
}

// The run log of a test, read back line by line.
struct RunLog {
  std::string path;
  void start(Arena *arena, const std::string &file) {
    path = file;
    std::string option = "--log_file=" + path;
    String8Chain args = {};
    str8_chain_append(arena, &args, str8_lit("velto.exe"));
    str8_chain_append(arena, &args, str8_copy(arena, str8((const u8 *)option.data(), option.size())));
    CommandLine cmdline = cmdline_parse(arena, args);
    log_setup(&cmdline);
  }
  u32 count(const char *text) {
    log_shutdown();
    std::string all = slurp(path);
    u32 n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n += 1;
    return n;
  }
};

struct SessionSaveFaultTest : SessionStoreFixture {
  std::string path(const char *name) { return dir + "/" + name; }
  void TearDown() override {
    for (u32 s = 0; s < PosixFileStep_COUNT; s += 1) posix_file_fail_at((PosixFileStep)s, 0);
    posix_file_refuse(0);
    posix_file_hold(0, 0);
    unsetenv("LOCALAPPDATA");
    SessionStoreFixture::TearDown();
  }
  // Every notice the manager holds, taken.
  std::vector<std::string> told(SessionManager *mgr) {
    std::vector<std::string> texts;
    char text[FILE_NOTICE_CAPACITY];
    while (file_notice_take(&mgr->notices, text, sizeof(text))) texts.push_back(text);
    return texts;
  }
  // The temporary files left anywhere in the data folder.
  std::vector<std::string> temporaries() {
    std::vector<std::string> left;
    for (const char *folder : {"", "snapshots"}) {
      for (const std::string &name : names_in(path(folder))) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) left.push_back(name);
      }
    }
    return left;
  }
};

// Each use of each step fails once, in a save that changes every file: the
// save says it failed, tells the user, leaves no temporary file, and every
// sessions file and backup on disk is a whole, good one from before or the
// new one (the backup never cut short).
TEST_F(SessionSaveFaultTest, EveryFailedStepKeepsThePreviousFilesAndIsReported) {
  SessionManager *mgr = two_panes();
  ASSERT_TRUE(session_save(mgr));
  // A second save with a change: now a backup of each sessions file stands as well.
  snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Before");
  mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
  ASSERT_TRUE(session_save(mgr));
  std::string before_bin = slurp(path("sessions.bin")), before_bak = slurp(path("sessions.bin.bak"));
  std::string before_json = slurp(path("sessions.json")), before_json_bak = slurp(path("sessions.json.bak"));
  ASSERT_TRUE(sessions_file_good(arena, before_bak));
  ASSERT_FALSE(before_json_bak.empty());
  std::string saved = dir + ".saved";
  ASSERT_EQ(system(("rm -rf '" + saved + "' && cp -a '" + dir + "' '" + saved + "'").c_str()), 0);

  const struct { PosixFileStep step; const char *name; } steps[] = {
    {PosixFileStep_Write, "write"}, {PosixFileStep_Flush, "flush"}, {PosixFileStep_Move, "move"},
  };
  u32 round = 0;
  for (auto step : steps) {
    u32 failed_uses = 0;
    for (u32 nth = 1;; nth += 1) {
      SCOPED_TRACE(std::string(step.name) + " use " + std::to_string(nth));
      ASSERT_EQ(system(("rm -rf '" + dir + "' && cp -a '" + saved + "' '" + dir + "'").c_str()), 0);
      // A change to every file: the name (sessions.bin and .json) and both screens.
      round += 1;
      snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Round %u", round);
      mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
      for (u32 p = 0; p < 2; p += 1) fake_feed(&mgr->sessions[0].workspace->panes[p], "more\r\n");
      mgr->written_digest = 0;
      char drained[FILE_NOTICE_CAPACITY];
      while (file_notice_take(&mgr->notices, drained, sizeof(drained))) {}
      mgr->notices.told_count = 0;   // each round's notice is looked at afresh

      u32 uses = posix_file_step_uses(step.step);
      posix_file_fail_at(step.step, nth);
      b32 ok = session_save(mgr);
      posix_file_fail_at(step.step, 0);
      if (posix_file_step_uses(step.step) - uses < nth) {
        EXPECT_TRUE(ok) << "no failure met, the save is whole";
        break;
      }
      failed_uses += 1;
      EXPECT_FALSE(ok);
      char text[FILE_NOTICE_CAPACITY] = "";
      EXPECT_TRUE(file_notice_take(&mgr->notices, text, sizeof(text)));
      EXPECT_NE(std::string(text).find("not saved"), std::string::npos) << text;
      EXPECT_EQ(temporaries(), std::vector<std::string>{});

      std::string bin = slurp(path("sessions.bin")), bak = slurp(path("sessions.bin.bak"));
      EXPECT_TRUE(sessions_file_good(arena, bin));
      // The layout counts as unsaved exactly when sessions.bin does not hold this round's.
      EXPECT_EQ(mgr->layout_unsaved != 0, bin == before_bin) << mgr->layout_problem;
      EXPECT_EQ(std::string(mgr->layout_problem).rfind("sessions.bin: ", 0) == 0, bin == before_bin) << mgr->layout_problem;
      if (bin != before_bin) {
        EXPECT_EQ(bak, before_bin) << "a new sessions.bin stands only over a backup of the old one";
      } else {
        EXPECT_TRUE(bak == before_bak || bak == before_bin) << "the backup is a whole good file";
      }
      std::string json = slurp(path("sessions.json")), json_bak = slurp(path("sessions.json.bak"));
      EXPECT_NE(json.find("\"sessions\""), std::string::npos);
      if (json != before_json) {
        EXPECT_EQ(json_bak, before_json);
      } else {
        EXPECT_TRUE(json_bak == before_json_bak || json_bak == before_json);
      }
    }
    EXPECT_GE(failed_uses, 3u) << step.name << ": the save used this step only " << failed_uses << " time(s)";
  }
  // With the disk well again the next save is whole.
  ASSERT_TRUE(session_save(mgr));
  EXPECT_NE(slurp(path("sessions.bin")), before_bin);
  EXPECT_FALSE(mgr->layout_unsaved);
  EXPECT_STREQ(mgr->layout_problem, "");
  EXPECT_EQ(system(("rm -rf '" + saved + "'").c_str()), 0);
}

// A save that fails in the background is logged once as failed, never as
// written, and reported to the frame as failed.
TEST_F(SessionSaveFaultTest, AFailedBackgroundSaveIsNeverLoggedAsWritten) {
  SessionManager *mgr = two_panes();
  ASSERT_TRUE(session_save(mgr));
  RunLog log;
  log.start(arena, dir + ".log");
  fake_feed(&mgr->sessions[0].workspace->panes[0], "changed\r\n");
  posix_file_fail_at(PosixFileStep_Flush, 2);   // the backup of sessions.bin
  ASSERT_TRUE(session_save_request(mgr));
  s32 result = 0;
  for (int i = 0; i < 20000 && result == 0; i += 1) {
    result = session_save_job_poll(mgr);
    if (!result) os_sleep_ms(1);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(log.count("[session.save] written"), 0u);
  EXPECT_EQ(log.count("[session.save] not saved: sessions.bin: its backup could not be written"), 1u);
  unlink((dir + ".log").c_str());
}

// A save that keeps failing (a folder stands where sessions.bin goes) is not
// built, written or logged again before its retry time, however often it is
// asked for; the waits double; a save that writes ends the streak.
TEST_F(SessionSaveFaultTest, AFailingSaveWaitsForItsRetryTimeWhoeverAsks) {
  SessionManager *mgr = two_panes();
  ASSERT_TRUE(os_make_directory_tree(path("sessions.bin").c_str()));
  RunLog log;
  log.start(arena, dir + ".log");
  auto finish = [&]() {
    s32 result = 0;
    for (int i = 0; i < 20000 && result == 0; i += 1) {
      result = session_save_job_poll(mgr);
      if (!result) os_sleep_ms(1);
    }
    return result;
  };
  const struct { const char *name; u64 after_us; b32 starts; } asks[] = {
    {"the first save", 0, 1},
    {"asked again at once", 0, 0},
    {"just before the first wait ends", 999999, 0},
    {"after 1 s", 1, 1},
    {"1.9 s after the second failure", 1900000, 0},
    {"2 s after it", 100000, 1},
  };
  u32 attempts = 0;
  for (auto ask : asks) {
    SCOPED_TRACE(ask.name);
    fake.now += ask.after_us;
    u32 writes = posix_file_step_uses(PosixFileStep_Write);
    // As every frame of a window with a remote pane asks.
    for (int i = 0; i < (ask.starts ? 1 : 200); i += 1) EXPECT_EQ(session_save_request(mgr), ask.starts);
    if (!ask.starts) {
      EXPECT_EQ(mgr->save_job, nullptr);
      EXPECT_EQ(posix_file_step_uses(PosixFileStep_Write), writes) << "nothing written between retries";
      continue;
    }
    attempts += 1;
    EXPECT_EQ(finish(), -1);
    EXPECT_TRUE(mgr->layout_unsaved);
    EXPECT_STREQ(mgr->layout_problem, "sessions.bin: a folder stands in its place");
  }
  EXPECT_EQ(mgr->save_retry.failures, 3u);
  EXPECT_EQ(mgr->save_retry.wait_us, 4000000u);
  ASSERT_EQ(rmdir(path("sessions.bin").c_str()), 0);
  fake.now += 4000000;
  ASSERT_TRUE(session_save_request(mgr));
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(mgr->save_retry.failures, 0u);
  EXPECT_FALSE(mgr->layout_unsaved) << "a background save that wrote sessions.bin";
  EXPECT_TRUE(session_save_request(mgr)) << "saving goes on without waiting";
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(log.count("[session.save] not saved: sessions.bin"), attempts) << "one line per attempt";
  EXPECT_GE(log.count("[session.save] written: 1 session(s)"), 1u);
  unlink((dir + ".log").c_str());
}

// A pane whose snapshot cannot be encoded keeps its previous snapshot file,
// as a pane whose file cannot be written does: the save fails (and is tried
// again), the file is neither replaced nor taken for a pane that is gone.
TEST_F(SessionSaveFaultTest, AnEncodeFailureKeepsThePreviousSnapshot) {
  struct Case {
    const char *name;
    void (*fail)(SaveSlot *slot);
  };
  const Case cases[] = {
    {"the encoder fails when the snapshot is finished",
     [](SaveSlot *slot) {
       // An encoder that holds no capture refuses to finish.
       ghostty_snapshot_encoder_free(slot->cache_entry->encoder);
       ASSERT_EQ(ghostty_snapshot_encoder_new(&slot->cache_entry->encoder), GHOSTTY_SUCCESS);
     }},
    {"the terminal could not be captured",
     [](SaveSlot *slot) {
       // What building the job leaves when the capture fails.
       slot->cache_entry->captured = 0;
       slot->cache_entry = 0;
       slot->encode_failed = 1;
     }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SessionManager *mgr = two_panes();
    ASSERT_TRUE(session_save(mgr));
    u32 sid = mgr->sessions[0].id, pane = mgr->sessions[0].workspace->panes[0].id;
    std::string snap = path("snapshots/snap_") + std::to_string(sid) + "_" + std::to_string(pane) + ".bin";
    std::string before = slurp(snap);
    ASSERT_FALSE(before.empty());
    for (u32 p = 0; p < 2; p += 1) fake_feed(&mgr->sessions[0].workspace->panes[p], "changed\r\n");

    SessionSaveJob *job = session_save_job_create(mgr);
    ASSERT_TRUE(job->slots[0][0].cache_entry);
    c.fail(&job->slots[0][0]);
    EXPECT_FALSE(session_save_job_write(job)) << "the save is not whole: it is tried again";
    EXPECT_NE(std::string(job->failure).find("not encoded; the previous one stays for the pane"), std::string::npos)
        << job->failure;
    session_save_job_free(job);
    EXPECT_TRUE(slurp(snap + ".older") == before) << "the previous snapshot stays for the pane, marked older";
    EXPECT_FALSE(exists(snap)) << "and is not taken for this save's";
    if (mgr->snapshot_cache) {
      for (u32 i = 0; i < mgr->snapshot_cache->count; i += 1) mgr->snapshot_cache->entries[i].captured = 0;
    }
    ASSERT_TRUE(session_save(mgr)) << "the next save encodes again";
    EXPECT_FALSE(slurp(snap).empty() || slurp(snap) == before);
    EXPECT_FALSE(exists(snap + ".older"));
    drop(mgr);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
  }
}

// A backup is made only from a file that reads as valid: a sessions file of
// random bytes or cut short is set aside as refused (an earlier refused copy
// kept too), named to the user, and written over; the backup of the last good
// one stays.
TEST_F(SessionSaveFaultTest, GarbageNeverReplacesAGoodBackup) {
  struct Case {
    const char *file;
    bool cut_short;        // else random bytes
    const char *kept_as;   // the refused copy's name
    const char *reason;
  };
  const Case cases[] = {
    {"sessions.json", false, "sessions.json.refused", "not a list of sessions"},
    {"sessions.json", true, "sessions.json.refused.2", "not a list of sessions"},
    {"sessions.bin", false, "sessions.bin.refused", nullptr},
    {"sessions.bin", true, "sessions.bin.refused.2", nullptr},
  };
  SessionManager *mgr = two_panes();
  u32 round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.cut_short ? " cut short" : " of random bytes"));
    auto rename_session = [&]() {
      round += 1;
      snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Round %u", round);
      mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
    };
    rename_session();
    ASSERT_TRUE(session_save(mgr));
    rename_session();
    ASSERT_TRUE(session_save(mgr));
    std::string bak = slurp(path(c.file) + ".bak"), good = slurp(path(c.file));
    ASSERT_FALSE(bak.empty());
    std::string bad = good.substr(0, good.size() / 2);
    if (!c.cut_short) {
      bad.assign(4096, 0);
      for (size_t i = 0; i < bad.size(); i += 1) bad[i] = (char)(i * 131 + 7);
    }
    { std::ofstream(path(c.file), std::ios::binary) << bad; }
    rename_session();
    mgr->written_digest = 0;
    char told[FILE_NOTICE_CAPACITY] = "";
    while (file_notice_take(&mgr->notices, told, sizeof(told))) {}
    EXPECT_TRUE(session_save(mgr));
    EXPECT_EQ(slurp(path(c.file) + ".bak"), bak) << "the backup of the last good file stays";
    EXPECT_NE(slurp(path(c.file)), bad);
    EXPECT_NE(slurp(path(c.file)).find("Round"), std::string::npos) << "the new file is written";
    EXPECT_TRUE(slurp(path(c.kept_as)) == bad) << "the refused file is kept as " << c.kept_as;
    ASSERT_TRUE(file_notice_take(&mgr->notices, told, sizeof(told))) << "and named to the user";
    std::string want = std::string(c.file) + " refused\n";
    EXPECT_EQ(std::string(told).rfind(want, 0), 0u) << told;
    if (c.reason) {
      EXPECT_NE(std::string(told).find(c.reason), std::string::npos) << told;
    }
    EXPECT_NE(std::string(told).find(std::string("; kept as ") + c.kept_as), std::string::npos) << told;
  }
}

// A sessions file another program holds open is not a damaged one, whether
// the holder lets it be moved or not: a save leaves it as it is (never set
// aside as refused), fails, and says the file is held, once however often it
// is tried; once the holder lets go the next save writes, the held file kept
// as the backup. A start meanwhile loads the backup and leaves the file as it is.
TEST_F(SessionSaveFaultTest, AHeldSessionsFileIsNotRefused) {
  struct Case {
    const char *file;
    b32 moves_too;   // the holder shares no delete either
  };
  const Case cases[] = {{"sessions.bin", 1}, {"sessions.bin", 0}, {"sessions.json", 1}, {"sessions.json", 0}};
  u32 round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.moves_too ? " held without sharing" : " held sharing delete"));
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    SessionManager *mgr = two_panes();
    auto rename_session = [&]() {
      round += 1;
      snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Round %u", round);
      mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
    };
    ASSERT_TRUE(session_save(mgr));
    rename_session();
    ASSERT_TRUE(session_save(mgr));
    std::string held = slurp(path(c.file)), bak = slurp(path(c.file) + ".bak");
    told(mgr);
    posix_file_hold(path(c.file).c_str(), c.moves_too);
    std::string want = std::string(c.file) + " not saved\nanother program holds it open; Velto keeps trying";
    for (u32 attempt = 0; attempt < 2; attempt += 1) {
      rename_session();
      mgr->written_digest = 0;
      EXPECT_FALSE(session_save(mgr));
      EXPECT_EQ(slurp(path(c.file)), held) << "left as it is";
      EXPECT_EQ(slurp(path(c.file) + ".bak"), bak);
      EXPECT_FALSE(exists(path(c.file) + ".refused")) << "not set aside";
      std::vector<std::string> texts = told(mgr);
      if (attempt == 0) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], want);
      } else {
        EXPECT_TRUE(texts.empty()) << "told once: " << texts[0];
      }
    }
    // Started meanwhile: a held sessions.bin is left as it is, and the backup loads.
    if (!strcmp(c.file, "sessions.bin")) {
      drop_without_saving(mgr);
      mgr = manager();
      session_load(mgr);
      EXPECT_TRUE(session_load_restored_any(mgr)) << "the backup loads";
      std::vector<std::string> texts = told(mgr);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], "sessions.bin not read\nanother program holds it open; it is left as it is");
      EXPECT_EQ(slurp(path("sessions.bin")), held);
      EXPECT_FALSE(exists(path("sessions.bin.refused")));
      rename_session();
    }
    posix_file_hold(0, 0);   // the other program lets go
    mgr->written_digest = 0;
    EXPECT_TRUE(session_save(mgr));
    EXPECT_NE(slurp(path(c.file)).find("Round " + std::to_string(round)), std::string::npos) << "the new file is written";
    EXPECT_EQ(slurp(path(c.file) + ".bak"), held) << "the file that was held is the backup";
    EXPECT_FALSE(exists(path(c.file) + ".refused"));
    drop_without_saving(mgr);
  }
}

// A pane made while sessions.bin cannot be written has its screen and preview
// saved, but no layout on disk names it. Through the next start and its saves
// those files are neither deleted nor written over (a new pane there may take
// the same id): they are kept aside, and the user is told once which panes did
// not come back and where their screens are.
TEST_F(SessionSaveFaultTest, APaneMadeWhileSessionsBinCannotBeWrittenKeepsItsScreen) {
  struct Case {
    const char *name;
    void (*fail)(SessionSaveFaultTest *t, u32 attempt);   // before each failing save (1, 2)
    b32 older;                                // the pane's screen stands as ".older" after the second failing save
  };
  const Case cases[] = {
    {"sessions.bin read-only or immutable", [](SessionSaveFaultTest *t, u32) { posix_file_refuse(t->path("sessions.bin").c_str()); }, 0},
    {"the disk full when sessions.bin is flushed", [](SessionSaveFaultTest *, u32) { posix_file_fail_at(PosixFileStep_Flush, 1); }, 0},
    // A nearly full disk: the second save writes the new pane's preview, not its screen.
    {"its screen kept as older on a nearly full disk",
     [](SessionSaveFaultTest *t, u32 attempt) {
       posix_file_refuse(t->path("sessions.bin").c_str());
       if (attempt == 2) posix_file_fail_at(PosixFileStep_Write, 2);   // its preview is written first
     },
     1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = mgr->sessions[0].workspace;
    fake_feed(&ws->panes[0], "FIRST_PANE\r\n");
    ASSERT_TRUE(session_save(mgr));
    std::string layout = slurp(path("sessions.bin"));

    // The new pane, saved twice (as the idle saves and the save at quit would) while sessions.bin is refused.
    workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    u32 pane = ws->panes[1].id;
    std::string snap = "snap_1_" + std::to_string(pane) + ".bin", preview = "preview_1_" + std::to_string(pane) + ".bin";
    fake_feed(&ws->panes[1], "NEW_PANE\r\n");
    c.fail(this, 1);
    EXPECT_FALSE(session_save(mgr));
    fake_feed(&ws->panes[1], "MORE\r\n");
    c.fail(this, 2);
    EXPECT_FALSE(session_save(mgr));
    posix_file_refuse(0);
    posix_file_fail_at(PosixFileStep_Write, 0);
    drop_without_saving(mgr);
    ASSERT_EQ(slurp(path("sessions.bin")), layout) << "sessions.bin kept the older layout";
    std::string screen_name = c.older ? snap + ".older" : snap;
    std::string screen = slurp(path("snapshots/") + screen_name), cells = slurp(path("snapshots/") + preview);
    ASSERT_FALSE(screen.empty()) << screen_name;
    ASSERT_FALSE(cells.empty());

    // The next start: the older layout, one pane; the new pane's files kept aside and named.
    RunLog log;
    log.start(arena, dir + ".log");
    SessionManager *again = manager();
    session_load(again);
    ASSERT_EQ(again->sessions[0].workspace->pane_count, 1u);
    EXPECT_FALSE(exists(path("snapshots/") + screen_name));
    EXPECT_FALSE(exists(path("snapshots/") + preview));
    EXPECT_TRUE(slurp(path("snapshots.refused/") + screen_name) == screen) << "the screen kept aside as it was";
    EXPECT_TRUE(slurp(path("snapshots.refused/") + preview) == cells);
    std::vector<std::string> texts = told(again);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Panes not restored\n1 pane of \"Main Workspace\": no saved layout names it; its screen is in "
                        "snapshots.refused");
    // Its saves, with a new pane that takes the same id, delete and overwrite none of them.
    workspace_split(again->sessions[0].workspace, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    EXPECT_EQ(again->sessions[0].workspace->panes[1].id, pane);
    fake_feed(&again->sessions[0].workspace->panes[1], "ANOTHER\r\n");
    EXPECT_TRUE(session_save(again));
    EXPECT_TRUE(session_save(again));
    EXPECT_TRUE(slurp(path("snapshots.refused/") + screen_name) == screen) << "never written over";
    EXPECT_TRUE(slurp(path("snapshots.refused/") + preview) == cells);
    EXPECT_TRUE(told(again).empty()) << "told once";
    EXPECT_EQ(log.count("not in the loaded layout"), 1u);
    unlink((dir + ".log").c_str());
    drop(again);
  }
}

// The files of a pane no saved layout names, when the start cannot keep them
// aside (another program holds the screen, or every kept folder's name is
// taken): they stay in snapshots, the notice says where each file is, and no
// pane or session made in this run takes their ids, so none of its saves writes
// over them once the other program lets go.
TEST_F(SessionSaveFaultTest, ScreensLeftInPlaceAtStartAreNeverWrittenOver) {
  struct Case {
    const char *name;
    b32 hold_screen;       // the screen's file is held open through the start
    b32 names_taken;       // every snapshots.refused name is taken
    b32 layout_refused;    // sessions.bin and its backup are damaged: a fresh session starts
    const char *told;      // the notice, after "Panes not restored\n" when the layout loads
    b32 same_id;           // the new pane may take the old pane's id
  };
  const Case cases[] = {
    {"kept aside", 0, 0, 0, "1 pane of \"Main Workspace\": no saved layout names it; its screen is in snapshots.refused", 1},
    {"the screen held, its preview kept aside", 1, 0, 0,
     "1 pane of \"Main Workspace\": no saved layout names it; its screen stays in snapshots: it could not be moved, and "
     "no save deletes it; its preview is in snapshots.refused", 0},
    {"every kept folder's name taken", 0, 1, 0,
     "1 pane of \"Main Workspace\": no saved layout names it; its screen stays in snapshots: it could not be moved, and "
     "no save deletes it", 0},
    {"no layout loads and every name is taken", 0, 1, 1, 0, 1},   // the fresh session has an id of its own
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    // A split made and typed in while sessions.bin cannot be written.
    SessionManager *mgr = manager();
    u32 pane = saved_then_split(mgr);
    posix_file_refuse(path("sessions.bin").c_str());
    EXPECT_FALSE(session_save(mgr));
    posix_file_refuse(0);
    drop_without_saving(mgr);
    std::string snap = "snap_1_" + std::to_string(pane) + ".bin", preview = "preview_1_" + std::to_string(pane) + ".bin";
    std::vector<std::string> files = {snap, preview};
    if (c.layout_refused) {
      files.push_back("snap_1_1.bin");
      files.push_back("preview_1_1.bin");
      spit(path("sessions.bin"), "damaged");
      spit(path("sessions.bin.bak"), "damaged");
    }
    std::vector<std::string> bytes;
    for (const std::string &f : files) bytes.push_back(slurp(path("snapshots/") + f));
    ASSERT_FALSE(bytes[0].empty());
    if (c.names_taken) {
      spit(path("snapshots.refused"), "taken");
      for (u32 n = 2; n <= FILE_KEEP_REFUSED_MAX; n += 1) spit(path("snapshots.refused.") + std::to_string(n), "taken");
    }

    if (c.hold_screen) posix_file_refuse(path(("snapshots/" + snap).c_str()).c_str());
    SessionManager *again = manager();
    session_load(again);
    posix_file_refuse(0);   // the other program lets go
    std::vector<std::string> texts = told(again);
    // One notice, or one for each refused sessions file and then the files left in place.
    std::vector<std::string> want = {std::string("Panes not restored\n") + (c.told ? c.told : "")};
    if (!c.told) {
      want = {texts.size() > 0 ? texts[0] : "", texts.size() > 1 ? texts[1] : "",
              "Saved screens not kept aside\n4 file(s) of sessions that did not load could not be moved; they stay in "
              "snapshots"};
    }
    EXPECT_EQ(texts, want);
    // A new pane, typed in and saved twice; a new session the same.
    Workspace *live = again->sessions[0].workspace;
    workspace_split(live, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    Pane *added = &live->panes[live->pane_count - 1];
    if (!c.same_id) {
      EXPECT_NE(added->id, pane);
    }
    fake_feed(added, "NEW_SCREEN\r\n");
    session_create(again, str8_lit("Another"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&again->sessions[again->count - 1].workspace->panes[0], "ANOTHER_SESSION\r\n");
    EXPECT_TRUE(session_save(again));
    EXPECT_TRUE(session_save(again));
    for (size_t i = 0; i < files.size(); i += 1) {
      std::string in_place = slurp(path("snapshots/") + files[i]), aside = slurp(path("snapshots.refused/") + files[i]);
      EXPECT_TRUE(in_place == bytes[i] || aside == bytes[i]) << files[i] << ": its bytes are still on disk";
    }
    drop(again);
  }
}

// A pane's screen that a save could not replace stays for the pane, and the
// next start names it as older than its save however the save failed: on a
// full disk the old file is renamed ".older"; a read-only data folder refuses
// even that, so the mark is kept outside the folder. A save that writes the
// screen again ends the mark.
TEST_F(SessionSaveFaultTest, AScreenKeptByAFailedQuitSaveIsNamedOlderAtTheNextStart) {
  struct Case {
    const char *name;
    b32 read_only;   // else a full disk: the screen's write fails, a rename does not
  };
  const Case cases[] = {{"a full disk", 0}, {"a read-only data folder", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    data = dir + "/Velto";
    setenv("LOCALAPPDATA", (dir + "/local").c_str(), 1);
    std::string snap = data + "/snapshots/snap_1_1.bin";
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&mgr->sessions[0].workspace->panes[0], "SAVED_SCREEN\r\n");
    ASSERT_TRUE(session_save(mgr));
    std::string saved = slurp(snap);

    fake_feed(&mgr->sessions[0].workspace->panes[0], "LATER_SCREEN\r\n");
    if (c.read_only) posix_file_refuse(data.c_str());
    else posix_file_fail_at(PosixFileStep_Write, 2);   // the preview is written, the screen's file is not
    EXPECT_FALSE(session_save(mgr)) << "the save at quit";
    posix_file_refuse(0);
    posix_file_fail_at(PosixFileStep_Write, 0);
    drop_without_saving(mgr);
    ASSERT_TRUE(slurp(c.read_only ? snap : snap + ".older") == saved) << "the saved screen stays for the pane";

    SessionManager *again = manager();
    session_load(again);
    session_load_deferred_screens(again);
    TerminalSurface *surface = again->sessions[0].workspace->panes[0].surface;
    ASSERT_TRUE(surface);
    EXPECT_TRUE(terminal_holds(surface, "SAVED_SCREEN"));
    EXPECT_FALSE(terminal_holds(surface, "LATER_SCREEN"));
    std::vector<std::string> texts = told(again);
    ASSERT_EQ(texts.size(), 1u) << "told once that the screen is older";
    EXPECT_EQ(texts[0].rfind("Screens from an older save\n", 0), 0u) << texts[0];
    EXPECT_EQ(again->older_screens.count, 1u);
    // The next save writes the screen: the next start has nothing older to tell.
    ASSERT_TRUE(session_save(again));
    drop_without_saving(again);
    SessionManager *third = manager();
    session_load(third);
    session_load_deferred_screens(third);
    EXPECT_EQ(third->older_screens.count, 0u);
    EXPECT_TRUE(told(third).empty());
    drop_without_saving(third);
    data = dir;
  }
}

}  // namespace
