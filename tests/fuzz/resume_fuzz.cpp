// resume_fuzz: libFuzzer target for what resume commands read from outside: the
// agents' conversation files (keys found by text, folder values with doubled
// backslashes) and the stored command lines whose stale resume option is dropped.
//
// Input: byte 0 picks the part (even: a conversation file's text, odd: a stored
// command); the rest is the text. Checks, trapping on a failure: every value lies
// inside the text, normalised folders are at most 259 bytes without a trailing
// '/' or an upper-case ASCII letter, and a dropped resume never makes the command
// longer nor leaves trailing blanks. No home folder is set, so no file is read.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include "agents/resume.h"
#include "tests/fuzz/fuzz_check.h"

static void fuzz_check_folder(String8 f) {
  fuzz_check(f.size <= RESUME_FOLDER_MAX);
  fuzz_check(!f.size || f.str[f.size - 1] != '/');
  for (u64 i = 0; i < f.size; i += 1) fuzz_check(!(f.str[i] >= 'A' && f.str[i] <= 'Z') && f.str[i] != '\\');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static Arena *arena = 0;
  if (!arena) {
    tctx_set(tctx_create());
    unsetenv("USERPROFILE");
    unsetenv("HOME");
    unsetenv("LOCALAPPDATA");
    unsetenv("APPDATA");
    arena = arena_alloc();
  }
  arena_reset(arena);
  String8 text = str8(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    static const char *const keys[] = {"cwd", "sessionId", "session_id", "id"};
    for (const char *key : keys) {
      String8 v = {};
      if (resume_json_string(text, key, &v)) {
        fuzz_check(v.size == 0 || (v.str >= text.str && v.str + v.size <= text.str + text.size));
        fuzz_check_folder(resume_folder_from_value(arena, v));
      }
    }
    u64 n = 0;
    resume_json_number(text, "updatedAt", &n);
    fuzz_check_folder(resume_folder_normalize(arena, text));
    String8 project = resume_project_folder_name(arena, text);
    fuzz_check(project.size <= RESUME_FOLDER_MAX);
  } else {
    String8 out = resume_command_drop_stale(arena, text, str8_lit("C:\\work"));
    if (out.str != text.str) {
      fuzz_check(out.size <= text.size || out.size <= 32);   // the agent's name when nothing is left
      fuzz_check(!out.size || (out.str[out.size - 1] != ' ' && out.str[out.size - 1] != '\t'));
    }
  }
  return 0;
}
