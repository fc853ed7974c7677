// keybindings.json refused at start-up: the user is told "kept as
// keybindings.json.bad" (or the name the copy took) only when the file really
// was set aside. A hotkey save
// that cannot write is kept as failed with its reason until a save writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include "app/app_keybindings.h"
#include "qor_core/posix/base/posix_file_faults.h"

#if !defined(_WIN32)
namespace {

TEST(KeybindKeep, TheNoticeSaysKeptOnlyWhenTheFileWasSetAside) {
  char tmpl[] = "/tmp/velto-keys-keep-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string appdata = tmpl, folder = appdata + "/Velto", path = folder + "/keybindings.json", bad = path + ".bad";
  const char *old_appdata = getenv("APPDATA");
  std::string saved = old_appdata ? old_appdata : "";
  setenv("APPDATA", appdata.c_str(), 1);
  struct Case {
    const char *name;
    bool bad_is_busy;    // a folder with a file in it stands at the first kept name
    bool fail_write;     // the disk fills up while the copy is written
    const char *kept;    // the name it is kept under, or null
  };
  const Case cases[] = {
    {"kept", false, false, "keybindings.json.bad"},
    {"a folder at .bad is left alone", true, false, "keybindings.json.bad.2"},
    {"the keep fails", false, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -rf '" + folder + "'").c_str());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (c.bad_is_busy) {
      ASSERT_EQ(mkdir(bad.c_str(), 0755), 0);
      FILE *inside = fopen((bad + "/x").c_str(), "wb");
      ASSERT_TRUE(inside);
      fclose(inside);
    }
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("{\"bindings\": [", f);   // cut short
    fclose(f);
    keybind_set_defaults(&keybind_table);
    if (c.fail_write) posix_file_fail_at(PosixFileStep_Write, 1);
    keybind_load();
    posix_file_fail_at(PosixFileStep_Write, 0);
    EXPECT_EQ(strncmp(keybind_load_problem, "not JSON", 8), 0) << keybind_load_problem;
    EXPECT_EQ(keybind_load_kept.kept != 0, c.kept != nullptr);
    EXPECT_STREQ(keybind_load_kept.name, c.kept ? c.kept : "");
    struct stat st = {};
    EXPECT_EQ(stat((folder + "/" + (c.kept ? c.kept : "keybindings.json.bad")).c_str(), &st) == 0 && S_ISREG(st.st_mode),
              c.kept != nullptr);
    if (c.bad_is_busy) {
      EXPECT_TRUE(stat((bad + "/x").c_str(), &st) == 0) << "the folder at .bad is left as it was";
    }
    keybind_load_problem[0] = 0;
  }
  if (old_appdata) setenv("APPDATA", saved.c_str(), 1);
  else unsetenv("APPDATA");
  (void)!system(("rm -rf '" + appdata + "'").c_str());
}

// A save that cannot write (the disk is full, a folder stands in the file's
// place) leaves keybind_save_state failed with its reason, the file as it was;
// the next save that writes clears it.
TEST(KeybindKeep, AFailedSaveIsKeptUntilASaveWrites) {
  char tmpl[] = "/tmp/velto-keys-save-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string appdata = tmpl, folder = appdata + "/Velto", path = folder + "/keybindings.json";
  const char *old_appdata = getenv("APPDATA");
  std::string saved = old_appdata ? old_appdata : "";
  setenv("APPDATA", appdata.c_str(), 1);
  struct Case {
    const char *name;
    bool folder_in_place;   // else the disk fills up during the write
    const char *problem;
  };
  const Case cases[] = {
    {"the disk is full", false, "keybindings.json: it could not be written"},
    {"a folder stands in its place", true, "keybindings.json: a folder stands in its place"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    (void)!system(("rm -rf '" + folder + "'").c_str());
    keybind_set_defaults(&keybind_table);
    keybind_save_state = KeybindSaveState{};
    if (c.folder_in_place) {
      ASSERT_EQ(system(("mkdir -p '" + path + "' && touch '" + path + "/x'").c_str()), 0);
    } else {
      posix_file_fail_at(PosixFileStep_Write, 1);
    }
    keybind_save();
    posix_file_fail_at(PosixFileStep_Write, 0);
    EXPECT_TRUE(keybind_save_state.failed);
    EXPECT_STREQ(keybind_save_state.problem, c.problem);
    struct stat st = {};
    EXPECT_FALSE(stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "no half file in its place";

    (void)!system(("rm -rf '" + path + "'").c_str());
    keybind_save();
    EXPECT_FALSE(keybind_save_state.failed);
    KeyBindingTable read = {};
    EXPECT_TRUE(keybind_load_from(str8_cstring(path.c_str()), &read, 0, 0)) << "the table is in the file";
  }
  keybind_save_state = KeybindSaveState{};
  if (old_appdata) setenv("APPDATA", saved.c_str(), 1);
  else unsetenv("APPDATA");
  (void)!system(("rm -rf '" + appdata + "'").c_str());
}

}  // namespace
#endif
