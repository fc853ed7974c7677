// The window's answers while it asks the user a question of its own: ping is
// served, every other line is refused at once with the question, and the
// question shown in a refusal is its first line, cut between characters.
#include <gtest/gtest.h>
#include "server/guicmd.h"
#include <string>

namespace {

std::string modal_reply(const char *line, const std::string &question, u32 capacity = GUICMD_REPLY_CAPACITY) {
  std::string reply(capacity, '\x7f');
  guicmd_modal_reply(line, str8((const u8 *)question.data(), question.size()), 4242, 917, &reply[0], capacity);
  return reply.substr(0, reply.find('\0'));
}

bool valid_utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; k += 1) {
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

const char *QUESTION = "Save the changes to notes.txt?";
const std::string ASKING = "ERR the window is asking a question (\"Save the changes to notes.txt?\"): answer it in the window first\n";
const std::string PONG = "PONG Velto v2 GUI ready (pid=4242, frame=917)\n";

}  // namespace

TEST(GuiCmdModal, PingIsServedAndEveryOtherLineIsRefusedWithTheQuestion) {
  const struct {
    const char *line;
    std::string reply;
  } cases[] = {
      {"ping", PONG},
      {"  PING", PONG},
      {"ping now please", PONG},
      {"status", ASKING},
      {"quit", ASKING},
      {"exit", ASKING},
      {"split right vim", ASKING},
      {"pane list", ASKING},
      {"send-keys 3 ls\\n", ASKING},
      {"restore", ASKING},
      {"help", ASKING},
      {"pingpong", PONG},   // ping matches as a prefix, as it does outside a question
      {"frobnicate", ASKING},
      {"", ASKING},
  };
  for (auto &c : cases) EXPECT_EQ(modal_reply(c.line, QUESTION), c.reply) << "'" << c.line << "'";
  EXPECT_EQ(modal_reply(nullptr, QUESTION), ASKING);
}

TEST(GuiCmdModal, TheRefusalShowsTheQuestionsFirstLineCutBetweenCharacters) {
  EXPECT_EQ(modal_reply("status", ""), "ERR the window is asking a question: answer it in the window first\n");
  EXPECT_EQ(modal_reply("status", "Key bindings could not be saved\nRetry, Quit anyway or Cancel"),
            "ERR the window is asking a question (\"Key bindings could not be saved\"): answer it in the window first\n");
  EXPECT_EQ(modal_reply("status", "The layout could not be saved\r\n"),
            "ERR the window is asking a question (\"The layout could not be saved\"): answer it in the window first\n");
  // A long name of three-byte characters: cut before the character that would pass the limit.
  std::string name;
  while (name.size() < 3 * GUICMD_QUESTION_SHOWN_MAX) name += "\xE4\xB8\xAD";
  std::string reply = modal_reply("status", "Save the changes to " + name + "?");
  EXPECT_TRUE(valid_utf8(reply)) << reply;
  EXPECT_EQ(reply.rfind("\"): answer it in the window first\n"), reply.size() - 34) << reply;
  size_t open = reply.find("(\"") + 2, close = reply.rfind("\")");
  EXPECT_LE(close - open, (size_t)GUICMD_QUESTION_SHOWN_MAX);
  EXPECT_GE(close - open, (size_t)GUICMD_QUESTION_SHOWN_MAX - 2);
  // A reply buffer too small for the refusal is cut and stays terminated.
  EXPECT_EQ(modal_reply("status", QUESTION, 8), "ERR the");
}
