// Command lines and folders as a pane keeps them: the wrapper-option strip,
// folders from file URLs, and a program wrapped into the pane's shell.
#include "workspace/workspace.h"
#include "workspace/workspace_text.h"

// Builds and takes apart the command lines and folders of a pane. Wrapping a program first reduces
// the shell's command line to its bare start, then matches the program's leaf name against a
// table, and finally joins the two in the form that shell expects. Folders and PowerShell commands
// go through the quoting routine, which writes into a fixed buffer and cuts overlong text between
// whole characters. Folder URLs are decoded separately into plain paths. Returned strings are
// either one of the inputs as it came or memory from the caller's arena.
static u64 utf8_unit_length(u8 lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Follows the Windows argument rules: backslashes count as escapes just before a quote, so such
// runs are doubled and others copied as they are. Returns the length without the terminator, or 0
// when there is no room for two quotes and a zero.
u64 cmdline_quote_arg(char *dst, u64 capacity, String8 text) {
  if (capacity < 3) {
    if (capacity) dst[0] = 0;
    return 0;
  }
  u64 n = 0;
  dst[n++] = '"';
  u64 i = 0;
  while (i < text.size) {
    u64 bs = 0;
    while (i + bs < text.size && text.str[i + bs] == '\\') bs += 1;
    b32 at_end = (i + bs == text.size);
    b32 before_quote = !at_end && text.str[i + bs] == '"';
    u64 tail = at_end ? 0 : before_quote ? 2 : utf8_unit_length(text.str[i + bs]);
    // A cut UTF-8 sequence at the end; a quote is always written as two bytes.
    if (!before_quote && i + bs + tail > text.size) tail = text.size - i - bs;
    u64 need = (at_end || before_quote) ? bs * 2 + tail : bs + tail;
    // The 2 keeps room for the closing quote and the terminator, so the output is closed even when
    // the text is cut.
    if (n + need + 2 > capacity) {
      // Only whole backslash pairs fit before the closing quote.
      while (bs && n + 2 + 2 <= capacity) {
        dst[n++] = '\\';
        dst[n++] = '\\';
        bs -= 1;
      }
      break;
    }
    u64 copies = (at_end || before_quote) ? bs * 2 : bs;
    for (u64 k = 0; k < copies; k += 1) dst[n++] = '\\';
    if (before_quote) {
      dst[n++] = '\\';
      dst[n++] = '"';
      i += bs + 1;
    } else if (!at_end) {
      memcpy(dst + n, text.str + i + bs, tail);
      n += tail;
      i += bs + tail;
    } else {
      i += bs;
    }
  }
  dst[n++] = '"';
  dst[n] = 0;
  return n;
}

// Cuts at the earliest mark found: "pwsh.exe -NoLogo -NoExit" becomes "pwsh.exe". Without a mark,
// or with nothing in front of it, the command comes back whole.
String8 pane_command_strip_wrapper(Arena *arena, String8 command) {
  if (command.size == 0) return command;
  static const char *nocase_marks[] = {"-Command", "-NoLogo", "-NoExit", "/k", " -e ", " -c ", "--cd"};
  static const char *case_marks[] = {" -C ", " -- "};
  s64 first = -1;
  for (u32 i = 0; i < array_count(nocase_marks); i += 1) {
    s64 at = text_find(command, str8_cstring(nocase_marks[i]), 1);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  for (u32 i = 0; i < array_count(case_marks); i += 1) {
    s64 at = text_find(command, str8_cstring(case_marks[i]), 0);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  if (first < 0) return command;
  String8 head = str8_prefix(command, (u64)first);
  while (head.size && text_is_blank(head.str[head.size - 1])) head.size -= 1;
  if (head.size == 0) return command;
  return str8_copy(arena, head);
}

// Gives -1 for a byte that is no hex digit, which the decoder tests before combining two digits.
static int hex_value(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static b32 is_drive_prefix(String8 s) {
  // Setting bit 32 folds upper case letters to lower case, so one range covers both.
  return s.size >= 2 && ((s.str[0] | 32) >= 'a' && (s.str[0] | 32) <= 'z') && s.str[1] == ':';
}

// Accepts file URLs and plain paths. Blank input gives an empty string, and so does a URL with no
// slash after its host.
String8 pane_cwd_from_url(Arena *arena, String8 text) {
  while (text.size && text_is_blank(text.str[0])) text = str8_skip(text, 1);
  if (text.size == 0) return str8_empty();
  if (text.size > 6 && text_starts_with_nocase(text, "file://")) {
    text = str8_skip(text, 7);
    u64 slash = 0;
    while (slash < text.size && text.str[slash] != '/') slash += 1;
    text = str8_skip(text, slash);
    if (text.size >= 3 && text.str[0] == '/' && is_drive_prefix(str8_skip(text, 1))) text = str8_skip(text, 1);
  } else if (text.size >= 3 && text.str[0] == '/' && is_drive_prefix(str8_skip(text, 1))) {
    text = str8_skip(text, 1);
  }
  // Decoding cannot lengthen the text, so its size plus one for the terminator is enough.
  u8 *out = push_array_no_zero(arena, u8, text.size + 1);
  u64 n = 0;
  for (u64 i = 0; i < text.size; i += 1) {
    // Both digits must lie inside the text and be hex, otherwise the percent sign is kept as it
    // is. For %20 the byte is 2 * 16 + 0 = 32, a blank.
    if (text.str[i] == '%' && i + 2 < text.size + 0 && hex_value(text.str[i + 1]) >= 0 && hex_value(text.str[i + 2]) >= 0) {
      out[n++] = (u8)(hex_value(text.str[i + 1]) * 16 + hex_value(text.str[i + 2]));
      i += 2;
      continue;
    }
    out[n++] = text.str[i];
  }
  String8 result = str8(out, n);
  b32 drive = is_drive_prefix(result);
  // Slashes are turned just for drive paths; other paths keep theirs.
  if (drive) {
    for (u64 i = 0; i < n; i += 1) {
      if (out[i] == '/') out[i] = '\\';
    }
  }
  while (result.size > 3) {
    u8 c = result.str[result.size - 1];
    if (c == '\\' || c == ' ' || (!drive && c == '/')) result.size -= 1;
    else break;
  }
  out[result.size] = 0;
  return result;
}

// Either field matches a program's leaf name; name is the command that gets started, so "helix"
// starts "hx".
struct PaneProgramName {
  const char *word;
  const char *name;
};

static const PaneProgramName pane_program_names[] = {
  {"claude", "claude"}, {"codex", "codex"}, {"antigravity", "agy"}, {"agy", "agy"},
  {"opencode", "opencode"}, {"copilot", "copilot"}, {"cursor", "cursor-agent"}, {"devin", "devin"},
  {"droid", "droid"}, {"grok", "grok"}, {"kimi", "kimi"}, {"pi", "pi"}, {"omp", "omp"}, {"qwen", "qwen"},
  {"kilo", "kilo"}, {"hermes", "hermes"}, {"cline", "cline"}, {"nvim", "nvim"}, {"hx", "hx"}, {"helix", "hx"},
};

// The leaf name of a program's first word, without a file extension: the whole
// name decides which agent or editor it is ("android" is not "droid").
static String8 program_leaf_name(String8 program) {
  String8 first = text_trim_blanks(program);
  if (first.size && (first.str[0] == '"' || first.str[0] == '\'')) {
    u8 q = first.str[0];
    first = str8_skip(first, 1);
    u64 end = 0;
    while (end < first.size && first.str[end] != q) end += 1;
    first = str8_prefix(first, end);
  } else {
    u64 end = 0;
    while (end < first.size && !text_is_blank(first.str[end])) end += 1;
    first = str8_prefix(first, end);
  }
  String8 leaf = agent_path_leaf(first);
  for (u64 i = leaf.size; i > 0; i -= 1) {
    if (leaf.str[i - 1] == '.') {
      // A leading dot is part of the name and not an extension, so it is kept.
      if (i - 1 > 0) leaf.size = i - 1;
      break;
    }
  }
  return leaf;
}

// An unknown program yields the shell unchanged, so just programs from the table are started this
// way.
String8 pane_command_wrap(Arena *arena, String8 shell, String8 program, String8 folder) {
  if (shell.size == 0) shell = shell_default_program();
  String8 stripped = pane_command_strip_wrapper(arena, shell);
  if (stripped.size == 0) stripped = shell;
  char quoted_folder[1100];
  if (program.size == 0) {
    if (!text_contains_nocase(shell, "wsl")) return shell;
    // With no program, a WSL shell still needs its start folder on the command line; the home
    // folder stands in for an empty one.
    cmdline_quote_arg(quoted_folder, sizeof(quoted_folder), folder.size ? folder : str8_lit("~"));
    return str8_printf(arena, "%.*s %s%s", str8_varg(stripped), "--cd ", quoted_folder);
  }
  String8 leaf = program_leaf_name(program);
  String8 name = str8_empty();
  for (u32 i = 0; i < array_count(pane_program_names); i += 1) {
    if (text_equal_nocase(leaf, str8_cstring(pane_program_names[i].word)) ||
        text_equal_nocase(leaf, str8_cstring(pane_program_names[i].name))) {
      name = str8_cstring(pane_program_names[i].name);
      break;
    }
  }
  if (name.size == 0) return shell;
  b32 has_blank = 0;
  for (u64 i = 0; i < program.size; i += 1) has_blank |= text_is_blank(program.str[i]);
  // A program with arguments is run as given, because the table name alone would lose them.
  if (has_blank) name = program;
  // A shell line that already mentions the program is returned as is, so it is not wrapped twice.
  if (text_find(shell, name, 1) >= 0) return shell;
  if (text_contains_nocase(stripped, "wsl")) {
    if (folder.size) {
      cmdline_quote_arg(quoted_folder, sizeof(quoted_folder), folder);
      return str8_printf(arena, "%.*s --cd %s -- %.*s", str8_varg(stripped), quoted_folder, str8_varg(name));
    }
    return str8_printf(arena, "%.*s -- %.*s", str8_varg(stripped), str8_varg(name));
  }
  char quoted[2100];
  if (text_contains_nocase(stripped, "pwsh") || text_contains_nocase(stripped, "powershell")) {
    cmdline_quote_arg(quoted, sizeof(quoted), name);
    return str8_printf(arena, "%.*s -NoLogo -NoExit -Command %s", str8_varg(stripped), quoted);
  }
  if (text_contains_nocase(stripped, "cmd")) {
    return str8_printf(arena, "cmd.exe /k \"%.*s\"", str8_varg(name));
  }
  // For other shells the program is started directly, without the shell around it.
  return str8_copy(arena, name);
}
