// Refuse and keep, for each kind of file the program refuses whole: the file
// is moved aside (or copied, when its owner read it whole and keeps it in
// place), an earlier refused file is never replaced, a copy already
// kept is not written again, and a failure is never told as kept.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <string>
#include "qor_core/posix/base/posix_file_faults.h"
#include "session/file_keep.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

enum Fault { NoFault, FailWrite, FailMove };

TEST(FileKeep, EachKindOfRefusedFileIsKeptOnceAndNamedToTheUser) {
  struct Case {
    const char *file;
    FileKeepNaming naming;
    bool copy;                 // read whole by its owner: copied, the file stays
    const char *earlier;       // bytes already under the first kept name, or null
    Fault fault;
    const char *kept_as;       // null: not kept
    bool all_taken = false;    // every ".refused" name holds an earlier refused file
  };
  const Case cases[] = {
    {"sessions.bin", FileKeepNaming_Refused, false, nullptr, NoFault, "sessions.bin.refused"},
    {"snap_1_2.bin", FileKeepNaming_Refused, false, "an earlier refused screen", NoFault, "snap_1_2.bin.refused.2"},
    {"preview_1_2.bin", FileKeepNaming_Refused, false, nullptr, FailMove, nullptr},
    {"config.bin", FileKeepNaming_Bad, false, nullptr, NoFault, "config.bin.bad"},
    {"config.json", FileKeepNaming_Bad, true, nullptr, NoFault, "config.json.bad"},
    {"config.json", FileKeepNaming_Bad, true, "DAMAGED", NoFault, "config.json.bad"},   // the same bytes: kept already
    {"keybindings.json", FileKeepNaming_Bad, true, "an older damaged file", NoFault, "keybindings.json.bad.2"},
    {"config.json", FileKeepNaming_Bad, true, "an older damaged file", NoFault, nullptr, true},
    {"keybindings.json", FileKeepNaming_Bad, true, nullptr, FailWrite, nullptr},
    {"sessions.bin", FileKeepNaming_Refused, false, "an earlier refused file", NoFault, nullptr, true},
  };
  Arena *arena = arena_alloc();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.earlier ? " with an earlier kept file" : "") + (c.fault ? " failing" : ""));
    char tmpl[] = "/tmp/velto-keep-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl, path = dir + "/" + c.file;
    std::string first_kept = path + (c.naming == FileKeepNaming_Bad ? ".bad" : ".refused");
    spit(path, "DAMAGED");
    if (c.earlier) spit(first_kept, c.earlier);
    for (u32 n = 2; c.all_taken && n <= FILE_KEEP_REFUSED_MAX; n += 1) spit(first_kept + "." + std::to_string(n), c.earlier);

    u32 writes = posix_file_step_uses(PosixFileStep_Write);
    if (c.fault == FailWrite) posix_file_fail_at(PosixFileStep_Write, 1);
    if (c.fault == FailMove) posix_file_fail_at(PosixFileStep_Move, 1);
    String8 bytes = c.copy ? str8_lit("DAMAGED") : str8_empty();
    FileKept kept = file_keep_refused(arena, str8((const u8 *)path.data(), path.size()), c.naming, bytes, "[test]");
    posix_file_fail_at(PosixFileStep_Write, 0);
    posix_file_fail_at(PosixFileStep_Move, 0);

    EXPECT_EQ(kept.kept != 0, c.kept_as != nullptr);
    if (c.kept_as) {
      EXPECT_EQ(std::string((const char *)kept.path.str, kept.path.size), dir + "/" + c.kept_as);
      EXPECT_EQ(slurp(dir + "/" + c.kept_as), "DAMAGED");
      EXPECT_EQ(exists(path), c.copy) << "a copy leaves the file in place; a move takes it away";
    } else {
      EXPECT_EQ(slurp(path), "DAMAGED") << "a file that could not be kept stays where it was";
    }
    if (c.earlier && std::string(c.earlier) != "DAMAGED") {
      EXPECT_EQ(slurp(first_kept), c.earlier) << "never replaced";
      EXPECT_FALSE(exists(first_kept + ".100"));
      if (c.all_taken) {
        EXPECT_EQ(slurp(first_kept + ".99"), c.earlier) << "the last name is never replaced either";
      }
    }
    if (c.earlier && std::string(c.earlier) == "DAMAGED") {
      EXPECT_EQ(posix_file_step_uses(PosixFileStep_Write), writes) << "a copy kept already is not written again";
    }

    FileNotices notices = {};
    file_notice_refused(&notices, c.file, "a reason", &kept);
    char told[FILE_NOTICE_CAPACITY] = "";
    ASSERT_TRUE(file_notice_take(&notices, told, sizeof(told)));
    std::string want = std::string(c.file) + " refused\na reason";
    if (c.kept_as) want += std::string("; kept as ") + c.kept_as;
    if (c.all_taken) want += "; not set aside: 99 earlier refused copies are kept";
    EXPECT_EQ(std::string(told), want);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  arena_destroy(arena);
}

}  // namespace
