// Which face a start of velto.exe runs: the daemon, the controller or the window.
#include "server/ctl.h"

// Picks the face a process runs and, for the controller, where its command word goes.
// ctl_face_pick weighs the executable's name against the first argument, and ctl_route then sorts
// the controller's words. The order of the tests matters in both, because a name and a word can
// point to different faces, and spawn belongs to window and daemon alike.
static const char *ctl_window_words[] = {
    "split", "focus", "close-pane", "close", "zoom", "toggle-zoom", "pane", "panes", "rename-pane", "send-keys", "workspace",
    "remote", "ping", "status", "spawn", "tab", "new-tab", "restore", "show", "hide", "quit", "exit",
};
static const char *ctl_help_words[] = {"ctl", "--help", "-h", "/?", "help", "--version", "-v", "version"};
static const char *ctl_daemon_args[] = {"daemon", "--daemon", "-d", "server", "--server", "-s"};

static b32 ctl_word_in(const char *word, const char **words, u32 count) {
  for (u32 i = 0; i < count; i += 1) {
    if (strcmp(word, words[i]) == 0) return 1;
  }
  return 0;
}

b32 ctl_is_window_word(const char *word) { return word && ctl_word_in(word, ctl_window_words, array_count(ctl_window_words)); }
b32 ctl_is_daemon_word(const char *word) { return ctl_daemon_command_find(word) != 0; }

// Only the part after the last separator counts, so a folder named veltod does not make a daemon.
// An empty leaf matches nothing.
b32 ctl_path_leaf_contains(String8 path, const char *word) {
  u64 start = 0;
  for (u64 i = 0; i < path.size; i += 1) {
    if (path.str[i] == '\\' || path.str[i] == '/') start = i + 1;
  }
  String8 leaf = str8_skip(path, start);
  return str8_find(leaf, 0, str8_cstring(word), StringMatchFlag_CaseInsensitive) < leaf.size;
}

CtlFace ctl_face_pick(String8 exe_path, u64 argc, char **argv) {
  const char *first = argc >= 2 ? argv[1] : 0;
  // This name wins over any argument. The daemon words come next, so even veltoctl with `daemon`
  // runs the daemon.
  if (ctl_path_leaf_contains(exe_path, "veltod")) return CtlFace_Daemon;
  if (first && ctl_word_in(first, ctl_daemon_args, array_count(ctl_daemon_args))) return CtlFace_Daemon;
  if (ctl_path_leaf_contains(exe_path, "veltoctl")) return CtlFace_Controller;
  if (first && (ctl_word_in(first, ctl_help_words, array_count(ctl_help_words)) || ctl_is_window_word(first) ||
                ctl_is_daemon_word(first))) {
    return CtlFace_Controller;
  }
  return CtlFace_Window;
}

CtlRoute ctl_route(u64 argc, char **argv) {
  const char *word = argc >= 2 ? argv[1] : 0;
  if (!word || strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "help") == 0 || strcmp(word, "/?") == 0) {
    return CtlRoute_Help;
  }
  if (strcmp(word, "--version") == 0 || strcmp(word, "-v") == 0 || strcmp(word, "version") == 0) return CtlRoute_Version;
  // Worked out before the window test, which would otherwise claim every spawn.
  b32 spawn_to_daemon = strcmp(word, "spawn") == 0 && argc >= 3 && strcmp(argv[2], "--daemon") == 0;
  if (ctl_is_window_word(word) && !spawn_to_daemon) return CtlRoute_Window;
  if (ctl_is_daemon_word(word) || spawn_to_daemon) return CtlRoute_Daemon;
  return CtlRoute_Unknown;
}
