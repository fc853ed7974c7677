// The session file codecs: the bytes of sessions.bin (written and read back in
// every version), hostile files refused whole with their reasons, the JSON
// copy against a golden file, and the snapshot and preview headers.
#include <gtest/gtest.h>
#include <math.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "session/session_files.h"

namespace {

// A zero-filled file image that tests patch at byte offsets. The memcpy writes need no alignment
// but do not grow the buffer, so the size given at construction must cover them. text_at leaves
// out the terminating NUL and relies on the zeros around it. The view from s8 lasts until the
// vector is resized or destroyed.
struct Bytes {
  std::vector<u8> b;
  explicit Bytes(u64 n) : b(n, 0) {}
  void u32_at(u64 at, u32 v) { memcpy(&b[at], &v, 4); }
  void u64_at(u64 at, u64 v) { memcpy(&b[at], &v, 8); }
  void f32_at(u64 at, f32 v) { memcpy(&b[at], &v, 4); }
  void text_at(u64 at, const char *s) { memcpy(&b[at], s, strlen(s)); }
  String8 s8() { return str8(b.data(), b.size()); }
};

u32 rd32(String8 s, u64 at) { u32 v; memcpy(&v, s.str + at, 4); return v; }

// One session with one panel and two panes, as a fresh split-by-tab leaves it.
SessionRecord one_session_two_panes() {
  // Starting from zero matters: fields not set here, such as the second tab's command, stay empty,
  // and the version six test compares the whole record with memcmp after a round trip.
  SessionRecord r = {};
  r.id = 1;
  strcpy(r.name, "Main Workspace");
  r.active_panel_id = 1;
  r.focused_pane_id = 2;
  r.panel_count = 1;
  r.panels[0] = {1, 1};
  r.column_count = 1;
  r.columns[0].panel_count = 1;
  r.columns[0].panel_ids[0] = 1;
  r.columns[0].weights[0] = 1;
  r.tab_count = 2;
  r.tabs[0].pane_id = 1;
  r.tabs[0].panel_id = 1;
  strcpy(r.tabs[0].command, "cmd.exe");
  r.tabs[1].pane_id = 2;
  r.tabs[1].panel_id = 1;
  return r;
}

// Pins the layout by absolute offset. The header is 16 bytes and a record 31,576, giving 31,592.
// Inside the record the tab count lies at 1364 and the tabs at 1368, so in the file they are at
// 1380 and 1384. A tab is 944 bytes with its command at 144, hence 1384 + 144 = 1528.
TEST(SessionsFile, VersionSixBytes) {
  Arena *arena = arena_alloc();
  SessionRecord r = one_session_two_panes();
  String8 file = sessions_file_encode(arena, 0, &r, 1);
  ASSERT_EQ(file.size, 31592u);
  EXPECT_EQ(memcmp(file.str, "VELS", 4), 0);
  EXPECT_EQ(rd32(file, 4), 6u);
  EXPECT_EQ(rd32(file, 8), 0u);
  EXPECT_EQ(rd32(file, 12), 1u);
  EXPECT_EQ(rd32(file, 1380), 2u);    // tab count
  EXPECT_EQ(rd32(file, 1384), 1u);    // tab 0: pane id
  EXPECT_EQ(std::string((char *)file.str + 1528), "cmd.exe");
  EXPECT_EQ(rd32(file, 1384 + 944), 2u);

  SessionsFileDecoded d;
  const char *reason = 0;
  ASSERT_TRUE(sessions_file_decode(arena, file, &d, &reason)) << reason;
  EXPECT_EQ(d.count, 1u);
  EXPECT_EQ(d.repairs, 0u) << d.notes;
  // Comparing the whole record also catches a field that the encoder and decoder both forget,
  // which the single checks above would miss.
  EXPECT_EQ(memcmp(&d.records[0], &r, sizeof(r)), 0);
  arena_destroy(arena);
}

// The same session written by hand in each older layout.
struct OldLayout {
  // Sizes and byte offsets of one file version. The first row of members is relative to the
  // record, apart from the record, tab and column sizes; the second row is relative to a tab.
  u32 version, record, tab, focused, panel_count, panels, column_count, columns, column_size, tab_count, tabs;
  u32 title, command, cwd, program, manual_title, manual, session, instance;
};
// Marks a field that a version does not have; the test then neither writes it nor expects a value
// other than zero or empty.
const u32 NONE = 0xFFFFFFFF;
// The rows can be checked by arithmetic: the tabs offset plus 32 tabs gives the record size, as in
// version 1, where 788 + 32 * 588 = 19604. A column of 36 bytes is a count and 8 panel ids; one of
// 72 adds a width and 8 weights.
const OldLayout old_layouts[] = {
  {1, 19604, 588, NONE, 72, 76, 204, 208, 36, 784, 788, 8, 72, 328, NONE, NONE, NONE, NONE, NONE},
  {2, 19604, 588, NONE, 72, 76, 204, 208, 36, 784, 788, 8, 72, 328, NONE, NONE, NONE, NONE, NONE},
  {3, 28376, 844, 72, 76, 80, 208, 212, 72, 1364, 1368, 8, 72, 328, 588, NONE, NONE, NONE, NONE},
  {4, 30680, 916, 72, 76, 80, 208, 212, 72, 1364, 1368, 73, 144, 400, 660, 8, 140, NONE, NONE},
  {5, 31320, 936, 72, 76, 80, 208, 212, 72, 1364, 1368, 73, 144, 400, 660, 8, 140, 920, 928},
};

// Writes distinct values by offset and reads them back by field name, so a wrong offset in the
// decoder shows up as a wrong or empty value. Fields the version lacks must come out as their
// defaults.
TEST(SessionsFile, OlderVersionsLoadIntoTheSameFields) {
  for (const OldLayout &L : old_layouts) {
    SCOPED_TRACE(L.version);
    Arena *arena = arena_alloc();
    Bytes f(16 + L.record);
    f.text_at(0, "VELS");
    f.u32_at(4, L.version);
    f.u32_at(12, 1);
    u64 r = 16;
    f.u32_at(r, 7);
    f.text_at(r + 4, "Work");
    f.u32_at(r + 68, 3);
    if (L.focused != NONE) f.u32_at(r + L.focused, 6);
    f.u32_at(r + L.panel_count, 1);
    f.u32_at(r + L.panels, 3);
    f.u32_at(r + L.panels + 4, 1);
    f.u32_at(r + L.column_count, 1);
    f.u32_at(r + L.columns, 1);
    f.u32_at(r + L.columns + 4, 3);
    // Narrow columns carry no width or weights. The checks below expect width 0 and weight 1 for
    // them, so the decoder has to supply that weight itself.
    if (L.column_size == 72) {
      f.f32_at(r + L.columns + 36, 640);
      f.f32_at(r + L.columns + 40, 1);
    }
    f.u32_at(r + L.tab_count, 2);
    for (u32 t = 0; t < 2; t += 1) {
      u64 tab = r + L.tabs + t * L.tab;
      f.u32_at(tab, 5 + t);
      f.u32_at(tab + 4, 3);
      f.text_at(tab + L.title, t ? "second" : "build");
      f.text_at(tab + L.command, "cmd.exe");
      f.text_at(tab + L.cwd, "C:\\src");
      if (L.program != NONE) f.text_at(tab + L.program, "node");
      // Only the second tab gets a manual title, and its ordinary title stays "second", so the two
      // texts cannot be mistaken for each other.
      if (L.manual != NONE && t == 1) {
        f.u32_at(tab + L.manual, 1);
        f.text_at(tab + L.manual_title, "mine");
      }
      if (L.session != NONE) {
        f.u64_at(tab + L.session, 11);
        f.u64_at(tab + L.instance, 12);
      }
    }
    SessionsFileDecoded d;
    const char *reason = 0;
    ASSERT_TRUE(sessions_file_decode(arena, f.s8(), &d, &reason)) << reason;
    ASSERT_EQ(d.count, 1u);
    const SessionRecord &s = d.records[0];
    EXPECT_EQ(d.version, L.version);
    EXPECT_EQ(s.id, 7u);
    EXPECT_STREQ(s.name, "Work");
    EXPECT_EQ(s.active_panel_id, 3u);
    EXPECT_EQ(s.focused_pane_id, L.focused != NONE ? 6u : 0u);
    ASSERT_EQ(s.panel_count, 1u);
    EXPECT_EQ(s.panels[0].id, 3u);
    EXPECT_EQ(s.panels[0].active_tab, 1u);
    ASSERT_EQ(s.column_count, 1u);
    EXPECT_EQ(s.columns[0].panel_ids[0], 3u);
    EXPECT_EQ(s.columns[0].width, L.column_size == 72 ? 640.0f : 0.0f);
    EXPECT_EQ(s.columns[0].weights[0], 1.0f);
    ASSERT_EQ(s.tab_count, 2u);
    EXPECT_EQ(s.tabs[0].pane_id, 5u);
    EXPECT_EQ(s.tabs[1].panel_id, 3u);
    EXPECT_STREQ(s.tabs[0].title, "build");
    EXPECT_STREQ(s.tabs[1].command, "cmd.exe");
    EXPECT_STREQ(s.tabs[1].cwd, "C:\\src");
    EXPECT_STREQ(s.tabs[1].program, L.program != NONE ? "node" : "");
    EXPECT_EQ(s.tabs[1].manual, L.manual != NONE ? 1u : 0u);
    EXPECT_STREQ(s.tabs[1].manual_title, L.manual != NONE ? "mine" : "");
    // No older layout has an offset for this field, so it must be zero for the whole table, even
    // where the session and instance ids are present.
    EXPECT_EQ(s.tabs[1].remote_server_id, 0u);
    EXPECT_EQ(s.tabs[1].remote_session_id, L.session != NONE ? 11u : 0u);
    EXPECT_EQ(s.tabs[1].remote_instance_id, L.session != NONE ? 12u : 0u);
    arena_destroy(arena);
  }
}

// A valid two-session file that each case damages.
Bytes good_file(u32 count = 2) {
  // The encoded bytes are copied into a buffer of their own, so the arena can go at once and a
  // case may shorten or lengthen the file.
  Bytes f(16 + (u64)count * SESSIONS_RECORD_SIZE);
  Arena *arena = arena_alloc();
  std::vector<SessionRecord> recs(count, one_session_two_panes());
  // The ids must differ, or the second record would be dropped as a repeat before a case has
  // damaged anything.
  for (u32 i = 0; i < count; i += 1) recs[i].id = i + 1;
  String8 file = sessions_file_encode(arena, 0, recs.data(), count);
  memcpy(f.b.data(), file.str, file.size);
  arena_destroy(arena);
  return f;
}

// 16 + 31576 = 31592. Most damage goes into the second record, so the expected messages say
// "record 1" and also prove that the decoder counts records from zero.
const u64 R1 = 16 + SESSIONS_RECORD_SIZE;   // the second record

// Exactly one of reason and note is set, and that decides which branch of the test a case takes.
struct HostileCase {
  const char *name;
  void (*damage)(Bytes &f);
  const char *reason;          // refused with this reason; null: accepted with a repair note
  const char *note;
};

// Offsets after R1 are those of the version 6 record: panel count 76, panels from 80 at 8 bytes
// each, column count 208, columns from 212, tab count 1364, tabs from 1368. The reasons also fix
// the order of checks: a count of 33 makes the file length wrong too, yet the count must be what
// is reported.
const HostileCase hostile_cases[] = {
  {"count 0", [](Bytes &f) { f.u32_at(12, 0); }, "session count 0 (1 to 32)", 0},
  {"count 33", [](Bytes &f) { f.u32_at(12, 33); }, "session count 33 (1 to 32)", 0},
  {"version 0", [](Bytes &f) { f.u32_at(4, 0); }, "version 0 (1 to 6 readable)", 0},
  {"version 7", [](Bytes &f) { f.u32_at(4, 7); }, "version 7 (1 to 6 readable)", 0},
  {"bad magic", [](Bytes &f) { f.b[0] = 'X'; }, "bad magic", 0},
  {"short header", [](Bytes &f) { f.b.resize(15); }, "15 bytes, shorter than the 16-byte header", 0},
  {"one byte short", [](Bytes &f) { f.b.pop_back(); }, "63167 bytes, expected 63168 for 2 record(s) of version 6", 0},
  {"one byte long", [](Bytes &f) { f.b.push_back(0); }, "63169 bytes, expected 63168 for 2 record(s) of version 6", 0},
  {"17 panels", [](Bytes &f) { f.u32_at(R1 + 76, 17); }, "record 1: 17 panels (at most 16)", 0},
  {"17 columns", [](Bytes &f) { f.u32_at(R1 + 208, 17); }, "record 1: 17 columns (at most 16)", 0},
  {"9-row column", [](Bytes &f) { f.u32_at(R1 + 212, 9); }, "record 1: column 0 holds 9 panels (at most 8)", 0},
  {"33 tabs", [](Bytes &f) { f.u32_at(R1 + 1364, 33); }, "record 1: 33 tabs (at most 32)", 0},
  {"every id zero", [](Bytes &f) { f.u32_at(16, 0); f.u32_at(R1, 0); }, "no session with a usable id", 0},
  {"NaN width", [](Bytes &f) { f.f32_at(R1 + 212 + 36, NAN); }, 0, "record 1: column 0 width not finite, automatic"},
  {"NaN weight", [](Bytes &f) { f.f32_at(R1 + 212 + 40, NAN); }, 0, "record 1: column 0 weight 0 reset"},
  {"name without NUL", [](Bytes &f) { memset(&f.b[R1 + 4], 'n', 64); }, 0, "record 1: name without NUL cut"},
  {"repeated pane ids", [](Bytes &f) { f.u32_at(R1 + 1368 + 944, 1); }, 0, "record 1: pane id 1 dropped"},
  {"zero pane id", [](Bytes &f) { f.u32_at(R1 + 1368, 0); }, 0, "record 1: pane id 0 dropped"},
  {"repeated session id", [](Bytes &f) { f.u32_at(R1, 1); }, 0, "record 1: session id 1 dropped"},
  {"session id at the top of the range", [](Bytes &f) { f.u32_at(R1, 0xFFFFFFFFu); }, 0, "record 1: session id 4294967295 dropped"},
  {"panel id at the top of the range", [](Bytes &f) { f.u32_at(R1 + 80, 0xFFFFFFFFu); }, 0, "record 1: panel id 4294967295 dropped"},
  {"pane id at the top of the range", [](Bytes &f) { f.u32_at(R1 + 1368, 0xFFFFFFFFu); }, 0, "record 1: pane id 4294967295 dropped"},
  {"repeated panel id", [](Bytes &f) { f.u32_at(R1 + 76, 2); f.u32_at(R1 + 88, 1); }, 0, "record 1: panel id 1 dropped"},
  {"column naming an unknown panel", [](Bytes &f) { f.u32_at(R1 + 216, 9); }, 0, "record 1: panel 9 dropped from column 0"},
  {"active session past the end", [](Bytes &f) { f.u32_at(8, 5); }, 0, "active session 5 clamped"},
  {"title without NUL", [](Bytes &f) { memset(&f.b[R1 + 1368 + 73], 't', 67); }, 0, "record 1: text without NUL cut in pane 1"},
};

// A refusal must leave no records behind. A repaired file has to name its repair in the notes and
// then meet the same conditions in the records that remain, whichever field was damaged.
TEST(SessionsFile, HostileFilesAreRefusedOrRepaired) {
  for (const HostileCase &c : hostile_cases) {
    SCOPED_TRACE(c.name);
    Arena *arena = arena_alloc();
    Bytes f = good_file();
    c.damage(f);
    SessionsFileDecoded d;
    const char *reason = 0;
    b32 ok = sessions_file_decode(arena, f.s8(), &d, &reason);
    if (c.reason) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(reason, c.reason);
      EXPECT_EQ(d.count, 0u);
    } else {
      ASSERT_TRUE(ok) << reason;
      EXPECT_NE(std::string(d.notes).find(c.note), std::string::npos) << d.notes;
      // Since active is unsigned, this also proves that at least one session was kept.
      EXPECT_LT(d.active, d.count);
      for (u32 i = 0; i < d.count; i += 1) {
        const SessionRecord &s = d.records[i];
        EXPECT_NE(s.id, 0u);
        EXPECT_NE(s.id, (u32)SESSIONS_FILE_ID_TOP);
        for (u32 k = 0; k < s.panel_count; k += 1) EXPECT_NE(s.panels[k].id, (u32)SESSIONS_FILE_ID_TOP);
        EXPECT_LT(strlen(s.name), 64u);
        for (u32 k = 0; k < s.column_count; k += 1) {
          // Checked on each column kept, because a NaN width or weight would otherwise pass
          // quietly into later layout sums.
          EXPECT_TRUE(isfinite(s.columns[k].width));
          for (u32 j = 0; j < s.columns[k].panel_count; j += 1) EXPECT_GT(s.columns[k].weights[j], 0.01f);
        }
        for (u32 t = 0; t < s.tab_count; t += 1) {
          EXPECT_NE(s.tabs[t].pane_id, 0u);
          EXPECT_NE(s.tabs[t].pane_id, (u32)SESSIONS_FILE_ID_TOP);
          EXPECT_LE(strlen(s.tabs[t].title), 64u);
        }
      }
    }
    arena_destroy(arena);
  }
}

// Session ids at the edges of their range: 0 and the top are no session's (no
// counter hands them out), a repeated one is another session's; those records
// are dropped whole and handed back as read, so the load can name them and
// find their screens. The top minus one is an ordinary id.
TEST(SessionsFile, RecordsWithUnusableIdsAreDroppedAndHandedBack) {
  struct Case {
    const char *name;
    std::vector<u32> ids;          // one record each, in file order
    std::vector<u32> kept;         // the ids of the records loaded
    std::vector<u32> dropped;      // the ids of the records handed back
  };
  // In the last case the first 7 is kept, the top id, the second 7 and the 0 are dropped, and 3 is
  // still loaded. Both lists keep the order of the file, and a bad record does not stop the ones
  // after it.
  const Case cases[] = {
    {"1 and 2", {1, 2}, {1, 2}, {}},
    {"0", {1, 0}, {1}, {0}},
    {"the top", {1, 0xFFFFFFFFu}, {1}, {0xFFFFFFFFu}},
    {"the top first", {0xFFFFFFFFu, 1}, {1}, {0xFFFFFFFFu}},
    {"the top minus one", {1, 0xFFFFFFFEu}, {1, 0xFFFFFFFEu}, {}},
    {"repeated", {1, 1}, {1}, {1}},
    {"repeated, the top and 0", {7, 0xFFFFFFFFu, 7, 0, 3}, {7, 3}, {0xFFFFFFFFu, 7, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Arena *arena = arena_alloc();
    std::vector<SessionRecord> records;
    for (u32 i = 0; i < c.ids.size(); i += 1) {
      SessionRecord r = one_session_two_panes();
      r.id = c.ids[i];
      // The name carries the record's place in the file. Ids cannot identify a dropped record,
      // since a repeated one is shared with a kept record.
      snprintf(r.name, sizeof(r.name), "record %u", i);
      // A pane id that differs per record, so a dropped record handed back with another record's
      // tabs would be noticed.
      r.tabs[1].pane_id = 10 + i;
      records.push_back(r);
    }
    String8 file = sessions_file_encode(arena, 0, records.data(), (u32)records.size());
    SessionsFileDecoded d;
    const char *reason = 0;
    ASSERT_TRUE(sessions_file_decode(arena, file, &d, &reason)) << reason;
    std::vector<u32> kept, dropped;
    for (u32 i = 0; i < d.count; i += 1) kept.push_back(d.records[i].id);
    for (u32 i = 0; i < d.dropped_count; i += 1) {
      dropped.push_back(d.dropped[i].id);
      // As read: its name and its panes, for the notice and its screens.
      const SessionRecord &r = d.dropped[i];
      // Finds the source record by name; its index then gives the expected pane id, 10 + at. For
      // {1, 0} the dropped record is "record 1", so its second pane must be 11.
      u32 at = 0;
      while (at < records.size() && strcmp(records[at].name, r.name) != 0) at += 1;
      ASSERT_LT(at, records.size()) << r.name;
      EXPECT_EQ(r.tab_count, 2u);
      EXPECT_EQ(r.tabs[1].pane_id, 10 + at);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(dropped, c.dropped);
    arena_destroy(arena);
  }
}

// Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file that
// cannot be opened reads as an empty string, so the golden test fails on the comparison.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The folder macro must expand to a string literal, because it is joined to the slash at compile
// time.
std::string test_data(const char *name) { return std::string(VELTO_SESSION_TEST_DATA "/") + name; }

// The texts are chosen for what JSON must escape or pass through: quotes, a tab, backslashes, a
// control byte and UTF-8. The second session has no tabs, which covers the empty list. A
// deliberate change of format needs the golden file updated with it.
TEST(SessionsJson, EqualsTheGoldenFile) {
  Arena *arena = arena_alloc();
  SessionsJsonTab tabs[2] = {
    {1, 1, str8_lit("build \"fast\""), str8_empty(), 0, str8_lit("cmd.exe /k echo\ta"), str8_lit("C:\\Users\\dev")},
    {2, 1, str8_lit("mine"), str8_lit("mine"), 1, str8_lit("cmd.exe"), str8_lit("C:\\Users\\dev\\x\x01")},
  };
  SessionsJsonSession sessions[2] = {
    {1, str8_lit("Main Workspace"), 1, tabs, 2},
    {2, str8_lit("caf\xC3\xA9"), 0, 0, 0},
  };
  String8 json = sessions_json_encode(arena, 1, sessions, 2);
  EXPECT_EQ(std::string((char *)json.str, json.size), read_text(test_data("sessions_golden.json")));

  // Reads the names back from the encoder's own output, so the small name reader is tied to the
  // format that is really written.
  String8 names[4];
  u32 n = sessions_json_names(arena, json, names, 4);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(std::string((char *)names[0].str, names[0].size), "Main Workspace");
  EXPECT_EQ(std::string((char *)names[1].str, names[1].size), "caf\xC3\xA9");
  arena_destroy(arena);
}

// The reader is lenient: it looks for names after the "sessions" key, and text that breaks off
// still yields what was read so far. A name of 62 bytes is kept whole, while one of 63 comes back
// empty but still counts, so later names keep their index.
TEST(SessionsJson, NamesForTheLastFallback) {
  struct Case { std::string text; std::vector<std::string> names; };
  std::string long62(62, 'a'), long63(63, 'a');
  const Case cases[] = {
    {"{\"sessions\": [{\"name\": \"one\"}, {\"name\":\"t\\\"w\\\\o\"}]}", {"one", "t\"w\\o"}},
    {"{\"name\": \"before\", \"sessions\": [{\"name\": \"after\"}]}", {"after"}},
    {"{\"names\": []}", {}},
    {"{\"sessions\":[{\"name\":\"" + long62 + "\"},{\"name\":\"" + long63 + "\"}]}", {long62, ""}},
    {"{\"sessions\":[{\"name\":\"\\u00e9\\n\"},{\"name\":\"unterminated", {"\xC3\xA9\n", "unterminated"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Arena *arena = arena_alloc();
    String8 names[40];
    u32 n = sessions_json_names(arena, str8((const u8 *)c.text.data(), c.text.size()), names, 40);
    // Stops the test on a wrong count, since the loop below indexes the expected names by n.
    ASSERT_EQ(n, c.names.size());
    for (u32 i = 0; i < n; i += 1) EXPECT_EQ(std::string((char *)names[i].str, names[i].size), c.names[i]);
    arena_destroy(arena);
  }
}

// The header is 72 bytes, with the columns at 16, the scroll kind at 20 and the payload length at
// 64. The cases patch single low bytes of these little-endian numbers, starting from a good file
// of 83 bytes.
TEST(SnapshotFile, HeaderAndChecks) {
  Arena *arena = arena_alloc();
  SurfaceScrollState scroll = {};
  scroll.row = 4;
  scroll.rows_scrolled_back = 2;
  scroll.cols = 80;
  scroll.kind = 1;
  scroll.remote_instance_id = 9;
  String8 file = snapshot_file_encode(arena, &scroll, str8_lit("GHOSTSNPxyz"));
  ASSERT_EQ(file.size, 72u + 11u);
  EXPECT_EQ(memcmp(file.str, "SVLV", 4), 0);
  EXPECT_EQ(rd32(file, 4), 1u);
  EXPECT_EQ(rd32(file, 16), 80u);
  EXPECT_EQ(rd32(file, 64), 11u);
  EXPECT_EQ(memcmp(file.str + 72, "GHOSTSNP", 8), 0);

  struct Case { const char *name; std::string bytes; const char *reason; b32 scroll; };
  std::string good((char *)file.str, file.size);
  std::string no_payload = good.substr(0, 72);
  std::string past_end = good;
  // The file holds 11 payload bytes, so a stated 12 reaches one byte past the end.
  past_end[64] = 12;
  std::string wide = good;
  wide[16] = 0; wide[17] = 1;     // 256 columns: still fine
  std::string too_wide = good;
  // Bytes 1 and 1 read as 1 + 256 = 257, one more than the widest accepted screen.
  too_wide[16] = 1; too_wide[17] = 1;
  std::string kind4 = good;
  kind4[20] = 4;
  std::string version2 = good;
  version2[4] = 2;
  // A file without the magic is accepted as a bare payload with no scroll state, even at 5 bytes.
  // Once the magic is there, a fault in the header refuses the file and does not fall back to the
  // bare reading.
  const Case cases[] = {
    {"whole", good, 0, 1},
    {"256 columns", wide, 0, 1},
    {"72 bytes", no_payload, "header without payload", 0},
    {"payload length past the end", past_end, "payload length does not match the file size", 0},
    {"257 columns", too_wide, "columns outside 1 to 256", 0},
    {"kind 4", kind4, "unknown scroll kind", 0},
    {"version 2", version2, "unknown version", 0},
    {"5 bytes without magic", "GHOST", 0, 0},
    {"empty", "", "size outside 1 byte to 128 MiB", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    String8 payload;
    SurfaceScrollState got;
    b32 has_scroll = 0;
    const char *reason = 0;
    b32 ok = snapshot_file_decode(str8((const u8 *)c.bytes.data(), c.bytes.size()), &payload, &got, &has_scroll, &reason);
    if (c.reason) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(reason, c.reason);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(has_scroll, c.scroll);
    if (c.scroll) {
      EXPECT_EQ(payload.size, 11u);
      EXPECT_EQ(got.rows_scrolled_back, 2u);
      EXPECT_EQ(got.remote_instance_id, 9u);
    } else {
      EXPECT_EQ(payload.size, c.bytes.size());   // bare: the whole file goes to the VT library
    }
  }
  arena_destroy(arena);
}

// The source rows are 4 cells apart but 2 cells wide, so the encoder must leave out the padding:
// 20 header bytes plus 2 * 3 * 56 gives 356.
TEST(PreviewFile, HeaderAndChecks) {
  Arena *arena = arena_alloc();
  std::vector<u8> cells(3 * 4 * 56);   // 3 rows of stride 4
  // Bytes count up and wrap at 256, so rows can be told apart. Row 1 starts at 4 * 56 = 224; an
  // encoder using the width as its stride would copy from 112 and fail the comparison below.
  for (u64 i = 0; i < cells.size(); i += 1) cells[i] = (u8)i;
  String8 file = preview_file_encode(arena, cells.data(), 2, 3, 4);
  ASSERT_EQ(file.size, 20u + 2 * 3 * 56);
  EXPECT_EQ(memcmp(file.str, "PVLV", 4), 0);
  EXPECT_EQ(rd32(file, 8), 56u);
  EXPECT_EQ(rd32(file, 12), 2u);
  EXPECT_EQ(rd32(file, 16), 3u);
  EXPECT_EQ(memcmp(file.str + 20 + 2 * 56, cells.data() + 4 * 56, 2 * 56), 0);   // row 1 from its stride

  struct Case { const char *name; void (*damage)(std::string &); const char *reason; };
  // The reasons also show which check comes first: with 129 rows the file is far too short as
  // well, but the range must be reported before the cut row.
  const Case cases[] = {
    {"whole", [](std::string &) {}, 0},
    {"0 columns", [](std::string &s) { s[12] = 0; }, "columns or rows out of range"},
    {"129 rows", [](std::string &s) { s[16] = (char)129; }, "columns or rows out of range"},
    {"cut row", [](std::string &s) { s.pop_back(); }, "a row is cut short"},
    {"bytes after", [](std::string &s) { s.push_back(0); }, "bytes after the last row"},
    {"cell size", [](std::string &s) { s[8] = 48; }, "bad magic, version or cell size"},
    {"short header", [](std::string &s) { s.resize(19); }, "shorter than its header"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so damage does not add up. It must outlive the decode call, which
    // is handed a view of it.
    std::string bytes((char *)file.str, file.size);
    c.damage(bytes);
    u32 cols = 0, rows = 0;
    const u8 *got = 0;
    const char *reason = 0;
    b32 ok = preview_file_decode(str8((const u8 *)bytes.data(), bytes.size()), &cols, &rows, &got, &reason);
    if (c.reason) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(reason, c.reason);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(cols, 2u);
      EXPECT_EQ(rows, 3u);
    }
  }
  arena_destroy(arena);
}

// The marks of older screens: written and read back; a file with any line that
// does not read is refused whole.
TEST(OlderMarks, WrittenReadBackAndRefusedWhole) {
  Arena *arena = arena_alloc();
  // The second mark holds the edges: the largest 32-bit session id and a modified time of zero.
  // Both must survive the round trip.
  const OlderScreenMark marks[] = {{1, 1, 4242, 133500000000000000ull}, {4294967295u, 7, 72, 0}};
  String8 file = older_marks_encode(arena, marks, 2);
  EXPECT_EQ(std::string((char *)file.str, file.size),
            "velto older screens 1\nsnap_1_1.bin 4242 133500000000000000\nsnap_4294967295_7.bin 72 0\n");
  struct Case { const char *name; std::string text; const char *reason; };
  // The reader accepts one spelling of a mark. 4294967296 is 2^32 and would wrap to session 0 if
  // cut to 32 bits, and a leading zero would give a name that the encoder does not write. The
  // oversized text is also unreadable, but must be refused for its size.
  const Case cases[] = {
    {"as written", std::string((char *)file.str, file.size), 0},
    {"no marks", "velto older screens 1\n", 0},
    {"empty", "", "no header line"},
    {"another version", "velto older screens 2\n", "no header line"},
    {"a line cut short", "velto older screens 1\nsnap_1_1.bin 4242", "a line that does not read"},
    {"a session id past 32 bits", "velto older screens 1\nsnap_4294967296_1.bin 1 1\n", "a line that does not read"},
    {"a leading zero", "velto older screens 1\nsnap_01_1.bin 1 1\n", "a line that does not read"},
    {"a preview's name", "velto older screens 1\npreview_1_1.bin 1 1\n", "a line that does not read"},
    {"a carriage return", "velto older screens 1\nsnap_1_1.bin 1 1\r\n", "a line that does not read"},
    {"too large", "velto older screens 1\n" + std::string(OLDER_MARKS_FILE_MAX, 'x'), "larger than the marks can be"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OlderScreenMark *got = 0;
    // Starts at 99 so that the check for zero proves the decoder clears the count on refusal.
    u32 count = 99;
    const char *reason = 0;
    b32 ok = older_marks_decode(arena, str8((const u8 *)c.text.data(), c.text.size()), &got, &count, &reason);
    if (c.reason) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(count, 0u);
      EXPECT_STREQ(reason, c.reason);
      continue;
    }
    ASSERT_TRUE(ok);
    // Encoding what was decoded must give the same bytes, which shows that nothing in an accepted
    // file was skipped or altered.
    String8 again = older_marks_encode(arena, got, count);
    EXPECT_EQ(std::string((char *)again.str, again.size), c.text);
  }
  // Checks the fields by name as well, because a round trip alone would still pass if the encoder
  // and decoder swapped two of them in the same way.
  OlderScreenMark *got = 0;
  u32 count = 0;
  const char *reason = 0;
  ASSERT_TRUE(older_marks_decode(arena, file, &got, &count, &reason));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(got[1].session_id, 4294967295u);
  EXPECT_EQ(got[1].pane_id, 7u);
  EXPECT_EQ(got[0].size, 4242u);
  EXPECT_EQ(got[0].modified, 133500000000000000ull);
  arena_destroy(arena);
}

}  // namespace
