// WSL paths and clicked paths: the distribution a pane runs, the Windows view
// of a Linux path, and turning a token taken from a terminal screen into the
// full path of an existing file or folder. Paths are UTF-8; the file-system
// queries go through a small table so the rules are tested without Windows.
#pragma once
#include "qor_core/base/base_inc.h"

struct Pane;

enum : u32 {
  WSLPATH_DISTRO_CAPACITY = 64,
  WSLPATH_PATH_CAPACITY = 260,
};

// The file-system questions of the resolver. `exists` is asked only about
// local paths (wslpath_is_local_query); `full_path` makes a path absolute.
struct WslpathFileSystem {
  b32 (*exists)(void *user, const char *path, b32 *is_folder);
  b32 (*full_path)(void *user, const char *path, char *out, u32 capacity);
  void *user;
};

// The folders a relative token is tried against, in order (null or empty: none).
struct WslpathBases {
  const char *osc7_folder;              // the shell's folder (OSC 7 or read from its process), Windows or Linux path
  const char *start_folder;             // the folder the pane started in
  const char *current_folder;           // the process's current folder
};

// The word after "-d " in a command line (ASCII case-insensitive), at most 63
// bytes; 1 when found.
b32 wslpath_distro_from_command(const char *command, char *out);
// The distribution: from the command line, else `registry_default` when not
// empty, else "Arch". Always non-empty.
void wslpath_distro_pick(const char *command, const char *registry_default, char *out);
// The user's default distribution from the registry (wslpath_win32.cpp); 0 when unset.
b32 wslpath_registry_default(char *out);
// Maps a Linux path to its Windows view: /mnt/c/x -> C:\x, other absolute
// paths to the distribution's share; anything else is copied (259 bytes at most).
void wslpath_to_windows(const char *path, const char *distro, char *out);
// Steps 1 to 4 of resolving: surrounding quotes and brackets, trailing
// punctuation and separators and a leading "./" removed. 0 when nothing is left.
b32 wslpath_clean_token(const char *token, char *out);
// 1 when a path may be queried on the UI thread: no UNC path other than the
// WSL shares, no \\?\ or \\.\ path, no reserved device name in any component.
b32 wslpath_is_local_query(const char *path);
// Tries the candidates in order and writes the first that exists, made
// absolute, with its folder flag: an absolute or Linux token as it stands (and
// mapped), a relative one against the bases in order, the process's current
// folder last. 0 when none exists (out then empty).
b32 wslpath_resolve_token(const char *token, const char *distro, const WslpathBases *bases,
                          const WslpathFileSystem *fs, char *out, b32 *is_folder);
// The file system of this process (wslpath_win32.cpp / wslpath_posix.cpp):
// file attributes and the full path; network drives are not queried.
WslpathFileSystem wslpath_native_file_system(void);

// The distribution a pane runs (wslpath_pane.cpp): "-d <name>" of its command
// line, else the user's default from the registry, else "Arch".
void wslpath_distro_of_pane(Pane *pane, char *out /* WSLPATH_DISTRO_CAPACITY */);
// A token taken from a pane's screen as the full path of an existing file or
// folder, tried against the pane's folders; 0 when none exists.
b32 wslpath_resolve_clicked(Pane *pane, const char *token, char *out /* WSLPATH_PATH_CAPACITY */, b32 *is_folder,
                            Arena *scratch);
