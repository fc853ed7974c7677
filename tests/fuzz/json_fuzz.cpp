// json_fuzz: libFuzzer target for the JSON reader and the config.json reader
// and writer built on it.
//
// Input: byte 0 picks the reader's relaxations (bit 0 comments, bit 1 trailing
// commas); the rest is the text. Checks, trapping on a failure:
//   - a tree that was read holds well-formed UTF-8 in every string and name,
//     and its counts match its lists;
//   - every string escaped and quoted reads back as the same bytes;
//   - the raw input escaped and quoted is always valid JSON;
//   - config.json applied to a fresh record, written and read back gives a
//     record that writes the same text again (the writer's output is always
//     valid JSON with its 33 keys, and reading it loses nothing).
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "app/app_config.h"
#include "app/app_config_fields.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool fuzz_well_formed(String8 s) {
  for (u64 i = 0; i < s.size;) {
    u32 n = utf8_well_formed_length(s.str + i, s.size - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void fuzz_round_trip(Arena *arena, String8 s) {
  String8 body = json_escape(arena, s);
  String8 quoted = str8_printf(arena, "\"%.*s\"", str8_varg(body));
  JsonRead back = json_read(arena, quoted, quoted.size, 0);
  fuzz_check(back.root && back.root->kind == JsonKind_String);
  fuzz_check(back.root->string.size == s.size && memcmp(back.root->string.str, s.str, s.size) == 0);
}

void fuzz_walk(Arena *arena, JsonValue *v, u32 depth) {
  fuzz_check(depth <= JSON_MAX_DEPTH);
  fuzz_check(fuzz_well_formed(v->key));
  if (v->key.size) fuzz_round_trip(arena, v->key);
  if (v->kind == JsonKind_String) {
    fuzz_check(fuzz_well_formed(v->string));
    fuzz_round_trip(arena, v->string);
  }
  u64 count = 0;
  for (JsonValue *c = v->first; c; c = c->next) {
    fuzz_walk(arena, c, depth + 1);
    count += 1;
  }
  fuzz_check(count == v->count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Arena *arena = fuzz_arena();
  if (size == 0) return 0;
  u32 flags = data[0] & 3;
  String8 text = str8(data + 1, size - 1);
  ArenaScope scope = arena_scope_begin(arena);

  JsonRead read = json_read(arena, text, 1 << 20, flags);
  fuzz_check(read.root || read.error[0]);
  if (read.root) fuzz_walk(arena, read.root, 0);

  String8 body = json_escape(arena, text);
  String8 quoted = str8_printf(arena, "\"%.*s\"", str8_varg(body));
  fuzz_check(json_read(arena, quoted, quoted.size, 0).root != 0);

  AppConfig config;
  config_set_defaults(&config, 0);
  char problem[160];
  config_read_json_text(text, &config, problem, sizeof(problem));
  String8 written = config_write_json(arena, &config);
  JsonRead again = json_read(arena, written, CONFIG_JSON_MAX_BYTES, 0);
  u64 stored = 0;
  for (u32 i = 0; i < config_field_count; i += 1) stored += (config_fields[i].flags & ConfigFieldFlag_Json) != 0;
  fuzz_check(again.root && again.root->kind == JsonKind_Object && again.root->count == stored);
  AppConfig back;
  config_set_defaults(&back, 0);
  fuzz_check(config_read_json_text(written, &back, problem, sizeof(problem)));
  String8 rewritten = config_write_json(arena, &back);
  fuzz_check(rewritten.size == written.size && memcmp(rewritten.str, written.str, written.size) == 0);

  arena_scope_end(scope);
  return 0;
}
