// The session picker against a hand-made session list and the fake host.
#include <gtest/gtest.h>
#include "overlay_fakes.h"
#include "overlays/session_picker.h"

namespace {

struct PickerFixture : ::testing::Test {
  SessionManager *mgr;
  SessionPickerState picker;
  void SetUp() override {
    fakes_install();
    mgr = (SessionManager *)calloc(1, sizeof(SessionManager));
    add("main");
    add("build");
    add("notes");
    mgr->active = 0;
    picker_init(&picker);
  }
  void TearDown() override { free(mgr); }
  void add(const char *name) {
    Session *s = &mgr->sessions[mgr->count++];
    s->id = mgr->count;
    s->name_len = (u32)strlen(name);
    memcpy(s->name, name, s->name_len);
  }
  // What session_close does to the list: the later sessions move down a place.
  void close_behind(u32 index) {
    for (u32 i = index; i + 1 < mgr->count; i += 1) mgr->sessions[i] = mgr->sessions[i + 1];
    mgr->count -= 1;
    memset(&mgr->sessions[mgr->count], 0, sizeof(Session));
    if (mgr->active >= mgr->count) mgr->active = mgr->count - 1;
  }
  void type(const char *text) {
    for (const char *p = text; *p; p += 1) picker_char(&picker, mgr, (u8)*p);
  }
};

TEST_F(PickerFixture, FilterSelectsBestSessionOrTheCreateRow) {
  picker_open(&picker, mgr);
  EXPECT_EQ(picker.selected, 0u);
  EXPECT_EQ(picker.row_count, 3u);
  type("bui");
  EXPECT_EQ(picker.row_count, 4u);
  EXPECT_EQ(picker.selected, 1u);
  picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
  ASSERT_EQ(ofake.switches.size(), 1u);
  EXPECT_EQ(ofake.switches[0], 1u);
  EXPECT_FALSE(picker.open);
  picker_open(&picker, mgr);
  type("qqq");
  EXPECT_EQ(picker.rows[picker.selected].kind, 1u);
  EXPECT_STREQ(picker.rows[picker.selected].title, "+ Create Session: 'qqq'");
}

TEST_F(PickerFixture, CreateAtTheLimitKeepsThePickerOpen) {
  ofake.create_succeeds = 0;
  picker_open(&picker, mgr);
  type("zzz");
  picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
  EXPECT_EQ(ofake.creates, 1u);
  EXPECT_TRUE(picker.open);
  EXPECT_TRUE(picker.limit_reached);
  EXPECT_TRUE(ofake.switches.empty());
  picker_key(&picker, mgr, Key_Enter, 1, 0, 0);   // Ctrl+Enter the same
  EXPECT_TRUE(picker.open);
}

TEST_F(PickerFixture, RenameCutsOnCodePointsAndSaves) {
  picker_open(&picker, mgr);
  picker_key(&picker, mgr, Key_F2, 0, 0, 0);
  ASSERT_TRUE(picker.renaming);
  picker_key(&picker, mgr, Key_A, 1, 0, 0);   // select all
  // 62 ASCII bytes and an "é" (2 bytes): 64 bytes, of which 63 fit only by cutting é whole.
  for (u32 i = 0; i < 62; i += 1) picker_char(&picker, mgr, 'x');
  picker_char(&picker, mgr, 0xE9);
  picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
  EXPECT_FALSE(picker.renaming);
  EXPECT_EQ(mgr->sessions[0].name_len, 62u);
  EXPECT_EQ(ofake.saves_now, 1u);
}

TEST_F(PickerFixture, WheelStepsEveryFullNotchAndCtrlDCloses) {
  picker_open(&picker, mgr);
  picker_wheel(&picker, 60);
  EXPECT_EQ(picker.selected, 0u);
  picker_wheel(&picker, 60);
  EXPECT_EQ(picker.selected, 1u);
  picker_wheel(&picker, 240);
  EXPECT_EQ(picker.selected, 0u);
  picker_key(&picker, mgr, Key_D, 1, 0, 0);
  ASSERT_EQ(ofake.closes.size(), 1u);
  EXPECT_EQ(ofake.closes[0], 0u);
}

// Each chord of the picker acts with its own modifiers only: Ctrl+D is Ctrl
// alone, so Split Right's Ctrl+Shift+D, AltGr (Ctrl+Alt) and the plain letter
// close nothing, and the same holds for the moves and the rename. Every press
// is consumed; the ones that are not the picker's change nothing.
TEST_F(PickerFixture, ChordsActOnlyWithTheirOwnModifiers) {
  enum Action { None, Previous, Next, Rename, Close };
  const struct { u32 key; Action action; } chords[] = {
    {Key_P, Previous}, {Key_K, Previous}, {Key_J, Next}, {Key_N, Next}, {Key_R, Rename}, {Key_D, Close},
  };
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  for (const auto &chord : chords) {
    for (u32 mods : {0u, shift, alt, shift | alt, ctrl, ctrl | shift, ctrl | alt, ctrl | shift | alt}) {
      SCOPED_TRACE(testing::Message() << "key " << chord.key << " modifiers " << mods);
      Action want = mods == ctrl ? chord.action : None;
      fakes_install();
      picker_open(&picker, mgr);
      picker_key(&picker, mgr, Key_Down, 0, 0, 0);   // "build", between the other two
      ASSERT_EQ(picker.selected, 1u);
      EXPECT_TRUE(picker_key(&picker, mgr, chord.key, (mods & ctrl) != 0, (mods & shift) != 0, (mods & alt) != 0));
      EXPECT_EQ(picker.selected, want == Previous ? 0u : want == Next ? 2u : 1u);
      EXPECT_EQ(picker.renaming, want == Rename ? 1u : 0u);
      EXPECT_EQ(ofake.closes, want == Close ? std::vector<u32>{1} : std::vector<u32>{});
      EXPECT_TRUE(picker.open);
      EXPECT_EQ(picker.filter_length, 0u);
      EXPECT_STREQ(mgr->sessions[1].name, "build");
      picker_close(&picker);
    }
  }
  // In the rename field Ctrl+Alt+A is AltGr typing, not select-all: the
  // character it types goes after the name instead of replacing it.
  picker_open(&picker, mgr);
  picker_key(&picker, mgr, Key_F2, 0, 0, 0);
  picker_key(&picker, mgr, Key_A, 1, 0, 1);
  picker_char(&picker, mgr, 0xE1);
  picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
  EXPECT_STREQ(mgr->sessions[0].name, "main\xC3\xA1");
}

// A session can end while the picker is open (its last shell exits): the rows
// still show what they showed, and every action on a row reaches the session
// the row names, or nothing once that session is gone. Here "main" (first)
// has closed behind the picker's back, so the indexes of the others moved.
TEST_F(PickerFixture, ActionsReachTheShownSessionAfterAnotherCloses) {
  const struct {
    const char *name;
    const char *row;        // the row selected
    u32 key;
    b32 ctrl;
    s32 closed, switched;   // the index reached, -1 none
    const char *renamed;    // the name of index 0 after F2, Ctrl+A, "x", Enter; 0 when no rename began
  } cases[] = {
    {"Ctrl+D closes the shown session", "build", Key_D, 1, 0, -1, 0},
    {"Ctrl+D on the gone session closes nothing", "main", Key_D, 1, -1, -1, 0},
    {"Enter switches to the shown session", "notes", Key_Enter, 0, -1, 1, 0},
    {"Enter on the gone session switches nowhere", "main", Key_Enter, 0, -1, -1, 0},
    {"F2 renames the shown session", "build", Key_F2, 0, -1, -1, "x"},
    {"F2 on the gone session renames nothing", "main", Key_F2, 0, -1, -1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fakes_install();
    mgr->count = 0;
    add("main");
    add("build");
    add("notes");
    mgr->active = 0;
    picker_open(&picker, mgr);
    while (strcmp(picker.rows[picker.selected].title, c.row) != 0) picker_key(&picker, mgr, Key_Down, 0, 0, 0);
    close_behind(0);
    picker_key(&picker, mgr, c.key, c.ctrl, 0, 0);
    if (c.key == Key_F2) {
      EXPECT_EQ(picker.renaming, c.renamed != 0);
      if (picker.renaming) {
        picker_key(&picker, mgr, Key_A, 1, 0, 0);
        picker_char(&picker, mgr, 'x');
        picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
      }
      EXPECT_STREQ(mgr->sessions[0].name, c.renamed ? c.renamed : "build");
      EXPECT_STREQ(mgr->sessions[1].name, "notes");
    }
    std::vector<u32> closed, switched;
    if (c.closed >= 0) closed.push_back((u32)c.closed);
    if (c.switched >= 0) switched.push_back((u32)c.switched);
    EXPECT_EQ(ofake.closes, closed);
    EXPECT_EQ(ofake.switches, switched);
  }
}

// A rename begun on a row ends on that row's session even when another session
// closes while the name is typed.
TEST_F(PickerFixture, RenameEndsOnItsSessionAfterAnotherCloses) {
  picker_open(&picker, mgr);
  picker_key(&picker, mgr, Key_Down, 0, 0, 0);
  picker_key(&picker, mgr, Key_Down, 0, 0, 0);   // "notes"
  picker_key(&picker, mgr, Key_F2, 0, 0, 0);
  ASSERT_TRUE(picker.renaming);
  close_behind(0);
  picker_char(&picker, mgr, '2');
  picker_key(&picker, mgr, Key_Enter, 0, 0, 0);
  EXPECT_STREQ(mgr->sessions[0].name, "build");
  EXPECT_STREQ(mgr->sessions[1].name, "notes2");
}

// Names are cut only when they do not fit the card (540 pixels here; the fake
// font is 12.5 pixels a byte at the selected row's 25): a row without the
// "[ATTACHED]" pill keeps the card's whole width (its name was cut to make room
// for a pill it did not have), the attached row stops before the pill, and a
// cut name ends in "…" as in the title bar.
TEST_F(PickerFixture, NamesAreCutOnlyWhenTheyDoNotFitTheirRow) {
  const Vec4F32 area = {0, 0, 600, 500};
  const struct {
    const char *name;
    b32 attached;
    const char *shown;   // the title drawn for the selected row
  } cases[] = {
    {"Customer escalation review notes", 0, "Customer escalation review notes"},   // 400 of 482 pixels
    {"Customer escalation review notes", 1, "Customer escalation review n\xE2\x80\xA6"},   // 400 of 396.5 pixels
    {"Customer escalation review", 1, "Customer escalation review"},   // 325 of 396.5 pixels
    {"Customer escalation review notes and more", 0, "Customer escalation review notes an\xE2\x80\xA6"},   // 512.5 of 482 pixels
  };
  Theme theme = fake_theme();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mgr->count = 0;
    add(c.name);
    add("other");
    mgr->active = c.attached ? 0 : 1;
    picker_open(&picker, mgr);
    picker.selected = 0;
    picker.fade.position = picker.scale.position = 1;
    picker.carousel.position = picker.carousel.target = 0;
    ofake.texts.clear();
    picker_draw(&picker, mgr, area, &theme, fake_fonts(), 1, 0);
    EXPECT_TRUE(fake_drew(c.shown));
  }
}

}  // namespace
