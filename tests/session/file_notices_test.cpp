// What the user is told: a file's problem once per run, a state (the Quake
// console on or off) each time it is entered, the newest state last.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "session/file_notices.h"

namespace {

// One step: "+text" adds a file's problem, "=text" restates a state, "take"
// takes every queued text (the frame telling the user).
std::vector<std::string> run(const std::vector<std::string> &steps) {
  FileNotices notices = {};
  std::vector<std::string> told;
  for (const std::string &step : steps) {
    if (step == "take") {
      char text[FILE_NOTICE_CAPACITY];
      while (file_notice_take(&notices, text, sizeof(text))) told.push_back(text);
    } else if (step[0] == '+') {
      file_notice_add(&notices, str8((u8 *)step.data() + 1, step.size() - 1));
    } else {
      file_notice_restate(&notices, str8_lit("Quake console"), str8((u8 *)step.data() + 1, step.size() - 1));
    }
  }
  return told;
}

TEST(FileNotices, AProblemIsToldOnceAStateEachTimeItIsEntered) {
  const struct {
    const char *name;
    std::vector<std::string> steps, told;
  } cases[] = {
    {"a problem again after it was told", {"+sessions.bin not saved", "take", "+sessions.bin not saved", "take"},
     {"sessions.bin not saved"}},
    {"a problem queued twice", {"+a refused", "+a refused", "take"}, {"a refused"}},
    {"on, off, on, each told in its frame", {"=on", "take", "=off", "take", "=on", "take"}, {"on", "off", "on"}},
    {"on, off, on within one frame: the state that holds comes last", {"=on", "=off", "=on", "take"}, {"off", "on"}},
    {"a state beside a problem of the same text", {"+x", "take", "=x", "take"}, {"x", "x"}},
    {"a state keeps the problems queued before it", {"+a refused", "=on", "+b refused", "=off", "=on", "take"},
     {"a refused", "b refused", "off", "on"}},
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.steps), c.told) << c.name;
}

// A state is told at every change but never remembered as told: toggled any
// number of times it leaves the problems' told list whole, so a problem told
// before stays told once. Its take names its state; a problem's names none.
TEST(FileNotices, AStateTakesNoPlaceOfTheToldList) {
  FileNotices notices = {};
  char text[FILE_NOTICE_CAPACITY];
  u64 state = 99;
  file_notice_add(&notices, str8_lit("config.json refused"));
  ASSERT_TRUE(file_notice_take(&notices, text, sizeof(text), &state));
  EXPECT_EQ(state, 0u) << "a problem is no state";
  u64 quake = file_notice_state(str8_lit("Quake console"));
  EXPECT_NE(quake, 0u);
  for (u32 i = 0; i < 4 * FILE_NOTICE_TOLD; i += 1) {
    file_notice_restate(&notices, str8_lit("Quake console"), i & 1 ? str8_lit("Quake console off") : str8_lit("Quake console on"));
    ASSERT_TRUE(file_notice_take(&notices, text, sizeof(text), &state)) << "toggle " << i << " is told";
    EXPECT_EQ(state, quake);
  }
  EXPECT_EQ(notices.told_count, 1u);
  file_notice_add(&notices, str8_lit("config.json refused"));
  EXPECT_FALSE(file_notice_take(&notices, text, sizeof(text), &state)) << "the problem was told again: " << text;
  // A state merged from a save job's record keeps its state.
  FileNotices from = {};
  file_notice_restate(&from, str8_lit("Quake console"), str8_lit("Quake console on"));
  file_notice_merge(&notices, &from);
  ASSERT_TRUE(file_notice_take(&notices, text, sizeof(text), &state));
  EXPECT_EQ(state, quake);
}

}  // namespace
