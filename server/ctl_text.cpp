// The controller's texts: the colour palette, the help screen and its two
// tables wrapped to the console width, and the colouring of window replies.
#include "server/ctl.h"

// Builds the texts the controller prints: colour codes, the console width to wrap to, the help
// screen and recoloured window replies. A palette must go through ctl_palette_init before a
// formatter gets it, because the formatters print its strings without checking them. Help text and
// single tables share ctl_rows_into, which lays out one row at a time into a chain that the public
// functions join in the caller's arena. The table's size is written out, so removing a row without
// lowering it would leave null strings that ctl_rows_into reads.
const CtlHelpRow ctl_window_rows[21] = {
    {"split", "[direction] [cmd] [--dir <dir>]", "Split focused pane (right/down/left/up, -h/-v)"},
    {"focus", "[dir|id|title]", "Shift focus (left, right, up, down, next, prev, ID, title)"},
    {"close", "[id]", "Close focused or specified pane"},
    {"zoom", "", "Toggle fullscreen zoom on focused pane"},
    {"pane list", "", "List all panes with IDs and titles"},
    {"pane rename", "[id] <title>", "Rename a pane tab title"},
    {"send-keys", "[id] <text>", "Inject keystrokes: \\n or \\r Enter, \\t Tab, \\e Esc, \\xHH a byte, \\\\ a backslash"},
    {"workspace new", "[name]", "Create and switch to a new workspace"},
    {"workspace list", "", "List all workspaces and pane counts"},
    {"workspace select", "/ switch <idx|name>", "Switch workspace by index or name"},
    {"workspace rename", "<new_name>", "Rename active workspace"},
    {"workspace next", "/ prev", "Cycle to next or previous workspace"},
    {"remote add", "<invite>", "Add remote server via invite code or URI"},
    {"remote list", "", "List enrolled remote servers"},
    {"spawn", "[cmd] [--dir <dir>] [--silent]", "Spawn interactive tab or silent background task"},
    {"tab", "[cmd] [--dir <dir>]", "Alias for spawn (open new tab in active panel)"},
    {"status", "", "Show GUI status, active pane, and workspace info"},
    {"ping", "", "Check responsiveness of running Velto window"},
    {"restore", "/ show", "Restore window from background sleep"},
    {"hide", "", "Hide window to system tray background sleep"},
    {"quit", "/ exit", "Exit Velto completely"},
};

// With colours off the codes become empty strings, not null, so the same format strings serve both
// modes and ctl_format_reply can test reset[0] to learn the mode. A new colour field has to be set
// in both branches, or one mode leaves it unset.
void ctl_palette_init(CtlPalette *p, b32 on) {
  if (!on) {
    p->reset = p->bold = p->dim = p->title = p->heading = p->command = p->argument = p->description = p->muted = p->error =
        p->success = "";
    p->ok_mark = "OK";
    p->err_mark = "ERR";
    p->pong_mark = "PONG";
    return;
  }
  p->reset = "\x1b[0m";
  p->bold = "\x1b[1m";
  p->dim = "\x1b[2m";
  p->title = "\x1b[1;36m";
  p->heading = "\x1b[1;35m";
  p->command = "\x1b[1;32m";
  p->argument = "\x1b[33m";
  p->description = "\x1b[37m";
  p->muted = "\x1b[90m";
  p->error = "\x1b[1;31m";
  p->success = "\x1b[1;32m";
  // These marks hold UTF-8 symbols, but each keeps its plain word, because ctl_format_reply drops
  // that word from the reply and prints the mark in its place.
  p->ok_mark = "\xE2\x9C\x93 OK";
  p->err_mark = "\xE2\x9C\x97 ERR";
  p->pong_mark = "\xE2\x97\x8F PONG";
}

const char *ctl_daemon_state_word(u32 state) {
  switch (state) {
    case CTL_DAEMON_STATE_LIVE: return "live";
    case CTL_DAEMON_STATE_ENDED: return "ended";
    case CTL_DAEMON_STATE_HIBERNATED: return "hibernated";
  }
  return "unknown";
}

String8 ctl_format_unknown_command(Arena *arena, const char *word, const CtlPalette *p) {
  return str8_printf(arena, "%serror:%s unknown command '%s%s%s' (try: veltoctl help)\n", p->error, p->reset, p->argument, word,
                     p->reset);
}

// Takes the visible width if it is at least 20, else the buffer width if that is at least 21, else
// the default; a usable COLUMNS overrides them all. A visible width of 0 with a buffer of 120
// gives 120; COLUMNS "100" then makes it 100, while "20" or "100x" changes nothing.
u32 ctl_console_width(b32 has_console, s32 visible_width, s32 buffer_width, String8 columns) {
  u32 width = CTL_DEFAULT_WIDTH;
  if (has_console) {
    s32 w = visible_width;
    if (w < 20) w = buffer_width < 21 ? (s32)CTL_DEFAULT_WIDTH : buffer_width;
    width = (u32)w;
  }
  // COLUMNS: decimal digits only, at least 21.
  u64 value = 0;
  // Six digits keep the value at 999999 or less, so neither the sum nor the cast to u32 can
  // overflow.
  b32 digits = columns.size > 0 && columns.size <= 6;
  for (u64 i = 0; digits && i < columns.size; i += 1) {
    if (columns.str[i] < '0' || columns.str[i] > '9') digits = 0;
    else value = value * 10 + (columns.str[i] - '0');
  }
  if (digits && value >= 21) width = (u32)value;
  return width;
}

static void ctl_spaces(Arena *arena, String8Chain *out, u32 n) {
  if (n == 0) return;
  u8 *s = push_array_no_zero(arena, u8, n);
  memset(s, ' ', n);
  str8_chain_append(arena, out, str8(s, n));
}

// Tracks the screen column in col by hand, since colour codes add bytes to the output but take no
// room on the screen. Columns are counted in bytes, which holds for ASCII rows. A row without
// arguments needs an empty string, as the first character is read.
static void ctl_rows_into(Arena *arena, String8Chain *out, const CtlHelpRow *rows, u32 count, u32 width,
                          const CtlPalette *p) {
  // One column stays free at the right edge, so a width of 100 wraps at 99. The floor of 30 leaves
  // room for words after the indent.
  u32 wrap = width <= 30 ? 30 : width - 1;
  b32 wide = width >= 85;
  for (u32 i = 0; i < count; i += 1) {
    const CtlHelpRow *row = &rows[i];
    str8_chain_append(arena, out, str8_printf(arena, "  %s%s%s", p->command, row->command, p->reset));
    u32 col = 2 + (u32)strlen(row->command);
    if (row->arguments[0]) {
      str8_chain_append(arena, out, str8_printf(arena, " %s%s%s", p->argument, row->arguments, p->reset));
      col += 1 + (u32)strlen(row->arguments);
    }
    u32 indent = 4;
    if (wide) {
      indent = 40;
      // "zoom" ends at column 6, so 34 spaces bring its description to 40. A command that already
      // reaches 40 sends the description to the next line, which keeps the descriptions aligned.
      if (col < 40) {
        ctl_spaces(arena, out, 40 - col);
      } else {
        str8_chain_append(arena, out, str8_lit("\n"));
        ctl_spaces(arena, out, 40);
      }
    } else {
      str8_chain_append(arena, out, str8_lit("\n    "));
    }
    col = indent;
    str8_chain_append(arena, out, str8_cstring(p->description));
    String8 text = str8_cstring(row->description);
    u64 at = 0;
    while (at < text.size) {
      while (at < text.size && text.str[at] == ' ') at += 1;
      u64 end = at;
      while (end < text.size && text.str[end] != ' ') end += 1;
      if (end == at) break;
      String8 word = str8_substr(text, at, end);
      at = end;
      b32 holds_text = col > indent;
      // The extra 1 is the space before the word. At width 85 wrap is 84: with col at 80 a
      // three-letter word ends at 84 and stays, a four-letter one moves down. A word too long for
      // any line is written anyway, since a line without text never breaks.
      if (holds_text && col + 1 + word.size > wrap) {
        str8_chain_append(arena, out, str8_lit("\n"));
        ctl_spaces(arena, out, indent);
        col = indent;
        holds_text = 0;
      }
      if (holds_text) {
        str8_chain_append(arena, out, str8_lit(" "));
        col += 1;
      }
      str8_chain_append(arena, out, word);
      col += (u32)word.size;
    }
    str8_chain_append(arena, out, str8_printf(arena, "%s\n", p->reset));
  }
}

String8 ctl_format_rows(Arena *arena, const CtlHelpRow *rows, u32 count, u32 width, const CtlPalette *palette) {
  String8Chain out = {};
  ctl_rows_into(arena, &out, rows, count, width, palette);
  return str8_chain_join(arena, &out, 0);
}

String8 ctl_format_help(Arena *arena, String8 program_path, u32 width, const CtlPalette *p) {
  u64 start = 0;
  // Keeps what follows the last separator of either kind: "C:\bin\velto.exe" gives "velto.exe". An
  // empty path, or one ending in a separator, leaves nothing and falls back to the fixed name.
  for (u64 i = 0; i < program_path.size; i += 1) {
    if (program_path.str[i] == '\\' || program_path.str[i] == '/') start = i + 1;
  }
  String8 name = str8_skip(program_path, start);
  if (name.size == 0) name = str8_lit("velto");
  String8Chain out = {};
  str8_chain_append(arena, &out, str8_printf(arena, "\n%s  Velto Unified Controller%s %s(CLI & IPC %s)%s\n\n", p->title, p->reset,
                                             p->muted, VELTO_VERSION_TEXT, p->reset));
  str8_chain_append(arena, &out, str8_printf(arena, "%sUSAGE:%s\n", p->heading, p->reset));
  str8_chain_append(arena, &out, str8_printf(arena, "  %s%.*s%s %s<command>%s %s[arguments...]%s\n\n", p->title, str8_varg(name),
                                             p->reset, p->argument, p->reset, p->muted, p->reset));
  str8_chain_append(arena, &out, str8_printf(arena, "%sWINDOW & PLEX COMMANDS%s %s(interactive Velto UI):%s\n", p->heading,
                                             p->reset, p->muted, p->reset));
  ctl_rows_into(arena, &out, ctl_window_rows, array_count(ctl_window_rows), width, p);
  str8_chain_append(arena, &out, str8_printf(arena, "\n%sDAEMON HEADLESS COMMANDS%s %s(veltod background server):%s\n",
                                             p->heading, p->reset, p->muted, p->reset));
  // The daemon's rows are the view of its command table.
  CtlHelpRow daemon_rows[CTL_DAEMON_COMMAND_COUNT];
  for (u32 i = 0; i < CTL_DAEMON_COMMAND_COUNT; i += 1) {
    const CtlDaemonCommand *c = &ctl_daemon_commands[i];
    String8 usage = ctl_daemon_usage(arena, c);
    // The row keeps only the pointer and drops the size, so the usage text must end in a NUL:
    // ctl_rows_into measures it with strlen. It must also stay in the arena until the rows are
    // formatted.
    daemon_rows[i] = CtlHelpRow{c->word, (const char *)usage.str, c->description};
  }
  ctl_rows_into(arena, &out, daemon_rows, CTL_DAEMON_COMMAND_COUNT, width, p);
  str8_chain_append(arena, &out, str8_lit("\n"));
  return str8_chain_join(arena, &out, 0);
}

// "OK"/"ERR" count as the reply's first word when the end, a space or a newline follows.
static b32 ctl_reply_word(String8 reply, String8 word) {
  if (!str8_matches(str8_prefix(reply, word.size), word, 0) || reply.size < word.size) return 0;
  // Has to come before the read of the next byte, which would lie past the end of a reply that is
  // just "OK". "OKAY" fails on that byte.
  if (reply.size == word.size) return 1;
  u8 next = reply.str[word.size];
  return next == ' ' || next == '\n';
}

String8 ctl_format_reply(Arena *arena, String8 reply, const CtlPalette *p) {
  // An empty reset code means colours are off, and the reply then goes out unchanged, without the
  // palette's marks.
  if (!p->reset[0]) return str8_copy(arena, reply);
  if (ctl_reply_word(reply, str8_lit("OK"))) {
    return str8_printf(arena, "%s%s%s%.*s", p->success, p->ok_mark, p->reset, str8_varg(str8_skip(reply, 2)));
  }
  if (ctl_reply_word(reply, str8_lit("ERR"))) {
    return str8_printf(arena, "%s%s%s%.*s", p->error, p->err_mark, p->reset, str8_varg(str8_skip(reply, 3)));
  }
  if (str8_matches(str8_prefix(reply, 4), str8_lit("PONG"), 0) && reply.size >= 4) {
    return str8_printf(arena, "%s%s%s%.*s", p->success, p->pong_mark, p->reset, str8_varg(str8_skip(reply, 4)));
  }
  if (reply.size >= 9 && str8_matches(str8_prefix(reply, 9), str8_lit("Velto GUI"), 0)) {
    return str8_printf(arena, "%s%.*s%s", p->title, str8_varg(reply), p->reset);
  }
  // Only these two listings are coloured by line; other replies that reach this point are copied
  // as they are.
  b32 listing = (reply.size >= 12 && str8_matches(str8_prefix(reply, 12), str8_lit("Workspaces ("), 0)) ||
                (reply.size >= 16 && str8_matches(str8_prefix(reply, 16), str8_lit("Remote servers ("), 0));
  if (!listing) return str8_copy(arena, reply);
  // Line by line: headers in the title colour, the marked (active) line in the
  // command colour, the others as descriptions.
  String8Chain out = {};
  u64 at = 0;
  while (at < reply.size) {
    u64 end = at;
    while (end < reply.size && reply.str[end] != '\n') end += 1;
    // Shortens the printed line to 511 bytes; the next one still starts after the real newline. A
    // last line without a newline gains one, and a final newline adds no empty line.
    String8 line = str8_prefix(str8_substr(reply, at, end), 511);
    at = end + 1;
    b32 header = line.size && line.str[0] != ' ';
    // The active line must be indented to count as marked: " * 1 main" gets the command colour,
    // while a line that starts with the asterisk itself is taken for a header.
    const char *colour = header ? p->title : str8_find(line, 0, str8_lit("*"), 0) < line.size ? p->command : p->description;
    str8_chain_append(arena, &out, str8_printf(arena, "%s%.*s%s\n", colour, str8_varg(line), p->reset));
  }
  return str8_chain_join(arena, &out, 0);
}
