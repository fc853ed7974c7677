// The sidebar's Files tab over a real folder tree: the swallowed tab key,
// clicks on rows (and in the gap between them), the parent button, keys,
// pointing the list at a pane's folder, and what the drawer says (count line,
// empty states, footer hints).
#include "agents/sidebar_files_draw.h"
#include "qor_core/draw/draw.h"
#include "workspace/chrome.h"
#include "qor_core/base/base_os.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Holds one string per call to the recorder's draw callback, in call order. draw() empties it
// before each pass, so drew() only sees the latest frame.
std::vector<std::string> drawn;
// Width counts bytes, not characters: 4 bytes at size 12 give 24 px, and a two-byte UTF-8
// character counts twice.
f32 rec_width(FontTag, f32 size, String8 text) { return 0.5f * size * (f32)text.size; }
ChromeFontMetrics rec_metrics(FontTag, f32 size) { return ChromeFontMetrics{0.75f * size, 0.25f * size}; }
void rec_draw(FontTag, f32, Vec2F32, Vec4F32, String8 text) { drawn.push_back(std::string((const char *)text.str, text.size)); }
ChromeText recorder = {rec_width, rec_metrics, rec_draw, 0};
f32 measure_bytes(FontTag, f32, String8 text) { return (f32)text.size; }

const RectF32 kArea = {0, 0, 1200, 900};

struct FilesTabTest : ::testing::Test {
  SidebarState sb;
  AlertStore store;
  std::string root;
  Theme theme;
  // The measure function and the chrome text recorder are installed outside the fixture's own
  // state, so TearDown has to clear both or they would outlive the test.
  void SetUp() override {
    sidebar_init(&sb);
    alert_store_init(&store);
    sidebar_set_measure(measure_bytes);
    chrome_text_install(&recorder);
    theme_init_gruvbox_dark(&theme);
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velto_files_tab_XXXXXX";
    root = mkdtemp(pattern);
    // Each parent comes before its child because mkdir creates a single level.
    for (const char *folder : {"src", "src/ui", "node_modules", "node_modules/pkg"}) mkdir((root + "/" + folder).c_str(), 0755);
    for (const char *file : {"README.md", "readme", "src/main.c", "src/ui/view.c", "node_modules/pkg/index.js"}) {
      FILE *f = fopen((root + "/" + file).c_str(), "wb");
      fputs("x\n", f);
      fclose(f);
    }
    // The sidebar at full width: its rectangle is the area's right 384 px.
    sb.slide.position = sb.visibility.position = 1;
    sb.content_fade.value = 1;
  }
  void TearDown() override {
    sidebar_close(&sb);
    files_state_release(&sb.files);
    sidebar_set_measure(0);
    chrome_text_install(0);
    std::string cmd = "rm -rf '" + root + "'";
    (void)!system(cmd.c_str());
  }
  RectF32 panel() { return sidebar_rect(&sb, kArea, 1); }
  // A finished scan is taken over inside sidebar_update, so sleeping alone would never clear the
  // job. The ASSERT leaves only this helper on a timeout; the calling test runs on with the
  // failure recorded.
  void wait_for_scan() {
    // The scan thread: waited for by the clock, the ceiling only ends a hang.
    for (u64 end = os_now_us() + 30000000; sb.files.job && os_now_us() < end;) {
      usleep(1000);
      sidebar_update(&sb, 0.016f, 1);
    }
    ASSERT_EQ(sb.files.job, nullptr);
  }
  void open_at_root() {
    sb.tab = SidebarTab_Files;
    sidebar_files_point_at(&sb, root.c_str());
    sidebar_open(&sb, SidebarTab_Files);
    wait_for_scan();
  }
  // Reads the view, which is what the filter leaves, not the full set of scanned entries. Paths
  // are relative to the listed root.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (u32 i = 0; i < sb.files.view_count; i += 1) out.push_back(sb.files.view_items[i].path);
    return out;
  }
  // Draws one frame into a fresh bucket and returns the footer hint. The default pointer lies
  // outside the panel, so nothing is hovered.
  std::string draw(Vec2F32 pointer = Vec2F32{-1, -1}) {
    drawn.clear();
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    String8 hint = files_panel_draw(&sb, panel(), 1, pointer, &theme, FilesPanelFonts{});
    draw_bucket_pop();
    return std::string((const char *)hint.str, hint.size);
  }
  // Compares whole strings: text drawn in several pieces or shortened with an ellipsis does not
  // match.
  bool drew(const std::string &text) {
    for (const std::string &d : drawn) {
      if (d == text) return true;
    }
    return false;
  }
};

TEST_F(FilesTabTest, PressingThreeSwitchesWithoutTypingIt) {
  sidebar_open(&sb, SidebarTab_Alerts);
  EXPECT_TRUE(sidebar_key(&sb, &store, Key_3, 0, 0, 0, 0, 0));
  EXPECT_EQ(sb.tab, SidebarTab_Files);
  // The key press that switched tabs is followed by its character. That first '3' is swallowed,
  // and the next one is ordinary filter text.
  files_char(&sb, '3');
  EXPECT_EQ(sb.files.filter_length, 0u);
  files_char(&sb, '3');
  EXPECT_EQ(std::string(sb.files.filter, sb.files.filter_length), "3");
  wait_for_scan();
}

TEST_F(FilesTabTest, TextReachesTheFilterOnlyOnTheFilesTab) {
  open_at_root();
  sidebar_select_tab(&sb, SidebarTab_Changes);
  files_char(&sb, 'm');
  EXPECT_EQ(sb.files.filter_length, 0u);
  sidebar_select_tab(&sb, SidebarTab_Files);
  files_char(&sb, 'v');
  files_char(&sb, 'i');
  // With a filter the view reaches nested files, while the unfiltered root shows only its direct
  // children.
  EXPECT_EQ(rows(), (std::vector<std::string>{"src/ui/view.c"})) << "node_modules/pkg/index.js was never listed";
}

TEST_F(FilesTabTest, TheRootListsFoldersFirstAndSkipsInsideNodeModules) {
  open_at_root();
  // Plain byte order would put README.md before readme, since 'R' sorts below 'r'; here the
  // shorter name comes first.
  EXPECT_EQ(rows(), (std::vector<std::string>{"node_modules", "src", "readme", "README.md"}));
  // Checks the scanned entries, not the view, because the unfiltered view would hide nested paths
  // anyway. rfind with position 0 returns 0 only for a path that starts with the prefix.
  for (u32 i = 0; i < sb.files.entry_count; i += 1) {
    EXPECT_NE(std::string(sb.files.entries[i].path).rfind("node_modules/", 0), 0u) << sb.files.entries[i].path;
  }
  draw();
  EXPECT_TRUE(drew("4 items"));
  EXPECT_TRUE(drew("Files"));
}

TEST_F(FilesTabTest, ClicksOnRowsAndBetweenThem) {
  open_at_root();
  RectF32 r = panel();
  RectF32 list = sidebar_files_rows_rect(r, 1);
  f32 x = (r.x0 + r.x1) / 2;
  // The 4-pixel gap under row 0 selects nothing.
  sb.files.selection = 3;
  // Rows repeat every 52 px, 48 of row and 4 of gap, so an offset of 50 falls between 48 and 52.
  sidebar_files_click(&sb, r, 1, Vec2F32{x, list.y0 + 50});
  EXPECT_EQ(sb.files.selection, 3u);
  // A file row picks the file.
  sidebar_files_click(&sb, r, 1, Vec2F32{x, list.y0 + 2 * 52 + 10});
  // The click was at offset 114, which is 10 px into row 2, the third row: readme.
  EXPECT_EQ(std::string(sb.files.file_to_open), root + "/readme");
  // A folder row opens the folder at once; clicks while it is read do nothing.
  sidebar_files_click(&sb, r, 1, Vec2F32{x, list.y0 + 52 + 10});
  EXPECT_EQ(std::string(sb.files.root), root + "/src");
  EXPECT_NE(sb.files.job, nullptr);
  sidebar_files_click(&sb, r, 1, Vec2F32{x, list.y0 + 10});
  EXPECT_EQ(std::string(sb.files.root), root + "/src");
  wait_for_scan();
  EXPECT_EQ(rows(), (std::vector<std::string>{"ui", "main.c"}));
  // The parent button goes back up.
  SidebarFilesHeader h = sidebar_files_header_layout(r, 1);
  sidebar_files_click(&sb, r, 1, Vec2F32{(h.parent.x0 + h.parent.x1) / 2, (h.parent.y0 + h.parent.y1) / 2});
  EXPECT_EQ(std::string(sb.files.root), root);
  wait_for_scan();
  EXPECT_EQ(draw(Vec2F32{(h.parent.x0 + h.parent.x1) / 2, (h.parent.y0 + h.parent.y1) / 2}), "Parent folder \xC2\xB7 Ctrl+Up");
}

TEST_F(FilesTabTest, KeysNavigateAndFilter) {
  open_at_root();
  // The selection starts on row 0, node_modules, so one Down reaches src.
  files_key(&sb, Key_Down, 0, 0, 0);
  files_key(&sb, Key_Enter, 0, 0, 0);
  EXPECT_EQ(std::string(sb.files.root), root + "/src") << "Enter opens the selected folder";
  wait_for_scan();
  files_key(&sb, Key_Up, 1, 0, 0);
  EXPECT_EQ(std::string(sb.files.root), root) << "Ctrl+Up";
  wait_for_scan();
  sidebar_files_go_up(&sb);
  char parent[FILES_PATH_CAPACITY];
  ASSERT_TRUE(files_parent_folder(root.c_str(), parent));
  // The expected path comes from files_parent_folder, as this step climbs above the test's own
  // tree.
  EXPECT_EQ(std::string(sb.files.root), parent) << "Alt+Left";
  // Drops the scan instead of waiting for it: the parent is the shared temporary folder, whose
  // contents the test does not control.
  files_scan_release(&sb.files);
}

TEST_F(FilesTabTest, PointingAtTheSameFolderKeepsTheList) {
  open_at_root();
  files_char(&sb, 'r');
  files_char(&sb, 'e');
  u32 view = sb.files.view_count;
  // An empty view would make the later comparison of counts pass without proving anything.
  ASSERT_GT(view, 0u);
  EXPECT_FALSE(sidebar_files_point_at(&sb, root.c_str()));
  EXPECT_EQ(std::string(sb.files.filter, sb.files.filter_length), "re");
  EXPECT_EQ(sb.files.view_count, view);
  std::string src = root + "/src";
  // A different folder returns true, clears the filter and becomes the base folder, before its
  // scan has finished.
  EXPECT_TRUE(sidebar_files_point_at(&sb, src.c_str()));
  EXPECT_EQ(sb.files.filter_length, 0u);
  EXPECT_EQ(std::string(sb.files.base_folder), src);
  wait_for_scan();
  EXPECT_EQ(rows(), (std::vector<std::string>{"ui", "main.c"}));
}

TEST_F(FilesTabTest, EmptyStatesAndHints) {
  open_at_root();
  files_char(&sb, 'q');
  files_char(&sb, 'q');
  files_char(&sb, 'q');
  draw();
  EXPECT_TRUE(drew("0 results"));
  EXPECT_TRUE(drew("No matching files"));
  // Ctrl+L and a single Backspace together empty all three typed characters.
  files_key(&sb, Key_L, 1, 0, 0);
  files_key(&sb, Key_Backspace, 0, 0, 0);
  EXPECT_EQ(sb.files.filter_length, 0u);
  // Set by hand, since this small tree does not reach the search limit.
  sb.files.truncated = 1;
  EXPECT_EQ(draw(), "Search limited; open a subfolder to find more");
  snprintf(sb.files.status, sizeof(sb.files.status), "Preview unavailable for this file type.");
  // truncated is still set here, so this also shows that a status message takes precedence over
  // the limit hint.
  EXPECT_EQ(draw(), "Preview unavailable for this file type.");
  std::string gone = root + "/nothing-here";
  sidebar_files_point_at(&sb, gone.c_str());
  // The read failure is reported through the scan job, so the empty state can be checked only once
  // the job is gone.
  wait_for_scan();
  draw();
  EXPECT_TRUE(drew("Unable to read folder"));
}

}  // namespace
