// The questions before a quit and the order they come in (app_quit.h).
#include "app/app_quit.h"

// Decides whether a quit may go ahead and words its questions. quit_request opens an attempt;
// quit_run then repeats one round: gather what would be lost, take the first item not dropped,
// ask, and act on the answer. QuitFlow carries the attempt's state between these steps, and the
// window and the saves are reached only through QuitHooks.
const char *quit_source_name(u32 source) {
  static const char *names[QuitSource_Count] = {
      "none", "window close", "quit command", "tray menu", "last pane ended", "window pipe", "session end", "WM_QUIT",
  };
  return source < QuitSource_Count ? names[source] : "unknown";
}

b32 quit_request(QuitFlow *flow, u32 source) {
  // Either field marks an attempt under way. Resetting the flow here instead would forget the
  // items already dropped in the running attempt.
  if (flow->source != QuitSource_None || flow->asking) return 0;
  *flow = QuitFlow{};
  // A source of 0 is stored as Command, because None in this field means that no attempt is under
  // way and a second request would then be accepted.
  flow->source = source ? source : (u32)QuitSource_Command;
  return 1;
}

void quit_end(QuitFlow *flow) { *flow = QuitFlow{}; }

// The first item a quit would lose that the user has not dropped; Count when none.
static u32 quit_first_lost(const QuitFlow *flow, const QuitPending *pending) {
  // The enum's values set the order of the questions, so renumbering QuitItem reorders them.
  for (u32 i = 0; i < QuitItem_Count; i += 1) {
    if (pending->lost[i] && !flow->dropped[i]) return i;
  }
  return QuitItem_Count;
}

// "keybindings.json: access denied" as the file's name and the reason; a
// problem without a name gives an empty name and the whole text as reason.
static void quit_problem_split(String8 problem, String8 *name, String8 *reason) {
  u64 at = str8_find(problem, 0, str8_lit(": "), 0);
  String8 head = str8_prefix(problem, at);
  // The head counts as a file name only when it has a dot and no space. "config.json: the disk is
  // full" splits into "config.json" and "the disk is full"; "Write error: disk full" has a space
  // in its head and stays whole as the reason.
  b32 is_file = at < problem.size && head.size && str8_find(head, 0, str8_lit(" "), 0) == head.size &&
                str8_find(head, 0, str8_lit("."), 0) < head.size;
  *name = is_file ? head : str8_empty();
  *reason = is_file ? str8_skip(problem, at + 2) : problem;
}

// "<what> could not be saved to <folder>\<file>: <reason>. Quit anyway?"
static String8 quit_unwritten_text(Arena *arena, const char *what, String8 folder, String8 problem) {
  String8 name, reason;
  quit_problem_split(problem, &name, &reason);
  // The separator follows the folder's own style: one backslash anywhere in it selects a
  // backslash, otherwise a slash is used.
  char separator = str8_find(folder, 0, str8_lit("\\"), 0) < folder.size ? '\\' : '/';
  // A folder that already ends in a separator gets no second one. The size test guards the read of
  // the last byte of an empty folder.
  b32 ends = folder.size && (folder.str[folder.size - 1] == '\\' || folder.str[folder.size - 1] == '/');
  String8 path = name.size ? str8_printf(arena, "%.*s%s%.*s", str8_varg(folder), ends ? "" : (separator == '\\' ? "\\" : "/"),
                                         str8_varg(name))
                           : folder;
  return str8_printf(arena, "%s could not be saved to %.*s: %.*s. Quit anyway?", what, str8_varg(path), str8_varg(reason));
}

QuitQuestion quit_question(Arena *arena, const QuitPending *pending, QuitItem item) {
  QuitQuestion q = {};
  q.title = str8_lit("Quit Velto");
  switch (item) {
    case QuitItem_ViewerEdits:
      q.instruction = str8_printf(arena, "Save the changes to %.*s?", str8_varg(pending->viewer_name));
      q.content = str8_printf(arena, "The file viewer holds edits that are not saved:\n%.*s\n\n"
                              "Don't save drops them; Cancel keeps Velto open.", str8_varg(pending->viewer_path));
      q.keep_label = str8_lit("&Save");
      q.drop_label = str8_lit("Do&n't save");
      break;
    case QuitItem_KeyBindings:
      q.instruction = str8_lit("Key bindings could not be saved");
      q.content = quit_unwritten_text(arena, "Key bindings", pending->keys_folder, pending->keys_problem);
      q.keep_label = str8_lit("&Retry");
      q.drop_label = str8_lit("&Quit anyway");
      break;
    case QuitItem_Layout:
      q.instruction = str8_lit("The layout could not be saved");
      q.content = quit_unwritten_text(arena, "The sessions, panes and tabs as they are now", pending->layout_folder,
                                      pending->layout_problem);
      q.keep_label = str8_lit("&Retry");
      q.drop_label = str8_lit("&Quit anyway");
      break;
    case QuitItem_Settings:
    // An unknown item gets the settings texts, so a question has its content and both labels in
    // every case.
    default:
      q.instruction = str8_lit("Settings could not be saved");
      q.content = quit_unwritten_text(arena, "Settings", pending->settings_folder, pending->settings_problem);
      q.keep_label = str8_lit("&Retry");
      q.drop_label = str8_lit("&Quit anyway");
      break;
  }
  return q;
}

// Both button labels stay empty: this goes to the tell hook, which returns no answer.
QuitQuestion quit_save_failed(Arena *arena, const QuitPending *pending, String8 reason) {
  QuitQuestion q = {};
  q.title = str8_lit("Quit Velto");
  q.instruction = str8_printf(arena, "Could not save %.*s", str8_varg(pending->viewer_name));
  q.content = str8_printf(arena, "%.*s\n%.*s\n\nVelto stays open; the edits are still in the viewer.",
                          str8_varg(pending->viewer_path), str8_varg(reason));
  return q;
}

b32 quit_run(QuitFlow *flow, const QuitHooks *hooks, Arena *arena) {
  // Set before the first hook runs, so a quit_request that arrives while a dialog is open returns
  // 0 and does not start a second attempt.
  flow->asking = 1;
  b32 quit = 0;
  for (;;) {
    QuitPending pending = {};
    // Gathered afresh in each round, since a save or the time spent in a dialog can change what is
    // lost. An item stops being asked about only when gather no longer reports it or its dropped
    // flag is set.
    hooks->gather(hooks->user, arena, &pending);
    u32 item = quit_first_lost(flow, &pending);
    if (item == QuitItem_Count) {
      quit = 1;
      break;
    }
    QuitQuestion question = quit_question(arena, &pending, (QuitItem)item);
    u32 answer = hooks->ask(hooks->user, &question);
    if (answer == QuitAnswer_Drop) {
      // With settings (2) and the layout (3) lost, dropping settings makes the next round find 3;
      // dropping that too gives QuitItem_Count, and the quit goes ahead.
      flow->dropped[item] = 1;
      continue;
    }
    if (answer != QuitAnswer_Keep) break;   // Cancel, or anything unknown: nothing is lost
    String8 reason = str8_empty();
    // A successful save does not end the loop: the next gather has to confirm that nothing else is
    // lost.
    if (hooks->save(hooks->user, (QuitItem)item, arena, &reason)) continue;
    // Key bindings, settings and the layout come round again with the new cause; the
    // viewer's failure is told and the window stays with the edits.
    if (item != QuitItem_ViewerEdits) continue;
    QuitQuestion notice = quit_save_failed(arena, &pending, reason);
    hooks->tell(hooks->user, &notice);
    break;
  }
  // Both outcomes clear the flow, so items dropped before a cancel are asked about again in the
  // next attempt.
  quit_end(flow);
  return quit;
}
