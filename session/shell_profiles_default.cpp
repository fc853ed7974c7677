// The default shell: choosing it among the profiles, the shell of a new pane,
// and the wrapping of a command into a shell's command line.
#include "session/shell_profiles.h"
#include "workspace/workspace_text.h"

// Keeps the list's default_index, the stored choice and the command given to
// conpty_default_shell_set in step: resolving and setting the default both end in choice_store,
// which needs a valid index into a non-empty list. A new pane's shell is the focused pane's or
// that default, by split_shell_mode. Wrapping strips an earlier wrapper, classifies the shell from
// its command line, and builds a line that ends after the text (close) or stays in a shell.
// Splitting makes the same choice and may repeat the pane's agent or editor.
static void choice_store(ShellProfileList *list, ShellDefaultChoice *choice, u32 index) {
  list->default_index = index;
  ShellProfile *p = &list->profiles[index];
  // At most 63 bytes are kept, so the terminating zero fits in the 64-byte name field.
  u32 n = (u32)min_of(p->name.size, (u64)63);
  if (choice) {
    choice->index = index;
    if (n) memcpy(choice->name, p->name.str, n);
    choice->name[n] = 0;
    choice->name_len = n;
  }
  conpty_default_shell_set(p->command);
}

// A stored name outranks the stored index, since a profile's position can differ between
// discoveries. When the name matches nothing, the index is not consulted and the list's own
// default stands: name "Fish", index 2, no such profile and default_index 1 give 1. The outcome is
// written back into the choice. An empty list clears the conpty default but leaves the choice as
// it was.
void profile_resolve_default(ShellProfileList *list, ShellDefaultChoice *choice) {
  if (list->count == 0) {
    conpty_default_shell_set(str8_empty());
    return;
  }
  u32 index = list->default_index < list->count ? list->default_index : 0;
  if (choice && choice->name_len) {
    // The clamp keeps the view inside name even when name_len holds a larger number.
    String8 name = str8((u8 *)choice->name, min_of(choice->name_len, 63u));
    for (u32 i = 0; i < list->count; i += 1) {
      if (text_equal_nocase(list->profiles[i].name, name)) {
        index = i;
        break;
      }
    }
  } else if (choice && choice->index < list->count) {
    index = choice->index;
  }
  choice_store(list, choice, index);
}

// An index past the end selects the first profile; an empty list changes nothing.
void profile_set_default(ShellProfileList *list, ShellDefaultChoice *choice, u32 index) {
  if (list->count == 0) return;
  if (index >= list->count) index = 0;
  choice_store(list, choice, index);
}

ShellProfile *profile_current_default(ShellProfileList *list) { return profile_default(list); }

// Kinds 0 and 26 both count as a pane without an agent, so callers treat its command as a shell.
static b32 pane_runs_agent(Pane *pane) { return pane->agent_kind != 0 && pane->agent_kind != 26; }

// The result is a view into the pane's or the profile's text, or what shell_default_program
// returns, not a copy made here. The pane's command is used when there is no choice or its mode is
// 0; a pane without a command falls through to the default profile.
String8 profile_default_command(ShellProfileList *list, const ShellDefaultChoice *choice, Pane *pane) {
  ShellProfile *def = list ? profile_default(list) : 0;
  String8 base = def && def->command.size ? def->command : shell_default_program();
  if ((!choice || choice->split_shell_mode == 0) && pane && pane->command.size) {
    if (pane_runs_agent(pane)) return pane->command;
    // The stripped text may live on the scratch arena, so just its length is used after
    // scratch_end; the bytes returned are the pane's own.
    ArenaScope scratch = scratch_begin(0, 0);
    String8 stripped = pane_command_strip_wrapper(scratch.arena, pane->command);
    scratch_end(scratch);
    // The stripped text is a prefix of the pane's own command (or the whole of it).
    return stripped.size ? str8_prefix(pane->command, stripped.size) : pane->command;
  }
  return base;
}

// Two passes: the leaf of the first word must equal a known name, then the whole line is searched
// for one. The second pass serves quoted paths with blanks: "C:\Program
// Files\PowerShell\7\pwsh.exe" ends its first word at C:\Program, whose leaf matches nothing, and
// the search then finds pwsh.
u32 shell_kind_of_command(String8 command) {
  String8 c = text_trim_blanks(command);
  if (c.size == 0) return ShellKind_Other;
  while (c.size && (text_is_blank(c.str[0]) || c.str[0] == '"' || c.str[0] == '\'')) c = str8_skip(c, 1);
  u64 end = 0;
  while (end < c.size && !text_is_blank(c.str[end]) && c.str[end] != '"' && c.str[end] != '\'') end += 1;
  String8 leaf = agent_path_leaf(str8_prefix(c, end));
  if (leaf.size >= 4 && text_equal_nocase(str8_skip(leaf, leaf.size - 4), str8_lit(".exe"))) leaf.size -= 4;
  // The numbers are ShellKind values, 4 being ShellKind_Nushell, and must change together with
  // that enum.
  static const struct {
    const char *name;
    u32 kind;
  } names[] = {{"nu", 4}, {"fish", 5}, {"pwsh", 2}, {"powershell", 1}, {"cmd", 3},
               {"wsl", 8}, {"bash", 6}, {"zsh", 7}, {"sh", 9}};
  for (u32 i = 0; i < array_count(names); i += 1) {
    if (text_equal_nocase(leaf, str8_cstring(names[i].name))) return names[i].kind;
  }
  if (text_contains_nocase(command, "nu.exe") || text_contains_nocase(command, "nu ") ||
      text_equal_nocase(command, str8_lit("nu"))) {
    return ShellKind_Nushell;
  }
  // Tested before "powershell" because PowerShell 7's usual install path contains both words and
  // would otherwise be taken for Windows PowerShell.
  if (text_contains_nocase(command, "pwsh")) return ShellKind_PowerShell7;
  if (text_contains_nocase(command, "powershell")) return ShellKind_WindowsPowerShell;
  if (text_contains_nocase(command, "cmd")) return ShellKind_Cmd;
  if (text_contains_nocase(command, "wsl")) return ShellKind_Wsl;
  if (text_contains_nocase(command, "bash")) return ShellKind_Bash;
  if (text_contains_nocase(command, "fish")) return ShellKind_Fish;
  return ShellKind_Other;
}

// True when text already names a shell as its program.
static b32 text_starts_with_shell(String8 text) {
  while (text.size && text_is_blank(text.str[0])) text = str8_skip(text, 1);
  if (text.size && (text.str[0] == '"' || text.str[0] == '\'')) text = str8_skip(text, 1);
  // Both spellings are listed because the name must end the word: "pwsh.exe" fails against "pwsh"
  // at the dot and matches the next entry.
  static const char *names[] = {"pwsh", "pwsh.exe", "powershell", "powershell.exe", "cmd", "cmd.exe",
                                "nu", "nu.exe", "fish", "fish.exe", "wsl", "wsl.exe",
                                "bash", "bash.exe", "zsh", "zsh.exe", "sh", "sh.exe"};
  for (u32 i = 0; i < array_count(names); i += 1) {
    u64 n = strlen(names[i]);
    if (text.size < n || !text_equal_nocase(str8_prefix(text, n), str8_cstring(names[i]))) continue;
    if (text.size == n) return 1;
    // The following byte tells a shell from a longer word: "shutdown" meets 'u' after "sh" and is
    // refused, while "cmd/c dir" meets '/' and is accepted.
    u8 next = text.str[n];
    if (next == ' ' || next == '\t' || next == '"' || next == '\'' || next == '/') return 1;
  }
  return 0;
}

// Quotes text for a POSIX shell: one single-quoted word.
static String8 posix_quote(Arena *arena, String8 text) {
  // Two bytes for the outer quotes and four for an inner one: it's needs 2 + 3 + 4 = 9 bytes,
  // 'it'\''s'.
  u64 n = 2;
  for (u64 i = 0; i < text.size; i += 1) n += text.str[i] == '\'' ? 4 : 1;
  u8 *out = push_array_no_zero(arena, u8, n + 1);
  u64 k = 0;
  out[k++] = '\'';
  for (u64 i = 0; i < text.size; i += 1) {
    if (text.str[i] == '\'') {
      // A single-quoted word cannot contain its own quote, so the word is closed, an escaped quote
      // added and the word reopened.
      memcpy(out + k, "'\\''", 4);
      k += 4;
    } else {
      out[k++] = text.str[i];
    }
  }
  out[k++] = '\'';
  out[k] = 0;
  return str8(out, k);
}

// The shell again, as an exec line inside a POSIX shell: its program quoted
// as one word, its arguments as they were.
static String8 posix_exec_line(Arena *arena, String8 shell) {
  String8 program = profile_command_program(shell);
  String8 trimmed = text_trim_blanks(shell);
  // The subtraction relies on the program being a slice of the same text. For
  // "C:\Git\bin\bash.exe" -i -l the program starts at 1 and is 19 bytes long, so after is 20;
  // stepping over the closing quote makes it 21, leaving the arguments with their leading blank.
  u64 after = (u64)(program.str - trimmed.str) + program.size;
  if (trimmed.size && trimmed.str[0] == '"' && after < trimmed.size) after += 1;
  String8 args = str8_skip(trimmed, after);
  // A backslash or blank makes the program not plain; unquoted, the POSIX shell would eat the one
  // and split at the other.
  b32 plain = program.size > 0;
  for (u64 i = 0; i < program.size; i += 1) {
    u8 c = program.str[i];
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
             c == '-' || c == '/' || c == ':';
  }
  String8 quoted = plain ? program : posix_quote(arena, program);
  return str8_printf(arena, "%.*s%.*s", str8_varg(quoted), str8_varg(args));
}

// Blank text gives the shell alone. Otherwise cmd.exe with the text dir gives cmd.exe /k "dir", or
// /c when close is set. Stripping the old wrapper first keeps wrappers from nesting when shell
// comes from an already wrapped pane.
String8 profile_wrap_command(Arena *arena, ShellProfileList *list, String8 shell, String8 text, b32 close) {
  String8 stripped = pane_command_strip_wrapper(arena, shell);
  if (stripped.size == 0) {
    ShellProfile *def = list ? profile_default(list) : 0;
    stripped = def && def->command.size ? def->command : shell_default_program();
  }
  shell = stripped;
  String8 t = text_trim_blanks(text);
  // One quoted text loses its quotes; "a b" "c" is two words and keeps them.
  if (t.size > 1 && (t.str[0] == '"' || t.str[0] == '\'') && t.str[t.size - 1] == t.str[0] &&
      str8_find(str8_substr(t, 1, t.size - 1), 0, str8_prefix(t, 1), 0) == t.size - 2) {
    t = str8_substr(t, 1, t.size - 1);
  }
  // Longer text is cut rather than refused, before it is quoted into the fixed buffer below.
  if (t.size > 1023) t.size = 1023;
  if (t.size == 0) return shell;
  // Text such as "wsl ls" brings its own shell and is launched directly; close has no effect on
  // it.
  if (text_starts_with_shell(t)) return str8_copy(arena, t);
  char quoted[2048];
  u32 kind = shell_kind_of_command(shell);
  // An unknown shell: the text runs in the fallback shell instead.
  if (kind == ShellKind_Other) kind = shell_kind_of_command(conpty_fallback_shell());
  // The cmd and PowerShell branches start the program by its bare name and drop the path and
  // arguments in shell; the Nushell, fish and POSIX branches keep shell's command line.
  switch (kind) {
    case ShellKind_Cmd:
      // cmd takes the text between the outer quotation marks as it stands.
      return str8_printf(arena, "cmd.exe %s \"%.*s\"", close ? "/c" : "/k", str8_varg(t));
    case ShellKind_Nushell:
      cmdline_quote_arg(quoted, sizeof(quoted), t);
      return str8_printf(arena, "%.*s %s %s", str8_varg(shell), close ? "-c" : "-e", quoted);
    case ShellKind_Fish:
      cmdline_quote_arg(quoted, sizeof(quoted), t);
      return str8_printf(arena, "%.*s %s %s", str8_varg(shell), close ? "-c" : "-C", quoted);
    case ShellKind_Bash:
    case ShellKind_Zsh:
    case ShellKind_Wsl:
    case ShellKind_Sh: {
      // With -c a POSIX shell exits after the script, so staying open means ending the script with
      // an exec of the shell: ls in bash becomes the script ls; exec bash. The semicolon lets the
      // exec run even when the text fails.
      String8 script = close ? t : str8_printf(arena, "%.*s; exec %.*s", str8_varg(t), str8_varg(posix_exec_line(arena, shell)));
      cmdline_quote_arg(quoted, sizeof(quoted), script);
      return str8_printf(arena, "%.*s -c %s", str8_varg(shell), quoted);
    }
    case ShellKind_PowerShell7:
      cmdline_quote_arg(quoted, sizeof(quoted), t);
      // -NoExit has to precede -Command, which takes the rest of the line as its text.
      return str8_printf(arena, "pwsh.exe -NoLogo %s-Command %s", close ? "" : "-NoExit ", quoted);
    default:
      cmdline_quote_arg(quoted, sizeof(quoted), t);
      return str8_printf(arena, "powershell.exe %s-Command %s", close ? "" : "-NoExit ", quoted);
  }
}

String8 profile_wrap_for_focused_pane(Arena *arena, ShellProfileList *list, const ShellDefaultChoice *choice,
                                      Workspace *ws, String8 text, b32 close) {
  Pane *pane = ws ? workspace_focused_pane(ws) : 0;
  return profile_wrap_command(arena, list, profile_default_command(list, choice, pane), text, close);
}

static b32 pane_program_is_editor(String8 program) {
  static const char *editors[] = {"nvim", "vim", "hx", "helix", "nano"};
  for (u32 i = 0; i < array_count(editors); i += 1) {
    if (text_equal_nocase(program, str8_cstring(editors[i]))) return 1;
  }
  return 0;
}

// Returns 0 without a workspace or for a remote pane with no command; otherwise the result is
// workspace_split's.
u32 workspace_split_with_shell(Workspace *ws, ShellProfileList *list, const ShellDefaultChoice *choice, u32 direction) {
  if (!ws) return 0;
  Pane *pane = workspace_focused_pane(ws);
  // A remote pane is repeated on its server before split_shell_mode is looked at, so the local
  // default does not apply to it.
  if (pane && pane->remote_server_id) {
    if (pane->command.size == 0) return 0;
    return workspace_split(ws, direction, pane->command, str8_empty(), pane->remote_server_id, str8_lit("Remote shell"));
  }
  ShellProfile *def = list ? profile_default(list) : 0;
  String8 base = def ? def->command : shell_default_program();
  String8 base_dir = def ? def->start_dir : str8_empty();
  if ((choice && choice->split_shell_mode == 1) || !pane) {
    return workspace_split(ws, direction, base, base_dir, 0, str8_empty());
  }
  ArenaScope scratch = scratch_begin(&ws->arena, 1);
  Arena *a = scratch.arena;
  String8 folder = pane->cwd_len ? pane_cwd_from_url(a, str8((u8 *)pane->cwd, pane->cwd_len)) : str8_empty();
  // The folder falls back from the reported one to the pane's start folder, then to the default
  // profile's.
  if (folder.size == 0) folder = pane->start_dir.size ? pane->start_dir : base_dir;
  String8 shell = pane_command_strip_wrapper(a, pane->command);
  if (shell.size == 0) shell = def && def->command.size ? def->command : shell_default_program();
  String8 command = shell;
  String8 program = str8((u8 *)pane->program, pane->program_len);
  WorkspaceHost *host = workspace_host();
  if (pane_runs_agent(pane)) {
    String8 agent = host->agent_kind_display_name ? host->agent_kind_display_name(pane->agent_kind) : str8_empty();
    b32 wrapped = text_contains_nocase(pane->command, "-Command") || text_contains_nocase(pane->command, "/k") ||
                  text_contains_nocase(pane->command, " -c ");
    // A wrapper that already names the agent is reused whole, which keeps the agent's arguments;
    // otherwise a new one is built from the display name.
    if (wrapped && agent.size && text_find(pane->command, agent, 1) >= 0) command = pane->command;
    else command = pane_command_wrap(a, shell, agent, folder);
  } else if (pane_program_is_editor(program) && !pane_program_is_shell(program)) {
    command = pane_command_wrap(a, shell, program, folder);
  }
  // The split comes before scratch_end because command and folder may live on the scratch arena.
  u32 id = workspace_split(ws, direction, command, folder, 0, str8_empty());
  scratch_end(scratch);
  return id;
}
