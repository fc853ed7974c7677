// A saved screen that another program holds open at start (an indexer, an
// antivirus), against the real file system (Wine in CI): a run whose saves could
// not write sessions.bin (another program held it), a start while the unnamed
// pane's screen is held, a new pane and its saves: the old screen's bytes are
// still on disk, and the notice says where the screen is.
#if defined(_WIN32)
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "tests/session/session_store_fixture.h"

namespace {

std::string slurp(const std::string &path) {
  std::string bytes;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                         OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &got, 0) && got) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

// Opened as an indexer or an antivirus opens a file: shared for reading and
// writing but not for deletion, so it cannot be moved or replaced meanwhile.
HANDLE hold(const std::string &path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
}

struct SessionHeldScreenTest : SessionStoreFixture {};

TEST_F(SessionHeldScreenTest, AScreenHeldAtStartIsNeverWrittenOverByANewPane) {
  // A split typed in while another program holds sessions.bin: its screen is saved, no layout names it.
  SessionManager *mgr = manager();
  u32 pane = saved_then_split(mgr);
  HANDLE layout = hold(dir + "\\sessions.bin");
  ASSERT_NE(layout, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(session_save(mgr));
  CloseHandle(layout);
  drop_without_saving(mgr);
  std::string name = "snap_1_" + std::to_string(pane) + ".bin";
  std::string screen = slurp(dir + "\\snapshots\\" + name);
  ASSERT_FALSE(screen.empty());

  // The start while the screen is held: it cannot be kept aside.
  HANDLE held = hold(dir + "\\snapshots\\" + name);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SessionManager *again = manager();
  session_load(again);
  CloseHandle(held);
  char text[FILE_NOTICE_CAPACITY];
  std::string told;
  while (file_notice_take(&again->notices, text, sizeof(text))) told += std::string(text) + "|";
  EXPECT_NE(told.find("its screen stays in snapshots"), std::string::npos) << told;
  EXPECT_NE(told.find("its preview is in snapshots.refused"), std::string::npos) << told;

  // A new pane, typed in and saved twice.
  Workspace *live = again->sessions[0].workspace;
  workspace_split(live, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  Pane *added = &live->panes[live->pane_count - 1];
  EXPECT_NE(added->id, pane);
  fake_feed(added, "NEW_SCREEN\r\n");
  EXPECT_TRUE(session_save(again));
  EXPECT_TRUE(session_save(again));
  EXPECT_TRUE(slurp(dir + "\\snapshots\\" + name) == screen) << "the held screen's bytes are still on disk";
}

// sessions.bin held by another program that shares nothing, or only its
// deletion (so that it could be moved aside, but not read): a save leaves it
// in place, never sets it aside as refused, and says it is held (once a run);
// once the holder lets go, the next save writes and the held file becomes the backup.
TEST_F(SessionHeldScreenTest, AHeldSessionsFileIsNeverTakenForADamagedOne) {
  const DWORD shares[] = {0, FILE_SHARE_DELETE};
  SessionManager *mgr = manager();
  session_create(mgr, str8_lit("Main Workspace"), str8_lit("cmd.exe"), str8_empty());
  fake_feed(&mgr->sessions[0].workspace->panes[0], "HELD_LAYOUT\r\n");
  u32 round = 0;
  for (DWORD share : shares) {
    SCOPED_TRACE(share ? "sharing delete" : "sharing nothing");
    snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Round %u", ++round);
    mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
    ASSERT_TRUE(session_save(mgr));
    std::string path = dir + "\\sessions.bin", held_bytes = slurp(path);
    char text[FILE_NOTICE_CAPACITY];
    while (file_notice_take(&mgr->notices, text, sizeof(text))) {}
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, share, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    snprintf(mgr->sessions[0].name, sizeof(mgr->sessions[0].name), "Round %u", ++round);
    mgr->sessions[0].name_len = (u32)strlen(mgr->sessions[0].name);
    EXPECT_FALSE(session_save(mgr));
    CloseHandle(held);
    EXPECT_TRUE(slurp(path) == held_bytes) << "left as it is";
    EXPECT_EQ(GetFileAttributesA((path + ".refused").c_str()), INVALID_FILE_ATTRIBUTES) << "not set aside";
    if (share == shares[0]) {
      ASSERT_TRUE(file_notice_take(&mgr->notices, text, sizeof(text)));
      EXPECT_STREQ(text, "sessions.bin not saved\nanother program holds it open; Velto keeps trying");
    } else {
      EXPECT_FALSE(file_notice_take(&mgr->notices, text, sizeof(text))) << "told once a run: " << text;
    }
    EXPECT_TRUE(session_save(mgr));
    EXPECT_NE(slurp(path).find("Round " + std::to_string(round)), std::string::npos);
    EXPECT_TRUE(slurp(path + ".bak") == held_bytes) << "the file that was held is the backup";
  }
}

}  // namespace
#endif
