// The controller face of velto.exe (`veltoctl`, or `velto ctl ...`): it picks
// the face of the process, turns its command line into one line for the
// running window's pipe or one framed request to the session daemon, and
// prints the answer, coloured when the console allows it. The text work here
// is portable; the console, the pipes and ctl_main live in ctl_main_win32.cpp.
#pragma once
#include "qor_core/base/base_inc.h"
#include "server/cmdarg.h"
#include <stdio.h>

// VELTO_VERSION_TEXT comes from the build (VELTO_VERSION in CMakeLists.txt).
#ifndef VELTO_VERSION_TEXT
#error "VELTO_VERSION_TEXT is defined by the build"
#endif

enum : u32 {
  CTL_LINE_MAX = 1023,                   // bytes of one window-pipe line
  CTL_WINDOW_REPLY_CAPACITY = 4096,
  CTL_DEFAULT_WIDTH = 80,
};

enum CtlFace : u32 {
  CtlFace_Window,
  CtlFace_Controller,
  CtlFace_Daemon,
};

// The escape strings used by role; every entry is "" with colour off. The
// marks before a reply's first word ("\u2713 OK") are set only with colour on:
// a console that took VT output and UTF-8; a file or a pipe gets the plain word.
struct CtlPalette {
  const char *reset, *bold, *dim, *title, *heading, *command, *argument, *description, *muted, *error, *success;
  const char *ok_mark, *err_mark, *pong_mark;
};

// Where a controller command line goes, decided before any pipe is opened.
enum CtlRoute : u32 {
  CtlRoute_Help,
  CtlRoute_Version,
  CtlRoute_Window,
  CtlRoute_Daemon,
  CtlRoute_Unknown,                      // a typo: refused with exit 2, no pipe tried
};

// Daemon terminal states as the list reply carries them.
enum : u32 {
  CTL_DAEMON_STATE_LIVE = 1,
  CTL_DAEMON_STATE_ENDED = 2,
  CTL_DAEMON_STATE_HIBERNATED = 3,
};

// One row of the help screen's tables.
struct CtlHelpRow {
  const char *command;
  const char *arguments;
  const char *description;
};

// One argument of a daemon command: a number in its range (an id is a number
// from 1), or a text that must not be empty. number.name names it either way.
enum CtlArgKind : u32 {
  CtlArg_Number,
  CtlArg_Text,
};
struct CtlArgSpec {
  CtlArgKind kind;
  CmdArgNumber number;
};

enum : u32 {
  CTL_DAEMON_ARGS_MAX = 3,
  CTL_DAEMON_COMMAND_COUNT = 5,
};

// One daemon command: its word, the request it sends, its arguments in order
// and its line of the help screen.
struct CtlDaemonCommand {
  const char *word;
  u16 request;
  u32 arg_count;
  CtlArgSpec args[CTL_DAEMON_ARGS_MAX];
  const char *description;
};

// A daemon command line read against the table.
struct CtlDaemonArgs {
  const CtlDaemonCommand *command;
  u64 numbers[CTL_DAEMON_ARGS_MAX];      // by argument position
  const char *texts[CTL_DAEMON_ARGS_MAX];
};

enum CtlDaemonParse : u32 {
  CtlDaemonParse_Ok,
  CtlDaemonParse_UnknownWord,            // not a word of the table (spawn has its own reading)
  CtlDaemonParse_BadArguments,           // the cause says which argument and why
};

// The daemon's control pipe as the controller uses it: write all bytes, read
// exactly `size` bytes. Either returns 0 on failure.
struct CtlDaemonPipe {
  void *user;
  b32 (*write)(void *user, const u8 *bytes, u64 size);
  b32 (*read)(void *user, u8 *bytes, u64 size);
};

// Where the controller's text goes: results to out, errors to err, each with
// the palette its own stream allows (a console may hold one while the other
// goes to a file).
struct CtlOutput {
  FILE *out;
  FILE *err;
  const CtlPalette *palette;             // for out
  const char *program;                   // the program path, as typed
  const CtlPalette *err_palette;         // for err
};

//- Faces (ctl_face.cpp)
// The part of `path` after its last '\' or '/' contains `word`, without regard to case.
b32 ctl_path_leaf_contains(String8 path, const char *word);
CtlFace ctl_face_pick(String8 exe_path, u64 argc, char **argv);
b32 ctl_is_window_word(const char *word);
b32 ctl_is_daemon_word(const char *word);
// argv[0] is the program; argv[1] the command word.
CtlRoute ctl_route(u64 argc, char **argv);

//- Text (ctl_text.cpp)
void ctl_palette_init(CtlPalette *palette, b32 on);
extern const CtlHelpRow ctl_window_rows[21];
// The help screen's width: the console's visible width (the buffer's when that
// is below 20, 80 when that is below 21; 80 without a console), replaced by a
// COLUMNS value of at least 21.
u32 ctl_console_width(b32 has_console, s32 visible_width, s32 buffer_width, String8 columns);
String8 ctl_format_rows(Arena *arena, const CtlHelpRow *rows, u32 count, u32 width, const CtlPalette *palette);
String8 ctl_format_help(Arena *arena, String8 program_path, u32 width, const CtlPalette *palette);
String8 ctl_format_reply(Arena *arena, String8 reply, const CtlPalette *palette);
// "live", "hibernated" or "ended"; "unknown" for any other state number.
const char *ctl_daemon_state_word(u32 state);
// The one line a word that is no command gets (to standard error).
String8 ctl_format_unknown_command(Arena *arena, const char *word, const CtlPalette *palette);

//- The window line (ctl_line.cpp)
// `folder` made absolute against `cwd` when it is relative (not rooted, no
// drive, no URL, no ~ or %VARIABLE% at its start); as it is otherwise.
String8 ctl_folder_absolute(Arena *arena, String8 folder, String8 cwd);
// The window-pipe line of argv[1..]: each argument written with
// argv_quote_append and joined by spaces. For split/spawn/tab/new-tab a
// --dir/--cwd value is made absolute against `cwd`, and " --cwd <cwd>" ends a
// line without one. Empty when the line would be longer than CTL_LINE_MAX bytes.
String8 ctl_window_line(Arena *arena, u64 argc, char **argv, String8 cwd);

//- The daemon's commands (ctl_daemon_table.cpp)
extern const CtlDaemonCommand ctl_daemon_commands[CTL_DAEMON_COMMAND_COUNT];
const CtlDaemonCommand *ctl_daemon_command_find(const char *word);
// "<id> <cols> <rows>": the arguments by name, as the help screen shows them.
String8 ctl_daemon_usage(Arena *arena, const CtlDaemonCommand *command);
// argv[1] is the word. Every number is read whole and in its range; a missing,
// empty or extra argument is refused. On BadArguments *out_cause names it.
CtlDaemonParse ctl_daemon_parse(Arena *arena, u64 argc, char **argv, CtlDaemonArgs *out, String8 *out_cause);

//- The daemon (ctl_daemon.cpp)
// Sends one request (request id 1) and reads its reply. An error reply prints
// "daemon error: ..." to err. Fails on any reply that is not this request's.
b32 ctl_daemon_request(CtlDaemonPipe *pipe, Arena *arena, u16 kind, String8 body, String8 *out_reply, FILE *err);
// The refusal of a daemon command line whose word or arguments are wrong,
// printed to err before any pipe is opened: the exit code (2), or 0 when the
// line is good. A bad argument is named with the command's usage.
int ctl_daemon_refusal(Arena *arena, u64 argc, char **argv, CtlOutput *output);
// Runs one daemon command (argv[1] is its word) over a connected pipe; returns
// the exit code (0, 1, or 2 for an unrecognised command or a bad argument).
int ctl_daemon_command(CtlDaemonPipe *pipe, Arena *arena, u64 argc, char **argv, CtlOutput *output);
// A daemon spawn's words after "spawn" (or "spawn --daemon"): the command line
// of the program and its arguments (argv_quote_append), and the folder of
// --dir/--cwd as the window reads it (anywhere, "--dir x" or "--dir=x", names
// without regard to case, the first one wins), made absolute against `cwd`.
// 0 when there is no program or the line is too long.
b32 ctl_daemon_spawn_parse(Arena *arena, u64 argc, char **argv, String8 cwd, String8 *out_command, String8 *out_folder);
