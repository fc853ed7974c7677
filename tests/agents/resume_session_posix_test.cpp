// The session files and the resume lookups together, on a fixture home folder:
// a Claude pane is saved with the command that resumes the conversation its
// process keeps, a restart starts that command, and once the conversation's
// files are gone a restart starts the agent afresh.
#include "agents/agent_detect.h"
#include "agents/resume.h"
#include "tests/session/session_store_fixture.h"
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

struct ResumeSessionTest : SessionStoreFixture {
  std::string home;

  void SetUp() override {
    SessionStoreFixture::SetUp();
    if (HasFatalFailure()) return;
    WorkspaceHost *host = workspace_host();
    host->resume_find_session_id = resume_find_session_id;
    host->resume_command_for_kind = resume_command_for_kind;
    host->resume_command_drop_stale = resume_command_drop_stale;
    host->agent_detect_kind = agent_detect_kind;
    home = dir + "/home";
    data = dir + "/data";
    setenv("USERPROFILE", home.c_str(), 1);
  }
  void TearDown() override {
    for (SessionManager *mgr : managers) drop_without_saving(mgr);
    SessionStoreFixture::TearDown();
    WorkspaceHost *host = workspace_host();
    host->resume_find_session_id = 0;
    host->resume_command_for_kind = 0;
    host->resume_command_drop_stale = 0;
    host->agent_detect_kind = 0;
    unsetenv("USERPROFILE");
  }
  void put(const std::string &path, const std::string &text) {
    ASSERT_EQ(system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // A restart: the pane's shell command as the fake process was started with it.
  std::string restart_command() {
    SessionManager *mgr = manager();
    session_load(mgr);
    Pane *pane = &mgr->sessions[0].workspace->panes[0];
    std::string command = pane->session ? fake_session(pane)->command : "(not started)";
    drop_without_saving(mgr);
    return command;
  }
};

TEST_F(ResumeSessionTest, AClaudePaneResumesItsConversationUntilItIsGone) {
  // The pane's shell runs claude; the agent's session file is named after a
  // process of the pane and records the pane's folder.
  u32 pid = (u32)getpid();
  put(home + "/.claude/sessions/" + std::to_string(pid) + ".json",
      "{\"pid\":" + std::to_string(pid) + ",\"sessionId\":\"5f1c2d3e-aaaa-bbbb\",\"cwd\":\"C:\\\\Work\\\\App\",\"startedAt\":1}");
  put(home + "/.claude/projects/C--Work-App/5f1c2d3e-aaaa-bbbb.jsonl", "{}\n");

  SessionManager *mgr = manager();
  session_create(mgr, str8_empty(), str8_lit("cmd.exe"), str8_lit("C:\\Work\\App"));
  Pane *pane = &mgr->sessions[0].workspace->panes[0];
  fake_session(pane)->shell_pid = pid;
  memcpy(pane->program, "claude.exe", 10);
  pane->program_len = 10;
  pane->agent_kind = AgentKind_Claude;
  ASSERT_TRUE(session_save(mgr));
  drop_without_saving(mgr);

  EXPECT_EQ(restart_command(), "cmd.exe /k \"claude --resume 5f1c2d3e-aaaa-bbbb\"");
  // The restart saved nothing; the conversation's files go, as when the user deletes them.
  ASSERT_EQ(system(("rm -rf '" + home + "/.claude'").c_str()), 0);
  EXPECT_EQ(restart_command(), "cmd.exe /k \"claude\"");
}

}  // namespace
