// The Files list: the scan's limits and skip list, the refilter order, the
// parent of a path, navigation, keys and the swallowed switch character.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "files/files_list.h"
#include "qor_core/base/base_os.h"

namespace {

struct TempTree {
  std::string path;
  TempTree() {
    char pattern[] = "/tmp/velto_files_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempTree() { std::string cmd = "rm -rf '" + path + "'"; (void)!system(cmd.c_str()); }
  void dir(const std::string &rel) { std::string cmd = "mkdir -p '" + path + "/" + rel + "'"; (void)!system(cmd.c_str()); }
  void file(const std::string &rel) {
    FILE *f = fopen((path + "/" + rel).c_str(), "wb");
    if (f) fclose(f);
  }
};

std::unique_ptr<FilesState> fresh() { return std::unique_ptr<FilesState>(new FilesState()); }

// Waits for the scan thread's list to be adopted, by the clock: the ceiling only ends a hang.
void adopt_scan(FilesState *files) {
  for (u64 end = os_now_us() + 30000000; !files_scan_adopt(files) && os_now_us() < end;) usleep(2000);
}

// Opens a folder and waits for its scan to be adopted.
void open_and_wait(FilesState *files, const std::string &path) {
  files_open_folder(files, path.c_str());
  adopt_scan(files);
  ASSERT_TRUE(files->loaded);
}

std::vector<std::string> rows(const FilesState &files) {
  std::vector<std::string> out;
  for (u32 i = 0; i < files.view_count; i += 1) out.push_back(files.view_items[i].path);
  return out;
}

TEST(FilesList, ParentFolder) {
  struct ParentCase { const char *path; bool has; const char *parent; };
  const ParentCase cases[] = {
    {"C:\\proj\\src", true, "C:\\proj"},
    {"C:\\proj", true, "C:\\"},
    {"C:\\proj\\", true, "C:\\"},
    {"C:\\", false, ""},
    {"C:", false, ""},
    {"\\\\srv\\share\\dir", true, "\\\\srv\\share"},
    {"\\\\srv\\share", false, ""},
    {"/home/user", true, "/home"},
    {"/home", true, "/"},
    {"/", false, ""},
    {"name", false, ""},
    {"a/b//", true, "a"},
  };
  for (const ParentCase &c : cases) {
    char out[FILES_PATH_CAPACITY];
    EXPECT_EQ((bool)files_parent_folder(c.path, out), c.has) << c.path;
    if (c.has) {
      EXPECT_STREQ(out, c.parent) << c.path;
    }
  }
}

TEST(FilesList, ScanSkipsHeavyFoldersAndReparsePoints) {
  TempTree tree;
  tree.dir("src/deep");
  tree.dir("node_modules/pkg");
  tree.dir("Build");
  tree.file("src/main.c");
  tree.file("src/deep/x.h");
  tree.file("node_modules/pkg/index.js");
  tree.file("Build/out.o");
  tree.file("readme");
  tree.file("Readme");
  tree.file("b.txt");
  tree.file("C.txt");
  (void)!symlink((tree.path + "/src").c_str(), (tree.path + "/link").c_str());
  auto files = fresh();
  open_and_wait(files.get(), tree.path);
  EXPECT_FALSE(files->truncated);
  EXPECT_FALSE(files->root_error);
  // An empty filter shows the root's entries: folders first, then without case, then by bytes.
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"Build", "link", "node_modules", "src", "b.txt", "C.txt",
                                                    "Readme", "readme"}));
  // Rows of equal score keep that order under a filter too.
  for (char c : std::string("eadme")) files_char_input(files.get(), (u32)c);
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"Readme", "readme"}));
  std::vector<std::string> all;
  for (u32 i = 0; i < files->entry_count; i += 1) all.push_back(files->entries[i].path);
  auto has = [&](const char *p) { return std::find(all.begin(), all.end(), p) != all.end(); };
  EXPECT_TRUE(has("src/deep/x.h"));
  EXPECT_FALSE(has("node_modules/pkg"));
  EXPECT_FALSE(has("Build/out.o"));
  EXPECT_FALSE(has("link/main.c"));
  files_state_release(files.get());
}

TEST(FilesList, ScanLimits) {
  TempTree tree;
  std::string chain;
  for (int i = 0; i < 40; i += 1) chain += (i ? "/d" : "d");
  tree.dir(chain);
  auto files = fresh();
  open_and_wait(files.get(), tree.path);
  EXPECT_TRUE(files->truncated);
  u32 deepest = 0;
  for (u32 i = 0; i < files->entry_count; i += 1) deepest = std::max(deepest, files->entries[i].depth);
  EXPECT_EQ(deepest, (u32)FILES_SCAN_DEPTH_MAX);
  files_state_release(files.get());

  TempTree many;
  for (int i = 0; i < 20001; i += 1) many.file("f" + std::to_string(i));
  auto big = fresh();
  open_and_wait(big.get(), many.path);
  EXPECT_EQ(big->entry_count, (u32)FILES_SCAN_ENTRY_MAX);
  EXPECT_TRUE(big->truncated);
  files_state_release(big.get());

  auto missing = fresh();
  open_and_wait(missing.get(), many.path + "/none");
  EXPECT_TRUE(missing->root_error);
  files_open_selected(missing.get());
  EXPECT_EQ(missing->file_to_open[0], 0);
  files_state_release(missing.get());
}

TEST(FilesList, FilterNavigationAndKeys) {
  TempTree tree;
  tree.dir("src/ui");
  tree.file("src/ui/button.cpp");
  tree.file("src/main.cpp");
  tree.file("notes.txt");
  auto files = fresh();
  open_and_wait(files.get(), tree.path);
  // Typing filters every depth; the swallowed switch character is dropped once.
  files->swallow_character = '3';
  files_char_input(files.get(), '3');
  EXPECT_EQ(files->filter_length, 0u);
  for (char c : std::string("butn")) files_char_input(files.get(), (u32)c);
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"src/ui/button.cpp"}));
  files_key_input(files.get(), Key_Enter, 0, 0, 0);
  EXPECT_EQ(std::string(files->file_to_open), tree.path + "/src/ui/button.cpp");
  files_key_input(files.get(), Key_Backspace, 0, 0, 0);
  EXPECT_EQ(files->filter_length, 3u);

  // Enter on a folder opens it; the filter empties; Ctrl+Up goes back up.
  files_key_input(files.get(), Key_L, 1, 0, 0);
  files_key_input(files.get(), Key_Backspace, 0, 0, 0);
  EXPECT_EQ(files->filter_length, 0u);
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"src", "notes.txt"}));
  files_key_input(files.get(), Key_Enter, 0, 0, 0);
  adopt_scan(files.get());
  EXPECT_EQ(std::string(files->root), tree.path + "/src");
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"ui", "main.cpp"}));
  // Ctrl+R rescans and keeps the selected row.
  files_key_input(files.get(), Key_Down, 0, 0, 0);
  files_key_input(files.get(), Key_R, 1, 0, 0);
  adopt_scan(files.get());
  EXPECT_EQ(files->selection, 1u);
  files_key_input(files.get(), Key_Up, 1, 0, 0);
  adopt_scan(files.get());
  EXPECT_EQ(std::string(files->root), tree.path);
  EXPECT_EQ(files->selection, 0u);
  files_key_input(files.get(), Key_End, 1, 0, 0);
  EXPECT_EQ(files->selection, 1u);
  files->list_height = 30;
  files_key_input(files.get(), Key_PageDown, 0, 0, 0);
  EXPECT_FLOAT_EQ(files->scroll_page, 1);
  files_state_release(files.get());
}

// Ctrl+R and Ctrl+L act with Ctrl alone: Ctrl+Shift+R (another command's
// chord), AltGr (Ctrl+Alt) and the plain letters neither rescan nor select the
// filter. The filter's own Ctrl+A takes Shift (it selects either way) but not
// Alt, so AltGr+A types its character instead of selecting.
TEST(FilesList, ChordsActOnlyWithTheirOwnModifiers) {
  TempTree tree;
  tree.file("notes.txt");
  auto files = fresh();
  open_and_wait(files.get(), tree.path);
  const u32 ctrl = WmModifier_Ctrl, shift = WmModifier_Shift, alt = WmModifier_Alt;
  enum Action { None, Rescan, SelectAll };
  const struct { KeyCode key; Action action; u32 also; } chords[] = {
    {Key_R, Rescan, 0}, {Key_L, SelectAll, 0}, {Key_A, SelectAll, ctrl | shift},
  };
  for (const auto &chord : chords) {
    for (u32 mods : {0u, shift, alt, shift | alt, ctrl, ctrl | shift, ctrl | alt, ctrl | shift | alt}) {
      SCOPED_TRACE(testing::Message() << "key " << chord.key << " modifiers " << mods);
      Action want = mods == ctrl || (chord.also && mods == chord.also) ? chord.action : None;
      memcpy(files->filter, "not", 4);
      files->filter_length = 3;
      files->filter_edit = TextEditState{};
      files->filter_edit.cursor = files->filter_edit.mark = 1;
      ASSERT_EQ(files->job, nullptr);
      EXPECT_TRUE(files_key_input(files.get(), chord.key, (mods & ctrl) != 0, (mods & shift) != 0, (mods & alt) != 0));
      EXPECT_EQ(files->job != nullptr, want == Rescan);
      EXPECT_EQ(files->filter_edit.mark, want == SelectAll ? 0u : 1u);
      EXPECT_EQ(files->filter_edit.cursor, want == SelectAll ? 3u : 1u);
      if (files->job) adopt_scan(files.get());
    }
  }
  EXPECT_EQ(rows(*files), (std::vector<std::string>{"notes.txt"}));
  files_state_release(files.get());
}

TEST(FilesList, ReleasingARunningScanIsSafe) {
  TempTree tree;
  for (int i = 0; i < 2000; i += 1) tree.file("f" + std::to_string(i));
  for (int round = 0; round < 20; round += 1) {
    auto files = fresh();
    files_open_folder(files.get(), tree.path.c_str());
    files_state_release(files.get());
  }
  usleep(200000);
}

}  // namespace
