// Refused configuration and key binding files met start after start: each
// refusal is kept under a name of its own beside the earlier kept copies
// (".bad", ".bad.2", ...), an earlier copy is never written over, and the
// user is told the name the copy really has.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include "app/app_config.h"
#include "app/app_keybindings.h"
#include "qor_core/posix/base/posix_file_faults.h"

#if !defined(_WIN32)
namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void spit(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Loads the file the way a start does; the name its refused copy was kept under (empty: not kept).
typedef FileKeptNote LoadOnce(const std::string &folder, std::string *problem);

FileKeptNote load_config(const std::string &folder, std::string *problem) {
  AppConfig c;
  config_set_defaults(&c, 0);
  ConfigLoadReport report = {};
  config_load_from(str8_cstring(folder.c_str()), &c, &report);
  *problem = report.json.problem;
  return report.json.keep;
}

FileKeptNote load_keybindings(const std::string &folder, std::string *problem) {
  KeyBindingTable t;
  keybind_set_defaults(&t);
  std::string path = folder + "/keybindings.json";
  char text[160] = "";
  FileKeptNote kept = {};
  keybind_load_from(str8_cstring(path.c_str()), &t, text, sizeof(text), &kept);
  *problem = text;
  return kept;
}

TEST(ConfigKeep, EveryRefusalKeepsItsOwnCopyAndNamesIt) {
  struct Case {
    const char *file;
    LoadOnce *load;
    const char *earlier_bad;   // a ".bad" an earlier Velto kept (the latest only), or null
    const char *kept_as[3];    // the names the three refusals in a row are kept under
  };
  const Case cases[] = {
    {"config.json", load_config, nullptr, {"config.json.bad", "config.json.bad.2", "config.json.bad.3"}},
    {"keybindings.json", load_keybindings, nullptr,
     {"keybindings.json.bad", "keybindings.json.bad.2", "keybindings.json.bad.3"}},
    {"config.json", load_config, "{\"kept by an older Velto",
     {"config.json.bad.2", "config.json.bad.3", "config.json.bad.4"}},
    {"keybindings.json", load_keybindings, "{\"kept by an older Velto",
     {"keybindings.json.bad.2", "keybindings.json.bad.3", "keybindings.json.bad.4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.earlier_bad ? " beside an older .bad" : ""));
    char tmpl[] = "/tmp/velto-config-keep-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string folder = tmpl, path = folder + "/" + c.file;
    if (c.earlier_bad) spit(path + ".bad", c.earlier_bad);
    for (u32 start = 0; start < 3; start += 1) {
      // Each start meets a file damaged its own way (cut short after another hand edit).
      std::string damaged = "{\"hand edit " + std::to_string(start) + "\": ";
      spit(path, damaged);
      std::string problem;
      FileKeptNote kept = c.load(folder, &problem);
      EXPECT_FALSE(problem.empty());
      ASSERT_TRUE(kept.kept) << "start " << start;
      EXPECT_STREQ(kept.name, c.kept_as[start]);
      EXPECT_EQ(slurp(folder + "/" + c.kept_as[start]), damaged);

      // The same file met again (no save in between) is not kept twice.
      kept = c.load(folder, &problem);
      EXPECT_STREQ(kept.name, c.kept_as[start]);

      FileNotices notices = {};
      file_notice_refused_note(&notices, c.file, problem.c_str(), &kept);
      char told[FILE_NOTICE_CAPACITY] = "";
      ASSERT_TRUE(file_notice_take(&notices, told, sizeof(told)));
      EXPECT_EQ(std::string(told), std::string(c.file) + " refused\n" + problem + "; kept as " + c.kept_as[start]);
    }
    for (u32 start = 0; start < 3; start += 1) {
      EXPECT_EQ(slurp(folder + "/" + c.kept_as[start]), "{\"hand edit " + std::to_string(start) + "\": ")
          << "an earlier copy is never written over";
    }
    if (c.earlier_bad) {
      EXPECT_EQ(slurp(path + ".bad"), c.earlier_bad);
    }
    EXPECT_EQ(access((path + ".bad." + std::to_string(c.earlier_bad ? 5 : 4)).c_str(), F_OK), -1) << "one copy per refusal";
    EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
  }
}

// A configuration or key binding file another program holds open, whatever it
// shares, is not a damaged one: a start leaves it as it is (no ".bad"), says
// it is held, and an unchanged configuration is not saved over it.
TEST(ConfigKeep, AHeldFileIsLeftAsItIs) {
  struct Case {
    const char *file;
    const char *bytes;
    b32 moves_too;   // the holder shares no delete either
  };
  const Case cases[] = {
    {"config.json", "{\"font_size\": 20}", 1},
    {"config.json", "{\"font_size\": 20}", 0},
    {"keybindings.json", "{ \"bindings\": [ { \"command\": \"Tab_New\", \"ctrl\": true, \"key\": \"Y\" } ] }", 1},
    {"keybindings.json", "{ \"bindings\": [ { \"command\": \"Tab_New\", \"ctrl\": true, \"key\": \"Y\" } ] }", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.moves_too ? " held without sharing" : " held sharing delete"));
    char tmpl[] = "/tmp/velto-config-held-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string folder = tmpl, path = folder + "/" + c.file;
    spit(path, c.bytes);
    posix_file_hold(path.c_str(), c.moves_too);
    std::string problem;
    b32 held = 0;
    FileKeptNote kept = {};
    if (!strcmp(c.file, "config.json")) {
      AppConfig config;
      config_set_defaults(&config, 0);
      ConfigLoadReport report = {};
      config_load_from(str8_cstring(folder.c_str()), &config, &report);
      problem = report.json.problem;
      held = report.json.held;
      kept = report.json.keep;
      ConfigStored stored = {};
      config_stored_after_load(&stored, &config, &report);
      setenv("APPDATA", folder.c_str(), 1);   // a save, were there one, stays in the test's folder
      EXPECT_FALSE(config_save_if_changed(&config, &stored)) << "an unchanged configuration is not saved over it";
      unsetenv("APPDATA");
    } else {
      KeyBindingTable table;
      keybind_set_defaults(&table);
      char text[160] = "";
      keybind_load_from(str8_cstring(path.c_str()), &table, text, sizeof(text), &kept, &held);
      problem = text;
    }
    posix_file_hold(0, 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(problem, "another program holds it open");
    EXPECT_FALSE(kept.kept);
    EXPECT_EQ(slurp(path), c.bytes) << "left as it is";
    EXPECT_EQ(access((path + ".bad").c_str(), F_OK), -1) << "not set aside";
    EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
  }
}

}  // namespace
#endif
