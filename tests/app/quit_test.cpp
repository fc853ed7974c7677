// The decision before a quit: what is asked about, in which order, what each
// answer does, and that a quit never ends the program while something would be
// lost without an answer.
#include <gtest/gtest.h>
#include "app/app_quit.h"
#include <string>
#include <vector>

namespace {

// A window with some items unsaved, scripted answers and save results; it
// records every question, save and notice as a line of a trace.
struct FakeWindow {
  // Indexed by QuitItem. fake_save clears an entry when a save works, so the window changes as the
  // real one would during a quit.
  b32 lost[QuitItem_Count] = {};
  std::vector<u32> answers;        // one per question; Cancel once they run out
  std::vector<int> saves;          // one per save: 1 saved, 0 failed; failed once they run out
  // Positions in answers and saves. They go on counting past the end of the lists, where the
  // fallback values apply.
  size_t answered = 0, saved = 0;
  std::string trace;
  // Copies of the structs, whose String8 members still point at the text in the arena, so that
  // text must not be read after the arena scope ends.
  std::vector<QuitQuestion> questions;
  // Must be set before quit_run, because fake_ask and fake_save read it without a check.
  QuitFlow *flow = 0;
  b32 asking_seen = 1;             // every hook ran while the flow was asking
};

const char *item_name(QuitItem item) {
  switch (item) {
    case QuitItem_ViewerEdits: return "viewer";
    case QuitItem_KeyBindings: return "keys";
    case QuitItem_Settings: return "settings";
    case QuitItem_Layout: return "layout";
    default: return "?";
  }
}

// Fills in the names, folders and problems even for items that are not lost, so
// QuestionsNameTheFileAndTheCause can call it directly and ask for any question. Each problem
// begins with a file name and a colon, which the question text uses to build a full path.
void fake_gather(void *user, Arena *arena, QuitPending *out) {
  FakeWindow *w = (FakeWindow *)user;
  (void)arena;
  for (u32 i = 0; i < QuitItem_Count; i += 1) out->lost[i] = w->lost[i];
  out->viewer_name = str8_lit("notes.txt");
  out->viewer_path = str8_lit("C:\\work\\notes.txt");
  out->keys_folder = str8_lit("C:\\Users\\me\\AppData\\Roaming\\Velto");
  out->keys_problem = str8_lit("keybindings.json: access denied");
  out->settings_folder = str8_lit("C:\\Users\\me\\AppData\\Roaming\\Velto");
  out->settings_problem = str8_lit("config.json: the disk is full");
  out->layout_folder = str8_lit("C:\\Users\\me\\AppData\\Roaming\\Velto");
  out->layout_problem = str8_lit("sessions.bin: its temporary file could not be written");
}

u32 fake_ask(void *user, const QuitQuestion *q) {
  FakeWindow *w = (FakeWindow *)user;
  // Once this is 0 it stays 0, so one hook call outside the asking state is enough to fail the
  // case at its end.
  w->asking_seen &= w->flow->asking;
  w->questions.push_back(*q);
  std::string instruction((const char *)q->instruction.str, q->instruction.size);
  w->trace += "ask[" + instruction + "] ";
  // Cancel is the fallback because it ends the attempt. A failed retry asks again, so a fallback
  // of Keep with failing saves would loop without end.
  u32 answer = w->answered < w->answers.size() ? w->answers[w->answered] : QuitAnswer_Cancel;
  w->answered += 1;
  return answer;
}

// Takes the next scripted result and adds it to the trace. Only a save that works clears the lost
// entry; a failed one leaves the item unsaved and gives its reason.
b32 fake_save(void *user, QuitItem item, Arena *arena, String8 *reason) {
  FakeWindow *w = (FakeWindow *)user;
  w->asking_seen &= w->flow->asking;
  b32 ok = w->saved < w->saves.size() ? w->saves[w->saved] != 0 : 0;
  w->saved += 1;
  w->trace += std::string(ok ? "saved " : "failed ") + item_name(item) + " ";
  if (ok) w->lost[item] = 0;
  else *reason = str8_copy(arena, str8_lit("access denied"));
  return ok;
}

// A notice has no answer to give back, so it takes none from the script and shows up in the trace
// as told instead of ask.
void fake_tell(void *user, const QuitQuestion *q) {
  FakeWindow *w = (FakeWindow *)user;
  w->questions.push_back(*q);
  w->trace += "told[" + std::string((const char *)q->instruction.str, q->instruction.size) + "] ";
}

struct RunResult {
  b32 quit;
  std::string trace;
};

// Runs one attempt. The caller must already have started it with quit_request. The hooks are given
// by position: the window, then gather, ask, save and tell.
RunResult run(FakeWindow *w, QuitFlow *flow, Arena *arena) {
  w->flow = flow;
  QuitHooks hooks = {w, fake_gather, fake_ask, fake_save, fake_tell};
  b32 quit = quit_run(flow, &hooks, arena);
  return RunResult{quit, w->trace};
}

// These must match the instruction texts of quit_question exactly, since they are compared inside
// the traces. The file name in the first comes from viewer_name in fake_gather, so the two change
// together.
const char *SAVE_Q = "Save the changes to notes.txt?";
const char *KEYS_Q = "Key bindings could not be saved";
const char *SETTINGS_Q = "Settings could not be saved";
const char *LAYOUT_Q = "The layout could not be saved";

}  // namespace

// Each trace pins the order of questions and saves as well as the outcome. Keep means save for
// viewer edits and retry for the other items, and a failure differs too: a failed viewer save is
// told and ends the quit, while a failed retry asks the same question again. With answers Keep,
// Cancel and one failed save, the key bindings give ask, failed, ask, and the window stays.
TEST(Quit, EachLostItemIsAskedAboutAndTheAnswerDecides) {
  const u32 C = QuitAnswer_Cancel, K = QuitAnswer_Keep, D = QuitAnswer_Drop;
  const struct {
    const char *name;
    // The flags stand in the order in which the items are asked about.
    b32 viewer, keys, settings, layout;
    std::vector<u32> answers;
    std::vector<int> saves;
    b32 quit;
    std::string trace;
  } cases[] = {
      {"nothing unsaved quits at once", 0, 0, 0, 0, {}, {}, 1, ""},
      {"viewer edits: cancel keeps the window", 1, 0, 0, 0, {C}, {}, 0, std::string("ask[") + SAVE_Q + "] "},
      {"viewer edits: save, then quit", 1, 0, 0, 0, {K}, {1}, 1, std::string("ask[") + SAVE_Q + "] saved viewer "},
      {"viewer edits: don't save quits without them", 1, 0, 0, 0, {D}, {}, 1, std::string("ask[") + SAVE_Q + "] "},
      {"viewer save fails: told, the window stays", 1, 0, 0, 0, {K}, {0}, 0,
       std::string("ask[") + SAVE_Q + "] failed viewer told[Could not save notes.txt] "},
      {"key bindings: quit anyway", 0, 1, 0, 0, {D}, {}, 1, std::string("ask[") + KEYS_Q + "] "},
      {"key bindings: retry works", 0, 1, 0, 0, {K}, {1}, 1, std::string("ask[") + KEYS_Q + "] saved keys "},
      {"key bindings: retry fails, asked again, then cancel", 0, 1, 0, 0, {K, C}, {0}, 0,
       std::string("ask[") + KEYS_Q + "] failed keys ask[" + KEYS_Q + "] "},
      {"settings: cancel", 0, 0, 1, 0, {C}, {}, 0, std::string("ask[") + SETTINGS_Q + "] "},
      {"all three in order", 1, 1, 1, 0, {K, D, D}, {1}, 1,
       std::string("ask[") + SAVE_Q + "] saved viewer ask[" + KEYS_Q + "] ask[" + SETTINGS_Q + "] "},
      {"a cancel on the second question keeps the window", 1, 1, 0, 0, {D, C}, {}, 0,
       std::string("ask[") + SAVE_Q + "] ask[" + KEYS_Q + "] "},
      {"layout: cancel keeps the window", 0, 0, 0, 1, {C}, {}, 0, std::string("ask[") + LAYOUT_Q + "] "},
      {"layout: quit anyway", 0, 0, 0, 1, {D}, {}, 1, std::string("ask[") + LAYOUT_Q + "] "},
      {"layout: retry writes it, then quit", 0, 0, 0, 1, {K}, {1}, 1, std::string("ask[") + LAYOUT_Q + "] saved layout "},
      {"layout: retry fails, asked again, then quit anyway", 0, 0, 0, 1, {K, D}, {0}, 1,
       std::string("ask[") + LAYOUT_Q + "] failed layout ask[" + LAYOUT_Q + "] "},
      {"all four in order, the layout last", 1, 1, 1, 1, {D, D, D, C}, {}, 0,
       std::string("ask[") + SAVE_Q + "] ask[" + KEYS_Q + "] ask[" + SETTINGS_Q + "] ask[" + LAYOUT_Q + "] "},
  };
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  for (auto &c : cases) {
    FakeWindow w;
    w.lost[QuitItem_ViewerEdits] = c.viewer;
    w.lost[QuitItem_KeyBindings] = c.keys;
    w.lost[QuitItem_Settings] = c.settings;
    w.lost[QuitItem_Layout] = c.layout;
    w.answers = c.answers;
    w.saves = c.saves;
    QuitFlow flow = {};
    // The flow is idle, so the request must be accepted; quit_run then carries it out.
    ASSERT_TRUE(quit_request(&flow, QuitSource_WindowClose)) << c.name;
    RunResult r = run(&w, &flow, scope.arena);
    EXPECT_EQ(r.quit, c.quit) << c.name;
    EXPECT_EQ(r.trace, c.trace) << c.name;
    // Starts at 1, so a case in which nothing is asked or saved passes too.
    EXPECT_TRUE(w.asking_seen) << c.name;
    // The attempt is over either way: the next quit starts afresh.
    EXPECT_EQ(flow.source, (u32)QuitSource_None) << c.name;
    // If this stayed set, the next quit would be taken for one that joins an open question and
    // could not start.
    EXPECT_FALSE(flow.asking) << c.name;
  }
  arena_scope_end(scope);
}

// A quit that arrives while a question is open joins it: it never ends the
// program by itself, and the answer to the open question still decides.
TEST(Quit, ASecondQuitWhileAskingNeverQuits) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  struct Nested : FakeWindow {
    // Starts at 1, so the check below holds only if the hook really ran and the second request was
    // turned down.
    b32 second_started = 1;
  } w;
  w.lost[QuitItem_ViewerEdits] = 1;
  w.answers = {QuitAnswer_Cancel};
  QuitFlow flow = {};
  w.flow = &flow;
  // The hooks get a pointer to Nested but cast it to FakeWindow. That relies on FakeWindow being
  // the only base and lying at the start of the object, so a second base must not be put before
  // it.
  QuitHooks hooks = {&w, fake_gather,
                     [](void *user, const QuitQuestion *q) -> u32 {
                       Nested *n = (Nested *)user;
                       // Made from inside the question, when the flow is already asking, as a tray
                       // command would arrive while the dialog is open.
                       n->second_started = quit_request(n->flow, QuitSource_Tray);
                       return fake_ask(user, q);
                     },
                     fake_save, fake_tell};
  ASSERT_TRUE(quit_request(&flow, QuitSource_Pipe));
  EXPECT_FALSE(quit_run(&flow, &hooks, scope.arena));
  EXPECT_FALSE(w.second_started);
  // The second request adds no question of its own.
  EXPECT_EQ(w.questions.size(), 1u);
  // After the cancel a new quit asks again: the edits are still there.
  w.answers = {QuitAnswer_Drop};
  // The counter stands at 1 after the first question, past the end of the new one-entry list.
  // Without the reset fake_ask would fall back to Cancel and the second quit would be refused.
  w.answered = 0;
  ASSERT_TRUE(quit_request(&flow, QuitSource_WindowClose));
  EXPECT_TRUE(quit_run(&flow, &hooks, scope.arena));
  // The list is not cleared between the attempts, so this is one question from each.
  EXPECT_EQ(w.questions.size(), 2u);
  arena_scope_end(scope);
}

TEST(Quit, QuestionsNameTheFileAndTheCause) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  FakeWindow w;
  QuitPending p = {};
  // Called directly, without a flow. All lost flags are 0 here, and the questions are still built,
  // because quit_question goes by the item it is given.
  fake_gather(&w, scope.arena, &p);
  auto text = [](String8 s) { return std::string((const char *)s.str, s.size); };
  QuitQuestion viewer = quit_question(scope.arena, &p, QuitItem_ViewerEdits);
  EXPECT_EQ(text(viewer.title), "Quit Velto");
  EXPECT_EQ(text(viewer.instruction), SAVE_Q);
  EXPECT_NE(text(viewer.content).find("C:\\work\\notes.txt"), std::string::npos) << text(viewer.content);
  // The ampersand marks the access key of the button, so Do&n't save answers to N and does not
  // compete with the S of Save.
  EXPECT_EQ(text(viewer.keep_label), "&Save");
  EXPECT_EQ(text(viewer.drop_label), "Do&n't save");
  QuitQuestion keys = quit_question(scope.arena, &p, QuitItem_KeyBindings);
  // The folder and the problem become one sentence: the file name before the colon in
  // "keybindings.json: access denied" is joined to the folder as a path, and the cause follows it.
  EXPECT_EQ(text(keys.content),
            "Key bindings could not be saved to C:\\Users\\me\\AppData\\Roaming\\Velto\\keybindings.json: "
            "access denied. Quit anyway?");
  EXPECT_EQ(text(keys.keep_label), "&Retry");
  EXPECT_EQ(text(keys.drop_label), "&Quit anyway");
  QuitQuestion settings = quit_question(scope.arena, &p, QuitItem_Settings);
  EXPECT_EQ(text(settings.content),
            "Settings could not be saved to C:\\Users\\me\\AppData\\Roaming\\Velto\\config.json: the disk is full. "
            "Quit anyway?");
  QuitQuestion layout = quit_question(scope.arena, &p, QuitItem_Layout);
  EXPECT_EQ(text(layout.instruction), LAYOUT_Q);
  EXPECT_EQ(text(layout.content),
            "The sessions, panes and tabs as they are now could not be saved to "
            "C:\\Users\\me\\AppData\\Roaming\\Velto\\sessions.bin: its temporary file could not be written. Quit anyway?");
  EXPECT_EQ(text(layout.keep_label), "&Retry");
  EXPECT_EQ(text(layout.drop_label), "&Quit anyway");
  // A problem without a file name, and a folder with forward slashes.
  p.keys_problem = str8_lit("out of memory");
  p.keys_folder = str8_lit("/home/me/.config/Velto");
  // No file name precedes a colon here, so the folder stands alone in the sentence and "out of
  // memory" follows as the cause.
  EXPECT_EQ(text(quit_question(scope.arena, &p, QuitItem_KeyBindings).content),
            "Key bindings could not be saved to /home/me/.config/Velto: out of memory. Quit anyway?");
  // The instruction names the file and the content carries the cause, even though the reason
  // passed in already begins with "Could not save".
  QuitQuestion failed = quit_save_failed(scope.arena, &p, str8_lit("Could not save: the disk is full"));
  EXPECT_EQ(text(failed.instruction), "Could not save notes.txt");
  EXPECT_NE(text(failed.content).find("the disk is full"), std::string::npos) << text(failed.content);
  arena_scope_end(scope);
}
