// The parsed command line: program name, options by name (hashed) and in order, inputs.
#pragma once
#include "base_string.h"

struct CommandLineOption {
  CommandLineOption *order_next;
  CommandLineOption *hash_next;
  u64 hash;
  String8 name;
  String8Chain values;
  String8 value;                        // values joined with ","
};

enum : u64 { CMDLINE_BUCKET_COUNT = 64 };

struct CommandLine {
  String8 program_name;
  u64 option_count;
  CommandLineOption *first_option;
  CommandLineOption *last_option;
  String8Chain inputs;
  u64 bucket_count;
  CommandLineOption **buckets;
  u64 argc;
  char **argv;
};

CommandLine cmdline_parse(Arena *arena, String8Chain args);
CommandLineOption *cmdline_find(CommandLine *cmdline, String8 name);
inline b32 cmdline_has(CommandLine *cmdline, const char *name) {
  return cmdline && cmdline_find(cmdline, str8_cstring(name)) != 0;
}
