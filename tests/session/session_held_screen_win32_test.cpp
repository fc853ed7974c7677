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

}  // namespace
#endif
