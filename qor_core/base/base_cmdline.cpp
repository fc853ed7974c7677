// Command-line parsing: options with "--", "-" or "/", values after ':' or '='
// split at ',', inputs, and lookup by hashed name. A repeated option keeps its
// first occurrence.
#include "base_cmdline.h"
#define XXH_INLINE_ALL
#include <xxhash.h>

// Storing and lookup must both hash through here, or an option would land in a bucket where
// cmdline_find doesn't look.
static u64 cmdline_hash(String8 name) { return XXH3_64bits_withSeed(name.str, name.size, 5381); }

static b32 str8_ends_with_comma(String8 s) { return s.size > 0 && s.str[s.size - 1] == ','; }

static void cmdline_split_values(Arena *arena, String8Chain *values, String8 text) {
  u64 begin = 0;
  for (u64 i = 0; i <= text.size; i += 1) {
    // Running to i == text.size closes the last piece without a comma. Empty pieces are dropped,
    // so "a,,b" yields a and b.
    if (i == text.size || text.str[i] == ',') {
      if (i > begin) str8_chain_append(arena, values, str8_substr(text, begin, i));
      begin = i + 1;
    }
  }
}

CommandLineOption *cmdline_find(CommandLine *cmdline, String8 name) {
  if (!cmdline || !cmdline->buckets || !cmdline->bucket_count) return 0;
  u64 hash = cmdline_hash(name);
  for (CommandLineOption *o = cmdline->buckets[hash % cmdline->bucket_count]; o; o = o->hash_next) {
    // Names must match byte for byte, so case counts.
    if (o->hash == hash && o->name.size == name.size && mem_equal(o->name.str, name.str, name.size)) return o;
  }
  return 0;
}

CommandLine cmdline_parse(Arena *arena, String8Chain args) {
  CommandLine cl = {};
  cl.bucket_count = CMDLINE_BUCKET_COUNT;
  cl.buckets = push_array(arena, CommandLineOption *, cl.bucket_count);
  String8ChainNode *node = args.first;
  if (node) {
    cl.program_name = node->string;
    node = node->next;
  }
  b32 options_ended = 0;
  b32 no_input_yet = 1;
  while (node) {
    String8 arg = node->string;
    node = node->next;
    // From "--" on, nothing is read as an option, so an input that begins with '-' or '/' has to
    // come after it.
    if (!options_ended && str8_matches(arg, str8_lit("--"), 0)) options_ended = 1;

    u64 prefix = 0;
    if (!options_ended) {
      if (arg.size >= 2 && arg.str[0] == '-' && arg.str[1] == '-') prefix = 2;
      else if (arg.size >= 1 && (arg.str[0] == '-' || arg.str[0] == '/')) prefix = 1;
    }
    if (prefix) {
      String8 rest = str8_skip(arg, prefix);
      u64 colon = str8_find(rest, 0, str8_lit(":"), 0);
      u64 equals = str8_find(rest, 0, str8_lit("="), 0);
      // The earlier sign splits the word: "--out:a=b" gives the name "out" and the value "a=b".
      u64 sep = min_of(colon, equals);
      String8 name = str8_prefix(rest, sep);
      String8Chain values = {};
      if (sep < rest.size) {
        String8 value = str8_skip(rest, sep + 1);
        cmdline_split_values(arena, &values, value);
        // A trailing ',' or an empty value continues into the next argument(s).
        b32 more = str8_ends_with_comma(arg) || value.size == 0;
        // "--files:a, b, c" arrives as three words and gives a, b and c. Words taken here become
        // values whatever they begin with.
        while (more && node) {
          String8 next = node->string;
          node = node->next;
          cmdline_split_values(arena, &values, next);
          more = str8_ends_with_comma(next);
        }
      }
      // Tested only after the values are read, so the words that continue a repeated option don't
      // turn into inputs.
      if (cmdline_find(&cl, name)) continue;   // the first occurrence wins
      CommandLineOption *opt = push_array(arena, CommandLineOption, 1);
      opt->hash = cmdline_hash(name);
      opt->name = str8_copy(arena, name);
      opt->values = values;
      String8JoinParts join = {};
      join.separator = str8_lit(",");
      opt->value = str8_chain_join(arena, &opt->values, &join);
      u64 bucket = opt->hash % cl.bucket_count;
      // Each option sits on two lists: its bucket, newest first, and the order list, in the order
      // given.
      opt->hash_next = cl.buckets[bucket];
      cl.buckets[bucket] = opt;
      if (cl.last_option) cl.last_option->order_next = opt;
      else cl.first_option = opt;
      cl.last_option = opt;
      cl.option_count += 1;
      continue;
    }

    // A "--" ahead of the first input is dropped; after an input it is kept as an input itself.
    if (arg.size == 2 && arg.str[0] == '-' && arg.str[1] == '-' && no_input_yet) continue;
    str8_chain_append(arena, &cl.inputs, arg);
    no_input_yet = 0;
  }

  cl.argc = args.count;
  // The extra slot stays zero from push_array, so argv ends with a null pointer.
  cl.argv = push_array(arena, char *, args.count + 1);
  u64 i = 0;
  for (String8ChainNode *n = args.first; n; n = n->next) cl.argv[i++] = (char *)str8_copy(arena, n->string).str;
  return cl;
}
