// The controller's portable work: which face a start runs, the window line and
// its quoting, the help screen's layout by width, reply colouring, and the
// daemon client's refusal of replies that are not its request's.
#include <gtest/gtest.h>
#include "server/ctl.h"
#include "server/guicmd.h"
#include "server/veltod_frame.h"
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <vector>

// Builds the copy from pointer and size, so the source needs no closing NUL and the result
// outlives the arena it came from.
static std::string str(String8 s) { return std::string((const char *)s.str, s.size); }

// Ties an arena to a scope: strings formatted into it stay valid until the closing brace, also
// when a failed ASSERT returns early.
struct CtlScratch {
  Arena *arena = arena_alloc();
  ~CtlScratch() { arena_destroy(arena); }
};

// Two inputs decide the face. The file name of the executable is compared without regard to case
// and with or without ".exe", so "VeltoCtl.EXE" is the controller whatever follows it. Under the
// plain name velto the first argument decides, and there case counts: "split" would be a command,
// "Split" opens a window.
TEST(CtlFace, ChosenByExeNameOrFirstWord) {
  struct Case {
    const char *exe;
    std::vector<const char *> args;
    CtlFace want;
  } cases[] = {
      {"C:\\bin\\velto.exe", {}, CtlFace_Window},
      {"C:\\bin\\VeltoCtl.EXE", {}, CtlFace_Controller},
      {"/opt/velto/veltoctl", {"anything"}, CtlFace_Controller},
      {"C:\\bin\\veltod.exe", {}, CtlFace_Daemon},
      {"C:\\veltoctl\\velto.exe", {}, CtlFace_Window},   // only the file name counts
      {"velto.exe", {"daemon"}, CtlFace_Daemon},
      {"velto.exe", {"-s"}, CtlFace_Daemon},
      {"velto.exe", {"ctl", "split"}, CtlFace_Controller},
      {"velto.exe", {"/?"}, CtlFace_Controller},
      {"velto.exe", {"close-pane"}, CtlFace_Controller},
      {"velto.exe", {"snapshot", "1", "f"}, CtlFace_Controller},
      {"velto.exe", {"Split"}, CtlFace_Window},           // exact words only
      {"velto.exe", {"--new-window"}, CtlFace_Window},
      {"velto.exe", {"spawnx"}, CtlFace_Window},
  };
  for (const Case &c : cases) {
    // argv[0] is the same "velto" in each row, so a row that expects the daemon or controller by
    // name can get it only from the separate exe path.
    std::vector<char *> argv = {(char *)"velto"};
    for (const char *a : c.args) argv.push_back((char *)a);
    EXPECT_EQ(c.want, ctl_face_pick(str8_cstring(c.exe), argv.size(), argv.data())) << c.exe << " " << c.args.size();
  }
}

// A typo is refused before any pipe is tried; spawn --daemon skips the window.
TEST(CtlRoute, ByTheFirstWord) {
  // Words are matched whole and by case, so "Ping", "pingx" and an empty word are unknown, while
  // having no word at all asks for help. "spawn" is the word that needs a second look: it goes to
  // the window unless --daemon follows.
  struct Case {
    std::vector<const char *> args;
    CtlRoute want;
  } cases[] = {
      {{}, CtlRoute_Help},
      {{"/?"}, CtlRoute_Help},
      {{"-v"}, CtlRoute_Version},
      {{"ping"}, CtlRoute_Window},
      {{"spawn", "vim"}, CtlRoute_Window},
      {{"spawn", "--daemon", "vim"}, CtlRoute_Daemon},
      {{"input", "3"}, CtlRoute_Daemon},            // a wrong count is the daemon command's own error
      {{"bogus"}, CtlRoute_Unknown},
      {{"Ping"}, CtlRoute_Unknown},
      {{"pingx"}, CtlRoute_Unknown},
      {{""}, CtlRoute_Unknown},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv = {(char *)"veltoctl"};
    for (const char *a : c.args) argv.push_back((char *)a);
    EXPECT_EQ(c.want, ctl_route(argv.size(), argv.data())) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  CtlScratch s;
  // With the palette initialised to 0 the message carries no escape sequences, so it can be
  // compared as plain text.
  CtlPalette off;
  ctl_palette_init(&off, 0);
  EXPECT_EQ(str(ctl_format_unknown_command(s.arena, "bogus", &off)), "error: unknown command 'bogus' (try: veltoctl help)\n");
}

TEST(CtlLine, QuotingAndTheAutomaticFolder) {
  struct Case {
    const char *name;
    std::vector<const char *> args;
    const char *cwd;
    const char *want;
  } cases[] = {
      {"split gets --cwd", {"split", "right", "vim"}, "C:\\src", "split right vim --cwd C:\\src"},
      {"a folder with a space is quoted", {"tab"}, "C:\\my src", "tab --cwd \"C:\\my src\""},
      {"--dir suppresses --cwd", {"split", "--dir", "C:\\x"}, "C:\\src", "split --dir C:\\x"},
      {"--cwd= suppresses --cwd", {"spawn", "--cwd=D:\\"}, "C:\\src", "spawn --cwd=D:\\"},
      {"-d suppresses --cwd", {"new-tab", "-d", "x"}, "C:\\src", "new-tab -d x"},
      {"other words get no folder", {"focus", "left"}, "C:\\src", "focus left"},
      {"an argument with a space", {"send-keys", "echo hi"}, "", "send-keys \"echo hi\""},
      {"an empty argument", {"pane", "rename", ""}, "", "pane rename \"\""},
      {"a quote inside", {"send-keys", "say \"x\""}, "", "send-keys \"say \\\"x\\\"\""},
      {"a closing backslash is doubled", {"split", "--dir", "C:\\a b\\"}, "", "split --dir \"C:\\a b\\\\\""},
      {"backslashes before a quote", {"send-keys", "a\\\"b"}, "", "send-keys \"a\\\\\\\"b\""},
      {"a relative --dir is the controller's folder", {"spawn", "vim", "--dir", "proj1"}, "C:\\src", "spawn vim --dir C:\\src\\proj1"},
      {"and --dir=", {"split", "--DIR=..\\up"}, "C:\\", "split --DIR=C:\\..\\up"},
      {"an absolute --dir stays", {"tab", "--cwd", "D:\\w", "x"}, "C:\\src", "tab --cwd D:\\w x"},
      {"a rooted or URL folder stays", {"tab", "--dir", "file:///C:/w"}, "C:\\src", "tab --dir file:///C:/w"},
      {"--dir with no value is no folder", {"spawn", "ls", "--dir"}, "C:\\src", "spawn ls \"--dir\" --cwd C:\\src"},
      {"a title's value is not a folder", {"spawn", "--title", "--dir", "x"}, "C:\\s", "spawn --title --dir x --cwd C:\\s"},
      {"backslashes elsewhere stay", {"send-keys", "\\\\srv\\x y"}, "", "send-keys \"\\\\srv\\x y\""},
      {"a tab is quoted", {"send-keys", "a\tb"}, "", "send-keys \"a\tb\""},
  };
  for (const Case &c : cases) {
    CtlScratch s;
    std::vector<char *> argv = {(char *)"velto"};
    for (const char *a : c.args) argv.push_back((char *)a);
    // The program name in argv[0] does not appear in the line; the wanted text starts at the
    // command word.
    EXPECT_EQ(str(ctl_window_line(s.arena, argv.size(), argv.data(), str8_cstring(c.cwd))), c.want) << c.name;
  }
}

// What the controller writes, the window reads back: each argument reaches
// the program whole and the options are found wherever they stand.
TEST(CtlLine, ArgumentsRoundTripThroughTheWindowsParser) {
  struct Case {
    std::vector<const char *> args;   // after the command word
    std::vector<const char *> program;
    // What the options must yield after parsing. Rows without a folder option expect C:\cwd, the
    // folder handed to ctl_window_line, and rows without a title expect an empty string.
    const char *folder, *title;
    b32 close;
  } cases[] = {
      {{"cmd.exe", "/k", "echo", "a\"b", "--dir", "C:\\missing"}, {"cmd.exe", "/k", "echo", "a\"b"}, "C:\\missing", "", 0},
      {{"prog", "C:\\a b\\", "--title", "t t", "x\\"}, {"prog", "C:\\a b\\", "x\\"}, "C:\\cwd", "t t", 0},
      {{"prog", "", "\"", "\\\"", "'q'", "--close-on-exit"}, {"prog", "", "\"", "\\\"", "'q'"}, "C:\\cwd", "", 1},
      {{"--dir=rel dir", "prog", "a\tb", "it's"}, {"prog", "a\tb", "it's"}, "C:\\cwd\\rel dir", "", 0},
      {{"prog", "\"--dir x\"", "-t", "T"}, {"prog", "\"--dir x\""}, "C:\\cwd", "T", 0},
      {{"prog", "--dir"}, {"prog", "--dir"}, "C:\\cwd", "", 0},
      {{"prog", "--title=a b", "--cwd=C:\\x y\\"}, {"prog"}, "C:\\x y\\", "a b", 0},
  };
  for (const Case &c : cases) {
    CtlScratch s;
    std::vector<char *> argv = {(char *)"veltoctl", (char *)"spawn"};
    for (const char *a : c.args) argv.push_back((char *)a);
    // First half of the trip: the arguments are quoted into one line, with C:\cwd added when no
    // folder is named.
    String8 line = ctl_window_line(s.arena, argv.size(), argv.data(), str8_lit("C:\\cwd"));
    SCOPED_TRACE(str(line));
    std::string text = str(line);
    // Second half: the match splits off the command word, the spawn parser takes the options out
    // of the rest, and argv_split breaks the remaining command into words. An argument that merely
    // looks like an option, such as "--dir x" with its own quote marks, has to come out as a
    // program word.
    GuiCmdMatch m = guicmd_match(text.c_str());
    ASSERT_EQ(m.word, GuiCmd_Spawn);
    GuiCmdPaneLine parsed = guicmd_parse_spawn(s.arena, m.args);
    EXPECT_STREQ(parsed.options.folder, c.folder);
    EXPECT_STREQ(parsed.options.title, c.title);
    EXPECT_EQ(parsed.options.close_on_exit, c.close);
    ArgvWords words = argv_split(s.arena, parsed.command);
    // Compared as whole vectors, so a lost empty argument or one split in two shows up as well as
    // a changed character.
    std::vector<std::string> got, want(c.program.begin(), c.program.end());
    for (u64 i = 0; i < words.count; i += 1) got.push_back(str(words.words[i].text));
    EXPECT_EQ(got, want);
  }
}

TEST(CtlLine, LongerThan1023BytesIsRefusedNotCut) {
  CtlScratch s;
  // The 10 stands for "send-keys" (9 bytes) and the space after it. 1013 letters then give a line
  // of exactly 1023 bytes, and 1014 letters go one over. Plain letters need no quotes, which would
  // add to the length.
  std::string fits(1023 - 10, 'a'), over(1024 - 10, 'a');
  char *ok[] = {(char *)"velto", (char *)"send-keys", (char *)fits.c_str()};
  char *bad[] = {(char *)"velto", (char *)"send-keys", (char *)over.c_str()};
  EXPECT_EQ(ctl_window_line(s.arena, 3, ok, str8_empty()).size, 1023u);
  // An empty result is the sign of refusal, so a caller has to test the size before sending the
  // line.
  EXPECT_EQ(ctl_window_line(s.arena, 3, bad, str8_empty()).size, 0u);
}

TEST(CtlHelp, ConsoleWidth) {
  // The sources are tried in order: the columns text, the visible width, the buffer width, then
  // 80. One that is too small or malformed is passed over: "20" and "9x" both fall through to the
  // visible 120, a visible 10 falls through to a buffer of 100, and 10 with 20 ends at 80. A
  // usable columns text counts even without a console, as "85" shows.
  struct Case {
    b32 console;
    s32 visible, buffer;
    const char *columns;
    u32 want;
  } cases[] = {
      {0, 0, 0, "", 80},     {1, 120, 300, "", 120}, {1, 10, 100, "", 100}, {1, 10, 20, "", 80},
      {1, 120, 300, "84", 84}, {0, 0, 0, "85", 85}, {1, 120, 0, "20", 120}, {1, 120, 0, "9x", 120},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.want, ctl_console_width(c.console, c.visible, c.buffer, str8_cstring(c.columns))) << c.columns << c.visible;
  }
}

// Splits at newlines without keeping them. The <= in the loop lets it run once more when the text
// ends in a newline, so "a\n" gives "a" and an empty string, and an empty text gives one empty
// line. Callers that count lines must allow for that last entry.
static std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(CtlHelp, RowsByWidth) {
  CtlScratch s;
  CtlPalette plain;
  ctl_palette_init(&plain, 0);
  // 84 columns: every description on its own line, indented by 4, wrapped at 83.
  std::string narrow = str(ctl_format_rows(s.arena, ctl_window_rows, 21, 84, &plain));
  std::vector<std::string> n = lines_of(narrow);
  EXPECT_EQ(n[0], "  split [direction] [cmd] [--dir <dir>]");
  EXPECT_EQ(n[1], "    Split focused pane (right/down/left/up, -h/-v)");
  EXPECT_EQ(n[6], "  zoom");
  for (const std::string &line : n) EXPECT_LE(line.size(), 83u) << line;
  // 120 columns: descriptions start in column 40 on the row's own line.
  std::string wide = str(ctl_format_rows(s.arena, ctl_window_rows, 21, 120, &plain));
  std::vector<std::string> w = lines_of(wide);
  // Stops the test before w[3] and w[9] are indexed if the rows did not yield at least one line
  // apiece.
  ASSERT_GE(w.size(), 21u);
  // The longest kind of fit: the heading is 39 characters, so a single space brings the
  // description to column 40.
  EXPECT_EQ(w[0], "  split [direction] [cmd] [--dir <dir>] Split focused pane (right/down/left/up, -h/-v)");
  // Two spaces of indent and "zoom" make 6 characters, and 34 more reach column 40.
  EXPECT_EQ(w[3], std::string("  zoom") + std::string(34, ' ') + "Toggle fullscreen zoom on focused pane");
  EXPECT_EQ(w[9].find("Switch workspace"), 40u);
  // 85 columns: still column 40, long descriptions wrap under it.
  std::string at85 = str(ctl_format_rows(s.arena, ctl_window_rows, 21, 85, &plain));
  std::vector<std::string> m = lines_of(at85);
  std::string select_row;
  // The row is searched for by its text because wrapped descriptions above it shift the line
  // numbers at this width.
  for (const std::string &line : m) {
    if (line.find("workspace select") != std::string::npos) select_row = line;
  }
  EXPECT_EQ(select_row, "  workspace select / switch <idx|name>  Switch workspace by index or name");
  for (const std::string &line : m) {
    EXPECT_LE(line.size(), 84u) << line;
    // A heading starts at column 2, so a long line whose first character stands at 3 or later is
    // the wrapped rest of a description. It has to line up under column 40, not fall back to the
    // indent of 4 used by the narrow layout.
    if (line.size() > 40 && line.find_first_not_of(" ") >= 3) {
      EXPECT_EQ(line.find_first_not_of(" "), 40u) << line;
    }
  }
  // 30 columns or less wraps at 30.
  std::string tiny = str(ctl_format_rows(s.arena, ctl_window_rows, 1, 25, &plain));
  // A width of 25 is raised to 30. The second description line is 24 characters, and adding "
  // -h/-v)" would make 31, so the last piece moves down. The heading is 39 characters and is left
  // whole: wrapping applies to descriptions.
  EXPECT_EQ(tiny, "  split [direction] [cmd] [--dir <dir>]\n    Split focused pane\n    (right/down/left/up,\n    -h/-v)\n");
}

TEST(CtlHelp, RowReachingColumn40MovesItsDescription) {
  CtlScratch s;
  CtlPalette plain;
  ctl_palette_init(&plain, 0);
  // Two spaces, 18 letters, a space and 18 digits make 39 characters, which leaves room for one
  // space before column 40. With 20 digits the heading is 41 long and has run past the column, so
  // its description goes to the next line, still at column 40.
  CtlHelpRow rows[] = {{"abcdefghijklmnopqr", "012345678901234567", "fits before"},
                       {"abcdefghijklmnopqr", "01234567890123456789", "goes below"}};
  std::vector<std::string> l = lines_of(str(ctl_format_rows(s.arena, rows, 2, 100, &plain)));
  EXPECT_EQ(l[0], "  abcdefghijklmnopqr 012345678901234567 fits before");
  EXPECT_EQ(l[1], "  abcdefghijklmnopqr 01234567890123456789");
  EXPECT_EQ(l[2], std::string(40, ' ') + "goes below");
}

TEST(CtlHelp, ScreenNamesTheProgramAndBothTables) {
  CtlScratch s;
  CtlPalette plain;
  ctl_palette_init(&plain, 0);
  std::string help = str(ctl_format_help(s.arena, str8_lit("C:\\tools\\veltoctl.exe"), 120, &plain));
  // rfind with position 0 can match only at the very start, which makes this a "begins with" test.
  // The usage line shows the file name from the path, without its folder.
  EXPECT_EQ(help.rfind("\n  Velto Unified Controller (CLI & IPC v0.5.0-alpha)\n\nUSAGE:\n  veltoctl.exe <command> [arguments...]\n\n", 0), 0u);
  EXPECT_NE(help.find("WINDOW & PLEX COMMANDS (interactive Velto UI):\n  split"), std::string::npos);
  EXPECT_NE(help.find("\nDAEMON HEADLESS COMMANDS (veltod background server):\n  list"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 2), "\n\n");
  // A path that ends in a separator has no file name to show, and the usage line then falls back
  // to "velto".
  std::string bare = str(ctl_format_help(s.arena, str8_lit("C:\\tools\\"), 120, &plain));
  EXPECT_NE(bare.find("  velto <command>"), std::string::npos);
}

// The leading word must be whole to be coloured: "OK" is, "OKAY" is not, and likewise "ERR" and
// "ERRATA". Lists are coloured line by line, the heading in cyan if it ends with a colon and the
// entry marked * in green. The "Velto GUI" reply is wrapped as one piece, which is why its reset
// code comes after the newline.
TEST(CtlReply, Colouring) {
  CtlPalette on, off;
  ctl_palette_init(&on, 1);
  ctl_palette_init(&off, 0);
  struct Case {
    const char *reply, *want;
  } cases[] = {
      {"OK split created pane_id=2\n", "\x1b[1;32m\xE2\x9C\x93 OK\x1b[0m split created pane_id=2\n"},
      {"OK\n", "\x1b[1;32m\xE2\x9C\x93 OK\x1b[0m\n"},
      {"OKAY\n", "OKAY\n"},
      {"ERR pane id 9 not found\n", "\x1b[1;31m\xE2\x9C\x97 ERR\x1b[0m pane id 9 not found\n"},
      {"ERRATA\n", "ERRATA\n"},
      {"PONG Velto v2 GUI ready (pid=1, frame=2)\n", "\x1b[1;32m\xE2\x97\x8F PONG\x1b[0m Velto v2 GUI ready (pid=1, frame=2)\n"},
      {"Velto GUI (pid=1)\n", "\x1b[1;36mVelto GUI (pid=1)\n\x1b[0m"},
      {"Workspaces (2 total):\n  [0] * id=1\n  [1]   id=2\n",
       "\x1b[1;36mWorkspaces (2 total):\x1b[0m\n\x1b[1;32m  [0] * id=1\x1b[0m\n\x1b[37m  [1]   id=2\x1b[0m\n"},
      {"Remote servers (0 registered):\n", "\x1b[1;36mRemote servers (0 registered):\x1b[0m\n"},
      {"Panes in active workspace (1 total)\n", "Panes in active workspace (1 total)\n"},
  };
  for (const Case &c : cases) {
    CtlScratch s;
    EXPECT_EQ(str(ctl_format_reply(s.arena, str8_cstring(c.reply), &on)), c.want) << c.reply;
    // With colours off the reply must come back byte for byte, with no check mark or dot added, so
    // scripts see the plain text.
    EXPECT_EQ(str(ctl_format_reply(s.arena, str8_cstring(c.reply), &off)), c.reply) << c.reply;
  }
}

//- The daemon client against a scripted pipe

struct FakeDaemon {
  // What the client sent, in order. Tests decode the request from here once the command has
  // returned.
  std::vector<u8> written;
  std::vector<u8> replies;
  // Read position in replies. It moves on only after a full read, so it never passes the end and
  // the subtraction in read cannot wrap.
  size_t at = 0;
  // Wires the client's callbacks to this object. The lambdas capture nothing, so they convert to
  // plain function pointers and find their state through user. The pipe therefore holds a raw
  // pointer, and the FakeDaemon must stay in place for as long as the pipe is used.
  CtlDaemonPipe pipe() {
    CtlDaemonPipe p;
    p.user = this;
    p.write = [](void *u, const u8 *b, u64 n) -> b32 {
      FakeDaemon *d = (FakeDaemon *)u;
      d->written.insert(d->written.end(), b, b + n);
      return 1;
    };
    p.read = [](void *u, u8 *b, u64 n) -> b32 {
      FakeDaemon *d = (FakeDaemon *)u;
      // Asking for more than is left fails and consumes nothing, the way a daemon that went away
      // mid-reply looks to the client. An empty script thus fails on the first read.
      if (n > d->replies.size() - d->at) return 0;
      memcpy(b, d->replies.data() + d->at, n);
      d->at += n;
      return 1;
    };
    return p;
  }
  // Queues one frame, header first. length_delta makes the header disagree with the body: 28 bytes
  // sent with a delta of 1 are announced as 29. The sum is made in signed 64 bits so that a
  // negative delta works too.
  void reply(u16 kind, u64 id, const std::vector<u8> &body, s64 length_delta = 0) {
    u8 h[VELTOD_HEADER_SIZE];
    veltod_header_encode(h, kind, (u32)((s64)body.size() + length_delta), id);
    replies.insert(replies.end(), h, h + sizeof(h));
    replies.insert(replies.end(), body.begin(), body.end());
  }
};

// Collects what a command prints, using two temporary files in place of standard output and error.
// Call close() once, after the command and before reading out_text or err_text, which are null
// until then. output points at this object's own palette, so a copy of the object would refer back
// to the original.
struct Captured {
  char *out_text = 0, *err_text = 0;
  size_t out_size = 0, err_size = 0;
  FILE *out = tmpfile();
  FILE *err = tmpfile();
  CtlPalette palette;
  CtlOutput output;
  Captured() {
    ctl_palette_init(&palette, 0);
    output = CtlOutput{out, err, &palette, "veltoctl", &palette};
  }
  // Reads back a finished stream and closes it, so it works once per file. After the flush the
  // write position equals the number of bytes written. The extra zeroed byte lets the text be
  // printed as a C string, while size gives the exact length for comparisons. The caller frees the
  // buffer.
  static char *take(FILE *f, size_t *size) {
    fflush(f);
    long n = ftell(f);
    char *text = (char *)calloc((size_t)n + 1, 1);
    rewind(f);
    *size = fread(text, 1, (size_t)n, f);
    fclose(f);
    return text;
  }
  void close() {
    out_text = take(out, &out_size);
    err_text = take(err, &err_size);
  }
  // The pointers start at null, and free accepts null, so a test that returns before close() is
  // fine here.
  ~Captured() {
    free(out_text);
    free(err_text);
  }
};

// Writes the low width bytes of v, lowest first: le(80, 4) gives 50 00 00 00 in hex. The shift
// limits width to 8.
static std::vector<u8> le(u64 v, u32 width) {
  std::vector<u8> out;
  for (u32 i = 0; i < width; i += 1) out.push_back((u8)(v >> (8 * i)));
  return out;
}
// Joins byte runs in order with no padding, so a message body reads as the list of its fields.
static std::vector<u8> cat(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CtlDaemon, HostileRepliesFailWithoutWritingAFile) {
  std::string path = testing::TempDir() + "ctl_snapshot_out.bin";
  // A snapshot body is three 8-byte fields and then the data. The first matches the 5 on the
  // command line and the third is the data length, 4 for "snap". The other body claims 5 with the
  // same four bytes, so trusting the field would read one byte past the reply.
  std::vector<u8> good = cat({le(5, 8), le(9, 8), le(4, 8), {'s', 'n', 'a', 'p'}});
  std::vector<u8> one_too_large = cat({le(5, 8), le(9, 8), le(5, 8), {'s', 'n', 'a', 'p'}});
  struct Case {
    const char *name;
    u16 kind;
    u64 id;
    std::vector<u8> body;
    s64 length_delta;       // header length field minus the bytes sent
    int want_code;
    const char *want_err;   // substring
    bool file_written;
  } cases[] = {
      {"good snapshot", 0x8006, 1, good, 0, 0, "", true},
      {"wrong request id", 0x8006, 2, good, 0, 1, "error: daemon request failed", false},
      {"wrong kind", 0x8002, 1, good, 0, 1, "error: daemon request failed", false},
      {"snapshot length field one too large", 0x8006, 1, one_too_large, 0, 1, "error: daemon request failed", false},
      {"body shorter than its header says", 0x8006, 1, good, 1, 1, "error: daemon request failed", false},
      {"error reply", 0xFFFF, 1, {'u', 'n', 'k', 'n', 'o', 'w', 'n', ' ', 't', 'e', 'r', 'm', 'i', 'n', 'a', 'l'}, 0, 1,
       "daemon error: unknown terminal\n", false},
      {"no reply at all", 0, 0, {}, 0, 1, "error: daemon request failed", false},
  };
  for (const Case &c : cases) {
    // Clears the file left by the row before; otherwise the first, good row would make the later
    // ones seem to have written.
    remove(path.c_str());
    FakeDaemon d;
    // Kind 0 marks the row without a reply: nothing is queued and the client's first read fails.
    if (c.kind) d.reply(c.kind, c.id, c.body, c.length_delta);
    CtlDaemonPipe pipe = d.pipe();
    Captured cap;
    CtlScratch s;
    char *argv[] = {(char *)"veltoctl", (char *)"snapshot", (char *)"5", (char *)path.c_str()};
    int code = ctl_daemon_command(&pipe, s.arena, 4, argv, &cap.output);
    cap.close();
    EXPECT_EQ(code, c.want_code) << c.name;
    EXPECT_NE(std::string(cap.err_text, cap.err_size).find(c.want_err), std::string::npos) << c.name << ": " << cap.err_text;
    FILE *f = fopen(path.c_str(), "rb");
    // Opening for reading creates nothing, so a non-null f means the command itself made the file.
    // A refused reply must leave not even an empty one.
    EXPECT_EQ(c.file_written, f != 0) << c.name;
    if (f) fclose(f);
    // The request itself: header with id 1 and kind 6, then the session id.
    ASSERT_EQ(d.written.size(), 28u) << c.name;
    // The size check above has to come first, because the decoder is told to expect 20 bytes. The
    // 28 are the 20-byte header and the 8-byte id.
    VeltodFrameHeader h;
    ASSERT_EQ(VeltodHeader_Ok, veltod_header_decode(d.written.data(), 20, &h));
    EXPECT_EQ(h.kind, VeltodMessageKind_Snapshot);
    // The request carries id 1, which is why the row answering with id 2 has to be refused
    // although its body is good.
    EXPECT_EQ(h.request_id, 1u);
  }
  remove(path.c_str());
}

TEST(CtlDaemon, CommandsByWordAndArgumentCount) {
  // A list is a 4-byte count followed by entries: id (8), pid, columns, rows and state (4 each),
  // sequence (8), name length (4) and the name. This one prints as [3] pid=77 80x24 state=1 seq=12
  // cmd.
  std::vector<u8> list_body = cat({le(1, 4), le(3, 8), le(77, 4), le(80, 4), le(24, 4), le(1, 4), le(12, 8), le(3, 4), {'c', 'm', 'd'}});
  // Drops two bytes, so the name claims 3 characters and has 1. The heading is already printed
  // when the client notices, so that row expects the heading on its own and exit code 1.
  std::vector<u8> list_cut(list_body.begin(), list_body.end() - 2);
  // Builds an entry in the same layout in which just the id, state and one-letter name vary. State
  // 9 has no name in the client and must print as unknown rather than fail the list.
  auto entry = [](u64 id, u32 state, u8 name) {
    return cat({le(id, 8), le(7, 4), le(80, 4), le(24, 4), le(state, 4), le(0, 8), le(1, 4), {name}});
  };
  std::vector<u8> list_states = cat({le(4, 4), entry(1, 1, 'a'), entry(2, 3, 'b'), entry(3, 2, 'c'), entry(4, 9, 'd')});
  struct Case {
    const char *name;
    std::vector<const char *> args;
    // An accepted reply has the request's kind plus 0x8000, so request 3 is answered by 0x8003.
    // 0xFFFF is an error reply whose body is the message text, and 0 queues nothing.
    u16 reply_kind;
    std::vector<u8> reply;
    int want_code;
    const char *want_out;
    u16 want_request_kind;   // 0: nothing sent
  } cases[] = {
      {"list", {"list"}, 0x8002, list_body, 0, "Daemon terminals (1 live):\n  [3] pid=77 80x24 state=1 (live) seq=12 cmd\n", 2},
      {"list of every state", {"list"}, 0x8002, list_states, 0,
       "Daemon terminals (4 live):\n  [1] pid=7 80x24 state=1 (live) seq=0 a\n  [2] pid=7 80x24 state=3 (hibernated) seq=0 b\n"
       "  [3] pid=7 80x24 state=2 (ended) seq=0 c\n  [4] pid=7 80x24 state=9 (unknown) seq=0 d\n", 2},
      {"empty list", {"list"}, 0x8002, le(0, 4), 0, "Daemon terminals (0 live):\n  (no active daemon terminal sessions)\n", 2},
      {"list entry past the reply", {"list"}, 0x8002, list_cut, 1, "Daemon terminals (1 live):\n", 2},
      {"spawn", {"spawn", "cmd.exe"}, 0x8003, cat({le(42, 8), le(9, 4)}), 0, "OK daemon spawned terminal_id=42\n", 3},
      {"spawn --daemon", {"spawn", "--daemon", "cmd.exe"}, 0x8003, cat({le(43, 8), le(9, 4)}), 0,
       "OK daemon spawned terminal_id=43\n", 3},
      {"spawn reply too short", {"spawn", "cmd.exe"}, 0x8003, le(42, 8), 1, "", 3},
      {"input", {"input", "3", "ls"}, 0x8004, {}, 0, "OK sent 2 bytes to daemon terminal 3\n", 4},
      {"resize", {"resize", "3", "100", "30"}, 0x8005, {}, 0, "OK resized daemon terminal 3 to 100x30\n", 5},
      {"terminate", {"terminate", "3"}, 0x8007, {}, 0, "OK terminated daemon terminal 3\n", 7},
      {"input refused", {"input", "3", "ls"}, 0xFFFF, {'n', 'o'}, 1, "", 4},
      {"unknown word", {"frobnicate"}, 0, {}, 2, "", 0},
  };
  for (const Case &c : cases) {
    FakeDaemon d;
    // Replies carry request id 1, the id the client puts on its request; another id would be
    // refused before the body is looked at.
    if (c.reply_kind) d.reply(c.reply_kind, 1, c.reply);
    CtlDaemonPipe pipe = d.pipe();
    Captured cap;
    CtlScratch s;
    std::vector<char *> argv = {(char *)"veltoctl"};
    for (const char *a : c.args) argv.push_back((char *)a);
    int code = ctl_daemon_command(&pipe, s.arena, argv.size(), argv.data(), &cap.output);
    cap.close();
    EXPECT_EQ(code, c.want_code) << c.name;
    EXPECT_EQ(std::string(cap.out_text, cap.out_size), c.want_out) << c.name;
    if (c.want_request_kind) {
      VeltodFrameHeader h;
      ASSERT_EQ(VeltodHeader_Ok, veltod_header_decode(d.written.data(), d.written.size(), &h)) << c.name;
      EXPECT_EQ(h.kind, c.want_request_kind) << c.name;
      // The header must announce exactly the bytes that follow its 20.
      EXPECT_EQ(h.body_length, d.written.size() - 20) << c.name;
    } else {
      // An unknown word ends with exit code 2 and must be caught before anything is written to the
      // pipe.
      EXPECT_TRUE(d.written.empty()) << c.name;
      EXPECT_NE(std::string(cap.err_text, cap.err_size).find("unrecognized command"), std::string::npos) << c.name;
    }
  }
}

// Every number is read whole and in its range, with the one reader the window's
// commands use too.
TEST(CmdArg, NumbersAreReadWholeAndInRange) {
  // Text is checked before size. A lone "-" or a leading "+" or space is not a number, while "-0"
  // is negative even where 0 is allowed, because the sign alone decides. Leading zeros are fine:
  // "007" is 7. Digits past 64 bits count as out of range and must not wrap: 18446744073709551616
  // would wrap to 0.
  struct Case {
    const char *text;
    // Both ends are included: 10 and 256 pass for a range of 10 to 256, 9 and 257 do not.
    u64 min, max;
    CmdArgStatus want;
    u64 value;
  } cases[] = {
      {"80", 10, 256, CmdArg_Ok, 80},
      {"10", 10, 256, CmdArg_Ok, 10},
      {"256", 10, 256, CmdArg_Ok, 256},
      {"007", 1, 9, CmdArg_Ok, 7},
      {"18446744073709551615", 1, ~0ull, CmdArg_Ok, ~0ull},
      {"", 1, 9, CmdArg_Missing, 0},
      {"abc", 10, 256, CmdArg_NotNumber, 0},
      {"80abc", 10, 256, CmdArg_NotNumber, 0},
      {"8 0", 10, 256, CmdArg_NotNumber, 0},
      {" 80", 10, 256, CmdArg_NotNumber, 0},
      {"+80", 10, 256, CmdArg_NotNumber, 0},
      {"8.5", 1, 9, CmdArg_NotNumber, 0},
      {"0x10", 1, 99, CmdArg_NotNumber, 0},
      {"-", 1, 9, CmdArg_NotNumber, 0},
      {"-5", 10, 256, CmdArg_Negative, 0},
      {"-0", 0, 9, CmdArg_Negative, 0},
      {"9", 10, 256, CmdArg_OutOfRange, 0},
      {"257", 10, 256, CmdArg_OutOfRange, 0},
      {"0", 1, ~0ull, CmdArg_OutOfRange, 0},
      {"18446744073709551616", 1, ~0ull, CmdArg_OutOfRange, 0},
      {"99999999999999999999999", 1, ~0ull, CmdArg_OutOfRange, 0},
  };
  for (const Case &c : cases) {
    // Starts at a value no row expects, which shows that a refused number also sets the result to
    // 0 and does not leave it untouched.
    u64 value = 12345;
    EXPECT_EQ(cmdarg_number_read(str8_cstring(c.text), c.min, c.max, &value), c.want) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
  }
  CtlScratch s;
  // The name and the limits are the parts of the message that vary. The range is named when the
  // number breaks it, but not when the text is no number at all.
  CmdArgNumber cols = {"cols", 10, 256};
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_NotNumber, &cols, str8_lit("abc"))), "cols 'abc' is not a whole number");
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_Negative, &cols, str8_lit("-5"))), "cols '-5' is negative (10 to 256)");
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_OutOfRange, &cols, str8_lit("900"))), "cols '900' is out of range (10 to 256)");
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_Missing, &cols, str8_empty())), "missing <cols>");
  // An id's range has no ceiling but the number's width: its floor is named.
  CmdArgNumber id = {"id", 1, ~0ull};
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_OutOfRange, &id, str8_lit("0"))), "id '0' is out of range (at least 1)");
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_Negative, &id, str8_lit("-2"))), "id '-2' is negative (at least 1)");
  // Too small and too large share one status, and the range is the same as for '0' above, so the
  // text has to decide the wording: this one is above the ceiling and gets the maximum named
  // instead of the floor.
  EXPECT_EQ(str(cmdarg_cause(s.arena, CmdArg_OutOfRange, &id, str8_lit("18446744073709551616"))),
            "id '18446744073709551616' is too large (at most 18446744073709551615)");
}

// Each daemon command with good, garbage, negative, out-of-range, missing and
// extra arguments: a bad line is refused with its cause and exit 2, and no
// request reaches the daemon (resize 1 abc 10 was answered OK and left 80
// columns; resize 1 -5 40 made 256 columns).
TEST(CtlDaemon, ArgumentsAreRefusedWithTheirCause) {
  // Checks run in the order of the usage line, so "resize 1" reports cols and not rows. An empty
  // text for input counts as missing, and a surplus argument is refused instead of ignored.
  struct Case {
    std::vector<const char *> args;
    int want_code;
    const char *want_err;       // the whole first line of standard error; "" when none
  } cases[] = {
      {{"resize", "1", "100", "40"}, 0, ""},
      {{"resize", "1", "abc", "10"}, 2, "error: resize: cols 'abc' is not a whole number (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1", "-5", "40"}, 2, "error: resize: cols '-5' is negative (10 to 256) (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1", "80", "4000"}, 2, "error: resize: rows '4000' is out of range (4 to 128) (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1", "80x", "24"}, 2, "error: resize: cols '80x' is not a whole number (usage: resize <id> <cols> <rows>)"},
      {{"resize", "x1", "80", "24"}, 2, "error: resize: id 'x1' is not a whole number (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1"}, 2, "error: resize: missing <cols> (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1", "80"}, 2, "error: resize: missing <rows> (usage: resize <id> <cols> <rows>)"},
      {{"resize"}, 2, "error: resize: missing <id> (usage: resize <id> <cols> <rows>)"},
      {{"resize", "0", "80", "24"}, 2, "error: resize: id '0' is out of range (at least 1) (usage: resize <id> <cols> <rows>)"},
      {{"resize", "1", "80", "24", "9"}, 2, "error: resize: unexpected argument '9' (usage: resize <id> <cols> <rows>)"},
      {{"terminate", "3"}, 0, ""},
      {{"terminate", "0"}, 2,
       "error: terminate: terminal_id '0' is out of range (at least 1) (usage: terminate <terminal_id>)"},
      {{"terminate", "-3"}, 2,
       "error: terminate: terminal_id '-3' is negative (at least 1) (usage: terminate <terminal_id>)"},
      {{"terminate", "3abc"}, 2, "error: terminate: terminal_id '3abc' is not a whole number (usage: terminate <terminal_id>)"},
      {{"terminate"}, 2, "error: terminate: missing <terminal_id> (usage: terminate <terminal_id>)"},
      {{"input", "3", "ls"}, 0, ""},
      {{"input", "3"}, 2, "error: input: missing <text> (usage: input <id> <text>)"},
      {{"input", "3", ""}, 2, "error: input: missing <text> (usage: input <id> <text>)"},
      {{"input", "abc", "ls"}, 2, "error: input: id 'abc' is not a whole number (usage: input <id> <text>)"},
      {{"input", "99999999999999999999", "ls"}, 2,
       "error: input: id '99999999999999999999' is too large (at most 18446744073709551615) (usage: input <id> <text>)"},
      {{"snapshot", "3"}, 2, "error: snapshot: missing <file> (usage: snapshot <id> <file>)"},
      {{"snapshot", "-1", "out.bin"}, 2,
       "error: snapshot: id '-1' is negative (at least 1) (usage: snapshot <id> <file>)"},
      {{"list", "extra"}, 2, "error: list: unexpected argument 'extra' (usage: list)"},
      {{"spawn", "--daemon"}, 2, "error: spawn: missing <command> (or longer than 1023 bytes)"},
  };
  for (const Case &c : cases) {
    std::string name;
    for (const char *a : c.args) name += std::string(a) + " ";
    FakeDaemon d;
    // Picks the reply kind from the first letter: r for resize gives 0x8005, t for terminate
    // 0x8007, and the rest 0x8004 for input. Those three are the commands with an accepted row.
    // The refused rows leave their reply unread, so its kind does not matter there; an accepted
    // row for another command would need its own kind here.
    d.reply(0x8000 | (c.args[0][0] == 'r' ? 5 : c.args[0][0] == 't' ? 7 : 4), 1, {});
    CtlDaemonPipe pipe = d.pipe();
    Captured cap;
    CtlScratch s;
    std::vector<char *> argv = {(char *)"veltoctl"};
    for (const char *a : c.args) argv.push_back((char *)a);
    int code = ctl_daemon_command(&pipe, s.arena, argv.size(), argv.data(), &cap.output);
    cap.close();
    std::string err(cap.err_text, cap.err_size);
    EXPECT_EQ(code, c.want_code) << name;
    // With no newline find returns npos and substr takes the whole text, so the accepted rows also
    // check that standard error is empty.
    EXPECT_EQ(err.substr(0, err.find('\n')), c.want_err) << name;
    // Ties the two outcomes together: a request was sent exactly when the exit code is 0.
    EXPECT_EQ(d.written.empty(), c.want_code != 0) << name << ": a refused line sends nothing";
  }
}

TEST(CtlDaemon, SpawnRequestCarriesTheCommandAt80x24) {
  FakeDaemon d;
  d.reply(0x8003, 1, cat({le(1, 8), le(0, 4)}));
  CtlDaemonPipe pipe = d.pipe();
  Captured cap;
  CtlScratch s;
  // A single argument with spaces is taken as a finished command line, so it must arrive without
  // added quotes.
  char *argv[] = {(char *)"veltoctl", (char *)"spawn", (char *)"cmd /k dir"};
  ctl_daemon_command(&pipe, s.arena, 3, argv, &cap.output);
  cap.close();
  VeltodSpawnRequest r;
  // The decoder returns null for success, hence the comparison with nullptr. The request body
  // starts after the 20-byte header.
  ASSERT_EQ(nullptr, veltod_spawn_request_decode(str8(d.written.data() + 20, d.written.size() - 20), &r));
  EXPECT_EQ(r.cols, 80u);
  EXPECT_EQ(r.rows, 24u);
  EXPECT_EQ(str(r.command), "cmd /k dir");
  // Without --dir the folder stays empty in the request; the controller's own folder is not filled
  // in.
  EXPECT_EQ(r.folder.size, 0u);
}

// `veltoctl snapshot 5 PATH` against a daemon that answers with a 4-byte snapshot.
struct SnapshotRun {
  int code;
  std::string out, err;
};
// Runs one snapshot command against a good reply, so a failure can come only from writing the file
// at path.
static SnapshotRun snapshot_into(const std::string &path) {
  FakeDaemon d;
  d.reply(0x8006, 1, cat({le(5, 8), le(9, 8), le(4, 8), {'s', 'n', 'a', 'p'}}));
  CtlDaemonPipe pipe = d.pipe();
  Captured cap;
  CtlScratch s;
  char *argv[] = {(char *)"veltoctl", (char *)"snapshot", (char *)"5", (char *)path.c_str()};
  SnapshotRun run = {};
  run.code = ctl_daemon_command(&pipe, s.arena, 4, argv, &cap.output);
  cap.close();
  // Copied into strings because cap frees its buffers when this function returns.
  run.out.assign(cap.out_text, cap.out_size);
  run.err.assign(cap.err_text, cap.err_size);
  return run;
}

TEST(CtlDaemon, SnapshotIntoAMissingFolderNamesTheCause) {
  std::string path = testing::TempDir() + "no_such_folder_ctl/x.bin";
  SnapshotRun run = snapshot_into(path);
  EXPECT_EQ(run.code, 1);
  const std::string &err = run.err;
  std::string want = "could not write " + path + ": ";
  // Has to hold before the size check below, which uses the position of this text.
  ASSERT_NE(err.find(want), std::string::npos) << err;
  // The system's own words and number follow, not an empty cause.
  EXPECT_NE(err.find("(error "), std::string::npos) << err;
  // A bare "(error 2)" with a newline is 10 characters, so more than 12 after the path means that
  // words describing the cause are there as well.
  EXPECT_GT(err.size(), err.find(want) + want.size() + 12) << err;
}

TEST(CtlDaemon, SpawnTakesTheFolderAndEveryArgument) {
  // The folder option is taken out wherever it stands, in either form, and a relative one is
  // joined to the base: sub becomes C:\base\sub. If one word is left it is used unchanged; several
  // are joined, with quotes around those that hold a space. With no option the folder is empty,
  // not the base.
  struct Case {
    std::vector<const char *> args;
    const char *command, *folder;
  } cases[] = {
      {{"cmd.exe", "--dir", "C:\\w"}, "cmd.exe", "C:\\w"},
      {{"cmd.exe", "--dir=C:\\w"}, "cmd.exe", "C:\\w"},
      {{"--dir", "C:\\w", "cmd.exe"}, "cmd.exe", "C:\\w"},
      {{"--cwd=C:\\a b", "cmd.exe", "/k", "echo hi"}, "cmd.exe /k \"echo hi\"", "C:\\a b"},
      {{"--dir", "sub", "cmd.exe"}, "cmd.exe", "C:\\base\\sub"},
      {{"cmd /k dir"}, "cmd /k dir", ""},   // one word is a command line as it is
      {{"C:\\Program Files\\x.exe", "-a"}, "\"C:\\Program Files\\x.exe\" -a", ""},
  };
  for (const Case &c : cases) {
    CtlScratch s;
    String8 command, folder;
    // The arguments start after the command word here, unlike the argv given to
    // ctl_daemon_command, which includes the program name and "spawn".
    ASSERT_TRUE(ctl_daemon_spawn_parse(s.arena, c.args.size(), (char **)c.args.data(), str8_lit("C:\\base"), &command, &folder))
        << c.command;
    EXPECT_EQ(str(command), c.command);
    EXPECT_EQ(str(folder), c.folder) << c.command;
  }
  CtlScratch s;
  String8 command, folder;
  const char *folder_only[] = {"--dir", "C:\\w"};
  // A folder with no program to start is refused, so the caller must check the result before using
  // command.
  EXPECT_FALSE(ctl_daemon_spawn_parse(s.arena, 2, (char **)folder_only, str8_lit("C:\\base"), &command, &folder));

  // The request carries both to the daemon.
  FakeDaemon d;
  d.reply(0x8003, 1, cat({le(7, 8), le(70, 4)}));
  CtlDaemonPipe pipe = d.pipe();
  Captured cap;
  // --daemon selects the route and must not end up in the command; the three words after the
  // folder are joined to "cmd.exe /k ver".
  char *argv[] = {(char *)"veltoctl", (char *)"spawn", (char *)"--daemon", (char *)"--dir=C:\\w", (char *)"cmd.exe",
                  (char *)"/k", (char *)"ver"};
  EXPECT_EQ(ctl_daemon_command(&pipe, s.arena, 7, argv, &cap.output), 0);
  cap.close();
  VeltodSpawnRequest r;
  ASSERT_EQ(nullptr, veltod_spawn_request_decode(str8(d.written.data() + 20, d.written.size() - 20), &r));
  EXPECT_EQ(str(r.command), "cmd.exe /k ver");
  EXPECT_EQ(str(r.folder), "C:\\w");
}

// A snapshot never replaces a file the user made read-only: the answer is an
// error naming the cause, and the file keeps its bytes.
TEST(CtlDaemon, SnapshotLeavesAReadOnlyFileAlone) {
  std::string path = testing::TempDir() + "ctl_snapshot_read_only.txt";
  // A run that stopped early may have left the file read-only, and some systems refuse to delete
  // such a file, so it is made writable first. If there is no file both calls fail and their
  // results are ignored.
  chmod(path.c_str(), 0644);
  remove(path.c_str());
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("keep me", f);
  fclose(f);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  SnapshotRun run = snapshot_into(path);
  EXPECT_EQ(run.code, 1);
  // No OK line may appear on standard output when the file was not written.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("could not write " + path + ": the file is read-only"), std::string::npos) << run.err;
  f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // Zero-filled and read one byte short of its size, so the text is terminated whatever the file
  // holds.
  char text[32] = {};
  fread(text, 1, sizeof(text) - 1, f);
  fclose(f);
  EXPECT_STREQ(text, "keep me");
  // Write permission comes back before the delete, for the same reason as at the start.
  chmod(path.c_str(), 0644);
  remove(path.c_str());
}
