// Pane titles, shell badges and colours, the default shell program and the
// working directory a pane reports or shows in its prompt.
#include "workspace/workspace.h"
#include "workspace/workspace_text.h"

// Length of the well-formed UTF-8 sequence at s (0 when malformed).
static u64 utf8_valid_length(const u8 *s, u64 available) {
  // Reads the first byte unchecked, so at least one must be available.
  u8 c = s[0];
  if (c < 0x80) return 1;
  u64 n = 0;
  u32 cp = 0;
  // C0 and C1 could only start overlong forms, and bytes above F4 lead past U+10FFFF, so none of
  // them begins a sequence.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  if (available < n) return 0;
  // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
  for (u64 i = 1; i < n; i += 1) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms, which spell a small code point with too many bytes, and the UTF-16
  // surrogates.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

static b32 title_trim_byte(u8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies text without malformed bytes and control characters, cuts it to PANE_TITLE_MAX bytes and
// trims its ends. dst needs room for PANE_TITLE_MAX + 1 bytes and must not overlap text. Dropped
// characters leave no blank: "a", newline, "b" becomes "ab".
String8 pane_title_copy(char *dst, String8 text) {
  u64 n = 0;
  for (u64 i = 0; i < text.size;) {
    u64 len = utf8_valid_length(text.str + i, text.size - i);
    // Skipping a single byte lets the copy pick up again at the next valid character.
    if (len == 0) {
      i += 1;
      continue;
    }
    if (len == 1 && (text.str[i] < 0x20 || text.str[i] == 0x7F)) {
      i += 1;
      continue;
    }
    // Stops at the first character that does not fit whole, so the cut never splits a sequence.
    if (n + len > PANE_TITLE_MAX) break;
    memcpy(dst + n, text.str + i, len);
    n += len;
    i += len;
  }
  u64 start = 0;
  while (start < n && title_trim_byte((u8)dst[start])) start += 1;
  while (n > start && title_trim_byte((u8)dst[n - 1])) n -= 1;
  if (start) memmove(dst, dst + start, n - start);
  n -= start;
  dst[n] = 0;
  return str8((u8 *)dst, n);
}

// display_title is a view into the pane's own arrays, not a copy, so this must run again after
// either title changes or its length goes stale.
void pane_update_display_title(Pane *pane) {
  if (pane->manual_title_set && pane->manual_title_len) {
    pane->display_title = str8((u8 *)pane->manual_title, pane->manual_title_len);
  } else {
    pane->display_title = str8((u8 *)pane->auto_title, pane->auto_title_len);
  }
}

// For "pwsh.exe -NoLogo" the part before the blank, "pwsh.exe", goes to agent_path_leaf.
String8 command_program_leaf(String8 command) {
  u64 end = 0;
  while (end < command.size && !text_is_blank(command.str[end])) end += 1;
  return agent_path_leaf(str8_prefix(command, end));
}

// Skips "file://" and the host part up to the next slash.
static String8 skip_file_url_host(String8 s, b32 *ok) {
  *ok = 1;
  if (!text_starts_with_nocase(s, "file://")) return s;
  s = str8_skip(s, 7);
  u64 slash = 0;
  while (slash < s.size && s.str[slash] != '/') slash += 1;
  // Without a slash after the host there is no path: ok becomes 0 and the result is empty.
  if (slash == s.size) *ok = 0;
  return str8_skip(s, slash);
}

// The result lies in buffer, which needs PANE_TITLE_MAX + 1 bytes and must outlive it. ok can be
// ignored here, since a URL without a path already comes back empty.
String8 command_leaf_name(String8 text, char *buffer) {
  text = text_trim_blanks(text);
  b32 ok;
  text = skip_file_url_host(text, &ok);
  u64 end = 0;
  while (end < text.size && !text_is_blank(text.str[end])) end += 1;
  // Closing slashes go before the leaf is taken, so "C:\src\" is looked up as "C:\src".
  text = str8_prefix(text, end);
  while (text.size && (text.str[text.size - 1] == '/' || text.str[text.size - 1] == '\\')) text.size -= 1;
  text = agent_path_leaf(text);
  // This cut may split a UTF-8 character; pane_title_copy later drops the broken rest when the
  // name becomes a title.
  if (text.size > PANE_TITLE_MAX) text.size = PANE_TITLE_MAX;
  if (text.size) memcpy(buffer, text.str, text.size);
  buffer[text.size] = 0;
  return str8((u8 *)buffer, text.size);
}

static int title_hex(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 32 folds capitals: 'F' becomes 'f' and gives 15.
  if ((c | 32) >= 'a' && (c | 32) <= 'f') return (c | 32) - 'a' + 10;
  return -1;
}

String8 pane_cwd_leaf(Pane *pane, char *buffer) {
  String8 dir = str8((u8 *)pane->cwd, pane->cwd_len);
  b32 ok;
  dir = skip_file_url_host(dir, &ok);
  if (!ok) dir = str8_empty();
  u64 n = 0;
  for (u64 i = 0; i < dir.size && n < PANE_CWD_MAX; i += 1) {
    // Both digits must exist and be hexadecimal, otherwise the percent sign is copied as it
    // stands. The loop's own step skips the third byte.
    if (dir.str[i] == '%' && i + 2 < dir.size && title_hex(dir.str[i + 1]) >= 0 && title_hex(dir.str[i + 2]) >= 0) {
      buffer[n++] = (char)(title_hex(dir.str[i + 1]) * 16 + title_hex(dir.str[i + 2]));
      i += 2;
      continue;
    }
    buffer[n++] = (char)dir.str[i];
  }
  while (n && (buffer[n - 1] == '/' || buffer[n - 1] == '\\')) n -= 1;
  buffer[n] = 0;
  String8 leaf = agent_path_leaf(str8((u8 *)buffer, n));
  return leaf;
}

// Compares the whole name, so a path or arguments must be removed beforehand; ".exe" may be
// present in either case.
b32 pane_program_is_shell(String8 name) {
  if (name.size >= 4 && text_equal_nocase(str8_skip(name, name.size - 4), str8_lit(".exe"))) name.size -= 4;
  static const char *shells[] = {"powershell", "pwsh", "cmd", "bash", "wsl", "zsh", "fish", "nu"};
  for (u32 i = 0; i < array_count(shells); i += 1) {
    if (text_equal_nocase(name, str8_cstring(shells[i]))) return 1;
  }
  return 0;
}

// Tries the sources in order of preference, each one only while pick is still empty. A shell's
// name is held back until after the folders, so a pane running cmd in C:\src can be titled by its
// folder.
void pane_update_auto_title(Pane *pane) {
  char leaf[PANE_TITLE_MAX + 1];
  char cwd_leaf[PANE_CWD_MAX + 1];
  String8 pick = str8_empty();
  String8 program = str8((u8 *)pane->program, pane->program_len);
  WorkspaceHost *host = workspace_host();
  // Kind 26 is handled like 0 here: the pane is named from the sources below.
  if (pane->agent_kind != 0 && pane->agent_kind != 26 && host->agent_kind_display_name) {
    pick = host->agent_kind_display_name(pane->agent_kind);
  }
  if (pick.size == 0 && program.size && !pane_program_is_shell(program)) {
    pick = command_leaf_name(program, leaf);
    if (pick.size >= 4 && text_equal_nocase(str8_skip(pick, pick.size - 4), str8_lit(".exe"))) pick.size -= 4;
  }
  String8 title = str8((u8 *)pane->terminal_title, pane->terminal_title_len);
  // Any slash or backslash counts, so a title such as "build 3/10" also ranks after the folders.
  b32 pathlike = text_starts_with_nocase(title, "file://") || text_find(title, str8_lit("/"), 0) >= 0 ||
                 text_find(title, str8_lit("\\"), 0) >= 0 || (title.size >= 2 && title.str[1] == ':');
  // A title without a path is a name the program or the user chose (cmd's
  // `title`); the path titles consoles show by default rank after the folders.
  if (pick.size == 0 && !pathlike) pick = title;
  // A remote pane's folders are this machine's (where it was split from), not
  // the remote shell's: its title comes from the remote side, else its shell.
  b32 remote = pane->remote_server_id != 0;
  if (pick.size == 0 && !remote) pick = pane_cwd_leaf(pane, cwd_leaf);
  if (pick.size == 0 && !remote) pick = command_leaf_name(pane->start_dir, leaf);
  if (pick.size == 0 && pathlike) pick = command_leaf_name(title, leaf);
  if (pick.size == 0) pick = command_leaf_name(program, leaf);
  if (pick.size == 0) {
    // With no other source, a pane that has not started keeps the title it already has instead of
    // falling back to its command.
    if (pane->start_state == PaneStart_NotStarted && pane->auto_title_len) {
      pane_update_display_title(pane);
      return;
    }
    pick = command_program_leaf(pane->command);
  }
  // The candidate may point into the automatic title itself; copy through a buffer.
  char copy[PANE_TITLE_MAX * 4 + 1];
  // Up to four title lengths are taken, so a title can still fill up after pane_title_copy drops
  // bytes.
  u64 n = min_of(pick.size, (u64)sizeof(copy) - 1);
  if (n) memcpy(copy, pick.str, n);
  pane->auto_title_len = (u32)pane_title_copy(pane->auto_title, str8((u8 *)copy, n)).size;
  pane_update_display_title(pane);
}

void pane_rename(Workspace *ws, u32 pane_id, String8 name) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane) return;
  char buffer[PANE_TITLE_MAX + 1];
  // Cleaned in a local buffer first, so a name with nothing left after cleaning keeps the old
  // title. Removing a manual title is the work of pane_rename_clear.
  String8 clean = pane_title_copy(buffer, name);
  if (clean.size == 0) return;
  memcpy(pane->manual_title, buffer, clean.size + 1);
  pane->manual_title_len = (u32)clean.size;
  pane->manual_title_set = 1;
  pane_update_display_title(pane);
}

void pane_rename_clear(Workspace *ws, u32 pane_id) {
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane) return;
  memset(pane->manual_title, 0, sizeof(pane->manual_title));
  pane->manual_title_len = 0;
  pane->manual_title_set = 0;
  // Runs after the flag is cleared, because it ends in pane_update_display_title, which would
  // otherwise still consult the manual title.
  pane_update_auto_title(pane);
}

String8 shell_default_program(void) { return conpty_default_shell(); }

// The folder of a prompt line (C:\src of "PS C:\src>"): a drive path that ends
// the row in '>'; empty when the row is none.
static String8 prompt_row_folder(const PaneGridView *grid, s32 row, u8 *line) {
  // line must hold 256 * 4 bytes, four for each cell read; the result points into it.
  u64 n = 0;
  const PaneGridCell *cells = grid->cells + (u64)row * grid->stride;
  for (u32 c = 0; c < grid->cols && c < 256; c += 1) {
    const PaneGridCell *cell = &cells[c];
    // The second half of a wide character and empty cells add no text.
    if ((cell->flags & GridCell_SpacerTail) || cell->codepoint == 0) continue;
    u8 tmp[4];
    u32 len = utf8_encode_one(tmp, cell->codepoint);
    if (len > 4) len = 4;
    memcpy(line + n, tmp, len);
    n += len;
  }
  while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) n -= 1;
  // The '>' must end the row: "C:\src>" qualifies, but "C:\src>dir" does not.
  if (n < 3 || line[n - 1] != '>') return str8_empty();
  String8 body = str8(line, n - 1);
  if (n > 3 && body.size >= 3 && memcmp(body.str, "PS ", 3) == 0) body = str8_skip(body, 3);
  // The size test guards the reads of the second and third bytes below; a shorter body gives drive
  // 0 and fails the first comparison.
  u8 drive = body.size > 2 ? (u8)(body.str[0] | 32) : 0;
  if (drive < 'a' || drive > 'z' || body.str[1] != ':' || (body.str[2] != '\\' && body.str[2] != '/')) return str8_empty();
  // A folder holds none of these (nor a colon past the drive's): such a row is a
  // typed line that ends in '>', a wrapped redirect, not a prompt.
  for (u64 i = 2; i < body.size; i += 1) {
    u8 c = body.str[i];
    if (c < 0x20 || c == ':' || c == '<' || c == '>' || c == '|' || c == '"' || c == '*' || c == '?') return str8_empty();
  }
  return body;
}

static b32 prompt_grid(TerminalSurface *surface, PaneGridView *grid) {
  WorkspaceHost *host = workspace_host();
  return surface && host->surface_grid && host->surface_grid(surface, grid) && grid->rows && grid->cells;
}

// Searches from the cursor's row upwards, so the nearest prompt wins and output below it is passed
// over. A cursor beyond the grid starts at the last row; a negative one finds nothing.
String8 pane_prompt_cwd(Arena *arena, TerminalSurface *surface) {
  PaneGridView grid = {};
  if (!prompt_grid(surface, &grid)) return str8_empty();
  s32 start = grid.cursor_y < (s32)grid.rows - 1 ? grid.cursor_y : (s32)grid.rows - 1;
  u8 line[256 * 4];
  for (s32 row = start; row >= 0; row -= 1) {
    String8 folder = prompt_row_folder(&grid, row, line);
    // The folder points into the local line buffer, so it is copied to the arena before returning.
    if (folder.size) return str8_copy(arena, folder);
  }
  return str8_empty();
}

// Looks at the cursor's row alone, so it turns false once a command is typed after the prompt.
b32 pane_cursor_on_prompt(TerminalSurface *surface) {
  PaneGridView grid = {};
  if (!prompt_grid(surface, &grid) || grid.cursor_y < 0 || grid.cursor_y >= (s32)grid.rows) return 0;
  u8 line[256 * 4];
  return prompt_row_folder(&grid, grid.cursor_y, line).size > 0;
}

struct ShellBadgeRow {
  const char *badge;
  u8 r, g, b;
};

// These values index shell_badge_rows, so both must keep the same order.
enum { Badge_Wsl, Badge_Git, Badge_Conda, Badge_Ps, Badge_Cmd, Badge_Nu, Badge_Sh, Badge_Term };

static const ShellBadgeRow shell_badge_rows[] = {
  {"WSL", 23, 147, 209}, {"GIT", 240, 80, 50}, {"CON", 67, 176, 42}, {"PS", 45, 121, 208},
  {"CMD", 140, 163, 184}, {"NU", 61, 166, 57}, {"SH", 128, 185, 24}, {"TERM", 215, 153, 33},
};

static b32 cmd_has(String8 c, const char *s) { return text_contains_nocase(c, s); }

// Searches the whole command, arguments included, and the first match wins. Git with bash must
// come before plain bash, or Git Bash would show SH; conda precedes cmd.exe, so "cmd.exe /k conda"
// shows CON.
String8 pane_shell_badge(Pane *pane) {
  String8 c = pane->command;
  u32 row = Badge_Term;
  if (cmd_has(c, "wsl.exe")) row = Badge_Wsl;
  else if (cmd_has(c, "git") && cmd_has(c, "bash")) row = Badge_Git;
  else if (cmd_has(c, "conda") || cmd_has(c, "anaconda")) row = Badge_Conda;
  else if (cmd_has(c, "powershell") || cmd_has(c, "pwsh")) row = Badge_Ps;
  else if (cmd_has(c, "cmd.exe")) row = Badge_Cmd;
  else if (cmd_has(c, "nu.exe")) row = Badge_Nu;
  else if (cmd_has(c, "bash") || cmd_has(c, "zsh") || cmd_has(c, "fish")) row = Badge_Sh;
  return str8_cstring(shell_badge_rows[row].badge);
}

// Uses the same rows but its own order, with PowerShell and cmd.exe first: "cmd.exe /k conda"
// takes the CMD colour here while its badge is CON.
Vec4F32 pane_shell_color(Pane *pane) {
  String8 c = pane->command;
  u32 row = Badge_Term;
  if (cmd_has(c, "powershell") || cmd_has(c, "pwsh")) row = Badge_Ps;
  else if (cmd_has(c, "cmd.exe")) row = Badge_Cmd;
  else if (cmd_has(c, "git") && cmd_has(c, "bash")) row = Badge_Git;
  else if (cmd_has(c, "conda") || cmd_has(c, "anaconda")) row = Badge_Conda;
  else if (cmd_has(c, "wsl.exe")) row = Badge_Wsl;
  else if (cmd_has(c, "nu.exe")) row = Badge_Nu;
  else if (cmd_has(c, "bash") || cmd_has(c, "zsh") || cmd_has(c, "fish")) row = Badge_Sh;
  const ShellBadgeRow *r = &shell_badge_rows[row];
  // Bytes become fractions of 1, with full opacity: 45 gives about 0.18.
  return vec4_make(r->r / 255.f, r->g / 255.f, r->b / 255.f, 1);
}
