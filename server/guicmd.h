// The window command interpreter's parsing: which command a line names, split
// directions, the options of split and spawn, pane ids before text, and the
// escapes of send-keys. Portable; the commands themselves act on the window's
// state on the UI thread (velto_main/app_guicmd.cpp).
#pragma once
#include "qor_core/base/base_inc.h"
#include "server/cmdarg.h"

enum : u32 {
  GUICMD_REPLY_CAPACITY = 4096,
  GUICMD_LINE_MAX = 1023,
  GUICMD_FOLDER_CAPACITY = 260,          // 259 characters and a NUL
  GUICMD_TITLE_CAPACITY = 256,
  GUICMD_KEYS_MAX = 2046,
  GUICMD_QUESTION_SHOWN_MAX = 200,       // of a question's text in a refusal
};

// Command families in matching order.
enum GuiCmdWord : u32 {
  GuiCmd_Unknown,
  GuiCmd_Film,
  GuiCmd_Help,
  GuiCmd_Ping,
  GuiCmd_Restore,
  GuiCmd_Hide,
  GuiCmd_Quit,
  GuiCmd_Split,
  GuiCmd_Focus,
  GuiCmd_Close,
  GuiCmd_Zoom,
  GuiCmd_Pane,
  GuiCmd_SendKeys,
  GuiCmd_Workspace,
  GuiCmd_Remote,
  GuiCmd_Status,
  GuiCmd_Spawn,
};

enum GuiCmdDirection : u32 {
  GuiCmdDirection_SideBySide = 1,        // reported as "vertical"
  GuiCmdDirection_Stacked = 2,           // reported as "horizontal"
};

struct GuiCmdMatch {
  GuiCmdWord word;
  const char *matched;                   // the word as written in the table (e.g. "rename-pane")
  const char *args;                      // after the word and its blanks
  b32 takes_args;                        // 0: a word after it is refused
};

// Options taken out of a split or spawn line.
struct GuiCmdOptions {
  char folder[GUICMD_FOLDER_CAPACITY];
  char title[GUICMD_TITLE_CAPACITY];
  b32 has_folder, has_title;
  b32 close_on_exit;
};

// The options of split and spawn.
enum GuiCmdOption : u32 {
  GuiCmdOption_None,
  GuiCmdOption_Folder,                   // --dir, --cwd
  GuiCmdOption_Title,                    // --title, -t
  GuiCmdOption_CloseOnExit,              // --close-on-exit, --exit
};

// A split or spawn line as the window runs it.
struct GuiCmdPaneLine {
  GuiCmdOptions options;
  u32 direction;                         // split: GuiCmdDirection_*
  b32 silent;                            // spawn: --silent or -s as the first word
  String8 command;                       // the program's command line (empty: the shell)
};

// The command of a line. Every word but help and ping needs the end, a space
// or a tab after it, so "exiting" or "closeall" are unknown commands.
GuiCmdMatch guicmd_match(const char *line);
b32 guicmd_parse_direction(const char *word, u64 length, u32 *out_direction);
// The option one word of a split or spawn line names (without regard to case),
// with its value when the word is "--dir=x" or "--title=x".
GuiCmdOption guicmd_option_word(String8 word, String8 *out_value, b32 *out_has_value);
// The words of a split or spawn line (argv_split, the controller's quoting
// rule) without --dir/--cwd, --title/-t (each "--name value" or "--name=value",
// names without regard to case, the first one wins) and --close-on-exit/--exit,
// wherever they stand. An option that wants a value and ends the line is text,
// and so is a word that begins with a quote ("--dir" reaches the program).
ArgvWords guicmd_parse_split_options(Arena *arena, const char *text, GuiCmdOptions *out);
// The command line of the words left: one word is a command line as it stands
// (`spawn "cmd /k dir"`); several are written with argv_join, so a program
// that reads its arguments by the C runtime's rule gets each one whole.
String8 guicmd_command_line(Arena *arena, const ArgvWord *words, u64 count);
// split: an unquoted first word shorter than 64 characters that is a direction
// sets it (side by side otherwise); the other words are the command.
GuiCmdPaneLine guicmd_parse_split(Arena *arena, const char *args);
// spawn, tab, new-tab: a first word --silent or -s asks for a silent process.
GuiCmdPaneLine guicmd_parse_spawn(Arena *arena, const char *args);
// The reply refusing a line whose arguments are malformed, whatever the
// window's state: words after a command that takes none, a pane id that is
// not a whole number in range (close, pane close), a leading pane id out of
// range (send-keys, rename). Empty when the line may run.
String8 guicmd_refusal(Arena *arena, const char *line);
// The pane a close names: the focused one without an argument, else the
// argument read whole as a pane id. 0 and the cause when it is not one.
b32 guicmd_close_target(Arena *arena, const char *args, u32 focused_pane_id, u32 *out_pane_id, String8 *out_cause);
// A pane id as the window's commands read it.
extern const CmdArgNumber guicmd_pane_id_arg;
// A leading word of decimal digits followed by more text: its value (0 when
// it is out of range: no pane has it), and the text after it and its blanks.
// 0 when there is none.
b32 guicmd_leading_id(const char *args, u32 *out_id, const char **out_rest);
// The pane send-keys writes to and the text it sends: a leading id names the
// pane (which must then exist: keys never go to a pane the caller did not
// name); without one, the focused pane gets the whole text, a lone number too.
void guicmd_send_keys_target(const char *args, u32 focused_pane_id, u32 *out_pane_id, const char **out_text);
// The bytes of a send-keys text: \n and \r give CR, \t TAB, \e ESC, \0 NUL, \\ a
// backslash, \xHH a byte, any other character after a backslash itself. At most
// GUICMD_KEYS_MAX bytes. Returns the count. A bad escape (a backslash at the very
// end, \x without two hexadecimal digits) gives 0 and points `bad` (optional) at
// its backslash; otherwise `bad` is null.
u32 guicmd_decode_keys(const char *text, u8 *out, u32 capacity, const char **bad);
// The reply refusing the bad escape at `bad` (guicmd_decode_keys), naming it.
void guicmd_reply_bad_escape(char *reply, u32 capacity, const char *bad);
// Writes with the size limit; a long reply is cut.
void guicmd_reply(char *reply, u32 capacity, const char *fmt, ...);

//- While the window asks (guicmd_modal.cpp)

// The reply to ping: the window runs, with its process id and frame count.
void guicmd_pong(char *reply, u32 capacity, u32 pid, u64 frame);
// The reply to a line that arrives while the window waits for the user's
// answer to a question of its own (`question`, its main line): ping is answered
// as always; every other command needs the window's state and is refused at
// once with the reason and the question's first line, never left to time out.
void guicmd_modal_reply(const char *line, String8 question, u32 pid, u64 frame, char *reply, u32 capacity);
// The question's first line as a reply shows it: at most
// GUICMD_QUESTION_SHOWN_MAX bytes, cut between characters.
String8 guicmd_question_shown(String8 question);

//- A program looked for on a worker (guicmd_lookup.cpp)

// What becomes of a split or spawn whose program lookup may have ended.
enum GuiCmdLookupStep : u32 {
  GuiCmdLookupStep_Wait,                 // still looking, or promised and the question still open
  GuiCmdLookupStep_Open,                 // make it now and answer with what was made
  GuiCmdLookupStep_NotFound,             // answer with the program's absence
  GuiCmdLookupStep_Gone,                 // its workspace was closed meanwhile: answer so
  GuiCmdLookupStep_Promise,              // found while a question is open: answer that it opens once answered
  GuiCmdLookupStep_Drop,                 // its controller was told it was given up: nothing opens
};

struct GuiCmdLookupState {
  b32 done, found;
  b32 opens_pane;                        // split or tab; a silent process changes nothing of the window
  b32 workspace_there;                   // the workspace it was given in is still open
  b32 question_open;                     // the window waits in a question's loop, where it must not change
  b32 promised;                          // answered already that it opens once the question is answered
  b32 client_waiting;                    // its controller waits for the answer (uipipe_answer_claim)
};
GuiCmdLookupStep guicmd_lookup_step(const GuiCmdLookupState *state);
// The answer to a split or spawn whose program was found while a question is
// open: it opens once the question is answered, unless the window quits.
void guicmd_lookup_promise_reply(char *reply, u32 capacity, const char *what, String8 program, String8 question);
