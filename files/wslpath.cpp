// WSL path mapping and the candidates of a clicked token.
#include <stdio.h>
#include "files/wslpath.h"

// Turns a word clicked in a terminal into the full path of something that exists.
// wslpath_resolve_token cleans the word, builds candidates from it and the base folders, maps
// Linux paths to Windows ones and returns the first that try_candidate accepts. Each candidate
// must pass wslpath_is_local_query, a check on the text alone, before the file-system table is
// asked. Output buffers belong to the caller and must hold WSLPATH_PATH_CAPACITY bytes, or
// WSLPATH_DISTRO_CAPACITY for a distribution name.
static u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }
static b32 is_separator(char c) { return c == '/' || c == '\\'; }
static b32 is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static void copy_cut(char *out, const char *text, u64 length, u64 capacity) {
  // One byte is kept for the terminator: 300 bytes into a capacity of 260 leave 259.
  if (length >= capacity) length = capacity - 1;
  memcpy(out, text, length);
  out[length] = 0;
}

b32 wslpath_distro_from_command(const char *command, char *out) {
  out[0] = 0;
  if (!command) return 0;
  for (const char *p = command; p[0] && p[1] && p[2]; p += 1) {
    if (p[0] == '-' && ascii_lower((u8)p[1]) == 'd' && p[2] == ' ') {
      const char *word = p + 3;
      while (*word == ' ') word += 1;
      u64 n = 0;
      while (word[n] && !is_blank(word[n])) n += 1;
      // A "-d " with no word after it ends the search, and the caller falls back to the default.
      if (n == 0) return 0;
      copy_cut(out, word, n, WSLPATH_DISTRO_CAPACITY);
      return 1;
    }
  }
  return 0;
}

void wslpath_distro_pick(const char *command, const char *registry_default, char *out) {
  if (wslpath_distro_from_command(command, out)) return;
  if (registry_default && registry_default[0]) {
    copy_cut(out, registry_default, strlen(registry_default), WSLPATH_DISTRO_CAPACITY);
    return;
  }
  strcpy(out, "Arch");
}

void wslpath_to_windows(const char *path, const char *distro, char *out) {
  if (!path || !out) return;
  u64 n = strlen(path);
  // Six bytes is the shortest match, "/mnt/c", and makes path[4] to path[6] readable, the last
  // perhaps the terminator. "/mnt/c/x" gives "C:\x", while "/mnt/cd" fails the test below and goes
  // to the share.
  if (n >= 6 && is_separator(path[0]) && memcmp(path + 1, "mnt", 3) == 0 && is_separator(path[4])) {
    char letter = path[5];
    b32 is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    if (is_letter && (n == 6 || is_separator(path[6]))) {
      char upper = (letter >= 'a' && letter <= 'z') ? (char)(letter - 32) : letter;
      char buffer[WSLPATH_PATH_CAPACITY + 8];
      // At n == 6, path + 7 would lie past the terminator, so both "/mnt/c" and "/mnt/c/" give
      // "C:\".
      int w = snprintf(buffer, sizeof(buffer), "%c:\\%s", upper, n > 7 ? path + 7 : "");
      if (w < 0) w = 0;
      copy_cut(out, buffer, (u64)w, WSLPATH_PATH_CAPACITY);
      for (char *p = out; *p; p += 1) {
        if (*p == '/') *p = '\\';
      }
      return;
    }
  }
  if (n > 0 && is_separator(path[0])) {
    char buffer[WSLPATH_PATH_CAPACITY * 2];
    int w = snprintf(buffer, sizeof(buffer), "\\\\wsl.localhost\\%s%s", distro && distro[0] ? distro : "Arch", path);
    if (w < 0) w = 0;
    // snprintf returns the length it wanted, which may exceed the buffer; copy_cut limits it to
    // 259 bytes, which the buffer does hold.
    copy_cut(out, buffer, (u64)w, WSLPATH_PATH_CAPACITY);
    // The prefix "\\wsl.localhost\" is 16 characters, so flipping starts at the distribution name:
    // "/home/a" on Arch ends as "\\wsl.localhost\Arch\home\a".
    for (char *p = out + 16; p < out + strlen(out); p += 1) {
      if (*p == '/') *p = '\\';
    }
    return;
  }
  copy_cut(out, path, n, WSLPATH_PATH_CAPACITY);
}

static b32 is_opening(char c) { return c == '"' || c == '\'' || c == '`' || c == '(' || c == '[' || c == '{'; }
static b32 is_closing(char c) {
  return c == '"' || c == '\'' || c == '`' || c == ')' || c == ']' || c == '}' || c == ',' || c == ';' || c == '.';
}

b32 wslpath_clean_token(const char *token, char *out) {
  out[0] = 0;
  if (!token) return 0;
  while (*token && is_opening(*token)) token += 1;
  u64 n = strlen(token);
  if (n >= WSLPATH_PATH_CAPACITY) n = WSLPATH_PATH_CAPACITY - 1;
  // A dot counts as closing punctuation, so "." and ".." are recognised before each cut or they
  // would vanish. "(..)," ends as "..", and "main.c." as "main.c".
  b32 dots = (n == 1 && token[0] == '.') || (n == 2 && token[0] == '.' && token[1] == '.');
  while (!dots && n > 0 && is_closing(token[n - 1])) {
    n -= 1;
    dots = (n == 1 && token[0] == '.') || (n == 2 && token[0] == '.' && token[1] == '.');
  }
  if (n == 0) return 0;
  while (n > 1 && is_separator(token[n - 1])) n -= 1;
  // Runs after the trailing separators are gone, so "./" is already "." and stays. One "./" is
  // removed: "./src" gives "src".
  if (n > 2 && token[0] == '.' && is_separator(token[1])) { token += 2; n -= 2; }
  copy_cut(out, token, n, WSLPATH_PATH_CAPACITY);
  return out[0] != 0;
}

// Reserved device names: a component whose part before the first dot is one
// of these names a device, not a file.
static b32 is_reserved_component(const char *start, u64 length) {
  u64 stem = 0;
  while (stem < length && start[stem] != '.' && start[stem] != ':') stem += 1;
  while (stem > 0 && start[stem - 1] == ' ') stem -= 1;
  char lower[8];
  // Reserved names have 3 or 4 characters, which also keeps the copy inside lower. "com1.log" is
  // reserved; "com10" and "console" are not.
  if (stem < 3 || stem > 4) return 0;
  for (u64 i = 0; i < stem; i += 1) lower[i] = (char)ascii_lower((u8)start[i]);
  lower[stem] = 0;
  if (stem == 3) return !strcmp(lower, "con") || !strcmp(lower, "prn") || !strcmp(lower, "aux") || !strcmp(lower, "nul");
  b32 numbered = (!memcmp(lower, "com", 3) || !memcmp(lower, "lpt", 3)) && lower[3] >= '0' && lower[3] <= '9';
  return numbered;
}

b32 wslpath_is_local_query(const char *path) {
  if (!path || !path[0]) return 0;
  if (is_separator(path[0]) && is_separator(path[1])) {
    const char *host = path + 2;
    b32 wsl = 0;
    const char *shares[] = {"wsl.localhost", "wsl$"};
    for (const char *share : shares) {
      u64 n = strlen(share);
      b32 same = 1;
      // Once same is 0 host is not read again, so a host shorter than the share name stops at its
      // terminator.
      for (u64 i = 0; i < n; i += 1) same = same && host[i] && ascii_lower((u8)host[i]) == (u8)share[i];
      // The separator must follow at once, or a host that merely begins with "wsl$" would pass.
      if (same && is_separator(host[n])) wsl = 1;
    }
    if (!wsl) return 0;
  }
  const char *component = path;
  for (const char *p = path;; p += 1) {
    // The terminator closes a component too, so the last one is checked like the rest.
    if (*p == 0 || is_separator(*p)) {
      if (is_reserved_component(component, (u64)(p - component))) return 0;
      if (*p == 0) break;
      component = p + 1;
    }
  }
  return 1;
}

static b32 try_candidate(const WslpathFileSystem *fs, const char *candidate, char *out, b32 *is_folder) {
  if (!candidate[0] || strlen(candidate) >= WSLPATH_PATH_CAPACITY - 1) return 0;
  if (!wslpath_is_local_query(candidate)) return 0;
  b32 folder = 0;
  // Existence is asked first because making a path absolute need not prove that anything is there.
  if (!fs->exists(fs->user, candidate, &folder)) return 0;
  if (!fs->full_path(fs->user, candidate, out, WSLPATH_PATH_CAPACITY)) return 0;
  if (is_folder) *is_folder = folder;
  return 1;
}

static b32 join(char *out, const char *base, const char *token) {
  int w = snprintf(out, WSLPATH_PATH_CAPACITY, "%s\\%s", base, token);
  // w is the untruncated length, so a joined path that does not fit is refused; a cut one could
  // name a different file.
  return w > 0 && w < (int)WSLPATH_PATH_CAPACITY;
}

b32 wslpath_resolve_token(const char *token, const char *distro, const WslpathBases *bases,
                          const WslpathFileSystem *fs, char *out, b32 *is_folder) {
  out[0] = 0;
  if (is_folder) *is_folder = 0;
  char clean[WSLPATH_PATH_CAPACITY];
  if (!wslpath_clean_token(token, clean)) return 0;
  char candidate[WSLPATH_PATH_CAPACITY];
  // A relative token is tried against the pane's folders before the process's
  // own: the file the pane's shell would open wins over one beside Velto.
  b32 absolute = clean[1] == ':' || is_separator(clean[0]);
  if (absolute) {
    wslpath_to_windows(clean, distro, candidate);
    if (try_candidate(fs, candidate, out, is_folder)) return 1;
    // The unmapped form matters where Linux paths are native: there "/home/a" itself exists, not
    // its share form. If both fail, the token is still joined to the bases below.
    if (try_candidate(fs, clean, out, is_folder)) return 1;
  }
  const char *base_list[3] = {bases ? bases->osc7_folder : 0, bases ? bases->start_folder : 0,
                              bases ? bases->current_folder : 0};
  for (const char *base : base_list) {
    if (!base || !base[0] || strlen(base) >= WSLPATH_PATH_CAPACITY) continue;
    // The base is tried as given, then mapped: "/mnt/c/w" with "a.c" gives "/mnt/c/w\a.c", then
    // "C:\w\a.c".
    if (join(candidate, base, clean) && try_candidate(fs, candidate, out, is_folder)) return 1;
    char mapped[WSLPATH_PATH_CAPACITY];
    wslpath_to_windows(base, distro, mapped);
    if (join(candidate, mapped, clean) && try_candidate(fs, candidate, out, is_folder)) return 1;
  }
  if (try_candidate(fs, clean, out, is_folder)) return 1;
  // A failed full_path may have left bytes in out, and callers are promised an empty string.
  out[0] = 0;
  return 0;
}
