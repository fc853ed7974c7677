// guicmd_line_fuzz: libFuzzer target for the window pipe's line parsing and the
// controller's reading of the window's replies.
//
// Input: one pipe message (cut to 1023 bytes and NUL-terminated, as the server
// queues it). Checks, trapping on a failure:
//   - the matched command's arguments lie inside the line;
//   - the split/spawn options stay within their capacities; the words left,
//     when more than one, come back whole from their command line (argv_split
//     of guicmd_command_line);
//   - the same bytes cut at NULs into controller arguments: the line the
//     controller writes splits back into exactly those arguments;
//   - a leading pane id's rest lies inside the line;
//   - a refusal is empty or one "ERR ...\n" line; a daemon command line read
//     from the same pieces has every number in its argument's range; the
//     program word of a command is a piece of it;
//   - the line's text between single quotes (its own single quotes taken
//     out) splits back into one word holding exactly that text, trailing
//     backslashes included;
//   - a program looked for with pieces of the input as its name, folder, PATH
//     and PATHEXT is either refused or found as a path the file query took;
//   - send-keys yields at most 2046 bytes;
//   - a reply of the same bytes is coloured without reading past it.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "server/guicmd.h"
#include "server/ctl.h"
#include "server/spawn_program.h"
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

  ArenaScope words_scope = arena_scope_begin(arena);
  GuiCmdOptions o;
  ArgvWords words = guicmd_parse_split_options(arena, m.args, &o);
  fuzz_check(strlen(o.folder) < GUICMD_FOLDER_CAPACITY && strlen(o.title) < GUICMD_TITLE_CAPACITY);
  fuzz_check(words.count <= length / 2 + 1);
  if (words.count > 1) {
    ArgvWords back = argv_split(arena, guicmd_command_line(arena, words.words, words.count));
    fuzz_check(back.count == words.count);
    for (u64 i = 0; i < back.count; i += 1) fuzz_check(str8_matches(back.words[i].text, words.words[i].text, 0));
  }
  GuiCmdPaneLine split = guicmd_parse_split(arena, m.args);
  GuiCmdPaneLine spawn = guicmd_parse_spawn(arena, m.args);
  fuzz_check(strlen(split.options.folder) < GUICMD_FOLDER_CAPACITY && strlen(spawn.options.title) < GUICMD_TITLE_CAPACITY);

  // The controller's side: the input's NUL-separated pieces as its arguments.
  // Without a folder of its own it adds nothing, so the words are the arguments.
  char *argv[66] = {(char *)"veltoctl", (char *)"spawn"};
  u64 argc = 2;
  char pieces[2048 + 1];
  size_t piece_bytes = size < 2048 ? size : 2048;
  memcpy(pieces, data, piece_bytes);
  pieces[piece_bytes] = 0;
  for (size_t at = 0; at <= piece_bytes && argc < 66; at += strlen(pieces + at) + 1) argv[argc++] = pieces + at;
  String8 ctl_line = ctl_window_line(arena, argc, argv, str8_empty());
  if (ctl_line.size) {
    fuzz_check(ctl_line.size <= CTL_LINE_MAX);
    ArgvWords sent = argv_split(arena, ctl_line);
    fuzz_check(sent.count == argc - 1);
    for (u64 i = 0; i < sent.count; i += 1) fuzz_check(str8_matches(sent.words[i].text, str8_cstring(argv[i + 1]), 0));
  }
  // The same pieces as a daemon command line: a line read as good holds every
  // number in its range, and a refused one names a cause.
  static const char *daemon_words[] = {"resize", "input", "terminate", "snapshot", "list"};
  argv[1] = (char *)daemon_words[size ? data[0] % 5 : 0];
  CtlDaemonArgs daemon_args;
  String8 cause;
  CtlDaemonParse parsed = ctl_daemon_parse(arena, argc, argv, &daemon_args, &cause);
  if (parsed == CtlDaemonParse_Ok) {
    for (u32 i = 0; i < daemon_args.command->arg_count; i += 1) {
      const CtlArgSpec *arg = &daemon_args.command->args[i];
      if (arg->kind == CtlArg_Number) fuzz_check(daemon_args.numbers[i] >= arg->number.min && daemon_args.numbers[i] <= arg->number.max);
      else fuzz_check(daemon_args.texts[i] && daemon_args.texts[i][0]);
    }
  } else {
    fuzz_check(parsed == CtlDaemonParse_BadArguments && cause.size > 0);
  }
  String8 refusal = guicmd_refusal(arena, line);
  fuzz_check(!refusal.size || (refusal.size >= 5 && memcmp(refusal.str, "ERR ", 4) == 0 && refusal.str[refusal.size - 1] == '\n'));
  String8 program = spawn_program_word(arena, str8_cstring(m.args));
  fuzz_check(program.size <= length);
  {
    // 'text' is text, whatever backslashes and double quotes it holds.
    u8 *quoted = push_array(arena, u8, length + 2);
    u64 q = 0, kept = 0;
    quoted[q++] = '\'';
    for (u64 i = 0; i < length; i += 1) {
      if (line[i] != '\'') quoted[q++] = (u8)line[i];
    }
    kept = q - 1;
    quoted[q++] = '\'';
    ArgvWords one = argv_split(arena, str8(quoted, q));
    fuzz_check(one.count == 1 && one.words[0].quoted);
    fuzz_check(str8_matches(one.words[0].text, str8(quoted + 1, kept), 0));
  }
  {
    // The lookup's file query takes paths of an odd length.
    struct Odd {
      static b32 is_file(void *, String8 path) { return path.size % 2 == 1; }
    };
    SpawnLookup lookup = {};
    lookup.program = program;
    lookup.folder = argc > 3 ? str8_cstring(argv[3]) : str8_empty();
    lookup.path = argc > 4 ? str8_cstring(argv[4]) : str8_empty();
    lookup.pathext = argc > 5 ? str8_cstring(argv[5]) : str8_empty();
    lookup.launch_folders = argc > 6 ? str8_cstring(argv[6]) : str8_empty();
    lookup.launch_cwd = argc > 7 ? str8_cstring(argv[7]) : str8_empty();
    lookup.direct = size && (data[0] & 1);
    String8 found = str8_empty();
    b32 ok = spawn_program_lookup(arena, &lookup, Odd::is_file, 0, &found);
    fuzz_check(!ok || !program.size || found.size % 2 == 1);
    fuzz_check(spawn_program_missing(arena, program).size < 400);
  }
  arena_scope_end(words_scope);

  u32 id = 0;
  const char *rest = 0;
  if (guicmd_leading_id(m.args, &id, &rest)) fuzz_check(rest > m.args && rest < line + length);
  u32 direction = 0;
  guicmd_parse_direction(line, length < 64 ? length : 64, &direction);

  u8 keys[GUICMD_KEYS_MAX];
  const char *bad = 0;
  u32 key_count = guicmd_decode_keys(m.args, keys, sizeof(keys), &bad);
  fuzz_check(key_count <= GUICMD_KEYS_MAX);
  fuzz_check(!bad || (key_count == 0 && bad >= m.args && *bad == '\\'));
  char bad_reply[128];
  if (bad) guicmd_reply_bad_escape(bad_reply, sizeof(bad_reply), bad);

  ArenaScope scope = arena_scope_begin(arena);
  CtlPalette on;
  ctl_palette_init(&on, 1);
  String8 coloured = ctl_format_reply(arena, str8((const u8 *)data, size), &on);
  fuzz_check(coloured.size >= size || size == 0 || coloured.size > 0);
  arena_scope_end(scope);
  return 0;
}
