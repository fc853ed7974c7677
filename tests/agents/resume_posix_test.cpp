// Resume commands on fixture home folders made at test time: each agent's
// conversation files, the process start filter, the commands by kind, ids that
// must never reach a command line, and dropping a stale resume.
#include "agents/resume.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Gives each test a temporary root of its own and points the three profile variables at folders
// under it, so the lookups see only what the test has put there. Those folders do not exist until
// put() first writes into them, so a lookup before that runs against missing folders. The arena
// holds the strings the resume functions build and lives until TearDown.
struct ResumeTest : ::testing::Test {
  std::string home, local, roaming;
  Arena *arena = 0;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real folder name.
    char tmpl[] = "/tmp/velto_resume_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    home = std::string(tmpl) + "/home";
    local = std::string(tmpl) + "/local";
    roaming = std::string(tmpl) + "/roaming";
    setenv("USERPROFILE", home.c_str(), 1);
    setenv("LOCALAPPDATA", local.c_str(), 1);
    setenv("APPDATA", roaming.c_str(), 1);
    arena = arena_alloc();
  }
  void TearDown() override {
    // Cuts "/home" off again: "/tmp/velto_resume_AbC123/home" gives "/tmp/velto_resume_AbC123",
    // which takes local and roaming with it.
    std::string root = home.substr(0, home.rfind('/'));
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    unsetenv("USERPROFILE");
    unsetenv("LOCALAPPDATA");
    unsetenv("APPDATA");
    arena_destroy(arena);
  }
  // Writes a file (folders made) and sets its write time, seconds since 1970.
  void put(const std::string &path, const std::string &text, time_t written = 0) {
    // The path must hold a slash, since everything before the last one is taken as the folder to
    // make.
    std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // The time is set after fclose, because flushing the buffered text would move it to now again.
    // Zero leaves the time of writing.
    if (written) {
      struct utimbuf t = {written, written};
      ASSERT_EQ(utime(path.c_str(), &t), 0);
    }
  }
  // Pid 0 asks without a process, so no start time filters the conversations. The id is copied by
  // its size, and "no conversation" comes back as an empty string.
  std::string find(AgentKind kind, const char *folder, u32 pid = 0) {
    String8 id = resume_find_session_id(arena, kind, str8_cstring(folder), pid);
    return std::string((const char *)id.str, id.size);
  }
  static std::string s(String8 t) { return std::string((const char *)t.str, t.size); }
};

const char *const kFolder = "C:\\Work\\App";
// kFolder as a project folder name: the colon and each backslash become a dash, so "C:\Work\App"
// has two dashes after the C.
const char *const kProject = "C--Work-App";

// The steps share one home folder and add, rewrite or delete files as they go, so each expectation
// depends on what the earlier ones left behind.
TEST_F(ResumeTest, ClaudeSessionsAndProjects) {
  // The newest conversation of the folder by updatedAt (startedAt when there is none);
  // other folders, spelled differently only in case and separators, still match.
  put(home + "/.claude/sessions/1001.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"older-0000001\",\"updatedAt\":1000}");
  put(home + "/.claude/sessions/1002.json", "{\"cwd\":\"c:/work/app/\",\"sessionId\":\"newer-0000002\",\"startedAt\":2000}");
  put(home + "/.claude/sessions/1003.json", "{\"cwd\":\"C:\\\\Other\",\"sessionId\":\"other-0000003\",\"updatedAt\":9000}");
  put(home + "/.claude/sessions/notes.txt", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"notjson-00004\",\"updatedAt\":9000}");
  // 2000 from startedAt beats 1000 from updatedAt. Both files with 9000 lose, one for its folder
  // and one for not ending in .json.
  EXPECT_EQ(find(AgentKind_Claude, kFolder), "newer-0000002");

  // The session file named by a process of the pane answers first, unless it records another folder.
  u32 pid = (u32)getpid();
  put(home + "/.claude/sessions/" + std::to_string(pid) + ".json", "{\"cwd\":\"C:\\\\Elsewhere\",\"sessionId\":\"mine-elsewhere\"}");
  // Milliseconds since 1970, the same scale as updatedAt, so the times below can be set around it.
  u64 start = resume_process_created_ms(pid);
  ASSERT_GT(start, 0u) << "the test process's start is read from /proc";
  // With a process: a conversation updated before it started is passed over.
  put(home + "/.claude/sessions/1004.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"after-start-05\",\"updatedAt\":" +
                                                std::to_string(start + 5000) + "}");
  put(home + "/.claude/sessions/1005.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"before-start-6\",\"updatedAt\":" +
                                                std::to_string(start - 60000) + "}");
  put(home + "/.claude/sessions/1006.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"much-later-007\",\"updatedAt\":" +
                                                std::to_string(start + 9000) + "}");
  // The process's own file names another folder, so the scan decides: start + 9000 beats start +
  // 5000, and the rest lie before the start.
  EXPECT_EQ(find(AgentKind_Claude, kFolder, pid), "much-later-007");
  unlink((home + "/.claude/sessions/1006.json").c_str());
  EXPECT_EQ(find(AgentKind_Claude, kFolder, pid), "after-start-05");
  unlink((home + "/.claude/sessions/1004.json").c_str());
  // Left for this folder are 1000, 2000 and start - 60000, and the last is the largest. The next
  // line asks the same files with the process, and all three fall before its start.
  EXPECT_EQ(find(AgentKind_Claude, kFolder, 0), "before-start-6") << "without a process the newest wins";
  EXPECT_EQ(find(AgentKind_Claude, kFolder, pid), "") << "nothing updated since the agent started";
  put(home + "/.claude/sessions/1004.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"after-start-05\",\"updatedAt\":" +
                                                std::to_string(start + 5000) + "}");
  put(home + "/.claude/sessions/" + std::to_string(pid) + ".json", "{\"cwd\":\"c:\\\\work\\\\app\",\"sessionId\":\"mine-0000008\"}");
  // This file carries no time at all and still beats the conversation at start + 5000: the
  // process's own file is not weighed against the others.
  EXPECT_EQ(find(AgentKind_Claude, kFolder, pid), "mine-0000008");
  // A sessionId shorter than 10 bytes in the process's file is not taken there.
  put(home + "/.claude/sessions/" + std::to_string(pid) + ".json", "{\"sessionId\":\"short\"}");
  EXPECT_EQ(find(AgentKind_Claude, kFolder, pid), "after-start-05");
}

// With no sessions folder the lookup falls back to the project files. There the id is the file
// name without .jsonl, and the file's write time picks the newest.
TEST_F(ResumeTest, ClaudeProjectFiles) {
  time_t now = time(0);
  std::string dir = home + "/.claude/projects/" + kProject + "/";
  put(dir + "aaaa-old.jsonl", "{}", now - 3600);
  put(dir + "bbbb-new.jsonl", "{}", now - 60);
  put(dir + "cccc-newest.txt", "{}", now - 10);
  put(dir + ".jsonl", "{}", now - 5);                // too short a name
  // The file written 60 s ago wins over the one from an hour ago. The two newer ones drop out, one
  // for its .txt ending and one for having nothing before .jsonl.
  EXPECT_EQ(find(AgentKind_Claude, kFolder), "bbbb-new");
  // With a process, files written before it started (less 3 s) are passed over.
  u32 pid = (u32)getpid();
  // Milliseconds are cut to whole seconds, the unit that put() hands to utime.
  time_t started = (time_t)(resume_process_created_ms(pid) / 1000);
  std::string only = home + "/.claude/projects/D--Old/";
  // 600 s before the start is far outside the 3 s allowance, so the process alone makes the
  // difference between the two answers below.
  put(only + "stale-1111.jsonl", "{}", started - 600);
  EXPECT_EQ(find(AgentKind_Claude, "D:\\Old", pid), "");
  EXPECT_EQ(find(AgentKind_Claude, "D:\\Old", 0), "stale-1111");
}

TEST_F(ResumeTest, IdsThatCannotStandOnACommandLine) {
  struct Case { const char *id; b32 clean; };
  const Case cases[] = {
    {"0f8e-11aa.b_c", 1}, {"a", 1}, {"", 0}, {"a&b", 0}, {"a\"b", 0}, {"a b", 0}, {"a;b", 0}, {"a|b", 0}, {"%PATH%", 0},
    {"x/y", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(resume_id_is_clean(str8_cstring(c.id)), c.clean) << c.id;
  // The length limit from both sides: 127 bytes pass and 128 do not.
  std::string max(127, 'a'), over(128, 'a');
  EXPECT_TRUE(resume_id_is_clean(str8_cstring(max.c_str())));
  EXPECT_FALSE(resume_id_is_clean(str8_cstring(over.c_str())));
  // The folder matches and no other conversation exists, so only the check of the id can empty the
  // answer.
  put(home + "/.claude/sessions/1.json", "{\"cwd\":\"C:\\\\Work\\\\App\",\"sessionId\":\"abc&calc.exe\",\"updatedAt\":5}");
  EXPECT_EQ(find(AgentKind_Claude, kFolder), "") << "an id with '&' gives the plain command";
  time_t now = time(0);
  // Here the id comes from the file name, so a blank in the name is enough to refuse it.
  put(local + "/opencode/sessions/has space.json", "{}", now);
  EXPECT_EQ(find(AgentKind_OpenCode, kFolder), "");
  // The command builder checks the id itself and does not rely on the finder having done so.
  EXPECT_EQ(s(resume_command_for_kind(arena, AgentKind_Claude, str8_lit("a\"b"), 0)), "");
}

TEST_F(ResumeTest, AntigravityTranscripts) {
  time_t now = time(0);
  std::string brain = home + "/.gemini/antigravity-cli/brain/";
  const char *tail = "/.system_generated/logs/transcript.jsonl";
  put(brain + "conv-a" + tail, "{\"workspace\":\"C:\\Work\\App\"}", now - 300);
  put(brain + "conv-b" + tail, "{\"workspace\":\"c:/work/app\"}", now - 100);
  put(brain + "conv-c" + tail, "{\"workspace\":\"C:\\Other\"}", now - 10);
  put(brain + ".hidden" + tail, "{\"workspace\":\"C:\\Work\\App\"}", now);
  put(brain + "conv-d/transcript.jsonl", "{\"workspace\":\"C:\\Work\\App\"}", now);   // not where transcripts live
  // The id is the folder name under brain. conv-b at 100 s beats conv-a at 300 s, while the three
  // newer ones fall out: another folder, a name starting with a dot, and a transcript in the wrong
  // place.
  EXPECT_EQ(find(AgentKind_Antigravity, kFolder), "conv-b");
  // A presence lock that nobody holds does not make its conversation the running one.
  put(home + "/.gemini/antigravity-cli/presence/conv-a.lock", "", now);
  EXPECT_EQ(find(AgentKind_Antigravity, kFolder), "conv-b");
  EXPECT_EQ(find(AgentKind_Antigravity, ""), "") << "an empty folder matches no transcript";
}

TEST_F(ResumeTest, CodexRolloutsByDate) {
  u32 y, m, d;
  // The date comes from the resume code's own function, so the folders made here carry the day it
  // takes as today.
  resume_local_date(&y, &m, &d);
  char today[32], month[32];
  // Month and day are padded to two digits, as in 2024/03/09.
  snprintf(today, sizeof(today), "%04u/%02u/%02u", y, m, d);
  snprintf(month, sizeof(month), "%04u/%02u", y, m);
  std::string sessions = home + "/.codex/sessions/";
  time_t now = time(0);
  // Begun on an earlier day: found through the month folder, then the sessions folder.
  put(sessions + month + "/rollout-m.jsonl", "{\"cwd\":\"C:\\\\Work\\\\App\",\"session_id\":\"month-1\"}\n{\"cwd\":\"x\"}", now - 50);
  put(sessions + "rollout-s.jsonl", "{\"cwd\":\"C:\\\\Work\\\\App\",\"id\":\"top-1\"}\n", now - 10);
  // month-1 is 50 s old and top-1 only 10 s, so the order of the folders outranks the write time.
  EXPECT_EQ(find(AgentKind_Codex, kFolder), "month-1");
  unlink((sessions + month + "/rollout-m.jsonl").c_str());
  EXPECT_EQ(find(AgentKind_Codex, kFolder), "top-1");
  // Today's folder first; only the first line is read; another folder's rollout is passed over.
  put(sessions + today + "/rollout-1.jsonl", "{\"cwd\":\"C:\\\\Work\\\\App\",\"id\":\"today-1\"}\n", now - 100);
  put(sessions + today + "/rollout-2.jsonl", "{\"cwd\":\"C:\\\\Other\"}\n{\"cwd\":\"C:\\\\Work\\\\App\",\"id\":\"line-2\"}\n", now - 5);
  put(sessions + today + "/other.jsonl", "{\"cwd\":\"C:\\\\Work\\\\App\",\"id\":\"not-a-rollout\"}\n", now);
  // today-1 is the oldest of the three files in today's folder. rollout-2 names another folder on
  // its first line, and other.jsonl lacks the rollout name.
  EXPECT_EQ(find(AgentKind_Codex, kFolder), "today-1");
  // session_id wins over id.
  put(sessions + today + "/rollout-3.jsonl", "{\"id\":\"plain\",\"cwd\":\"C:\\\\Work\\\\App\",\"session_id\":\"sess-3\"}\n", now);
  // "id" stands first in that line, so the choice of session_id does not hang on the order of the
  // keys.
  EXPECT_EQ(find(AgentKind_Codex, kFolder), "sess-3");
}

TEST_F(ResumeTest, OpenCodeUnderLocalThenRoaming) {
  time_t now = time(0);
  put(roaming + "/opencode/sessions/ses_roam.json", "{}", now);
  EXPECT_EQ(find(AgentKind_OpenCode, kFolder), "ses_roam");
  put(local + "/opencode/sessions/ses_old.json", "{}", now - 100);
  put(local + "/opencode/sessions/ses_new.json", "{}", now - 10);
  // ses_roam.json is the newest file of all, but the local folder is asked first and write times
  // are compared only within it.
  EXPECT_EQ(find(AgentKind_OpenCode, kFolder), "ses_new");
  EXPECT_EQ(find(AgentKind_Gemini, kFolder), "") << "kinds without a finder";
  unsetenv("USERPROFILE");
  const char *saved = getenv("HOME");
  // Copied before unsetenv, which may invalidate the pointer getenv returned.
  std::string keep = saved ? saved : "";
  unsetenv("HOME");
  // The local and roaming variables still point at folders with sessions, so the missing home
  // alone stops the lookup.
  EXPECT_EQ(find(AgentKind_OpenCode, kFolder), "") << "no home folder, no id";
  // HOME belongs to the whole test process and TearDown does not restore it, so later tests would
  // run without it.
  if (saved) setenv("HOME", keep.c_str(), 1);
}

// Kinds are written as plain numbers, so renumbering them fails here. The keep flag adds the
// permissions option for kind 1 and changes nothing for kind 3. Kinds with no resume command give
// an empty string.
TEST_F(ResumeTest, CommandsByKind) {
  struct Case { u32 kind; b32 keep; const char *want; };
  const Case cases[] = {
    {1, 0, "claude --resume id-1"}, {1, 1, "claude --dangerously-skip-permissions --resume id-1"},
    {2, 0, "agy --conversation id-1"}, {3, 0, "codex resume id-1"}, {3, 1, "codex resume id-1"},
    {5, 0, "cursor-agent --resume id-1"}, {7, 0, "opencode --session id-1"}, {8, 0, "copilot --resume=id-1"},
    {9, 0, "devin --resume id-1"}, {10, 0, "droid --resume id-1"}, {11, 0, "grok --resume id-1"},
    {12, 0, "kimi --session id-1"}, {13, 0, "pi --session id-1"}, {14, 0, "omp --resume=id-1"}, {15, 0, "qwen --resume id-1"},
    {16, 0, "kilo --session id-1"}, {17, 0, "hermes --resume id-1"}, {18, 0, "cline --resume id-1"}, {19, 0, "amp --resume id-1"},
    {20, 0, "kiro --resume id-1"}, {21, 0, "letta --resume id-1"}, {22, 0, "maki --resume id-1"},
    {23, 0, "mastracode --resume id-1"}, {24, 0, "muse --resume id-1"}, {25, 0, "qodercli --resume id-1"},
    {0, 0, ""}, {4, 0, ""}, {6, 0, ""}, {26, 0, ""}, {99, 0, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(s(resume_command_for_kind(arena, c.kind, str8_lit("id-1"), c.keep)), c.want) << c.kind;
  EXPECT_EQ(s(resume_command_for_kind(arena, 1, str8_empty(), 0)), "");
}

// One live conversation is made for each of four agents. A command naming a live id must come back
// unchanged; one naming a missing id loses the option and the id and keeps everything else, such
// as --verbose after them.
TEST_F(ResumeTest, DropStaleResume) {
  std::string dir = home + "/.claude/projects/" + kProject + "/";
  put(dir + "live-1.jsonl", "{}");
  u32 y, m, d;
  resume_local_date(&y, &m, &d);
  // A fixed past date, so the id must be found outside the folders of today and this month. The id
  // is the end of the file name, after the timestamp.
  put(home + "/.codex/sessions/2024/03/09/rollout-2024-03-09T10-00-00-codex-live.jsonl", "{}");
  put(home + "/.gemini/antigravity-cli/brain/agy-live/.system_generated/logs/transcript.jsonl", "{}");
  put(local + "/opencode/sessions/ses_live.json", "{}");
  struct Case { const char *command, *want; };
  const Case cases[] = {
    {"claude --resume live-1", "claude --resume live-1"},
    {"claude --resume gone-1", "claude"},
    {"claude --dangerously-skip-permissions --resume gone-1 --verbose", "claude --dangerously-skip-permissions --verbose"},
    {"claude --resume=gone-1", "claude"},
    {"codex resume gone-2", "codex"},
    {"codex resume codex-live", "codex resume codex-live"},
    {"agy --conversation agy-live", "agy --conversation agy-live"},
    {"agy --conversation agy-gone", "agy"},
    {"opencode --session ses_live", "opencode --session ses_live"},
    {"opencode --session ses_gone", "opencode"},
    {"copilot --resume=gone-3", "copilot --resume=gone-3"},   // no finder: kept
    {"claude x--resume gone-4", "claude x--resume gone-4"},   // only inside a longer word
    {"claude --resume", "claude --resume"},                   // no id
    {"pwsh -NoLogo", "pwsh -NoLogo"},                         // not an agent
    {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(s(resume_command_drop_stale(arena, str8_cstring(c.command), str8_cstring(kFolder))), c.want) << c.command;
  }
  EXPECT_TRUE(resume_session_exists(AgentKind_Claude, str8_lit("D:\\Somewhere\\Else"), str8_lit("live-1")))
      << "a conversation kept under another project folder still exists";
  EXPECT_FALSE(resume_session_exists(AgentKind_Claude, str8_cstring(kFolder), str8_empty()));
}

// The scanner works on raw text: a found value keeps its doubled backslashes, "xcwd" does not
// count as "cwd", and a value with no closing quote runs to the end of the text.
TEST_F(ResumeTest, KeyScanning) {
  struct Case { const char *text, *key; b32 found; const char *value; };
  const Case cases[] = {
    {"{\"cwd\":\"C:\\\\x\"}", "cwd", 1, "C:\\\\x"},
    {"{\"cwd\": \"C:\\\\x\"}", "cwd", 0, ""},                 // a blank after the colon: not the form written
    {"{\"xcwd\":\"a\",\"cwd\":\"b\"}", "cwd", 1, "b"},
    {"{\"cwd\":\"unterminated", "cwd", 1, "unterminated"},
    {"{\"cw\":\"a\"}", "cwd", 0, ""},
  };
  for (const Case &c : cases) {
    String8 v = {};
    EXPECT_EQ(resume_json_string(str8_cstring(c.text), c.key, &v), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(s(v), c.value) << c.text;
    }
  }
  u64 n = 0;
  // Unlike the string form, a number may follow a blank after the colon. This value does not fit
  // in 32 bits.
  EXPECT_TRUE(resume_json_number(str8_lit("{\"updatedAt\": 1712345678901}"), "updatedAt", &n));
  EXPECT_EQ(n, 1712345678901ull);
  // The value starts raw and runs on past its end: the closing quote stops it, doubled backslashes
  // become single slashes, letters go to lower case and the trailing separator is dropped.
  EXPECT_EQ(s(resume_folder_from_value(arena, str8_lit("C:\\\\Work\\\\App\\\\\",\"x"))), "c:/work/app");
  EXPECT_EQ(s(resume_folder_normalize(arena, str8_lit("C:\\Work\\App\\"))), "c:/work/app");
  // Both kinds of separator become dashes, but the case is kept, unlike in the normalized folder
  // above.
  EXPECT_EQ(s(resume_project_folder_name(arena, str8_lit("C:\\Work/App"))), "C--Work-App");
}

}  // namespace
