// Session and pane ids against damaged files: a stored id that no session can
// take (0, another record's, the top of the range) drops its record, named to
// the user with where it is kept; and whatever the files held, no new session
// or pane takes an id in use or one whose saved screen is on disk, so no save
// writes one screen over another.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>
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

const u32 TOP = 0xFFFFFFFFu;

struct SessionIdsTest : SessionStoreFixture {
  std::string path(const std::string &name) { return dir + "/" + name; }
  std::vector<std::string> told(SessionManager *mgr) {
    std::vector<std::string> texts;
    char text[FILE_NOTICE_CAPACITY];
    while (file_notice_take(&mgr->notices, text, sizeof(text))) texts.push_back(text);
    return texts;
  }
  Session *named(SessionManager *mgr, const char *name) {
    for (u32 i = 0; i < mgr->count; i += 1) {
      if (std::string(mgr->sessions[i].name) == name) return &mgr->sessions[i];
    }
    return 0;
  }
  // Whether the session of that name came back holding the text.
  bool holds(SessionManager *mgr, const char *name, const char *text) {
    Session *s = named(mgr, name);
    return s && s->workspace && s->workspace->pane_count && terminal_holds(s->workspace->panes[0].surface, text);
  }
  // The (session, pane) ids of every pane file in the snapshots folder.
  std::set<std::pair<u32, u32>> files_on_disk() {
    std::set<std::pair<u32, u32>> ids;
    String8Chain names = os_folder_file_names(arena, str8_cstring((dir + "/snapshots").c_str()));
    for (String8ChainNode *n = names.first; n; n = n->next) {
      u32 s = 0, p = 0;
      if (session_pane_file_name_parse(n->string, &s, &p)) ids.insert({s, p});
    }
    return ids;
  }
  // Every name a start could keep files aside under is taken: what no pane
  // names stays in the snapshots folder.
  void take_every_kept_name() {
    spit(path("snapshots.refused"), "taken");
    for (u32 n = 2; n <= FILE_KEEP_REFUSED_MAX; n += 1) spit(path("snapshots.refused.") + std::to_string(n), "taken");
  }
};

// Two saved sessions, "one" (id 1) and "two" (id 2); then the second record's
// id is damaged in sessions.bin and its backup, and its screen's files carry
// that id too when the case says so (a file written under it). The start
// after it makes two sessions, saves twice, and the start after that must
// find every screen where it was.
TEST_F(SessionIdsTest, ADamagedSessionIdNeverTakesAnotherSessionsScreen) {
  struct Case {
    const char *name;
    u32 id;                           // the second record's stored id
    b32 files_named_so;               // its pane files are named with that id
    b32 dropped;                      // the load drops the record
    std::vector<std::string> notices;
  };
  const std::string kept = "sessions.bin is kept as sessions.bin.refused";
  const Case cases[] = {
    {"0", 0, 1, 1,
     {"Sessions not restored\n\"two\" (id 0): its saved id is damaged; " + kept + "; its screen is in snapshots.refused"}},
    {"the top", TOP, 1, 1,
     {"Sessions not restored\n\"two\" (id 4294967295): its saved id is damaged; " + kept +
      "; its screen is in snapshots.refused"}},
    {"the top, its screen under the id it had", TOP, 0, 1,
     {"Sessions not restored\n\"two\" (id 4294967295): its saved id is damaged; " + kept,
      "Panes not restored\n1 pane of session 2: no saved layout names it; its screen is in snapshots.refused"}},
    {"the first session's", 1, 0, 1,
     {"Sessions not restored\n\"two\" (id 1): its saved id is damaged; " + kept,
      "Panes not restored\n1 pane of session 2: no saved layout names it; its screen is in snapshots.refused"}},
    {"the top minus one", TOP - 1, 1, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("one"), str8_lit("cmd.exe"), str8_empty());
    session_create(mgr, str8_lit("two"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&mgr->sessions[0].workspace->panes[0], "SCREEN_ONE\r\n");
    fake_feed(&mgr->sessions[1].workspace->panes[0], "SCREEN_TWO\r\n");
    ASSERT_TRUE(session_save(mgr));
    ASSERT_TRUE(session_save(mgr));
    drop_without_saving(mgr);
    std::string damaged;
    for (const char *file : {"sessions.bin", "sessions.bin.bak"}) {
      std::string bytes = slurp(path(file));
      ASSERT_EQ(bytes.size(), 16u + 2 * SESSIONS_RECORD_SIZE) << file;
      memcpy(&bytes[16 + SESSIONS_RECORD_SIZE], &c.id, 4);
      spit(path(file), bytes);
      if (!damaged.size()) damaged = bytes;
    }
    std::string two_name = "snap_2_1.bin";
    if (c.files_named_so) {
      two_name = "snap_" + std::to_string(c.id) + "_1.bin";
      ASSERT_EQ(rename(path("snapshots/snap_2_1.bin").c_str(), path("snapshots/" + two_name).c_str()), 0);
      std::string preview = "snapshots/preview_" + std::to_string(c.id) + "_1.bin";
      ASSERT_EQ(rename(path("snapshots/preview_2_1.bin").c_str(), path(preview).c_str()), 0);
    }
    std::string two_screen = slurp(path("snapshots/" + two_name));
    ASSERT_FALSE(two_screen.empty());

    SessionManager *again = manager();
    session_load(again);
    EXPECT_EQ(told(again), c.notices);
    EXPECT_EQ(again->count, c.dropped ? 1u : 2u);
    if (c.dropped) {
      EXPECT_TRUE(slurp(path("sessions.bin.refused")) == damaged) << "the record is kept as it was read";
      EXPECT_TRUE(slurp(path("snapshots.refused/" + two_name)) == two_screen) << "its screen is kept aside";
    }
    // Two new sessions, as Ctrl+Alt+N makes them, typed in and saved.
    std::set<std::pair<u32, u32>> on_disk = files_on_disk();
    session_create(again, str8_lit("new a"), str8_lit("cmd.exe"), str8_empty());
    session_create(again, str8_lit("new b"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&named(again, "new a")->workspace->panes[0], "NEW_A\r\n");
    fake_feed(&named(again, "new b")->workspace->panes[0], "NEW_B\r\n");
    std::set<u32> ids;
    for (u32 i = 0; i < again->count; i += 1) {
      u32 id = again->sessions[i].id;
      EXPECT_NE(id, 0u);
      EXPECT_NE(id, TOP);
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    }
    for (const char *name : {"new a", "new b"}) {
      EXPECT_EQ(on_disk.count({named(again, name)->id, 1}), 0u) << name << " takes the id of a screen on disk";
    }
    ASSERT_TRUE(session_save(again));
    ASSERT_TRUE(session_save(again));
    drop_without_saving(again);

    // The next start: every session with its own screen.
    SessionManager *third = manager();
    session_load(third);
    EXPECT_TRUE(told(third).empty());
    EXPECT_TRUE(holds(third, "one", "SCREEN_ONE"));
    EXPECT_TRUE(holds(third, "new a", "NEW_A"));
    EXPECT_TRUE(holds(third, "new b", "NEW_B"));
    if (!c.dropped) {
      EXPECT_TRUE(holds(third, "two", "SCREEN_TWO"));
    } else {
      EXPECT_TRUE(slurp(path("snapshots.refused/" + two_name)) == two_screen) << "still kept aside";
    }
    drop_without_saving(third);
  }
}

// A session whose every pane was dropped for a damaged pane id gets a fresh
// pane, which never takes the dropped pane's screen as its own: the screen is
// kept aside with its bytes and named.
TEST_F(SessionIdsTest, AFreshPaneInPlaceOfDroppedOnesTakesNoScreen) {
  for (u32 damaged : {0u, TOP}) {
    SCOPED_TRACE(damaged);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("one"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&mgr->sessions[0].workspace->panes[0], "SCREEN_ONE\r\n");
    ASSERT_TRUE(session_save(mgr));
    ASSERT_TRUE(session_save(mgr));
    drop_without_saving(mgr);
    std::string screen = slurp(path("snapshots/snap_1_1.bin"));
    for (const char *file : {"sessions.bin", "sessions.bin.bak"}) {
      std::string bytes = slurp(path(file));
      memcpy(&bytes[16 + 1368], &damaged, 4);   // the first tab's pane id
      spit(path(file), bytes);
    }
    SessionManager *again = manager();
    session_load(again);
    ASSERT_EQ(again->count, 1u);
    Workspace *ws = again->sessions[0].workspace;
    ASSERT_EQ(ws->pane_count, 1u);
    EXPECT_NE(ws->panes[0].id, 1u);
    EXPECT_EQ(told(again), std::vector<std::string>{"Panes not restored\n1 pane of \"one\": no saved layout names it; its "
                                                    "screen is in snapshots.refused"});
    fake_feed(&ws->panes[0], "FRESH\r\n");
    ASSERT_TRUE(session_save(again));
    EXPECT_TRUE(slurp(path("snapshots.refused/snap_1_1.bin")) == screen);
    drop_without_saving(again);
  }
}

// Many dropped sessions with long names: the notice names as many as fit and
// still says, whole, where the file is.
TEST_F(SessionIdsTest, TheNoticeOfManyDroppedSessionsEndsWhole) {
  std::vector<SessionRecord> records(SESSIONS_FILE_MAX_SESSIONS);
  for (u32 i = 0; i < records.size(); i += 1) {
    SessionRecord &r = records[i];
    r.id = i == 0 ? 1 : i % 2 ? TOP : 1;
    memset(r.name, 'n', 63);
    r.name[0] = (char)('A' + i % 26);
    r.tab_count = 1;
    r.tabs[0].pane_id = 1;
  }
  String8 file = sessions_file_encode(arena, 0, records.data(), (u32)records.size());
  spit(path("sessions.bin"), std::string((const char *)file.str, file.size));
  SessionManager *mgr = manager();
  session_load(mgr);
  EXPECT_EQ(mgr->count, 1u);
  std::vector<std::string> texts = told(mgr);
  ASSERT_EQ(texts.size(), 1u);
  const std::string &t = texts[0];
  EXPECT_EQ(t.rfind("Sessions not restored\n\"B", 0), 0u) << t;
  const std::string tail = " and more: their saved ids are damaged; sessions.bin is kept as sessions.bin.refused";
  EXPECT_TRUE(t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0) << t;
  EXPECT_LT(t.size(), (size_t)FILE_NOTICE_CAPACITY);
  drop_without_saving(mgr);
}

// Screens the start cannot keep aside stay in the snapshots folder, named with
// ids at and near the top of the range, 0, and ids beside the loaded ones.
// Sessions made afterwards (and those sessions.json brings back when no
// sessions.bin loads), and panes split in a loaded session, take none of
// those ids, so two saves leave every such file as it was.
TEST_F(SessionIdsTest, ScreensLeftOnDiskKeepTheirIdsWhateverTheyAre) {
  struct Case {
    const char *name;
    b32 json_only;   // sessions.bin and its backup are damaged: the names in sessions.json come back
  };
  const Case cases[] = {{"sessions.bin loads", 0}, {"only sessions.json", 1}};
  const char *left[] = {"snap_4294967294_1.bin", "snap_4294967295_1.bin", "snap_0_1.bin",
                        "snap_2_1.bin",          "snap_1_2.bin",          "snap_1_4294967294.bin"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
    SessionManager *mgr = manager();
    session_create(mgr, str8_lit("one"), str8_lit("cmd.exe"), str8_empty());
    fake_feed(&mgr->sessions[0].workspace->panes[0], "SCREEN_ONE\r\n");
    ASSERT_TRUE(session_save(mgr));
    ASSERT_TRUE(session_save(mgr));
    drop_without_saving(mgr);
    std::string screen = slurp(path("snapshots/snap_1_1.bin"));
    for (const char *name : left) spit(path("snapshots/") + name, screen);
    if (c.json_only) {
      spit(path("sessions.bin"), "damaged");
      spit(path("sessions.bin.bak"), "damaged");
      spit(path("sessions.json"), "{\"sessions\": [{\"id\": 4294967295, \"name\": \"a\"}, {\"id\": 0, \"name\": \"b\"}, "
                                  "{\"id\": 1, \"name\": \"c\"}, {\"id\": 1, \"name\": \"d\"}]}");
    }
    take_every_kept_name();
    std::set<std::pair<u32, u32>> on_disk = files_on_disk();
    std::vector<std::string> before;
    for (const auto &f : on_disk) {
      before.push_back(slurp(path("snapshots/snap_" + std::to_string(f.first) + "_" + std::to_string(f.second) + ".bin")));
    }

    SessionManager *again = manager();
    session_load(again);
    std::set<u32> loaded;
    for (u32 i = 0; i < again->count; i += 1) loaded.insert(again->sessions[i].id);
    EXPECT_EQ(loaded.size(), c.json_only ? 4u : 1u);
    for (int i = 0; i < 3; i += 1) session_create(again, str8_empty(), str8_lit("cmd.exe"), str8_empty());
    Workspace *ws = again->sessions[0].workspace;
    for (int i = 0; i < 3; i += 1) workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    std::set<u32> ids;
    for (u32 i = 0; i < again->count; i += 1) {
      Session *s = &again->sessions[i];
      EXPECT_NE(s->id, 0u);
      EXPECT_NE(s->id, TOP);
      EXPECT_TRUE(ids.insert(s->id).second) << "id " << s->id << " twice";
      b32 restored = !c.json_only && i == 0;   // its pane 1 is its own file
      for (u32 p = 0; p < s->workspace->pane_count; p += 1) {
        u32 pane = s->workspace->panes[p].id;
        if (restored && pane == 1) continue;
        EXPECT_EQ(on_disk.count({s->id, pane}), 0u) << "session " << s->id << " pane " << pane << " takes a screen's ids";
        fake_feed(&s->workspace->panes[p], "NEW_SCREEN\r\n");
      }
    }
    ASSERT_TRUE(session_save(again));
    ASSERT_TRUE(session_save(again));
    size_t i = 0;
    for (const auto &f : on_disk) {
      std::string name = "snap_" + std::to_string(f.first) + "_" + std::to_string(f.second) + ".bin";
      if (!c.json_only && name == "snap_1_1.bin") {
        i += 1;
        continue;   // the loaded pane's own
      }
      EXPECT_TRUE(slurp(path("snapshots/" + name)) == before[i]) << name << " written over";
      i += 1;
    }
    drop_without_saving(again);
  }
}

}  // namespace
