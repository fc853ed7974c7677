// The frame recorder's files under Windows: a folder whose name is outside the
// ANSI code page (a user name or a project folder in another script) gets its
// film.jsonl and BMP paths whole.
#include <gtest/gtest.h>
#include "server/film.h"
#include <windows.h>
#include <string>

// Shared at file scope because film_capture is handed a null user pointer here; it is cleared for
// each folder.
static std::string saved_paths;

static b32 record_save(void *, const char *path) {
  saved_paths += path;
  saved_paths += "\n";
  return 1;
}

static std::string utf8_of(const std::wstring &w) {
  // The first call only measures. As the length is passed explicitly, n counts no terminator and
  // the string gets exactly the converted bytes.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), 0, 0, 0, 0);
  std::string s((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, 0, 0);
  return s;
}

TEST(FilmFiles, FolderOutsideTheAnsiCodePage) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // The last character of the second name lies beyond U+FFFF: two UTF-16 units, four UTF-8 bytes.
  const std::wstring names[] = {L"velto_film_\u00e9\u6f22\u5b57", L"velto_film_\u0436\u00fc\U0001F600"};
  for (const std::wstring &name : names) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    std::wstring folder = std::wstring(temp) + name + L"_" + std::to_wstring(GetCurrentProcessId());
    std::string folder8 = utf8_of(folder);
    ASSERT_EQ(folder8.find(' '), std::string::npos) << "the film command reads a folder without blanks";
    FilmRecorder film = {};
    char reply[256];
    film_command(&film, (folder8 + " 2 60").c_str(), reply, sizeof(reply));
    ASSERT_STREQ(reply, "OK film armed frames=2 fps=60.0\n") << folder8;
    saved_paths.clear();
    FilmFrame frame = {};
    film_capture(&film, &frame, 1, record_save, 0);
    // This second frame reaches the wanted count, which closes film.jsonl before it is read and
    // deleted below.
    film_capture(&film, &frame, 2, record_save, 0);
    EXPECT_FALSE(film.active);
    EXPECT_EQ(saved_paths, folder8 + "\\f0000.bmp\n" + folder8 + "\\f0001.bmp\n");

    std::wstring lines_path = folder + L"\\film.jsonl";
    FILE *f = _wfopen(lines_path.c_str(), L"rb");
    ASSERT_NE(f, nullptr) << "no film.jsonl in " << folder8;
    char text[4096];
    size_t got = fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    text[got] = 0;
    std::string lines(text);
    EXPECT_EQ(lines.rfind("{\"i\":0,", 0), 0u) << lines;
    EXPECT_NE(lines.find("\n{\"i\":1,"), std::string::npos) << lines;
    DeleteFileW(lines_path.c_str());
    // RemoveDirectoryW removes only an empty folder, and record_save writes no BMP, so a file left
    // under a garbled name would make this fail.
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "the folder holds files other than film.jsonl";
  }
}
