/*
 * Checks the alert list that panes and notices push into: which pushes merge, which replace an
 * earlier alert, what falls off when the list is full, and whether the unread count follows. Each
 * test sets up its own store with alert_store_init and passes times in microseconds by hand, so no
 * real clock is involved. The newest alert is at index 0, and the tests read the outcome of a push
 * there. The remaining tests cover the cleaning of text and the hand-over of finished change
 * summaries, which arrive through the store's pending list.
 */
#include "agents/alert_store.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

static std::string text(const char *p, u32 n) { return std::string(p, n); }

// The steps share one store and build on each other: a push is compared with the head that the
// steps before it left, so inserting or reordering a step changes the counts after it.
TEST(AlertStore, PushesMergeWithinASecond) {
  AlertStore store;
  alert_store_init(&store);
  // Pane ids restart in every session: only the same pane of the same session is the same event.
  // An agent's question or finished work and a bell merge whatever their text; every other
  // alert (notifications, the notices about the user's files, which all come as pane 0 of
  // session 0, updates) only when it says the same thing again.
  struct Step {
    const char *name;
    u32 session, pane;
    AlertKind kind;
    const char *title, *body;
    u64 at_us;
    u32 want_count;
    // Set when the push must return the id of the step before it instead of a new one.
    b32 merged;
  };
  // The second runs from the alert's first push, and merging does not extend it: the bell at 10.9
  // s joins the one at 10.0 s, yet the bell at 11.2 s is new although only 0.3 s have passed since
  // the last. Only the head is a candidate: session 1's question at 20.6 s does not join its own
  // from 20.0 s, because session 2's stands in front. The same goes for "Quake console on" at 50.4
  // s, with "off" between.
  const Step steps[] = {
    {"a first bell", 1, 7, AlertKind_Bell, "t", "b", 10000000, 1, 0},
    {"the same bell 0.9 s later", 1, 7, AlertKind_Bell, "t", "b", 10900000, 1, 1},
    {"1.2 s after the first: a new alert", 1, 7, AlertKind_Bell, "t", "b", 11200000, 2, 0},
    {"another kind never merges", 1, 7, AlertKind_Waiting, "t", "b", 11300000, 3, 0},
    {"nor another pane", 1, 8, AlertKind_Waiting, "t", "b", 11400000, 4, 0},
    {"a head from the future never merges", 1, 8, AlertKind_Waiting, "t", "b", 11000000, 5, 0},
    {"pane 1 of session 1", 1, 1, AlertKind_Waiting, "t", "b", 20000000, 6, 0},
    {"pane 1 of session 2 within a second", 2, 1, AlertKind_Waiting, "t", "b", 20300000, 7, 0},
    {"pane 1 of session 2 again", 2, 1, AlertKind_Waiting, "t", "b", 20500000, 7, 1},
    {"pane 1 of session 1 again, behind session 2's", 1, 1, AlertKind_Waiting, "t", "b", 20600000, 8, 0},
    {"the agent asks again in other words", 1, 1, AlertKind_Waiting, "Claude", "Allow edit?", 20700000, 8, 1},
    {"a finished agent", 1, 1, AlertKind_Finished, "Claude", "Done", 30000000, 9, 0},
    {"finished again, other words", 1, 1, AlertKind_Finished, "Claude", "All done", 30500000, 9, 1},
    {"a bell with another title", 1, 1, AlertKind_Bell, "a", "Bell triggered", 31000000, 10, 0},
    {"the bell under a new title", 1, 1, AlertKind_Bell, "b", "Bell triggered", 31100000, 10, 1},
    {"a refused config.json", 0, 0, AlertKind_Notification, "config.json refused", "font_size", 40000000, 11, 0},
    {"a refused theme in the same second", 0, 0, AlertKind_Notification, "dark.json refused", "bad", 40000000, 12, 0},
    {"the same theme notice again", 0, 0, AlertKind_Notification, "dark.json refused", "bad", 40500000, 12, 1},
    {"same title, another body", 0, 0, AlertKind_Notification, "dark.json refused", "worse", 40600000, 13, 0},
    {"on", 0, 0, AlertKind_Notification, "Quake console on", "", 50000000, 14, 0},
    {"off 0.2 s later", 0, 0, AlertKind_Notification, "Quake console off", "", 50200000, 15, 0},
    {"on again 0.2 s later", 0, 0, AlertKind_Notification, "Quake console on", "", 50400000, 16, 0},
    {"the same after cleaning", 0, 0, AlertKind_Notification, " Quake\tconsole  on ", "", 50500000, 16, 1},
    {"a program's notification", 1, 3, AlertKind_Notification, "Build", "passed", 60000000, 17, 0},
    {"its next one says something else", 1, 3, AlertKind_Notification, "Tests", "failed", 60100000, 18, 0},
    {"an update", 0, 0, AlertKind_Update, "Velto 2.1", "ready", 70000000, 19, 0},
    {"the same update", 0, 0, AlertKind_Update, "Velto 2.1", "ready", 70100000, 19, 1},
  };
  // Starting from 0 makes the first step also check that a real alert gets an id other than 0, the
  // value returned when there is no store.
  u32 last_id = 0;
  for (const Step &s : steps) {
    u32 id = alert_push(&store, s.session, 2, s.pane, s.kind, 1, str8_cstring(s.title), str8_cstring(s.body), s.at_us);
    EXPECT_EQ(store.count, s.want_count) << s.name;
    if (s.merged) EXPECT_EQ(id, last_id) << s.name;
    else EXPECT_NE(id, last_id) << s.name;
    EXPECT_EQ(store.alerts[0].session_id, s.session) << s.name;
    EXPECT_EQ(store.alerts[0].id, id) << s.name << ": the head stands for the event";
    // Titles are compared only for new alerts, since a merged push may carry other words. The
    // expected title goes through the same cleaning as the stored one.
    if (!s.merged) {
      char want[64];
      String8 clean = alert_sanitize_text(want, sizeof(want), str8_cstring(s.title));
      EXPECT_EQ(text(store.alerts[0].title, store.alerts[0].title_length), text(want, (u32)clean.size)) << s.name;
    }
    last_id = id;
  }
  // Nothing was marked read, so a merged push must not have raised the unread count either.
  EXPECT_EQ(store.unread, store.count);
  EXPECT_EQ(alert_push(0, 1, 2, 3, 1, 1, str8_lit("t"), str8_lit("b"), 0), 0u);
}

// Fills the list one past its 64 places and then checks the unread counter against each way an
// alert can leave or be read.
TEST(AlertStore, TheOldestFallsOffAndUnreadFollows) {
  AlertStore store;
  alert_store_init(&store);
  for (u32 i = 0; i < 65; i += 1) {
    // Different panes and times 2 s apart keep the pushes from merging, so 65 pushes really are 65
    // alerts.
    alert_push(&store, 1, 1, i + 1, AlertKind_Bell, 0, str8_lit("t"), str8_lit("b"), (u64)i * 2000000);
    // This marks the second alert, id 2. The first one, unread, drops out at the 65th push and
    // leaves 64 alerts, of which 63 are unread.
    if (i == 1) alert_mark_read(&store, store.alerts[0].id);
  }
  EXPECT_EQ(store.count, 64u);
  EXPECT_EQ(store.alerts[63].id, 2u) << "the first alert fell off";
  // Counting the flags afresh checks the kept counter against the alerts themselves.
  u32 unread = 0;
  for (u32 i = 0; i < store.count; i += 1) unread += !store.alerts[i].read;
  EXPECT_EQ(store.unread, unread);
  EXPECT_EQ(unread, 63u);
  // The read one falls off next: the unread count stays right.
  alert_push(&store, 1, 1, 99, AlertKind_Bell, 0, str8_lit("t"), str8_lit("b"), 999000000);
  // The alert that made room was already read, so only the new one changes the count: 63 + 1 = 64.
  EXPECT_EQ(store.unread, 64u);

  // Marking the same alert twice must lower the count once, from 64 to 63. Removing it then leaves
  // 63, while removing the unread head takes one off. An unknown id changes nothing.
  u32 id = store.alerts[5].id;
  alert_mark_read(&store, id);
  alert_mark_read(&store, id);
  EXPECT_EQ(store.unread, 63u);
  alert_remove(&store, id);
  EXPECT_EQ(store.count, 63u);
  EXPECT_EQ(store.unread, 63u) << "removing a read alert keeps the unread count";
  alert_remove(&store, store.alerts[0].id);
  EXPECT_EQ(store.unread, 62u);
  alert_remove(&store, 123456);
  EXPECT_EQ(store.count, 62u);
}

// A state told again (the Quake console on or off) replaces its own earlier
// alert wherever it stands, with a new id at the head (its toast shows); the
// user's other alerts stay however often it changes. Each step pushes one alert:
// "S:title" a state S, "title" an event; `list` is the store's titles, newest first.
TEST(AlertStore, AStateToldAgainReplacesItsOwnAlert) {
  struct Case {
    const char *name;
    std::vector<std::string> steps;
    std::string list;
    // Equals the number of titles in `list` in each case: a replaced alert that was unread has to
    // give its count back.
    u32 unread;
  };
  const Case cases[] = {
    {"on then off: one alert", {"q:on", "q:off"}, "off", 1},
    {"the same state twice in a second is still one", {"q:on", "q:on"}, "on", 1},
    {"a notice before stays behind it", {"config refused", "q:on", "q:off", "q:on"}, "on|config refused", 2},
    {"a notice after it stays, the state comes to the head", {"q:on", "config refused", "q:off"}, "off|config refused", 2},
    {"two states keep one alert each", {"q:on", "r:a", "q:off", "r:b"}, "b|off", 2},
    {"an event of the same text is not the state's", {"on", "q:on", "q:off"}, "off|on", 2},
  };
  for (const Case &c : cases) {
    AlertStore store;
    alert_store_init(&store);
    u32 last_id = 0;
    u64 at = 10000000;
    for (const std::string &step : c.steps) {
      u64 colon = step.find(':');
      std::string title = colon == std::string::npos ? step : step.substr(colon + 1);
      // The letter before the colon is the state's key, so "q:on" gives the key 'q' and the title
      // "on". Without a colon the key is 0, a plain event, which a later state with the same title
      // leaves alone.
      u64 state = colon == std::string::npos ? 0 : (u64)step[0];
      u32 id = alert_push_state(&store, state, 0, 0, 0, AlertKind_Notification, 0, str8_cstring(title.c_str()),
                                str8_lit("No drop-down console is drawn"), at);
      // Even a repeated state must get a higher id. The pushes are 100 ms apart, so an ordinary
      // alert with the same text would have merged and kept its id.
      EXPECT_GT(id, last_id) << c.name << ": " << step << " is a new alert, announced by its toast";
      EXPECT_EQ(store.alerts[0].id, id) << c.name;
      last_id = id;
      at += 100000;
    }
    std::string list;
    for (u32 i = 0; i < store.count; i += 1) list += (i ? "|" : "") + text(store.alerts[i].title, store.alerts[i].title_length);
    EXPECT_EQ(list, c.list) << c.name;
    EXPECT_EQ(store.unread, c.unread) << c.name;
  }
  // Held down: a thousand toggles leave the user's notice and one state alert.
  AlertStore store;
  alert_store_init(&store);
  alert_push(&store, 0, 0, 0, AlertKind_Notification, 0, str8_lit("config.json refused"), str8_lit("kept as config.json.bad"), 1);
  // 57 ms apart, the toggles span about 57 s, so they fall both inside and outside the merge
  // second. If each left an alert, the 64 places would overflow and the notice would be lost. The
  // last i is 999, odd, hence "off" at the head.
  for (u32 i = 0; i < 1000; i += 1) {
    alert_push_state(&store, 9, 0, 0, 0, AlertKind_Notification, 0, str8_cstring(i & 1 ? "Quake console off" : "Quake console on"),
                     str8_empty(), 2 + (u64)i * 57000);
  }
  ASSERT_EQ(store.count, 2u);
  EXPECT_EQ(text(store.alerts[0].title, store.alerts[0].title_length), "Quake console off");
  EXPECT_EQ(text(store.alerts[1].title, store.alerts[1].title_length), "config.json refused");
  EXPECT_EQ(store.unread, 2u);
  EXPECT_EQ(alert_push_state(0, 9, 0, 0, 0, AlertKind_Notification, 0, str8_lit("t"), str8_lit("b"), 0), 0u);
}

TEST(AlertStore, TextIsCleaned) {
  struct Case { const char *in; u32 capacity; const char *want; };
  // Symbols, private-use icons and control characters go without leaving a gap, so "a\x01b"
  // becomes "ab"; tabs and no-break spaces count as spaces, runs shrink to one and the ends are
  // trimmed. Accented letters stay. Capacity includes the terminating zero, so 4 keeps three
  // letters. Some literals are split because a hex escape would otherwise swallow a following a, b
  // or c as another digit.
  const Case cases[] = {
    {"\xE2\x80\x8B Deploy\xC2\xA0\xC2\xA0now", 128, "Deploy now"},
    {"\xE2\x9D\xAF 1. Yes\t\tplease", 128, "1. Yes please"},
    {"\xE2\xA0\x8B Working \xE2\x94\x80\xE2\x94\x80", 128, "Working"},
    {"\xEF\xBB\xBF" "a\x01" "b\x7f" "c", 128, "abc"},
    {"\xEE\x80\x80 icon", 128, "icon"},
    {"caf\xC3\xA9", 128, "caf\xC3\xA9"},
    {"   ", 128, ""},
    {"abcdef", 4, "abc"},
  };
  for (const Case &c : cases) {
    char buffer[128];
    String8 out = alert_sanitize_text(buffer, c.capacity, str8_cstring(c.in));
    EXPECT_EQ(std::string((char *)out.str, out.size), c.want) << c.in;
    // The terminator must be there even when nothing is left of the text.
    EXPECT_EQ(buffer[out.size], 0);
  }
  EXPECT_EQ(alert_sanitize_text(0, 10, str8_lit("x")).size, 0u);
}

// Plays the part of the summary jobs by hand, with three requests: one finished, one finished for
// an alert that is gone, one still running.
TEST(AlertStore, SummariesReachTheirAlerts) {
  AlertStore store;
  alert_store_init(&store);
  u32 kept = alert_push(&store, 1, 1, 1, AlertKind_Finished, 1, str8_lit("t"), str8_lit("b"), 0);
  u32 gone = alert_push(&store, 1, 1, 2, AlertKind_Finished, 1, str8_lit("t"), str8_lit("b"), 0);
  Alert *a = alert_find(&store, kept);
  strcpy(a->changes.branch, "main");
  a->changes.branch_length = 4;
  // The requests must come from the heap, because adopting a finished one frees it. Zeroed memory
  // also means not done and no branch in the result.
  AlertChangesRequest *r1 = (AlertChangesRequest *)calloc(1, sizeof(AlertChangesRequest));
  AlertChangesRequest *r2 = (AlertChangesRequest *)calloc(1, sizeof(AlertChangesRequest));
  AlertChangesRequest *r3 = (AlertChangesRequest *)calloc(1, sizeof(AlertChangesRequest));
  r1->alert_id = kept;
  r1->result.file_count = 2;
  r1->done = 1;
  r2->alert_id = gone;
  r2->done = 1;
  r3->alert_id = kept;            // not done yet
  r1->next = r2;
  r2->next = r3;
  store.pending = r1;
  // Removed before the adoption, so r2's result finds no alert. Its request still has to leave the
  // list.
  alert_remove(&store, gone);
  alert_store_adopt_changes(&store);
  // Looked up again because removing the newer alert shifts this one within the array, which
  // leaves the earlier pointer stale.
  a = alert_find(&store, kept);
  EXPECT_EQ(a->changes.file_count, 2);
  EXPECT_EQ(text(a->changes.branch, a->changes.branch_length), "main") << "a result without a branch keeps the branch";
  // Both finished requests are gone from the front, and the unfinished one is now the head.
  EXPECT_EQ(store.pending, r3);
  EXPECT_EQ(r3->next, nullptr);
  // Not adopted, so it is still the test's to free.
  free(r3);
}
