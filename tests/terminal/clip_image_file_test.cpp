// Paste Image's file: written whole or not at all, and each failure named.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <string>
#include <vector>
#include "terminal/clip_image_file.h"

namespace {

// Checks that writing a clipboard image leaves either the complete file under its name or nothing
// at all, with a result that tells the causes apart. Each test that writes gets its own temporary
// folder, deleted when the object goes out of scope. Listing the whole folder, rather than looking
// for one file, also reveals a leftover temporary file.
struct ClipFolder {
  std::string path;
  ClipFolder() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/velto_clip_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    path = mkdtemp(&pattern[0]);
    // The folder and file name are joined without a separator, so the folder must end in one.
    path += "/";
  }
  ~ClipFolder() { (void)!system(("rm -rf '" + path + "'").c_str()); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    DIR *d = opendir(path.c_str());
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    }
    closedir(d);
    return out;
  }
};

String8 s8(const std::string &s) { return str8((u8 *)s.data(), s.size()); }

TEST(ClipImageFile, WrittenWholeUnderItsName) {
  ClipFolder folder;
  Arena *arena = arena_alloc();
  // Not a real PNG: the bytes are stored as they come, without being decoded.
  std::string png(5000, 'p');
  String8 path = {};
  ASSERT_EQ(clip_image_write(arena, s8(folder.path), str8_lit("velto_clip_1.png"), s8(png), &path), ClipImage_Saved);
  EXPECT_EQ(std::string((char *)path.str, path.size), folder.path + "velto_clip_1.png");
  String8 back = os_file_read_all(arena, path);
  EXPECT_EQ(std::string((char *)back.str, back.size), png);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"velto_clip_1.png"});
  arena_destroy(arena);
}

// A write that stops part-way (here the file-size limit; a full disk does the
// same) leaves no file behind, neither the image nor its temporary file, and
// says the write failed, not that the clipboard was empty.
TEST(ClipImageFile, FailedWriteLeavesNothingAndNamesTheCause) {
  ClipFolder folder;
  Arena *arena = arena_alloc();
  std::string png(64 * 1024, 'p');
  String8 path = {};
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process; ignored, the write returns an error instead.
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  ClipImageResult result = clip_image_write(arena, s8(folder.path), str8_lit("velto_clip_2.png"), s8(png), &path);
  // The limit holds for the whole process, so it is restored before any check can print or return.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_EQ(result, ClipImage_WriteFailed);
  EXPECT_EQ(path.size, 0u);
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
  // The std::string makes this compare the texts, not the pointers.
  EXPECT_NE(std::string(clip_image_result_text(result)), clip_image_result_text(ClipImage_NoImage));
  arena_destroy(arena);
}

TEST(ClipImageFile, MissingFolderOrImageNamed) {
  Arena *arena = arena_alloc();
  String8 path = {};
  EXPECT_EQ(clip_image_write(arena, str8_lit("/nonexistent-velto-folder/"), str8_lit("a.png"), str8_lit("png"), &path),
            ClipImage_WriteFailed);
  EXPECT_EQ(clip_image_write(arena, str8_empty(), str8_lit("a.png"), str8_lit("png"), &path), ClipImage_NoFolder);
  // This folder exists, so only the empty image can be the cause.
  EXPECT_EQ(clip_image_write(arena, str8_lit("/tmp/"), str8_lit("a.png"), str8_empty(), &path), ClipImage_Unreadable);
  EXPECT_EQ(path.size, 0u);
  arena_destroy(arena);
}

}  // namespace
