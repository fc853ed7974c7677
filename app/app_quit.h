// Whether a quit may end the program now, and what to ask first. A quit would
// lose what is not on disk yet: edits held by the file viewer, key bindings or
// settings whose last save failed, and the layout (sessions, panels and tabs)
// when sessions.bin could not be written even by the quit's own save. Each such item gets one question (keep it,
// drop it, or cancel the quit) before the window goes; a cancel keeps the
// window. Portable and tested natively; the window's dialog and the saves
// themselves are in velto_main/app_quit.cpp.
#pragma once
#include "qor_core/base/base_inc.h"

// What a quit asks about, in the order it asks.
enum QuitItem : u32 {
  QuitItem_ViewerEdits = 0,   // the viewer's text differs from its file
  QuitItem_KeyBindings = 1,   // keybindings.json could not be written
  QuitItem_Settings = 2,      // config.json or config.bin could not be written
  QuitItem_Layout = 3,        // sessions.bin could not be written: the layout on disk is older
  QuitItem_Count,
};

// Where a quit came from (logged; the last pane's quit keeps its pane on a cancel).
enum QuitSource : u32 {
  QuitSource_None = 0,
  QuitSource_WindowClose,     // the close button or Alt+F4 with run-in-background off
  QuitSource_Command,         // Ctrl+Shift+Q, the palette, Settings' "Quit Velto"
  QuitSource_Tray,            // "Quit" in the tray menu
  QuitSource_LastPane,        // the last pane of the last session ended
  QuitSource_Pipe,            // the window pipe's quit / exit
  QuitSource_EndSession,      // Windows is ending the user's session
  QuitSource_SystemQuit,      // WM_QUIT
  QuitSource_Count,
};
const char *quit_source_name(u32 source);

// What a quit now would lose: a filled item is lost unless it is answered.
struct QuitPending {
  b32 lost[QuitItem_Count];
  String8 viewer_name;        // the viewer's file: its name and full path
  String8 viewer_path;
  String8 keys_folder;        // where keybindings.json goes, and why it could not
  String8 keys_problem;       // ("keybindings.json: access denied")
  String8 settings_folder;
  String8 settings_problem;   // ("config.json: the disk is full")
  String8 layout_folder;      // the data folder, and why sessions.bin could not be written there
  String8 layout_problem;     // ("sessions.bin: its temporary file could not be written")
};

// One quit attempt, from its request to its end.
struct QuitFlow {
  u32 source;                 // QuitSource; None while no quit is under way
  b32 asking;                 // a question is open: further requests join this attempt
  b32 dropped[QuitItem_Count];  // the user chose to quit without it
};

// Starts an attempt; 0 when one is under way already (the request joins it and
// never ends the program by itself: the open question still decides).
b32 quit_request(QuitFlow *flow, u32 source);
// Clears the attempt (it quit, or it was cancelled).
void quit_end(QuitFlow *flow);

enum QuitAnswer : u32 {
  QuitAnswer_Cancel = 0,      // Cancel, Esc, the dialog closed, or no dialog at all
  QuitAnswer_Keep = 1,        // Save (viewer) or Retry (key bindings, settings, layout)
  QuitAnswer_Drop = 2,        // Don't save, or Quit anyway
};

// The texts of a question: window title, main instruction, content and the
// labels of the keep and drop buttons ("&" before a button's access key; Cancel
// is the dialog's own).
struct QuitQuestion {
  String8 title;
  String8 instruction;
  String8 content;
  String8 keep_label;
  String8 drop_label;
};
QuitQuestion quit_question(Arena *arena, const QuitPending *pending, QuitItem item);
// The notice of a viewer save that failed at quit (`reason` is the viewer's message).
QuitQuestion quit_save_failed(Arena *arena, const QuitPending *pending, String8 reason);

// The window's side of an attempt.
struct QuitHooks {
  void *user;
  // What a quit now would lose (strings on `arena`, which lives for the attempt).
  void (*gather)(void *user, Arena *arena, QuitPending *out);
  // Shows the question and waits for its answer (QuitAnswer).
  u32 (*ask)(void *user, const QuitQuestion *question);
  // Saves the item; 0 when it could not, with the reason on `arena` (viewer edits).
  b32 (*save)(void *user, QuitItem item, Arena *arena, String8 *reason);
  // Tells a failure; the window stays.
  void (*tell)(void *user, const QuitQuestion *notice);
};

// Runs the attempt to its end: every lost item is asked about in turn (Keep
// saves it, Drop quits without it, Cancel ends the attempt). A viewer save that
// fails is told and the window stays; key bindings, settings or a layout that
// still cannot be written are asked about again with the new cause. 1 when the
// program may end now. `flow->asking` holds while the hooks run.
b32 quit_run(QuitFlow *flow, const QuitHooks *hooks, Arena *arena);
