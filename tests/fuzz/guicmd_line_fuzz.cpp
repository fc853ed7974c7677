// guicmd_line_fuzz: libFuzzer target for the window pipe's line parsing and the
// controller's reading of the window's replies.
//
// Input: one pipe message (cut to 1023 bytes and NUL-terminated, as the server
// queues it). Checks, trapping on a failure:
//   - the matched command's arguments lie inside the line;
//   - the split/spawn options stay within their capacities and the text left
//     is never longer than the line;
//   - a leading pane id's rest lies inside the line;
//   - send-keys yields at most 2046 bytes;
//   - a reply of the same bytes is coloured without reading past it.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "server/guicmd.h"
#include "server/ctl.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Arena *arena = fuzz_arena();
  char line[GUICMD_LINE_MAX + 1];
  size_t n = size < (size_t)GUICMD_LINE_MAX ? size : (size_t)GUICMD_LINE_MAX;
  memcpy(line, data, n);
  line[n] = 0;
  u64 length = strlen(line);

  GuiCmdMatch m = guicmd_match(line);
  fuzz_check(m.args >= line && m.args <= line + length);

  char text[GUICMD_LINE_MAX + 1];
  memcpy(text, m.args, strlen(m.args) + 1);
  GuiCmdOptions o;
  guicmd_parse_split_options(text, &o);
  fuzz_check(strlen(o.folder) < GUICMD_FOLDER_CAPACITY && strlen(o.title) < GUICMD_TITLE_CAPACITY);
  fuzz_check(strlen(text) <= strlen(m.args));

  u32 id = 0;
  const char *rest = 0;
  if (guicmd_leading_id(m.args, &id, &rest)) fuzz_check(rest > m.args && rest < line + length);
  u32 direction = 0;
  guicmd_parse_direction(line, length < 64 ? length : 64, &direction);

  u8 keys[GUICMD_KEYS_MAX];
  fuzz_check(guicmd_decode_keys(m.args, keys, sizeof(keys)) <= GUICMD_KEYS_MAX);

  ArenaScope scope = arena_scope_begin(arena);
  CtlPalette on;
  ctl_palette_init(&on, 1);
  String8 coloured = ctl_format_reply(arena, str8((const u8 *)data, size), &on);
  fuzz_check(coloured.size >= size || size == 0 || coloured.size > 0);
  arena_scope_end(scope);
  return 0;
}
