#include "agents/sidebar.h"
#include "agents/sidebar_colors.h"
#include "agents/diff_view.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

// One unit per byte: widths are easy to reason about.
static f32 measure_bytes(FontTag, f32, String8 text) { return (f32)text.size; }

struct SidebarTest : ::testing::Test {
  SidebarState sb;
  AlertStore store;
  void SetUp() override {
    sidebar_init(&sb);
    alert_store_init(&store);
    sidebar_set_measure(measure_bytes);
  }
  void TearDown() override {
    sidebar_close(&sb);
    sidebar_set_measure(0);
  }
  // A finished status job as the worker leaves it.
  void deliver(const char *const *paths, u32 n) {
    GitJob *job = (GitJob *)calloc(1, sizeof(GitJob));
    job->references = 1;
    job->done = 1;
    strcpy(job->status.top_level, "/repo");
    for (u32 i = 0; i < n; i += 1) {
      GitStatusRow *r = &job->status.rows[job->status.row_count++];
      strcpy(r->path, paths[i]);
      r->path_length = (u16)strlen(paths[i]);
      r->status = 'M';
    }
    git_job_release(sb.status_job);
    sb.status_job = job;
    sidebar_update(&sb, 0.016f, 1);
  }
};

TEST_F(SidebarTest, EachTabKeepsItsScroll) {
  sidebar_open(&sb, SidebarTab_Changes);
  sb.scroll_target = 120;
  sidebar_select_tab(&sb, SidebarTab_Alerts);
  EXPECT_EQ(sb.scroll_target, 0);
  sb.scroll_target = 30;
  sidebar_select_tab(&sb, SidebarTab_Changes);
  EXPECT_EQ(sb.scroll_target, 120);
  EXPECT_EQ(sb.scroll.position, 120);
  EXPECT_FLOAT_EQ(sb.content_fade.value, 0.65f);
  sidebar_select_tab(&sb, SidebarTab_Alerts);
  EXPECT_EQ(sb.scroll_target, 30);
  sb.reduced_motion = 1;
  sidebar_select_tab(&sb, SidebarTab_Changes);
  EXPECT_EQ(sb.content_fade.value, 1);
  EXPECT_EQ(sb.tab_indicator.value, 1);
}

TEST_F(SidebarTest, ARefreshKeepsTheSelectedPath) {
  sb.tab = SidebarTab_Changes;
  const char *first[] = {"a.txt", "b.txt", "c.txt"};
  deliver(first, 3);
  sb.changes_selection = 1;
  sidebar_changes_set_folder(&sb, str8_lit("/repo"));       // same folder: the list stays
  EXPECT_EQ(sb.status.row_count, 3u);
  const char *second[] = {"0.txt", "a.txt", "b.txt", "c.txt"};
  deliver(second, 4);
  EXPECT_EQ(sb.changes_selection, 2u) << "b.txt moved down a row";
  sb.changes_selection = 3;
  sidebar_changes_set_folder(&sb, str8_lit("/repo"));
  const char *third[] = {"a.txt"};
  deliver(third, 1);
  EXPECT_EQ(sb.changes_selection, 0u) << "the path is gone: clamped to the last row";
  sb.scroll_target = 50;
  sidebar_changes_set_folder(&sb, str8_lit("/other"));
  EXPECT_EQ(sb.status.row_count, 0u) << "another repository empties the list at once";
  EXPECT_EQ(sb.scroll_target, 0);
  EXPECT_EQ(std::string(sb.status.top_level), "/other");
}

// An idle window repaints only for what it draws: the alerts' ages, which step by
// the minute, are drawn only while the sidebar is open.
TEST_F(SidebarTest, OnlyAnOpenSidebarsClockChangesTheView) {
  const u64 minute = 60000000ull;
  sb.now_us = 10 * minute + 59000000ull;
  u64 closed_before = sidebar_clock_key(&sb);
  sb.now_us = 11 * minute + 1000000ull;
  EXPECT_EQ(sidebar_clock_key(&sb), closed_before);
  sb.open = 1;
  u64 open_now = sidebar_clock_key(&sb);
  sb.now_us = 12 * minute;
  EXPECT_NE(sidebar_clock_key(&sb), open_now);
}

TEST_F(SidebarTest, ToastLivesSixSeconds) {
  u32 id = alert_push(&store, 1, 1, 5, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Do you want to proceed?"), 0);
  toast_show(&sb, &store.alerts[0], 1000000);
  u64 now = 1000000;
  for (u32 i = 0; i < 30; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
  EXPECT_TRUE(toast_is_showing(&sb));
  sidebar_open(&sb, SidebarTab_Changes);
  EXPECT_FALSE(toast_is_showing(&sb)) << "the open sidebar hides it";
  sidebar_close(&sb);
  sb.slide.position = sb.visibility.position = 0;
  EXPECT_TRUE(toast_is_showing(&sb));
  // Its six seconds run from the end of its fade-in.
  for (u32 i = 0; i < 120 && !sb.toast_expiry_us; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
  u64 shown_whole = now;
  ASSERT_EQ(sb.toast_expiry_us, shown_whole + TOAST_SHOW_US);
  now = sb.toast_expiry_us - 16000;
  sidebar_update(&sb, 0.016f, now);
  EXPECT_EQ(sb.toast_opacity.position, 1.f) << "whole until its time is up";
  for (u32 i = 0; i < 120 && sb.toast_present; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
  EXPECT_FALSE(sb.toast_present);
  EXPECT_LT(now - shown_whole, 8000000u);
  // A dismissed alert takes its toast with it.
  toast_show(&sb, &store.alerts[0], now);
  sidebar_open(&sb, SidebarTab_Alerts);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Delete, 0, 0, 0, 0, 0));
  EXPECT_EQ(alert_find(&store, id), nullptr);
  EXPECT_FALSE(sb.toast_present);
}

// However slowly the frames come (the frame cuts each step to 0.05 s while
// anything animates), the toast is shown whole for its six seconds of the
// wall clock and then goes.
TEST_F(SidebarTest, ToastIsShownWholeForItsTimeHoweverSlowTheFrames) {
  struct Case { const char *name; u64 frame_us; f32 dt; };
  const Case cases[] = {
    {"60 frames a second", 16667, 0.016667f},
    {"a frame every 0.3 s", 300000, 0.05f},
    {"a frame every 2 s", 2000000, 0.05f},
  };
  alert_push(&store, 1, 1, 5, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Do you want to proceed?"), 0);
  for (const Case &c : cases) {
    sidebar_init(&sb);
    u64 now = 1000000;
    toast_show(&sb, &store.alerts[0], now);
    u64 whole_since = 0, whole_for = 0;
    for (u32 frame = 0; frame < 4000 && sb.toast_present; frame += 1) {
      now += c.frame_us;
      sidebar_update(&sb, c.dt, now);
      b32 whole = toast_is_showing(&sb) && sb.toast_opacity.position >= 0.99f;
      if (whole && !whole_since) whole_since = now;
      if (!whole && whole_since && !whole_for) whole_for = now - whole_since;
    }
    EXPECT_NE(whole_since, 0u) << c.name << ": never shown whole";
    EXPECT_GE(whole_for, TOAST_SHOW_US) << c.name;
    EXPECT_FALSE(sb.toast_present) << c.name << ": it goes in the end";
    EXPECT_LE(sb.toast_opacity.position, 0.01f) << c.name;
  }
}

// An alert raised while the file viewer covers the window keeps its toast for
// when the viewer has closed; what happened meanwhile decides what shows.
TEST_F(SidebarTest, AToastWaitsForTheViewerToClose) {
  enum Meanwhile { Nothing, ReadIt, RemoveIt, ANewerAlert, OpenTheSidebar };
  struct Case { const char *name; Meanwhile meanwhile; u32 want_pane; };  // 0: no toast
  const Case cases[] = {
    {"the waiting alert shows", Nothing, 5},
    {"a read alert shows nothing", ReadIt, 0},
    {"a removed alert shows nothing", RemoveIt, 0},
    {"a newer alert takes its place", ANewerAlert, 6},
    {"the open sidebar shows it instead", OpenTheSidebar, 0},
  };
  for (const Case &c : cases) {
    sidebar_init(&sb);
    alert_store_init(&store);
    u64 now = 1000000;
    u32 id = alert_push(&store, 1, 1, 5, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Proceed?"), now);
    Alert fresh = store.alerts[0];
    toast_announce(&sb, &store, &fresh, 1, now);
    for (u32 i = 0; i < 20; i += 1) {
      sidebar_update(&sb, 0.016f, now += 16000);
      toast_announce(&sb, &store, 0, 1, now);
    }
    EXPECT_FALSE(sb.toast_present) << c.name << ": nothing shows behind the viewer";
    if (c.meanwhile == ReadIt) alert_mark_read(&store, id);
    if (c.meanwhile == RemoveIt) alert_remove(&store, id);
    if (c.meanwhile == OpenTheSidebar) sidebar_open(&sb, SidebarTab_Alerts);
    if (c.meanwhile == ANewerAlert) {
      alert_push(&store, 1, 1, 6, AlertKind_Finished, 1, str8_lit("Codex"), str8_lit("Done"), now);
      fresh = store.alerts[0];
      toast_announce(&sb, &store, &fresh, 1, now);
    }
    // Well past the six seconds a toast lasts: the wait does not use them up.
    now += 2 * TOAST_SHOW_US;
    toast_announce(&sb, &store, 0, 0, now);
    EXPECT_EQ(sb.toast_present != 0, c.want_pane != 0) << c.name;
    if (c.want_pane) {
      EXPECT_EQ(sb.toast_alert.pane_id, c.want_pane) << c.name;
      for (u32 i = 0; i < 30; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
      EXPECT_TRUE(toast_is_showing(&sb)) << c.name;
    }
    toast_announce(&sb, &store, 0, 0, now);
    EXPECT_EQ(sb.toast_waiting_id, 0u) << c.name << ": shown once";
    sidebar_close(&sb);
  }
  // Uncovered, a fresh alert shows at once.
  sidebar_init(&sb);
  Alert fresh = store.alerts[0];
  toast_announce(&sb, &store, &fresh, 0, 5000000);
  EXPECT_TRUE(sb.toast_present);
}

// The viewer hides the sidebar too: opened from the Files tab, it lies over the
// open sidebar. A toast raised under it waits whatever lies beneath, and shows
// once nothing covers it; the Alerts tab lists the alert itself.
TEST_F(SidebarTest, AToastUnderTheViewerWaitsWhereverItWasOpenedFrom) {
  struct Case { const char *name; s32 tab; b32 want_toast; };  // tab -1: the sidebar is closed
  const Case cases[] = {
    {"opened from a pane", -1, 1},
    {"opened from the Files tab", SidebarTab_Files, 1},
    {"opened from the Changes tab", SidebarTab_Changes, 1},
    {"the Alerts tab under it lists the alert", SidebarTab_Alerts, 0},
  };
  for (const Case &c : cases) {
    sidebar_init(&sb);
    alert_store_init(&store);
    if (c.tab >= 0) {
      sb.open = 1;
      sb.tab = c.tab;
    }
    u64 now = 1000000;
    alert_push(&store, 1, 1, 5, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Proceed?"), now);
    Alert fresh = store.alerts[0];
    toast_announce(&sb, &store, &fresh, 1, now);
    for (u32 i = 0; i < 20; i += 1) toast_announce(&sb, &store, 0, 1, now += 16000);
    EXPECT_FALSE(sb.toast_present) << c.name << ": nothing shows behind the viewer";
    // The viewer closes; an open sidebar still hides the toast until it closes too.
    now += 2 * TOAST_SHOW_US;
    toast_announce(&sb, &store, 0, 0, now);
    if (c.tab >= 0) {
      EXPECT_FALSE(sb.toast_present) << c.name << ": the open sidebar hides it";
      sidebar_close(&sb);
      for (u32 i = 0; i < 60; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
      toast_announce(&sb, &store, 0, 0, now);
    }
    EXPECT_EQ(sb.toast_present != 0, c.want_toast != 0) << c.name;
    if (c.want_toast) {
      EXPECT_EQ(sb.toast_alert.pane_id, 5u) << c.name;
      for (u32 i = 0; i < 30; i += 1) sidebar_update(&sb, 0.016f, now += 16000);
      EXPECT_TRUE(toast_is_showing(&sb)) << c.name;
    }
    EXPECT_EQ(sb.toast_waiting_id, 0u) << c.name;
  }
}

// Whatever hides the toast's corner when an alert is raised (any tab of the open
// sidebar, an overlay over the window, or both), the alert's toast waits and shows
// once they have closed; only the Alerts tab, which lists the alert, or reading
// the alert meanwhile ends the wait.
TEST_F(SidebarTest, AToastWaitsUntilTheSidebarAndOverlaysClose) {
  enum Meanwhile { Nothing, ToTheAlertsTab, ReadIt };
  struct Case {
    const char *name;
    s32 tab;   // -1: the sidebar is closed
    b32 covered;
    Meanwhile meanwhile;
    b32 want_at_once, want_after;
  };
  const Case cases[] = {
    {"nothing hides it", -1, 0, Nothing, 1, 1},
    {"the Changes tab", SidebarTab_Changes, 0, Nothing, 0, 1},
    {"the Files tab", SidebarTab_Files, 0, Nothing, 0, 1},
    {"the Alerts tab lists it", SidebarTab_Alerts, 0, Nothing, 0, 0},
    {"an overlay over a closed sidebar", -1, 1, Nothing, 0, 1},
    {"an overlay over the Changes tab", SidebarTab_Changes, 1, Nothing, 0, 1},
    {"the Changes tab, then the Alerts tab", SidebarTab_Changes, 0, ToTheAlertsTab, 0, 0},
    {"the Files tab, the alert read meanwhile", SidebarTab_Files, 0, ReadIt, 0, 0},
  };
  for (const Case &c : cases) {
    sidebar_init(&sb);
    alert_store_init(&store);
    if (c.tab >= 0) {
      sb.open = 1;
      sb.tab = c.tab;
      sb.visibility.position = sb.slide.position = 1;
      sb.visibility.target = sb.slide.target = 1;
    }
    u64 now = 1000000;
    u32 id = alert_push(&store, 2, 1, 5, AlertKind_Finished, 1, str8_lit("Claude"), str8_lit("Done"), now);
    Alert fresh = store.alerts[0];
    toast_announce(&sb, &store, &fresh, c.covered, now);
    for (u32 i = 0; i < 30; i += 1) {
      sidebar_update(&sb, 0.016f, now += 16000);
      toast_announce(&sb, &store, 0, c.covered, now);
    }
    EXPECT_EQ(toast_is_showing(&sb) != 0, c.want_at_once != 0) << c.name;
    if (c.meanwhile == ToTheAlertsTab) {
      sidebar_select_tab(&sb, SidebarTab_Alerts);
      toast_announce(&sb, &store, 0, c.covered, now);
    }
    if (c.meanwhile == ReadIt) alert_mark_read(&store, id);
    // Well past the six seconds a toast lasts: the wait does not use them up.
    now += 2 * TOAST_SHOW_US;
    if (c.covered) {
      // The overlay closes; an open sidebar still hides the toast.
      toast_announce(&sb, &store, 0, 0, now);
      if (c.tab >= 0) {
        EXPECT_FALSE(sb.toast_present) << c.name << ": the open sidebar hides it";
      }
    }
    if (c.tab >= 0) {
      EXPECT_TRUE(sidebar_key(&sb, &store, Key_Esc, 0, 0, 0, 0, 0)) << c.name;
    }
    if (!c.want_at_once) {
      for (u32 i = 0; i < 60; i += 1) {
        sidebar_update(&sb, 0.016f, now += 16000);
        toast_announce(&sb, &store, 0, 0, now);
      }
      EXPECT_EQ(toast_is_showing(&sb) != 0, c.want_after != 0) << c.name << ": after the close";
      if (c.want_after) {
        EXPECT_EQ(sb.toast_alert.id, id) << c.name;
      }
    }
    EXPECT_EQ(sb.toast_waiting_id, 0u) << c.name << ": nothing left waiting";
    sidebar_close(&sb);
  }
}

// A summary git could not finish never passes for the whole count.
TEST(SidebarAlertFiles, CountsSayWhenTheyArePartial) {
  struct Case { u16 files; u8 partial; const char *want; };
  const Case cases[] = {
    {1, 0, "1 file"}, {4, 0, "4 files"}, {0, 0, "0 files"}, {3, 1, "3+ files"}, {1, 1, "1+ files"}, {0, 1, ""},
  };
  for (const Case &c : cases) {
    AlertChanges changes = {};
    changes.file_count = c.files;
    changes.partial = c.partial;
    char buffer[32];
    String8 text = sidebar_alert_files_text(&changes, buffer);
    EXPECT_EQ(std::string((char *)text.str, text.size), c.want) << c.files << (c.partial ? " partial" : "");
  }
}

TEST_F(SidebarTest, EnterOnAnAlertReportsIt) {
  alert_push(&store, 1, 1, 5, AlertKind_Waiting, 1, str8_lit("a"), str8_lit("b"), 0);
  u32 second = alert_push(&store, 1, 1, 6, AlertKind_Waiting, 1, str8_lit("c"), str8_lit("d"), 0);
  sidebar_open(&sb, SidebarTab_Alerts);
  Alert out = {};
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Enter, 0, 0, 0, 0, 0)) << "consumed without an out alert";
  EXPECT_EQ(store.unread, 2u);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Enter, 0, 0, 0, &out, 0));
  EXPECT_EQ(out.id, second);
  EXPECT_EQ(store.unread, 1u);
  EXPECT_FALSE(sb.open);
  EXPECT_FALSE(sidebar_key(&sb, &store, Key_Enter, 0, 0, 0, &out, 0)) << "closed: not consumed";
}

// The first click outside the open sidebar closes it and is not used up: it still
// reaches the tab, pane or button under it. A click inside stays with the sidebar.
TEST_F(SidebarTest, AClickOutsideClosesItAndGoesOn) {
  RectF32 area = rect_make(0, 40, 1000, 800);
  struct Case { const char *name; Vec2F32 point; b32 click; b32 taken; b32 open_after; };
  const Case cases[] = {
    {"click on a tab left of it", {100, 60}, 1, 0, 0},
    {"hover left of it", {100, 60}, 0, 0, 1},
    {"click inside its list", {900, 400}, 1, 1, 1},
    {"click above it, in the title bar", {990, 20}, 1, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    sidebar_open(&sb, SidebarTab_Alerts);
    sb.slide.position = 1;
    EXPECT_EQ(sidebar_mouse(&sb, &store, area, 1, k.point, k.click, 0, 0), k.taken);
    EXPECT_EQ((b32)sb.open, k.open_after);
  }
}

TEST_F(SidebarTest, WheelStaysWithinTheList) {
  for (u32 i = 0; i < 20; i += 1) {
    alert_push(&store, 1, 1, i + 1, AlertKind_Bell, 0, str8_lit("t"), str8_lit("b"), (u64)i * 2000000);
  }
  sidebar_open(&sb, SidebarTab_Alerts);
  sb.slide.position = 1;
  RectF32 area = rect_make(0, 0, 1000, 800);
  Vec2F32 inside = {900, 400};
  EXPECT_TRUE(sidebar_wheel(&sb, &store, area, 1, inside, 120));
  EXPECT_EQ(sb.scroll_target, 40);
  EXPECT_TRUE(sidebar_wheel(&sb, &store, area, 1, inside, -600));
  EXPECT_EQ(sb.scroll_target, 0);
  EXPECT_TRUE(sidebar_wheel(&sb, &store, area, 1, inside, 120000));
  RectF32 list = sidebar_list_rect(sidebar_rect(&sb, area, 1), 1, SidebarTab_Alerts);
  EXPECT_EQ(sb.scroll_target, 20 * (84 + 4) - (list.y1 - list.y0));
  EXPECT_FALSE(sidebar_wheel(&sb, &store, area, 1, Vec2F32{100, 400}, 120)) << "outside the sidebar";
}

TEST_F(SidebarTest, EllipsisCutsWholeCodePoints) {
  char buffer[256];
  struct Case { const char *text; f32 width; const char *want; };
  const Case cases[] = {
    {"short", 10, "short"},
    {"abcdef", 5, "ab\xE2\x80\xA6"},
    {"\xC3\xA9\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xE2\x80\xA6"},   // never half an é
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 7, "\xE6\x97\xA5\xE2\x80\xA6"},
    {"abcdef", 2, ""},                                          // not even the ellipsis fits
    {"abc", 0, ""},
  };
  for (const Case &c : cases) {
    String8 got = sidebar_text_ellipsize(FontTag{}, 10, str8_cstring(c.text), c.width, buffer);
    EXPECT_EQ(std::string((char *)got.str, got.size), c.want) << c.text;
  }
}

// A notice's body is read whole: lines break at blanks, inside a word only when
// it alone is wider than the line, and only text past the last line is cut.
TEST_F(SidebarTest, WrapKeepsEveryWordUpToTheLastLine) {
  char buffer[256];
  struct Case { const char *text; f32 width; u32 max_lines; std::vector<std::string> want; };
  const Case cases[] = {
    {"fits", 10, 3, {"fits"}},
    {"", 10, 3, {}},
    {"their screens are in snapshots.refused", 16, 4, {"their screens", "are in", "snapshots.refuse", "d"}},
    {"one two three four five", 9, 6, {"one two", "three", "four five"}},
    {"  lead  and  double  blanks", 10, 4, {"lead  and", "double", "blanks"}},
    {"a b c d e f g h", 5, 2, {"a b c", "d \xE2\x80\xA6"}},          // past the last line: cut with "…"
    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5, 3, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},   // never half an é
    {"abc", 0, 3, {}},
  };
  for (const Case &c : cases) {
    String8 lines[8];
    u32 n = sidebar_text_wrap(FontTag{}, 10, str8_cstring(c.text), c.width, lines, c.max_lines, buffer);
    std::vector<std::string> got;
    for (u32 i = 0; i < n; i += 1) got.push_back(std::string((char *)lines[i].str, lines[i].size));
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// The card and the list rows grow by the lines the drawer wrapped; clicks land
// on what was drawn.
TEST_F(SidebarTest, WrappedBodiesGrowTheCardAndTheRow) {
  const RectF32 area = rect_make(0, 0, 1000, 800);
  RectF32 one = toast_rect(area, 1);
  EXPECT_EQ(toast_card_rect(&sb, area, 1).y1, one.y1) << "nothing wrapped yet: the card's own size";
  sb.toast_body_lines = 3;
  EXPECT_EQ(toast_card_rect(&sb, area, 2).y1, toast_rect(area, 2).y1 + 2 * ALERT_BODY_LINE * 2);
  sb.toast_body_lines = 40;
  EXPECT_EQ(toast_card_rect(&sb, area, 1).y1, one.y1 + (ALERT_BODY_LINES_MAX - 1) * ALERT_BODY_LINE) << "at most the limit";
  EXPECT_EQ(toast_card_rect(&sb, rect_make(0, 0, 1000, 120), 1).y1, 120) << "within the area";

  alert_push(&store, 1, 1, 1, AlertKind_Notification, 0, str8_lit("Panes not restored"), str8_lit("long body"), 1000000);
  alert_push(&store, 1, 1, 2, AlertKind_Bell, 0, str8_lit("t"), str8_lit("Bell triggered"), 1000000);
  EXPECT_EQ(sidebar_alert_row_height(&sb, &store.alerts[1], 1), 84);
  sb.alert_wraps[0] = SidebarAlertWrap{store.alerts[1].id, 3};
  sb.alert_wrap_count = 1;
  EXPECT_EQ(sidebar_alert_row_height(&sb, &store.alerts[1], 1), 84 + 2 * ALERT_BODY_LINE);
  EXPECT_EQ(sidebar_alert_row_height(&sb, &store.alerts[0], 1), 84) << "an alert not wrapped has one line";
  // The newest row is 84 high, the wrapped one 118: a click 100 px into the second row selects it.
  sidebar_open(&sb, SidebarTab_Alerts);
  for (u32 i = 0; i < 120; i += 1) sidebar_update(&sb, 0.016f, 1000000 + i * 16000);
  RectF32 list = sidebar_list_rect(sidebar_rect(&sb, area, 1), 1, SidebarTab_Alerts);
  Alert out = {};
  EXPECT_TRUE(sidebar_mouse(&sb, &store, area, 1, Vec2F32{list.x0 + 40, list.y0 + 88 + 100}, 1, &out, 0));
  EXPECT_EQ(out.id, store.alerts[1].id);
}

TEST_F(SidebarTest, Ages) {
  char b[32];
  struct Case { u64 seconds_ago; const char *want; };
  const Case cases[] = {{0, "now"}, {59, "now"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {86399, "23h"}, {86400, "1d"}};
  const u64 now = 100000ull * 1000000;
  for (const Case &c : cases) {
    String8 got = sidebar_age_text(now, now - c.seconds_ago * 1000000, b);
    EXPECT_EQ(std::string((char *)got.str, got.size), c.want) << c.seconds_ago;
  }
  String8 future = sidebar_age_text(now, now + 5000000, b);
  EXPECT_EQ(std::string((char *)future.str, future.size), "now");
}

TEST(SidebarColors, TextReadsAtFourAndAHalfToOne) {
  Theme dark = {};
  dark.bg = Vec4F32{0.02f, 0.02f, 0.02f, 1};
  dark.fg = Vec4F32{1, 1, 1, 1};
  dark.fg_dim = Vec4F32{0.6f, 0.6f, 0.6f, 1};
  EXPECT_FLOAT_EQ(sidebar_text_color_step(&dark), 0.42f) << "a dim foreground that already reads";
  Theme low = dark;
  low.bg = Vec4F32{0.3f, 0.3f, 0.3f, 1};
  low.fg = Vec4F32{0.75f, 0.75f, 0.75f, 1};
  low.fg_dim = Vec4F32{0.4f, 0.4f, 0.4f, 1};
  f32 v = sidebar_text_color_step(&low);
  EXPECT_GT(v, 0.42f);
  EXPECT_LE(v, 1.0f);
  Vec4F32 panel = sidebar_mix(sidebar_panel_color(&low), low.fg, 0.105f);
  if (v < 1) {
    EXPECT_GE(sidebar_contrast(sidebar_text_color(&low, 1), panel), 4.5f);
  }
  // One step less would not read.
  EXPECT_LT(sidebar_contrast(sidebar_mix(low.fg_dim, low.fg, v - 0.06f), panel), 4.5f);
  Theme flat = dark;
  flat.fg = flat.fg_dim = flat.bg;
  EXPECT_FLOAT_EQ(sidebar_text_color_step(&flat), 1.0f) << "at most fg itself";
}

// The Changes tab and an alert's summary open the diff view, each in its own repository.
TEST_F(SidebarTest, DiffsOpenInTheRightRepository) {
  diff_view_install();
  PreviewState *preview = new PreviewState();
  sidebar_open(&sb, SidebarTab_Changes);
  const char *paths[] = {"src/a.c", "b.txt"};
  deliver(paths, 2);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Down, 0, 0, 0, 0, preview));
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Enter, 0, 0, 0, 0, preview));
  ASSERT_TRUE(diff_view_is_open(preview));
  ASSERT_TRUE(preview->diff.job);
  EXPECT_STREQ(preview->diff.job->folder, "/repo");
  EXPECT_STREQ(preview->diff.job->file, "b.txt");
  EXPECT_TRUE(preview->diff.loading);
  // Tab closes the view and switches.
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Tab, 0, 0, 0, 0, preview));
  EXPECT_FALSE(diff_view_is_open(preview));
  EXPECT_FALSE(diff_view_job_running(preview));

  // Space on an alert diffs its first file in the alert's repository, not the Changes tab's.
  u32 id = alert_push(&store, 1, 1, 1, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Proceed?"), 5);
  Alert *a = alert_find(&store, id);
  strcpy(a->changes.folder, "/other/repo");
  strcpy(a->changes.files[0].path, "lib/x.go");
  a->changes.files_kept = 1;
  a->changes.file_count = 1;
  sidebar_select_tab(&sb, SidebarTab_Alerts);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Space, 0, 0, 0, 0, preview));
  ASSERT_TRUE(preview->diff.job);
  EXPECT_STREQ(preview->diff.job->folder, "/other/repo");
  EXPECT_STREQ(preview->diff.job->file, "lib/x.go");
  // Esc closes the view first, then the sidebar.
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Esc, 0, 0, 0, 0, preview));
  EXPECT_FALSE(preview->open);
  EXPECT_TRUE(sb.open);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_Esc, 0, 0, 0, 0, preview));
  EXPECT_FALSE(sb.open);
  diff_view_release(preview);
  delete preview;
}

// Both lists move their selection with the same keys: Down and J, Up and K (J and
// K only without Ctrl), Home and End, never past either end.
TEST_F(SidebarTest, ListKeysMoveTheSelectionWithinTheList) {
  const char *paths[] = {"a.txt", "b.txt", "c.txt"};
  for (u32 p = 1; p <= 3; p += 1) alert_push(&store, 1, 1, p, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Proceed?"), 5);
  struct Step {
    KeyCode key;
    b32 ctrl;
    u32 selection;
  } steps[] = {
    {Key_Up, 0, 0}, {Key_Down, 0, 1}, {Key_J, 0, 2}, {Key_J, 0, 2}, {Key_K, 0, 1}, {Key_K, 1, 1},
    {Key_J, 1, 1},  {Key_End, 0, 2},  {Key_Home, 0, 0}, {Key_Down, 0, 1}, {Key_Up, 0, 0},
  };
  for (u32 tab : {(u32)SidebarTab_Changes, (u32)SidebarTab_Alerts}) {
    SCOPED_TRACE(tab == SidebarTab_Changes ? "Changes" : "Alerts");
    sidebar_open(&sb, tab);
    if (tab == SidebarTab_Changes) deliver(paths, 3);
    u32 &selection = tab == SidebarTab_Changes ? sb.changes_selection : sb.alerts_selection;
    selection = 0;
    for (const Step &s : steps) {
      b32 consumed = sidebar_key(&sb, &store, s.key, s.ctrl, 0, 0, 0, 0);
      if (!s.ctrl) {
        EXPECT_TRUE(consumed) << "key " << (int)s.key;
      }
      EXPECT_EQ(selection, s.selection) << "key " << (int)s.key << (s.ctrl ? " with Ctrl" : "");
    }
    sidebar_close(&sb);
  }
}

// The lists' letters act plain: with Ctrl, Shift or Alt (Alt+J and Alt+K are
// the focus moves' chords, Ctrl+Alt is AltGr) J and K move nothing, X removes no
// alert and R starts no refresh.
TEST_F(SidebarTest, ListLettersActOnlyWithoutModifiers) {
  const char *paths[] = {"a.txt", "b.txt", "c.txt"};
  enum Action { None, Down, Up, Remove, Refresh };
  const struct { u32 tab; KeyCode key; Action action; } letters[] = {
    {SidebarTab_Alerts, Key_J, Down}, {SidebarTab_Alerts, Key_K, Up}, {SidebarTab_Alerts, Key_X, Remove},
    {SidebarTab_Changes, Key_J, Down}, {SidebarTab_Changes, Key_K, Up}, {SidebarTab_Changes, Key_R, Refresh},
  };
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  for (const auto &letter : letters) {
    for (u32 mods : {0u, shift, alt, shift | alt, ctrl, ctrl | shift, ctrl | alt, ctrl | shift | alt}) {
      SCOPED_TRACE(testing::Message() << "tab " << letter.tab << " key " << letter.key << " modifiers " << mods);
      Action want = mods == 0 ? letter.action : None;
      alert_store_init(&store);
      for (u32 p = 1; p <= 3; p += 1) alert_push(&store, 1, 1, p, AlertKind_Waiting, 1, str8_lit("Claude"), str8_lit("Proceed?"), 5);
      sidebar_open(&sb, letter.tab);
      if (letter.tab == SidebarTab_Changes) deliver(paths, 3);
      ASSERT_EQ(sb.status_job, nullptr);
      u32 &selection = letter.tab == SidebarTab_Changes ? sb.changes_selection : sb.alerts_selection;
      selection = 1;
      b32 consumed = sidebar_key(&sb, &store, letter.key, (mods & ctrl) != 0, (mods & shift) != 0, (mods & alt) != 0, 0, 0);
      if (want != None) {
        EXPECT_TRUE(consumed);
      }
      EXPECT_EQ(selection, want == Down ? 2u : want == Up ? 0u : 1u);
      EXPECT_EQ(store.count, want == Remove ? 2u : 3u);
      EXPECT_EQ(sb.status_job != nullptr, want == Refresh);
      git_job_release(sb.status_job);
      sb.status_job = 0;
      sidebar_close(&sb);
    }
  }
}

// Page Up and Page Down move by the list's height less part of a row, both in
// pixels at the UI scale: at scale 2 the part left in view is twice as tall.
TEST_F(SidebarTest, PageKeysStepByTheScaledListHeight) {
  struct Case { u32 tab; f32 height, scale, page; };
  const Case cases[] = {
    {SidebarTab_Alerts, 400, 1, 400 - 76}, {SidebarTab_Alerts, 400, 2, 400 - 152},
    {SidebarTab_Changes, 400, 1, 400 - 56}, {SidebarTab_Changes, 400, 2, 400 - 112},
    {SidebarTab_Alerts, 100, 2, 1},   // never less than one pixel
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "tab " << c.tab << " scale " << c.scale);
    sidebar_open(&sb, c.tab);
    sb.alerts_list_height = sb.changes_list_height = c.height;
    sb.list_scale = c.scale;
    sb.scroll_target = 0;
    ASSERT_TRUE(sidebar_key(&sb, &store, Key_PageDown, 0, 0, 0, 0, 0));
    EXPECT_EQ(sb.scroll_target, c.page);
    ASSERT_TRUE(sidebar_key(&sb, &store, Key_PageUp, 0, 0, 0, 0, 0));
    EXPECT_EQ(sb.scroll_target, 0);
    sidebar_close(&sb);
  }
}
