// The resolver's rules applied to a pane: its distribution and the folders a
// clicked token is tried against (its shell's folder as OSC 7 reported it or as
// read from the process, its starting folder, then the process's current folder).
#include <stdio.h>
#include "files/wslpath.h"
#include "workspace/workspace.h"

static void copy_string(char *out, u64 capacity, String8 text) {
  u64 n = text.size < capacity ? text.size : capacity - 1;
  if (n) memcpy(out, text.str, n);
  out[n] = 0;
}

void wslpath_distro_of_pane(Pane *pane, char *out) {
  char command[1024];
  copy_string(command, sizeof(command), pane ? pane->command : str8_empty());
  if (wslpath_distro_from_command(command, out)) return;
  char registry[WSLPATH_DISTRO_CAPACITY];
  wslpath_registry_default(registry);
  wslpath_distro_pick(command, registry, out);
}

b32 wslpath_resolve_clicked(Pane *pane, const char *token, char *out, b32 *is_folder, Arena *scratch) {
  out[0] = 0;
  if (is_folder) *is_folder = 0;
  if (!token) return 0;
  char osc7[WSLPATH_PATH_CAPACITY] = {}, start[WSLPATH_PATH_CAPACITY] = {}, current[WSLPATH_PATH_CAPACITY] = {};
  if (pane && pane->cwd_len) {
    String8 folder = pane_cwd_from_url(scratch, str8((const u8 *)pane->cwd, pane->cwd_len));
    if (folder.size >= 1 && folder.size <= 259) copy_string(osc7, sizeof(osc7), folder);
  }
  if (pane && pane->start_dir.size < WSLPATH_PATH_CAPACITY) copy_string(start, sizeof(start), pane->start_dir);
  String8 here = os_current_directory(scratch);
  if (here.size < WSLPATH_PATH_CAPACITY) copy_string(current, sizeof(current), here);
  char distro[WSLPATH_DISTRO_CAPACITY];
  wslpath_distro_of_pane(pane, distro);
  WslpathBases bases = {osc7, start, current};
  WslpathFileSystem fs = wslpath_native_file_system();
  return wslpath_resolve_token(token, distro, &bases, &fs, out, is_folder);
}
