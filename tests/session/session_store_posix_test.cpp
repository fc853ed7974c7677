// Saving and loading sessions on disk with fake processes and real terminal
// surfaces: what a save writes, what a load brings back and starts, damaged
// and stale files, one writer per data folder, and saves killed midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "terminal/surface.h"
#include "tests/session/session_store_fixture.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
u32 rd32(const std::string &s, size_t at) { u32 v; memcpy(&v, s.data() + at, 4); return v; }

struct SessionStoreTest : SessionStoreFixture {
  std::string path(const char *name) { return dir + "/" + name; }
};

// One session, one panel with two panes, text on the first.
SessionManager *one_session_two_tabs(SessionStoreTest *t) {
  SessionManager *mgr = t->manager();
  session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_lit("C:\\Users\\dev"));
  Workspace *ws = mgr->sessions[0].workspace;
  fake_feed(&ws->panes[0], "echo MARKER_A\r\nMARKER_A\r\n");
  workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  return mgr;
}

TEST_F(SessionStoreTest, SaveWritesTheFilesAndLoadBringsThemBack) {
  SessionManager *mgr = one_session_two_tabs(this);
  Workspace *ws = mgr->sessions[0].workspace;
  ASSERT_EQ(ws->pane_count, 2u);
  ASSERT_EQ(ws->panel_count, 1u);
  ASSERT_TRUE(session_save(mgr));

  std::string bin = slurp(path("sessions.bin"));
  ASSERT_EQ(bin.size(), 31592u);
  EXPECT_EQ(bin.substr(0, 4), "VELS");
  EXPECT_EQ(rd32(bin, 4), 6u);
  EXPECT_EQ(rd32(bin, 8), 0u);
  EXPECT_EQ(rd32(bin, 12), 1u);
  EXPECT_EQ(rd32(bin, 1380), 2u);
  EXPECT_EQ(rd32(bin, 1384), 1u);
  EXPECT_EQ(std::string(bin.data() + 1528), "cmd.exe");
  std::string snap = slurp(path("snapshots/snap_1_1.bin"));
  ASSERT_GT(snap.size(), 80u);
  EXPECT_EQ(snap.substr(0, 4), "SVLV");
  EXPECT_EQ(snap.substr(72, 8), "GHOSTSNP");
  EXPECT_EQ(slurp(path("snapshots/preview_1_1.bin")).substr(0, 4), "PVLV");
  std::string json = slurp(path("sessions.json"));
  EXPECT_NE(json.find("\"dir\":\"C:\\\\Users\\\\dev\""), std::string::npos) << json;
  EXPECT_EQ(system(("ls '" + dir + "' | grep -q '\\.tmp$'").c_str()) == 0, false);   // no temporary file left
  EXPECT_FALSE(exists(path("sessions.bin.bak")));   // nothing to keep the first time
  ASSERT_TRUE(session_save(mgr));
  EXPECT_EQ(slurp(path("sessions.bin.bak")), bin);
  drop_without_saving(mgr);

  SessionManager *again = manager();
  ASSERT_TRUE(session_load(again));
  EXPECT_TRUE(session_load_restored_any(again));
  ASSERT_EQ(again->count, 1u);
  EXPECT_STREQ(again->sessions[0].name, "Main Workspace");
  EXPECT_EQ(again->next_id, 2u);
  Workspace *back = again->sessions[0].workspace;
  ASSERT_EQ(back->pane_count, 2u);
  ASSERT_EQ(back->panel_count, 1u);
  EXPECT_EQ(back->panels[0].active_tab, 1u);
  // Only the panel's visible tab starts; a restored pane shows its saved screen.
  Pane *first = workspace_find_pane(back, 1);
  Pane *second = workspace_find_pane(back, 2);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->start_state, (u32)PaneStart_NotStarted);
  EXPECT_NE(second->start_state, (u32)PaneStart_NotStarted);
  EXPECT_TRUE(screen_shows(first->surface, "MARKER_A")) << "the saved screen, without scrolling";
  EXPECT_EQ(first->surface->scrollback_rows, 0u);
  EXPECT_EQ(std::string(first->start_dir.size ? "" : "no folder"), "");
}

// A restored pane keeps showing its saved screen when its new process starts
// and clears the screen to write its banner: the saved lines go into the
// scrollback but stay in view above the new output, with no scrolling by the user.
TEST_F(SessionStoreTest, ARestoredScreenStaysInViewAboveTheNewShell) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  SessionManager *again = manager();
  ASSERT_TRUE(session_load(again));
  Workspace *ws = again->sessions[0].workspace;
  Pane *first = workspace_find_pane(ws, 1);
  ASSERT_TRUE(first && first->surface);
  ws->panels[0].active_tab = 0;
  workspace_start_pane(ws, 1);
  ASSERT_TRUE(first->session);
  FakeSession *session = fake_session(first);
  session->starting = 0;
  session->running = 1;
  workspace_tick(ws, 1);
  EXPECT_TRUE(screen_shows(first->surface, "MARKER_A")) << "no output yet: the saved screen as it was";
  // What a console host sends first: clear, home, the banner and the prompt.
  session->output = "\x1b[2J\x1b[m\x1b[HMicrosoft Windows 10.0.18362\r\n\r\nC:\\Users\\dev>";
  workspace_tick(ws, 1);
  EXPECT_TRUE(screen_shows(first->surface, "MARKER_A")) << "the saved lines are still in view";
  EXPECT_TRUE(screen_shows(first->surface, "Microsoft Windows")) << "with the new banner below them";
  EXPECT_GT(first->surface->scrollback_rows, 0u);
  surface_scroll_to_bottom(first->surface);
  EXPECT_TRUE(screen_shows(first->surface, "C:\\Users\\dev>")) << "the live screen is the new shell's";
  EXPECT_TRUE(terminal_holds(first->surface, "MARKER_A"));
}

TEST_F(SessionStoreTest, UnchangedTerminalsReuseTheirSnapshotAndChangedOnesAreEncodedAgain) {
  SessionManager *mgr = one_session_two_tabs(this);
  Workspace *ws = mgr->sessions[0].workspace;
  SessionSaveJob *first = session_save_job_create(mgr);
  ASSERT_TRUE(first->slots[0][0].cache_entry && first->slots[0][1].cache_entry);
  ASSERT_TRUE(session_save_job_write(first));
  session_save_job_free(first);
  struct stat pane1_before, pane2_before, pane1_after, pane2_after;
  ASSERT_EQ(stat(path("snapshots/snap_1_1.bin").c_str(), &pane1_before), 0);
  ASSERT_EQ(stat(path("snapshots/snap_1_2.bin").c_str(), &pane2_before), 0);
  fake_feed(&ws->panes[0], "MARKER_C\r\n");
  SessionSaveJob *second = session_save_job_create(mgr);
  EXPECT_FALSE(second->slots[0][0].cache_entry->written);   // changed: captured again
  EXPECT_TRUE(second->slots[0][1].cache_entry->written);    // unchanged: already in its file
  ASSERT_TRUE(session_save_job_write(second));
  session_save_job_free(second);
  ASSERT_EQ(stat(path("snapshots/snap_1_1.bin").c_str(), &pane1_after), 0);
  ASSERT_EQ(stat(path("snapshots/snap_1_2.bin").c_str(), &pane2_after), 0);
  EXPECT_NE(pane1_before.st_ino, pane1_after.st_ino);
  EXPECT_EQ(pane2_before.st_ino, pane2_after.st_ino);
  // A save with nothing changed leaves the snapshot files as they are.
  struct stat before, after;
  ASSERT_EQ(stat(path("snapshots/snap_1_1.bin").c_str(), &before), 0);
  ASSERT_TRUE(session_save(mgr));
  ASSERT_EQ(stat(path("snapshots/snap_1_1.bin").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  drop_without_saving(mgr);

  SessionManager *again = manager();
  session_load(again);
  EXPECT_TRUE(terminal_holds(workspace_find_pane(again->sessions[0].workspace, 1)->surface, "MARKER_C"));
}

// The save thread finishes the snapshots from what the job captured: output
// that arrives after the job was built (the UI thread feeds on) is not in them.
TEST_F(SessionStoreTest, AJobSavesTheTerminalsAsTheyWereWhenItWasBuilt) {
  SessionManager *mgr = one_session_two_tabs(this);
  Workspace *ws = mgr->sessions[0].workspace;
  std::string lines;
  for (int i = 0; i < 300; i += 1) lines += "scrolled line " + std::to_string(i) + "\r\n";
  fake_feed(&ws->panes[0], lines.c_str());
  ASSERT_TRUE(session_save(mgr));   // the encoder now keeps these rows
  fake_feed(&ws->panes[0], "BEFORE_JOB\r\n");
  SessionSaveJob *job = session_save_job_create(mgr);
  fake_feed(&ws->panes[0], "AFTER_JOB\r\n");
  fake_feed(&ws->panes[0], lines.c_str());
  ASSERT_TRUE(session_save_job_write(job));
  session_save_job_free(job);
  drop_without_saving(mgr);

  SessionManager *again = manager();
  session_load(again);
  TerminalSurface *restored = workspace_find_pane(again->sessions[0].workspace, 1)->surface;
  EXPECT_TRUE(terminal_holds(restored, "scrolled line 0"));
  EXPECT_TRUE(terminal_holds(restored, "BEFORE_JOB"));
  EXPECT_FALSE(terminal_holds(restored, "AFTER_JOB"));
}

// Closing a pane drops its cached snapshot; every other pane still saves its
// own screen, never a neighbour's.
TEST_F(SessionStoreTest, AfterAPaneClosesEachPaneSavesItsOwnScreen) {
  SessionManager *mgr = one_session_two_tabs(this);
  Workspace *ws = mgr->sessions[0].workspace;
  workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  ASSERT_EQ(ws->pane_count, 3u);
  fake_feed(workspace_find_pane(ws, 2), "SCREEN_OF_2\r\n");
  fake_feed(workspace_find_pane(ws, 3), "SCREEN_OF_3\r\n");
  ASSERT_TRUE(session_save(mgr));
  workspace_close_pane(ws, 1);
  fake_feed(workspace_find_pane(ws, 2), "MORE_OF_2\r\n");
  fake_feed(workspace_find_pane(ws, 3), "MORE_OF_3\r\n");
  SessionSaveJob *job = session_save_job_create(mgr);
  ASSERT_TRUE(session_save_job_write(job));
  session_save_job_free(job);
  drop_without_saving(mgr);

  SessionManager *again = manager();
  session_load(again);
  Workspace *back = again->sessions[0].workspace;
  for (u32 id = 2; id <= 3; id += 1) {
    SCOPED_TRACE(id);
    Pane *pane = workspace_find_pane(back, id);
    ASSERT_NE(pane, nullptr);
    std::string own = "MORE_OF_" + std::to_string(id), other = "MORE_OF_" + std::to_string(5 - id);
    EXPECT_TRUE(terminal_holds(pane->surface, own.c_str()));
    EXPECT_FALSE(terminal_holds(pane->surface, other.c_str()));
  }
}

// Start-up may leave the saved screens on disk until the window's first frame
// was shown. Whatever happens first (the decode, a save, an exit), every saved
// line comes back and no screen still waiting is written over.
struct DeferredScreenCase {
  const char *name;
  int first_step;   // 0: decode; 1: a synchronous save; 2: a background save; 3: an exit (drop)
};

TEST_F(SessionStoreTest, DeferredScreensComeBackWholeWhateverRunsFirst) {
  const DeferredScreenCase cases[] = {
    {"decoded when asked", 0},
    {"a save before the decode", 1},
    {"a background save before the decode", 2},
    {"an exit before the decode", 3},
  };
  for (const DeferredScreenCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 1; i <= 300; i += 1) {
      char line[40];
      snprintf(line, sizeof(line), "DEFERRED_LINE_%03d_END\r\n", i);
      text += line;
    }
    {
      SessionManager *mgr = one_session_two_tabs(this);
      fake_feed(&mgr->sessions[0].workspace->panes[0], text.c_str());
      ASSERT_TRUE(session_save(mgr));
      drop_without_saving(mgr);
    }
    SessionManager *again = manager();
    again->defer_screens = 1;
    ASSERT_TRUE(session_load(again));
    Workspace *ws = again->sessions[0].workspace;
    Pane *first = workspace_find_pane(ws, 1);
    ASSERT_TRUE(first && first->surface);
    EXPECT_TRUE(first->screen_pending);
    EXPECT_EQ(again->screens_pending, 2u);
    EXPECT_FALSE(terminal_holds(first->surface, "DEFERRED_LINE_")) << "nothing decoded while held";
    EXPECT_EQ(session_store_prepare(again, 100000), 0u) << "nothing encoded ahead of a save while held";
    switch (c.first_step) {
      case 0: EXPECT_EQ(session_load_deferred_screens(again), 2u); break;
      case 1: ASSERT_TRUE(session_save(again)); break;
      case 2: ASSERT_TRUE(session_save_request(again)); session_save_job_finish(again); break;
      case 3: drop(again); break;
    }
    if (c.first_step != 3) {
      EXPECT_FALSE(first->screen_pending);
      EXPECT_EQ(again->screens_pending, 0u);
      EXPECT_EQ(again->defer_screens, 0u);
      EXPECT_TRUE(terminal_holds(first->surface, "DEFERRED_LINE_001_END") && terminal_holds(first->surface, "DEFERRED_LINE_300_END"));
      EXPECT_EQ(session_load_deferred_screens(again), 0u) << "decoded once";
      drop(again);
    }
    // What the disk holds after all that: every line, loaded the usual way.
    SessionManager *check = manager();
    ASSERT_TRUE(session_load(check));
    Pane *back = workspace_find_pane(check->sessions[0].workspace, 1);
    ASSERT_TRUE(back && back->surface);
    EXPECT_FALSE(back->screen_pending);
    EXPECT_TRUE(terminal_holds(back->surface, "DEFERRED_LINE_001_END") && terminal_holds(back->surface, "DEFERRED_LINE_300_END"));
    drop_without_saving(check);
    EXPECT_EQ(system(("rm -rf '" + dir + "'/* ").c_str()), 0);
  }
}

TEST_F(SessionStoreTest, OnlyTheActiveSessionsVisibleTabsStart) {
  SessionManager *mgr = one_session_two_tabs(this);
  session_create(mgr, str8_lit("Second"), str8_lit("cmd.exe"), str8_empty());
  session_switch(mgr, 1, 1);
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);

  SessionManager *again = manager();
  session_load(again);
  ASSERT_EQ(again->count, 2u);
  EXPECT_EQ(again->active, 1u);
  for (u32 i = 0; i < again->sessions[0].workspace->pane_count; i += 1) {
    EXPECT_EQ(again->sessions[0].workspace->panes[i].start_state, (u32)PaneStart_NotStarted) << i;
  }
  EXPECT_NE(again->sessions[1].workspace->panes[0].start_state, (u32)PaneStart_NotStarted);
  // Showing the first session starts its visible tab.
  session_switch(again, 0, -1);
  EXPECT_NE(workspace_find_pane(again->sessions[0].workspace, 2)->start_state, (u32)PaneStart_NotStarted);
  EXPECT_EQ(workspace_find_pane(again->sessions[0].workspace, 1)->start_state, (u32)PaneStart_NotStarted);
}

TEST_F(SessionStoreTest, DamagedFileIsRefusedAndKeptWhileTheBackupLoads) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  std::string bak = slurp(path("sessions.bin.bak"));
  std::string damaged = slurp(path("sessions.bin"));
  damaged[4] = 7;   // a newer Velto's file
  spit(path("sessions.bin"), damaged);

  SessionManager *again = manager();
  session_load(again);
  EXPECT_TRUE(session_load_restored_any(again));
  EXPECT_EQ(again->sessions[0].workspace->pane_count, 2u);
  EXPECT_EQ(slurp(path("sessions.bin.refused")), damaged);
  EXPECT_FALSE(exists(path("sessions.bin")));
  EXPECT_EQ(slurp(path("sessions.bin.bak")), bak);
  // The next save keeps the good backup; the newer file stays set aside.
  ASSERT_TRUE(session_save(again));
  EXPECT_EQ(slurp(path("sessions.bin.bak")), bak);
  EXPECT_EQ(slurp(path("sessions.bin.refused")), damaged);
}

// When the sessions files are refused, the screens they point to are moved
// aside before anything can write over or delete them: the fresh sessions start
// at id 1 again, and the first save deletes the screens it did not write. What
// a loaded file names stays where it is and comes back.
TEST_F(SessionStoreTest, ScreensOfRefusedSessionsFilesAreKeptAside) {
  struct Case {
    const char *name;
    b32 backup_loads;                     // only sessions.bin is damaged, and the backup knows one session
    std::vector<std::string> kept;        // moved into snapshots.refused
    std::vector<std::string> stay;        // left in snapshots and loaded
  };
  const Case cases[] = {
    {"both refused", 0,
     {"preview_1_1.bin", "preview_2_1.bin", "preview_2_2.bin", "snap_1_1.bin", "snap_2_1.bin", "snap_2_2.bin"}, {}},
    {"the backup loads", 1, {"preview_2_1.bin", "preview_2_2.bin", "snap_2_1.bin", "snap_2_2.bin"}, {"snap_1_1.bin"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -rf '" + dir + "'/*").c_str());
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("one"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&mgr->sessions[0].workspace->panes[0], "SCREEN_1_1\r\n");
    ASSERT_TRUE(session_save(mgr));
    std::string backup = slurp(path("sessions.bin"));   // the backup: session 1 only
    session_create(mgr, str8_lit("two"), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = mgr->sessions[1].workspace;
    fake_feed(&ws->panes[0], "SCREEN_2_1\r\n");
    workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    fake_feed(&ws->panes[1], "SCREEN_2_2\r\n");
    ASSERT_TRUE(session_save(mgr));
    drop_without_saving(mgr);
    std::vector<std::string> all = {"preview_1_1.bin", "preview_2_1.bin", "preview_2_2.bin",
                                    "snap_1_1.bin",    "snap_2_1.bin",    "snap_2_2.bin"};
    std::vector<std::string> screens;
    for (const std::string &name : all) screens.push_back(slurp(path("snapshots/") + name));
    std::string damaged = slurp(path("sessions.bin"));
    damaged[0] = 'X';
    spit(path("sessions.bin"), damaged);
    spit(path("sessions.bin.bak"), c.backup_loads ? backup : damaged);

    SessionManager *again = manager();
    session_load(again);
    EXPECT_EQ(session_load_restored_any(again), c.backup_loads);
    for (const std::string &name : c.kept) EXPECT_FALSE(exists(path("snapshots/") + name)) << name;
    for (const std::string &name : c.stay) EXPECT_TRUE(exists(path("snapshots/") + name)) << name;
    if (c.backup_loads) {
      EXPECT_TRUE(terminal_holds(again->sessions[0].workspace->panes[0].surface, "SCREEN_1_1"));
    }
    std::vector<std::string> told;
    char text[FILE_NOTICE_CAPACITY];
    while (file_notice_take(&again->notices, text, sizeof(text))) told.push_back(text);
    std::string where = std::to_string(c.kept.size()) + " file(s) of sessions that did not load are in snapshots.refused";
    bool named = false;
    for (const std::string &t : told) named = named || t.find(where) != std::string::npos;
    EXPECT_TRUE(named) << "the user is told where";

    // The fresh or restored sessions' saves write over and delete none of them.
    fake_feed(&again->sessions[0].workspace->panes[0], "NEW_SHELL\r\n");
    ASSERT_TRUE(session_save(again));
    ASSERT_TRUE(session_save(again));
    for (size_t i = 0; i < all.size(); i += 1) {
      bool kept = std::find(c.kept.begin(), c.kept.end(), all[i]) != c.kept.end();
      if (kept) {
        EXPECT_EQ(slurp(path("snapshots.refused/") + all[i]), screens[i]) << all[i];
      }
    }
    drop_without_saving(again);
  }
}

// Damaged files on disk: each is refused with its reason in the run log; a
// refused sessions.bin is kept as .refused and the backup loads untouched; a
// refused snapshot or preview leaves that pane with a fresh terminal.
TEST_F(SessionStoreTest, HostileFilesOnDiskAreRefusedWithTheirLoggedReason) {
  struct Case {
    const char *name;
    const char *file;
    void (*damage)(std::string &bytes);
    const char *logged;
    bool from_backup;
  };
  const Case cases[] = {
    {"count 33", "sessions.bin", [](std::string &b) { b[12] = 33; }, "sessions.bin refused: session count 33 (1 to 32)", true},
    {"version 7", "sessions.bin", [](std::string &b) { b[4] = 7; }, "sessions.bin refused: version 7 (1 to 6 readable)", true},
    {"one byte long", "sessions.bin", [](std::string &b) { b.push_back(0); }, "sessions.bin refused: 31593 bytes, expected 31592", true},
    {"33 tabs", "sessions.bin", [](std::string &b) { b[1380] = 33; }, "sessions.bin refused: record 0: 33 tabs (at most 32)", true},
    {"empty", "sessions.bin", [](std::string &b) { b.clear(); }, "sessions.bin refused: empty", true},
    {"72-byte snapshot", "snapshots/snap_1_1.bin", [](std::string &b) { b.resize(72); },
     "snapshots/snap_1_1.bin refused: header without payload", false},
    {"payload length past the end", "snapshots/snap_1_1.bin", [](std::string &b) { b[64] += 1; },
     "refused: payload length does not match the file size", false},
    {"garbage after GHOSTSNP", "snapshots/snap_1_1.bin", [](std::string &b) { for (size_t i = 80; i < b.size(); i += 1) b[i] = (char)(i * 7); },
     "snapshots/snap_1_1.bin refused by the terminal library", false},
    {"empty snapshot", "snapshots/snap_1_1.bin", [](std::string &b) { b.clear(); },
     "snapshots/snap_1_1.bin refused: empty", false},
    {"preview of 129 rows", "snapshots/preview_1_1.bin", [](std::string &b) { b[16] = (char)129; },
     "preview_1_1.bin refused: columns or rows out of range", false},
    {"preview with a cut row", "snapshots/preview_1_1.bin", [](std::string &b) { b.pop_back(); },
     "preview_1_1.bin refused: a row is cut short", false},
    {"empty preview", "snapshots/preview_1_1.bin", [](std::string &b) { b.clear(); },
     "preview_1_1.bin refused: empty", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -rf '" + dir + "'/*").c_str());
    SessionManager *mgr = one_session_two_tabs(this);
    ASSERT_TRUE(session_save(mgr));
    ASSERT_TRUE(session_save(mgr));
    drop_without_saving(mgr);
    std::string bytes = slurp(path(c.file));
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    spit(path(c.file), bytes);
    // A file refused at an earlier start is never replaced by this one.
    spit(path(c.file) + ".refused", "EARLIER");
    std::string bak = slurp(path("sessions.bin.bak"));

    std::string log_path = dir + "/run.log";
    std::string option = "--log_file=" + log_path;
    String8Chain args = {};
    str8_chain_append(arena, &args, str8_lit("velto.exe"));
    str8_chain_append(arena, &args, str8((const u8 *)option.data(), option.size()));
    CommandLine cmdline = cmdline_parse(arena, args);
    log_setup(&cmdline);
    SessionManager *again = manager();
    session_load(again);
    log_shutdown();
    std::string logged = slurp(log_path);
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;

    ASSERT_TRUE(session_load_restored_any(again));
    Pane *first = workspace_find_pane(again->sessions[0].workspace, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slurp(path("sessions.bin.bak")), bak);
    char told[FILE_NOTICE_CAPACITY] = {};
    b32 named = file_notice_take(&again->notices, told, sizeof(told));
    bool snapshot = std::string(c.file).find("snap_") != std::string::npos;
    EXPECT_EQ(slurp(path(c.file) + ".refused"), "EARLIER");
    std::string kept = path(c.file) + ".refused.2";
    std::string kept_name = kept.substr(kept.rfind('/') + 1);
    if (c.from_backup) {
      EXPECT_EQ(slurp(kept), bytes);
      EXPECT_TRUE(terminal_holds(first->surface, "MARKER_A"));
      EXPECT_TRUE(named && std::string(told).rfind("sessions.bin refused\n", 0) == 0) << told;
    } else {
      if (snapshot) {
        EXPECT_EQ(first->surface->scrollback_rows, 0u);   // a fresh terminal
      }
      // The refused file is kept, named to the user once, and survives the next save.
      EXPECT_EQ(slurp(kept), bytes);
      std::string name = snapshot ? "snap_1_1.bin" : "preview_1_1.bin";
      EXPECT_TRUE(named && std::string(told).rfind(name + " refused\n", 0) == 0) << told;
      EXPECT_NE(std::string(told).find("kept as " + kept_name), std::string::npos) << told;
      ASSERT_TRUE(session_save(again));
      EXPECT_EQ(slurp(kept), bytes);
      EXPECT_EQ(slurp(path(c.file) + ".refused"), "EARLIER");
      EXPECT_NE(slurp(path(c.file)), bytes);
    }
    EXPECT_FALSE(file_notice_take(&again->notices, told, sizeof(told))) << "named once: " << told;
    drop_without_saving(again);
  }
}

TEST_F(SessionStoreTest, FallbacksWhenNoSessionsFileIsUsable) {
  struct Case { const char *name; std::string json; std::vector<std::string> sessions; };
  const Case cases[] = {
    {"names from sessions.json", "{\"sessions\": [{\"name\": \"alpha\"}, {\"name\": \"" + std::string(63, 'x') + "\"}]}", {}},
    {"nothing at all", "", {"Main Workspace"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -rf '" + dir + "'/*").c_str());
    spit(path("sessions.bin"), "VELS");   // too short: refused
    if (!c.json.empty()) spit(path("sessions.json"), c.json);
    SessionManager *mgr = manager();
    session_load(mgr);
    EXPECT_FALSE(session_load_restored_any(mgr));
    std::vector<std::string> names;
    for (u32 i = 0; i < mgr->count; i += 1) names.push_back(mgr->sessions[i].name);
    std::vector<std::string> want = !c.json.empty() ? std::vector<std::string>{"alpha", "Restored Workspace"} : c.sessions;
    EXPECT_EQ(names, want);
    EXPECT_TRUE(exists(path("sessions.bin.refused")));
    drop_without_saving(mgr);
  }
}

// A ".tmp" is a write that never finished: loading never reads it.
TEST_F(SessionStoreTest, ATmpFileIsNeverRead) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  ASSERT_EQ(rename(path("sessions.bin").c_str(), path("sessions.bin.tmp").c_str()), 0);
  SessionManager *again = manager();
  session_load(again);
  EXPECT_FALSE(session_load_restored_any(again));
  EXPECT_STREQ(again->sessions[0].name, "Main Workspace");
  EXPECT_EQ(again->sessions[0].workspace->pane_count, 1u);
}

TEST_F(SessionStoreTest, StaleScreensAreDeletedAfterTheSave) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(exists(path("snapshots/snap_1_2.bin")));
  spit(path("snapshots/snap_9_9.bin"), "old screen");
  spit(path("snapshots/preview_9_9.bin.tmp"), "half");
  spit(path("snapshots/snap_1_1.bin.4242-7.tmp"), "a write that never ended");
  spit(path("sessions.bin.4242-8.tmp"), "a write that never ended");
  spit(path("sessions.json.4242-9.tmp"), "a write that never ended");
  spit(path("snapshots/notes.txt"), "not ours");
  Workspace *ws = mgr->sessions[0].workspace;
  workspace_close_pane(ws, 2);
  ASSERT_TRUE(session_save(mgr));
  EXPECT_TRUE(exists(path("snapshots/snap_1_1.bin")));
  EXPECT_FALSE(exists(path("snapshots/snap_1_2.bin")));
  EXPECT_FALSE(exists(path("snapshots/preview_1_2.bin")));
  EXPECT_FALSE(exists(path("snapshots/snap_9_9.bin")));
  EXPECT_FALSE(exists(path("snapshots/preview_9_9.bin.tmp")));
  EXPECT_FALSE(exists(path("snapshots/snap_1_1.bin.4242-7.tmp")));
  EXPECT_FALSE(exists(path("sessions.bin.4242-8.tmp")));
  EXPECT_FALSE(exists(path("sessions.json.4242-9.tmp")));
  EXPECT_TRUE(exists(path("snapshots/notes.txt")));
}

TEST_F(SessionStoreTest, UnwritableSnapshotFailsTheSaveButTheSessionsFileIsStillWritten) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  std::string first = slurp(path("snapshots/snap_1_1.bin"));
  // Folders where the next temporary files of snap_1_1.bin would go stand for
  // a file a scanner holds (temporary names count up per process).
  std::string probe((const char *)os_file_temp_path(arena, str8_lit("x")).str);
  size_t dash = probe.rfind('-');
  unsigned next = (unsigned)atoi(probe.c_str() + dash + 1) + 1;
  for (unsigned n = next; n < next + 64; n += 1) {
    std::string blocked = path("snapshots/snap_1_1.bin") + probe.substr(1, dash) + std::to_string(n) + ".tmp";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0) << blocked;
  }
  fake_feed(&mgr->sessions[0].workspace->panes[0], "changed\r\n");
  workspace_split(mgr->sessions[0].workspace, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  // The save reports the screen it could not write (so it is tried again), and
  // still writes the sessions file with the new pane.
  EXPECT_FALSE(session_save(mgr));
  char text[FILE_NOTICE_CAPACITY];
  ASSERT_TRUE(file_notice_take(&mgr->notices, text, sizeof(text)));
  EXPECT_EQ(std::string(text), "Terminal screens not saved\nsome could not be written; Velto keeps trying");
  EXPECT_EQ(rd32(slurp(path("sessions.bin")), 1380), 3u);
  EXPECT_TRUE(exists(path("snapshots/snap_1_3.bin")));
  // The screen the last save wrote stays for the pane, marked older than the
  // save: it comes back as it was then, never blank, and the start says so.
  EXPECT_EQ(slurp(path("snapshots/snap_1_1.bin.older")), first);
  EXPECT_FALSE(exists(path("snapshots/snap_1_1.bin")));
  drop_without_saving(mgr);   // the save at exit could not write it either
  SessionManager *again = manager();
  session_load(again);
  Pane *pane = workspace_find_pane(again->sessions[0].workspace, 1);
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(terminal_holds(pane->surface, "MARKER_A"));
  session_load_deferred_screens(again);
  std::vector<std::string> told;
  while (file_notice_take(&again->notices, text, sizeof(text))) told.push_back(text);
  ASSERT_EQ(told.size(), 1u) << "one notice for the older screens";
  EXPECT_EQ(told[0], "Screens from an older save\n\"dev\": the last save could not write it; it shows what an earlier "
                     "save kept");
  // A save that writes the screen again ends the mark.
  for (unsigned n = next; n < next + 64; n += 1) {
    (void)!rmdir((path("snapshots/snap_1_1.bin") + probe.substr(1, dash) + std::to_string(n) + ".tmp").c_str());
  }
  ASSERT_TRUE(session_save(again));
  EXPECT_TRUE(exists(path("snapshots/snap_1_1.bin")));
  EXPECT_FALSE(exists(path("snapshots/snap_1_1.bin.older")));
}

// A file that cannot be written because a folder stands in its place: the save
// fails, the user is told once (however often it is retried), and saving works
// again once the folder is gone.
TEST_F(SessionStoreTest, AFolderInPlaceOfTheSessionsFileIsNamedOnceAndSavingGoesOn) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_EQ(mkdir(path("sessions.bin").c_str(), 0755), 0);
  EXPECT_FALSE(session_save(mgr));
  EXPECT_FALSE(session_save(mgr));
  EXPECT_TRUE(session_save_request(mgr));
  while (session_save_job_poll(mgr) == 0) usleep(1000);
  char text[FILE_NOTICE_CAPACITY];
  ASSERT_TRUE(file_notice_take(&mgr->notices, text, sizeof(text)));
  EXPECT_EQ(std::string(text), "sessions.bin not saved\na folder stands in its place; Velto keeps trying");
  EXPECT_FALSE(file_notice_take(&mgr->notices, text, sizeof(text))) << "told once";
  EXPECT_FALSE(session_save(mgr));
  EXPECT_FALSE(file_notice_take(&mgr->notices, text, sizeof(text))) << "still once";
  ASSERT_EQ(rmdir(path("sessions.bin").c_str()), 0);
  EXPECT_TRUE(session_save(mgr));
  EXPECT_EQ(slurp(path("sessions.bin")).substr(0, 4), "VELS");
}

// A sessions.bin far larger than any the program writes is set aside without
// being read, and the save goes on.
TEST_F(SessionStoreTest, AnOversizedSessionsFileIsSetAsideUnread) {
  SessionManager *mgr = one_session_two_tabs(this);
  std::string huge(SESSIONS_FILE_HEADER_SIZE + 33u * SESSIONS_RECORD_SIZE, 'x');
  spit(path("sessions.bin"), huge);
  ASSERT_TRUE(session_save(mgr));
  EXPECT_EQ(slurp(path("sessions.bin.refused")), huge);
  EXPECT_EQ(slurp(path("sessions.bin")).substr(0, 4), "VELS");
  char text[FILE_NOTICE_CAPACITY];
  ASSERT_TRUE(file_notice_take(&mgr->notices, text, sizeof(text)));
  EXPECT_EQ(std::string(text), "sessions.bin refused\nlarger than 32 records of version 6; kept as sessions.bin.refused");
}

TEST_F(SessionStoreTest, ASecondProcessStartsFreshAndNeverSaves) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  std::string bin = slurp(path("sessions.bin"));
  SessionManager *second = manager();
  session_load(second);
  EXPECT_FALSE(session_load_restored_any(second));
  ASSERT_EQ(second->count, 1u);
  EXPECT_STREQ(second->sessions[0].name, "Main Workspace");
  EXPECT_FALSE(session_save(second));
  EXPECT_TRUE(session_save_request(second));   // nothing to retry
  EXPECT_EQ(second->save_job, nullptr);
  EXPECT_EQ(slurp(path("sessions.bin")), bin);
}

TEST_F(SessionStoreTest, SkipPermissionsCommandIsNotRestartedByItself) {
  SessionManager *mgr = manager();
  session_create(mgr, str8_empty(), str8_lit("claude --dangerously-skip-permissions"), str8_empty());
  Pane *pane = &mgr->sessions[0].workspace->panes[0];
  memcpy(pane->program, "claude", 6);
  pane->program_len = 6;
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  SessionManager *again = manager();
  session_load(again);
  Pane *back = &again->sessions[0].workspace->panes[0];
  ASSERT_NE(back->session, nullptr);
  EXPECT_EQ(fake_session(back)->command, "cmd.exe");
}

TEST_F(SessionStoreTest, RemotePanesKeepTheirServersShellName) {
  // The saved command is a name from the server's catalogue; empty means the
  // server's own default. Neither the local default shell nor a local wrapper
  // may stand in for it.
  const char *commands[] = {"", "bash", "wsl.exe"};
  SessionManager *mgr = manager();
  session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
  Workspace *ws = mgr->sessions[0].workspace;
  for (const char *command : commands) {
    workspace_spawn_pane(ws, 0, ws->panels[0].id, str8_cstring(command), str8_empty(), str8_empty(), 1, 5, 0, 0);
  }
  ASSERT_EQ(ws->pane_count, 4u);
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  SessionManager *again = manager();
  session_load(again);
  Workspace *back = again->sessions[0].workspace;
  u32 remote = 0;
  for (u32 i = 0; i < back->pane_count; i += 1) {
    Pane *pane = &back->panes[i];
    if (!pane->remote_server_id) continue;
    ASSERT_LT(remote, 3u);
    EXPECT_EQ(pane->remote_server_id, 5u);
    EXPECT_EQ(std::string((const char *)pane->command.str, pane->command.size), commands[remote]) << remote;
    remote += 1;
  }
  EXPECT_EQ(remote, 3u);
}

// Agent panes: the save looks up the conversation to resume (on the save
// thread, never while the job is built) and the load starts the stored resume
// command unless its conversation is gone. The agents' lookups are faked here;
// their own tests read real fixture folders.
struct ResumeCall {
  u32 kind;
  std::string folder;
  u32 pid;
  pthread_t thread;
};
static std::vector<ResumeCall> resume_calls;
static std::vector<std::string> resume_gone;   // ids whose conversation no longer exists

static String8 fake_find_session_id(Arena *arena, u32 kind, String8 folder, u32 pid) {
  resume_calls.push_back({kind, std::string((const char *)folder.str, folder.size), pid, pthread_self()});
  if (folder.size && folder.str[folder.size - 1] == '0') return str8_empty();   // a folder without a conversation
  return str8_printf(arena, "id-%u", kind);
}
static String8 fake_command_for_kind(Arena *arena, u32 kind, String8 id, b32 keep) {
  const char *names[] = {"", "claude", "agy", "codex", "", "", "", "opencode"};
  return str8_printf(arena, "%s%s --resume %.*s", names[kind < 8 ? kind : 0], keep ? " --dangerously-skip-permissions" : "",
                     str8_varg(id));
}
static u32 fake_detect_kind(String8 program, String8 title, String8 screen) {
  (void)title;
  (void)screen;
  if (str8_find(program, 0, str8_lit("claude"), StringMatchFlag_CaseInsensitive) < program.size) return 1;
  if (str8_find(program, 0, str8_lit("cursor-agent"), 0) < program.size) return 5;
  return 0;
}
static String8 fake_drop_stale(Arena *arena, String8 command, String8 folder) {
  (void)folder;
  for (const std::string &id : resume_gone) {
    u64 at = str8_find(command, 0, str8((const u8 *)id.data(), id.size()), 0);
    if (at < command.size) return str8_copy(arena, str8_lit("claude"));
  }
  return command;
}

struct SessionResumeTest : SessionStoreTest {
  void SetUp() override {
    SessionStoreTest::SetUp();
    resume_calls.clear();
    resume_gone.clear();
    WorkspaceHost *host = workspace_host();
    host->resume_find_session_id = fake_find_session_id;
    host->resume_command_for_kind = fake_command_for_kind;
    host->resume_command_drop_stale = fake_drop_stale;
    host->agent_detect_kind = fake_detect_kind;
  }
  void TearDown() override {
    WorkspaceHost *host = workspace_host();
    host->resume_find_session_id = 0;
    host->resume_command_for_kind = 0;
    host->resume_command_drop_stale = 0;
    host->agent_detect_kind = 0;
    SessionStoreTest::TearDown();
  }
  std::vector<std::string> saved_programs() {
    String8 bytes = os_file_read_all(arena, str8_cstring(path("sessions.bin").c_str()));
    SessionsFileDecoded decoded;
    const char *reason = 0;
    std::vector<std::string> out;
    if (!sessions_file_decode(arena, bytes, &decoded, &reason)) return out;
    for (u32 t = 0; t < decoded.records[0].tab_count; t += 1) out.push_back(decoded.records[0].tabs[t].program);
    return out;
  }
};

TEST_F(SessionResumeTest, AgentPanesAreSavedWithTheCommandThatResumesTheirConversation) {
  struct Case {
    const char *name;
    u32 agent_kind;        // as the monitor set it
    const char *program;   // the pane's foreground program
    const char *command;   // the pane's command
    const char *folder;
    const char *screen;    // fed to the terminal
    const char *saved;     // the program command in sessions.bin
  } cases[] = {
    {"agent named by the monitor", 1, "claude.exe", "cmd.exe", "C:\\w\\a", "", "claude --resume id-1"},
    {"agent found from the program", 0, "claude", "cmd.exe", "C:\\w\\b", "", "claude --resume id-1"},
    {"agent named without a program", 3, "", "cmd.exe", "C:\\w\\c", "", "codex --resume id-3"},
    {"no conversation in its folder", 1, "claude.exe", "cmd.exe", "C:\\w\\0", "", "claude.exe"},
    {"a kind without a finder", 5, "cursor-agent", "cmd.exe", "C:\\w\\d", "", "cursor-agent"},
    {"not an agent", 0, "vim.exe", "cmd.exe", "C:\\w\\e", "", "vim.exe"},
    {"the option on its command line is kept", 1, "claude --dangerously-skip-permissions", "cmd.exe", "C:\\w\\f", "",
     "claude --dangerously-skip-permissions --resume id-1"},
    {"the option on screen is not", 1, "claude.exe", "cmd.exe", "C:\\w\\g", "claude --dangerously-skip-permissions\r\n",
     "claude --resume id-1"},
    {"equal to the command: not stored", 1, "claude.exe", "CLAUDE --resume id-1", "C:\\w\\h", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    resume_calls.clear();
    SessionManager *mgr = manager();
    session_create(mgr, str8_empty(), str8_cstring(c.command), str8_cstring(c.folder));
    Pane *pane = &mgr->sessions[0].workspace->panes[0];
    pane->agent_kind = c.agent_kind;
    pane->program_len = (u32)strlen(c.program);
    memcpy(pane->program, c.program, pane->program_len);
    fake_session(pane)->shell_pid = 4242;
    if (c.screen[0]) fake_feed(pane, c.screen);

    SessionSaveJob *job = session_save_job_create(mgr);
    EXPECT_TRUE(resume_calls.empty()) << "building a job looks at no agent's files";
    session_save_job_free(job);
    ASSERT_TRUE(session_save_request(mgr));
    s32 result = 0;
    for (int i = 0; i < 5000 && result == 0; i += 1) {
      result = session_save_job_poll(mgr);
      if (!result) os_sleep_ms(1);
    }
    ASSERT_EQ(result, 1);
    ASSERT_EQ(saved_programs(), std::vector<std::string>{c.saved});
    u32 kind = c.agent_kind ? c.agent_kind : fake_detect_kind(str8_cstring(c.program), str8_empty(), str8_empty());
    if (kind == 1 || kind == 3) {
      ASSERT_EQ(resume_calls.size(), 1u);
      EXPECT_EQ(resume_calls[0].kind, kind);
      EXPECT_EQ(resume_calls[0].folder, c.folder);
      EXPECT_EQ(resume_calls[0].pid, 4242u);
      EXPECT_FALSE(pthread_equal(resume_calls[0].thread, pthread_self())) << "the lookup ran on the UI thread";
    } else {
      EXPECT_TRUE(resume_calls.empty());
    }
    drop_without_saving(mgr);
  }
}

// A pane whose program the monitor has not named yet: the save asks the
// process table, on the UI thread about the live session and, when that finds
// nothing, on the save thread by the shell's process id.
static std::vector<std::pair<u32, pthread_t>> pid_asks;
static std::string pid_answer;
static String8 fake_foreground_of_pid(Arena *arena, u32 pid) {
  pid_asks.push_back({pid, pthread_self()});
  return str8_copy(arena, str8((const u8 *)pid_answer.data(), pid_answer.size()));
}

TEST_F(SessionResumeTest, ProgramAskedOfTheProcessTableWhenThePaneHasNone) {
  struct Case {
    const char *name;
    const char *live;      // the live session's program in front
    const char *by_pid;    // the save thread's answer for the shell's process id
    const char *saved;
    b32 asked_by_pid;
  } cases[] = {
    {"the live session names it", "vim.exe", "other.exe", "vim.exe", 0},
    {"the save thread names it", "", "vim.exe", "vim.exe", 1},
    {"an agent found by process id resumes", "", "claude.exe", "claude --resume id-1", 1},
    {"nothing in front", "", "", "", 1},
  };
  workspace_host()->process_foreground_name = fake_foreground_of_pid;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pid_asks.clear();
    pid_answer = c.by_pid;
    SessionManager *mgr = manager();
    session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_lit("C:\\w\\a"));
    Pane *pane = &mgr->sessions[0].workspace->panes[0];
    fake_session(pane)->shell_pid = 4242;
    fake_session(pane)->program = c.live;
    ASSERT_TRUE(session_save_request(mgr));
    s32 result = 0;
    for (int i = 0; i < 5000 && result == 0; i += 1) {
      result = session_save_job_poll(mgr);
      if (!result) os_sleep_ms(1);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(saved_programs(), std::vector<std::string>{c.saved});
    ASSERT_EQ(pid_asks.size(), c.asked_by_pid ? 1u : 0u);
    if (c.asked_by_pid) {
      EXPECT_EQ(pid_asks[0].first, 4242u);
      EXPECT_FALSE(pthread_equal(pid_asks[0].second, pthread_self())) << "the ask by process id ran on the UI thread";
    }
    drop_without_saving(mgr);
  }
  workspace_host()->process_foreground_name = 0;
}

TEST_F(SessionResumeTest, LoadStartsTheResumeUnlessItsConversationIsGone) {
  struct Case {
    const char *name;
    const char *gone;
    const char *started;
  } cases[] = {
    {"conversation still there", "", "cmd.exe /k \"claude --resume id-1\""},
    {"conversation gone", "id-1", "cmd.exe /k \"claude\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    resume_gone.clear();
    if (c.gone[0]) resume_gone.push_back(c.gone);
    SessionManager *mgr = manager();
    session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_lit("C:\\w\\a"));
    Pane *pane = &mgr->sessions[0].workspace->panes[0];
    pane->agent_kind = 1;
    memcpy(pane->program, "claude.exe", 10);
    pane->program_len = 10;
    ASSERT_TRUE(session_save(mgr));   // the save at exit, on the UI thread
    drop_without_saving(mgr);
    SessionManager *again = manager();
    session_load(again);
    Pane *back = &again->sessions[0].workspace->panes[0];
    ASSERT_NE(back->session, nullptr);
    EXPECT_EQ(fake_session(back)->command, c.started);
    drop_without_saving(again);
  }
}

// Agents start with their session, wherever their tab is: a hidden tab of the
// active session and the panes of a session in the background. Other hidden
// panes wait until they are shown.
TEST_F(SessionResumeTest, RestoredAgentsStartWithTheirSession) {
  SessionManager *mgr = manager();
  session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_lit("C:\\w\\a"));
  Workspace *ws = mgr->sessions[0].workspace;
  u32 agent_tab = ws->panes[0].id;
  Pane *agent = &ws->panes[0];
  memcpy(agent->program, "claude.exe", 10);
  agent->program_len = 10;
  u32 shell_tab = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  u32 visible_tab = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_lit("C:\\w\\b"));
  Pane *background = &mgr->sessions[1].workspace->panes[0];
  memcpy(background->program, "cursor-agent", 12);
  background->program_len = 12;
  mgr->active = 0;
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);
  SessionManager *again = manager();
  ASSERT_TRUE(session_load(again));
  ASSERT_EQ(again->count, 2u);
  Workspace *back = again->sessions[0].workspace;
  EXPECT_NE(workspace_find_pane(back, agent_tab)->start_state, (u32)PaneStart_NotStarted) << "a hidden agent tab";
  EXPECT_EQ(workspace_find_pane(back, shell_tab)->start_state, (u32)PaneStart_NotStarted) << "a hidden shell tab";
  EXPECT_NE(workspace_find_pane(back, visible_tab)->start_state, (u32)PaneStart_NotStarted);
  EXPECT_NE(again->sessions[1].workspace->panes[0].start_state, (u32)PaneStart_NotStarted) << "an agent in a background session";
  drop_without_saving(again);
}

TEST_F(SessionStoreTest, DataFolderTooLongIsRefused) {
  std::string long_dir = dir + "/" + std::string(220, 'd');
  Theme theme = {};
  TerminalFont font = {};
  SessionManager *mgr = session_manager_create(arena, &theme, &font, FontTag{}, str8((const u8 *)long_dir.data(), long_dir.size()));
  managers.push_back(mgr);
  session_load(mgr);
  EXPECT_EQ(mgr->count, 1u);
  EXPECT_FALSE(session_save(mgr));
  EXPECT_TRUE(session_save_request(mgr));   // never saves, so nothing to retry
  EXPECT_EQ(mgr->save_job, nullptr);
  EXPECT_FALSE(exists(long_dir));
}

// An idle window saves every few seconds: once the backup exists, a save whose
// bytes are those already on disk writes no file at all, in the background job
// and synchronously; any change (a rename here, output in a pane) writes again;
// a file gone from the folder is written again even with nothing changed.
TEST_F(SessionStoreTest, ASaveWithNothingChangedWritesNoFile) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(session_save(mgr));   // unchanged, but the backup is written first
  ASSERT_TRUE(exists(path("sessions.bin.bak")));
  auto inode = [&](const char *name) {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0 ? (long long)st.st_ino : -1ll;
  };
  const char *files[] = {"sessions.bin", "sessions.json", "snapshots/snap_1_1.bin", "snapshots/preview_1_1.bin"};
  std::vector<long long> before;
  for (const char *f : files) before.push_back(inode(f));
  ASSERT_TRUE(session_save_request(mgr));
  s32 result = 0;
  for (int i = 0; i < 5000 && result == 0; i += 1) {
    result = session_save_job_poll(mgr);
    if (!result) os_sleep_ms(1);
  }
  EXPECT_EQ(result, 1);   // an unchanged save still counts as saved
  ASSERT_TRUE(session_save(mgr));
  for (u32 i = 0; i < 4; i += 1) EXPECT_EQ(inode(files[i]), before[i]) << files[i];

  snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Renamed");
  mgr->sessions[0].name_len = 7;
  ASSERT_TRUE(session_save(mgr));
  EXPECT_NE(inode("sessions.bin"), before[0]);
  EXPECT_NE(slurp(path("sessions.json")).find("Renamed"), std::string::npos);

  for (const char *gone : {"sessions.json", "snapshots/preview_1_1.bin", "sessions.bin.bak"}) {
    unlink(path(gone).c_str());
    ASSERT_TRUE(session_save(mgr));
    EXPECT_TRUE(exists(path(gone))) << gone;
  }
}

// A remote pane that cannot reach its server keeps its last screen and retries
// on its own clock. Neither is a change: a window left alone with it saves
// once, then every idle save finds its files as they are and writes none, as
// with local panes (its mirrored screen is encoded whole by each save).
TEST_F(SessionStoreTest, AFailingRemotePaneIsNoReasonToWrite) {
  SessionManager *mgr = manager();
  session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
  Workspace *ws = mgr->sessions[0].workspace;
  fake_feed(&ws->panes[0], "LOCAL_SCREEN\r\n");
  Pane *remote = workspace_spawn_pane(ws, 0, ws->panels[0].id, str8_lit("bash"), str8_empty(), str8_empty(), 1, 5, 42, 3);
  ASSERT_NE(remote, nullptr);
  u32 remote_id = remote->id;
  ASSERT_TRUE(remote->surface && remote->surface->mirrored);
  EXPECT_EQ(remote->session, nullptr);   // this build cannot open it: it fails and retries
  fake_feed(remote, "LAST_REMOTE_SCREEN\r\n");
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(session_save(mgr));   // the backup of sessions.bin, made by the second save
  std::string snap = "snapshots/snap_1_" + std::to_string(remote_id) + ".bin";
  std::string preview = "snapshots/preview_1_" + std::to_string(remote_id) + ".bin";
  const std::string saved_screen = slurp(path(snap.c_str()));
  ASSERT_GT(saved_screen.size(), 0u);
  // A file written again is a new inode (written aside, then moved over); the
  // time of its change tells it apart should the old inode's number come back.
  auto inode = [&](const std::string &name) {
    struct stat st;
    if (stat(path(name.c_str()).c_str(), &st) != 0) return std::string("none");
    return std::to_string(st.st_ino) + "@" + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  };
  const std::string files[] = {"sessions.bin", "sessions.bin.bak", "sessions.json", snap, preview, "snapshots/snap_1_1.bin"};
  std::vector<std::string> before;
  for (const std::string &f : files) before.push_back(inode(f));

  for (u32 round = 0; round < 4; round += 1) {
    SCOPED_TRACE(round);
    fake.now += 13000000;   // past the longest retry delay
    workspace_remote_reconnect_tick(ws, fake.now, 1);
    EXPECT_FALSE(ws->save_needed) << "a retry that failed again changed nothing saved";
    if (round % 2) {
      ASSERT_TRUE(session_save(mgr));
    } else {
      ASSERT_TRUE(session_save_request(mgr));
      s32 result = 0;
      for (int i = 0; i < 5000 && result == 0; i += 1) {
        result = session_save_job_poll(mgr);
        if (!result) os_sleep_ms(1);
      }
      EXPECT_EQ(result, 1);
    }
    for (u32 i = 0; i < array_count(files); i += 1) EXPECT_EQ(inode(files[i]), before[i]) << files[i] << " written again";
  }
  Pane *back = workspace_find_pane(ws, remote_id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->start_state, PaneStart_Failed);   // it did retry

  // What it shows changing is a change.
  fake_feed(back, "NEWER_REMOTE_SCREEN\r\n");
  ASSERT_TRUE(session_save(mgr));
  EXPECT_NE(inode(snap), before[3]);
  EXPECT_NE(slurp(path(snap.c_str())), saved_screen);
  EXPECT_EQ(inode("sessions.bin"), before[0]);
}

// A remote pane's snapshot is compared with its file byte for byte: a file of
// the right size is not enough. A screen that changed in place (a clock, a
// progress counter) encodes to a file of the same size and must be written;
// a file someone overwrote or deleted is written again, and the layout file
// stays as it is.
TEST_F(SessionStoreTest, ARemotePaneFileOfTheRightSizeIsStillCompared) {
  SessionManager *mgr = manager();
  session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
  Workspace *ws = mgr->sessions[0].workspace;
  Pane *remote = workspace_spawn_pane(ws, 0, ws->panels[0].id, str8_lit("bash"), str8_empty(), str8_empty(), 1, 5, 42, 3);
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(remote->surface && remote->surface->mirrored);
  fake_feed(remote, "PROGRESS 10%\r\n");
  ASSERT_TRUE(session_save(mgr));
  ASSERT_TRUE(session_save(mgr));   // the backup of sessions.bin, made by the second save
  const std::string snap = path(("snapshots/snap_1_" + std::to_string(remote->id) + ".bin").c_str());
  const std::string layout = slurp(path("sessions.bin"));

  struct Case {
    const char *name;
    const char *screen;   // fed to the pane first, or null
    int disk;             // 0 the file as saved, 1 overwritten with other bytes of its size, 2 deleted
  };
  const Case cases[] = {
    {"the screen changed in place", "\x1b[1;1HPROGRESS 20%\r\n", 0},
    {"the file overwritten with bytes of its size", nullptr, 1},
    {"the file deleted", nullptr, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = slurp(snap);
    ASSERT_GT(saved.size(), 0u);
    if (c.screen) fake_feed(remote, c.screen);
    if (c.disk == 1) spit(snap, std::string(saved.size(), 'x'));
    if (c.disk == 2) {
      ASSERT_EQ(unlink(snap.c_str()), 0);
    }
    ASSERT_TRUE(session_save(mgr));
    const std::string now = slurp(snap);
    if (c.screen) {
      ASSERT_EQ(now.size(), saved.size()) << "the new screen no longer encodes to the same size";
      EXPECT_TRUE(now != saved) << "the changed screen was not written";
    } else {
      EXPECT_TRUE(now == saved) << "the pane's file was not written again";
    }
    EXPECT_TRUE(slurp(path("sessions.bin")) == layout) << "sessions.bin was written again";
  }
}

TEST_F(SessionStoreTest, BackgroundJobWritesAndPollReportsIt) {
  SessionManager *mgr = one_session_two_tabs(this);
  ASSERT_TRUE(session_save_request(mgr));
  EXPECT_FALSE(session_save_request(mgr));   // one at a time
  s32 result = 0;
  for (int i = 0; i < 5000 && result == 0; i += 1) {
    result = session_save_job_poll(mgr);
    if (!result) os_sleep_ms(1);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(mgr->save_job, nullptr);
  EXPECT_EQ(slurp(path("sessions.bin")).size(), 31592u);
  ASSERT_TRUE(session_save_request(mgr));
  EXPECT_TRUE(session_save_now(mgr));         // waits for the job, then saves
  EXPECT_EQ(mgr->save_job, nullptr);
}

// A child saving eight sessions with large screens in a loop is killed at
// random instants; every time, what is on disk loads as a saved state.
TEST_F(SessionStoreTest, SavesKilledAtRandomInstantsLeaveASavedState) {
  SessionManager *mgr = manager();
  std::string line(150, 'x');
  for (u32 s = 0; s < 8; s += 1) {
    session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_empty());
    Pane *pane = &mgr->sessions[s].workspace->panes[0];
    for (u32 i = 0; i < 300; i += 1) fake_feed(pane, (line + "\r\n").c_str());
  }
  ASSERT_TRUE(session_save(mgr));
  std::mt19937 rng(1234);
  for (int round = 0; round < 50; round += 1) {
    pid_t child = fork();
    if (child == 0) {
      for (u32 i = 0;; i += 1) {
        fake_feed(&mgr->sessions[i % 8].workspace->panes[0], "more\r\n");
        session_save(mgr);
      }
    }
    usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
    kill(child, SIGKILL);
    waitpid(child, 0, 0);
    Arena *scratch = arena_alloc();
    std::string bin = slurp(path("sessions.bin"));
    SessionsFileDecoded decoded;
    const char *reason = 0;
    ASSERT_TRUE(sessions_file_decode(scratch, str8((const u8 *)bin.data(), bin.size()), &decoded, &reason))
      << "round " << round << ": " << reason;
    EXPECT_EQ(decoded.count, 8u);
    std::string snap = slurp(path("snapshots/snap_8_1.bin"));
    String8 payload;
    SurfaceScrollState scroll;
    b32 has_scroll = 0;
    EXPECT_TRUE(snapshot_file_decode(str8((const u8 *)snap.data(), snap.size()), &payload, &scroll, &has_scroll, &reason))
      << "round " << round;
    arena_destroy(scratch);
  }
}

}  // namespace
