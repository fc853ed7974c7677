// Parsing of window command lines. Everything here reads a NUL-terminated line
// of at most 1023 bytes that came over the pipe; it may hold any bytes.
#include "server/guicmd.h"
#include <stdarg.h>
#include <stdio.h>

static b32 guicmd_blank(char c) { return c == ' ' || c == '\t'; }

static char guicmd_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

static b32 guicmd_starts_with(const char *text, const char *word) {
  for (; *word; word += 1, text += 1) {
    if (guicmd_lower(*text) != *word) return 0;
  }
  return 1;
}

GuiCmdMatch guicmd_match(const char *line) {
  struct Entry {
    GuiCmdWord word;
    const char *text;
    b32 prefix_ok;   // help and ping match as a prefix; the others need a separator
  };
  static const Entry table[] = {
      {GuiCmd_Film, "film", 0},         {GuiCmd_Help, "help", 1},          {GuiCmd_Help, "--help", 1},
      {GuiCmd_Help, "-h", 1},           {GuiCmd_Ping, "ping", 1},          {GuiCmd_Restore, "restore", 0},
      {GuiCmd_Restore, "show", 0},      {GuiCmd_Hide, "hide", 0},          {GuiCmd_Quit, "quit", 0},
      {GuiCmd_Quit, "exit", 0},         {GuiCmd_Split, "split", 0},        {GuiCmd_Focus, "focus", 0},
      {GuiCmd_Close, "close-pane", 0},  {GuiCmd_Close, "close", 0},        {GuiCmd_Zoom, "toggle-zoom", 0},
      {GuiCmd_Zoom, "zoom", 0},         {GuiCmd_Pane, "rename-pane", 0},   {GuiCmd_Pane, "panes", 0},
      {GuiCmd_Pane, "pane", 0},         {GuiCmd_SendKeys, "send-keys", 0}, {GuiCmd_SendKeys, "input", 0},
      {GuiCmd_Workspace, "workspace", 0}, {GuiCmd_Remote, "remote", 0},    {GuiCmd_Status, "status", 0},
      {GuiCmd_Spawn, "spawn", 0},       {GuiCmd_Spawn, "new-tab", 0},      {GuiCmd_Spawn, "tab", 0},
  };
  GuiCmdMatch m = {GuiCmd_Unknown, "", line};
  while (guicmd_blank(*line)) line += 1;
  for (const Entry &e : table) {
    if (!guicmd_starts_with(line, e.text)) continue;
    u64 n = strlen(e.text);
    char after = line[n];
    if (!e.prefix_ok && after != 0 && !guicmd_blank(after)) continue;
    const char *args = line + n;
    // A prefix match (help, ping) drops the rest of its word with the arguments.
    while (*args && !guicmd_blank(*args) && e.prefix_ok) args += 1;
    while (guicmd_blank(*args)) args += 1;
    m.word = e.word;
    m.matched = e.text;
    m.args = args;
    return m;
  }
  m.args = line;
  return m;
}

b32 guicmd_parse_direction(const char *word, u64 length, u32 *out_direction) {
  static const char *side[] = {"v", "-v", "-r", "-l", "left", "vert", "right", "--left", "--right", "vertical", "--vertical"};
  static const char *stacked[] = {"h", "-h", "-d", "-u", "up", "down", "--up", "horiz", "--down", "horizontal", "--horizontal"};
  for (u32 k = 0; k < 2; k += 1) {
    const char **list = k == 0 ? side : stacked;
    for (u32 i = 0; i < 11; i += 1) {
      if (strlen(list[i]) != length) continue;
      b32 same = 1;
      for (u64 j = 0; j < length && same; j += 1) same = guicmd_lower(word[j]) == list[i][j];
      if (same) {
        *out_direction = k == 0 ? GuiCmdDirection_SideBySide : GuiCmdDirection_Stacked;
        return 1;
      }
    }
  }
  return 0;
}

// Reads one option value at `p` into out (capacity bytes with its NUL); returns
// the position after it. A quoted value runs to its matching quote; backslashes
// count only before that quote (2n of them stand for n, and 2n+1 for n and the
// quote), the way the controller writes them.
static const char *guicmd_read_value(const char *p, char *out, u64 capacity) {
  u64 n = 0;
  auto put = [&](char c) {
    if (n + 1 < capacity) out[n++] = c;
  };
  while (guicmd_blank(*p)) p += 1;
  if (*p == '"' || *p == '\'') {
    char quote = *p++;
    while (*p) {
      if (*p == '\\') {
        u64 run = 0;
        while (p[run] == '\\') run += 1;
        if (p[run] == quote) {
          for (u64 i = 0; i < run / 2; i += 1) put('\\');
          p += run;
          if (run % 2) {
            put(quote);
            p += 1;
          }
          continue;
        }
        for (u64 i = 0; i < run; i += 1) put('\\');
        p += run;
        continue;
      }
      if (*p == quote) {
        p += 1;
        break;
      }
      put(*p++);
    }
  } else {
    while (*p && !guicmd_blank(*p)) put(*p++);
  }
  out[n] = 0;
  return p;
}

// The option at `p` (case-insensitive), followed by one of `after` (or the end
// when `end_ok`): its length, else 0.
static u64 guicmd_option_at(const char *p, const char *name, const char *after, b32 end_ok) {
  if (!guicmd_starts_with(p, name)) return 0;
  u64 n = strlen(name);
  char c = p[n];
  if (c == 0) return end_ok ? n : 0;
  return strchr(after, c) ? n : 0;
}

void guicmd_parse_split_options(char *text, GuiCmdOptions *out) {
  *out = GuiCmdOptions{};
  char *write = text;
  const char *p = text;
  b32 at_word_start = 1;
  while (*p) {
    u64 n = 0;
    if (at_word_start) {
      if ((n = guicmd_option_at(p, "--dir", " \t=", 0)) || (n = guicmd_option_at(p, "--cwd", " \t=", 0))) {
        p += n;
        if (*p == '=') p += 1;
        char value[GUICMD_FOLDER_CAPACITY];
        p = guicmd_read_value(p, value, sizeof(value));
        if (!out->has_folder) {
          memcpy(out->folder, value, sizeof(value));
          out->has_folder = 1;
        }
        continue;
      }
      if ((n = guicmd_option_at(p, "--title", " \t=", 0)) || (n = guicmd_option_at(p, "-t", " \t", 0))) {
        p += n;
        if (*p == '=') p += 1;
        char value[GUICMD_TITLE_CAPACITY];
        p = guicmd_read_value(p, value, sizeof(value));
        if (!out->has_title) {
          memcpy(out->title, value, sizeof(value));
          out->has_title = 1;
        }
        continue;
      }
      if ((n = guicmd_option_at(p, "--close-on-exit", " \t", 1)) || (n = guicmd_option_at(p, "--exit", " \t", 1))) {
        p += n;
        out->close_on_exit = 1;
        continue;
      }
    }
    // Everything else is kept as written, quotes included; a quoted stretch
    // is copied whole so an option name inside it stays text.
    if (*p == '"' || *p == '\'') {
      char quote = *p;
      *write++ = *p++;
      while (*p && *p != quote) {
        if (*p == '\\' && p[1]) *write++ = *p++;
        *write++ = *p++;
      }
      if (*p) *write++ = *p++;
      at_word_start = 0;
      continue;
    }
    at_word_start = guicmd_blank(*p);
    *write++ = *p++;
  }
  *write = 0;
  // Blanks left where options were: collapse runs, drop the ends.
  char *r = text, *w = text;
  while (guicmd_blank(*r)) r += 1;
  b32 in_quote = 0;
  char quote = 0;
  while (*r) {
    if (!in_quote && (*r == '"' || *r == '\'')) {
      in_quote = 1;
      quote = *r;
    } else if (in_quote && *r == quote && r[-1] != '\\') {
      in_quote = 0;
    }
    if (!in_quote && guicmd_blank(*r) && w > text && guicmd_blank(w[-1])) {
      r += 1;
      continue;
    }
    *w++ = *r++;
  }
  while (w > text && guicmd_blank(w[-1])) w -= 1;
  *w = 0;
}

b32 guicmd_leading_id(const char *args, u32 *out_id, const char **out_rest) {
  const char *p = args;
  u64 value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (u64)(*p - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    p += 1;
  }
  if (p == args || !guicmd_blank(*p)) return 0;
  const char *rest = p;
  while (guicmd_blank(*rest)) rest += 1;
  if (!*rest) return 0;
  *out_id = (u32)value;
  *out_rest = rest;
  return 1;
}

void guicmd_send_keys_target(const char *args, u32 focused_pane_id, u32 *out_pane_id, const char **out_text) {
  u32 named = 0;
  const char *after_id = 0;
  if (guicmd_leading_id(args, &named, &after_id)) {
    *out_pane_id = named;
    *out_text = after_id;
    return;
  }
  *out_pane_id = focused_pane_id;
  *out_text = args;
}

static int guicmd_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = guicmd_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

u32 guicmd_decode_keys(const char *text, u8 *out, u32 capacity) {
  u32 limit = min_of(capacity, (u32)GUICMD_KEYS_MAX);
  u32 n = 0;
  for (const char *p = text; *p && n < limit;) {
    if (*p != '\\') {
      out[n++] = (u8)*p++;
      continue;
    }
    char c = p[1];
    if (c == 0) break;   // a lone backslash at the end gives nothing
    p += 2;
    switch (c) {
      case 'n':
      case 'r': out[n++] = 13; break;
      case 't': out[n++] = 9; break;
      case 'e': out[n++] = 27; break;
      case '0': out[n++] = 0; break;
      case '\\': out[n++] = '\\'; break;
      case 'x': {
        int hi = p[0] ? guicmd_hex(p[0]) : -1;
        int lo = hi >= 0 && p[1] ? guicmd_hex(p[1]) : -1;
        if (p[0] == 0 || p[1] == 0) {
          out[n++] = 'x';
        } else if (hi >= 0 && lo >= 0) {
          out[n++] = (u8)(hi * 16 + lo);
          p += 2;
        } else {
          // What parses of the two characters: a single hex digit, or nothing.
          out[n++] = (u8)(hi >= 0 ? hi : 0);
          p += 2;
        }
        break;
      }
      default: out[n++] = (u8)c; break;
    }
  }
  return n;
}

u32 guicmd_atou(const char *text) {
  u64 value = 0;
  for (const char *p = text; *p >= '0' && *p <= '9'; p += 1) {
    value = value * 10 + (u64)(*p - '0');
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return (u32)value;
}

void guicmd_reply(char *reply, u32 capacity, const char *fmt, ...) {
  if (!reply || capacity == 0) return;
  va_list args;
  va_start(args, fmt);
  vsnprintf(reply, capacity, fmt, args);
  va_end(args);
}
