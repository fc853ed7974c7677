// The command table: every id has its row, lookups by id, name and pipe word,
// and the window pipe accepting each word the table gives it.
#include <gtest/gtest.h>
#include "app/app_commands.h"
#include "server/guicmd.h"
#include <string>

namespace {

TEST(CommandTable, EveryIdHasItsOwnRowAndOthersHaveNone) {
  for (CommandId id = 1; id <= Cmd_LAST; id += 1) {
    const CommandRow *row = cmd_row(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->id, id);
    EXPECT_NE(row->title[0], 0) << id;
    if (row->palette) {
      EXPECT_NE(row->description[0], 0) << row->title;
    }
  }
  for (CommandId id : {0u, (u32)Cmd_LAST + 1, (u32)Cmd_Remote_Reconnect_First, (u32)Cmd_Remote_Remove_First + 15, 0xFFFFFFFFu}) {
    EXPECT_EQ(cmd_row(id), nullptr) << id;
    EXPECT_STREQ(cmd_name(id), "") << id;
  }
  // Ids that pane input and stored files rely on.
  EXPECT_STREQ(cmd_name(41), "Clipboard_Copy");
  EXPECT_STREQ(cmd_name(42), "Clipboard_Paste");
  EXPECT_STREQ(cmd_name(17), "Split_VerticalPowerShell");
  EXPECT_STREQ(cmd_name(32), "Panel_ToggleFullscreen");
}

// A command reachable without a menu row (a key name, a chord, the palette, a pipe
// word) has an id below the menus' own: cmd_execute ignores those, as it ignores
// every id that a binding, a stored file or a peer could hand it beyond 1 to 53.
TEST(CommandTable, OnlyMenuRowsReachTheMenusOwnCommands) {
  for (u32 i = 0; i < command_table_count; i += 1) {
    const CommandRow *row = &command_table[i];
    b32 reachable = row->name[0] || row->aliases[0] || row->palette || row->pipe_words[0] || row->chords[0].key;
    if (reachable) {
      EXPECT_LT(row->id, (CommandId)Cmd_MenuOnly_First) << row->title;
    }
  }
}

// A pipe word the table names is one the pipe accepts as that very word, and
// runs the row's command; the pipe's other words are not table commands.
TEST(CommandTable, PipeWordsAreWordsThePipeAccepts) {
  u32 words = 0;
  for (u32 i = 0; i < command_table_count; i += 1) {
    std::string list = command_table[i].pipe_words;
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(' ', at);
      std::string word = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? list.size() : end + 1;
      GuiCmdMatch m = guicmd_match(word.c_str());
      EXPECT_NE(m.word, GuiCmd_Unknown) << word;
      EXPECT_EQ(std::string(m.matched), word);
      EXPECT_EQ(cmd_from_pipe_word(str8((const u8 *)word.data(), word.size())), command_table[i].id) << word;
      words += 1;
    }
  }
  EXPECT_GT(words, 0u);
  struct Case {
    const char *word;
    CommandId id;
  } cases[] = {
    {"quit", Cmd_App_Quit}, {"EXIT", Cmd_App_Quit}, {"zoom", Cmd_Pane_ToggleZoom}, {"toggle-zoom", Cmd_Pane_ToggleZoom},
    {"close", Cmd_Tab_Close}, {"close-pane", Cmd_Tab_Close}, {"split", 0}, {"restore", 0}, {"ping", 0}, {"", 0}, {"zoo", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(cmd_from_pipe_word(str8_cstring(c.word)), c.id) << c.word;
}

}  // namespace
