// Parsing of window command lines: which command a line names (no destructive
// prefixes), split directions, the options of split and spawn, pane ids before
// text and the escapes of send-keys.
#include <gtest/gtest.h>
#include "server/guicmd.h"
#include <string>

TEST(GuiCmdMatch, WordsInOrderAndSeparated) {
  struct Case {
    const char *line;
    GuiCmdWord want;
    const char *args;
  } cases[] = {
      {"ping", GuiCmd_Ping, ""},
      {"pingpong now", GuiCmd_Ping, "now"},          // ping matches as a prefix
      {"  SPLIT down htop", GuiCmd_Split, "down htop"},
      {"split\tright", GuiCmd_Split, "right"},
      {"splitter", GuiCmd_Unknown, ""},
      {"exiting", GuiCmd_Unknown, ""},
      {"closeall", GuiCmd_Unknown, ""},
      {"quitnow", GuiCmd_Unknown, ""},
      {"filmx C:\\f 3", GuiCmd_Unknown, ""},
      {"film C:\\f 3 60", GuiCmd_Film, "C:\\f 3 60"},
      {"film", GuiCmd_Film, ""},
      {"exit", GuiCmd_Quit, ""},
      {"close-pane 4", GuiCmd_Close, "4"},
      {"close 4", GuiCmd_Close, "4"},
      {"panes", GuiCmd_Pane, ""},
      {"rename-pane 2 x", GuiCmd_Pane, "2 x"},
      {"input 3 ls", GuiCmd_SendKeys, "3 ls"},
      {"new-tab vim", GuiCmd_Spawn, "vim"},
      {"tab", GuiCmd_Spawn, ""},
      {"status", GuiCmd_Status, ""},
      {"statusx", GuiCmd_Unknown, ""},
      {"show", GuiCmd_Restore, ""},
      {"--help", GuiCmd_Help, ""},
      {"", GuiCmd_Unknown, ""},
      {"bogus", GuiCmd_Unknown, ""},
  };
  for (const Case &c : cases) {
    GuiCmdMatch m = guicmd_match(c.line);
    EXPECT_EQ(m.word, c.want) << c.line;
    if (c.want != GuiCmd_Unknown) {
      EXPECT_STREQ(m.args, c.args) << c.line;
    }
  }
}

TEST(GuiCmdDirection, WordsByLength) {
  struct Case {
    const char *word;
    b32 ok;
    u32 direction;
  } cases[] = {
      {"right", 1, 1}, {"LEFT", 1, 1}, {"-v", 1, 1}, {"--vertical", 1, 1}, {"v", 1, 1},
      {"down", 1, 2},  {"-h", 1, 2},   {"Horiz", 1, 2}, {"--up", 1, 2},     {"h", 1, 2},
      {"righty", 0, 0}, {"", 0, 0},    {"--", 0, 0},  {"x", 0, 0},
  };
  for (const Case &c : cases) {
    u32 d = 0;
    EXPECT_EQ(c.ok, guicmd_parse_direction(c.word, strlen(c.word), &d)) << c.word;
    if (c.ok) {
      EXPECT_EQ(c.direction, d) << c.word;
    }
  }
}

struct GuiCmdScratch {
  Arena *arena = arena_alloc();
  ~GuiCmdScratch() { arena_destroy(arena); }
};

static std::string str(String8 s) { return std::string((const char *)s.str, s.size); }

TEST(GuiCmdOptions, TakenOutOfTheLine) {
  struct Case {
    const char *line, *rest, *folder, *title;
    b32 close;
  } cases[] = {
      {"--title build --dir C:\\src make", "make", "C:\\src", "build", 0},
      {"make --cwd=\"C:\\my src\" -t logs", "make", "C:\\my src", "logs", 0},
      {"--dir \"C:\\a b\\\\\" vim", "vim", "C:\\a b\\", "", 0},
      {"--dir '\\\\srv\\x y' ls", "ls", "\\\\srv\\x y", "", 0},
      {"--dir A --dir B x", "x", "A", "", 0},
      {"htop --close-on-exit", "htop", "", "", 1},
      {"--exit", "", "", "", 1},
      {"echo \"--dir x\"", "echo \"--dir x\"", "", "", 0},
      {"--directory x", "--directory x", "", "", 0},
      {"--TITLE=Big  run   it  ", "run it", "", "Big", 0},
      {"--dir", "--dir", "", "", 0},   // without a value it is text
      // Wherever they stand, after any argument: a quote inside a word opens nothing.
      {"cmd.exe /k echo \"a\\\"b\" --dir C:\\missing", "cmd.exe /k echo \"a\\\"b\"", "C:\\missing", "", 0},
      {"cmd.exe /k echo a\\\"b --dir C:\\missing", "cmd.exe /k echo \"a\\\"b\"", "C:\\missing", "", 0},
      {"--title --dir x", "x", "", "--dir", 0},   // a value that looks like an option is a value
      {"prog \"--dir\" x", "prog --dir x", "", "", 0},   // a word that begins with a quote is text
  };
  for (const Case &c : cases) {
    GuiCmdScratch s;
    GuiCmdOptions o;
    ArgvWords words = guicmd_parse_split_options(s.arena, c.line, &o);
    EXPECT_EQ(str(argv_join(s.arena, words.words, words.count)), c.rest) << c.line;
    EXPECT_STREQ(o.folder, c.folder) << c.line;
    EXPECT_STREQ(o.title, c.title) << c.line;
    EXPECT_EQ(o.close_on_exit, c.close) << c.line;
  }
}

TEST(GuiCmdOptions, SplitAndSpawnLines) {
  struct Case {
    b32 spawn;
    const char *args, *command;
    u32 direction;
    b32 silent;
  } cases[] = {
      {0, "down htop", "htop", GuiCmdDirection_Stacked, 0},
      {0, "\"left\" x", "left x", GuiCmdDirection_SideBySide, 0},   // a quoted word is the command
      {0, "vim notes.txt", "vim notes.txt", GuiCmdDirection_SideBySide, 0},
      {0, "--dir C:\\x right", "", GuiCmdDirection_SideBySide, 0},
      {1, "--silent notepad", "notepad", 0, 1},
      {1, "-s", "", 0, 1},
      {1, "prog --silent", "prog --silent", 0, 0},   // only the first word
      {1, "\"cmd /k dir\"", "cmd /k dir", 0, 0},       // one word is a command line as it stands
      {1, "\"C:\\a b\\x.exe\" \"arg 1\" \"\"", "\"C:\\a b\\x.exe\" \"arg 1\" \"\"", 0, 0},
  };
  for (const Case &c : cases) {
    GuiCmdScratch s;
    GuiCmdPaneLine line = c.spawn ? guicmd_parse_spawn(s.arena, c.args) : guicmd_parse_split(s.arena, c.args);
    EXPECT_EQ(str(line.command), c.command) << c.args;
    if (!c.spawn) {
      EXPECT_EQ(line.direction, c.direction) << c.args;
    }
    EXPECT_EQ(line.silent, c.silent) << c.args;
  }
}

TEST(GuiCmdOptions, LongValuesAreCut) {
  std::string line = "--dir " + std::string(400, 'd') + " --title " + std::string(400, 't') + " x";
  GuiCmdScratch s;
  GuiCmdOptions o;
  ArgvWords words = guicmd_parse_split_options(s.arena, line.c_str(), &o);
  EXPECT_EQ(strlen(o.folder), 259u);
  EXPECT_EQ(strlen(o.title), 255u);
  ASSERT_EQ(words.count, 1u);
  EXPECT_EQ(str(words.words[0].text), "x");
}

TEST(GuiCmdIds, LeadingIdNeedsTextAfterIt) {
  struct Case {
    const char *args;
    b32 ok;
    u32 id;
    const char *rest;
  } cases[] = {
      {"3 ls", 1, 3, "ls"}, {"3", 0, 0, ""}, {"3   ", 0, 0, ""}, {"3x ls", 0, 0, ""},
      {"ls 3", 0, 0, ""},   {"99999999999 a", 1, 0, "a"},   // out of range: no pane has it
  };
  for (const Case &c : cases) {
    u32 id = 0;
    const char *rest = 0;
    EXPECT_EQ(c.ok, guicmd_leading_id(c.args, &id, &rest)) << c.args;
    if (c.ok) {
      EXPECT_EQ(c.id, id) << c.args;
      EXPECT_STREQ(c.rest, rest) << c.args;
    }
  }
}

// A leading id always names the target (the caller then refuses a pane that
// does not exist); only a line without one goes to the focused pane.
TEST(GuiCmdIds, SendKeysTargetIsTheNamedPaneOrTheFocusedOne) {
  struct Case {
    const char *args;
    u32 pane;
    const char *text;
  } cases[] = {
      {"99 echo x", 99, "echo x"},       // no pane 99: refused by the caller, never typed into pane 5
      {"3 ls\\n", 3, "ls\\n"},
      {"42", 5, "42"},                   // a lone number is text
      {"\"3 apples\"", 5, "\"3 apples\""},
      {"ls -l", 5, "ls -l"},
  };
  for (const Case &c : cases) {
    u32 pane = 0;
    const char *text = 0;
    guicmd_send_keys_target(c.args, 5, &pane, &text);
    EXPECT_EQ(c.pane, pane) << c.args;
    EXPECT_STREQ(c.text, text) << c.args;
  }
}

// Every command with good, garbage, negative, out-of-range and missing
// arguments: a malformed one is refused before the command acts, the same way
// for each (close 1abc closed pane 1, zoom abc zoomed, send-keys 99999999999
// typed into the pane of the largest id). What the state decides (a pane that
// does not exist, a missing title or text) is the command's own reply.
TEST(GuiCmdRefusal, MalformedArgumentsAreRefusedTheSameWay) {
  struct Case {
    const char *line;
    const char *want;   // "" when the line may run
  } cases[] = {
      {"close", ""},
      {"close 3", ""},
      {"close  3 ", ""},
      {"close abc", "ERR close: pane id 'abc' is not a whole number\n"},
      {"close 1abc", "ERR close: pane id '1abc' is not a whole number\n"},
      {"close 1 2", "ERR close: pane id '1 2' is not a whole number\n"},
      {"close -5", "ERR close: pane id '-5' is negative (1 to 4294967295)\n"},
      {"close 0", "ERR close: pane id '0' is out of range (1 to 4294967295)\n"},
      {"close 4294967296", "ERR close: pane id '4294967296' is out of range (1 to 4294967295)\n"},
      {"close-pane x", "ERR close-pane: pane id 'x' is not a whole number\n"},
      {"pane close 2", ""},
      {"pane close two", "ERR pane close: pane id 'two' is not a whole number\n"},
      {"pane list", ""},
      {"pane list all", "ERR pane list takes no arguments (got 'all')\n"},
      {"send-keys 3 ls", ""},
      {"send-keys ls", ""},
      {"send-keys -5 x", ""},                    // not an id: the text of the focused pane
      {"send-keys 99999999999 x", "ERR send-keys: pane id '99999999999' is out of range (1 to 4294967295)\n"},
      {"input 0 x", "ERR input: pane id '0' is out of range (1 to 4294967295)\n"},
      {"rename-pane 99999999999 t", "ERR rename-pane: pane id '99999999999' is out of range (1 to 4294967295)\n"},
      {"pane rename 2 build", ""},
      {"pane rename 99999999999 t", "ERR pane rename: pane id '99999999999' is out of range (1 to 4294967295)\n"},
      {"zoom", ""},
      {"zoom abc", "ERR zoom takes no arguments (got 'abc')\n"},
      {"toggle-zoom 1", "ERR toggle-zoom takes no arguments (got '1')\n"},
      {"status now", "ERR status takes no arguments (got 'now')\n"},
      {"quit 5", "ERR quit takes no arguments (got '5')\n"},
      {"hide x", "ERR hide takes no arguments (got 'x')\n"},
      {"show x", "ERR show takes no arguments (got 'x')\n"},
      {"ping extra", ""},                        // liveness: matched as a prefix, the rest ignored
      {"workspace list", ""},
      {"workspace list x", "ERR workspace list takes no arguments (got 'x')\n"},
      {"workspace next 2", "ERR workspace next takes no arguments (got '2')\n"},
      {"workspace select 1", ""},
      {"workspace select -1", ""},               // not an index: a name to look for
      {"remote list x", "ERR remote list takes no arguments (got 'x')\n"},
      {"split right 12", ""},                    // words that are not a direction are its command
      {"focus 7", ""},
      {"focus -1", ""},                          // a title to look for
      {"bogus 1", ""},                           // the unknown-command reply is the interpreter's
  };
  for (const Case &c : cases) {
    Arena *arena = arena_alloc();
    EXPECT_EQ(str(guicmd_refusal(arena, c.line)), c.want) << c.line;
    arena_destroy(arena);
  }
}

TEST(GuiCmdKeys, Escapes) {
  // bad: the offset of the refused escape's backslash (-1: the text is sent);
  // reply: the refusal, naming the escape as written.
  struct Case {
    const char *text;
    std::string want;
    int bad;
    const char *reply;
  } cases[] = {
      {"ls\\n", std::string("ls\r"), -1, ""},
      {"a\\rb\\tc", std::string("a\rb\tc"), -1, ""},
      {"\\x1b[A", std::string("\x1b[A"), -1, ""},
      {"\\xFf", std::string("\xff"), -1, ""},
      {"\\e[2J", std::string("\x1b[2J"), -1, ""},
      {"\\0x", std::string("\0x", 2), -1, ""},
      {"a\\\\b", std::string("a\\b"), -1, ""},
      {"end\\\\", std::string("end\\"), -1, ""},
      {"\\q", std::string("q"), -1, ""},
      {"end\\", "", 3, "ERR bad escape '\\' at the end of the text to send (\\\\ sends a backslash)\n"},
      {"\\x4", "", 0, "ERR bad escape '\\x4' in the text to send (\\x takes two hexadecimal digits)\n"},
      {"\\x", "", 0, "ERR bad escape '\\x' in the text to send (\\x takes two hexadecimal digits)\n"},
      {"ok\\x1g!", "", 2, "ERR bad escape '\\x1g' in the text to send (\\x takes two hexadecimal digits)\n"},
      {"\\xZZ", "", 0, "ERR bad escape '\\xZZ' in the text to send (\\x takes two hexadecimal digits)\n"},
      {"\\xg1", "", 0, "ERR bad escape '\\xg1' in the text to send (\\x takes two hexadecimal digits)\n"},
      {"\\x\x01\x7f", "", 0, "ERR bad escape '\\x??' in the text to send (\\x takes two hexadecimal digits)\n"},
  };
  for (const Case &c : cases) {
    u8 out[GUICMD_KEYS_MAX];
    const char *bad = (const char *)1;
    u32 n = guicmd_decode_keys(c.text, out, sizeof(out), &bad);
    EXPECT_EQ(std::string((char *)out, n), c.want) << c.text;
    EXPECT_EQ(bad ? (int)(bad - c.text) : -1, c.bad) << c.text;
    char reply[256] = "";
    if (bad) guicmd_reply_bad_escape(reply, sizeof(reply), bad);
    EXPECT_STREQ(reply, c.reply) << c.text;
  }
  std::string many(3000, 'k');
  u8 out[GUICMD_KEYS_MAX];
  EXPECT_EQ(guicmd_decode_keys(many.c_str(), out, sizeof(out), nullptr), 2046u);
}
