// The viewer on Windows: a file the file system marks read-only (the
// attribute set through SetFileAttributesW, as Explorer and attrib set it)
// opens marked read-only and takes no typing; a save that fails names the
// system's cause.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include "ui/viewer.h"

namespace {

// Checks, against real files in a scratch directory, that the viewer respects the read-only
// attribute and explains a failed write. WinDir makes the directory and later empties and removes
// it; ViewerWin32 pairs one with a viewer state that SetUp initialises and TearDown releases. The
// tests write files through dir, open them in the viewer, send typing as window events, and
// compare the state and the bytes left on disk.
struct WinDir {
  std::string path;
  WinDir() {
    char base[MAX_PATH];
    GetTempPathA(sizeof(base), base);
    path = std::string(base) + "velto_viewer_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), 0);
  }
  ~WinDir() {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string file = path + "\\" + data.cFileName;
        // DeleteFileA refuses a file that has the read-only attribute, which one test sets on
        // marked.txt, so it is cleared first.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    // Only an empty directory can be removed, so this follows the deletions.
    RemoveDirectoryA(path.c_str());
  }
  std::string write(const char *name, const std::string &bytes) {
    std::string file = path + "\\" + name;
    FILE *f = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return file;
  }
};

std::string read_all(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

struct ViewerWin32 : ::testing::Test {
  std::unique_ptr<ViewerState> v{new ViewerState()};
  WinDir dir;
  void SetUp() override { viewer_init(v.get()); }
  void TearDown() override {
    viewer_release(v.get());
    free(v->text);
  }
  void type(u32 codepoint) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Text;
    e.character = codepoint;
    viewer_input(v.get(), &e, 1);
  }
};

TEST_F(ViewerWin32, AFileMarkedReadOnlyOpensReadOnly) {
  std::string plain = dir.write("plain.txt", "edit me\r\n");
  std::string marked = dir.write("marked.txt", "keep me\r\n");
  ASSERT_TRUE(SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(viewer_open(v.get(), plain.c_str(), FileKind_Text));
  EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_None);
  viewer_close(v.get());
  ASSERT_TRUE(viewer_open(v.get(), marked.c_str(), FileKind_Text));
  EXPECT_EQ(v->read_only, (u32)ViewerReadOnly_FileReadOnly);
  type('x');
  EXPECT_EQ(v->modified, 0u) << "typing starts no edit that cannot be saved";
  // Saving must fail even with nothing modified, and the next line shows that the refused save
  // left the bytes alone.
  EXPECT_FALSE(viewer_save(v.get()));
  EXPECT_EQ(read_all(marked), "keep me\r\n");
}

TEST_F(ViewerWin32, AFailedWriteNamesTheSystemsCause) {
  // A name Windows refuses: the cause is the system's text, not a bare number.
  std::string bad = dir.path + "\\no?such<folder\\x.txt";
  char reason[160] = "";
  EXPECT_FALSE(viewer_write_file(bad.c_str(), (const u8 *)"x", 1, reason, sizeof(reason)));
  std::string why = reason;
  // npos is also greater than 8, so the check below proves something only once the mark is known
  // to be present; it then asks for at least nine characters before it.
  EXPECT_NE(why.find("(error "), std::string::npos) << why;
  EXPECT_GT(why.find("(error "), 8u) << "a text comes before the number: " << why;
}

}  // namespace
