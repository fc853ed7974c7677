// Profile icons from program files, against the real system (Wine in CI): a
// bare program name found by the safe lookup, its icon read with its alpha.
#if defined(_WIN32)
#include "session/profile_icon.h"
#include <gtest/gtest.h>

TEST(ProgramIcon, AnacondaProfileGetsItsProgramsIcon) {
  Arena *arena = arena_alloc();
  ShellProfileList *list = push_array(arena, ShellProfileList, 1);
  list->defer_icons = 1;
  const struct {
    const char *name;
    const char *command;
    b32 loads;
  } cases[] = {
    {"bare name with arguments", "cmd.exe /K C:\\anaconda3\\Scripts\\activate.bat", 1},
    {"quoted full path", "\"C:\\windows\\system32\\cmd.exe\" /K echo", 1},
    {"no program", "   ", 0},
    {"missing program", "no-such-program-here.exe", 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    ShellProfile p = {};
    p.kind = ShellProfile_Anaconda;
    p.command = str8_cstring(c.command);
    profile_icon_load(arena, list, &p);
    EXPECT_EQ(p.icon_pixels != 0, c.loads);
    if (c.loads) {
      EXPECT_GE(p.icon_w, 1u);
      EXPECT_LE(p.icon_w, (u32)ICON_EXE_MAX_SIDE);
      EXPECT_GE(p.icon_h, 1u);
      // Some pixel is visible.
      u32 opaque = 0;
      for (u64 i = 0; i < (u64)p.icon_w * p.icon_h; i += 1) opaque += p.icon_pixels[i * 4 + 3] != 0;
      EXPECT_GT(opaque, 0u);
    }
  }
  arena_destroy(arena);
}
#endif
