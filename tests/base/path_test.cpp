// Path normalisation: styles, separators and dot components.
#include <gtest/gtest.h>
#include "qor_core/base/base_inc.h"

namespace {

TEST(PathNormalize, Table) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c", "C:/a/c"},
      {"/x/../..", "/.."},
      {"a/..", ""},
      {"a//b", "a/b"},
      {"C:", "C:"},
      {"C:\\..\\x", "C:/../x"},       // the drive is never popped
      {"c:/Users/me/", "c:/Users/me"},
      {"/", "/"},
      {"", ""},
      {"../a/./b", "../a/b"},
      {"a/b/../../..", ".."},
      {"C:foo\\..", ""},              // a drive-relative path is relative
      {"./.", ""},
  };
  Arena *arena = arena_alloc();
  for (const auto &c : cases) {
    String8 r = str8_path_normalize(arena, str8_cstring(c.in));
    EXPECT_EQ(std::string((char *)r.str, r.size), c.out) << c.in;
    EXPECT_EQ(r.str[r.size], 0) << c.in;
  }
  arena_destroy(arena);
}

// The result lives on the caller's arena even when that arena is the thread's
// first scratch arena (the temporary work must go to the other one).
TEST(PathNormalize, ResultSurvivesOnScratchArena) {
  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  String8 r = str8_path_normalize(scratch, str8_lit("C:\\one\\two\\..\\three"));
  String8 filler = str8_printf(scratch, "%s", "overwrite-me-if-shared");
  EXPECT_EQ(std::string((char *)r.str, r.size), "C:/one/three");
  EXPECT_EQ(filler.size, 22u);
  arena_scope_end(scope);
}

}  // namespace
