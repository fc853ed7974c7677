// The viewer's Open button and the card's hand-offs on Windows: what reaches
// the shell. The shell itself is replaced by a recorder, so nothing is run.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "ui/filetype.h"
#include "ui/viewer.h"

namespace {

// Swaps the shell's entry point for a recorder and checks which verb, file and parameters arrive
// there. SetUp installs the recorder and makes a temporary folder, and TearDown undoes both. One
// test drives a real viewer with a mouse press on its Open button, the other calls the hand-off
// directly. Both read the shared shell_calls list, which has to be cleared before each case that
// counts its calls.
struct ShellCall { std::wstring verb, file, parameters; };
std::vector<ShellCall> shell_calls;

// Stores copies, so the caller's buffers may go away after the call. Null parameters are recorded
// as an empty string, which lets tests compare with L"". Returning 1 reports success to the
// caller.
b32 record_shell(const u16 *verb, const u16 *file, const u16 *parameters) {
  shell_calls.push_back({(const wchar_t *)verb, (const wchar_t *)file, parameters ? (const wchar_t *)parameters : L""});
  return 1;
}

std::wstring wide(const std::string &utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes, so size + 1 also holds the NUL. The length
  // -1 makes the returned count include that NUL: "ab" gives 3 and is cut to 2, while a failed
  // conversion gives 0 and an empty string.
  std::wstring out(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], (int)out.size());
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

struct ShellFixture : ::testing::Test {
  std::string folder;
  FileShellExecute *saved = 0;
  void SetUp() override {
    // Save the current function before replacing it, since TearDown puts this value back for later
    // tests.
    saved = filetype_shell_execute;
    filetype_shell_execute = record_shell;
    shell_calls.clear();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test runs that overlap from sharing a folder.
    folder = std::string(temp) + "velto_shell_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), 0);
  }
  void TearDown() override {
    filetype_shell_execute = saved;
    // RemoveDirectoryA only removes an empty folder, so each file listed by write is deleted
    // first.
    for (const std::string &name : made) DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
  }
  std::vector<std::string> made;
  std::string write(const std::string &name, const std::string &text) {
    std::string path = folder + "\\" + name;
    // Binary mode keeps the \r\n in the contents as written.
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    made.push_back(name);
    return path;
  }
};

// A launcher with text content reaches the viewer; its Open button shows it
// selected in Explorer and hands nothing else to the shell.
TEST_F(ShellFixture, OpenButtonShowsLaunchersInExplorer) {
  struct OpenCase { const char *name; const char *content; b32 opened; };
  const OpenCase cases[] = {
    {"x.settingcontent-ms", "<?xml version=\"1.0\"?><PCSettings><DeepLink>cmd.exe</DeepLink></PCSettings>\r\n", 0},
    {"x.website", "[internetshortcut]\r\nURL=file:///C:/windows/system32/cmd.exe\r\n", 0},
    {"notes.txt", "plain text\r\n", 1},
  };
  for (const OpenCase &c : cases) {
    // Without this the size check below would count calls from earlier cases too.
    shell_calls.clear();
    std::string path = write(c.name, c.content);
    FileKind kind = filetype_kind_from_path(path.c_str(), 0);
    ASSERT_EQ(kind, FileKind_Text) << c.name;
    std::unique_ptr<ViewerState> v(new ViewerState());
    viewer_init(v.get());
    ASSERT_TRUE(viewer_open(v.get(), path.c_str(), kind)) << c.name;
    // The rectangles are set by hand because the test draws nothing. The press at (900, 20) lies
    // inside the button's 874..948 by 8..36.
    v->panel = RectF32{0, 0, 1000, 700};
    v->open_button = RectF32{874, 8, 948, 36};
    WindowEvent e = {};
    e.kind = WindowEventKind_Press;
    e.key = Key_LeftMouseButton;
    e.position = Vec2F32{900, 20};
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
    ASSERT_EQ(shell_calls.size(), 1u) << c.name;
    EXPECT_EQ(shell_calls[0].verb, L"open");
    if (c.opened) {
      EXPECT_EQ(shell_calls[0].file, wide(path)) << c.name;
      EXPECT_EQ(shell_calls[0].parameters, L"");
    } else {
      EXPECT_EQ(shell_calls[0].file, L"explorer.exe") << c.name;
      EXPECT_EQ(shell_calls[0].parameters, L"/select,\"" + wide(path) + L"\"") << c.name;
    }
    viewer_release(v.get());
    free(v->text);
  }
}

// A "folder" that is a file on the disk is not opened: the shell would run it.
TEST_F(ShellFixture, FolderHandOffChecksTheDisk) {
  // An ordinary file passed as FileKind_Folder must be selected, while the real directory passed
  // with the same kind is opened. Both go through the recorder, in this order.
  std::string file = write("tool.txt", "x");
  EXPECT_EQ(filetype_shell_hand_off(file.c_str(), FileKind_Folder, 0), FileHandOff_Select);
  EXPECT_EQ(filetype_shell_hand_off(folder.c_str(), FileKind_Folder, 0), FileHandOff_Open);
  ASSERT_EQ(shell_calls.size(), 2u);
  EXPECT_EQ(shell_calls[0].file, L"explorer.exe");
  EXPECT_EQ(shell_calls[1].file, wide(folder));
}

}  // namespace
